// Auto- and manual-reset event with timed wait (the Win32 event object's semantics).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform
{

class Event
{
public:
    enum class ResetMode
    {
        Auto,   // a successful wait clears the event; Set wakes one waiter
        Manual  // stays set until Reset; Set wakes every waiter
    };

    explicit Event(ResetMode mode = ResetMode::Auto, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits until the event is set or the timeout passes; true when it was set.
    bool Wait(std::chrono::milliseconds timeout);
    void Wait();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool manual_;
    bool set_;
};

} // namespace platform
