// Tests of the proprietary "$PTRK" sentence: commands built from command records, answers decoded
// into them, tags, code maps and the learned TBP frame variant.
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "platform/Time.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/nmea/NmeaSentence.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/nmea/PtrkCases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace ptrktest;

// Drives the "$PTRK" code of CNmeaMsg in both directions: a command record is built into an empty
// template, and a sentence is checked, set as text and decoded into a record. Received and
// PtrkTemplate produce those two starting states, and TextOf gives the bytes to compare. The
// learned variant is one value shared by the whole program; a message takes it over when it is
// created, so the fixture clears it before any message exists. The last tests take the same path
// from outside, through the tag builder and through CNmeaProtocol with a fake wire.
struct ReleaseMsg
{
    // A message is given up through its own Release, not delete. unique_ptr does not call its
    // deleter for a null pointer, so no check is needed here.
    void operator()(CMsgBase* msg) const { msg->Release(); }
};
using MsgPtr = std::unique_ptr<CNmeaMsg, ReleaseMsg>;

// A received sentence (without line end), checked first the way the protocol does.
MsgPtr Received(const std::string& text)
{
    // SetText takes the text together with the result of the check, so both must come from the
    // same string. A failed expectation does not stop the helper; callers that depend on a good
    // message assert its status themselves.
    MsgPtr msg(CNmeaMsg::Create());
    EXPECT_TRUE(msg->SetText(text, CheckNmeaSentence(text)));
    return msg;
}

// Gives a message in the Template state, the one in which BuildFromParams accepts a command. Its
// text is the starting point that a refused build must leave as it was.
MsgPtr PtrkTemplate()
{
    MsgPtr msg(CNmeaMsg::Create());
    EXPECT_TRUE(msg->CreateEmpty("PTRK", nullptr));
    return msg;
}

// Pointer and length are asked for with the same flag so that they describe the same text. The
// result is a copy and stays valid after the message is released. For a built command it includes
// the closing CR LF, for a received sentence only what was set.
std::string TextOf(CNmeaMsg& msg)
{
    return std::string(reinterpret_cast<const char*>(msg.GetData(true)), msg.GetSize(true));
}

// Every test starts and ends with no learned variant, whatever ran before in this program.
class NmeaPtrk : public ::testing::Test
{
protected:
    // Must run before the test creates its first message, because a message copies the learned
    // value at creation and a later reset would not reach that copy.
    void SetUp() override { NmeaLearnedTbpVariant().store(0); }
    void TearDown() override { NmeaLearnedTbpVariant().store(0); }
    static std::int32_t Learned() { return NmeaLearnedTbpVariant().load(); }
};

TEST_F(NmeaPtrk, CommandsBuildAndAnswersDecode)
{
    for (const PtrkCase& c : PtrkCases())
    {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, not for each case. Without this reset, a variant
        // learned from one answer would still be there when the next case compares against its own
        // c.learned.
        NmeaLearnedTbpVariant().store(0);
        if (c.direction == Direction::Command)
        {
            CFieldRecord record;
            Fill(record, c.record);
            MsgPtr msg = PtrkTemplate();
            EXPECT_TRUE(msg->BuildFromParams(&record));
            // Compares whole sentences including checksum and CR LF, which lets the check further
            // down parse the expected text in place of the built one after cutting its last two
            // characters.
            EXPECT_EQ(TextOf(*msg), c.sentence);
            EXPECT_EQ(msg->GetStatus(), MsgStatus::Template);
            // The built sentence carries a sound checksum.
            EXPECT_EQ(ParseNmeaSentence(c.sentence.substr(0, c.sentence.size() - 2), nullptr),
                      NmeaParseOther);
        }
        else
        {
            MsgPtr msg = Received(c.sentence);
            // Decoding a message that did not validate would only add misleading failures. The
            // assertion leaves the whole test, so the remaining cases do not run either.
            ASSERT_EQ(msg->GetStatus(), MsgStatus::Ok);
            CFieldRecord record;
            record.GetField(FieldId::DatumName)->SetString("left over"); // cleared by the decode
            EXPECT_EQ(msg->DecodeToParams(&record), c.decodeResult);
            ExpectRecord(record, c.record);
            // LearnVersion is not called here: decoding alone has to leave the shared variant in
            // the state the case expects.
            EXPECT_EQ(Learned(), c.learned);
        }
    }
}

TEST_F(NmeaPtrk, BuildRefusesWhatItCannotSendAndKeepsTheTemplate)
{
    // Key 9 below gives the count 50, which matches the number of masks, so the record is
    // consistent and the length of the sentence is what gets it refused.
    std::vector<std::uint16_t> longMasks(50, 0xFFFF);
    const struct
    {
        const char* name;
        // The values are the program's codes, not receiver numbers. A code without a number passes
        // through the map unchanged, so sleep value 700 stays 700 and cannot go into one byte;
        // window mode 0x100 is 256, one more than a byte holds.
        std::vector<Key> record;
    } cases[] = {
        {"empty record", {}},
        {"unknown class", {W(1, 103), W(2, 302)}},
        {"version setting", {W(1, 101), W(2, 302)}},
        {"datum setting", {W(1, 101), W(2, 303), S(19, "WGS84")}},
        {"pinning setting", {W(1, 101), W(2, 305)}},
        {"action outside the control section", {W(1, 102), W(2, 300), W(5, 401)}},
        {"start mode without a word", {W(1, 102), W(2, 301), W(5, 406)}},
        {"fast start has no receiver number", {W(1, 101), W(2, 301), W(5, 404), W(6, 600), W(7, 500)}},
        {"sleep value beyond one byte", {W(1, 101), W(2, 301), W(5, 401), W(6, 700), W(7, 500)}},
        {"window mode beyond one byte", {W(1, 101), W(2, 301), W(5, 401), W(6, 600), W(7, 0x100)}},
        {"sentence too long", {W(1, 101), W(2, 300), W(9, 50), WA(10, longMasks)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFieldRecord record;
        Fill(record, c.record);
        MsgPtr msg = PtrkTemplate();
        // Taken before the attempt, to show that a build that fails halfway leaves no part of a
        // command in the template.
        const std::string before = TextOf(*msg);
        EXPECT_FALSE(msg->BuildFromParams(&record));
        EXPECT_EQ(TextOf(*msg), before);
    }

    MsgPtr msg = PtrkTemplate();
    EXPECT_FALSE(msg->BuildFromParams(nullptr));

    // Only templates take a command.
    CFieldRecord query;
    // Section 302 is receiver item 9, the one the version request asks for. The record is thus not
    // one of the incomplete ones above, and the refusal comes from the state of the message.
    Fill(query, {W(1, 100), W(2, 302)});
    MsgPtr received = Received("$PTRK,ERR,09*51");
    EXPECT_FALSE(received->BuildFromParams(&query));
    EXPECT_EQ(TextOf(*received), "$PTRK,ERR,09*51");
    // Reading the record added no keys to it.
    EXPECT_EQ(query.GetCount(), 2u);
}

TEST_F(NmeaPtrk, CodeMapsBothWays)
{
    const struct
    {
        std::uint16_t code;
        // Not simply the code minus its group: 404 has no number, so 405 is 4 and 408 is 7, and
        // the 300 codes follow no sequence at all.
        std::uint16_t number;
        // Receiver numbers repeat between groups: 1 stands for 101, 401, 501 or 601. The way back
        // therefore needs the group, while the way out needs the code alone.
        std::uint16_t group;
    } mapped[] = {
        {100, 0, 100},  {101, 1, 100}, {102, 2, 100},  {200, 0, 200},  {201, 257, 200}, {300, 0, 300},
        {301, 10, 300}, {302, 9, 300}, {303, 13, 300}, {304, 16, 300}, {305, 17, 300},  {400, 0, 400},
        {401, 1, 400},  {402, 2, 400}, {403, 3, 400},  {405, 4, 400},  {406, 5, 400},   {407, 6, 400},
        {408, 7, 400},  {500, 0, 500}, {501, 1, 500},  {502, 2, 500},  {503, 3, 500},   {600, 0, 600},
        {601, 1, 600},  {602, 2, 600},
    };
    for (const auto& m : mapped)
    {
        SCOPED_TRACE(m.code);
        EXPECT_EQ(CNmeaMsg::ToPtrkItem(m.code), m.number);
        EXPECT_EQ(CNmeaMsg::FromPtrkItem(m.number, m.group), m.code);
    }

    // Codes without a number and numbers without a code pass through unchanged.
    EXPECT_EQ(CNmeaMsg::ToPtrkItem(404), 404);
    EXPECT_EQ(CNmeaMsg::ToPtrkItem(7), 7);
    EXPECT_EQ(CNmeaMsg::ToPtrkItem(306), 306);
    // 17 is the highest number mapped in group 300, so 18 is the first one beyond it.
    EXPECT_EQ(CNmeaMsg::FromPtrkItem(18, 300), 18);
    // Number 1 exists in other groups but not in this one; the lookup must not borrow a match from
    // them.
    EXPECT_EQ(CNmeaMsg::FromPtrkItem(1, 300), 1);
    EXPECT_EQ(CNmeaMsg::FromPtrkItem(8, 400), 8);
    EXPECT_EQ(CNmeaMsg::FromPtrkItem(3, 100), 3);
    EXPECT_EQ(CNmeaMsg::FromPtrkItem(1, 200), 1);
    EXPECT_EQ(CNmeaMsg::FromPtrkItem(2, 700), 2);
    // 150 lies inside the range of group 100 but is not a group itself, and it is not rounded down
    // to one.
    EXPECT_EQ(CNmeaMsg::FromPtrkItem(0, 150), 0);
    EXPECT_EQ(CNmeaMsg::FromPtrkItem(1, 0), 1);
}

TEST_F(NmeaPtrk, RecognisesErrorAndConfigurationAnswersExactly)
{
    const struct
    {
        // The checksums fit the lower-case spellings too, so only the command decides. Lower case
        // flips bit 0x20 in each letter: three letters in "err" turn 51 into 71, while the four in
        // "cfg_r" cancel out and leave 5B.
        std::string sentence;
        bool error;
        bool config;
    } cases[] = {
        {"$PTRK,ERR,09*51", true, false},
        {"$PTRK,err,09*71", false, false},
        {"$PTRK,CFG_R,09*5B", false, true},
        {"$PTRK,CFG_S,09*5A", false, true},
        {"$PTRK,cfg_r,09*5B", false, false},
        {"$GPGGA,ERR,09*1A", false, false},
        {"$PTRK,TAG,x,12,010100,000000*18", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sentence);
        MsgPtr msg = Received(c.sentence);
        EXPECT_EQ(msg->IsErrorReply(), c.error);
        EXPECT_EQ(msg->IsConfigReply(), c.config);
    }

    // A non-answer leaves the record alone.
    MsgPtr error = Received("$PTRK,ERR,09*51");
    CFieldRecord record;
    // GetField creates the field in an empty record. The record then holds exactly this one key,
    // so both a cleared and an added field would show.
    record.GetField(FieldId::CommandClass)->SetWord(100);
    EXPECT_FALSE(error->DecodeToParams(&record));
    ExpectRecord(record, {W(1, 100)});
    EXPECT_FALSE(Received("$PTRK,CFG_R,09*5B")->DecodeToParams(nullptr));

    // An item number outside the receiver's range names no section: the answer is refused whole,
    // never read as another section (-10 is not the output section 0).
    for (const char* body : {"PTRK,CFG_R,-10,04,01,02", "PTRK,CFG_R,-1,1,3,1,4800,1,0", "PTRK,CFG_S,-9",
                             "PTRK,CFG_R,65536,1,3,1,4800,1,0"})
    {
        SCOPED_TRACE(body);
        MsgPtr answer = Received(nmeatest::Sentence(body));
        // Makes sure the refusal below comes from the item number and not from the kind of answer.
        // Cut to 16 bits, 65536 would become 0, the number of section 300; -9 without its sign
        // would be section 302.
        ASSERT_TRUE(answer->IsConfigReply());
        CFieldRecord untouched;
        untouched.GetField(FieldId::CommandClass)->SetWord(100);
        EXPECT_FALSE(answer->DecodeToParams(&untouched));
        ExpectRecord(untouched, {W(1, 100)});
    }
}

TEST_F(NmeaPtrk, LearnsTheTbpVariantFromEveryConfigurationAnswer)
{
    MsgPtr first = Received("$PTRK,CFG_R,09,V1,1,2,TBP_00.09,3,4,5,6*05");
    // Setting the text does not learn anything, although the version is already in it.
    EXPECT_FALSE(first->IsVersionKnown());
    first->LearnVersion();
    EXPECT_EQ(Learned(), 1);
    EXPECT_EQ(first->GetTbpVariant(), 1);
    EXPECT_TRUE(first->IsVersionKnown());
    // New messages carry the learned variant.
    EXPECT_EQ(MsgPtr(CNmeaMsg::Create())->GetTbpVariant(), 1);

    // Answers that are not configuration answers teach nothing, even with a version in them.
    MsgPtr error = Received("$PTRK,ERR,09,TBP_00.09*43");
    // 2 differs both from the 1 that TBP_00.09 would teach and from the 0 of a reset, so either
    // effect would be noticed.
    NmeaLearnedTbpVariant().store(2);
    error->LearnVersion();
    EXPECT_EQ(Learned(), 2);

    // A setting answer with version 1.0 gives the second variant.
    MsgPtr setting = Received("$PTRK,CFG_S,00,TBP_01.00*49");
    setting->LearnVersion();
    EXPECT_EQ(Learned(), 2);
    EXPECT_EQ(setting->GetTbpVariant(), 2);

    // A configuration answer without a version sets it back to none.
    MsgPtr output = Received("$PTRK,CFG_R,00,0101,01,1000,115200,203,204,0*4E");
    // The message was created while 2 was learned and carries that value; learning from an answer
    // without a version takes both the shared value and its own back to 0.
    output->LearnVersion();
    EXPECT_EQ(Learned(), 0);
    EXPECT_EQ(output->GetTbpVariant(), 0);
    EXPECT_FALSE(output->IsVersionKnown());

    // Log players assume the latest version; the message keeps its own variant.
    output->AssumeLatestVersion();
    EXPECT_EQ(Learned(), 2);
    EXPECT_EQ(output->GetTbpVariant(), 0);
    // True although the message's own variant is 0, so the answer follows the shared value.
    EXPECT_TRUE(output->IsVersionKnown());

    // Clears both places, as this message still carried variant 1 of its own.
    first->ResetVersion();
    EXPECT_EQ(Learned(), 0);
    EXPECT_EQ(first->GetTbpVariant(), 0);
}

TEST_F(NmeaPtrk, ReadsTagSentences)
{
    std::string text;
    std::uint32_t number = 0;
    platform::SystemTime time{};
    // The date is day, month, year: 230324 is 23 March 2024. The outputs are used after the
    // temporary message is gone, so they must not refer into it.
    ASSERT_TRUE(Received("$PTRK,TAG,Start,0003,230324,101530*22")->ParseTagHeader(&text, &number, &time));
    EXPECT_EQ(text, "Start");
    EXPECT_EQ(number, 3u);
    platform::SystemTime expected{};
    expected.year = 2024;
    expected.month = 3;
    expected.day = 23;
    expected.hour = 10;
    expected.minute = 15;
    expected.second = 30;
    EXPECT_EQ(time, expected);

    // Year 00 is 2000; a short time field reads as zero.
    ASSERT_TRUE(Received("$PTRK,TAG,x,12,010100,000000*18")->ParseTagHeader(&text, &number, &time));
    EXPECT_EQ(text, "x");
    EXPECT_EQ(number, 12u);
    EXPECT_EQ(time.year, 2000);
    EXPECT_EQ(time.month, 1);
    EXPECT_EQ(time.day, 1);

    // Anything but a tag changes nothing.
    text = "keep";
    // Values that the previous parse did not produce, so leftovers cannot pass for untouched
    // outputs.
    number = 7;
    EXPECT_FALSE(Received("$PTRK,ERR,09*51")->ParseTagHeader(&text, &number, &time));
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(time.year, 2000);
}

TEST_F(NmeaPtrk, ReadsWhatTheTagBuilderWrites)
{
    // The builder stamps the tag with the current local time. Reading the clock before and after
    // allows for one change of second in between.
    const platform::SystemTime before = platform::ToLocalSystemTime(platform::FileTime::Now());
    CNmeaMsg* built = CNmeaProtocol::BuildTagMsg(4294967295u, "Lap, 2*");
    ASSERT_NE(built, nullptr);
    const platform::SystemTime after = platform::ToLocalSystemTime(platform::FileTime::Now());

    // The tag goes through a log as text and comes back as a received sentence.
    std::string sentence = TextOf(*built);
    // BuildTagMsg hands over a raw pointer that the caller has to release; the text was copied
    // first.
    built->Release();
    // Keeps the subtraction below from wrapping around on a shorter text.
    ASSERT_GE(sentence.size(), 2u);
    sentence.resize(sentence.size() - 2); // CR LF
    MsgPtr tag = Received(sentence);

    std::string text;
    std::uint32_t number = 0;
    platform::SystemTime time{};
    ASSERT_TRUE(tag->ParseTagHeader(&text, &number, &time));
    // Comma and star each became a space, hence two spaces before the 2 and one after it.
    EXPECT_EQ(text, "Lap  2 ");
    EXPECT_EQ(number, 4294967295u);
    // Milliseconds are left out because the tag's time field ends at the seconds.
    const auto sameSecond = [&](const platform::SystemTime& t)
    {
        return t.year == time.year && t.month == time.month && t.day == time.day && t.hour == time.hour &&
               t.minute == time.minute && t.second == time.second;
    };
    EXPECT_TRUE(sameSecond(before) || sameSecond(after)) << sentence;
}

struct Wire
{
    std::string written;
    // Static because the callback is a plain function pointer; the object comes back through
    // context. Appending keeps the order when a sentence arrives in several writes.
    static bool OnWrite(void* context, const std::uint8_t* bytes, unsigned length)
    {
        static_cast<Wire*>(context)->written.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
};

TEST_F(NmeaPtrk, ProtocolAsksForTheVersionAndLearnsFromTheAnswer)
{
    CNmeaProtocol protocol;
    Wire wire;
    protocol.SetRawSendCallback(&Wire::OnWrite, &wire);
    protocol.SendVersionRequest();
    EXPECT_EQ(wire.written, "$PTRK,GETCONFIG,09*48\r\n");

    const std::string answer = "$PTRK,CFG_R,09,V2,TBP_01.00,7,8,1,2,3,4,26000000*2A\r\n";
    protocol.Feed(reinterpret_cast<const std::uint8_t*>(answer.data()), static_cast<unsigned>(answer.size()));
    // Read straight after Feed, so the answer has to be handled within that call.
    EXPECT_EQ(Learned(), 2);
}

} // namespace
