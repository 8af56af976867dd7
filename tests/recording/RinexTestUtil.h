// Helpers of the tests of RINEX navigation files: the records of a file read back, and the TBP
// ephemeris message that carries one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "tests/tbp/TbpTestUtil.h"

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

// The TBP ephemeris message (0x20C) that carries the record, in the frame variant's layout.
inline tbpgen::FrameSpec EphemerisFrame(const NavRecord& r, int variant)
{
    const std::vector<double>& v = r.values;
    // v: 0 af0, 1 af1, 2 af2, 3 IODE, 4 Crs, 5 dn, 6 M0, 7 Cuc, 8 e, 9 Cus, 10 sqrtA, 11 toe, 12 Cic,
    // 13 Omega0, 14 Cis, 15 i0, 16 Crc, 17 omega, 18 OmegaDot, 19 idot, 20 L2 codes, 21 week,
    // 22 L2P, 23 accuracy, 24 health, 25 TGD, 26 IODC, 27 ttr, 28 fit.
    std::vector<std::uint16_t> w(70, 0);
    const auto week = static_cast<std::uint16_t>(v[21]);
    w[0] = static_cast<std::uint16_t>(r.prn);
    w[1] = static_cast<std::uint16_t>(v[24]);
    w[2] = week;
    tbptest::PutF48(w, 3, v[11]);
    tbptest::PutF48(w, 6, v[8]);
    tbptest::PutF48(w, 9, v[15]);
    tbptest::PutF48(w, 12, v[18]);
    tbptest::PutF48(w, 15, v[10]);
    tbptest::PutF48(w, 18, v[13]);
    tbptest::PutF48(w, 21, v[17]);
    tbptest::PutF48(w, 24, v[6]);
    tbptest::PutF48(w, 27, v[0]);
    tbptest::PutF48(w, 30, v[1]);
    tbptest::PutF48(w, 33, v[2]);
    tbptest::PutF48(w, 36, v[25]);
    w[39] = static_cast<std::uint16_t>(v[26]);
    w[40] = static_cast<std::uint16_t>(v[3]);
    w[41] = week;
    const std::size_t clock = variant == 1 ? 42 : 43;
    tbptest::PutF48(w, clock, v[11]); // toc = toe in these files
    tbptest::PutF48(w, clock + 3, v[5]);
    tbptest::PutF48(w, clock + 6, v[4]);
    tbptest::PutF48(w, clock + 9, v[16]);
    tbptest::PutF48(w, clock + 12, v[9]);
    tbptest::PutF48(w, clock + 15, v[7]);
    tbptest::PutF48(w, clock + 18, v[14]);
    tbptest::PutF48(w, clock + 21, v[12]);
    tbptest::PutF48(w, clock + 24, v[19]);
    w[variant == 1 ? 69 : 42] = r.fitCode;
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = 0x020C;
    spec.data = tbpgen::WordsToData(w);
    return spec;
}

} // namespace rectest
