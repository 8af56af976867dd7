// A receiver fed a real capture switches to replay with the real replayer: its kept messages come
// again, in order, on the receiver's own message road.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ReplayTestUtil.h"
#include "core/RecordingServices.h"
#include "replay/Replayer.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/plugins/FakeDevice.h"

namespace
{

using namespace coretest;
using namespace replaytest;

// Only the replayer of the recording and replay services; every replayer it made, in order.
class ReplayOnlyServices : public IRecordingServices
{
public:
    ReplayOnlyServices() { SetRecordingServices(this); }
    ~ReplayOnlyServices() override { SetRecordingServices(nullptr); }
    IMsgLogWriter* CreateLogWriter(LogType, int, const CRinexSettings*) override { return nullptr; }
    IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() override { return nullptr; }
    ILogMarkerList* CreateMarkerList() override { return nullptr; }
    IReplayer* CreateReplayer() override
    {
        made.push_back(new CReplayer);
        return made.back();
    }
    CReplayer* Last() const { return made.empty() ? nullptr : made.back(); }

    std::vector<CReplayer*> made;
};

TEST(ReceiverReplay, KeptMessagesOfARealCaptureComeAgainInOrder)
{
    CTempProgramFolder folder(std::vector<std::filesystem::path>{kFakePlugins / "AlphaDevice.so"});
    ReplayOnlyServices services;
    FakeViewFactory views;
    CTestUi ui;
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));
    CVXPluginDll* alpha = core.FindDeviceDll("AlphaDevice.so");
    ASSERT_NE(alpha, nullptr);

    auto* receiver = new CVXReceiver();
    receiver->SetName("NMEA 1");
    ASSERT_TRUE(receiver->Create(alpha, 0, false));
    receiver->AddProtocol(core.GetProtocol(1, false));
    ASSERT_TRUE(receiver->Open());
    CTestListener listener;
    ASSERT_TRUE(receiver->AddListener(&listener));
    const std::vector<std::string> capture = CaptureSentences("mtk-3301.log", 40);
    ASSERT_EQ(capture.size(), 40U);
    for (const std::string& sentence : capture)
    {
        static_cast<CFakeDevice*>(receiver->GetDevice())->Deliver(sentence);
    }
    const std::vector<std::string> live = listener.Texts();
    ASSERT_GE(live.size(), 30U);  // a few sentences of the capture do not decode

    ASSERT_TRUE(receiver->SetState(kStateReplay));
    EXPECT_EQ(receiver->GetState(), kStateReplay);
    ASSERT_NE(services.Last(), nullptr);
    CReplayer& replayer = *services.Last();
    EXPECT_EQ(views.Last()->fileName, "AUTOMATIC LOG");
    const auto kept = static_cast<std::size_t>(receiver->GetHistoryCount());
    ASSERT_GE(kept, live.size());

    replayer.SetUseMaxSpeed(true);
    replayer.Command(kReplayPlay);
    ASSERT_TRUE(FakeClock::WaitUntil([&] { return listener.Texts().size() == live.size() + kept; }));
    ASSERT_TRUE(FakeClock::WaitUntil([&] { return replayer.GetState() == kReplayRewind; }));
    const std::vector<std::string> all = listener.Texts();
    const std::vector<std::string> replayed(all.end() - static_cast<std::ptrdiff_t>(live.size()), all.end());
    EXPECT_EQ(replayed, live);
    EXPECT_EQ(receiver->GetHistoryCount(), static_cast<int>(kept)) << "replayed messages are not kept again";

    // Back online: the receiver closes and deletes its replayer.
    EXPECT_TRUE(receiver->SetState(kStateOnline));
    receiver->RemoveListener(&listener);
    receiver->Destroy();
    core.Shutdown();
}

// What one receiver's listener saw: each message's text and log time, and when it came (steady
// clock). Filled on the delivering thread.
class CTimedListener : public CTestListener
{
public:
    struct Arrival
    {
        std::string text;
        platform::FileTime logTime;
        std::chrono::steady_clock::time_point at;
        platform::FileTime clock;  // the replay timer's clock
    };
    CTimedListener()
    {
        onMessage = [this](CMsgBase* message) {
            std::lock_guard<std::mutex> lock(mutex_);
            arrivals_.push_back({message->GetNmeaSentence(), message->GetTimeStamp(), std::chrono::steady_clock::now(),
                                 CCentralizedTimer::Now()});
        };
    }
    std::vector<Arrival> Arrivals()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }
    std::size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_.size();
    }
    // Forgets what came so far (the live messages), keeping what comes next.
    std::vector<Arrival> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(arrivals_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Ms(platform::FileTime from, platform::FileTime to)
{
    return static_cast<double>(static_cast<std::int64_t>(to.ticks - from.ticks)) / static_cast<double>(kMs);
}

// Receivers on the test device, fed a real capture with a chosen spacing, switched to replay.
class ReceiverReplayTest : public ::testing::Test
{
protected:
    ReceiverReplayTest() : folder_(std::vector<std::filesystem::path>{kFakePlugins / "AlphaDevice.so"}), core_(folder_.Root())
    {
        EXPECT_TRUE(core_.Init(&ui_));
    }
    ~ReceiverReplayTest() override
    {
        for (std::size_t i = 0; i < receivers_.size(); ++i)
        {
            receivers_[i]->RemoveListener(listeners_[i].get());
            receivers_[i]->Destroy();
        }
        core_.Shutdown();
    }

    CVXReceiver* AddReceiver(const std::string& name)
    {
        CVXPluginDll* alpha = core_.FindDeviceDll("AlphaDevice.so");
        auto* receiver = new CVXReceiver();
        receiver->SetName(name);
        EXPECT_TRUE(receiver->Create(alpha, 0, false));
        receiver->AddProtocol(core_.GetProtocol(1, false));
        receivers_.push_back(receiver);
        listeners_.push_back(std::make_unique<CTimedListener>());
        // Listening from the start: the version request sent on opening is kept (and replayed) too.
        EXPECT_TRUE(receiver->AddListener(listeners_.back().get()));
        EXPECT_TRUE(receiver->Open());
        return receiver;
    }
    // The capture's sentences, each delivered to every receiver in turn, spacingMs apart.
    void Feed(std::size_t count, int spacingMs)
    {
        for (const std::string& sentence : CaptureSentences("mtk-3301.log", count))
        {
            for (CVXReceiver* receiver : receivers_)
            {
                static_cast<CFakeDevice*>(receiver->GetDevice())->Deliver(sentence);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs));
        }
    }
    // Switches receiver i to replay; the live messages are forgotten by its listener, and returned.
    std::vector<CTimedListener::Arrival> Replay(std::size_t i)
    {
        std::vector<CTimedListener::Arrival> live = listeners_[i]->Take();
        EXPECT_TRUE(receivers_[i]->SetState(kStateReplay));
        return live;
    }
    CReplayer& Player(std::size_t i) { return *services_.made.at(i); }
    // With the test's clock: moves it to each next due time of the players' timers until every
    // player has ended (at most steps times).
    static bool RunClock(FakeClock& clock, const std::vector<CReplayer*>& players, int steps = 200)
    {
        auto waiting = [&clock](const CReplayer& r) {
            const int state = r.GetState();
            return state == kReplayRewind || state == kReplayEnd ||
                   (r.GetTimer().IsArmed() && r.GetTimer().GetDueTime() > clock.Now());
        };
        for (int i = 0; i < steps; ++i)
        {
            if (!FakeClock::WaitUntil([&] {
                    return std::all_of(players.begin(), players.end(), [&](CReplayer* r) { return waiting(*r); });
                }))
            {
                for (CReplayer* r : players)
                {
                    ADD_FAILURE() << "player in state " << r->GetState() << ", armed " << r->GetTimer().IsArmed();
                }
                return false;
            }
            std::uint64_t due = ~0ULL;
            for (CReplayer* r : players)
            {
                if (r->GetTimer().IsArmed())
                {
                    due = std::min(due, r->GetTimer().GetDueTime().ticks);
                }
            }
            if (due == ~0ULL)
            {
                // The last to end rewinds the group (a player may still be passing through End).
                const bool ended = FakeClock::WaitUntil([&] {
                    return std::all_of(players.begin(), players.end(),
                                       [](CReplayer* r) { return r->GetState() == kReplayRewind; });
                });
                if (!ended)
                {
                    for (CReplayer* r : players)
                    {
                        ADD_FAILURE() << "player in state " << r->GetState() << " without a timer";
                    }
                }
                return ended;
            }
            // Whole milliseconds, rounded up: each wait may end up to 1 ms late on this clock.
            clock.AdvanceMs((due - clock.Now().ticks + kMs - 1) / kMs);
        }
        return false;
    }
    CTimedListener& Listener(std::size_t i) { return *listeners_.at(i); }
    static bool WaitState(const CReplayer& r, int state)
    {
        return FakeClock::WaitUntil([&] { return r.GetState() == state; }, std::chrono::seconds(20));
    }
    static std::vector<std::string> Texts(const std::vector<CTimedListener::Arrival>& arrivals, std::size_t from = 0,
                                          std::size_t to = SIZE_MAX)
    {
        std::vector<std::string> out;
        for (std::size_t i = from; i < std::min(to, arrivals.size()); ++i)
        {
            out.push_back(arrivals[i].text);
        }
        return out;
    }

    CTempProgramFolder folder_;
    ReplayOnlyServices services_;
    FakeViewFactory views_;
    CTestUi ui_;
    CVXCore core_;
    std::vector<CVXReceiver*> receivers_;
    std::vector<std::unique_ptr<CTimedListener>> listeners_;
};

// At speed 1 every message comes again after the recorded gap to its predecessor. On the real clock
// never earlier: the player arms its timer after handing a message over, so whatever the load the
// next comes at least the recorded gap later (1 ms for the clocks' granularity); how much later is
// up to the scheduler (the players run at idle priority), so only the deadline on the whole replay
// bounds it. On the replay timer's own clock, which the test moves, exactly the recorded gap (+ less
// than 1 ms, the test moves it in whole milliseconds).
TEST_F(ReceiverReplayTest, AtSpeedOneTheRecordedSpacingComesAgain)
{
    AddReceiver("NMEA 1");
    Feed(30, 40);
    const std::vector<CTimedListener::Arrival> live = Replay(0);
    ASSERT_GE(live.size(), 20U);
    CReplayer& player = Player(0);

    player.Command(kReplayPlay);
    ASSERT_TRUE(Listener(0).WaitFor(static_cast<int>(live.size()) * 2, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitState(player, kReplayRewind));
    const std::vector<CTimedListener::Arrival> paced = Listener(0).Take();
    ASSERT_EQ(Texts(paced), Texts(live));
    for (std::size_t i = 1; i < paced.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GE(Ms(paced[i].at - paced[i - 1].at), Ms(paced[i - 1].logTime, paced[i].logTime) - 1.0);
    }
    const double recorded = Ms(live.front().logTime, live.back().logTime);
    ASSERT_GT(recorded, 1000.0);

    FakeClock clock;
    player.Command(kReplayPlay);
    ASSERT_TRUE(RunClock(clock, {&player}));
    const std::vector<CTimedListener::Arrival> timed = Listener(0).Take();
    ASSERT_EQ(Texts(timed), Texts(live));
    for (std::size_t i = 1; i < timed.size(); ++i)
    {
        SCOPED_TRACE(i);
        const double gap = Ms(timed[i - 1].clock, timed[i].clock);
        const double wanted = Ms(timed[i - 1].logTime, timed[i].logTime);
        EXPECT_GE(gap, wanted);
        EXPECT_LT(gap, wanted + 1.0);
    }
}

// At the highest pace ("max") the player never waits: the whole history comes while the replay
// clock stands still, in the recorded order.
TEST_F(ReceiverReplayTest, AtMaxTheHistoryComesWithoutWaiting)
{
    AddReceiver("NMEA 1");
    Feed(30, 10);
    const std::vector<CTimedListener::Arrival> live = Replay(0);
    ASSERT_GE(live.size(), 20U);
    CReplayer& player = Player(0);
    FakeClock clock;
    const platform::FileTime before = clock.Now();
    player.SetUseMaxSpeed(true);
    player.Command(kReplayPlay);
    ASSERT_TRUE(WaitState(player, kReplayRewind));
    ASSERT_TRUE(Listener(0).WaitFor(static_cast<int>(live.size()) * 2));
    const std::vector<CTimedListener::Arrival> fast = Listener(0).Take();
    EXPECT_EQ(Texts(fast), Texts(live));
    EXPECT_EQ(clock.Now(), before);
    EXPECT_EQ(fast.back().clock, before);
}

// Step, seek and a range between two markers give exactly the expected kept messages.
TEST_F(ReceiverReplayTest, StepSeekAndMarkerRangeGiveExactlyTheExpectedMessages)
{
    AddReceiver("NMEA 1");
    Feed(30, 10);
    const std::vector<CTimedListener::Arrival> live = Replay(0);
    ASSERT_GE(live.size(), 20U);
    CReplayer& player = Player(0);
    auto next = [&](std::size_t n) {
        EXPECT_TRUE(FakeClock::WaitUntil([&] { return Listener(0).Size() >= n; }));
        EXPECT_TRUE(WaitState(player, kReplayPause));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing more comes
        return Texts(Listener(0).Take());
    };

    player.Command(kReplayStep);
    EXPECT_EQ(next(1), Texts(live, 0, 1));
    player.Command(kReplayStep);
    EXPECT_EQ(next(1), Texts(live, 1, 2));

    // A seek to message 10's time stops on it without delivering it; a step then gives message 11.
    player.SeekToTime(live[10].logTime);
    ASSERT_TRUE(WaitState(player, kReplayPause));
    platform::FileTime at;
    ASSERT_TRUE(player.GetPositionTime(&at));
    EXPECT_EQ(at, live[10].logTime);
    player.Command(kReplayStep);
    EXPECT_EQ(next(1), Texts(live, 11, 12));

    // Markers at messages 5 and 9: the messages after the first up to the second.
    CLogMarkerListBase* markers = player.GetMarkerList();
    ASSERT_NE(markers, nullptr);
    ASSERT_TRUE(markers->Add(live[5].logTime.ticks));
    ASSERT_TRUE(markers->Add(live[9].logTime.ticks));
    player.SetUseMaxSpeed(true);
    player.PlayRange(live[5].logTime, live[9].logTime);
    EXPECT_EQ(next(4), Texts(live, 6, 10));
}

// Two receivers fed the same capture side by side and replayed synchronised, on the replay timer's
// clock that the test moves: the follower seeks to the leader's first message and goes on from the
// one after it; from the next message on each message comes at both receivers at the same moment (up
// to the difference of its two time stamps, taken as each receiver got it, + 1 ms for the test's
// clock steps), where the messages are 60 ms apart, so a player one message ahead or behind, or on a
// clock of its own, shows.
TEST_F(ReceiverReplayTest, TwoSynchronisedReplayersStayTogether)
{
    AddReceiver("NMEA 1");
    AddReceiver("NMEA 2");
    Feed(16, 60);
    const std::vector<CTimedListener::Arrival> liveA = Replay(0);
    const std::vector<CTimedListener::Arrival> liveB = Replay(1);
    ASSERT_EQ(Texts(liveA), Texts(liveB));
    ASSERT_GE(liveA.size(), 10U);
    CReplayer& a = Player(0);
    CReplayer& b = Player(1);
    ASSERT_TRUE(a.SetSynchronized(true));
    ASSERT_TRUE(b.SetSynchronized(true));

    FakeClock clock;
    a.Command(kReplayPlay);
    ASSERT_TRUE(RunClock(clock, {&a, &b}));
    ASSERT_TRUE(WaitState(a, kReplayRewind));
    ASSERT_TRUE(WaitState(b, kReplayRewind));
    const std::vector<CTimedListener::Arrival> gotA = Listener(0).Take();
    const std::vector<CTimedListener::Arrival> gotB = Listener(1).Take();
    ASSERT_EQ(Texts(gotA), Texts(liveA));
    ASSERT_EQ(Texts(gotB), Texts(liveA, 1));
    for (std::size_t i = 2; i < gotA.size(); ++i)
    {
        SCOPED_TRACE(i);
        const double stamps = std::abs(Ms(gotB[i - 1].logTime, gotA[i].logTime));
        EXPECT_LE(std::abs(Ms(gotB[i - 1].clock, gotA[i].clock)), stamps + 1.0);
    }
    a.SetSynchronized(false);
    b.SetSynchronized(false);
}

} // namespace
