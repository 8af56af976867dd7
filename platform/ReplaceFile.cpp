// Whole-file writes through a temporary file and a rename.
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{

namespace
{

// The temporary file of path for a process and a count: "<path>.<pid>.<n>.tmp".
std::string TemporaryName(const std::string& path, long pid, unsigned count)
{
    return path + "." + std::to_string(pid) + "." + std::to_string(count) + ".tmp";
}

// The process id of a temporary file's name made by TemporaryName for a file named `name`, or 0 when
// the name is not one of them.
long TemporaryOwner(std::string_view candidate, std::string_view name)
{
    constexpr std::string_view kSuffix = ".tmp";
    if (candidate.size() <= name.size() + 1 + kSuffix.size() || !candidate.starts_with(name) ||
        candidate[name.size()] != '.' || !candidate.ends_with(kSuffix))
    {
        return 0;
    }
    const std::string_view middle = candidate.substr(name.size() + 1, candidate.size() - name.size() - 1 - kSuffix.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == middle.size() || dot > 9)
    {
        return 0;
    }
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(middle.substr(0, dot)) || !digits(middle.substr(dot + 1)))
    {
        return 0;
    }
    return std::stol(std::string(middle.substr(0, dot)));
}

// The calling thread's last system error, or `fallback` when a failing call left none.
std::error_code LastError(std::errc fallback)
{
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

// Writes and flushes the whole content; on failure `error` holds why.
bool WriteAll(std::FILE* file, std::string_view content, std::error_code& error)
{
    errno = 0;
    if (std::fwrite(content.data(), 1, content.size(), file) != content.size() || std::fflush(file) != 0)
    {
        error = LastError(std::errc::io_error);
        return false;
    }
    return true;
}

// Closes the file; on failure (and no earlier error) `error` holds why.
bool CloseFile(std::FILE* file, std::error_code& error)
{
    errno = 0;
    if (std::fclose(file) != 0)
    {
        if (!error)
        {
            error = LastError(std::errc::io_error);
        }
        return false;
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const std::string& path, std::string_view content, std::error_code* cause)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto fail = [&](std::error_code why) {
        if (cause != nullptr)
        {
            *cause = why;
        }
        return false;
    };
    if (path.empty())
    {
        return fail(std::make_error_code(std::errc::invalid_argument));
    }
    std::error_code ec;
    const fs::file_status old = fs::status(path, ec);
    if (!ec && fs::exists(old) && !fs::is_regular_file(old))
    {
        if (fs::is_directory(old))
        {
            return fail(std::make_error_code(std::errc::is_a_directory));
        }
        // A device or a pipe stays what it is: a rename would put a plain file in its place. Opened
        // without waiting: a pipe that nobody reads fails here instead of holding the caller for ever.
        errno = 0;
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
        {
            return fail(LastError(std::errc::io_error));
        }
        const int flags = ::fcntl(fd, F_GETFL);
        std::FILE* file = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "wb") : nullptr;
        if (file == nullptr)
        {
            const std::error_code openError = LastError(std::errc::io_error);
            ::close(fd);
            return fail(openError);
        }
        bool ok = WriteAll(file, content, error);
        ok = CloseFile(file, error) && ok;
        return ok || fail(error);
    }

    // The temporary file lives beside the target so that the rename cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt)
    {
        temp = TemporaryName(path, ::getpid(), counter++);
        errno = 0;
        file = std::fopen(temp.c_str(), "wbx");
        if (file == nullptr && errno != EEXIST)
        {
            return fail(LastError(std::errc::io_error));
        }
    }
    if (file == nullptr)
    {
        return fail(std::make_error_code(std::errc::file_exists));
    }
    bool ok = WriteAll(file, content, error);
    // The data is on disk before it replaces the old file.
    if (ok && ::fsync(::fileno(file)) != 0)
    {
        error = LastError(std::errc::io_error);
        ok = false;
    }
    ok = CloseFile(file, error) && ok;

    if (ok)
    {
        // Keep the permissions of the file being replaced.
        if (fs::is_regular_file(old))
        {
            fs::permissions(temp, old.permissions(), ec);
        }
        ec.clear();
        fs::rename(temp, path, ec);
        if (ec)
        {
            error = ec;
            ok = false;
        }
    }
    if (!ok)
    {
        fs::remove(temp, ec);
        return fail(error);
    }
    return true;
}

int RemoveStaleReplacements(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string name = target.filename().string();
    if (name.empty())
    {
        return 0;
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    int removed = 0;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        const long owner = TemporaryOwner(it->path().filename().string(), name);
        if (owner <= 0 || owner == ::getpid())
        {
            continue;
        }
        // A running process (this one's sibling, or another user's) may still be writing it.
        if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)
        {
            continue;
        }
        std::error_code statError;
        if (!it->is_regular_file(statError) || it->is_symlink(statError))
        {
            continue;
        }
        std::error_code removeError;
        removed += fs::remove(it->path(), removeError) ? 1 : 0;
    }
    return removed;
}

} // namespace platform
