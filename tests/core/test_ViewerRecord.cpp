// Viewer records: attaching, opening and closing viewers, subscriptions by capability, receiver
// events, host services, broadcasts, and opening and closing viewers while receivers deliver.
#include <gtest/gtest.h>

#include <future>

#include "core/ViewerRecord.h"
#include "protocols/framework/Protocol.h"
#include "tests/core/CoreFixture.h"
#include "tests/core/plugins/FakeViewer.h"

using namespace coretest;
using namespace std::chrono_literals;

namespace
{

class ViewerRecordTest : public CCoreFixture
{
protected:
    ViewerRecordTest() : CCoreFixture({"TestViewer.so"}) {}
    void SetUp() override
    {
        CCoreFixture::SetUp();
        viewerDll_ = core_->FindViewerDll("TestViewer.so");
        ASSERT_NE(viewerDll_, nullptr);
    }
    void TearDown() override
    {
        core_->Shutdown();
        EXPECT_EQ(CVXViewerRecord::GetCount(), 0);
        CCoreFixture::TearDown();
    }

    // A record with an attached, not yet subscribed viewer.
    CVXViewerRecord* MakeRecord()
    {
        auto* record = new CVXViewerRecord();
        EXPECT_TRUE(record->Attach(viewerDll_, nullptr));
        return record;
    }
    static CFakeViewer* Viewer(CVXViewerRecord* record)
    {
        return static_cast<CFakeViewer*>(record->GetViewer());
    }

    CVXPluginDll* viewerDll_ = nullptr;
};

TEST_F(ViewerRecordTest, AnInteractiveViewerHearsItsLifeInOrder)
{
    CVXReceiver::SetAppMode(0);
    CVXReceiver* receiver = MakeReceiver("NMEA 1");
    auto* record = new CVXViewerRecord();
    ASSERT_TRUE(record->Attach(viewerDll_, receiver));
    ASSERT_TRUE(record->Open(nullptr));
    CFakeViewer* viewer = Viewer(record);
    EXPECT_TRUE(ui_.HasLine("Viewer \"FakeViewer\" opened."));
    const std::vector<std::string> expected = {"SetHost",           "SetDisplaySettings", "Event1:1:NMEA 1",
                                               "SetProtocol:0",     "SetAppMode:1",       "CreateView",
                                               "SetDisplaySettings"};
    EXPECT_EQ(viewer->Calls(), expected);

    // Messages carry the history limit; a rename is told as event 3; the receiver's end as event 2.
    viewer->ClearCalls();
    Fake(receiver)->Deliver(NumberedSentence(1));
    EXPECT_EQ(viewer->Messages(), 1);
    EXPECT_EQ(viewer->GetHistoryMaximum(), 800);
    receiver->SetName("Renamed");
    receiver->Destroy();
    const std::vector<std::string> events = {"Event3:1:Renamed", "Event2:1:Renamed"};
    EXPECT_EQ(viewer->Calls(), events);
    EXPECT_TRUE(record->GetSubscribedReceivers().empty());

    viewer->ClearCalls();
    record->Close();
    EXPECT_EQ(CVXViewerRecord::GetCount(), 0);
    EXPECT_TRUE(ui_.HasLine("View \"FakeViewer\" closed."));
}

TEST_F(ViewerRecordTest, SubscriptionsFollowCapabilitiesAndAnswers)
{
    CVXReceiver* nmea = MakeReceiver("N");
    CVXReceiver* tbp = MakeReceiver("T", {2});
    CVXViewerRecord* record = MakeRecord();
    CFakeViewer* viewer = Viewer(record);

    // NMEA only: the TBP receiver is not even asked.
    viewer->ClearCalls();
    EXPECT_FALSE(record->Subscribe(tbp));
    EXPECT_TRUE(viewer->Calls().empty());
    EXPECT_TRUE(record->GetSubscribedReceivers().empty());

    // A refused event 1 leaves the viewer without the receiver.
    viewer->SetAccept(1, false);
    EXPECT_FALSE(record->Subscribe(nmea));
    EXPECT_TRUE(record->GetSubscribedReceivers().empty());
    viewer->SetAccept(1, true);

    // Subscribing twice: the second time is refused without a second event 1.
    EXPECT_TRUE(record->Subscribe(nmea));
    viewer->ClearCalls();
    EXPECT_FALSE(record->Subscribe(nmea));
    EXPECT_TRUE(viewer->Calls().empty());

    // Through the host, by index; a capability for TBP lets the TBP receiver in.
    viewer->SetCapabilityWord(3);
    EXPECT_TRUE(viewer->Host()->Subscribe(tbp->GetIndex()));
    EXPECT_FALSE(viewer->Host()->Subscribe(7));
    EXPECT_EQ(record->GetSubscribedReceivers(), (std::vector<VXReceiver*>{nmea, tbp}));

    // A refused rename unsubscribes (event 2 follows event 3).
    viewer->SetAccept(3, false);
    viewer->ClearCalls();
    nmea->SetName("N2");
    EXPECT_EQ(viewer->Calls(), (std::vector<std::string>{"Event3:1:N2", "Event2:1:N2"}));
    EXPECT_EQ(record->GetSubscribedReceivers(), std::vector<VXReceiver*>{tbp});
    EXPECT_TRUE(viewer->Host()->Unsubscribe(tbp->GetIndex()));
    EXPECT_FALSE(viewer->Host()->Unsubscribe(tbp->GetIndex()));
    record->Close();
}

TEST_F(ViewerRecordTest, AnOpenedReceiverReachesViewersWithoutOne)
{
    CVXViewerRecord* lonely = MakeRecord();
    CVXReceiver* receiver = MakeReceiver("NMEA 1"); // its open subscribes the viewer that has none
    EXPECT_EQ(lonely->GetSubscribedReceivers(), std::vector<VXReceiver*>{receiver});

    // A viewer that holds a receiver but forgot its protocol hears event 4 when one opens.
    Viewer(lonely)->ForgetProtocol();
    Viewer(lonely)->ClearCalls();
    CVXViewerRecord::NotifyReceiverOpened(receiver);
    EXPECT_EQ(Viewer(lonely)->Calls(),
              (std::vector<std::string>{"Event4:1:NMEA 1", "SetProtocol:0", "SetAppMode:1"}));
    lonely->Close();
}

TEST_F(ViewerRecordTest, HostServicesFindReceiversAndMessages)
{
    CVXReceiver* mine = MakeReceiver("mine");
    CVXReceiver* other = MakeReceiver("other");
    CVXViewerRecord* record = MakeRecord();
    VXViewerHost* host = Viewer(record)->Host();

    // Nothing subscribed: an empty name, no oldest or newest message.
    EXPECT_EQ(*host->GetMsgNameById(0, 1), "");
    ASSERT_TRUE(record->Subscribe(mine));
    Fake(other)->Deliver(NumberedSentence(5));
    CMsgBase* theirs = other->GetHistoryMessage(0, 2);
    ASSERT_NE(theirs, nullptr);

    EXPECT_EQ(host->GetHistoryMessage(1, 0, 0), nullptr) << "index 0 names no receiver for kinds 1 and 2";
    CMsgBase* oldest = host->GetHistoryMessage(1, 0, mine->GetIndex());
    ASSERT_NE(oldest, nullptr);
    oldest->Release();
    EXPECT_EQ(host->GetHistoryMessage(2, 0, other->GetIndex()), nullptr) << "not subscribed";
    EXPECT_EQ(host->GetHistoryMessage(4, 0, mine->GetIndex()), nullptr);
    // Kind 3 with index 0 also searches receivers the viewer does not hear.
    CMsgBase* found = host->GetHistoryMessage(3, theirs->GetSerial(), 0);
    EXPECT_EQ(found, theirs);
    if (found != nullptr)
    {
        found->Release();
    }
    EXPECT_EQ(host->GetHistoryMessage(3, theirs->GetSerial(), mine->GetIndex()), nullptr);
    theirs->Release();

    int count = -1;
    int maximum = -1;
    EXPECT_TRUE(host->GetHistoryInfo(other->GetIndex(), &count, &maximum));
    EXPECT_EQ(maximum, 800);
    EXPECT_FALSE(host->GetHistoryInfo(8, &count, &maximum));

    std::vector<ReceiverEntry> receivers{{9, "stale"}};
    EXPECT_TRUE(host->GetReceivers(&receivers));
    EXPECT_EQ(receivers, (std::vector<ReceiverEntry>{{1, "mine"}, {2, "other"}}));

    std::vector<MsgTypeList> lists(3);
    host->GetMsgTypeLists(&lists, 0);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_FALSE(lists[0].rows.empty());

    std::string folder;
    EXPECT_TRUE(host->GetAppFolder(&folder));
    EXPECT_EQ(folder, folder_->Root().string());
    host->Log("a line with 100% of its text");
    EXPECT_TRUE(ui_.HasLine("a line with 100% of its text"));
    record->Close();
}

TEST_F(ViewerRecordTest, BroadcastsReachOtherViewersOnceAndNeverZero)
{
    CVXViewerRecord* a = MakeRecord();
    CVXViewerRecord* b = MakeRecord();
    CVXViewerRecord* c = MakeRecord();
    Viewer(a)->Host()->Broadcast(0);
    EXPECT_EQ(Viewer(b)->Broadcasts(), 0);

    // b answers every broadcast with one of its own: a hears b's, but b never hears its own back
    // and a's walk does not come back to a.
    Viewer(b)->SetRebroadcast(true);
    Viewer(a)->Host()->Broadcast(41);
    EXPECT_EQ(Viewer(a)->Broadcasts(), 1);
    EXPECT_EQ(Viewer(a)->LastBroadcast(), 42u);
    EXPECT_EQ(Viewer(b)->Broadcasts(), 1);
    EXPECT_EQ(Viewer(c)->Broadcasts(), 2);
    CVXViewerRecord::ReleaseAll();
    EXPECT_EQ(CVXViewerRecord::GetCount(), 0);
}

TEST_F(ViewerRecordTest, ClosingEndsEveryRecordOnce)
{
    // Opened, not opened, a viewer that never reports its closed view, one whose view fails.
    CVXViewerRecord* opened = MakeRecord();
    ASSERT_TRUE(opened->Open(nullptr));
    MakeRecord();
    CVXViewerRecord* silent = MakeRecord();
    ASSERT_TRUE(silent->Open(nullptr));
    Viewer(silent)->SetReportClosedView(false);
    CVXViewerRecord* failing = MakeRecord();
    Viewer(failing)->SetFailCreateView(true);
    EXPECT_FALSE(failing->Open(nullptr));
    EXPECT_TRUE(ui_.HasLine("Viewer \"FakeViewer\" failed to open."));

    ASSERT_EQ(CVXViewerRecord::GetCount(), 4);
    const std::int32_t instances = viewerDll_->GetInstanceCount();
    CVXViewerRecord::ReleaseAll();
    EXPECT_EQ(CVXViewerRecord::GetCount(), 0);
    EXPECT_EQ(viewerDll_->GetInstanceCount(), instances - 4);
}

// The viewer registry and each receiver's listener lock are taken by different threads at once:
// viewers are attached (subscribing at receiver opens), opened and closed on this thread while
// device threads deliver messages and every viewer broadcasts from inside its OnMessage. Run under
// ThreadSanitizer by the test script; a lock-order fault shows as a hang (caught here) or a report.
TEST_F(ViewerRecordTest, ViewersOpenAndCloseWhileReceiversDeliver)
{
    std::vector<CVXReceiver*> receivers;
    for (int i = 0; i < 3; ++i)
    {
        receivers.push_back(MakeReceiver(platform::FormatC("R%d", {i})));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> devices;
    for (CVXReceiver* receiver : receivers)
    {
        devices.emplace_back(
            [receiver, &stop]
            {
                for (int n = 0; !stop.load(); ++n)
                {
                    Fake(receiver)->Deliver(NumberedSentence(n));
                }
            });
    }
    auto work = std::async(std::launch::async,
                           [&]
                           {
                               for (int round = 0; round < 60; ++round)
                               {
                                   auto* record = new CVXViewerRecord();
                                   record->Attach(viewerDll_, nullptr);
                                   Viewer(record)->SetBroadcastOnMessage(true);
                                   Viewer(record)->SetCapabilityWord(1);
                                   record->Open(nullptr);
                                   // Re-opened receivers reach viewers without one (as at start-up).
                                   CVXViewerRecord::NotifyReceiverOpened(
                                       receivers[static_cast<std::size_t>(round % 3)]);
                                   record->Subscribe(receivers[static_cast<std::size_t>((round + 1) % 3)]);
                                   if (round % 3 == 2)
                                   {
                                       CVXViewerRecord::GetAt(0)->Close();
                                   }
                               }
                               CVXViewerRecord::ReleaseAll();
                           });
    if (work.wait_for(60s) != std::future_status::ready)
    {
        // The threads are stuck for good: report and leave without joining them.
        ADD_FAILURE() << "opening and closing viewers deadlocked against the delivering threads";
        std::quick_exit(1);
    }
    stop.store(true);
    for (std::thread& device : devices)
    {
        device.join();
    }
    work.get();
    EXPECT_EQ(CVXViewerRecord::GetCount(), 0);
}

} // namespace
