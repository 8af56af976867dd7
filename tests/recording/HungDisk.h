// A disk that stops answering on request, for the tests of writers that must not hold their callers:
// while hung, every write into a file whose path holds the given text waits inside the write, as
// write(2) on a hung network share or a failing stick does, until the disk answers again. Other files
// are written as usual. One at a time; the destructor lets waiting writes go and restores write(2).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

#include <unistd.h>

#include "recording/LogTextFile.h"

namespace rectest
{

class CHungDisk
{
public:
    explicit CHungDisk(std::string pathPart)
    {
        State& state = Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.part = std::move(pathPart);
        state.hung = false;
        CLogTextFile::SetWriteFunction(&Write);
    }
    ~CHungDisk()
    {
        Answer();
        CLogTextFile::SetWriteFunction(nullptr);
    }
    CHungDisk(const CHungDisk&) = delete;
    CHungDisk& operator=(const CHungDisk&) = delete;

    void Hang()
    {
        std::lock_guard<std::mutex> lock(Get().mutex);
        Get().hung = true;
    }
    void Answer()
    {
        State& state = Get();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.hung = false;
        }
        state.answered.notify_all();
    }
    // Writes waiting for the disk now.
    int Waiting() const { return Get().waiting.load(); }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable answered;
        std::string part;
        bool hung = false;
        std::atomic<int> waiting{0};
    };
    static State& Get()
    {
        static State state;
        return state;
    }
    static ssize_t Write(int fd, const void* data, std::size_t length)
    {
        char path[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t size = ::readlink(link.c_str(), path, sizeof(path) - 1);
        const std::string file(path, size > 0 ? static_cast<std::size_t>(size) : 0);
        State& state = Get();
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            if (state.hung && !state.part.empty() && file.find(state.part) != std::string::npos)
            {
                state.waiting.fetch_add(1);
                state.answered.wait(lock, [&state] { return !state.hung; });
                state.waiting.fetch_sub(1);
            }
        }
        return ::write(fd, data, length);
    }
};

} // namespace rectest
