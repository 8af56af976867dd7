// CCentralizedTimer: paces replay. One timer thread shared by every timer sleeps until the earliest
// due time and signals each timer whose time has come. It counts on a monotonic clock, so a step of
// the wall clock neither stalls nor rushes a running replay; the clock is injectable so tests drive it.
#pragma once

#include <cstdint>

#include "platform/Time.h"
#include "replay/WaitSet.h"

// Log times of one replay step: the data just delivered (from) and the next data (to).
struct StepInterval
{
    platform::FileTime from;
    platform::FileTime to;
};

// The time the timer counts in (100 ns ticks from an arbitrary origin; only differences count, never
// a date). Called on the timer thread and on the threads that arm timers, so it must be safe from
// any thread.
class IReplayClock
{
public:
    virtual ~IReplayClock() = default;
    virtual platform::FileTime Now() const = 0;
};

class CCentralizedTimer
{
public:
    // The timer raises flag `index` of `owner` when due (owner must outlive the timer). Joins the
    // program-wide timer list and starts the shared thread when none runs.
    CCentralizedTimer(CWaitSet& owner, unsigned index);
    // Leaves the list; the last timer to leave stops and joins the thread.
    ~CCentralizedTimer();
    CCentralizedTimer(const CCentralizedTimer&) = delete;
    CCentralizedTimer& operator=(const CCentralizedTimer&) = delete;

    // Arms the timer to fire after (to - from) / speed; a span of 0 or less fires at once. A speed of
    // 0 or less counts as 1. With sync, the other armed synchronised timers are aligned on this one.
    void SetTimer(const StepInterval& interval, float speed, bool sync);
    // After a speed change: an armed timer is due the whole interval at the new speed from now.
    void RecalculateTimes(float speed);

    // Inspection for tests and diagnostics (under the list lock).
    bool IsArmed() const;
    platform::FileTime GetDueTime() const;

    // The clock of every timer; nullptr restores the monotonic clock. Set while no timer is armed.
    static void SetClock(const IReplayClock* clock);
    static platform::FileTime Now();
    // Makes the thread look at the list again (a test clock calls it after moving time).
    static void WakeThread();
    static bool IsThreadRunning();
    // Passes the thread has begun and finished over the list, so a test can wait until a pass that
    // began after its change has looked.
    static std::uint64_t GetPassStartCount();
    static std::uint64_t GetPassCount();

    // Longest single sleep of the thread: a far due time is reached by sleeping again.
    static constexpr std::int64_t kMaxWaitMs = 3600 * 1000;
    // The wait in milliseconds before the thread looks again, clamped to 1..kMaxWaitMs so that a due
    // time that has already passed or lies far ahead never becomes a negative or endless wait.
    static std::int64_t ClampedWaitMs(std::int64_t dueTicks, std::int64_t nowTicks);

private:
    static void StartThread();
    static void StopThread();
    static void TimerThread();
    void AlignSynchronized(platform::FileTime now, float speed);
    void Fire();

    CWaitSet& owner_;
    unsigned index_;
    // Guarded by the list lock.
    platform::FileTime due_;
    StepInterval interval_{};
    bool idle_ = true;
    bool synchronized_ = false;
};
