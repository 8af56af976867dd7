// Tests of the host-link frame reader through the AGPS protocol: splits, garbage, failures, resync.
#include "protocols/agps/AgpsProtocol.h"
#include "protocols/agps/AgpsWrap.h"
#include "tests/agps/AgpsTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using agpstest::Bytes;
using agpstest::Cat;
using agpstest::Frame;
using agpstest::kHeartbeat;
using agpstest::Received;
using agpstest::Text;

namespace
{

const Bytes kReady = Frame(2, {});
const std::string kReadyText = "GPSReadyMsg";

// Feeds the blocks to a fresh 3GPP protocol and returns the texts of the messages it made.
std::vector<std::string> FeedBlocks(const std::vector<Bytes>& blocks)
{
    CAgps3gppProtocol protocol;
    std::vector<Received> received;
    protocol.SetMsgCallback(&agpstest::Collect, &received);
    for (const Bytes& block : blocks)
        protocol.Feed(block.data(), static_cast<unsigned>(block.size()));
    std::vector<std::string> texts;
    for (const Received& r : received)
    {
        EXPECT_EQ(r.name, "AGPS-3GPP RX");
        EXPECT_EQ(r.status, MsgStatus::Ok);
        texts.push_back(r.text);
    }
    return texts;
}

std::vector<std::string> Feed(const Bytes& bytes)
{
    return FeedBlocks({bytes});
}

// The bytes of a file of tests/data/agps.
Bytes Fixture(const char* name)
{
    const std::string path = std::string(SARLO_TEST_DATA "/agps/") + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr)
        return {};
    Bytes bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

// The frame with one byte replaced.
Bytes With(Bytes frame, std::size_t index, std::uint8_t value)
{
    frame[index] = value;
    return frame;
}

} // namespace

TEST(AgpsReader, HeartbeatBecomesOneMessage)
{
    agpstest::LineCapture lines;
    EXPECT_EQ(Feed(kHeartbeat), std::vector<std::string>{std::string(agpstest::kHeartbeatText)});
    EXPECT_TRUE(lines.Lines().empty());
}

TEST(AgpsReader, EverySplitGivesTheSameMessages)
{
    const Bytes stream = Cat({kHeartbeat, kReady, kHeartbeat});
    const std::vector<std::string> expected = {std::string(agpstest::kHeartbeatText), kReadyText,
                                               std::string(agpstest::kHeartbeatText)};
    ASSERT_EQ(Feed(stream), expected);
    for (std::size_t split = 1; split < stream.size(); ++split)
    {
        SCOPED_TRACE(split);
        const Bytes first(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(split));
        const Bytes second(stream.begin() + static_cast<std::ptrdiff_t>(split), stream.end());
        EXPECT_EQ(FeedBlocks({first, second}), expected);
    }
    // One byte at a time.
    std::vector<Bytes> single;
    for (std::uint8_t b : stream)
        single.push_back({b});
    EXPECT_EQ(FeedBlocks(single), expected);
}

TEST(AgpsReader, GarbageBetweenFramesCostsNothing)
{
    agpstest::LineCapture lines;
    const Bytes stream =
        Cat({Text("xx\r\n#"), kHeartbeat, Text("#!GS#!GSX\r"), kReady, Text("##"), kHeartbeat, Text("#!CDMA"),
             Frame(11, {1, 0, 0, 0, 2}, "#!CDMA"), kReady, Text("#!")});
    EXPECT_EQ(Feed(stream), (std::vector<std::string>{std::string(agpstest::kHeartbeatText), kReadyText,
                                                      std::string(agpstest::kHeartbeatText), kReadyText}));
    // Broken headers are not worth a line.
    EXPECT_TRUE(lines.Lines().empty());
}

TEST(AgpsReader, CarriageReturnInsideThePayloadDoesNotEndTheFrame)
{
    EXPECT_EQ(Feed(Frame(11, {0x0D, 0x00, 0x00, 0x0D, 0x0D})),
              std::vector<std::string>{"ProvideHeartbeat - sequenceNumber: 13 gpsReceiverHealth: 3341"});
}

TEST(AgpsReader, FrameWithoutDecoderIsDroppedAndTheNextIsRead)
{
    agpstest::LineCapture lines;
    EXPECT_EQ(Feed(Cat({Frame(3, {1, 2, 3}), Frame(0, {}), kReady})), std::vector<std::string>{kReadyText});
    EXPECT_TRUE(lines.Lines().empty());
}

// Each failed check prints its line, and the frame behind the bad one is still read.
TEST(AgpsReader, EveryVerificationFailurePrintsItsLine)
{
    Bytes noStar = With(kHeartbeat, 14, '+');
    noStar[15] = static_cast<std::uint8_t>(0xAD - '*' + '+');
    Bytes longClaim = kHeartbeat;
    longClaim[8] = 0x06; // a byte more than held: the next frame's first byte completes it
    struct Case
    {
        const char* what;
        Bytes bad;
        std::string line;
    };
    const Case cases[] = {
        {"sum", With(kHeartbeat, 15, 0xAE),
         "*** AGPS error: checksum error in frame of message 11 (0xAE received, 0xAD computed)."},
        {"payload byte", With(kHeartbeat, 10, 0x01),
         "*** AGPS error: checksum error in frame of message 11 (0xAD received, 0xAE computed)."},
        {"star", noStar, "*** AGPS error: frame of message 11 has no '*' before its checksum."},
        {"cr", With(kHeartbeat, 16, '\n'), "*** AGPS error: frame of message 11 does not end with CR."},
        {"too long", Cat({Text("#!GSMA"), {0x0E, 0x01, 0xE9}}),
         "*** AGPS error: frame of message 14 declares 489 payload bytes; at most 488 can be read."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        agpstest::LineCapture lines;
        EXPECT_EQ(Feed(Cat({c.bad, kReady, kHeartbeat})),
                  (std::vector<std::string>{kReadyText, std::string(agpstest::kHeartbeatText)}));
        EXPECT_EQ(lines.Lines(), std::vector<std::string>{c.line});
    }
    {
        // A length field one too long swallows the next frame's '#'; the check fails and the reader
        // finds the frame after it again.
        SCOPED_TRACE("length");
        agpstest::LineCapture lines;
        EXPECT_EQ(Feed(Cat({longClaim, kHeartbeat, kReady})),
                  (std::vector<std::string>{std::string(agpstest::kHeartbeatText), kReadyText}));
        EXPECT_EQ(lines.Lines().size(), 1u);
    }
}

// A corrupted length field that claims hundreds of bytes must not cost the frames it swallowed.
TEST(AgpsReader, FramesInsideABadFramesClaimAreRecovered)
{
    agpstest::LineCapture lines;
    Bytes bad = Cat({Text("#!GSMA"), {0x0B, 0x00, 0x40}});
    const Bytes stream = Cat({bad, kHeartbeat, kReady, kHeartbeat, kReady, Bytes(40, 0x55), kHeartbeat});
    EXPECT_EQ(Feed(stream), (std::vector<std::string>{std::string(agpstest::kHeartbeatText), kReadyText,
                                                      std::string(agpstest::kHeartbeatText), kReadyText,
                                                      std::string(agpstest::kHeartbeatText)}));
    EXPECT_EQ(lines.Lines().size(), 1u);
}

// A claim longer than what follows must not hold back the frames inside it: each is delivered as
// its own CR arrives, with nothing more to come.
TEST(AgpsReader, FramesInsideAnUnfinishedClaimAreDeliveredAtOnce)
{
    agpstest::LineCapture lines;
    CAgps3gppProtocol protocol;
    std::vector<Received> received;
    protocol.SetMsgCallback(&agpstest::Collect, &received);
    const Bytes bad = Cat({Text("#!GSMA"), {0x0B, 0x00, 0x40}});
    const Bytes stray = Text("#!G#");
    protocol.Feed(bad.data(), static_cast<unsigned>(bad.size()));
    protocol.Feed(stray.data(), static_cast<unsigned>(stray.size()));
    std::size_t expected = 0;
    for (const Bytes& frame : {kHeartbeat, kReady, kHeartbeat})
    {
        for (std::uint8_t b : frame)
        {
            EXPECT_EQ(received.size(), expected);
            protocol.Feed(&b, 1);
        }
        ++expected;
        EXPECT_EQ(received.size(), expected) << "frame " << expected << " held back";
    }
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1].text, kReadyText);
    EXPECT_EQ(lines.Lines(),
              std::vector<std::string>{"*** AGPS error: frame of message 11 declares 64 payload "
                                       "bytes, but a whole frame ends inside them."});
}

// The recorded case: a frame with a bad sum, then a header claiming 64 bytes with three good frames
// behind it and the recording ending before the claim is filled.
TEST(AgpsReader, BadThenGoodFixtureGivesTheThreeGoodFrames)
{
    agpstest::LineCapture lines;
    EXPECT_EQ(Feed(Fixture("bad-then-good.bin")),
              (std::vector<std::string>{std::string(agpstest::kHeartbeatText), kReadyText,
                                        std::string(agpstest::kHeartbeatText)}));
}

TEST(AgpsReader, CheckFrameFaultsInOrder)
{
    Bytes shortFrame = {'*', 0x2A, '\r'};
    Bytes badLength = kHeartbeat;
    badLength[8] = 4;
    badLength[15] = static_cast<std::uint8_t>(0xAD - 1);
    Bytes badHeader = kHeartbeat;
    badHeader[2] = 'X';
    badHeader[15] = static_cast<std::uint8_t>(0xAD - 'G' + 'X');
    struct Case
    {
        const char* what;
        Bytes frame;
        agps::FrameFault fault;
    };
    const Case cases[] = {
        {"empty", {}, agps::FrameFault::NoCr},
        {"short", shortFrame, agps::FrameFault::TooShort},
        {"length", badLength, agps::FrameFault::BadLength},
        {"header", badHeader, agps::FrameFault::BadHeader},
        {"sum before star", With(kHeartbeat, 14, '+'), agps::FrameFault::BadSum},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const agps::FrameCheck check = agps::CheckFrame(c.frame);
        EXPECT_EQ(check.id, -1);
        EXPECT_EQ(check.fault, c.fault);
    }
}

// Each protocol has its own reader: two protocols fed at once on two threads never mix their frames.
TEST(AgpsReader, TwoProtocolsOnTwoThreadsDoNotMix)
{
    agpstest::LineCapture lines;
    CAgps3gppProtocol first;
    CAgps3gpp2Protocol second;
    std::vector<Received> firstGot;
    std::vector<Received> secondGot;
    first.SetMsgCallback(&agpstest::Collect, &firstGot);
    second.SetMsgCallback(&agpstest::Collect, &secondGot);
    constexpr int kFrames = 300;
    const auto run = [](CProtocol& protocol, const Bytes& frame)
    {
        for (int i = 0; i < kFrames; ++i)
            for (std::uint8_t b : frame) // byte by byte, to interleave as finely as possible
                protocol.Feed(&b, 1);
    };
    std::thread a(run, std::ref(first), kHeartbeat);
    std::thread b(run, std::ref(second), kReady);
    a.join();
    b.join();
    ASSERT_EQ(firstGot.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(secondGot.size(), static_cast<std::size_t>(kFrames));
    for (const Received& r : firstGot)
    {
        EXPECT_EQ(r.text, agpstest::kHeartbeatText);
        EXPECT_EQ(r.protocolType, 2);
    }
    for (const Received& r : secondGot)
    {
        EXPECT_EQ(r.text, kReadyText);
        EXPECT_EQ(r.protocolType, 3);
    }
    EXPECT_TRUE(lines.Lines().empty());
}

TEST(AgpsReader, ResetParserDropsAPartFrame)
{
    CAgps3gppProtocol protocol;
    std::vector<Received> received;
    protocol.SetMsgCallback(&agpstest::Collect, &received);
    protocol.Feed(kHeartbeat.data(), 10);
    protocol.ResetParser();
    protocol.Feed(kHeartbeat.data() + 10, static_cast<unsigned>(kHeartbeat.size() - 10));
    EXPECT_TRUE(received.empty());
    protocol.Feed(kReady.data(), static_cast<unsigned>(kReady.size()));
    ASSERT_EQ(received.size(), 1u);
}

// Frames written by an independent encoder (tests/data/agps/responses.bin), one of each response.
TEST(AgpsReader, FixtureOfEveryResponseDecodes)
{
    EXPECT_EQ(Feed(Fixture("responses.bin")),
              (std::vector<std::string>{
                  "GPSInitilizedMsg - parameter: 5",
                  "GPSReadyMsg",
                  "GPSMeasurementsResponseMsg - tow: 345600000, number of satellites:2",
                  "LocationResponse - 123456, 1, 3, 4, -45.000000, 180.000000, 321",
                  "FirmwareVersionResponse - 65538, 3, 4, 5, 6, 7, 8, 9, V1.2",
                  "Testability message - TTFF: 4242",
              }));
}
