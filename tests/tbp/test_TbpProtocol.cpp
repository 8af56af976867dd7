// The TBP byte framer, sending, seen types and the type list, driven with generated frames.
#include "protocols/tbp/TbpProtocol.h"

#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using tbptest::LineCapture;
using Bytes = std::vector<std::uint8_t>;

// A snapshot of one delivered message. OnMessage copies the fields and the frame bytes here while
// the callback runs, so the tests can compare them after Feed has returned without touching the
// message object again.
struct Received
{
    std::string name;
    std::uint16_t id = 0;
    MsgStatus status = MsgStatus::Unknown;
    int variant = 0;
    Bytes wire; // GetWireFrame, cut to the frame's size
};

// A protocol object wired to its own recorders: delivered messages pile up in received, raw output
// goes to written and writes. The constructor hands its own address to both callbacks as context,
// so a Rig must stay where it was built; a copied or moved one would still report into the old
// object. Tests make a fresh Rig where a case must start with no learnt variant and no leftover
// framer state.
struct Rig
{
    CTbpProtocol protocol;
    std::vector<Received> received;
    Bytes written; // the last write
    // Counted separately because written keeps just the latest write, where a repeat of the same
    // bytes would not show.
    int writes = 0;

    Rig()
    {
        protocol.SetDeviceGuid(kLogPlayerDeviceKind); // no version requests
        protocol.SetMsgCallback(&Rig::OnMessage, this);
        protocol.SetRawSendCallback(&Rig::OnWrite, this);
    }
    // Static because the protocol takes a plain function and a context pointer, which is cast back
    // to the Rig here. The message is read and not released, unlike the ones the tests get from
    // CreateMsgByName.
    static void OnMessage(void* context, CMsgBase* message)
    {
        auto* self = static_cast<Rig*>(context);
        const std::uint8_t* wire = message->GetWireFrame();
        // GetSize(true) is the byte count of the complete frame, so header and footer take part in
        // later comparisons as well as the data.
        self->received.push_back({message->GetName(), message->GetMsgId(), message->GetStatus(),
                                  message->GetTbpVariant(), Bytes(wire, wire + message->GetSize(true))});
    }
    // assign replaces the earlier bytes, so written holds one write and not a running stream.
    // Returning true reports the write as done, which the sending test needs for SendMsg to
    // succeed.
    static bool OnWrite(void* context, const std::uint8_t* bytes, unsigned length)
    {
        auto* self = static_cast<Rig*>(context);
        self->written.assign(bytes, bytes + length);
        ++self->writes;
        return true;
    }
    // Returns the protocol's verdict on the block: false when a signature, length or validation
    // error was reported in it, even if good frames were delivered too. Errors that stay muted
    // leave it true.
    bool Feed(const Bytes& bytes) { return protocol.Feed(bytes.data(), static_cast<unsigned>(bytes.size())); }
    bool Feed(const std::string& bytes)
    {
        return protocol.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             static_cast<unsigned>(bytes.size()));
    }
};

// Builds a valid frame as it arrives from the line. dataWords counts 16-bit words: 4 words make 8
// data bytes, and 10 bytes of header and 2 of footer bring the frame to 20 bytes. The seed selects
// the data pattern.
Bytes Frame(int variant, std::uint16_t id, std::size_t dataWords, std::uint32_t seed = 1)
{
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = id;
    spec.data = tbpgen::PatternData(dataWords, seed);
    return tbpgen::BuildWireFrame(spec);
}

// Glues frames and noise into one block, so that a single Feed call has to find the frame
// boundaries itself.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every catalogued message of both variants, each with its own data length.
struct Expected
{
    std::string name;
    std::uint16_t id;
    int variant;
    Bytes wire;
};

// Every message row of the two catalogues, typed from the protocol's message list: the catalogues it is
// in ("1", "2" or both), the ID and the name.
constexpr const char* kCatalogueRows =
    "12 0x0101 TBPMSG_REGISTER_MA\n"  "12 0x0102 TBPMSG_REGISTER_UNREGISTER_MA\n"  "12 0x0103 TBPMSG_REGISTER_SUBSCRIBE\n"
    "12 0x0104 TBPMSG_REGISTER_UNSUBSCRIBE\n"  "2 0x0105 TBPMSG_REGISTER_SUBSCRIBE_SYNCHRONIZE\n"  "12 0x0201 TBPMSG_DATA_TRACK\n"
    "12 0x0202 TBPMSG_DATA_SUBFRAME\n"  "12 0x0203 TBPMSG_DATA_NAV_FIX\n"  "12 0x0204 TBPMSG_DATA_SAT_INFO\n"
    "12 0x0205 TBPMSG_DATA_NMEA\n"  "12 0x0206 TBPMSG_DATA_APP_PROF_COMMAND\n"  "12 0x0207 TBPMSG_DATA_APP_PROF_DATA\n"
    "1 0x0208 TBPMSG_DATA_CONFIG_REQUEST\n"  "2 0x0208 TBPMSG_DATA_RESERVED_1\n"  "12 0x0209 TBPMSG_DATA_SA_CMD\n"
    "12 0x020A TBPMSG_DATA_SA_DATA\n"  "12 0x020B TBPMSG_DATA_AGPS\n"  "12 0x020C TBPMSG_DATA_EPHEMERIS\n"
    "12 0x020D TBPMSG_DATA_ALMANAC\n"  "12 0x020E TBPMSG_DATA_UTC_IONO\n"  "1 0x020F TBPMSG_DATA_SA_GET_FILES\n"
    "1 0x0210 TBPMSG_DATA_SA_ERASE_FILES\n"  "2 0x020F TBPMSG_DATA_RESERVED_2\n"  "2 0x0210 TBPMSG_DATA_RESERVED_3\n"
    "12 0x0211 TBPMSG_DATA_ACQ\n"  "12 0x0212 TBPMSG_DATA_ACQ_MASKS\n"  "12 0x0213 TBPMSG_DATA_TRACK_RAWDATA\n"
    "2 0x0214 TBPMSG_DATA_TIMEBASE\n"  "2 0x0215 TBPMSG_DATA_RTC_READ\n"  "2 0x0216 TBPMSG_DATA_RTC_WRITE\n"
    "12 0x0301 TBPMSG_CONFIG_OUTPUT\n"  "12 0x0302 TBPMSG_CONFIG_DYNAMICS\n"  "12 0x0303 TBPMSG_CONFIG_PROFILER\n"
    "12 0x0304 TBPMSG_CONFIG_USER\n"  "12 0x0305 TBPMSG_CONFIG_DEBUGGER\n"  "12 0x0306 TBPMSG_CONFIG_UTCIONO\n"
    "12 0x0307 TBPMSG_CONFIG_EPHEMERIS\n"  "12 0x0308 TBPMSG_CONFIG_ALMANAC\n"  "1 0x0309 TBPMSG_CONFIG_NAV\n"
    "2 0x0309 TBPMSG_CONFIG_NAV\n"  "12 0x030A TBPMSG_CONFIG_CONTROL\n"  "12 0x030B TBPMSG_CONFIG_VERSION\n"
    "12 0x030C TBPMSG_CONFIG_ALGORITHM\n"  "12 0x030D TBPMSG_CONFIG_ANTENNA\n"  "12 0x030E TBPMSG_CONFIG_STORE\n"
    "12 0x030F TBPMSG_CONFIG_DATUM\n"  "1 0x0310 TBPMSG_CONFIG_POSITION_PINNING\n"  "2 0x0310 TBPMSG_CONFIG_HW\n"
    "2 0x0311 TBPMSG_CONFIG_POSITION_PINNING\n"  "12 0x0601 TBPMSG_ERROR_MESSAGE\n"  "12 0x0701 TBPMSG_DEBUG_MEM_READ\n"
    "12 0x0702 TBPMSG_DEBUG_MEM_DATA\n"  "12 0x0703 TBPMSG_DEBUG_MEM_WRITE\n"  "12 0x0704 TBPMSG_DEBUG_ERROR\n"
    "12 0x0705 TBPMSG_DEBUG_PROF_READ\n"  "12 0x0706 TBPMSG_DEBUG_PROF_DATA\n"  "12 0x0707 TBPMSG_DEBUG_TRACE\n"
    "2 0x0709 TBPMSG_DEBUG_NAVIGATION\n"  "2 0x070A TBPMSG_DEBUG_AGC\n"  "12 0x0801 TBPMSG_CM_PRN_VIS_LIST\n"
    "12 0x0802 TBPMSG_CM_PRN_ENABLE\n"  "12 0x0803 TBPMSG_CM_PRN_DISABLE\n"  "12 0x0804 TBPMSG_CM_SENSITIVITY\n"
    "12 0x0805 TBPMSG_CM_MEASUREMENT_RATE\n"  "12 0x0806 TBPMSG_CM_CLK_OFFSET\n"  "12 0x0807 TBPMSG_CM_MEAS_PHASE\n"
    "2 0x0808 TBPMSG_HW_COMMAND\n"  "2 0x0809 TBPMSG_HW_STATUS\n"  "2 0x080A TBPMSG_HW_TRACK\n"
    "2 0x080B TBPMSG_HW_SUBFRAME\n"  "2 0x080C TBPMSG_HW_SATCONTROL\n"  "12 0x0901 TBPMSG_SBAS_INTEGRITY\n"
    "12 0x0902 TBPMSG_SBAS_IONO\n"  "1 0x0A01 TBPMSG_INFO_RF_INITIALIZED\n"  "1 0x0A02 TBPMSG_INFO_NO_VISLIST\n"
    "2 0x0A01 TBPMSG_INFO_RESERVED\n"  "2 0x0A02 TBPMSG_INFO_START_GML\n"  "12 0x0A03 TBPMSG_INFO_STOP_GML_WRAPPER\n"
    "12 0x0A04 TBPMSG_INFO_STOP_NAV\n"  "12 0x0A05 TBPMSG_INFO_STOP_NMEA\n"  "2 0x0A06 TBPMSG_INFO_STARTUP_GML_WRAPPER\n"
    "12 0x0B01 TBPMSG_USER_MESSAGE_1\n"  "12 0x0B02 TBPMSG_USER_MESSAGE_2\n"  "12 0x0B03 TBPMSG_USER_MESSAGE_3\n"
    "12 0x0B04 TBPMSG_USER_MESSAGE_4\n"  "12 0x0B05 TBPMSG_USER_MESSAGE_5\n"  "12 0x0B06 TBPMSG_USER_MESSAGE_6\n"
    "12 0x0B07 TBPMSG_USER_MESSAGE_7\n"  "12 0x0B08 TBPMSG_USER_MESSAGE_8\n"  "12 0x0B09 TBPMSG_USER_MESSAGE_9\n"
    "12 0x0B0A TBPMSG_USER_MESSAGE_10\n"  "12 0x0B0B TBPMSG_SDK_DATA_REQUEST\n"  "12 0x0B0C TBPMSG_SDK_DATA_CONTENT\n"
    "12 0x0001 TBPMSG_MANUAL\n"  "12 0x0002 TBPMSG_RESET\n"  "12 0x0401 TBPMSG_REQUEST_DATA\n"
    "12 0x0402 TBPMSG_REQUEST_ERROR\n"  "12 0x0501 TBPMSG_REROUTE_REQUEST\n"  "12 0x0502 TBPMSG_REROUTE_SEND\n";

// Goes through the row table once per variant, so the variant 1 frames come first and the variant
// 2 frames follow. Fed as one stream, they also make the framer change variant on the way.
std::vector<Expected> EveryCatalogueFrame()
{
    std::vector<Expected> all;
    for (int variant : {1, 2})
    {
        // A new stream for each pass, because the previous pass has read its own to the end.
        std::istringstream rows(kCatalogueRows);
        std::string variants;
        std::string id;
        std::string name;
        // Extraction splits on white space, so a row is three tokens and names must not contain
        // blanks. A row without its trailing newline would run into the next literal and shift the
        // tokens that follow.
        while (rows >> variants >> id >> name)
        {
            // The first token lists the variants as digits: "12" contains both '1' and '2', while
            // a row marked "2" is passed over for variant 1.
            if (variants.find(static_cast<char>('0' + variant)) == std::string::npos)
                continue;
            const auto msgId = static_cast<std::uint16_t>(std::stoul(id, nullptr, 16));
            // Spreads the lengths over the range a variant takes, 0 to 1076 words or 0 to 608. ID
            // 0x0101 is 257, times 7 is 1799, which leaves 722 words for variant 1 and 581 for
            // variant 2.
            const std::size_t words = (msgId * 7u) % (variant == 1 ? 1077u : 609u);
            // The ID doubles as the pattern seed, so a frame delivered under the wrong ID would
            // also be likely to differ in its data.
            all.push_back({name, msgId, variant, Frame(variant, msgId, words, msgId)});
        }
    }
    return all;
}

// Compares by position, so order counts as well as content. A failed ASSERT leaves this helper but
// not the calling test, which goes on with its next step.
void ExpectEveryFrame(const Rig& rig, const std::vector<Expected>& expected)
{
    // Must be fatal, because the loop indexes received by the size of expected.
    ASSERT_EQ(rig.received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rig.received[i].name, expected[i].name);
        EXPECT_EQ(rig.received[i].id, expected[i].id);
        EXPECT_EQ(rig.received[i].status, MsgStatus::Ok);
        EXPECT_EQ(rig.received[i].variant, expected[i].variant);
        EXPECT_EQ(rig.received[i].wire, expected[i].wire);
    }
}

TEST(TbpFramer, EveryCatalogueIdComesBackInOneBlockAndInRandomBlocks)
{
    LineCapture lines;
    const auto expected = EveryCatalogueFrame();
    // 79 rows belong to variant 1 and 92 to variant 2. A row lost from the table would otherwise
    // shrink the stream and the expectation together, and the test would still pass.
    ASSERT_EQ(expected.size(), 79u + 92u);
    Bytes stream;
    for (const auto& e : expected)
        stream.insert(stream.end(), e.wire.begin(), e.wire.end());

    Rig one;
    EXPECT_TRUE(one.Feed(stream));
    ExpectEveryFrame(one, expected);

    // Fixed seeds make a failing sequence of cuts repeatable, and the trace names the seed that
    // failed.
    for (std::uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        Rig rig;
        std::mt19937 random(seed);
        // The longest frame is 2164 bytes, so sizes up to 3000 give blocks that end inside a frame
        // as well as blocks that span several short ones.
        std::uniform_int_distribution<std::size_t> sizes(1, 3000);
        for (std::size_t pos = 0; pos < stream.size();)
        {
            // Clips the last block to what is left of the stream. The lower bound of 1 keeps n
            // above zero, so pos advances on each pass and the loop ends.
            const std::size_t n = std::min(sizes(random), stream.size() - pos);
            EXPECT_TRUE(rig.protocol.Feed(stream.data() + pos, static_cast<unsigned>(n)));
            pos += n;
        }
        ExpectEveryFrame(rig, expected);
    }
    EXPECT_TRUE(lines.Take().empty());
}

// A frame must survive being cut anywhere, since the framer keeps its progress between Feed calls.
// With 9 data words the frame is 30 bytes, which gives 31 cuts per variant.
TEST(TbpFramer, FramesSplitAtEveryByteBoundary)
{
    for (int variant : {1, 2})
    {
        const Bytes frame = Frame(variant, 0x0204, 9);
        // Both ends are included on purpose: cut 0 and cut 30 make one of the two blocks empty, so
        // Feed is also called with length 0 before and after a whole frame.
        for (std::size_t cut = 0; cut <= frame.size(); ++cut)
        {
            SCOPED_TRACE(testing::Message() << "variant " << variant << " cut " << cut);
            Rig rig;
            rig.Feed(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut)));
            rig.Feed(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(cut), frame.end()));
            ASSERT_EQ(rig.received.size(), 1u);
            EXPECT_EQ(rig.received[0].wire, frame);
            EXPECT_EQ(rig.protocol.GetVariant(), variant);
        }
    }
    // Blocks of 1, 3 and the rest.
    Rig rig;
    const Bytes frame = Frame(2, 0x0203, 20);
    // The first block ends between the two signature bytes and the second ends right after the
    // payload length, so the framer has to resume in two different header states.
    rig.Feed(Bytes(frame.begin(), frame.begin() + 1));
    rig.Feed(Bytes(frame.begin() + 1, frame.begin() + 4));
    rig.Feed(Bytes(frame.begin() + 4, frame.end()));
    ASSERT_EQ(rig.received.size(), 1u);
    EXPECT_EQ(rig.protocol.GetVariant(), 2);
}

// Feeds good frames with noise around them and checks the frames kept, the lines logged and the
// result of Feed. Noise without a 'T' is skipped silently; a 'T' followed by a wrong byte logs one
// line, after which errors are muted until a good frame arrives.
TEST(TbpFramer, GarbageBetweenFramesCostsNoFrameAndGivesOneLine)
{
    LineCapture lines;
    const Bytes a = Frame(1, 0x0203, 4);
    const Bytes b = Frame(2, 0x0801, 4);
    struct Case
    {
        const char* label;
        Bytes stream;
        std::size_t frames;
        std::vector<std::string> lines;
        // What Feed returns. In these cases it is false exactly when a line is expected.
        bool result;
    };
    // The common start of the expected lines. unCurrent is the index of the byte that broke the
    // signature, and unInCount is the size of the block fed.
    const std::string sig1 = "*** TIME *** TBP: incorrect signature. unCurrent = ";
    // Positions are worked out from the frame sizes. Both a and b are 20 bytes, so in "bad
    // signatures" the 'T' stands at index 20, the 'x' at 21 and the block is 45 bytes long. In
    // "control bytes" the good frame b lifts the mute, so the second error, at index 43 of 44
    // bytes, gets its own line.
    const std::vector<Case> cases = {
        {"back to back", Join({a, b, a}), 3, {}, true},
        {"noise without a frame start", Join({a, Bytes{0, 1, 2, 0xFF}, b}), 2, {}, true},
        // 'T' + 'x' after a good frame: one line, and more noise stays muted until the next good frame.
        {"bad signatures",
         Join({a, Bytes{'T', 'x', 'T', 'y', 'Z'}, b}),
         2,
         {sig1 + std::to_string(a.size() + 1) + ", unInCount = " + std::to_string(a.size() + 5 + b.size()) +
          " pBuffer[unCurrent - 1] = 0x54, pBuffer[unCurrent] = 0x78"},
         false},
        // Control bytes from the line never reach the console raw: ESC and NUL show as hexadecimal.
        {"control bytes",
         Join({a, Bytes{'T', 0x1B}, b, Bytes{'T', 0x00}}),
         2,
         {sig1 + std::to_string(a.size() + 1) + ", unInCount = " + std::to_string(a.size() + 4 + b.size()) +
              " pBuffer[unCurrent - 1] = 0x54, pBuffer[unCurrent] = 0x1B",
          sig1 + std::to_string(a.size() + b.size() + 3) + ", unInCount = " + std::to_string(a.size() + 4 + b.size()) +
              " pBuffer[unCurrent - 1] = 0x54, pBuffer[unCurrent] = 0x00"},
         false},
        // A stray 'T' right before a frame: the frame's own 'T' is examined again and the frame kept.
        {"stray T",
         Join({a, Bytes{'T'}, b}),
         2,
         {sig1 + std::to_string(a.size() + 1) + ", unInCount = " + std::to_string(a.size() + 1 + b.size()) +
          " pBuffer[unCurrent - 1] = 0x54, pBuffer[unCurrent] = 0x54"},
         false},
        {"stray T right after construction: no line", Join({Bytes{'T', 'T'}, a}), 1, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The mute is part of the protocol's state, so a Rig shared between cases would change
        // which lines appear.
        Rig rig;
        EXPECT_EQ(rig.Feed(c.stream), c.result);
        EXPECT_EQ(rig.received.size(), c.frames);
        // Take also empties the capture, so the next case starts with no lines.
        EXPECT_EQ(lines.Take(), c.lines);
    }
}

// Takes the longest allowed frame of each variant and refuses the one a single word longer.
TEST(TbpFramer, LengthLimitsOfBothVariants)
{
    LineCapture lines;
    struct Case
    {
        int variant;
        std::size_t dataWords;
        bool taken;
        const char* line;
    };
    // A frame is its data plus 12 bytes: 1076 words give 2152 + 12 = 2164, and 608 words give 1216
    // + 12 = 1228. In the logged line "Message length" is that limit and "Current length" the size
    // of the refused frame, 2 bytes more.
    const Case cases[] = {
        {1, 1076, true, nullptr},
        {1, 1077, false,
         "*** TIME *** TBP: incorrect payload length. Message length = 2164, Current length = 2166."},
        {2, 608, true, nullptr},
        {2, 609, false,
         "*** TIME *** TBP: incorrect payload length. Message length = 1228, Current length = 1230."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dataWords);
        Rig rig;
        tbpgen::FrameSpec spec;
        spec.variant = c.variant;
        spec.id = 0x0202;
        spec.data.assign(2 * c.dataWords, 0); // no 'T' inside a refused frame's body
        EXPECT_EQ(rig.Feed(tbpgen::BuildWireFrame(spec)), c.taken);
        EXPECT_EQ(rig.received.size(), c.taken ? 1u : 0u);
        const auto got = lines.Take();
        if (c.line == nullptr)
            EXPECT_TRUE(got.empty());
        else
            EXPECT_EQ(got, std::vector<std::string>{c.line});
        // The framer is back at the start: a good frame right behind is taken.
        EXPECT_EQ(rig.protocol.GetFramerState(), CTbpProtocol::kWaitStart);
    }
}

// These frames have an acceptable length and signature, so the framer collects them and validation
// turns them down. Each must log one line with its reason and leave the frame behind it intact.
TEST(TbpFramer, RefusedFramesAreReportedByValidation)
{
    LineCapture lines;
    struct Case
    {
        const char* label;
        tbpgen::FrameSpec spec;
        const char* reasonStart;
    };
    // Starts from a valid variant 1 frame with three data words and lets the case spoil it, so a
    // case shows just what is wrong. The parameter is generic because each lambda has its own
    // type.
    auto spec = [](auto change)
    {
        tbpgen::FrameSpec s;
        s.variant = 1;
        s.id = 0x0203;
        s.data = tbpgen::WordsToData({1, 2, 3});
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"payloadLength 0",
         spec(
             [](auto& s)
             {
                 // The data is emptied as well, so no data words follow a length that does not
                 // account for them.
                 s.payloadLength = 0;
                 s.data.clear();
             }),
         "Payload length"},
        {"footer", spec([](auto& s) { s.footer = 0x4321; }), "CRC of the message"},
        {"sender", spec([](auto& s) { s.sender = 200; }), "MessageID of the message"},
        {"data_length", spec([](auto& s) { s.dataLength = 5; }), "Data length of the message"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Rig rig;
        const Bytes bad = tbpgen::BuildWireFrame(c.spec);
        // The result is false although the block ends with a good frame: one refused frame decides
        // the verdict for the whole block.
        EXPECT_FALSE(rig.Feed(Join({bad, Frame(1, 0x0203, 3)})));
        ASSERT_EQ(rig.received.size(), 1u); // the good frame behind it
        const auto got = lines.Take();
        ASSERT_EQ(got.size(), 1u);
        const std::string prefix = "*** TIME *** TBP Message Validation (msgID = ";
        // rfind with position 0 can match at the very start and nowhere else, so this tests for a
        // prefix.
        EXPECT_EQ(got[0].rfind(prefix, 0), 0u) << got[0];
        // The reason follows the parenthesis that closes the message ID. Matching "): " with it
        // keeps the check independent of how the ID and the values behind the reason are printed.
        EXPECT_NE(got[0].find(std::string("): ") + c.reasonStart), std::string::npos) << got[0];
    }
}

// Names and message types depend on the variant, so with variant 0 lookups by ID or name come back
// empty. The protocol still names itself in the type list.
TEST(TbpFramer, ABadSecondByteLeavesNoVariantUntilTheNextGoodSignature)
{
    LineCapture lines;
    Rig rig;
    rig.Feed(Frame(1, 0x0203, 2));
    EXPECT_EQ(rig.protocol.GetMsgNameById(0x0203), "TBPMSG_DATA_NAV_FIX");
    // 'T' starts a signature, but 'q' completes neither variant's, so the variant learnt from the
    // first frame is dropped as well.
    rig.Feed(std::string("Tq"));
    EXPECT_EQ(rig.protocol.GetVariant(), 0);
    EXPECT_EQ(rig.protocol.CreateMsgByName("TBPMSG_DATA_NAV_FIX", nullptr), nullptr);
    EXPECT_EQ(rig.protocol.GetMsgNameById(0x0203), "");
    MsgTypeList list;
    rig.protocol.GetMsgTypeList(&list);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(list.protocolName, "TBP");

    rig.Feed(Frame(2, 0x0203, 2));
    CMsgBase* made = rig.protocol.CreateMsgByName("TBPMSG_DATA_NAV_FIX", nullptr);
    ASSERT_NE(made, nullptr);
    // The class follows the variant that was learnt last: the same name now gives the message
    // class of the second variant.
    EXPECT_NE(dynamic_cast<CTbpTransferMsg*>(made), nullptr);
    made->Release();
}

TEST(TbpFramer, ResetParserForgetsAPartialFrame)
{
    Rig rig;
    const Bytes frame = Frame(2, 0x0203, 6);
    // Nine bytes stop one short of the 10-byte header. Without the reset the next Feed would
    // continue this frame and take the new one's first bytes for the rest of it.
    rig.Feed(Bytes(frame.begin(), frame.begin() + 9));
    rig.protocol.ResetParser();
    EXPECT_EQ(rig.protocol.GetFramerState(), CTbpProtocol::kWaitStart);
    rig.Feed(frame);
    ASSERT_EQ(rig.received.size(), 1u);
    EXPECT_EQ(rig.received[0].wire, frame);
}

TEST(TbpProtocol, SendingSwapsACopyAndEchoesTheMessage)
{
    Rig rig;
    rig.Feed(Frame(2, 0x0203, 1)); // learn the second variant
    // Removes the frame that taught the variant, so the counts below cover echoes alone.
    rig.received.clear();
    // The second-variant version query, built through the data setter.
    CMsgBase* query = rig.protocol.CreateMsgByName("TBPMSG_DATA_APP_PROF_COMMAND", nullptr);
    ASSERT_NE(query, nullptr);
    // SetData covers the whole payload, and the first three words stand where ID, sender and data
    // length go. They are given as 0, yet the frame sent carries 0x0206, 0x001F and 5 there.
    const Bytes data = tbpgen::WordsToData({0, 0, 0, 0x0009, 0x1100, 0x0000, 0x002A, 0x0000});
    ASSERT_TRUE(query->SetData(data.data(), static_cast<unsigned>(data.size()), false));
    // Kept from before the send, to prove afterwards that swapping the bytes for the line left the
    // message itself unchanged.
    const Bytes host(query->GetData(true), query->GetData(true) + query->GetSize(true));

    ASSERT_TRUE(rig.protocol.SendMsg(query, true));
    // Words go out high byte first. After the two signature bytes comes the payload length 0x0008,
    // which counts ID, sender, data length and the 5 data words; the footer 0x1234 closes the
    // frame.
    const Bytes expected = {0x54, 0x4B, 0x00, 0x08, 0x02, 0x06, 0x00, 0x1F, 0x00, 0x05, 0x00,
                            0x09, 0x11, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x12, 0x34};
    EXPECT_EQ(rig.written, expected);
    EXPECT_EQ(Bytes(query->GetData(true), query->GetData(true) + query->GetSize(true)), host);
    ASSERT_EQ(rig.received.size(), 1u);
    EXPECT_EQ(query->GetEchoFlag(), 1);

    // The generator, written from the layout alone, gives the same bytes.
    tbpgen::FrameSpec spec;
    spec.id = 0x0206;
    spec.sender = 0x1F;
    spec.data = tbpgen::WordsToData({0x0009, 0x1100, 0x0000, 0x002A, 0x0000});
    EXPECT_EQ(tbpgen::BuildWireFrame(spec), expected);

    // Without the echo the message is sent but not delivered, so the count stays at 1.
    EXPECT_TRUE(rig.protocol.SendMsg(query, false));
    EXPECT_EQ(rig.received.size(), 1u);
    EXPECT_FALSE(rig.protocol.SendMsg(nullptr, false));
    // With no raw send callback set there is nowhere to write, and SendMsg reports false.
    CTbpProtocol unwired;
    EXPECT_FALSE(unwired.SendMsg(query, false));
    query->Release();
}

TEST(TbpProtocol, SeenFlagsAndTypeLists)
{
    Rig rig;
    rig.Feed(Join({Frame(1, 0x0203, 1), Frame(1, 0x0C01, 1)}));
    EXPECT_TRUE(rig.protocol.IsMsgTypeSeen(0x0203));
    EXPECT_TRUE(rig.protocol.IsMsgTypeSeen(0)); // an uncatalogued ID is seen as ID 0
    EXPECT_FALSE(rig.protocol.IsMsgTypeSeen(0x0204));
    // 5119 is the highest ID that can be marked. 5120 and -1 lie just outside and are ignored,
    // both when marking and when asking.
    rig.protocol.MarkMsgTypeSeen(5119);
    rig.protocol.MarkMsgTypeSeen(5120);
    rig.protocol.MarkMsgTypeSeen(-1);
    EXPECT_TRUE(rig.protocol.IsMsgTypeSeen(5119));
    EXPECT_FALSE(rig.protocol.IsMsgTypeSeen(5120));
    EXPECT_FALSE(rig.protocol.IsMsgTypeSeen(-1));
    rig.protocol.ClearSeenMsgTypes();
    EXPECT_FALSE(rig.protocol.IsMsgTypeSeen(0x0203));

    struct Case
    {
        int variant;
        std::size_t rows;
    };
    // One row more than the 79 and 92 catalogued messages, because the list opens with
    // TBPMSG_UNKNOWN.
    for (const Case c : {Case{1, 80}, Case{2, 93}})
    {
        rig.protocol.SetVariant(c.variant);
        MsgTypeList list;
        rig.protocol.GetMsgTypeList(&list);
        ASSERT_EQ(list.rows.size(), c.rows);
        EXPECT_EQ(list.rows[0].name, "TBPMSG_UNKNOWN");
        EXPECT_EQ(list.rows[1].name, "TBPMSG_REGISTER_MA");
        EXPECT_EQ(list.rows[1].description, "Registration Message");
    }
}

TEST(TbpProtocol, LiveReceiversAskForTheVersionAfter50Messages)
{
    // A live receiver asks after 50 messages while no version is known (the log player never asks).
    LineCapture lines;
    Rig rig;
    // Replaces the log player kind set by the Rig constructor, which would suppress the requests
    // this test waits for.
    rig.protocol.SetDeviceGuid(platform::Guid{});
    tbptest::MsgPtr<CTbpTransferMsg>(CTbpTransferMsg::Create())->AssumeLatestVersion();
    Bytes stream;
    for (int i = 0; i < 50; ++i)
    {
        const Bytes f = Frame(2, 0x0203, 1);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // The configuration query of the version section: section 9, class query (0x1100), payload
    // 84 bytes = 42 words; the generator writes the frame from the layout.
    tbpgen::FrameSpec request;
    request.id = 0x0206;
    request.sender = 0x1F;
    request.data = tbpgen::WordsToData({0x0009, 0x1100, 0x0000, 0x002A, 0x0000});
    const Bytes expected = tbpgen::BuildWireFrame(request);

    // All 50 frames arrive in one block, and the request is still written just once.
    rig.Feed(stream);
    EXPECT_EQ(lines.Take(), std::vector<std::string>{"Send version request."});
    EXPECT_EQ(rig.writes, 1);
    EXPECT_EQ(rig.written, expected);

    // The second request comes 50 messages later, and there is no third.
    rig.written.clear();
    // Feeds 49 of the 50 frames by leaving off the last one. Nothing may be sent yet; the single
    // frame that follows is the 50th and sets off the second request.
    rig.Feed(Bytes(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(Frame(2, 0x0203, 1).size())));
    EXPECT_TRUE(lines.Take().empty());
    EXPECT_EQ(rig.writes, 1);
    rig.Feed(Frame(2, 0x0203, 1));
    EXPECT_EQ(lines.Take(), std::vector<std::string>{"Send version request."});
    EXPECT_EQ(rig.writes, 2);
    EXPECT_EQ(rig.written, expected);
    // Another 100 messages would be enough for two more requests, so silence here shows that the
    // asking stops after two.
    rig.Feed(stream);
    rig.Feed(stream);
    EXPECT_TRUE(lines.Take().empty());
    EXPECT_EQ(rig.writes, 2);
}

} // namespace
