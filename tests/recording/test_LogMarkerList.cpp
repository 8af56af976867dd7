// Log marker lists: the ".lmf" file's text, loading with rebasing, removal, automatic saves.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/RecordingServices.h"
#include "messages/CoreHooks.h"
#include "recording/LogMarkerList.h"
#include "tests/recording/FilesTestUtil.h"

using rectest::ReadWhole;
using rectest::TempFolder;
using rectest::WriteWhole;

namespace
{

// FileTimes worked out with `date -u -d ... +%s`, plus 11644473600 s, times 10^7.
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;
constexpr std::uint64_t k20070305_140209 = 128175769290000000ULL;
constexpr std::uint64_t k20070305_140000 = 128175768000000000ULL;
constexpr std::uint64_t k20240601_090000 = 133617060000000000ULL;
constexpr std::uint64_t kOffsetBit = 0x8000000000000000ULL;

std::vector<std::uint64_t> Markers(CLogMarkerList& list)
{
    return {list.GetList().begin(), list.GetList().end()};
}

std::string LmfFile(const std::string& markers)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + markers;
}

} // namespace

TEST(LogMarkerList, SavedFileHoldsIndexAndTimeOrOffset)
{
    TempFolder folder;
    const std::string path = folder / "run.lmf";
    CLogMarkerList list;
    list.SetPath(path);
    EXPECT_TRUE(list.AddOffset(1000));
    EXPECT_EQ(list.GetList().back(), 1000u | kOffsetBit);
    // A FileTime past year 9999 cannot be written in the fixed-width time text: skipped, and the
    // indices stay consecutive.
    EXPECT_TRUE(list.Add(0x7FFFFFFFFFFFFFFFULL));
    EXPECT_TRUE(list.Add(k20070305_140209 + 1230000)); // .123 s
    EXPECT_TRUE(list.AddOffset(18446744073709ULL));

    // Every Add saved the whole list.
    EXPECT_EQ(ReadWhole(path), LmfFile("<LogFile_Playback_Markers>\r\n"
                                       "  <Marker Index=\"0\" Offset=\"1000\"/>\r\n"
                                       "  <Marker Index=\"1\" Time=\"2007.03.05 14:02:09.123\"/>\r\n"
                                       "  <Marker Index=\"2\" Offset=\"18446744073709\"/>\r\n"
                                       "</LogFile_Playback_Markers>\r\n"));
    EXPECT_TRUE(rectest::XmllintAccepts(path));

    std::uint64_t marker = list.GetList().front();
    EXPECT_TRUE(list.IsOffset(&marker));
    EXPECT_EQ(marker, 1000u);
    marker = k20070305_140209;
    EXPECT_FALSE(list.IsOffset(&marker));
    EXPECT_EQ(marker, k20070305_140209);

    CLogMarkerList empty;
    ASSERT_TRUE(empty.Save(folder / "empty.lmf"));
    EXPECT_EQ(ReadWhole(folder / "empty.lmf"), LmfFile("<LogFile_Playback_Markers/>\r\n"));
    EXPECT_TRUE(rectest::XmllintAccepts(folder / "empty.lmf"));
}

// Times come back in whole seconds, moved so that the first one lands on the base time.
TEST(LogMarkerList, LoadRebasesOntoTheBaseTime)
{
    TempFolder folder;
    const std::string path = folder / "m.lmf";
    CLogMarkerList saved;
    saved.Add(k20070305_140000);
    saved.AddOffset(77);
    saved.Add(k20070305_140000 + 30 * kTicksPerSecond + 4000000); // 14:00:30.4
    saved.Add(k20070305_140000 + 300 * kTicksPerSecond);          // 14:05:00
    saved.Add(k20070305_140000 - 60 * kTicksPerSecond);           // 13:59:00, before the first
    ASSERT_TRUE(saved.Save(path));

    CLogMarkerList rebased;
    const platform::FileTime base{k20240601_090000 + 999}; // cut to the second
    rebased.SetBaseTime(&base);
    ASSERT_TRUE(rebased.Load(path));
    EXPECT_EQ(Markers(rebased), (std::vector<std::uint64_t>{k20240601_090000, 77 | kOffsetBit,
                                                            k20240601_090000 + 30 * kTicksPerSecond,
                                                            k20240601_090000 + 300 * kTicksPerSecond,
                                                            k20240601_090000 - 60 * kTicksPerSecond}));

    // With the first marker as base time, whole-second times round-trip unchanged.
    CLogMarkerList same;
    const platform::FileTime first{k20070305_140000};
    same.SetBaseTime(&first);
    ASSERT_TRUE(same.SetPathAndLoad(path));
    EXPECT_EQ(same.GetPath(), path);
    EXPECT_EQ(Markers(same), (std::vector<std::uint64_t>{k20070305_140000, 77 | kOffsetBit,
                                                         k20070305_140000 + 30 * kTicksPerSecond,
                                                         k20070305_140000 + 300 * kTicksPerSecond,
                                                         k20070305_140000 - 60 * kTicksPerSecond}));
}

// A base time far in the future and markers far apart: a marker that would land beyond the 64-bit
// range is left out, the others keep their place.
TEST(LogMarkerList, RebasingNeverOverflows)
{
    TempFolder folder;
    const std::string path = folder / "far.lmf";
    WriteWhole(path, LmfFile("<LogFile_Playback_Markers>\r\n"
                             "  <Marker Index=\"0\" Time=\"1601.01.01 00:00:00.000\"/>\r\n"
                             "  <Marker Index=\"1\" Time=\"9999.12.31 23:59:59.000\"/>\r\n"
                             "  <Marker Index=\"2\" Time=\"1601.01.01 00:00:10.000\"/>\r\n"
                             "</LogFile_Playback_Markers>\r\n"));
    // 25000-01-01 00:00:00 and 9999-12-31 23:59:59, counted by hand from 1601 in days.
    constexpr std::uint64_t kYear25000 = 7384010976000000000ULL;
    constexpr std::uint64_t kEndOf9999 = 2650467743990000000ULL;
    CLogMarkerList list;
    const platform::FileTime base{kYear25000};
    list.SetBaseTime(&base);
    ASSERT_TRUE(list.Load(path));
    EXPECT_EQ(Markers(list), (std::vector<std::uint64_t>{kYear25000, kYear25000 + 10 * kTicksPerSecond}));

    // The other way round: the first marker lands on the base time and the one 8399 years earlier
    // on 1601-01-01 itself; with a base time of 2024 that one would lie before 1601 and is left out.
    WriteWhole(path, LmfFile("<LogFile_Playback_Markers>\r\n"
                             "  <Marker Index=\"0\" Time=\"9999.12.31 23:59:59.000\"/>\r\n"
                             "  <Marker Index=\"1\" Time=\"1601.01.01 00:00:00.000\"/>\r\n"
                             "</LogFile_Playback_Markers>\r\n"));
    const platform::FileTime endOf9999{kEndOf9999};
    list.SetBaseTime(&endOf9999);
    ASSERT_TRUE(list.Load(path));
    EXPECT_EQ(Markers(list), (std::vector<std::uint64_t>{kEndOf9999, 0}));
    const platform::FileTime in2024{k20240601_090000};
    list.SetBaseTime(&in2024);
    ASSERT_TRUE(list.Load(path));
    EXPECT_EQ(Markers(list), (std::vector<std::uint64_t>{k20240601_090000}));
}

TEST(LogMarkerList, LoadKeepsWhatItCanRead)
{
    TempFolder folder;
    const platform::FileTime base{k20070305_140000};
    struct Case
    {
        const char* label;
        std::string text;
        bool result;
        std::vector<std::uint64_t> markers;
    };
    const Case cases[] = {
        {"lower-case names",
         "<logfile_playback_markers><marker Index=\"0\" Offset=\"5\"/></logfile_playback_markers>",
         true,
         {5 | kOffsetBit}},
        {"time without milliseconds is skipped",
         "<LogFile_Playback_Markers><Marker Time=\"2007.03.05 14:00:00\"/>"
         "<Marker Time=\"2007.03.05 15:00:00.000\"/></LogFile_Playback_Markers>",
         true,
         {k20070305_140000}},
        {"impossible date is skipped",
         "<LogFile_Playback_Markers><Marker Time=\"2007.13.05 14:00:00.000\"/><Other Offset=\"9\"/>"
         "<Marker Time=\"2007/03/05-14:00:01,500\"/></LogFile_Playback_Markers>",
         true,
         {k20070305_140000}},
        {"offset read as a number",
         "<LogFile_Playback_Markers><Marker Offset=\"1.5e3\"/></LogFile_Playback_Markers>",
         true,
         {1500 | kOffsetBit}},
        {"another root", "<Markers><Marker Offset=\"5\"/></Markers>", false, {}},
        {"not XML", "Marker Offset=5", false, {}},
    };
    // Read in a locale with decimal commas: numbers are read the same.
    rectest::CommaLocale comma;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / "case.lmf";
        WriteWhole(path, c.text);
        CLogMarkerList list;
        list.SetBaseTime(&base);
        list.AddOffset(123); // dropped by every load
        EXPECT_EQ(list.Load(path), c.result);
        EXPECT_EQ(Markers(list), c.markers);
    }
    CLogMarkerList missing;
    EXPECT_FALSE(missing.Load(folder / "none.lmf"));
}

TEST(LogMarkerList, RemovalAndAutomaticSaves)
{
    TempFolder folder;
    const std::string path = folder / "r.lmf";
    CLogMarkerList list;
    for (std::uint64_t offset = 10; offset <= 14; ++offset)
        list.AddOffset(offset); // no path yet: nothing written
    EXPECT_FALSE(std::filesystem::exists(path));
    list.SetPath(path);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Past the end: nothing removed, but the file is written all the same.
    EXPECT_FALSE(list.RemoveAt(5));
    EXPECT_FALSE(list.RemoveAt(-1));
    EXPECT_NE(ReadWhole(path).find("Offset=\"14\""), std::string::npos);
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(ReadWhole(path).find("Offset=\"10\""), std::string::npos);

    // Element handles as a list view keeps them; an unknown address is ignored.
    const std::uint64_t stranger = 0;
    const std::vector<const std::uint64_t*> selected{&*std::next(list.GetList().begin(), 1), &stranger,
                                                     &list.GetList().back()};
    EXPECT_TRUE(list.RemoveSelected(selected));
    EXPECT_EQ(Markers(list), (std::vector<std::uint64_t>{11 | kOffsetBit, 13 | kOffsetBit}));
    EXPECT_EQ(ReadWhole(path).find("Offset=\"14\""), std::string::npos);

    // An empty selection changes and writes nothing.
    std::filesystem::remove(path);
    EXPECT_TRUE(list.RemoveSelected({}));
    EXPECT_TRUE(list.RemoveSelectedIndices({}));
    EXPECT_FALSE(std::filesystem::exists(path));
    const int indices[] = {1, 7};
    EXPECT_TRUE(list.RemoveSelectedIndices(indices));
    EXPECT_EQ(Markers(list), (std::vector<std::uint64_t>{11 | kOffsetBit}));
    EXPECT_TRUE(std::filesystem::exists(path));

    // RemoveAll does not write.
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_NE(ReadWhole(path).find("Offset=\"11\""), std::string::npos);
}

TEST(LogMarkerList, FailedSaveIsReported)
{
    TempFolder folder;
    CLogMarkerList list;
    list.AddOffset(1);
    EXPECT_FALSE(list.Save(folder / "missing/x.lmf"));
    // A folder where the file should be.
    std::filesystem::create_directory(folder.Path() / "taken.lmf");
    EXPECT_FALSE(list.Save(folder / "taken.lmf"));
    // An automatic save that fails keeps the change in memory.
    list.SetPath(folder / "missing/x.lmf");
    EXPECT_TRUE(list.AddOffset(2));
    EXPECT_EQ(list.GetCount(), 2);
}

namespace
{

class CLineCatcher : public hooks::ILinePrinter
{
public:
    CLineCatcher() { hooks::SetLinePrinter(this); }
    ~CLineCatcher() override { hooks::SetLinePrinter(nullptr); }
    void PrintLine(std::string_view line) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace

// A list kept at a path writes itself there at once and after every change, off the caller's thread,
// until the path is taken away; a write that fails is told with its cause and the list stays.
TEST(LogMarkerList, AListKeptAtAPathWritesEveryChangeInTheBackground)
{
    TempFolder folder;
    CLineCatcher lines;
    const std::string path = folder / "kept.lmf";
    CLogMarkerList list;
    list.AddOffset(1);
    list.KeepSavedAt(path);
    ASSERT_EQ(FinishStoppedRecordings(), 0U);
    EXPECT_EQ(ReadWhole(path), LmfFile("<LogFile_Playback_Markers>\r\n"
                                       "  <Marker Index=\"0\" Offset=\"1\"/>\r\n"
                                       "</LogFile_Playback_Markers>\r\n"));
    list.AddOffset(2);
    list.Add(k20070305_140209);
    EXPECT_TRUE(list.RemoveAt(0));
    ASSERT_EQ(FinishStoppedRecordings(), 0U);
    EXPECT_EQ(ReadWhole(path), LmfFile("<LogFile_Playback_Markers>\r\n"
                                       "  <Marker Index=\"0\" Offset=\"2\"/>\r\n"
                                       "  <Marker Index=\"1\" Time=\"2007.03.05 14:02:09.000\"/>\r\n"
                                       "</LogFile_Playback_Markers>\r\n"));
    const std::string last = ReadWhole(path);
    list.KeepSavedAt(std::string());
    list.AddOffset(3);
    ASSERT_EQ(FinishStoppedRecordings(), 0U);
    EXPECT_EQ(ReadWhole(path), last);
    EXPECT_TRUE(lines.Lines().empty());

    std::filesystem::create_directory(folder.Path() / "taken.lmf");
    struct Case
    {
        std::string path;
        std::string cause;
    };
    const Case cases[] = {
        {folder / "missing/x.lmf", "No such file or directory"},
        {folder / "taken.lmf", "Is a directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const Case& c : cases)
    {
        list.KeepSavedAt(c.path);
        ASSERT_EQ(FinishStoppedRecordings(), 0U);
        EXPECT_EQ(lines.Lines().back(), "Markers could not be written to " + c.path + ": " + c.cause + ".");
    }
    EXPECT_EQ(list.GetCount(), 3);
}

// A marker file whose disk stops answering (here a pipe that nobody empties) holds the program's end
// only so long: the wait gives up, says so, and the write goes on by itself, whole, once the disk
// answers.
TEST(LogMarkerList, AWriteThatHangsHoldsTheEndOnlySoLong)
{
    TempFolder folder;
    CLineCatcher lines;
    const std::string path = folder / "hung.lmf";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);
    // Far more than a pipe holds.
    CLogMarkerList list;
    for (std::uint64_t i = 0; i < 4000; ++i)
    {
        list.AddOffset(i);
    }
    // Empties the pipe on request, or after a long time so that a wait without end fails the test.
    std::mutex mutex;
    std::condition_variable go;
    bool asked = false;
    bool late = false;
    std::string read;
    std::thread drain(
        [&]
        {
            {
                std::unique_lock<std::mutex> lock(mutex);
                late = !go.wait_for(lock, std::chrono::seconds(60), [&] { return asked; });
            }
            char block[4096];
            for (ssize_t n = 0; (n = ::read(reader, block, sizeof(block))) > 0;)
            {
                read.append(block, static_cast<std::size_t>(n));
            }
        });
    list.KeepSavedAt(path);
    EXPECT_EQ(FinishStoppedRecordings(), 0U);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_FALSE(late) << "the end waited for the hung write";
        asked = true;
    }
    go.notify_all();
    ASSERT_FALSE(lines.Lines().empty());
    EXPECT_EQ(lines.Lines().back(), "Markers could not be written to " + path + ": the disk does not answer.");
    drain.join();
    ::close(reader);
    EXPECT_EQ(FinishStoppedRecordings(), 0U);
    list.KeepSavedAt(std::string());
    const std::string kept = folder / "kept.lmf";
    ASSERT_TRUE(list.Save(kept));
    EXPECT_EQ(read, ReadWhole(kept));
}
