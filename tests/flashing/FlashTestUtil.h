// A port held by another process, for the busy-probe tests of the runner and the dialog.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace flashtest
{

// ThreadSanitizer cannot follow a process that forks once threads run (Qt's, the receivers'): the
// tests that start the runner or a lock holder do not run in such a build.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kCannotFork = true;
#else
inline constexpr bool kCannotFork = false;
#endif

// A child process that holds an exclusive flock on path until Release (or the end of the holder).
class CLockHolder
{
public:
    explicit CLockHolder(const std::filesystem::path& path)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        child_ = ::fork();
        if (child_ == 0)
        {
            const int fd = ::open(path.c_str(), O_RDWR);
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
            {
                const char c = 'x';
                (void)!::write(ready[1], &c, 1);
            }
            for (;;)
                ::pause();
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~CLockHolder() { Release(); }
    CLockHolder(const CLockHolder&) = delete;
    CLockHolder& operator=(const CLockHolder&) = delete;

    void Release()
    {
        if (child_ > 0)
        {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

private:
    pid_t child_ = -1;
};

} // namespace flashtest
