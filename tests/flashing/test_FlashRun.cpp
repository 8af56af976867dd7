// The flashing runner and what it shares with the dialog: the library's arguments by board, the rate
// limit, text formatting, the line protocol, the image-path rule, the busy probe, and whole runs of the
// runner against the scripted fake library.
#include "flashing/FlashRun.h"

#include <gtest/gtest.h>

#include "tests/flashing/FlashTestUtil.h"
#include "platform/SerialPorts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable. RunScript passes it to posix_spawn so
// that the runner starts with the same environment as the test process.
extern char** environ;

namespace
{

namespace fs = std::filesystem;
using flashing::LineKind;

// Owns one temporary folder for as long as the object lives. Keep it as a local: the folder and
// its contents go when the scope ends, so paths taken from it must not be used afterwards.
struct ScratchFolder
{
    fs::path path;
    ScratchFolder()
    {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/sarlo-flash-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~ScratchFolder()
    {
        // The error_code overload reports a failed removal without throwing. An exception leaving
        // a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The arguments typed from the library's argument table and UART block, per board; the text of
// UART word 4 is shown as "(none)" or its characters.
TEST(FlashArguments, EachBoardGetsItsValues)
{
    struct Case
    {
        int board;
        std::vector<std::int32_t> head; // boardCode, arg3, arg4 .. arg11
        std::vector<std::int32_t> uart; // words 0-3, 5-7
        bool baudText;
        std::int32_t hosted;
    };
    // Boards 1 and 2 differ in the hosted value alone, so a mix-up between them shows nowhere
    // else. Board 0 differs from both in boardCode, arg3, arg7, UART words 0 and 6, and in having
    // no baud text.
    const Case cases[] = {
        {0, {4, 3, 15, 0, 1024, 0x300000, -1, -1, -1, 0}, {85, 1, 7, 0, 0, 32735, 115200}, false, 0},
        {1, {5, 0, 15, 0, 1024, -1, -1, -1, -1, 0}, {-1, 1, 7, 0, 0, 19200, 115200}, true, 0},
        {2, {5, 0, 15, 0, 1024, -1, -1, -1, -1, 0}, {-1, 1, 7, 0, 0, 19200, 115200}, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.board);
        const auto a = flashing::MakeProgramArguments(c.board, "/fw/x.bin", 7, "/dev/ttyUSB7");
        EXPECT_EQ(a.image, "/fw/x.bin");
        EXPECT_EQ((std::vector<std::int32_t>{a.boardCode, a.arg3, a.arg4, a.arg5, a.arg6, a.arg7, a.arg8, a.arg9,
                                             a.arg10, a.arg11}),
                  c.head);
        // Index 4 is left out because that word carries a text, not a number; the uartBaudText
        // check below covers it.
        EXPECT_EQ((std::vector<std::int32_t>{a.uart[0], a.uart[1], a.uart[2], a.uart[3], a.uart[5], a.uart[6],
                                             a.uart[7]}),
                  c.uart);
        EXPECT_EQ(a.uartBaudText, c.baudText);
        EXPECT_EQ((std::vector<std::int32_t>{a.arg20, a.arg21, a.arg22, a.arg23, a.hosted, a.arg25}),
                  (std::vector<std::int32_t>{0, 0, 0, 0, c.hosted, -1}));
        EXPECT_EQ(a.portPath, "/dev/ttyUSB7");
    }
}

// Times are in milliseconds. A print opens a window of 1000 ms in which further calls are dropped:
// after a print at 5000, a call at 5999 is dropped and one at 6000 gets through. What that later
// call yields depends on how many were dropped, eight giving the device line here and two giving
// an ordinary print.
TEST(FlashRateLimit, ChatterWithinASecondGivesTheDeviceLineAfterIt)
{
    using A = flashing::CRateLimiter::Action;
    struct Step
    {
        std::int64_t at;
        A expected;
    };
    // Nine calls within a second of a print: the next call after the second gives the device line,
    // and the call after that prints again (the last print time stayed).
    std::vector<Step> chatty = {{5000, A::Print}};
    for (int i = 1; i <= 8; ++i)
        chatty.push_back({5000 + 100 * i, A::Drop});
    chatty.push_back({6000, A::DeviceLine});
    // The device line at 6000 does not count as a print, so the window still runs from 5000 and
    // this call is already outside it. It prints and opens a new window, which is why 6500 is
    // dropped.
    chatty.push_back({6001, A::Print});
    chatty.push_back({6500, A::Drop});
    // Fewer calls: the latest text itself.
    std::vector<Step> calm = {{5000, A::Print}, {5100, A::Drop}, {5999, A::Drop}, {6000, A::Print},
                              {6999, A::Drop}};
    for (const auto& steps : {chatty, calm})
    {
        // The limiter remembers the last print and the calls since then, so each sequence needs a
        // fresh one.
        flashing::CRateLimiter limiter;
        for (const Step& s : steps)
            EXPECT_EQ(limiter.Offer(s.at), s.expected) << "at " << s.at;
    }
}

// FormatText takes a va_list, so this wrapper lets the tests call it with plain arguments. The
// result is stored before va_end because the list must stay open while FormatText reads it.
std::string Format(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = flashing::FormatText(format, args);
    va_end(args);
    return text;
}

TEST(FlashText, LineFeedsLeaveTheFormatAndLongTextsStayWhole)
{
    // Only the line feed is taken out. The carriage return before it stays, so the text ends in
    // "10\r".
    EXPECT_EQ(Format("block %d of %d\r\n", 3, 10), "block 3 of 10\r");
    EXPECT_EQ(Format("\n%s\n", "a\nb"), "a\nb"); // only the format loses its line feeds
    // Far longer than a typical fixed formatting buffer, so a cut at some buffer size would show
    // in the comparison.
    const std::string longWord(5000, 'x');
    EXPECT_EQ(Format("%s!", longWord.c_str()), longWord + "!");
    EXPECT_EQ(Format(nullptr), "");
}

// The line feed ends a record in the protocol, so one inside a payload has to be escaped, and so
// does the escape character itself. The awkward text mixes both with a carriage return, a tab and
// a percent sign.
TEST(FlashLines, EveryKindAndAwkwardTextRoundTrips)
{
    const std::string awkward = "a\\b\nc\rd\te %s";
    for (LineKind kind : {LineKind::Text, LineKind::Size, LineKind::Offset, LineKind::Result, LineKind::LoadFailed,
                          LineKind::MissingExport})
    {
        const std::string line = flashing::EncodeLine(kind, awkward);
        ASSERT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1); // one line
        LineKind back{};
        std::string payload;
        // DecodeLine expects the line without its final line feed, just as the read loop in
        // RunScript passes it.
        ASSERT_TRUE(flashing::DecodeLine(std::string_view(line).substr(0, line.size() - 1), back, payload));
        EXPECT_EQ(back, kind);
        EXPECT_EQ(payload, awkward);
    }
    // A question travels as one payload holding text and caption with a tab between them. Both
    // parts contain a tab of their own here, so the split works only if JoinQuestion marks those
    // differently from the separator.
    const std::string ask = flashing::EncodeLine(LineKind::Ask, flashing::JoinQuestion("Go\ton?", "Cap\tion"));
    LineKind kind{};
    std::string payload;
    ASSERT_TRUE(flashing::DecodeLine(std::string_view(ask).substr(0, ask.size() - 1), kind, payload));
    std::string text;
    std::string caption;
    flashing::SplitQuestion(payload, text, caption);
    EXPECT_EQ(text, "Go\ton?");
    EXPECT_EQ(caption, "Cap\tion");
    EXPECT_FALSE(flashing::DecodeLine("bogus 1", kind, payload));
}

// The dot must come after the last separator and be followed by exactly three characters. In
// "/home/u.dir/fw" the only dot belongs to a folder, so the path does not count as a file.
TEST(FlashImagePath, AFileNeedsASeparatorAndAThreeLetterExtension)
{
    struct Case
    {
        const char* path;
        bool file;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/home/u/fw/Sarlo.bin", true, "/home/u/fw", "Sarlo.bin"},
        {"/home/u/fw/image.fsh", true, "/home/u/fw", "image.fsh"},
        {"/home/u/fw", false, "", ""},          // a folder
        {"/home/u/fw/Sarlo", false, "", ""},    // no extension
        {"/home/u/fw/a.bins", false, "", ""},   // four letters
        {"/home/u/fw/a.bi", false, "", ""},     // two letters
        {"Sarlo.bin", false, "", ""},           // no separator
        {"/home/u.dir/fw", false, "", ""},      // the dot is in a folder
        {"", false, "", ""},
    };
    for (const Case& c : cases)
    {
        std::string folder;
        std::string file;
        EXPECT_EQ(flashing::SplitFirmwarePath(c.path, &folder, &file), c.file) << c.path;
        // The two outputs are compared only for accepted paths; what they hold after a refusal is
        // left open here.
        if (c.file)
        {
            EXPECT_EQ(folder, c.folder);
            EXPECT_EQ(file, c.name);
        }
    }
}

// The probe the firmware dialog makes of the chosen port, against a lock another process holds.
TEST(FlashPortProbe, APortLockedByAnotherProcessIsBusy)
{
    using platform::CheckSerialPort;
    using platform::SerialPortState;
    // Declared before the lock holder, so it is destroyed after it and the folder still exists
    // while the lock is being given up.
    ScratchFolder scratch;
    const fs::path free = scratch.path / "ttyUSB0";
    const fs::path held = scratch.path / "ttyUSB1";
    // Ordinary files take the place of serial devices. The temporary stream closes at the end of
    // the statement, so the file is complete before it is locked or probed.
    std::ofstream(free).put('\0');
    std::ofstream(held).put('\0');
    flashtest::CLockHolder holder(held);
    EXPECT_EQ(CheckSerialPort(free.string()).state, SerialPortState::Free);
    EXPECT_EQ(CheckSerialPort(held.string()).state, SerialPortState::Busy);
    // A path that does not exist has to be told apart from a port in use.
    EXPECT_EQ(CheckSerialPort((scratch.path / "ttyUSB9").string()).state, SerialPortState::Broken);
    holder.Release();
    // The same path turns free once the lock is gone, which shows that Busy came from the lock and
    // not from the file itself.
    EXPECT_EQ(CheckSerialPort(held.string()).state, SerialPortState::Free);
}

// What one run produced: the decoded lines in order of arrival, and the exit code, or -1 if the
// process did not exit normally.
struct RunOutput
{
    std::vector<std::pair<LineKind, std::string>> lines;
    int status = -1;
};

// Runs the runner on a script with the fake library of a variant, answering every question with
// answer.
RunOutput RunScript(const std::string& variant, const std::string& script, int board, const std::string& answer = "1",
              const fs::path& library = {})
{
    ScratchFolder scratch;
    const fs::path image = scratch.path / "image.bin";
    // The script is stored as the firmware image, so it reaches the fake library through the image
    // path that the runner hands on.
    std::ofstream(image) << script;
    const fs::path lib =
        library.empty() ? fs::path(SARLO_FAKE_FLASH_DIR) / variant / "VSFlash" / "libvsdsp.so" : library;
    // Index 0 of each pair is the read end and index 1 the write end. toChild carries the answers
    // to the runner's standard input, fromChild its standard output back.
    int toChild[2];
    int fromChild[2];
    EXPECT_EQ(::pipe(toChild), 0);
    EXPECT_EQ(::pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // The runner must not inherit the parent's ends. With its own copy of the write end of toChild
    // open, its standard input would never reach end of file.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const std::string boardText = std::to_string(board);
    const char* argv[] = {SARLO_FLASH_RUNNER, lib.c_str(), image.c_str(), boardText.c_str(), "7",
                          "/dev/ttyUSB7", nullptr};
    pid_t pid = 0;
    // The cast is needed because posix_spawn takes pointers to non-const characters, though it
    // does not change the strings.
    EXPECT_EQ(::posix_spawn(&pid, SARLO_FLASH_RUNNER, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    RunOutput out;
    std::string pending;
    char buffer[4096];
    ssize_t n = 0;
    // The loop runs until end of file, which comes only when no write end of fromChild is open any
    // more. That is why the parent closes its own copy right after the spawn; otherwise the read
    // would block for ever.
    while ((n = ::read(fromChild[0], buffer, sizeof buffer)) > 0)
    {
        // A read can stop in the middle of a line or bring several at once. Complete lines are
        // taken off the front of pending, and an unfinished tail waits for the next read.
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos)
        {
            LineKind kind{};
            std::string payload;
            EXPECT_TRUE(flashing::DecodeLine(std::string_view(pending).substr(0, end), kind, payload));
            out.lines.emplace_back(kind, payload);
            pending.erase(0, end + 1);
            // The answer has to go out from inside the loop. The runner continues only once it has
            // it, so reading to end of file first would leave both sides waiting.
            if (kind == LineKind::Ask)
            {
                const std::string reply = answer + "\n";
                EXPECT_EQ(::write(toChild[1], reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
            }
        }
    }
    ::close(fromChild[0]);
    ::close(toChild[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A runner ended by a signal gives -1, so a crash cannot pass for exit code 0.
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(FlashRunner, AScriptedRunReportsEveryCallbackInOrder)
{
    // The wait of 1100 ms outlasts the one-second window opened by the first chatter. With 11
    // calls dropped by then, the single call of the second burst yields the device line in place
    // of its own text.
    const RunOutput out = RunScript("full",
                              "size 1000\noffset 400\noffset 600\ntext Writing done\nask Erase all?\n"
                              "burst 12\nwait 1100\nburst 1\nreturn 0\n",
                              0);
    const std::vector<std::pair<LineKind, std::string>> expected = {
        {LineKind::Size, "1000"},
        {LineKind::Offset, "400"},
        {LineKind::Offset, "600"},
        {LineKind::Text, "Writing done"},
        {LineKind::Ask, "Erase all?\tQuestion"},
        {LineKind::Text, "answer 1"},
        {LineKind::Text, "chatter 1"}, // the first chatter prints, the other 11 come within the second
        {LineKind::Text, flashing::kDeviceSendsLine},
        {LineKind::Result, "0"},
    };
    EXPECT_EQ(out.lines, expected);
    EXPECT_EQ(out.status, 0);
}

TEST(FlashRunner, ProgramGetsTheArgumentsOfTheBoard)
{
    ScratchFolder scratch;
    // This folder is separate from the one inside RunScript, which is already deleted when
    // RunScript returns, before the argument file is read.
    const fs::path args = scratch.path / "args.txt";
    const RunOutput out = RunScript("full", "args " + args.string() + "\nreturn 3\n", 2, "0");
    EXPECT_EQ(out.lines.back(), (std::pair<LineKind, std::string>{LineKind::Result, "3"}));
    std::ifstream in(args);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), 26u);
    // The image lies in a folder with a random name, so only its file name can be compared.
    got[0] = fs::path(got[0]).filename().string();
    // The order is the image, ten numbers from boardCode to arg11, the eight UART words, arg20 to
    // arg23, hosted, arg25 and the port path: 1 + 10 + 8 + 4 + 1 + 1 + 1 = 26. UART word 4 appears
    // as its text, the first 19200.
    const std::vector<std::string> expected = {"image.bin", "5", "0", "15", "0", "1024", "-1", "-1", "-1",
                                               "-1", "0", "-1", "1", "7", "0", "19200", "0", "19200",
                                               "115200", "0", "0", "0", "0", "1", "-1", "/dev/ttyUSB7"};
    EXPECT_EQ(got, expected);
}

TEST(FlashRunner, MissingLibrariesAndExportsAreReportedAndOptionalOnesSkipped)
{
    RunOutput out = RunScript("clean-missing", "return 0\n", 0);
    // The missing export is the only line: no result follows, because the script is never run.
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], (std::pair<LineKind, std::string>{LineKind::MissingExport, "Clean"}));
    EXPECT_NE(out.status, 0);

    // The explicit path overrides the variant, so "full" has no effect in this call.
    out = RunScript("full", "", 0, "1", "/nonexistent/VSFlash/libvsdsp.so");
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].first, LineKind::LoadFailed);
    // Only the path is looked for, which leaves the wording of the rest of the message open.
    EXPECT_NE(out.lines[0].second.find("/nonexistent/VSFlash/libvsdsp.so"), std::string::npos);
    EXPECT_NE(out.status, 0);

    // Without the optional exports the rate-limited texts and the question are simply never made.
    out = RunScript("optional-missing", "text hello\nburst 3\nask Sure?\n", 1);
    // The script has no return command, and the run still ends with result 0.
    const std::vector<std::pair<LineKind, std::string>> expected = {{LineKind::Text, "hello"},
                                                                     {LineKind::Result, "0"}};
    EXPECT_EQ(out.lines, expected);
}

} // namespace
