// The request and assistance payloads a host sends to the receiver over the host link: position
// request, ionosphere, one byte, navigation model (with and without ionosphere), request with flags,
// ten words, approximate location and time. Each encodes into a whole frame and decodes what it
// encodes; the message ID is the caller's, since the host interface fixes none for them.
#pragma once

#include "protocols/agps/AgpsHostMsg.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace agps
{

// How a field's number is written.
enum class BitKind : std::uint8_t
{
    Unsigned,
    Signed,        // two's complement
    SignMagnitude, // a sign bit (set for a value of 0 or below) and then the magnitude
    Zero           // padding: always zero bits, no name and no value
};

// One field of a payload layout. On the wire: (value + offset) * scale, truncated toward zero and
// held to what the field's bits can carry; read back: wire / scale - offset.
struct BitField
{
    const char* name;
    int bits;
    BitKind kind;
    double scale = 1.0;
    double offset = 0.0;
};

// Appends value as the field, held to the range its bits can carry (a value that is not a number
// writes 0); false when the stream is full.
bool AppendField(CBitStream& stream, const BitField& field, double value);
// Reads the field at bit position pos (oldest bit 0) and moves pos behind it; false, with pos
// unchanged and value 0, when the stream holds too few bits.
bool ReadField(const CBitStream& stream, int& pos, const BitField& field, double& value);
// The text of a field's value: whole numbers without a point, others with up to 12 digits.
std::string FieldValueText(double value);

} // namespace agps

// A payload of a fixed list of fields. The values are the record a caller sets and reads whole,
// one number per named field in layout order (padding has none).
class CAgpsLayoutMsg : public CAgpsHostMsg
{
public:
    CAgpsLayoutMsg(std::uint32_t id, std::span<const agps::BitField> layout);

    // The values of the named fields in layout order; a shorter record leaves the rest 0 and a
    // longer one is cut.
    void SetValues(const std::vector<double>& values);
    const std::vector<double>& GetValues() const { return values_; }

    void EncodePayload(CBitStream& stream) const override;
    void DecodePayload(CBitStream& stream) override;
    int GetFieldCount() const override;
    std::string GetFieldName(int index) const override;
    std::string GetFieldValue(int index) const override;

private:
    std::span<const agps::BitField> layout_;
    std::vector<const agps::BitField*> named_;
    std::vector<double> values_;
};

// positioningMode 2; amountOfReporting 7; reportingInterval 17; gpsWeek 10; gpsTow 23;
// gpsTimeUncertainty 16; latitude: sign 1 and abs(degrees) * 2^23 / 90 in 23; longitude
// degrees * 2^23 / 180 in 24; altitude 16; uncertaintyRadius 18; 3 zero bits (20 bytes).
class PositionRequestMsg final : public CAgpsLayoutMsg
{
public:
    enum Field
    {
        kPositioningMode,
        kAmountOfReporting,
        kReportingInterval,
        kGpsWeek,
        kGpsTow,
        kGpsTimeUncertainty,
        kLatitude,
        kLongitude,
        kAltitude,
        kUncertaintyRadius
    };
    explicit PositionRequestMsg(std::uint32_t id);
    // Names by index from "uncertaintyRadius" (0) back to "positioningMode" (9).
    std::string GetFieldName(int index) const override;
    std::string GetFieldValue(int index) const override;
};

namespace agps
{

// The layouts of fixed fields beside the position request.
enum class FlatLayout
{
    // alpha0..alpha3, beta0..beta3 of the GPS ionospheric model, 8 signed bits each in units of
    // 2^-30, 2^-27, 2^-24, 2^-24, 2^11, 2^14, 2^16, 2^16 (8 bytes).
    Ionosphere,
    // One field "f_req_param" of 8 bits.
    OneByte,
    // flag_0 1; flag_1 1; field_2 3; 3 zero bits; field_3 8; field_4 8; field_5 16; 256 zero bits
    // (37 bytes).
    RequestWithFlags,
    // word_0..word_9, 16 bits each (20 bytes).
    TenWords,
    // latitude degrees * 2^20 / 180 in 20 signed bits; longitude degrees * 2^20 / 360 in 20 signed
    // bits; altitude (metres + 400) / 40 in 7; 65 zero bits (14 bytes).
    ApproximateLocation,
    // field_0 32 signed; field_1 16; field_2 9; field_3 14; 41 zero bits (14 bytes).
    Time
};

std::span<const BitField> FlatLayoutFields(FlatLayout layout);

} // namespace agps

template <agps::FlatLayout L> class CAgpsFlatMsg final : public CAgpsLayoutMsg
{
public:
    explicit CAgpsFlatMsg(std::uint32_t id) : CAgpsLayoutMsg(id, agps::FlatLayoutFields(L)) {}
};

using IonosphereMsg = CAgpsFlatMsg<agps::FlatLayout::Ionosphere>;
using OneByteRequestMsg = CAgpsFlatMsg<agps::FlatLayout::OneByte>;
using RequestWithFlagsMsg = CAgpsFlatMsg<agps::FlatLayout::RequestWithFlags>;
using TenWordsMsg = CAgpsFlatMsg<agps::FlatLayout::TenWords>;
using ApproximateLocationMsg = CAgpsFlatMsg<agps::FlatLayout::ApproximateLocation>;
using TimeAssistanceMsg = CAgpsFlatMsg<agps::FlatLayout::Time>;

// A navigation model: a header, optionally the eight ionosphere fields, and up to 15 or 16
// ephemeris elements, then zero bits up to the next byte. Two layouts:
//   plain:            elementCount 4; per element satelliteId 6, satelliteStatus 2, codeOnL2 2,
//                     ura 4, svHealth 6, iodc 10, l2pFlag 1, 87 zero bits, tgd 8, toc 16,
//                     value16 16, af2 8, af1 16, af0 22, crs 16, deltaN 16, m0 32, cuc 16, e 32,
//                     cus 16, sqrtA 32, toe 16, fitFlag 1, aoda (seconds / 900) 5, cic 16,
//                     omega0 32, cis 16, i0 32, crc 16, omega 32, omegaDot 24, idot 14;
//   with ionosphere:  elementCount - 1 in 4; value_0 - 1 in 5; value_1 - 1 in 5; a flag and, when
//                     set, the eight ionosphere fields (as FlatLayout::Ionosphere); per element
//                     satelliteId - 1 in 5, iode 8, crs, deltaN, m0, cuc, e, cus, sqrtA, toe, cic,
//                     omega0, cis, i0, crc, omega, omegaDot, idot, toc, af2, af1, af0.
// Ephemeris values are in their physical units (seconds, metres, radians, radians per second; the
// angles are written in semicircles). The element count on the wire comes from the elements held;
// decoding reads as many whole elements as the count says and the payload holds.
class NavigationModelMsg final : public CAgpsHostMsg
{
public:
    enum class Layout
    {
        Plain,
        WithIonosphere
    };
    struct Values
    {
        // The layout's header fields after the count (none for Plain; value_0 and value_1).
        std::vector<double> header;
        bool ionospherePresent = false;
        std::vector<double> ionosphere = std::vector<double>(8, 0.0);
        // One record per element, its named fields in layout order.
        std::vector<std::vector<double>> elements;
    };

    NavigationModelMsg(std::uint32_t id, Layout layout);
    // The most and fewest elements the count field can carry (the layout with ionosphere writes the
    // count less 1, so it holds at least one).
    std::size_t MaxElements() const;
    std::size_t MinElements() const;
    // False (nothing kept) for a number of elements the count field cannot carry.
    bool SetValues(const Values& values);
    const Values& GetValues() const { return values_; }
    // The names of one element's fields in layout order.
    std::vector<std::string> ElementFieldNames() const;

    void EncodePayload(CBitStream& stream) const override;
    void DecodePayload(CBitStream& stream) override;
    // Count, header values, the ionosphere flag and fields (when present), then each element's
    // fields named "element[i].name".
    int GetFieldCount() const override;
    std::string GetFieldName(int index) const override;
    std::string GetFieldValue(int index) const override;

private:
    struct Named
    {
        std::string name;
        double value;
    };
    // Lists the fields anew from the values.
    void Flatten();
    void ReadPayload(const CBitStream& stream);

    Layout layout_;
    Values values_;
    std::vector<Named> fields_;
};
