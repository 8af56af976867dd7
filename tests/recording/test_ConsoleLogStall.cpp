// A console log on a disk that stops answering: the thread that logs waits at most the stalled-disk
// wait once, the lines beyond the queue's bound are counted and said once when the disk answers, and
// every line kept is written, in order, with nothing lost after the stall.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <unistd.h>

#include "core/RecordingServices.h"
#include "recording/LogWriter.h"
#include "tests/recording/HungDisk.h"
#include "tests/recording/RecordingTestUtil.h"

using namespace std::chrono_literals;

namespace
{

template <class Condition> bool WaitUntil(Condition condition)
{
    // Generous: only a hang reaches it.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string Numbered(int n)
{
    return "line " + std::to_string(n) + "\r\n";
}

} // namespace

TEST(ConsoleLogStall, AHungDiskHoldsTheLoggingThreadOnceAndTheLinesBeyondTheBoundAreSaidOnce)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sarlo-console-stall-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "hung-console.log";
    rectest::LineCapture capture;
    {
        rectest::CHungDisk disk("hung-console");
        CVXMsgLogWriter writer(LT_ASCII, -1, nullptr, nullptr);
        ASSERT_TRUE(writer.OpenConsoleLog(path.string()));
        disk.Hang();
        writer.WriteText(Numbered(0), 1);
        // The writer thread hangs in the write of the first line.
        ASSERT_TRUE(WaitUntil([&] { return disk.Waiting() == 1; }));

        // A thread that may not wait for the disk (the GUI thread, a serial reader).
        constexpr int kLines = 6000;
        auto worst = std::chrono::steady_clock::duration::zero();
        const auto start = std::chrono::steady_clock::now();
        for (int n = 1; n <= kLines; ++n)
        {
            const auto before = std::chrono::steady_clock::now();
            writer.WriteText(Numbered(n), 1);
            worst = std::max(worst, std::chrono::steady_clock::now() - before);
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        // One wait for room when the queue fills; none once the stall is known. The margins are for a
        // loaded machine; a thread that waited for the disk would stay here for good.
        EXPECT_GE(worst, kStalledDiskWait);
        EXPECT_LT(worst, kStalledDiskWait + 900ms);
        EXPECT_LT(spent, kStalledDiskWait + 2s);
        EXPECT_EQ(disk.Waiting(), 1);
        // Nothing is said while the stall lasts.
        EXPECT_TRUE(capture.Take().empty());

        disk.Answer();
        // The stall is over once the writer has drained the queue and said what it left out; a line
        // written before that still belongs to the stall.
        ASSERT_TRUE(WaitUntil(
            [&] { return writer.GetRoom()->GetMessages() == 0 && !writer.GetRoom()->IsStalled(); }));
        // After the stall a line is kept again.
        writer.WriteText("after\r\n", 1);
        ASSERT_TRUE(writer.Stop());
        // Kept: the line in the hung write, and the queue filled one past its bound (by the line that
        // found it full); the rest was left out.
        constexpr int kept = static_cast<int>(CVXMsgLogWriter::kMaxQueuedMessages) + 2;
        const std::vector<std::string> lines = rectest::SplitLines(rectest::ReadFile(path.string()));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kept + 1));
        for (int n = 0; n < kept; ++n)
        {
            ASSERT_EQ(lines[static_cast<std::size_t>(n)], "line " + std::to_string(n));
        }
        EXPECT_EQ(lines.back(), "after");
        const std::vector<std::string> said = capture.Take();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "Console log hung-console.log could not keep " +
                               std::to_string(kLines + 1 - kept) +
                               " lines: the disk did not take them in time.");
    }
    std::filesystem::remove_all(folder);
}

// A console log whose disk still hangs when it ends is kept aside like a recording, and the exit names
// it as a console log, not as a recording.
TEST(ConsoleLogStall, ALogEndedOnAHungDiskIsNamedAsAnIncompleteConsoleLog)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sarlo-console-end-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "hung-end.log";
    rectest::LineCapture capture;
    {
        rectest::CHungDisk disk("hung-end");
        auto* writer = new CVXMsgLogWriter(LT_ASCII, -1, nullptr, nullptr);
        ASSERT_TRUE(writer->OpenConsoleLog(path.string()));
        disk.Hang();
        writer->WriteText(Numbered(0), 1);
        ASSERT_TRUE(WaitUntil([&] { return disk.Waiting() == 1; }));
        const bool ended = writer->EndConsoleLog("bye\r\n");
        EXPECT_FALSE(ended);
        DeleteStoppedWriter(writer, ended);
        EXPECT_EQ(IncompleteRecordingFiles(true), std::vector<std::string>{path.string()});
        EXPECT_TRUE(IncompleteRecordingFiles(false).empty());
        disk.Answer();
        EXPECT_TRUE(WaitUntil([] { return FinishStoppedRecordings() == 0; }));
        EXPECT_TRUE(IncompleteRecordingFiles(true).empty());
        const std::vector<std::string> lines = rectest::SplitLines(rectest::ReadFile(path.string()));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "line 0");
    }
    std::filesystem::remove_all(folder);
}
