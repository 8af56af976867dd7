// The program's command-line mode, run as a user runs it: "sarlo-workbench -i LOG -o FOLDER" converts
// a TBP raw log into a GML log without a window; the GML records are checked byte for byte against the
// record layouts, and every failure gives exit status 1 and a line on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "tests/recording/FilesTestUtil.h"
#include "tools/tbpgen/TbpGen.h"

using rectest::TempFolder;

namespace
{

const std::string kProgram = std::string(SARLO_BUILD_DIR) + "/app/sarlo-workbench";

// The program run without any display; its exit status, standard output and error.
struct ProgramRun
{
    int status = -1;
    std::string out;
    std::string err;
};
ProgramRun RunProgram(const std::string& arguments, const TempFolder& scratch)
{
    ProgramRun run;
    const std::string errFile = scratch / "stderr.txt";
    run.out = rectest::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= '" + kProgram + "' " +
                                      arguments + " 2> '" + errFile + "'",
                                  &run.status);
    run.err = rectest::ReadWhole(errFile);
    return run;
}

std::string Slice(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t count)
{
    return std::string(data.begin() + static_cast<std::ptrdiff_t>(from),
                       data.begin() + static_cast<std::ptrdiff_t>(from + count));
}

std::string Marker(char letter)
{
    return std::string("\r\n**") + letter;
}

std::string Le16(unsigned value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A log of frames and the GML it must give, both built here from the record layouts.
struct Case
{
    std::string log;
    std::string gml;
    void Add(int variant, std::uint16_t id, const std::vector<std::uint8_t>& data, const std::string& record)
    {
        const std::vector<std::uint8_t> frame = tbpgen::BuildWireFrame({.variant = variant, .id = id, .data = data});
        log.append(frame.begin(), frame.end());
        gml += record;
    }
};

// T body: the sampling time, then 12 channel blocks of 36 bytes: Prn and the ten 16-bit fields at 0 to
// 20, tow at 22, carr_freq at 26, delta_phase at 30, extrap_ms at 34. The first variant's track data
// hold the channels in that order from data word 2; the second variant's hold them from word 3 with
// extrap_ms at 22 and tow, carr_freq, delta_phase at 24, 28, 32, its sampling time in words 1 and 2.
std::string TrackBody(int variant, const std::vector<std::uint8_t>& data)
{
    if (variant == 1)
    {
        return Slice(data, 0, 436);
    }
    std::string body = Slice(data, 2, 4);
    for (std::size_t n = 0; n < 12; ++n)
    {
        const std::size_t at = 6 + 36 * n;
        body += Slice(data, at, 22) + Slice(data, at + 24, 4) + Slice(data, at + 28, 4) + Slice(data, at + 32, 4) +
                Slice(data, at + 22, 2);
    }
    return body;
}

// D body: prn 0, sid 2, tow 4, tow_time 8, ten words 12, min_cn0 52, quality 54. First variant: the
// data part in that order; second: prn, sid, min_cn0 in words 0 to 2, tow and tow_time from word 3,
// the words from word 7, quality in words 27 and 28.
std::string SubframeBody(int variant, const std::vector<std::uint8_t>& data)
{
    if (variant == 1)
    {
        return Slice(data, 0, 58);
    }
    return Slice(data, 0, 4) + Slice(data, 6, 8) + Slice(data, 14, 40) + Slice(data, 4, 2) + Slice(data, 54, 4);
}

// Frames of both variants: tracks, subframes (numbered per variant from 0), the second variant's
// timebase, acquisition masks and data, and messages that give no record.
Case FramesOf(int variant)
{
    Case c;
    const auto track = tbpgen::PatternData(variant == 1 ? 218 : 219, 7);
    c.Add(variant, 0x201, track, Marker('T') + TrackBody(variant, track));
    for (unsigned n = 0; n < 2; ++n)
    {
        const auto subframe = tbpgen::PatternData(29, 20 + n);
        c.Add(variant, 0x202, subframe, Marker('D') + Le16(n) + SubframeBody(variant, subframe));
    }
    const auto words = tbpgen::PatternData(40, 31);
    const std::string zero(8, '\0');
    // The timebase, mask and acquisition records lay the fields out where they stand in the frame
    // counted from the ID word; the data part starts 6 bytes after it.
    c.Add(variant, 0x214, words, variant == 1 ? "" : Marker('B') + zero.substr(0, 6) + Slice(words, 0, 24) + zero.substr(0, 2));
    c.Add(variant, 0x212, words, variant == 1 ? "" : Marker('E') + zero + Slice(words, 2, 40));
    c.Add(variant, 0x211, words, variant == 1 ? "" : Marker('F') + zero.substr(0, 6) + Slice(words, 0, 22));
    c.Add(variant, 0x203, tbpgen::PatternData(40, 9), ""); // a navigation fix: no record
    c.Add(variant, 0x201, track, Marker('T') + TrackBody(variant, track));
    return c;
}

} // namespace

TEST(CommandLineConversion, TbpRawLogsOfBothVariantsBecomeGmlByteForByte)
{
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        TempFolder folder;
        const Case c = FramesOf(variant);
        const std::string input = folder / "run1.tbp.log";
        rectest::WriteWhole(input, c.log);
        std::filesystem::create_directories(folder.Path() / "out");

        const ProgramRun run = RunProgram("-i " + input + " -o " + (folder / "out"), folder);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::filesystem::path gml = folder.Path() / "out" / "run1.tbp.gml";
        EXPECT_NE(run.out.find(gml.string()), std::string::npos) << run.out;
        const std::string written = rectest::ReadWhole(gml);
        ASSERT_EQ(written.size(), c.gml.size());
        EXPECT_TRUE(written == c.gml);
        // The input is left as it was.
        EXPECT_EQ(rectest::ReadWhole(input), c.log);
    }
}

TEST(CommandLineConversion, FailuresEndWithStatusOneAndALine)
{
    TempFolder folder;
    const std::string input = folder / "run1.tbp.log";
    rectest::WriteWhole(input, FramesOf(1).log);
    const std::string sameName = folder / "same.gml";
    rectest::WriteWhole(sameName, FramesOf(1).log);
    const std::string fifo = folder / "pipe.tbp.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string traceOnly = folder / "trace.tbp.log";
    const auto trace = tbpgen::BuildWireFrame({.variant = 1, .id = 0x707, .data = tbpgen::TextToData("boot")});
    rectest::WriteWhole(traceOnly, std::string(trace.begin(), trace.end()));
    struct Failure
    {
        std::string arguments;
        std::string says;
    };
    for (const Failure& f : std::vector<Failure>{
             {"-i " + (folder / "missing.tbp.log") + " -o " + folder.String(), "cannot be read"},
             {"-i " + input + " -o " + (folder / "no-such-folder"), "does not exist"},
             {"-i " + sameName + " -o " + folder.String(), "would be the input file itself"},
             {"-i " + input, "usage: sarlo-workbench -i"},
             {"-x " + input, "usage: sarlo-workbench -i"},
             // Only regular files: a named pipe would hold the program, /dev/zero never ends.
             {"-i " + fifo + " -o " + folder.String(), "not a regular file"},
             {"-i /dev/zero -o " + folder.String(), "not a regular file"},
             // A log without any GML measurement leaves no empty file.
             {"-i " + traceOnly + " -o " + folder.String(), "holds no measurement message"},
         })
    {
        SCOPED_TRACE(f.arguments);
        const ProgramRun run = RunProgram(f.arguments, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(f.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        if (f.says.starts_with("usage:"))
        {
            // One usage: the real one, first and alone.
            EXPECT_TRUE(run.err.starts_with(f.says)) << run.err;
            EXPECT_EQ(run.err.find("usage", 1), std::string::npos) << run.err;
        }
    }
    // Nothing was written, and the input named like the output is whole.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "no-such-folder"));
    EXPECT_EQ(rectest::ReadWhole(sameName), FramesOf(1).log);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "run1.tbp.gml"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "pipe.tbp.gml"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "trace.tbp.gml"));
}

// Each argument is one path as the shell hands it over: the program's own recording names hold blanks.
TEST(CommandLineConversion, PathsWithBlanksAreTakenWhole)
{
    TempFolder folder;
    const Case c = FramesOf(2);
    const std::string input = folder / "Log_2026_12_17 NMEA 1 -x rx.tbp.log";
    rectest::WriteWhole(input, c.log);
    const std::filesystem::path out = folder.Path() / "out -o dir";
    std::filesystem::create_directories(out);
    const ProgramRun run = RunProgram("-i '" + input + "' -o '" + out.string() + "'", folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::filesystem::path gml = out / "Log_2026_12_17 NMEA 1 -x rx.tbp.gml";
    EXPECT_NE(run.out.find(gml.string()), std::string::npos) << run.out;
    EXPECT_TRUE(rectest::ReadWhole(gml) == c.gml);
}

// A conversion ended by SIGTERM (a logout, `timeout`) or SIGINT (Ctrl+C) part way: the partial file
// goes, standard error says why the conversion stopped, and the program ends by that signal, as the
// shell that runs a loop of conversions expects.
TEST(CommandLineConversion, ASignalStopsTheConversionAndLeavesNoPartialFile)
{
    TempFolder folder;
    const Case c = FramesOf(2);
    std::string big;
    while (big.size() < 60u * 1024 * 1024)
        big += c.log;
    const std::string input = folder / "big.tbp.log";
    rectest::WriteWhole(input, big);
    const std::filesystem::path out = folder.Path() / "out";
    std::filesystem::create_directories(out);
    for (const int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal);
        const std::string errFile = folder / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = {kProgram, "-i", input, "-o", out.string()};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, kProgram.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Signalled once its hidden partial file is there (the handlers are in place by then): the
        // converted text may reach the file only in large blocks, late in a slow (sanitized) run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline)
        {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(out, ec))
                writing = writing || entry.path().filename().string().find(".part") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(writing);
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(WTERMSIG(status), signal);
        const std::string err = rectest::ReadWhole(errFile);
        EXPECT_NE(err.find(std::string("Stopped by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + " after "),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("its partial file was removed and nothing was kept."), std::string::npos) << err;
        EXPECT_TRUE(std::filesystem::is_empty(out)) << std::filesystem::directory_iterator(out)->path();
    }
}
