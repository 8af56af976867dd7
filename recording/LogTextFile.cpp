// Log and text files: folder rules, opening, counted writes, stamped lines, line reading.
#include "recording/LogTextFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/Helpers.h"
#include "platform/Numbers.h"
#include "platform/Time.h"
#include "resources/Strings.h"

// Files are opened without locks: other programs may read a log while it grows (a user following it
// wants just that), and POSIX has no mandatory way to keep other writers out; an advisory lock binds
// only programs that ask for it.

namespace
{

constexpr std::size_t kLineBlock = 80;

ssize_t SystemWrite(int fd, const void* data, std::size_t length)
{
    return ::write(fd, data, length);
}

std::atomic<CLogTextFile::WriteFunction> g_write{&SystemWrite};

int SystemOpen(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

std::atomic<CLogTextFile::OpenFunction> g_open{&SystemOpen};

// Why the folder of a path cannot take a file: the error of looking at it, or "not a folder".
int FolderError(const std::string& folder)
{
    struct stat info = {};
    if (folder.empty())
    {
        return ENOENT;
    }
    return ::stat(folder.c_str(), &info) != 0 ? errno : ENOTDIR;
}

bool EndsWithSeparator(const std::string& path)
{
    return !path.empty() && path.back() == '/';
}

} // namespace

CLogTextFile::~CLogTextFile()
{
    Close();
}

void CLogTextFile::SetDirectory(const std::string& directory, bool create)
{
    directory_ = directory;
    if (create)
    {
        EnsureFolder(directory_, true);
    }
}

void CLogTextFile::SetFileName(const std::string& name)
{
    std::string path;
    if (!directory_.empty())
    {
        path = directory_;
    }
    else
    {
        std::error_code ec;
        const std::string current = std::filesystem::current_path(ec).string();
        if (!ec && EnsureFolder(current + "/plugins", false))
        {
            path = current;
        }
    }
    if (!EnsureFolder(path, false))
    {
        openError_ = FolderError(path);
        fullPath_.clear();
        return;
    }
    if (directory_.empty())
    {
        if (!EndsWithSeparator(path))
        {
            path += '/';
        }
        path += "logs";
        if (!EnsureFolder(path, true))
        {
            openError_ = FolderError(path);
            fullPath_.clear();
            return;
        }
    }
    if (!EndsWithSeparator(path))
    {
        path += '/';
    }
    fullPath_ = path + name;
}

void CLogTextFile::SetLogName(const std::string& baseName)
{
    SetFileName(baseName + ".log");
}

bool CLogTextFile::OpenWith(int flags)
{
    if (state_ == State::Open)
    {
        return false;
    }
    if (fullPath_.empty())
    {
        // SetFileName found no folder for it and said why.
        openError_ = openError_ != 0 ? openError_ : ENOENT;
        return false;
    }
    int fd = -1;
    do
    {
        fd = g_open.load(std::memory_order_relaxed)(fullPath_.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        openError_ = errno;
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    {
        openError_ = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return false;
    }
    openError_ = 0;
    fd_ = fd;
    state_ = State::Open;
    return true;
}

bool CLogTextFile::OpenRead()
{
    return OpenWith(O_RDONLY);
}

bool CLogTextFile::OpenWrite(bool append)
{
    // O_APPEND is not used: the RINEX header is rewritten in place at the start of an appended file.
    if (!OpenWith(O_WRONLY | O_CREAT | (append ? 0 : O_TRUNC)))
    {
        return false;
    }
    if (append && ::lseek(fd_, 0, SEEK_END) < 0)
    {
        Close();
        return false;
    }
    return true;
}

bool CLogTextFile::OpenWriteNew()
{
    return OpenWith(O_WRONLY | O_CREAT | O_EXCL);
}

template <class Take>
std::string CLogTextFile::TryFreeNames(const std::string& stem, const std::string& extension, Take take)
{
    std::string name = stem + extension;
    for (int variant = 2;; ++variant)
    {
        const std::optional<bool> taken = take(name);
        if (!taken.has_value() || *taken)
        {
            return taken.value_or(false) ? name : std::string();
        }
        if (variant > kMaxNameVariants)
        {
            return {};
        }
        name = platform::FormatC("%s_%d%s", {stem, variant, extension});
    }
}

std::string CLogTextFile::OpenWriteFreeName(const std::string& stem, const std::string& extension)
{
    // The file is created only when no file has the name, so a file made meanwhile by someone else is
    // safe too. take: true when made, false when the name is in use, nothing for any other failure.
    return TryFreeNames(stem, extension,
                        [this](const std::string& name) -> std::optional<bool>
                        {
                            SetFileName(name);
                            if (fullPath_.empty())
                            {
                                // SetFileName found no folder for it and said why.
                                openError_ = openError_ != 0 ? openError_ : ENOENT;
                                return std::nullopt;
                            }
                            if (OpenWriteNew())
                            {
                                return true;
                            }
                            std::error_code ec;
                            return std::filesystem::exists(fullPath_, ec) ? std::optional<bool>(false)
                                                                          : std::nullopt;
                        });
}

std::string CLogTextFile::RenameToFreeName(const std::string& stem, const std::string& extension)
{
    if (fullPath_.empty())
    {
        return {};
    }
    const std::string from = fullPath_;
    const std::string folder = std::filesystem::path(from).parent_path().string();
    std::string to;
    const std::string taken =
        TryFreeNames(stem, extension,
                     [&](const std::string& name) -> std::optional<bool>
                     {
                         to = folder.empty() ? name : folder + "/" + name;
                         if (to == from)
                         {
                             return true;
                         }
                         // An atomic rename that fails rather than replace a file of the new name.
                         if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
                         {
                             return true;
                         }
                         if (errno == EEXIST)
                         {
                             return false;
                         }
                         if (errno != EINVAL && errno != ENOSYS)
                         {
                             return std::nullopt;
                         }
                         // A file system without that rename: a second link, which fails on an existing name
                         // too.
                         if (::link(from.c_str(), to.c_str()) == 0)
                         {
                             ::unlink(from.c_str());
                             return true;
                         }
                         return errno == EEXIST ? std::optional<bool>(false) : std::nullopt;
                     });
    if (!taken.empty())
    {
        fullPath_ = to;
    }
    return taken;
}

void CLogTextFile::Close()
{
    if (state_ != State::Open)
    {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
}

bool CLogTextFile::Read(void* buffer, std::size_t* count)
{
    if (state_ != State::Open || count == nullptr)
    {
        return false;
    }
    ssize_t got = -1;
    do
    {
        got = ::read(fd_, buffer, *count);
    } while (got < 0 && errno == EINTR);
    *count = got > 0 ? static_cast<std::size_t>(got) : 0;
    return *count != 0;
}

bool CLogTextFile::ReadLine(std::string* line)
{
    if (line == nullptr)
    {
        return false;
    }
    line->clear();
    char block[kLineBlock];
    while (state_ == State::Open)
    {
        std::size_t count = sizeof block;
        if (!Read(block, &count))
        {
            return false;
        }
        std::size_t end = 0;
        while (end < count && block[end] != '\r' && block[end] != '\n')
        {
            ++end;
        }
        line->append(block, end);
        if (end == count)
        {
            continue;
        }
        // Consume the line end: CR, LF or CR LF.
        std::size_t next = end + 1;
        std::int64_t unread = static_cast<std::int64_t>(count - next);
        if (block[end] == '\r')
        {
            if (next == count)
            {
                char extra = 0;
                std::size_t one = 1;
                if (Read(&extra, &one) && extra != '\n')
                {
                    unread = 1;
                }
            }
            else if (block[next] == '\n')
            {
                --unread;
            }
        }
        if (unread > 0 && !Seek(-unread, Origin::Current))
        {
            return false;
        }
        return true;
    }
    return false;
}

bool CLogTextFile::WriteBytes(const void* data, std::size_t length)
{
    if (state_ != State::Open || (data == nullptr && length != 0))
    {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < length)
    {
        const ssize_t wrote = g_write.load(std::memory_order_relaxed)(fd_, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR)
        {
            continue;
        }
        if (wrote <= 0)
        {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    bytesWritten_ += length;
    return true;
}

void CLogTextFile::SetWriteFunction(WriteFunction function)
{
    g_write.store(function != nullptr ? function : &SystemWrite);
}

void CLogTextFile::SetOpenFunction(OpenFunction function)
{
    g_open.store(function != nullptr ? function : &SystemOpen);
}

bool CLogTextFile::WriteStampedLine(std::string_view text)
{
    if (state_ != State::Open)
    {
        return false;
    }
    return WriteBytes(StampNow()) && WriteBytes(text);
}

std::string CLogTextFile::StampNow()
{
    const platform::SystemTime now =
        platform::ToLocalSystemTime(platform::FromTimePoint(std::chrono::system_clock::now()));
    return platform::FormatC(res::kStampFormat,
                             {now.day, now.month, now.year, now.hour, now.minute, now.second});
}

bool CLogTextFile::IsGone() const
{
    struct stat info = {};
    if (state_ != State::Open || ::fstat(fd_, &info) != 0)
    {
        return false;
    }
    if (info.st_nlink == 0)
    {
        return true;
    }
    // Its folder renamed or the file moved: the file still has a name, but not the one everybody is
    // told. A path that cannot be looked at for another reason (no permission) proves nothing.
    struct stat named = {};
    if (fullPath_.empty())
    {
        return false;
    }
    if (::stat(fullPath_.c_str(), &named) != 0)
    {
        return errno == ENOENT || errno == ENOTDIR;
    }
    return named.st_dev != info.st_dev || named.st_ino != info.st_ino;
}

bool CLogTextFile::Seek(std::int64_t offset, Origin origin)
{
    if (state_ != State::Open)
    {
        return false;
    }
    const int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    return ::lseek(fd_, offset, whence) >= 0;
}
