// The event console: line ends, the keep rule of the text window, lines from other threads, the cut of
// formatted lines, and the log file with its first and last lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "core/RecordingServices.h"
#include "messages/CoreHooks.h"
#include "recording/LogWriter.h"
#include "tests/recording/HungDisk.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/frame/OutputConsole.h"

using namespace std::chrono_literals;

namespace
{

class OutputConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("sarlo-console-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        console_ = std::make_unique<COutputConsole>();
        ASSERT_TRUE(console_->StartLog(folder_ / "logs"));
    }
    void TearDown() override
    {
        console_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::string Log() const
    {
        std::ifstream in(folder_ / "logs" / "eventconsole.log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The logged texts without their time stamps.
    std::vector<std::string> LoggedTexts() const
    {
        std::vector<std::string> texts;
        const std::string log = Log();
        std::size_t at = 0;
        while (at < log.size())
        {
            const std::size_t end = log.find("\r\n", at);
            const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
            const std::size_t stamp = line.find("> ");
            texts.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
            at = end == std::string::npos ? log.size() : end + 2;
        }
        return texts;
    }

    std::filesystem::path folder_;
    std::unique_ptr<COutputConsole> console_;
};

} // namespace

TEST_F(OutputConsoleTest, LineEndsAreAddedOnlyWhenMissingAndEmptyTextsDoNothing)
{
    struct Case
    {
        const char* written;
        std::size_t shownLength; // counted as written, CR LF as two
    };
    const Case cases[] = {{"abc", 5}, {"abc\n", 4}, {"abc\r", 4}, {"", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        const std::size_t before = console_->GetShownLength();
        console_->Write(c.written);
        EXPECT_EQ(console_->GetShownLength() - before, c.shownLength);
    }
    console_->WriteText(std::string_view("xyz", 0));
    // Each written text is logged once, stamped, with exactly its own line end.
    ASSERT_TRUE(uitest::WaitUntil([this] { return Log().ends_with("> abc\r"); }));
    const std::string log = Log();
    const std::size_t first = log.find("> abc\r\n");
    const std::size_t second = log.find("> abc\n", first + 1);
    const std::size_t third = log.find("> abc\r", second + 1);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_NE(third, std::string::npos);
    EXPECT_EQ(log.size(), third + 6);
    EXPECT_EQ(console_->GetShownText(), QStringLiteral("abc\nabc\nabc\n"));
}

TEST_F(OutputConsoleTest, KeepRuleShowsShorterLinesAndOnlyLogsLongerOnes)
{
    ASSERT_EQ(console_->GetTextLimit(), 30000u); // keep = 27,000
    const std::string shown(26999 - 2, 'a');     // with CR LF: 26,999
    const std::string tooLong(27000 - 2, 'b');   // with CR LF: 27,000
    console_->Write(tooLong);
    EXPECT_EQ(console_->GetShownLength(), 0u);
    console_->Write(shown);
    EXPECT_EQ(console_->GetShownLength(), 26999u);
    // The writer thread may have written only part of the last line: wait for all of it.
    ASSERT_TRUE(uitest::WaitUntil([this, &shown] { return Log().ends_with("> " + shown + "\r\n"); }));
    const auto texts = LoggedTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], tooLong);
    EXPECT_EQ(texts[2], shown);
}

TEST_F(OutputConsoleTest, FullWindowDropsWholeLinesFromTheTop)
{
    console_->SetTextLimit(100); // keep = 90
    for (int i = 0; i < 20; ++i)
    {
        console_->Write("line " + std::to_string(i + 10)); // 9 characters with CR LF
        EXPECT_LE(console_->GetShownLength(), 90u);
    }
    const QString text = console_->GetShownText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("line 20\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("line 29\n")));
    EXPECT_EQ(console_->GetShownLength(), 90u);
}

TEST_F(OutputConsoleTest, LinesFromAnotherThreadWaitForTheGuiThreadAndKeepTheirOrder)
{
    std::thread worker(
        [this]
        {
            for (int i = 0; i < 10; ++i)
            {
                console_->Write("worker " + std::to_string(i));
            }
        });
    worker.join();
    EXPECT_EQ(console_->GetShownLength(), 0u);
    console_->Write("gui first");
    ASSERT_TRUE(
        uitest::WaitUntil([this] { return console_->GetShownText().count(QLatin1Char('\n')) == 11; }));
    const QString text = console_->GetShownText();
    QString expected = QStringLiteral("gui first\n");
    for (int i = 0; i < 10; ++i)
    {
        expected += QStringLiteral("worker %1\n").arg(i);
    }
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(uitest::WaitUntil([this] { return LoggedTexts().size() == 12u; }));
}

TEST_F(OutputConsoleTest, FormattedLinesAreCutAndTheLogEndsWithTheFarewell)
{
    const std::string longText(COutputConsole::kFormatLimit + 50, 'x');
    console_->Print("%s", {longText});
    EXPECT_EQ(console_->GetShownLength(), COutputConsole::kFormatLimit + 2);
    console_.reset();
    const auto texts = LoggedTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "*** Logging Started ***");
    EXPECT_EQ(texts[1], std::string(COutputConsole::kFormatLimit, 'x'));
    EXPECT_EQ(texts[2], "*** Bye, bye ***");
    // A second start replaces the file.
    COutputConsole again;
    ASSERT_TRUE(again.StartLog(folder_ / "logs"));
    EXPECT_TRUE(uitest::WaitUntil([this] { return LoggedTexts().size() == 1u; }));
}

// Lines other threads queued before the end (a recording the exit could not finish says so from its
// finishing thread) still reach the log, ahead of the farewell.
TEST_F(OutputConsoleTest, TheGoneCallbackRunsBeforeTheFarewellAndQueuedLinesAreLoggedAboveIt)
{
    bool told = false;
    console_->SetGoneCallback([&] { told = true; });
    std::thread worker([this] { console_->Write("never shown"); });
    worker.join();
    console_.reset();
    EXPECT_TRUE(told);
    QCoreApplication::processEvents();
    const auto texts = LoggedTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "never shown");
    EXPECT_EQ(texts[2], "*** Bye, bye ***");
}

// Other threads write far more than the GUI thread drains: no more than kMaxWaitingLines wait; the
// drain shows and logs how many older lines went, then the newest ones in order.
TEST_F(OutputConsoleTest, AFloodFromOtherThreadsKeepsTheNewestLinesAndCountsTheRest)
{
    constexpr int kLines = 5000;
    constexpr int kKept = static_cast<int>(COutputConsole::kMaxWaitingLines);
    std::thread worker(
        [this]
        {
            for (int i = 0; i < kLines; ++i)
            {
                console_->Write("flood " + std::to_string(i));
            }
        });
    worker.join();
    // The log's writer thread writes the drain's block after the window has shown it.
    ASSERT_TRUE(uitest::WaitUntil([this] { return LoggedTexts().size() >= static_cast<std::size_t>(2 + kKept); }));
    const auto texts = LoggedTexts();
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(2 + kKept));
    EXPECT_EQ(texts[1], "*** 4000 older line(s) skipped ***");
    EXPECT_EQ(texts[2], "flood 4000");
    EXPECT_EQ(texts.back(), "flood 4999");
    const QString shown = console_->GetShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("*** 4000 older line(s) skipped ***\nflood 4000\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("flood 4999\n")));
}

// Lines that come in one drain are shown as if one after another: of more than the window keeps,
// the newest whole lines that fit stay; one too long for the window is only logged.
TEST_F(OutputConsoleTest, ADrainOfMoreThanTheWindowKeepsShowsTheNewestLinesThatFit)
{
    console_->SetTextLimit(100); // keeps 90
    console_->Write("on screen before");
    std::thread worker(
        [this]
        {
            for (int i = 0; i < 30; ++i)
            {
                console_->Write("line " + std::to_string(i)); // 8 or 9 characters with CR LF
            }
            console_->Write(std::string(95, 'L'));
        });
    worker.join();
    ASSERT_TRUE(uitest::WaitUntil([this] { return LoggedTexts().size() == 33; }));
    // Worked by hand: "line 20" to "line 29" are 10 lines of 9 characters, 90 in all.
    QString expected;
    for (int i = 20; i < 30; ++i)
    {
        expected += QStringLiteral("line %1\n").arg(i);
    }
    EXPECT_EQ(console_->GetShownText(), expected);
    EXPECT_EQ(console_->GetShownLength(), 90u);
    EXPECT_EQ(LoggedTexts().back(), std::string(95, 'L'));
}

// Hands the lines the program says about itself to a console, as the core does.
class CPrintInto : public hooks::ILinePrinter
{
public:
    explicit CPrintInto(COutputConsole& console) : console_(console) { hooks::SetLinePrinter(this); }
    ~CPrintInto() override { hooks::SetLinePrinter(nullptr); }
    CPrintInto(const CPrintInto&) = delete;
    CPrintInto& operator=(const CPrintInto&) = delete;
    void PrintLine(std::string_view line) override { console_.Write(line); }

private:
    COutputConsole& console_;
};

// A log that stops being written (its folder removed, a full disk) says so once in the window.
TEST_F(OutputConsoleTest, ALogThatCannotBeWrittenSaysSoOnceInTheWindow)
{
    const auto count = [](const QString& text, const QString& what) { return text.count(what); };
    const std::filesystem::path logs = folder_ / "logs";
    {
        const CPrintInto printer(*console_);
        console_->Write("written");
        ASSERT_TRUE(uitest::WaitUntil([this] { return LoggedTexts().size() == 2u; }));
        std::filesystem::remove_all(logs);
        console_->Write("after the folder went");
        const QString removed = QString::fromStdString("Console log " + (logs / "eventconsole.log").string() +
                                                       " stopped: the file was removed.");
        ASSERT_TRUE(uitest::WaitUntil([&] { return count(console_->GetShownText(), removed) > 0; }));
        console_->Write("and again");
        QCoreApplication::processEvents();
        EXPECT_EQ(count(console_->GetShownText(), removed), 1) << console_->GetShownText().toStdString();
        EXPECT_TRUE(console_->GetShownText().endsWith(QStringLiteral("and again\n")));
    }

    if (!std::filesystem::exists("/dev/full"))
    {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::filesystem::path full = folder_ / "full";
    std::filesystem::create_directories(full);
    std::filesystem::create_symlink("/dev/full", full / "eventconsole.log");
    COutputConsole onFullDisk;
    const CPrintInto printer(onFullDisk);
    // The file opens; its first write fails.
    EXPECT_TRUE(onFullDisk.StartLog(full));
    onFullDisk.Write("one");
    const QString failed = QString::fromStdString("Console log " + (full / "eventconsole.log").string() +
                                                  " stopped: the file could not be written.");
    ASSERT_TRUE(uitest::WaitUntil([&] { return count(onFullDisk.GetShownText(), failed) > 0; }));
    onFullDisk.Write("two");
    QCoreApplication::processEvents();
    EXPECT_EQ(count(onFullDisk.GetShownText(), failed), 1) << onFullDisk.GetShownText().toStdString();
}

// The log's folder on a disk that stops answering at the start: the window never waits for the file
// to be made, and the lines shown meanwhile reach the log once the disk answers. A file that cannot be
// made says why in the window.
TEST_F(OutputConsoleTest, TheLogIsMadeOffTheWindowAndAFileThatCannotBeMadeSaysWhy)
{
    const std::filesystem::path hung = folder_ / "hung-logs";
    {
        rectest::CHungDisk disk(hung.string());
        disk.Hang();
        rectest::CAnswerLater answer(disk);
        COutputConsole console;
        ASSERT_TRUE(console.StartLog(hung));
        console.Write("while the disk hangs");
        EXPECT_TRUE(console.GetShownText().endsWith(QStringLiteral("while the disk hangs\n")));
        ASSERT_TRUE(uitest::WaitUntil([&] { return disk.OpensWaiting() == 1 || answer.Fired(); }));
        EXPECT_FALSE(answer.Fired()) << "the window waited for the file to be made";
        disk.Answer();
    }
    std::ifstream in(hung / "eventconsole.log", std::ios::binary);
    std::ostringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("> *** Logging Started ***\r\n"), std::string::npos) << log.str();
    EXPECT_LT(log.str().find("*** Logging Started ***"), log.str().find("> while the disk hangs\r\n")) << log.str();
    EXPECT_TRUE(log.str().ends_with("> *** Bye, bye ***\r\n")) << log.str();

    // A folder where the file should be.
    const std::filesystem::path taken = folder_ / "taken";
    std::filesystem::create_directories(taken / "eventconsole.log");
    COutputConsole console;
    const CPrintInto printer(console);
    EXPECT_TRUE(console.StartLog(taken));
    const QString said = QString::fromStdString("Console log " + (taken / "eventconsole.log").string() +
                                                " could not be made (Is a directory); this console is not logged.");
    ASSERT_TRUE(uitest::WaitUntil([&] { return console.GetShownText().contains(said); }))
        << console.GetShownText().toStdString();
}

// The logs folder on a disk that stops answering: the GUI thread never waits for it beyond the
// stalled-disk wait, the lines beyond the bound are counted and said once when the disk answers, and
// the console's end writes every line kept, the farewell last.
TEST_F(OutputConsoleTest, AHungDiskNeverHoldsTheWindowAndTheLinesItCouldNotKeepAreSaidOnce)
{
    rectest::CHungDisk disk("eventconsole");
    auto printer = std::make_unique<CPrintInto>(*console_);
    ASSERT_TRUE(uitest::WaitUntil([this] { return LoggedTexts().size() == 1u; }));
    disk.Hang();
    console_->Write("line 0");
    ASSERT_TRUE(uitest::WaitUntil([&] { return disk.Waiting() == 1; }));
    constexpr int kLines = 5000;
    auto worst = std::chrono::steady_clock::duration::zero();
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= kLines; ++n)
    {
        const auto before = std::chrono::steady_clock::now();
        console_->Write("line " + std::to_string(n));
        worst = std::max(worst, std::chrono::steady_clock::now() - before);
    }
    // One wait for room when the queue fills, none while the stall is known (margins for a loaded
    // machine: a window that waited for the disk would stay here for good).
    EXPECT_LT(worst, kStalledDiskWait + 900ms);
    // Showing 5000 lines takes seconds in a sanitized build on a loaded machine; a window that waited
    // even a few milliseconds a line for the disk would take far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kStalledDiskWait + 10s);
    EXPECT_TRUE(console_->GetShownText().endsWith(QStringLiteral("line 5000\n")));

    disk.Answer();
    const std::string said = "Console log eventconsole.log could not keep ";
    ASSERT_TRUE(uitest::WaitUntil(
        [&]
        {
            const auto texts = LoggedTexts();
            return !texts.empty() && texts.back().starts_with(said);
        }));
    printer.reset();
    console_.reset();
    const auto texts = LoggedTexts();
    // The first line; the line in the hung write and the queue filled one past its bound (by the line
    // that found it full); the line said once; the farewell.
    constexpr int kKept = static_cast<int>(CVXMsgLogWriter::kMaxQueuedMessages) + 2;
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kKept + 3));
    for (int n = 0; n < kKept; ++n)
    {
        ASSERT_EQ(texts[static_cast<std::size_t>(n) + 1], "line " + std::to_string(n));
    }
    EXPECT_EQ(texts[kKept + 1],
              said + std::to_string(kLines + 1 - kKept) + " lines: the disk did not take them in time.");
    EXPECT_EQ(texts.back(), "*** Bye, bye ***");
}

// The console ends while the disk hangs: its end waits only so long. A stall that ends during that
// wait still gets its line before the farewell; a disk that answers later finds the farewell last.
TEST_F(OutputConsoleTest, ItsEndWaitsForAHungDiskOnlySoLongAndTheFarewellStaysLast)
{
    const auto flood = [this](rectest::CHungDisk& disk)
    {
        // The log is made (its first line written) before the disk stops answering.
        ASSERT_TRUE(uitest::WaitUntil([this] { return LoggedTexts().size() == 1u; }));
        disk.Hang();
        console_->Write("line 0");
        ASSERT_TRUE(uitest::WaitUntil([&] { return disk.Waiting() == 1; }));
        for (int n = 1; n <= 3000; ++n)
        {
            console_->Write("line " + std::to_string(n));
        }
    };
    {
        rectest::CHungDisk disk("eventconsole");
        flood(disk);
        // The disk answers half a second into the end.
        std::thread answer(
            [&disk]
            {
                std::this_thread::sleep_for(500ms);
                disk.Answer();
            });
        const auto start = std::chrono::steady_clock::now();
        console_.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHungWriterWait);
        answer.join();
        const auto texts = LoggedTexts();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts.back(), "*** Bye, bye ***");
        EXPECT_EQ(texts[texts.size() - 2],
                  "Console log eventconsole.log could not keep " +
                      std::to_string(3000 + 1 - CVXMsgLogWriter::kMaxQueuedMessages - 2) +
                      " lines: the disk did not take them in time.");
    }
    {
        console_ = std::make_unique<COutputConsole>();
        ASSERT_TRUE(console_->StartLog(folder_ / "logs"));
        rectest::CHungDisk disk("eventconsole");
        flood(disk);
        // The disk does not answer: a stall wait and a short stop, not more.
        const auto start = std::chrono::steady_clock::now();
        console_.reset();
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_GE(spent, kHungWriterWait);
        EXPECT_LT(spent, kHungWriterWait + kStalledDiskWait + 2s);
        // Once it answers, everything kept is written, the farewell last.
        disk.Answer();
        ASSERT_TRUE(uitest::WaitUntil([] { return FinishStoppedRecordings() == 0; }));
        const auto texts = LoggedTexts();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[1], "line 0");
        EXPECT_EQ(texts.back(), "*** Bye, bye ***");
    }
}
