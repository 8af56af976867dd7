// A RINEX navigation file recorded from TBP ephemeris and subframe messages of both frame variants,
// checked with an outside reader: RTKLIB computes the receiver positions of a real observation file,
// and the satellite positions of a file after the 2019 week rollover, with the source navigation
// file and with ours, and they must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "messages/FieldValue.h"
#include "platform/GpsTime.h"
#include "protocols/tbp/TbpFrame.h"
#include "recording/RinexNavWriter.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/RinexTestUtil.h"
#include "tests/tbp/TbpTestUtil.h"

using rectest::NavRecord;
using rectest::ReadNav;
using rectest::RinexNumber;
using rectest::EphemerisFrame;
using tbptest::PutF48;

namespace
{

const std::string kGnss = std::string(SARLO_SHARED_DATA) + "/gnss-files/";

tbpgen::FrameSpec SubframeFrame(int prn, int id, std::uint32_t towCount, int variant)
{
    std::vector<std::uint16_t> w(29, 0);
    w[0] = static_cast<std::uint16_t>(prn);
    w[1] = static_cast<std::uint16_t>(id);
    const std::size_t at = variant == 1 ? 2 : 3;
    w[at] = static_cast<std::uint16_t>(towCount & 0xFFFF);
    w[at + 1] = static_cast<std::uint16_t>(towCount >> 16);
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = 0x0202;
    spec.data = tbpgen::WordsToData(w);
    return spec;
}

// The UTC and ionosphere values of one TBP message (0x020E).
struct UtcValues
{
    std::uint32_t tow = 0;
    std::uint16_t week = 0; // as the receiver sends it
    double a0 = 0, a1 = 0;
    std::uint32_t tot = 0;
    std::uint16_t wnt = 0;
    std::int16_t dtls = 0;
};

tbpgen::FrameSpec UtcFrame(const UtcValues& u, int variant)
{
    std::vector<std::uint16_t> w(40, 0);
    const auto dword = [&w](std::size_t at, std::uint32_t value)
    {
        w[at] = static_cast<std::uint16_t>(value & 0xFFFF);
        w[at + 1] = static_cast<std::uint16_t>(value >> 16);
    };
    if (variant == 1)
    {
        dword(0, u.tow);
        w[2] = u.week;
        PutF48(w, 3, u.a0);
        PutF48(w, 6, u.a1);
        w[9] = static_cast<std::uint16_t>(u.dtls);
        dword(10, u.tot);
        w[12] = u.wnt;
    }
    else
    {
        w[0] = u.week;
        dword(1, u.tow);
        PutF48(w, 3, u.a0);
        PutF48(w, 6, u.a1);
        dword(33, u.tot);
        w[35] = static_cast<std::uint16_t>(u.dtls);
        w[36] = u.wnt;
    }
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = 0x020E;
    spec.data = tbpgen::WordsToData(w);
    return spec;
}

// A navigation fix (0x0203, first variant) at a UTC date and time, with the week as the receiver sends
// it: the fix is what tells the writer the era of 10-bit weeks and the day of the file.
tbpgen::FrameSpec NavFixFrame(const platform::SystemTime& utc, std::uint16_t week)
{
    std::vector<std::uint16_t> w(93, 0);
    w[2] = week;
    w[85] = 3; // a 3D fix
    w[86] = static_cast<std::uint16_t>((utc.year % 100) << 9 | utc.month << 5 | utc.day);
    w[87] = static_cast<std::uint16_t>(utc.hour << 6 | utc.minute);
    w[88] = static_cast<std::uint16_t>(utc.second * 1000);
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0203;
    spec.data = tbpgen::WordsToData(w);
    return spec;
}

// Single-point positions of rnx2rtkp: lines "week seconds lat lon height ...".
std::vector<std::array<double, 3>> Positions(const std::string& obs, const std::string& nav,
                                             const std::string& out)
{
    int status = 0;
    rectest::RunCommand("rnx2rtkp -p 0 -o '" + out + "' '" + obs + "' '" + nav + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    std::vector<std::array<double, 3>> positions;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '%')
            continue;
        std::istringstream fields(line);
        std::string date, time;
        std::array<double, 3> p{};
        fields >> date >> time >> p[0] >> p[1] >> p[2];
        positions.push_back(p);
    }
    return positions;
}

// RTKLIB's satellite positions and clocks from a navigation file at the epochs of an observation
// file, as its trace lists them: "sat= 1 rs= x y z dts= d". RTKLIB uses an ephemeris only within two
// hours of its own time of ephemeris, so a wrong week or time gives no line for that satellite.
std::map<std::string, std::array<double, 4>>
SatellitePositions(const std::string& obs, const std::string& nav, const std::string& out)
{
    int status = 0;
    rectest::RunCommand("rnx2rtkp -p 0 -x 4 -o '" + out + "' '" + obs + "' '" + nav + "' 2>/dev/null",
                        &status);
    std::map<std::string, std::array<double, 4>> positions;
    std::ifstream in(out + ".trace");
    std::string line;
    while (std::getline(in, line))
    {
        const std::size_t rs = line.find(" rs=");
        const std::size_t sat = line.find(" sat=");
        if (rs == std::string::npos || sat == std::string::npos || line.find("dts=") == std::string::npos)
            continue;
        std::istringstream fields(line.substr(rs + 4));
        std::array<double, 4> p{};
        std::string dts;
        fields >> p[0] >> p[1] >> p[2] >> dts >> p[3];
        // Epoch (second field, to the second) and satellite name the row.
        positions[line.substr(2, 19) + line.substr(sat, rs - sat)] = p;
    }
    return positions;
}

// An observation file with the epochs and GPS satellites given, one pseudorange each.
std::string ObservationFile(const std::vector<std::string>& epochs, const std::vector<int>& prns)
{
    const auto labelled = [](std::string text, const char* label)
    {
        text.resize(60, ' ');
        return text + label + "\n";
    };
    std::string out = labelled("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE") +
                      labelled("     1    C1", "# / TYPES OF OBSERV") + labelled("", "END OF HEADER");
    for (const std::string& epoch : epochs)
    {
        out += epoch + platform::FormatC("  0%3d", {static_cast<int>(prns.size())});
        for (int prn : prns)
            out += platform::FormatC("G%02d", {prn});
        out += "\n";
        for (std::size_t i = 0; i < prns.size(); ++i)
            out += "  20000000.000\n";
    }
    return out;
}

// The navigation file our writer records from a navigation fix at fixTime and TBP subframe and
// ephemeris messages of the records, the frame variants taking turns; weeks are sent as the
// receiver's 10-bit weeks when tenBit.
std::string RecordFromTbp(const std::vector<NavRecord>& records, const platform::SystemTime& fixTime,
                          bool tenBit, const UtcValues* utc = nullptr)
{
    CRinexSettings settings;
    CRinexNavWriter writer(settings);
    std::uint32_t week = 0;
    std::uint32_t seconds = 0;
    EXPECT_TRUE(platform::gps::CalendarToGps(fixTime, week, seconds));
    auto fix =
        tbptest::Received(NavFixFrame(fixTime, static_cast<std::uint16_t>(tenBit ? week % 1024 : week)));
    EXPECT_NE(writer.GetPeriodStart(fix.get()).ticks, 0u);
    CHeapText noText(writer.FormatMessage(fix.get()));
    EXPECT_EQ(noText, nullptr);
    int variant = 1;
    for (int v = 1; v <= 2 && utc != nullptr; ++v)
    {
        auto message = tbptest::Received(UtcFrame(*utc, v));
        CHeapText none(writer.FormatMessage(message.get()));
        EXPECT_EQ(none, nullptr);
    }
    // The header with the values seen (the recording rewrites it so when its file ends).
    std::string file = CHeapText(writer.GetHeader()).get();
    for (NavRecord r : records)
    {
        if (tenBit)
            r.values[21] = std::fmod(r.values[21], 1024.0);
        const auto tow = static_cast<std::uint32_t>(std::lround(r.values[27] / 1.5));
        for (int id = 1; id <= 3; ++id)
        {
            auto sf = tbptest::Received(SubframeFrame(r.prn, id, tow, variant));
            CHeapText none(writer.FormatMessage(sf.get()));
            EXPECT_EQ(none, nullptr);
        }
        auto eph = tbptest::Received(EphemerisFrame(r, variant));
        CFieldRecord check;
        EXPECT_TRUE(eph->GetEphemeris(&check)) << "variant " << variant;
        CHeapText text(writer.FormatMessage(eph.get()));
        if (text)
            file += text.get();
        variant = 3 - variant;
    }
    if (CHeapText footer(writer.GetFooter()); footer)
        file += footer.get();
    return file;
}

} // namespace

TEST(RinexOutsideReader, RtklibPositionsWithOurFileMatchTheSourceFile)
{
    if (!rectest::HaveTool("rnx2rtkp"))
        GTEST_FAIL() << "rnx2rtkp (Debian package rtklib) is needed";
    const std::vector<NavRecord> records = ReadNav(kGnss + "07590920.05n");
    ASSERT_GT(records.size(), 100u);

    const std::string file = RecordFromTbp(records, {2005, 4, 6, 2, 0, 30, 0, 0}, false);

    rectest::TempFolder folder;
    rectest::WriteWhole(folder / "ours.05n", file);
    const auto theirs = Positions(kGnss + "07590920.05o", kGnss + "07590920.05n", folder / "theirs.pos");
    const auto ours = Positions(kGnss + "07590920.05o", folder / "ours.05n", folder / "ours.pos");
    ASSERT_GT(theirs.size(), 100u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
    {
        EXPECT_NEAR(ours[i][0], theirs[i][0], 1e-6) << i; // degrees: about 0.1 m
        EXPECT_NEAR(ours[i][1], theirs[i][1], 1e-6) << i;
        EXPECT_NEAR(ours[i][2], theirs[i][2], 0.5) << i;
    }
}

TEST(RinexOutsideReader, AFileOfAWeekAfter2019AgreesWithTheSourceFile)
{
    // January 2022, week 2192: the receiver sends 144; the fix's date tells the era.
    const std::vector<NavRecord> theirs = ReadNav(kGnss + "brdc0130.22n");
    ASSERT_EQ(theirs.size(), 9u);
    rectest::TempFolder folder;
    rectest::WriteWhole(folder / "ours.22n", RecordFromTbp(theirs, {2022, 1, 4, 13, 0, 30, 0, 0}, true));
    const std::vector<NavRecord> ours = ReadNav(folder / "ours.22n");
    ASSERT_EQ(ours.size(), theirs.size());
    // Fields the TBP ephemeris does not carry: L2 codes, L2 P flag, accuracy, fit interval.
    const std::set<std::size_t> notCarried = {20, 22, 23, 28};
    for (const NavRecord& a : ours)
    {
        const auto b =
            std::find_if(theirs.begin(), theirs.end(),
                         [&a](const NavRecord& r) { return r.prn == a.prn && r.values[11] == a.values[11]; });
        ASSERT_NE(b, theirs.end()) << a.prn;
        EXPECT_EQ(a.values[21], 2192.0);
        for (std::size_t i = 0; i < a.values.size(); ++i)
        {
            if (notCarried.count(i) == 0)
            {
                EXPECT_NEAR(a.values[i], b->values[i], std::fabs(b->values[i]) * 1e-9 + 1e-30)
                    << "PRN " << a.prn << " value " << i;
            }
        }
    }
    const std::string text = rectest::ReadWhole(folder / "ours.22n");
    EXPECT_NE(text.find("\n 1 22  1 13"), std::string::npos);

    // RTKLIB finds each satellite at each time of ephemeris where the source file puts it (to the
    // precision of the receiver's 48-bit reals).
    if (!rectest::HaveTool("rnx2rtkp"))
        GTEST_FAIL() << "rnx2rtkp (Debian package rtklib) is needed";
    rectest::WriteWhole(folder / "epochs.22o",
                        ObservationFile({" 22  1 13  0  0  0.0000000", " 22  1 13  2  0  0.0000000",
                                         " 22  1 13  4  0  0.0000000"},
                                        {1, 2, 3}));
    const auto fromSource =
        SatellitePositions(folder / "epochs.22o", kGnss + "brdc0130.22n", folder / "theirs.pos");
    const auto recorded = SatellitePositions(folder / "epochs.22o", folder / "ours.22n", folder / "ours.pos");
    ASSERT_EQ(fromSource.size(), 9u);
    ASSERT_EQ(recorded.size(), fromSource.size());
    for (const auto& [key, position] : fromSource)
    {
        ASSERT_EQ(recorded.count(key), 1u) << key;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(recorded.at(key)[i], position[i], 0.1) << key; // metres
        EXPECT_NEAR(recorded.at(key)[3], position[3], 0.01) << key;    // nanoseconds
    }
}

// A file recorded from TBP frames of both variants, with UTC parameters and fit intervals: RTKLIB
// reads it without a complaint in its trace, and the header and records carry the values sent.
TEST(RinexOutsideReader, RtklibReadsOurFileWithoutComplaintAndTheValuesSent)
{
    if (!rectest::HaveTool("rnx2rtkp"))
        GTEST_FAIL() << "rnx2rtkp (Debian package rtklib) is needed";
    std::vector<NavRecord> records = ReadNav(kGnss + "brdc0130.22n");
    ASSERT_EQ(records.size(), 9u);
    // Fit flag 1 with IODCs of the 8-hour and 26-hour sets, and with one that tells nothing (6 hours).
    const std::pair<double, double> fits[] = {{245, 8}, {1022, 26}, {100, 6}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        records[i].fitCode = 1;
        records[i].values[26] = fits[i].first;
    }
    UtcValues utc;
    utc.tow = 500000;
    utc.week = 2192 - 2048; // 10 bits, as the receiver sends it
    utc.a0 = 0.279396772385e-08;
    utc.a1 = 0.888178419700e-14;
    utc.tot = 589824;
    utc.wnt = 2192 & 0xFF; // 8 bits, as broadcast
    utc.dtls = 18;
    rectest::TempFolder folder;
    rectest::WriteWhole(folder / "ours.22n",
                        RecordFromTbp(records, {2022, 1, 4, 13, 0, 30, 0, 0}, true, &utc));

    rectest::WriteWhole(folder / "epochs.22o", ObservationFile({" 22  1 13  0  0  0.0000000"}, {1, 2, 3}));
    int status = 0;
    const std::string console = rectest::RunCommand("rnx2rtkp -p 0 -x 2 -o '" + (folder / "ours.pos") + "' '" +
                                                        (folder / "epochs.22o") + "' '" + (folder / "ours.22n") +
                                                        "' 2>&1",
                                                    &status);
    EXPECT_EQ(status, 0);
    const std::string trace = rectest::ReadWhole(folder / "ours.pos.trace") + console;
    for (const char* complaint : {"rinex", "invalid", "unsupported", "warning"})
        EXPECT_EQ(trace.find(complaint), std::string::npos) << complaint << "\n" << trace;

    // The values as a RINEX reader finds them at their columns.
    const std::string text = rectest::ReadWhole(folder / "ours.22n");
    const std::size_t at = text.find("DELTA-UTC: A0,A1,T,W");
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(text.rfind('\n', at) + 1, 60);
    // To the precision of the receiver's 48-bit reals.
    EXPECT_NEAR(RinexNumber(line.substr(3, 19)), 0.279396772385e-08, 0.279396772385e-08 * 1e-9);
    EXPECT_NEAR(RinexNumber(line.substr(22, 19)), 0.888178419700e-14, 0.888178419700e-14 * 1e-9);
    EXPECT_EQ(line.substr(41, 18), "   589824     2192");
    const std::vector<NavRecord> ours = ReadNav(folder / "ours.22n");
    ASSERT_EQ(ours.size(), records.size());
    for (const NavRecord& r : ours)
    {
        const auto sent = std::find_if(records.begin(), records.end(), [&r](const NavRecord& s)
                                       { return s.prn == r.prn && s.values[11] == r.values[11]; });
        ASSERT_NE(sent, records.end());
        const auto fit = std::find_if(std::begin(fits), std::end(fits),
                                      [&sent](const auto& f) { return sent->fitCode == 1 && f.first == sent->values[26]; });
        EXPECT_EQ(r.values[28], fit != std::end(fits) ? fit->second : 4.0) << r.prn;
        EXPECT_EQ(r.values[26], sent->values[26]) << r.prn;
    }
}

// Ephemerides no satellite can have, each sent after a real one of its PRN: a copy 16 s later, with
// another issue of data and one value changed. The writer leaves each out with one console line naming
// the PRN and the field, and RTKLIB solves every epoch with our file as with the real navigation file
// (the copies are those of the hour observed: written, they would be the ephemerides RTKLIB takes).
TEST(RinexOutsideReader, EphemeridesNoSatelliteCanHaveAreLeftOut)
{
    if (!rectest::HaveTool("rnx2rtkp"))
        GTEST_FAIL() << "rnx2rtkp (Debian package rtklib) is needed";
    const std::vector<NavRecord> real = ReadNav(kGnss + "07590920.05n");
    ASSERT_GT(real.size(), 100u);
    const double inf = std::numeric_limits<double>::infinity();
    // Value index (see EphemerisFrame), value, and the field the line names.
    const struct
    {
        std::size_t index;
        double value;
        const char* field;
    } bad[] = {
        {0, inf, "Af0 inf"},        {1, -inf, "Af1 -inf"},
        {6, 5e300, "M0 4.99"}, // 5e300 to the 48-bit real's digits
        {8, 1.5, "Ecc 1.5"},        {10, -5153.5, "Sqrta -5153.5"},
        {26, 2000, "IODC 2000"},    {24, 65535, "Health 65535"},
        {11, 700000, "Toe 700000"}, {21, 5000, "ToeWeek 5000"},
    };
    constexpr double kSaturdayMidnight = 518400; // the toe of the hour observed, 2 April 2005 00:00
    std::vector<NavRecord> sent;
    std::size_t next = 0;
    std::vector<std::string> told;
    for (const NavRecord& record : real)
    {
        sent.push_back(record);
        if (record.values[11] != kSaturdayMidnight || next == std::size(bad))
            continue;
        NavRecord copy = record;
        copy.values[11] += 16;
        copy.values[3] = std::fmod(copy.values[3] + 1, 256);
        copy.values[bad[next].index] = bad[next].value;
        sent.push_back(copy);
        told.push_back(platform::FormatC("PRN %d is left out: its %s", {copy.prn, bad[next].field}));
        ++next;
    }
    ASSERT_EQ(next, std::size(bad));

    tbptest::LineCapture console;
    const std::string file = RecordFromTbp(sent, {2005, 4, 6, 2, 0, 30, 0, 0}, false);
    const std::vector<std::string> lines = console.Take();
    EXPECT_EQ(lines.size(), told.size());
    for (std::size_t i = 0; i < std::min(told.size(), lines.size()); ++i)
        EXPECT_NE(lines[i].find(told[i]), std::string::npos) << lines[i];

    rectest::TempFolder folder;
    rectest::WriteWhole(folder / "ours.05n", file);
    EXPECT_EQ(ReadNav(folder / "ours.05n").size(), real.size());
    const auto theirs = Positions(kGnss + "07590920.05o", kGnss + "07590920.05n", folder / "theirs.pos");
    const auto ours = Positions(kGnss + "07590920.05o", folder / "ours.05n", folder / "ours.pos");
    ASSERT_GT(theirs.size(), 100u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
    {
        EXPECT_NEAR(ours[i][0], theirs[i][0], 1e-6) << i;
        EXPECT_NEAR(ours[i][1], theirs[i][1], 1e-6) << i;
        EXPECT_NEAR(ours[i][2], theirs[i][2], 0.5) << i;
    }
}
