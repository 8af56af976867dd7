// Log text files (folder rules, opening modes, counted and stamped writes, line reading) and the
// logging settings' bounds.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/RecordingServices.h"
#include "recording/LogTextFile.h"
#include "tests/recording/FilesTestUtil.h"

using rectest::ReadWhole;
using rectest::TempFolder;
using rectest::WriteWhole;

namespace
{

// The lines ReadLine hands back for a file's bytes, each with its result.
std::vector<std::pair<std::string, bool>> ReadAllLines(const TempFolder& folder, const std::string& bytes)
{
    const std::string path = folder / "lines.txt";
    WriteWhole(path, bytes);
    CLogTextFile file;
    file.SetFullPath(path);
    EXPECT_TRUE(file.OpenRead());
    std::vector<std::pair<std::string, bool>> lines;
    std::string line;
    for (int guard = 0; guard < 100; ++guard)
    {
        const bool more = file.ReadLine(&line);
        lines.emplace_back(line, more);
        if (!more)
            break;
    }
    return lines;
}

} // namespace

TEST(LoggingSettings, MaxMsgAmountAbove4000FallsBackTo800)
{
    struct Case
    {
        std::uint32_t given;
        std::uint32_t kept;
    };
    const Case cases[] = {
        {4000, 4000}, {4001, 800}, {0, 0}, {1200, 1200}, {static_cast<std::uint32_t>(-5), 800}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given);
        GetLoggingSettings()->SetMaxMsgAmount(c.given);
        EXPECT_EQ(GetLoggingSettings()->GetMaxMsgAmount(), c.kept);
    }
    GetLoggingSettings()->SetMaxMsgAmount(800);
}

TEST(LogTextFile, DirectoryWithOrWithoutSeparatorGivesOnePath)
{
    TempFolder folder;
    const std::string directory = folder.Path().string();
    CLogTextFile plain;
    plain.SetDirectory(directory, false);
    plain.SetFileName("run.log");
    CLogTextFile slashed;
    slashed.SetDirectory(directory + "/", false);
    slashed.SetFileName("run.log");
    EXPECT_EQ(plain.GetFullPath(), directory + "/run.log");
    EXPECT_EQ(slashed.GetFullPath(), plain.GetFullPath());

    // A missing folder gives no path unless it is made; SetLogName appends ".log".
    CLogTextFile missing;
    missing.SetDirectory(folder / "session", false);
    missing.SetLogName("run");
    EXPECT_EQ(missing.GetFullPath(), "");
    EXPECT_FALSE(missing.OpenWrite(false));
    missing.SetDirectory(folder / "session", true);
    missing.SetLogName("run");
    EXPECT_EQ(missing.GetFullPath(), folder / "session/run.log");
    EXPECT_TRUE(missing.OpenWrite(false));
}

// Without a folder of its own a file goes to "logs" under the current directory, but only when that
// directory holds a "plugins" folder (the program's own folder).
TEST(LogTextFile, DefaultFolderIsLogsBesidePlugins)
{
    TempFolder folder;
    {
        rectest::WorkingDirectory cwd(folder.Path());
        CLogTextFile file;
        file.SetFileName("a.log");
        EXPECT_EQ(file.GetFullPath(), "");
        EXPECT_FALSE(file.OpenWrite(false));
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "logs"));
    }
    std::filesystem::create_directory(folder.Path() / "plugins");
    {
        rectest::WorkingDirectory cwd(folder.Path());
        CLogTextFile file;
        file.SetFileName("a.log");
        EXPECT_EQ(std::filesystem::path(file.GetFullPath()),
                  std::filesystem::current_path() / "logs" / "a.log");
        EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "logs"));
        EXPECT_TRUE(file.OpenWrite(false));
        EXPECT_TRUE(file.WriteBytes("x"));
    }
    EXPECT_EQ(ReadWhole(folder.Path() / "logs/a.log"), "x");
}

TEST(LogTextFile, ReadLineTakesEveryLineEnd)
{
    TempFolder folder;
    using Lines = std::vector<std::pair<std::string, bool>>;
    const std::string longLine(200, 'q');
    // A CR as the last byte of an 80-byte block, once followed by LF and once by a letter.
    const std::string crAtBlockEnd = std::string(79, 'x') + "\r\nnext\r";
    const std::string crAtBlockEndAlone = std::string(79, 'y') + "\rz";
    struct Case
    {
        const char* label;
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"mixed ends", "a\r\nb\nc\rd", {{"a", true}, {"b", true}, {"c", true}, {"d", false}}},
        {"LF CR is a line and an empty line",
         "a\n\rb\n",
         {{"a", true}, {"", true}, {"b", true}, {"", false}}},
        {"long line", longLine + "\r\nend", {{longLine, true}, {"end", false}}},
        {"CR LF across blocks", crAtBlockEnd, {{std::string(79, 'x'), true}, {"next", true}, {"", false}}},
        {"CR alone at block end", crAtBlockEndAlone, {{std::string(79, 'y'), true}, {"z", false}}},
        {"empty file", "", {{"", false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ReadAllLines(folder, c.bytes), c.lines);
    }
}

TEST(LogTextFile, AppendKeepsAndPlainWriteEmpties)
{
    TempFolder folder;
    const std::string path = folder / "x.log";
    WriteWhole(path, "old;");
    CLogTextFile file;
    file.SetFullPath(path);
    ASSERT_TRUE(file.OpenWrite(true));
    EXPECT_TRUE(file.WriteBytes("new;"));
    file.Close();
    EXPECT_EQ(ReadWhole(path), "old;new;");

    // A file that exists is never emptied by OpenWriteNew.
    EXPECT_FALSE(file.OpenWriteNew());
    EXPECT_EQ(ReadWhole(path), "old;new;");

    ASSERT_TRUE(file.OpenWrite(false));
    EXPECT_TRUE(file.WriteBytes("fresh"));
    file.Close();
    EXPECT_EQ(ReadWhole(path), "fresh");
    EXPECT_EQ(file.GetBytesWritten(), 9u);

    CLogTextFile created;
    created.SetFullPath(folder / "new.log");
    EXPECT_TRUE(created.OpenWriteNew());
    EXPECT_TRUE(created.WriteBytes("n"));
    created.Close();
    EXPECT_EQ(ReadWhole(folder / "new.log"), "n");
}

TEST(LogTextFile, StatesAndClosedFile)
{
    TempFolder folder;
    const std::string path = folder / "s.log";
    CLogTextFile file;
    file.SetFullPath(path);
    EXPECT_EQ(file.GetState(), CLogTextFile::State::New);
    EXPECT_FALSE(file.WriteStampedLine("never\r\n"));
    ASSERT_TRUE(file.OpenWrite(false));
    EXPECT_TRUE(file.WriteStampedLine("first\r\n"));
    // A second open fails and leaves the open file as it is.
    EXPECT_FALSE(file.OpenWrite(false));
    EXPECT_FALSE(file.OpenRead());
    EXPECT_TRUE(file.WriteBytes("more"));
    file.Close();
    EXPECT_EQ(file.GetState(), CLogTextFile::State::Closed);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.WriteStampedLine("late\r\n"));
    EXPECT_FALSE(file.WriteBytes("late"));
    EXPECT_FALSE(file.Seek(0, CLogTextFile::Origin::Begin));
    std::size_t count = 4;
    char buffer[4];
    EXPECT_FALSE(file.Read(buffer, &count));
    EXPECT_EQ(count, 4u);

    const std::string text = ReadWhole(path);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d> first\r\nmore)")))
        << text;

    // A closed file opens again (a period roll-over reuses the object).
    ASSERT_TRUE(file.OpenRead());
    ASSERT_TRUE(file.Seek(-4, CLogTextFile::Origin::End));
    count = sizeof buffer;
    EXPECT_TRUE(file.Read(buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "more");
}

// A full disk is reported, and the count holds only what was written.
TEST(LogTextFile, WriteFailureIsReported)
{
    if (!std::filesystem::is_character_file("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CLogTextFile file;
    file.SetFullPath("/dev/full");
    ASSERT_TRUE(file.OpenWrite(true));
    EXPECT_FALSE(file.WriteBytes("lost"));
    EXPECT_FALSE(file.WriteStampedLine("lost\r\n"));
    EXPECT_EQ(file.GetBytesWritten(), 0u);
}
