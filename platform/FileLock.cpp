// Advisory file locks held for the life of the process.
#include "platform/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

FileLockResult LockFileForProcess(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return FileLockResult::Failed;
    }
    // A device or a pipe is no file of a program's own: every program shares it.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return FileLockResult::Failed;
    }
    int result = 0;
    do
    {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
    {
        // The descriptor stays open: the lock goes with it when the process ends.
        return FileLockResult::Locked;
    }
    const bool elsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return elsewhere ? FileLockResult::HeldElsewhere : FileLockResult::Failed;
}

} // namespace platform
