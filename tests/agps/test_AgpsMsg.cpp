// Tests of the AGPS messages: type table, templates, packets, sizes and the 0x84 position getters.
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgDesc.h"
#include "protocols/agps/AgpsMsg.h"
#include "protocols/agps/AgpsWrap.h"
#include "tests/agps/AgpsTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using agpstest::Bytes;

namespace
{

// Owns one reference of a message and releases it at scope end.
template <typename T> struct Held
{
    // Construction supplies the one reference that the destructor gives back. A Held must not be
    // copied, since both copies would release the same reference.
    T* msg = new T();
    ~Held() { msg->Release(); }
    T* operator->() const { return msg; }
};

// A 22-byte "msg_MeasurementLocation" payload.
Bytes MeasurementLocation(std::uint16_t fixMode, double latitude, double longitude, std::int16_t altitude)
{
    // Zero filling also sets the high byte of the type word, p[1]. The fields follow without gaps:
    // fixMode at 2, latitude at 4, longitude at 12 and altitude at 20.
    Bytes p(22, 0);
    p[0] = 0x84;
    p[2] = static_cast<std::uint8_t>(fixMode & 0xFF);
    p[3] = static_cast<std::uint8_t>(fixMode >> 8);
    // The doubles go in with the byte order of the host, while the 16-bit fields are written low
    // byte first by hand. memcpy is needed because offset 4 is not sure to be aligned for a
    // double.
    std::memcpy(p.data() + 4, &latitude, 8);
    std::memcpy(p.data() + 12, &longitude, 8);
    // The unsigned copy gives the two's complement pattern to split into bytes: -150 is 0xFF6A and
    // is stored as 0x6A 0xFF.
    const auto alt = static_cast<std::uint16_t>(altitude);
    p[20] = static_cast<std::uint8_t>(alt & 0xFF);
    p[21] = static_cast<std::uint8_t>(alt >> 8);
    return p;
}

} // namespace

// Before any payload is set, both forms of size and data, with and without the type word, must
// answer as empty. In particular the data part must not come out as a size of 0 less 2 or a
// pointer two bytes past null.
TEST(AgpsMsg, FreshMessageHasNoPayload)
{
    Held<CAgps3gppMsg> m;
    EXPECT_EQ(m->GetName(), "UNKNOWN_MSG");
    EXPECT_EQ(*m->GetProtocolName(), "AGPS3GPP");
    EXPECT_EQ(m->GetProtocolType(), 2);
    EXPECT_EQ(m->GetStatus(), MsgStatus::Unknown);
    // No payload: sizes 0 and no data, the data part included.
    EXPECT_EQ(m->GetSize(true), 0u);
    EXPECT_EQ(m->GetSize(false), 0u);
    EXPECT_EQ(m->GetData(true), nullptr);
    EXPECT_EQ(m->GetData(false), nullptr);
    EXPECT_EQ(m->GetWireFrame(), nullptr);

    Held<CAgps3gpp2Msg> m2;
    EXPECT_EQ(*m2->GetProtocolName(), "AGPS3GPP2");
    EXPECT_EQ(m2->GetProtocolType(), 3);
}

TEST(AgpsMsg, CreateEmptyByNameInAnyCase)
{
    Held<CAgps3gppMsg> m;
    // The lookup ignores case, but the message then reports the spelling of the table and not the
    // one passed in.
    ASSERT_TRUE(m->CreateEmpty("MSG_ok", nullptr));
    EXPECT_EQ(m->GetStatus(), MsgStatus::Template);
    EXPECT_EQ(m->GetMsgId(), 0x81);
    EXPECT_EQ(m->GetName(), "msg_Ok");
    ASSERT_EQ(m->GetSize(true), 4u);
    // A template starts as its type word, low byte first, with the data zeroed.
    EXPECT_EQ(Bytes(m->GetData(true), m->GetData(true) + 4), (Bytes{0x81, 0x00, 0x00, 0x00}));

    // The cast gives all entries the type const char*; a bare nullptr has a type of its own and
    // the list would not deduce.
    for (const char* name :
         {"CUSTOM", "UNKNOWN_MSG", "msg_ControlReset", "", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(name != nullptr ? name : "null");
        Held<CAgps3gppMsg> other;
        EXPECT_FALSE(other->CreateEmpty(name, nullptr));
        EXPECT_EQ(other->GetMsgId(), 0);
        EXPECT_EQ(other->GetName(), "UNKNOWN_MSG");
        // A failed creation is told apart from a message never used: the status moves from Unknown
        // to NotSupported, while the ID and name stay those of a fresh message.
        EXPECT_EQ(other->GetStatus(), MsgStatus::NotSupported);
    }
}

TEST(AgpsMsg, CreateEmptyFromASourceOfTheSameProtocolCopiesIt)
{
    Held<CAgps3gppMsg> source;
    const Bytes payload = MeasurementLocation(1, 1.0, 2.0, 3);
    ASSERT_TRUE(source->SetPacket(payload.data(), payload.size()));
    Held<CAgps3gppMsg> copy;
    // The source wins over the name: "msg_Ok" is passed, yet the result is a copy of the location
    // message. The copy counts as a template although its source was a received packet.
    ASSERT_TRUE(copy->CreateEmpty("msg_Ok", source.msg));
    EXPECT_EQ(copy->GetStatus(), MsgStatus::Template);
    EXPECT_EQ(copy->GetName(), "msg_MeasurementLocation");
    EXPECT_EQ(Bytes(copy->GetData(true), copy->GetData(true) + copy->GetSize(true)), payload);

    // A 3GPP2 source is another protocol: the name decides.
    Held<CAgps3gpp2Msg> foreign;
    // CopyFrom refuses the foreign protocol outright, even though the payload bytes are the same
    // as above.
    ASSERT_TRUE(foreign->SetPacket(payload.data(), payload.size()));
    EXPECT_FALSE(copy->CopyFrom(foreign.msg));
    Held<CAgps3gppMsg> byName;
    ASSERT_TRUE(byName->CreateEmpty("msg_ControlSleep", foreign.msg));
    EXPECT_EQ(byName->GetName(), "msg_ControlSleep");
}

// Having a name in the table is not enough to be supported: 0x5E is named but shares its status
// with 0x77, which has no row.
TEST(AgpsMsg, SetPacketStatusByTable)
{
    struct Case
    {
        std::uint16_t type;
        MsgStatus status;
        const char* name;
    };
    const Case cases[] = {
        {0x81, MsgStatus::Ok, "msg_Ok"},
        {0x84, MsgStatus::Ok, "msg_MeasurementLocation"},
        {0x5E, MsgStatus::NotSupported, "msg_ControlFirmwareDownload"},
        {0x77, MsgStatus::NotSupported, "UNKNOWN_MSG"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Held<CAgps3gppMsg> m;
        // Four bytes are too few for a 0x84 message, yet its status is Ok. SetPacket goes by the
        // type word and does not hold the length against the table, unlike SetRawBytes.
        const Bytes payload = {static_cast<std::uint8_t>(c.type), 0, 0, 0};
        ASSERT_TRUE(m->SetPacket(payload.data(), payload.size()));
        EXPECT_EQ(m->GetStatus(), c.status);
        EXPECT_EQ(m->GetName(), c.name);
        EXPECT_EQ(CAgpsMsg::IsUnknownType(c.type), c.status != MsgStatus::Ok);
    }
    Held<CAgps3gppMsg> m;
    const std::uint8_t one = 0x81;
    EXPECT_FALSE(m->SetPacket(nullptr, 4));
    // One byte cannot hold the 16-bit type word, so there is nothing to look up.
    EXPECT_FALSE(m->SetPacket(&one, 1));
    EXPECT_EQ(CAgpsMsg::GetTypeSize(0x83), 5254u);
    EXPECT_EQ(CAgpsMsg::GetTypeSize(0x77), 0u);
}

// The last argument of SetData tells whether the bytes include the type word. The length must then
// match exactly: 4 with it and 2 without it for this message.
TEST(AgpsMsg, SetDataOnlyOnTemplatesOfTheRightSize)
{
    Held<CAgps3gppMsg> sleep;
    ASSERT_TRUE(sleep->CreateEmpty("msg_ControlSleep", nullptr));
    const std::uint8_t whole[4] = {0x5F, 0x00, 0x12, 0x34};
    const std::uint8_t part[2] = {0xAB, 0xCD};
    EXPECT_FALSE(sleep->SetData(whole, 3, true));
    EXPECT_FALSE(sleep->SetData(whole, 2, true));
    // part has only 2 bytes while 4 are announced, so the length must be refused before anything
    // is copied.
    EXPECT_FALSE(sleep->SetData(part, 4, false));
    EXPECT_TRUE(sleep->SetData(whole, 4, true));
    // Only the data behind the type word is replaced: 0x12 0x34 from the call before gives way to
    // 0xAB 0xCD, and 0x5F 0x00 stays.
    EXPECT_TRUE(sleep->SetData(part, 2, false));
    EXPECT_EQ(Bytes(sleep->GetData(true), sleep->GetData(true) + 4), (Bytes{0x5F, 0x00, 0xAB, 0xCD}));

    // A received message is not a template.
    Held<CAgps3gppMsg> received;
    const Bytes payload = {0x5F, 0, 0, 0};
    ASSERT_TRUE(received->SetPacket(payload.data(), payload.size()));
    EXPECT_FALSE(received->SetData(whole, 4, true));
}

TEST(AgpsMsg, MeasurementLocationGetters)
{
    Held<CAgps3gppMsg> m;
    const Bytes payload = MeasurementLocation(1, 48.1173, -11.5167, -150);
    ASSERT_TRUE(m->SetPacket(payload.data(), payload.size()));
    double lat = 0, lon = 0;
    ASSERT_TRUE(m->GetLatLon(&lat, &lon));
    EXPECT_DOUBLE_EQ(lat, 48.1173);
    EXPECT_DOUBLE_EQ(lon, -11.5167);
    CFieldRecord record;
    ASSERT_TRUE(m->GetAltitude(&record));
    // The payload holds altitude in hundredths: -150 / 100 = -1.5.
    EXPECT_DOUBLE_EQ(record.GetField(FieldId::FixAltitudeEllipsoid)->AsDouble(), -1.5);
    EXPECT_EQ(m->GetSize(false), 20u);
    // The data part is no separate copy but the same buffer two bytes on, so its size is 22 - 2 =
    // 20.
    EXPECT_EQ(m->GetData(false), m->GetData(true) + 2);

    struct Case
    {
        std::uint16_t fixMode;
        int dimension;
    };
    // The dimension comes from the fixMode word: 0 gives 2, 1 gives 3 and the value 2 gives 0. The
    // mode output is 1 in all three cases, so it does not repeat the word from the payload.
    for (const Case& c : {Case{0, 2}, Case{1, 3}, Case{2, 0}})
    {
        SCOPED_TRACE(c.fixMode);
        Held<CAgps3gppMsg> f;
        const Bytes p = MeasurementLocation(c.fixMode, 0, 0, 0);
        ASSERT_TRUE(f->SetPacket(p.data(), p.size()));
        int mode = -1, dimension = -1;
        ASSERT_TRUE(f->GetFixMode(&mode, &dimension));
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(dimension, c.dimension);
    }

    // Other types, and a 0x84 payload too short for its fields, answer nothing and leave the outputs.
    const Bytes ok = {0x81, 0, 0, 0};
    // Twelve bytes hold fixMode and the whole latitude but no longitude. The getters must refuse
    // all the same, and GetLatLon must not store the latitude before it finds the rest missing.
    const Bytes shortLocation(payload.begin(), payload.begin() + 12);
    for (const Bytes& p : {ok, shortLocation})
    {
        Held<CAgps3gppMsg> other;
        ASSERT_TRUE(other->SetPacket(p.data(), p.size()));
        // Start values that no getter would produce from these payloads, so an output written in
        // spite of the failure shows.
        double a = 7.0, b = 8.0;
        EXPECT_FALSE(other->GetLatLon(&a, &b));
        EXPECT_EQ(a, 7.0);
        EXPECT_EQ(b, 8.0);
        CFieldRecord r;
        EXPECT_FALSE(other->GetAltitude(&r));
        int mode = -1, dimension = -1;
        EXPECT_FALSE(other->GetFixMode(&mode, &dimension));
        EXPECT_EQ(mode, -1);
    }
}

TEST(AgpsMsg, NoXmlNoTraceAndADescriptionOfItsBytes)
{
    Held<CAgps3gppMsg> m;
    ASSERT_TRUE(m->CreateEmpty("msg_Ok", nullptr));
    // Old text goes in to show that a failed WriteXml still clears its output.
    std::string xml = "old";
    EXPECT_FALSE(m->WriteXml(&xml));
    EXPECT_TRUE(xml.empty());
    EXPECT_FALSE(m->CreateFromXml(nullptr));
    EXPECT_TRUE(m->GetTraceText().empty());
    EXPECT_FALSE(m->IsErrorReply());
    platform::SystemTime utc{};
    // GetUtcTime resets its outputs when it has no time to give, whereas the position getters
    // leave theirs alone. Callers cannot rely on one rule for both.
    utc.year = 2024;
    bool valid = true;
    EXPECT_FALSE(m->GetUtcTime(&utc, &valid));
    EXPECT_EQ(utc.year, 0);
    EXPECT_FALSE(valid);

    // The description comes with a reference that the caller owns, hence the Release at the end of
    // the test.
    CMsgDesc* desc = m->CreateDesc();
    ASSERT_NE(desc, nullptr);
    ASSERT_NE(desc->GetRoot(), nullptr);
    EXPECT_EQ(desc->GetName(), "msg_Ok");
    EXPECT_EQ(desc->GetDescription(), "AGPS - OK (Ok Message)");
    EXPECT_EQ(desc->GetStatusText(), "Template");
    EXPECT_FALSE(desc->MakeNewMessage());
    desc->Release();
}

TEST(AgpsMsg, ReceivedTextPacketCarriesItsText)
{
    agps::AgpsWrapPacket packet;
    // Fills the whole fixed-size packet, so the message takes 5254 bytes for a text of 11
    // characters.
    agps::MakeTextPacket("GPSReadyMsg", packet);
    Held<CAgps3gpp2Msg> m;
    ASSERT_TRUE(m->SetPacket(packet.data(), packet.size()));
    EXPECT_EQ(m->GetName(), "AGPS-3GPP RX");
    EXPECT_EQ(m->GetPacketText(), "GPSReadyMsg");
    EXPECT_EQ(m->GetSize(true), 5254u);

    // A length field beyond the text area reads only up to the NUL.
    packet[5248] = 0xFF;
    // With both low bytes at 0xFF the length reads 65535, far more than the packet holds. The text
    // must still end at its NUL, within the bytes received.
    packet[5249] = 0xFF;
    // The packet is set again so that the message takes up the changed length.
    ASSERT_TRUE(m->SetPacket(packet.data(), packet.size()));
    EXPECT_EQ(m->GetPacketText(), "GPSReadyMsg");
}

// SetRawBytes is the strict way in: the type must have a row and the length must equal that row's
// size. The refusals come first, on a fresh message, so that the size of 0 proves none of them
// stored anything.
TEST(AgpsMsg, RawBytesMustHaveTheTableSizeOfTheirType)
{
    Held<CAgps3gppMsg> m;
    const Bytes sleep = {0x5F, 0x00, 0x12, 0x34};
    const Bytes tooLong = {0x5F, 0x00, 0x12, 0x34, 0x00, 0x00};
    const Bytes noRow = {0x77, 0x00, 0x00, 0x00};
    EXPECT_FALSE(m->SetRawBytes(tooLong.data(), static_cast<unsigned>(tooLong.size())));
    EXPECT_FALSE(m->SetRawBytes(noRow.data(), static_cast<unsigned>(noRow.size())));
    EXPECT_FALSE(m->SetRawBytes(sleep.data(), 1));
    EXPECT_FALSE(m->SetRawBytes(nullptr, 4));
    EXPECT_EQ(m->GetSize(true), 0u) << "a refused payload leaves nothing behind";
    ASSERT_TRUE(m->SetRawBytes(sleep.data(), static_cast<unsigned>(sleep.size())));
    EXPECT_EQ(m->GetName(), "msg_ControlSleep");
    EXPECT_EQ(m->GetStatus(), MsgStatus::Ok);
    EXPECT_EQ(Bytes(m->GetData(true), m->GetData(true) + 4), sleep);

    // The sizes of the type table, typed in here.
    EXPECT_FALSE(CAgpsMsg::IsTypeSizeMismatch(0x10, 186));
    EXPECT_FALSE(CAgpsMsg::IsTypeSizeMismatch(0x84, 22));
    EXPECT_FALSE(CAgpsMsg::IsTypeSizeMismatch(0x59, 2));
    EXPECT_TRUE(CAgpsMsg::IsTypeSizeMismatch(0x84, 20));
    EXPECT_TRUE(CAgpsMsg::IsTypeSizeMismatch(0x77, 4));
    // A type without a row has the table size 0, so a length of 0 is the one that matches it.
    EXPECT_FALSE(CAgpsMsg::IsTypeSizeMismatch(0x77, 0));
}

// Each step builds on the payload left by the one before, so the order of the calls matters. A
// positive change inserts zero bytes at the position, a negative one removes bytes from there
// onwards.
TEST(AgpsMsg, ResizeAtInsertsAndRemovesBehindTheTypeWord)
{
    Held<CAgps3gppMsg> m;
    const Bytes sleep = {0x5F, 0x00, 0xA1, 0xA2};
    ASSERT_TRUE(m->SetPacket(sleep.data(), sleep.size()));
    // Asks for pointer and size anew each time, because growing can replace the array and leave an
    // earlier pointer dangling.
    const auto payload = [&] { return Bytes(m->GetData(true), m->GetData(true) + m->GetSize(true)); };

    EXPECT_TRUE(m->ResizeAt(0, 0)) << "a change of 0 is always fine";
    EXPECT_EQ(payload(), sleep);
    ASSERT_TRUE(m->ResizeAt(3, 300)); // grows past the array: a new one
    Bytes grown = {0x5F, 0x00, 0xA1};
    grown.insert(grown.end(), 300, 0x00);
    grown.push_back(0xA2);
    EXPECT_EQ(payload(), grown);
    // Undoes the insertion: the 300 zeros from position 3 go, and 0xA2 moves back behind 0xA1.
    ASSERT_TRUE(m->ResizeAt(3, -300));
    EXPECT_EQ(payload(), sleep);
    ASSERT_TRUE(m->ResizeAt(4, 2)); // at the end, inside the array it has
    EXPECT_EQ(payload(), (Bytes{0x5F, 0x00, 0xA1, 0xA2, 0x00, 0x00}));

    struct Refused
    {
        std::size_t position;
        std::ptrdiff_t change;
    };
    // The payload has 6 bytes here. Positions 0 and 1 lie in the type word, 7 is past the end, and
    // the last two ask for more bytes than follow: 3 where 2 remain, 5 where 4 remain.
    for (const Refused r : {Refused{0, 1}, Refused{1, -1}, Refused{7, 1}, Refused{4, -3}, Refused{2, -5}})
    {
        EXPECT_FALSE(m->ResizeAt(r.position, r.change)) << r.position << " " << r.change;
        EXPECT_EQ(payload(), (Bytes{0x5F, 0x00, 0xA1, 0xA2, 0x00, 0x00}));
    }
}

// The AGPS classes answer the shared GPS-time reading: full weeks from 1980-01-06 (dates from an
// independent calendar), and no date before the epoch.
TEST(AgpsMsg, GpsTimeHelpers)
{
    // Week 1024 with time 0 lands on a Sunday, day of week 0. In the second case 475200123
    // milliseconds are 5.5 days and 123 ms, so Friday at 12:00:00.123; no leap seconds are taken
    // off.
    platform::SystemTime out{};
    EXPECT_EQ(CAgps3gppMsg::GpsTimeToSystemTime(&out, 1024, 0), &out);
    EXPECT_EQ(out, (platform::SystemTime{1999, 8, 0, 22, 0, 0, 0, 0}));
    CAgps3gpp2Msg::GpsTimeToSystemTime(&out, 2303, 475200123);
    EXPECT_EQ(out, (platform::SystemTime{2024, 3, 5, 1, 12, 0, 0, 123}));

    // Both start at 9 so that the zeros of the epoch must have been written by the call.
    std::uint16_t week = 9;
    std::uint32_t seconds = 9;
    platform::SystemTime epoch{1980, 1, 0, 6, 0, 0, 0, 0};
    ASSERT_TRUE(CAgps3gppMsg::SystemTimeToGpsTime(&week, &seconds, &epoch));
    EXPECT_EQ(week, 0);
    EXPECT_EQ(seconds, 0u);
    platform::SystemTime before{1980, 1, 0, 5, 0, 0, 0, 0};
    EXPECT_FALSE(CAgps3gppMsg::SystemTimeToGpsTime(&week, &seconds, &before));
    EXPECT_FALSE(CAgps3gppMsg::SystemTimeToGpsTime(nullptr, &seconds, &epoch));
}

namespace
{

// "name=value@offset+length" of every node, depth first; groups show their children's union.
void Walk(CMsgField* node, const std::string& prefix, std::vector<std::string>& out)
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    const bool ranged = node->GetByteRange(offset, length);
    const std::string path = prefix.empty() ? node->GetName() : prefix + "/" + node->GetName();
    // Only nodes without children show a value, and a node without a byte range leaves out the
    // part from @ on. The parent is added before its children, which fixes the order of the
    // expected lists.
    out.push_back(path + (node->GetChildCount() == 0 ? "=" + node->GetValueText() : "") +
                  (ranged ? "@" + std::to_string(offset) + "+" + std::to_string(length) : ""));
    for (int i = 0; i < node->GetChildCount(); ++i)
        Walk(node->GetChild(i), path, out);
}

std::vector<std::string> TreeOf(CMsgBase& message)
{
    CMsgDesc* desc = message.CreateDesc();
    std::vector<std::string> out;
    // The texts are copied out while the description is still held, as the nodes must not be used
    // after its Release. A description may also come without a root, which gives an empty list.
    if (desc != nullptr && desc->GetRoot() != nullptr)
        Walk(desc->GetRoot(), "", out);
    if (desc != nullptr)
        desc->Release();
    return out;
}

} // namespace

// Each kind of payload shows its fields with their values and the bytes they cover.
TEST(AgpsMsg, FieldTreesShowThePayload)
{
    Held<CAgps3gppMsg> location;
    const Bytes bytes = MeasurementLocation(1, 60.25, -24.5, -150);
    ASSERT_TRUE(location->SetPacket(bytes.data(), bytes.size()));
    // The tree shows stored values, so altitude is -150 here and not the -1.5 of GetAltitude.
    EXPECT_EQ(TreeOf(*location.msg), (std::vector<std::string>{
                                         "msg_MeasurementLocation@0+22",
                                         "msg_MeasurementLocation/type=0x0084@0+2",
                                         "msg_MeasurementLocation/fixMode=1@2+2",
                                         "msg_MeasurementLocation/latitude=60.25@4+8",
                                         "msg_MeasurementLocation/longitude=-24.5@12+8",
                                         "msg_MeasurementLocation/altitude=-150@20+2",
                                     }));

    Held<CAgps3gppMsg> sleep;
    const Bytes sleepBytes = {0x5F, 0x00, 0x0A, 0xFF};
    ASSERT_TRUE(sleep->SetPacket(sleepBytes.data(), sleepBytes.size()));
    // This type shows its data byte by byte under a group, whose range spans its children: 2+1 and
    // 3+1 give 2+2.
    EXPECT_EQ(TreeOf(*sleep.msg), (std::vector<std::string>{
                                      "msg_ControlSleep@0+4",
                                      "msg_ControlSleep/type=0x005F@0+2",
                                      "msg_ControlSleep/data@2+2",
                                      "msg_ControlSleep/data/data[0]=0x0A@2+1",
                                      "msg_ControlSleep/data/data[1]=0xFF@3+1",
                                  }));

    agps::AgpsWrapPacket packet;
    agps::MakeTextPacket("GPSReadyMsg", packet);
    Held<CAgps3gpp2Msg> received;
    ASSERT_TRUE(received->SetPacket(packet.data(), packet.size()));
    // The text node covers the 11 characters in use and not the whole text area. The root ends
    // with the length field at 5248 + 4 = 5252, so the last two bytes of the 5254-byte packet
    // belong to no node.
    EXPECT_EQ(TreeOf(*received.msg), (std::vector<std::string>{
                                         "AGPS-3GPP RX@0+5252",
                                         "AGPS-3GPP RX/type=0x0083@0+2",
                                         "AGPS-3GPP RX/text=GPSReadyMsg@250+11",
                                         "AGPS-3GPP RX/textLength=11@5248+4",
                                     }));

    Held<CAgps3gppMsg> send;
    const Bytes out = {0x24, 0x0D};
    ASSERT_TRUE(agps::MakeSendPacket(out, 7, packet));
    // The buffer is shared with the larger receive packet, so the send size has to be passed
    // instead of packet.size().
    ASSERT_TRUE(send->SetPacket(packet.data(), agps::kSendPacketSize));
    // The data group covers just the two bytes counted by byteCount. It comes last although it
    // lies at offset 4, so the order of nodes is not the order of offsets.
    EXPECT_EQ(TreeOf(*send.msg), (std::vector<std::string>{
                                     "AGPS-3GPP TX@0+5010",
                                     "AGPS-3GPP TX/type=0x005B@0+2",
                                     "AGPS-3GPP TX/byteCount=2@5004+4",
                                     "AGPS-3GPP TX/pauseMs=7@5008+2",
                                     "AGPS-3GPP TX/data@4+2",
                                     "AGPS-3GPP TX/data/data[0]=0x24@4+1",
                                     "AGPS-3GPP TX/data/data[1]=0x0D@5+1",
                                 }));

    // Nodes point into the message: what changes in the bytes shows in the tree, and nodes refuse
    // edits.
    Held<CAgps3gppMsg> tmpl;
    ASSERT_TRUE(tmpl->CreateEmpty("msg_ControlSleep", nullptr));
    CMsgDesc* desc = tmpl->CreateDesc();
    ASSERT_NE(desc, nullptr);
    // Child 1 of the root is the data group behind the type node, and its child 0 is the byte at
    // offset 2.
    CMsgField* first = desc->GetRoot()->GetChild(1)->GetChild(0);
    EXPECT_EQ(first->GetValueText(), "0x00");
    const Bytes data = {0x42, 0x00};
    // This write needs the template made above, since a received message refuses SetData. The node
    // fetched before the write must show the new byte without a new description.
    ASSERT_TRUE(desc->SetData(data.data(), 2, false));
    EXPECT_EQ(first->GetValueText(), "0x42");
    // Starts as true to show that the refused edit resets it.
    bool written = true;
    EXPECT_FALSE(first->SetValueText("1", &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(first->GetFlags(), 0);
    CMsgFieldFormat format;
    EXPECT_FALSE(first->GetFormat(format));
    EXPECT_EQ(desc->GetRoot()->GetChild(2), nullptr);
    desc->Release();

    // Without a payload there is nothing to show.
    Held<CAgps3gppMsg> fresh;
    EXPECT_TRUE(TreeOf(*fresh.msg).empty());
}
