// Tests of the message base: defaults, reference counting, history unlinking, status texts, base slots.
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "messages/FieldValue.h"
#include "messages/MsgBase.h"
#include "tests/messages/StubMsg.h"

namespace
{

// Checks what a message holds straight after construction, before any setter has run. It lives on
// the heap because its last Release destroys it.
TEST(MsgBase, NewMessageDefaults)
{
    // Message stamps come from the coarse system clock.
    const platform::FileTime before = platform::FileTime::NowCoarse();
    // The two clock readings bracket the constructor, so the stamp it takes must lie between them.
    // Both bounds are inclusive because a coarse clock may give the same value three times.
    auto* msg = new StubMsg();
    const platform::FileTime after = platform::FileTime::NowCoarse();

    // A new message already carries one reference, which belongs to its creator. That is why a
    // single Release at the end returns 0.
    EXPECT_EQ(msg->GetRefCount(), 1);
    EXPECT_EQ(msg->GetReceiverIndex(), -1);
    EXPECT_EQ(msg->GetTbpVariant(), 1);
    EXPECT_EQ(msg->GetStatus(), MsgStatus::Unknown);
    EXPECT_EQ(msg->GetName(), "N/A");
    EXPECT_EQ(msg->GetSerial(), 0U);
    EXPECT_EQ(msg->GetMsgId(), 0U);
    EXPECT_EQ(msg->GetEchoFlag(), 0);
    EXPECT_EQ(msg->GetPrev(), nullptr);
    EXPECT_EQ(msg->GetNext(), nullptr);
    EXPECT_EQ(msg->GetProtocolName(), nullptr);
    EXPECT_LE(before, msg->GetTimeStamp());
    EXPECT_LE(msg->GetTimeStamp(), after);
    // One program-wide "N/A" string, whichever message asks.
    StubMsg other;
    EXPECT_EQ(&msg->GetName(), &other.GetName());
    EXPECT_EQ(&msg->GetName(), &CMsgBase::NotAvailableName());
    EXPECT_EQ(msg->Release(), 0);
}

TEST(MsgBase, AddRefThenTwoReleasesRecycleOnce)
{
    // The flag lives outside the message, so it can still be read once the message is gone.
    bool destroyed = false;
    auto* msg = new StubMsg(&destroyed);
    // AddRef and Release return the count after the change, so it runs 1, 2, 1, 0 here. Only the
    // step to 0 destroys the object.
    EXPECT_EQ(msg->AddRef(), 2);
    EXPECT_EQ(msg->Release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(msg->Release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(MsgBase, ReleasingMiddleOfChainJoinsNeighbours)
{
    // The neighbours stay on the stack and are never released. Only the middle message may reach a
    // count of zero.
    StubMsg first;
    StubMsg third;
    bool destroyed = false;
    auto* middle = new StubMsg(&destroyed);
    // Next leads to the newer message and prev to the older one. Both directions of both links are
    // set here, so the later checks show what Release itself rewired.
    first.SetNext(middle);
    middle->SetPrev(&first);
    middle->SetNext(&third);
    third.SetPrev(middle);

    EXPECT_EQ(middle->Release(), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(first.GetNext(), &third);
    EXPECT_EQ(third.GetPrev(), &first);
    // The outer ends were null before and must stay null. Joining the neighbours must not close
    // the chain into a ring.
    EXPECT_EQ(first.GetPrev(), nullptr);
    EXPECT_EQ(third.GetNext(), nullptr);
}

TEST(MsgBase, ReleasingEndsOfChainAndLoneMessage)
{
    // Oldest end: only the newer neighbour changes.
    {
        StubMsg newer;
        StubMsg newest;
        newer.SetNext(&newest);
        newest.SetPrev(&newer);
        auto* oldest = new StubMsg();
        oldest->SetNext(&newer);
        newer.SetPrev(oldest);
        // The released message has no prev, so the unlinking must cope with a null on that side
        // and only clear the back link of the newer one.
        EXPECT_EQ(oldest->Release(), 0);
        EXPECT_EQ(newer.GetPrev(), nullptr);
        EXPECT_EQ(newer.GetNext(), &newest);
    }
    // Without neighbours nothing else is touched.
    {
        StubMsg a;
        StubMsg b;
        a.SetNext(&b);
        b.SetPrev(&a);
        // Both links of this message are null, so its release has nothing to rewire. The pair a
        // and b is there to show that an unrelated chain keeps its links.
        auto* lone = new StubMsg();
        EXPECT_EQ(lone->Release(), 0);
        EXPECT_EQ(a.GetNext(), &b);
        EXPECT_EQ(b.GetPrev(), &a);
        EXPECT_EQ(a.GetPrev(), nullptr);
        EXPECT_EQ(b.GetNext(), nullptr);
    }
}

// A Recycle that throws must not escape Release.
class ThrowingRecycleMsg : public StubMsg
{
public:
    void Recycle() override
    {
        // The object is deleted before the throw, so nothing leaks, and Release must not touch the
        // message again after Recycle, even while handling the exception.
        delete this;
        throw std::runtime_error("recycle failed");
    }
};

TEST(MsgBase, ReleaseSwallowsThrowFromRecycle)
{
    auto* msg = new ThrowingRecycleMsg();
    // The start value of -1 differs from the expected 0. If the exception escaped, the assignment
    // would not happen and the count would stay -1.
    std::int32_t count = -1;
    EXPECT_NO_THROW(count = msg->Release());
    EXPECT_EQ(count, 0);
}

TEST(MsgBase, ResetRestoresBaseFieldsButKeepsProtocol)
{
    // The message keeps the address of the protocol string, as the pointer comparison at the end
    // shows. Static strings outlive every use by the message.
    static const std::string protocol("NMEA");
    static const std::string name("GPGGA");
    StubMsg msg;
    StubMsg other;
    msg.SetProtocolName(&protocol);
    msg.SetProtocolType(3);
    // The extra reference raises the count to 2, so the check after Reset proves that the count is
    // set back to 1 and not merely left alone.
    msg.AddRef();
    msg.SetSerial(7);
    msg.SetMsgId(14);
    msg.SetName(&name);
    // One object serves as both neighbours because the links only need to be non-null before
    // Reset.
    msg.SetPrev(&other);
    msg.SetNext(&other);
    msg.SetReceiverIndex(2);
    // Five ticks is far older than any present clock reading. A larger value after Reset therefore
    // shows that a new stamp was taken.
    msg.SetTimeStamp(platform::FileTime{5});
    msg.SetStatus(MsgStatus::Ok);
    msg.SetTbpVariant(2);
    msg.SetEchoFlag(1);
    EXPECT_EQ(msg.GetName(), "GPGGA");

    msg.Reset();
    EXPECT_EQ(msg.GetRefCount(), 1);
    EXPECT_EQ(msg.GetSerial(), 0U);
    EXPECT_EQ(msg.GetMsgId(), 0U);
    EXPECT_EQ(msg.GetName(), "N/A");
    EXPECT_EQ(msg.GetPrev(), nullptr);
    EXPECT_EQ(msg.GetNext(), nullptr);
    EXPECT_EQ(msg.GetReceiverIndex(), -1);
    EXPECT_GT(msg.GetTimeStamp().ticks, 5U);
    EXPECT_EQ(msg.GetStatus(), MsgStatus::Unknown);
    EXPECT_EQ(msg.GetTbpVariant(), 1);
    EXPECT_EQ(msg.GetEchoFlag(), 0);
    // The protocol name and type are the exception: they keep the values set above while the other
    // fields checked here return to their defaults.
    EXPECT_EQ(msg.GetProtocolName(), &protocol);
    EXPECT_EQ(msg.GetProtocolType(), 3);
}

TEST(MsgBase, StatusTexts)
{
    // Codes 0 to 7 have their own entries. The last two, 8 and -1, lie just outside that range on
    // either side and must fall back to the text of code 0.
    const std::vector<std::pair<std::int32_t, std::string_view>> cases = {
        {0, "Unknown"},       {1, "Ok"},           {2, "Error"},    {3, "Checksum error"}, {4, "Invalid"},
        {5, "Not supported"}, {6, "Sent message"}, {7, "Template"}, {8, "Unknown"},        {-1, "Unknown"},
    };
    for (const auto& [code, text] : cases)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(MsgStatusText(static_cast<MsgStatus>(code)), text);
    }
}

TEST(MsgBase, ConcurrentAddRefReleaseRecyclesExactlyOnce)
{
    bool destroyed = false;
    auto* msg = new StubMsg(&destroyed);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    // Each thread holds one reference of its own and churns more on top of it.
    for (int i = 0; i < kThreads; ++i)
    {
        // These references are taken before any thread starts, giving 1 + 4 = 5. No thread can
        // then bring the count to zero, however the threads interleave.
        msg->AddRef();
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [msg]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // Each round is balanced and happens on top of the thread's own reference, so
                    // the message stays alive throughout. A lost update in either call would leave
                    // the final count wrong.
                    msg->AddRef();
                    msg->Release();
                }
                // Gives back the reference taken for this thread before the start. After this the
                // thread must not use the message.
                msg->Release();
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // After the joins the four thread references are gone, 5 - 4 = 1, and only the creator's is
    // left. The next Release must be the one that recycles.
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(msg->GetRefCount(), 1);
    EXPECT_EQ(msg->Release(), 0);
    EXPECT_TRUE(destroyed);
}

// Every slot whose base returns 0 does so, whatever the arguments, and leaves outputs alone.
TEST(MsgBase, BaseSlotsReturnZeroAndTouchNothing)
{
    StubMsg msg;
    CFieldRecord record;
    CFieldRecordArray records(3);
    std::vector<std::string> names{"keep"};
    // Each output starts with a recognisable non-zero value, so a slot that writes to it, even
    // just to clear it, is caught by the checks after the loop.
    double d1 = 1.5;
    double d2 = 2.5;
    double d3 = 3.5;
    std::uint16_t w = 77;
    std::uint32_t dw = 88;
    int i1 = 5;
    int i2 = 6;
    bool flag = true;
    std::string text = "keep";
    platform::SystemTime time{};
    time.year = 2024;
    const std::uint8_t bytes[4] = {1, 2, 3, 4};

    // The call returns true when a slot answered with something other than zero or null, so false
    // is the wanted result for each entry. The name only labels a failure.
    struct Slot
    {
        const char* name;
        std::function<bool()> call;
    };
    // The lambdas capture by reference and share the locals above. Where two calls are joined by
    // ||, the second, mostly with null arguments, runs only because the first returned zero.
    const std::vector<Slot> slots = {
        {"SetRawBytes", [&] { return msg.SetRawBytes(bytes, 4) || msg.SetRawBytes(nullptr, 0); }},
        {"CreateDesc", [&] { return msg.CreateDesc() != nullptr; }},
        {"IsConfigReply", [&] { return msg.IsConfigReply(); }},
        {"BuildFromParams", [&] { return msg.BuildFromParams(&record) || msg.BuildFromParams(nullptr); }},
        {"DecodeToParams", [&] { return msg.DecodeToParams(&record) || msg.DecodeToParams(nullptr); }},
        {"ParseTagHeader", [&]
         { return msg.ParseTagHeader(&text, &dw, &time) || msg.ParseTagHeader(nullptr, nullptr, nullptr); }},
        {"GetUtcTime", [&] { return msg.GetUtcTime(&time, &flag) || msg.GetUtcTime(nullptr, nullptr); }},
        {"GetWeekTow", [&] { return msg.GetWeekTow(&w, &d1) || msg.GetWeekTow(nullptr, nullptr); }},
        {"GetEcefPosition", [&] { return msg.GetEcefPosition(&d1, &d2, &d3); }},
        {"GetLatLon", [&] { return msg.GetLatLon(&d1, &d2) || msg.GetLatLon(nullptr, nullptr); }},
        {"GetAltitude", [&] { return msg.GetAltitude(&record); }},
        {"GetEcefVelocity", [&] { return msg.GetEcefVelocity(&d1, &d2, &d3); }},
        {"GetEnuVelocity", [&] { return msg.GetEnuVelocity(&d1, &d2, &d3); }},
        {"GetSpeedHeading", [&] { return msg.GetSpeedHeading(&d1, &d2); }},
        {"GetSatsUsedCount", [&] { return msg.GetSatsUsedCount(&w); }},
        {"GetDops", [&] { return msg.GetDops(&record); }},
        {"GetFixMode", [&] { return msg.GetFixMode(&i1, &i2); }},
        {"GetFigureOfMerit", [&] { return msg.GetFigureOfMerit(&d1); }},
        {"GetReceiverSeconds", [&] { return msg.GetReceiverSeconds(&dw); }},
        {"GetDatumId", [&] { return msg.GetDatumId(&w); }},
        {"GetUtcIono", [&] { return msg.GetUtcIono(&record); }},
        {"GetSatInfo", [&] { return msg.GetSatInfo(records); }},
        {"UpdateSatInView", [&] { return msg.UpdateSatInView(records); }},
        {"GetVisibilityList", [&] { return msg.GetVisibilityList(records); }},
        {"GetVisListPosition", [&] { return msg.GetVisListPosition(&d1, &d2, &d3); }},
        {"UpdateSatUsage", [&] { return msg.UpdateSatUsage(records); }},
        {"GetEphemeris", [&] { return msg.GetEphemeris(&record); }},
        {"GetAlmanac", [&] { return msg.GetAlmanac(&record); }},
        {"GetPrnControl", [&] { return msg.GetPrnControl(&record); }},
        {"GetEphemerisPrn", [&] { return msg.GetEphemerisPrn(&record); }},
        {"GetAlmanacPrn", [&] { return msg.GetAlmanacPrn(&record); }},
        {"GetAcqMasks", [&] { return msg.GetAcqMasks(&record); }},
        {"GetAcqData", [&] { return msg.GetAcqData(&record); }},
        {"GetSamplingTime",
         [&] { return msg.GetSamplingTime(&dw, records) || msg.GetSamplingTime(nullptr, records); }},
        {"GetTrackData", [&] { return msg.GetTrackData(records); }},
        {"GetSubframe", [&] { return msg.GetSubframe(&record); }},
        {"GetTimebase", [&] { return msg.GetTimebase(&record); }},
        {"GetProfilerData", [&] { return msg.GetProfilerData(&record, names, names); }},
        {"SetMemoryData", [&] { return msg.SetMemoryData(&record); }},
        {"SetMemoryRequest", [&] { return msg.SetMemoryRequest(&record); }},
        {"GetMemoryData", [&] { return msg.GetMemoryData(&record); }},
        {"ClearData", [&] { return msg.ClearData(); }},
        {"IsVersionKnown", [&] { return msg.IsVersionKnown(); }},
    };
    for (const auto& slot : slots)
    {
        SCOPED_TRACE(slot.name);
        EXPECT_FALSE(slot.call());
    }
    EXPECT_EQ(d1, 1.5);
    EXPECT_EQ(d2, 2.5);
    EXPECT_EQ(d3, 3.5);
    EXPECT_EQ(w, 77U);
    EXPECT_EQ(dw, 88U);
    EXPECT_EQ(i1, 5);
    EXPECT_EQ(i2, 6);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(time.year, 2024U);
    EXPECT_EQ(record.GetCount(), 0U);
    EXPECT_EQ(records.size(), 3U);
    EXPECT_EQ(names.size(), 1U);

    // The "nothing" slots leave the message as it was.
    msg.SetStatus(MsgStatus::Ok);
    // Ok and 9 differ from the defaults Unknown and 0, so a slot that reset the message would be
    // noticed.
    msg.SetMsgId(9);
    msg.UpdateId();
    msg.PublishToWindows();
    msg.LearnVersion();
    msg.ResetVersion();
    msg.AssumeLatestVersion();
    // In the base neither learning a version nor assuming the latest one makes the version known.
    EXPECT_FALSE(msg.IsVersionKnown());
    EXPECT_EQ(msg.GetStatus(), MsgStatus::Ok);
    EXPECT_EQ(msg.GetMsgId(), 9U);
    EXPECT_EQ(msg.GetRefCount(), 1);
}

} // namespace
