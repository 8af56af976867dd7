// Request and assistance payload layouts of the host link: field tables, encoding and decoding.
#include "protocols/agps/AgpsLayouts.h"

#include "platform/Numbers.h"

#include <cmath>
#include <numbers>

namespace agps
{

namespace
{

// The largest and smallest wire numbers a field can carry.
double FieldMax(const BitField& field)
{
    // Signed and sign-magnitude fields give one bit to the sign, so 8 signed bits reach 127 and
    // the 24-bit sign-magnitude latitude reaches 8388607, while a 4-bit unsigned field reaches 15.
    const int magnitudeBits = field.kind == BitKind::Unsigned ? field.bits : field.bits - 1;
    return std::ldexp(1.0, magnitudeBits) - 1.0;
}

// Two's complement reaches one step further down than up (-128 for 8 bits). Sign-magnitude is
// symmetric, and the remaining kinds cannot go below 0.
double FieldMin(const BitField& field)
{
    switch (field.kind)
    {
    case BitKind::Signed:
        return -std::ldexp(1.0, field.bits - 1);
    case BitKind::SignMagnitude:
        return -FieldMax(field);
    default:
        return 0.0;
    }
}

// Reads the low bits of raw as two's complement: with bits = 8, raw 255 has its top bit set and
// becomes 255 - 256 = -1, while 127 stays 127. The test for bits > 0 comes first because a shift
// by -1 would be undefined.
double SignExtend(std::uint32_t raw, int bits)
{
    const double value = raw;
    return bits > 0 && (raw >> (bits - 1) & 1u) != 0 ? value - std::ldexp(1.0, bits) : value;
}

} // namespace

// Turns a value into its wire number by adding the offset, scaling, cutting to a whole step and
// clamping to the field's range. ReadField undoes the offset and scale in the opposite order, so a
// change to one must be mirrored in the other.
bool AppendField(CBitStream& stream, const BitField& field, double value)
{
    // Padding ignores the value passed in, so callers can hand over any number for a Zero field.
    if (field.kind == BitKind::Zero || field.bits <= 0)
        return stream.Append(0, field.bits);
    // The offset is in the value's own unit and is added before scaling. An altitude of 1000 with
    // offset 400 and scale 1/40 gives 1400 / 40 = 35.
    const double exact = (value + field.offset) * field.scale;
    // Truncated toward zero, except that a value meant to lie on the field's grid and missing it by
    // rounding in the scaling stays on its step.
    const double nearest = std::round(exact);
    // The tolerance is measured in wire steps: 2.9999999 becomes 3, but 2.9 becomes 2 and -2.9
    // becomes -2.
    double wire = std::fabs(exact - nearest) < 1e-6 ? nearest : std::trunc(exact);
    // NaN and both infinities are sent as wire number 0, not as a range limit. This must precede
    // the clamp, since fmin and fmax would turn an infinity into the limit.
    if (!std::isfinite(wire))
        wire = 0.0;
    // Values outside the range saturate instead of wrapping: 200 in a 7-bit unsigned field is sent
    // as 127. The clamp also keeps the integer conversions below within range.
    wire = std::fmax(FieldMin(field), std::fmin(FieldMax(field), wire));
    if (field.kind == BitKind::SignMagnitude)
    {
        // The sign comes from the value before truncation, and zero counts as negative, so 0 is
        // sent with the sign bit set and magnitude 0. Latitude -45 is sent as sign 1 and magnitude
        // 4194304 (2^22).
        const bool negative = value + field.offset <= 0.0;
        return stream.Append(negative ? 1u : 0u, 1) &&
               stream.Append(static_cast<std::uint32_t>(std::fabs(wire)), field.bits - 1);
    }
    // The step through a signed 64-bit integer is needed because converting a negative double
    // straight to an unsigned type is undefined, while a 32-bit signed type could not hold the
    // upper half of an unsigned 32-bit field. Here -1 becomes 0xFFFFFFFF.
    const auto number = static_cast<std::int64_t>(wire);
    return stream.Append(static_cast<std::uint32_t>(number & 0xFFFFFFFF), field.bits);
}

// Reads one field at bit position pos and moves pos past it. On failure pos stays where it was and
// value is 0.
bool ReadField(const CBitStream& stream, int& pos, const BitField& field, double& value)
{
    value = 0.0;
    // A field that ends exactly at the last bit still fits.
    if (field.bits < 0 || pos > stream.GetCount() - field.bits)
        return false;
    // Padding is skipped without looking at its bits, so nonzero padding does not make a read
    // fail.
    if (field.kind == BitKind::Zero)
    {
        pos += field.bits;
        return true;
    }
    double wire = 0.0;
    if (field.kind == BitKind::SignMagnitude)
    {
        const bool negative = stream.Peek(pos, 1) == 1u;
        const double magnitude = stream.Peek(pos + 1, field.bits - 1);
        // A set sign bit with magnitude 0 yields plain 0, which is how AppendField sends zero;
        // otherwise the text could read "-0".
        wire = negative && magnitude > 0.0 ? -magnitude : magnitude;
    }
    else
    {
        const std::uint32_t raw = stream.Peek(pos, field.bits);
        wire = field.kind == BitKind::Signed ? SignExtend(raw, field.bits) : raw;
    }
    pos += field.bits;
    // With offset -1, as in the one-based counts, wire number 15 reads as 15 - (-1) = 16.
    value = wire / field.scale - field.offset;
    return true;
}

std::string FieldValueText(double value)
{
    // Twelve significant digits show any whole 32-bit number in full (4294967295 has ten) and hide
    // the tiny rounding errors left by scaling.
    return platform::FormatC("%.12g", {value});
}

namespace
{

// A loop is used so the tables can be built at compile time. Doubling and halving are exact in
// binary floating point, so Pow2(-4) is exactly 0.0625.
constexpr double Pow2(int e)
{
    double v = 1.0;
    for (int i = 0; i < (e < 0 ? -e : e); ++i)
        v = e < 0 ? v / 2.0 : v * 2.0;
    return v;
}

// GPS broadcasts these angles in semicircles, while the values here are in radians, so the angular
// scales divide by pi: pi/2 in a field scaled by 2^31/pi is sent as 2^30.
constexpr double kPi = std::numbers::pi;

// Padding; long zero runs are written as fields of at most 32 bits.
constexpr BitField Zero(int bits)
{
    // The name is null, so code that lists fields has to test the kind before making a string of
    // the name.
    return {nullptr, bits, BitKind::Zero};
}

// The order is the wire order and the widths add up to 160 bits, or 20 bytes, with the last three
// bits as filler. Latitude and longitude encode negatives differently: latitude has a separate
// sign bit, longitude is two's complement, so -90 degrees of longitude is sent as -4194304.
constexpr BitField kPositionRequest[] = {
    {"positioningMode", 2, BitKind::Unsigned},
    {"amountOfReporting", 7, BitKind::Unsigned},
    {"reportingInterval", 17, BitKind::Unsigned},
    {"gpsWeek", 10, BitKind::Unsigned},
    {"gpsTow", 23, BitKind::Unsigned},
    {"gpsTimeUncertainty", 16, BitKind::Unsigned},
    {"latitude", 24, BitKind::SignMagnitude, Pow2(23) / 90.0},
    {"longitude", 24, BitKind::Signed, Pow2(23) / 180.0},
    {"altitude", 16, BitKind::Unsigned},
    {"uncertaintyRadius", 18, BitKind::Unsigned},
    Zero(3),
};

// Eight signed bytes, used both as a flat message and as the optional block of the navigation
// model, so a change here alters both. Scales below 1 mean coarse steps: beta0 moves in steps of
// 2048, and 126976 is sent as 62.
constexpr BitField kIonosphere[] = {
    {"alpha0", 8, BitKind::Signed, Pow2(30)}, {"alpha1", 8, BitKind::Signed, Pow2(27)},
    {"alpha2", 8, BitKind::Signed, Pow2(24)}, {"alpha3", 8, BitKind::Signed, Pow2(24)},
    {"beta0", 8, BitKind::Signed, Pow2(-11)}, {"beta1", 8, BitKind::Signed, Pow2(-14)},
    {"beta2", 8, BitKind::Signed, Pow2(-16)}, {"beta3", 8, BitKind::Signed, Pow2(-16)},
};

constexpr BitField kOneByte[] = {{"f_req_param", 8, BitKind::Unsigned}};

// The named fields and their filler take 40 bits, followed by 256 zero bits, for 37 bytes in
// total.
constexpr BitField kRequestWithFlags[] = {
    {"flag_0", 1, BitKind::Unsigned},
    {"flag_1", 1, BitKind::Unsigned},
    {"field_2", 3, BitKind::Unsigned},
    Zero(3),
    {"field_3", 8, BitKind::Unsigned},
    {"field_4", 8, BitKind::Unsigned},
    {"field_5", 16, BitKind::Unsigned},
    Zero(32),
    Zero(32),
    Zero(32),
    Zero(32),
    Zero(32),
    Zero(32),
    Zero(32),
    Zero(32),
};

constexpr BitField kTenWords[] = {
    {"word_0", 16, BitKind::Unsigned}, {"word_1", 16, BitKind::Unsigned}, {"word_2", 16, BitKind::Unsigned},
    {"word_3", 16, BitKind::Unsigned}, {"word_4", 16, BitKind::Unsigned}, {"word_5", 16, BitKind::Unsigned},
    {"word_6", 16, BitKind::Unsigned}, {"word_7", 16, BitKind::Unsigned}, {"word_8", 16, BitKind::Unsigned},
    {"word_9", 16, BitKind::Unsigned},
};

// The widths add up to 112 bits, or 14 bytes, of which only the first 47 carry values. Altitude
// moves in steps of 40 from -400 to 4680. Latitude 90 would need 524288, one more than the field
// holds, and is sent as 524287.
constexpr BitField kApproximateLocation[] = {
    {"latitude", 20, BitKind::Signed, Pow2(20) / 180.0},
    {"longitude", 20, BitKind::Signed, Pow2(20) / 360.0},
    {"altitude", 7, BitKind::Unsigned, 1.0 / 40.0, 400.0},
    Zero(3),
    Zero(4),
    Zero(9),
    Zero(11),
    Zero(4),
    Zero(10),
    Zero(11),
    Zero(11),
    Zero(2),
};

constexpr BitField kTime[] = {
    {"field_0", 32, BitKind::Signed},
    {"field_1", 16, BitKind::Unsigned},
    {"field_2", 9, BitKind::Unsigned},
    {"field_3", 14, BitKind::Unsigned},
    Zero(32),
    Zero(9),
};

// Ephemeris fields shared by both navigation-model layouts.
constexpr BitField kCrs{"crs", 16, BitKind::Signed, Pow2(5)};
constexpr BitField kDeltaN{"deltaN", 16, BitKind::Signed, Pow2(43) / kPi};
constexpr BitField kM0{"m0", 32, BitKind::Signed, Pow2(31) / kPi};
constexpr BitField kCuc{"cuc", 16, BitKind::Signed, Pow2(29)};
// Unsigned 32 bits at a scale of 2^33 cover 0 to just below 0.5; larger values saturate.
constexpr BitField kE{"e", 32, BitKind::Unsigned, Pow2(33)};
constexpr BitField kCus{"cus", 16, BitKind::Signed, Pow2(29)};
constexpr BitField kSqrtA{"sqrtA", 32, BitKind::Unsigned, Pow2(19)};
// Sent in steps of 16, rounded down: 7210 gives 450.625, is sent as 450 and reads back as 7200.
constexpr BitField kToe{"toe", 16, BitKind::Unsigned, Pow2(-4)};
constexpr BitField kCic{"cic", 16, BitKind::Signed, Pow2(29)};
constexpr BitField kOmega0{"omega0", 32, BitKind::Signed, Pow2(31) / kPi};
constexpr BitField kCis{"cis", 16, BitKind::Signed, Pow2(29)};
constexpr BitField kI0{"i0", 32, BitKind::Signed, Pow2(31) / kPi};
constexpr BitField kCrc{"crc", 16, BitKind::Signed, Pow2(5)};
constexpr BitField kOmega{"omega", 32, BitKind::Signed, Pow2(31) / kPi};
constexpr BitField kOmegaDot{"omegaDot", 24, BitKind::Signed, Pow2(43) / kPi};
constexpr BitField kIdot{"idot", 14, BitKind::Signed, Pow2(43) / kPi};
constexpr BitField kToc{"toc", 16, BitKind::Unsigned, Pow2(-4)};
constexpr BitField kAf2{"af2", 8, BitKind::Signed, Pow2(55)};
constexpr BitField kAf1{"af1", 16, BitKind::Signed, Pow2(43)};
constexpr BitField kAf0{"af0", 22, BitKind::Signed, Pow2(31)};

// One satellite takes 568 bits, exactly 71 bytes, with 31 named values. The element vectors in
// Values follow this order with the Zero entries left out, so inserting a named field shifts the
// index of all later ones.
constexpr BitField kPlainElement[] = {
    {"satelliteId", 6, BitKind::Unsigned},
    {"satelliteStatus", 2, BitKind::Unsigned},
    {"codeOnL2", 2, BitKind::Unsigned},
    {"ura", 4, BitKind::Unsigned},
    {"svHealth", 6, BitKind::Unsigned},
    {"iodc", 10, BitKind::Unsigned},
    {"l2pFlag", 1, BitKind::Unsigned},
    Zero(32),
    Zero(32),
    Zero(23),
    {"tgd", 8, BitKind::Signed, Pow2(31)},
    kToc,
    {"value16", 16, BitKind::Unsigned},
    kAf2,
    kAf1,
    kAf0,
    kCrs,
    kDeltaN,
    kM0,
    kCuc,
    kE,
    kCus,
    kSqrtA,
    kToe,
    {"fitFlag", 1, BitKind::Unsigned},
    {"aoda", 5, BitKind::Unsigned, 1.0 / 900.0},
    kCic,
    kOmega0,
    kCis,
    kI0,
    kCrc,
    kOmega,
    kOmegaDot,
    kIdot,
};

// One satellite takes 433 bits and 22 named values, so consecutive elements do not start on byte
// boundaries. The clock fields come last here, unlike in the plain layout. The satellite ID is
// one-based: 1 is sent as 0 and 32 as 31.
constexpr BitField kIonoElement[] = {
    {"satelliteId", 5, BitKind::Unsigned, 1.0, -1.0},
    {"iode", 8, BitKind::Unsigned},
    kCrs,
    kDeltaN,
    kM0,
    kCuc,
    kE,
    kCus,
    kSqrtA,
    kToe,
    kCic,
    kOmega0,
    kCis,
    kI0,
    kCrc,
    kOmega,
    kOmegaDot,
    kIdot,
    kToc,
    kAf2,
    kAf1,
    kAf0,
};

constexpr BitField kPlainCount{"elementCount", 4, BitKind::Unsigned};
// The offset lets four bits express 1 to 16 elements, where the plain count expresses 0 to 15.
constexpr BitField kIonoCount{"elementCount", 4, BitKind::Unsigned, 1.0, -1.0};
constexpr BitField kIonoHeader[] = {
    {"value_0", 5, BitKind::Unsigned, 1.0, -1.0},
    {"value_1", 5, BitKind::Unsigned, 1.0, -1.0},
};
constexpr BitField kIonoFlag{"ionospherePresent", 1, BitKind::Unsigned};

int PadBits(int count)
{
    // The outer modulo handles a count that is already whole: 13 bits need 3 more, but 16 need 0,
    // not 8.
    return (8 - count % 8) % 8;
}

} // namespace

} // namespace agps

// ---- CAgpsLayoutMsg ----

CAgpsLayoutMsg::CAgpsLayoutMsg(std::uint32_t id, std::span<const agps::BitField> layout)
    : CAgpsHostMsg(id, 0), layout_(layout)
{
    int bits = 0;
    for (const agps::BitField& field : layout_)
    {
        bits += field.bits;
        // Pointers into the layout table are kept, not copies, so the table must outlive the
        // message.
        if (field.kind != agps::BitKind::Zero)
            named_.push_back(&field);
    }
    values_.assign(named_.size(), 0.0);
    // The bit total is rounded up to match the padding that EncodePayload adds.
    SetDeclaredLength(static_cast<std::uint32_t>((bits + 7) / 8));
}

void CAgpsLayoutMsg::SetValues(const std::vector<double>& values)
{
    // The number of values stays fixed: missing ones become 0 and surplus ones are ignored.
    // EncodePayload relies on this when it indexes values_ without a check.
    for (std::size_t i = 0; i < values_.size(); ++i)
        values_[i] = i < values.size() ? values[i] : 0.0;
}

void CAgpsLayoutMsg::EncodePayload(CBitStream& stream) const
{
    std::size_t named = 0;
    for (const agps::BitField& field : layout_)
        agps::AppendField(stream, field, field.kind == agps::BitKind::Zero ? 0.0 : values_[named++]);
    // The base class encodes nothing unless the payload is a whole number of bytes.
    stream.Append(0, agps::PadBits(stream.GetCount()));
}

void CAgpsLayoutMsg::DecodePayload(CBitStream& stream)
{
    int pos = 0;
    std::size_t named = 0;
    for (const agps::BitField& field : layout_)
    {
        double value = 0.0;
        // A field beyond the payload reads as all bits set, as in the responses.
        if (!agps::ReadField(stream, pos, field, value))
            value = -1.0;
        // Zero fields are read as well, because that moves pos, but they take no slot in values_.
        // The -1 is stored without scaling, so even an unsigned field can show it.
        if (field.kind != agps::BitKind::Zero)
            values_[named++] = value;
    }
}

int CAgpsLayoutMsg::GetFieldCount() const
{
    return static_cast<int>(named_.size());
}

std::string CAgpsLayoutMsg::GetFieldName(int index) const
{
    if (index < 0 || index >= GetFieldCount())
        return CAgpsHostMsg::GetFieldName(index);
    return named_[static_cast<std::size_t>(index)]->name;
}

std::string CAgpsLayoutMsg::GetFieldValue(int index) const
{
    if (index < 0 || index >= GetFieldCount())
        return CAgpsHostMsg::GetFieldValue(index);
    return agps::FieldValueText(values_[static_cast<std::size_t>(index)]);
}

// ---- The flat layouts ----

PositionRequestMsg::PositionRequestMsg(std::uint32_t id) : CAgpsLayoutMsg(id, agps::kPositionRequest) {}

// Lists the fields in reverse: of the ten names, index 0 gives "uncertaintyRadius" and index 9
// "positioningMode". The wire order and the order SetValues expects remain that of the table.
// Indexes outside the range stay outside after mirroring (10 becomes -1), so they still read
// "N/A".
std::string PositionRequestMsg::GetFieldName(int index) const
{
    return CAgpsLayoutMsg::GetFieldName(GetFieldCount() - 1 - index);
}

// Has to mirror the index exactly as GetFieldName does, or names and values would no longer match.
std::string PositionRequestMsg::GetFieldValue(int index) const
{
    return CAgpsLayoutMsg::GetFieldValue(GetFieldCount() - 1 - index);
}

namespace agps
{

std::span<const BitField> FlatLayoutFields(FlatLayout layout)
{
    switch (layout)
    {
    case FlatLayout::Ionosphere:
        return kIonosphere;
    case FlatLayout::OneByte:
        return kOneByte;
    case FlatLayout::RequestWithFlags:
        return kRequestWithFlags;
    case FlatLayout::TenWords:
        return kTenWords;
    case FlatLayout::ApproximateLocation:
        return kApproximateLocation;
    case FlatLayout::Time:
        return kTime;
    }
    // Reached only by a number that is not a listed enumerator; the empty span describes a layout
    // with no fields.
    return {};
}

} // namespace agps

// ---- NavigationModelMsg ----

namespace
{

std::span<const agps::BitField> ElementLayout(NavigationModelMsg::Layout layout)
{
    if (layout == NavigationModelMsg::Layout::Plain)
        return agps::kPlainElement;
    return agps::kIonoElement;
}

std::span<const agps::BitField> HeaderLayout(NavigationModelMsg::Layout layout)
{
    // The plain layout has no header, so the loops over this empty span do nothing and callers
    // need no special case.
    if (layout == NavigationModelMsg::Layout::Plain)
        return {};
    return agps::kIonoHeader;
}

const agps::BitField& CountField(NavigationModelMsg::Layout layout)
{
    return layout == NavigationModelMsg::Layout::Plain ? agps::kPlainCount : agps::kIonoCount;
}

std::size_t NamedCount(std::span<const agps::BitField> layout)
{
    std::size_t n = 0;
    for (const agps::BitField& field : layout)
        n += field.kind != agps::BitKind::Zero ? 1 : 0;
    return n;
}

// Appends the named values in layout order, zero fields between them.
void AppendAll(CBitStream& stream, std::span<const agps::BitField> layout, const std::vector<double>& values)
{
    std::size_t named = 0;
    for (const agps::BitField& field : layout)
    {
        const bool zero = field.kind == agps::BitKind::Zero;
        // A missing value is sent as 0 instead of being left out, so the fields behind it keep
        // their bit positions.
        agps::AppendField(stream, field, zero || named >= values.size() ? 0.0 : values[named]);
        named += zero ? 0 : 1;
    }
}

// Reads the named values in layout order; false when the stream ran out.
bool ReadAll(const CBitStream& stream, int& pos, std::span<const agps::BitField> layout,
             std::vector<double>& values)
{
    // On failure the vector holds only the fields read so far, so callers use it only after a true
    // result.
    values.clear();
    for (const agps::BitField& field : layout)
    {
        double value = 0.0;
        if (!agps::ReadField(stream, pos, field, value))
            return false;
        if (field.kind != agps::BitKind::Zero)
            values.push_back(value);
    }
    return true;
}

} // namespace

NavigationModelMsg::NavigationModelMsg(std::uint32_t id, Layout layout) : CAgpsHostMsg(id, 0), layout_(layout)
{
    // The header fields with ionosphere are one-based, so 1 is the smallest value the wire can
    // express.
    values_.header.assign(NamedCount(HeaderLayout(layout_)), layout_ == Layout::Plain ? 0.0 : 1.0);
    Flatten();
}

std::size_t NavigationModelMsg::MaxElements() const
{
    return layout_ == Layout::Plain ? 15 : 16;
}

std::size_t NavigationModelMsg::MinElements() const
{
    // With ionosphere, wire count 0 already means one element, so an empty list cannot be
    // expressed.
    return layout_ == Layout::Plain ? 0 : 1;
}

bool NavigationModelMsg::SetValues(const Values& values)
{
    // A rejected call leaves the earlier values and the listed fields untouched.
    if (values.elements.size() > MaxElements() || values.elements.size() < MinElements())
        return false;
    values_ = values;
    // Caller vectors of the wrong length are cut or filled with zeros to the layout's shape,
    // because Flatten indexes them without checking. This has to come before the Flatten call.
    values_.header.resize(NamedCount(HeaderLayout(layout_)), 0.0);
    values_.ionosphere.resize(std::size(agps::kIonosphere), 0.0);
    for (auto& element : values_.elements)
        element.resize(NamedCount(ElementLayout(layout_)), 0.0);
    Flatten();
    return true;
}

std::vector<std::string> NavigationModelMsg::ElementFieldNames() const
{
    std::vector<std::string> names;
    for (const agps::BitField& field : ElementLayout(layout_))
        if (field.kind != agps::BitKind::Zero)
            names.emplace_back(field.name);
    return names;
}

void NavigationModelMsg::EncodePayload(CBitStream& stream) const
{
    agps::AppendField(stream, CountField(layout_), static_cast<double>(values_.elements.size()));
    AppendAll(stream, HeaderLayout(layout_), values_.header);
    if (layout_ == Layout::WithIonosphere)
    {
        // The flag is written ahead of the coefficients because the reader needs it to know
        // whether 64 more bits precede the first element. With one element the payload is 448 bits
        // without them and 512 with them, both whole bytes.
        agps::AppendField(stream, agps::kIonoFlag, values_.ionospherePresent ? 1.0 : 0.0);
        if (values_.ionospherePresent)
            AppendAll(stream, agps::kIonosphere, values_.ionosphere);
    }
    for (const auto& element : values_.elements)
        AppendAll(stream, ElementLayout(layout_), element);
    stream.Append(0, agps::PadBits(stream.GetCount()));
}

void NavigationModelMsg::DecodePayload(CBitStream& stream)
{
    // ReadPayload can return early at several points; keeping it separate ensures the field list
    // is rebuilt after each of them.
    ReadPayload(stream);
    Flatten();
}

void NavigationModelMsg::ReadPayload(const CBitStream& stream)
{
    // What a short payload leaves unread keeps these shapes, so the fields can always be listed.
    values_ = Values{};
    values_.header.assign(NamedCount(HeaderLayout(layout_)), 0.0);
    int pos = 0;
    double count = 0.0;
    std::vector<double> read;
    if (!agps::ReadField(stream, pos, CountField(layout_), count))
        return;
    if (!ReadAll(stream, pos, HeaderLayout(layout_), read))
        return;
    values_.header = read;
    if (layout_ == Layout::WithIonosphere)
    {
        double flag = 0.0;
        if (!agps::ReadField(stream, pos, agps::kIonoFlag, flag))
            return;
        if (flag != 0.0)
        {
            if (!ReadAll(stream, pos, agps::kIonosphere, read))
                return;
            // Set only once all eight coefficients have been read, because Flatten indexes the
            // coefficient vector whenever this is true.
            values_.ionospherePresent = true;
            values_.ionosphere = read;
        }
    }
    std::vector<double> element;
    for (int i = 0; i < static_cast<int>(count); ++i)
    {
        // Only complete elements are kept. If the count says 3 and the payload ends within the
        // third, two remain.
        if (!ReadAll(stream, pos, ElementLayout(layout_), element))
            break;
        values_.elements.push_back(element);
    }
}

// Rebuilds the list that the field getters read. It must run after every change to values_, or the
// getters would show old contents.
void NavigationModelMsg::Flatten()
{
    std::vector<Named>& out = fields_;
    out.clear();
    // This is the number of elements held, which after a short payload can be lower than the count
    // that was sent.
    out.push_back({"elementCount", static_cast<double>(values_.elements.size())});
    std::size_t i = 0;
    for (const agps::BitField& field : HeaderLayout(layout_))
        out.push_back({field.name, values_.header[i++]});
    if (layout_ == Layout::WithIonosphere)
    {
        out.push_back({agps::kIonoFlag.name, values_.ionospherePresent ? 1.0 : 0.0});
        // The coefficients are listed only when present, so with ionosphere the first element
        // starts at index 4 without them and at index 12 with them. Two elements plus coefficients
        // give 12 + 2 * 22 = 56 fields.
        if (values_.ionospherePresent)
            for (std::size_t k = 0; k < std::size(agps::kIonosphere); ++k)
                out.push_back({agps::kIonosphere[k].name, values_.ionosphere[k]});
    }
    // The names come in the same order as the values of an element, so one index k serves both,
    // giving texts such as "element[0].satelliteId".
    const std::vector<std::string> names = ElementFieldNames();
    for (std::size_t e = 0; e < values_.elements.size(); ++e)
        for (std::size_t k = 0; k < names.size(); ++k)
            out.push_back({platform::FormatC("element[%d].%s", {e, names[k]}), values_.elements[e][k]});
}

int NavigationModelMsg::GetFieldCount() const
{
    // Unlike in the fixed layouts, this number changes with the contents, so it must be asked for
    // again after SetValues or a decode.
    return static_cast<int>(fields_.size());
}

std::string NavigationModelMsg::GetFieldName(int index) const
{
    if (index < 0 || index >= GetFieldCount())
        return CAgpsHostMsg::GetFieldName(index);
    return fields_[static_cast<std::size_t>(index)].name;
}

std::string NavigationModelMsg::GetFieldValue(int index) const
{
    if (index < 0 || index >= GetFieldCount())
        return CAgpsHostMsg::GetFieldValue(index);
    return agps::FieldValueText(fields_[static_cast<std::size_t>(index)].value);
}
