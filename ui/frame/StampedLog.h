// A console's log file, whose lines start with the local time "dd.mm.yyyy, hh:mm:ss> " (or go in
// unchanged). The text goes to the file through a recording's writer thread with its bounded queue,
// so the thread that logs (the GUI thread, a receiver's reading thread) never waits for the disk:
// when the disk stops answering it waits at most kStalledDiskWait for room, and while the stall lasts
// the lines are left out, counted and said once on the event console. Open and Close on the GUI
// thread; the writes from any thread, which the owner keeps apart from Open and Close.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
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

    // Closes an open log first. Starts the log's writer thread, which makes the folder when it is
    // missing, takes the file's name from claimName (on that thread: naming may look at the disk),
    // and opens folder/name for writing, emptying an existing file; the calling thread never waits
    // for the disk. Lines written meanwhile wait in the log's queue. A file that cannot be made is
    // told on the event console with its path and the system's reason; the log then writes nothing.
    // False only when the writer thread cannot be started.
    bool Open(const std::filesystem::path& folder, std::function<std::string()> claimName);
    // Started, and neither its open nor a write has failed.
    bool IsOpen() const;
    // Waits at most `wait` until the file is open or could not be made; true when it is open.
    bool WaitUntilOpen(std::chrono::milliseconds wait) const;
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
    // The file's path once it is open; empty before.
    std::filesystem::path GetPath() const;

private:
    std::unique_ptr<CVXMsgLogWriter> writer_;
};
