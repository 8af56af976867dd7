// TBP message catalogues of both frame variants: type names, descriptions, group rows and the ID index.
//
// The first frame variant (signature word 0x546B) and the second (0x544B) each have one fixed, ordered
// catalogue. Functions named "...TbpMsg..." work on the first variant's catalogue, their twins named
// "...TbpTransferMsg..." on the second's. The catalogues are constant data: every string handed out here
// stays valid, at the same address, for the whole life of the program, so callers may keep the pointers.
// Every function may be called from any thread at any time, including from static constructors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tbp
{

// One row of a catalogue. Rows are told apart by ID and name alone:
// - row 0: ID 0, "TBPMSG_UNKNOWN"; it stands for every ID that has no row;
// - group row: ID 0 and a non-empty name (the group title, description empty); it heads the message rows
//   that follow it up to the next group row;
// - message row: non-zero ID (high byte the group, low byte the number within it), "TBPMSG_..." name;
// - end row: ID 0, empty name and description; always the last row.
// No ID and no name occurs twice in one catalogue.
struct TbpCatalogEntry
{
    const char* name;        // never null; "" only in the end row
    std::uint16_t id;        // 0 in row 0, group rows and the end row
    const char* description; // never null; may be "" (always in group rows and the end row)
};

// IDs from this value up never have a row (the ID index covers 0x0000 to 0x0BFF).
inline constexpr std::uint32_t kTbpIdIndexSize = 0x0C00;

// The protocol name that every TBP message of either variant carries.
inline constexpr const char* kTbpProtocolName = "TBP";

// Row number of the message row with this ID; 0 (row 0) for an ID without a row, for ID 0 and for IDs of
// 0x0C00 and above. Row numbers of the two catalogues differ: use a number only with its own catalogue.
std::size_t GetTbpMsgRowIndex(std::uint16_t id);
std::size_t GetTbpTransferMsgRowIndex(std::uint16_t id);

// Name of the ID's row, or "TBPMSG_UNKNOWN" for an ID without a row. Never null, never empty; a group
// title is never the result.
const char* GetTbpMsgName(std::uint16_t id);
const char* GetTbpTransferMsgName(std::uint16_t id);

// Description of the ID's row (possibly ""), or "Custom or Unknown Message" for an ID without a row.
const char* GetTbpMsgDescription(std::uint16_t id);
const char* GetTbpTransferMsgDescription(std::uint16_t id);

// Row 0 of the catalogue. Walk the rows upwards until the first row whose name is empty (the end row);
// rows with ID 0 after row 0 are group rows.
const TbpCatalogEntry* GetTbpMsgCatalog();
const TbpCatalogEntry* GetTbpTransferMsgCatalog();

// First row, walking from row 0 up to (not including) the end row, whose name equals `name` without
// regard to ASCII case; null when none does. A group title finds its group row (ID 0) and
// "TBPMSG_UNKNOWN" finds row 0, so callers that want a message row check the ID.
const TbpCatalogEntry* FindTbpMsgRowByName(std::string_view name);
const TbpCatalogEntry* FindTbpTransferMsgRowByName(std::string_view name);

// Clock value learnt from the receiver's configuration answers, one per variant for the whole program:
// 0 at start; 0 or below means not learnt. Written only by the message class of its variant (learning
// and resetting the version); read from any thread without a lock.
std::int32_t GetTbpClockValue();
std::int32_t GetTbpTransferClockValue();
void SetTbpClockValue(std::int32_t value);
void SetTbpTransferClockValue(std::int32_t value);

// Converts a clock offset (receiver units) into hertz with the variant's learnt clock value:
// (offset >> 8, arithmetic) * clock / 64 / 2^24, truncated toward zero. 0 while the clock value is not
// learnt; a result of 0 therefore also means "show no hertz value".
std::int32_t TbpClockOffsetToHz(std::int32_t offset);
std::int32_t TbpTransferClockOffsetToHz(std::int32_t offset);

} // namespace tbp
