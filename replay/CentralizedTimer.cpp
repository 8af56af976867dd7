// The shared replay timer thread and the timers it signals.
#include "replay/CentralizedTimer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Event.h"

namespace
{

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

// State shared by every timer and the one thread that signals them. Where both locks are needed,
// threadLock is taken first and listLock inside it. The atomics are read without either lock.
struct TimerShared
{
    std::mutex listLock;  // the list and due, interval, idle, synchronised of every timer
    std::vector<CCentralizedTimer*> timers;
    // Auto reset: one signal ends one wait, and a signal set during a pass is kept, so the next
    // wait returns at once and no new due time is slept over.
    platform::Event wake{platform::Event::ResetMode::Auto};
    std::mutex threadLock;  // starting and stopping the thread
    std::thread thread;
    std::atomic<bool> stop{true};
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> passStarts{0};
    std::atomic<std::uint64_t> passes{0};
    std::atomic<const IReplayClock*> clock{nullptr};
};

TimerShared& Shared()
{
    // Built on first use. Each timer's constructor comes here, so the state also outlives timers
    // with static storage.
    static TimerShared shared;
    return shared;
}

// The unsigned difference wraps and the cast turns it negative when to lies before from: 5 - 8
// gives -3.
std::int64_t Span(platform::FileTime to, platform::FileTime from)
{
    return static_cast<std::int64_t>(to.ticks - from.ticks);
}

platform::FileTime AddSpan(platform::FileTime t, std::int64_t span)
{
    return platform::FileTime{t.ticks + static_cast<std::uint64_t>(span)};
}

// Replay ticks to clock ticks: at speed 2 a span of 10,000,000 ticks (1 s) becomes 5,000,000. The
// fraction is cut off.
std::int64_t Scale(std::int64_t span, float speed)
{
    return static_cast<std::int64_t>(static_cast<double>(span) / static_cast<double>(speed));
}

// Zero, negative and NaN speeds all fail the comparison and count as 1, so Scale never divides by
// zero.
float ValidSpeed(float speed)
{
    return speed > 0.0F ? speed : 1.0F;
}

void SoftException(const char* where)
{
    std::fprintf(stderr, "*** Soft exception caught in CCentralizedTimer::%s.\n", where);
}

} // namespace

CCentralizedTimer::CCentralizedTimer(CWaitSet& owner, unsigned index) : owner_(owner), index_(index)
{
    TimerShared& s = Shared();
    {
        std::lock_guard<std::mutex> lock(s.listLock);
        s.timers.push_back(this);
    }
    StartThread();
}

CCentralizedTimer::~CCentralizedTimer()
{
    TimerShared& s = Shared();
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(s.listLock);
        // Fire runs under the same lock, so once this timer is out of the list the thread no
        // longer touches it.
        std::erase(s.timers, this);
        empty = s.timers.empty();
    }
    // The list lock is released by now: StopThread takes it again and joins a thread that may be
    // waiting for it.
    if (empty)
    {
        StopThread();
    }
}

// The clock is not owned and must live as long as it is set; null selects the steady clock. Due
// times already computed stay as they are, and the thread is not woken.
void CCentralizedTimer::SetClock(const IReplayClock* clock)
{
    Shared().clock.store(clock);
}

platform::FileTime CCentralizedTimer::Now()
{
    const IReplayClock* clock = Shared().clock.load();
    if (clock != nullptr)
    {
        return clock->Now();
    }
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return platform::FileTime{static_cast<std::uint64_t>(std::chrono::duration_cast<Ticks>(since).count())};
}

void CCentralizedTimer::WakeThread()
{
    Shared().wake.Set();
}

bool CCentralizedTimer::IsThreadRunning()
{
    return Shared().running.load();
}

std::uint64_t CCentralizedTimer::GetPassStartCount()
{
    return Shared().passStarts.load();
}

std::uint64_t CCentralizedTimer::GetPassCount()
{
    return Shared().passes.load();
}

// Ticks are 100 ns, so 25,000 ticks ahead give 2 ms. Rounding down may wake the thread early; it
// then finds nothing due and waits again, at least 1 ms so it does not spin. A wait cut to
// kMaxWaitMs is continued the same way.
std::int64_t CCentralizedTimer::ClampedWaitMs(std::int64_t dueTicks, std::int64_t nowTicks)
{
    // Compare before subtracting: the difference of two far-apart values must not overflow.
    if (dueTicks <= nowTicks)
    {
        return 1;
    }
    const auto ahead = static_cast<std::uint64_t>(dueTicks) - static_cast<std::uint64_t>(nowTicks);
    const std::uint64_t ms = ahead / 10000U;
    return static_cast<std::int64_t>(std::clamp<std::uint64_t>(ms, 1, kMaxWaitMs));
}

bool CCentralizedTimer::IsArmed() const
{
    std::lock_guard<std::mutex> lock(Shared().listLock);
    return !idle_;
}

platform::FileTime CCentralizedTimer::GetDueTime() const
{
    std::lock_guard<std::mutex> lock(Shared().listLock);
    return due_;
}

void CCentralizedTimer::Fire()
{
    owner_.Set(index_);
}

void CCentralizedTimer::SetTimer(const StepInterval& interval, float speed, bool sync)
{
    speed = ValidSpeed(speed);
    const std::int64_t span = Span(interval.to, interval.from);
    TimerShared& s = Shared();
    // An empty or backward interval is signalled on the caller's thread, without the timer thread.
    // Going idle also cancels an earlier arming, which would otherwise fire later.
    if (span <= 0)
    {
        std::lock_guard<std::mutex> lock(s.listLock);
        Fire();
        idle_ = true;
        return;
    }
    if (!s.running.load())
    {
        return;
    }
    bool armed = false;
    try
    {
        // The clock is read before the lock is taken, here as in the other methods, so a clock's
        // own code never runs under listLock.
        const platform::FileTime now = Now();
        std::lock_guard<std::mutex> lock(s.listLock);
        due_ = AddSpan(now, Scale(span, speed));
        interval_ = interval;
        synchronized_ = sync;
        if (sync)
        {
            AlignSynchronized(now, speed);
        }
        idle_ = false;
        armed = true;
    }
    catch (const std::exception&)
    {
        SoftException("SetTimer()");
    }
    if (armed)
    {
        // The thread may be sleeping towards a later due time, or without limit when nothing was
        // armed; the signal makes it look for the earliest again.
        s.wake.Set();
    }
}

void CCentralizedTimer::RecalculateTimes(float speed)
{
    speed = ValidSpeed(speed);
    TimerShared& s = Shared();
    if (!s.running.load())
    {
        return;
    }
    try
    {
        const platform::FileTime now = Now();
        std::lock_guard<std::mutex> lock(s.listLock);
        if (!idle_)
        {
            // The whole interval is counted again from now at the new speed, not just what was
            // left of it.
            due_ = AddSpan(now, Scale(Span(interval_.to, interval_.from), speed));
        }
        if (synchronized_)
        {
            AlignSynchronized(now, speed);
        }
    }
    catch (const std::exception&)
    {
        SoftException("RecalculateTimes()");
    }
    s.wake.Set();
}

// Puts the other armed synchronized timers on this timer's time line, where now stands for
// interval_.from. With from at 100, another timer ending at 130 and speed 2, that one becomes due
// at now + 15. An end already behind from becomes due now. The caller holds listLock.
void CCentralizedTimer::AlignSynchronized(platform::FileTime now, float speed)
{
    for (CCentralizedTimer* other : Shared().timers)
    {
        if (other == this || other->idle_ || !other->synchronized_)
        {
            continue;
        }
        const std::int64_t span = std::max<std::int64_t>(0, Span(other->interval_.to, interval_.from));
        other->due_ = AddSpan(now, Scale(span, speed));
    }
}

void CCentralizedTimer::StartThread()
{
    TimerShared& s = Shared();
    std::lock_guard<std::mutex> control(s.threadLock);
    // A thread stays joinable until StopThread has joined it, so this is the test for one already
    // there.
    if (s.thread.joinable())
    {
        return;
    }
    // Cleared before the thread exists, or its loop could end at once. The reset drops the signal
    // left by the last stop.
    s.stop.store(false);
    s.wake.Reset();
    try
    {
        s.thread = std::thread(&CCentralizedTimer::TimerThread);
        s.running.store(true);
    }
    catch (const std::exception&)
    {
        // Without a thread running stays false, and SetTimer then arms nothing; only intervals
        // that are already over still signal.
        SoftException("StartThread()");
    }
}

void CCentralizedTimer::StopThread()
{
    TimerShared& s = Shared();
    std::lock_guard<std::mutex> control(s.threadLock);
    {
        // A timer made while the last one went keeps the thread.
        std::lock_guard<std::mutex> lock(s.listLock);
        if (!s.timers.empty())
        {
            return;
        }
    }
    if (!s.thread.joinable())
    {
        return;
    }
    s.stop.store(true);
    s.wake.Set();
    // threadLock is held through the join, so a timer made meanwhile waits in StartThread and then
    // gets a fresh thread. listLock is free again, since the last pass may need it.
    s.thread.join();
    s.running.store(false);
}

// Sleeps until the earliest due time or a wake, then makes one pass over the list that fires what
// is due and finds the next earliest.
void CCentralizedTimer::TimerThread()
{
    TimerShared& s = Shared();
    bool haveEarliest = false;
    platform::FileTime earliest;
    while (!s.stop.load())
    {
        if (haveEarliest)
        {
            const auto now = static_cast<std::int64_t>(Now().ticks);
            const std::int64_t ms = ClampedWaitMs(static_cast<std::int64_t>(earliest.ticks), now);
            s.wake.Wait(std::chrono::milliseconds(ms));
        }
        else
        {
            s.wake.Wait();
        }
        if (s.stop.load())
        {
            break;
        }
        // Searched anew in each pass, so a timer removed or moved since leaves no outdated time
        // behind.
        haveEarliest = false;
        // Counted before the clock is read and the list locked, so a pass whose start is counted
        // after a change works with that change. The second counter follows when the pass is done.
        s.passStarts.fetch_add(1);
        const platform::FileTime now = Now();
        {
            std::lock_guard<std::mutex> lock(s.listLock);
            for (CCentralizedTimer* timer : s.timers)
            {
                try
                {
                    if (timer->idle_)
                    {
                        continue;
                    }
                    if (timer->due_ <= now)
                    {
                        timer->Fire();
                        // One signal per arming: the timer rests until SetTimer is called again.
                        timer->idle_ = true;
                    }
                    else if (!haveEarliest || timer->due_ < earliest)
                    {
                        earliest = timer->due_;
                        haveEarliest = true;
                    }
                }
                catch (const std::exception&)
                {
                    SoftException("TimerThread()");
                }
            }
        }
        s.passes.fetch_add(1);
    }
}
