// Opening regular files without waiting on what is not one.
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform
{

std::FILE* OpenRegularFileForReading(const std::string& path, int* error)
{
    const auto fail = [error](int code) -> std::FILE* {
        if (error != nullptr)
        {
            *error = code;
        }
        return nullptr;
    };
    if (path.empty())
    {
        return fail(ENOENT);
    }
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    int fd = -1;
    do
    {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        return fail(errno);
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return fail(code);
    }
    // Reads of the regular file block as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr)
    {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    return file;
}

std::string CurrentPathOf(int fd)
{
    if (fd < 0)
    {
        return {};
    }
    // The system keeps the path of every open file up to date through renames of it and of its
    // folders.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
    {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    struct stat open{};
    struct stat named{};
    // A removed file reads as "<path> (deleted)": only a path that names this very file counts.
    if (path.front() != '/' || ::fstat(fd, &open) != 0 || open.st_nlink == 0 || ::lstat(path.c_str(), &named) != 0 ||
        named.st_dev != open.st_dev || named.st_ino != open.st_ino)
    {
        return {};
    }
    return path;
}

} // namespace platform
