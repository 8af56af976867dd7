// The command-line arguments as switch pairs, the conversion request they make, and the recent-file list.
#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/RecentFileList.h"

using Arguments = std::vector<std::string>;

// Each argument is taken whole, as the system hands it over: blanks, quotes and " -x" inside one are
// part of it (the program's own recording names hold blanks).
TEST(CommandLine, ArgumentsMakeSwitchAndValuePairs)
{
    struct Case
    {
        Arguments arguments;
        Arguments switches;
        Arguments values;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{"config.xml"}, {}, {}},
        {{"-i", "in.tbp", "-o", "out"}, {"-i", "-o"}, {"in.tbp", "out"}},
        {{"-i"}, {"-i"}, {""}},
        {{"-i", "-o", "out"}, {"-i"}, {"-o"}}, // the argument after a switch is its value, whatever it is
        {{"stray", "-x", "y", "z"}, {"-x"}, {"y"}},
        {{"", "-i", ""}, {"-i"}, {""}}, // an empty argument is no switch
        {{"-i", "Log_2026_12_17 NMEA 1 rx.log", "-o", "/out dir"}, {"-i", "-o"}, {"Log_2026_12_17 NMEA 1 rx.log", "/out dir"}},
        {{"-i", "\"a b\""}, {"-i"}, {"\"a b\""}},
        {{"/cfg/my -x setup.xml"}, {}, {}},
    };
    for (const Case& c : cases)
    {
        Arguments switches;
        Arguments values;
        SplitArguments(c.arguments, switches, values);
        EXPECT_EQ(switches, c.switches) << testing::PrintToString(c.arguments);
        EXPECT_EQ(values, c.values) << testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, ConversionNeedsBothPathsAndLaterPairsWin)
{
    struct Case
    {
        Arguments arguments;
        bool convert;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {{"-i", "in.tbp", "-o", "out"}, true, "in.tbp", "out"},
        {{"-I", "in.tbp", "-O", "out"}, true, "in.tbp", "out"},
        {{"-o", "out", "-i", "in.tbp"}, true, "in.tbp", "out"},
        {{"-i", "a", "-o", "out", "-i", "b"}, true, "b", "out"},
        {{"-i", "in.tbp"}, false, "in.tbp", ""},
        {{"-x", "y"}, false, "", ""},
        {{"-o", "out", "-i"}, false, "", "out"},
        {{"--i", "in", "-o", "out"}, false, "", "out"},
        {{"-i", "my file.tbp", "-o", "an out"}, true, "my file.tbp", "an out"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        Arguments switches;
        Arguments values;
        SplitArguments(c.arguments, switches, values);
        const CommandLineRequest request = ReadCommandLine(switches, values);
        EXPECT_EQ(request.Convert(), c.convert);
        EXPECT_EQ(request.input, c.input);
        EXPECT_EQ(request.output, c.output);
    }
}

// Qt's own options and a configuration start the window; any other switch is the command-line mode.
TEST(CommandLine, QtOptionsStillStartTheWindow)
{
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"-i", "in.tbp", "-o", "out"}, true},
        {{"-O", "out"}, true},
        {{"-x", "in.tbp"}, true},
        {{"-qwindowgeometry", "800x600+0+0", "config.xml"}, false},
        {{"-platform", "offscreen"}, false},
        {{"--style=fusion"}, false},
        {{"-platform", "offscreen", "-i", "in.tbp"}, true},
        {{"config.xml"}, false},
        {{"/cfg/my -x setup.xml"}, false}, // a configuration whose path holds " -x"
        {{"/cfg/a b.xml", "-platform", "offscreen"}, false},
        {{}, false},
    };
    for (const auto& [arguments, commandLine] : cases)
    {
        EXPECT_EQ(IsCommandLineMode(arguments), commandLine) << testing::PrintToString(arguments);
    }
}

TEST(RecentFileList, HeadInsertionWithoutCaseDuplicatesAndACapacityOfNine)
{
    CRecentFileList list;
    list.Add("");
    EXPECT_EQ(list.Size(), 0u);
    for (int i = 1; i <= 10; ++i)
    {
        list.Add("/cfg/" + std::to_string(i) + ".xml");
    }
    ASSERT_EQ(list.Size(), CRecentFileList::kCapacity);
    EXPECT_EQ(list.Get(0), "/cfg/10.xml");
    EXPECT_EQ(list.Get(8), "/cfg/2.xml");
    EXPECT_EQ(list.Get(9), "");

    list.Add("/CFG/5.XML");
    EXPECT_EQ(list.Size(), 9u);
    EXPECT_EQ(list.Get(0), "/CFG/5.XML");
    EXPECT_EQ(std::count(list.Entries().begin(), list.Entries().end(), "/cfg/5.xml"), 0);

    list.MoveToHead(2); // the third entry
    EXPECT_EQ(list.Get(0), "/cfg/9.xml");
    EXPECT_EQ(list.Get(1), "/CFG/5.XML");
    EXPECT_EQ(list.Get(2), "/cfg/10.xml");
    list.Remove(0);
    EXPECT_EQ(list.Get(0), "/CFG/5.XML");
    list.Remove(42);
    EXPECT_EQ(list.Size(), 8u);

    list.Assign({"a", "", "b"});
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"a", "b"}));
}
