// Event on a mutex and condition variable.
#include "platform/Event.h"

namespace platform
{

// Keeps one flag under a mutex and lets threads sleep until it is set. In auto mode the waiter
// that sees the flag clears it before releasing the mutex, so one Set lets one waiter through.
Event::Event(ResetMode mode, bool initiallySet) : manual_(mode == ResetMode::Manual), set_(initiallySet) {}

void Event::Set()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    if (manual_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::Reset()
{
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping too, so an earlier Set is not missed.
    if (!cv_.wait_for(lock, timeout, [this] { return set_; }))
        return false;
    if (!manual_)
        set_ = false;
    return true;
}

void Event::Wait()
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return set_; });
    if (!manual_)
        set_ = false;
}

} // namespace platform
