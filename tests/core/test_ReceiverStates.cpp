// Receiver states (pause, replay and back), the saving of the history before a replay, recordings and
// tagging, all through test doubles of the recording and replay services; and the receiver lists.
#include <gtest/gtest.h>

#include "core/PluginDll.h"
#include "core/ReceiverList.h"
#include "protocols/framework/Protocol.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/FakeRecording.h"
#include "tests/core/plugins/FakeDevice.h"

using namespace coretest;
using namespace std::chrono_literals;

namespace
{

class ReceiverStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<CTempProgramFolder>(
            std::vector<std::filesystem::path>{kFakePlugins / "AlphaDevice.so"});
        core_ = std::make_unique<CVXCore>(folder_->Root());
        ASSERT_TRUE(core_->Init(&ui_));
        alpha_ = core_->FindDeviceDll("AlphaDevice.so");
        ASSERT_NE(alpha_, nullptr);
        CVXReceiver::SetOpenRetryDelay(1ms);
    }
    void TearDown() override
    {
        core_->Shutdown();
        core_.reset();
        CVXReceiver::SetOpenRetryDelay(200ms);
    }

    // An opened receiver with one NMEA protocol that has kept `messages` sentences.
    CVXReceiver* MakeWithHistory(int messages, const std::string& name = "NMEA 1", int protocolKind = 1)
    {
        auto* receiver = new CVXReceiver();
        receiver->SetName(name);
        EXPECT_TRUE(receiver->Create(alpha_, 0, false));
        if (protocolKind != 0)
        {
            receiver->AddProtocol(core_->GetProtocol(protocolKind, false));
        }
        EXPECT_TRUE(receiver->Open());
        for (int i = 0; i < messages; ++i)
        {
            Fake(receiver)->Deliver(NumberedSentence(i));
        }
        return receiver;
    }
    static CFakeDevice* Fake(CVXReceiver* receiver)
    {
        return static_cast<CFakeDevice*>(receiver->GetDevice());
    }

    std::unique_ptr<CTempProgramFolder> folder_;
    CFakeRecordingServices services_;
    CTestUi ui_;
    std::unique_ptr<CVXCore> core_;
    CVXPluginDll* alpha_ = nullptr;
};

TEST_F(ReceiverStateTest, PauseReplayAndOnlineFollowTheStateTable)
{
    // No kept message (no protocol, so not even a version request): no replay and no question.
    CVXReceiver* empty = MakeWithHistory(0, "empty", 0);
    EXPECT_FALSE(empty->SetState(kStateReplay));
    EXPECT_FALSE(ui_.HasLine("You can store automatic log into disk"));
    empty->Destroy();

    // The version request sent at the open is kept too.
    CVXReceiver* receiver = MakeWithHistory(2);
    ASSERT_EQ(receiver->GetHistoryCount(), 3);
    EXPECT_TRUE(receiver->SetState(kStatePaused));
    EXPECT_TRUE(receiver->SetState(kStatePaused));
    EXPECT_TRUE(Fake(receiver)->IsOpen()) << "pausing leaves the device open";

    // Paused to replay: the question is asked (cancelled), the replayer gets the kept history with
    // the markers and its timeline, the device closes.
    ASSERT_TRUE(receiver->SetState(kStateReplay));
    EXPECT_TRUE(ui_.HasLine("You can store automatic log into disk"));
    EXPECT_EQ(receiver->GetState(), kStateReplay);
    EXPECT_FALSE(Fake(receiver)->IsOpen());
    const std::vector<std::string> setUp = {"source 3", "markers", "timeline", "sink", "replayer open"};
    EXPECT_EQ(services_.journal.Events(), setUp);

    // Pausing a replay is refused; device bytes are dropped.
    EXPECT_FALSE(receiver->SetState(kStatePaused));
    EXPECT_EQ(receiver->GetState(), kStateReplay);
    Fake(receiver)->Deliver(NumberedSentence(9));
    EXPECT_EQ(receiver->GetHistoryCount(), 3);

    // Back online: the replayer goes, the device opens again.
    const int opens = Fake(receiver)->OpenCalls();
    EXPECT_TRUE(receiver->SetState(kStateOnline));
    EXPECT_EQ(receiver->GetState(), kStateOnline);
    EXPECT_EQ(Fake(receiver)->OpenCalls(), opens + 1);
    EXPECT_TRUE(services_.journal.Has("replayer deleted"));
    EXPECT_EQ(ui_.questions.load(), 0) << "closing our own replayer asks nothing";
    receiver->Destroy();
}

TEST_F(ReceiverStateTest, TheReplayWindowGetsAFrameTitledAfterTheReceiver)
{
    CVXReceiver* receiver = MakeWithHistory(2);
    services_.replayerReportsClose = false;
    ASSERT_TRUE(receiver->SetState(kStateReplay));
    EXPECT_EQ(ui_.LastTitle(), "Automatic log player for NMEA 1");
    // Asking for the state it is in changes nothing.
    EXPECT_TRUE(receiver->SetState(kStateReplay));
    EXPECT_EQ(services_.journal.Events().size(), 5u);
    receiver->Destroy();
}

TEST_F(ReceiverStateTest, AReplayerWithoutWindowLeavesStateAndDevice)
{
    CVXReceiver* receiver = MakeWithHistory(2);
    services_.replayerOpens = false;
    const int kept = receiver->GetHistoryCount();
    EXPECT_FALSE(receiver->SetState(kStateReplay));
    EXPECT_EQ(receiver->GetState(), kStateOnline);
    EXPECT_TRUE(Fake(receiver)->IsOpen());
    EXPECT_TRUE(services_.journal.Has("replayer deleted"));
    // Still online: new bytes are kept again.
    Fake(receiver)->Deliver(NumberedSentence(7));
    EXPECT_EQ(receiver->GetHistoryCount(), kept + 1);
    receiver->Destroy();
}

TEST_F(ReceiverStateTest, TheHistoryIsSavedBeforeTheReplayWithItsMarkersBesideIt)
{
    struct Case
    {
        int protocolKind;
        std::optional<std::string> folder; // none: the user cancels
        bool writerOpens;
        std::vector<std::string> expected; // %d: the number of kept messages
        std::string line;                  // what the event console says about the markers
    };
    const Case cases[] = {
        {1,
         "/picked",
         true,
         {"all protocols", "open ASCII /picked/Log_auto.log", "history now %d",
          "markers kept at /picked/Log_auto.lmf", "closed ASCII"},
         "Kept messages of R stored in /picked/Log_auto.log; markers set in its replay are saved beside it in "
         "Log_auto.lmf."},
        {2,
         "/picked",
         true,
         {"all protocols", "open TBP-raw /picked/Log_auto.log", "history now %d",
          "markers kept at /picked/Log_auto.lmf", "closed TBP-raw"},
         "Kept messages of R stored in /picked/Log_auto.log; markers set in its replay are saved beside it in "
         "Log_auto.lmf."},
        // A writer that cannot open saves nothing, and no marker file; the replay still starts.
        {1,
         "/picked",
         false,
         {"all protocols", "closed ASCII"},
         "Kept messages of R could not be stored in /picked: markers set in its replay are not saved."},
        {1, std::nullopt, true, {}, "Kept messages of R not stored: markers set in its replay are not saved."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        services_.failWriterOpen = !c.writerOpens;
        ui_.folderAnswer = c.folder;
        CVXReceiver* receiver = MakeWithHistory(0, "R", c.protocolKind);
        // TBP bytes are not at hand here: both kinds keep injected NMEA messages.
        for (int i = 0; i < 2; ++i)
        {
            CMsgBase* message = nullptr;
            ASSERT_TRUE(core_->GetProtocol(1, true) != nullptr);
            CProtocol* nmea = core_->GetProtocol(1, false);
            message = nmea->CreateMsgByName("GPGLL", nullptr);
            ASSERT_NE(message, nullptr);
            receiver->InjectMessage(message);
            message->Release();
            nmea->Destroy();
        }
        const int kept = receiver->GetHistoryCount();
        ASSERT_GE(kept, 2);
        services_.journal.Clear();
        ASSERT_TRUE(receiver->SetState(kStateReplay));
        std::vector<std::string> saving;
        for (const std::string& event : services_.journal.Events())
        {
            if (event.rfind("source", 0) == 0)
            {
                break;
            }
            saving.push_back(event);
        }
        std::vector<std::string> expected;
        for (const std::string& event : c.expected)
        {
            expected.push_back(platform::FormatC(event, {kept}));
        }
        EXPECT_EQ(saving, expected);
        EXPECT_TRUE(ui_.HasLine(c.line));
        // Back online, the marker list no longer writes to the stored history's file.
        services_.journal.Clear();
        ASSERT_TRUE(receiver->SetState(kStateOnline));
        EXPECT_TRUE(services_.journal.Has("markers kept at "));
        receiver->Destroy();
    }
}

TEST_F(ReceiverStateTest, TheClosedReplayerAsksWhetherToGoBackOnline)
{
    services_.replayerReportsClose = false;
    // Yes: online again, and the receiver dialogs are refilled.
    CVXReceiver* receiver = MakeWithHistory(1);
    ASSERT_TRUE(receiver->SetState(kStateReplay));
    ui_.yesAnswer = true;
    receiver->OnReplayerClosed();
    EXPECT_EQ(receiver->GetState(), kStateOnline);
    EXPECT_EQ(ui_.dialogRefreshes.load(), 1);
    EXPECT_TRUE(
        ui_.HasLine("Replayer of receiver \"NMEA 1\" was closed. Do you want to switch to online mode?"));

    // No: the receiver goes, and the receiver dialogs are refilled without it.
    ASSERT_TRUE(receiver->SetState(kStateReplay));
    ui_.yesAnswer = false;
    receiver->OnReplayerClosed();
    EXPECT_EQ(CVXReceiver::GetCount(), 0);
    EXPECT_EQ(ui_.dialogRefreshes.load(), 2);
}

TEST_F(ReceiverStateTest, AReplayingReceiverRemovedAtShutDownIsNotAskedAbout)
{
    // The replayer reports its closed window to the receiver, as the real one does.
    CVXReceiver* receiver = MakeWithHistory(2);
    ASSERT_TRUE(receiver->SetState(kStateReplay));
    ui_.yesAnswer = true;
    core_->CloseAllReceivers();
    EXPECT_EQ(ui_.questions.load(), 0);
    EXPECT_EQ(CVXReceiver::GetCount(), 0);
}

TEST_F(ReceiverStateTest, ARecordingReplaysTheHistoryFromItsStartTime)
{
    CVXReceiver* receiver = MakeWithHistory(0, "NMEA 1", 0);
    receiver->AddProtocol(core_->GetProtocol(1, false)); // after the open: no version request kept
    std::vector<platform::FileTime> stamps;
    for (int i = 0; i < 3; ++i)
    {
        Fake(receiver)->Deliver(NumberedSentence(i));
        CMsgBase* newest = receiver->GetHistoryMessage(0, 2);
        stamps.push_back(newest->GetTimeStamp());
        newest->Release();
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_LT(stamps[0], stamps[1]);
    ASSERT_LT(stamps[1], stamps[2]);
    struct Case
    {
        platform::FileTime start;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {platform::FileTime{stamps[2].ticks + 1}, {}},                         // later than every message
        {platform::FileTime{stamps[0].ticks - 1}, {"priority on", "queue 3"}}, // the whole history
        {stamps[1], {"priority on", "queue 2"}},                               // from the last one not later
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected.size());
        services_.journal.Clear();
        ASSERT_TRUE(receiver->StartLog(LT_ASCII, "/logs", "NMEA 1", 0, c.start, nullptr, nullptr));
        std::vector<std::string> queued;
        for (const std::string& event : services_.journal.Events())
        {
            if (event.rfind("priority", 0) == 0 || event.rfind("queue", 0) == 0)
            {
                queued.push_back(event);
            }
        }
        EXPECT_EQ(queued, c.expected);
        EXPECT_TRUE(receiver->StopLog(LT_ASCII, 0));
    }
    // A writer that cannot open its file adds no recording.
    services_.failWriterOpen = true;
    EXPECT_FALSE(receiver->StartLog(LT_ASCII, "/logs", "NMEA 1", 0, stamps[0], nullptr, nullptr));
    EXPECT_EQ(receiver->GetLogCount(), 0);
    receiver->Destroy();
}

TEST_F(ReceiverStateTest, StoppingAndTaggingRecordings)
{
    CVXReceiver* receiver = MakeWithHistory(1);
    EXPECT_EQ(receiver->TagLogs("TAG", 1), 0);
    const platform::FileTime later{platform::FileTime::Now().ticks + platform::kTicksPerSecond};
    ASSERT_TRUE(receiver->StartLog(LT_ASCII, "/logs", "a", 0, later, nullptr, nullptr));
    ASSERT_TRUE(receiver->StartLog(LT_GPX, "/logs", "b", 0, later, nullptr, nullptr));
    ASSERT_TRUE(receiver->StartLog(LT_ASCII, "/logs", "c", 0, later, nullptr, nullptr));

    const std::vector<RecordingRow> rows = GetRecordingRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].receiverName, "NMEA 1");
    EXPECT_EQ(rows[1].protocol, "NMEA");
    EXPECT_EQ(rows[1].logType, "GPX");
    EXPECT_EQ(rows[1].receiver, receiver);

    // Only the log types that carry tags count.
    EXPECT_EQ(receiver->TagLogs("ENTRY", 2), 2);
    EXPECT_TRUE(services_.journal.Has("tag ENTRY 2"));

    EXPECT_FALSE(receiver->StopLog(LT_RINEX, 0));
    EXPECT_FALSE(receiver->StopLog(LT_ASCII, 1));
    services_.journal.Clear();
    EXPECT_TRUE(receiver->StopLog(LT_ASCII, 0)); // the first one started only
    EXPECT_EQ(receiver->GetLogCount(), 2);
    EXPECT_EQ(GetRecordingRows()[1].logType, "ASCII");

    // The running count is what runs: the two left, then none.
    EXPECT_EQ(GetRunningRecordingCount(), 2);
    receiver->StopAllLogs();
    EXPECT_EQ(receiver->GetLogCount(), 0);
    EXPECT_EQ(GetRunningRecordingCount(), 0);
    receiver->Destroy();
}

TEST_F(ReceiverStateTest, TheReceiverListSnapshotLooksReceiversUpAgain)
{
    CVXReceiverList list;
    list.Refresh();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(*list.GetEntry(0), ReceiverEntry{});
    EXPECT_EQ(list.GetReceiver(0), nullptr);

    CVXReceiver* first = MakeWithHistory(0, "first");
    CVXReceiver* bare = MakeWithHistory(0, "", 0); // no protocol, no name
    CVXReceiver* third = MakeWithHistory(0, "third");
    CVXReceiver::SetAppMode(3);
    const std::uint16_t count = CVXReceiver::GetCount();

    list.Refresh();
    // A snapshot is no receiver: the registry and the application mode stay as they were.
    EXPECT_EQ(CVXReceiver::GetCount(), count);
    EXPECT_EQ(CVXReceiver::GetAppMode(), 3);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(*list.GetEntry(2), (ReceiverEntry{3, "third"}));
    EXPECT_EQ(*list.GetEntry(3), ReceiverEntry{}) << "outside the snapshot";
    EXPECT_EQ(*list.GetEntry(-1), ReceiverEntry{});
    EXPECT_EQ(list.GetProtocolType(0), 0);
    EXPECT_EQ(list.GetProtocolType(1), -1);
    EXPECT_TRUE(list.HasProtocolType(0));
    EXPECT_FALSE(list.HasProtocolType(1));

    // Baud rates reach the first NMEA receiver's device, within 1..256000 only.
    EXPECT_EQ(list.SetBaudRate(0, 0), 0);
    EXPECT_EQ(list.SetBaudRate(0, 256001), 0);
    EXPECT_EQ(list.SetBaudRate(1, 4800), 0) << "no TBP receiver";
    EXPECT_EQ(list.SetBaudRate(0, 256000), 1);
    EXPECT_EQ(list.GetBaudRate(0), 256000u);
    EXPECT_EQ(third->ReadBaudRateField(), 0u);

    // Combo entries skip the unnamed receiver; connection rows list open devices only.
    const std::vector<ReceiverComboEntry> combo = GetComboEntries();
    ASSERT_EQ(combo.size(), 2u);
    EXPECT_EQ(combo[1].name, "third");
    Fake(third)->Close();
    const std::vector<ConnectionRow> rows = GetConnectionRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "first");
    EXPECT_EQ(rows[0].device, "FakeDevice");

    first->Destroy();
    EXPECT_EQ(list.GetReceiver(0), nullptr) << "gone since the refresh";
    EXPECT_EQ(list.GetReceiver(1), bare);
    list.Refresh();
    EXPECT_EQ(list.GetCount(), 2);
}

} // namespace
