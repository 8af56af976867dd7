// A message that answers the navigation getters with records the test sets, as the TBP ephemeris,
// almanac, subframe, fix and UTC messages do.
#pragma once

#include <optional>

#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "tests/messages/StubMsg.h"

// Stands in for decoded navigation messages: a test fills the optional fields it needs, and the
// code under test reads them back through the overridden getters. An empty optional makes its
// getter return false and leave the output untouched, so one object can play a message with any
// mix of records. The record getters share Copy, which hands out a copy, so the test's own record
// stays unchanged.
class NavTestMsg : public StubMsg
{
public:
    std::optional<CFieldRecord> ephemeris;
    std::optional<CFieldRecord> almanac;
    std::optional<CFieldRecord> subframe;
    std::optional<CFieldRecord> utcIono;
    std::optional<std::uint16_t> week;
    std::optional<platform::SystemTime> utc;

    bool GetEphemeris(CFieldRecord* record) const override { return Copy(ephemeris, record); }
    bool GetAlmanac(CFieldRecord* record) const override { return Copy(almanac, record); }
    bool GetSubframe(CFieldRecord* record) const override { return Copy(subframe, record); }
    bool GetUtcIono(CFieldRecord* record) const override { return Copy(utcIono, record); }
    // The time of week is reported as 0 ms, so a test can choose the week but not a moment inside
    // it.
    bool GetWeekTow(std::uint16_t* w, double* towMs) const override
    {
        if (!week)
            return false;
        *w = *week;
        *towMs = 0;
        return true;
    }
    // A missing time shows only in the return value; valid is never written as false.
    bool GetUtcTime(platform::SystemTime* t, bool* valid) const override
    {
        if (!utc)
            return false;
        *t = *utc;
        *valid = true;
        return true;
    }

private:
    static bool Copy(const std::optional<CFieldRecord>& from, CFieldRecord* to)
    {
        if (!from)
            return false;
        *to = *from;
        return true;
    }
};

// An ephemeris record as the getter fills it.
inline CFieldRecord EphemerisFields(std::uint16_t prn, std::uint16_t week, double toe, std::uint16_t iode)
{
    CFieldRecord r;
    r.GetField(FieldId::EphPrn)->SetWord(prn);
    r.GetField(FieldId::EphToeWeek)->SetWord(week);
    r.GetField(FieldId::EphToe)->SetDouble(toe);
    r.GetField(FieldId::EphIode)->SetWord(iode);
    // The clock reference time repeats toe and its week, so toc equals toe in these records.
    r.GetField(FieldId::EphTocWeek)->SetWord(week);
    r.GetField(FieldId::EphToc)->SetDouble(toe);
    r.GetField(FieldId::EphSqrtA)->SetDouble(5153.6);
    return r;
}

inline CFieldRecord AlmanacFields(std::uint16_t prn, std::uint16_t week, std::uint32_t toa)
{
    CFieldRecord r;
    r.GetField(FieldId::AlmPrn)->SetWord(prn);
    r.GetField(FieldId::AlmWna)->SetWord(week);
    r.GetField(FieldId::AlmToa)->SetDword(toa);
    r.GetField(FieldId::AlmEcc)->SetDouble(0.005);
    r.GetField(FieldId::AlmSqrtA)->SetDouble(5153.6);
    return r;
}
