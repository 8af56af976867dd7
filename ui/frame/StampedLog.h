// A text log whose every write starts with the local time "dd.mm.yyyy, hh:mm:ss> " (the consoles'
// log files), on the recording library's log text file. Not thread-safe: its owner serialises the
// calls.
#pragma once

#include <filesystem>
#include <string_view>

#include "recording/LogTextFile.h"

class CStampedLog
{
public:
    // Opens folder/name for writing, creating the folder when it is missing and emptying an existing
    // file. False when the file cannot be made; the log then writes nothing.
    bool Open(const std::filesystem::path& folder, std::string_view name);
    bool IsOpen() const { return file_.IsOpen(); }
    // The time stamp, then the text unchanged (it carries its own line end). False when not open or
    // the write failed.
    bool WriteStampedLine(std::string_view text);
    // The text unchanged, without a stamp. False when not open or the write failed.
    bool Write(std::string_view text);
    void Close();
    const std::filesystem::path& GetPath() const { return path_; }

private:
    CLogTextFile file_;
    std::filesystem::path path_;
};
