// The shared replay timer on a clock the test moves: immediate firing, scaled spans, speed changes,
// alignment of synchronised timers, clamped waits and the life of the shared thread.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "ReplayTestUtil.h"
#include "replay/CentralizedTimer.h"

namespace
{

using namespace replaytest;

// Both ends are log times in ms after kBase. FakeClock starts an hour after kBase, so a due time
// comes from the length of the span counted from the clock's present time, not from the log times
// themselves.
StepInterval Interval(std::uint64_t fromMs, std::uint64_t toMs)
{
    return StepInterval{At(fromMs), At(toMs)};
}

TEST(CentralizedTimer, EmptyOrBackwardSpanFiresAtOnceWithoutArming)
{
    // Declared before the wait set and the timers, so it is destroyed last: the timers go first,
    // then the wait set they signal, and only then is the fake clock taken out.
    FakeClock clock;
    CWaitSet owner;
    CCentralizedTimer timer(owner, 3);
    for (const StepInterval& iv : {Interval(100, 100), Interval(200, 100)})
    {
        timer.SetTimer(iv, 1.0F, false);
        EXPECT_TRUE(owner.IsSet(3));
        EXPECT_FALSE(timer.IsArmed());
        // Clears the event of the first span; otherwise the check for the backward one would pass
        // on that leftover.
        owner.Reset(3);
    }
}

TEST(CentralizedTimer, SpanIsScaledBySpeedAndFiresOnlyWhenDue)
{
    struct Case
    {
        float speed;
        std::uint64_t dueMs;
    };
    // 1500 ms at double speed is due after 750 ms. A zero or negative speed cannot divide the
    // span, and it is expected to run at its plain length of 1500 ms.
    for (const Case c : {Case{2.0F, 750}, Case{0.0F, 1500}, Case{-1.0F, 1500}})
    {
        SCOPED_TRACE(c.speed);
        FakeClock clock;
        CWaitSet owner;
        CCentralizedTimer timer(owner, 0);
        const platform::FileTime armedAt = clock.Now();
        timer.SetTimer(Interval(0, 1500), c.speed, false);
        ASSERT_TRUE(timer.IsArmed());
        EXPECT_EQ(timer.GetDueTime().ticks, armedAt.ticks + c.dueMs * kMs);
        // One millisecond short of due. Settling waits for a complete timer pass at this time, so
        // the unset event means the pass declined to fire, not that it had yet to run.
        clock.AdvanceAndSettle(c.dueMs - 1);
        EXPECT_FALSE(owner.IsSet(0));
        // AdvanceMs only wakes the thread, so the firing is awaited below, with a limit in real
        // time.
        clock.AdvanceMs(1);
        EXPECT_EQ(owner.WaitAny(5000ms), 0);
        EXPECT_FALSE(timer.IsArmed());
    }
}

TEST(CentralizedTimer, SpeedChangeCountsTheWholeIntervalAgainFromNow)
{
    FakeClock clock;
    CWaitSet owner;
    CCentralizedTimer timer(owner, 0);
    timer.SetTimer(Interval(0, 1500), 1.0F, false);
    clock.AdvanceAndSettle(1000);
    timer.RecalculateTimes(3.0F);
    // 1500 ms / 3 = 500 ms from now. The 1000 ms already waited earn no credit; counting only the
    // remaining 500 ms would give about 167 ms.
    EXPECT_EQ(timer.GetDueTime().ticks, clock.Now().ticks + 500 * kMs);
    EXPECT_TRUE(timer.IsArmed());
}

TEST(CentralizedTimer, ArmingASynchronisedTimerAlignsTheOtherArmedOnes)
{
    FakeClock clock;
    CWaitSet owner;
    CCentralizedTimer leader(owner, 0);
    CCentralizedTimer later(owner, 1);
    CCentralizedTimer behind(owner, 2);
    CCentralizedTimer unsynced(owner, 3);
    later.SetTimer(Interval(10000, 12000), 1.0F, true);
    behind.SetTimer(Interval(10000, 10500), 1.0F, true);
    unsynced.SetTimer(Interval(10000, 19000), 1.0F, false);
    const std::uint64_t unsyncedDue = unsynced.GetDueTime().ticks;
    // Short enough that none of the three has fired: the earliest, behind, is due 500 ms after
    // arming. Only timers still armed are aligned.
    clock.AdvanceAndSettle(100);
    // Its start, 11000, becomes the common log position and its speed, 2, the common speed for the
    // synchronised timers.
    leader.SetTimer(Interval(11000, 11500), 2.0F, true);
    const std::uint64_t now = clock.Now().ticks;
    EXPECT_EQ(leader.GetDueTime().ticks, now + 250 * kMs);
    EXPECT_EQ(later.GetDueTime().ticks, now + 500 * kMs);  // (12 s - 11 s) / 2
    EXPECT_EQ(behind.GetDueTime().ticks, now);               // its step lies before the leader's
    EXPECT_EQ(unsynced.GetDueTime().ticks, unsyncedDue);
}

TEST(CentralizedTimer, EveryTimerDueWhileTheThreadSleptFiresInOnePass)
{
    FakeClock clock;
    CWaitSet owner;
    CCentralizedTimer a(owner, 0);
    CCentralizedTimer b(owner, 1);
    CCentralizedTimer c(owner, 2);
    a.SetTimer(Interval(0, 100), 1.0F, false);
    b.SetTimer(Interval(0, 300), 1.0F, false);
    c.SetTimer(Interval(0, 5000), 1.0F, false);
    // One jump passes the due times at 100 and 300 ms but not the one at 5000 ms.
    clock.AdvanceAndSettle(1000);
    EXPECT_TRUE(owner.IsSet(0));
    EXPECT_TRUE(owner.IsSet(1));
    EXPECT_FALSE(owner.IsSet(2));
    EXPECT_TRUE(c.IsArmed());
}

TEST(CentralizedTimer, WaitsAreClampedToOneMillisecondAndAnHour)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case
    {
        std::int64_t due;
        std::int64_t now;
        std::int64_t ms;
    };
    // Due and now are in ticks, 10000 to the millisecond; the expected wait is in milliseconds.
    const Case cases[] = {
        {1000, 5000, 1},                                          // already passed: look again at once
        {5000, 5000, 1},                                          // due now: never a zero wait
        {5000 + 5000, 5000, 1},                                   // half a millisecond
        {250 * 10000, 0, 250},                                    // plain
        {30LL * 24 * 3600 * 1000 * 10000, 0, 3600 * 1000},        // beyond 24.8 days of a 32-bit count
        {kMax, kMin, 3600 * 1000},                                // no overflow of the difference
        {kMin, kMax, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.due);
        EXPECT_EQ(CCentralizedTimer::ClampedWaitMs(c.due, c.now), c.ms);
    }
}

TEST(CentralizedTimer, LastTimerStopsTheThreadAndANewOneStartsIt)
{
    {
        CWaitSet owner;
        CCentralizedTimer first(owner, 0);
        EXPECT_TRUE(CCentralizedTimer::IsThreadRunning());
        {
            CCentralizedTimer second(owner, 1);
        }
        EXPECT_TRUE(CCentralizedTimer::IsThreadRunning());
    }
    // Read without waiting, so the last timer's destructor must have stopped the thread before it
    // returned.
    EXPECT_FALSE(CCentralizedTimer::IsThreadRunning());
    CWaitSet owner;
    CCentralizedTimer again(owner, 0);
    EXPECT_TRUE(CCentralizedTimer::IsThreadRunning());
    // The new thread serves it on the real clock.
    again.SetTimer(Interval(0, 20), 1.0F, false);
    EXPECT_EQ(owner.WaitAny(5000ms), 0);
}

} // namespace
