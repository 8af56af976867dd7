// The list of open message windows: which windows are found, who gets a description reference, and
// closing them all.
#include "ui/messages/OpenMsgDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "messages/MsgDesc.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaSentence.h"

namespace
{

class CFakeDialog : public IOpenMsgDialog
{
public:
    CFakeDialog(COpenMsgDialogList& list, bool autoRenew, std::string type, std::int32_t receiver,
                bool leavesOnClose = true)
        : list_(list), autoRenew_(autoRenew), type_(std::move(type)), receiver_(receiver),
          leavesOnClose_(leavesOnClose)
    {
        list_.Add(this);
    }
    ~CFakeDialog() override
    {
        for (CMsgDesc* desc : posted)
            desc->Release();
        list_.Remove(this);
    }
    CFakeDialog(const CFakeDialog&) = delete;
    CFakeDialog& operator=(const CFakeDialog&) = delete;

    bool AutoRenew() const override { return autoRenew_; }
    const std::string& ProtocolName() const override { return protocol_; }
    const std::string& TypeName() const override { return type_; }
    std::int32_t ReceiverIndex() const override { return receiver_; }
    void Post(CMsgDesc* desc) override { posted.push_back(desc); }
    void Close() override
    {
        ++closed;
        if (leavesOnClose_)
            list_.Remove(this);
    }

    std::vector<CMsgDesc*> posted;
    int closed = 0;

private:
    COpenMsgDialogList& list_;
    bool autoRenew_;
    std::string protocol_ = "NMEA";
    std::string type_;
    std::int32_t receiver_;
    bool leavesOnClose_;
};

// A description of a received GGA sentence of receiver 2.
CMsgDesc* GgaDesc()
{
    const std::string text = "$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,*7F";
    CNmeaMsg* msg = CNmeaMsg::Create();
    EXPECT_TRUE(msg->SetText(text, CheckNmeaSentence(text)));
    msg->SetReceiverIndex(2);
    CMsgDesc* desc = msg->CreateDesc();
    msg->Release();
    return desc;
}

TEST(OpenMsgDialogs, FindAndPublishReachOnlyMatchingAutoRenewingWindows)
{
    COpenMsgDialogList list;
    CMsgDesc* desc = GgaDesc();
    ASSERT_NE(desc, nullptr);
    ASSERT_NE(desc->GetProtocolName(), nullptr);
    const std::string protocol = *desc->GetProtocolName();
    const std::string type = desc->GetName();
    EXPECT_FALSE(list.FindOpen(protocol, type, 2));
    EXPECT_EQ(list.PublishToOpen(desc), 0);
    {
        CFakeDialog first(list, true, type, 2);
        CFakeDialog second(list, true, type, 2);
        CFakeDialog notRenewing(list, false, type, 2);
        CFakeDialog otherReceiver(list, true, type, 3);
        CFakeDialog otherType(list, true, type + "X", 2);
        // The protocol name the fakes carry must be the description's for the matches to mean anything.
        ASSERT_EQ(first.ProtocolName(), protocol);

        EXPECT_TRUE(list.FindOpen(protocol, type, 2));
        EXPECT_FALSE(list.FindOpen(protocol, type, 4));
        EXPECT_FALSE(list.FindOpen("TBP", type, 2));

        // Published from another thread, as a receiving thread does: each match gets one reference.
        const std::int32_t before = desc->GetRefCount();
        int posted = 0;
        std::thread worker([&] { posted = list.PublishToOpen(desc); });
        worker.join();
        EXPECT_EQ(posted, 2);
        EXPECT_EQ(first.posted, std::vector<CMsgDesc*>{desc});
        EXPECT_EQ(second.posted, std::vector<CMsgDesc*>{desc});
        EXPECT_TRUE(notRenewing.posted.empty() && otherReceiver.posted.empty() && otherType.posted.empty());
        EXPECT_EQ(desc->GetRefCount(), before + 2);
    }
    // The windows released what they got; the caller's reference is the last.
    EXPECT_EQ(desc->GetRefCount(), 1);
    EXPECT_EQ(list.Count(), 0u);
    desc->Release();
}

TEST(OpenMsgDialogs, CloseAllClosesEveryWindowOnce)
{
    COpenMsgDialogList list;
    CFakeDialog a(list, true, "A", 1);
    CFakeDialog b(list, false, "B", 1);
    // A window that stays listed after closing does not keep CloseAll going.
    CFakeDialog c(list, true, "C", 2, false);
    EXPECT_EQ(list.Count(), 3u);
    list.CloseAll();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(a.closed + b.closed + c.closed, 3);
    EXPECT_EQ(c.closed, 1);
    list.CloseAll();
    EXPECT_EQ(a.closed, 1);
}

} // namespace
