// The NMEA stream framer, sending, seen types, the type list and tag messages.
#include "protocols/nmea/NmeaProtocol.h"

#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaSentence.h"
#include "tests/nmea/NmeaTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

struct Collector
{
    std::vector<std::string> sentences;
    std::vector<MsgStatus> statuses;
    std::string written;
    bool writeResult = true;

    static void OnMessage(void* context, CMsgBase* message)
    {
        auto* self = static_cast<Collector*>(context);
        self->sentences.push_back(message->GetNmeaSentence());
        self->statuses.push_back(message->GetStatus());
    }
    static bool OnWrite(void* context, const std::uint8_t* bytes, unsigned length)
    {
        auto* self = static_cast<Collector*>(context);
        self->written.append(reinterpret_cast<const char*>(bytes), length);
        return self->writeResult;
    }
};

struct Rig
{
    CNmeaProtocol protocol;
    Collector out;
    Rig()
    {
        protocol.SetDeviceGuid(kLogPlayerDeviceKind); // no version requests in these tests
        protocol.SetMsgCallback(&Collector::OnMessage, &out);
        protocol.SetRawSendCallback(&Collector::OnWrite, &out);
    }
    void Feed(const std::string& bytes) { protocol.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size())); }
};

const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

// A message of another class with a chosen number of bytes ('$' and blanks).
class SizedMsg : public CMsgBase
{
public:
    explicit SizedMsg(unsigned size) : bytes_(size, ' ') { bytes_[0] = '$'; }
    bool CopyFrom(const CMsgBase*) override { return false; }
    bool CreateFromXml(CXmlNode*) override { return false; }
    bool CreateEmpty(const char*, const CMsgBase*) override { return false; }
    CMsgDialog* OpenDialog(IMsgOwner*, bool) override { return nullptr; }
    bool SetData(const std::uint8_t*, unsigned, bool) override { return false; }
    unsigned GetSize(bool) const override { return static_cast<unsigned>(bytes_.size()); }
    std::uint8_t* GetData(bool) override { return reinterpret_cast<std::uint8_t*>(bytes_.data()); }
    const std::uint8_t* GetWireFrame() override { return GetData(true); }
    bool WriteXml(std::string*) override { return false; }
    bool IsErrorReply() const override { return false; }
    std::string GetTraceText() const override { return {}; }
    bool SetNmeaSentence(const char*) override { return false; }
    std::string GetNmeaSentence() const override { return {}; }

private:
    std::string bytes_;
};

std::string WithChecksum(std::string body)
{
    AppendNmeaChecksum(body, body.size());
    return body.substr(0, body.size() - 2); // without CR LF
}

} // namespace

TEST(NmeaProtocol, FramesSentencesWhateverTheBlocks)
{
    const std::string stream = "garbage" + kGga + "\r\n" + kRmc + "\n\r$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
                               "$GPGGA,no checksum here\r\n" + kGga + "\r\n";
    Rig whole;
    whole.Feed(stream);
    ASSERT_EQ(whole.out.sentences.size(), 4u);
    EXPECT_EQ(whole.out.sentences[0], kGga);
    EXPECT_EQ(whole.out.sentences[1], kRmc);
    EXPECT_EQ(whole.out.statuses[0], MsgStatus::Ok);

    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}})
    {
        SCOPED_TRACE(size);
        Rig split;
        for (std::size_t pos = 0; pos < stream.size(); pos += size)
            split.Feed(stream.substr(pos, size));
        EXPECT_EQ(split.out.sentences, whole.out.sentences);
    }
    std::mt19937 random(7);
    Rig randomly;
    for (std::size_t pos = 0; pos < stream.size();)
    {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 40)(random);
        randomly.Feed(stream.substr(pos, n));
        pos += n;
    }
    EXPECT_EQ(randomly.out.sentences, whole.out.sentences);
}

TEST(NmeaProtocol, LengthLimits)
{
    struct Case
    {
        std::size_t total; // characters from "$" to the line end
        bool processed;
    };
    // A sentence is processed with 1 to 1021 characters; one of 1022 is dropped at its line end,
    // a longer one while it is collected. (Over 255 the message itself then refuses the text.)
    // A processed one is seen by the message, which reports it as too long; a dropped one leaves no
    // trace at all.
    for (const Case c : {Case{1020, true}, Case{1021, true}, Case{1022, false}, Case{1500, false}})
    {
        SCOPED_TRACE(c.total);
        nmeatest::QuietConsole lines;
        Rig s;
        int delivered = 0;
        s.protocol.SetMsgCallback([](void* ctx, CMsgBase*) { ++*static_cast<int*>(ctx); }, &delivered);
        std::string body = "$GPXYZ,";
        body.append(c.total - body.size() - 3, 'A');
        body += "*00";
        ASSERT_EQ(body.size(), c.total);
        s.Feed(body + "\r\n" + kGga + "\r\n");
        // Nothing reaches the callback for a too-long text except the GGA that follows.
        EXPECT_EQ(delivered, 1);
        EXPECT_EQ(lines.lines, c.processed ? std::vector<std::string>{"*** NMEA error: too long N/A message."}
                                           : std::vector<std::string>{});
    }
    Rig ok;
    ok.Feed(WithChecksum("$GPXYZ," + std::string(240, '1')) + "\r\n");
    ASSERT_EQ(ok.out.statuses.size(), 1u);
    EXPECT_EQ(ok.out.statuses[0], MsgStatus::NotSupported);
}

TEST(NmeaProtocol, SendsWithEchoAndRefusesOversize)
{
    Rig s;
    auto* msg = static_cast<CNmeaMsg*>(s.protocol.CreateMsgByName("PTRK", nullptr));
    ASSERT_NE(msg, nullptr);
    EXPECT_TRUE(s.protocol.SendMsg(msg, true));
    EXPECT_EQ(s.out.written, msg->GetNmeaSentence());
    EXPECT_EQ(s.out.written.substr(s.out.written.size() - 2), "\r\n");
    ASSERT_EQ(s.out.sentences.size(), 1u); // echoed
    EXPECT_EQ(msg->GetEchoFlag(), 1);
    EXPECT_FALSE(s.protocol.SendMsg(nullptr, false));
    s.out.writeResult = false;
    EXPECT_FALSE(s.protocol.SendMsg(msg, false));
    msg->Release();

    // The send buffer takes 1024 bytes; a longer message is refused before anything is written or echoed.
    for (const unsigned size : {1024u, 1025u})
    {
        SCOPED_TRACE(size);
        Rig r;
        SizedMsg big(size);
        const bool fits = size <= CNmeaProtocol::kSendBufferSize;
        EXPECT_EQ(r.protocol.SendMsg(&big, true), fits);
        EXPECT_EQ(r.out.written.size(), fits ? size : 0u);
        EXPECT_EQ(big.GetEchoFlag(), fits ? 1 : 0);
    }

    CNmeaProtocol bare;
    auto* other = bare.CreateMsgByName("GPGGA", nullptr);
    EXPECT_FALSE(bare.SendMsg(other, false)); // no raw-send callback
    other->Release();
}

TEST(NmeaProtocol, SeenTypesAndTypeList)
{
    Rig s;
    s.Feed(kGga + "\r\n" + WithChecksum("$PTRK,CFG_S,00,0") + "\r\n");
    EXPECT_TRUE(s.protocol.IsMsgTypeSeen(0));
    EXPECT_FALSE(s.protocol.IsMsgTypeSeen(4));
    EXPECT_FALSE(s.protocol.IsMsgTypeSeen(8)); // PTRK is never marked
    s.protocol.MarkMsgTypeSeen(36);            // ignored, not bit 4
    EXPECT_FALSE(s.protocol.IsMsgTypeSeen(4));
    s.protocol.ClearSeenMsgTypes();
    EXPECT_FALSE(s.protocol.IsMsgTypeSeen(0));

    MsgTypeList list;
    list.rows.push_back({"stale", "", 0});
    s.protocol.GetMsgTypeList(&list);
    EXPECT_EQ(list.protocolName, "NMEA");
    ASSERT_EQ(list.rows.size(), 10u);
    EXPECT_EQ(list.rows[7].description, "NMEA - GPGZDA (Time and Date)");
    EXPECT_EQ(list.rows[9].name, "UNKNOWN");
    EXPECT_EQ(list.rows[9].kind, 2);
    EXPECT_EQ(s.protocol.GetName(), "NMEA");
    EXPECT_EQ(s.protocol.GetVariant(), 2);
}

TEST(NmeaProtocol, ResetDropsAPartialSentence)
{
    Rig s;
    s.Feed(kGga.substr(0, 20));
    s.protocol.ResetParser();
    s.Feed(kGga.substr(20) + "\r\n");
    EXPECT_TRUE(s.out.sentences.empty());
}

TEST(NmeaProtocol, TagMessagesCannotBreakTheSentence)
{
    CNmeaMsg* tag = CNmeaProtocol::BuildTagMsg(3, "a,b*c$d\r\ne");
    ASSERT_NE(tag, nullptr);
    const std::string text = tag->GetNmeaSentence();
    EXPECT_EQ(text.rfind("$PTRK,TAG,a b c d  e,0003,", 0), 0u) << text;
    // date ddmmyy, time hhmmss, checksum, CR LF
    EXPECT_EQ(text.size(), std::string("$PTRK,TAG,a b c d  e,0003,ddmmyy,hhmmss*hh\r\n").size());
    EXPECT_EQ(ParseNmeaSentence(text.substr(0, text.size() - 2), nullptr), NmeaParseOther) << text;
    tag->Release();
}

// A configuration answer carries the version it teaches before anybody is handed it: listeners may
// keep the message and read it on other threads, so nothing writes it after delivery.
TEST(NmeaProtocol, VersionIsLearnedBeforeDelivery)
{
    NmeaLearnedTbpVariant().store(0);
    CNmeaProtocol protocol; // a receiver's protocol: it learns from answers
    std::vector<std::int32_t> seen;
    protocol.SetMsgCallback(
        [](void* context, CMsgBase* message)
        { static_cast<std::vector<std::int32_t>*>(context)->push_back(message->GetTbpVariant()); },
        &seen);
    const std::string answers = "$PTRK,CFG_R,09,V1,1,2,TBP_00.09,3,4,5,6*05\r\n" +
                                WithChecksum("$PTRK,CFG_R,09,V3,TBP_01.00,7,8") + "\r\n";
    protocol.Feed(reinterpret_cast<const std::uint8_t*>(answers.data()),
                  static_cast<unsigned>(answers.size()));
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2}));
    NmeaLearnedTbpVariant().store(0);
}
