// Tests of CBitStream and of the host-link messages' encoders, decoders and texts.
#include "protocols/agps/AgpsBitStream.h"
#include "protocols/agps/AgpsHostMsg.h"
#include "protocols/agps/AgpsWrap.h"
#include "tests/agps/AgpsTestUtil.h"

#include <gtest/gtest.h>

using agpstest::Bytes;

// The stream works as a stack of bits: 3 + 4 + 16 = 23 bits go in, and each take removes the
// newest group with its own bit order kept. The signed -2 comes back as the raw pattern 0xE,
// without sign extension.
TEST(AgpsBitStream, TakeReturnsTheMostRecentBitsFirst)
{
    CBitStream stream;
    ASSERT_TRUE(stream.Append(0x5, 3));
    ASSERT_TRUE(stream.AppendSigned(-2, 4)); // 1110
    ASSERT_TRUE(stream.Append(0xABCD, 16));
    EXPECT_EQ(stream.GetCount(), 23);
    EXPECT_EQ(stream.Take(16), 0xABCDu);
    EXPECT_EQ(stream.Take(4), 0xEu);
    // More than held: all bits set and nothing removed.
    EXPECT_EQ(stream.Take(4), CBitStream::kNoBits);
    EXPECT_EQ(stream.GetCount(), 3);
    EXPECT_EQ(stream.Take(3), 0x5u);
    // Taking nothing from a stream that is now empty succeeds with 0; kNoBits is reserved for
    // asking for more than is held.
    EXPECT_EQ(stream.Take(0), 0u);
}

// The 19 bits split as 3 + 8 + 8, so the oldest three, 101, become the byte 0x05 and the later
// bytes stay aligned. Flushing also empties the stream.
TEST(AgpsBitStream, FlushPutsAnIncompleteGroupFirstRightAligned)
{
    CBitStream stream;
    stream.Append(0x5, 3);
    stream.Append(0xFF, 8);
    stream.Append(0x01, 8);
    EXPECT_EQ(stream.FlushToBytes(), (Bytes{0x05, 0xFF, 0x01}));
    EXPECT_EQ(stream.GetCount(), 0);
}

TEST(AgpsBitStream, RefusesToGrowPastItsBound)
{
    CBitStream stream;
    for (int i = 0; i < CBitStream::kMaxBits / 8; ++i)
        ASSERT_TRUE(stream.Append(0xA5, 8));
    // The stream is exactly full here, so even one more bit is refused. A refused append must
    // change nothing, which the count and the last byte below confirm.
    EXPECT_FALSE(stream.Append(1, 1));
    const std::uint8_t more[2] = {1, 2};
    EXPECT_FALSE(stream.AppendBytes(more, 2));
    EXPECT_FALSE(stream.Append(0, 33));
    EXPECT_EQ(stream.GetCount(), CBitStream::kMaxBits);
    EXPECT_EQ(stream.Take(8), 0xA5u);
}

// Random appends and takes against a plain list of bits.
TEST(AgpsBitStream, AgreesWithAListOfBits)
{
    CBitStream stream;
    std::vector<bool> model;
    // A fixed seed gives the same sequence of steps on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    const auto next = [&state]
    {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the modulo operations use the result.
        return state >> 8;
    };
    for (int step = 0; step < 20000; ++step)
    {
        // Widths run from 0 to 32, both ends included. About two steps in three append, so the
        // stream tends to grow.
        const int bits = static_cast<int>(next() % 33);
        if (next() % 3 != 0)
        {
            // next() yields only 24 bits; the wrapping multiplication spreads them over all 32, so
            // wide appends get high bits too.
            const std::uint32_t value = next() * 2654435761u;
            const bool fits = static_cast<int>(model.size()) + bits <= CBitStream::kMaxBits;
            ASSERT_EQ(stream.Append(value, bits), fits);
            // Only the low bits of value enter the model, highest first, so Append has to ignore
            // whatever is set above its width. An append that does not fit adds nothing at all.
            for (int i = bits - 1; fits && i >= 0; --i)
                model.push_back(((value >> i) & 1u) != 0);
        }
        else
        {
            std::uint32_t expected = CBitStream::kNoBits;
            if (bits <= static_cast<int>(model.size()))
            {
                expected = 0;
                // The newest bits are read in the order they were appended, the oldest of them
                // ending up as the highest bit.
                for (std::size_t i = model.size() - static_cast<std::size_t>(bits); i < model.size(); ++i)
                    expected = (expected << 1) | (model[i] ? 1u : 0u);
                model.resize(model.size() - static_cast<std::size_t>(bits));
            }
            ASSERT_EQ(stream.Take(bits), expected);
        }
        ASSERT_EQ(stream.GetCount(), static_cast<int>(model.size()));
    }
    // Flushing: the leading partial group first, then whole bytes.
    const std::size_t lead = model.size() % 8;
    Bytes expected;
    std::uint32_t value = 0;
    std::size_t filled = 0;
    // Only the first group may be short: 19 bits give groups of 3, 8 and 8. With a multiple of 8,
    // the first group is a whole byte as well.
    std::size_t group = lead == 0 ? 8 : lead;
    for (bool bit : model)
    {
        value = (value << 1) | (bit ? 1u : 0u);
        if (++filled == group)
        {
            expected.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            filled = 0;
            group = 8;
        }
    }
    EXPECT_EQ(stream.FlushToBytes(), expected);
}

// The 18 bits count as 3, 0xFF and 2; their sum 260 keeps only its low byte, 4.
TEST(AgpsBitStream, ChecksumAddsBytesAndALeadingPartialGroup)
{
    CBitStream stream;
    stream.Append(0x3, 2);
    stream.Append(0xFF, 8);
    stream.Append(0x02, 8);
    EXPECT_EQ(CAgpsHostMsg::Checksum(stream), static_cast<std::uint8_t>(3 + 0xFF + 2));
    EXPECT_EQ(stream.GetCount(), 18); // worked on a copy
}

TEST(AgpsHostMsg, HeartbeatEncodesToTheWorkedExample)
{
    ProvideHeartbeat heartbeat;
    heartbeat.SetValues({7, 0});
    EXPECT_EQ(heartbeat.Encode(), agpstest::kHeartbeat);
    EXPECT_EQ(agps::CheckFrame(agpstest::kHeartbeat).id, 11);

    ProvideHeartbeat decoded;
    decoded.Decode(agpstest::kHeartbeat.data(), agpstest::kHeartbeat.size());
    EXPECT_EQ(decoded.ToString(), agpstest::kHeartbeatText);
}

TEST(AgpsHostMsg, CdmaHeaderIsWrittenButNotAccepted)
{
    ProvideHeartbeat heartbeat;
    heartbeat.SetValues({7, 0});
    // 0x100 has a low byte of zero and so acts as flag 0, which selects the other header. Both
    // headers are six characters long, so the frame size stays 17.
    heartbeat.SetHeaderFlag(0x100); // only the low byte counts
    const Bytes frame = heartbeat.Encode();
    ASSERT_EQ(frame.size(), 17u);
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + 6), "#!CDMA");
    const agps::FrameCheck check = agps::CheckFrame(frame);
    EXPECT_EQ(check.id, -1);
    EXPECT_EQ(check.fault, agps::FrameFault::BadHeader);
}

// Every response: encode, check and decode again; the text of the decoded object.
TEST(AgpsHostMsg, ResponsesRoundTripWithTheirTexts)
{
    GPSInitilizedMsg initialised;
    initialised.SetValues({5});

    GPSReadyMsg ready;

    GPSMeasurementsResponseMsg measurements;
    GPSMeasurementsResponseMsg::Values m;
    m.timeOfWeek = 345600000;
    m.satelliteCount = 9; // the text shows the field, whatever the records say
    m.records = {{1, 2, 40000, 1000, 3, 2, 63}, {63, 0, 1, 2, 1023, 1, 0}};
    measurements.SetValues(m);

    LocationResponse location;
    // Both angles are exact in the frame's units, 45 as 2^22 steps of 90/2^23 and 180 as 2^23
    // steps of 360/2^24, so the text survives the round trip unrounded.
    location.SetValues({123456, 1, 3, 4, -45.0, 180.0, 321});

    FirmwareVersionResponse version;
    FirmwareVersionResponse::Values v;
    // In the text the first two words join as 1 * 65536 + 2 = 65538, and the last two as 0 * 65536
    // + 9 = 9; the six between them stand alone.
    v.words = {1, 2, 3, 4, 5, 6, 7, 8, 0, 9};
    const char raw[] = "1V2.";
    std::copy(raw, raw + 4, v.rawText.begin());
    version.SetValues(v);

    TestabilityMsg testability;
    testability.SetValues({4242});

    struct Case
    {
        CAgpsHostMsg* message;
        std::size_t frameSize;
        std::string text;
    };
    // A frame adds 12 bytes to its payload: six of header, one of ID, two of length, then the
    // asterisk, the sum and the carriage return. The measurements payload is 5 bytes plus 7 for
    // each of its two records.
    const Case cases[] = {
        {&initialised, 13, "GPSInitilizedMsg - parameter: 5"},
        {&ready, 12, "GPSReadyMsg"},
        {&measurements, 12 + 5 + 14, "GPSMeasurementsResponseMsg - tow: 345600000, number of satellites:9"},
        {&location, 12 + 14, "LocationResponse - 123456, 1, 3, 4, -45.000000, 180.000000, 321"},
        {&version, 12 + 68, "FirmwareVersionResponse - 65538, 3, 4, 5, 6, 7, 8, 9, V1.2"},
        {&testability, 12 + 36, "Testability message - TTFF: 4242"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Bytes frame = c.message->Encode();
        ASSERT_EQ(frame.size(), c.frameSize);
        ASSERT_EQ(agps::CheckFrame(frame).id, static_cast<int>(c.message->GetId()));
        // The decoding object comes from the factory by ID, so this also checks that each ID maps
        // to the matching message type.
        auto decoded = agps::MakeResponse(static_cast<int>(c.message->GetId()));
        ASSERT_NE(decoded, nullptr);
        decoded->Decode(frame.data(), frame.size());
        EXPECT_EQ(decoded->ToString(), c.text);
    }

    // The measurement records come back whole.
    GPSMeasurementsResponseMsg back;
    // The text shows only the time and the satellite count, so the records need a comparison of
    // their own.
    const Bytes frame = measurements.Encode();
    back.Decode(frame.data(), frame.size());
    EXPECT_EQ(back.GetValues().records, m.records);
}

TEST(AgpsHostMsg, LocationScalesAndSign)
{
    // Latitude sign set with field 2^22 (45 degrees); longitude field 2^24 - 1.
    CBitStream payload;
    payload.Append(0, 32);
    payload.Append(0, 1);
    payload.Append(0, 4);
    payload.Append(0, 4);
    payload.Append(1, 1);
    payload.Append(1u << 22, 23);
    payload.Append((1u << 24) - 1, 24);
    payload.Append(0, 16);
    // These 7 bits pad the payload to 112 bits, or 14 bytes. Without them the flush would put a
    // lone leading bit into a byte of its own and shift every field.
    payload.Append(0, 7);
    const Bytes frame = agpstest::Frame(7, payload.FlushToBytes());
    LocationResponse location;
    location.Decode(frame.data(), frame.size());
    EXPECT_DOUBLE_EQ(location.GetValues().latitudeDeg, -45.0);
    EXPECT_LT(location.GetValues().longitudeDeg, 360.0);
    // The largest field value gives 360 - 360/2^24, about 359.999979, so the longitude stays just
    // below a full turn.
    EXPECT_GT(location.GetValues().longitudeDeg, 359.99997);
}

TEST(AgpsHostMsg, VersionTextDropsZerosAndSwapsPairs)
{
    struct Case
    {
        std::string raw;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"1V2.", "V1.2"},
        {"1V2.3", "V1.2"}, // an odd last character has no partner
        {std::string("1\0V2", 4), "V1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.raw);
        // A new object for each case keeps characters of a longer earlier text from remaining
        // behind a shorter one.
        FirmwareVersionResponse::Values v;
        std::copy(c.raw.begin(), c.raw.end(), v.rawText.begin());
        FirmwareVersionResponse out;
        out.SetValues(v);
        const Bytes frame = out.Encode();
        FirmwareVersionResponse in;
        in.Decode(frame.data(), frame.size());
        EXPECT_EQ(in.GetVersion().text, c.text);
        EXPECT_EQ(in.ToString(), "FirmwareVersionResponse - 0, 0, 0, 0, 0, 0, 0, 0, " + c.text);
    }
}

// The single payload byte supplies the sequence number 7; nothing is left for the health field,
// whose all-ones value prints as -1.
TEST(AgpsHostMsg, FieldsBeyondAShortPayloadReadAsAllOnes)
{
    const Bytes frame = agpstest::Frame(11, {0x07});
    ProvideHeartbeat heartbeat;
    heartbeat.Decode(frame.data(), frame.size());
    EXPECT_EQ(heartbeat.ToString(), "ProvideHeartbeat - sequenceNumber: 7 gpsReceiverHealth: -1");
    // The factory returns null for an ID it has no response for, so callers must test the result
    // before decoding.
    EXPECT_EQ(agps::MakeResponse(3), nullptr);
    EXPECT_EQ(agps::MakeResponse(0), nullptr);
}
