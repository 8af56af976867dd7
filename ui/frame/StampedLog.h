// A text log whose every write starts with the local time "dd.mm.yyyy, hh:mm:ss> " (the consoles'
// log files), on the recording library's log text file. Not thread-safe: its owner serialises the
// calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "recording/LogTextFile.h"

class CStampedLog
{
public:
    using Clock = std::chrono::steady_clock;
    // Gathered text goes to the file once this much waits, or once the first waiting text is this
    // old (FlushIfDue): a busy console then costs a few writes a second instead of one a batch.
    static constexpr std::size_t kGatherBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds kGatherDelay{250};

    CStampedLog() = default;
    // Writes what was gathered.
    ~CStampedLog();
    CStampedLog(const CStampedLog&) = delete;
    CStampedLog& operator=(const CStampedLog&) = delete;

    // Closes an open log first. Opens folder/name for writing, creating the folder when it is missing
    // and emptying an existing file. False when the file cannot be made; the log then writes nothing.
    bool Open(const std::filesystem::path& folder, std::string_view name);
    // A log that could not be made, or stopped because a write failed or its file was removed (it
    // is closed then), tells so once: the event-console line saying so, then empty.
    std::string TakeFailure();
    bool IsOpen() const { return file_.IsOpen(); }
    // Writes what was gathered, then the time stamp, then the text unchanged (it carries its own line
    // end). False when not open or the write failed.
    bool WriteStampedLine(std::string_view text);
    // Writes what was gathered, then the text unchanged, without a stamp. False when not open or the
    // write failed.
    bool Write(std::string_view text);

    // Keeps the text (unchanged, or after the time stamp of now) to be written with the text gathered
    // before it; writes all once kGatherBytes wait. Nothing while not open.
    void Gather(std::string_view text);
    void GatherStampedLine(std::string_view text);
    bool HasGathered() const { return !gathered_.empty(); }
    // Writes what was gathered when its first text waits kGatherDelay or longer at now.
    void FlushIfDue(Clock::time_point now);
    // Writes what was gathered now. False when the write failed; the gathered text is dropped then,
    // as a direct write would have lost it, and the log stops.
    bool Flush();
    // Writes what was gathered and closes the file.
    void Close();
    const std::filesystem::path& GetPath() const { return path_; }

private:
    // After a write: a failed one, or one into a removed file, closes the log with its failure line.
    bool Check(bool written);

    CLogTextFile file_;
    std::string failure_;
    std::filesystem::path path_;
    std::string gathered_;
    // When the first of the gathered text came.
    Clock::time_point gatheredSince_;
};
