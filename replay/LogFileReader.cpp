// Reading plain and indexed recorded logs.
#include "replay/LogFileReader.h"

#include <algorithm>
#include <array>
#include <new>

#include <sys/stat.h>

#include "platform/ByteIO.h"
#include "platform/Numbers.h"
#include "platform/RegularFile.h"

namespace
{

// Searched for anywhere in the first line of an index file; the date and time after it are read by
// fixed columns in ReadIndexHeader.
constexpr std::string_view kIndexPrefix = "Index log started at ";
constexpr std::uint64_t kTicksPerMs = 10000;
// A header line longer than this is not a header (the real one is under 60 characters).
constexpr std::size_t kMaxHeaderLine = 64 * 1024;

// Asks the system each time, so a log that is still growing is seen at its present size. A null
// file or a failed query counts as length 0.
std::uint64_t FileLength(std::FILE* f)
{
    struct stat st{};
    if (f == nullptr || ::fstat(::fileno(f), &st) != 0 || st.st_size < 0)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// 0 stands for the start of the file as well as for a null file or a failed query.
std::uint64_t Tell(std::FILE* f)
{
    const off_t pos = f != nullptr ? ::ftello(f) : -1;
    return pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
}

// The range check keeps the cast to off_t from going negative. A seek past the end of the file
// succeeds, so callers compare with the length themselves.
bool SeekTo(std::FILE* f, std::uint64_t pos)
{
    return f != nullptr && pos <= static_cast<std::uint64_t>(INT64_MAX) &&
           ::fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
}

// The position of the last dot of the file name (not of a folder), or npos.
std::size_t ExtensionDot(const std::string& path)
{
    // The slash matters for a path like "/logs.d/run": the last dot is at 5, the name starts at 8,
    // so there is no extension.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A name that only begins with a dot has no extension.
    if (dot == std::string::npos || dot <= nameStart)
    {
        return std::string::npos;
    }
    return dot;
}

// A position past the end of the text counts as a non-digit, so callers need not check the length
// first.
bool AllDigits(const std::string& text, std::size_t at, std::size_t count)
{
    for (std::size_t i = at; i < at + count; ++i)
    {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
        {
            return false;
        }
    }
    return true;
}

platform::FileTime AddTicks(platform::FileTime t, std::uint64_t ticks)
{
    return platform::FileTime{t.ticks + ticks};
}

} // namespace

CLogFileReader::~CLogFileReader()
{
    Close();
}

// Clearing index_ turns the object back into a plain log reader, since IsIndexed and most methods
// branch on it. Times and the single-file flag stay; OpenIndex resets them itself on failure.
void CLogFileReader::CloseIndex()
{
    if (index_ != nullptr)
    {
        std::fclose(index_);
        index_ = nullptr;
    }
    indexPath_.clear();
}

void CLogFileReader::Close()
{
    if (data_ != nullptr)
    {
        std::fclose(data_);
        data_ = nullptr;
    }
    CloseIndex();
}

bool CLogFileReader::Open(const std::string& path)
{
    // SetDataRate computes the start and end of a plain log only while the times are unknown, so
    // they must be forgotten for each newly opened log.
    timesKnown_ = false;
    Close();
    dataPath_ = path;
    std::string candidate;
    const std::size_t dot = ExtensionDot(path);
    if (dot != std::string::npos)
    {
        const std::string name = path.substr(0, dot);
        markerPath_ = name + ".lmf";
        candidate = name + ".index";
    }
    // Both "a/run.log" and "a/run.index" lead to "a/run.index" with "a/run.dat". Once the index is
    // accepted the ".dat" file must open too, in the multi-file form as well; there is no falling
    // back to the given path.
    if (!candidate.empty() && OpenIndex(candidate))
    {
        dataPath_ = candidate.substr(0, ExtensionDot(candidate)) + ".dat";
    }
    data_ = platform::OpenRegularFileForReading(dataPath_);
    if (data_ == nullptr)
    {
        // Also drops an index that was accepted before the data file failed to open.
        Close();
        return false;
    }
    return true;
}

// Accepts an index only after its header parsed and its records were walked to the end. On failure
// the caller goes on with the plain log.
bool CLogFileReader::OpenIndex(const std::string& path)
{
    CloseIndex();
    constexpr std::string_view kExtension = ".index";
    if (path.size() < kExtension.size() || path.compare(path.size() - kExtension.size(), kExtension.size(),
                                                        kExtension) != 0)
    {
        return false;
    }
    index_ = platform::OpenRegularFileForReading(path);
    if (index_ == nullptr)
    {
        return false;
    }
    // The header comes first: it sets start_, which the end time is counted from, and
    // singleDataFile_, which decides how long a record is.
    if (!ReadIndexHeader() || !ComputeEndTime())
    {
        CloseIndex();
        // The header may already have set the times and the multi-file flag before the record walk
        // failed. Left in place, they would keep SetDataRate from timing the plain log.
        timesKnown_ = false;
        singleDataFile_ = true;
        return false;
    }
    indexPath_ = path;
    markerPath_ = path.substr(0, ExtensionDot(path)) + ".lmf";
    markers_.SetPathAndLoad(markerPath_);
    const std::size_t slash = path.find_last_of('/');
    // The trailing slash is kept so that a record name can be appended directly; an empty folder
    // means the current directory.
    dataFolder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return true;
}

// Without an index this rewinds the data file and sets the current time to the start. With one it
// parses the header again and leaves the index at its first record, so it serves for both opening
// and rewinding.
bool CLogFileReader::ReadIndexHeader(platform::FileTime* start)
{
    bool ok = false;
    if (index_ == nullptr)
    {
        current_ = start_;
        timesKnown_ = true;
        ok = true;
    }
    else if (SeekTo(index_, 0))
    {
        std::string line;
        int c = 0;
        while (line.size() < kMaxHeaderLine && (c = std::fgetc(index_)) != EOF)
        {
            line.push_back(static_cast<char>(c));
            if (c == '\n')
            {
                break;
            }
        }
        // A line without its newline was cut off by the end of the file or by the length limit,
        // and is not accepted as a header.
        const std::size_t at = line.empty() || line.back() != '\n' ? std::string::npos : line.find(kIndexPrefix);
        if (at != std::string::npos)
        {
            const std::string rest = line.substr(at + kIndexPrefix.size());
            singleDataFile_ = rest.find("MultiFile") == std::string::npos;
            // The milliseconds begin at column 20, so at least 21 characters must follow the
            // prefix; this also keeps every substr below within the text.
            if (rest.size() >= 21)
            {
                // Fields are found by column, whatever the separators are: month 0, day 3, year 6,
                // hour 11, minute 14, second 17, milliseconds 20.
                auto field = [&rest](std::size_t pos) {
                    return platform::ParseIntPrefix(std::string_view(rest).substr(pos));
                };
                platform::SystemTime st;
                st.month = static_cast<std::uint16_t>(field(0));
                st.day = static_cast<std::uint16_t>(field(3));
                st.year = static_cast<std::uint16_t>(field(6));
                st.hour = static_cast<std::uint16_t>(field(11));
                st.minute = static_cast<std::uint16_t>(field(14));
                st.second = static_cast<std::uint16_t>(field(17));
                st.milliseconds = static_cast<std::uint16_t>(field(20));
                platform::FileTime t;
                // Reading began at offset 0, so the length of the line, newline included, is the
                // offset of the first record.
                if (platform::ToFileTime(st, t) && SeekTo(index_, line.size()))
                {
                    start_ = t;
                    current_ = t;
                    timesKnown_ = true;
                    ok = true;
                    if (start != nullptr)
                    {
                        *start = t;
                    }
                }
            }
        }
    }
    if (data_ != nullptr)
    {
        SeekTo(data_, 0);
    }
    return ok;
}

// Reads one little-endian 32-bit value. Without an index it gives the play time of the data
// position in milliseconds instead.
ReadStatus CLogFileReader::ReadIndexDword(std::uint32_t* value)
{
    if (index_ == nullptr)
    {
        if (data_ == nullptr)
        {
            return kReadFailed;
        }
        *value = static_cast<std::uint32_t>(BytesToMilliseconds(Tell(data_)));
        return kReadOk;
    }
    std::array<std::uint8_t, 4> bytes{};
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), index_);
    if (n == bytes.size())
    {
        *value = platform::ReadU32At(bytes, 0, platform::ByteOrder::Little).value_or(0);
        return kReadOk;
    }
    // End of file with 0 to 3 bytes read counts as the end of the log, so a record cut off by an
    // interrupted recording does not spoil the index. A read error is a failure.
    return std::feof(index_) != 0 ? kReadLast : kReadFailed;
}

// A record is two 32-bit values, ms and offset, 8 bytes in all. The multi-file form adds a 32-bit
// length and a file name ended by a zero byte.
ReadStatus CLogFileReader::ReadRecord(Record* record)
{
    ReadStatus st = ReadIndexDword(&record->ms);
    if (st == kReadOk)
    {
        st = ReadIndexDword(&record->offset);
    }
    if (st != kReadOk || singleDataFile_ || index_ == nullptr)
    {
        return st;
    }
    st = ReadIndexDword(&record->length);
    if (st != kReadOk)
    {
        return st;
    }
    record->name.clear();
    int c = 0;
    while ((c = std::fgetc(index_)) != EOF && c != 0)
    {
        // A name of exactly kMaxRecordName characters still passes; one more before the zero byte
        // fails the record, which bounds memory on a damaged index.
        if (record->name.size() >= kMaxRecordName)
        {
            return kReadFailed;
        }
        record->name.push_back(static_cast<char>(c));
    }
    if (c == EOF)
    {
        return std::feof(index_) != 0 ? kReadLast : kReadFailed;
    }
    return kReadOk;
}

// Reads a record and goes back to where it began, whatever the result. The seek also clears the
// end-of-file state, so a later read reports its own result.
ReadStatus CLogFileReader::PeekRecord(Record* record)
{
    if (index_ == nullptr)
    {
        return kReadFailed;
    }
    const std::uint64_t at = Tell(index_);
    const ReadStatus st = ReadRecord(record);
    SeekTo(index_, at);
    return st;
}

void CLogFileReader::SkipRecord()
{
    Record ignored;
    if (index_ != nullptr)
    {
        ReadRecord(&ignored);
    }
}

ReadStatus CLogFileReader::PeekTimeOffset(std::uint32_t* ms)
{
    Record r;
    const ReadStatus st = PeekRecord(&r);
    if (st == kReadOk)
    {
        *ms = r.ms;
    }
    return st;
}

// Walks the whole index; the last complete record sets the end time. An index without records ends
// where it starts. The header is read again at the end to return to the first record.
bool CLogFileReader::ComputeEndTime()
{
    end_ = start_;
    Record r;
    ReadStatus st = kReadOk;
    while ((st = PeekRecord(&r)) == kReadOk)
    {
        // Widened before multiplying: in 32 bits the product would overflow from 429,497 ms on,
        // about seven minutes. 1500 ms becomes 15,000,000 ticks.
        end_ = AddTicks(start_, std::uint64_t{r.ms} * kTicksPerMs);
        SkipRecord();
    }
    return st != kReadFailed && ReadIndexHeader();
}

// On entry size is the number of bytes wanted; after a short read it is the number found.
// ReadChunk and ReadNext both read the data file through here.
ReadStatus CLogFileReader::ReadBlock(std::vector<std::uint8_t>& block, std::uint64_t& size)
{
    block.clear();
    if (data_ == nullptr)
    {
        return kReadNoData;
    }
    // Never allocate more than the file still holds: a larger request ends in a short read anyway.
    const std::uint64_t pos = Tell(data_);
    const std::uint64_t length = FileLength(data_);
    const std::uint64_t available = pos < length ? length - pos : 0;
    const std::uint64_t wanted = std::min(size, available);
    try
    {
        block.resize(static_cast<std::size_t>(wanted));
    }
    catch (const std::bad_alloc&)
    {
        return kReadNoMemory;
    }
    const std::size_t n = wanted == 0 ? 0 : std::fread(block.data(), 1, block.size(), data_);
    // Compared with the request, not with the clipped amount: asking for 1000 bytes with 400 left
    // gives 400 bytes and kReadLast. Asking for exactly 400 gives kReadOk, and the next read
    // reports the end with no bytes.
    if (n == size)
    {
        return kReadOk;
    }
    size = n;
    block.resize(n);
    if (Tell(data_) >= FileLength(data_))
    {
        return kReadLast;
    }
    block.clear();
    return kReadFailed;
}

// A record may name a file only directly in the folder of the log. Any ".." is refused, even
// inside a name such as "a..b".
bool CLogFileReader::IsSafeRecordName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

ReadStatus CLogFileReader::ReadNext(std::vector<std::uint8_t>& block, platform::FileTime* recordTime)
{
    block.clear();
    Record record;
    ReadStatus st = PeekRecord(&record);
    if (st != kReadOk)
    {
        return st;
    }
    // The record is consumed before its data is looked at, so after a bad record the next call
    // goes on with the one that follows.
    SkipRecord();
    if (singleDataFile_)
    {
        if (data_ == nullptr)
        {
            return kReadNoData;
        }
        const std::uint64_t length = FileLength(data_);
        std::uint64_t size = 0;
        Record next;
        if (PeekRecord(&next) == kReadOk)
        {
            // A record that ends before it starts is refused, never read as a huge one.
            if (next.offset < record.offset)
            {
                return kReadBadOffset;
            }
            // A single-file record holds no length; it reaches to the offset of the next one.
            // Offsets 100 and 350 give 250 bytes.
            size = next.offset - record.offset;
        }
        else
        {
            // The last record has no successor and runs to the end of the data file.
            size = record.offset <= length ? length - record.offset : 0;
        }
        if (size == 0)
        {
            // Size 0 has two causes: an offset beyond the file, or a record without bytes, such as
            // two records with the same offset.
            return record.offset > length ? kReadBadOffset : kReadNoData;
        }
        if (length < record.offset || !SeekTo(data_, record.offset))
        {
            return kReadBadOffset;
        }
        st = ReadBlock(block, size);
    }
    else
    {
        if (record.length == 0 || !IsSafeRecordName(record.name))
        {
            return kReadNoData;
        }
        std::FILE* f = platform::OpenRegularFileForReading(dataFolder_ + record.name);
        if (f != nullptr)
        {
            // Added in 64 bits, as two 32-bit values can wrap. The check against the file length
            // comes before the allocation, so a damaged length does not reserve memory.
            const std::uint64_t end = std::uint64_t{record.offset} + record.length;
            if (FileLength(f) < end)
            {
                st = kReadNoData;
            }
            else
            {
                try
                {
                    block.resize(record.length);
                    st = SeekTo(f, record.offset) && std::fread(block.data(), 1, block.size(), f) == block.size()
                             ? kReadOk
                             : kReadFailed;
                }
                catch (const std::bad_alloc&)
                {
                    st = kReadNoMemory;
                }
                if (st != kReadOk)
                {
                    block.clear();
                }
            }
            std::fclose(f);
        }
    }
    // The log time moves only with a complete record; after any other status current_ stays at the
    // last one delivered.
    if (st == kReadOk && timesKnown_)
    {
        const platform::FileTime t = AddTicks(start_, std::uint64_t{record.ms} * kTicksPerMs);
        if (recordTime != nullptr)
        {
            *recordTime = t;
        }
        current_ = t;
    }
    return st;
}

ReadStatus CLogFileReader::ReadChunk(std::vector<std::uint8_t>& block, std::uint64_t& size)
{
    const ReadStatus st = ReadBlock(block, size);
    if (st == kReadOk || st == kReadLast)
    {
        if (index_ == nullptr)
        {
            // Time follows from the bytes consumed: at 1000 bytes per second, position 2500 gives
            // the start plus 2500 ms.
            current_ = AddTicks(start_, BytesToMilliseconds(Tell(data_)) * kTicksPerMs);
        }
    }
    else
    {
        size = 0;
        block.clear();
    }
    return st;
}

bool CLogFileReader::GetStartTime(platform::FileTime* t) const
{
    if (timesKnown_ && t != nullptr)
    {
        *t = start_;
    }
    return timesKnown_;
}

bool CLogFileReader::GetEndTime(platform::FileTime* t) const
{
    if (timesKnown_ && t != nullptr)
    {
        *t = end_;
    }
    return timesKnown_;
}

bool CLogFileReader::GetCurrentTime(platform::FileTime* t) const
{
    if (timesKnown_ && t != nullptr)
    {
        *t = current_;
    }
    return timesKnown_;
}

// For an indexed log this is the time of the record that ReadNext would return, and false at the
// end of the index. Unlike the getters above it needs a non-null t.
bool CLogFileReader::GetReadPositionTime(platform::FileTime* t)
{
    if (!timesKnown_)
    {
        return false;
    }
    if (index_ == nullptr)
    {
        *t = AddTicks(start_, BytesToMicroseconds(Tell(data_)) * 10);
        return true;
    }
    Record r;
    if (PeekRecord(&r) != kReadOk)
    {
        return false;
    }
    *t = AddTicks(start_, std::uint64_t{r.ms} * kTicksPerMs);
    return true;
}

std::uint64_t CLogFileReader::GetPosition() const
{
    return Tell(data_);
}

std::uint64_t CLogFileReader::GetLength() const
{
    return FileLength(data_);
}

bool CLogFileReader::SeekToTime(platform::FileTime t)
{
    if (index_ == nullptr)
    {
        if (data_ == nullptr)
        {
            return false;
        }
        // The inner max keeps the bounds in order, as std::clamp requires. Clamping also keeps the
        // unsigned subtraction below from wrapping when t lies before the start.
        t = std::clamp(t, start_, std::max(start_, end_));
        // 2.5 s after the start is 2,500,000 microseconds, or byte 2500 at 1000 bytes per second.
        const std::uint64_t offset = MicrosecondsToBytes((t.ticks - start_.ticks) / 10);
        if (!SeekTo(data_, offset) || Tell(data_) != offset || offset > FileLength(data_))
        {
            return false;
        }
        current_ = AddTicks(start_, BytesToMicroseconds(offset) * 10);
        return true;
    }
    // Searches from the first record each time, so it can go backwards too, at a cost that grows
    // with the log. It stops before the first record at or after t; false means all records are
    // earlier.
    ReadIndexHeader();
    Record r;
    while (PeekRecord(&r) == kReadOk)
    {
        const platform::FileTime recordTime = AddTicks(start_, std::uint64_t{r.ms} * kTicksPerMs);
        if (recordTime >= t)
        {
            return true;
        }
        SkipRecord();
        current_ = recordTime;
    }
    return false;
}

bool CLogFileReader::SeekToOffset(std::uint64_t offset)
{
    if (data_ == nullptr)
    {
        return false;
    }
    // An offset past the end moves to the end of the data.
    offset = std::min(offset, FileLength(data_));
    if (SeekTo(data_, offset) && Tell(data_) == offset)
    {
        current_ = AddTicks(start_, BytesToMicroseconds(offset) * 10);
    }
    return true;
}

void CLogFileReader::SetDataRate(std::uint32_t bytesPerSecond)
{
    if (!timesKnown_ && bytesPerSecond != 0 && index_ == nullptr)
    {
        // The rate must be stored before the duration is computed, because the conversion uses it.
        // 10,000 bytes at 1000 per second last 10 s.
        dataRate_ = bytesPerSecond;
        const std::uint64_t duration = BytesToMicroseconds(GetLength()) * 10;
        platform::SystemTime named;
        platform::FileTime start;
        if (!TimeFromFileName(dataPath_, &named) || !platform::ToFileTime(named, start))
        {
            // The local date and time, written down as if it were UTC (as the writer names files).
            platform::ToFileTime(platform::ToLocalSystemTime(platform::FileTime::Now()), start);
        }
        start_ = start;
        current_ = start;
        end_ = AddTicks(start, duration);
        timesKnown_ = true;
    }
    if (!markerPath_.empty())
    {
        // The markers get their base time before they are loaded. This part runs on each call, and
        // it is all that happens for an indexed log.
        markers_.SetBaseTime(&start_);
        markers_.SetPathAndLoad(markerPath_);
    }
}

bool CLogFileReader::TimeFromFileName(const std::string& path, platform::SystemTime* out)
{
    // The name holds "YYYY_MM_DD-HH_MM_SS_": walk back over its underscores to the one that ends
    // such a time; the receiver name or protocol after it may hold underscores of their own.
    std::size_t p = path.find_last_of('_');
    while (p != std::string::npos && p >= 19)
    {
        // Counted back from the closing underscore. In "2024_03_05-14_07_09_GPS_A" the underscore
        // at 23 fails, as position 4 is no digit; the one at 19 finds the year at 0 and the
        // seconds at 17.
        if (AllDigits(path, p - 19, 4) && AllDigits(path, p - 14, 2) && AllDigits(path, p - 11, 2) &&
            AllDigits(path, p - 8, 2) && AllDigits(path, p - 5, 2) && AllDigits(path, p - 2, 2))
        {
            break;
        }
        p = p == 0 ? std::string::npos : path.find_last_of('_', p - 1);
    }
    if (p == std::string::npos || p < 19)
    {
        return false;
    }
    auto field = [&path, p](std::size_t back) {
        return platform::ParseIntPrefix(std::string_view(path).substr(p - back));
    };
    const int second = field(2);
    const int minute = field(5);
    const int hour = field(8);
    const int day = field(11);
    const int month = field(14);
    const int year = field(19);
    // Coarse bounds: month 0 and hour 24 still pass here, and SetDataRate relies on the result of
    // ToFileTime for the rest.
    if (second < 0 || second > 59 || minute < 0 || minute > 59 || hour < 0 || hour > 24 || day < 0 || day > 31 ||
        month < 0 || month > 12 || year < 1970 || year > 3000)
    {
        return false;
    }
    *out = platform::SystemTime{static_cast<std::uint16_t>(year),   static_cast<std::uint16_t>(month), 0,
                                static_cast<std::uint16_t>(day),    static_cast<std::uint16_t>(hour),
                                static_cast<std::uint16_t>(minute), static_cast<std::uint16_t>(second), 0};
    return true;
}

// Whole seconds, rounded down: 1999 bytes at 1000 per second give 1. The finer conversions below
// round to the nearest unit.
std::uint64_t CLogFileReader::BytesToSeconds(std::uint64_t bytes) const
{
    return dataRate_ == 0 ? 0 : bytes / dataRate_;
}

std::uint64_t CLogFileReader::BytesToMilliseconds(std::uint64_t bytes) const
{
    if (dataRate_ == 0 || bytes == 0)
    {
        return 0;
    }
    // Half a millisecond is added before the cast cuts off the fraction: 2 bytes at 3000 per
    // second last 0.67 ms and give 1.
    return static_cast<std::uint64_t>((static_cast<double>(bytes) / static_cast<double>(dataRate_) + 0.0005) * 1000.0);
}

std::uint64_t CLogFileReader::BytesToMicroseconds(std::uint64_t bytes) const
{
    if (dataRate_ == 0 || bytes == 0)
    {
        return 0;
    }
    // As above with half a microsecond: 2 bytes at 3000 per second give 667.
    return static_cast<std::uint64_t>((static_cast<double>(bytes) / static_cast<double>(dataRate_) + 0.0000005) *
                                      1000000.0);
}

std::uint64_t CLogFileReader::SecondsToBytes(std::uint64_t seconds) const
{
    return seconds * dataRate_;
}

std::uint64_t CLogFileReader::MillisecondsToBytes(std::uint64_t ms) const
{
    if (dataRate_ == 0 || ms == 0)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(static_cast<double>(ms) / 1000.0 * static_cast<double>(dataRate_) + 0.5);
}

std::uint64_t CLogFileReader::MicrosecondsToBytes(std::uint64_t us) const
{
    if (dataRate_ == 0 || us == 0)
    {
        return 0;
    }
    // Rounds to the nearest byte, so that a time made by BytesToMicroseconds leads back to its
    // byte: 667 microseconds at 3000 per second are 2.001 bytes, hence 2.
    return static_cast<std::uint64_t>(static_cast<double>(us) / 1000000.0 * static_cast<double>(dataRate_) + 0.5);
}
