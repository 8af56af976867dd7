// A set of auto-reset flags with one wait for any of them.
#include "replay/WaitSet.h"

#include <bit>

void CWaitSet::Set(unsigned index)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Raising a flag that is already up changes nothing, so several Set calls before a wait
        // wake it once.
        flags_ |= 1U << (index & 31U);
    }
    cv_.notify_all();
}

void CWaitSet::Reset(unsigned index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flags_ &= ~(1U << (index & 31U));
}

bool CWaitSet::IsSet(unsigned index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return (flags_ & (1U << (index & 31U))) != 0;
}

// Callers hold mutex_ and have seen flags_ nonzero; with zero the shift by 32 would be undefined.
// Flags 0b110 give index 1 and leave 0b100 for the next wait.
unsigned CWaitSet::TakeLowest()
{
    const auto index = static_cast<unsigned>(std::countr_zero(flags_));
    flags_ &= ~(1U << index);
    return index;
}

unsigned CWaitSet::WaitAny()
{
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return flags_ != 0; });
    return TakeLowest();
}

int CWaitSet::WaitAny(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so a flag raised earlier is taken even with a zero
    // timeout.
    if (!cv_.wait_for(lock, timeout, [this] { return flags_ != 0; }))
    {
        return -1;
    }
    return static_cast<int>(TakeLowest());
}
