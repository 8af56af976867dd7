// Almanac and ephemeris files: real YUMA and SEM files written by others, our files read back, the
// published layouts kept line for line, XML checked by xmllint, and the readers' failures.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <utility>

#include <sys/resource.h>

#include "datafiles/AlmanacEphemerisStore.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/NavTestMsg.h"
#include "tests/tbp/TbpTestUtil.h"
#include "tests/TestInput.h"

namespace
{

const std::string kGnss = std::string(SARLO_SHARED_DATA) + "/gnss-files/";

// Carriage returns and empty lines at the end are dropped, so "a\r\nb\r\n\r\n" and "a\nb" give the
// same two lines. Blanks inside a line and empty lines between others still count.
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes)
    {
        if (c == '\n')
        {
            lines.push_back(line);
            line.clear();
        }
        else if (c != '\r')
            line += c;
    }
    // Text after the last line end is a line too. When the file ends with a line end, this adds an
    // empty one, which the loop below takes off.
    lines.push_back(line);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The tolerance is relative, because the values run from thousands down to 1e-12: 5153.6 may
// differ by about 0.0001. The 1e-20 is for values that are zero.
void ExpectClose(double ours, double theirs, const char* what, int prn)
{
    EXPECT_NEAR(ours, theirs, std::fabs(theirs) * 2e-8 + 1e-20) << what << " PRN " << prn;
}

// Both stores must hold the same satellites, not just agree on the shared ones. The ASSERT inside
// leaves this helper but not the calling test.
void ExpectSameAlmanac(const CAlmanacEphemerisStore& a, const CAlmanacEphemerisStore& b, bool sameWeek = true)
{
    for (std::uint16_t prn = 1; prn <= 32; ++prn)
    {
        AlmanacRecord x, y;
        const bool hasX = a.GetAlmanac(prn, &x);
        ASSERT_EQ(hasX, b.GetAlmanac(prn, &y)) << prn;
        if (!hasX)
            continue;
        EXPECT_EQ(x.Health, y.Health) << prn;
        if (sameWeek)
        {
            EXPECT_EQ(x.WNa, y.WNa) << prn;
            EXPECT_EQ(x.Toa, y.Toa) << prn;
        }
        ExpectClose(x.Ecc, y.Ecc, "Ecc", prn);
        ExpectClose(x.I0, y.I0, "I0", prn);
        ExpectClose(x.OmegaDot, y.OmegaDot, "OmegaDot", prn);
        ExpectClose(x.Sqrta, y.Sqrta, "Sqrta", prn);
        ExpectClose(x.Omega0, y.Omega0, "Omega0", prn);
        ExpectClose(x.Omega, y.Omega, "Omega", prn);
        ExpectClose(x.M0, y.M0, "M0", prn);
        ExpectClose(x.Af0, y.Af0, "Af0", prn);
        ExpectClose(x.Af1, y.Af1, "Af1", prn);
    }
}

// As in the ephemeris list, PRN n stands at index n - 1 and an empty slot gives 0.
std::vector<std::uint16_t> AlmanacPrns(const CAlmanacEphemerisStore& store)
{
    std::vector<std::uint16_t> prns;
    store.GetAlmanacPrnList(&prns);
    return prns;
}

// A store with ephemerides of a few PRNs, every field set (Toe 0 and IODE 0 included) to a value of
// its own that a satellite can have (below the smallest broadcast limit, 3.6e-15 s/s^2 of Af2).
void FillEphemerides(CAlmanacEphemerisStore& store)
{
    for (std::uint16_t prn : {std::uint16_t{3}, std::uint16_t{17}, std::uint16_t{32}})
    {
        NavTestMsg msg;
        // PRN 3 gets toe 0 and IODE 0, real values that a writer or reader could mistake for an
        // empty field. The others get 518400 s and their own PRN as IODE.
        msg.ephemeris = EphemerisFields(prn, 2087, prn == 3 ? 0.0 : 518400.0, prn == 3 ? 0 : prn);
        // Set by hand because the filler below gives negative values, which an eccentricity cannot
        // have. PRN 32 gets about 0.00395.
        msg.ephemeris->GetField(FieldId::EphEcc)->SetDouble(1.234567890123e-4 * prn);
        // Fills the fields that still have no value. The factor id * prn sets neighbouring fields
        // and satellites apart, so two swapped values would show. The three excluded fields hold
        // whole numbers and must not become doubles.
        for (int id = FieldId::EphEcc; id <= FieldId::EphIdot; ++id)
            if (msg.ephemeris->GetField(id)->GetType() == FV_NONE && id != FieldId::EphIodc &&
                id != FieldId::EphIode && id != FieldId::EphTocWeek)
                msg.ephemeris->GetField(id)->SetDouble(-1.234567890123e-19 * id * prn);
        // 0xF000 is the almanac identifier and 0x3F, or 63, the health in the low six bits. Both
        // parts have to survive a file.
        msg.ephemeris->GetField(FieldId::EphHealth)->SetWord(0xF03F);
        msg.ephemeris->GetField(FieldId::EphIodc)->SetWord(1000);
        msg.ephemeris->GetField(FieldId::EphFit)->SetWord(6);
        store.Store(&msg);
    }
}

} // namespace

// The two formats state one almanac in different units, radians in YUMA and semicircles in SEM, so
// agreement proves the conversion as well as the reading.
TEST(DataFiles, YumaAndSemOfTheSameAlmanacReadAlike)
{
    CAlmanacEphemerisStore yuma, sem;
    ASSERT_TRUE(yuma.ReadYuma(kGnss + "current.alm"));
    ASSERT_TRUE(sem.ReadSem(kGnss + "current.al3"));
    EXPECT_TRUE(yuma.HasAlmanac());
    const std::vector<std::uint16_t> prns = AlmanacPrns(yuma);
    // One 0 among the 32 entries means 31 satellites.
    EXPECT_EQ(std::count(prns.begin(), prns.end(), 0), 1);
    ExpectSameAlmanac(yuma, sem);

    // Values typed from the files.
    AlmanacRecord r;
    ASSERT_TRUE(yuma.GetAlmanac(1, &r));
    EXPECT_EQ(r.WNa, 862);
    EXPECT_EQ(r.Toa, 319488);
    EXPECT_DOUBLE_EQ(r.Ecc, 0.5100727081E-002);
    EXPECT_DOUBLE_EQ(r.OmegaDot, -0.7817468486E-008);
    EXPECT_DOUBLE_EQ(r.Sqrta, 5153.602539);
    ASSERT_TRUE(sem.GetAlmanac(1, &r));
    EXPECT_DOUBLE_EQ(r.Ecc, 5.10072708129883E-03);
    // SEM gives the inclination as an offset from 0.3 semicircles, so the reader adds 0.3 before
    // it multiplies by pi.
    EXPECT_DOUBLE_EQ(r.I0, (6.84547424316406E-03 + 0.3) * 3.141592653589793);
    EXPECT_EQ(r.WNa, 862);
    EXPECT_EQ(r.Toa, 319488);
    ASSERT_TRUE(sem.GetAlmanac(13, &r));
    EXPECT_EQ(r.Health, 63);
    ASSERT_TRUE(yuma.GetAlmanac(13, &r));
    EXPECT_EQ(r.Health, 63);

    CAlmanacEphemerisStore other;
    // Unlike the plain readers used above, the load is checked to keep the path as the default
    // one.
    ASSERT_TRUE(other.LoadAlmanacFile(kGnss + "20160331.alm"));
    ASSERT_TRUE(other.GetAlmanac(1, &r));
    EXPECT_EQ(r.WNa, 866);
    EXPECT_EQ(r.Toa, 589824);
    EXPECT_DOUBLE_EQ(r.M0, -0.2105941778E+001);
    EXPECT_EQ(other.GetDefaultPath(), kGnss + "20160331.alm");
}

// Each file is read into numbers and written from them again. Equal text means that the labels,
// the padding and the digits of all values come out as published.
TEST(DataFiles, OurYumaKeepsThePublishedLayoutLineForLine)
{
    rectest::TempFolder folder;
    for (const char* name : {"current.alm", "20160331.alm"})
    {
        CAlmanacEphemerisStore store;
        ASSERT_TRUE(store.ReadYuma(kGnss + name));
        const std::string path = folder / name;
        ASSERT_TRUE(store.WriteYuma(path));
        // Compared through Lines, so line ends and empty lines at the end may differ and nothing
        // else.
        EXPECT_EQ(Lines(rectest::ReadWhole(path)), Lines(testinput::Read(kGnss + name))) << name;
    }
}

TEST(DataFiles, OurSemKeepsThePublishedLayoutAndReadsBack)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore store;
    ASSERT_TRUE(store.ReadSem(kGnss + "current.al3"));
    const std::string path = folder / "current.al3";
    ASSERT_TRUE(store.WriteSem(path));
    const std::vector<std::string> ours = Lines(rectest::ReadWhole(path));
    const std::vector<std::string> theirs = Lines(testinput::Read(kGnss + "current.al3"));
    // The loop below indexes both lists by the same i, so a different length has to stop the test
    // here.
    ASSERT_EQ(ours.size(), theirs.size());
    // The name in the header comes from the file's own name in upper case, so this line is checked
    // by itself and not against theirs.
    EXPECT_EQ(ours[0], "31  CURRENT.AL3");
    EXPECT_EQ(ours[1], theirs[1]);
    for (std::size_t i = 2; i < ours.size(); ++i)
    {
        // Records of 11 lines from line 3: PRN, SV number, URA, three orbit lines, health,
        // configuration, blank. SV number, URA and configuration are not kept by the store.
        const std::size_t row = (i - 3) % 9;
        if (i >= 3 && (row == 1 || row == 2 || row == 7))
            continue;
        // The orbit values went from semicircles to radians and back, which can change the last
        // digits. The width of the line must still be right.
        if (i >= 3 && row >= 3 && row <= 5)
        {
            EXPECT_EQ(ours[i].size(), theirs[i].size()) << i;
            continue; // the values are compared after reading back
        }
        EXPECT_EQ(ours[i], theirs[i]) << i;
    }
    CAlmanacEphemerisStore back;
    ASSERT_TRUE(back.ReadSem(path));
    // Makes up for the orbit lines that were compared by length alone.
    ExpectSameAlmanac(store, back);
}

// One store goes out in each format and comes back into a new store. The extension picks the
// format, also when it is in upper case.
TEST(DataFiles, WrittenFilesReadBackEqual)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore store;
    ASSERT_TRUE(store.ReadYuma(kGnss + "20160331.alm"));
    FillEphemerides(store);

    for (const char* name : {"a.txt", "a.al3", "a.XML"})
    {
        ASSERT_TRUE(store.ExportAlmanacTo(folder / name)) << name;
        CAlmanacEphemerisStore back;
        ASSERT_TRUE(back.LoadAlmanacFile(folder / name)) << name;
        ExpectSameAlmanac(store, back);
        // An export also makes its file the default path.
        EXPECT_EQ(store.GetDefaultPath(), folder / name);
    }
    EXPECT_EQ(rectest::ReadWhole(folder / "a.al3").substr(0, 9), "31  A.AL3");
    // A file name with blanks still makes a header of two items, which reads back.
    ASSERT_TRUE(store.ExportAlmanacTo(folder / "my almanac\t2.al3"));
    // The blank and the tab become underscores. Left as they are, they would make a third item in
    // the header line, and ReadSem refuses such a line, as the case "third header item" further
    // down shows.
    EXPECT_EQ(Lines(rectest::ReadWhole(folder / "my almanac\t2.al3"))[0], "31  MY_ALMANAC_2.AL3");
    CAlmanacEphemerisStore blank;
    ASSERT_TRUE(blank.LoadAlmanacFile(folder / "my almanac\t2.al3"));
    ExpectSameAlmanac(store, blank);
    // Shows that ".XML" really gave XML; reading back alone would not tell.
    EXPECT_EQ(rectest::ReadWhole(folder / "a.XML").substr(0, 5), "<?xml");
    EXPECT_TRUE(rectest::XmllintAccepts(folder / "a.XML"));

    for (const char* name : {"e.dat", "e.xml"})
    {
        ASSERT_TRUE(store.ExportEphemerisTo(folder / name)) << name;
        CAlmanacEphemerisStore back;
        ASSERT_TRUE(back.LoadEphemerisFile(folder / name)) << name;
        std::vector<std::uint16_t> a, b;
        store.GetEphemerisPrnList(&a);
        back.GetEphemerisPrnList(&b);
        EXPECT_EQ(a, b);
        for (std::uint16_t prn : a)
        {
            if (prn == 0)
                continue;
            EphemerisRecord x, y;
            ASSERT_TRUE(store.GetEphemeris(prn, &x));
            ASSERT_TRUE(back.GetEphemeris(prn, &y));
            // The 28 fields are compared as the text they are written as. A file holds no more
            // digits than that text, so the doubles themselves may differ after reading.
            for (std::uint16_t i = 0; i < 28; ++i)
            {
                const std::string tx = CAlmanacEphemerisStore::FormatEphemerisField(i, x);
                EXPECT_EQ(tx, CAlmanacEphemerisStore::FormatEphemerisField(i, y)) << name << " " << i;
            }
            // Checked against the numbers set in FillEphemerides, so a value lost on both sides
            // cannot pass as equal.
            EXPECT_EQ(y.Health, 0xF03F);
            EXPECT_EQ(y.Fit, 6);
        }
    }
    EXPECT_TRUE(rectest::XmllintAccepts(folder / "e.xml"));
}

// The element names of our older ephemeris files, typed from such a file, and today's names.
const std::pair<const char*, const char*> kOlderNames[] = {
    {"Almanac_identifier_(0xF000)_and_SV_health_(12_LSBs)", "Almanac_identifier_0xF000_and_SV_health_12_LSBs"},
    {"Reference_time_for_ephemeris_(seconds)", "Reference_time_for_ephemeris_seconds"},
    {"Inclination_at_reference_time_toe_(rad)", "Inclination_at_reference_time_toe_rad"},
    {"Rate_of_right_ascension_(rad/s)", "Rate_of_right_ascension_rad_per_s"},
    {"Square_root_of_the_semimajor_axis_(m^1/2)", "Square_root_of_the_semimajor_axis_sqrt_m"},
    {"Right_ascension_at_reference_time_toe_(rad)", "Right_ascension_at_reference_time_toe_rad"},
    {"Argument_of_perigee_(rad)", "Argument_of_perigee_rad"},
    {"Mean_anomaly_at_reference_time_toe_(rad)", "Mean_anomaly_at_reference_time_toe_rad"},
    {"SV_Clock_Correction_(sec)", "SV_Clock_Correction_sec"},
    {"SV_Clock_Correction_(sec/sec)", "SV_Clock_Correction_sec_per_sec"},
    {"SV_Clock_Correction_(sec/sec^2)", "SV_Clock_Correction_sec_per_sec2"},
    {"Group_delay_(seconds)", "Group_delay_seconds"},
    {"Reference_time_for_clock_corrections_(seconds)", "Reference_time_for_clock_corrections_seconds"},
    {"Mean_motion_difference_(rad/s)", "Mean_motion_difference_rad_per_s"},
    {"Amplitude_of_the_sin_harmonic_correction_to_the_orbit_radius_(m)",
     "Amplitude_of_the_sin_harmonic_correction_to_the_orbit_radius_m"},
    {"Amplitude_of_the_cos_harmonic_correction_to_the_orbit_radius_(m)",
     "Amplitude_of_the_cos_harmonic_correction_to_the_orbit_radius_m"},
    {"Amplitude_of_the_sin_harmonic_correction_to_the_argument_of_latitude_(rad)",
     "Amplitude_of_the_sin_harmonic_correction_to_the_argument_of_latitude_rad"},
    {"Amplitude_of_the_cos_harmonic_correction_to_the_argument_of_latitude_(rad)",
     "Amplitude_of_the_cos_harmonic_correction_to_the_argument_of_latitude_rad"},
    {"Amplitude_of_the_sin_harmonic_correction_to_inclination_(rad)",
     "Amplitude_of_the_sin_harmonic_correction_to_inclination_rad"},
    {"Amplitude_of_the_cos_harmonic_correction_to_inclination_(rad)",
     "Amplitude_of_the_cos_harmonic_correction_to_inclination_rad"},
    {"Rate_of_inclination_(rad/s)", "Rate_of_inclination_rad_per_s"},
    {"Curve_fit_interval_(coded)", "Curve_fit_interval_coded"},
};

// The CPU time this thread spent in f, in seconds: what the reader costs, whatever else the machine runs.
template <typename F>
double ThreadSeconds(F f)
{
    // The clock counts the processor time of the calling thread, so waiting and other processes do
    // not add to it.
    timespec start{}, end{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    f();
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s it is 1 - 0.8 = 0.2.
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// The first half turns a file of today into an older one by renaming its elements and asks for the
// same values. The second half measures how the reading time grows with the size.
TEST(DataFiles, EphemerisXmlWithTheOlderNamesIsReadInLinearTime)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore store;
    FillEphemerides(store);
    ASSERT_TRUE(store.WriteEphemerisXml(folder / "e.xml"));
    std::string text = rectest::ReadWhole(folder / "e.xml");
    for (const auto& [older, today] : kOlderNames)
    {
        // The opening bracket and the blank after the name make this a whole-name match. Without
        // the blank, "SV_Clock_Correction_sec" would also hit "SV_Clock_Correction_sec_per_sec".
        const std::string from = std::string("<") + today + " ";
        const std::string to = std::string("<") + older + " ";
        std::size_t count = 0;
        // The search goes on behind the text just put in, so a replacement is not searched again.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        {
            text.replace(at, from.size(), to);
            ++count;
        }
        // One element for each of the three satellites. Another count would mean that the table
        // and the writer no longer agree on the name.
        ASSERT_EQ(count, 3u) << today;
    }
    rectest::WriteWhole(folder / "old.xml", text);
    CAlmanacEphemerisStore back;
    ASSERT_TRUE(back.ReadEphemerisXml(folder / "old.xml"));
    for (int prn : {3, 17, 32})
    {
        EphemerisRecord x, y;
        ASSERT_TRUE(store.GetEphemeris(static_cast<std::uint16_t>(prn), &x));
        ASSERT_TRUE(back.GetEphemeris(static_cast<std::uint16_t>(prn), &y));
        // Compared as text again, since the file went through the formatted digits.
        for (std::uint16_t i = 0; i < 28; ++i)
            EXPECT_EQ(CAlmanacEphemerisStore::FormatEphemerisField(i, x),
                      CAlmanacEphemerisStore::FormatEphemerisField(i, y)) << prn << " " << i;
    }

    // The satellites repeated 40 and 320 times: eight times the size takes about eight times as long
    // (the renaming once took time in the square of the size). The repeated PRNs are each said once on
    // the console, which the capture keeps off the terminal.
    tbptest::LineCapture console;
    // From the first satellite up to the closing tag of the root: the part that can be repeated
    // while the file stays well formed.
    const std::size_t first = text.find("<Satellite");
    const std::size_t end = text.rfind("</Ephemeris>");
    // Writes the head once, the three satellites the given number of times and the tail once: 40
    // gives 120 satellites and 320 gives 960.
    const auto repeated = [&](int times)
    {
        std::string big = text.substr(0, first);
        for (int i = 0; i < times; ++i)
            big.append(text, first, end - first);
        big += text.substr(end);
        const std::string path = folder / platform::FormatC("x%d.xml", {times});
        rectest::WriteWhole(path, big);
        return path;
    };
    // Both sizes are measured alike: read once to warm the caches, then the best of three, so that
    // neither a cold first read nor one slow run under a loaded machine decides.
    CAlmanacEphemerisStore reader;
    const auto bestSeconds = [&](const std::string& path)
    {
        EXPECT_TRUE(reader.ReadEphemerisXml(path));
        // A start value above any real measurement, so the first run replaces it.
        double best = 1e9;
        for (int i = 0; i < 3; ++i)
            best = std::min(best, ThreadSeconds([&] { EXPECT_TRUE(reader.ReadEphemerisXml(path)); }));
        return best;
    };
    const double smallSeconds = bestSeconds(repeated(40));
    const double largeSeconds = bestSeconds(repeated(320));
    // Eight times the size should cost about 8 times as long. The limit of 24 leaves a factor of
    // three for noise and is still far below the 64 of a reader whose time grows with the square.
    EXPECT_LT(largeSeconds, 24 * smallSeconds)
        << "40 copies " << smallSeconds << " s, 320 copies " << largeSeconds << " s";
}

// A store that heard only of a satellite outside 1..32 has data but no satellite: no writer makes a
// file, which our readers would refuse, and none says it wrote one.
TEST(DataFiles, WritersMakeNoFileWithoutASatellite)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore store;
    NavTestMsg msg;
    // PRN 33 marks both kinds as present and fills no slot, so a writer that asked only for
    // presence would go on and write a file without a satellite.
    msg.almanac = AlmanacFields(33, 100, 61440);
    msg.ephemeris = EphemerisFields(33, 100, 7200, 10);
    ASSERT_TRUE(store.Store(&msg));
    ASSERT_TRUE(store.HasAlmanac());
    ASSERT_TRUE(store.HasEphemeris());
    // A table of member functions lets the five writers go through the same two checks.
    const struct
    {
        const char* file;
        bool (CAlmanacEphemerisStore::*write)(const std::string&) const;
    } writers[] = {
        {"a.alm", &CAlmanacEphemerisStore::WriteYuma},         {"a.al3", &CAlmanacEphemerisStore::WriteSem},
        {"a.xml", &CAlmanacEphemerisStore::WriteAlmanacXml},   {"e.dat", &CAlmanacEphemerisStore::WriteQavl},
        {"e.xml", &CAlmanacEphemerisStore::WriteEphemerisXml},
    };
    for (const auto& w : writers)
    {
        SCOPED_TRACE(w.file);
        EXPECT_FALSE((store.*w.write)(folder / w.file));
        // A false result is not enough: a file without satellites must not be left behind either.
        EXPECT_FALSE(std::filesystem::exists(folder / w.file));
    }
}

// A SEM file states one week and one time for all its records. The writer takes them from the
// first satellite and leaves out those with another week or time.
TEST(DataFiles, SemWriterTakesItsReferenceFromTheFirstRecord)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore store;
    // Nothing to write: no file is made.
    EXPECT_FALSE(store.WriteSem(folder / "none.al3"));
    EXPECT_FALSE(std::filesystem::exists(folder / "none.al3"));
    // PRN 2 sets the reference of week 100 and 61440 s. PRN 3 shares it, PRN 5 differs in the week
    // and PRN 6 in the time, so the header must count 2 records.
    for (auto [prn, week, toa] : {std::tuple{2, 100, 61440}, {3, 100, 61440}, {5, 101, 61440}, {6, 100, 0}})
    {
        NavTestMsg msg;
        msg.almanac = AlmanacFields(static_cast<std::uint16_t>(prn), static_cast<std::uint16_t>(week),
                                    static_cast<std::uint32_t>(toa));
        msg.almanac->GetField(FieldId::AlmHealth)->SetWord(63);
        store.Store(&msg);
    }
    // The header names the almanac after its file, in upper case, up to 24 characters; a longer file
    // name gives "DEFAULT.ALM".
    const std::pair<std::string, std::string> headers[] = {
        {"almanac-of-24-chars-.al3", "2  ALMANAC-OF-24-CHARS-.AL3"},
        {"almanac-of-25-chars--.al3", "2  DEFAULT.ALM"},
    };
    for (const auto& [file, header] : headers)
    {
        SCOPED_TRACE(file);
        ASSERT_TRUE(store.WriteSem(folder / file));
        EXPECT_EQ(Lines(rectest::ReadWhole(folder / file))[0], header);
    }
    // The two names must stand exactly on either side of the limit, with the extension counted, or
    // the headers above would prove nothing about it.
    ASSERT_EQ(headers[0].first.size(), 24u);
    ASSERT_EQ(headers[1].first.size(), 25u);
    const std::string name = headers[1].first;
    const std::vector<std::string> lines = Lines(rectest::ReadWhole(folder / name));
    EXPECT_EQ(lines[1], " 100  61440");
    // The records start at index 3 and take nine lines: the health stands at 3 + 6 = 9 and the
    // next PRN at 3 + 9 = 12.
    EXPECT_EQ(lines[3], "2");
    EXPECT_EQ(lines[9], "63");
    EXPECT_EQ(lines[12], "3");
    CAlmanacEphemerisStore back;
    ASSERT_TRUE(back.ReadSem(folder / name));
    EXPECT_EQ(AlmanacPrns(back)[1], 2);
    // PRN 5 is of week 101 and was not written.
    EXPECT_EQ(AlmanacPrns(back)[4], 0);
    AlmanacRecord r;
    ASSERT_TRUE(back.GetAlmanac(3, &r));
    EXPECT_EQ(r.Health, 63);
    EXPECT_EQ(r.Toa, 61440);
}

// A store that already holds PRN 9 shows the outcome of a read: after a failure the record is
// still there, and after a success the file's satellites have taken the place of the old ones.
TEST(DataFiles, ReadersFailWithoutChangingTheStore)
{
    rectest::TempFolder folder;
    // Its numbers are shorter than the published ones and have a single blank before them, so the
    // cases read here also show that the padding is not needed.
    const std::string block =
        "******** Week 862 almanac for PRN-05 ********\r\nID: 05\r\nHealth: 000\r\nEccentricity: 0.5E-002\r\n"
        "Time of Applicability(s): 319488.0000\r\nOrbital Inclination(rad): 0.96\r\n"
        "Rate of Right Ascen(r/s): -0.78E-008\r\nSQRT(A)  (m 1/2): 5153.6\r\n"
        "Right Ascen at Week(rad): -0.6E+000\r\nArgument of Perigee(rad): 0.45\r\n"
        "Mean Anom(rad): 0.14E+001\r\nAf0(s): 0.13E-004\r\nAf1(s/s): 0.0E+000\r\nweek: 862\r\n\r\n";
    // Header and ID are changed together, because a block in which they disagree is skipped.
    const auto withPrn = [&block](const std::string& prn)
    {
        std::string b = block;
        b.replace(b.find("PRN-05"), 6, "PRN-" + prn);
        b.replace(b.find("ID: 05"), 6, "ID: " + prn);
        return b;
    };
    // 33 blocks, the last one PRN 01 again with another eccentricity: it is not read.
    std::string many;
    // PRN 01 to 32, one block for each slot.
    for (int i = 0; i < 32; ++i)
        many += withPrn(platform::FormatC("%02d", {i + 1}));
    std::string thirtyThird = withPrn("01");
    // Only the eccentricity tells the 33rd block from the first one of PRN 1: 0.007 against 0.005.
    thirtyThird.replace(thirtyThird.find("0.5E-002"), 8, "0.7E-002");
    many += thirtyThird;
    // Some files write "SV-05" in the header where others have "PRN-05"; the reader takes both.
    std::string sv = block;
    sv.replace(sv.find("PRN-"), 4, "SV-");

    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
        std::uint16_t present; // a PRN that is there afterwards (0: none)
        const char* told = ""; // in the last console line
    };
    // The failing cases break the file as a whole: no block, no usable block or no satellite in
    // range. "33 blocks" stands for a file that fills all the slots and has one block too many.
    const Case cases[] = {
        {"empty", "", false, 0},
        {"one block", block, true, 5},
        {"SV header", sv, true, 5},
        {"33 blocks", many, true, 32},
        // No satellite to keep: read, it would empty the store.
        {"PRN 40 only", withPrn("40") + withPrn("00"), false, 0,
         "y.txt is not read: it holds no record of a GPS satellite (PRN 1 to 32)"},
        {"colon first", std::string(block).replace(block.find("Health:"), 7, ":"), false, 0},
        {"value without label", std::string(block).replace(block.find("Eccentricity: "), 14, ""), false, 0},
        {"short block", block.substr(0, block.find("week:")), false, 0},
        {"bad header", "*** Week 862 ***\r\n" + block.substr(block.find("\r\n") + 2), false, 0},
    };
    for (const Case& c : cases)
    {
        CAlmanacEphemerisStore store;
        NavTestMsg msg;
        // The marker record; no case with a single block has this PRN.
        msg.almanac = AlmanacFields(9, 100, 61440);
        store.Store(&msg);
        rectest::WriteWhole(folder / "y.txt", c.text);
        tbptest::LineCapture console;
        EXPECT_EQ(store.ReadYuma(folder / "y.txt"), c.ok) << c.name;
        const std::vector<std::string> lines = console.Take();
        // Only a case with an expected text looks at the console; the others leave open what is
        // said.
        if (*c.told != '\0')
        {
            ASSERT_FALSE(lines.empty()) << c.name;
            EXPECT_NE(lines.back().find(c.told), std::string::npos) << lines.back();
        }
        const std::vector<std::uint16_t> prns = AlmanacPrns(store);
        // A successful read removes the old PRN 9. The file of 33 blocks holds a PRN 9 of its own,
        // so the entry is 9 there too.
        EXPECT_EQ(prns[8], c.ok && c.present != 32 ? 0 : 9) << c.name;
        if (c.present != 0)
        {
            EXPECT_EQ(prns[c.present - 1], c.present) << c.name;
        }
        if (c.ok)
        {
            AlmanacRecord r;
            if (c.present == 5)
            {
                ASSERT_TRUE(store.GetAlmanac(5, &r));
                EXPECT_DOUBLE_EQ(r.Ecc, 0.005) << c.name;
            }
            if (c.present == 32)
            {
                ASSERT_TRUE(store.GetAlmanac(1, &r));
                // The value of the first block, not the 0.007 of the repeated one.
                EXPECT_DOUBLE_EQ(r.Ecc, 0.005) << "the 33rd block was read";
            }
        }
    }

    // The nine lines of one SEM record: PRN, SV number, URA number, three lines of three values,
    // health, configuration and the blank line.
    const std::string semRecord =
        "1\r\n63\r\n0\r\n 5.1E-03  6.8E-03 -2.4E-09\r\n 5.15E+03 -2.0E-01  1.4E-01\r\n"
        " 4.5E-01  1.3E-05  0.0E+00\r\n0\r\n11\r\n\r\n";
    std::string prn40 = semRecord;
    prn40.replace(0, 1, "40");
    // A failed read says why, in one line naming the file.
    const struct
    {
        const char* name;
        std::string text;
        bool ok;
        const char* told; // the cause ("" for a read that succeeds)
    } semCases[] = {
        {"empty", "", false, "it holds no line."},
        {"missing", "", false, "it cannot be opened."},
        {"declares 3 holds 2", "3  X\r\n 862 319488\r\n\r\n" + semRecord + semRecord, false,
         "it declares 3 records but holds 2."},
        {"declares 1 holds 2", "1  X\r\n 862 319488\r\n\r\n" + semRecord + semRecord, true, ""},
        {"declares 0 holds 0", "0  X\r\n 862 319488\r\n", false, "it holds no record of a GPS satellite"},
        {"PRN 40 only", "1  X\r\n 862 319488\r\n\r\n" + prn40, false, "it holds no record of a GPS satellite"},
        {"third header item", "1  X Y\r\n 862 319488\r\n\r\n" + semRecord, false,
         "line 1 \"1  X Y\" should hold the number of records and the almanac's name."},
        {"no week line", "1  X\r\n\r\n", false,
         "it ends before the line of the week and the time of applicability."},
        {"item missing", "1  X\r\n 862 319488\r\n\r\n" + semRecord.substr(0, semRecord.find("11\r\n")),
         false, "record 1 (PRN 1) ends with the file before its SV configuration."},
        {"empty line in a record", "1  X\r\n 862 319488\r\n\r\n1\r\n63\r\n\r\n" + semRecord.substr(7), false,
         "line 6 is empty where record 1 (PRN 1) should go on with its URA number."},
        {"no line end at the end", "1  X\r\n 862 319488\r\n\r\n" + semRecord.substr(0, semRecord.size() - 4),
         true, ""},
    };
    for (const auto& c : semCases)
    {
        CAlmanacEphemerisStore store;
        NavTestMsg msg;
        msg.almanac = AlmanacFields(9, 100, 61440);
        store.Store(&msg);
        // The missing file gets a name that nothing has written, so opening it fails.
        const std::string path = folder / (std::string(c.name) == "missing" ? "none.al3" : "s.al3");
        if (std::string(c.name) != "missing")
            rectest::WriteWhole(path, c.text);
        tbptest::LineCapture console;
        EXPECT_EQ(store.ReadSem(path), c.ok) << c.name;
        // The files that are read hold PRN 1 only, so the old PRN 9 gives way to them; a refused
        // file leaves it.
        EXPECT_EQ(AlmanacPrns(store)[8], c.ok ? 0 : 9) << c.name;
        const std::vector<std::string> lines = console.Take();
        if (c.ok)
        {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(lines.empty()) << c.name;
        // The line must begin with the kind of file and its path, so that a user with several
        // files knows which one is meant.
        EXPECT_EQ(lines.back().find("Almanac file " + path + " "), 0u) << lines.back();
        EXPECT_NE(lines.back().find(c.told), std::string::npos) << lines.back();
    }

    // An XML satellite short of one known field fails the whole read.
    CAlmanacEphemerisStore store;
    ASSERT_TRUE(store.ReadYuma(kGnss + "current.alm"));
    ASSERT_TRUE(store.WriteAlmanacXml(folder / "a.xml"));
    std::string xml = rectest::ReadWhole(folder / "a.xml");
    // The first satellite's Af1 element goes, up to its line end. The XML stays well formed, so
    // the missing field is the one thing left to refuse.
    const std::size_t at = xml.find("<Af1 ");
    xml.erase(at, xml.find('\n', at) - at);
    rectest::WriteWhole(folder / "b.xml", xml);
    CAlmanacEphemerisStore empty;
    EXPECT_FALSE(empty.ReadAlmanacXml(folder / "b.xml"));
    // Short of Af1 but with Af0 twice: still one field missing.
    std::string twice = xml;
    // Doubling Af0 brings the satellite back to the full number of elements. A reader that counted
    // elements would take it, so it has to keep track of which fields it has seen.
    const std::size_t af0 = twice.find("<Af0 ");
    twice.insert(af0, twice.substr(af0, twice.find('\n', af0) + 1 - af0));
    rectest::WriteWhole(folder / "d.xml", twice);
    EXPECT_FALSE(empty.ReadAlmanacXml(folder / "d.xml"));
    // After two refused files the store is as empty as before.
    EXPECT_FALSE(empty.HasAlmanac());
    EXPECT_TRUE(empty.ReadAlmanacXml(folder / "a.xml"));
    // Well-formed XML without a satellite is refused as well.
    rectest::WriteWhole(folder / "c.xml", "<Almanacs/>");
    EXPECT_FALSE(empty.ReadAlmanacXml(folder / "c.xml"));
    EXPECT_FALSE(empty.ReadQavl(folder / "missing.dat"));
}

// /dev/full is a Linux device that opens like a file and answers each write with "no space left".
TEST(DataFiles, WritersReportAFailedWrite)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CAlmanacEphemerisStore store;
    ASSERT_TRUE(store.ReadYuma(kGnss + "current.alm"));
    FillEphemerides(store);
    // Output is buffered, so the error may come as late as the last flush. A writer that looked
    // only at the opening would report success here.
    EXPECT_FALSE(store.WriteYuma("/dev/full"));
    EXPECT_FALSE(store.WriteSem("/dev/full"));
    EXPECT_FALSE(store.WriteQavl("/dev/full"));
    // The other kind of failure: the file cannot be created at all.
    EXPECT_FALSE(store.WriteAlmanacXml("/nonexistent-folder/a.xml"));
    EXPECT_FALSE(store.ExportEphemerisTo("/dev/full"));
    // A device is written into, never replaced by a plain file.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Each format is exported over an existing file while the system cuts the writing short. The old
// content must be untouched, so the new text cannot have been written straight into it.
TEST(DataFiles, AnExportThatFailsKeepsTheOldFileWhole)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore store;
    ASSERT_TRUE(store.ReadYuma(kGnss + "current.alm"));
    FillEphemerides(store);
    const std::string old = "the file before the export\r\n";
    // A file-size limit makes every write past 1024 bytes fail, root included: the full-disk case.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Just the soft limit is lowered. The hard one stays, so the process may raise its limit again
    // afterwards.
    rlimit small = saved;
    small.rlim_cur = 1024;
    for (const char* name : {"a.alm", "a.al3", "a.xml", "e.dat", "e.xml"})
    {
        const bool almanac = name[0] == 'a';
        const std::string path = folder / name;
        rectest::WriteWhole(path, old);
        // Going over the limit sends SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error instead, and that is what the writer has to
        // handle.
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the whole process, so it is on for the export alone and taken back
        // before anything is checked or reported.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = almanac ? store.ExportAlmanacTo(path) : store.ExportEphemerisTo(path);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(written) << name;
        EXPECT_EQ(rectest::ReadWhole(path), old) << name;
        // No temporary file stays behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << name;
        // The count above expects one file in the folder, so this one must be gone before the next
        // format.
        std::filesystem::remove(path);
    }
}

// The four readers for blocks and whole files part here: YUMA and QAVL skip the block with the bad
// value, while SEM and XML refuse the file and leave the store empty.
TEST(DataFiles, ValuesThatAreNotFiniteAreRefused)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore source;
    ASSERT_TRUE(source.ReadYuma(kGnss + "current.alm"));
    FillEphemerides(source);
    ASSERT_TRUE(source.WriteYuma(folder / "a.alm"));
    ASSERT_TRUE(source.WriteSem(folder / "a.al3"));
    ASSERT_TRUE(source.WriteAlmanacXml(folder / "a.xml"));
    ASSERT_TRUE(source.WriteQavl(folder / "e.dat"));
    ASSERT_TRUE(source.WriteEphemerisXml(folder / "e.xml"));
    // Where each file's first real value stands (the text that the bad value replaces).
    const struct
    {
        const char* file;
        // For the almanac files this is the eccentricity of PRN 1 itself. For the ephemeris files
        // it is the text in front of the value, as the values there are computed in
        // FillEphemerides.
        const char* value;
    } files[] = {
        {"a.alm", "0.5100727081E-002"},
        {"a.al3", "5.10072708100000E-03"},
        {"a.xml", "0.5100727081E-002"},
        {"e.dat", "Ecc: "},
        {"e.xml", "<Eccentricity Value=\""},
    };
    for (const auto& f : files)
    {
        const std::string text = rectest::ReadWhole(folder / f.file);
        // "1e999" is a well-formed number, but too large for a double, so it turns into an
        // infinity on conversion. The others are words that the C number functions accept.
        for (const char* bad : {"inf", "-inf", "nan", "NAN", "1e999", "-Infinity"})
        {
            std::string changed = text;
            // QAVL: a value in the block of PRN 3.
            const std::size_t at =
                changed.find(f.value, f.file == std::string("e.dat") ? changed.find("PRN-03") : 0);
            ASSERT_NE(at, std::string::npos) << f.file;
            if (f.file[0] == 'e')
            {
                // The value follows the label: replace it up to the line end or the closing quote.
                const std::size_t from = at + std::strlen(f.value);
                // A QAVL value ends at the carriage return and an XML value at the closing quote;
                // the search stops at whichever comes first.
                changed.replace(from, changed.find_first_of("\"\r", from) - from, bad);
            }
            else
                changed.replace(at, std::strlen(f.value), bad);
            const std::string path = folder / (std::string("bad-") + f.file);
            rectest::WriteWhole(path, changed);
            CAlmanacEphemerisStore store;
            const bool almanac = f.file[0] == 'a';
            if (std::string(f.file) == "a.alm")
            {
                // YUMA skips the block of the bad value (PRN 1) and reads the others.
                EXPECT_TRUE(store.LoadAlmanacFile(path)) << bad;
                AlmanacRecord r;
                EXPECT_FALSE(store.GetAlmanac(1, &r)) << bad;
                EXPECT_TRUE(store.GetAlmanac(2, &r)) << bad;
                continue;
            }
            if (std::string(f.file) == "e.dat")
            {
                // QAVL alike (PRN 3).
                EXPECT_TRUE(store.LoadEphemerisFile(path)) << bad;
                EphemerisRecord r;
                EXPECT_FALSE(store.GetEphemeris(3, &r)) << bad;
                EXPECT_TRUE(store.GetEphemeris(17, &r)) << bad;
                continue;
            }
            EXPECT_FALSE(almanac ? store.LoadAlmanacFile(path) : store.LoadEphemerisFile(path))
                << f.file << " " << bad;
            // SEM and XML must not keep the satellites read before the bad value.
            EXPECT_FALSE(store.HasAlmanac() || store.HasEphemeris()) << f.file << " " << bad;
        }
        // The unchanged file reads.
        CAlmanacEphemerisStore store;
        const std::string path = folder / f.file;
        // Shows that the refusals above come from the changed value and not from the file.
        EXPECT_TRUE(f.file[0] == 'a' ? store.LoadAlmanacFile(path) : store.LoadEphemerisFile(path)) << f.file;
    }
    // A YUMA field shows an infinity as one, not cut into the shape of a number ("0.IFE+001").
    AlmanacRecord infinite;
    infinite.Af0 = std::numeric_limits<double>::infinity();
    infinite.M0 = -std::numeric_limits<double>::infinity();
    // Fields are numbered in the order of the YUMA lines, with the ID as 0: M0 is 9 and Af0 is 10.
    EXPECT_EQ(CAlmanacEphemerisStore::FormatAlmanacField(10, infinite), "INF");
    EXPECT_EQ(CAlmanacEphemerisStore::FormatAlmanacField(9, infinite), "-INF");
}

// A YUMA block with a line missing, added or out of order is skipped with one event-console line
// naming its PRN and the line; the other blocks are read with their own values, never shifted.
TEST(DataFiles, AYumaBlockWithALineMissingOrOutOfOrderIsSkipped)
{
    rectest::TempFolder folder;
    const std::string real = testinput::Read(kGnss + "current.alm");
    // Gives the position and the length of the line that begins with the text, its line end
    // included, so that erasing it leaves no empty line.
    const auto lineOf = [&real](const std::string& start, std::size_t from)
    {
        const std::size_t at = real.find(start, from);
        return std::pair{at, real.find('\n', at) + 1 - at};
    };
    // Searches that start here find the lines of the second block; from 0 they would find those of
    // PRN 1.
    const std::size_t prn2 = real.find("PRN-02");
    const auto ecc1 = lineOf("Eccentricity:", 0);
    const auto toa2 = lineOf("Time of Applicability(s):", prn2);
    const auto inc2 = lineOf("Orbital Inclination(rad):", prn2);
    std::string swapped = real;
    // The inclination stands behind the time, so taking it out first leaves the position of the
    // time valid for the insert.
    swapped.replace(inc2.first, inc2.second, "");
    swapped.insert(toa2.first, real.substr(inc2.first, inc2.second));
    std::string extra = real;
    // The line is well formed but has no place in the layout. It goes in before the week, where
    // the reader must notice it instead of reading on.
    extra.insert(lineOf("week:", prn2).first, "Af2(s/s/s):                 0.0000000000E+000\r\n");
    const struct
    {
        const char* name;
        std::string text;
        std::uint16_t skipped;
        const char* told; // in the console line
    } cases[] = {
        {"Eccentricity of PRN 1 missing", std::string(real).erase(ecc1.first, ecc1.second), 1,
         "PRN 01 is skipped: line 4 \"Time of Applicability(s):  319488.0000\" should be \"Eccentricity:\""},
        {"two lines of PRN 2 swapped", swapped, 2,
         "PRN 02 is skipped: line 20 \"Orbital Inclination(rad):   0.9426935121\" should be "
         "\"Time of Applicability(s):\""},
        {"a line added to PRN 2", extra, 2, "PRN 02 is skipped: line 29 \"Af2(s/s/s):"},
    };
    for (const auto& c : cases)
    {
        rectest::WriteWhole(folder / "y.alm", c.text);
        tbptest::LineCapture console;
        CAlmanacEphemerisStore store;
        ASSERT_TRUE(store.ReadYuma(folder / "y.alm")) << c.name;
        const std::vector<std::string> lines = console.Take();
        // One line for the block, although the lines behind the first wrong one are out of step as
        // well.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(c.told), std::string::npos) << c.name << "\n" << lines[0];
        AlmanacRecord r;
        EXPECT_FALSE(store.GetAlmanac(c.skipped, &r)) << c.name;
        // The neighbours keep their own values (typed from the file).
        const std::uint16_t other = c.skipped == 1 ? 2 : 1;
        ASSERT_TRUE(store.GetAlmanac(other, &r)) << c.name;
        EXPECT_DOUBLE_EQ(r.Ecc, other == 2 ? 0.1552200317E-001 : 0.5100727081E-002) << c.name;
        EXPECT_DOUBLE_EQ(r.Sqrta, other == 2 ? 5153.678711 : 5153.602539) << c.name;
        EXPECT_EQ(r.WNa, 862) << c.name;
        EXPECT_EQ(r.Toa, 319488) << c.name;
        // PRN 3 follows both damaged blocks, so the reader has found its way back to the next
        // header.
        ASSERT_TRUE(store.GetAlmanac(3, &r)) << c.name;
        EXPECT_DOUBLE_EQ(r.M0, -0.2420931026E+001) << c.name;
    }
}

// Two QAVL blocks typed by hand: PRN 1 and PRN 2 with values of their own in every field the cases
// below look at.
std::string QavlBlock(int prn, const char* ecc, int iode)
{
    // The IODC is made as iode + 100, so 60 gives 160 and the two can be told apart when their
    // lines are swapped. A block is 30 lines long with its blank line.
    return platform::FormatC(
        "**** Week 2087 at GPS time 5.1840000000e+05 ephemeris for PRN-%02d ***********\r\n"
        "Prn: %02d\r\nHealth: 0\r\nToeWeek: 2087\r\nToe (sec): 5.1840000000e+05\r\nEcc: %s\r\n"
        "I0 (rad): 9.8300000000e-01\r\nOmegaDot (rad/s): -8.0000000000e-09\r\n"
        "Sqrta (m^1/2): 5.1536000000e+03\r\nOmega0 (rad): 1.0000000000e+00\r\nOmega (rad): "
        "5.0000000000e-01\r\n"
        "M0 (rad): -2.0000000000e+00\r\nAf0 (sec): 1.0000000000e-05\r\nAf1 (sec/sec): 0.0000000000e+00\r\n"
        "Af2 (sec/sec^2): 0.0000000000e+00\r\nGroupDelay (sec): -5.0000000000e-09\r\nIODC: %d\r\nIODE: %d\r\n"
        "TocWeek: 2087\r\nToc (sec): 5.1840000000e+05\r\nDeltaN (rad/s): 4.5000000000e-09\r\n"
        "Crs (m): 1.2000000000e+01\r\nCrc (m): 2.3000000000e+02\r\nCus (rad): 6.0000000000e-06\r\n"
        "Cuc (rad): 7.0000000000e-07\r\nCis (rad): 8.0000000000e-08\r\nCic (rad): 9.0000000000e-08\r\n"
        "Idot (rad/s): 1.0000000000e-10\r\nFit: 0\r\n\r\n",
        {prn, prn, ecc, iode + 100, iode});
}

// The YUMA rule holds for QAVL: a block whose lines are not the labels in order is skipped with one
// console line, never read with its values shifted; the other block keeps its own values.
TEST(DataFiles, AQavlBlockWithALineMissingOrOutOfOrderIsSkipped)
{
    rectest::TempFolder folder;
    const std::string one = QavlBlock(1, "1.2345678900e-02", 60);
    const std::string two = QavlBlock(2, "2.5000000000e-03", 61);
    // A line that is not in the text gives npos, and erase then throws, so a mistyped case cannot
    // pass unnoticed.
    const auto without = [](std::string text, const std::string& line)
    {
        const std::size_t at = text.find(line);
        return text.erase(at, line.size());
    };
    std::string swapped = two;
    swapped.replace(swapped.find("IODC: 161\r\nIODE: 61"), 20, "IODE: 61\r\nIODC: 161");
    const struct
    {
        const char* name;
        std::string text;
        std::uint16_t skipped;
        const char* told;
    } cases[] = {
        {"Ecc of PRN 1 missing", without(one, "Ecc: 1.2345678900e-02\r\n") + two, 1,
         "PRN 01 is skipped: line 6 \"I0 (rad): 9.8300000000e-01\" should be \"Ecc: \""},
        {"IODC and IODE of PRN 2 swapped", one + swapped, 2,
         "PRN 02 is skipped: line 47 \"IODE: 61\" should be \"IODC: \""},
        {"the value of Ecc of PRN 1 without its label", without(one, "Ecc: ") + two, 1,
         "PRN 01 is skipped: line 6 \"1.2345678900e-02\" should be \"Ecc: \""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rectest::WriteWhole(folder / "e.dat", c.text);
        tbptest::LineCapture console;
        CAlmanacEphemerisStore store;
        ASSERT_TRUE(store.ReadQavl(folder / "e.dat"));
        const std::vector<std::string> lines = console.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.told), std::string::npos) << lines[0];
        EphemerisRecord r;
        EXPECT_FALSE(store.GetEphemeris(c.skipped, &r));
        const std::uint16_t other = c.skipped == 1 ? 2 : 1;
        ASSERT_TRUE(store.GetEphemeris(other, &r));
        EXPECT_DOUBLE_EQ(r.Ecc, other == 1 ? 0.012345678900 : 0.0025);
        EXPECT_DOUBLE_EQ(r.I0, 0.983);
        // The kept block has its own numbers, 60 and 160 or 61 and 161; a shift by one line would
        // mix them up.
        EXPECT_EQ(r.IODE, other == 1 ? 60 : 61);
        EXPECT_EQ(r.IODC, other == 1 ? 160 : 161);
        EXPECT_EQ(r.ToeWeek, 2087);
    }
}

// A field must be a whole, well-formed number in its type's range: a number with something after it,
// an empty value, a negative or too big integer, a time with a fraction of a second. YUMA and QAVL skip
// the block and name its PRN and the field; the other block is read.
TEST(DataFiles, AFieldThatIsNoWholeNumberOfItsTypeSkipsItsBlock)
{
    rectest::TempFolder folder;
    // Written out with the published padding, because the cases below look for whole lines of it.
    const std::string yuma =
        "******** Week 862 almanac for PRN-01 ********\r\nID:                         01\r\n"
        "Health:                     000\r\nEccentricity:               0.5100727081E-002\r\n"
        "Time of Applicability(s):  319488.0000\r\nOrbital Inclination(rad):   0.9674806945\r\n"
        "Rate of Right Ascen(r/s):  -0.7817468485E-008\r\nSQRT(A)  (m 1/2):           5153.602539\r\n"
        "Right Ascen at Week(rad):  -0.6558960787E+000\r\nArgument of Perigee(rad):   0.458939450\r\n"
        "Mean Anom(rad):             0.1430305052E+001\r\nAf0(s):                     0.1335144043E-004\r\n"
        "Af1(s/s):                   0.0000000000E+000\r\nweek:                        862\r\n\r\n";
    std::string yuma2 = yuma;
    yuma2.replace(yuma2.find("PRN-01"), 6, "PRN-02");
    // The first " 01" at a line end is the ID. The one in the header is followed by stars and was
    // changed above.
    yuma2.replace(yuma2.find(" 01\r\n"), 5, " 02\r\n");
    const std::string qavl2 = QavlBlock(2, "2.5000000000e-03", 61);
    const struct
    {
        bool almanac;
        const char* line; // the line of PRN 1 as the file holds it
        const char* bad;  // the line put in its place
        // The cases take each type past its edge: 70000 is more than 65535, -1 is below zero, 3e10
        // is too big for 32 bits, and "1.0" is no whole number although its value is one. The text
        // shown is what the file holds after the label, without the padding.
        const char* told; // field and value in the console line
    } cases[] = {
        {true, "Eccentricity:               0.5100727081E-002",
         "Eccentricity:               0.51007 27081E-002", "the Eccentricity \"0.51007 27081E-002\""},
        {true, "week:                        862", "week:                        862x", "the week \"862x\""},
        {true, "week:                        862", "week:                        70000",
         "the week \"70000\""},
        {true, "Health:                     000", "Health:                     -1", "the Health \"-1\""},
        {true, "SQRT(A)  (m 1/2):           5153.602539", "SQRT(A)  (m 1/2):", "the SQRT(A)  (m 1/2) \"\""},
        {true, "Time of Applicability(s):  319488.0000", "Time of Applicability(s):  319488.5",
         "the Time of Applicability(s) \"319488.5\""},
        {true, "Time of Applicability(s):  319488.0000", "Time of Applicability(s):  3e10",
         "the Time of Applicability(s) \"3e10\""},
        {true, "ID:                         01", "ID:                         1.0", "the ID \"1.0\""},
        {false, "IODE: 60", "IODE: 1316x", "the IODE \"1316x\""},
        {false, "Ecc: 1.2345678900e-02", "Ecc:", "the Ecc \"\""},
        {false, "Health: 0", "Health: -1", "the Health \"-1\""},
        {false, "ToeWeek: 2087", "ToeWeek: 70000", "the ToeWeek \"70000\""},
        {false, "Sqrta (m^1/2): 5.1536000000e+03", "Sqrta (m^1/2): 5.1536e+03 m",
         "the Sqrta (m^1/2) \"5.1536e+03 m\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bad);
        std::string one = c.almanac ? yuma : QavlBlock(1, "1.2345678900e-02", 60);
        // Looking for the line together with its line end keeps "Health: 0" from matching the
        // start of a longer value.
        const std::size_t at = one.find(std::string(c.line) + "\r\n");
        ASSERT_NE(at, std::string::npos);
        one.replace(at, std::strlen(c.line), c.bad);
        const std::string path = folder / "f.txt";
        // The good block of PRN 2 follows, to show that the reader goes on after the skipped one.
        rectest::WriteWhole(path, one + (c.almanac ? yuma2 : qavl2));
        tbptest::LineCapture console;
        CAlmanacEphemerisStore store;
        ASSERT_TRUE(c.almanac ? store.ReadYuma(path) : store.ReadQavl(path));
        const std::vector<std::string> lines = console.Take();
        // A bad value is one line on the console, like a misplaced label.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("PRN 01 is skipped"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.told), std::string::npos) << lines[0];
        AlmanacRecord a;
        EphemerisRecord e;
        EXPECT_FALSE(c.almanac ? store.GetAlmanac(1, &a) : store.GetEphemeris(1, &e));
        EXPECT_TRUE(c.almanac ? store.GetAlmanac(2, &a) : store.GetEphemeris(2, &e));
    }
    // The ends of the ranges are numbers like any other (a health of 65535 or a negative time is then
    // no satellite's: see AValueNoSatelliteCanHaveSkipsItsRecord).
    std::string edges = yuma;
    // The week is the one "862" at a line end; the header has text behind its number.
    edges.replace(edges.find("862\r\n"), 3, "65535");
    rectest::WriteWhole(folder / "edges.alm", edges);
    CAlmanacEphemerisStore store;
    ASSERT_TRUE(store.ReadYuma(folder / "edges.alm"));
    AlmanacRecord r;
    ASSERT_TRUE(store.GetAlmanac(1, &r));
    EXPECT_EQ(r.WNa, 65535);
    // Parsing a single field checks the form and the type's range alone. Whether a satellite can
    // have the value is decided on the whole record, so 65535 is accepted as a health here.
    EXPECT_TRUE(CAlmanacEphemerisStore::ParseAlmanacField(1, "65535", r));
    EXPECT_EQ(r.Health, 65535);
    EXPECT_TRUE(CAlmanacEphemerisStore::ParseAlmanacField(3, "-2147483648", r));
    // Written as a difference because 2147483648 does not fit an int before the minus sign is
    // applied.
    EXPECT_EQ(r.Toa, -2147483647 - 1);
}

// XML and SEM files are read whole or not at all: a value that is no whole number of its field, or an
// XML satellite whose "Prn" attribute names another PRN than its field, refuses the file and leaves
// the store as it was; the XML reader says which satellite and field.
TEST(DataFiles, XmlAndSemRefuseAFieldThatIsNoWholeNumberAndXmlAMismatchedPrn)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore source;
    ASSERT_TRUE(source.ReadYuma(kGnss + "current.alm"));
    FillEphemerides(source);
    ASSERT_TRUE(source.WriteAlmanacXml(folder / "a.xml"));
    ASSERT_TRUE(source.WriteEphemerisXml(folder / "e.xml"));
    ASSERT_TRUE(source.WriteSem(folder / "a.al3"));
    const struct
    {
        const char* file;
        const char* from; // the text before which the change is made
        const char* text; // as the file holds it
        const char* bad;
        const char* told; // in the console line
    } cases[] = {
        {"a.xml", "<Satellite Prn=\"1\"", "<Eccentricity Value=\"0.5100727081E-002\"",
         "<Eccentricity Value=\"0.51007 27081E-002\"",
         "satellite 1, the Eccentricity \"0.51007 27081E-002\""},
        {"a.xml", "<Satellite Prn=\"1\"", "<Week Value=\"862\"", "<Week Value=\"70000\"",
         "satellite 1, the Week \"70000\""},
        {"a.xml", "<Satellite Prn=\"1\"", "<Health Value=\"000\"", "<Health Value=\"-1\"",
         "satellite 1, the Health \"-1\""},
        {"a.xml", "<Satellite Prn=\"1\"", "<SQRT_A Value=\"5153.602539\"", "<SQRT_A Value=\"\"",
         "satellite 1, the SQRT_A \"\""},
        {"a.xml", "<Satellite Prn=\"2\"", "<ID Value=\"02\"", "<ID Value=\"03\"",
         "the satellite with the attribute Prn=\"2\" holds the PRN 3"},
        {"a.xml", "<Satellite Prn=\"2\"", "<Satellite Prn=\"2\"", "<Satellite Prn=\"2x\"",
         "the satellite with the attribute Prn=\"2x\" holds the PRN 2"},
        {"e.xml", "<Satellite Prn=\"17\"", "<Issue_Of_Data_Ephemeris Value=\"17\"",
         "<Issue_Of_Data_Ephemeris Value=\"17x\"", "satellite 17, the Issue_Of_Data_Ephemeris \"17x\""},
        {"e.xml", "<Satellite Prn=\"17\"", "<PRN_number Value=\"17\"", "<PRN_number Value=\"3\"",
         "the satellite with the attribute Prn=\"17\" holds the PRN 3"},
        {"a.al3", "", " 862 319488", " 862x 319488",
         "is not read: line 2 \" 862x 319488\" should hold the week and the time of applicability."},
        {"a.al3", "", "5.10072708100000E-03", "5.10072708100000E-03x",
         "is not read: line 7: record 1 (PRN 1), the eccentricity \"5.10072708100000E-03x\" is not"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bad);
        std::string text = rectest::ReadWhole(folder / c.file);
        // An empty starting text is found at 0. For XML the first search goes to the right
        // satellite and the second finds the value inside it.
        const std::size_t at = text.find(c.text, text.find(c.from));
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.text), c.bad);
        const std::string path = folder / (std::string("bad-") + c.file);
        rectest::WriteWhole(path, text);
        CAlmanacEphemerisStore store;
        NavTestMsg msg;
        msg.almanac = AlmanacFields(9, 100, 61440);
        store.Store(&msg);
        tbptest::LineCapture console;
        EXPECT_FALSE(c.file[0] == 'a' ? store.LoadAlmanacFile(path) : store.LoadEphemerisFile(path));
        // The record stored before the read is still there, so the file was judged as a whole
        // before anything was replaced.
        EXPECT_EQ(AlmanacPrns(store)[8], 9);
        EXPECT_FALSE(store.HasEphemeris());
        const std::vector<std::string> lines = console.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.told), std::string::npos) << lines[0];
    }
}

// Every field of one satellite of files written by others, typed from the files.
TEST(DataFiles, RealYumaAndSemReadValueByValue)
{
    const double pi = 3.141592653589793;
    CAlmanacEphemerisStore yuma, sem;
    ASSERT_TRUE(yuma.ReadYuma(kGnss + "current.alm"));
    ASSERT_TRUE(sem.ReadSem(kGnss + "current.al3"));
    AlmanacRecord r;
    // PRN 13 has a health other than zero, so this field is tested with something that a reader
    // could not get right by leaving it alone.
    ASSERT_TRUE(yuma.GetAlmanac(13, &r));
    EXPECT_EQ(r.Prn, 13);
    EXPECT_EQ(r.Health, 63);
    EXPECT_DOUBLE_EQ(r.Ecc, 0.4637241364E-002);
    EXPECT_EQ(r.Toa, 319488);
    EXPECT_DOUBLE_EQ(r.I0, 0.9716773601);
    EXPECT_DOUBLE_EQ(r.OmegaDot, -0.7760323249E-008);
    EXPECT_DOUBLE_EQ(r.Sqrta, 5153.633301);
    EXPECT_DOUBLE_EQ(r.Omega0, 0.1544769212E+001);
    EXPECT_DOUBLE_EQ(r.Omega, 1.982311391);
    EXPECT_DOUBLE_EQ(r.M0, 0.1669726103E+001);
    EXPECT_DOUBLE_EQ(r.Af0, -0.1888275146E-003);
    EXPECT_DOUBLE_EQ(r.Af1, -0.3637978807E-011);
    EXPECT_EQ(r.WNa, 862);

    // SEM: angles in semicircles, the inclination as an offset from 0.3 semicircles.
    ASSERT_TRUE(sem.GetAlmanac(1, &r));
    EXPECT_EQ(r.Prn, 1);
    EXPECT_EQ(r.WNa, 862);
    EXPECT_EQ(r.Toa, 319488);
    EXPECT_DOUBLE_EQ(r.Ecc, 5.10072708129883E-03);
    EXPECT_DOUBLE_EQ(r.I0, (6.84547424316406E-03 + 0.3) * pi);
    // Rates are in semicircles per second too: -2.48837750e-9 times pi is the -0.7817468486E-008
    // that the YUMA file gives.
    EXPECT_DOUBLE_EQ(r.OmegaDot, -2.48837750405073E-09 * pi);
    EXPECT_DOUBLE_EQ(r.Sqrta, 5.15360253906250E+03);
    EXPECT_DOUBLE_EQ(r.Omega0, -2.08778738975525E-01 * pi);
    EXPECT_DOUBLE_EQ(r.Omega, 1.46086812019348E-01 * pi);
    EXPECT_DOUBLE_EQ(r.M0, 4.55284833908081E-01 * pi);
    EXPECT_DOUBLE_EQ(r.Af0, 1.33514404296875E-05);
    EXPECT_DOUBLE_EQ(r.Af1, 0.0);
    EXPECT_EQ(r.Health, 0);
    ASSERT_TRUE(sem.GetAlmanac(2, &r));
    EXPECT_DOUBLE_EQ(r.Ecc, 1.55220031738281E-02);
    // The smallest of offsets: 0.3000687 semicircles are about 0.94269 rad, the value in the YUMA
    // file's block of PRN 2.
    EXPECT_DOUBLE_EQ(r.I0, (6.86645507812500E-05 + 0.3) * pi);
    EXPECT_DOUBLE_EQ(r.OmegaDot, -2.54294718615711E-09 * pi);
}

namespace
{

// A YUMA block of PRN 1 as published (current.alm), with its header's PRN and its ID.
std::string YumaBlock(const char* headerPrn, const char* id)
{
    // The two PRNs are separate texts, so a case can let them disagree or write "00".
    return platform::FormatC(
        "******** Week 862 almanac for PRN-%s ********\r\nID:                         %s\r\n"
        "Health:                     000\r\nEccentricity:               0.5100727081E-002\r\n"
        "Time of Applicability(s):  319488.0000\r\nOrbital Inclination(rad):   0.9674806945\r\n"
        "Rate of Right Ascen(r/s):  -0.7817468485E-008\r\nSQRT(A)  (m 1/2):           5153.602539\r\n"
        "Right Ascen at Week(rad):  -0.6558960787E+000\r\nArgument of Perigee(rad):   0.458939450\r\n"
        "Mean Anom(rad):             0.1430305052E+001\r\nAf0(s):                     0.1335144043E-004\r\n"
        "Af1(s/s):                   0.0000000000E+000\r\nweek:                        862\r\n\r\n",
        {headerPrn, id});
}

// Changes the first match only. A text that is not found fails the test, but the function has to
// return a string and so cannot use ASSERT; it hands back the text as it was.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

// A record whose values are of the right type but no satellite's (IS-GPS-200: the reach of each
// broadcast parameter; eccentricity and sqrt(A) by their meaning, toe and toa within the week), a
// block whose ID is not its header's PRN, an ID of no GPS satellite and a second block of a PRN: each
// gets one console line naming the PRN, the record is not kept (the first of a PRN stays), and the
// other blocks are read. The all-zero block of PRN 00, the form of an empty slot, is nothing.
TEST(DataFiles, AValueNoSatelliteCanHaveSkipsItsRecord)
{
    {
        // Real files hold satellites only: every record is read, without a word.
        tbptest::LineCapture console;
        // Limits that were too tight would show here, by a line on the console or a satellite
        // short.
        for (const char* name : {"current.alm", "20160331.alm", "current.al3"})
        {
            CAlmanacEphemerisStore store;
            ASSERT_TRUE(store.LoadAlmanacFile(kGnss + name)) << name;
            const std::vector<std::uint16_t> prns = AlmanacPrns(store);
            EXPECT_EQ(std::count(prns.begin(), prns.end(), 0), 1) << name; // 31 satellites
        }
        EXPECT_TRUE(console.Take().empty());
    }
    rectest::TempFolder folder;
    const std::string one = YumaBlock("01", "01");
    const std::string two = YumaBlock("02", "02");
    std::string emptySlot = YumaBlock("00", "00");
    // Sets the values behind the ID and the health to zero; those two are zero already. The week
    // is looked for with its line end, so the 862 in the header stays and the line end is put
    // back.
    for (const char* value :
         {"0.5100727081E-002", "319488.0000", "0.9674806945", "-0.7817468485E-008", "5153.602539",
          "-0.6558960787E+000", "0.458939450", "0.1430305052E+001", "0.1335144043E-004", "862\r\n"})
        emptySlot = Replaced(emptySlot, value, value[std::strlen(value) - 1] == '\n' ? "0\r\n" : "0");
    const struct
    {
        const char* name;
        std::string text;
        // A case expects one line or none. The block that is all zeros under PRN 00 is passed over
        // in silence, whereas PRN 00 with values is reported.
        const char* told;   // in the one console line; "" for none
        // 0 means that the case's first block must leave no record. In the case of a repeated PRN
        // the first block stays, with its own eccentricity.
        std::uint16_t kept; // the PRN of block one afterwards, 0 for none
        double keptEcc;     // its eccentricity
    } cases[] = {
        {"a satellite", one + two, "", 1, 0.5100727081E-002},
        {"ID 05 under PRN-01", YumaBlock("01", "05") + two, "PRN 01 is skipped: its ID is 5.", 0, 0},
        {"ID 00 with values", YumaBlock("00", "00") + two, "PRN 00 is skipped: its PRN 0 is no GPS satellite",
         0, 0},
        {"ID 33", YumaBlock("33", "33") + two, "PRN 33 is skipped: its PRN 33 is no GPS satellite", 0, 0},
        {"PRN 1 twice", one + two + Replaced(one, "0.5100727081E-002", "0.7000000000E-002"),
         "PRN 01 is skipped: PRN 1 was read from an earlier one, which is kept.", 1, 0.5100727081E-002},
        {"eccentricity 1.5", Replaced(one, "0.5100727081E-002", "1.5") + two, "its Ecc 1.5 is no value", 0,
         0},
        {"eccentricity -0.1", Replaced(one, "0.5100727081E-002", "-0.1") + two, "its Ecc -0.1 is no value", 0,
         0},
        {"sqrt(A) 0", Replaced(one, "5153.602539", "0.000000") + two, "its Sqrta 0 is no value", 0, 0},
        {"sqrt(A) negative", Replaced(one, "5153.602539", "-5153.602539") + two, "its Sqrta -5153.602539", 0,
         0},
        {"toa of a week", Replaced(one, "319488.0000", "604800.0000") + two, "its Toa 604800 is no value", 0,
         0},
        {"toa negative", Replaced(one, "319488.0000", "-4096.0000") + two, "its Toa -4096 is no value", 0, 0},
        {"M0 5e300", Replaced(one, "0.1430305052E+001", "5E+300") + two, "its M0 5e+300 is no value", 0, 0},
        {"health of 9 bits", Replaced(one, "Health:                     000", "Health: 256") + two,
         "its Health 256 is no value", 0, 0},
        // Af0 has 11 bits of 2^-20 s: 2^-10 s at most.
        {"af0 of 2 ms", Replaced(one, "0.1335144043E-004", "0.2E-002") + two, "its Af0 0.002 is no value", 0,
         0},
        {"the empty slot's block", emptySlot + two, "", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rectest::WriteWhole(folder / "y.alm", c.text);
        tbptest::LineCapture console;
        CAlmanacEphemerisStore store;
        ASSERT_TRUE(store.ReadYuma(folder / "y.alm"));
        const std::vector<std::string> lines = console.Take();
        // The front of the list is read only when the check fails, and then there is a line in it.
        if (*c.told == '\0')
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
        {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.told), std::string::npos) << lines[0];
        }
        const std::vector<std::uint16_t> prns = AlmanacPrns(store);
        // PRN 2 is read in all the cases, so the count is 2 with the tested satellite and 1
        // without it.
        EXPECT_EQ(std::count_if(prns.begin(), prns.end(), [](std::uint16_t p) { return p != 0; }),
                  c.kept != 0 ? 2 : 1);
        AlmanacRecord r;
        ASSERT_TRUE(store.GetAlmanac(2, &r));
        if (c.kept != 0)
        {
            ASSERT_TRUE(store.GetAlmanac(c.kept, &r));
            EXPECT_DOUBLE_EQ(r.Ecc, c.keptEcc);
        }
    }

    // Ephemerides (QAVL): the broadcast limits of each parameter.
    const std::string two2 = QavlBlock(2, "2.5000000000e-03", 61);
    const std::string one1 = QavlBlock(1, "1.2345678900e-02", 60);
    const struct
    {
        // Many bad values stand one step past the limit: 1024 for the ten bits of the IODC, 256
        // for the eight of the IODE, 604800 for the seconds of a week. Health 64 needs a seventh
        // bit, and 65535 also fills the bits between the health and the identifier.
        const char* from;
        const char* to;
        const char* told;
    } ephCases[] = {
        {"Ecc: 1.2345678900e-02", "Ecc: 1.0", "its Ecc 1 is no value"},
        {"Ecc: 1.2345678900e-02", "Ecc: -1e-3", "its Ecc -0.001 is no value"},
        {"Sqrta (m^1/2): 5.1536000000e+03", "Sqrta (m^1/2): 0", "its Sqrta 0 is no value"},
        {"Sqrta (m^1/2): 5.1536000000e+03", "Sqrta (m^1/2): -5153.6", "its Sqrta -5153.6 is no value"},
        {"Toe (sec): 5.1840000000e+05", "Toe (sec): 604800", "its Toe 604800 is no value"},
        {"Toe (sec): 5.1840000000e+05", "Toe (sec): -16", "its Toe -16 is no value"},
        {"Toc (sec): 5.1840000000e+05", "Toc (sec): 700000", "its Toc 700000 is no value"},
        {"IODC: 160", "IODC: 1024", "its IODC 1024 is no value"},
        {"IODE: 60", "IODE: 256", "its IODE 256 is no value"},
        {"Health: 0", "Health: 65535", "its Health 65535 is no value"},
        {"Health: 0", "Health: 64", "its Health 64 is no value"},
        {"M0 (rad): -2.0000000000e+00", "M0 (rad): 5e300", "its M0 5e+300 is no value"},
        {"Af0 (sec): 1.0000000000e-05", "Af0 (sec): 1e-3", "its Af0 0.001 is no value"},
        {"Crs (m): 1.2000000000e+01", "Crs (m): 1100", "its Crs 1100 is no value"},
        {"DeltaN (rad/s): 4.5000000000e-09", "DeltaN (rad/s): 1.3e-8", "its DeltaN 1.3e-08 is no value"},
        {"**** Week 2087 at GPS time 5.1840000000e+05 ephemeris for PRN-01",
         "**** Week 2087 at GPS time 5.1840000000e+05 ephemeris for PRN-05",
         "PRN 05 is skipped: its ID is 1."},
    };
    for (const auto& c : ephCases)
    {
        SCOPED_TRACE(c.to);
        // The changed block comes first and the good one behind it, so reading PRN 2 proves that
        // the skip ends at the block's end.
        rectest::WriteWhole(folder / "e.dat", Replaced(one1, c.from, c.to) + two2);
        tbptest::LineCapture console;
        CAlmanacEphemerisStore store;
        ASSERT_TRUE(store.ReadQavl(folder / "e.dat"));
        const std::vector<std::string> lines = console.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.told), std::string::npos) << lines[0];
        EphemerisRecord r;
        EXPECT_FALSE(store.GetEphemeris(1, &r));
        EXPECT_TRUE(store.GetEphemeris(2, &r));
    }
    {
        // The largest values the broadcast carries are a satellite's: health 63 under the almanac
        // identifier's bits, IODC 1023, IODE 255, Toe 604784 s, Af0 2^-10 s.
        std::string edges = one1;
        // The time 604784 is 604800 - 16, the last step of 16 s within the week. 61503 is 0xF000 +
        // 63, and 9.765625e-4 is 2^-10.
        for (const auto& [from, to] : {std::pair{"Health: 0", "Health: 61503"},
                                       {"IODC: 160", "IODC: 1023"},
                                       {"IODE: 60", "IODE: 255"},
                                       {"Toe (sec): 5.1840000000e+05", "Toe (sec): 604784"},
                                       {"Af0 (sec): 1.0000000000e-05", "Af0 (sec): 9.765625e-4"}})
            edges = Replaced(edges, from, to);
        rectest::WriteWhole(folder / "e.dat", edges);
        tbptest::LineCapture console;
        CAlmanacEphemerisStore store;
        ASSERT_TRUE(store.ReadQavl(folder / "e.dat"));
        // Values that stand right on a limit are accepted without a remark.
        EXPECT_TRUE(console.Take().empty());
        EphemerisRecord r;
        ASSERT_TRUE(store.GetEphemeris(1, &r));
        EXPECT_EQ(r.Health, 0xF03F);
    }

    // SEM and XML skip the record alike, with a line, and read the rest.
    CAlmanacEphemerisStore source;
    // A malformed number makes these two formats refuse the file, as tested above. A well-formed
    // number that no satellite can have costs just its own record.
    ASSERT_TRUE(source.ReadYuma(kGnss + "current.alm"));
    ASSERT_TRUE(source.WriteSem(folder / "a.al3"));
    ASSERT_TRUE(source.WriteAlmanacXml(folder / "a.xml"));
    const struct
    {
        const char* file;
        // The blank in front of the SEM value is part of the match, so the changed line still has
        // its items apart.
        const char* from;
        const char* to;
        const char* told;
    } files[] = {
        {"a.al3", " 5.10072708100000E-03", " 1.5", "the record of PRN 1 is skipped: its Ecc 1.5 is no value"},
        {"a.xml", "<Eccentricity Value=\"0.5100727081E-002\"", "<Eccentricity Value=\"1.5\"",
         "satellite 1 is skipped: its Ecc 1.5 is no value"},
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.file);
        const std::string path = folder / (std::string("bad-") + f.file);
        rectest::WriteWhole(path, Replaced(rectest::ReadWhole(folder / f.file), f.from, f.to));
        tbptest::LineCapture console;
        CAlmanacEphemerisStore store;
        // The SEM header still declares 31 records with one of them skipped, so a skipped record
        // has to count towards that number.
        ASSERT_TRUE(store.LoadAlmanacFile(path));
        const std::vector<std::string> lines = console.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(f.told), std::string::npos) << lines[0];
        AlmanacRecord r;
        EXPECT_FALSE(store.GetAlmanac(1, &r));
        EXPECT_TRUE(store.GetAlmanac(2, &r));
    }
}

// The QAVL and XML writers leave empty slots out, as the YUMA writer does (an outside reader would
// take a record of PRN 00 for a satellite); the files read back, and an older file of ours with its
// empty slots written as PRN 00 records of zeros still reads without a word.
TEST(DataFiles, WritersLeaveEmptySlotsOut)
{
    rectest::TempFolder folder;
    CAlmanacEphemerisStore store;
    ASSERT_TRUE(store.ReadYuma(kGnss + "current.alm")); // 31 satellites, PRN 12 empty
    FillEphemerides(store);                             // PRN 3, 17 and 32
    ASSERT_TRUE(store.WriteQavl(folder / "e.dat"));
    ASSERT_TRUE(store.WriteEphemerisXml(folder / "e.xml"));
    ASSERT_TRUE(store.WriteAlmanacXml(folder / "a.xml"));
    // Counts by stepping one character past each match.
    const auto count = [](const std::string& text, const std::string& part)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const std::string qavl = rectest::ReadWhole(folder / "e.dat");
    EXPECT_EQ(count(qavl, "ephemeris for PRN-"), 3u);
    EXPECT_EQ(count(qavl, "PRN-00"), 0u);
    // The blank behind the name keeps longer element names out of the count.
    EXPECT_EQ(count(rectest::ReadWhole(folder / "e.xml"), "<Satellite "), 3u);
    const std::string almanacXml = rectest::ReadWhole(folder / "a.xml");
    EXPECT_EQ(count(almanacXml, "<Satellite "), 31u);
    // An attribute of 0 would be an empty slot written as a satellite.
    EXPECT_EQ(count(almanacXml, "Prn=\"0\""), 0u);
    EXPECT_TRUE(rectest::XmllintAccepts(folder / "a.xml"));

    // An older file of ours: the first block again with every value 0 under PRN-00, an empty slot.
    std::string older = "**** Week    0 at GPS time 0.0000000000e+00 ephemeris for PRN-00 ***********\r\n";
    // The first block runs from behind its header to behind its blank line.
    const std::size_t firstLine = qavl.find("\r\n") + 2;
    const std::size_t blockEnd = qavl.find("\r\n\r\n") + 4;
    // Takes each label with its ": " and puts a 0 in place of the value, so "Ecc: " and its number
    // become "Ecc: 0". The loop ends at the blank line, which starts two characters before
    // blockEnd.
    for (std::size_t at = firstLine; at + 2 < blockEnd; at = qavl.find("\r\n", at) + 2)
        older += qavl.substr(at, qavl.find(": ", at) + 2 - at) + "0\r\n";
    // The empty slot goes in front of the real blocks, closed by a blank line of its own.
    rectest::WriteWhole(folder / "older.dat", older + "\r\n" + qavl);
    tbptest::LineCapture console;
    CAlmanacEphemerisStore back;
    ASSERT_TRUE(back.ReadQavl(folder / "e.dat"));
    ASSERT_TRUE(back.ReadAlmanacXml(folder / "a.xml"));
    CAlmanacEphemerisStore fromOlder;
    ASSERT_TRUE(fromOlder.ReadQavl(folder / "older.dat"));
    // Covers all three reads since the capture began: the two files of today and the older one
    // with its zero block.
    EXPECT_TRUE(console.Take().empty());
    std::vector<std::uint16_t> c;
    fromOlder.GetEphemerisPrnList(&c);
    std::vector<std::uint16_t> a, b;
    store.GetEphemerisPrnList(&a);
    back.GetEphemerisPrnList(&b);
    EXPECT_EQ(a, b);
    // Equal lists mean that the block of PRN 00 neither filled a slot nor kept the three
    // satellites behind it from being read.
    EXPECT_EQ(a, c);
    ExpectSameAlmanac(store, back);
}
