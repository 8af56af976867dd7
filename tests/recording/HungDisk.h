// A disk that stops answering on request, for the tests of writers that must not hold their callers:
// while hung, every write into a file whose path holds the given text, and every open of such a path,
// waits inside the call, as write(2) and openat(2) on a hung network share or a failing stick do,
// until the disk answers again. Other files are written as usual. One at a time; the destructor lets
// waiting calls go and restores write(2) and open(2).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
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
        CLogTextFile::SetOpenFunction(&Open);
    }
    ~CHungDisk()
    {
        Answer();
        CLogTextFile::SetWriteFunction(nullptr);
        CLogTextFile::SetOpenFunction(nullptr);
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
    // Writes and opens waiting for the disk now.
    int Waiting() const { return Get().waiting.load(); }
    // Opens waiting for the disk now.
    int OpensWaiting() const { return Get().opensWaiting.load(); }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable answered;
        std::string part;
        bool hung = false;
        std::atomic<int> waiting{0};
        std::atomic<int> opensWaiting{0};
    };
    static State& Get()
    {
        static State state;
        return state;
    }
    // Waits while the disk hangs when the file is on it.
    static void WaitIfHung(const std::string& file, std::atomic<int>* alsoCounted)
    {
        State& state = Get();
        std::unique_lock<std::mutex> lock(state.mutex);
        if (state.hung && !state.part.empty() && file.find(state.part) != std::string::npos)
        {
            state.waiting.fetch_add(1);
            if (alsoCounted != nullptr)
            {
                alsoCounted->fetch_add(1);
            }
            state.answered.wait(lock, [&state] { return !state.hung; });
            if (alsoCounted != nullptr)
            {
                alsoCounted->fetch_sub(1);
            }
            state.waiting.fetch_sub(1);
        }
    }
    static ssize_t Write(int fd, const void* data, std::size_t length)
    {
        char path[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t size = ::readlink(link.c_str(), path, sizeof(path) - 1);
        WaitIfHung(std::string(path, size > 0 ? static_cast<std::size_t>(size) : 0), nullptr);
        return ::write(fd, data, length);
    }
    static int Open(const char* path, int flags, mode_t mode)
    {
        WaitIfHung(path, &Get().opensWaiting);
        return ::open(path, flags, mode);
    }
};

// Answers a hung disk after a long time unless the test let it answer first, so that a call that
// waits for the disk ends the test with a failure instead of hanging it.
class CAnswerLater
{
public:
    explicit CAnswerLater(rectest::CHungDisk& disk)
        : thread_([this, &disk]
                  {
                      std::unique_lock<std::mutex> lock(mutex_);
                      if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return cancelled_; }))
                      {
                          fired_.store(true);
                          disk.Answer();
                      }
                  })
    {
    }
    ~CAnswerLater()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    CAnswerLater(const CAnswerLater&) = delete;
    CAnswerLater& operator=(const CAnswerLater&) = delete;
    // True when the disk had to be answered for the test to go on.
    bool Fired() const { return fired_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool cancelled_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace rectest
