// Whole-file replacement and the clean-up of the temporary files a cut-off save left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/ReplaceFile.h"

namespace
{

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The id of a process that has ended.
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

// A save that a process could not finish (killed between writing its temporary file and renaming
// it) leaves "<name>.<pid>.<n>.tmp": the next start removes exactly those of ended processes, and
// nothing else in the folder.
TEST(ReplaceFile, StaleTemporariesOfEndedProcessesAreRemovedAndNothingElse)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sarlo-replace-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / "defaults.xml";
    ASSERT_TRUE(platform::ReplaceFileContents(target.string(), "old"));
    const std::string dead = std::to_string(EndedProcess());
    const std::string self = std::to_string(::getpid());
    const std::string stale = "defaults.xml." + dead + ".0.tmp";
    const std::set<std::string> kept = {
        "defaults.xml",
        "defaults.xml." + self + ".3.tmp", // this process may be saving
        "defaults.xml.1.0.tmp",            // a running process
        "other.xml." + dead + ".0.tmp",    // another file's
        "defaults.xml." + dead + ".x.tmp", // not the pattern
        "defaults.xml." + dead + ".0.tmp.bak",
        "defaults.xml." + dead + ".0",
        "xdefaults.xml." + dead + ".0.tmp",
    };
    for (const std::string& name : kept)
    {
        if (name != "defaults.xml")
        {
            std::ofstream(folder / name) << "x";
        }
    }
    std::ofstream(folder / stale) << "half";
    // Only regular files: a folder or a link of that name stays.
    std::filesystem::create_directory(folder / ("defaults.xml." + dead + ".1.tmp"));
    std::filesystem::create_symlink(target, folder / ("defaults.xml." + dead + ".2.tmp"));

    EXPECT_EQ(platform::RemoveStaleReplacements(target.string()), 1);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        left.insert(entry.path().filename().string());
    }
    std::set<std::string> expected = kept;
    expected.insert("defaults.xml." + dead + ".1.tmp");
    expected.insert("defaults.xml." + dead + ".2.tmp");
    EXPECT_EQ(left, expected);
    EXPECT_EQ(Read(target), "old");

    // A replacement writes the whole new text and leaves no temporary file of its own.
    ASSERT_TRUE(platform::ReplaceFileContents(target.string(), "new"));
    EXPECT_EQ(Read(target), "new");
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, expected.size());
    std::filesystem::remove_all(folder);
}

// A named pipe stays a pipe: with nobody reading it the write fails at once instead of waiting for a
// reader for ever (the child that tries is ended by an alarm if it waits), and nothing is left beside
// it.
TEST(ReplaceFile, APipeThatNobodyReadsFailsAtOnce)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sarlo-replace-pipe-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path pipe = folder / "defaults.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::alarm(10);
        ::_exit(platform::ReplaceFileContents(pipe.string(), "<x/>") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}
