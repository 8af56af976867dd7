// The replayer over a kept history and over log files, with a sink that journals resets, injections
// and data, a control window that counts its posts, and a clock the test moves.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../recording/FilesTestUtil.h"
#include "ReplayTestUtil.h"
#include "platform/ByteIO.h"
#include "recording/LogMarkerList.h"
#include "replay/Replayer.h"

namespace
{

using namespace replaytest;

// Drives a player through its public calls and checks what reaches the sink, the state it ends in
// and what its window was told. The usual path is to open a player, send a command, wait for
// journalled events or a state, close, and compare the journal. Where a delivery has to become
// due, the timer must be armed before the clock moves. The helpers and test bodies share the
// clock, window factory and sink, and the framework builds a new fixture for each test, so nothing
// carries over.
class ReplayerTest : public ::testing::Test
{
protected:
    // The sink goes in by address, so it has to outlive the returned player; tests declare it, and
    // the history, first.
    std::unique_ptr<CReplayer> OpenOn(const History& history, FakeSink& sink)
    {
        auto r = std::make_unique<CReplayer>();
        r->SetHistorySource(history.First(), history.Last());
        r->SetTimelineMode(true);
        r->SetSink(&sink);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and this helper
        // returns the player.
        EXPECT_NE(r->Open(), nullptr);
        return r;
    }
    static bool WaitState(const CReplayer& r, int state)
    {
        return FakeClock::WaitUntil([&] { return r.GetState() == state; });
    }
    // An armed timer means the next delivery is scheduled. Moving the clock earlier would let the
    // player measure its wait from the later moment.
    static bool WaitArmed(const CReplayer& r)
    {
        return FakeClock::WaitUntil([&] { return r.GetTimer().IsArmed(); });
    }
    // Once the player waits, nothing comes 1 ms before waitMs and one delivery comes at waitMs.
    void ExpectNextDeliveryAfter(const CReplayer& r, std::uint64_t waitMs) { ExpectNextDeliveryAfter(r, waitMs, sink_); }
    // Needs waitMs of at least 1, since waitMs - 1 would wrap on zero. For 200 the clock moves 199
    // ms with the count unchanged, then 1 ms more brings one entry. A failed ASSERT leaves only
    // this helper, not the calling test.
    void ExpectNextDeliveryAfter(const CReplayer& r, std::uint64_t waitMs, FakeSink& sink)
    {
        SCOPED_TRACE(waitMs);
        ASSERT_TRUE(WaitArmed(r));
        const std::size_t before = sink.Count();
        // The absence of a delivery gives no event to wait for, so this advance settles before the
        // count is compared.
        clock_.AdvanceAndSettle(waitMs - 1);
        EXPECT_EQ(sink.Count(), before);
        clock_.AdvanceMs(1);
        ASSERT_TRUE(sink.WaitForCount(before + 1));
    }
    // A seek resets the sink, delivers nothing and pauses on the message at positionTime.
    void ExpectSeekPausesOn(CReplayer& r, platform::FileTime target, platform::FileTime positionTime)
    {
        // Call this on a freshly opened player with an untouched sink_: both the count of 1 and
        // the final comparison assume the seek's reset is the first entry.
        r.SeekToTime(target);
        ASSERT_TRUE(sink_.WaitForCount(1));
        ASSERT_TRUE(WaitState(r, kReplayPause));
        platform::FileTime t;
        ASSERT_TRUE(r.GetPositionTime(&t));
        EXPECT_EQ(t, positionTime);
        EXPECT_EQ(sink_.Events(), std::vector<std::string>{"reset"});
    }

    // These outlive the players, because a test body's locals are destroyed before the fixture's
    // members.
    FakeClock clock_;
    FakeViewFactory views_;
    FakeSink sink_;
};

TEST_F(ReplayerTest, PlayOnAnEmptyHistoryResetsTheSinkAndEndsInRewind)
{
    History empty({});
    auto r = OpenOn(empty, sink_);
    r->Command(kReplayPlay);
    // The single entry awaited is the reset, which comes even though there is no message to
    // deliver.
    ASSERT_TRUE(sink_.WaitForCount(1));
    EXPECT_TRUE(WaitState(*r, kReplayRewind));
    r->Close();
    EXPECT_EQ(sink_.Events(), std::vector<std::string>{"reset"});
}

TEST_F(ReplayerTest, PlayThroughTheLastMessageRewindsAndTheNextPlayStartsAgain)
{
    History h({0, 100, 200});
    auto r = OpenOn(h, sink_);
    r->SetUseMaxSpeed(true);
    r->Command(kReplayPlay);
    // One reset and three injections make 4 entries; the second run adds the same again, giving 8.
    ASSERT_TRUE(sink_.WaitForCount(4));
    // The second Play must start from Rewind, so it is held back until the first run has ended.
    ASSERT_TRUE(WaitState(*r, kReplayRewind));
    r->Command(kReplayPlay);
    ASSERT_TRUE(sink_.WaitForCount(8));
    r->Close();
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"reset", "inject 1", "inject 2", "inject 3", "reset",
                                                        "inject 1", "inject 2", "inject 3"}));
    EXPECT_GT(views_.Last()->progress.load(), 0);
}

TEST_F(ReplayerTest, PlayKeepsTheRecordedSpacingDividedByTheSpeed)
{
    History h({0, 400, 1000});
    auto r = OpenOn(h, sink_);
    // Set before Play, which takes its speed from the window's slider; GetSpeed confirms it below.
    views_.Last()->sliderSpeed = 2.0F;
    r->Command(kReplayPlay);
    // The reset and message 1 arrive without moving the clock.
    ASSERT_TRUE(sink_.WaitForCount(2));
    EXPECT_EQ(r->GetSpeed(), 2.0F);
    // The recorded gaps are 400 and 600 ms; divided by speed 2 they become waits of 200 and 300
    // ms.
    ExpectNextDeliveryAfter(*r, 200);
    ExpectNextDeliveryAfter(*r, 300);
    EXPECT_TRUE(WaitState(*r, kReplayRewind));
    r->Close();
    EXPECT_EQ(sink_.Injections(), Injected({1, 2, 3}));
}

TEST_F(ReplayerTest, StepDeliversOneMessageAndPausesButEndsInRewindOnTheLast)
{
    History h({0, 100, 200});
    auto r = OpenOn(h, sink_);
    for (const int expectedState : {kReplayPause, kReplayPause, kReplayRewind})
    {
        // Injections are counted instead of all entries, because the first step also journals a
        // reset. The final comparison shows that later steps continue from the pause without
        // another one.
        const std::size_t before = sink_.Injections().size();
        r->Command(kReplayStep);
        ASSERT_TRUE(FakeClock::WaitUntil([&] { return sink_.Injections().size() == before + 1; }));
        EXPECT_TRUE(WaitState(*r, expectedState));
    }
    r->Close();
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"reset", "inject 1", "inject 2", "inject 3"}));
}

TEST_F(ReplayerTest, AMessageOlderThanItsPredecessorEndsTheReplayAfterThePredecessor)
{
    History h({0, 100, 50, 300});
    auto r = OpenOn(h, sink_);
    r->SetUseMaxSpeed(true);
    r->Command(kReplayPlay);
    // Message 3 at 50 ms lies before message 2 at 100 ms, so the run stops there. Message 4 is not
    // delivered either, although its time of 300 ms would be in order.
    ASSERT_TRUE(sink_.WaitForCount(3));
    ASSERT_TRUE(WaitState(*r, kReplayRewind));
    r->Close();
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"reset", "inject 1", "inject 2"}));
}

TEST_F(ReplayerTest, SeekBeforeTheFirstMessagePositionsOnItAndPlayGoesOnWithTheSecond)
{
    History h({1000, 1100, 1200});
    auto r = OpenOn(h, sink_);
    ExpectSeekPausesOn(*r, At(0), h.TimeOf(1));
    r->SetUseMaxSpeed(true);
    r->Command(kReplayPlay);
    // Waits on injections, not on the total count, so the test does not depend on how many resets
    // the seek and the Play cause together. Message 1 is missing from the result because the seek
    // already stands on it.
    ASSERT_TRUE(FakeClock::WaitUntil([&] { return sink_.Injections().size() == 2; }));
    ASSERT_TRUE(WaitState(*r, kReplayRewind));
    r->Close();
    const std::vector<std::string> events = sink_.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "reset");
    EXPECT_EQ(sink_.Injections(), Injected({2, 3}));
}

TEST_F(ReplayerTest, SeekAfterTheLastMessagePositionsOnItAndPauses)
{
    History h({0, 100, 200});
    auto r = OpenOn(h, sink_);
    // The target of 5000 ms is far past message 3 at 200 ms, so the position is clamped to that
    // last message.
    ExpectSeekPausesOn(*r, At(5000), h.TimeOf(3));
    r->Close();
    EXPECT_EQ(sink_.Events(), std::vector<std::string>{"reset"});
}

TEST_F(ReplayerTest, PlayRangeFromAMessageDeliversTheNextAtOnceAndPausesAtTheEndOfTheRange)
{
    History h({0, 100, 200, 300, 400, 500});
    auto r = OpenOn(h, sink_);
    // The range runs from message 2 at 100 ms to message 4 at 300 ms. Message 3 comes at once,
    // message 4 after the 100 ms gap, and message 5 at 400 ms stays undelivered.
    r->PlayRange(At(100), At(300));
    // No wait for the first delivery: the range starts on message 2 itself.
    ASSERT_TRUE(FakeClock::WaitUntil([&] { return sink_.Injections().size() == 1; }));
    ASSERT_TRUE(WaitArmed(*r));
    clock_.AdvanceMs(100);
    ASSERT_TRUE(FakeClock::WaitUntil([&] { return sink_.Injections().size() == 2; }));
    ASSERT_TRUE(WaitState(*r, kReplayPause));
    r->Close();
    EXPECT_EQ(sink_.Injections(), Injected({3, 4}));
    EXPECT_EQ(sink_.Events().front(), "reset");
}

TEST_F(ReplayerTest, TurningMaxSpeedOnRunsTheNextStepAtOnceAndStopsWaiting)
{
    History h({0, 10000, 20000});
    auto r = OpenOn(h, sink_);
    r->Command(kReplayPlay);
    ASSERT_TRUE(sink_.WaitForCount(2));
    ASSERT_TRUE(WaitArmed(*r));
    // Message 2 is 10 seconds away and the clock never moves here, so the remaining two injections
    // can only come from the wait being dropped.
    r->SetUseMaxSpeed(true);
    ASSERT_TRUE(sink_.WaitForCount(4));
    ASSERT_TRUE(WaitState(*r, kReplayRewind));
    r->Close();
    EXPECT_EQ(sink_.Injections(), Injected({1, 2, 3}));
}

// A property is set only when index and name belong together; the name's case does not matter.
// Speeds of 0.05 and 12 are accepted but become 1, and a DataRate of 0 becomes 4800. Values after
// the first are ignored.
TEST_F(ReplayerTest, PropertiesTakeCheckedValues)
{
    CReplayer r;
    struct Case
    {
        int index;
        const char* name;
        std::vector<std::string> values;
        bool ok;
        const char* after;  // the property's text afterwards
    };
    // The rows run in order on one player, so each builds on the last: 9600 must survive both the
    // empty value list and the mismatched name.
    const Case cases[] = {
        {2, "Speed", {"0.05"}, true, "1.000000"},
        {2, "speed", {"2.5"}, true, "2.500000"},
        {2, "Speed", {"12"}, true, "1.000000"},
        {1, "DataRate", {"0"}, true, "4800"},
        {1, "DATARATE", {"9600"}, true, "9600"},
        {1, "DataRate", {}, false, "9600"},
        {1, "Speed", {"100"}, false, "9600"},
        {3, "UseMaxSpeed", {"1"}, true, "1"},
        {0, "FilePath", {"a.log", "ignored"}, true, "a.log"},
        {4, "FilePath", {"b.log"}, false, nullptr},
        {-1, "FilePath", {"b.log"}, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
        EXPECT_EQ(r.SetProperty(c.index, c.name, c.values), c.ok);
        std::string name;
        std::vector<std::string> values;
        // A null text marks an index with no property, where the getter must fail and leave the
        // values empty.
        if (c.after == nullptr)
        {
            EXPECT_FALSE(r.GetProperty(c.index, &name, &values));
            EXPECT_TRUE(values.empty());
            continue;
        }
        ASSERT_TRUE(r.GetProperty(c.index, &name, &values));
        ASSERT_EQ(values.size(), 1U);
        EXPECT_EQ(values[0], c.after);
    }
    EXPECT_EQ(r.GetPropertyCount(), 4);
}

TEST_F(ReplayerTest, SynchronisedPlayersFollowTheLeaderAndRewindTogetherAtTheLastEnd)
{
    History ha({0, 100});
    FakeSink otherSink;
    auto a = OpenOn(ha, sink_);
    CReplayer b;  // not opened: its state shows what it was told
    a->SetSynchronized(true);
    b.SetSynchronized(true);
    a->Command(kReplayPlay);
    // Read without waiting: the other player has been told by the time Command returns.
    EXPECT_EQ(b.GetState(), kReplaySeekPlay);
    ASSERT_TRUE(sink_.WaitForCount(2));
    ASSERT_TRUE(WaitArmed(*a));
    // Done before the clock moves, so that the leader finds another player still playing when it
    // reaches its last message.
    b.SetState(kReplayPlay, false);
    clock_.AdvanceMs(100);
    // The leader ends while the other still plays: it waits in End.
    ASSERT_TRUE(WaitState(*a, kReplayEnd));
    EXPECT_EQ(b.GetState(), kReplayPlay);
    // This is the last player to end, which releases both: its own state goes straight to Rewind
    // and the leader follows from End.
    b.SetState(kReplayEnd, false);
    EXPECT_EQ(b.GetState(), kReplayRewind);
    EXPECT_TRUE(WaitState(*a, kReplayRewind));
    a->Close();
    EXPECT_EQ(sink_.Injections(), Injected({1, 2}));
}

TEST_F(ReplayerTest, TwoSynchronisedPlayersDeliverTheSameLogTimesTogether)
{
    History ha({0, 100, 200, 300});
    History hb({0, 100, 200, 300});
    FakeSink sinkB;
    auto a = OpenOn(ha, sink_);
    auto b = OpenOn(hb, sinkB);
    a->SetSynchronized(true);
    b->SetSynchronized(true);
    a->Command(kReplayPlay);
    // B seeks to A's next log time (message 1) and plays on from message 2. Whichever player arms
    // its timer moves the other's on its own log clock, so from there on both deliver each log time
    // at the same moment. Move the clock in steps of the spacing until both have ended.
    // A player waits when its timer is armed for a later moment, or when it has ended.
    auto waiting = [this](const CReplayer& r) {
        const int state = r.GetState();
        // The due time must be strictly later than now. A timer due at this very moment is about
        // to deliver, and advancing then would shift that delivery's recorded time.
        return state == kReplayRewind || state == kReplayEnd ||
               (r.GetTimer().IsArmed() && r.GetTimer().GetDueTime() > clock_.Now());
    };
    // Twenty steps cover 2000 ms for a log of 300 ms. The bound turns a player that never ends
    // into a failed wait below instead of an endless loop.
    for (int i = 0; i < 20 && !(a->GetState() == kReplayRewind && b->GetState() == kReplayRewind); ++i)
    {
        ASSERT_TRUE(FakeClock::WaitUntil([&] { return waiting(*a) && waiting(*b); }));
        clock_.AdvanceMs(100);
    }
    ASSERT_TRUE(WaitState(*a, kReplayRewind));
    ASSERT_TRUE(WaitState(*b, kReplayRewind));
    a->Close();
    b->Close();
    EXPECT_EQ(sink_.Injections(), Injected({1, 2, 3, 4}));
    // The follower lacks message 1, so its times sit one index lower: tb[1] belongs to the same
    // message as ta[2].
    EXPECT_EQ(sinkB.Injections(), Injected({2, 3, 4}));
    const std::vector<std::uint64_t> ta = sink_.InjectionTimes();
    const std::vector<std::uint64_t> tb = sinkB.InjectionTimes();
    ASSERT_EQ(ta.size(), 4U);
    ASSERT_EQ(tb.size(), 3U);
    EXPECT_EQ(ta[2], tb[1]);  // message 3
    EXPECT_EQ(ta[3], tb[2]);  // message 4
    EXPECT_EQ(ta[3] - ta[2], 100 * kMs);
}

TEST_F(ReplayerTest, SpeedOfASynchronisedPlayerReachesTheOthersAndTheirWindows)
{
    History h({0, 100});
    FakeSink sinkB;
    auto a = OpenOn(h, sink_);
    // Taken before the second Open, after which Last() returns the other player's window.
    FakeView* viewA = views_.Last();
    auto b = OpenOn(h, sinkB);
    FakeView* viewB = views_.Last();
    CReplayer unsynced;
    a->SetSynchronized(true);
    b->SetSynchronized(true);
    a->SetSpeed(2.5F);
    EXPECT_EQ(b->GetSpeed(), 2.5F);
    // Only the follower's window is posted to; the player whose speed was set does not post to its
    // own.
    EXPECT_EQ(viewB->speedPosts.load(), 1);
    EXPECT_EQ(viewA->speedPosts.load(), 0);
    EXPECT_EQ(unsynced.GetSpeed(), 1.0F);
    // Stop also takes the player out of the synchronised group and clears its window's check box,
    // so the later 3.0 does not reach it.
    b->Stop();
    EXPECT_FALSE(b->IsSynchronized());
    EXPECT_FALSE(viewB->synchronizeCheck);
    a->SetSpeed(3.0F);
    EXPECT_EQ(b->GetSpeed(), 2.5F);
}

TEST_F(ReplayerTest, OpenAndCloseAreRepeatableAndTheWindowReportsItsClosing)
{
    History h({0, 100});
    CLogMarkerList markers;
    markers.Add(h.TimeOf(2).ticks);
    CReplayer r;
    r.SetHistorySource(h.First(), h.Last());
    r.SetMarkerList(&markers);
    r.SetTimelineMode(true);
    r.SetSink(&sink_);
    const WindowHandle window = r.Open();
    ASSERT_NE(window, nullptr);
    // Opening an open player returns the existing window and creates no second view.
    EXPECT_EQ(r.Open(), window);
    EXPECT_EQ(views_.views.size(), 1U);
    FakeView* view = views_.Last();
    EXPECT_TRUE(views_.lastTimeline);
    EXPECT_EQ(view->fileName, "AUTOMATIC LOG");
    EXPECT_EQ(view->start, h.TimeOf(1));
    EXPECT_EQ(view->end, h.TimeOf(2));
    EXPECT_EQ(view->markers, std::vector<std::uint64_t>{h.TimeOf(2).ticks});
    EXPECT_EQ(r.GetMarkerList(), &markers);

    // Closing from the window closes the player and tells the sink once. The two Close calls after
    // it find nothing open and must not raise that count.
    view->UserCloses();
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(sink_.Closed(), 1);
    r.Close();
    r.Close();
    EXPECT_EQ(sink_.Closed(), 1);

    // Closed by its owner: the window goes with it and reports nothing.
    ASSERT_NE(r.Open(), nullptr);
    r.Close();
    EXPECT_TRUE(views_.Last()->destroyed);
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(sink_.Closed(), 1);

    // With the factory refusing a window, Open returns null and the player must not count as open.
    views_.failing = true;
    EXPECT_EQ(r.Open(), nullptr);
    EXPECT_FALSE(r.IsOpen());
}

// ---------------------------------------------------------------- file mode

TEST_F(ReplayerTest, PlainLogChunksNeverExceedTheSinksLength)
{
    rectest::TempFolder dir;
    const std::string path = dir / "Log_2024_01_31-12_00_00_Tbp_Rx1.log";
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // The pattern repeats every 256 bytes, while a full chunk of 65535 is one short of a
        // multiple of 256. Consecutive chunks therefore start at different points of it, so a
        // repeated or swapped chunk shows in the joined comparison.
        bytes[i] = static_cast<char>(i * 7);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // player opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    CReplayer r;
    ASSERT_TRUE(r.SetProperty(0, "FilePath", {path}));
    ASSERT_TRUE(r.SetProperty(1, "DataRate", {"1000000"}));
    r.SetSink(&sink_);
    ASSERT_NE(r.Open(), nullptr);
    EXPECT_EQ(views_.Last()->fileName, path);
    // 200000 bytes at 1000000 bytes per second last 200 ms.
    EXPECT_EQ(views_.Last()->end.ticks - views_.Last()->start.ticks, 200 * kMs);
    r.SetUseMaxSpeed(true);
    r.Command(kReplayPlay);
    // A tenth of the rate would be 100000 bytes, above the 65535 limit. The file splits into three
    // full chunks, 196605 bytes, and a rest of 3395, which with the reset makes 5 entries.
    ASSERT_TRUE(sink_.WaitForCount(5));
    ASSERT_TRUE(WaitState(r, kReplayRewind));
    r.Close();
    EXPECT_EQ(sink_.Events(),
              (std::vector<std::string>{"reset", "data 65535", "data 65535", "data 65535", "data 3395"}));
    std::string joined;
    for (const auto& block : sink_.Blocks())
    {
        joined.append(block.begin(), block.end());
    }
    EXPECT_EQ(joined, bytes);
}

// A plain log plays DataRate / 10 bytes every 100 ms divided by the speed; a rate below 10 bytes per
// second the whole rate once a second divided by the speed.
TEST_F(ReplayerTest, PlainLogIsPlayedAtItsDataRateDividedByTheSpeed)
{
    rectest::TempFolder dir;
    const std::string path = dir / "Log_2024_01_31-12_00_00_Nmea_Rx1.log";
    std::ofstream(path, std::ios::binary) << std::string(1000, 'x');
    struct Case
    {
        const char* rate;
        float speed;
        std::uint64_t waitMs;
        std::size_t chunk;
    };
    // A rate of 2000 gives chunks of 200 bytes, and speed 4 shortens 100 ms to 25. Speed 0.5
    // stretches it to 200 ms. A rate of 5 sends 5 bytes per second, so speed 2 makes that 500 ms.
    for (const Case& c : {Case{"2000", 1.0F, 100, 200}, Case{"2000", 4.0F, 25, 200}, Case{"1000", 0.5F, 200, 100},
                          Case{"5", 2.0F, 500, 5}})
    {
        SCOPED_TRACE(std::string(c.rate) + " bytes/s at speed " + std::to_string(c.speed));
        FakeSink sink;
        CReplayer r;
        ASSERT_TRUE(r.SetProperty(0, "FilePath", {path}));
        ASSERT_TRUE(r.SetProperty(1, "DataRate", {c.rate}));
        r.SetSink(&sink);
        ASSERT_NE(r.Open(), nullptr);
        views_.Last()->sliderSpeed = c.speed; // Play reads the window's slider
        r.Command(kReplayPlay);
        // The reset and the first chunk come at once. With the two timed deliveries, at most 600
        // of the 1000 bytes are played, so no case runs into the end of the file.
        ASSERT_TRUE(sink.WaitForCount(2));
        ExpectNextDeliveryAfter(r, c.waitMs, sink);
        ExpectNextDeliveryAfter(r, c.waitMs, sink);
        r.Close();
        const std::string data = "data " + std::to_string(c.chunk);
        EXPECT_EQ(sink.Events(), (std::vector<std::string>{"reset", data, data, data}));
    }
}

// A speed change still waiting for the player (here one made before the window opened) does not
// swallow the Play that follows it.
TEST_F(ReplayerTest, APendingSpeedChangeDoesNotSwallowThePlay)
{
    rectest::TempFolder dir;
    const std::string path = dir / "Log_2024_01_31-12_00_00_Nmea_Rx1.log";
    std::ofstream(path, std::ios::binary) << std::string(1000, 'x');
    CReplayer r;
    ASSERT_TRUE(r.SetProperty(0, "FilePath", {path}));
    // Both settings are made before Open, so they are still pending when Play arrives.
    r.SetUseMaxSpeed(true);
    r.SetSpeed(2.0F);
    r.SetSink(&sink_);
    ASSERT_NE(r.Open(), nullptr);
    r.Command(kReplayPlay);
    ASSERT_TRUE(sink_.WaitForCount(2));
    EXPECT_TRUE(WaitState(r, kReplayRewind));
    r.Close();
    // At maximum speed the whole 1000-byte file fits in one chunk.
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"reset", "data 1000"}));
}

TEST_F(ReplayerTest, IndexedLogIsPlayedOneRecordAtItsTime)
{
    rectest::TempFolder dir;
    std::string index = "Index log started at 01/31/2024 12:34:56.789\n";
    std::vector<std::uint8_t> records;
    platform::ByteAppender out(records);
    // Each record pairs a time in milliseconds with an offset into the data file. A chunk runs to
    // the next record's offset, the last to the end of the data: 500, 300 and 200 bytes.
    for (const auto& [ms, offset] : {std::pair{0U, 0U}, {100U, 500U}, {250U, 800U}})
    {
        // Time comes before offset, both as 32-bit little-endian values directly after the text
        // line.
        out.U32(ms, platform::ByteOrder::Little);
        out.U32(offset, platform::ByteOrder::Little);
    }
    index.append(records.begin(), records.end());
    std::ofstream(dir / "run.index", std::ios::binary) << index;
    std::ofstream(dir / "run.dat", std::ios::binary) << std::string(1000, 'x');
    CReplayer r;
    r.SetFilePath(dir / "run.index");
    r.SetSink(&sink_);
    ASSERT_NE(r.Open(), nullptr);
    // The length is that of run.dat, found through the index path, not the size of the index.
    EXPECT_EQ(r.GetLength(), 1000U);
    r.Command(kReplayPlay);
    ASSERT_TRUE(sink_.WaitForCount(2));
    ExpectNextDeliveryAfter(r, 100);
    // Waits follow the differences between record times: 100 - 0, then 250 - 100.
    ExpectNextDeliveryAfter(r, 150);
    r.Close();
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"reset", "data 500", "data 300", "data 200"}));
}

TEST_F(ReplayerTest, OpenFailsWithoutAFile)
{
    CReplayer r;
    r.SetFilePath("/nonexistent/run.log");
    // The path is only put to the test here: a missing file yields no window and leaves the player
    // closed.
    EXPECT_EQ(r.Open(), nullptr);
    EXPECT_FALSE(r.IsOpen());
}

} // namespace
