// Filling the almanac and ephemeris records from field records and back.
#include "recording/NavRecords.h"

#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "platform/Numbers.h"

namespace
{

// The double members of the ephemeris with their FieldIds, in record order.
struct EphDouble
{
    int id;
    double EphemerisRecord::*member;
};
constexpr EphDouble kEphDoubles[] = {
    {FieldId::EphToe, &EphemerisRecord::Toe},     {FieldId::EphEcc, &EphemerisRecord::Ecc},
    {FieldId::EphI0, &EphemerisRecord::I0},       {FieldId::EphOmegaDot, &EphemerisRecord::OmegaDot},
    {FieldId::EphSqrtA, &EphemerisRecord::Sqrta}, {FieldId::EphOmega0, &EphemerisRecord::Omega0},
    {FieldId::EphOmega, &EphemerisRecord::Omega}, {FieldId::EphM0, &EphemerisRecord::M0},
    {FieldId::EphAf0, &EphemerisRecord::Af0},     {FieldId::EphAf1, &EphemerisRecord::Af1},
    {FieldId::EphAf2, &EphemerisRecord::Af2},     {FieldId::EphGroupDelay, &EphemerisRecord::GroupDelay},
    {FieldId::EphToc, &EphemerisRecord::Toc},     {FieldId::EphDeltaN, &EphemerisRecord::DeltaN},
    {FieldId::EphCrs, &EphemerisRecord::Crs},     {FieldId::EphCrc, &EphemerisRecord::Crc},
    {FieldId::EphCus, &EphemerisRecord::Cus},     {FieldId::EphCuc, &EphemerisRecord::Cuc},
    {FieldId::EphCis, &EphemerisRecord::Cis},     {FieldId::EphCic, &EphemerisRecord::Cic},
    {FieldId::EphIdot, &EphemerisRecord::Idot},
};
struct EphWord
{
    int id;
    std::uint16_t EphemerisRecord::*member;
};
constexpr EphWord kEphWords[] = {
    {FieldId::EphPrn, &EphemerisRecord::Prn},         {FieldId::EphHealth, &EphemerisRecord::Health},
    {FieldId::EphToeWeek, &EphemerisRecord::ToeWeek}, {FieldId::EphIodc, &EphemerisRecord::IODC},
    {FieldId::EphIode, &EphemerisRecord::IODE},       {FieldId::EphTocWeek, &EphemerisRecord::TocWeek},
    {FieldId::EphFit, &EphemerisRecord::Fit},
};
struct AlmDouble
{
    int id;
    double AlmanacRecord::*member;
};
constexpr AlmDouble kAlmDoubles[] = {
    {FieldId::AlmEcc, &AlmanacRecord::Ecc},
    {FieldId::AlmI0, &AlmanacRecord::I0},
    {FieldId::AlmOmegaDot, &AlmanacRecord::OmegaDot},
    {FieldId::AlmSqrtA, &AlmanacRecord::Sqrta},
    {FieldId::AlmOmega0, &AlmanacRecord::Omega0},
    {FieldId::AlmOmega, &AlmanacRecord::Omega},
    {FieldId::AlmM0, &AlmanacRecord::M0},
    {FieldId::AlmAf0, &AlmanacRecord::Af0},
    {FieldId::AlmAf1, &AlmanacRecord::Af1},
};
struct AlmWord
{
    int id;
    std::uint16_t AlmanacRecord::*member;
};
constexpr AlmWord kAlmWords[] = {
    {FieldId::AlmPrn, &AlmanacRecord::Prn},
    {FieldId::AlmHealth, &AlmanacRecord::Health},
    {FieldId::AlmWna, &AlmanacRecord::WNa},
};

// ---- What a satellite can broadcast (IS-GPS-200) ----

// A real field's allowed values, low <= value <= high. Each limit is the reach of the field's bits and
// scale in the broadcast message (or a physical bound), rounded outwards to a short decimal: a value
// inside it stays inside when a file writes it with its digits and reads it back.
template <typename Record> struct RealRange
{
    const char* name;
    double Record::*member;
    double low;
    double high;
};

template <typename Record>
constexpr RealRange<Record> Symmetric(const char* name, double Record::*member, double limit)
{
    return {name, member, -limit, limit};
}

using Eph = EphemerisRecord;
using Alm = AlmanacRecord;

// The eccentricity's 32 bits reach below 0.5 (the almanac's 16 bits below 0.03).
constexpr double kLargestEcc = 0.5;
// toe and toc: 16 bits of 16 s, within the week.
constexpr double kLargestToe = 604784.0;
// An angle within one turn (2 pi) either way: broadcasts send [-pi, pi), files may write [0, 2 pi).
constexpr double kTurn = 6.3;
// sqrt(A): no orbit's semi-major axis is shorter than the Earth's radius (6378137 m); 32 or 24 bits
// of 2^-19 or 2^-11 reach below 8192 m^1/2.
constexpr double kSmallestSqrtA = 2525.0;
constexpr double kLargestSqrtA = 8192.0;

constexpr RealRange<Eph> kEphemerisRanges[] = {
    {"Toe", &Eph::Toe, 0.0, kLargestToe},
    {"Ecc", &Eph::Ecc, 0.0, kLargestEcc},
    Symmetric("I0", &Eph::I0, kTurn),
    Symmetric("OmegaDot", &Eph::OmegaDot, 3.0e-6), // 24 bits of 2^-43 semicircles/s: 2.996e-6 rad/s
    {"Sqrta", &Eph::Sqrta, kSmallestSqrtA, kLargestSqrtA},
    Symmetric("Omega0", &Eph::Omega0, kTurn),
    Symmetric("Omega", &Eph::Omega, kTurn),
    Symmetric("M0", &Eph::M0, kTurn),
    Symmetric("Af0", &Eph::Af0, 9.8e-4),               // 22 bits of 2^-31 s: 2^-10 = 9.766e-4 s
    Symmetric("Af1", &Eph::Af1, 3.8e-9),               // 16 bits of 2^-43: 3.725e-9 s/s
    Symmetric("Af2", &Eph::Af2, 3.6e-15),              // 8 bits of 2^-55: 3.553e-15 s/s^2
    Symmetric("GroupDelay", &Eph::GroupDelay, 6.0e-8), // 8 bits of 2^-31: 5.960e-8 s
    {"Toc", &Eph::Toc, 0.0, kLargestToe},
    Symmetric("DeltaN", &Eph::DeltaN, 1.2e-8), // 16 bits of 2^-43 semicircles/s: 1.170e-8 rad/s
    Symmetric("Crs", &Eph::Crs, 1024.0),       // 16 bits of 2^-5 m
    Symmetric("Crc", &Eph::Crc, 1024.0),
    Symmetric("Cus", &Eph::Cus, 6.2e-5), // 16 bits of 2^-29 rad: 6.104e-5 rad
    Symmetric("Cuc", &Eph::Cuc, 6.2e-5),
    Symmetric("Cis", &Eph::Cis, 6.2e-5),
    Symmetric("Cic", &Eph::Cic, 6.2e-5),
    Symmetric("Idot", &Eph::Idot, 3.0e-9), // 14 bits of 2^-43 semicircles/s: 2.926e-9 rad/s
};

constexpr RealRange<Alm> kAlmanacRanges[] = {
    {"Ecc", &Alm::Ecc, 0.0, kLargestEcc},
    Symmetric("I0", &Alm::I0, kTurn),
    Symmetric("OmegaDot", &Alm::OmegaDot, 3.8e-7), // 16 bits of 2^-38 semicircles/s: 3.745e-7 rad/s
    {"Sqrta", &Alm::Sqrta, kSmallestSqrtA, kLargestSqrtA},
    Symmetric("Omega0", &Alm::Omega0, kTurn),
    Symmetric("Omega", &Alm::Omega, kTurn),
    Symmetric("M0", &Alm::M0, kTurn),
    Symmetric("Af0", &Alm::Af0, 9.8e-4), // 11 bits of 2^-20 s: 9.766e-4 s
    Symmetric("Af1", &Alm::Af1, 3.8e-9), // 11 bits of 2^-38: 3.725e-9 s/s
};

template <typename Record, std::size_t N>
std::optional<ImpossibleField> FirstOutside(const Record& record, const RealRange<Record> (&ranges)[N])
{
    for (const RealRange<Record>& range : ranges)
    {
        const double value = record.*range.member;
        // NaN fails both comparisons.
        if (!(value >= range.low && value <= range.high))
        {
            return ImpossibleField{range.name, platform::FormatC("%.12g", {value})};
        }
    }
    return std::nullopt;
}

std::optional<ImpossibleField> Above(const char* name, unsigned value, unsigned largest)
{
    if (value <= largest)
    {
        return std::nullopt;
    }
    return ImpossibleField{name, platform::FormatC("%u", {value})};
}

} // namespace

std::optional<ImpossibleField> ImpossibleEphemerisField(const EphemerisRecord& record)
{
    // Subframe 1 carries a 6-bit health, a 10-bit IODC; subframes 2 and 3 an 8-bit IODE. The health
    // word's 4 high bits are the almanac identifier, not health.
    if ((record.Health & 0x0FFFu) > 0x3F)
    {
        return ImpossibleField{"Health", platform::FormatC("%u", {record.Health})};
    }
    if (auto field = Above("IODC", record.IODC, 1023))
    {
        return field;
    }
    if (auto field = Above("IODE", record.IODE, 255))
    {
        return field;
    }
    return FirstOutside(record, kEphemerisRanges);
}

std::optional<ImpossibleField> ImpossibleAlmanacField(const AlmanacRecord& record)
{
    // The almanac's health is 8 bits.
    if (auto field = Above("Health", record.Health, 0xFF))
    {
        return field;
    }
    if (record.Toa < 0 || record.Toa >= 604800)
    {
        return ImpossibleField{"Toa", platform::FormatC("%d", {record.Toa})};
    }
    return FirstOutside(record, kAlmanacRanges);
}

EphemerisFieldRef EphemerisField(EphemerisRecord& record, int index)
{
    EphemerisFieldRef ref;
    const int id = FieldId::EphPrn + index;
    for (const EphWord& w : kEphWords)
    {
        if (w.id == id)
        {
            ref.word = &(record.*w.member);
        }
    }
    for (const EphDouble& d : kEphDoubles)
    {
        if (d.id == id)
        {
            ref.real = &(record.*d.member);
        }
    }
    return ref;
}

EphemerisRecord EphemerisFromFields(CFieldRecord& fields)
{
    EphemerisRecord record;
    for (const EphWord& w : kEphWords)
    {
        record.*w.member = fields.GetField(w.id)->AsWord();
    }
    for (const EphDouble& d : kEphDoubles)
    {
        record.*d.member = fields.GetField(d.id)->AsDouble();
    }
    return record;
}

AlmanacRecord AlmanacFromFields(CFieldRecord& fields)
{
    AlmanacRecord record;
    for (const AlmWord& w : kAlmWords)
    {
        record.*w.member = fields.GetField(w.id)->AsWord();
    }
    record.Toa = fields.GetField(FieldId::AlmToa)->AsLong();
    for (const AlmDouble& d : kAlmDoubles)
    {
        record.*d.member = fields.GetField(d.id)->AsDouble();
    }
    return record;
}

void EphemerisToFields(const EphemerisRecord& record, CFieldRecord* fields)
{
    if (fields == nullptr)
    {
        return;
    }
    for (const EphWord& w : kEphWords)
    {
        fields->GetField(w.id)->SetWord(record.*w.member);
    }
    for (const EphDouble& d : kEphDoubles)
    {
        fields->GetField(d.id)->SetDouble(record.*d.member);
    }
}

void AlmanacToFields(const AlmanacRecord& record, CFieldRecord* fields)
{
    if (fields == nullptr)
    {
        return;
    }
    for (const AlmWord& w : kAlmWords)
    {
        fields->GetField(w.id)->SetWord(record.*w.member);
    }
    fields->GetField(FieldId::AlmToa)->SetDword(static_cast<std::uint32_t>(record.Toa));
    for (const AlmDouble& d : kAlmDoubles)
    {
        fields->GetField(d.id)->SetDouble(record.*d.member);
    }
}
