// The RINEX navigation writer: the real number form, held records, periods and file names, the
// header, and full GPS weeks after the 2019 rollover.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "recording/RinexNavWriter.h"
#include "tests/recording/NavTestMsg.h"
#include "tests/recording/RecordingTestUtil.h"

namespace
{

std::string Take(char* text)
{
    CHeapText owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Feeds the week of a navigation fix and subframes 1..3 of the PRN with a TOW count.
void SeeFixAndSubframes(CRinexNavWriter& writer, std::uint16_t week, std::uint16_t prn,
                        std::uint32_t towCount)
{
    NavTestMsg fix;
    fix.week = week;
    EXPECT_EQ(Take(writer.FormatMessage(&fix)), "<null>");
    for (std::uint16_t id = 1; id <= 3; ++id)
    {
        NavTestMsg sf;
        sf.subframe.emplace();
        sf.subframe->GetField(FieldId::SfPrn)->SetWord(prn);
        sf.subframe->GetField(FieldId::SfId)->SetWord(id);
        sf.subframe->GetField(FieldId::SfTow)->SetDword(towCount + id);
        EXPECT_EQ(Take(writer.FormatMessage(&sf)), "<null>");
    }
}

std::string Ephemeris(CRinexNavWriter& writer, std::uint16_t prn, std::uint16_t week, double toe,
                      std::uint16_t iode)
{
    NavTestMsg msg;
    msg.ephemeris = EphemerisFields(prn, week, toe, iode);
    return Take(writer.FormatMessage(&msg));
}

// The PRN and the Toe (line 4, first field) of each record in a text.
std::vector<std::pair<int, std::string>> Records(const std::string& text)
{
    std::vector<std::pair<int, std::string>> records;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i + 7 < lines.size(); i += 8)
        records.emplace_back(std::stoi(lines[i].substr(0, 2)), lines[i + 3].substr(3, 19));
    return records;
}

platform::FileTime Period(CRinexNavWriter& writer, platform::SystemTime utc)
{
    NavTestMsg msg;
    msg.utc = utc;
    return writer.GetPeriodStart(&msg);
}

} // namespace

TEST(RinexNavWriter, RealsHaveTheRinexFormAndAlwaysFitTheirField)
{
    const struct
    {
        double value;
        std::size_t width;
        int digits;
        const char* text;
    } cases[] = {
        {0.000015, 19, 12, "  .150000000000E-04"},
        {0.0, 19, 12, "  .000000000000E+00"},
        {-0.5, 19, 12, " -.500000000000E+00"},
        {1.0, 22, 12, "     .100000000000E+01"},
        {518400.0, 22, 12, "     .518400000000E+06"},
        {9.99999999999999, 19, 12, "  .100000000000E+02"},
        {1.1176e-8, 14, 4, "     .1118E-07"},
        {-5.96e-8, 12, 4, "  -.5960E-07"},
        {262144.0, 12, 4, "   .2621E+06"},
        {1e-120, 19, 12, "  .000000000000E+00"},
        {-3e150, 19, 12, " -.999999999999E+99"},
        {std::nan(""), 12, 4, "   .0000E+00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRinexNavWriter::Real(c.value, c.width, c.digits), c.text) << c.value;
}

TEST(RinexNavWriter, HeldRecordsAreReleasedByNewerOnesAndTheFooter)
{
    CRinexSettings settings;
    {
        // The same Toe twice: written once, at the footer.
        CRinexNavWriter writer(settings);
        SeeFixAndSubframes(writer, 2100, 5, 1000);
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 7200, 10), "<null>");
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 7200, 10), "<null>");
        EXPECT_EQ(Records(Take(writer.GetFooter())).size(), 1u);
        EXPECT_EQ(Take(writer.GetFooter()), "<null>") << "nothing held, nothing written";
    }
    {
        // IODE 10 then 11: the second returns the first; the footer the second.
        CRinexNavWriter writer(settings);
        SeeFixAndSubframes(writer, 2100, 5, 1000);
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 7200, 10), "<null>");
        const auto first = Records(Ephemeris(writer, 5, 2100, 14400, 11));
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].second, "  .720000000000E+04");
        const auto last = Records(Take(writer.GetFooter()));
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(last[0].second, "  .144000000000E+05");
    }
    {
        // The same Toe a week later is a new ephemeris.
        CRinexNavWriter writer(settings);
        SeeFixAndSubframes(writer, 2100, 5, 1000);
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 7200, 10), "<null>");
        EXPECT_EQ(Records(Ephemeris(writer, 5, 2101, 7200, 11)).size(), 1u);
    }
    {
        // Without its subframes a first ephemeris is dropped.
        CRinexNavWriter writer(settings);
        NavTestMsg fix;
        fix.week = 2100;
        writer.FormatMessage(&fix);
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 7200, 10), "<null>");
        EXPECT_EQ(Take(writer.GetFooter()), "<null>");
    }
    {
        // Sunday 00:00 (Toe 0) with IODE 0 is a real ephemeris.
        CRinexNavWriter writer(settings);
        SeeFixAndSubframes(writer, 2100, 7, 0);
        EXPECT_EQ(Ephemeris(writer, 7, 2100, 0, 0), "<null>");
        const auto records = Records(Take(writer.GetFooter()));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].second, "  .000000000000E+00");
    }
    {
        // Times compare as week and time of week together; released records come in time order.
        CRinexNavWriter writer(settings);
        SeeFixAndSubframes(writer, 2100, 5, 1000);
        SeeFixAndSubframes(writer, 2100, 6, 1000);
        SeeFixAndSubframes(writer, 2100, 9, 1000);
        EXPECT_EQ(Ephemeris(writer, 6, 2101, 1000, 1), "<null>");
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 600000, 1), "<null>");
        EXPECT_EQ(Ephemeris(writer, 9, 2101, 90000, 1), "<null>");
        const auto released = Records(Ephemeris(writer, 5, 2101, 7200, 2));
        ASSERT_EQ(released.size(), 2u);
        EXPECT_EQ(released[0].first, 5);
        EXPECT_EQ(released[0].second, "  .600000000000E+06");
        EXPECT_EQ(released[1].first, 6);
        const auto rest = Records(Take(writer.GetFooter()));
        ASSERT_EQ(rest.size(), 2u);
        EXPECT_EQ(rest[0].first, 5);
        EXPECT_EQ(rest[1].first, 9);
    }
}

TEST(RinexNavWriter, RecordLinesCarryFullWeeksAndDates)
{
    CRinexSettings settings;
    const struct
    {
        std::uint16_t fixWeek;
        std::uint16_t ephWeek; // as the receiver sends it
        double toc;
        const char* epoch;
        const char* week;
    } cases[] = {
        {1468, 444, 5 * 86400 + 13 * 3600 + 5 * 60 + 7.9, " 5 08  2 29 13  5  7.0", "  .146800000000E+04"},
        {1512, 488, 3 * 86400 + 23 * 3600 + 59 * 60 + 59, " 5 08 12 31 23 59 59.0", "  .151200000000E+04"},
        // After the 2019 rollover: week 2300 sent as 252, or in full.
        {2300, 252, 3 * 86400 + 7200, " 5 24  2  7  2  0  0.0", "  .230000000000E+04"},
        {252, 2300, 0, " 5 24  2  4  0  0  0.0", "  .230000000000E+04"},
    };
    for (const auto& c : cases)
    {
        CRinexNavWriter writer(settings);
        SeeFixAndSubframes(writer, c.fixWeek, 5, 1000);
        NavTestMsg msg;
        msg.ephemeris = EphemerisFields(5, c.ephWeek, c.toc, 3);
        msg.ephemeris->GetField(FieldId::EphHealth)->SetWord(0xF03F);
        msg.ephemeris->GetField(FieldId::EphFit)->SetWord(5);
        writer.FormatMessage(&msg);
        const std::vector<std::string> lines = SplitLines(Take(writer.GetFooter()));
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0].substr(0, 22), c.epoch);
        EXPECT_EQ(lines[5].substr(41, 19), c.week) << c.epoch;
        EXPECT_EQ(lines[6].substr(22, 19), "  .630000000000E+02");        // health without the almanac bits
        EXPECT_EQ(lines[7].substr(22), "  .600000000000E+01"); // fit code 5 with no known IODC: 6 hours
        for (const std::string& line : lines)
            EXPECT_LE(line.size(), 80u);
    }
}

TEST(RinexNavWriter, PeriodsAndFileNames)
{
    const struct
    {
        int period;
        platform::SystemTime time;
        const char* name;
    } cases[] = {
        {CRinexSettings::kDaily, {2008, 3, 0, 1, 12, 0, 0, 0}, "user0610.08N"},
        {CRinexSettings::kDaily, {2007, 3, 0, 1, 0, 0, 0, 0}, "user0600.07N"},
        {CRinexSettings::kDaily, {2008, 12, 0, 31, 23, 59, 59, 999}, "user3660.08N"},
        {CRinexSettings::kHourly, {2007, 1, 0, 2, 13, 30, 0, 0}, "user002n.07N"},
        {CRinexSettings::kHourly, {2007, 1, 0, 2, 0, 0, 0, 0}, "user002a.07N"},
        {CRinexSettings::kHourly, {2024, 2, 0, 7, 23, 0, 0, 0}, "user038x.24N"},
    };
    for (const auto& c : cases)
    {
        CRinexSettings settings;
        settings.period = c.period;
        CRinexNavWriter writer(settings);
        EXPECT_NE(Period(writer, c.time).ticks, 0u);
        ASSERT_NE(writer.GetFileName(), nullptr);
        EXPECT_STREQ(writer.GetFileName(), c.name);
        EXPECT_STREQ(writer.MakeFileName("ignored.log"), c.name);
    }

    CRinexSettings settings;
    settings.period = CRinexSettings::kHourly;
    CRinexNavWriter writer(settings);
    NavTestMsg none;
    EXPECT_EQ(writer.GetPeriodStart(&none).ticks, 0u);
    EXPECT_EQ(writer.GetPeriodEnd().ticks, 0u);
    const platform::FileTime t = Period(writer, {2007, 1, 0, 2, 13, 30, 0, 0});
    const platform::FileTime end = writer.GetPeriodEnd();
    EXPECT_EQ(end.ticks - t.ticks, 30ull * 60 * 10'000'000);
    // An earlier time never moves the end back; a time exactly at the end starts the next period.
    Period(writer, {2007, 1, 0, 2, 11, 0, 0, 0});
    EXPECT_EQ(writer.GetPeriodEnd(), end);
    EXPECT_EQ(Period(writer, {2007, 1, 0, 2, 14, 0, 0, 0}), end);
    EXPECT_EQ(writer.GetPeriodEnd().ticks - end.ticks, 3600ull * 10'000'000);
    EXPECT_STREQ(writer.GetFileName(), "user002o.07N");
}

TEST(RinexNavWriter, CustomNamesCountPeriodsAndAnEmptyOneIsRefused)
{
    const struct
    {
        const char* name;
        const char* first;
        const char* second;
        const char* third;
    } cases[] = {
        {"log.nav", "log.nav", "log(1).nav", "log(2).nav"},
        {"nav", "nav", "nav(1)", "nav(2)"},
        {"run.d", "run.d", "run(1).d", "run(2).d"},
    };
    for (const auto& c : cases)
    {
        CRinexSettings settings;
        settings.customName = true;
        settings.fileName = c.name;
        CRinexNavWriter writer(settings);
        EXPECT_STREQ(writer.GetFileName(), c.first);
        EXPECT_EQ(Take(writer.GetFooter()), "<null>");
        EXPECT_STREQ(writer.GetFileName(), c.second);
        Take(writer.GetFooter());
        EXPECT_STREQ(writer.GetFileName(), c.third);
    }
    CRinexSettings empty;
    empty.customName = true;
    EXPECT_NE(empty.Check(), "");
    EXPECT_EQ(CRinexNavWriter(empty).GetFileName(), nullptr);
    EXPECT_EQ(CRinexSettings().Check(), "");
    CRinexSettings longStation;
    longStation.station = "abcde";
    EXPECT_NE(longStation.Check(), "");

    // A name or station with a folder part would write outside the chosen folder: the settings are
    // refused and the writer makes no name of them.
    for (const char* name : {"../nav", "..\\nav", "/tmp/nav", "a/b.nav"})
    {
        CRinexSettings custom;
        custom.customName = true;
        custom.fileName = name;
        EXPECT_NE(custom.Check().find("'/'"), std::string::npos) << name;
        EXPECT_EQ(CRinexNavWriter(custom).GetFileName(), nullptr) << name;
    }
    CRinexSettings station;
    station.station = "../x";
    EXPECT_NE(station.Check().find("'/'"), std::string::npos);
    EXPECT_EQ(CRinexNavWriter(station).GetFileName(), nullptr);
}

TEST(RinexNavWriter, HeaderHasAFixedLengthAndTheLabelsAtColumn61)
{
    CRinexSettings settings;
    CRinexNavWriter quiet(settings);
    const std::string before = Take(quiet.GetHeader());

    settings.user = "A user name far longer than twenty";
    CRinexNavWriter writer(settings);
    NavTestMsg utc;
    utc.utcIono.emplace();
    CFieldRecord& r = *utc.utcIono;
    r.GetField(FieldId::UtcTot)->SetDword(0xFFFFFFFF);
    r.GetField(FieldId::UtcWnt)->SetWord(2300);
    r.GetField(FieldId::UtcGpsWeek)->SetWord(252);
    r.GetField(FieldId::UtcA0)->SetDouble(-9.3132257462e-10);
    r.GetField(FieldId::UtcA1)->SetDouble(-1e200);
    r.GetField(FieldId::UtcDtLs)->SetShort(18);
    r.GetField(FieldId::IonoAlpha0)->SetDouble(1.1176e-8);
    r.GetField(FieldId::IonoBeta3)->SetDouble(-262144.0);
    NavTestMsg fix;
    fix.week = 2300;
    writer.FormatMessage(&fix);
    writer.FormatMessage(&utc);
    const std::string header = Take(writer.GetHeader());
    EXPECT_EQ(header.size(), before.size());
    const std::vector<std::string> lines = SplitLines(header);
    ASSERT_EQ(lines.size(), 7u);
    const char* labels[] = {"RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "ION ALPHA",    "ION BETA",
                            "DELTA-UTC: A0,A1,T,W", "LEAP SECONDS",        "END OF HEADER"};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(lines[i].substr(60), labels[i]) << i;
    EXPECT_EQ(lines[0].substr(0, 35), "     2.11           N: GPS NAV DATA");
    EXPECT_EQ(lines[1].substr(0, 40), "Sarlo Workbench     A user name far long");
    EXPECT_EQ(lines[2].substr(0, 14), "     .1118E-07");
    EXPECT_EQ(lines[3].substr(38, 12), "  -.2621E+06");
    EXPECT_EQ(lines[4].substr(0, 59), "    -.931322574620E-09 -.999999999999E+99        0     2300");
    EXPECT_EQ(lines[5].substr(0, 6), "    18");
}

TEST(RinexNavWriter, TheRinexLogTypeMakesThisWriter)
{
    CRinexSettings settings;
    settings.customName = true;
    settings.fileName = "x.nav";
    bool owns = false;
    std::unique_ptr<CLogFormatWriter> writer(CreateLogFormatWriter(LT_RINEX, &owns, &settings));
    EXPECT_TRUE(owns);
    ASSERT_NE(dynamic_cast<CRinexNavWriter*>(writer.get()), nullptr);
    EXPECT_STREQ(writer->GetFileName(), "x.nav");
}

// DELTA-UTC carries the reference time and week of the UTC parameters (tot, WNt), W as a full week,
// whether the receiver sends WNt whole or as its 8 low bits and its own week whole or as 10 bits.
TEST(RinexNavWriter, DeltaUtcCarriesTheUtcReferenceTimeAndWeek)
{
    const struct
    {
        std::uint32_t tow;
        std::uint16_t week; // the message's own
        std::uint32_t tot;
        std::uint16_t wnt;
        const char* tw; // T and W as written
    } cases[] = {
        {500000, 2450, 61440, 2449, "    61440     2449"},
        {500000, 2450, 61440, 2449 & 0xFF, "    61440     2449"},
        {500000, 2450 - 2048, 61440, 2449 & 0xFF, "    61440     2449"},
        {1000, 2304, 589824, 255, "   589824     2303"}, // the week before a multiple of 256
        {1000, 2303, 0, 0, "        0     2304"},       // the week after
        {1000, 2303, 0xFFFFFFFF, 2303, "        0     2303"}, // no valid reference time
    };
    for (const auto& c : cases)
    {
        CRinexSettings settings;
        CRinexNavWriter writer(settings);
        NavTestMsg fix;
        fix.week = 2450;
        writer.FormatMessage(&fix);
        NavTestMsg utc;
        utc.utcIono.emplace();
        utc.utcIono->GetField(FieldId::UtcTow)->SetDword(c.tow);
        utc.utcIono->GetField(FieldId::UtcGpsWeek)->SetWord(c.week);
        utc.utcIono->GetField(FieldId::UtcTot)->SetDword(c.tot);
        utc.utcIono->GetField(FieldId::UtcWnt)->SetWord(c.wnt);
        writer.FormatMessage(&utc);
        const std::vector<std::string> lines = SplitLines(Take(writer.GetHeader()));
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[4].substr(41, 18), c.tw) << c.tot << " " << c.wnt;
    }
    // Before any UTC message: zeros.
    CRinexSettings settings;
    CRinexNavWriter writer(settings);
    EXPECT_EQ(SplitLines(Take(writer.GetHeader()))[4].substr(41, 18), "        0        0");
}

// Broadcast orbit 8: the transmission time in seconds of the record's week (negative when sent in the
// week before the toe week), and the fit interval in hours: flag 0 is 4 hours, flag 1 the interval
// of the IODC's data set (IS-GPS-200, IODC values and data set lengths), 6 hours where the IODC does
// not tell.
TEST(RinexNavWriter, TransmissionTimeAndFitIntervalInHours)
{
    const struct
    {
        double toe;
        std::uint32_t towCount; // of the subframes, 1.5 s units
        const char* sent;
    } times[] = {
        {7200, 1000, "     .150000000000E+04"},         // the same week
        {0, 403000, "    -.300000000000E+03"},          // 604500 s: 300 s before the week began
        {597600, 400, "     .605400000000E+06"},        // 600 s into the next week
        {302400, 0, "     .000000000000E+00"},          // half a week before: still this week
    };
    for (const auto& t : times)
    {
        CRinexSettings settings;
        CRinexNavWriter writer(settings);
        NavTestMsg fix;
        fix.week = 2300;
        writer.FormatMessage(&fix);
        for (std::uint16_t id = 1; id <= 3; ++id)
        {
            NavTestMsg sf;
            sf.subframe.emplace();
            sf.subframe->GetField(FieldId::SfPrn)->SetWord(5);
            sf.subframe->GetField(FieldId::SfId)->SetWord(id);
            sf.subframe->GetField(FieldId::SfTow)->SetDword(t.towCount + (id - 1u) * 4u);
            writer.FormatMessage(&sf);
        }
        NavTestMsg msg;
        msg.ephemeris = EphemerisFields(5, 2300, t.toe, 3);
        writer.FormatMessage(&msg);
        const std::vector<std::string> lines = SplitLines(Take(writer.GetFooter()));
        ASSERT_EQ(lines.size(), 8u) << t.toe;
        EXPECT_EQ(lines[7].substr(0, 22), t.sent) << t.toe;
    }

    const struct
    {
        std::uint16_t fit;
        std::uint16_t iodc;
        double hours;
    } fits[] = {
        {0, 245, 4},   {4, 245, 4},    {1, 100, 6},    {1, 240, 8},    {1, 247, 8},    {1, 248, 14},
        {1, 255, 14},  {1, 496, 14},   {1, 497, 26},   {1, 503, 26},   {1, 1021, 26},  {1, 1023, 26},
        {1, 504, 50},  {1, 510, 50},   {1, 511, 74},   {1, 752, 74},   {1, 756, 74},   {1, 757, 98},
        {1, 763, 98},  {1, 764, 122},  {1, 767, 122},  {1, 1008, 122}, {1, 1010, 122}, {1, 1011, 146},
        {1, 1020, 146}, {1, 239, 6},   {1, 768, 6},    {5, 245, 8},    {6, 0, 6},
    };
    for (const auto& f : fits)
    {
        EphemerisRecord record;
        record.Prn = 5;
        record.Fit = f.fit;
        record.IODC = f.iodc;
        const std::vector<std::string> lines = SplitLines(CRinexNavWriter::RecordText(record, 0, 2300));
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[7].substr(22), CRinexNavWriter::Real(f.hours, 19, 12)) << f.fit << " " << f.iodc;
    }
}

// Held records are written in time order, whatever the order of their PRNs or of their arrival, and
// an issue of data already written is not taken again.
TEST(RinexNavWriter, RecordsInTimeOrderAndAnIssueWrittenOnce)
{
    CRinexSettings settings;
    {
        CRinexNavWriter writer(settings);
        for (std::uint16_t prn : {std::uint16_t{3}, std::uint16_t{5}, std::uint16_t{9}})
            SeeFixAndSubframes(writer, 2100, prn, 1000);
        EXPECT_EQ(Ephemeris(writer, 9, 2100, 3600, 1), "<null>");
        EXPECT_EQ(Ephemeris(writer, 3, 2100, 10800, 1), "<null>");
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 7200, 1), "<null>");
        // A newer PRN 3 releases everything up to its own time, earliest first.
        const auto released = Records(Ephemeris(writer, 3, 2100, 14400, 2));
        ASSERT_EQ(released.size(), 3u);
        EXPECT_EQ(released[0], (std::pair<int, std::string>{9, "  .360000000000E+04"}));
        EXPECT_EQ(released[1], (std::pair<int, std::string>{5, "  .720000000000E+04"}));
        EXPECT_EQ(released[2], (std::pair<int, std::string>{3, "  .108000000000E+05"}));
    }
    {
        // IODE 10 is written when IODE 11 arrives; IODE 10 sent again later is not taken.
        CRinexNavWriter writer(settings);
        SeeFixAndSubframes(writer, 2100, 5, 1000);
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 7200, 10), "<null>");
        EXPECT_EQ(Records(Ephemeris(writer, 5, 2100, 14400, 11)).size(), 1u);
        EXPECT_EQ(Ephemeris(writer, 5, 2100, 21600, 10), "<null>");
        const auto last = Records(Take(writer.GetFooter()));
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(last[0].second, "  .144000000000E+05");
    }
}

// The header is 80 columns of ASCII whatever the user typed: the setup refuses a user or station that
// is not ASCII, and the writer, given one anyway, writes each other character as one "?" in the 20
// columns of the user field; a station that would give a blank or non-ASCII file name gives none.
TEST(RinexNavWriter, TheHeaderIsAsciiAndTheStationMakesAnAsciiName)
{
    const struct
    {
        const char* user;
        bool accepted;
        const char* field; // the user field of the header, 20 columns
    } users[] = {
        {"User", true, "User                "},
        {"Plain ASCII ~!@#$%^&", true, "Plain ASCII ~!@#$%^&"},
        {"Ärger über Öl-Müßige", false, "?rger ?ber ?l-M??ige"},
        {"José", false, "Jos?                "},
        {"a\tb", false, "a?b                 "},
        {"\xff\xfe x", false, "?? x                "},
        {"abcdefghijklmnopqrstuvwxyz", false, "abcdefghijklmnopqrst"},
    };
    for (const auto& u : users)
    {
        SCOPED_TRACE(u.user);
        CRinexSettings settings;
        settings.user = u.user;
        EXPECT_EQ(settings.Check().empty(), u.accepted) << settings.Check();
        const std::vector<std::string> lines = SplitLines(Take(CRinexNavWriter(settings).GetHeader()));
        ASSERT_EQ(lines.size(), 7u);
        for (const std::string& line : lines)
        {
            EXPECT_LE(line.size(), 80u) << line;
            for (const char c : line)
                EXPECT_TRUE(c >= ' ' && c <= '~') << line;
        }
        EXPECT_EQ(lines[1].substr(0, 40), std::string("Sarlo Workbench     ") + u.field);
        EXPECT_EQ(lines[1].substr(60), "PGM / RUN BY / DATE");
    }
    EXPECT_NE(CRinexSettings{.user = "José"}.Check().find("plain ASCII"), std::string::npos);

    const struct
    {
        const char* station;
        const char* name; // of the daily file of 1 March 2008; null: none
    } stations[] = {
        {"user", "user0610.08N"}, {"Ab_1", "Ab_10610.08N"}, {"Hütt", nullptr},
        {"a b", nullptr},         {"  ", nullptr},          {"ab\x01", nullptr},
    };
    for (const auto& st : stations)
    {
        SCOPED_TRACE(st.station);
        CRinexSettings settings;
        settings.station = st.station;
        EXPECT_EQ(settings.Check().find("station name can hold only ASCII") == std::string::npos,
                  st.name != nullptr)
            << settings.Check();
        CRinexNavWriter writer(settings);
        Period(writer, {2008, 3, 0, 1, 12, 0, 0, 0});
        const char* name = writer.GetFileName();
        if (st.name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, st.name);
    }
}

// A record is dated by the week of a navigation fix, and the fix's week by its own UTC date when it
// has one (the week may come as 10 bits, or wrong); never by the computer's clock. A record that no
// fix can date is left out, one more than a week from the fix's week as well, and one dated outside
// the file's period is written with a line: each with one console line naming the PRN. Weeks from
// the calendar: 2 January 2005 begins week 1304 (10 bits: 280); 7 April 2019 begins week 2048 (0).
TEST(RinexNavWriter, WeeksComeFromTheFixNeverFromTheClock)
{
    const platform::SystemTime jan2005{2005, 1, 0, 2, 12, 0, 0, 0};
    const struct
    {
        const char* name;
        std::optional<std::uint16_t> fixWeek; // as sent; none: no fix
        std::optional<platform::SystemTime> fixDate;
        std::uint16_t ephWeek; // as sent
        double toc;
        const char* epoch; // null: left out
        const char* told;  // "": no line
    } cases[] = {
        {"10-bit week of a fix dated 2005", 280, jan2005, 280, 43200, " 5 05  1  2 12  0  0.0", ""},
        {"a fix week that is not the date's", 5, jan2005, 280, 43200, " 5 05  1  2 12  0  0.0", ""},
        {"the fix seconds before the 2019 rollover, UTC behind GPS", 0,
         platform::SystemTime{2019, 4, 6, 6, 23, 59, 50, 0}, 0, 0, " 5 19  4  7  0  0  0.0", ""},
        {"no fix, a 10-bit week", std::nullopt, std::nullopt, 280, 43200, nullptr,
         "is left out: no navigation fix has told the era of its ToeWeek 280"},
        {"a fix without a date, a 10-bit week", 280, std::nullopt, 280, 43200, nullptr,
         "is left out: no navigation fix has told the era of its ToeWeek 280"},
        {"no fix, a full week", std::nullopt, std::nullopt, 1304, 43200, " 5 05  1  2 12  0  0.0",
         "dated 2005-01-02 12:00 lies outside the file's period"},
        {"six weeks after the fix", 280, jan2005, 1310, 43200, nullptr,
         "is left out: its ToeWeek 1310 lies more than a week from the fix's week 1304"},
        {"the week 5000", 280, jan2005, 5000, 43200, nullptr, "its ToeWeek 5000 lies more than a week"},
        {"five days after the fix's day", 280, jan2005, 280, 5 * 86400, " 5 05  1  7  0  0  0.0",
         "dated 2005-01-07 00:00 lies outside the file's period; it is written all the same."},
        {"the next morning, within its fit interval", 280, jan2005, 280, 86400 + 3600,
         " 5 05  1  3  1  0  0.0", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rectest::LineCapture console;
        CRinexSettings settings;
        CRinexNavWriter writer(settings);
        if (c.fixWeek)
        {
            NavTestMsg fix;
            fix.week = c.fixWeek;
            fix.utc = c.fixDate;
            writer.GetPeriodStart(&fix);
            EXPECT_EQ(Take(writer.FormatMessage(&fix)), "<null>");
        }
        for (std::uint16_t id = 1; id <= 3; ++id)
        {
            NavTestMsg sf;
            sf.subframe.emplace();
            sf.subframe->GetField(FieldId::SfPrn)->SetWord(5);
            sf.subframe->GetField(FieldId::SfId)->SetWord(id);
            sf.subframe->GetField(FieldId::SfTow)->SetDword(1000);
            writer.FormatMessage(&sf);
        }
        NavTestMsg msg;
        msg.ephemeris = EphemerisFields(5, c.ephWeek, c.toc, 3);
        EXPECT_EQ(Take(writer.FormatMessage(&msg)), "<null>");
        const std::vector<std::string> lines = SplitLines(Take(writer.GetFooter()));
        ASSERT_EQ(lines.size(), c.epoch != nullptr ? 8u : 0u);
        if (c.epoch != nullptr)
        {
            EXPECT_EQ(lines[0].substr(0, 22), c.epoch);
        }
        const std::vector<std::string> told = console.Take();
        ASSERT_EQ(told.size(), *c.told != '\0' ? 1u : 0u);
        if (!told.empty())
        {
            EXPECT_NE(told[0].find("the ephemeris of PRN 5 "), std::string::npos) << told[0];
            EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
        }
    }
}

// A record with a value no satellite can have is left out, with one console line naming the PRN and
// the field however often the receiver sends it, and it releases nothing held.
TEST(RinexNavWriter, ARecordNoSatelliteCanHaveIsLeftOutWithOneLine)
{
    rectest::LineCapture console;
    CRinexSettings settings;
    CRinexNavWriter writer(settings);
    SeeFixAndSubframes(writer, 2100, 5, 1000);
    EXPECT_EQ(Ephemeris(writer, 5, 2100, 7200, 10), "<null>");
    NavTestMsg bad;
    bad.ephemeris = EphemerisFields(5, 2100, 14400, 11);
    bad.ephemeris->GetField(FieldId::EphEcc)->SetDouble(1.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Take(writer.FormatMessage(&bad)), "<null>");
    const std::vector<std::string> told = console.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(
        told[0].find("the ephemeris of PRN 5 is left out: its Ecc 1.5 is no value a satellite can have."),
        std::string::npos)
        << told[0];
    const auto records = Records(Take(writer.GetFooter()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].second, "  .720000000000E+04");
}
