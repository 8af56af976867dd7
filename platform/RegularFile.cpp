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

} // namespace platform
