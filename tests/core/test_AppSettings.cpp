// Application settings: the "Settings" element written and read back, its reading rules, tags, and
// the settings file that keeps its other elements.
#include <gtest/gtest.h>

#include "core/AppSettings.h"
#include "core/DefaultConfiguration.h"
#include "tests/core/CoreTestUtil.h"
#include "xml/XmlNode.h"

using namespace coretest;

namespace
{

// Runs the settings tests against a real core that lives in a temporary program folder, with a
// test user interface collecting the lines it prints. SetUp builds folder, core and interface for
// each test, and TearDown restores the logging settings before shutting the core down. The tests
// use CAppSettings objects of their own, but message amount and debug mode are reached through
// GetLoggingSettings(), outside those objects. A test must therefore set these two itself before
// it checks what reading did to them.
class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<CTempProgramFolder>(std::vector<std::filesystem::path>{});
        // The folder has to exist first, because the core takes its root path.
        core_ = std::make_unique<CVXCore>(folder_->Root());
        ASSERT_TRUE(core_->Init(&ui_));
    }
    void TearDown() override
    {
        // Tests change these values outside their own CAppSettings objects; putting them back
        // keeps one test from influencing the next.
        GetLoggingSettings()->SetMaxMsgAmount(800);
        GetLoggingSettings()->SetDebugMode(false);
        core_->Shutdown();
    }
    // Reads the children of the Settings element in the text.
    bool Read(CAppSettings& settings, const std::string& children)
    {
        CXmlNode document;
        // The wrapper makes Settings the first child of the document, which is the node ReadXml
        // expects. The document stays alive until the reading is done.
        EXPECT_NE(document.LoadFromString("<Settings>" + children + "</Settings>"), nullptr);
        return settings.ReadXml(document.GetFirstChild());
    }

    // Members are destroyed in reverse order, so the core goes before the user interface and the
    // folder it was given.
    std::unique_ptr<CTempProgramFolder> folder_;
    CTestUi ui_;
    std::unique_ptr<CVXCore> core_;
};

// Tags 1 and 2 share key 2 on purpose of the table below: the expected "A", "B", "C", "D" show
// that a repeated key does not make reading fail or drop a tag.
const std::string kTags =
    R"(<Tagging><Tag Index="0" Key="1" String="A"/><Tag Index="1" Key="2" String="B"/>)"
    R"(<Tag Index="2" Key="2" String="C"/><Tag Index="3" Key="4" String="D"/></Tagging>)";

// Writes changed settings to a node, reads them into a second object and compares. Tag 1 is left
// at its default, so the trip is checked for both changed and untouched tags.
TEST_F(AppSettingsTest, WrittenSettingsReadBackAndTheCountersStayInMemory)
{
    CAppSettings written;
    written.SetMeasurementUnit(1);
    written.SetHeightUnit(1);
    written.SetDateFormat("%d.%m.%Y %H:%M");
    written.SetProtocolFlags(1, 0, 1, 1);
    written.LoadDefaultTags();
    written.SetTag(0, "alpha", 37289984u, true);
    // 4000000000 is above 2147483647, the largest signed 32-bit number, so this key survives only
    // if it is treated as unsigned both when written and when read.
    written.SetTag(3, "omega", 4000000000u, true);
    written.CountTagUse(37289984u);
    GetLoggingSettings()->SetMaxMsgAmount(1200);
    GetLoggingSettings()->SetDebugMode(true);

    CXmlNode node;
    ASSERT_TRUE(written.WriteXml(&node));
    EXPECT_TRUE(ui_.HasLine("Sarlo Analyzer settings succesfully written."));
    const std::string text = node.WriteToString();
    EXPECT_NE(text.find(R"(<Logging MaxMsgAmount="1200" DebugMode="1"/>)"), std::string::npos);
    // The element is matched up to its end, so index, key and text are all that is written for a
    // tag; the use counter is not among them.
    EXPECT_NE(text.find(R"(<Tag Index="3" Key="4000000000" String="omega"/>)"), std::string::npos);

    // Set back between writing and reading, so that the 1200 and the debug mode checked below can
    // only come from ReadXml.
    GetLoggingSettings()->SetMaxMsgAmount(800);
    GetLoggingSettings()->SetDebugMode(false);
    CAppSettings read;
    read.CountTagUse(0); // every tag has key 0: tag 0 counts once
    ASSERT_TRUE(read.ReadXml(node.GetFirstChild()));
    EXPECT_TRUE(ui_.HasLine("Sarlo Analyzer settings succesfully read."));
    EXPECT_EQ(read.GetMeasurementUnit(), 1);
    EXPECT_EQ(read.GetHeightUnit(), 1);
    EXPECT_EQ(read.GetDateFormat(), "%d.%m.%Y %H:%M");
    int flags[4] = {};
    read.GetProtocolFlags(&flags[0], &flags[1], &flags[2], &flags[3]);
    EXPECT_EQ(std::vector<int>(flags, flags + 4), (std::vector<int>{1, 0, 1, 1}));
    EXPECT_EQ(read.GetTag(0)->text, "alpha");
    EXPECT_EQ(*read.GetTag(1), (TagEntry{"ENTRY", 37683200u, 0}));
    EXPECT_EQ(read.GetTag(0)->useCount, 1) << "counters are not read from the file";
    EXPECT_EQ(read.GetTag(3)->key, 4000000000u);
    // There are four tags, 0 to 3; an index past them gives null instead of an entry.
    EXPECT_EQ(read.GetTag(4), nullptr);
    EXPECT_EQ(GetLoggingSettings()->GetMaxMsgAmount(), 1200u);
    EXPECT_TRUE(GetLoggingSettings()->GetDebugMode());

    // The unit numbers turn into flags here: measurement unit 1 gives imperialUnits, and height
    // unit 1 gives heightAboveEllipsoid.
    DisplaySettings display = read.GetDisplaySettings();
    EXPECT_TRUE(display.imperialUnits);
    EXPECT_TRUE(display.heightAboveEllipsoid);
    EXPECT_EQ(display.tagTexts.size(), 4u);
}

// Feeds one Settings text per row to a fresh object and checks the return value together with what
// was applied, since a failed read can still change settings.
TEST_F(AppSettingsTest, ReadingRules)
{
    struct Case
    {
        const char* name;
        std::string children;
        bool ok;
        // The amount expected after reading. Each row starts from 800, so 800 means that the row's
        // value was missing or refused.
        std::uint32_t maxMsgAmount;
        std::vector<std::string> tags;
        std::string dateFormat;
    };
    // Expected where Tagging is missing, and also where its only Tag lacks a String. Once some tag
    // has been applied, the tags not listed come out empty instead.
    const std::vector<std::string> builtIn = {"TAG", "ENTRY", "EXIT", "MARK"};
    // An index that is too high and a negative one differ in what follows them: after 99999999999
    // the valid Tag with index 1 is no longer read, while after -99999999999 the Tag with index 0
    // still is. A failure does not undo or stop everything either: with an empty Format the result
    // is false, yet the tags after it are applied.
    const Case cases[] = {
        {"no MaxMsgAmount", "<Logging/>" + kTags, true, 800, {"A", "B", "C", "D"}, "%Y-%m-%d"},
        {"5000", R"(<Logging MaxMsgAmount="5000"/>)" + kTags, true, 800, {"A", "B", "C", "D"}, "%Y-%m-%d"},
        {"-1", R"(<Logging MaxMsgAmount="-1"/>)" + kTags, true, 800, {"A", "B", "C", "D"}, "%Y-%m-%d"},
        {"1200", R"(<Logging MaxMsgAmount="1200"/>)" + kTags, true, 1200, {"A", "B", "C", "D"}, "%Y-%m-%d"},
        {"no Tagging gives the built-in tags", R"(<Date Format="%y"/>)", true, 800, builtIn, "%y"},
        {"names are exact: date is ignored",
         R"(<date Format="%y"/>)" + kTags,
         true,
         800,
         {"A", "B", "C", "D"},
         "%Y-%m-%d"},
        {"empty Format fails, the rest is read",
         R"(<Date Format=""/><Measurement_Unit System="1"/>)" + kTags,
         false,
         800,
         {"A", "B", "C", "D"},
         "%Y-%m-%d"},
        {"third child is no Tag",
         R"(<Tagging><Tag Index="0" Key="1" String="A"/><Tag Index="1" Key="2" String="B"/><Other/>)"
         R"(<Tag Index="2" Key="3" String="C"/></Tagging>)",
         false,
         800,
         {"A", "B", "", ""},
         "%Y-%m-%d"},
        {"index 7 is not applied",
         R"(<Tagging><Tag Index="0" Key="1" String="A"/><Tag Index="7" Key="2" String="B"/></Tagging>)",
         true,
         800,
         {"A", "", "", ""},
         "%Y-%m-%d"},
        {"a Tag without String fails", R"(<Tagging><Tag Index="0" Key="1"/></Tagging>)", false, 800, builtIn,
         "%Y-%m-%d"},
        {"indices beyond any integer are out of range and end the tags",
         R"(<Tagging><Tag Index="0" Key="1" String="A"/><Tag Index="99999999999" Key="2" String="B"/>)"
         R"(<Tag Index="1" Key="3" String="C"/></Tagging>)",
         true,
         800,
         {"A", "", "", ""},
         "%Y-%m-%d"},
        {"negative ones are skipped",
         R"(<Tagging><Tag Index="-99999999999" Key="2" String="B"/><Tag Index="0" Key="3" String="C"/></Tagging>)",
         true,
         800,
         {"C", "", "", ""},
         "%Y-%m-%d"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Needed for each row, because the 1200 applied by one row would otherwise still be there
        // for the next.
        GetLoggingSettings()->SetMaxMsgAmount(800);
        CAppSettings settings;
        EXPECT_EQ(Read(settings, c.children), c.ok);
        EXPECT_EQ(GetLoggingSettings()->GetMaxMsgAmount(), c.maxMsgAmount);
        std::vector<std::string> tags;
        for (int i = 0; i < 4; ++i)
        {
            tags.push_back(settings.GetTag(i)->text);
        }
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(settings.GetDateFormat(), c.dateFormat);
    }
    CAppSettings settings;
    // A null node is refused with false and an error line, not dereferenced.
    EXPECT_FALSE(settings.ReadXml(nullptr));
    EXPECT_TRUE(ui_.HasLine("ERROR: Sarlo Analyzer settings read failed."));
}

TEST_F(AppSettingsTest, TagsAndDates)
{
    CAppSettings settings;
    settings.LoadDefaultTags();
    // Key = scan code * 65536 + bit 25: space, F5, F6, F7.
    EXPECT_EQ(*settings.GetTag(0), (TagEntry{"TAG", 0x39u * 65536u + 33554432u, 0}));
    // Scan code 63 for F5 gives 63 * 65536 + 33554432 = 37683200; F6 and F7 each add another
    // 65536.
    EXPECT_EQ(*settings.GetTag(1), (TagEntry{"ENTRY", 37683200u, 0}));
    EXPECT_EQ(*settings.GetTag(2), (TagEntry{"EXIT", 37748736u, 0}));
    EXPECT_EQ(*settings.GetTag(3), (TagEntry{"MARK", 37814272u, 0}));

    // Gives tag 2 the key that tag 0 already has, to see which of them a shared key selects.
    settings.SetTag(2, "again", 37289984u, true);
    settings.CountTagUse(37289984u);
    settings.CountTagUse(37289984u);
    std::string text;
    // The 2 is the use count, not an index: both uses went to tag 0, whose text "TAG" comes back.
    // After the counters are reset, the same call returns 0.
    EXPECT_EQ(settings.FindTag(37289984u, &text), 2) << "the lower index of a shared key";
    EXPECT_EQ(text, "TAG");
    // An unknown key gives -1, which keeps it apart from a known tag that has not been used yet.
    EXPECT_EQ(settings.FindTag(1u, &text), -1);
    settings.ResetTagCounters();
    EXPECT_EQ(settings.FindTag(37289984u, &text), 0);

    settings.SetDateFormat("%Y");
    std::string date;
    // 366 days after the start of 1970 is 2 January 1971, a day past New Year, so the year is 1971
    // even in time zones behind UTC.
    settings.FormatDate(&date, 86400 * 366);
    EXPECT_EQ(date, "1971");
    settings.SetDateFormat(std::string(200, 'x'));
    settings.FormatDate(&date, 0);
    // The text from the call before is gone: a result that does not fit leaves an empty string,
    // not a shortened or stale one.
    EXPECT_EQ(date, "") << "longer than 127 characters";
}

// Saves to a file that does not exist, then over a full configuration, then to a folder that is
// missing, and loads the result back.
TEST_F(AppSettingsTest, TheSettingsFileKeepsItsOtherElements)
{
    const std::string path = (folder_->Root() / "defaults.xml").string();
    CAppSettings settings;
    settings.LoadDefaultTags();
    settings.SetMeasurementUnit(1);
    // A new file gets the settings root.
    ASSERT_TRUE(settings.SaveToFile(path));
    EXPECT_NE(ReadFile(path).find("<Sarlo_Workbench_Default_Settings>"), std::string::npos);

    // A state file (the default configuration) keeps everything but its Settings.
    ASSERT_TRUE(CXmlNode().LoadFromString(BuiltInDefaultConfiguration()) != nullptr);
    {
        // Replaces the file made by the first save. The inner scope closes the stream, so the text
        // is on disk before SaveToFile works on the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << BuiltInDefaultConfiguration();
    }
    ASSERT_TRUE(settings.SaveToFile(path));
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find(R"(<Measurement_Unit System="1"/>)"), std::string::npos);
    // Found together with the new unit in the same file, this shows that the save replaced the
    // settings and left the viewer entry alone.
    EXPECT_NE(saved.find(R"(<Viewer DLL="TrendChart.dll">)"), std::string::npos);
    EXPECT_TRUE(XmlLintAccepts(path));

    CAppSettings loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.GetMeasurementUnit(), 1);
    EXPECT_FALSE(loaded.LoadFromFile((folder_->Root() / "missing.xml").string()));

    // A file that cannot be written is reported.
    EXPECT_FALSE(settings.SaveToFile((folder_->Root() / "no-such-folder" / "x.xml").string()));
    // A failed save must not leave a temp.xml behind in the working folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "temp.xml"));
}

} // namespace
