// A console's log file, whose lines start with the local time "dd.mm.yyyy, hh:mm:ss> " (or go in
// unchanged). The text goes to the file through a recording's writer thread with its bounded queue,
// so the thread that logs (the GUI thread, a receiver's reading thread) never waits for the disk:
// when the disk stops answering it waits at most kStalledDiskWait for room, and while the stall lasts
// the lines are left out, counted and said once on the event console. Open and Close on the GUI
// thread; the writes from any thread, which the owner keeps apart from Open and Close.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class CVXMsgLogWriter;

class CStampedLog
{
public:
    CStampedLog();
    // Close() without a last line.
    ~CStampedLog();
    CStampedLog(const CStampedLog&) = delete;
    CStampedLog& operator=(const CStampedLog&) = delete;

    // Closes an open log first. Opens folder/name for writing, creating the folder when it is missing
    // and emptying an existing file, and starts its writer thread. False when the file cannot be made;
    // the log then writes nothing.
    bool Open(const std::filesystem::path& folder, std::string_view name);
    // A log that could not be made tells so once: the event-console line saying so, then empty. (A
    // log that stops later, on a failed write or a removed file, says so on the event console itself.)
    std::string TakeFailure();
    // Open, and no write has failed.
    bool IsOpen() const;
    // The time stamp of now, then the text unchanged (it carries its own line end): one line.
    void WriteStampedLine(std::string_view text);
    // The text unchanged, counted as `lines` lines in the bound and in what a stall leaves out.
    void Write(std::string_view text, std::size_t lines);
    // Ends the log: after a stall, waits (at most kHungWriterWait) for the disk to take what waits;
    // the line of what the stall left out goes into the file (and to the event console), then the
    // stamped last line when given; then every queued line is written and the file closed. False when
    // the disk did not take the last lines in time (said on the event console); the file is then
    // left to its writer thread, which ends once the disk answers.
    bool Close(std::string_view lastLine = {});
    const std::filesystem::path& GetPath() const { return path_; }

private:
    std::unique_ptr<CVXMsgLogWriter> writer_;
    std::string failure_;
    std::filesystem::path path_;
};
