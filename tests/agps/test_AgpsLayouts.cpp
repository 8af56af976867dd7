// Tests of the request and assistance payload layouts: wire order and widths against an independent
// bit packer fed with the layouts' tables as typed here, round trips, field names and values.
#include "protocols/agps/AgpsLayouts.h"
#include "protocols/agps/AgpsWrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// (wire number, width in bits), most significant bit first; zero bits fill the last byte.
struct Bits
{
    std::uint64_t value;
    // May go beyond 64 when value is 0: {0, 65} or {0, 112} stands for a run of zero bits.
    int bits;
};

// Takes each field from its highest bit down and sets the bits one behind another without byte
// alignment, so a field may start inside a byte. {1, 2} followed by {100, 7} is 01 1100100, the
// bytes 0x72 0x00.
Bytes Pack(const std::vector<Bits>& fields)
{
    Bytes out;
    // Bits taken in the last byte. Starting at 8 makes the first bit open a byte, and an empty
    // list gives an empty result.
    int used = 8;
    for (const Bits& f : fields)
        for (int i = f.bits - 1; i >= 0; --i)
        {
            if (used == 8)
            {
                out.push_back(0);
                used = 0;
            }
            // Shifting a 64-bit number by 64 or more is undefined in C++, so the upper bits of a
            // wide zero run are taken as 0 without a shift.
            const std::uint64_t bit = i >= 64 ? 0 : (f.value >> i) & 1u;
            out.back() = static_cast<std::uint8_t>(out.back() | bit << (7 - used));
            ++used;
        }
    return out;
}

// Two's complement of v in bits.
std::uint64_t Twos(std::int64_t v, int bits)
{
    // The mask keeps the low bits of the number: Twos(-3, 16) is 0xFFFD. bits must stay below 64,
    // because the shift that builds the mask is undefined from there on.
    return static_cast<std::uint64_t>(v) & ((std::uint64_t{1} << bits) - 1);
}

// The payload of an encoded frame; the frame itself must pass the reader's check with its ID.
Bytes PayloadOf(const CAgpsHostMsg& message)
{
    const Bytes frame = message.Encode();
    EXPECT_EQ(agps::CheckFrame(frame).id, static_cast<int>(message.GetId()));
    // Encode can answer with an empty frame; without this exit the two iterators below would run
    // past each other.
    if (frame.size() < agps::kFrameOverhead)
        return {};
    return Bytes(frame.begin() + 9, frame.end() - 3);
}

std::vector<double> Decoded(CAgpsLayoutMsg& fresh, const CAgpsHostMsg& from)
{
    const Bytes frame = from.Encode();
    fresh.Decode(frame.data(), frame.size());
    return fresh.GetValues();
}

constexpr double kPi = std::numbers::pi;

} // namespace

TEST(AgpsLayouts, FlatLayoutsWriteTheirFieldsInWireOrder)
{
    struct Case
    {
        const char* what;
        // A factory and not an instance, because each case needs two messages: one to encode and
        // an untouched one to decode into.
        std::function<std::unique_ptr<CAgpsLayoutMsg>()> make;
        std::vector<double> values;
        std::vector<Bits> wire;
        std::size_t bytes;
    };
    // The position request writes latitude as a sign bit and 23 bits of size, so -45 gives 1 and
    // 45 / 90 * 2^23 = 2^22; its longitude is two's complement, -90 / 360 * 2^24 = -2^22. The
    // approximate location uses two's complement for both and writes altitude 1000 as (1000 + 400)
    // / 40 = 35. Zero entries at the end of a list are filler and have no counterpart in the
    // values.
    const Case cases[] = {
        {"position request",
         [] { return std::make_unique<PositionRequestMsg>(40); },
         {1, 100, 70000, 300, 5000000, 1234, -45.0, -90.0, 321, 200000},
         {{1, 2},
          {100, 7},
          {70000, 17},
          {300, 10},
          {5000000, 23},
          {1234, 16},
          {1, 1},
          {1u << 22, 23},
          {Twos(-(1 << 22), 24), 24},
          {321, 16},
          {200000, 18},
          {0, 3}},
         20},
        {"ionosphere",
         [] { return std::make_unique<IonosphereMsg>(41); },
         {5 * std::ldexp(1.0, -30), -3 * std::ldexp(1.0, -27), 127 * std::ldexp(1.0, -24),
          -128 * std::ldexp(1.0, -24), 2 * 2048.0, -1 * 16384.0, 10 * 65536.0, 0.0},
         {{5, 8}, {0xFD, 8}, {0x7F, 8}, {0x80, 8}, {2, 8}, {0xFF, 8}, {10, 8}, {0, 8}},
         8},
        {"one byte", [] { return std::make_unique<OneByteRequestMsg>(42); }, {0xA5}, {{0xA5, 8}}, 1},
        {"request with flags",
         [] { return std::make_unique<RequestWithFlagsMsg>(43); },
         {1, 0, 5, 0x12, 0x34, 0xBEEF},
         {{1, 1},
          {0, 1},
          {5, 3},
          {0, 3},
          {0x12, 8},
          {0x34, 8},
          {0xBEEF, 16},
          {0, 64},
          {0, 64},
          {0, 64},
          {0, 64}},
         37},
        {"ten words",
         [] { return std::make_unique<TenWordsMsg>(44); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 65535},
         {{0, 16}, {1, 16}, {2, 16}, {3, 16}, {4, 16}, {5, 16}, {6, 16}, {7, 16}, {8, 16}, {65535, 16}},
         20},
        {"approximate location",
         [] { return std::make_unique<ApproximateLocationMsg>(45); },
         {45.0, -90.0, 1000.0},
         {{1u << 18, 20}, {Twos(-(1 << 18), 20), 20}, {35, 7}, {0, 65}},
         14},
        {"time",
         [] { return std::make_unique<TimeAssistanceMsg>(46); },
         {-2, 0xABCD, 300, 9999},
         {{0xFFFFFFFE, 32}, {0xABCD, 16}, {300, 9}, {9999, 14}, {0, 41}},
         14},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto message = c.make();
        // The values fall on whole wire steps, which is why the round trip below can be compared
        // exactly.
        message->SetValues(c.values);
        const Bytes payload = PayloadOf(*message);
        EXPECT_EQ(payload.size(), c.bytes);
        EXPECT_EQ(payload, Pack(c.wire));
        EXPECT_EQ(message->GetDeclaredLength(), c.bytes);
        // The decoder reads back what the encoder wrote.
        EXPECT_EQ(Decoded(*c.make(), *message), c.values);
    }
}

// A value beyond what a field's bits carry is held at the field's limit, never wrapped.
TEST(AgpsLayouts, ValuesOutsideAFieldAreHeldAtItsLimits)
{
    TenWordsMsg words(1);
    // Three values for ten words: 70000 stops at 65535, -5 at 0, NaN becomes 0, and the seven
    // words not given are written as the 112 zero bits.
    words.SetValues({70000, -5, std::nan("")});
    EXPECT_EQ(PayloadOf(words), Pack({{65535, 16}, {0, 16}, {0, 16}, {0, 112}}));

    ApproximateLocationMsg location(2);
    location.SetValues({200.0, -400.0, -1000.0});
    EXPECT_EQ(PayloadOf(location), Pack({{(1u << 19) - 1, 20}, {Twos(-(1 << 19), 20), 20}, {0, 7}, {0, 65}}));
    ApproximateLocationMsg back(2);
    // Wire number 0 stands for -400, so -1000 comes back as the lowest altitude the field carries.
    EXPECT_EQ(Decoded(back, location)[2], -400.0);
}

// The layouts do not list their fields in one common order: the position request starts with its
// last value, the ten words with their first. A field index is therefore not in general an index
// into the values.
TEST(AgpsLayouts, FieldNamesCountsAndValues)
{
    PositionRequestMsg request(3);
    request.SetValues({1, 2, 3, 4, 5, 6, -12.5, 33.0, 7, 8});
    ASSERT_EQ(request.GetFieldCount(), 10);
    const char* reversed[] = {"uncertaintyRadius",  "altitude",       "longitude", "latitude",
                              "gpsTimeUncertainty", "gpsTow",         "gpsWeek",   "reportingInterval",
                              "amountOfReporting",  "positioningMode"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(request.GetFieldName(i), reversed[i]);
    EXPECT_EQ(request.GetFieldValue(0), "8");
    // Index 3 is value 9 - 3 = 6, the latitude.
    EXPECT_EQ(request.GetFieldValue(3), "-12.5");
    EXPECT_EQ(request.GetFieldValue(9), "1");

    OneByteRequestMsg one(4);
    EXPECT_EQ(one.GetFieldCount(), 1);
    EXPECT_EQ(one.GetFieldName(0), "f_req_param");

    TenWordsMsg words(5);
    words.SetValues({10, 20, 30, 40, 50, 60, 70, 80, 90, 65535});
    ASSERT_EQ(words.GetFieldCount(), 10);
    EXPECT_EQ(words.GetFieldName(9), "word_9");
    EXPECT_EQ(words.GetFieldValue(9), "65535");
    // Valid indexes are 0 to 9; the one past the end and a negative one both get the same answer.
    EXPECT_EQ(words.GetFieldValue(10), "N/A");
    EXPECT_EQ(words.GetFieldName(-1), "N/A");

    ProvideHeartbeat heartbeat; // a response keeps the base answers
    EXPECT_EQ(heartbeat.GetFieldCount(), 1);
    EXPECT_EQ(heartbeat.GetFieldName(0), "N/A");
    EXPECT_EQ(heartbeat.GetFieldValue(0), "N/A");
}

namespace
{

// One ephemeris element as wire numbers and as the values that give them (scales typed in from
// the layout description: seconds 2^-31 .. 2^-55, metres 2^-5, semicircles 2^-31 / 2^-43, ...).
struct Ephemeris
{
    // Each member is a whole wire number times its scale, so the expected bits can be read off:
    // tgd gives -5, which is 251 in 8 bits, and toc gives 1600 / 16 = 100.
    double tgd = -5 * std::ldexp(1.0, -31);
    double toc = 1600;
    double af2 = -1 * std::ldexp(1.0, -55);
    double af1 = -3 * std::ldexp(1.0, -43);
    double af0 = 1000 * std::ldexp(1.0, -31);
    double crs = 3.5;
    // Angles are radians here but semicircles on the wire, so pi is divided out before the scale
    // applies and deltaN gives 100.
    double deltaN = 100 * kPi * std::ldexp(1.0, -43);
    double m0 = -123456789 * kPi * std::ldexp(1.0, -31);
    double cuc = -7 * std::ldexp(1.0, -29);
    double e = 85899345 * std::ldexp(1.0, -33);
    double cus = 9 * std::ldexp(1.0, -29);
    // 5153.5 * 2^19 = 2701918208, which is above 2^31 and so needs the 32-bit field to be
    // unsigned.
    double sqrtA = 5153.5;
    double toe = 1600;
    double cic = -1 * std::ldexp(1.0, -29);
    double omega0 = kPi / 2;
    double cis = 4 * std::ldexp(1.0, -29);
    double i0 = 654321 * kPi * std::ldexp(1.0, -31);
    double crc = 200.0;
    double omega = -1000 * kPi * std::ldexp(1.0, -31);
    double omegaDot = -5000 * kPi * std::ldexp(1.0, -43);
    double idot = -100 * kPi * std::ldexp(1.0, -43);
};

// The run from crs to toe, which both layouts write in this order.
const std::vector<Bits> kOrbitWire = {{112, 16},          {100, 16},      {Twos(-123456789, 32), 32},
                                      {Twos(-7, 16), 16}, {85899345, 32}, {9, 16},
                                      {2701918208u, 32},  {100, 16}};
// The run from cic to idot, also common to both. It has 182 bits, so it does not end on a byte
// boundary by itself.
const std::vector<Bits> kAnglesWire = {{Twos(-1, 16), 16},    {1u << 30, 32},      {4, 16},
                                       {654321, 32},          {6400, 16},          {Twos(-1000, 32), 32},
                                       {Twos(-5000, 24), 24}, {Twos(-100, 14), 14}};

std::vector<Bits> Join(std::initializer_list<std::vector<Bits>> parts)
{
    std::vector<Bits> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

// The layouts place the clock terms differently: before the orbit run in the plain one, behind the
// angles in the one with ionosphere.
TEST(AgpsLayouts, NavigationModelsInBothLayouts)
{
    const Ephemeris x;
    {
        SCOPED_TRACE("plain");
        NavigationModelMsg model(50, NavigationModelMsg::Layout::Plain);
        const std::vector<double> element = {
            17,    1,     2,        3,        0,    513,   1,       x.tgd,      x.toc,   777,   x.af2,
            x.af1, x.af0, x.crs,    x.deltaN, x.m0, x.cuc, x.e,     x.cus,      x.sqrtA, x.toe, 1,
            1800,  x.cic, x.omega0, x.cis,    x.i0, x.crc, x.omega, x.omegaDot, x.idot};
        ASSERT_EQ(model.ElementFieldNames().size(), element.size());
        NavigationModelMsg::Values values;
        values.elements = {element};
        ASSERT_TRUE(model.SetValues(values));
        // The count 1 is written as it is, 1800 becomes 2 in steps of 900, and the 87 zero bits
        // have no value of their own. The widths add up to 572 bits, which take 72 bytes.
        const std::vector<Bits> wire = Join({{{1, 4},
                                              {17, 6},
                                              {1, 2},
                                              {2, 2},
                                              {3, 4},
                                              {0, 6},
                                              {513, 10},
                                              {1, 1},
                                              {0, 87},
                                              {251, 8},
                                              {100, 16},
                                              {777, 16},
                                              {255, 8},
                                              {Twos(-3, 16), 16},
                                              {1000, 22}},
                                             kOrbitWire,
                                             {{1, 1}, {2, 5}},
                                             kAnglesWire});
        EXPECT_EQ(PayloadOf(model), Pack(wire));
        EXPECT_EQ(PayloadOf(model).size(), 72u);

        // With two elements the second must be found behind the first: 4 bits of count and 568
        // bits of element put its start at bit 572.
        values.elements = {element, element};
        ASSERT_TRUE(model.SetValues(values));
        NavigationModelMsg back(50, NavigationModelMsg::Layout::Plain);
        const Bytes frame = model.Encode();
        back.Decode(frame.data(), frame.size());
        ASSERT_EQ(back.GetValues().elements.size(), 2u);
        // Scales with pi need not come back bit for bit, hence a tolerance relative to the value;
        // for a 0 it is 0 and the match must be exact.
        for (std::size_t k = 0; k < element.size(); ++k)
            EXPECT_NEAR(back.GetValues().elements[1][k], element[k], std::fabs(element[k]) * 1e-12) << k;
        // Count, then 31 fields per element.
        EXPECT_EQ(back.GetFieldCount(), 1 + 2 * 31);
        EXPECT_EQ(back.GetFieldName(0), "elementCount");
        EXPECT_EQ(back.GetFieldValue(0), "2");
        // Index 32 is one for the count plus the 31 fields of element 0.
        EXPECT_EQ(back.GetFieldName(32), "element[1].satelliteId");
        EXPECT_EQ(back.GetFieldValue(32), "17");

        values.elements.assign(16, element);
        EXPECT_FALSE(model.SetValues(values)) << "the 4-bit count holds 15";
    }
    {
        SCOPED_TRACE("with ionosphere");
        NavigationModelMsg model(51, NavigationModelMsg::Layout::WithIonosphere);
        const std::vector<double> element = {
            32,       200,   x.crs, x.deltaN, x.m0,    x.cuc,      x.e,    x.cus, x.sqrtA, x.toe, x.cic,
            x.omega0, x.cis, x.i0,  x.crc,    x.omega, x.omegaDot, x.idot, x.toc, x.af2,   x.af1, x.af0};
        NavigationModelMsg::Values values;
        values.header = {3, 32};
        values.ionospherePresent = true;
        values.ionosphere = {5 * std::ldexp(1.0, -30), 0, 0, 0, 0, 0, 0, -1 * 65536.0};
        values.elements = {element};
        ASSERT_TRUE(model.SetValues(values));
        // Here several numbers are written less 1: one element gives 0, the header 3 and 32 gives
        // 2 and 31, and satellite 32 gives 31, which lets 5 bits reach 32. The single 1 bit
        // announces the eight ionosphere bytes behind it. The sum is 512 bits, exactly 64 bytes.
        const std::vector<Bits> wire =
            Join({{{0, 4}, {2, 5}, {31, 5}, {1, 1}, {5, 8}, {0, 48}, {0xFF, 8}, {31, 5}, {200, 8}},
                  kOrbitWire,
                  {kAnglesWire.begin(), kAnglesWire.end()},
                  {{100, 16}, {255, 8}, {Twos(-3, 16), 16}, {1000, 22}}});
        EXPECT_EQ(PayloadOf(model), Pack(wire));
        EXPECT_EQ(PayloadOf(model).size(), 64u);

        NavigationModelMsg back(51, NavigationModelMsg::Layout::WithIonosphere);
        const Bytes frame = model.Encode();
        back.Decode(frame.data(), frame.size());
        EXPECT_EQ(back.GetValues().header, (std::vector<double>{3, 32}));
        EXPECT_TRUE(back.GetValues().ionospherePresent);
        EXPECT_EQ(back.GetValues().ionosphere, values.ionosphere);
        ASSERT_EQ(back.GetValues().elements.size(), 1u);
        EXPECT_EQ(back.GetValues().elements[0][0], 32);

        values.elements.clear();
        EXPECT_FALSE(model.SetValues(values)) << "the count is written less 1";
        // Sixteen elements are written as 15 and pass the count, but they need 7007 bits, or 876
        // bytes of payload. That limit shows only in Encode, so a successful SetValues does not
        // promise a frame.
        values.elements.assign(16, element);
        EXPECT_TRUE(model.SetValues(values));
        EXPECT_TRUE(model.Encode().empty()) << "16 elements do not fit a frame";
    }
}

// A payload too short for the layout still leaves a model whose fields can be listed.
TEST(AgpsLayouts, NavigationModelOfAShortPayloadListsItsFields)
{
    // The frame is of another message type and serves only as one without payload.
    const Bytes frame = GPSReadyMsg().Encode(); // no payload at all
    NavigationModelMsg model(51, NavigationModelMsg::Layout::WithIonosphere);
    model.Decode(frame.data(), frame.size());
    // The fixed fields alone are counted here; ionosphere values and elements add none.
    ASSERT_EQ(model.GetFieldCount(), 4);
    EXPECT_EQ(model.GetFieldName(2), "value_1");
    EXPECT_EQ(model.GetFieldValue(2), "0");
    EXPECT_EQ(model.GetFieldName(3), "ionospherePresent");
}
