// A disk that fills on request, for the tests of what a failed write leaves behind: once full, every
// write into a file whose path holds the given text fails with ENOSPC, as write(2) on a full disk
// does; other files are written as usual. One at a time, and not together with CHungDisk (both
// replace CLogTextFile's write function); the destructor restores write(2).
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

#include <unistd.h>

#include "recording/LogTextFile.h"

namespace rectest
{

class CFullDisk
{
public:
    explicit CFullDisk(std::string pathPart)
    {
        std::lock_guard<std::mutex> lock(Get().mutex);
        Get().part = std::move(pathPart);
        Get().full.store(false);
        CLogTextFile::SetWriteFunction(&Write);
    }
    ~CFullDisk() { CLogTextFile::SetWriteFunction(nullptr); }
    CFullDisk(const CFullDisk&) = delete;
    CFullDisk& operator=(const CFullDisk&) = delete;

    void Fill() { Get().full.store(true); }
    // Writes refused since Fill.
    int Refused() const { return Get().refused.load(); }

private:
    struct State
    {
        std::mutex mutex;
        std::string part;
        std::atomic<bool> full{false};
        std::atomic<int> refused{0};
    };
    static State& Get()
    {
        static State state;
        return state;
    }
    static ssize_t Write(int fd, const void* data, std::size_t length)
    {
        State& state = Get();
        if (state.full.load())
        {
            char path[4096];
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t size = ::readlink(link.c_str(), path, sizeof(path) - 1);
            const std::string file(path, size > 0 ? static_cast<std::size_t>(size) : 0);
            std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.part.empty() && file.find(state.part) != std::string::npos)
            {
                state.refused.fetch_add(1);
                errno = ENOSPC;
                return -1;
            }
        }
        return ::write(fd, data, length);
    }
};

} // namespace rectest
