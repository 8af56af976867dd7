// Helpers of the tests of RINEX navigation files: the records of a file read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Numbers.h"

namespace rectest
{

// A number of a RINEX file (Fortran's D exponent read as E); a blank field reads as 0.
inline double RinexNumber(std::string field)
{
    for (char& c : field)
        if (c == 'D' || c == 'd')
            c = 'E';
    return platform::ParseDoublePrefix(field);
}

// One record of a RINEX 2 navigation file: the PRN and the 29 numbers.
struct NavRecord
{
    int prn = 0;
    std::vector<double> values; // af0 af1 af2, then the broadcast orbits 1 to 7 in file order
    std::uint16_t fitCode = 0;  // not in the file: the fit code a test sends in a TBP ephemeris
};

// The records of a RINEX 2 navigation file.
inline std::vector<NavRecord> ReadNav(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos)
    {
    }
    std::vector<NavRecord> records;
    while (std::getline(in, line))
    {
        if (line.size() < 22)
            continue;
        NavRecord r;
        r.prn = platform::ParseIntPrefix(line.substr(0, 2));
        for (int k = 0; k < 3; ++k)
            r.values.push_back(RinexNumber(line.substr(22 + 19 * static_cast<std::size_t>(k), 19)));
        for (int orbit = 0; orbit < 7 && std::getline(in, line); ++orbit)
        {
            line.resize(80, ' ');
            for (int k = 0; k < 4; ++k)
                r.values.push_back(RinexNumber(line.substr(3 + 19 * static_cast<std::size_t>(k), 19)));
        }
        records.push_back(r);
    }
    return records;
}

} // namespace rectest
