// The log converter: feeding in blocks, output names and refusals, and whole conversions through the
// worker: a real NMEA capture into GPX checked by outside tools, TBP logs into NMEA and trace logs,
// an empty log, a stopped conversion, and a temporary receiver nobody sees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "converters/LogConverter.h"
#include "core/RecordingServices.h"
#include "core/Receiver.h"
#include "datafiles/RecordingServices.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/GpxTestUtil.h"
#include "tests/TestInput.h"
#include "tools/tbpgen/TbpGen.h"

using rectest::TempFolder;

namespace
{

const std::string kCaptures = std::string(SARLO_SHARED_DATA) + "/nmea-real/";
const std::string kGpxSchema = std::string(SARLO_SHARED_DATA) + "/schemas/gpx10.xsd";

class Services : public ::testing::Environment
{
public:
    void SetUp() override { InstallRecordingServices(); }
};
const auto* const kServices = ::testing::AddGlobalTestEnvironment(new Services);

const ConvertKind& Kind(int kind)
{
    const ConvertKind* found = FindConvertKind(kind);
    EXPECT_NE(found, nullptr);
    return *found;
}

// A conversion run to its end through the worker, as the dialog runs it.
CLogConversion::Result Convert(int kind, const std::string& input, const std::string& folder,
                               std::vector<std::uint64_t>* progress = nullptr)
{
    CLogConversion conversion(Kind(kind), input, folder);
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    const bool started = conversion.Start(
        [&](std::uint64_t at) {
            if (progress != nullptr)
                progress->push_back(at);
        },
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            cv.notify_all();
        },
        true);
    if (started)
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
    }
    conversion.Wait();
    return conversion.GetResult();
}

std::string Frames(int variant, std::uint16_t id, const std::vector<std::string>& texts)
{
    std::string bytes;
    for (const std::string& text : texts)
    {
        const auto frame = tbpgen::BuildWireFrame({.variant = variant, .id = id, .data = tbpgen::TextToData(text)});
        bytes.append(frame.begin(), frame.end());
    }
    return bytes;
}

// An 8 MB NMEA log made of a real capture, written as folder/big.log: a conversion of it runs long
// enough to be stopped part way. Its bytes.
std::string WriteBigLog(const TempFolder& folder)
{
    const std::string once = testinput::Read(kCaptures + "skytraq-dgps.log");
    std::string big;
    while (big.size() < 8u * 1024 * 1024)
        big += once;
    rectest::WriteWhole(folder / "big.log", big);
    return big;
}

} // namespace

TEST(LogConverterFeeding, BlocksOf1024AndProgressAfterEachBlockShortOfTheEnd)
{
    struct Case
    {
        std::size_t size;
        std::vector<std::size_t> blocks;
        std::vector<std::uint64_t> progress;
    };
    for (const Case& c : {Case{2500, {1024, 1024, 452}, {1024, 2048}}, Case{2048, {1024, 1024, 0}, {1024, 2048}},
                          Case{0, {0}, {}}, Case{1, {1}, {}}})
    {
        SCOPED_TRACE(c.size);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        const std::string bytes(c.size, 'x');
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::rewind(file);
        std::vector<std::size_t> blocks;
        std::vector<std::uint64_t> progress;
        std::atomic<bool> stop{false};
        bool failed = false;
        const std::uint64_t read = FeedInBlocks(
            file, [&](const std::uint8_t*, std::size_t n) { blocks.push_back(n); },
            [&](std::uint64_t at) { progress.push_back(at); }, stop, &failed);
        std::fclose(file);
        EXPECT_EQ(read, c.size);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(progress, c.progress);
        EXPECT_FALSE(failed);
    }
}

TEST(LogConverterFeeding, AStopIsSeenBetweenBlocks)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string bytes(10000, 'x');
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::rewind(file);
    std::atomic<bool> stop{false};
    int blocks = 0;
    const std::uint64_t read = FeedInBlocks(
        file, [&](const std::uint8_t*, std::size_t) { ++blocks; }, [&](std::uint64_t) { stop = true; }, stop,
        nullptr);
    std::fclose(file);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(read, 1024u);
}

TEST(LogConverter, KindsNameTheOutputAfterTheInput)
{
    // The log types' extensions: NMEA ASCII ".nmea.log", GML ".gml", trace ".txt", both GPX ".gpx".
    const std::vector<std::pair<int, std::string>> names{
        {1, "run1.tbp.nmea.log"}, {2, "run1.tbp.gml"}, {3, "run1.tbp.txt"}, {4, "run1.tbp.gpx"}, {5, "run1.tbp.gpx"}};
    for (const auto& [kind, name] : names)
    {
        EXPECT_EQ(ConversionOutputPath(Kind(kind), "/in/run1.tbp.log", "/out"), std::filesystem::path("/out") / name);
    }
    EXPECT_EQ(FindConvertKind(0), nullptr);
    EXPECT_EQ(FindConvertKind(6), nullptr);
    EXPECT_EQ(FindConvertKindByCommand(12871), &Kind(2));
    EXPECT_EQ(FindConvertKindByCommand(12877), &Kind(5));
}

TEST(LogConverter, RefusesWhatCannotBeConverted)
{
    TempFolder folder;
    rectest::WriteWhole(folder / "in.log", "$GPTXT\r\n");
    rectest::WriteWhole(folder / "in.gpx", "$GPTXT\r\n");
    EXPECT_EQ(CheckConversion(Kind(5), folder / "in.log", folder.String()), "");
    EXPECT_NE(CheckConversion(Kind(5), folder / "none.log", folder.String()).find("cannot be read"), std::string::npos);
    EXPECT_NE(CheckConversion(Kind(5), folder.String(), folder.String()).find("cannot be read"), std::string::npos);
    EXPECT_NE(CheckConversion(Kind(5), folder / "in.log", folder / "none").find("does not exist"), std::string::npos);
    EXPECT_NE(CheckConversion(Kind(5), folder / "in.log", "").find("does not exist"), std::string::npos);
    // Output = input, also when the folder is named another way.
    EXPECT_NE(CheckConversion(Kind(5), folder / "in.gpx", folder.String() + "/.").find("input file itself"),
              std::string::npos);

    // A refused conversion starts no worker and writes nothing.
    CLogConversion conversion(Kind(5), folder / "in.log", folder / "none");
    EXPECT_FALSE(conversion.Start({}, {}, false));
    EXPECT_FALSE(conversion.IsRunning());
    EXPECT_NE(conversion.GetResult().error.find("does not exist"), std::string::npos);
}

// A real capture becomes GPX 1.0 that the outside GPX reader reads at the places the outside NMEA
// reader finds in the capture. The recording writes a point per message with a position (up to four
// per fix, all at the fix's place) where the NMEA reader merges a fix's sentences into one point: so
// the fixes must be found among the points in order, and no point may stand anywhere else.
TEST(LogConverter, NmeaCaptureBecomesGpxThatOutsideReadersAgreeWith)
{
    if (!rectest::HaveTool("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is needed (scripts/test.sh installs it)";
    TempFolder folder;
    for (const char* name : {"skytraq-dgps.log", "hemi.log"})
    {
        SCOPED_TRACE(name);
        const std::string capture = kCaptures + name;
        std::vector<std::uint64_t> progress;
        const CLogConversion::Result result = Convert(5, capture, folder.String(), &progress);
        ASSERT_TRUE(result.complete) << result.error;
        EXPECT_EQ(result.output, folder.Path() / (std::filesystem::path(name).stem().string() + ".gpx"));
        EXPECT_EQ(result.bytesRead, std::filesystem::file_size(capture));
        EXPECT_EQ(progress.size(), std::filesystem::file_size(capture) / 1024);
        EXPECT_TRUE(rectest::XmllintAccepts(result.output, kGpxSchema));

        int status = 0;
        const std::string ours = rectest::RunCommand(
            "gpsbabel -t -i gpx -f '" + result.output.string() + "' -o unicsv -F - 2>&1", &status);
        ASSERT_EQ(status, 0) << ours;
        const std::string theirs =
            rectest::RunCommand("gpsbabel -t -i nmea -f '" + capture + "' -o unicsv -F - 2>&1", &status);
        ASSERT_EQ(status, 0) << theirs;
        const std::vector<rectest::Fix> ourPoints = rectest::UnicsvFixes(ours);
        const std::vector<rectest::Fix> theirFixes = rectest::UnicsvFixes(theirs);
        ASSERT_FALSE(theirFixes.empty());
        // Every fix is among our points, in order ...
        std::size_t j = 0;
        for (std::size_t i = 0; i < theirFixes.size(); ++i, ++j)
        {
            while (j < ourPoints.size() && !rectest::SamePlace(ourPoints[j], theirFixes[i]))
                ++j;
            ASSERT_LT(j, ourPoints.size()) << "fix " << i << " is missing";
        }
        // ... and every point stands at a fix's place.
        for (std::size_t k = 0; k < ourPoints.size(); ++k)
        {
            EXPECT_TRUE(std::any_of(theirFixes.begin(), theirFixes.end(),
                                    [&](const rectest::Fix& f) { return rectest::SamePlace(f, ourPoints[k]); }))
                << "point " << k;
        }
        EXPECT_LE(ourPoints.size(), 4 * theirFixes.size());
    }
}

TEST(LogConverter, TbpLogsBecomeNmeaAndTraceLogs)
{
    TempFolder folder;
    const std::vector<std::string> sentences{"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
                                             "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"};
    const std::vector<std::string> traces{"boot done", "fix 3D", "tag 0012"};
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        // NMEA messages and trace messages of the receiver, with other messages between them.
        const std::string log = Frames(variant, 0x205, {sentences[0]}) + Frames(variant, 0x707, {traces[0]}) +
                                Frames(variant, 0x205, {sentences[1]}) + Frames(variant, 0x707, {traces[1], traces[2]}) +
                                Frames(variant, 0x203, {"no text"});
        const std::string input = folder / platform::FormatC("v%d.tbp.log", {variant});
        rectest::WriteWhole(input, log);

        const CLogConversion::Result nmea = Convert(1, input, folder.String());
        ASSERT_TRUE(nmea.complete) << nmea.error;
        EXPECT_EQ(nmea.output.filename(), platform::FormatC("v%d.tbp.nmea.log", {variant}));
        EXPECT_EQ(rectest::ReadWhole(nmea.output), sentences[0] + "\r\n" + sentences[1] + "\r\n");

        const CLogConversion::Result trace = Convert(3, input, folder.String());
        ASSERT_TRUE(trace.complete) << trace.error;
        EXPECT_EQ(trace.output.filename(), platform::FormatC("v%d.tbp.txt", {variant}));
        EXPECT_EQ(rectest::ReadWhole(trace.output), traces[0] + "\r\n" + traces[1] + "\r\n" + traces[2] + "\r\n");
    }
}

// A log that holds nothing the output records says so and leaves no file that looks like a result:
// the TBP log of trace messages has no NMEA sentence, no GML measurement and no position, the one of
// NMEA sentences no trace message, an empty log nothing at all.
TEST(LogConverter, ALogWithoutWhatTheOutputRecordsLeavesNoFile)
{
    TempFolder folder;
    const std::string traces = Frames(1, 0x707, {"boot done", "fix 3D"});
    const std::string sentences = Frames(2, 0x205, {"$GPTXT,01,01,02,no fix*1B"});
    struct Case
    {
        int kind;
        std::string log;
        std::string says;
    };
    for (const Case& c : {Case{1, traces, "holds no NMEA sentence"}, Case{2, traces, "holds no measurement message"},
                          Case{3, sentences, "holds no trace message"},
                          Case{4, traces, "holds no message with a position or speed"},
                          Case{5, "", "holds no sentence with a position or speed"},
                          Case{5, "$GPTXT,01,01,02,no fix*1B\r\n", "holds no sentence with a position"}})
    {
        SCOPED_TRACE(c.kind);
        const std::string input = folder / "in.log";
        rectest::WriteWhole(input, c.log);
        const CLogConversion::Result result = Convert(c.kind, input, folder.String());
        EXPECT_FALSE(result.complete);
        EXPECT_TRUE(result.nothingFound);
        EXPECT_EQ(result.bytesRead, c.log.size());
        EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
        // Only the input is left in the folder.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"in.log"});
    }
    // One record is enough.
    rectest::WriteWhole(folder / "one.log", traces + Frames(1, 0x205, {"$GPTXT,01,01,02,x*00"}));
    const CLogConversion::Result one = Convert(1, folder / "one.log", folder.String());
    EXPECT_TRUE(one.complete) << one.error;
    EXPECT_FALSE(one.nothingFound);
    EXPECT_EQ(rectest::ReadWhole(one.output), "$GPTXT,01,01,02,x*00\r\n");
}

// The output's folder removed while converting: every write still succeeds (into a file no folder
// holds), but nothing is there at the end, so the conversion failed.
TEST(LogConverter, AnOutputRemovedWhileConvertingIsAFailure)
{
    TempFolder folder;
    const std::string once = testinput::Read(kCaptures + "hemi.log");
    rectest::WriteWhole(folder / "in.log", once + once);
    const std::filesystem::path out = folder.Path() / "out";
    std::filesystem::create_directories(out);
    CLogConversion conversion(Kind(5), folder / "in.log", out.string());
    std::atomic<int> blocks{0};
    // After the first block, on the worker, before the next one is fed.
    ASSERT_TRUE(conversion.Start(
        [&](std::uint64_t) {
            if (blocks++ == 0)
                std::filesystem::remove_all(out);
        },
        {}, false));
    conversion.Wait();
    const CLogConversion::Result& result = conversion.GetResult();
    ASSERT_GT(blocks.load(), 1);
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.bytesRead, 2 * once.size());
    EXPECT_NE(result.error.find("was removed before the conversion ended"), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The output's folder renamed while converting: the file still exists, but not where the result
// says, so the conversion failed; the partial file is removed where it now is, and the message says
// where that was.
TEST(LogConverter, AnOutputFolderRenamedWhileConvertingIsAFailure)
{
    TempFolder folder;
    const std::string once = rectest::ReadWhole(kCaptures + "hemi.log");
    rectest::WriteWhole(folder / "in.log", once + once);
    const std::filesystem::path out = folder.Path() / "out";
    const std::filesystem::path moved = folder.Path() / "moved";
    std::filesystem::create_directories(out);
    CLogConversion conversion(Kind(5), folder / "in.log", out.string());
    std::atomic<int> blocks{0};
    ASSERT_TRUE(conversion.Start(
        [&](std::uint64_t) {
            if (blocks++ == 0)
                std::filesystem::rename(out, moved);
        },
        {}, false));
    conversion.Wait();
    const CLogConversion::Result& result = conversion.GetResult();
    ASSERT_GT(blocks.load(), 1);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.error.find("was moved (or its folder renamed) before the conversion ended; its partial file " +
                                moved.string() + "/."),
              std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find(" was removed and nothing was kept."), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(std::filesystem::is_empty(moved)) << std::filesystem::directory_iterator(moved)->path();
}

// A write that fails part way (here the file-size limit of the process) leaves neither a partial file
// under the output's name nor the temporary one.
TEST(LogConverter, AFailedWriteLeavesNoOutput)
{
    TempFolder folder;
    const std::string once = rectest::ReadWhole(kCaptures + "skytraq-dgps.log");
    rectest::WriteWhole(folder / "in.log", once + once);
    const std::filesystem::path out = folder.Path() / "out";
    std::filesystem::create_directories(out);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writes past the limit fail with EFBIG instead of raising the signal.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 8 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const CLogConversion::Result result = Convert(5, folder / "in.log", out.string());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.error.find("failed; the file is not complete"), std::string::npos) << result.error;
    EXPECT_TRUE(std::filesystem::is_empty(out)) << std::filesystem::directory_iterator(out)->path();
}

// Only regular files are read: a named pipe would hold the caller until a writer comes (in the
// dialog, its thread), /dev/zero would never end, a folder is no log.
TEST(LogConverter, OnlyRegularFilesAreInputs)
{
    TempFolder folder;
    const std::string fifo = folder / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the check wait on the pipe after all, a writer comes after a while and the test fails
    // instead of hanging.
    std::mutex mutex;
    std::condition_variable cv;
    bool checked = false;
    bool rescued = false;
    std::thread rescuer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return checked; }))
        {
            rescued = true;
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    for (const std::string& input : {fifo, std::string("/dev/zero"), folder.String()})
    {
        SCOPED_TRACE(input);
        const std::string why = CheckConversion(Kind(5), input, folder.String());
        EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
        if (input != folder.String())
        {
            EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
        }
        CLogConversion conversion(Kind(5), input, folder.String());
        EXPECT_FALSE(conversion.Start({}, {}, false));
        EXPECT_FALSE(conversion.IsRunning());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        checked = true;
    }
    cv.notify_all();
    rescuer.join();
    EXPECT_FALSE(rescued);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "pipe.gpx"));
}

// The temporary receiver while it converts: not among the receivers, no running recording, the
// application mode unchanged.
TEST(LogConverter, TheTemporaryReceiverIsNotSeen)
{
    TempFolder folder;
    CVXReceiver::SetAppMode(2);
    const std::uint16_t receivers = CVXReceiver::GetCount();
    std::atomic<int> seenReceivers{-1};
    std::atomic<int> seenRecordings{-1};
    std::atomic<int> seenMode{-1};
    CLogConversion conversion(Kind(5), kCaptures + "hemi.log", folder.String());
    ASSERT_TRUE(conversion.Start(
        [&](std::uint64_t) {
            if (seenReceivers.load() < 0)
            {
                seenReceivers = CVXReceiver::GetCount();
                seenRecordings = GetRunningRecordingCount();
                seenMode = CVXReceiver::GetAppMode();
            }
        },
        {}, false));
    conversion.Wait();
    EXPECT_TRUE(conversion.GetResult().complete);
    EXPECT_EQ(seenReceivers.load(), receivers);
    EXPECT_EQ(seenRecordings.load(), 0);
    EXPECT_EQ(seenMode.load(), 2);
    CVXReceiver::SetAppMode(0);
}

// A stopped conversion ends after its block and leaves a shorter but finished file.
TEST(LogConverter, StoppingLeavesAFinishedShorterFile)
{
    TempFolder folder;
    const std::string big = WriteBigLog(folder);
    CLogConversion conversion(Kind(5), folder / "big.log", folder.String());
    std::atomic<int> blocks{0};
    ASSERT_TRUE(conversion.Start([&](std::uint64_t) { ++blocks; }, {}, false));
    while (blocks.load() < 10)
        std::this_thread::yield();
    conversion.Stop();
    const CLogConversion::Result& result = conversion.GetResult();
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.complete);
    EXPECT_GT(result.bytesRead, 0u);
    EXPECT_LT(result.bytesRead, big.size());
    EXPECT_EQ(conversion.GetInputSize(), big.size());
    EXPECT_TRUE(rectest::XmllintAccepts(result.output, kGpxSchema));
    const std::string gpx = rectest::ReadWhole(result.output);
    EXPECT_TRUE(gpx.ends_with("</gpx>")) << gpx.substr(gpx.size() > 40 ? gpx.size() - 40 : 0);
}

// A conversion abandoned part way (the command line's stop by a signal) keeps nothing: its partial
// file goes and the error says so.
TEST(LogConverter, AnAbandonedConversionKeepsNothing)
{
    TempFolder folder;
    const std::string big = WriteBigLog(folder);
    CLogConversion conversion(Kind(5), folder / "big.log", folder.String());
    std::atomic<int> blocks{0};
    ASSERT_TRUE(conversion.Start([&](std::uint64_t) { ++blocks; }, {}, false));
    while (blocks.load() < 10)
        std::this_thread::yield();
    conversion.RequestAbandon();
    conversion.Wait();
    const CLogConversion::Result& result = conversion.GetResult();
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(result.stopped);
    EXPECT_LT(result.bytesRead, big.size());
    EXPECT_EQ(result.error, "The conversion into " + (folder / "big.gpx") +
                                " was stopped before its end; its partial file was removed and nothing was kept.");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"big.log"});
}
