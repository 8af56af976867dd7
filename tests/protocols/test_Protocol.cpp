// The protocol base: type names, version text and the version probing every NMEA and TBP feed runs.
#include "protocols/framework/Protocol.h"

#include "messages/CoreHooks.h"
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "../messages/StubMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// A message whose version knowledge the test controls.
class ProbeMsg : public StubMsg
{
public:
    bool known = false;
    int assumed = 0;
    int learned = 0;
    CFieldRecord built;
    void LearnVersion() override { ++learned; }
    bool IsVersionKnown() const override { return known; }
    void AssumeLatestVersion() override { ++assumed; }
    bool buildable = true;
    bool BuildFromParams(CFieldRecord* params) override
    {
        // The record is kept even when the build is then reported as failed, and SendMsg reads it
        // from here.
        built = *params;
        return buildable;
    }
};

class FakeProtocol : public CProtocol
{
public:
    explicit FakeProtocol(int type, int variant)
    {
        SetType(type);
        SetVariant(variant);
    }
    void InitFromPrototype(const CProtocol*) override {}
    // Only an instance made with new may be destroyed this way; the tests keep theirs on the stack
    // and never call it.
    void Destroy() override { delete this; }
    bool Feed(const std::uint8_t*, unsigned) override { return true; }
    const std::string& GetMsgNameById(std::uint16_t id) override
    {
        // The reference handed out points into the scratch string, so the next call on the same
        // thread overwrites the name.
        ScratchName() = "type " + std::to_string(id);
        return ScratchName();
    }
    CMsgBase* CreateMsgFromXml(CXmlNode*) override { return nullptr; }
    CMsgBase* CreateMsgByName(const char* name, const CMsgBase*) override
    {
        // Recorded before anything is built or sent, so a test can tell a request that was asked
        // for from one that went out.
        requestedNames.emplace_back(name);
        auto* msg = new ProbeMsg();
        msg->buildable = buildable;
        lastRequest = msg;
        return msg;
    }
    bool buildable = true;
    // The expectations here run inside every test that gets as far as sending, so each request is
    // checked for echo, status and its command fields.
    bool SendMsg(CMsgBase* message, bool echo) override
    {
        ++sent;
        EXPECT_TRUE(echo);
        EXPECT_EQ(message->GetStatus(), MsgStatus::SentMessage);
        // The cast holds because CreateMsgByName makes nothing but ProbeMsg objects.
        const auto& rec = static_cast<ProbeMsg*>(message)->built;
        auto r = rec;
        EXPECT_EQ(r.GetField(FieldId::CommandClass)->AsInt(), 100);
        EXPECT_EQ(r.GetField(FieldId::Command)->AsInt(), 302);
        EXPECT_EQ(r.GetField(FieldId::Subsection)->GetType(), FV_WORD);
        return true;
    }
    void GetMsgTypeList(MsgTypeList*) override {}
    bool IsMsgTypeSeen(int) override { return false; }
    void ClearSeenMsgTypes() override {}
    void MarkMsgTypeSeen(int) override {}

    int sent = 0;
    std::vector<std::string> requestedNames;
    ProbeMsg* lastRequest = nullptr;
};

class CountingPrinter : public hooks::ILinePrinter
{
public:
    // The view is copied into a string, as the caller's text may be gone when the test compares
    // the lines.
    void PrintLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

struct PrinterScope
{
    CountingPrinter printer;
    PrinterScope() { hooks::SetLinePrinter(&printer); }
    // The hook is global and points at this object's member, so it must be cleared before the
    // printer goes. It is set to null, not to an earlier printer, so scopes must not be nested.
    ~PrinterScope() { hooks::SetLinePrinter(nullptr); }
};

} // namespace

TEST(Protocol, TypeNamesAndVersionText)
{
    EXPECT_STREQ(CProtocol::GetTypeName(0), "NMEA");
    EXPECT_STREQ(CProtocol::GetTypeName(3), "AGPS3GPP2");
    EXPECT_STREQ(CProtocol::GetTypeName(4), "");
    // Numbers outside the table give an empty string and not a null pointer.
    EXPECT_STREQ(CProtocol::GetTypeName(-1), "");
    EXPECT_EQ(CProtocol::GetTypeByName("agps3gpp"), 2);
    EXPECT_EQ(CProtocol::GetTypeByName("TBPX"), -1);

    FakeProtocol p(PROTOCOL_NMEA, 0);
    EXPECT_EQ(p.GetVersionText(), "Protocol version is not set.");
    p.SetVariant(1);
    EXPECT_EQ(p.GetVersionText(), "Protocol version 0.9");
    p.SetVariant(2);
    EXPECT_EQ(p.GetVersionText(), "Protocol version 1.0");
    p.SetVariant(0); // leaves the version
    EXPECT_EQ(p.GetVersionText(), "Protocol version 1.0");
    EXPECT_EQ(p.GetVariant(), 0);
}

// The message never learns its version, so the calls run through the whole schedule: requests at
// the 50th and 100th, then none up to the 300th.
TEST(Protocol, UnansweredReceiverGetsTwoRequests)
{
    PrinterScope scope;
    FakeProtocol p(PROTOCOL_NMEA, 2);
    ProbeMsg msg;
    std::vector<int> at;
    for (int i = 1; i <= 300; ++i)
    {
        const int before = p.sent;
        p.ProbeVersion(&msg);
        if (p.sent != before)
            at.push_back(i);
    }
    EXPECT_EQ(at, (std::vector<int>{50, 100}));
    EXPECT_EQ(p.requestedNames, (std::vector<std::string>{"PTRK", "PTRK"}));
    EXPECT_EQ(scope.printer.lines, (std::vector<std::string>{"Send version request.", "Send version request."}));
    // Learning is tried on every call, also after the last request.
    EXPECT_EQ(msg.learned, 300);
}

TEST(Protocol, AnswerBeforeTheFiftiethStopsProbing)
{
    PrinterScope scope;
    FakeProtocol p(PROTOCOL_TBP, 2);
    ProbeMsg msg;
    for (int i = 0; i < 49; ++i)
        p.ProbeVersion(&msg);
    // Call 50 would send the first request, but finds the version known.
    msg.known = true;
    p.ProbeVersion(&msg);
    msg.known = false; // even if later messages forget it, probing has ended for good
    for (int i = 0; i < 200; ++i)
        p.ProbeVersion(&msg);
    EXPECT_EQ(p.sent, 0);
    EXPECT_TRUE(scope.printer.lines.empty());
}

TEST(Protocol, LogPlayerNeverAsksAndAssumesLatest)
{
    FakeProtocol p(PROTOCOL_NMEA, 2);
    p.SetDeviceGuid(kLogPlayerDeviceKind);
    ProbeMsg msg;
    // 120 calls pass both points, 50 and 100, at which another device would be asked.
    for (int i = 0; i < 120; ++i)
        p.ProbeVersion(&msg);
    EXPECT_EQ(p.sent, 0);
    EXPECT_EQ(msg.assumed, 120);
    EXPECT_EQ(msg.learned, 0);
    // No expectation follows; the call only has to return.
    p.ProbeVersion(nullptr); // nothing happens
}

TEST(Protocol, RequestNameFollowsTypeAndVariant)
{
    struct Case
    {
        int type;
        int variant;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {PROTOCOL_TBP, 1, {"TBPMSG_DATA_APP_PROF_COMMAND"}},
        {PROTOCOL_TBP, 2, {"TBPMSG_DATA_APP_PROF_COMMAND"}},
        {PROTOCOL_TBP, 0, {}},
        {PROTOCOL_AGPS3GPP, 1, {}},
        {PROTOCOL_AGPS3GPP2, 1, {}},
        {PROTOCOL_NMEA, 2, {"PTRK"}},
    };
    for (const auto& c : cases)
    {
        // Type and variant are packed into one number for the trace: type 3 with variant 1 shows
        // as 31.
        SCOPED_TRACE(c.type * 10 + c.variant);
        FakeProtocol p(c.type, c.variant);
        // Called directly, so the request goes out without the 50 probes.
        p.SendVersionRequest();
        EXPECT_EQ(p.requestedNames, c.names);
        EXPECT_EQ(p.sent, static_cast<int>(c.names.size()));
    }
}

TEST(Protocol, UnbuildableRequestIsNotSent)
{
    FakeProtocol p(PROTOCOL_TBP, 2);
    p.buildable = false;
    // The message is created, BuildFromParams returns false, and SendMsg must not be reached.
    p.SendVersionRequest();
    EXPECT_EQ(p.requestedNames.size(), 1u);
    EXPECT_EQ(p.sent, 0);
}

TEST(Protocol, MessageNamesAreAnsweredPerThread)
{
    FakeProtocol p(PROTOCOL_TBP, 2);
    // Each thread writes only its own slot, and the slots are read after both joins, so no lock is
    // needed.
    std::string seen[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&p, &seen, t] {
            for (int i = 0; i < 2000; ++i)
            {
                // Held as a reference on purpose: a copy would narrow the time in which the other
                // thread's name could show through. With one shared buffer, thread 0 could read
                // "type 1" here.
                const std::string& name = p.GetMsgNameById(static_cast<std::uint16_t>(t));
                if (name != "type " + std::to_string(t))
                    seen[t] = name;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(seen[0].empty()) << seen[0];
    EXPECT_TRUE(seen[1].empty()) << seen[1];
}
