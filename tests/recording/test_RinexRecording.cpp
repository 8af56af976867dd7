// A RINEX recording through the log writer: the file opened at the start takes the first period's
// name, each period gets its own file, headers are rewritten in place with the final values, and no
// existing file is ever emptied or replaced.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "recording/LogWriter.h"
#include "recording/RinexSettings.h"
#include "tests/recording/NavTestMsg.h"
#include "tests/recording/RecordingTestUtil.h"

namespace
{

using rectest::ReadWhole;
using rectest::TempFolder;

// Messages for the recording, each with one reference of the test until the end.
class Messages
{
public:
    ~Messages()
    {
        for (NavTestMsg* m : all_)
            m->Release();
    }
    NavTestMsg* New()
    {
        auto* m = new NavTestMsg(); // its one reference is the test's
        m->SetProtocolType(1);
        all_.push_back(m);
        return m;
    }
    NavTestMsg* At(platform::SystemTime utc)
    {
        NavTestMsg* m = New();
        m->utc = utc;
        m->week = 1468;
        return m;
    }

private:
    std::vector<NavTestMsg*> all_;
};

// The IODE field (broadcast orbit 1) of the two ephemerides.
const std::string kIode10 = "     .100000000000E+02";
const std::string kIode11 = "     .110000000000E+02";

// GPS week 1468 began on Sunday 24 February 2008.
constexpr double kSaturdayNoon = 6 * 86400 + 12 * 3600;

// Subframes 1 to 3 of PRN 5, then its ephemeris of that week.
void WriteSubframesAndEphemeris(CVXMsgLogWriter& writer, Messages& messages, std::uint16_t week)
{
    for (std::uint16_t id = 1; id <= 3; ++id)
    {
        NavTestMsg* sf = messages.New();
        sf->subframe.emplace();
        sf->subframe->GetField(FieldId::SfPrn)->SetWord(5);
        sf->subframe->GetField(FieldId::SfId)->SetWord(id);
        sf->subframe->GetField(FieldId::SfTow)->SetDword(373000 + id);
        writer.Write(sf, 0);
    }
    NavTestMsg* eph = messages.New();
    eph->ephemeris = EphemerisFields(5, week, kSaturdayNoon, 10);
    writer.Write(eph, 0);
}

// The recording's messages: a fix at `first`, subframes and an ephemeris of PRN 5, ionosphere values,
// then a fix at `next` and a second ephemeris, then a fix back in the first period and one after next.
void Record(CVXMsgLogWriter& writer, Messages& messages, platform::SystemTime first,
            platform::SystemTime next, platform::SystemTime earlier)
{
    platform::SystemTime later = next;
    later.minute = 30;
    writer.Write(messages.At(first), 0);
    WriteSubframesAndEphemeris(writer, messages, 1468);
    NavTestMsg* iono = messages.New();
    iono->utcIono.emplace();
    iono->utcIono->GetField(FieldId::IonoAlpha0)->SetDouble(1e-8);
    writer.Write(iono, 0);
    writer.Write(messages.At(next), 0);
    NavTestMsg* eph2 = messages.New();
    eph2->ephemeris = EphemerisFields(5, 1469, 7200, 11);
    writer.Write(eph2, 0);
    writer.Write(messages.At(earlier), 0);
    writer.Write(messages.At(later), 0);
}

// The files of the folder (marker files aside) with their contents.
std::map<std::string, std::string> Files(const TempFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension() != ".lmf")
            files[entry.path().filename().string()] = ReadWhole(entry.path());
    return files;
}

// A period file: the seven header lines, the ionosphere value the recording saw later, and the IODE
// of each record.
void ExpectPeriodFile(const std::string& text, std::vector<std::string> iodes, const std::string& what)
{
    const std::vector<std::string> lines = rectest::SplitLines(text);
    ASSERT_EQ(lines.size(), 7 + 8 * iodes.size()) << what << "\n" << text;
    EXPECT_NE(lines[0].find("RINEX VERSION / TYPE"), std::string::npos) << what;
    EXPECT_EQ(lines[2].substr(0, 14), "     .1000E-07") << what << ": header not rewritten";
    EXPECT_NE(lines[6].find("END OF HEADER"), std::string::npos) << what;
    for (std::size_t i = 0; i < iodes.size(); ++i)
    {
        EXPECT_EQ(lines[8 + 8 * i].substr(0, 22), iodes[i]) << what;
    }
}

} // namespace

TEST(RinexRecording, PeriodFilesNeverEmptyOrReplaceAFile)
{
    const platform::SystemTime noon{2008, 3, 6, 1, 12, 0, 0, 0};
    const platform::SystemTime midnight{2008, 3, 0, 2, 0, 0, 0, 0};
    const platform::SystemTime lateFirstDay{2008, 3, 6, 1, 23, 0, 0, 0};
    TempFolder folder;
    // An earlier recording of the same station and day.
    rectest::WriteWhole(folder.Path() / "user0610.08N", "keep");
    rectest::LineCapture console;
    {
        Messages messages;
        CRinexSettings settings;
        CVXMsgLogWriter writer(LT_RINEX, 1, nullptr, &settings);
        ASSERT_TRUE(writer.Open(folder.String(), "X", nullptr));
        Record(writer, messages, noon, midnight, lateFirstDay);
        writer.Stop();
        std::string name;
        ASSERT_TRUE(writer.GetFileName(&name));
        EXPECT_EQ(name, "user0620.08N");
        // The files written, as they were actually named (what sarlo-decode --record prints).
        EXPECT_EQ(writer.GetFiles(), (std::vector<std::string>{(folder.Path() / "user0610_2.08N").string(),
                                                               (folder.Path() / "user0620.08N").string()}));
    }
    const auto files = Files(folder);
    ASSERT_EQ(files.size(), 3u) << "the file of the start keeps no name of its own";
    EXPECT_EQ(files.at("user0610.08N"), "keep");
    ExpectPeriodFile(files.at("user0610_2.08N"), {kIode10}, "first day");
    // The message back in the first day did not move the period back: no file was started for it.
    ExpectPeriodFile(files.at("user0620.08N"), {kIode11}, "second day");
    bool told = false;
    for (const std::string& line : console.Take())
    {
        told = told || line.find("user0610_2.08N") != std::string::npos;
        EXPECT_EQ(line.find("without a navigation record"), std::string::npos) << line;
    }
    EXPECT_TRUE(told);
}

TEST(RinexRecording, APeriodWithoutARecordSaysSo)
{
    TempFolder folder;
    rectest::LineCapture console;
    {
        // Two days of fixes and not one ephemeris.
        Messages messages;
        CRinexSettings settings;
        CVXMsgLogWriter writer(LT_RINEX, 1, nullptr, &settings);
        ASSERT_TRUE(writer.Open(folder.String(), "X", nullptr));
        writer.Write(messages.At({2008, 3, 6, 1, 12, 0, 0, 0}), 0);
        writer.Write(messages.At({2008, 3, 0, 2, 0, 0, 0, 0}), 0);
        writer.Stop();
    }
    std::vector<std::string> told;
    for (const std::string& line : console.Take())
        if (line.find("without a navigation record") != std::string::npos)
            told.push_back(line);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("user0610.08N"), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("user0620.08N"), std::string::npos) << told[1];
    EXPECT_EQ(Files(folder).size(), 2u);
}

TEST(RinexRecording, CustomNamesCountTheHourlyPeriods)
{
    TempFolder folder;
    {
        Messages messages;
        CRinexSettings settings;
        settings.period = CRinexSettings::kHourly;
        settings.customName = true;
        settings.fileName = "log.nav";
        CVXMsgLogWriter writer(LT_RINEX, 1, nullptr, &settings);
        ASSERT_TRUE(writer.Open(folder.String(), "X", nullptr));
        Record(writer, messages, {2008, 3, 6, 1, 12, 10, 0, 0}, {2008, 3, 6, 1, 13, 0, 0, 0},
               {2008, 3, 6, 1, 12, 59, 0, 0});
    }
    const auto files = Files(folder);
    ASSERT_EQ(files.size(), 2u);
    ExpectPeriodFile(files.at("log.nav"), {kIode10}, "first hour");
    ExpectPeriodFile(files.at("log(1).nav"), {kIode11}, "second hour");

    // A custom name leading out of the chosen folder starts no recording and writes nothing.
    const std::filesystem::path inner = folder.Path() / "inner";
    std::filesystem::create_directory(inner);
    CRinexSettings escaping;
    escaping.customName = true;
    escaping.fileName = "../escaped.nav";
    CVXMsgLogWriter writer(LT_RINEX, 1, nullptr, &escaping);
    EXPECT_FALSE(writer.Open(inner.string(), "X", nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "escaped.nav"));
    EXPECT_TRUE(std::filesystem::is_empty(inner));
}

// The console lines about left-out records name the file the recording writes, whatever its name,
// and say so when no file is written for the period.
TEST(RinexRecording, LinesAboutRecordsNameTheFileWrittenOrNone)
{
    const auto leftOut = [](rectest::LineCapture& console)
    {
        std::vector<std::string> lines;
        for (const std::string& line : console.Take())
            if (line.find("the ephemeris of PRN 5 is left out") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    TempFolder folder;
    {
        // An explicit name and no fix: the record's week, sent as 10 bits, tells no era.
        rectest::LineCapture console;
        Messages messages;
        CRinexSettings settings;
        CVXMsgLogWriter writer(LT_RINEX, 1, nullptr, &settings);
        ASSERT_TRUE(writer.Open(folder.String(), "X", "capture.x"));
        WriteSubframesAndEphemeris(writer, messages, 420);
        writer.Stop();
        ASSERT_EQ(writer.GetFiles().size(), 1u);
        const std::string written = std::filesystem::path(writer.GetFiles()[0]).filename().string();
        EXPECT_EQ(written.rfind("capture", 0), 0u) << written;
        const std::vector<std::string> lines = leftOut(console);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("RINEX log " + written + ": ", 0), 0u) << lines[0];
    }
    {
        // The second day's file cannot be created (its folder is gone): a record left out then is
        // said to go to no file.
        const std::filesystem::path inner = folder.Path() / "inner";
        std::filesystem::create_directory(inner);
        rectest::LineCapture console;
        Messages messages;
        CRinexSettings settings;
        CVXMsgLogWriter writer(LT_RINEX, 1, nullptr, &settings);
        ASSERT_TRUE(writer.Open(inner.string(), "X", nullptr));
        std::string opened;
        ASSERT_TRUE(writer.GetFileName(&opened));
        writer.Write(messages.At({2008, 3, 6, 1, 12, 0, 0, 0}), 0);
        // The first day's file has taken its period's name before its folder goes: otherwise that
        // file, not the second day's, is what cannot be written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string named = opened;
        while (named == opened && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(writer.GetFileName(&named));
        }
        ASSERT_NE(named, opened);
        std::filesystem::remove_all(inner);
        writer.Write(messages.At({2008, 3, 0, 2, 0, 0, 0, 0}), 0);
        WriteSubframesAndEphemeris(writer, messages, 1468 + 5);
        writer.Stop();
        const std::vector<std::string> lines = leftOut(console);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("RINEX log (no file is written for this period): ", 0), 0u) << lines[0];
    }
}
