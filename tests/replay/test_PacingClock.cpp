// Replay is paced on a monotonic clock: a step of the wall clock (a time server's correction, the
// user setting the date) neither stalls nor rushes a running replay. This test program replaces
// clock_gettime, which the C++ clocks and the C library read, so the test can step the process's wall
// clock while the real timer runs on its default clock.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "ReplayTestUtil.h"
#include "replay/Replayer.h"

namespace
{

std::atomic<std::int64_t> gWallShiftNs{0};

} // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* ts) noexcept
{
    const long rc = ::syscall(SYS_clock_gettime, id, ts);
    const std::int64_t shift = gWallShiftNs.load();
    if (rc == 0 && shift != 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE))
    {
        const std::int64_t ns = std::int64_t{ts->tv_sec} * 1000000000 + ts->tv_nsec + shift;
        ts->tv_sec = ns / 1000000000;
        ts->tv_nsec = ns % 1000000000;
    }
    return static_cast<int>(rc);
}

namespace
{

using namespace replaytest;

// Steps the process's wall clock by the given amount for the guard's lifetime.
class WallClockStep
{
public:
    explicit WallClockStep(std::chrono::nanoseconds by) { gWallShiftNs.store(by.count()); }
    ~WallClockStep() { gWallShiftNs.store(0); }
    WallClockStep(const WallClockStep&) = delete;
    WallClockStep& operator=(const WallClockStep&) = delete;
};

// Notes the monotonic time of each injection.
class SteadySink : public FakeSink
{
public:
    void InjectMessage(CMsgBase* message) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            at_.push_back(std::chrono::steady_clock::now());
        }
        FakeSink::InjectMessage(message);
    }
    std::chrono::steady_clock::time_point At(std::size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return at_.at(i);
    }

private:
    std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> at_;
};

TEST(PacingClock, AWallClockStepNeitherStallsNorRushesARunningReplay)
{
    {
        // The interposed clock is the one the C++ library reads.
        const WallClockStep back(-std::chrono::hours(1));
        const auto shifted = std::chrono::system_clock::now();
        gWallShiftNs.store(0);
        ASSERT_GT(std::chrono::system_clock::now() - shifted, std::chrono::minutes(59));
    }
    FakeViewFactory views;
    SteadySink sink;
    History history({0, 100, 1100, 1200});
    CReplayer r;
    r.SetHistorySource(history.First(), history.Last());
    r.SetTimelineMode(true);
    r.SetSink(&sink);
    ASSERT_NE(r.Open(), nullptr);
    r.Command(kReplayPlay);
    auto waitArmed = [&r] { return FakeClock::WaitUntil([&r] { return r.GetTimer().IsArmed(); }); };

    // Message 1 came and the timer waits 100 ms for message 2 when the wall clock goes back an hour:
    // message 2 still comes in its time, not an hour later (the deadline is far below the hour).
    ASSERT_TRUE(sink.WaitForCount(2));
    ASSERT_TRUE(waitArmed());
    {
        const WallClockStep back(-std::chrono::hours(1));
        ASSERT_TRUE(sink.WaitForCount(3, std::chrono::seconds(30)));
    }
    // Now the timer waits a second for message 3 when the wall clock goes forward an hour: message 3
    // does not come at once. The timer was armed after message 2 was handed over, so at least the
    // recorded second lies between the two hand-overs whatever the load.
    ASSERT_TRUE(waitArmed());
    {
        const WallClockStep forward(std::chrono::hours(1));
        ASSERT_TRUE(sink.WaitForCount(4, std::chrono::seconds(30)));
    }
    EXPECT_GE(sink.At(2) - sink.At(1), std::chrono::milliseconds(999));
    ASSERT_TRUE(sink.WaitForCount(5, std::chrono::seconds(30)));
    r.Close();
    EXPECT_EQ(sink.Injections(), Injected({1, 2, 3, 4}));
}

} // namespace
