// Thread priority through the thread's nice value (Linux schedules threads one by one).
#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{

bool LowerCurrentThreadPriority()
{
    constexpr int kLowestNice = 19;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, kLowestNice) == 0;
}

} // namespace platform
