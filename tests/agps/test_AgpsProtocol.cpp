// Tests of the AGPS protocol objects and the wrapper's mailbox and raw sending.
#include "protocols/agps/AgpsProtocol.h"
#include "protocols/agps/AgpsWrap.h"
#include "tests/agps/AgpsTestUtil.h"
#include "tests/messages/StubMsg.h"

#include <gtest/gtest.h>

#include <chrono>

using agpstest::Bytes;
using agpstest::Received;

namespace
{

// The device side of a protocol: every raw-send call, and whether it accepts the next ones.
struct Device
{
    std::vector<Bytes> writes;
    // Compared with the total of accepted calls, not counted down. The default lies far above the
    // 5000 writes of the largest send tested here, so a device refuses nothing unless a test
    // lowers it.
    std::size_t acceptCount = 1000000;
};

bool DeviceWrite(void* context, const std::uint8_t* bytes, unsigned length)
{
    auto* device = static_cast<Device*>(context);
    // A refused call leaves no entry, so writes holds accepted calls only. With acceptCount 1 the
    // first call finds size 0 and is stored; the next finds size 1 and is refused.
    if (device->writes.size() >= device->acceptCount)
        return false;
    device->writes.emplace_back(bytes, bytes + length);
    return true;
}

// An "AGPS-3GPP TX" message of the protocol with the bytes to send.
CMsgBase* TxMessage(CProtocol& protocol, const Bytes& bytes, std::uint16_t pauseMs = 0,
                    std::uint32_t count = ~0u)
{
    // The caller owns the returned message and has to call Release on it.
    CMsgBase* message = protocol.CreateMsgByName("AGPS-3GPP TX", nullptr);
    if (message == nullptr)
        return nullptr;
    agps::AgpsWrapPacket packet;
    // An EXPECT, because the ASSERT macros return without a value and so don't compile in a
    // function that returns a pointer.
    EXPECT_TRUE(agps::MakeSendPacket(bytes, pauseMs, packet));
    // ~0u keeps the count that MakeSendPacket wrote. Another value goes into bytes 5004 to 5007,
    // low byte first: 5001 is 0x1389 and becomes 89 13 00 00.
    if (count != ~0u)
    {
        // A count field that says something else than the bytes given.
        for (int i = 0; i < 4; ++i)
            packet[5004 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
    }
    EXPECT_TRUE(message->SetData(packet.data(), 5010, true));
    return message;
}

// A message of another class whose payload has a chosen size.
class SizedMsg : public StubMsg
{
public:
    // The size must be at least 1, since the body writes the first byte.
    explicit SizedMsg(std::size_t size) : bytes_(size, 0)
    {
        bytes_[0] = 91; // a send packet whose count is 0
    }
    // The flag is ignored here and in GetData, so the size and the bytes agree whichever way the
    // protocol asks for them.
    unsigned GetSize(bool) const override { return static_cast<unsigned>(bytes_.size()); }
    std::uint8_t* GetData(bool) override { return bytes_.data(); }

private:
    Bytes bytes_;
};

} // namespace

TEST(AgpsProtocol, NamesTypesAndTheTypeList)
{
    CAgps3gppProtocol p3;
    CAgps3gpp2Protocol p2;
    EXPECT_EQ(p3.GetName(), "AGPS3GPP");
    EXPECT_EQ(p3.GetKeyName(), "AGPS3GPP");
    EXPECT_EQ(p3.GetDescription(), "AGPS 3GPP Protocol");
    EXPECT_EQ(p3.GetType(), 2);
    EXPECT_EQ(p3.GetVariant(), 1);
    EXPECT_EQ(p2.GetName(), "AGPS3GPP2");
    EXPECT_EQ(p2.GetDescription(), "AGPS 3GPP2 Protocol");
    EXPECT_EQ(p2.GetType(), 3);

    MsgTypeList list;
    p2.GetMsgTypeList(&list);
    EXPECT_EQ(list.protocolName, "AGPS3GPP2");
    // With 15 rows, index 12 is the third from the end and back() is index 14.
    ASSERT_EQ(list.rows.size(), 15u);
    EXPECT_EQ(list.rows.front().name, "msg_AssistanceEphemeris");
    EXPECT_EQ(list.rows[12].name, "AGPS-3GPP RX");
    EXPECT_EQ(list.rows[12].kind, 0);
    EXPECT_EQ(list.rows.back().description, "AGPS - UNKNOWN (Custom/Unknown Message)");
    EXPECT_EQ(list.rows.back().kind, 2);

    EXPECT_EQ(p3.CreateMsgFromXml(nullptr), nullptr);
    // Marking has no effect that can be read back: the same type still counts as not seen.
    p3.MarkMsgTypeSeen(1);
    EXPECT_FALSE(p3.IsMsgTypeSeen(1));
    EXPECT_TRUE(p3.GetMsgNameById(0x81).empty());
    EXPECT_EQ(p3.CreateMsgByName("msg_AssistanceAcquisition", nullptr), nullptr);
    CMsgBase* made = p2.CreateMsgByName("msg_ok", nullptr);
    ASSERT_NE(made, nullptr);
    // The message carries the type of the protocol that made it, here the 3 that p2 reports.
    EXPECT_EQ(made->GetProtocolType(), 3);
    made->Release();
}

TEST(AgpsProtocol, SendWritesTheRawBytesOneByOne)
{
    CAgps3gppProtocol protocol;
    Device device;
    std::vector<Received> echoed;
    protocol.SetRawSendCallback(&DeviceWrite, &device);
    protocol.SetMsgCallback(&agpstest::Collect, &echoed);
    CMsgBase* message = TxMessage(protocol, {0x41, 0x42, 0x43});
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(protocol.SendMsg(message, true));
    // Three payload bytes give three calls of length one, in payload order, not one call with
    // three bytes.
    EXPECT_EQ(device.writes, (std::vector<Bytes>{{0x41}, {0x42}, {0x43}}));
    ASSERT_EQ(echoed.size(), 1u);
    EXPECT_EQ(echoed[0].name, "AGPS-3GPP TX");
    EXPECT_EQ(echoed[0].echo, 1);
    message->Release();
}

TEST(AgpsProtocol, SendCountEdges)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::uint32_t count;
        bool result;
        std::vector<Bytes> writes;
        // The number of lines printed during the send. It tells the two refusals apart: a count of
        // 0 fails silently, a count of 5001 fails with one line.
        std::size_t lines;
    };
    // The 5000 case gives no bytes but claims the whole data area, so what goes out is 5000 zeros,
    // each in its own call. It is the largest count accepted; 5001 is the first one refused.
    const Case cases[] = {
        {"count 1 sends its byte", {0x41}, ~0u, true, {{0x41}}, 0},
        {"count 1 of a zero byte", {0x00}, ~0u, true, {{0x00}}, 0},
        {"count 0 writes nothing", {}, ~0u, false, {}, 0},
        {"count above the data area", {0x41}, 5001, false, {}, 1},
        {"count at the data area", {}, 5000, true, std::vector<Bytes>(5000, Bytes{0x00}), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that a line printed by one case isn't counted in the next.
        agpstest::LineCapture lines;
        CAgps3gppProtocol protocol;
        Device device;
        protocol.SetRawSendCallback(&DeviceWrite, &device);
        CMsgBase* message = TxMessage(protocol, c.bytes, 0, c.count);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(protocol.SendMsg(message, false), c.result);
        EXPECT_EQ(device.writes, c.writes);
        EXPECT_EQ(lines.Lines().size(), c.lines);
        message->Release();
    }
}

TEST(AgpsProtocol, SendFailsWhenNothingGoesOut)
{
    CAgps3gppProtocol protocol;
    Device device;
    CMsgBase* tx = TxMessage(protocol, {1, 2, 3});
    ASSERT_NE(tx, nullptr);
    // No raw-send callback.
    EXPECT_FALSE(protocol.SendMsg(tx, false));
    EXPECT_FALSE(protocol.SendMsg(nullptr, false));
    protocol.SetRawSendCallback(&DeviceWrite, &device);

    // The device refuses the second byte: the third is not tried.
    device.acceptCount = 1;
    EXPECT_FALSE(protocol.SendMsg(tx, false));
    EXPECT_EQ(device.writes.size(), 1u);
    tx->Release();

    // Only "AGPS-3GPP TX" carries bytes.
    device = Device{};
    // The reset above assigned to the same object, so the registered context pointer still holds,
    // and acceptCount is back at its default. The failure therefore comes from the message and not
    // from the device.
    CMsgBase* ok = protocol.CreateMsgByName("msg_Ok", nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(protocol.SendMsg(ok, false));
    EXPECT_TRUE(device.writes.empty());
    ok->Release();

    // Payloads up to 10000 bytes are taken (echoed before the send, which then fails on the count
    // of 0), above are refused before anything happens.
    int echoes = 0;
    // A lambda without captures converts to the plain function pointer the callback needs; the
    // counter travels through the context.
    protocol.SetMsgCallback([](void* context, CMsgBase*) { ++*static_cast<int*>(context); }, &echoes);
    SizedMsg atLimit(10000);
    SizedMsg aboveLimit(10001);
    agpstest::LineCapture lines;
    EXPECT_FALSE(protocol.SendMsg(&atLimit, true));
    // Both sends return false, so only the echo count shows which one got past the size check.
    EXPECT_EQ(echoes, 1);
    EXPECT_FALSE(protocol.SendMsg(&aboveLimit, true));
    EXPECT_EQ(echoes, 1);
    EXPECT_TRUE(device.writes.empty());
}

TEST(AgpsProtocol, PauseBeforeEachByte)
{
    CAgps3gppProtocol protocol;
    Device device;
    protocol.SetRawSendCallback(&DeviceWrite, &device);
    CMsgBase* message = TxMessage(protocol, {1, 2, 3}, 5);
    ASSERT_NE(message, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(protocol.SendMsg(message, false));
    // Three bytes with 5 ms before each make at least 15 ms. There is no upper bound, because a
    // sleep may last longer than asked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    EXPECT_EQ(device.writes.size(), 3u);
    message->Release();
}

TEST(AgpsWrap, MailboxKeepsTheLatestPacketAndNotesTheLoss)
{
    agpstest::LineCapture lines;
    AGPSWrap wrap;
    EXPECT_EQ(wrap.GetState(), AGPSWrap::kMailboxEmpty);
    agps::AgpsWrapPacket first;
    agps::AgpsWrapPacket second;
    agps::MakeTextPacket("first", first);
    agps::MakeTextPacket("second", second);
    EXPECT_TRUE(wrap.PutPacket(first));
    EXPECT_TRUE(lines.Lines().empty());
    // Overwriting an unread packet still succeeds; the loss shows only in the printed line.
    EXPECT_TRUE(wrap.PutPacket(second));
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{"AGPSWrap: possible loss of packet (failed/unread)"});
    EXPECT_EQ(wrap.GetState(), AGPSWrap::kMailboxUnread);
    EXPECT_EQ(wrap.GetPacketId(), agps::kPacketText);

    // A null buffer with a size other than 0 is refused and the packet stays unread, so the read
    // below can still fetch it.
    EXPECT_FALSE(wrap.ReadPacket(nullptr, 5));
    EXPECT_EQ(wrap.GetState(), AGPSWrap::kMailboxUnread);
    agps::AgpsWrapPacket out{};
    EXPECT_TRUE(wrap.ReadPacket(out.data(), out.size()));
    EXPECT_EQ(agps::PacketText(out), "second");
    EXPECT_EQ(wrap.GetState(), AGPSWrap::kMailboxEmpty);

    EXPECT_TRUE(wrap.PutPacket(first));
    EXPECT_TRUE(wrap.ReadPacket(nullptr, 0)); // thrown away
    EXPECT_EQ(wrap.GetState(), AGPSWrap::kMailboxEmpty);
    // Still the one line from before: a put after a read finds the mailbox empty and loses
    // nothing.
    EXPECT_EQ(lines.Lines().size(), 1u);
}

TEST(AgpsWrap, PacketHelpersStayInsideTheirData)
{
    const Bytes tooShort = {131};
    EXPECT_EQ(agps::PacketType(tooShort), 0);
    EXPECT_TRUE(agps::PacketText(tooShort).empty());
    agps::AgpsWrapPacket packet;
    // One byte more than the 5000 of the data area.
    EXPECT_FALSE(agps::MakeSendPacket(Bytes(5001, 1), 0, packet));
    const std::string longText(6000, 'x');
    agps::MakeTextPacket(longText, packet);
    EXPECT_EQ(agps::PacketText(packet).size(), agps::kTextCapacity - 1);
}

TEST(AgpsProtocol, CreateMsgFromPacketPutsTheTypeWordBeforeTheData)
{
    CAgps3gpp2Protocol protocol;
    const Bytes data = {0x01, 0x00};
    CMsgBase* message = protocol.CreateMsgFromPacket(0x5A, data);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetName(), "msg_ControlComParams");
    EXPECT_EQ(message->GetProtocolType(), 3);
    EXPECT_EQ(message->GetStatus(), MsgStatus::Ok);
    // The type word goes low byte first, so 0x5A becomes 5A 00 ahead of the two data bytes. The
    // range is valid only if both GetData calls return the same pointer.
    EXPECT_EQ(Bytes(message->GetData(true), message->GetData(true) + message->GetSize(true)),
              (Bytes{0x5A, 0x00, 0x01, 0x00}));
    message->Release();

    CMsgBase* reboot = protocol.CreateMsgFromPacket(0x59, {});
    ASSERT_NE(reboot, nullptr);
    // Without data only the two bytes of the type word remain.
    EXPECT_EQ(reboot->GetSize(true), 2u);
    reboot->Release();

    // This type takes exactly two data bytes: one is refused here, three below.
    EXPECT_EQ(protocol.CreateMsgFromPacket(0x5A, Bytes{0x01}), nullptr) << "short data";
    EXPECT_EQ(protocol.CreateMsgFromPacket(0x5A, Bytes{1, 2, 3}), nullptr) << "long data";
    EXPECT_EQ(protocol.CreateMsgFromPacket(0x77, Bytes{1, 2}), nullptr) << "no row";
}

namespace
{

class FakeLine : public IAgpsLinePort
{
public:
    std::uint32_t GetBaudRate() override { return baud; }
    bool SetBaudRate(int value) override
    {
        // Counts every call, so a test can tell a refused rate from one that was set again to the
        // same value.
        ++sets;
        // Takes any value, so a refusal of an out-of-range rate has to come from the protocol.
        baud = static_cast<std::uint32_t>(value);
        return true;
    }
    std::uint32_t baud = 0;
    int sets = 0;
};

} // namespace

// The baud-rate change reaches only the protocol's own line, and only for a rate in range on a line
// whose rate is known.
TEST(AgpsProtocol, SetAgpsBaudRateChangesItsOwnLine)
{
    CAgps3gppProtocol first;
    CAgps3gppProtocol second;
    EXPECT_EQ(first.SetAgpsBaudRate(9600), 0u) << "no line";
    FakeLine firstLine;
    FakeLine secondLine;
    firstLine.baud = 4800;
    secondLine.baud = 4800;
    first.SetLinePort(&firstLine);
    second.SetLinePort(&secondLine);

    // The result is the rate before the change, not the new one.
    EXPECT_EQ(first.SetAgpsBaudRate(115200), 4800u);
    EXPECT_EQ(firstLine.baud, 115200u);
    EXPECT_EQ(secondLine.baud, 4800u);
    for (int refused : {0, -9600, 256001})
        EXPECT_EQ(first.SetAgpsBaudRate(refused), 115200u);
    EXPECT_EQ(first.SetAgpsBaudRate(256000), 115200u);
    EXPECT_EQ(firstLine.baud, 256000u);
    // Only 115200 and 256000 reached the port; the three refused rates returned the current rate
    // without calling it.
    EXPECT_EQ(firstLine.sets, 2);

    FakeLine closed; // rate 0: no device open
    second.SetLinePort(&closed);
    EXPECT_EQ(second.SetAgpsBaudRate(9600), 0u);
    EXPECT_EQ(closed.sets, 0);
}
