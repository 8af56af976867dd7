// Names from outside (receiver names, log names) made safe as file names; console log names per owner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/FileNames.h"

TEST(FileNames, NamesFromOutsideStayInsideTheirFolder)
{
    struct Case
    {
        const char* name;
        const char* safe;
    };
    for (const Case& c : {Case{"NMEA 1", "NMEA 1"}, Case{"../../etc/passwd", ".._.._etc_passwd"},
                          Case{"..", "_"}, Case{".", "_"}, Case{"a\\b:c", "a_b_c"},
                          Case{"tab\there", "tab_here"}, Case{"", ""}, Case{"x.log", "x.log"}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileName(c.name), c.safe);
    }
}

// A console log file stays with the first owner that claimed it in its folder; others get numbered
// names that no later name, owner or folder spelling takes from them.
TEST(FileNames, ConsoleLogNamesBelongToOneOwnerEach)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sarlo-claims-" + std::to_string(::getpid()));
    const std::filesystem::path other = folder / "other";
    const std::string event(kEventConsoleLogOwner);
    const std::string first = MessageConsoleLogOwner(1);
    const std::string second = MessageConsoleLogOwner(2);
    const std::string third = MessageConsoleLogOwner(3);
    struct Case
    {
        std::filesystem::path folder;
        std::string owner;
        const char* base;
        const char* name;
    };
    const Case cases[] = {
        {folder, event, "eventconsole", "eventconsole.log"},
        {folder, first, "eventconsole", "eventconsole (2).log"}, // a receiver named like the event log
        {folder, second, "TBPMSG_DEBUG_TRACE", "TBPMSG_DEBUG_TRACE.log"},
        {folder, third, "TBPMSG_DEBUG_TRACE", "TBPMSG_DEBUG_TRACE (2).log"},
        {folder, first, "TBPMSG_DEBUG_TRACE (2)", "TBPMSG_DEBUG_TRACE (2) (2).log"},
        {folder / "." / "", third, "TBPMSG_DEBUG_TRACE", "TBPMSG_DEBUG_TRACE (2).log"}, // its own again
        {folder, second, "TBPMSG_DEBUG_TRACE", "TBPMSG_DEBUG_TRACE.log"},
        {folder, first, "eventconsole", "eventconsole (2).log"},
        {folder, event, "eventconsole", "eventconsole.log"},
        {other, third, "eventconsole", "eventconsole.log"}, // another folder, another file
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.owner + " " + c.base);
        EXPECT_EQ(ClaimConsoleLogName(c.folder, c.owner, c.base, ".log"), c.name);
    }
}

TEST(FileNames, LongNamesAreCutAtACharacterBoundary)
{
    const std::string han = "\xE6\xBC\xA2";        // 3 bytes
    const std::string face = "\xF0\x9F\x98\x80"; // 4 bytes
    struct Case
    {
        std::string text;
        std::size_t maxBytes;
        std::string cut;
    };
    for (const Case& c : {Case{"abcdef", 4, "abcd"}, Case{"abc", 3, "abc"}, Case{"abc", 10, "abc"},
                          Case{"a" + han + han, 6, "a" + han}, Case{"a" + han + han, 7, "a" + han + han},
                          Case{"a" + han + han, 3, "a"}, Case{face + "x", 3, ""}, Case{face + "x", 4, face},
                          Case{han, 0, ""}})
    {
        SCOPED_TRACE(c.text + " " + std::to_string(c.maxBytes));
        EXPECT_EQ(CutToBytes(c.text, c.maxBytes), c.cut);
    }
    // The name part leaves room for the rest of the name.
    std::string seventy;
    for (int i = 0; i < 70; ++i)
    {
        seventy += han;
    }
    EXPECT_EQ(FitNamePart(seventy, 50).size(), 204u); // 68 characters: 204 + 50 <= 255
    EXPECT_EQ(FitNamePart("short", 50), "short");
    EXPECT_EQ(FitNamePart("x", 300), "");
}
