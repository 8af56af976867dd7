// A set of up to 32 auto-reset flags with one wait for any of them: a worker waits on its command
// event and its timer at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CWaitSet
{
public:
    CWaitSet() = default;
    CWaitSet(const CWaitSet&) = delete;
    CWaitSet& operator=(const CWaitSet&) = delete;

    // Raises flag index (0..31) and wakes a waiter. Any thread.
    void Set(unsigned index);
    void Reset(unsigned index);
    bool IsSet(unsigned index) const;
    // Waits until a flag is raised, clears the lowest raised one and returns its index.
    unsigned WaitAny();
    // The same with a time limit; -1 when none was raised in time.
    int WaitAny(std::chrono::milliseconds timeout);

private:
    unsigned TakeLowest();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::uint32_t flags_ = 0;
};
