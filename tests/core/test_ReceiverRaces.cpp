// Receivers that talk to each other from their delivering threads, and viewers that use the host
// services while receivers come and go. Run under ThreadSanitizer by the test script; a lock-order
// fault shows as a hang (caught here), a lifetime fault as an AddressSanitizer report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "core/ViewerRecord.h"
#include "messages/FieldValue.h"
#include "protocols/framework/Protocol.h"
#include "tests/core/CoreFixture.h"

using namespace coretest;
using namespace std::chrono_literals;

namespace
{

class ReceiverRacesTest : public CCoreFixture
{
protected:
    ReceiverRacesTest() : CCoreFixture({"TestViewer.so"}) {}
    void SetUp() override
    {
        CCoreFixture::SetUp();
        GetLoggingSettings()->SetMaxMsgAmount(100);
        viewerDll_ = core_->FindViewerDll("TestViewer.so");
        ASSERT_NE(viewerDll_, nullptr);
    }

    CVXPluginDll* viewerDll_ = nullptr;
};

// Waits for the work, or fails and leaves for good when its threads are stuck.
void FinishOrFail(std::future<void>& work, const char* what)
{
    if (work.wait_for(60s) != std::future_status::ready)
    {
        ADD_FAILURE() << what;
        std::quick_exit(1);
    }
    work.get();
}

// Hears one receiver's messages and answers each received one on another receiver (a viewer or a
// command dialog that sends from its OnMessage).
class CAnswerer : public VXMessageSink
{
public:
    explicit CAnswerer(CVXReceiver* to) : to_(to) {}
    void OnMessage(CMsgBase* message) override
    {
        if (message->GetStatus() == MsgStatus::SentMessage)
        {
            return;
        }
        auto* answer = new CCustomMsg(1, 'x');
        answers += to_->SendMsg(answer) ? 1 : 0;
        answer->Release();
    }
    std::atomic<int> answers{0};

private:
    CVXReceiver* to_;
};

TEST_F(ReceiverRacesTest, ReceiversAnsweringEachOtherFromTheirThreadsFinish)
{
    CVXReceiver* a = MakeReceiver("A");
    CVXReceiver* b = MakeReceiver("B");
    Fake(a)->ClearWritten();
    Fake(b)->ClearWritten();
    // A's listener answers on B; B's command sink and a listener answer on A.
    CAnswerer toB(b);
    CAnswerer toA(a);
    CTestListener listenerA;
    listenerA.onMessage = [&](CMsgBase* message) { toB.OnMessage(message); };
    CTestListener listenerB;
    ASSERT_TRUE(a->AddListener(&listenerA));
    ASSERT_TRUE(b->AddListener(&listenerB));
    b->SetNmeaCommandSink(&toA);

    constexpr int kSentences = 3000;
    auto work = std::async(std::launch::async,
                           [&]
                           {
                               auto feed = [&](CVXReceiver* receiver)
                               {
                                   for (int n = 0; n < kSentences; ++n)
                                   {
                                       Fake(receiver)->Deliver(NumberedSentence(n));
                                   }
                               };
                               std::thread first(feed, a);
                               std::thread second(feed, b);
                               first.join();
                               second.join();
                           });
    FinishOrFail(work, "two receivers sending to each other deadlocked");
    b->SetNmeaCommandSink(nullptr);

    // Every received sentence was answered on the other receiver, and the answers took its road
    // (beside its own sentences and the two version requests sent while its version is unknown).
    EXPECT_EQ(toB.answers.load(), kSentences);
    EXPECT_EQ(toA.answers.load(), kSentences);
    const std::string written = Fake(b)->Written();
    EXPECT_EQ(std::count(written.begin(), written.end(), 'x'), kSentences);
    EXPECT_EQ(listenerB.count.load(), kSentences + 2 + kSentences);
    a->Destroy();
    b->Destroy();
}

// Every host service of a viewer is called on a delivering thread while this thread destroys and
// makes the receivers the services name.
TEST_F(ReceiverRacesTest, HostServicesKeepTheirReceiverAliveWhileItIsDestroyed)
{
    CVXReceiver* feeder = MakeReceiver("feeder");
    auto* record = new CVXViewerRecord();
    ASSERT_TRUE(record->Attach(viewerDll_, feeder));
    VXViewerHost* host = record;
    std::atomic<int> calls{0};
    CTestListener caller;
    caller.onMessage = [&](CMsgBase* message)
    {
        if (message->GetStatus() == MsgStatus::SentMessage)
        {
            return;
        }
        for (int index = 1; index <= CVXReceiver::kMaxReceivers; ++index)
        {
            host->Subscribe(index);
            int count = 0;
            int maximum = 0;
            host->GetHistoryInfo(index, &count, &maximum);
            host->GetMsgNameById(PROTOCOL_NMEA, 1);
            for (int kind = 1; kind <= 3; ++kind)
            {
                if (CMsgBase* kept = host->GetHistoryMessage(kind, message->GetSerial() - 1, index))
                {
                    kept->Release();
                }
            }
            std::vector<MsgTypeList> lists;
            host->GetMsgTypeLists(&lists, index);
            CMsgBase* made = nullptr;
            if (host->CreateMsgByName(index, PROTOCOL_NMEA, "GPGLL", &made))
            {
                made->SetNmeaSentence(NumberedSentence(index).c_str());
                host->SendMsg(made);
                made->Release();
            }
            std::vector<ReceiverEntry> entries;
            host->GetReceivers(&entries);
            std::vector<std::uint16_t> prns;
            host->GetAlmanacPrns(index, &prns);
            host->GetEphemerisPrns(index, &prns);
            CFieldRecord fields;
            host->GetAlmanac(index, 1, &fields);
            host->GetEphemeris(index, 1, &fields);
            host->Unsubscribe(index);
        }
        host->OpenMessageWindow(message->GetSerial() - 1);
        std::string folder;
        host->GetAppFolder(&folder);
        host->Log("a viewer's line");
        calls.fetch_add(1);
    };
    ASSERT_TRUE(feeder->AddListener(&caller));

    std::atomic<bool> stop{false};
    std::thread device(
        [&]
        {
            for (int n = 0; !stop.load(); ++n)
            {
                Fake(feeder)->Deliver(NumberedSentence(n));
            }
        });
    auto work = std::async(std::launch::async,
                           [&]
                           {
                               for (int round = 0; round < 150; ++round)
                               {
                                   std::vector<CVXReceiver*> others;
                                   for (int i = 0; i < 3; ++i)
                                   {
                                       CVXReceiver* other = MakeReceiver(platform::FormatC("R%d", {i}));
                                       Fake(other)->Deliver(NumberedSentence(round));
                                       record->Subscribe(other);
                                       others.push_back(other);
                                   }
                                   for (CVXReceiver* other : others)
                                   {
                                       other->Destroy();
                                   }
                               }
                           });
    FinishOrFail(work, "destroying receivers while viewers use them deadlocked");
    stop.store(true);
    device.join();
    EXPECT_GT(calls.load(), 0);
    feeder->RemoveListener(&caller);
    record->Close();
}

} // namespace
