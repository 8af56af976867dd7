// Names from outside (receiver names, log names) made safe as file names; console log names per owner.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A second program started in the same folder passes over the log files the first one holds, and
// leaves them as they are; a name too long for the file system is cut to fit with its number.
TEST(FileNames, ConsoleLogNamesOfAnotherRunningProgramAreLeftAlone)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sarlo-instances-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::string owner(kEventConsoleLogOwner);
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The first program: claims the event log, writes into it and runs until told to end.
        ::close(toChild[1]);
        const std::string name = ClaimConsoleLogName(folder, owner, "eventconsole", ".log");
        std::FILE* file = std::fopen((folder / name).c_str(), "wb");
        const bool written =
            file != nullptr && std::fputs("first program\r\n", file) >= 0 && std::fclose(file) == 0;
        const char answer = name == "eventconsole.log" && written ? 'y' : 'n';
        char ignored = 0;
        const bool told = ::write(toParent[1], &answer, 1) == 1 && ::read(toChild[0], &ignored, 1) >= 0;
        ::_exit(told ? 0 : 1);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    char answer = 0;
    ASSERT_EQ(::read(toParent[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');

    EXPECT_EQ(ClaimConsoleLogName(folder, owner, "eventconsole", ".log"), "eventconsole (2).log");
    std::ifstream first(folder / "eventconsole.log", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "first program\r\n");

    const std::string longName(300, 'r');
    const std::string cut = ClaimConsoleLogName(folder, MessageConsoleLogOwner(1), longName, ".log");
    EXPECT_EQ(cut, std::string(kMaxFileNameBytes - 4, 'r') + ".log");
    EXPECT_EQ(ClaimConsoleLogName(folder, MessageConsoleLogOwner(2), longName, ".log"),
              std::string(kMaxFileNameBytes - 8, 'r') + " (2).log");
    EXPECT_TRUE(std::filesystem::exists(folder / cut));

    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(toParent[0]);
    std::filesystem::remove_all(folder);
}

TEST(FileNames, LongNamesAreCutAtACharacterBoundary)
{
    const std::string han = "\xE6\xBC\xA2";      // 3 bytes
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
