// TBP frame validation, Float48 and the GPS time helpers.
#include "protocols/tbp/TbpFrame.h"

#include "tests/tbp/TbpTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{

using tbp::FirstVariant;
using tbp::SecondVariant;
using tbpgen::FrameSpec;

// Checks frame validation, the 48-bit float format and the GPS time conversions against fixed
// examples. For validation, Spec supplies a sound frame of either variant; a case then changes one
// or more of its fields, HostFrame turns it into host-order bytes and ValidateFrame must return
// the matching reason, or an empty string. The float tests encode, compare the three words and
// decode again, then repeat the round trip on random values. The time tests go from calendar to
// week and seconds, and from week and milliseconds to calendar.
FrameSpec Spec(int variant, std::size_t dataWords)
{
    FrameSpec spec;
    spec.variant = variant;
    spec.id = 0x0203;
    spec.data = tbpgen::PatternData(dataWords, 7);
    return spec;
}

struct ValidationCase
{
    const char* label;
    // The variant whose rules are applied; it may differ from the one the frame was built for, as
    // in the two cases that swap them.
    const tbp::TbpVariant* variant;
    std::vector<std::uint8_t> host; // frame in host order
    const char* reasonStart;        // "" for a sound frame
};

TEST(TbpValidation, TestsRunInOrderAndStopAtTheFirstFailure)
{
    // Starts from a sound frame with five data words, so the payload length P is 3 + 5 = 8, and
    // lets the case alter fields before the bytes are made.
    auto with = [](int variant, auto change)
    {
        FrameSpec spec = Spec(variant, 5);
        change(spec);
        return tbptest::HostFrame(spec);
    };
    // A data_length of 6 passes though five words are held, while 7 fails. With payloadLength 9
    // the footer would be word 2 + 9 = 11, but the frame has just words 0 to 10. With 612 it would
    // be word 614, past the 614 words (1228 bytes) of the second variant's buffer. Cases with two
    // wrong fields expect the reason of the first failing test alone.
    const std::vector<ValidationCase> cases = {
        {"well formed, first", &FirstVariant(), with(1, [](FrameSpec&) {}), ""},
        {"well formed, second", &SecondVariant(), with(2, [](FrameSpec&) {}), ""},
        {"data_length P - 2 passes", &FirstVariant(), with(1, [](FrameSpec& s) { s.dataLength = 6; }), ""},
        {"data_length P - 1 fails", &FirstVariant(), with(1, [](FrameSpec& s) { s.dataLength = 7; }),
         "Data length of the message is not correct."},
        {"sender 32 passes", &SecondVariant(), with(2, [](FrameSpec& s) { s.sender = 32; }), ""},
        {"sender 33 fails, flags never tested", &SecondVariant(),
         with(2,
              [](FrameSpec& s)
              {
                  s.sender = 33;
                  s.flags = 0xFF;
              }),
         "MessageID of the message is not correct."},
        {"bad signature and footer: signature only", &FirstVariant(),
         with(1,
              [](FrameSpec& s)
              {
                  s.signature = 0x5400;
                  s.footer = 0;
              }),
         "Signature of the message is not correct."},
        {"second-variant frame in a first-variant message", &FirstVariant(), with(2, [](FrameSpec&) {}),
         "Signature of the message is not correct."},
        {"first-variant frame in a second-variant message", &SecondVariant(), with(1, [](FrameSpec&) {}),
         "Signature of the message is not correct."},
        {"bad footer", &SecondVariant(), with(2, [](FrameSpec& s) { s.footer = 0x1235; }),
         "CRC of the message is not correct."},
        {"payloadLength 0 (54 6B 00 00 12 34)", &FirstVariant(),
         tbptest::ToHost({0x54, 0x6B, 0x00, 0x00, 0x12, 0x34}),
         "Payload length of the message is not correct."},
        {"payloadLength 2", &FirstVariant(),
         tbptest::ToHost({0x54, 0x6B, 0x00, 0x02, 0x02, 0x03, 0x00, 0x01, 0x12, 0x34}),
         "Payload length of the message is not correct."},
        {"footer beyond the held bytes", &SecondVariant(), with(2, [](FrameSpec& s) { s.payloadLength = 9; }),
         "Payload length of the message is not correct."},
        {"footer beyond the variant's buffer", &SecondVariant(),
         with(2, [](FrameSpec& s) { s.payloadLength = 612; }),
         "Payload length of the message is not correct."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string reason = tbp::ValidateFrame(*c.variant, c.host);
        // An empty prefix matches every text, so a sound frame needs its own branch that demands
        // an empty reason.
        if (c.reasonStart[0] == '\0')
            EXPECT_EQ(reason, "");
        else
            EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
    }
}

TEST(TbpValidation, ReasonTextsCarryTheHeaderValues)
{
    FrameSpec spec = Spec(1, 5);
    spec.footer = 0xBEEF;
    // Distinct words make visible which ones the text quotes before the footer: here the fifth,
    // the second and the fourth.
    spec.data = tbpgen::WordsToData({1, 2, 3, 4, 5});
    EXPECT_EQ(tbp::ValidateFrame(FirstVariant(), tbptest::HostFrame(spec)),
              "CRC of the message is not correct. data_length = 0x0005 (5 words), wTbpSender = 0x0001, "
              "CRC = 0xBEEF Before CRC = 0x0005 0x0002 0x0004");
    spec = Spec(2, 1);
    // Gives a second-variant frame the other variant's signature, so the reason quotes the
    // signature and leaves out the words before the footer.
    spec.signature = 0x546B;
    EXPECT_EQ(tbp::ValidateFrame(SecondVariant(), tbptest::HostFrame(spec)),
              "Signature of the message is not correct. signature = 0x546Bdata_length = 0x0001 (1 words), "
              "wTbpSender = 0x0001, CRC = 0x1234");
    // The first 12 characters of the report are skipped and stay unchecked; substr throws if the
    // report is shorter.
    EXPECT_EQ(tbp::ValidationReport("TBPMSG_X", "why").substr(12),
              " *** TBP Message Validation (msgID = TBPMSG_X): why.");
}

// The words are low mantissa, high mantissa and exponent, and the value is the signed 32-bit
// mantissa / 2^31 * 2^exponent. For 1.0, 0x40000000 / 2^31 = 0.5 and 0.5 * 2 = 1; for -1.5,
// 0xA0000000 gives -0.75 and -0.75 * 2 = -1.5.
TEST(TbpFloat48, EncodesAndDecodesTheWorkedExamples)
{
    struct Case
    {
        double value;
        std::uint16_t words[3];
    };
    const Case cases[] = {
        {1.0, {0x0000, 0x4000, 0x0001}},
        {-1.5, {0x0000, 0xA000, 0x0001}},
        {0.0, {0, 0, 0}},
        {3.14159, {0xE7C0, 0x6487, 0x0002}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Filled with 9 so that a word the encoder fails to write shows up, above all in the zero
        // case.
        std::uint16_t words[3] = {9, 9, 9};
        tbp::EncodeFloat48(words, c.value);
        EXPECT_EQ(words[0], c.words[0]);
        EXPECT_EQ(words[1], c.words[1]);
        EXPECT_EQ(words[2], c.words[2]);
        // The tolerance is relative, so 0.0 must come back exactly.
        EXPECT_NEAR(tbp::DecodeFloat48(c.words), c.value, std::abs(c.value) * 1e-9);
    }
    // A zero mantissa must give 0 whatever the exponent; multiplying it by a power of two that has
    // overflowed to infinity would give NaN.
    const std::uint16_t zeroMantissa[3] = {0, 0, 0x7FFF};
    EXPECT_EQ(tbp::DecodeFloat48(zeroMantissa), 0.0);
}

TEST(TbpFloat48, NonFiniteValuesEncodeAsZero)
{
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()})
    {
        std::uint16_t words[3] = {1, 2, 3};
        tbp::EncodeFloat48(words, v);
        // The OR is 0 only if all three words are, so the preset 1, 2 and 3 must all be
        // overwritten.
        EXPECT_EQ(words[0] | words[1] | words[2], 0);
    }
}

TEST(TbpFloat48, RoundTripKeepsA31BitMantissa)
{
    // The fixed seed repeats the same values in each run, so a failure can be reproduced.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 10000; ++i)
    {
        const double x = std::ldexp(mantissa(random), exponent(random));
        std::uint16_t words[3];
        tbp::EncodeFloat48(words, x);
        const double back = tbp::DecodeFloat48(words);
        // A mantissa of at least 0.5 in steps of 2^-31 loses less than 2^-31 / 0.5 = 2^-30 of the
        // value when cut off.
        ASSERT_LE(std::abs(back - x), std::abs(x) * std::ldexp(1.0, -30)) << x;
        ASSERT_LE(std::abs(back), std::abs(x)); // truncation toward zero
    }
}

TEST(TbpGpsTime, CalendarToWeekAndSeconds)
{
    // Both results start at 99 because the first expected answer is 0 for each.
    std::uint16_t week = 99;
    std::uint32_t seconds = 99;
    // The third field is the day of the week. It stays 0 even in the later case, which is a
    // Wednesday, so the conversion does not rely on it.
    platform::SystemTime t{1980, 1, 0, 6, 0, 0, 0, 0};
    ASSERT_TRUE(tbp::SystemTimeToGpsTime(&week, &seconds, &t));
    EXPECT_EQ(week, 0);
    EXPECT_EQ(seconds, 0u);
    t = {2024, 1, 0, 31, 23, 59, 59, 500};
    ASSERT_TRUE(tbp::SystemTimeToGpsTime(&week, &seconds, &t));
    EXPECT_EQ(week, 2299);
    // Three full days and 86399 seconds make 3 * 86400 + 86399 = 345599; the 500 ms are dropped,
    // not rounded up.
    EXPECT_EQ(seconds, 345599u);

    // The first two lie before the start of GPS time, the other two have a month outside 1 to 12.
    const platform::SystemTime refused[] = {
        {1980, 1, 0, 5}, {1979, 12, 0, 31}, {2024, 13, 0, 1}, {2024, 0, 0, 1}};
    for (const auto& r : refused)
        EXPECT_FALSE(tbp::SystemTimeToGpsTime(&week, &seconds, &r)) << r.year << "-" << r.month;
    EXPECT_FALSE(tbp::SystemTimeToGpsTime(nullptr, &seconds, &t));
}

// Full weeks count from 1980-01-06 (a 10-bit week is resolved near the clock; see test_GpsTime).
TEST(TbpGpsTime, FullWeekToCalendar)
{
    struct Case
    {
        std::uint16_t week;
        // Milliseconds since the start of the week, not seconds as in the other direction.
        std::uint32_t ms;
        platform::SystemTime expected;
    };
    // In week 1051, 176523000 ms are 2 days (172800000) and 3723000 ms, which is 01:02:03 on a
    // Tuesday that is also a leap day. In week 2303, 475200000 ms are 5 days and 12 hours.
    const Case cases[] = {
        {1024, 0, {1999, 8, 0, 22, 0, 0, 0, 0}},
        {1024, 86399999, {1999, 8, 0, 22, 23, 59, 59, 999}},
        {1051, 176523000, {2000, 2, 2, 29, 1, 2, 3, 0}},
        {2303, 475200000, {2024, 3, 5, 1, 12, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.week);
        platform::SystemTime out{};
        // The function returns the pointer it was given, so a caller can use the result directly.
        EXPECT_EQ(tbp::GpsTimeToSystemTime(&out, c.week, c.ms), &out);
        // The comparison includes the day of the week, which this direction fills in, with Sunday
        // as 0.
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
