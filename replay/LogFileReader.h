// CLogFileReader: reads a recorded log for the replayer. A plain log is raw receiver bytes paced by a
// data rate, its start time taken from the file name; an indexed log is a ".index" file of timed
// records pointing into a ".dat" file (or, in the multi-file form, into one file per record).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "recording/LogMarkerList.h"

// Results of the read operations.
enum ReadStatus : int
{
    kReadFailed = 1,    // nothing read: no file, or a short read before the end of a file
    kReadNoData = 2,    // no data file, an empty record, a per-record file too short or refused
    kReadBadOffset = 3, // an offset beyond the data file, or the next record starts before this one
    kReadNoMemory = 4,  // the data block could not be allocated
    kReadLast = 5,      // a short read that reached the end of the file (the bytes read are delivered)
    kReadOk = 6
};

class CLogFileReader
{
public:
    CLogFileReader() = default;
    ~CLogFileReader();
    CLogFileReader(const CLogFileReader&) = delete;
    CLogFileReader& operator=(const CLogFileReader&) = delete;

    // Opens name.index with name.dat when a valid index lies beside path, else path as a plain log.
    bool Open(const std::string& path);
    void Close();
    // Bytes per second of a plain log; sets its start (from the file name) and end time once.
    void SetDataRate(std::uint32_t bytesPerSecond);
    bool IsIndexed() const { return index_ != nullptr; }

    // The next record of an indexed log; its log time goes to *recordTime on kReadOk.
    ReadStatus ReadNext(std::vector<std::uint8_t>& block, platform::FileTime* recordTime);
    // The next block of a plain log, at most size bytes; size becomes the number read (0 on failure).
    ReadStatus ReadChunk(std::vector<std::uint8_t>& block, std::uint64_t& size);
    // Back to the start of the log; the start time of an indexed log goes to *start.
    bool ReadIndexHeader(platform::FileTime* start = nullptr);
    bool SeekToTime(platform::FileTime t);
    bool SeekToOffset(std::uint64_t offset);
    // The next record's time offset in ms without moving.
    ReadStatus PeekTimeOffset(std::uint32_t* ms);

    bool GetStartTime(platform::FileTime* t) const;
    bool GetEndTime(platform::FileTime* t) const;
    bool GetCurrentTime(platform::FileTime* t) const;
    // The log time of the next data.
    bool GetReadPositionTime(platform::FileTime* t);
    std::uint64_t GetPosition() const;
    std::uint64_t GetLength() const;
    const std::string& GetIndexPath() const { return indexPath_; }
    const std::string& GetDataPath() const { return dataPath_; }
    bool IsSingleDataFile() const { return singleDataFile_; }
    CLogMarkerList& GetMarkerList() { return markers_; }

    // Conversions at the data rate (0 when the rate or the value is 0).
    std::uint64_t BytesToSeconds(std::uint64_t bytes) const;
    std::uint64_t BytesToMilliseconds(std::uint64_t bytes) const;
    std::uint64_t BytesToMicroseconds(std::uint64_t bytes) const;
    std::uint64_t SecondsToBytes(std::uint64_t seconds) const;
    std::uint64_t MillisecondsToBytes(std::uint64_t ms) const;
    std::uint64_t MicrosecondsToBytes(std::uint64_t us) const;

    // The date and time "%Y_%m_%d-%H_%M_%S" the log writer puts into its file names, found from the
    // end of the path.
    static bool TimeFromFileName(const std::string& path, platform::SystemTime* out);
    // Longest data-file name a multi-file record may carry.
    static constexpr std::size_t kMaxRecordName = 4096;

private:
    struct Record
    {
        std::uint32_t ms = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        std::string name;
    };

    bool OpenIndex(const std::string& path);
    void CloseIndex();
    bool ComputeEndTime();
    ReadStatus ReadIndexDword(std::uint32_t* value);
    ReadStatus PeekRecord(Record* record);
    void SkipRecord();
    ReadStatus ReadRecord(Record* record);
    ReadStatus ReadBlock(std::vector<std::uint8_t>& block, std::uint64_t& size);
    static bool IsSafeRecordName(const std::string& name);

    std::FILE* data_ = nullptr;
    std::FILE* index_ = nullptr;
    CLogMarkerList markers_;
    std::string indexPath_;
    std::string dataFolder_;
    bool timesKnown_ = false;
    bool singleDataFile_ = true;
    platform::FileTime start_;
    platform::FileTime end_;
    platform::FileTime current_;
    std::string markerPath_;
    std::uint64_t dataRate_ = 0;
    std::string dataPath_;
};
