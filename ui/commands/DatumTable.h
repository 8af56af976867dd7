// The datum list of the command dialogs: 252 rows of text and datum code, in list order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DatumRow
{
    std::string text;
    std::uint32_t code;
};

// Row 0 "(000)"; rows 1 to 219 the datums by abbreviation ("WGS84 (001)", "AFG   (009)"); row 220
// "INVALID (220)", row 221 "KKJ     (221)", rows 222 to 251 "INVALID (221)" to "INVALID (250)". Code
// 221 stands twice, and a look-up by code finds "KKJ     (221)" first. Built once; any thread.
const std::vector<DatumRow>& GetDatumTable();
