// Receivers: registry and indices, device kinds, opening, the message road with its history, sending,
// states, and the re-entrant paths (sending from inside the road, version requests from inside Feed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "core/PluginDll.h"
#include "core/RecordingServices.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/plugins/FakeDevice.h"

using namespace coretest;
using namespace std::chrono_literals;

namespace
{

// Gives each test its own program folder, core and interface, but the retry delay, the learned
// version and the logging settings are program-wide and outlast a test, so they are set anew here.
// core_ is declared after ui_ and folder_ and so goes before them, which matters because the core
// was given a pointer to ui_.
class ReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Log-player receivers assume the latest version program-wide; start each test unknown.
        NmeaLearnedTbpVariant().store(0);
        folder_ = std::make_unique<CTempProgramFolder>(std::vector<std::filesystem::path>{
            kFakePlugins / "AlphaDevice.so", kFakePlugins / "PlayerDevice.so"});
        // Made before the first assertion: GoogleTest runs TearDown even when SetUp fails, and
        // TearDown uses core_ without a check.
        core_ = std::make_unique<CVXCore>(folder_->Root());
        ASSERT_TRUE(core_->Init(&ui_));
        alpha_ = core_->FindDeviceDll("AlphaDevice.so");
        player_ = core_->FindDeviceDll("PlayerDevice.so");
        ASSERT_NE(alpha_, nullptr);
        ASSERT_NE(player_, nullptr);
        // A failing open makes twenty attempts, so at the 200 ms that TearDown puts back one such
        // test would take about four seconds.
        CVXReceiver::SetOpenRetryDelay(1ms);
        // Set for every test because one of them lowers it to 100 and does not put it back.
        GetLoggingSettings()->SetMaxMsgAmount(800);
    }
    void TearDown() override
    {
        core_->Shutdown();
        core_.reset();
        CVXReceiver::SetOpenRetryDelay(200ms);
    }

    // A receiver on the DLL with one NMEA protocol, opened.
    CVXReceiver* MakeOpen(CVXPluginDll* dll, bool interactive = false, const std::string& name = "NMEA 1")
    {
        auto* receiver = new CVXReceiver();
        receiver->SetName(name);
        // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
        // function that returns one. A receiver that failed to open is therefore still handed to
        // the test.
        EXPECT_TRUE(receiver->Create(dll, 0, interactive));
        // With false the receiver gets a protocol object of its own rather than the core's shared
        // prototype.
        receiver->AddProtocol(core_->GetProtocol(1, false));
        EXPECT_TRUE(receiver->Open());
        return receiver;
    }
    static CFakeDevice* Fake(CVXReceiver* receiver)
    {
        // Unchecked cast: both DLLs that SetUp loads make CFakeDevice objects. Any other DLL added
        // to the fixture must do so too before its receivers are passed here.
        return static_cast<CFakeDevice*>(receiver->GetDevice());
    }

    std::unique_ptr<CTempProgramFolder> folder_;
    CTestUi ui_;
    std::unique_ptr<CVXCore> core_;
    CVXPluginDll* alpha_ = nullptr;
    CVXPluginDll* player_ = nullptr;
};

// Runs the work on another thread (as a device's thread would) and fails instead of hanging when it
// does not come back.
void OnDeviceThread(const std::function<void()>& work)
{
    // The future of std::async waits for its thread when it is destroyed. Leaving this function in
    // the ordinary way after a timeout would thus hang on the very deadlock it has just found.
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(10s) != std::future_status::ready)
    {
        ADD_FAILURE() << "the device thread did not come back (deadlock)";
        // Ends the process without running destructors, so nothing waits for the stuck thread. The
        // failure is recorded before this, since no later test or summary will run.
        std::quick_exit(1);
    }
    // Brings an exception thrown by the work over to the test's thread, where it counts as a
    // failure.
    done.get();
}

} // namespace

TEST_F(ReceiverTest, IndicesOneToEightAreReusedLowestFirstWithoutFallback)
{
    std::vector<CVXReceiver*> receivers;
    // Index 0 asks for any free index, and the lowest one is given: 1 to 8 in turn.
    for (int i = 1; i <= 8; ++i)
    {
        auto* receiver = new CVXReceiver();
        ASSERT_TRUE(receiver->Create(alpha_, 0, false));
        EXPECT_EQ(receiver->GetIndex(), i);
        receivers.push_back(receiver);
    }
    auto* ninth = new CVXReceiver();
    EXPECT_FALSE(ninth->Create(alpha_, 0, false));
    EXPECT_EQ(ninth->GetIndex(), 0);
    EXPECT_NE(ninth->GetDevice(), nullptr); // kept until Close
    EXPECT_TRUE(ui_.HasLine("Couldn't get receiver index: at most 8 receivers can be open."));
    EXPECT_EQ(CVXReceiver::GetFreeIndex(), 0);
    EXPECT_TRUE(ui_.HasLine("Maximum receiver amount reached."));
    ninth->Destroy();

    // The second receiver holds index 2, so this opens a gap in the middle while 1 and 3 to 8 stay
    // in use.
    receivers[1]->Destroy();
    EXPECT_EQ(CVXReceiver::FindByIndex(2), nullptr);
    auto* taken = new CVXReceiver();
    EXPECT_FALSE(taken->Create(alpha_, 3, false)); // no fallback to the free index 2
    EXPECT_EQ(taken->GetIndex(), 0);
    EXPECT_TRUE(ui_.HasLine("Couldn't get receiver index: index 3 is in use by another receiver."));
    taken->Destroy();
    auto* outside = new CVXReceiver();
    EXPECT_FALSE(outside->Create(alpha_, 9, false));
    EXPECT_TRUE(ui_.HasLine(
        "Couldn't get receiver index: index 9 is not one of 1 to 8 (at most 8 receivers can be open)."));
    outside->Destroy();
    auto* again = new CVXReceiver();
    ASSERT_TRUE(again->Create(alpha_, 0, false));
    // The two failed attempts in between took no index, so 2 is still the lowest free one. The
    // count is back at 8: the seven that stayed and this one.
    EXPECT_EQ(again->GetIndex(), 2);
    EXPECT_EQ(CVXReceiver::FindByIndex(2), again);
    EXPECT_EQ(CVXReceiver::GetCount(), 8);
    EXPECT_FALSE(again->Create(nullptr, 0, false));
}

TEST_F(ReceiverTest, DeviceKindSetsApplicationModeAndLogPlayerIsInteractiveOnly)
{
    auto* serial = new CVXReceiver();
    EXPECT_EQ(CVXReceiver::GetAppMode(), 0);
    ASSERT_TRUE(serial->Create(alpha_, 0, false));
    EXPECT_EQ(CVXReceiver::GetAppMode(), 1);

    // The mode belongs to the program and not to a receiver: merely constructing a second one sets
    // it to 0, although the first still exists with its device.
    auto* player = new CVXReceiver();
    EXPECT_EQ(CVXReceiver::GetAppMode(), 0); // construction resets it
    EXPECT_FALSE(player->Create(player_, 0, false));
    EXPECT_EQ(player->GetDevice(), nullptr);
    // The mode follows the kind of the DLL even though the creation was refused, while no device
    // is left behind. The same receiver can then be created again, and since the refused attempt
    // was not counted, the file connections go to exactly 1.
    EXPECT_EQ(CVXReceiver::GetAppMode(), 2);
    EXPECT_TRUE(player->Create(player_, 0, true));
    EXPECT_EQ(ui_.GetFileConnections(), 1);
    player->Close();
    EXPECT_EQ(ui_.GetFileConnections(), 0);
    player->Destroy();
    serial->Destroy();
}

TEST_F(ReceiverTest, OpenTriesTwentyTimesThenReportsTheDeviceError)
{
    auto* receiver = new CVXReceiver();
    receiver->SetName("R");
    ASSERT_TRUE(receiver->Create(alpha_, 0, false));
    receiver->AddProtocol(core_->GetProtocol(1, false));
    // More failures than Open makes attempts, so none of the twenty can succeed.
    Fake(receiver)->SetFailOpens(100);
    // Drops the lines of the start-up, so that the whole list can be compared below and any extra
    // line fails the test.
    ui_.ClearLines();
    EXPECT_FALSE(receiver->Open());
    EXPECT_EQ(Fake(receiver)->OpenCalls(), 20);
    std::vector<std::string> want;
    for (int i = 0; i < 20; ++i)
    {
        want.push_back(platform::FormatC("A device cannot be opened. Attempt = %d", {i}));
    }
    want.push_back("Receiver \"R\" open failed: fake open failure.");
    EXPECT_EQ(ui_.Lines(), want);
    EXPECT_TRUE(Fake(receiver)->Written().empty()); // no version request
    receiver->Destroy();

    auto* bare = new CVXReceiver();
    bare->SetName("X");
    EXPECT_FALSE(bare->Open());
    // The two dots are meant: the reason ends with one of its own and the message adds another.
    // The fake's reason above has none, so that line ends with a single dot.
    EXPECT_TRUE(ui_.HasLine("Receiver \"X\" open failed: No device instance initialized.."));
    bare->Destroy();
}

// The pause between attempts is the program's wait, which answers true once the program is asked to
// end: the attempts stop there, and every later open makes its one attempt only.
TEST_F(ReceiverTest, OpenRetriesEndWhenTheRetryWaitSaysTheProgramIsEnding)
{
    std::vector<std::chrono::milliseconds> waits;
    bool ending = false;
    // Used as a guard: a shared_ptr built with a deleter runs it at the end of the scope even
    // though its pointer is null, which a unique_ptr would not do. The wait below refers to waits
    // and ending, so it must be taken out before they go. Being declared after them the guard is
    // destroyed first, also when an ASSERT leaves the test early.
    const std::shared_ptr<void> plain(nullptr, [](void*) { CVXReceiver::SetOpenRetryWait({}); });
    CVXReceiver::SetOpenRetryWait(
        [&](std::chrono::milliseconds delay)
        {
            waits.push_back(delay);
            // Once true, ending stays true. The third wait ends the first Open after 3 attempts.
            // Any wait after that is number 4 or later, where the size test alone would answer
            // false and let the attempts go on.
            ending = ending || waits.size() == 3;
            return ending;
        });
    auto* receiver = new CVXReceiver();
    receiver->SetName("R");
    ASSERT_TRUE(receiver->Create(alpha_, 0, false));
    receiver->AddProtocol(core_->GetProtocol(1, false));
    Fake(receiver)->SetFailOpens(100);
    EXPECT_FALSE(receiver->Open());
    EXPECT_EQ(Fake(receiver)->OpenCalls(), 3);
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_EQ(waits.front(), 1ms); // the delay set for the tests
    EXPECT_FALSE(receiver->Open());
    // Three attempts from the first Open and one from the second; the fake counts them over its
    // whole life.
    EXPECT_EQ(Fake(receiver)->OpenCalls(), 4);
    EXPECT_TRUE(ui_.HasLine("Receiver \"R\" open failed: fake open failure."));
    receiver->Destroy();
}

TEST_F(ReceiverTest, OpenSendsAVersionRequestExceptForTheLogPlayer)
{
    CVXReceiver* serial = MakeOpen(alpha_);
    // rfind with position 0 can only match at the very beginning, so this asks whether the written
    // bytes start with the request.
    EXPECT_EQ(Fake(serial)->Written().rfind("$PTRK", 0), 0u) << Fake(serial)->Written();
    EXPECT_TRUE(ui_.HasLine("Receiver \"NMEA 1\" opened successfully."));
    // Selector 2 asks for the newest message, and the serial is not needed for it. The request
    // sent by Open is itself in the history, marked as sent; the lookup adds a reference that has
    // to be released.
    CMsgBase* request = serial->GetHistoryMessage(0, 2);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetStatus(), MsgStatus::SentMessage);
    request->Release();

    CVXReceiver* player = MakeOpen(player_, true, "Player");
    EXPECT_TRUE(Fake(player)->Written().empty());
    EXPECT_EQ(player->GetHistoryCount(), 0);
}

TEST_F(ReceiverTest, HistoryGrowsToMaxPlusFiftyAndDropsFiftyOldest)
{
    // The log player sends no version request, so the history holds delivered sentences and
    // nothing else, which makes the exact counts below possible.
    CVXReceiver* receiver = MakeOpen(player_, true);
    CTestListener listener;
    std::vector<int> counts;
    // Read from inside the callback, where the message being handed on is already counted: message
    // i sees i + 1.
    listener.onMessage = [&](CMsgBase*) { counts.push_back(receiver->GetHistoryCount()); };
    ASSERT_TRUE(receiver->AddListener(&listener));
    // 851 is 800 + 50 + 1. The history may grow to 850 before anything goes; the next message
    // makes it 851, the 50 oldest are dropped and 801 remain.
    for (int i = 0; i < 851; ++i)
    {
        Fake(receiver)->Deliver(NumberedSentence(i));
    }
    ASSERT_EQ(counts.size(), 851u);
    for (int i = 800; i < 850; ++i)
    {
        EXPECT_EQ(counts[static_cast<std::size_t>(i)], i + 1);
    }
    EXPECT_EQ(counts[850], 801);
    const auto serials = listener.Serials();
    EXPECT_TRUE(std::is_sorted(serials.begin(), serials.end()));
    // Sorted and without equal neighbours: together the two checks say that the serial numbers
    // strictly rise.
    EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end());
    for (std::int32_t limit : listener.Limits())
    {
        ASSERT_EQ(limit, 800);
    }
    // The listener's text comes without the line end, so it is put back before comparing with the
    // delivered bytes.
    EXPECT_EQ(listener.Texts().front() + "\r\n", NumberedSentence(0));
    receiver->Destroy();
}

TEST_F(ReceiverTest, MessagesHeldElsewhereStayAtTheFrontAndLeaveSafelyOnClose)
{
    CVXReceiver* receiver = MakeOpen(player_, true);
    CTestListener listener;
    std::vector<CMsgBase*> held;
    listener.onMessage = [&](CMsgBase* message)
    {
        // Takes a reference of its own to each of the first ten messages, so the history is no
        // longer their only holder when it is trimmed.
        if (held.size() < 10)
        {
            message->AddRef();
            held.push_back(message);
        }
    };
    receiver->AddListener(&listener);
    for (int i = 0; i < 851; ++i)
    {
        Fake(receiver)->Deliver(NumberedSentence(i));
    }
    // The same 801 as without held messages: trimming still removes 50, but skips the ten that are
    // held and takes those at positions 10 to 59.
    EXPECT_EQ(receiver->GetHistoryCount(), 801);
    receiver->RemoveListener(&listener);
    const auto serials = listener.Serials();
    CMsgBase* oldest = receiver->GetHistoryMessage(0, 1);
    ASSERT_EQ(oldest, held.front());
    oldest->Release();
    // Follows the links of the chain itself: the ten held messages must still stand at the front
    // in their old order, joined directly to the one at position 60.
    CMsgBase* walk = held.front();
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_EQ(walk, held[static_cast<std::size_t>(i)]);
        walk = walk->GetNext();
    }
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->GetSerial(), serials[60]); // the 50 after the held ones went

    // The receiver goes while the 10 are still held: they leave the chain with clean links.
    receiver->Destroy();
    for (CMsgBase* message : held)
    {
        EXPECT_EQ(message->GetPrev(), nullptr);
        EXPECT_EQ(message->GetNext(), nullptr);
        // Only the test's reference is left. A link that was not cleared would point to a message
        // that has gone together with the receiver.
        EXPECT_EQ(message->GetRefCount(), 1);
        message->Release();
    }
}

TEST_F(ReceiverTest, HistoryLookupsHandOutReferences)
{
    CVXReceiver* first = MakeOpen(player_, true, "A");
    CVXReceiver* second = MakeOpen(player_, true, "B");
    for (int i = 0; i < 3; ++i)
    {
        Fake(first)->Deliver(NumberedSentence(i));
    }
    Fake(second)->Deliver(NumberedSentence(9));

    CMsgBase* newest = first->GetHistoryMessage(0, 2);
    ASSERT_NE(newest, nullptr);
    // One reference belongs to the history and one to this lookup. Each message that is found must
    // be released by the caller, or it outlives the history.
    EXPECT_EQ(newest->GetRefCount(), 2);
    EXPECT_EQ(newest->GetReceiverIndex(), first->GetIndex());
    const std::uint32_t serial = newest->GetSerial();
    newest->Release();
    // Selector 3 looks for the serial number passed first, within this receiver's history only.
    // The serial of a message in the second receiver gives null below, while the search over all
    // receivers finds it.
    CMsgBase* bySerial = first->GetHistoryMessage(serial, 3);
    EXPECT_NE(bySerial, nullptr);
    bySerial->Release();

    CMsgBase* other = second->GetHistoryMessage(0, 2);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(first->GetHistoryMessage(other->GetSerial(), 3), nullptr);
    CMsgBase* found = CVXReceiver::FindHistoryMessageAll(other->GetSerial());
    EXPECT_EQ(found, other);
    // The history, other and found hold one reference each.
    EXPECT_EQ(other->GetRefCount(), 3);
    found->Release();
    other->Release();
    EXPECT_EQ(first->GetHistoryMessage(0, 4), nullptr);

    int count = 0;
    int maximum = 0;
    // The limit comes back twice, as the result and through the second pointer, and the number of
    // messages now held through the first.
    EXPECT_EQ(first->GetHistoryInfo(&count, &maximum), 800);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(maximum, 800);
}

TEST_F(ReceiverTest, StatesGateBytesAndInjectedMessages)
{
    CVXReceiver* receiver = MakeOpen(player_, true);
    CTestIndicator* indicator = ui_.LastIndicator();
    ASSERT_NE(indicator, nullptr);
    CTestListener listener;
    receiver->AddListener(&listener);
    Fake(receiver)->Deliver(NumberedSentence(1));
    ASSERT_EQ(receiver->GetHistoryCount(), 1);
    // Kept as the message to inject later. The reference keeps it usable even if the history lets
    // it go.
    CMsgBase* kept = receiver->GetHistoryMessage(0, 2);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(indicator->Flashes(), std::vector<std::string>{"rx50"});

    struct Case
    {
        int state;
        bool injectedHandedOn;
    };
    // The order matters little, as the failed case pauses the receiver itself first: state 0 is
    // reached by switching from paused to online with a device that does not open.
    for (const Case& c : {Case{kStatePaused, false}, Case{kStateFailed, true}})
    {
        SCOPED_TRACE(c.state);
        if (c.state == kStateFailed)
        {
            // A failed switch back online leaves state 0.
            Fake(receiver)->SetFailOpens(1);
            ASSERT_TRUE(receiver->SetState(kStatePaused));
            EXPECT_FALSE(receiver->SetState(kStateOnline));
            // The receiver, its device (the fake has no port: its name) and the device's reason.
            EXPECT_TRUE(ui_.HasLine("Couldn't open device FakeDevice of receiver \"" + *receiver->GetName() +
                                    "\": fake open failure"));
        }
        else
        {
            ASSERT_TRUE(receiver->SetState(c.state));
        }
        ASSERT_EQ(receiver->GetState(), c.state);
        indicator->Clear();
        // The listener goes on counting through both cases, so only the difference shows what the
        // injection did.
        const int before = listener.count.load();
        // In either state the bytes of the device are dropped before the history and before the
        // indicator flashes.
        Fake(receiver)->Deliver(NumberedSentence(2));
        EXPECT_EQ(receiver->GetHistoryCount(), 1);
        EXPECT_TRUE(indicator->Flashes().empty());
        // An injected message reaches the listeners in the failed state but not while paused, and
        // in neither case does it enter the history.
        receiver->InjectMessage(kept);
        EXPECT_EQ(listener.count.load() - before, c.injectedHandedOn ? 1 : 0);
        EXPECT_EQ(receiver->GetHistoryCount(), 1);
    }
    EXPECT_TRUE(receiver->SetState(kStateOnline));
    Fake(receiver)->Deliver(NumberedSentence(3));
    EXPECT_EQ(receiver->GetHistoryCount(), 2);
    EXPECT_FALSE(receiver->SetState(kStateReplay)); // no replayer yet
    kept->Release();
    receiver->Destroy();
}

TEST_F(ReceiverTest, SendingWritesTheBytesAndPutsTheMessageOnTheRoad)
{
    CVXReceiver* receiver = MakeOpen(alpha_);
    CTestIndicator* indicator = ui_.LastIndicator();
    CFakeDevice* device = Fake(receiver);
    // Open has already written a version request; without this the comparison with Written below
    // would find it in front.
    device->ClearWritten();

    // 10000 bytes is the longest message accepted. One byte more is refused before anything is
    // written, so the size of the written bytes does not change.
    auto* custom = new CCustomMsg(10000);
    EXPECT_TRUE(receiver->SendMsg(custom));
    EXPECT_EQ(device->Written(), std::string(10000, 'A'));
    EXPECT_EQ(custom->GetStatus(), MsgStatus::SentMessage);
    CMsgBase* newest = receiver->GetHistoryMessage(0, 2);
    // Compares addresses: the history holds the very object that was sent, not a copy.
    EXPECT_EQ(newest, custom);
    newest->Release();
    custom->Release();
    auto* tooLong = new CCustomMsg(10001);
    EXPECT_FALSE(receiver->SendMsg(tooLong));
    EXPECT_EQ(device->Written().size(), 10000u);
    tooLong->Release();

    device->ClearWritten();
    CMsgBase* sentence = nullptr;
    ASSERT_TRUE(receiver->CreateMsgByName(PROTOCOL_NMEA, "GPGLL", &sentence));
    ASSERT_TRUE(sentence->SetNmeaSentence(NumberedSentence(5).c_str()));
    indicator->Clear();
    EXPECT_TRUE(receiver->SendMsg(sentence));
    EXPECT_EQ(device->Written(), NumberedSentence(5));
    EXPECT_EQ(sentence->GetStatus(), MsgStatus::SentMessage);
    EXPECT_EQ(indicator->Flashes(), std::vector<std::string>{"tx100"});
    sentence->Release();

    const int count = receiver->GetHistoryCount();
    device->SetFailWrites(true);
    indicator->Clear();
    CMsgBase* failing = nullptr;
    ASSERT_TRUE(receiver->CreateMsgByName(PROTOCOL_NMEA, "GPGLL", &failing));
    failing->SetNmeaSentence(NumberedSentence(6).c_str());
    EXPECT_FALSE(receiver->SendMsg(failing));
    EXPECT_NE(failing->GetStatus(), MsgStatus::SentMessage);
    // A message whose bytes could not be written is not put on the road: it is not marked as sent,
    // and the history stays as long as it was.
    EXPECT_EQ(receiver->GetHistoryCount(), count);
    EXPECT_EQ(indicator->Flashes(), (std::vector<std::string>{"tx400", "error400"}));
    device->SetFailWrites(false);

    ASSERT_TRUE(receiver->SetState(kStatePaused));
    // Writing works again by now, so it is the paused state that refuses the message.
    EXPECT_FALSE(receiver->SendMsg(failing));
    failing->Release();
    EXPECT_EQ(*receiver->GetMsgNameById(PROTOCOL_TBP, 5), "");
    CMsgBase* none = nullptr;
    // The receiver has an NMEA protocol only, so for TBP there is neither a name to look up nor a
    // message to create.
    EXPECT_FALSE(receiver->CreateMsgByName(PROTOCOL_TBP, "X", &none));
}

TEST_F(ReceiverTest, ListenerSendingFromInsideTheRoadDoesNotDeadlock)
{
    CVXReceiver* receiver = MakeOpen(alpha_);
    Fake(receiver)->ClearWritten();
    CTestListener listener;
    bool sent = false;
    listener.onMessage = [&](CMsgBase* message)
    {
        // The answer comes through this same listener, so without these conditions each answer
        // would cause another one.
        if (!sent && message->GetStatus() != MsgStatus::SentMessage)
        {
            // Set before sending, because SendMsg calls this listener again before it returns.
            sent = true;
            auto* answer = new CCustomMsg(3, 'Z');
            EXPECT_TRUE(receiver->SendMsg(answer)); // protocol, listener and sink locks taken again
            answer->Release();
        }
    };
    receiver->AddListener(&listener);
    // Run on another thread so that a lock taken twice shows up as a timeout instead of hanging
    // the test.
    OnDeviceThread([&] { Fake(receiver)->Deliver(NumberedSentence(1)); });
    EXPECT_EQ(Fake(receiver)->Written(), "ZZZ");
    EXPECT_EQ(listener.count.load(), 2); // the received message, then the sent one
    receiver->Destroy();
}

TEST_F(ReceiverTest, VersionRequestsFromInsideFeedReachTheDevice)
{
    CVXReceiver* receiver = MakeOpen(alpha_);
    Fake(receiver)->ClearWritten();
    OnDeviceThread(
        [&]
        {
            // 120 messages pass the marks at 50 and 100, so two requests are due; the next mark
            // would be at 150.
            for (int i = 0; i < 120; ++i)
            {
                Fake(receiver)->Deliver(NumberedSentence(i));
            }
        });
    // Every 50th message while the version is unknown, at most twice.
    const std::string written = Fake(receiver)->Written();
    std::size_t requests = 0;
    for (std::size_t at = written.find("$PTRK"); at != std::string::npos; at = written.find("$PTRK", at + 1))
    {
        ++requests;
    }
    EXPECT_EQ(requests, 2u);
    // The request from Open, the 120 sentences and the two requests made on the way. ClearWritten
    // emptied only the device's record of bytes, so the first request still counts here.
    EXPECT_EQ(receiver->GetHistoryCount(), 1 + 120 + 2);
}

TEST_F(ReceiverTest, RenameResetAndReleaseAllReachListenersAndRegistry)
{
    CVXReceiver* receiver = MakeOpen(player_, true, "Old");
    // No pointer is kept: this receiver is reachable through the registry alone, and
    // CloseAllReceivers has to find it there.
    MakeOpen(player_, true, "Other");
    CTestListener listener;
    receiver->AddListener(&listener);
    receiver->SetName("New");
    EXPECT_EQ(listener.renames, 1);
    EXPECT_EQ(CVXReceiver::FindByName("New"), receiver);
    EXPECT_EQ(CVXReceiver::FindByName("Old"), nullptr);
    receiver->Reset();
    EXPECT_EQ(listener.resets, 1);
    EXPECT_FALSE(receiver->AddListener(nullptr));

    core_->CloseAllReceivers();
    EXPECT_EQ(CVXReceiver::GetCount(), 0);
    // The listener hears once that its receiver goes. It must live until then, and the receiver
    // pointer must not be used after this point.
    EXPECT_EQ(listener.unsubscribes, 1);
    EXPECT_TRUE(ui_.HasLine("Receiver \"New\" released successfully."));
    EXPECT_TRUE(ui_.HasLine("Receiver \"Other\" released successfully."));
}

TEST_F(ReceiverTest, DeviceThreadAndGuiThreadShareTheRoad)
{
    // A low limit makes the history drop messages again and again while the other thread reads and
    // sends.
    GetLoggingSettings()->SetMaxMsgAmount(100);
    CVXReceiver* receiver = MakeOpen(alpha_);
    CTestListener listener;
    receiver->AddListener(&listener);
    std::atomic<bool> done{false};
    std::thread device(
        [&]
        {
            for (int i = 0; i < 3000; ++i)
            {
                Fake(receiver)->Deliver(NumberedSentence(i));
            }
            done.store(true);
        });
    int sends = 0;
    while (!done.load())
    {
        // The reference taken by the lookup keeps the message alive while it is read here, even if
        // the device thread trims it from the history at the same moment.
        if (CMsgBase* newest = receiver->GetHistoryMessage(0, 2))
        {
            EXPECT_FALSE(newest->GetNmeaSentence().empty());
            newest->Release();
        }
        auto* custom = new CCustomMsg(4);
        // Only messages that were really sent reach the listener, so only those are counted for
        // the sum at the end.
        sends += receiver->SendMsg(custom) ? 1 : 0;
        custom->Release();
        // The limit of 100 plus the 50 it may grow by, and one more for a message that has just
        // been added and not yet led to a trim.
        EXPECT_LE(receiver->GetHistoryCount(), 150 + 1);
    }
    // After the join no thread delivers any more, so the totals below are final.
    device.join();
    const auto lines = ui_.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Send version request.")), 2);
    // All received sentences, the messages sent by this loop and the two version requests made
    // while receiving. A lost or doubled message from either thread would change the sum.
    EXPECT_EQ(listener.count.load(), 3000 + sends + 2); // the request of the open came before the listener
    receiver->Destroy();
}
