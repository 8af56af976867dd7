// The recorded-log reader over fixtures the tests write: index headers, single- and multi-file
// records with their statuses, refused record names and sizes, plain logs timed by their names, and
// seeks.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../recording/FilesTestUtil.h"
#include "platform/ByteIO.h"
#include "replay/LogFileReader.h"

namespace
{

using rectest::TempFolder;

// FileTime ticks in one millisecond, so a record stamped 250 lies 2,500,000 ticks after the start.
constexpr std::uint64_t kMs = 10000;
const std::string kHeader = "Index log started at 01/31/2024 12:34:56.789\n";

// The third SystemTime field, between month and day, is passed as 0. A failed conversion is
// reported through EXPECT_TRUE, but the function still returns its FileTime, so callers need no
// error path.
platform::FileTime Utc(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                       std::uint16_t s, std::uint16_t ms = 0)
{
    platform::FileTime t;
    EXPECT_TRUE(platform::ToFileTime(platform::SystemTime{y, mo, 0, d, h, mi, s, ms}, t));
    return t;
}

// The same moment as the text in kHeader and in MultiIndex, milliseconds included. All three must
// change together, because ReadAll measures record times from here.
const platform::FileTime kStart = Utc(2024, 1, 31, 12, 34, 56, 789);

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, so the bytes are on
    // disk before a reader opens the file. Binary mode keeps index bytes that equal a line end
    // unchanged, and writing to an existing path replaces its content.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Bytes(std::size_t n, char first = 'a')
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
    {
        // The letters repeat every 26 bytes, so the content shows where a read began: offset 4 of
        // a block starting at 'A' gives 'E'. Two offsets a multiple of 26 apart look the same.
        s[i] = static_cast<char>(first + static_cast<char>(i % 26));
    }
    return s;
}

// Appends the low byte first: 500 is 0x1F4 and becomes F4 01 00 00.
void PutU32(std::string& out, std::uint32_t v)
{
    std::vector<std::uint8_t> bytes;
    platform::ByteAppender(bytes).U32(v, platform::ByteOrder::Little);
    out.append(bytes.begin(), bytes.end());
}

// Records (ms, offset) of a single-data-file index.
std::string SingleIndex(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> records)
{
    // The binary records start directly after the header's line end, 8 bytes each. They hold no
    // length, so a record's size follows from the next record's offset or, for the last, from the
    // end of the data file.
    std::string out = kHeader;
    for (const auto& [ms, offset] : records)
    {
        PutU32(out, ms);
        PutU32(out, offset);
    }
    return out;
}

// One record of a multi-file index, which carries its own length and the name of the file holding
// its data.
struct MultiRecord
{
    std::uint32_t ms;
    std::uint32_t offset;
    std::uint32_t length;
    std::string name;
};

std::string MultiIndex(const std::vector<MultiRecord>& records)
{
    // The trailing word MultiFile is the only difference from kHeader, so it alone marks the other
    // record layout.
    std::string out = "Index log started at 01/31/2024 12:34:56.789 MultiFile\n";
    for (const MultiRecord& r : records)
    {
        PutU32(out, r.ms);
        PutU32(out, r.offset);
        PutU32(out, r.length);
        out += r.name;
        // The name has no length field, so the zero byte is what separates it from the next
        // record. A record for "a.bin" takes 12 + 6 = 18 bytes.
        out.push_back('\0');
    }
    return out;
}

struct Read
{
    int status;
    std::size_t size;
    std::uint64_t ms;  // after the start, when ok
};

// Collects one entry per ReadNext call, including the one that ends the loop. An empty or refused
// record does not end it, so tests can check that reading goes on afterwards. The limit bounds the
// loop if no final status comes.
std::vector<Read> ReadAll(CLogFileReader& reader, std::size_t limit = 10)
{
    std::vector<Read> out;
    for (std::size_t i = 0; i < limit; ++i)
    {
        // A fresh block and time for each call, so nothing from an earlier record can show up in
        // the entry of a refused one.
        std::vector<std::uint8_t> block;
        platform::FileTime t;
        const ReadStatus st = reader.ReadNext(block, &t);
        // The time counts only for kReadOk; other statuses get 0, and that includes a kReadLast
        // that still delivers data.
        out.push_back({st, block.size(), st == kReadOk ? (t.ticks - kStart.ticks) / kMs : 0});
        if (st == kReadLast || st == kReadFailed)
        {
            break;
        }
    }
    return out;
}

void ExpectReads(const std::vector<Read>& got, const std::vector<Read>& want)
{
    // Stops here on different lengths, since the loop indexes both lists by the size of the first.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].status, want[i].status);
        EXPECT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].ms, want[i].ms);
    }
}

// 48,000 bytes named for 31 January 2024 12:34:56, read at 4800 bytes per second.
void OpenTenSecondLog(const TempFolder& dir, CLogFileReader& reader)
{
    const std::string path = dir / "Log_2024_01_31-12_34_56_Nmea_Rx1.log";
    WriteFile(path, Bytes(48000));
    ASSERT_TRUE(reader.Open(path));
    // The rate turns byte positions into log time: 48,000 / 4800 gives 10 seconds.
    reader.SetDataRate(4800);
}

TEST(LogFileReader, IndexedLogReadsRecordsUpToTheNextOffsetAndTheLastToTheEnd)
{
    TempFolder dir;
    WriteFile(dir / "run.index", SingleIndex({{0, 0}, {100, 500}, {250, 800}}));
    const std::string data = Bytes(1000);
    WriteFile(dir / "run.dat", data);
    CLogFileReader reader;
    ASSERT_TRUE(reader.Open(dir / "run.index"));
    EXPECT_TRUE(reader.IsIndexed());
    EXPECT_TRUE(reader.IsSingleDataFile());
    EXPECT_EQ(reader.GetDataPath(), dir / "run.dat");
    EXPECT_EQ(reader.GetMarkerList().GetPath(), dir / "run.lmf");
    platform::FileTime start;
    platform::FileTime end;
    ASSERT_TRUE(reader.GetStartTime(&start));
    ASSERT_TRUE(reader.GetEndTime(&end));
    EXPECT_EQ(start, kStart);
    // The end is the time stamp of the last record; the 200 bytes it holds add no duration.
    EXPECT_EQ(end.ticks, kStart.ticks + 250 * kMs);

    std::vector<std::uint8_t> block;
    platform::FileTime t;
    ASSERT_EQ(reader.ReadNext(block, &t), kReadOk);
    EXPECT_EQ(std::string(block.begin(), block.end()), data.substr(0, 500));
    // The sizes are 800 - 500 = 300 and 1000 - 800 = 200. The last record still reports kReadOk,
    // and the end comes as a separate, empty read.
    ExpectReads(ReadAll(reader), {{kReadOk, 300, 100}, {kReadOk, 200, 250}, {kReadLast, 0, 0}});

    // Back to the start.
    ASSERT_TRUE(reader.ReadIndexHeader());
    ExpectReads(ReadAll(reader, 1), {{kReadOk, 500, 0}});
}

TEST(LogFileReader, HeaderGivesTheStartTimeAndTheMultiFileVariant)
{
    TempFolder dir;
    WriteFile(dir / "m.index", MultiIndex({}));
    WriteFile(dir / "m.dat", "");
    CLogFileReader reader;
    ASSERT_TRUE(reader.Open(dir / "m.index"));
    EXPECT_TRUE(reader.IsIndexed());
    EXPECT_FALSE(reader.IsSingleDataFile());
    platform::FileTime start;
    ASSERT_TRUE(reader.GetStartTime(&start));
    EXPECT_EQ(start, kStart);
}

TEST(LogFileReader, BadRecordsReportTheirStatusAndAllocateNothingHuge)
{
    TempFolder dir;
    WriteFile(dir / "bad.dat", Bytes(1000));
    CLogFileReader reader;
    // 2: an empty record; 3: the next record starts before this one (the reading goes on with the
    // next record); a record running far beyond the data file reads what is there as the last data.
    WriteFile(dir / "bad.index", SingleIndex({{0, 100}, {10, 100}, {20, 300}, {30, 50}, {40, 0xFFFFFFF0U}}));
    ASSERT_TRUE(reader.Open(dir / "bad.index"));
    // The sizes follow from neighbouring offsets: 100 - 100 = 0, 300 - 100 = 200, then 50 lies
    // before 300. The fourth record would run to nearly 4 GiB and is cut to 1000 - 50 = 950 bytes.
    // That read already returns kReadLast, so ReadAll stops and the fifth record only serves as
    // the fourth one's end.
    ExpectReads(ReadAll(reader), {{kReadNoData, 0, 0},
                                  {kReadOk, 200, 10},
                                  {kReadBadOffset, 0, 0},
                                  {kReadLast, 950, 0}});
    // 3: the last record starts beyond the end of the data file.
    WriteFile(dir / "bad.index", SingleIndex({{0, 1001}}));
    // Opening again on the same reader must drop the position and records of the previous index.
    ASSERT_TRUE(reader.Open(dir / "bad.index"));
    ExpectReads(ReadAll(reader), {{kReadBadOffset, 0, 0}, {kReadLast, 0, 0}});
}

TEST(LogFileReader, MultiFileRecordsReadOnlyFilesBesideTheIndex)
{
    TempFolder outside;
    // The file exists and is long enough for the 8 bytes requested, so an empty result means the
    // name was refused, not that the file was absent.
    WriteFile(outside / "secret", Bytes(64));
    TempFolder dir;
    WriteFile(dir / "a.bin", Bytes(64, 'A'));
    // The path resolves to the file only if both temporary folders share a parent.
    const std::string escape = "../" + outside.Path().filename().string() + "/secret";
    // The ranges are checked against the 64 bytes of a.bin: 60 + 8 = 68 is too far, while 56 + 8 =
    // 64 just fits. 0xFFFFFFF0 + 0x20 wraps to 16 in 32 bits and would pass as in range, so the
    // sum needs more width.
    WriteFile(dir / "m.index", MultiIndex({{0, 4, 8, "a.bin"},
                                           {10, 0, 8, escape},
                                           {20, 0, 8, outside / "secret"},
                                           {30, 0, 8, "sub\\a.bin"},
                                           {40, 0, 8, ".."},
                                           {50, 60, 8, "a.bin"},              // runs past the file's end
                                           {60, 0xFFFFFFF0U, 0x20, "a.bin"},  // wraps in 32 bits
                                           {70, 0, 0, "a.bin"},
                                           {80, 56, 8, "a.bin"}}));
    // Left empty, so the bytes read can only come from the files named in the records.
    WriteFile(dir / "m.dat", "");
    CLogFileReader reader;
    ASSERT_TRUE(reader.Open(dir / "m.index"));
    std::vector<std::uint8_t> block;
    platform::FileTime t;
    ASSERT_EQ(reader.ReadNext(block, &t), kReadOk);
    EXPECT_EQ(std::string(block.begin(), block.end()), Bytes(64, 'A').substr(4, 8));
    // Each refused record uses up one read and leaves the following ones readable, down to the
    // valid record at 80 ms.
    ExpectReads(ReadAll(reader), {{kReadNoData, 0, 0},
                                  {kReadNoData, 0, 0},
                                  {kReadNoData, 0, 0},
                                  {kReadNoData, 0, 0},
                                  {kReadNoData, 0, 0},
                                  {kReadNoData, 0, 0},
                                  {kReadNoData, 0, 0},
                                  {kReadOk, 8, 80},
                                  {kReadLast, 0, 0}});
}

TEST(LogFileReader, LogNameFindsTheIndexBesideItOrPlaysThePlainFile)
{
    TempFolder dir;
    WriteFile(dir / "run.log", Bytes(10));
    WriteFile(dir / "run.dat", Bytes(1000));
    CLogFileReader reader;

    // The two lengths, 1000 for the data file and 10 for the log, show which file the reader took.
    WriteFile(dir / "run.index", SingleIndex({{0, 0}}));
    ASSERT_TRUE(reader.Open(dir / "run.log"));
    EXPECT_TRUE(reader.IsIndexed());
    EXPECT_EQ(reader.GetLength(), 1000U);

    // With an unusable header the same name falls back to the plain log, and the reader must no
    // longer report itself as indexed.
    WriteFile(dir / "run.index", "Not an index\n");
    ASSERT_TRUE(reader.Open(dir / "run.log"));
    EXPECT_FALSE(reader.IsIndexed());
    EXPECT_EQ(reader.GetLength(), 10U);
    reader.SetDataRate(100);
    EXPECT_EQ(reader.GetMarkerList().GetPath(), dir / "run.lmf");

    EXPECT_FALSE(reader.Open(dir / "missing.log"));
    EXPECT_FALSE(reader.Open(dir.Path().string()));  // a folder is no log
}

TEST(LogFileReader, PlainLogTakesItsStartFromTheNameAndItsEndFromTheLength)
{
    TempFolder dir;
    CLogFileReader reader;
    OpenTenSecondLog(dir, reader);
    platform::FileTime start;
    platform::FileTime end;
    ASSERT_TRUE(reader.GetStartTime(&start));
    ASSERT_TRUE(reader.GetEndTime(&end));
    // The name holds whole seconds only, so the start has no milliseconds, unlike kStart.
    EXPECT_EQ(start, Utc(2024, 1, 31, 12, 34, 56));
    EXPECT_EQ(end.ticks - start.ticks, 10 * platform::kTicksPerSecond);

    // A block of 480 bytes is 100 ms of log time.
    std::vector<std::uint8_t> block;
    // The size goes in as the number of bytes wanted and comes back as the number read.
    std::uint64_t size = 480;
    EXPECT_EQ(reader.ReadChunk(block, size), kReadOk);
    platform::FileTime current;
    ASSERT_TRUE(reader.GetCurrentTime(&current));
    EXPECT_EQ(current.ticks - start.ticks, 100 * kMs);
    // A request far beyond the file reads what is there and reports the end.
    size = 0xFFFFFFFFFFULL;
    // Unlike the end of an indexed log, this final status comes together with data: the remaining
    // 47,520 bytes. The block must be sized by them and not by the request of about 1 TiB.
    EXPECT_EQ(reader.ReadChunk(block, size), kReadLast);
    EXPECT_EQ(size, 48000U - 480U);
    EXPECT_EQ(block.size(), size);
}

TEST(LogFileReader, TimeInAFileNameIsTakenOnlyWithFieldsInRange)
{
    struct Case
    {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"/logs/Log_2024_01_31-12_34_56_Nmea_Rx1.log", true},
        {"Log_2024_01_31-12_34_56_Tbp_My_Receiver_2.log", true},
        {"Log_2024_01_31-12_34_56_Nmea.log", true},
        {"Log_2024_01_31-25_34_56_Nmea_Rx1.log", false},
        {"Log_1969_01_31-12_34_56_Nmea_Rx1.log", false},
        {"Log_2024_13_31-12_34_56_Nmea_Rx1.log", false},
        {"Log_2024_01_31-12_60_56_Nmea_Rx1.log", false},
        {"capture.log", false},
        {"_", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::SystemTime st;
        // The parsed time is compared only on success; for a refused name just the return value
        // matters.
        ASSERT_EQ(CLogFileReader::TimeFromFileName(c.name, &st), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(st, (platform::SystemTime{2024, 1, 0, 31, 12, 34, 56, 0}));
        }
    }
}

TEST(LogFileReader, PlainSeeksAreClampedToTheLog)
{
    TempFolder dir;
    CLogFileReader reader;
    OpenTenSecondLog(dir, reader);
    const platform::FileTime start = Utc(2024, 1, 31, 12, 34, 56);
    struct Case
    {
        std::int64_t msFromStart;
        std::uint64_t offset;
        std::uint64_t msAt;
    };
    // One target before the log, one inside and one after it. 2500 ms at 4800 bytes per second is
    // offset 12,000; the outer two end at offset 0 and at 48,000, which is 10 seconds.
    for (const Case c : {Case{-5000, 0, 0}, Case{2500, 12000, 2500}, Case{60000, 48000, 10000}})
    {
        SCOPED_TRACE(c.msFromStart);
        // A negative distance becomes a huge unsigned value, and the addition wraps back to the
        // intended earlier time: -5000 ms gives start minus 50,000,000 ticks.
        ASSERT_TRUE(reader.SeekToTime(platform::FileTime{start.ticks + static_cast<std::uint64_t>(c.msFromStart * 10000)}));
        EXPECT_EQ(reader.GetPosition(), c.offset);
        platform::FileTime next;
        ASSERT_TRUE(reader.GetReadPositionTime(&next));
        EXPECT_EQ(next.ticks - start.ticks, c.msAt * kMs);
    }
}

TEST(LogFileReader, IndexedSeekStopsOnTheFirstRecordAtOrAfterTheTime)
{
    TempFolder dir;
    WriteFile(dir / "run.index", SingleIndex({{0, 0}, {100, 500}, {250, 800}}));
    WriteFile(dir / "run.dat", Bytes(1000));
    CLogFileReader reader;
    ASSERT_TRUE(reader.Open(dir / "run.index"));
    // 180 ms lies between the records at 100 and 250. The seek passes the first of them, which
    // becomes the current time, and leaves the second as the next to read.
    ASSERT_TRUE(reader.SeekToTime(platform::FileTime{kStart.ticks + 180 * kMs}));
    platform::FileTime current;
    platform::FileTime next;
    ASSERT_TRUE(reader.GetCurrentTime(&current));
    ASSERT_TRUE(reader.GetReadPositionTime(&next));
    EXPECT_EQ(current.ticks, kStart.ticks + 100 * kMs);
    EXPECT_EQ(next.ticks, kStart.ticks + 250 * kMs);
    ExpectReads(ReadAll(reader), {{kReadOk, 200, 250}, {kReadLast, 0, 0}});
    // One millisecond after the last record there is nothing to stop on, so the seek fails, where
    // a plain log would be clamped to its end.
    EXPECT_FALSE(reader.SeekToTime(platform::FileTime{kStart.ticks + 251 * kMs}));
}

} // namespace
