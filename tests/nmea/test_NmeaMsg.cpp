// Tests of the NMEA message class: validation, templates, template filling and navigation getters.
#include "protocols/nmea/NmeaMsg.h"

#include "messages/CoreHooks.h"
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgDesc.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Builds a complete sentence around a body, so tests can change fields without working out
// checksums by hand. The checksum is the XOR of the body's characters alone; '$' and '*' stay out
// of it. No "\r\n" is added: tests that compare with the text of a template append it themselves.
std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    // The cast keeps the sum within 0..255. A negative char would be sign-extended and set high
    // bits, and then sum >> 4 would index past the 16 hex digits. A body of "A" gives 0x41, which
    // is written as "*41".
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    const char* const hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 0x0F];
}

double Single(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

// Lets a unique_ptr end a message with Release instead of delete, since messages go back to a
// pool. unique_ptr calls its deleter only for a pointer that is not null, so no check is needed
// here.
struct ReleaseMsg
{
    void operator()(CMsgBase* msg) const { msg->Release(); }
};
using MsgPtr = std::unique_ptr<CNmeaMsg, ReleaseMsg>;

// The smart pointer takes over the message that Create gives, so one Release follows when it
// leaves scope, even if an ASSERT ends the test early.
MsgPtr NewMsg()
{
    return MsgPtr(CNmeaMsg::Create());
}

// A received sentence, checked first the way the protocol does.
MsgPtr Received(const std::string& text)
{
    MsgPtr msg = NewMsg();
    // A true result says only that the text was stored. Sentences with a wrong checksum or an
    // unknown type are stored as well, so the tests look at GetStatus for the verdict. EXPECT is
    // used because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(msg->SetText(text, CheckNmeaSentence(text)));
    return msg;
}

// Makes a template from a name alone, with no source message. The name may be null:
// CreateEmptyByName relies on that reaching CreateEmpty.
MsgPtr Template(const char* name)
{
    MsgPtr msg = NewMsg();
    EXPECT_TRUE(msg->CreateEmpty(name, nullptr));
    return msg;
}

std::string TextOf(CNmeaMsg& msg)
{
    // The length comes from GetSize and not from a terminating zero, so a wrong size shows up as a
    // wrong text.
    return std::string(reinterpret_cast<const char*>(msg.GetData(true)), msg.GetSize(true));
}

// Collects the console lines printed while it lives.
class LineCapture : public hooks::ILinePrinter
{
public:
    // The printer hook holds one pointer, and the destructor sets it to null instead of putting an
    // earlier printer back. Only one capture may therefore live at a time; loops make a new one
    // per pass, and each ends before the next begins.
    LineCapture() { hooks::SetLinePrinter(this); }
    ~LineCapture() override { hooks::SetLinePrinter(nullptr); }
    // The view is copied into a string, because the characters behind it need not outlive the
    // call.
    void PrintLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// A message of another class that claims the NMEA protocol type.
class ForeignMsg : public CMsgBase
{
public:
    // Protocol type 0 is also what CNmeaMsg reports, so a check of the protocol type alone cannot
    // tell the two classes apart. The other overrides are the least that makes the class concrete.
    ForeignMsg() { SetProtocolType(0); }
    bool CopyFrom(const CMsgBase*) override { return false; }
    bool CreateFromXml(CXmlNode*) override { return false; }
    bool CreateEmpty(const char*, const CMsgBase*) override { return false; }
    CMsgDialog* OpenDialog(IMsgOwner*, bool) override { return nullptr; }
    bool SetData(const std::uint8_t*, unsigned, bool) override { return false; }
    // Matches the size of the bytes array, so a reader that trusts GetSize stays inside it. The
    // message is not empty, which rules out lack of data as the reason for a refusal.
    unsigned GetSize(bool) const override { return 4; }
    std::uint8_t* GetData(bool) override { return bytes; }
    const std::uint8_t* GetWireFrame() override { return bytes; }
    bool WriteXml(std::string*) override { return false; }
    bool IsErrorReply() const override { return false; }
    std::string GetTraceText() const override { return {}; }
    bool SetNmeaSentence(const char*) override { return false; }
    std::string GetNmeaSentence() const override { return {}; }
    std::uint8_t bytes[4] = {1, 2, 3, 4};
};

// A sound fix with an empty differential age and station field, and no "\r\n". Its checksum is
// written out, so it also checks the XOR independently of Sentence.
const char* const kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

} // namespace

// Covers both ways a message comes to be: fresh, and handed out again after a release. The second
// half fills a message, releases it and searches the pool for the same address, because only that
// very object could show leftovers.
TEST(NmeaMsg, FreshMessageFromPool)
{
    // The learned variant lives outside the messages and is taken over when one is created.
    // Setting it back to 0 before the checks shows that the message kept its own 2, and it also
    // lets the messages taken later in this test start with 0.
    NmeaLearnedTbpVariant().store(2);
    MsgPtr msg = NewMsg();
    NmeaLearnedTbpVariant().store(0);
    EXPECT_EQ(msg->GetStatus(), MsgStatus::Unknown);
    EXPECT_EQ(msg->GetProtocolType(), 0);
    EXPECT_EQ(*msg->GetProtocolName(), "NMEA");
    EXPECT_EQ(msg->GetTbpVariant(), 2);
    EXPECT_EQ(msg->GetSize(true), 0u);
    EXPECT_EQ(msg->GetObjectSize(), sizeof(CNmeaMsg));

    // Given back at the last release and handed out again, constructed afresh.
    CNmeaMsg* raw = msg.get();
    // Fills text, status and record, so that anything left behind by the next construction would
    // be seen below.
    EXPECT_TRUE(raw->SetText(kGga, CheckNmeaSentence(kGga)));
    msg.reset();
    // The pool hands back the oldest free message first: take them until ours comes back.
    std::vector<MsgPtr> taken;
    // Counted after the release, so the number includes our message. It bounds the loop: if the
    // message never came back, the search would end after that many and the address check below
    // would fail.
    const std::size_t freeCount = CNmeaMsg::Pool().GetFreeCount();
    for (std::size_t i = 0; i < freeCount && (taken.empty() || taken.back().get() != raw); ++i)
        taken.push_back(NewMsg());
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(taken.empty());
    MsgPtr& again = taken.back();
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(again->GetStatus(), MsgStatus::Unknown);
    EXPECT_EQ(again->GetSize(true), 0u);
    EXPECT_EQ(again->GetTbpVariant(), 0);
    EXPECT_EQ(again->GetMsgId(), 0);
    EXPECT_EQ(again->GetRecord().type, 0);
    EXPECT_FALSE(again->GetRecord().Get<NmeaGgaRecord>());
    const std::uint8_t* text = again->GetData(true);
    // The whole buffer is compared, not just the first GetSize bytes: the size is 0 here and would
    // hide an old sentence left in the buffer.
    EXPECT_TRUE(std::all_of(text, text + CNmeaMsg::kTextCapacity, [](std::uint8_t b) { return b == 0; }));
}

TEST(NmeaMsg, ValidGgaIsOk)
{
    LineCapture console;
    MsgPtr msg = Received(kGga);
    EXPECT_EQ(msg->GetStatus(), MsgStatus::Ok);
    // 0 is the id of the GGA type and not a sign of failure. Refused messages can report 0 too, so
    // the status and the name have to be read along with it.
    EXPECT_EQ(msg->GetMsgId(), 0);
    EXPECT_EQ(msg->GetName(), "GPGGA");
    EXPECT_EQ(msg->GetRecord().type, NmeaTypeGga);
    EXPECT_EQ(TextOf(*msg), kGga);
    EXPECT_EQ(msg->GetNmeaSentence(), kGga);
    // Compares addresses and not characters: the wire frame is the message's own text buffer and
    // no copy of it.
    EXPECT_EQ(msg->GetWireFrame(), msg->GetData(false));
    EXPECT_TRUE(console.lines.empty());
}

// Feeds in sentences that fail the check in different ways. SetText still returns true for each,
// so that a damaged line can be kept and shown; the status carries the reason, the record type
// stays unknown and the navigation getters refuse.
TEST(NmeaMsg, RefusedSentencesStillBecomeMessages)
{
    std::string badChecksum = kGga;
    // Index 10 is the '5' of the time 123519, which becomes 123619. '5' and '6' differ by 0x03, so
    // the right checksum would be 44 while the sentence still says 47.
    badChecksum[10] = '6';
    struct Case
    {
        std::string text;
        int checkResult; // as the protocol hands it over
        MsgStatus status;
        std::uint16_t id;
        std::string name;
        // The console line expected, or empty where the refusal is silent. Only the wrong checksum
        // and the empty data are announced here.
        std::string line;
    };
    const Case cases[] = {
        {Sentence("GPXYZ,1"), 3, MsgStatus::NotSupported, 65535, "N/A", ""},
        {Sentence("PSRF150,1"), -1, MsgStatus::NotSupported, 65535, "N/A", ""},
        {badChecksum, -3, MsgStatus::ChecksumError, 0, "N/A",
         "*** NMEA error: incorrect N/A message checksum."},
        {"$GPGGA,1", -2, MsgStatus::Invalid, 0, "N/A", ""},
        {"", -4, MsgStatus::Error, 0, "N/A", "*** NMEA error: incorrect N/A message data."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The row with -4 is not a verdict of the parser in this test: its empty text is handed
        // over with a default-made check result. So the parser is asked only about the other rows.
        if (c.checkResult != -4)
        {
            EXPECT_EQ(ParseNmeaSentence(c.text, nullptr), c.checkResult);
        }
        LineCapture console;
        MsgPtr msg = NewMsg();
        EXPECT_TRUE(
            msg->SetText(c.text, c.checkResult != -4 ? CheckNmeaSentence(c.text) : NmeaSentenceCheck{}));
        EXPECT_EQ(msg->GetStatus(), c.status);
        EXPECT_EQ(msg->GetMsgId(), c.id);
        EXPECT_EQ(msg->GetName(), c.name);
        EXPECT_EQ(msg->GetRecord().type, NmeaTypeUnknown);
        // The whole list is compared, so a second or unexpected line fails as well as a missing
        // one.
        EXPECT_EQ(console.lines,
                  c.line.empty() ? std::vector<std::string>() : std::vector<std::string>{c.line});

        // No navigation getter answers for them.
        platform::SystemTime time{1, 1, 1, 1, 1, 1, 1, 1};
        // Starts as true, and the time above is filled with ones, so the checks prove that a
        // refusing GetUtcTime clears both outputs instead of leaving the caller's old values.
        bool dateValid = true;
        EXPECT_FALSE(msg->GetUtcTime(&time, &dateValid));
        EXPECT_EQ(time, platform::SystemTime{});
        EXPECT_FALSE(dateValid);
        double a = 0;
        double b = 0;
        EXPECT_FALSE(msg->GetLatLon(&a, &b));
        EXPECT_FALSE(msg->GetSpeedHeading(&a, &b));
        CFieldRecord record;
        EXPECT_FALSE(msg->GetAltitude(&record));
        EXPECT_FALSE(msg->GetDops(&record));
        std::uint16_t word = 0;
        EXPECT_FALSE(msg->GetSatsUsedCount(&word));
        EXPECT_FALSE(msg->GetDatumId(&word));
        int mode = 0;
        int dimension = 0;
        EXPECT_FALSE(msg->GetFixMode(&mode, &dimension));
        // One record for each PRN from 1 to 32, the size that the satellite methods work with.
        CFieldRecordArray satellites(32);
        EXPECT_FALSE(msg->GetSatInfo(satellites));
        EXPECT_FALSE(msg->UpdateSatInView(satellites));
        EXPECT_FALSE(msg->UpdateSatUsage(satellites));
    }
}

// Pins the longest text a message takes, 255 characters, and shows that a longer one is turned
// away before anything in the message changes.
TEST(NmeaMsg, SentenceLengthLimit)
{
    const std::string prefix = "GPXYZ,";
    // The 4 is what Sentence adds: '$', '*' and two digits. With the 6 characters of the prefix,
    // 245 letters give 6 + 245 + 4 = 255; one letter more gives 256.
    const std::string ok = Sentence(prefix + std::string(255 - 4 - prefix.size(), 'A'));
    const std::string tooLong = Sentence(prefix + std::string(256 - 4 - prefix.size(), 'A'));
    ASSERT_EQ(ok.size(), 255u);
    ASSERT_EQ(tooLong.size(), 256u);

    LineCapture console;
    MsgPtr msg = Received(kGga);
    EXPECT_FALSE(msg->SetText(tooLong, CheckNmeaSentence(tooLong)));
    // The line names GPGGA although the refused text is a GPXYZ: the name comes from the message
    // as it stood before the call.
    EXPECT_EQ(console.lines, std::vector<std::string>{"*** NMEA error: too long GPGGA message."});
    EXPECT_EQ(TextOf(*msg), kGga); // left as it was
    EXPECT_EQ(msg->GetStatus(), MsgStatus::Ok);

    // The same object goes on working after the refusal. At 255 characters the length is accepted,
    // and only the unknown address makes it NotSupported.
    EXPECT_TRUE(msg->SetText(ok, CheckNmeaSentence(ok)));
    EXPECT_EQ(TextOf(*msg), ok);
    EXPECT_EQ(msg->GetStatus(), MsgStatus::NotSupported);
}

// Checks the empty sentence that each name produces: the address followed by one comma per field,
// with its checksum and "\r\n". Names are matched without regard to case, and an unfamiliar name
// or null gives the UNKNOWN template.
TEST(NmeaMsg, CreateEmptyByName)
{
    struct Case
    {
        const char* name;
        std::string body; // without "*hh\r\n"
        std::int32_t type;
        // For an unknown type the id is 65535, which is the record type -1 held in 16 unsigned
        // bits.
        std::uint16_t id;
        std::string typeName;
    };
    const Case cases[] = {
        {"gpgga", "GPGGA" + std::string(14, ','), 0, 0, "GPGGA"},
        {"gpvtg", "GPVTG" + std::string(9, ','), 5, 5, "GPVTG"},
        {"PTRK", "PTRK,,,,,", 8, 8, "PTRK"},
        {"NMEA_SOURCE", "NMEA_SOURCE,", 9, 9, "NMEA_SOURCE"},
        {"UNKNOWN", "UNKNOWN,", -1, 65535, "N/A"},
        {"CUSTOM", "UNKNOWN,", -1, 65535, "N/A"},
        {nullptr, "UNKNOWN,", -1, 65535, "N/A"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        MsgPtr msg = Template(c.name);
        EXPECT_EQ(TextOf(*msg), Sentence(c.body) + "\r\n");
        EXPECT_EQ(msg->GetStatus(), MsgStatus::Template);
        EXPECT_EQ(msg->GetRecord().type, c.type);
        EXPECT_EQ(msg->GetMsgId(), c.id);
        EXPECT_EQ(msg->GetName(), c.typeName);
    }
}

// Covers the two ways to take over another message. CreateEmpty with a source makes a template of
// its contents, while CopyFrom takes text and record but leaves the status of the target alone.
TEST(NmeaMsg, CreateEmptyFromSourceAndCopyFrom)
{
    MsgPtr source = Received(kGga);
    MsgPtr copy = NewMsg();
    // The source wins over the name: GPVTG is asked for, yet the result is the GGA of the source.
    // Its status turns from Ok to Template, which is what makes it editable.
    ASSERT_TRUE(copy->CreateEmpty("GPVTG", source.get()));
    EXPECT_EQ(TextOf(*copy), kGga);
    EXPECT_EQ(copy->GetStatus(), MsgStatus::Template);
    EXPECT_EQ(copy->GetName(), "GPGGA");
    ASSERT_NE(copy->GetRecord().Get<NmeaGgaRecord>(), nullptr);
    // The 8 comes from the field "08", so the parsed record is there as well as the text.
    EXPECT_EQ(copy->GetRecord().Get<NmeaGgaRecord>()->satellitesUsed, 8);

    // CopyFrom keeps the status; a message of another class is refused and nothing changes.
    MsgPtr target = Template("PTRK");
    EXPECT_TRUE(target->CopyFrom(source.get()));
    EXPECT_EQ(target->GetStatus(), MsgStatus::Template);
    EXPECT_EQ(TextOf(*target), kGga);

    // Held by a plain pointer, since MsgPtr takes only CNmeaMsg. It is given up by Release at the
    // end of the test; the checks in between are EXPECTs, so a failed one does not skip that line.
    ForeignMsg* foreign = new ForeignMsg;
    LineCapture console;
    MsgPtr other = Template("PTRK");
    EXPECT_FALSE(other->CopyFrom(foreign));
    EXPECT_FALSE(other->CopyFrom(nullptr));
    EXPECT_EQ(TextOf(*other), Sentence("PTRK,,,,,") + "\r\n");
    EXPECT_FALSE(other->CreateEmpty("GPGGA", foreign)); // same protocol type, but no NMEA message
    EXPECT_EQ(TextOf(*other), Sentence("PTRK,,,,,") + "\r\n");
    // Three calls were refused but one line is expected: CopyFrom refuses silently, and only
    // CreateEmpty reports, under the name that the message still has.
    EXPECT_EQ(console.lines, std::vector<std::string>{"*** NMEA error: empty PTRK message creation failed."});
    foreign->Release();
}

// SetData has two forms, chosen by its last argument. With false the bytes are the data part and
// go behind the address that the template already has; with true they are a whole sentence that
// may change the type. Both work on templates only, and a refused call leaves the old text.
TEST(NmeaMsg, SetDataFillsTemplates)
{
    const std::string data = "1,2,3";
    auto bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };

    MsgPtr ptrk = Template("PTRK");
    // 5 is the length of "1,2,3". The data replace everything between the first comma and the '*',
    // so the five commas of the empty PTRK do not remain behind them.
    ASSERT_TRUE(ptrk->SetData(bytes(data), 5, false));
    EXPECT_EQ(TextOf(*ptrk), Sentence("PTRK,1,2,3") + "\r\n");
    EXPECT_EQ(ptrk->GetStatus(), MsgStatus::Template);
    // The record is parsed again from the new text, so the getters follow an edit without a
    // further call.
    EXPECT_EQ(ptrk->GetRecord().Get<NmeaPtrkRecord>()->Command(), "1");

    // Data part limit: with the comma at index 5 the data must stay below 256 - 11 characters.
    const std::string longest(244, 'A');
    const std::string overlong(245, 'A');
    EXPECT_FALSE(ptrk->SetData(bytes(overlong), static_cast<unsigned>(overlong.size()), false));
    EXPECT_EQ(TextOf(*ptrk), Sentence("PTRK,1,2,3") + "\r\n");
    EXPECT_TRUE(ptrk->SetData(bytes(longest), static_cast<unsigned>(longest.size()), false));
    // Traced: "$PTRK," has 6 characters, the data 244, and "*hh\r\n" 5, together 255. The refused
    // 245 would have made 256, one more than a message holds.
    EXPECT_EQ(ptrk->GetSize(true), 255u);

    const std::string zda = "$GPZDA,120000.00,01,02,2003,00,00*00";
    MsgPtr custom = Template("UNKNOWN");
    ASSERT_TRUE(custom->SetData(bytes(zda), static_cast<unsigned>(zda.size()), true));
    // The checksum *00 given above does not survive: the text is built again with the computed one
    // and "\r\n".
    EXPECT_EQ(TextOf(*custom), Sentence("GPZDA,120000.00,01,02,2003,00,00") + "\r\n");
    EXPECT_EQ(custom->GetMsgId(), NmeaTypeZda);
    EXPECT_EQ(custom->GetName(), "GPZDA");
    // The members run year, month, day of week, day. The day of week stays 0, as the sentence does
    // not give it.
    EXPECT_EQ(custom->GetRecord().Get<NmeaZdaRecord>()->date, (platform::SystemTime{2003, 2, 0, 1}));

    const std::string noStar = "$GPZDA,120000.00,01,02,2003,00,00";
    // The '*' marks where the data end, so a whole sentence without one is refused.
    EXPECT_FALSE(custom->SetData(bytes(noStar), static_cast<unsigned>(noStar.size()), true));
    const std::string tooLong = "$" + std::string(249, 'A') + "*"; // 251 characters
    EXPECT_FALSE(custom->SetData(bytes(tooLong), static_cast<unsigned>(tooLong.size()), true));
    // After both refusals the message is still the ZDA set before, so a failed edit does not leave
    // half a sentence.
    EXPECT_EQ(custom->GetName(), "GPZDA");

    // SetNmeaSentence takes a whole sentence like SetData with true, and here too the expected
    // text carries a computed checksum. The type follows the text, from ZDA to GLL.
    EXPECT_TRUE(custom->SetNmeaSentence("$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D"));
    EXPECT_EQ(custom->GetNmeaSentence(), Sentence("GPGLL,4916.45,N,12311.12,W,225444,A,A") + "\r\n");
    EXPECT_EQ(custom->GetName(), "GPGLL");

    // Received messages are not templates.
    MsgPtr received = Received(kGga);
    // The status decides and not the contents: the same GGA taken over as a template could be
    // edited. What came in from a receiver stays as it was received.
    EXPECT_FALSE(received->SetData(bytes(data), 5, false));
    EXPECT_FALSE(received->SetNmeaSentence(zda.c_str()));
    EXPECT_EQ(TextOf(*received), kGga);
}

// A whole sentence gives a template the type the sentence has; only a template's own address keeps a
// type the parser does not take (the source template's).
TEST(NmeaMsg, WholeSentenceGivesTemplateItsType)
{
    struct Case
    {
        const char* templateName;
        std::string sentence;
        std::int32_t type;
        std::uint16_t id;
        std::string typeName;
    };
    // The first row begins with the letters of a known address but goes on, so the address must
    // match as a whole. NMEA_SOURCE appears twice to show the exception: a GPGGA template loses
    // its type to it, while the source template keeps its own.
    const Case cases[] = {
        {"GPGGA", "$GPGGAEXTRA,1,2*00", -1, 65535, "N/A"},
        {"GPGGA", "$NMEA_SOURCE,text*00", -1, 65535, "N/A"},
        {"GPGGA", "$GPXYZ,1*00", -1, 65535, "N/A"},
        {"NMEA_SOURCE", "$NMEA_SOURCE,text*00", NmeaTypeSource, NmeaTypeSource, "NMEA_SOURCE"},
        {"NMEA_SOURCE", "$GPVTG,,,,,,,,,*00", NmeaTypeVtg, NmeaTypeVtg, "GPVTG"},
        {"UNKNOWN", "$LONGADDRESS,1*00", -1, 65535, "N/A"},
    };
    const std::string fix = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sentence);
        MsgPtr msg = Template(c.templateName);
        // Only this template first gets a sentence with a position. Without it, the check at the
        // end could not tell a cleared record from one that never held a fix.
        if (std::string(c.templateName) == "GPGGA")
        {
            ASSERT_TRUE(msg->SetNmeaSentence(fix.c_str()));
        }
        ASSERT_TRUE(msg->SetNmeaSentence(c.sentence.c_str()));
        EXPECT_EQ(msg->GetRecord().type, c.type);
        EXPECT_EQ(msg->GetMsgId(), c.id);
        EXPECT_EQ(msg->GetName(), c.typeName);
        // Nothing of the sentence before answers for the new text.
        double latitude = 0;
        double longitude = 0;
        // Refused in every row: the fix of the first sentence must be gone, and none of the new
        // sentences carries a position of its own.
        EXPECT_FALSE(msg->GetLatLon(&latitude, &longitude));
    }
}

// Goes through the sentence types that carry time, position, height, speed or station, and for
// several of them adds a twin marked as having no fix. The marks silence the position but not the
// time, since a receiver's clock can run without a fix.
TEST(NmeaMsg, TimePositionAndFixGetters)
{
    MsgPtr gga = Received(kGga);
    platform::SystemTime time{};
    bool dateValid = true;
    ASSERT_TRUE(gga->GetUtcTime(&time, &dateValid));
    // A GGA has only a time of day, so the date members are 0 and dateValid turns false although
    // it was true before the call.
    EXPECT_EQ(time, (platform::SystemTime{0, 0, 0, 0, 12, 35, 19, 0}));
    EXPECT_FALSE(dateValid);
    double lat = 0;
    double lon = 0;
    ASSERT_TRUE(gga->GetLatLon(&lat, &lon));
    // Degrees and minutes are run together in the field: 4807.038 is 48 degrees and 7.038 minutes,
    // so 48 + 7.038 / 60 = 48.1173.
    EXPECT_DOUBLE_EQ(lat, 48.1173);
    // 11 + 31 / 60 is 11.51666666..., and the expected value ends in 6 and not in 7: the result is
    // cut after seven decimals, not rounded. EXPECT_DOUBLE_EQ allows only a few units in the last
    // place, so the difference counts.
    EXPECT_DOUBLE_EQ(lon, 11.5166666);
    CFieldRecord fix;
    ASSERT_TRUE(gga->GetAltitude(&fix));
    // Height above the ellipsoid is height above sea level plus the geoid separation, about 592.3
    // m. Each part is rounded to single precision first and the sum is taken in double, which an
    // exact comparison has to repeat.
    EXPECT_EQ(fix.GetField(FieldId::FixAltitudeEllipsoid)->AsDouble(), Single(545.4) + Single(46.9));
    EXPECT_EQ(fix.GetField(FieldId::FixAltitudeMsl)->AsDouble(), Single(545.4));
    EXPECT_EQ(fix.GetField(FieldId::FixAltitudeMsl)->GetType(), FV_DOUBLE);
    CFieldRecord dops;
    ASSERT_TRUE(gga->GetDops(&dops));
    EXPECT_EQ(dops.GetField(FieldId::Hdop)->AsDouble(), Single(0.9));
    EXPECT_FALSE(dops.Contains(FieldId::Pdop));
    // The station field is empty: no station, not station 0.
    std::uint16_t datum = 99;
    EXPECT_FALSE(gga->GetDatumId(&datum));
    // A refusing GetDatumId leaves the caller's variable as it was, unlike GetUtcTime, which
    // clears its outputs.
    EXPECT_EQ(datum, 99);
    ASSERT_TRUE(Received(Sentence("GPGGA,123519,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,2.0,0031"))
                    ->GetDatumId(&datum));
    // "0031" is read as decimal despite its leading zeros.
    EXPECT_EQ(datum, 31);

    // Quality 0 means no fix. The coordinates are still in the sentence, and they must not be
    // given out.
    MsgPtr noFix = Received(Sentence("GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,"));
    EXPECT_FALSE(noFix->GetLatLon(&lat, &lon));

    MsgPtr rmc = Received(Sentence("GPRMC,093802,a,5213.1439,N,02100.6511,E,010.0,226.0,230324,004.2,E,D"));
    ASSERT_TRUE(rmc->GetUtcTime(&time, &dateValid));
    // The date 230324 is day, month and two-digit year, so it reads 23 March 2024. The status in
    // this sentence is a small 'a', and the position check below shows that it counts like 'A'.
    EXPECT_EQ(time, (platform::SystemTime{2024, 3, 0, 23, 9, 38, 2, 0}));
    EXPECT_TRUE(dateValid);
    EXPECT_TRUE(rmc->GetLatLon(&lat, &lon));
    double speed = 0;
    double heading = 0;
    ASSERT_TRUE(rmc->GetSpeedHeading(&speed, &heading));
    // A knot is 1852 m per hour, so 10 knots are 10 * 1852 / 3600 = 5.144 m/s.
    EXPECT_DOUBLE_EQ(speed, 10.0 * 1852.0 / 3600.0);
    EXPECT_EQ(heading, 226.0);
    MsgPtr rmcVoid = Received(Sentence("GPRMC,093802,V,5213.1439,N,02100.6511,E,,,230324,,,N"));
    EXPECT_FALSE(rmcVoid->GetLatLon(&lat, &lon));

    MsgPtr zda = Received(Sentence("GPZDA,201530.00,23,03,2024,00,00"));
    ASSERT_TRUE(zda->GetUtcTime(&time, &dateValid));
    EXPECT_EQ(time, (platform::SystemTime{2024, 3, 0, 23, 20, 15, 30, 0}));
    EXPECT_TRUE(dateValid);
    // Status V takes away the position of a GLL, and the time is still answered.
    MsgPtr gllVoid = Received(Sentence("GPGLL,4916.45,N,12311.12,W,225444,V,N"));
    EXPECT_TRUE(gllVoid->GetUtcTime(&time, &dateValid));
    EXPECT_FALSE(gllVoid->GetLatLon(&lat, &lon));

    MsgPtr vtg = Received(Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"));
    ASSERT_TRUE(vtg->GetSpeedHeading(&speed, &heading));
    // The km/h field is preferred when it has a value: 10.2 / 3.6 is about 2.833 m/s, while the
    // 5.5 knots beside it would give about 2.829. The strict comparison can tell the two apart.
    EXPECT_DOUBLE_EQ(speed, Single(10.2) * 0.2777777777777778);
    // A tolerance is needed here, because the plain 10.2 is not the single-precision value that
    // the getter starts from.
    EXPECT_NEAR(speed, 10.2 / 3.6, 1e-6);
    EXPECT_EQ(heading, Single(54.7));
    MsgPtr vtgKnots = Received(Sentence("GPVTG,054.7,T,034.4,M,005.5,N,,K"));
    ASSERT_TRUE(vtgKnots->GetSpeedHeading(&speed, &heading));
    // With km/h empty the knots take over: 5.5 * 0.51444 is about 2.829 m/s.
    EXPECT_DOUBLE_EQ(speed, 5.5 * 0.5144444444444445);
}

TEST(NmeaMsg, GsaGetters)
{
    MsgPtr gsa = Received(Sentence("GPGSA,M,2,04,05,,09,12,,,24,,,,40,2.5,1.3,2.1"));
    std::uint16_t used = 0;
    ASSERT_TRUE(gsa->GetSatsUsedCount(&used));
    // Counts the PRN fields that are filled: 04, 05, 09, 12, 24 and 40. The 40 counts here,
    // although UpdateSatUsage has no record for it.
    EXPECT_EQ(used, 6);
    CFieldRecord dops;
    ASSERT_TRUE(gsa->GetDops(&dops));
    EXPECT_EQ(dops.GetField(FieldId::Pdop)->AsDouble(), Single(2.5));
    EXPECT_EQ(dops.GetField(FieldId::Hdop)->AsDouble(), Single(1.3));
    EXPECT_EQ(dops.GetField(FieldId::Vdop)->AsDouble(), Single(2.1));

    struct FixCase
    {
        std::string body;
        // GetFixMode also reads the mode it is given. With the unknown letter X it refuses for 7
        // and changes nothing, but accepts for 1, keeps that 1 and gives the dimension. A caller
        // must therefore set the variable before the call.
        int modeIn;
        bool result;
        int modeOut;
        int dimension;
    };
    // M gives mode 1 and A gives mode 0; fix types 1, 2 and 3 give dimensions 0, 2 and 3. In the
    // row with fix type 4 the call fails, yet the mode has already been written as 0 while the
    // dimension is untouched.
    const FixCase fixes[] = {
        {"GPGSA,M,2,,,,,,,,,,,,,,,", 7, true, 1, 2},   {"GPGSA,A,3,,,,,,,,,,,,,,,", 7, true, 0, 3},
        {"GPGSA,A,1,,,,,,,,,,,,,,,", 7, true, 0, 0},   {"GPGSA,A,4,,,,,,,,,,,,,,,", 7, false, 0, -5},
        {"GPGSA,X,3,,,,,,,,,,,,,,,", 7, false, 7, -5}, {"GPGSA,X,3,,,,,,,,,,,,,,,", 1, true, 1, 3},
    };
    for (const FixCase& c : fixes)
    {
        SCOPED_TRACE(c.body + " mode " + std::to_string(c.modeIn));
        MsgPtr msg = Received(Sentence(c.body));
        int mode = c.modeIn;
        // A value no fix can give, so a dimension that was left alone is recognised.
        int dimension = -5;
        EXPECT_EQ(msg->GetFixMode(&mode, &dimension), c.result);
        EXPECT_EQ(mode, c.modeOut);
        EXPECT_EQ(dimension, c.dimension);
    }

    // Usage by fix type; PRN 40 is outside 1..32 and skipped.
    const std::pair<const char*, std::uint16_t> usages[] = {{"1", 2}, {"2", 5}, {"3", 3}, {"", 2}};
    for (const auto& [fixType, usage] : usages)
    {
        SCOPED_TRACE(fixType);
        MsgPtr msg = Received(Sentence(std::string("GPGSA,A,") + fixType + ",04,40,,,,,,,,,,,1.0,1.0,1.0"));
        CFieldRecordArray satellites(32);
        ASSERT_TRUE(msg->UpdateSatUsage(satellites));
        // Records are indexed by PRN - 1, so PRN 4 is at index 3.
        EXPECT_EQ(satellites[3].GetField(FieldId::SatPrn)->AsInt(), 4);
        // The table ties the fix type to the usage: 2D gives 5, 3D gives 3, and no fix or an empty
        // type gives 2.
        EXPECT_EQ(satellites[3].GetField(FieldId::SatUsage)->AsInt(), usage);
        EXPECT_EQ(satellites[3].GetField(FieldId::SatUsage)->GetType(), FV_WORD);
        EXPECT_FALSE(satellites[4].Contains(FieldId::SatUsage));
    }
    CFieldRecordArray few(2); // PRN 4 lies beyond a short array: skipped, not written out of bounds
    // The answer is still true: the sentence was a usable GSA, even though none of its PRNs fits
    // into two records.
    EXPECT_TRUE(gsa->UpdateSatUsage(few));
    EXPECT_EQ(few.size(), 2u);
}

// NMEA 0183's GSA has 12 PRN fields (04,05,,09,12,,,24,,,,, in its example) and PDOP 2.5, HDOP 1.3,
// VDOP 2.1 after them; NMEA 4.10 adds a one-digit system ID. Receivers send more PRN fields or fewer:
// with more the DOPs are the three fields before the end (or before the system ID), with fewer they
// stand where the PRNs stop, and a field with a decimal point is never a PRN. A sentence cut short
// keeps the standard places, and where the places cannot be told the sentence gives no DOPs.
TEST(NmeaMsg, GsaWithAnyNumberOfPrnFields)
{
    // The 12 standard PRN fields, five of them filled, each with its comma. As the text ends in a
    // comma, whatever is appended starts a new field: "29," becomes the 13th PRN, and "2.5" the
    // PDOP.
    const std::string standard = "04,05,,09,12,,,24,,,,,";
    const std::vector<int> standardUsed = {4, 5, 9, 12, 24};
    const struct
    {
        const char* label;
        std::string body;
        // The PRNs in the order of the sentence. For the DOPs below, nullopt means that the record
        // must not contain the field, which is not the same as a value of 0.
        std::vector<int> used;
        std::optional<double> pdop, hdop, vdop;
    } cases[] = {
        {"12 PRN fields", "A,3," + standard + "2.5,1.3,2.1", standardUsed, 2.5, 1.3, 2.1},
        {"12 and a system ID", "A,3," + standard + "2.5,1.3,2.1,1", standardUsed, 2.5, 1.3, 2.1},
        {"4 PRN fields", "A,3,04,05,09,12,2.5,1.3,2.1", {4, 5, 9, 12}, 2.5, 1.3, 2.1},
        {"4 and a system ID", "A,3,04,05,09,12,2.5,1.3,2.1,1", {4, 5, 9, 12}, 2.5, 1.3, 2.1},
        {"none", "A,3,2.5,1.3,2.1", {}, 2.5, 1.3, 2.1},
        {"13 PRN fields", "A,3," + standard + "29,2.5,1.3,2.1", {4, 5, 9, 12, 24, 29}, 2.5, 1.3, 2.1},
        {"14 PRN fields", "A,3," + standard + "29,31,2.5,1.3,2.1", {4, 5, 9, 12, 24, 29, 31}, 2.5, 1.3, 2.1},
        {"14 and a system ID", "A,3," + standard + "29,31,2.5,1.3,2.1,1", {4, 5, 9, 12, 24, 29, 31}, 2.5, 1.3,
         2.1},
        {"16 PRN fields", "A,3," + standard + "29,31,02,06,2.5,1.3,2.1", {4, 5, 9, 12, 24, 29, 31, 2, 6}, 2.5,
         1.3, 2.1},
        {"16 and a system ID", "A,3," + standard + "29,31,02,06,2.5,1.3,2.1,1", {4, 5, 9, 12, 24, 29, 31, 2, 6},
         2.5, 1.3, 2.1},
        {"16 without a fix", "A,1,,,,,,,,,,,,,,,,,,,", {}, std::nullopt, std::nullopt, std::nullopt},
        // Cut short: the standard places; a missing DOP is absent, never taken from elsewhere.
        {"cut before VDOP", "A,3," + standard + "2.5,1.3", standardUsed, 2.5, 1.3, std::nullopt},
        {"cut before HDOP", "A,3," + standard + "2.5", standardUsed, 2.5, std::nullopt, std::nullopt},
        {"cut before the DOPs", "A,3," + standard, standardUsed, std::nullopt, std::nullopt, std::nullopt},
        {"cut in the PRNs", "A,3,04,05", {4, 5}, std::nullopt, std::nullopt, std::nullopt},
        // 12 PRN fields and an empty field after the VDOP: PDOP at its standard place.
        {"12 and an empty system ID", "A,3," + standard + "2.5,1.3,2.1,", standardUsed, 2.5, 1.3, 2.1},
        // Places that cannot be told apart: 4 PRN fields cut before the VDOP (is 12 a PRN or the
        // PDOP?), 12 PRN fields or 13 with the PDOP's place empty, a DOP among the PRNs.
        {"4 cut before VDOP", "A,3,04,05,09,12,2.5,1.3", {4, 5, 9, 12}, std::nullopt, std::nullopt,
         std::nullopt},
        {"12 or 13", "A,3," + standard + ",1.3,2.1,", standardUsed, std::nullopt, std::nullopt, std::nullopt},
        {"a point among the PRNs", "A,3,04,2.5,05,1.3,2.1", {4}, std::nullopt, std::nullopt, std::nullopt},
    };
    // Taking the row with 14 PRN fields and a system ID: 18 fields follow the fix type. The last
    // is the ID, the three before it are 2.5, 1.3 and 2.1, and 29 and 31 remain PRNs, so seven
    // satellites are used.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        MsgPtr msg = Received(Sentence("GPGSA," + c.body));
        ASSERT_EQ(msg->GetStatus(), MsgStatus::Ok);
        std::uint16_t used = 0;
        ASSERT_TRUE(msg->GetSatsUsedCount(&used));
        EXPECT_EQ(used, c.used.size());
        CFieldRecordArray satellites(32);
        ASSERT_TRUE(msg->UpdateSatUsage(satellites));
        std::vector<int> marked;
        for (CFieldRecord& satellite : satellites)
            if (satellite.Contains(FieldId::SatUsage))
                marked.push_back(satellite.GetField(FieldId::SatPrn)->AsInt());
        // The marked PRNs were collected in record order, which is ascending, while a sentence may
        // list them in any order, such as 02 and 06 last. Sorting makes the two comparable.
        std::vector<int> expected = c.used;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(marked, expected);
        CFieldRecord dops;
        // GetDops answers when at least one DOP is there. The optionals are tested for having a
        // value, not for what it is.
        EXPECT_EQ(msg->GetDops(&dops), c.pdop || c.hdop || c.vdop);
        const std::pair<int, std::optional<double>> values[] = {
            {FieldId::Pdop, c.pdop}, {FieldId::Hdop, c.hdop}, {FieldId::Vdop, c.vdop}};
        for (const auto& [id, value] : values)
        {
            // Asked before the value is read, so that an absent DOP is told apart from one that is
            // 0. The id is streamed to show which of the three failed.
            ASSERT_EQ(dops.Contains(id), value.has_value()) << id;
            if (value)
            {
                EXPECT_EQ(dops.GetField(id)->AsDouble(), Single(*value)) << id;
            }
        }
    }
}

// A GSV report is spread over several numbered sentences. The records are filled across calls: the
// sentence with number 1 starts over and the later ones add, so one array has to be kept for the
// whole cycle and the sentences given in order.
TEST(NmeaMsg, GsvCycleFillsSatelliteRecords)
{
    MsgPtr first = Received(Sentence("GPGSV,2,1,06,01,40,083,46,02,17,,41,33,07,344,39,14,22,228,45"));
    MsgPtr second = Received(Sentence("GPGSV,2,2,06,20,10,100,30,21,11,101,31"));

    CFieldRecordArray satellites(5); // resized to 32
    // A leftover of an earlier cycle. PRN 5 is not in the sentences below, so only the clearing at
    // the start of the cycle can remove it.
    satellites[4].GetField(FieldId::SatPrn)->SetWord(5);
    ASSERT_TRUE(first->GetSatInfo(satellites));
    ASSERT_EQ(satellites.size(), 32u);
    EXPECT_TRUE(satellites[4].GetField(FieldId::SatPrn)->IsEmpty()) << "a new cycle clears every PRN";
    EXPECT_EQ(satellites[0].GetField(FieldId::SatPrn)->AsInt(), 1);
    EXPECT_EQ(satellites[0].GetField(FieldId::SatSnrDbHz)->AsInt(), 46);
    EXPECT_EQ(satellites[0].GetField(FieldId::SatElevationDeg)->AsDouble(), 40.0);
    EXPECT_EQ(satellites[0].GetField(FieldId::SatAzimuthDeg)->AsDouble(), 83.0);
    // No azimuth: both angles 0.
    EXPECT_EQ(satellites[1].GetField(FieldId::SatElevationDeg)->AsDouble(), 0.0);
    EXPECT_EQ(satellites[1].GetField(FieldId::SatAzimuthDeg)->AsDouble(), 0.0);
    EXPECT_EQ(satellites[13].GetField(FieldId::SatPrn)->AsInt(), 14);

    // The second sentence only adds.
    ASSERT_TRUE(second->GetSatInfo(satellites));
    // PRN 1 came from the first sentence and is still there after the second, which brings in PRN
    // 20 and 21.
    EXPECT_EQ(satellites[0].GetField(FieldId::SatPrn)->AsInt(), 1);
    EXPECT_EQ(satellites[19].GetField(FieldId::SatPrn)->AsInt(), 20);
    EXPECT_EQ(satellites[20].GetField(FieldId::SatSnrDbHz)->AsInt(), 31);

    CFieldRecordArray inView(32);
    // Marks PRN 1 as already in use. It has an azimuth and would otherwise get 2, as PRN 14 does
    // below; the update must not overwrite what a GSA has said.
    inView[0].GetField(FieldId::SatUsage)->SetWord(3);
    ASSERT_TRUE(first->UpdateSatInView(inView));
    EXPECT_EQ(inView[0].GetField(FieldId::SatUsage)->AsInt(), 3); // kept
    EXPECT_EQ(inView[1].GetField(FieldId::SatUsage)->AsInt(), 1); // in view without azimuth
    EXPECT_EQ(inView[13].GetField(FieldId::SatUsage)->AsInt(), 2);
    EXPECT_EQ(inView[13].GetField(FieldId::SatAzimuthDeg)->AsDouble(), 228.0);

    // Other sentence types answer no, but still get 32 records.
    MsgPtr gga = Received(kGga);
    CFieldRecordArray none;
    EXPECT_FALSE(gga->GetSatInfo(none));
    EXPECT_EQ(none.size(), 32u);
}

// Runs the methods that reach outside the message in a program with no windows, then one XML
// failure. The capture starts first, so the single line expected at the end also proves that the
// earlier calls printed nothing.
TEST(NmeaMsg, WindowsWithoutAUserInterfaceAndXmlFailures)
{
    LineCapture console;
    MsgPtr msg = Template("GPGGA");
    // Without a window service nothing opens and nothing is published.
    EXPECT_EQ(msg->OpenDialog(nullptr, false), nullptr);
    msg->PublishToWindows();
    std::string xml;
    EXPECT_TRUE(msg->WriteXml(&xml));
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix.
    EXPECT_EQ(xml.rfind("<Nmea Type=\"GPGGA\">", 0), 0u) << xml;
    EXPECT_EQ(msg->GetTraceText(), "");
    EXPECT_FALSE(msg->IsErrorReply());

    CXmlNode element;
    element.SetName("Nmea");
    MsgPtr fromXml = NewMsg();
    EXPECT_FALSE(fromXml->CreateFromXml(&element)); // no "Type"
    EXPECT_EQ(console.lines,
              std::vector<std::string>{"*** NMEA error: N/A message creation from XML data failed."});
}

// A field that says no value gives none: stray characters, a time, date, position, course or speed
// out of range, and empty fields leave the getters that need them silent; the others still answer.
// Any number of decimals reads as always.
TEST(NmeaMsg, FieldsWithoutValueAreAbsentForTheirGetters)
{
    // One bit per answer, so a row of the table can state in one number which getters speak and,
    // by omission, which stay silent. Hae is no getter of its own: it is the ellipsoid height
    // within the record that GetAltitude fills.
    enum Getter
    {
        Time = 1,
        Position = 2,
        Altitude = 4,
        Hae = 8,
        Dops = 16,
        Speed = 32,
        Sats = 64,
        FixMode = 128,
        Datum = 256,
    };
    struct Case
    {
        const char* label;
        std::string text;
        int answers; // the getters that answer
    };
    // What a sound GGA with an empty station field answers. Datum is left out for that reason, and
    // FixMode because a GGA gives one only when its fix is estimated. Rows take bits away with & ~
    // or add them with |.
    constexpr int kGgaAll = Time | Position | Altitude | Hae | Dops;
    constexpr int kRmcAll = Time | Position | Speed;
    // The checksum is computed over the damaged fields too, so these sentences pass the check.
    // What is tested is how single fields are judged, not how a sentence is refused.
    const auto gga = [](const std::string& fields) { return Sentence("GPGGA," + fields); };
    const auto rmc = [](const std::string& fields) { return Sentence("GPRMC," + fields); };
    // Many rows come in pairs around a limit: second 60 is taken and 61 is not, course 360.0 is
    // taken and 360.1 is not. Empty and wrong are also kept apart: an RMC with an empty date still
    // gives its time, while 30 February silences it.
    const Case cases[] = {
        // Found in a capture of a damaged link; the checksum is right.
        {"damaged GGA", "$GPGGA,12|3519,|4807.|038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*3B",
         Altitude | Hae | Dops},
        {"sound GGA", gga("123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll},
        {"GGA with a station", gga("123519,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,2.0,0031"),
         kGgaAll | Datum},
        {"many decimals", gga("123519.12345,4807.0380000,N,01131.00000,E,1,08,0.90,545.40,M,46.9,M,,"),
         kGgaAll},
        {"ten decimals", gga("123519,4807.0381234560,N,01131.0001234560,E,1,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll},
        {"minutes above 59", gga("126519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll & ~Time},
        {"hour 24", gga("240000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll & ~Time},
        {"leap second", gga("235960,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll},
        {"second 61", gga("235961,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll & ~Time},
        {"letter in the fraction", gga("123519.0x,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll & ~Time},
        {"damaged longitude", gga("123519,4807.038,N,011#1.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll & ~Position},
        // A height belongs to a fix: no quality, no height.
        {"damaged quality", gga("123519,4807.038,N,01131.000,E,1x,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll & ~(Position | Altitude | Hae)},
        {"damaged altitude", gga("123519,4807.038,N,01131.000,E,1,08,0.9,54.5.4,M,46.9,M,,"),
         kGgaAll & ~(Altitude | Hae)},
        {"damaged separation", gga("123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,4~6.9,M,,"),
         kGgaAll & ~Hae},
        {"damaged HDOP", gga("123519,4807.038,N,01131.000,E,1,08,0:9,545.4,M,46.9,M,,"), kGgaAll & ~Dops},
        // Positions that say none.
        {"longitude 181", gga("123519,4807.038,N,18100.000,W,1,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll & ~Position},
        {"minutes of 60", gga("123519,4860.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll & ~Position},
        {"latitude 91", gga("123519,9107.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll & ~Position},
        {"empty latitude", gga("123519,,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll & ~Position},
        {"empty longitude", gga("123519,4807.038,N,,,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll & ~Position},
        {"empty time and position", gga(",,,,,1,08,0.9,545.4,M,46.9,M,,"), Altitude | Hae | Dops},
        {"empty hemisphere", gga("123519,4807.038,,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll & ~Position},
        {"hemisphere X", gga("123519,4807.038,N,01131.000,X,1,08,0.9,545.4,M,46.9,M,,"), kGgaAll & ~Position},
        {"swapped hemispheres", gga("123519,4807.038,E,01131.000,N,1,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll & ~Position},
        {"empty quality", gga("123519,4807.038,N,01131.000,E,,08,0.9,545.4,M,46.9,M,,"),
         kGgaAll & ~(Position | Altitude | Hae)},
        {"no fix", gga("235946.005,4807.038,N,01131.000,E,0,0,,137.000,M,13.000,M,,"), Time},
        // Quality 6: estimated (dead reckoning), a fix flagged as such.
        {"estimated fix", gga("123519,4807.038,N,01131.000,E,6,08,0.9,545.4,M,46.9,M,,"), kGgaAll | FixMode},
        // An altitude too long for single precision is infinite; one beyond the Moon no place's; a
        // separation beyond the geoid's reach gives no height above the ellipsoid.
        {"altitude of 41 digits", gga("123519,4807.038,N,01131.000,E,1,08,0.9,10000000000000000000000000000000000000000,M,46.9,M,,"),
         kGgaAll & ~(Altitude | Hae)},
        {"altitude of minus 41 digits", gga("123519,4807.038,N,01131.000,E,1,08,0.9,-10000000000000000000000000000000000000000,M,46.9,M,,"),
         kGgaAll & ~(Altitude | Hae)},
        {"altitude 5e8", gga("123519,4807.038,N,01131.000,E,1,08,0.9,500000000.0,M,46.9,M,,"),
         kGgaAll & ~(Altitude | Hae)},
        {"separation 1e6", gga("123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,1000000.0,M,,"),
         kGgaAll & ~Hae},
        {"HDOP 0", gga("123519,4807.038,N,01131.000,E,1,08,0.0,545.4,M,46.9,M,,"), kGgaAll & ~Dops},
        // Heights and the rest that say none.
        {"empty separation", gga("123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"), kGgaAll & ~Hae},
        {"empty altitude", gga("123519,4807.038,N,01131.000,E,1,08,0.9,,M,46.9,M,,"),
         kGgaAll & ~(Altitude | Hae)},
        {"empty HDOP", gga("123519,4807.038,N,01131.000,E,1,08,,545.4,M,46.9,M,,"), kGgaAll & ~Dops},
        {"all empty GGA", gga(",,,,,,,,,,,,,"), 0},
        {"sound RMC", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), kRmcAll},
        {"void RMC", rmc("123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), Time},
        {"RMC without status", rmc("123519,,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), Time},
        {"RMC empty latitude", rmc("123519,A,,,01131.000,E,022.4,084.4,230394,003.1,W"), Time},
        {"RMC empty hemisphere", rmc("123519,A,4807.038,N,01131.000,,022.4,084.4,230394,003.1,W"), Time},
        {"RMC latitude 91", rmc("123519,A,9107.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), Time},
        {"RMC many decimals", rmc("123519,A,4807.038123456,N,01131.000123456,E,022.4,084.4,230394,003.1,W"),
         kRmcAll},
        {"day 32", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,320394,003.1,W"), Position | Speed},
        {"month 13", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,231394,003.1,W"), Position | Speed},
        {"day 0", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,000394,003.1,W"), Position | Speed},
        {"30 February", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,300294,003.1,W"), Position | Speed},
        {"31 April", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,310494,003.1,W"), Position | Speed},
        {"eight-digit date", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,23031994,003.1,W"),
         Position | Speed},
        {"empty date", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,,003.1,W"), kRmcAll},
        {"damaged speed", rmc("123519,A,4807.038,N,01131.000,E,02?.4,084.4,230394,003.1,W"), Time | Position},
        {"negative speed", rmc("123519,A,4807.038,N,01131.000,E,-022.4,084.4,230394,003.1,W"),
         Time | Position},
        {"course 360", rmc("123519,A,4807.038,N,01131.000,E,022.4,360.0,230394,003.1,W"), kRmcAll},
        {"course 360.1", rmc("123519,A,4807.038,N,01131.000,E,022.4,360.1,230394,003.1,W"), Time | Position},
        {"negative course", rmc("123519,A,4807.038,N,01131.000,E,022.4,-0.5,230394,003.1,W"),
         Time | Position},
        // A speed stands without a course.
        {"empty course", rmc("222507.00,A,4249.96542,S,14726.73195,E,0.013,,231019,,,A"), kRmcAll},
        // A speed of 1e30 knots is finite in single precision, and no receiver's.
        {"speed 1e30 knots", rmc("123519,A,4807.038,N,01131.000,E,1000000000000000000000000000000.0,084.4,"
                                 "230394,003.1,W"),
         Time | Position},
        // Mode indicator N: not valid; E: estimated (dead reckoning), a fix flagged as such.
        {"RMC mode N", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,N"), Time},
        {"RMC mode E", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,E"), kRmcAll | FixMode},
        {"void RMC mode E", rmc("123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,E"), Time},
        {"RMC mode D", rmc("123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,D"), kRmcAll},
        {"damaged ZDA year", Sentence("GPZDA,201530.00,04,07,2!02,00,00"), 0},
        {"ZDA month 13", Sentence("GPZDA,201530.00,04,13,2002,00,00"), 0},
        {"ZDA 30 February", Sentence("GPZDA,201530.00,30,02,2024,00,00"), 0},
        {"ZDA two-digit year", Sentence("GPZDA,201530.00,23,03,24,00,00"), 0},
        {"ZDA one-digit day", Sentence("GPZDA,201530.00,3,03,2024,00,00"), 0},
        {"sound ZDA", Sentence("GPZDA,201530.00,04,07,2002,00,00"), Time},
        {"ZDA leap day", Sentence("GPZDA,201530.00,29,02,2024,00,00"), Time},
        {"ZDA without date", Sentence("GPZDA,201530.00,,,,00,00"), Time},
        {"ZDA without time", Sentence("GPZDA,,04,07,2002,00,00"), 0},
        {"damaged GLL time", Sentence("GPGLL,4916.45,N,12311.12,W,2|5322,A"), Position},
        {"sound GLL", Sentence("GPGLL,4916.45,N,12311.12,W,225444,A,A"), Time | Position},
        {"GLL hemisphere X", Sentence("GPGLL,4916.45,X,12311.12,W,225444,A,A"), Time},
        {"void GLL", Sentence("GPGLL,4916.45,N,12311.12,W,225444,V,N"), Time},
        {"GLL mode N", Sentence("GPGLL,4916.45,N,12311.12,W,225444,A,N"), Time},
        {"GLL mode E", Sentence("GPGLL,4916.45,N,12311.12,W,225444,A,E"), Time | Position | FixMode},
        {"GLL before mode indicators", Sentence("GPGLL,4916.45,N,12311.12,W,225444,A"), Time | Position},
        {"sound VTG", Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"), Speed},
        {"VTG knots only", Sentence("GPVTG,054.7,T,,M,005.5,N,,K"), Speed},
        {"VTG course 361", Sentence("GPVTG,361.0,T,034.4,M,005.5,N,010.2,K"), 0},
        {"VTG negative knots", Sentence("GPVTG,054.7,T,034.4,M,-005.5,N,010.2,K"), 0},
        {"VTG negative km/h", Sentence("GPVTG,054.7,T,034.4,M,005.5,N,-010.2,K"), 0},
        {"VTG without course", Sentence("GPVTG,,T,,M,0.000,N,0.000,K,A"), Speed},
        {"VTG mode N", Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,N"), 0},
        {"VTG mode N without values", Sentence("GPVTG,,T,,M,,N,,K,N"), 0},
        {"VTG mode D", Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,D"), Speed},
        // An estimated speed is still a speed: a VTG asks for no fix.
        {"VTG mode E", Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,E"), Speed},
        {"VTG without speed", Sentence("GPVTG,054.7,T,034.4,M,,N,,K"), 0},
        {"sound GSA", Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"), Dops | Sats | FixMode},
        {"GSA without fix", Sentence("GPGSA,A,1,,,,,,,,,,,,,,,"), Sats | FixMode},
        {"damaged GSA PRN", Sentence("GPGSA,A,3,04,0%5,,09,12,,,24,,,,,2.5,1.3,2.1"), Dops | FixMode},
        {"damaged GSA fix", Sentence("GPGSA,A,3^,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"), Dops | Sats},
        {"damaged VDOP", Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1."), Sats | FixMode},
        {"GSA DOPs 0", Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,0.0,0,0.00"), Sats | FixMode},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SCOPED_TRACE(c.text);
        MsgPtr msg = Received(c.text);
        // A bad field does not change the status of its message. The sentence stays Ok and only
        // the getters that need the field refuse, so callers have to look at each result.
        ASSERT_EQ(msg->GetStatus(), MsgStatus::Ok);
        platform::SystemTime time{};
        bool dateValid = false;
        EXPECT_EQ(msg->GetUtcTime(&time, &dateValid), (c.answers & Time) != 0);
        double lat = 0;
        double lon = 0;
        EXPECT_EQ(msg->GetLatLon(&lat, &lon), (c.answers & Position) != 0);
        CFieldRecord altitude;
        EXPECT_EQ(msg->GetAltitude(&altitude), (c.answers & Altitude) != 0);
        // Checked even when GetAltitude refused, since then no ellipsoid height may be left in the
        // record.
        EXPECT_EQ(altitude.Contains(FieldId::FixAltitudeEllipsoid), (c.answers & Hae) != 0);
        CFieldRecord dops;
        EXPECT_EQ(msg->GetDops(&dops), (c.answers & Dops) != 0);
        double speed = 0;
        double heading = 0;
        EXPECT_EQ(msg->GetSpeedHeading(&speed, &heading), (c.answers & Speed) != 0);
        std::uint16_t used = 0;
        EXPECT_EQ(msg->GetSatsUsedCount(&used), (c.answers & Sats) != 0);
        int mode = -1;
        int dimension = -1;
        EXPECT_EQ(msg->GetFixMode(&mode, &dimension), (c.answers & FixMode) != 0);
        // GSA is left out because its mode and dimension come from fields of the sentence, which
        // GsaGetters covers.
        if ((c.answers & FixMode) != 0 && msg->GetName() != "GPGSA")
        {
            // The fix of a GGA, GLL or RMC says only that it is estimated.
            EXPECT_EQ(mode, kFixModeEstimated);
            // The dimension keeps the -1 it started with: an estimated fix of these types says
            // nothing about 2D or 3D.
            EXPECT_EQ(dimension, -1);
        }
        std::uint16_t datum = 0;
        EXPECT_EQ(msg->GetDatumId(&datum), (c.answers & Datum) != 0);
    }
}

// What the getters give where fields are missing or carry many decimals: the sentence's own values,
// worked by hand (48 + 7.038123456 / 60 = 48.1173020576; the outside decoder says 48.117302).
TEST(NmeaMsg, GettersGiveWhatTheFieldsSay)
{
    platform::SystemTime time{};
    bool dateValid = true;
    double lat = 0;
    double lon = 0;

    MsgPtr precise =
        Received(Sentence("GPGGA,123519,4807.038123456,S,01131.000123456,W,1,08,0.9,545.4,M,,M,,"));
    ASSERT_TRUE(precise->GetLatLon(&lat, &lon));
    // 48.1173020576 cut after seven decimals is 48.1173020; rounding would end in 1. The
    // hemisphere S then makes it negative.
    EXPECT_DOUBLE_EQ(lat, -48.1173020);
    // 11 + 31.000123456 / 60 = 11.5166687..., negative for W. The small decimals count: without
    // them the value would be 11.5166666.
    EXPECT_DOUBLE_EQ(lon, -11.5166687);
    // Without a separation there is a height above sea level and none above the ellipsoid.
    CFieldRecord altitude;
    ASSERT_TRUE(precise->GetAltitude(&altitude));
    EXPECT_EQ(altitude.GetField(FieldId::FixAltitudeMsl)->AsDouble(), Single(545.4));
    EXPECT_FALSE(altitude.Contains(FieldId::FixAltitudeEllipsoid));

    // An RMC without a date gives its time of day, and says the date is not known.
    MsgPtr undated = Received(Sentence("GPRMC,123519.5,A,4807.038,N,01131.000,E,022.4,084.4,,003.1,W"));
    ASSERT_TRUE(undated->GetUtcTime(&time, &dateValid));
    // The fraction .5 of the seconds becomes 500 milliseconds.
    EXPECT_EQ(time, (platform::SystemTime{0, 0, 0, 0, 12, 35, 19, 500}));
    EXPECT_FALSE(dateValid);
    MsgPtr zda = Received(Sentence("GPZDA,201530.00,,,,00,00"));
    // Set back to true, so that the check below sees the getter write false and not the result of
    // the call before.
    dateValid = true;
    ASSERT_TRUE(zda->GetUtcTime(&time, &dateValid));
    EXPECT_EQ(time, (platform::SystemTime{0, 0, 0, 0, 20, 15, 30, 0}));
    EXPECT_FALSE(dateValid);
    MsgPtr leap = Received(Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,290200,003.1,W"));
    ASSERT_TRUE(leap->GetUtcTime(&time, &dateValid));
    // The year 00 is read as 2000, which is a leap year because it divides by 400, so 29 February
    // stands.
    EXPECT_EQ(time, (platform::SystemTime{2000, 2, 0, 29, 12, 35, 19, 0}));
    EXPECT_TRUE(dateValid);

    // A GSA without a fix has no DOPs; one with only some gives those.
    CFieldRecord dops;
    ASSERT_TRUE(Received(Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,,1.3,"))->GetDops(&dops));
    EXPECT_EQ(dops.GetField(FieldId::Hdop)->AsDouble(), Single(1.3));
    EXPECT_FALSE(dops.Contains(FieldId::Pdop));
    EXPECT_FALSE(dops.Contains(FieldId::Vdop));

    // VTG: km/h, or the knots when km/h is 0 or empty.
    double speed = 0;
    double heading = 0;
    ASSERT_TRUE(Received(Sentence("GPVTG,054.7,T,,M,005.5,N,,K"))->GetSpeedHeading(&speed, &heading));
    EXPECT_DOUBLE_EQ(speed, 5.5 * 1852.0 / 3600.0);
    EXPECT_EQ(heading, Single(54.7));
    ASSERT_TRUE(Received(Sentence("GPVTG,054.7,T,,M,,N,010.2,K"))->GetSpeedHeading(&speed, &heading));
    EXPECT_DOUBLE_EQ(speed, Single(10.2) / 3.6);
    ASSERT_TRUE(Received(Sentence("GPVTG,054.7,T,,M,,N,0.0,K"))->GetSpeedHeading(&speed, &heading));
    // A speed of 0 is an answer and not a missing value: km/h says 0.0, the knots are empty, and
    // the call still succeeds.
    EXPECT_EQ(speed, 0.0);

    // The leap second and the decimals of a time read as always.
    ASSERT_TRUE(Received(Sentence("GPGGA,235960,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"))
                    ->GetUtcTime(&time, nullptr));
    // Second 60 is passed on as it is, without rolling over to midnight. A null pointer for the
    // date flag is allowed when the caller does not need it.
    EXPECT_EQ(time, (platform::SystemTime{0, 0, 0, 0, 23, 59, 60, 0}));
    ASSERT_TRUE(
        Received(Sentence("GPGGA,123519.12345,4807.0380000,N,01131.00000,E,1,08,0.90,545.40,M,46.9,M,,"))
            ->GetUtcTime(&time, nullptr));
    // Milliseconds are the finest the time holds: .12345 gives 123.
    EXPECT_EQ(time, (platform::SystemTime{0, 0, 0, 0, 12, 35, 19, 123}));
}

// A damaged block of a GSV sentence gives no satellite; the other blocks still do.
TEST(NmeaMsg, MalformedGsvBlockIsSkipped)
{
    MsgPtr gsv = Received(Sentence("GPGSV,1,1,03,03,40,290,4|1,05,09,046,38,07,55,120,44"));
    CFieldRecordArray satellites;
    ASSERT_TRUE(gsv->GetSatInfo(satellites));
    // The S/N field "4|1" spoils the whole block, so not even its PRN 3 is stored. The blocks
    // behind it keep their places and are read normally.
    EXPECT_EQ(satellites[2].GetField(FieldId::SatPrn)->AsInt(), 0);
    EXPECT_EQ(satellites[4].GetField(FieldId::SatPrn)->AsInt(), 5);
    EXPECT_EQ(satellites[6].GetField(FieldId::SatSnrDbHz)->AsInt(), 44);
    MsgPtr header = Received(Sentence("GPGSV,1,1,0x3,03,40,290,41,05,09,046,38,07,55,120,44"));
    // Damage in the header is different from damage in a block: with the count "0x3" the whole
    // sentence gives nothing, although its blocks are sound.
    EXPECT_FALSE(header->GetSatInfo(satellites));
}

namespace
{

// Everything the getters of a message say, as text: what the consoles, viewers and recordings take.
std::string Answers(const CNmeaMsg& msg)
{
    std::string out;
    // Writes "name=value " with six decimals, so the comparison sees differences down to that
    // size. NaN, the heading of a speed without a course, is spelled out by hand, because the
    // library may print a sign with it.
    const auto add = [&out](const char* name, double value)
    {
        out += name;
        out += '=';
        out += std::isnan(value) ? std::string("nan") : std::to_string(value);
        out += ' ';
    };
    platform::SystemTime time{};
    bool dateValid = false;
    if (msg.GetUtcTime(&time, &dateValid))
        add("utc",
            ((((time.year * 100.0 + time.month) * 100 + time.day) * 100 + time.hour) * 100 + time.minute) *
                    100000.0 +
                time.second * 1000.0 + time.milliseconds + (dateValid ? 0.5 : 0.0));
    double a = 0;
    double b = 0;
    if (msg.GetLatLon(&a, &b))
    {
        add("lat", a);
        add("lon", b);
    }
    if (msg.GetSpeedHeading(&a, &b))
    {
        add("speed", a);
        add("heading", b);
    }
    CFieldRecord record;
    if (msg.GetAltitude(&record))
        for (int id : {FieldId::FixAltitudeMsl, FieldId::FixAltitudeEllipsoid})
            if (record.Contains(id))
                add("alt", record.GetField(id)->AsDouble());
    // The record still holds the heights. Clearing it lets the DOPs start from an empty one.
    record.RemoveAll();
    if (msg.GetDops(&record))
        for (int id : {FieldId::Pdop, FieldId::Hdop, FieldId::Vdop})
            if (record.Contains(id))
                add("dop", record.GetField(id)->AsDouble());
    std::uint16_t word = 0;
    if (msg.GetSatsUsedCount(&word))
        add("used", word);
    if (msg.GetDatumId(&word))
        add("datum", word);
    int mode = 0;
    int dimension = 0;
    if (msg.GetFixMode(&mode, &dimension))
        add("fix", mode * 10 + dimension);
    CFieldRecordArray satellites(32);
    if (msg.GetSatInfo(satellites))
        for (CFieldRecord& sat : satellites)
            if (!sat.GetField(FieldId::SatPrn)->IsEmpty())
                for (int id :
                     {FieldId::SatPrn, FieldId::SatElevationDeg, FieldId::SatAzimuthDeg, FieldId::SatSnrDbHz})
                    add("sat", sat.GetField(id)->AsDouble());
    // A second array, so that what a GSV writes about satellites cannot mix with the usage marks
    // of a GSA.
    CFieldRecordArray usage(32);
    if (msg.UpdateSatUsage(usage))
        for (CFieldRecord& sat : usage)
            if (sat.Contains(FieldId::SatUsage))
                add("usage", sat.GetField(FieldId::SatUsage)->AsDouble());
    return out;
}

// The record fields that no getter reads, and the marks of fields without a value. An empty field
// that the record keeps as its separator reads ',' or '*' (the last one): the same here.
std::string RecordText(const NmeaSentenceRecord& record)
{
    const auto c = [](char value) { return std::string(1, value == '*' ? ',' : value); };
    std::string out = std::to_string(record.type) + " empty=" + std::to_string(record.empty) +
                      " malformed=" + std::to_string(record.malformed) + " ";
    // Get returns null unless the record holds that type, so at most one branch adds its fields.
    // Sentence types added to the table of the short sentences need a branch here, or only their
    // type and marks are compared.
    if (const auto* gga = record.Get<NmeaGgaRecord>())
        out += c(gga->altitudeUnit) + c(gga->separationUnit) + std::to_string(gga->satellitesUsed) +
               std::to_string(gga->differentialAgeS);
    else if (const auto* gll = record.Get<NmeaGllRecord>())
        out += c(gll->status) + c(gll->mode);
    else if (const auto* gsa = record.Get<NmeaGsaRecord>())
        out += c(gsa->selectionMode);
    else if (const auto* gsv = record.Get<NmeaGsvRecord>())
        out += std::to_string(gsv->sentenceCount) + "/" + std::to_string(gsv->blockCount);
    else if (const auto* rmc = record.Get<NmeaRmcRecord>())
        out += c(rmc->status) + c(rmc->variationLetter) + c(rmc->mode) +
               std::to_string(rmc->magneticVariationDeg);
    else if (const auto* vtg = record.Get<NmeaVtgRecord>())
        out += c(vtg->magneticLetter) + c(vtg->knotsLetter) + c(vtg->kmhLetter) + c(vtg->mode) +
               std::to_string(vtg->magneticCourseDeg) + "/" + std::to_string(vtg->speedKnots) + "/" +
               std::to_string(vtg->speedKmh);
    else if (const auto* zda = record.Get<NmeaZdaRecord>())
        out += std::to_string(zda->zoneHours) + ":" + std::to_string(zda->zoneMinutes);
    else if (const auto* dtm = record.Get<NmeaDtmRecord>())
        out += std::string(dtm->LocalDatum()) + c(dtm->localSubdivision) +
               std::to_string(dtm->latitudeOffset) + c(dtm->latitudeLetter) +
               std::to_string(dtm->longitudeOffset) + c(dtm->longitudeLetter) +
               std::to_string(dtm->altitudeOffset) + std::string(dtm->ReferenceDatum());
    else if (const auto* ptrk = record.Get<NmeaPtrkRecord>())
        out += std::string(ptrk->Command()) + std::to_string(ptrk->item);
    return out;
}

// The message's XML without its leaves that hold no characters, and without the groups left empty.
std::string XmlWithoutEmptyLeaves(CNmeaMsg& msg)
{
    std::string xml;
    EXPECT_TRUE(msg.WriteXml(&xml));
    std::vector<std::string> kept;
    std::size_t from = 0;
    // Walks through the XML line by line, each line keeping its newline. It relies on the writer
    // putting one element on a line.
    for (std::size_t end; (end = xml.find('\n', from)) != std::string::npos; from = end + 1)
    {
        std::string line = xml.substr(from, end - from + 1);
        const std::size_t tag = line.find('<');
        // The padded sentence shows its empty fields as leaves with an empty value, and the short
        // one may not have those leaves at all. Dropping them leaves what both must share.
        if (line.find(" Value=\"\"/>") != std::string::npos)
            continue;
        // A closing tag right after its opening one: an empty group.
        if (!kept.empty() && tag != std::string::npos && line.compare(tag, 2, "</") == 0 &&
            kept.back().find("<" + line.substr(tag + 2)) != std::string::npos)
        {
            // The closing line "</X>" was turned into "<X>" and found in the last line kept, so
            // nothing stands between them and both go. Removing the opening line brings the one
            // around it to the end, so nested groups that are empty fall one after another.
            kept.pop_back();
            continue;
        }
        kept.push_back(std::move(line));
    }
    std::string text;
    for (const std::string& line : kept)
        text += line;
    // Adds what follows the last newline, which the loop does not reach.
    return text + xml.substr(from);
}

} // namespace

// A sentence whose last fields are left out (older forms of NMEA end earlier; receivers drop empty
// trailing fields) means what the same sentence with those fields empty means: its data end at the
// '*', and the checksum's digits are no field. Every sentence of the table, cut after each field,
// against the same sentence padded with empty fields: the same record, getters and field tree.
TEST(NmeaMsg, ShortSentencesEndAtTheirChecksum)
{
    const char* const full[] = {
        "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,2.0,0031",
        "GPGLL,4916.45,N,12311.12,W,225444,A,A",
        "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
        "GPGSV,1,1,01,31,10,200,45",
        "GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
        "GPRMC,093802.25,A,5213.1439,N,02100.6511,W,001.5,226.0,230394,004.2,E,D",
        "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A",
        "GPZDA,201530.00,23,03,2024,02,30",
        "GPDTM,W8,A,0.5,N,1.5,E,-1.5,W8",
        "PTRK,CFG_R,09,1,2,3",
    };
    // Compares the two forms by record, getters and field tree, since a wrong reading of the
    // checksum digits might show in only one of them.
    for (const char* body : full)
    {
        std::vector<std::size_t> commas;
        for (std::size_t i = 0; body[i] != '\0'; ++i)
            if (body[i] == ',')
                commas.push_back(i);
        const std::string whole = body;
        // The counter is the number of commas kept. 0 leaves just the address, and the last pass
        // takes the whole body, where both forms are the same and must agree trivially.
        for (std::size_t kept = 0; kept <= commas.size(); ++kept)
        {
            const std::string cut = kept < commas.size() ? whole.substr(0, commas[kept]) : whole;
            // Fills up the commas that were cut, so both forms have the same number of fields.
            // GPGLL has 7 commas: with 2 kept the cut is "GPGLL,4916.45,N", and 5 more commas pad
            // it.
            const std::string padded = cut + std::string(commas.size() - kept, ',');
            SCOPED_TRACE(cut);
            MsgPtr shortMsg = Received(Sentence(cut));
            MsgPtr paddedMsg = Received(Sentence(padded));
            ASSERT_EQ(shortMsg->GetStatus(), MsgStatus::Ok);
            EXPECT_EQ(RecordText(shortMsg->GetRecord()), RecordText(paddedMsg->GetRecord()));
            EXPECT_EQ(Answers(*shortMsg), Answers(*paddedMsg));
            EXPECT_EQ(XmlWithoutEmptyLeaves(*shortMsg), XmlWithoutEmptyLeaves(*paddedMsg));
        }
    }
}

// The sentences that took values from their checksums, with what NMEA 0183 says they carry.
TEST(NmeaMsg, ShortSentencesGiveOnlyTheirValues)
{
    // PRN 31 with elevation 10 and azimuth 200, and no S/N: not tracked (0).
    CFieldRecordArray satellites;
    ASSERT_TRUE(Received("$GPGSV,1,1,01,31,10,200*65")->GetSatInfo(satellites));
    EXPECT_EQ(satellites[30].GetField(FieldId::SatElevationDeg)->AsDouble(), 10.0);
    EXPECT_EQ(satellites[30].GetField(FieldId::SatAzimuthDeg)->AsDouble(), 200.0);
    // The checksum is 65, and those digits come right after the azimuth. An S/N of 65 here would
    // mean that the reader ran past the '*'.
    EXPECT_EQ(satellites[30].GetField(FieldId::SatSnrDbHz)->AsInt(), 0);

    // PDOP 2.5 and HDOP 1.3, and no VDOP.
    CFieldRecord dops;
    ASSERT_TRUE(Received("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3*38")->GetDops(&dops));
    EXPECT_EQ(dops.GetField(FieldId::Pdop)->AsDouble(), Single(2.5));
    EXPECT_EQ(dops.GetField(FieldId::Hdop)->AsDouble(), Single(1.3));
    EXPECT_FALSE(dops.Contains(FieldId::Vdop));

    // 545.4 m above sea level, and no geoid separation: no height above the ellipsoid.
    CFieldRecord altitude;
    ASSERT_TRUE(Received("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M*1F")->GetAltitude(&altitude));
    EXPECT_EQ(altitude.GetField(FieldId::FixAltitudeMsl)->AsDouble(), Single(545.4));
    EXPECT_FALSE(altitude.Contains(FieldId::FixAltitudeEllipsoid));

    // The VTG form without unit letters: field 5 (knots) and field 7 (km/h) are not there.
    double speed = 0;
    double heading = 0;
    EXPECT_FALSE(Received("$GPVTG,054.7,034.4,005.5,010.2*54")->GetSpeedHeading(&speed, &heading));

    // A field tree shows the fields the sentence has, up to its checksum.
    MsgPtr gsv = Received("$GPGSV,1,1,01,31,10,200*65");
    // The field tree belongs to the caller, who gives it back with Release below. The ASSERT stops
    // the test before a null pointer would be used.
    CMsgDesc* desc = gsv->CreateDesc();
    ASSERT_NE(desc, nullptr);
    int position = 0;
    int length = 0;
    // Fields are numbered from the address, which is 0, so the azimuth 200 is field 6. The
    // position and length found are applied to GetText below.
    EXPECT_TRUE(desc->FindField(6, &position, &length));
    EXPECT_EQ(std::string(gsv->GetText())
                  .substr(static_cast<std::size_t>(position), static_cast<std::size_t>(length)),
              "200");
    // A field 7 would have to be made of the checksum, so there must be none.
    EXPECT_FALSE(desc->FindField(7, &position, &length));
    desc->Release();
}

// A speed stands without a course; the heading is then NaN, and the speed the sentence's.
TEST(NmeaMsg, SpeedWithoutCourse)
{
    double speed = 0;
    double heading = 0;
    ASSERT_TRUE(Received("$GPRMC,222507.00,A,4249.96542,S,14726.73195,E,0.013,,231019,,,A*6F")
                    ->GetSpeedHeading(&speed, &heading));
    EXPECT_DOUBLE_EQ(speed, Single(0.013) * 1852.0 / 3600.0);
    // NaN is not equal even to itself, so only isnan can check it. A caller has to do the same
    // before using the heading.
    EXPECT_TRUE(std::isnan(heading));
    ASSERT_TRUE(Received(Sentence("GPVTG,,T,,M,005.5,N,010.2,K,A"))->GetSpeedHeading(&speed, &heading));
    EXPECT_DOUBLE_EQ(speed, Single(10.2) / 3.6);
    EXPECT_TRUE(std::isnan(heading));
    // A course that is no course casts doubt on the speed beside it.
    EXPECT_FALSE(Received(Sentence("GPVTG,x,T,,M,005.5,N,010.2,K,A"))->GetSpeedHeading(&speed, &heading));
    // The course 400.0 is out of range. Status, position and speed of this RMC are sound, and the
    // speed is still withheld: an empty course is accepted, a wrong one is not.
    EXPECT_FALSE(Received(Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,400.0,230394,003.1,W"))
                     ->GetSpeedHeading(&speed, &heading));
}
