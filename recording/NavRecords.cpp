// Filling the almanac and ephemeris records from field records and back.
#include "recording/NavRecords.h"

#include "messages/FieldId.h"
#include "messages/FieldValue.h"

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

} // namespace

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
