// The TBP message classes of both variants: raw frames, identity, empty frames, data setting, texts,
// versions.
#include "protocols/tbp/TbpMsg.h"

#include "protocols/tbp/TbpProtocol.h"
#include "tests/tbp/TbpTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace
{

using tbptest::LineCapture;
using tbptest::MsgPtr;
using tbptest::NewMsg;

// The result of SetRawBytes is passed on unchecked, so a caller can test for a refusal as well as
// for acceptance. The bytes must already be in host order.
bool SetRaw(CTbpMsgBase& msg, const std::vector<std::uint8_t>& host)
{
    return msg.SetRawBytes(host.data(), static_cast<unsigned>(host.size()));
}

// Copies the bytes out of a message buffer, so two buffers compare by content and a snapshot keeps
// its values when the message is written again later.
std::vector<std::uint8_t> Bytes(const std::uint8_t* p, std::size_t n)
{
    return std::vector<std::uint8_t>(p, p + n);
}

// Tries the exact limit from both sides: a frame that fills the buffer is taken, the same frame
// with one byte more is refused with one error line.
TEST(TbpMsg, RawFramesAboveTheBufferAreRefused)
{
    LineCapture lines;
    struct Case
    {
        int variant;
        unsigned capacity;
        const char* frameType;
    };
    // The capacities are whole frames in bytes, and frameType is the structure name that the error
    // line quotes for that variant.
    for (const Case c : {Case{1, 2164, "TBP_msg_t"}, Case{2, 1228, "TBP_transfer_message_t"}})
    {
        SCOPED_TRACE(c.variant);
        auto msg = NewMsg(c.variant);
        tbpgen::FrameSpec spec;
        spec.variant = c.variant;
        spec.id = 0x0203;
        // A frame is ten header bytes, the data and a two-byte footer. That leaves (2164 - 12) / 2
        // = 1076 data words for the first variant and (1228 - 12) / 2 = 608 for the second.
        spec.data = tbpgen::PatternData((c.capacity - 12) / 2, 3);
        const auto frame = tbptest::HostFrame(spec);
        ASSERT_EQ(frame.size(), c.capacity);
        EXPECT_TRUE(SetRaw(*msg, frame));
        EXPECT_EQ(msg->GetSize(true), c.capacity);

        std::vector<std::uint8_t> tooLong(frame);
        tooLong.push_back(0);
        EXPECT_FALSE(SetRaw(*msg, tooLong));
        // Exactly one line is expected in each pass, so the accepted frame must log nothing and
        // Take must leave nothing over for the second pass.
        EXPECT_EQ(lines.Take(), std::vector<std::string>{"*** TIME *** TBP error: The buffer size (" +
                                                         std::to_string(c.capacity + 1) + ") > sizeof(" +
                                                         c.frameType + ")."});
        // Nothing of the refused frame is left behind.
        const auto all = msg->Frame();
        // The buffer held the accepted pattern frame until now, so a refusal also wipes the
        // earlier content instead of keeping it.
        EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

// Feeds frames that differ in variant, id and sender, and checks what the message reports about
// itself. An id missing from the variant's catalogue reads back as 0 with the unknown name,
// although the frame carries the real number.
TEST(TbpMsg, IdNameAndStatusFollowTheCatalogue)
{
    struct Case
    {
        int variant;
        std::uint16_t id;
        std::uint8_t sender;
        std::uint16_t expectedId;
        const char* name;
        MsgStatus status;
    };
    // Sender 0x1F turns the status into SentMessage in the second variant; the first variant
    // reports Ok for the same byte. Id 0x0C01 is unknown to both variants.
    const Case cases[] = {
        {1, 0x0203, 1, 0x0203, "TBPMSG_DATA_NAV_FIX", MsgStatus::Ok},
        {2, 0x0203, 1, 0x0203, "TBPMSG_DATA_NAV_FIX", MsgStatus::Ok},
        {1, 0x0C01, 1, 0, "TBPMSG_UNKNOWN", MsgStatus::NotSupported},
        {2, 0x0C01, 1, 0, "TBPMSG_UNKNOWN", MsgStatus::NotSupported},
        {2, 0x0203, 0x1F, 0x0203, "TBPMSG_DATA_NAV_FIX", MsgStatus::SentMessage},
        {1, 0x0203, 0x1F, 0x0203, "TBPMSG_DATA_NAV_FIX", MsgStatus::Ok},
        {1, 0x0214, 1, 0, "TBPMSG_UNKNOWN", MsgStatus::NotSupported}, // second-variant only
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.variant << " " << std::hex << c.id);
        auto msg = NewMsg(c.variant);
        tbpgen::FrameSpec spec;
        spec.variant = c.variant;
        spec.id = c.id;
        spec.sender = c.sender;
        // Acceptance does not depend on the catalogue: frames with an unsupported id are taken
        // too, and the status tells them apart afterwards.
        ASSERT_TRUE(SetRaw(*msg, tbptest::HostFrame(spec)));
        EXPECT_EQ(msg->GetMsgId(), c.expectedId);
        EXPECT_EQ(msg->GetName(), c.name);
        EXPECT_EQ(msg->GetStatus(), c.status);
        EXPECT_EQ(*msg->GetProtocolName(), "TBP");
        // Both variants share protocol type 1, so code that must tell them apart has to ask
        // GetTbpVariant.
        EXPECT_EQ(msg->GetProtocolType(), 1);
        EXPECT_EQ(msg->GetTbpVariant(), c.variant);
    }
}

// Uses a frame of three words, start, zero and footer, which is shorter than the five header
// words.
TEST(TbpMsg, FramesTooShortForTheirHeaderAreRefusedWithALine)
{
    LineCapture lines;
    auto msg = NewMsg(1);
    const auto frame = tbptest::ToHost({0x54, 0x6B, 0x00, 0x00, 0x12, 0x34});
    EXPECT_FALSE(SetRaw(*msg, frame));
    const auto got = lines.Take();
    ASSERT_EQ(got.size(), 1u);
    // rfind with position 0 succeeds only at the very front, so this is a prefix test; the numbers
    // later in the line are left open.
    EXPECT_EQ(got[0].rfind("*** TIME *** TBP Message Validation (msgID = TBPMSG_UNKNOWN): Payload length", 0),
              0u)
        << got[0];
    // The size without framing must come out as 0. Plain unsigned arithmetic, 6 - 12, would wrap
    // to a huge length.
    EXPECT_EQ(msg->GetSize(false), 0u);
}

// Covers the three ways through CreateEmpty: a known name, an unknown name and a source message to
// copy.
TEST(TbpMsg, CreateEmptyFindsNamesWithoutRegardToCase)
{
    struct Case
    {
        int variant;
        unsigned whole;
        std::uint16_t dataLength;
    };
    // An empty frame has the largest data part, counted in words: 2 * 1076 + 12 = 2164 bytes and 2
    // * 608 + 12 = 1228 bytes.
    for (const Case c : {Case{1, 2164, 1076}, Case{2, 1228, 608}})
    {
        SCOPED_TRACE(c.variant);
        auto msg = NewMsg(c.variant);
        ASSERT_TRUE(msg->CreateEmpty("tbpmsg_data_nav_fix", nullptr));
        EXPECT_EQ(msg->GetMsgId(), 0x0203);
        EXPECT_EQ(msg->GetStatus(), MsgStatus::Ok);
        EXPECT_EQ(msg->FrameDataLength(), c.dataLength);
        EXPECT_EQ(msg->GetSize(true), c.whole);
        EXPECT_EQ(msg->GetSize(false), c.whole - 12);
        // The mask keeps the low byte, which holds the sender; the high byte is not part of this
        // check.
        EXPECT_EQ(msg->FrameWord(tbp::kFlagsSenderWord) & 0xFF, 1);
        // The footer is the last word of the full frame: word 2164 / 2 - 1 = 1081 in the first
        // variant, word 613 in the second.
        EXPECT_EQ(msg->FrameWord(c.whole / 2 - 1), 0x1234);
        EXPECT_TRUE(msg->Validate());

        auto unknown = NewMsg(c.variant);
        // An unknown name is no failure: the call returns true, and the caller learns of it
        // through id 0 and the NotSupported status.
        EXPECT_TRUE(unknown->CreateEmpty("NO_SUCH_MESSAGE", nullptr));
        EXPECT_EQ(unknown->GetMsgId(), 0);
        EXPECT_EQ(unknown->GetStatus(), MsgStatus::NotSupported);
        EXPECT_EQ(unknown->GetName(), "TBPMSG_UNKNOWN");

        // A source of the same class is copied, frame and all.
        auto copy = NewMsg(c.variant);
        // With a source given, the name argument has no effect; the copy takes the name of the
        // source.
        ASSERT_TRUE(copy->CreateEmpty("ignored", msg.get()));
        EXPECT_EQ(copy->GetName(), "TBPMSG_DATA_NAV_FIX");
        EXPECT_EQ(Bytes(copy->GetData(true), c.whole), Bytes(msg->GetData(true), c.whole));
    }
    // A message of the other variant's class is no source.
    LineCapture lines;
    auto first = NewMsg(1);
    auto second = NewMsg(2);
    // The source is made a complete message first, so the refusal below comes from its class and
    // not from missing content.
    ASSERT_TRUE(second->CreateEmpty("TBPMSG_DATA_NAV_FIX", nullptr));
    EXPECT_FALSE(first->CreateEmpty("x", second.get()));
    // The line says N/A because the target had no name yet when the creation failed.
    EXPECT_EQ(lines.Take(), std::vector<std::string>{"*** TBP error: empty N/A message creation failed."});
}

// SetData replaces the data part of an existing frame and rebuilds lengths and footer. How it
// reads the input depends on variant and status, hence the four situations below.
TEST(TbpMsg, SetDataFramesTheDataPartPerVariant)
{
    // First variant, status 1, 10 data bytes.
    auto first = NewMsg(1);
    ASSERT_TRUE(first->CreateEmpty("TBPMSG_DATA_NAV_FIX", nullptr));
    const auto ten = tbpgen::WordsToData({1, 2, 3, 4, 5});
    ASSERT_TRUE(first->SetData(ten.data(), 10, false));
    EXPECT_EQ(first->FrameDataLength(), 5);
    // The payload length counts the data words plus three: 5 + 3 = 8.
    EXPECT_EQ(first->FramePayloadLength(), 8);
    // With five header words and five data words, the footer lands on word 10.
    EXPECT_EQ(first->FrameWord(10), 0x1234);
    EXPECT_EQ(first->FrameWord(11), 0); // nothing stale behind the footer
    EXPECT_EQ(first->DataWord(4), 5);

    // Second variant, status 6, 16 bytes: three ignored header words, then 10 data bytes.
    auto second = NewMsg(2);
    ASSERT_TRUE(second->CreateEmpty("TBPMSG_DATA_NAV_FIX", nullptr));
    // The status must be set before SetData, since it decides that the first three words of the
    // input are skipped.
    second->SetStatus(MsgStatus::SentMessage);
    const auto sixteen = tbpgen::WordsToData({0xAAAA, 0xBBBB, 0xCCCC, 1, 2, 3, 4, 5});
    ASSERT_TRUE(second->SetData(sixteen.data(), 16, false));
    EXPECT_EQ(second->FrameDataLength(), 5);
    EXPECT_EQ(second->FrameWord(tbp::kFlagsSenderWord), 0x001F);
    // The id still comes from CreateEmpty; none of the skipped words 0xAAAA, 0xBBBB or 0xCCCC
    // found its way into the header.
    EXPECT_EQ(second->FrameMsgId(), 0x0203);
    EXPECT_EQ(second->DataWord(0), 1);

    // Status 5: refused, frame unchanged.
    auto unknown = NewMsg(1);
    ASSERT_TRUE(unknown->CreateEmpty("nothing", nullptr));
    // A copy is needed here: a bare pointer would compare the buffer with itself afterwards and
    // pass whatever had changed.
    const auto before = Bytes(unknown->GetData(true), 2164);
    EXPECT_FALSE(unknown->SetData(ten.data(), 10, false));
    EXPECT_EQ(Bytes(unknown->GetData(true), 2164), before);

    // 2153 bytes do not fit the first variant's data part: the empty frame is written.
    const std::vector<std::uint8_t> big(2153, 0x55);
    // The limit is 2 * 1076 = 2152 bytes, so this is one too many. Unlike the refusal above, this
    // false comes with a changed message: its length goes from 5 words back to 1076.
    EXPECT_FALSE(first->SetData(big.data(), 2153, false));
    EXPECT_EQ(first->FrameDataLength(), 1076);
    EXPECT_EQ(first->GetSize(true), 2164u);
}

// Follows one sentence through completion, storage, reading back and byte swapping.
TEST(TbpMsg, NmeaSentenceTravelsInsideAFrame)
{
    auto msg = NewMsg(1);
    ASSERT_TRUE(msg->CreateEmpty("TBPMSG_DATA_NMEA", nullptr));
    ASSERT_TRUE(msg->SetNmeaSentence("$GPGGA,1*"));
    // Nine characters go in. SetNmeaSentence adds the checksum 4B, which is the XOR of the
    // characters between $ and *, then CR and LF, which makes 13, and a zero byte fills the
    // seventh word.
    EXPECT_EQ(msg->GetSize(false), 14u);
    // Both strings are built with an explicit length of 14, because the closing zero byte would
    // otherwise drop out of the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg->GetData(false)), 14),
              std::string("$GPGGA,1*4B\r\n\0", 14));
    EXPECT_EQ(msg->GetNmeaSentence(), "$GPGGA,1*4B\r\n");
    // On the wire the characters of each word travel swapped.
    const std::vector<std::uint8_t> wire = {0x54, 0x6B, 0x00, 0x0A, 0x02, 0x05, 0x00, 0x01, 0x00,
                                            0x07, 0x47, 0x24, 0x47, 0x50, 0x41, 0x47, 0x31, 0x2C,
                                            0x34, 0x2A, 0x0D, 0x42, 0x00, 0x0A, 0x12, 0x34};
    // The wire frame is 14 + 12 = 26 bytes. Its second word, 0x000A, is the payload length 7 + 3,
    // and its fifth, 0x0007, the data length in words.
    EXPECT_EQ(Bytes(msg->GetWireFrame(), wire.size()), wire);

    EXPECT_FALSE(msg->SetNmeaSentence(std::string(125, 'A').c_str()));
    EXPECT_FALSE(msg->SetNmeaSentence(""));

    auto second = NewMsg(2);
    ASSERT_TRUE(second->CreateEmpty("TBPMSG_DATA_NMEA", nullptr));
    ASSERT_TRUE(second->SetNmeaSentence("$GPGGA,1*"));
    EXPECT_EQ(second->GetNmeaSentence(), "$GPGGA,1*4B\r\n");
}

// A second-variant trace message whose data part is `text` (with its zero byte).
MsgPtr<CTbpMsgBase> TraceMessage(const std::string& text)
{
    // The variant in the spec is left at its default, which has to match the class made here.
    auto msg = NewMsg(2);
    tbpgen::FrameSpec spec;
    spec.id = tbp::kIdDebugTrace;
    spec.data = tbpgen::TextToData(text);
    // An ASSERT macro returns without a value and does not compile in a function that returns one,
    // so EXPECT is used.
    EXPECT_TRUE(SetRaw(*msg, tbptest::HostFrame(spec)));
    return msg;
}

// A tag header has the form text#number date time, with a four-digit number, eight date digits and
// six time digits.
TEST(TbpMsg, TagHeaderIsReadOnlyInsideItsText)
{
    std::string text;
    std::uint32_t number = 0;
    platform::SystemTime time{};
    auto tag = TraceMessage("Tag1#0007 20240131 235959");
    EXPECT_EQ(tag->GetTraceText(), "Tag1#0007 20240131 235959");
    ASSERT_TRUE(tag->ParseTagHeader(&text, &number, &time));
    EXPECT_EQ(text, "Tag1");
    EXPECT_EQ(number, 7u);
    // The third and the last field stay 0, since the text carries nothing for them.
    EXPECT_EQ(time, (platform::SystemTime{2024, 1, 0, 31, 23, 59, 59, 0}));

    // The cases cover a missing tag, a tag of eleven characters, a number that is too short, a
    // date or time cut off, and an empty text.
    for (const char* bad : {"#0007 20240131 235959", "Tag45678901#0007 20240131 235959", "A#1", "Tag#12",
                            "Tag#0007 2024", "Tag#0007 20240131 2359", ""})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TraceMessage(bad)->ParseTagHeader(&text, &number, &time));
    }
    // The first variant has no tag messages.
    auto first = NewMsg(1);
    EXPECT_FALSE(first->ParseTagHeader(&text, &number, &time));
}

TEST(TbpMsg, TagMessagesRoundTrip)
{
    const platform::SystemTime when{2023, 12, 0, 5, 7, 8, 9, 0};
    // The pointer wrapper takes over the message that the builder returns, so it is given back at
    // the end of the test.
    MsgPtr<CTbpTransferMsg> tag(CTbpProtocol::BuildTagMsgAt(12, "Road", when));
    ASSERT_NE(tag, nullptr);
    // Number, date and time are padded with zeros: 12 becomes 0012 and 7:08:09 becomes 070809.
    // ParseTagHeader depends on these fixed widths.
    EXPECT_EQ(tag->GetTraceText(), "Road#0012 20231205 070809");
    std::string text;
    std::uint32_t number = 0;
    platform::SystemTime time{};
    ASSERT_TRUE(tag->ParseTagHeader(&text, &number, &time));
    EXPECT_EQ(text, "Road");
    EXPECT_EQ(number, 12u);
    EXPECT_EQ(time, (platform::SystemTime{2023, 12, 0, 5, 7, 8, 9, 0}));

    // A tag text too long for the data part is shortened, and the frame stays sound.
    MsgPtr<CTbpTransferMsg> longTag(CTbpProtocol::BuildTagMsgAt(1, std::string(5000, 'x').c_str(), when));
    ASSERT_NE(longTag, nullptr);
    // The limit is the second variant's full data part, 608 words or 1216 bytes.
    EXPECT_LE(longTag->GetSize(false), 1216u);
    EXPECT_TRUE(longTag->Validate());
    // Shortening takes characters from the tag text; the number and time behind it survive, so the
    // header can still be parsed.
    EXPECT_TRUE(longTag->GetTraceText().ends_with("xx#0001 20231205 070809"));
}

// The learnt version is shared by the messages of one variant: an answer held in one object
// changes what another object of its class reports, and leaves the other variant alone.
TEST(TbpMsg, RepliesAndLearntVersionsArePerVariant)
{
    auto reply = NewMsg(1);
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = tbp::kIdConfigReply;
    std::vector<std::uint16_t> words(40, 0);
    words[1] = 9;       // version section
    words[32] = 0x0000; // receiver clock, low word first
    words[33] = 0x0100;
    spec.data = tbpgen::WordsToData(words);
    spec.sender = 40; // fails validation: a configuration answer is one whatever its status
    // The result is not checked on purpose, because sender 40 makes validation fail and the frame
    // must still count as a configuration reply.
    SetRaw(*reply, tbptest::HostFrame(spec));
    EXPECT_TRUE(reply->IsConfigReply());
    EXPECT_FALSE(reply->IsErrorReply());

    auto first = NewMsg(1);
    auto second = NewMsg(2);
    // The state outlives single messages, so both variants are put back to unknown before anything
    // is learnt.
    first->ResetVersion();
    second->ResetVersion();
    reply->LearnVersion();
    // Low word 0x0000 and high word 0x0100 combine to 0x01000000, which is 16777216.
    EXPECT_EQ(tbp::GetTbpClockValue(), 16777216);
    EXPECT_TRUE(first->IsVersionKnown());
    EXPECT_FALSE(second->IsVersionKnown());
    first->AssumeLatestVersion();
    // Assuming the latest version does not count as knowing it, and it also drops what was learnt
    // before.
    EXPECT_FALSE(first->IsVersionKnown());

    // The clock words are read only inside the data part: a short answer teaches nothing.
    words.resize(20);
    // Twenty words end at index 19, so the clock words 32 and 33 now lie outside, although the
    // version section at word 1 is still present.
    spec.data = tbpgen::WordsToData(words);
    spec.sender = 1;
    ASSERT_TRUE(SetRaw(*reply, tbptest::HostFrame(spec)));
    reply->LearnVersion();
    EXPECT_FALSE(first->IsVersionKnown());
}

// Leftovers could come from a longer earlier frame, from a write through a raw pointer or from a
// pooled message used before; the test tries them in turn.
TEST(TbpMsg, BuffersStartZeroedAndShorterFramesLeaveNothingBehind)
{
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0203;
    spec.data = std::vector<std::uint8_t>(2000, 0xEE);
    {
        auto msg = NewMsg(1);
        ASSERT_TRUE(SetRaw(*msg, tbptest::HostFrame(spec)));
        // Bytes written through a pointer into the buffer (an editor's) are cleared just the same.
        msg->GetData(true)[2163] = 0x5A;
        // One data word makes a frame of 10 + 2 + 2 = 14 bytes, so the buffer must be zero from
        // byte 14 on. The marker at byte 2163 lay beyond even the first frame of 2012 bytes.
        spec.data = tbpgen::WordsToData({7});
        ASSERT_TRUE(SetRaw(*msg, tbptest::HostFrame(spec)));
        const auto all = msg->Frame();
        EXPECT_TRUE(std::all_of(all.begin() + 14, all.end(), [](std::uint8_t b) { return b == 0; }));
    }
    // Messages handed out again by the pool start zeroed, so their empty frames carry no old data.
    for (int i = 0; i < 4; ++i)
    {
        auto msg = NewMsg(1);
        ASSERT_TRUE(msg->CreateEmpty("TBPMSG_DATA_NAV_FIX", nullptr));
        const std::uint8_t* data = msg->GetData(false);
        EXPECT_TRUE(std::all_of(data, data + 2152, [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(msg->FrameWord(tbp::kFlagsSenderWord), 1);
    }
}

// A message given back and handed out again must be a fresh one, also where its buffer was written
// through a pointer the message could not follow (the hex view, the field tree).
TEST(TbpMsg, AMessageHandedOutAgainIsFreshWhateverWroteItsBuffer)
{
    struct Case
    {
        int variant;
        bool writtenThroughPointer;
    };
    for (const Case c : {Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}})
    {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << (c.writtenThroughPointer ? ", pointer" : ""));
        auto msg = NewMsg(c.variant);
        // The address is kept to recognise the object later; it is not dereferenced while the
        // message lies in the pool.
        const CTbpMsgBase* raw = msg.get();
        const std::size_t capacity = msg->Frame().size();
        tbpgen::FrameSpec spec;
        spec.variant = c.variant;
        spec.id = 0x0203;
        // 600 data bytes make a frame of 612, which fits both variants and leaves the last buffer
        // byte outside the frame.
        spec.data = std::vector<std::uint8_t>(600, 0xEE);
        ASSERT_TRUE(SetRaw(*msg, tbptest::HostFrame(spec)));
        if (c.writtenThroughPointer)
        {
            msg->GetData(true)[capacity - 1] = 0x5A;
        }
        // The flag lives outside the checked buffer, so it shows whether the other state is reset
        // as well.
        msg->SetEchoFlag(1);
        msg.reset();

        // The pool hands back the oldest free message first: take them until ours comes back.
        std::vector<MsgPtr<CTbpMsgBase>> taken;
        // The count must be read before the loop, because taking messages lowers it. It bounds the
        // search in case the object does not come back.
        const std::size_t freeCount =
            c.variant == 1 ? CTbpMsg::Pool().GetFreeCount() : CTbpTransferMsg::Pool().GetFreeCount();
        for (std::size_t i = 0; i < freeCount && (taken.empty() || taken.back().get() != raw); ++i)
        {
            // Holding on to what was taken keeps those messages from going back to the pool and
            // being handed out again during the search.
            taken.push_back(NewMsg(c.variant));
        }
        ASSERT_FALSE(taken.empty());
        const CTbpMsgBase& again = *taken.back();
        ASSERT_EQ(&again, raw);
        EXPECT_EQ(again.GetStatus(), MsgStatus::Unknown);
        EXPECT_EQ(again.GetMsgId(), 0);
        EXPECT_EQ(again.GetName(), "N/A");
        EXPECT_EQ(again.GetEchoFlag(), 0);
        EXPECT_EQ(again.GetProtocolType(), 1);
        EXPECT_EQ(again.GetTbpVariant(), c.variant);
        const auto all = again.Frame();
        // Counting zeros covers the whole buffer, and on failure the number shows how many bytes
        // were left over.
        EXPECT_EQ(std::count(all.begin(), all.end(), 0), static_cast<std::ptrdiff_t>(capacity));
    }
}

// The swapped frame is written to a buffer of the calling thread, not into the message.
TEST(TbpMsg, WireFrameIsASwappedCopyPerThread)
{
    auto msg = NewMsg(2);
    ASSERT_TRUE(msg->CreateEmpty("TBPMSG_DATA_NAV_FIX", nullptr));
    const std::uint8_t* wire = msg->GetWireFrame();
    EXPECT_EQ(wire[0], 0x54);
    EXPECT_EQ(wire[1], 0x4B);
    EXPECT_EQ(msg->GetData(true)[0], 0x4B); // the message keeps host order
    const std::uint8_t* other = nullptr;
    // The join comes before the comparison, so the other thread has finished writing the pointer.
    // Just the addresses are compared, as the other thread has ended by then.
    std::thread([&] { other = msg->GetWireFrame(); }).join();
    EXPECT_NE(other, wire);
}

// ClearData returns false for both variants, so the return value does not tell whether the data
// went; the frame length does.
TEST(TbpMsg, ClearDataEmptiesOnlyTheSecondVariant)
{
    auto second = NewMsg(2);
    ASSERT_TRUE(second->CreateEmpty("TBPMSG_DATA_NAV_FIX", nullptr));
    EXPECT_FALSE(second->ClearData());
    EXPECT_EQ(second->FrameDataLength(), 0);
    EXPECT_EQ(second->GetSize(true), 12u);
    auto first = NewMsg(1);
    ASSERT_TRUE(first->CreateEmpty("TBPMSG_DATA_NAV_FIX", nullptr));
    EXPECT_FALSE(first->ClearData());
    EXPECT_EQ(first->FrameDataLength(), 1076);
}

} // namespace
