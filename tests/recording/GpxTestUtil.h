// Reading what an outside GPX/NMEA reader prints: the points of its unicsv output, compared by place.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "platform/Numbers.h"

namespace rectest
{

struct Fix
{
    double latitude;
    double longitude;
};

// Latitude and longitude of every row of unicsv output, by the header's column names.
inline std::vector<Fix> UnicsvFixes(const std::string& csv)
{
    std::vector<Fix> fixes;
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < csv.size())
    {
        const std::size_t end = csv.find('\n', start);
        rows.push_back(csv.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!rows.back().empty() && rows.back().back() == '\r')
            rows.back().pop_back();
        start = end == std::string::npos ? csv.size() : end + 1;
    }
    if (rows.empty())
        return fixes;
    auto columns = [](const std::string& row)
    {
        std::vector<std::string> cells;
        std::size_t from = 0;
        for (std::size_t comma; (comma = row.find(',', from)) != std::string::npos; from = comma + 1)
            cells.push_back(row.substr(from, comma - from));
        cells.push_back(row.substr(from));
        return cells;
    };
    const std::vector<std::string> header = columns(rows[0]);
    std::size_t lat = header.size();
    std::size_t lon = header.size();
    for (std::size_t i = 0; i < header.size(); ++i)
    {
        if (header[i] == "Latitude")
            lat = i;
        if (header[i] == "Longitude")
            lon = i;
    }
    for (std::size_t r = 1; r < rows.size(); ++r)
    {
        const std::vector<std::string> cells = columns(rows[r]);
        if (lat < cells.size() && lon < cells.size())
            fixes.push_back(
                {platform::ParseDoublePrefix(cells[lat]), platform::ParseDoublePrefix(cells[lon])});
    }
    return fixes;
}

// Both readers print six decimals; ours keeps positions in 1e-7 degree, so the last digit may differ.
inline bool SamePlace(const Fix& a, const Fix& b)
{
    return std::fabs(a.latitude - b.latitude) < 1.5e-6 && std::fabs(a.longitude - b.longitude) < 1.5e-6;
}

} // namespace rectest
