// Thread priority through the thread's nice value (Linux schedules threads one by one); a thread's
// state from its stat file.
#include "platform/Threads.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

namespace platform
{

bool LowerCurrentThreadPriority()
{
    constexpr int kLowestNice = 19;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, kLowestNice) == 0;
}

int CurrentThreadId()
{
    return static_cast<int>(::syscall(SYS_gettid));
}

bool IsThreadRunnable(int threadId)
{
    if (threadId <= 0)
    {
        return false;
    }
    const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    std::array<char, 512> buffer{};
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (got <= 0)
    {
        return false;
    }
    // "tid (name) S ...": the name may hold any character, so the state follows the last ')'.
    const std::string_view stat(buffer.data(), static_cast<std::size_t>(got));
    const std::size_t end = stat.rfind(')');
    return end != std::string_view::npos && end + 2 < stat.size() && stat[end + 2] == 'R';
}

} // namespace platform
