// CLogTextFile: the file behind every log and text file (recordings, console logs, data files): its
// folder rules, opening, counted byte writes, time-stamped lines, line reading and seeking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

// A binary file that knows its folder. No operation throws; failures come back as false.
// No lock of its own: one thread at a time (a recording's owner serialises its writers).
// Writes go straight to the operating system (no buffer in between), so a true result means the
// bytes reached the file; hand it whole records or blocks, not single bytes.
class CLogTextFile
{
public:
    enum class Origin
    {
        Begin,
        Current,
        End
    };
    enum class State
    {
        New = 0,
        Open = 1,
        Closed = 2
    };

    CLogTextFile() = default;
    // Closes the file when it is open.
    ~CLogTextFile();
    CLogTextFile(const CLogTextFile&) = delete;
    CLogTextFile& operator=(const CLogTextFile&) = delete;

    // The folder of later SetFileName calls; empty means the default "logs" folder. With create the
    // folder itself (one level) is made when missing; whether that worked shows only at the open.
    void SetDirectory(const std::string& directory, bool create);
    const std::string& GetDirectory() const { return directory_; }
    // Full path = folder + "/" + name. Without a folder of its own the file goes into "logs" under
    // the current directory, made when missing, but only when the current directory holds a "plugins"
    // folder. A folder that is missing or cannot be made leaves the path empty: every open then fails.
    void SetFileName(const std::string& name);
    // SetFileName with ".log" appended.
    void SetLogName(const std::string& baseName);
    // Takes the path as it is, bypassing the folder rules.
    void SetFullPath(const std::string& path) { fullPath_ = path; }
    const std::string& GetFullPath() const { return fullPath_; }

    bool IsOpen() const { return state_ == State::Open; }
    State GetState() const { return state_; }
    // Why the last open (or the folder it needed) failed, as errno; 0 after a successful open.
    int GetOpenError() const { return openError_; }

    // Opens the full path for reading. False when already open or the open fails.
    bool OpenRead();
    // Opens the full path for writing, creating a missing file. Without append an existing file is
    // emptied; with append its contents stay and writing continues at its end. False when already
    // open or the open fails.
    bool OpenWrite(bool append);
    // Creates the full path as a new file and opens it for writing; false (nothing touched) when a
    // file of that name exists already, when already open or when the file cannot be made. For
    // writers that must never empty an existing file.
    bool OpenWriteNew();
    // Closes an open file (state Closed); otherwise nothing.
    void Close();

    // Names tried after the first one by the two operations below: "<stem>_2<extension>" up to
    // "<stem>_999<extension>".
    static constexpr int kMaxNameVariants = 999;
    // Creates and opens a new file of the name stem + extension in the folder (OpenWriteNew), or, when
    // a file of that name exists, of the first free variant of it. The name taken, or empty when no
    // file could be made. An existing file is never touched.
    std::string OpenWriteFreeName(const std::string& stem, const std::string& extension);
    // Gives the file (open or not) the name stem + extension, or the first free variant of it, in the
    // folder of its full path; an open file stays open. No existing file is ever replaced. The name
    // taken, or empty (nothing changed) when the file could not be renamed.
    std::string RenameToFreeName(const std::string& stem, const std::string& extension);

    // Reads up to *count bytes; *count becomes the number read. True when that is not 0. Not open:
    // false, *count unchanged.
    bool Read(void* buffer, std::size_t* count);
    // The next line without its line end; CR, LF and CR LF each end a line. False at the end of the
    // file, where a last line without a line end is still handed back in line.
    bool ReadLine(std::string* line);

    // Writes all bytes and adds them to the written count. False when not open or the write failed
    // (disk full, removed file system); the count then stays, the bytes that did reach the file stay.
    bool WriteBytes(const void* data, std::size_t length);
    bool WriteBytes(std::string_view text) { return WriteBytes(text.data(), text.size()); }
    // The local time as "dd.mm.yyyy, hh:mm:ss> ", then the text (it carries its own line end).
    // The result of the last write; false when not open.
    bool WriteStampedLine(std::string_view text);
    // The stamp WriteStampedLine puts before its text, for the local time now.
    static std::string StampNow();

    // True when the open file has no name left in any folder (removed, or its folder removed), or its
    // full path no longer names it (the file or its folder renamed): what is written to it does not
    // reach the file everybody is told of. False when not open.
    bool IsGone() const;

    // Moves the file position. False when not open or the position is invalid.
    bool Seek(std::int64_t offset, Origin origin);

    // Bytes of every successful WriteBytes since construction (never reset).
    std::uint64_t GetBytesWritten() const { return bytesWritten_; }

    // The call that hands a block to the operating system, as write(2): the bytes taken, or -1 with
    // errno. Process-wide, for tests that make a disk stop answering; nullptr restores write(2).
    using WriteFunction = ssize_t (*)(int fd, const void* data, std::size_t length);
    static void SetWriteFunction(WriteFunction function);
    // The call that opens a file, as open(2): the descriptor, or -1 with errno. Process-wide, for
    // tests that make a disk stop answering; nullptr restores open(2).
    using OpenFunction = int (*)(const char* path, int flags, mode_t mode);
    static void SetOpenFunction(OpenFunction function);

private:
    bool OpenWith(int flags);
    int openError_ = 0;
    // Tries take(name) for the name and then its variants while a file of the tried name exists.
    template <class Take>
    std::string TryFreeNames(const std::string& stem, const std::string& extension, Take take);

    std::string fullPath_;
    std::string directory_;
    State state_ = State::New;
    std::uint64_t bytesWritten_ = 0;
    int fd_ = -1;
};
