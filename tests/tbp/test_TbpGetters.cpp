// TBP navigation getters: the positions they read against the description nodes of the same names, known
// values through the getters and sarlo-decode's JSON, short messages, and the rules of each getter.
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgXml.h"
#include "platform/Numbers.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/tbp/TbpTestUtil.h"
#include "tools/decode/DecodeOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{

using tbptest::MsgPtr;
using tbptest::PutF48;

// Degrees per radian, 180 divided by pi. The data words carry angles in radians while the getters
// answer in degrees, so expected angles are built with this factor and compared with
// EXPECT_DOUBLE_EQ, which allows a difference of no more than 4 units in the last place.
constexpr double kDeg = 57.29577951308232;

// Data words of a frame under construction, with writers for each value kind.
struct Words
{
    // The words start at zero, and the size fixed here is the data length of the frame. The
    // writers go through at(), so a position beyond that size throws std::out_of_range instead of
    // quietly making the message longer than the test meant.
    explicit Words(std::size_t n) : w(n, 0) {}
    void U16(std::size_t k, std::uint16_t v) { w.at(k) = v; }
    // Stores a 32-bit value in two data words, low half first: 0x00051000 at word 3 becomes 0x1000
    // in word 3 and 0x0005 in word 4. Word k + 1 must exist too, so the last usable k is the size
    // minus 2.
    void U32(std::size_t k, std::uint32_t v)
    {
        w.at(k) = static_cast<std::uint16_t>(v & 0xFFFF);
        w.at(k + 1) = static_cast<std::uint16_t>(v >> 16);
    }
    // Takes three data words from k on, in the order EncodeFloat48 lays them out. The value is
    // written in the message's own unit, so a caller that wants an angle passes radians.
    void F48(std::size_t k, double v)
    {
        std::uint16_t f[3];
        tbp::EncodeFloat48(f, v);
        for (int i = 0; i < 3; ++i)
            w.at(k + static_cast<std::size_t>(i)) = f[i];
    }
    std::vector<std::uint16_t> w;
};

// A received message of the variant: the generator's frame of these data words through the framer's entry.
MsgPtr<CTbpMsgBase> Received(int variant, std::uint16_t id, const std::vector<std::uint16_t>& words,
                             std::optional<std::uint16_t> dataLength = std::nullopt)
{
    // With dataLength left empty the announced length is not set by the test. The profiler tests
    // set it to 609 beside only 608 words, which makes the frame claim one word more than it was
    // given; the other callers leave it empty.
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = id;
    spec.data = tbpgen::WordsToData(words);
    spec.dataLength = dataLength;
    return tbptest::Received(spec);
}

// ---- The getters as one callable family ----

enum class G
{
    // The key has two meanings. For getters with plain outputs it is an index into the three
    // result slots of Ask, and for getters that fill a record it is the FieldId to read from that
    // record.
    WeekTow,   // key 0 week, 1 time of week
    Ecef,      // key 0..2
    LatLon,    // key 0..1
    Altitude,  // key FieldId
    EcefVel,   // key 0..2
    EnuVel,    // key 0..2
    SpeedHead, // key 0..1
    // Getters with a single plain output have their value placed in slot 0, so they are asked with
    // key 0.
    SatsUsed,
    Dops, // key FieldId
    FixDim,
    Fom,
    RxSeconds,
    Datum,
    UtcIono,   // record getters: key FieldId
    SatInfo,   // array getters: key FieldId, element
    VisList,   // key FieldId, element
    VisPos,    // key 0..2
    Ephemeris, //
    Almanac,
    PrnControl,
    AcqMasks,
    AcqData,
    Sampling,
    Track, // key FieldId, element
    Subframe,
    Timebase,
    Profiler,
    MemData,
};

// Reduces one field of a record to a double so that scalars and array elements can be compared in
// the same way. A negative element asks for the field's own value; 0 or more asks for that element
// of a word or double-word array. The result of GetField is used without a null check, so the key
// must be a field the record knows.
double FromRecord(CFieldRecord& record, int key, int element)
{
    CFieldValue* v = record.GetField(key);
    if (element < 0)
        return v->AsDouble();
    // The type is tested before the cast because GetArray does not carry the element type: reading
    // a word array as 32-bit values would join neighbouring elements and run past the end. The
    // count test keeps the index inside the array.
    if (v->GetType() == FV_DWORD_ARRAY && element < v->GetCount())
        return static_cast<const std::uint32_t*>(v->GetArray())[element];
    if (v->GetType() == FV_WORD_ARRAY && element < v->GetCount())
        return v->GetWordArray()[element];
    // Reached when the field is not one of the two array types or the element lies past its end.
    // NaN compares unequal to every number, so a caller's equality check fails instead of
    // accepting a made-up 0.
    return std::nan("");
}

// The value the getter gives for key (and element); nullopt when the getter does not answer.
std::optional<double> Ask(const CTbpMsgBase& m, G g, int key, int element = -1)
{
    // Result slots for the getters with plain outputs. A getter with fewer than three outputs
    // leaves the rest at 0, so key has to name a slot that the chosen getter fills.
    double a[3] = {0, 0, 0};
    CFieldRecord r;
    CFieldRecordArray list;
    std::uint16_t w = 0;
    std::uint32_t d = 0;
    int i0 = 0;
    int i1 = 0;
    bool ok = false;
    switch (g)
    {
    case G::WeekTow:
        // The week comes back as a 16-bit integer and is copied to slot 0 afterwards, while the
        // time of week is written straight into slot 1. That is why the position table uses key 0
        // for the week and key 1 for the time.
        ok = m.GetWeekTow(&w, &a[1]);
        a[0] = w;
        break;
    case G::Ecef:
        ok = m.GetEcefPosition(&a[0], &a[1], &a[2]);
        break;
    case G::LatLon:
        ok = m.GetLatLon(&a[0], &a[1]);
        break;
    case G::EcefVel:
        ok = m.GetEcefVelocity(&a[0], &a[1], &a[2]);
        break;
    case G::EnuVel:
        // The three outputs come in the order north, east, up: the position table ties slot 0 to
        // the node vn, slot 1 to ve and slot 2 to vu. Code that relies on the order in the
        // method's name would swap the two horizontal components.
        ok = m.GetEnuVelocity(&a[0], &a[1], &a[2]);
        break;
    case G::SpeedHead:
        ok = m.GetSpeedHeading(&a[0], &a[1]);
        break;
    case G::VisPos:
        ok = m.GetVisListPosition(&a[0], &a[1], &a[2]);
        break;
    case G::SatsUsed:
        ok = m.GetSatsUsedCount(&w);
        a[0] = w;
        break;
    case G::FixDim:
        // The getter gives a fix flag and a dimension, and only the dimension is passed on here.
        // The flag is checked together with it in FixModeLatLonDopsAndSeconds.
        ok = m.GetFixMode(&i0, &i1);
        a[0] = i1;
        break;
    case G::Fom:
        ok = m.GetFigureOfMerit(&a[0]);
        break;
    case G::RxSeconds:
        ok = m.GetReceiverSeconds(&d);
        a[0] = d;
        break;
    case G::Datum:
        ok = m.GetDatumId(&w);
        a[0] = w;
        break;
    case G::Sampling:
        // The getter also takes a record array, but only the sampling time is passed on; the
        // channel records are asked for through G::Track.
        ok = m.GetSamplingTime(&d, list);
        a[0] = d;
        break;
    case G::Altitude:
    case G::Dops:
    case G::UtcIono:
    case G::Ephemeris:
    case G::Almanac:
    case G::PrnControl:
    case G::AcqMasks:
    case G::AcqData:
    case G::Subframe:
    case G::Timebase:
    case G::Profiler:
    case G::MemData:
    {
        // Only GetProfilerData needs these name lists. They are dropped here, and
        // ProfilerOfBothVariants checks their contents.
        std::vector<std::string> irqs;
        std::vector<std::string> tasks;
        // The last branch has no test of its own: whatever case label of this group is not named
        // earlier in the chain ends up in GetMemoryData. A new record getter therefore needs both
        // a case label above and a branch here, or it would be asked the wrong question without
        // any error.
        ok = g == G::Altitude     ? m.GetAltitude(&r)
             : g == G::Dops       ? m.GetDops(&r)
             : g == G::UtcIono    ? m.GetUtcIono(&r)
             : g == G::Ephemeris  ? m.GetEphemeris(&r)
             : g == G::Almanac    ? m.GetAlmanac(&r)
             : g == G::PrnControl ? m.GetPrnControl(&r)
             : g == G::AcqMasks   ? m.GetAcqMasks(&r)
             : g == G::AcqData    ? m.GetAcqData(&r)
             : g == G::Subframe   ? m.GetSubframe(&r)
             : g == G::Timebase   ? m.GetTimebase(&r)
             : g == G::Profiler   ? m.GetProfilerData(&r, irqs, tasks)
                                  : m.GetMemoryData(&r);
        // Leaves before the record is read, so a refusal stays distinct from a field that was
        // answered with 0.
        if (!ok)
            return std::nullopt;
        return FromRecord(r, key, element);
    }
    case G::SatInfo:
    case G::VisList:
    case G::Track:
        // These getters fill one record per satellite or channel. Here element picks the record
        // and key the field inside it, unlike the record getters above, where element picks an
        // entry of an array field.
        ok = g == G::SatInfo   ? m.GetSatInfo(list)
             : g == G::VisList ? m.GetVisibilityList(list)
                               : m.GetTrackData(list);
        // The sign is tested before the conversion to size_t, because -1 would turn into a huge
        // index. A call that leaves element at its default of -1 gets nullopt even when the getter
        // answered, so array getters must be asked with an element. An element past the end of the
        // list also counts as no answer.
        if (!ok || element < 0 || static_cast<std::size_t>(element) >= list.size())
            return std::nullopt;
        // The record is already chosen, so -1 tells FromRecord to read the field as a scalar.
        return FromRecord(list[static_cast<std::size_t>(element)], key, -1);
    }
    if (!ok)
        return std::nullopt;
    // No range check is made on key here: it must be 0 to 2, and a FieldId passed by mistake for
    // one of the plain getters would read outside the slots.
    return a[key];
}

// ---- Positions: getter, message, variant, data word, node of the same name ----

enum class K
{
    // The kind decides three things at once: how many words WriteRow fills (one, two or three),
    // which value RowValue makes up, and how Expected converts that value into the unit the getter
    // answers in.
    U16,
    U32,
    F48,
    Deg, // Float48 in radians, answered in degrees
    Sec  // 32-bit milliseconds, answered in whole seconds
};

// One row ties three views of the same value together: the data word it is written to, the getter
// output it must appear in, and the description node that must cover its bytes. Rows are filled by
// position, so the order of these members matters, and a new member belongs at the end with a
// default.
struct Pos
{
    G g;
    std::uint16_t id;
    int variant;
    std::uint16_t word;
    const char* node; // path below "TBP Datapart" as message XML names it
    int key;
    K kind;
    // The default of -1 means a scalar field. A row for a scalar that also sets width has to spell
    // out the -1 first, as the second variant's ephemeris prn row does with its closing -1, 1.
    int element = -1;
    // Zero means the node is as wide as KindWidth says. For a PRN byte the node covers 1 byte, yet
    // the getter still reads the whole word: the second variant's ephemeris prn at word 0 is
    // written as 0x1000 and must come back as 4096.
    std::uint32_t width = 0; // bytes the node covers when it differs from the kind's (a PRN byte)
};

// Data words of the test message for each ID (every getter's need, both variants).
std::size_t WordsFor(std::uint16_t id, int variant)
{
    // Besides the row's own word, a message must be long enough for the getter to answer at all,
    // so these are whole lengths and not the position of the last row. An ID without a case gets 0
    // words, and the first write to such a message throws.
    switch (id)
    {
    case 0x0201:
        return variant == 1 ? 218 : 219;
    case 0x0202:
        return 29;
    case 0x0203:
        return 102;
    case 0x0204:
        return variant == 1 ? 231 : 267;
    case 0x020C:
        return 70;
    case 0x020D:
        return 32;
    case 0x020E:
        return 40;
    case 0x0801:
        // The first variant has 18 words in front and 27 per entry. Two entries give 72 words, so
        // entry 1, which the table reads, takes words 45 to 71 and just fits. The second variant
        // carries no entry rows, only the position, and needs 15 words.
        return variant == 1 ? 18 + 2 * 27 : 15;
    case 0x0211:
        return 11;
    case 0x0212:
        return variant == 1 ? 20 : 21;
    case 0x080C:
        return 15;
    case 0x0214:
        return 13;
    case 0x0702:
        return variant == 1 ? 64 : 63;
    case 0x0706:
        return variant == 1 ? 1076 : 608; // the second variant's 609th word is the footer
    default:
        return 0;
    }
}

// Bytes of one value in the message: one word is 2 bytes, a Float48 with or without the change to
// degrees is 6, and the two 32-bit kinds, U32 and Sec, share the final 4.
std::uint32_t KindWidth(K kind)
{
    return kind == K::U16 ? 2 : kind == K::F48 || kind == K::Deg ? 6 : 4;
}

// The variant numbers as FrameSpec takes them. Positions of the same field often differ between
// the two, as with datumID at word 92 in the first and at word 101 in the second, so the table has
// separate rows for each.
constexpr int kFirst = 1;
constexpr int kSecond = 2;

// clang-format off
const Pos kPositions[] = {
    // Navigation fix, both variants.
    {G::RxSeconds, 0x0203, kFirst, 0, "msec", 0, K::Sec},          {G::RxSeconds, 0x0203, kSecond, 1, "msec", 0, K::Sec},
    {G::WeekTow, 0x0203, kFirst, 2, "week", 0, K::U16},            {G::WeekTow, 0x0203, kSecond, 0, "week", 0, K::U16},
    {G::WeekTow, 0x0203, kFirst, 3, "TOWms", 1, K::U32},           {G::WeekTow, 0x0203, kSecond, 3, "TOWms", 1, K::U32},
    {G::WeekTow, 0x0203, kFirst, 5, "TOWfms", 1, K::F48},          {G::WeekTow, 0x0203, kSecond, 5, "TOWfms", 1, K::F48},
    {G::Ecef, 0x0203, kFirst, 8, "x", 0, K::F48},                  {G::Ecef, 0x0203, kSecond, 8, "x", 0, K::F48},
    {G::Ecef, 0x0203, kFirst, 11, "y", 1, K::F48},                 {G::Ecef, 0x0203, kSecond, 11, "y", 1, K::F48},
    {G::Ecef, 0x0203, kFirst, 14, "z", 2, K::F48},                 {G::Ecef, 0x0203, kSecond, 14, "z", 2, K::F48},
    {G::LatLon, 0x0203, kFirst, 17, "lat", 0, K::Deg},             {G::LatLon, 0x0203, kSecond, 17, "lat", 0, K::Deg},
    {G::LatLon, 0x0203, kFirst, 20, "lon", 1, K::Deg},             {G::LatLon, 0x0203, kSecond, 20, "lon", 1, K::Deg},
    {G::Altitude, 0x0203, kFirst, 23, "alt", FieldId::FixAltitudeEllipsoid, K::F48},
    {G::Altitude, 0x0203, kSecond, 23, "alt", FieldId::FixAltitudeEllipsoid, K::F48},
    {G::EcefVel, 0x0203, kFirst, 26, "vx", 0, K::F48},             {G::EcefVel, 0x0203, kSecond, 26, "vx", 0, K::F48},
    {G::EcefVel, 0x0203, kFirst, 29, "vy", 1, K::F48},             {G::EcefVel, 0x0203, kSecond, 29, "vy", 1, K::F48},
    {G::EcefVel, 0x0203, kFirst, 32, "vz", 2, K::F48},             {G::EcefVel, 0x0203, kSecond, 32, "vz", 2, K::F48},
    {G::EnuVel, 0x0203, kFirst, 35, "vn", 0, K::F48},              {G::EnuVel, 0x0203, kSecond, 35, "vn", 0, K::F48},
    {G::EnuVel, 0x0203, kFirst, 38, "ve", 1, K::F48},              {G::EnuVel, 0x0203, kSecond, 38, "ve", 1, K::F48},
    {G::EnuVel, 0x0203, kFirst, 41, "vu", 2, K::F48},              {G::EnuVel, 0x0203, kSecond, 41, "vu", 2, K::F48},
    {G::SpeedHead, 0x0203, kFirst, 44, "speed", 0, K::F48},        {G::SpeedHead, 0x0203, kSecond, 44, "speed", 0, K::F48},
    {G::SpeedHead, 0x0203, kFirst, 47, "heading", 1, K::F48},      {G::SpeedHead, 0x0203, kSecond, 47, "heading", 1, K::F48},
    {G::Fom, 0x0203, kFirst, 56, "FOM", 0, K::F48},                {G::Fom, 0x0203, kSecond, 56, "FOM", 0, K::F48},
    {G::Dops, 0x0203, kFirst, 59, "pdop", FieldId::Pdop, K::F48},  {G::Dops, 0x0203, kSecond, 59, "pdop", FieldId::Pdop, K::F48},
    {G::Dops, 0x0203, kFirst, 62, "vdop", FieldId::Vdop, K::F48},  {G::Dops, 0x0203, kSecond, 62, "vdop", FieldId::Vdop, K::F48},
    {G::Dops, 0x0203, kFirst, 65, "hdop", FieldId::Hdop, K::F48},  {G::Dops, 0x0203, kSecond, 65, "hdop", FieldId::Hdop, K::F48},
    {G::Dops, 0x0203, kFirst, 68, "tdop", FieldId::Tdop, K::F48},  {G::Dops, 0x0203, kSecond, 68, "tdop", FieldId::Tdop, K::F48},
    {G::Dops, 0x0203, kFirst, 71, "gdop", FieldId::Gdop, K::F48},  {G::Dops, 0x0203, kSecond, 71, "gdop", FieldId::Gdop, K::F48},
    {G::SatsUsed, 0x0203, kFirst, 78, "svCountUsed", 0, K::U16},   {G::SatsUsed, 0x0203, kSecond, 78, "svCountUsed", 0, K::U16},
    {G::Datum, 0x0203, kFirst, 92, "datumID", 0, K::U16},          {G::Datum, 0x0203, kSecond, 101, "datumID", 0, K::U16},
    // UTC and ionosphere.
    {G::UtcIono, 0x020E, kFirst, 0, "Tow", FieldId::UtcTow, K::U32},          {G::UtcIono, 0x020E, kSecond, 1, "Tow", FieldId::UtcTow, K::U32},
    {G::UtcIono, 0x020E, kFirst, 2, "GPSweek", FieldId::UtcGpsWeek, K::U16},  {G::UtcIono, 0x020E, kSecond, 0, "GPSweek", FieldId::UtcGpsWeek, K::U16},
    {G::UtcIono, 0x020E, kFirst, 3, "A0", FieldId::UtcA0, K::F48},            {G::UtcIono, 0x020E, kSecond, 3, "A0", FieldId::UtcA0, K::F48},
    {G::UtcIono, 0x020E, kFirst, 6, "A1", FieldId::UtcA1, K::F48},            {G::UtcIono, 0x020E, kSecond, 6, "A1", FieldId::UtcA1, K::F48},
    {G::UtcIono, 0x020E, kFirst, 9, "DtLS", FieldId::UtcDtLs, K::U16},        {G::UtcIono, 0x020E, kSecond, 35, "DtLS", FieldId::UtcDtLs, K::U16},
    {G::UtcIono, 0x020E, kFirst, 10, "tot", FieldId::UtcTot, K::U32},         {G::UtcIono, 0x020E, kSecond, 33, "tot", FieldId::UtcTot, K::U32},
    {G::UtcIono, 0x020E, kFirst, 12, "WNt", FieldId::UtcWnt, K::U16},         {G::UtcIono, 0x020E, kSecond, 36, "WNt", FieldId::UtcWnt, K::U16},
    {G::UtcIono, 0x020E, kFirst, 13, "WNLSF", FieldId::UtcWnLsf, K::U16},     {G::UtcIono, 0x020E, kSecond, 37, "WNLSF", FieldId::UtcWnLsf, K::U16},
    {G::UtcIono, 0x020E, kFirst, 14, "DN", FieldId::UtcDn, K::U16},           {G::UtcIono, 0x020E, kSecond, 38, "DN", FieldId::UtcDn, K::U16},
    {G::UtcIono, 0x020E, kFirst, 15, "DtLSF", FieldId::UtcDtLsf, K::U16},     {G::UtcIono, 0x020E, kSecond, 39, "DtLSF", FieldId::UtcDtLsf, K::U16},
    {G::UtcIono, 0x020E, kFirst, 16, "Alpha0", FieldId::IonoAlpha0, K::F48},  {G::UtcIono, 0x020E, kSecond, 9, "Alpha0", FieldId::IonoAlpha0, K::F48},
    {G::UtcIono, 0x020E, kFirst, 19, "Alpha1", FieldId::IonoAlpha1, K::F48},  {G::UtcIono, 0x020E, kSecond, 12, "Alpha1", FieldId::IonoAlpha1, K::F48},
    {G::UtcIono, 0x020E, kFirst, 22, "Alpha2", FieldId::IonoAlpha2, K::F48},  {G::UtcIono, 0x020E, kSecond, 15, "Alpha2", FieldId::IonoAlpha2, K::F48},
    {G::UtcIono, 0x020E, kFirst, 25, "Alpha3", FieldId::IonoAlpha3, K::F48},  {G::UtcIono, 0x020E, kSecond, 18, "Alpha3", FieldId::IonoAlpha3, K::F48},
    {G::UtcIono, 0x020E, kFirst, 28, "Beta0", FieldId::IonoBeta0, K::F48},    {G::UtcIono, 0x020E, kSecond, 21, "Beta0", FieldId::IonoBeta0, K::F48},
    {G::UtcIono, 0x020E, kFirst, 31, "Beta1", FieldId::IonoBeta1, K::F48},    {G::UtcIono, 0x020E, kSecond, 24, "Beta1", FieldId::IonoBeta1, K::F48},
    {G::UtcIono, 0x020E, kFirst, 34, "Beta2", FieldId::IonoBeta2, K::F48},    {G::UtcIono, 0x020E, kSecond, 27, "Beta2", FieldId::IonoBeta2, K::F48},
    {G::UtcIono, 0x020E, kFirst, 37, "Beta3", FieldId::IonoBeta3, K::F48},    {G::UtcIono, 0x020E, kSecond, 30, "Beta3", FieldId::IonoBeta3, K::F48},
    // Satellite info: record 1 (first variant from word 3 + 19, second from word 3 + 22).
    {G::SatInfo, 0x0204, kFirst, 22, "satellite_1_\\wPrn", FieldId::SatPrn, K::U16, 1},
    {G::SatInfo, 0x0204, kFirst, 23, "satellite_1_\\fLatitude", FieldId::SatLatitudeDeg, K::Deg, 1},
    {G::SatInfo, 0x0204, kFirst, 26, "satellite_1_\\fLongitude", FieldId::SatLongitudeDeg, K::Deg, 1},
    {G::SatInfo, 0x0204, kFirst, 29, "satellite_1_\\fAzimuth", FieldId::SatAzimuthDeg, K::Deg, 1},
    {G::SatInfo, 0x0204, kFirst, 32, "satellite_1_\\fElevation", FieldId::SatElevationDeg, K::Deg, 1},
    {G::SatInfo, 0x0204, kFirst, 35, "satellite_1_\\fRange", FieldId::SatRangeM, K::F48, 1},
    {G::SatInfo, 0x0204, kFirst, 38, "satellite_1_\\wStrength", FieldId::SatSnrDbHz, K::U16, 1},
    {G::SatInfo, 0x0204, kFirst, 39, "satellite_1_\\wUsage", FieldId::SatUsage, K::U16, 1},
    {G::SatInfo, 0x0204, kFirst, 40, "satellite_1_\\wQuality", FieldId::SatSignalQuality, K::U16, 1},
    {G::SatInfo, 0x0204, kSecond, 25, "satellite_1_\\prn", FieldId::SatPrn, K::U16, 1, 1},
    {G::SatInfo, 0x0204, kSecond, 26, "satellite_1_\\quality", FieldId::SatSignalQuality, K::U16, 1},
    {G::SatInfo, 0x0204, kSecond, 27, "satellite_1_\\lat", FieldId::SatLatitudeDeg, K::Deg, 1},
    {G::SatInfo, 0x0204, kSecond, 30, "satellite_1_\\lon", FieldId::SatLongitudeDeg, K::Deg, 1},
    {G::SatInfo, 0x0204, kSecond, 33, "satellite_1_\\azi", FieldId::SatAzimuthDeg, K::Deg, 1},
    {G::SatInfo, 0x0204, kSecond, 36, "satellite_1_\\ele", FieldId::SatElevationDeg, K::Deg, 1},
    {G::SatInfo, 0x0204, kSecond, 39, "satellite_1_\\r_usr", FieldId::SatRangeM, K::F48, 1},
    {G::SatInfo, 0x0204, kSecond, 45, "satellite_1_\\snr", FieldId::SatSnrDbHz, K::U16, 1},
    {G::SatInfo, 0x0204, kSecond, 46, "satellite_1_\\usage", FieldId::SatUsage, K::U16, 1},
    // Visibility list: entry 1 of the first variant (word 18 + 27), the position of both.
    {G::VisPos, 0x0801, kFirst, 8, "x", 0, K::F48},  {G::VisPos, 0x0801, kSecond, 7, "x", 0, K::U32},
    {G::VisPos, 0x0801, kFirst, 11, "y", 1, K::F48}, {G::VisPos, 0x0801, kSecond, 9, "y", 1, K::U32},
    {G::VisPos, 0x0801, kFirst, 14, "z", 2, K::F48}, {G::VisPos, 0x0801, kSecond, 11, "z", 2, K::U32},
    {G::VisList, 0x0801, kFirst, 45, "sat_list_1_\\prn", FieldId::VisPrn, K::U16, 1},
    {G::VisList, 0x0801, kFirst, 46, "sat_list_1_\\pri", FieldId::VisPriority, K::U16, 1},
    {G::VisList, 0x0801, kFirst, 47, "sat_list_1_\\flags", FieldId::VisFlags, K::U16, 1},
    {G::VisList, 0x0801, kFirst, 48, "sat_list_1_\\doppler", FieldId::VisDoppler, K::F48, 1},
    {G::VisList, 0x0801, kFirst, 51, "sat_list_1_\\doppler_unc", FieldId::VisDopplerUnc, K::U16, 1},
    {G::VisList, 0x0801, kFirst, 52, "sat_list_1_\\doppler_drift", FieldId::VisDopplerDrift, K::F48, 1},
    {G::VisList, 0x0801, kFirst, 55, "sat_list_1_\\code_phase", FieldId::VisCodePhase, K::U32, 1},
    {G::VisList, 0x0801, kFirst, 57, "sat_list_1_\\code_phase_unc", FieldId::VisCodePhaseUnc, K::U32, 1},
    {G::VisList, 0x0801, kFirst, 59, "sat_list_1_\\strength", FieldId::VisStrengthDbm, K::U16, 1},
    {G::VisList, 0x0801, kFirst, 60, "sat_list_1_\\bit_sync", FieldId::VisBitSync, K::U32, 1},
    {G::VisList, 0x0801, kFirst, 62, "sat_list_1_\\timeout", FieldId::VisTimeout, K::U32, 1},
    {G::VisList, 0x0801, kFirst, 64, "sat_list_1_\\ref_time", FieldId::VisRefTime, K::U32, 1},
    {G::VisList, 0x0801, kFirst, 66, "sat_list_1_\\azi", FieldId::VisAzimuthDeg, K::Deg, 1},
    {G::VisList, 0x0801, kFirst, 69, "sat_list_1_\\ele", FieldId::VisElevationDeg, K::Deg, 1},
    // Ephemeris.
    {G::Ephemeris, 0x020C, kFirst, 0, "Prn", FieldId::EphPrn, K::U16},       {G::Ephemeris, 0x020C, kSecond, 0, "prn", FieldId::EphPrn, K::U16, -1, 1},
    {G::Ephemeris, 0x020C, kFirst, 1, "Health", FieldId::EphHealth, K::U16}, {G::Ephemeris, 0x020C, kSecond, 1, "Health", FieldId::EphHealth, K::U16},
    {G::Ephemeris, 0x020C, kFirst, 2, "ToeWeek", FieldId::EphToeWeek, K::U16}, {G::Ephemeris, 0x020C, kSecond, 2, "ToeWeek", FieldId::EphToeWeek, K::U16},
    {G::Ephemeris, 0x020C, kFirst, 3, "Toe", FieldId::EphToe, K::F48},       {G::Ephemeris, 0x020C, kSecond, 3, "Toe", FieldId::EphToe, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 6, "Ecc", FieldId::EphEcc, K::F48},       {G::Ephemeris, 0x020C, kSecond, 6, "Ecc", FieldId::EphEcc, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 9, "I0", FieldId::EphI0, K::F48},         {G::Ephemeris, 0x020C, kSecond, 9, "I0", FieldId::EphI0, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 12, "OmegaDot", FieldId::EphOmegaDot, K::F48}, {G::Ephemeris, 0x020C, kSecond, 12, "OmegaDot", FieldId::EphOmegaDot, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 15, "Sqrta", FieldId::EphSqrtA, K::F48},  {G::Ephemeris, 0x020C, kSecond, 15, "Sqrta", FieldId::EphSqrtA, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 18, "Omega0", FieldId::EphOmega0, K::F48}, {G::Ephemeris, 0x020C, kSecond, 18, "Omega0", FieldId::EphOmega0, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 21, "Omega", FieldId::EphOmega, K::F48},  {G::Ephemeris, 0x020C, kSecond, 21, "Omega", FieldId::EphOmega, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 24, "M0", FieldId::EphM0, K::F48},        {G::Ephemeris, 0x020C, kSecond, 24, "M0", FieldId::EphM0, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 27, "Af0", FieldId::EphAf0, K::F48},      {G::Ephemeris, 0x020C, kSecond, 27, "Af0", FieldId::EphAf0, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 30, "Af1", FieldId::EphAf1, K::F48},      {G::Ephemeris, 0x020C, kSecond, 30, "Af1", FieldId::EphAf1, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 33, "Af2", FieldId::EphAf2, K::F48},      {G::Ephemeris, 0x020C, kSecond, 33, "Af2", FieldId::EphAf2, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 36, "GroupDelay", FieldId::EphGroupDelay, K::F48}, {G::Ephemeris, 0x020C, kSecond, 36, "GroupDelay", FieldId::EphGroupDelay, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 39, "IODC", FieldId::EphIodc, K::U16},    {G::Ephemeris, 0x020C, kSecond, 39, "IODC", FieldId::EphIodc, K::U16},
    {G::Ephemeris, 0x020C, kFirst, 40, "IODE", FieldId::EphIode, K::U16},    {G::Ephemeris, 0x020C, kSecond, 40, "IODE", FieldId::EphIode, K::U16},
    {G::Ephemeris, 0x020C, kFirst, 41, "TocWeek", FieldId::EphTocWeek, K::U16}, {G::Ephemeris, 0x020C, kSecond, 41, "TocWeek", FieldId::EphTocWeek, K::U16},
    {G::Ephemeris, 0x020C, kFirst, 42, "Toc", FieldId::EphToc, K::F48},      {G::Ephemeris, 0x020C, kSecond, 43, "Toc", FieldId::EphToc, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 45, "DeltaN", FieldId::EphDeltaN, K::F48}, {G::Ephemeris, 0x020C, kSecond, 46, "DeltaN", FieldId::EphDeltaN, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 48, "Crs", FieldId::EphCrs, K::F48},      {G::Ephemeris, 0x020C, kSecond, 49, "Crs", FieldId::EphCrs, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 51, "Crc", FieldId::EphCrc, K::F48},      {G::Ephemeris, 0x020C, kSecond, 52, "Crc", FieldId::EphCrc, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 54, "Cus", FieldId::EphCus, K::F48},      {G::Ephemeris, 0x020C, kSecond, 55, "Cus", FieldId::EphCus, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 57, "Cuc", FieldId::EphCuc, K::F48},      {G::Ephemeris, 0x020C, kSecond, 58, "Cuc", FieldId::EphCuc, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 60, "Cis", FieldId::EphCis, K::F48},      {G::Ephemeris, 0x020C, kSecond, 61, "Cis", FieldId::EphCis, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 63, "Cic", FieldId::EphCic, K::F48},      {G::Ephemeris, 0x020C, kSecond, 64, "Cic", FieldId::EphCic, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 66, "Idot", FieldId::EphIdot, K::F48},    {G::Ephemeris, 0x020C, kSecond, 67, "Idot", FieldId::EphIdot, K::F48},
    {G::Ephemeris, 0x020C, kFirst, 69, "Fit", FieldId::EphFit, K::U16},      {G::Ephemeris, 0x020C, kSecond, 42, "Fit", FieldId::EphFit, K::U16},
    // Almanac (the same words in both variants).
    {G::Almanac, 0x020D, kFirst, 0, "Prn", FieldId::AlmPrn, K::U16},         {G::Almanac, 0x020D, kSecond, 0, "prn", FieldId::AlmPrn, K::U16, -1, 1},
    {G::Almanac, 0x020D, kFirst, 1, "Health", FieldId::AlmHealth, K::U16},   {G::Almanac, 0x020D, kSecond, 1, "Health", FieldId::AlmHealth, K::U16},
    {G::Almanac, 0x020D, kFirst, 2, "WNa", FieldId::AlmWna, K::U16},         {G::Almanac, 0x020D, kSecond, 2, "WNa", FieldId::AlmWna, K::U16},
    {G::Almanac, 0x020D, kFirst, 3, "Toa", FieldId::AlmToa, K::U32},         {G::Almanac, 0x020D, kSecond, 3, "Toa", FieldId::AlmToa, K::U32},
    {G::Almanac, 0x020D, kFirst, 5, "Ecc", FieldId::AlmEcc, K::F48},         {G::Almanac, 0x020D, kSecond, 5, "Ecc", FieldId::AlmEcc, K::F48},
    {G::Almanac, 0x020D, kFirst, 8, "I0", FieldId::AlmI0, K::F48},           {G::Almanac, 0x020D, kSecond, 8, "I0", FieldId::AlmI0, K::F48},
    {G::Almanac, 0x020D, kFirst, 11, "OmegaDot", FieldId::AlmOmegaDot, K::F48}, {G::Almanac, 0x020D, kSecond, 11, "OmegaDot", FieldId::AlmOmegaDot, K::F48},
    {G::Almanac, 0x020D, kFirst, 14, "Sqrta", FieldId::AlmSqrtA, K::F48},    {G::Almanac, 0x020D, kSecond, 14, "Sqrta", FieldId::AlmSqrtA, K::F48},
    {G::Almanac, 0x020D, kFirst, 17, "Omega0", FieldId::AlmOmega0, K::F48},  {G::Almanac, 0x020D, kSecond, 17, "Omega0", FieldId::AlmOmega0, K::F48},
    {G::Almanac, 0x020D, kFirst, 20, "Omega", FieldId::AlmOmega, K::F48},    {G::Almanac, 0x020D, kSecond, 20, "Omega", FieldId::AlmOmega, K::F48},
    {G::Almanac, 0x020D, kFirst, 23, "M0", FieldId::AlmM0, K::F48},          {G::Almanac, 0x020D, kSecond, 23, "M0", FieldId::AlmM0, K::F48},
    {G::Almanac, 0x020D, kFirst, 26, "Af0", FieldId::AlmAf0, K::F48},        {G::Almanac, 0x020D, kSecond, 26, "Af0", FieldId::AlmAf0, K::F48},
    {G::Almanac, 0x020D, kFirst, 29, "Af1", FieldId::AlmAf1, K::F48},        {G::Almanac, 0x020D, kSecond, 29, "Af1", FieldId::AlmAf1, K::F48},
    // Track: sampling time and channel 1 (first variant from word 2 + 18, second from word 3 + 18).
    {G::Sampling, 0x0201, kFirst, 0, "dwSamplingTime", 0, K::U32}, {G::Sampling, 0x0201, kSecond, 1, "dwSamplingTime", 0, K::U32},
    {G::Track, 0x0201, kFirst, 20, "channel_1_\\Prn", FieldId::TrkPrn, K::U16, 1},
    {G::Track, 0x0201, kSecond, 21, "channel_1_\\prn", FieldId::TrkPrn, K::U16, 1, 1},
    {G::Track, 0x0201, kFirst, 21, "channel_1_\\Status1", FieldId::TrkStatus1, K::U16, 1},
    {G::Track, 0x0201, kSecond, 22, "channel_1_\\Status1", FieldId::TrkStatus1, K::U16, 1},
    {G::Track, 0x0201, kFirst, 22, "channel_1_\\Status2", FieldId::TrkStatus2, K::U16, 1},
    {G::Track, 0x0201, kFirst, 23, "channel_1_\\mean_cn0", FieldId::TrkMeanCn0, K::U16, 1},
    {G::Track, 0x0201, kFirst, 24, "channel_1_\\min_cn0", FieldId::TrkMinCn0, K::U16, 1},
    {G::Track, 0x0201, kFirst, 25, "channel_1_\\loop_coh_int_ms", FieldId::TrkLoopCohIntMs, K::U16, 1},
    {G::Track, 0x0201, kFirst, 26, "channel_1_\\num_coh_rounds", FieldId::TrkNumCohRounds, K::U16, 1},
    {G::Track, 0x0201, kFirst, 27, "channel_1_\\prn_phase", FieldId::TrkPrnPhase, K::U16, 1},
    {G::Track, 0x0201, kFirst, 28, "channel_1_\\prn_chip", FieldId::TrkPrnChip, K::U16, 1},
    {G::Track, 0x0201, kFirst, 29, "channel_1_\\prn_cycles", FieldId::TrkPrnCycles, K::U16, 1},
    {G::Track, 0x0201, kSecond, 31, "channel_1_\\prn_bits", FieldId::TrkPrnBits, K::U16, 1},
    {G::Track, 0x0201, kFirst, 31, "channel_1_\\tow", FieldId::TrkTowMs, K::U32, 1},
    {G::Track, 0x0201, kSecond, 33, "channel_1_\\tow", FieldId::TrkTowMs, K::U32, 1},
    {G::Track, 0x0201, kFirst, 33, "channel_1_\\carr_freq", FieldId::TrkCarrFreq, K::U32, 1},
    {G::Track, 0x0201, kSecond, 35, "channel_1_\\carr_freq", FieldId::TrkCarrFreq, K::U32, 1},
    {G::Track, 0x0201, kFirst, 35, "channel_1_\\delta_phase", FieldId::TrkDeltaPhase, K::U32, 1},
    {G::Track, 0x0201, kSecond, 37, "channel_1_\\delta_phase", FieldId::TrkDeltaPhase, K::U32, 1},
    {G::Track, 0x0201, kFirst, 37, "channel_1_\\extrap_ms", FieldId::TrkExtrapMs, K::U16, 1},
    {G::Track, 0x0201, kSecond, 32, "channel_1_\\extrap_ms", FieldId::TrkExtrapMs, K::U16, 1},
    // Subframe.
    {G::Subframe, 0x0202, kFirst, 0, "prn", FieldId::SfPrn, K::U16},         {G::Subframe, 0x0202, kSecond, 0, "prn", FieldId::SfPrn, K::U16, -1, 1},
    {G::Subframe, 0x0202, kFirst, 1, "sid", FieldId::SfId, K::U16},          {G::Subframe, 0x0202, kSecond, 1, "sid", FieldId::SfId, K::U16},
    {G::Subframe, 0x0202, kFirst, 2, "tow", FieldId::SfTow, K::U32},         {G::Subframe, 0x0202, kSecond, 3, "tow", FieldId::SfTow, K::U32},
    {G::Subframe, 0x0202, kFirst, 4, "tow_time", FieldId::SfTowTime, K::U32}, {G::Subframe, 0x0202, kSecond, 5, "tow_time", FieldId::SfTowTime, K::U32},
    {G::Subframe, 0x0202, kFirst, 26, "min_cn0", FieldId::SfMinCn0, K::U16}, {G::Subframe, 0x0202, kSecond, 2, "min_cn0", FieldId::SfMinCn0, K::U16},
    {G::Subframe, 0x0202, kFirst, 27, "qw", FieldId::SfQuality, K::U32},     {G::Subframe, 0x0202, kSecond, 27, "qw", FieldId::SfQuality, K::U32},
    {G::Subframe, 0x0202, kFirst, 6, "word_0_", FieldId::SfWords, K::U32, 0}, {G::Subframe, 0x0202, kSecond, 7, "word_0_", FieldId::SfWords, K::U32, 0},
    {G::Subframe, 0x0202, kFirst, 24, "word_9_", FieldId::SfWords, K::U32, 9}, {G::Subframe, 0x0202, kSecond, 25, "word_9_", FieldId::SfWords, K::U32, 9},
    // Acquisition masks and data, PRN control, timebase, memory data and profiler.
    {G::AcqMasks, 0x0212, kFirst, 0, "mask_search\\gps_prn", FieldId::AcqSearchGps, K::U32},
    {G::AcqMasks, 0x0212, kFirst, 4, "mask_found\\gps_prn", FieldId::AcqFoundGps, K::U32},
    {G::AcqMasks, 0x0212, kFirst, 8, "mask_done\\gps_prn", FieldId::AcqFailedGps, K::U32},
    {G::AcqMasks, 0x0212, kFirst, 12, "mask_wait\\gps_prn", FieldId::AcqWaitGps, K::U32},
    {G::AcqMasks, 0x0212, kFirst, 16, "mask_idle\\gps_prn", FieldId::AcqIdleGps, K::U32},
    {G::AcqMasks, 0x0212, kSecond, 1, "mask_search\\gps_prn", FieldId::AcqSearchGps, K::U32},
    {G::AcqMasks, 0x0212, kSecond, 3, "mask_search\\sbas_prn", FieldId::AcqSearchSbas, K::U32},
    {G::AcqMasks, 0x0212, kSecond, 5, "mask_found\\gps_prn", FieldId::AcqFoundGps, K::U32},
    {G::AcqMasks, 0x0212, kSecond, 11, "mask_failed\\sbas_prn", FieldId::AcqFailedSbas, K::U32},
    {G::AcqMasks, 0x0212, kSecond, 13, "mask_wait\\gps_prn", FieldId::AcqWaitGps, K::U32},
    {G::AcqMasks, 0x0212, kSecond, 19, "mask_idle\\sbas_prn", FieldId::AcqIdleSbas, K::U32},
    {G::AcqData, 0x0211, kSecond, 0, "prn", FieldId::AcqPrn, K::U16, -1, 1},
    {G::AcqData, 0x0211, kSecond, 1, "carr_freq", FieldId::AcqCarrFreq, K::U32},
    {G::AcqData, 0x0211, kSecond, 3, "carr_freq_unc", FieldId::AcqCarrFreqUnc, K::U32},
    {G::AcqData, 0x0211, kSecond, 5, "code_phase", FieldId::AcqCodePhase, K::U32},
    {G::AcqData, 0x0211, kSecond, 7, "ref_time", FieldId::AcqRefTime, K::U32},
    {G::AcqData, 0x0211, kSecond, 9, "cn0", FieldId::AcqCn0, K::U16},
    {G::AcqData, 0x0211, kSecond, 10, "reliability", FieldId::AcqReliability, K::U16},
    {G::PrnControl, 0x080C, kSecond, 0, "Prn_number", FieldId::PrnCtlPrn, K::U16, -1, 1},
    {G::PrnControl, 0x080C, kSecond, 1, "doppler", FieldId::PrnCtlDoppler, K::U16},
    {G::PrnControl, 0x080C, kSecond, 2, "doppler_unc", FieldId::PrnCtlDopplerUnc, K::U16},
    {G::PrnControl, 0x080C, kSecond, 3, "doppler_drift", FieldId::PrnCtlDopplerDrift, K::U16},
    {G::PrnControl, 0x080C, kSecond, 4, "codephase", FieldId::PrnCtlCodePhase, K::U16},
    {G::PrnControl, 0x080C, kSecond, 5, "codephase_unc", FieldId::PrnCtlCodePhaseUnc, K::U16},
    {G::PrnControl, 0x080C, kSecond, 6, "strength", FieldId::PrnCtlStrength, K::U16},
    {G::PrnControl, 0x080C, kSecond, 7, "sensitivity", FieldId::PrnCtlSensitivity, K::U16},
    {G::PrnControl, 0x080C, kSecond, 8, "usageFlags", FieldId::PrnCtlUsageFlags, K::U16},
    {G::PrnControl, 0x080C, kSecond, 9, "reftime", FieldId::PrnCtlRefTime, K::U32},
    {G::PrnControl, 0x080C, kSecond, 11, "GPS_DisableMask", FieldId::PrnCtlGpsDisableMask, K::U32},
    {G::PrnControl, 0x080C, kSecond, 13, "SBAS_DisableMask", FieldId::PrnCtlSbasDisableMask, K::U32},
    {G::Timebase, 0x0214, kSecond, 0, "tc_last", FieldId::TbTcLast, K::U16},
    {G::Timebase, 0x0214, kSecond, 1, "te_last", FieldId::TbTeLast, K::U32},
    {G::Timebase, 0x0214, kSecond, 3, "timebase", FieldId::TbTimebaseMs, K::U16},
    {G::Timebase, 0x0214, kSecond, 4, "cyc_in_epoch", FieldId::TbCycInEpoch, K::U16},
    {G::Timebase, 0x0214, kSecond, 5, "flags", FieldId::TbFlags, K::U16},
    {G::Timebase, 0x0214, kSecond, 6, "fractions", FieldId::TbFractions, K::U16},
    {G::Timebase, 0x0214, kSecond, 7, "seconds", FieldId::TbSeconds, K::U32},
    {G::Timebase, 0x0214, kSecond, 9, "start_mode", FieldId::TbStartMode, K::U16},
    {G::Timebase, 0x0214, kSecond, 10, "sleep_mode", FieldId::TbSleepMode, K::U16},
    {G::Timebase, 0x0214, kSecond, 11, "win_mode", FieldId::TbWinMode, K::U16},
    {G::MemData, 0x0702, kFirst, 0, "memory_selection", FieldId::MemSelection, K::U16},
    {G::MemData, 0x0702, kSecond, 0, "memory_selection", FieldId::MemSelection, K::U16},
    {G::MemData, 0x0702, kFirst, 2, "start_address_LSB", FieldId::MemAddress, K::U16},
    {G::MemData, 0x0702, kSecond, 2, "start_address_LSB", FieldId::MemAddress, K::U16},
    {G::MemData, 0x0702, kFirst, 3, "data_0_", FieldId::MemData, K::U16, 0},
    {G::MemData, 0x0702, kSecond, 62, "data_59_", FieldId::MemData, K::U16, 59},
    {G::Profiler, 0x0706, kFirst, 0, "data_validity", FieldId::ProfDataValidity, K::U16},
    {G::Profiler, 0x0706, kFirst, 1, "cpu_idle", FieldId::ProfCpuIdle, K::U32},
    {G::Profiler, 0x0706, kFirst, 3, "cpu_kernel", FieldId::ProfCpuKernel, K::U32},
    {G::Profiler, 0x0706, kFirst, 5, "cpu_total", FieldId::ProfCpuTotal, K::U32},
    {G::Profiler, 0x0706, kFirst, 265, "irqTimes\\irq_time_1_1_", FieldId::ProfInterruptTimes, K::U32, 1},
    {G::Profiler, 0x0706, kFirst, 329, "irqCounts\\irq_count_1_1_", FieldId::ProfInterruptCalls, K::U32, 1},
    {G::Profiler, 0x0706, kFirst, 391, "tasks", FieldId::ProfTasks, K::U16},
    {G::Profiler, 0x0706, kFirst, 829, "taskTimes\\task_time_1_1_", FieldId::ProfTaskTimes, K::U32, 1},
    {G::Profiler, 0x0706, kFirst, 887, "TaskCounts\\task_count_1_1_", FieldId::ProfTaskCalls, K::U32, 1},
    {G::Profiler, 0x0706, kFirst, 945, "TaskStackSizes\\task_stack_size_1_1_", FieldId::ProfTaskStackSizes, K::U32, 1},
    {G::Profiler, 0x0706, kFirst, 1003, "TaskStackPeaks\\task_stack_peak_1_1_", FieldId::ProfTaskStackPeaks, K::U32, 1},
    {G::Profiler, 0x0706, kFirst, 1059, "peak_interrupt_disable", FieldId::ProfPeakInterruptDisable, K::U32},
    {G::Profiler, 0x0706, kSecond, 0, "peak_interrupt_disable", FieldId::ProfPeakInterruptDisable, K::U16},
    {G::Profiler, 0x0706, kSecond, 1, "cpu_idle", FieldId::ProfCpuIdle, K::U32},
    {G::Profiler, 0x0706, kSecond, 328, "tasks", FieldId::ProfTasks, K::U16},
    {G::Profiler, 0x0706, kSecond, 23, "Irq_1\\time", FieldId::ProfInterruptTimes, K::U32, 1},
    {G::Profiler, 0x0706, kSecond, 25, "Irq_1\\count", FieldId::ProfInterruptCalls, K::U32, 1},
    {G::Profiler, 0x0706, kSecond, 351, "Task_1\\time", FieldId::ProfTaskTimes, K::U32, 1},
    {G::Profiler, 0x0706, kSecond, 353, "Task_1\\count", FieldId::ProfTaskCalls, K::U32, 1},
    {G::Profiler, 0x0706, kSecond, 355, "Task_1\\stack_size", FieldId::ProfTaskStackSizes, K::U16, 1},
    {G::Profiler, 0x0706, kSecond, 356, "Task_1\\stack_peak", FieldId::ProfTaskStackPeaks, K::U16, 1},
};
// clang-format on

// The distinct value written at a row's word (exact in every kind; x.5 survives the DOP rounding).
double RowValue(const Pos& p)
{
    // The value depends on the word number, so a getter that reads a neighbouring word of the same
    // kind gets either zero or part of the value, not the expected number. Writing and checking
    // both start from this one function, which keeps the two in step.
    switch (p.kind)
    {
    case K::U16:
        return 0x1000 + p.word;
    case K::U32:
    case K::Sec:
        // The base 0x51000 has a low half of 0x1000 and a high half of 5, so reading the halves in
        // the wrong order or dropping one gives another number. At word 3 the value is 331776 + 21
        // = 331797.
        return 0x00051000 + 7.0 * p.word;
    case K::F48:
        // Adding one half needs a single fraction bit, so the value passes through the 48-bit
        // format without loss. For pdop at word 59 it is 59.5, which rounding to one decimal
        // leaves alone.
        return p.word + 0.5;
    case K::Deg:
        // Radians that are a place's latitude and longitude (below 0.5 rad), each of its own word.
        return (p.word + 0.5) / 128.0;
    }
    return 0;
}

// Writes the raw value as the message carries it: radians for Deg and milliseconds for Sec. The
// change of unit is left to the getter under test and is repeated independently in Expected.
void WriteRow(Words& w, const Pos& p)
{
    const double v = RowValue(p);
    if (p.kind == K::U16)
        w.U16(p.word, static_cast<std::uint16_t>(v));
    else if (p.kind == K::U32 || p.kind == K::Sec)
        w.U32(p.word, static_cast<std::uint32_t>(v));
    else
        w.F48(p.word, v);
}

// The number the getter should give for what WriteRow stored. Both msec rows expect 331: word 0
// holds 331776 ms and word 1 holds 331783 ms, and the fraction is dropped. Latitude at word 17
// holds 17.5 / 128 = 0.13671875 rad and is expected as about 7.833 degrees.
double Expected(const Pos& p)
{
    const double v = RowValue(p);
    if (p.kind == K::Deg)
        return v * kDeg;
    if (p.kind == K::Sec)
        return std::floor(v / 1000.0);
    return v;
}

// Words the messages of a row need beside the row's own value: a fix mode (lat/lon answer only with a
// fix) and the visibility list's count.
void Prepare(Words& w, const Pos& p)
{
    // Word 85 is the mode indicator, and 3 means a fix in three dimensions. No row of the table
    // writes this word, so the row's value and the mode do not overwrite each other.
    if (p.id == 0x0203)
        w.U16(85, 3);
    // Word 17 is the announced number of entries. Two covers entries 0 and 1, and the table's rows
    // read entry 1 so that the 27-word step from one entry to the next is checked as well as the
    // offsets within it.
    if (p.id == 0x0801 && p.variant == 1)
        w.U16(17, 2);
}

// Takes each row through two separate readers of the same frame: the getter must return the value
// written at the row's word, and the description node must cover the bytes of that word. A layout
// change made in only one of the two readers fails here.
TEST(TbpGetters, PositionsMatchTheSameNamedDescriptionNodes)
{
    for (const Pos& p : kPositions)
    {
        SCOPED_TRACE(testing::Message() << "variant " << p.variant << " id 0x" << std::hex << p.id << std::dec
                                        << " word " << p.word << " " << p.node);
        // A fresh zero-filled message for each row keeps the values apart. That matters where a
        // getter combines words: the time of week is asked once with only TOWms set and once with
        // only TOWfms set, and each part must come through unchanged because the other is 0.
        Words w(WordsFor(p.id, p.variant));
        Prepare(w, p);
        WriteRow(w, p);
        // The second variant's profiler structure needs the one frame whose footer is its last data word.
        const bool edge = p.id == 0x0706 && p.variant == kSecond;
        auto msg = Received(p.variant, p.id, w.w, edge ? std::optional<std::uint16_t>(609) : std::nullopt);

        const std::optional<double> got = Ask(*msg, p.g, p.key, p.element);
        // An assertion and not an expectation, since the next line dereferences the optional. It
        // also ends the whole loop, so rows after the first one without an answer are not run; the
        // trace above names the row that stopped it.
        ASSERT_TRUE(got.has_value());
        EXPECT_DOUBLE_EQ(*got, Expected(p));

        // The node found below is a plain pointer into this description, so the description is
        // kept in a local that outlives its last use.
        const tbptest::DescPtr desc = tbptest::Describe(*msg);
        CMsgField* node = nullptr;
        // The path starts at the data part, and a backslash separates the levels, so
        // satellite_1_\wPrn names a node inside the record node satellite_1_. The doubled
        // backslashes in the table are C++ escapes.
        ASSERT_TRUE(FindMsgFieldByPath(desc.get(), std::string("\\TBP_Datapart\\") + p.node, -1, &node));
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        ASSERT_TRUE(node->GetByteRange(offset, length));
        // Byte ranges of the description count from the start of the frame, so the header is added
        // in front of two bytes per data word. Word 8, the x coordinate, starts 16 bytes behind
        // the header.
        EXPECT_EQ(offset, tbp::kHeaderBytes + 2u * p.word);
        EXPECT_EQ(length, p.width != 0 ? p.width : KindWidth(p.kind));
    }
}

// Every getter answers only its own message kind and only when the data part holds every word it reads.
TEST(TbpGetters, ShorterMessagesAndOtherKindsAnswerNothing)
{
    // One row is a getter and the shortest data part it accepts. Each row is used three times: at
    // that length, one word shorter, and at that length under another message ID.
    struct Threshold
    {
        G g;
        std::uint16_t id;
        int variant;
        std::size_t words; // the least data words that answer
        int key;
        int element;
    };
    // The limit follows from the last word a getter insists on, counted from 0. The first
    // variant's position needs 93 words although x, y and z end at word 16, because the fix is
    // accepted only up to datumID at word 92. The first variant's masks need 18: the last GPS mask
    // is at word 16 and takes two words. Its profiler needs 1061, which ends with the 32-bit value
    // at word 1059; the task text behind it is not required.
    const Threshold cases[] = {
        // The second variant's payloads are exactly as long as their layouts: navigation fix 204 bytes
        // (datumID at byte 202), UTC and ionosphere 80 bytes (DtLSF at 78), ephemeris 140 bytes (Idot at
        // 134), almanac 64 bytes (Af1 at 58). A frame of exactly that size answers.
        {G::Ecef, 0x0203, 1, 93, 0, -1},
        {G::Ecef, 0x0203, 2, 102, 0, -1},
        {G::Datum, 0x0203, 1, 93, 0, -1},
        {G::Datum, 0x0203, 2, 102, 0, -1},
        {G::WeekTow, 0x0203, 2, 102, 0, -1},
        {G::UtcIono, 0x020E, 1, 40, FieldId::UtcTow, -1},
        {G::UtcIono, 0x020E, 2, 40, FieldId::UtcTow, -1},
        {G::Ephemeris, 0x020C, 1, 70, FieldId::EphPrn, -1},
        {G::Ephemeris, 0x020C, 2, 70, FieldId::EphPrn, -1},
        {G::Almanac, 0x020D, 1, 32, FieldId::AlmPrn, -1},
        {G::Almanac, 0x020D, 2, 32, FieldId::AlmPrn, -1},
        {G::VisPos, 0x0801, 1, 17, 0, -1},
        {G::VisPos, 0x0801, 2, 15, 0, -1},
        {G::SatInfo, 0x0204, 1, 231, FieldId::SatPrn, 0},
        {G::Track, 0x0201, 1, 218, FieldId::TrkPrn, 0},
        {G::Sampling, 0x0201, 1, 2, 0, -1},
        {G::Sampling, 0x0201, 2, 3, 0, -1},
        {G::Subframe, 0x0202, 1, 29, FieldId::SfPrn, -1},
        {G::Subframe, 0x0202, 2, 29, FieldId::SfPrn, -1},
        {G::Timebase, 0x0214, 2, 13, FieldId::TbTcLast, -1},
        {G::PrnControl, 0x080C, 2, 15, FieldId::PrnCtlPrn, -1},
        {G::AcqMasks, 0x0212, 1, 18, FieldId::AcqSearchGps, -1},
        {G::AcqMasks, 0x0212, 2, 21, FieldId::AcqSearchGps, -1},
        {G::AcqData, 0x0211, 2, 11, FieldId::AcqPrn, -1},
        {G::MemData, 0x0702, 1, 64, FieldId::MemSelection, -1},
        {G::MemData, 0x0702, 2, 63, FieldId::MemSelection, -1},
        {G::Profiler, 0x0706, 1, 1061, FieldId::ProfCpuIdle, -1},
    };
    for (const Threshold& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "variant " << c.variant << " id 0x" << std::hex << c.id << std::dec);
        // The check is on the optional itself, so an answer of 0 counts as an answer. The words
        // are all zero, which is why latitude with longitude and the DOPs have no row here:
        // without a fix mode, or with DOPs of 0, those getters refuse at whatever length.
        EXPECT_TRUE(
            Ask(*Received(c.variant, c.id, std::vector<std::uint16_t>(c.words, 0)), c.g, c.key, c.element));
        // One word fewer must give nothing. Together with the check above this pins the limit
        // exactly; a getter that tested for one word too few would read past the data part.
        EXPECT_FALSE(Ask(*Received(c.variant, c.id, std::vector<std::uint16_t>(c.words - 1, 0)), c.g, c.key,
                         c.element));
        // The same words under another message ID: no answer.
        EXPECT_FALSE(
            Ask(*Received(c.variant, 0x0601, std::vector<std::uint16_t>(c.words, 0)), c.g, c.key, c.element));
    }
    // Variant-only getters: the first variant never answers PRN control, acquisition data or timebase.
    EXPECT_FALSE(Ask(*Received(1, 0x0211, std::vector<std::uint16_t>(20, 0)), G::AcqData, FieldId::AcqPrn));
    // Twenty words are more than the 13 that the second variant's timebase needs, so the refusal
    // here comes from the variant and not from the length. The same holds for the calls before and
    // after, where the second variant needs 11 and 15.
    EXPECT_FALSE(
        Ask(*Received(1, 0x0214, std::vector<std::uint16_t>(20, 0)), G::Timebase, FieldId::TbTcLast));
    EXPECT_FALSE(
        Ask(*Received(1, 0x080C, std::vector<std::uint16_t>(20, 0)), G::PrnControl, FieldId::PrnCtlPrn));
}

TEST(TbpGetters, OutputsStayUntouchedWithoutAnAnswer)
{
    // The message has 200 data words, more than the navigation fix needs, so what the position
    // getters refuse is the message ID. Callers may therefore keep earlier values in their
    // variables when a message of another kind arrives.
    auto other = Received(2, 0x0601, std::vector<std::uint16_t>(200, 0));
    double x = 7;
    double y = 7;
    double z = 7;
    EXPECT_FALSE(other->GetEcefPosition(&x, &y, &z));
    EXPECT_FALSE(other->GetLatLon(&x, &y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
    // Five is neither the 32 entries of a satellite list nor the 12 of a channel list, so a getter
    // that resized the array before it checked the message kind would show up in the final size.
    CFieldRecordArray list(5);
    EXPECT_FALSE(other->GetSatInfo(list));
    EXPECT_FALSE(other->UpdateSatInView(list));
    EXPECT_FALSE(other->GetTrackData(list));
    EXPECT_EQ(list.size(), 5u);
}

// The smallest fix the tests build on: full length for the variant, zeros throughout, and mode
// indicator 3. Without the mode, GetLatLon would refuse whatever position a test writes. Altitude,
// undulation and DOPs start at 0, and a test sets the ones it needs.
Words Fix(int variant)
{
    Words w(WordsFor(0x0203, variant));
    w.U16(85, 3);
    return w;
}

TEST(TbpGetters, UtcTimeOfTheFix)
{
    struct Case
    {
        // The parts as the message packs them, before any conversion. The year is a 7-bit number:
        // 80 and 99 are expected as 1980 and 1999, while 5, 24 and 100 are expected as 2005, 2024
        // and 2100. The last part is milliseconds within the minute, not within the second.
        unsigned year, month, day, hour, minute, ms;
        bool valid;
        platform::SystemTime expected;
    };
    // A time that cannot exist is still split into its parts and stored, and only the flag and the
    // return value say it is not valid: month 13 comes back as 13, and February 30 as day 30. The
    // value between month and day is expected to be 0 in each case.
    const Case cases[] = {
        {99, 12, 31, 23, 59, 59999, true, {1999, 12, 0, 31, 23, 59, 59, 999}},
        {5, 1, 2, 3, 4, 5006, true, {2005, 1, 0, 2, 3, 4, 5, 6}},
        {80, 6, 15, 0, 0, 0, true, {1980, 6, 0, 15, 0, 0, 0, 0}},
        {100, 2, 28, 0, 0, 0, true, {2100, 2, 0, 28, 0, 0, 0, 0}},
        {5, 13, 1, 0, 0, 0, false, {2005, 13, 0, 1, 0, 0, 0, 0}},
        {24, 2, 30, 0, 0, 0, false, {2024, 2, 0, 30, 0, 0, 0, 0}},
        {24, 2, 29, 24, 0, 0, false, {2024, 2, 0, 29, 24, 0, 0, 0}},
        {24, 2, 29, 0, 0, 60000, false, {2024, 2, 0, 29, 0, 0, 60, 0}},
    };
    for (int variant : {1, 2})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "variant " << variant << " year " << c.year << " month " << c.month);
            Words w = Fix(variant);
            // Seven bits of year, four of month and five of day share the word. For 99, 12, 31
            // this is 50688 + 384 + 31 = 51103, or 0xC79F. Month 13 still fits in its four bits,
            // which lets the invalid case travel through the message unchanged.
            w.U16(86, static_cast<std::uint16_t>((c.year << 9) | (c.month << 5) | c.day));
            // The minute takes the low six bits and the hour the bits above: 23:59 is 1472 + 59 =
            // 1531. Hour 24 fits as well, so it is the getter that has to refuse it.
            w.U16(87, static_cast<std::uint16_t>((c.hour << 6) | c.minute));
            // A 16-bit word reaches 65535, beyond the 59999 of a full minute. So 59999 splits into
            // 59 s and 999 ms, while 60000 gives second 60 and is not a valid time.
            w.U16(88, static_cast<std::uint16_t>(c.ms));
            auto msg = Received(variant, 0x0203, w.w);
            platform::SystemTime utc{};
            // Starts as the opposite of the expected flag, so a getter that forgets to write it
            // fails in both directions.
            bool valid = !c.valid;
            EXPECT_EQ(msg->GetUtcTime(&utc, &valid), c.valid);
            EXPECT_EQ(valid, c.valid);
            EXPECT_EQ(utc, c.expected);
        }
    }
    // Another message: the second variant clears the time, the first leaves it; the flag is cleared.
    for (int variant : {1, 2})
    {
        platform::SystemTime utc{2000, 1, 1, 1, 1, 1, 1, 1};
        const platform::SystemTime before = utc;
        bool valid = true;
        EXPECT_FALSE(Received(variant, 0x0601, {})->GetUtcTime(&utc, &valid));
        EXPECT_FALSE(valid);
        // The two variants differ on purpose in this check: the comparison must be true for the
        // first and false for the second. Code that handles both must look at the flag and not at
        // the time left in the structure.
        EXPECT_EQ(utc == before, variant == 1);
    }
}

TEST(TbpGetters, FixModeLatLonDopsAndSeconds)
{
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        // Fix flag and dimension per mode_indicator.
        const int modes[][3] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {7, 1, 0}};
        for (const auto& m : modes)
        {
            Words w = Fix(variant);
            w.U16(85, static_cast<std::uint16_t>(m[0]));
            // Only the latitude is set, so the longitude is 0 whether or not there is a fix.
            w.F48(17, 0.5);
            int fix = -1;
            int dim = -1;
            auto msg = Received(variant, 0x0203, w.w);
            // The mode itself is answered even when it says there is no fix: mode 0 gives true
            // with flag 0 and dimension 0. Mode 7 still counts as a fix, but its dimension is 0.
            EXPECT_TRUE(msg->GetFixMode(&fix, &dim));
            EXPECT_EQ(fix, m[1]);
            EXPECT_EQ(dim, m[2]);
            // The outputs start at 9 because a fix message without a fix sets both to 0 while
            // returning false. That differs from a message of another kind, which leaves them as
            // they were.
            double lat = 9;
            double lon = 9;
            EXPECT_EQ(msg->GetLatLon(&lat, &lon), m[0] != 0);
            EXPECT_DOUBLE_EQ(lat, m[0] != 0 ? 0.5 * kDeg : 0.0);
            EXPECT_EQ(lon, 0.0);
        }
        // DOPs rounded half away from zero at one decimal. A DOP is positive: a negative one, and one
        // that rounds to 0, is none (and the fix's other DOPs are 0 here, so there is no answer).
        const double dops[][2] = {{1.25, 1.3},  {1.24, 1.2}, {12.75, 12.8},
                                  {-1.25, 0.0}, {0.0, 0.0},  {0.04, 0.0}};
        // The value 1.25 is exact in binary, so it is a true tie: rounding half to even would give
        // 1.2, but 1.3 is expected. The value 0.04 is positive when it is sent and becomes 0 in
        // the rounding, so the test for a usable DOP must hold for the rounded value.
        for (const auto& d : dops)
        {
            Words w = Fix(variant);
            w.F48(59, d[0]);
            CFieldRecord r;
            ASSERT_EQ(Received(variant, 0x0203, w.w)->GetDops(&r), d[1] != 0.0) << d[0];
            if (d[1] != 0.0)
            {
                EXPECT_DOUBLE_EQ(r.GetField(FieldId::Pdop)->AsDouble(), d[1]) << d[0];
            }
        }
        // Receiver seconds: msec / 1000, whole seconds.
        Words w = Fix(variant);
        // The millisecond counter sits at word 0 in the first variant and at word 1 in the second,
        // where word 0 is the week. The value 1999 tells cutting off from rounding, which would
        // give 2 seconds.
        w.U32(variant == 1 ? 0 : 1, 1999);
        std::uint32_t seconds = 0;
        EXPECT_TRUE(Received(variant, 0x0203, w.w)->GetReceiverSeconds(&seconds));
        EXPECT_EQ(seconds, 1u);
    }
}

// A second-variant satellite-info message of n records behind the 3 header words.
MsgPtr<CTbpMsgBase> SatInfo(int variant, std::size_t dataWords,
                            const std::vector<std::array<double, 3>>& usageAziEle)
{
    // Serves both variants: the record length and the offsets below follow the variant argument.
    // Each entry of usageAziEle gives usage, azimuth and elevation of one satellite, the angles in
    // radians, and the PRNs count up from 1. dataWords must cover the records given, or the
    // writers throw.
    Words w(dataWords);
    const std::size_t stride = variant == 1 ? 19 : 22;
    for (std::size_t i = 0; i < usageAziEle.size(); ++i)
    {
        // Record 1 starts at word 22 in the first variant and at word 25 in the second. From there
        // usage is 17 or 21 words on, azimuth 7 or 8, and elevation 10 or 11, the same places the
        // position table checks.
        const std::size_t base = 3 + i * stride;
        w.U16(base, static_cast<std::uint16_t>(i + 1));
        w.U16(base + (variant == 1 ? 17 : 21), static_cast<std::uint16_t>(usageAziEle[i][0]));
        w.F48(base + (variant == 1 ? 7 : 8), usageAziEle[i][1]);
        w.F48(base + (variant == 1 ? 10 : 11), usageAziEle[i][2]);
    }
    return Received(variant, 0x0204, w.w);
}

TEST(TbpGetters, SatelliteRecordsAndTheUsageRule)
{
    // Second variant: whole 22-word records behind the 3 header words, at most 12.
    const std::size_t counts[][2] = {{69, 3}, {68, 2}, {47, 2}, {300, 12}, {2, 0}};
    // The counts follow from (words - 3) / 22 with the remainder dropped: 69 gives 3, 68 gives 2
    // because the third record lacks its last word, and 300 gives 13, which is cut to 12. With 2
    // words not even the header is complete, yet the getter answers with a list of empty records.
    for (const auto& c : counts)
    {
        SCOPED_TRACE(c[0]);
        Words w(c[0]);
        // A PRN is written for each record that begins inside the data, even one that is cut off.
        // With 68 words the third record has its PRN 3 at word 47, so the check below shows that
        // the getter leaves an incomplete record out and does not read what is there of it.
        for (std::size_t i = 0; i < 12 && 3 + i * 22 < c[0]; ++i)
            w.U16(3 + i * 22, static_cast<std::uint16_t>(i + 1));
        // The list starts too long and with an old PRN in entry 31. The getter has to bring it to
        // 32 entries and clear what earlier messages left, so that no satellite stays in view from
        // an old message.
        CFieldRecordArray list(40);
        list[31].GetField(FieldId::SatPrn)->SetWord(99);
        ASSERT_TRUE(Received(2, 0x0204, w.w)->GetSatInfo(list));
        ASSERT_EQ(list.size(), 32u);
        for (std::size_t i = 0; i < 32; ++i)
            EXPECT_EQ(list[i].GetField(FieldId::SatPrn)->AsInt(), i < c[1] ? static_cast<int>(i + 1) : 0)
                << i;
        // AsInt gives 0 for the empty field as well as for a stored 0, so the first entry behind
        // the records is also checked for being empty.
        EXPECT_TRUE(list[c[1]].GetField(FieldId::SatPrn)->IsEmpty());
    }

    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        // The first variant needs its full 231 words, which is 3 plus 12 records of 19. The second
        // takes as many whole records as there are, so five are enough for the four that the tests
        // fill.
        const std::size_t words = variant == 1 ? 231 : 3 + 5 * 22;
        // Three used satellites become 5; the record below the horizon loses its angles.
        CFieldRecordArray list;
        // Satellite 2 is at -0.01 rad, just below the horizon. It loses azimuth and elevation
        // together but keeps its PRN, so it stays in the list without a place in the sky.
        // Satellite 4 has usage 2 and must not be changed by the rule for usage 3.
        ASSERT_TRUE(SatInfo(variant, words, {{3, 0.5, 0.2}, {3, 0.6, -0.01}, {3, 0.7, 0.3}, {2, 0.1, 0.1}})
                        ->UpdateSatInView(list));
        ASSERT_EQ(list.size(), 32u);
        EXPECT_EQ(list[0].GetField(FieldId::SatUsage)->AsInt(), 5);
        EXPECT_EQ(list[2].GetField(FieldId::SatUsage)->AsInt(), 5);
        EXPECT_EQ(list[3].GetField(FieldId::SatUsage)->AsInt(), 2);
        EXPECT_DOUBLE_EQ(list[0].GetField(FieldId::SatAzimuthDeg)->AsDouble(), 0.5 * kDeg);
        EXPECT_TRUE(list[1].GetField(FieldId::SatAzimuthDeg)->IsEmpty());
        EXPECT_TRUE(list[1].GetField(FieldId::SatElevationDeg)->IsEmpty());
        EXPECT_FALSE(list[1].GetField(FieldId::SatPrn)->IsEmpty());
        // Four used satellites stay at 3 (through the twin operation).
        CFieldRecordArray four;
        ASSERT_TRUE(SatInfo(variant, words, {{3, 0.5, 0.2}, {3, 0.6, 0.1}, {3, 0.7, 0.3}, {3, 0.1, 0.1}})
                        ->UpdateSatUsage(four));
        // Usage 3 becomes 5 with three such satellites and stays 3 with four, so the change
        // depends on the whole list. It can be made only after the last record has been read.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(four[i].GetField(FieldId::SatUsage)->AsInt(), 3);
    }
}

TEST(TbpGetters, VisibilityListEntries)
{
    // nmbr_of_sats 40 gives 32 entries (the data part holds them all); elements beyond keep their values.
    Words w(18 + 32 * 27);
    // Forty is more than the list's limit of 32 and more than the 32 entries sent here. Entry 31
    // starts at word 18 + 31 * 27 = 855 and fits in the 882 words, so the limit is what ends the
    // reading.
    w.U16(17, 40);
    for (std::size_t i = 0; i < 32; ++i)
        w.U16(18 + i * 27, static_cast<std::uint16_t>(i + 1));
    CFieldRecordArray list;
    ASSERT_TRUE(Received(1, 0x0801, w.w)->GetVisibilityList(list));
    ASSERT_EQ(list.size(), 32u);
    EXPECT_EQ(list[31].GetField(FieldId::VisPrn)->AsInt(), 32);

    // An announced count beyond the data part fills only the entries it holds.
    Words few(18 + 2 * 27);
    few.U16(17, 5);
    few.U16(18, 11);
    few.U16(45, 12);
    CFieldRecordArray kept(32);
    // This marks an entry behind the two that the message holds. It must keep its 77: unlike
    // GetSatInfo, which clears the rest of its list, this getter leaves entries alone when the
    // message has no data for them.
    kept[2].GetField(FieldId::VisPrn)->SetWord(77);
    ASSERT_TRUE(Received(1, 0x0801, few.w)->GetVisibilityList(kept));
    EXPECT_EQ(kept[1].GetField(FieldId::VisPrn)->AsInt(), 12);
    EXPECT_EQ(kept[2].GetField(FieldId::VisPrn)->AsInt(), 77);

    // The second variant empties the list and does not answer.
    CFieldRecordArray second(32);
    // Here a refusal changes the caller's list: it is emptied although the return value is false.
    // A caller that wants to keep earlier entries has to ask with a list of its own.
    EXPECT_FALSE(Received(2, 0x0801, std::vector<std::uint16_t>(15, 0))->GetVisibilityList(second));
    EXPECT_TRUE(second.empty());
}

TEST(TbpGetters, TrackChannelsAndSubframeWords)
{
    // Second variant: whole 18-word channel records behind the 3 header words.
    const std::size_t counts[][2] = {{3 + 12 * 18, 12}, {3 + 2 * 18, 2}, {3 + 2 * 18 - 1, 1}, {2, 0}};
    // Channels are counted like satellites, (words - 3) / 18 without the remainder: 39 words give
    // 2 and 38 give 1. The list has 12 entries in each case, and those without a record read as 0.
    for (const auto& c : counts)
    {
        SCOPED_TRACE(c[0]);
        Words w(c[0]);
        // The PRN values start at 0x0100, above the range of one byte, so a getter that took just
        // the byte covered by the description node would return 0 for channel 0. Starting above 0
        // also tells a filled channel 0 from an empty one.
        for (std::size_t i = 0; i < 12 && 3 + i * 18 < c[0]; ++i)
            w.U16(3 + i * 18, static_cast<std::uint16_t>(0x0100 + i));
        CFieldRecordArray channels;
        ASSERT_TRUE(Received(2, 0x0201, w.w)->GetTrackData(channels));
        ASSERT_EQ(channels.size(), 12u);
        for (std::size_t i = 0; i < 12; ++i)
            EXPECT_EQ(channels[i].GetField(FieldId::TrkPrn)->AsInt(),
                      i < c[1] ? static_cast<int>(0x0100 + i) : 0);
    }
    // A negative first-variant carrier frequency is signed; the second variant's is unsigned.
    Words first(218);
    // Channel 0 starts at word 2 and its carrier frequency is 13 words further on. As a signed
    // 32-bit number 0xFFFFFFFE is -2; read as unsigned it would be 4294967294.
    first.U32(2 + 13, 0xFFFFFFFEu);
    CFieldRecordArray channels;
    ASSERT_TRUE(Received(1, 0x0201, first.w)->GetTrackData(channels));
    EXPECT_EQ(channels[0].GetField(FieldId::TrkCarrFreq)->GetType(), FV_INT);
    EXPECT_EQ(channels[0].GetField(FieldId::TrkCarrFreq)->AsInt(), -2);

    CFieldRecord sf;
    ASSERT_TRUE(Received(2, 0x0202, std::vector<std::uint16_t>(29, 0))->GetSubframe(&sf));
    // The ten words of a subframe are 32 bits each and fill data words 7 to 26 in the second
    // variant. The count is given in a field of its own beside the array, and both must say 10.
    EXPECT_EQ(sf.GetField(FieldId::SfWordCount)->AsInt(), 10);
    EXPECT_EQ(sf.GetField(FieldId::SfWords)->GetCount(), 10);
}

TEST(TbpGetters, AcquisitionMasksOfTheFirstVariantLeaveTheSbasMasksUnset)
{
    CFieldRecord r;
    // All words hold 1, also those between the GPS masks at words 0, 4, 8, 12 and 16. Nothing of
    // these in-between words may turn up as an SBAS mask, so the record must not contain those
    // fields at all; a mask of 0 would claim that no SBAS satellite is meant.
    ASSERT_TRUE(Received(1, 0x0212, std::vector<std::uint16_t>(20, 1))->GetAcqMasks(&r));
    for (int id : {FieldId::AcqSearchSbas, FieldId::AcqFoundSbas, FieldId::AcqFailedSbas,
                   FieldId::AcqWaitSbas, FieldId::AcqIdleSbas})
        EXPECT_FALSE(r.Contains(id)) << id;
    // The mask is made of words 16 and 17, each holding 1, which gives 0x00010001.
    EXPECT_EQ(r.GetField(FieldId::AcqIdleGps)->AsUInt(), 0x00010001u);
}

TEST(TbpGetters, ProfilerOfBothVariants)
{
    // First variant: names, times and the text of the task that disabled interrupts longest.
    Words first(1076);
    const std::string irq = "TIMER";
    for (std::size_t i = 0; i < irq.size(); i += 2)
        first.U16(7 + i / 2, static_cast<std::uint16_t>(irq[i] | (i + 1 < irq.size() ? irq[i + 1] << 8 : 0)));
    // The table of interrupt times begins at byte 526, which is word 263. Entry 1 lies two words
    // further on, at word 265, the same word the position table names. The offsets are written in
    // bytes and halved to get words.
    first.U32(526 / 2 + 2, 1234);
    // The 32-bit peak value is at word 1059, and the name of the task it belongs to follows
    // directly at word 1061, again two characters to a word. The zero word after IDLE ends the
    // name.
    first.U32(2118 / 2, 77);
    first.U16(2122 / 2, 'I' | ('D' << 8));
    first.U16(2124 / 2, 'L' | ('E' << 8));
    CFieldRecord r;
    std::vector<std::string> irqs;
    std::vector<std::string> tasks;
    ASSERT_TRUE(Received(1, 0x0706, first.w)->GetProfilerData(&r, irqs, tasks));
    // The lists have the full size of the variant, 32 interrupts and 29 tasks, although only one
    // interrupt name was sent; the size does not tell how many names are filled in.
    ASSERT_EQ(irqs.size(), 32u);
    ASSERT_EQ(tasks.size(), 29u);
    EXPECT_EQ(irqs[0], "TIMER");
    EXPECT_DOUBLE_EQ(FromRecord(r, FieldId::ProfInterruptTimes, 1), 1234);
    EXPECT_EQ(r.GetField(FieldId::ProfTaskTimesCount)->AsInt(), 29);
    EXPECT_EQ(r.GetField(FieldId::ProfPeakInterruptDisable)->AsUInt(), 77u);
    EXPECT_STREQ(r.GetField(FieldId::ProfPeakInterruptDisableTask)->GetText(), "IDLE");

    // Second variant: 609 words do not fit a well-formed frame; its largest data part answers nothing
    // and empties the record.
    CFieldRecord second;
    // An old value in the record, so that the check after the refused message can tell a record
    // that was emptied from one that was left alone.
    second.GetField(FieldId::ProfCpuIdle)->SetDword(5);
    EXPECT_FALSE(
        Received(2, 0x0706, std::vector<std::uint16_t>(608, 0))->GetProfilerData(&second, irqs, tasks));
    EXPECT_TRUE(second.GetField(FieldId::ProfCpuIdle)->IsEmpty());
    // Only a frame whose last data word is also its footer holds all 609 words.
    Words full(608);
    full.U32(1, 4321);
    // Word 327 is the number of the task that disabled interrupts longest. The second variant
    // sends no name for it, so the getter takes the name from the task list: 1 leads to the second
    // task, T2, counted from 0.
    full.U16(327, 1);
    // Task records start at byte 658 and are 28 bytes long, so task 1 starts at byte 686, word
    // 343, with its name first. Its stack size is 24 bytes further on, at word 355. Twenty such
    // records end at byte 658 + 560 = 1218, which is where the 609 words come from.
    full.U16((658 + 28) / 2, 'T' | ('2' << 8));
    full.U16((658 + 28 + 24) / 2, 300);
    // The frame gets 608 words and announces 609, so the word that follows the data is read as the
    // last one. In the layout this is the final word of task 19, its stack peak; the other values
    // are ordinary data.
    auto edge = Received(2, 0x0706, full.w, std::uint16_t{609});
    ASSERT_TRUE(edge->GetProfilerData(&second, irqs, tasks));
    EXPECT_EQ(second.GetField(FieldId::ProfCpuIdle)->AsUInt(), 4321u);
    ASSERT_EQ(tasks.size(), 20u);
    EXPECT_EQ(tasks[1], "T2");
    EXPECT_STREQ(second.GetField(FieldId::ProfPeakInterruptDisableTask)->GetText(), "T2");
    EXPECT_DOUBLE_EQ(FromRecord(second, FieldId::ProfTaskStackSizes, 1), 300);
}

TEST(TbpGetters, MemoryRequestDataAndAnswer)
{
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        // The two factories return pointers to different classes, and a conditional expression
        // needs one common type. The cast to the base class on one side lets the other convert to
        // it.
        MsgPtr<CTbpMsgBase> msg(variant == 1 ? static_cast<CTbpMsgBase*>(CTbpMsg::Create())
                                             : CTbpTransferMsg::Create());
        ASSERT_TRUE(msg->CreateEmpty("TBPMSG_DEBUG_MEM_READ", nullptr));
        CFieldRecord r;
        r.GetField(FieldId::MemSelection)->SetWord(1);
        r.GetField(FieldId::MemAddress)->SetDword(0x12345);
        r.GetField(FieldId::MemLength)->SetWord(4);
        ASSERT_TRUE(msg->SetMemoryRequest(&r));
        ASSERT_EQ(msg->FrameDataLength(), 5);
        // Selection, then first and last address, each as high word before low word. This is the
        // opposite of the order that the other 32-bit values use. The last address is included in
        // the range: 0x12345 with 4 words ends at 0x12348, not at 0x12349.
        const std::uint16_t expected[] = {1, 0x0001, 0x2345, 0x0001, 0x2348};
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_EQ(msg->DataWord(k), expected[k]) << k;
        EXPECT_TRUE(msg->Validate());
        // Lengths that name no sound range are refused.
        for (std::uint16_t bad : {std::uint16_t{0}, std::uint16_t{62}})
        {
            // A length of 0 would put the last address in front of the first. A length of 62 is
            // one more than the 61 data words that the larger of the two answers can carry.
            r.GetField(FieldId::MemLength)->SetWord(bad);
            EXPECT_FALSE(msg->SetMemoryRequest(&r)) << bad;
        }
        // Two words from the highest address would end at 0x100000000, which wraps to 0 in 32
        // bits. The request has to be refused, since the range it names would end before it
        // begins.
        r.GetField(FieldId::MemAddress)->SetDword(0xFFFFFFFFu);
        r.GetField(FieldId::MemLength)->SetWord(2);
        EXPECT_FALSE(msg->SetMemoryRequest(&r));

        // A write carries exactly the words given; never more than the record holds or the frame takes.
        ASSERT_TRUE(msg->CreateEmpty("TBPMSG_DEBUG_MEM_WRITE", nullptr));
        // Three data words behind selection, address high and address low make the 6 words
        // expected below. A write carries no last address, so the number of words written follows
        // from the length of the message.
        const std::uint16_t data[] = {0xAAAA, 0xBBBB, 0xCCCC};
        r.GetField(FieldId::MemAddress)->SetDword(0x00020010);
        r.GetField(FieldId::MemData)->SetWordArray(data, 3);
        r.GetField(FieldId::MemLength)->SetWord(3);
        ASSERT_TRUE(msg->SetMemoryData(&r));
        EXPECT_EQ(msg->FrameDataLength(), 6);
        EXPECT_EQ(msg->DataWord(1), 0x0002);
        EXPECT_EQ(msg->DataWord(2), 0x0010);
        EXPECT_EQ(msg->DataWord(5), 0xCCCC);
        // The record still holds three words while the length now says 4. The setter must compare
        // the two, or it would send a word from behind the array.
        r.GetField(FieldId::MemLength)->SetWord(4);
        EXPECT_FALSE(msg->SetMemoryData(&r));
        // With the three leading words this makes 64 data words. The first variant takes them,
        // while the second has to refuse because its limit is 60 words of memory data, 63 in all.
        const std::vector<std::uint16_t> many(61, 1);
        r.GetField(FieldId::MemData)->SetWordArray(many.data(), 61);
        r.GetField(FieldId::MemLength)->SetWord(61);
        EXPECT_EQ(msg->SetMemoryData(&r), variant == 1);

        // The answer: selection, address, and the fixed number of data words.
        const std::size_t n = variant == 1 ? 61 : 60;
        // The length must match the variant exactly at 64 or 63 words. The last data word gets a
        // value of its own so that the check below also proves the array is complete up to its
        // end.
        Words answer(3 + n);
        answer.U16(0, 2);
        // The address arrives high word first: 0x0001 and 0x8000 make 0x18000. Joining the halves
        // the other way round would give 0x80000001.
        answer.U16(1, 0x0001);
        answer.U16(2, 0x8000);
        answer.U16(3 + n - 1, 0x5A5A);
        CFieldRecord got;
        ASSERT_TRUE(Received(variant, 0x0702, answer.w)->GetMemoryData(&got));
        EXPECT_EQ(got.GetField(FieldId::MemAddress)->AsUInt(), 0x18000u);
        EXPECT_EQ(got.GetField(FieldId::MemLength)->AsInt(), static_cast<int>(n));
        EXPECT_DOUBLE_EQ(FromRecord(got, FieldId::MemData, static_cast<int>(n - 1)), 0x5A5A);
    }
}

TEST(TbpGetters, ConfigurationMessagesNameTheirPrn)
{
    for (int variant : {1, 2})
    {
        CFieldRecord r;
        // The PRN is the third data word, so a message of two words, as in the last check of the
        // loop, has none to give. One record serves both getters because they store under
        // different fields, EphPrn and AlmPrn.
        ASSERT_TRUE(Received(variant, 0x0307, {0, 0, 17})->GetEphemerisPrn(&r));
        EXPECT_EQ(r.GetField(FieldId::EphPrn)->AsInt(), 17);
        ASSERT_TRUE(Received(variant, 0x0308, {0, 0, 21})->GetAlmanacPrn(&r));
        EXPECT_EQ(r.GetField(FieldId::AlmPrn)->AsInt(), 21);
        EXPECT_FALSE(Received(variant, 0x0308, {0, 0})->GetAlmanacPrn(&r));
    }
}

// Known navigation values come back through sarlo-decode's JSON, in both variants.
TEST(TbpGetters, DecodeOutputShowsTheFix)
{
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        Words w = Fix(variant);
        w.F48(17, 0.5);
        w.F48(20, -0.25);
        // The undulation at word 89 stays 0, so the height above sea level equals the height above
        // the ellipsoid, and both appear as 123.5 in the text expected below.
        w.F48(23, 123.5);
        w.F48(44, 2.5);
        w.F48(47, 90.0);
        w.U16(78, 7);
        w.F48(59, 1.25);
        // The date is a leap day, valid only because 24 is expected as the year 2024. The
        // milliseconds 56789 set two words further on split into 56 s and 789 ms.
        w.U16(86, static_cast<std::uint16_t>((24 << 9) | (2 << 5) | 29));
        w.U16(87, static_cast<std::uint16_t>((12 << 6) | 34));
        w.U16(88, 56789);
        w.F48(8, 4000.5);  // x at data byte 16 in both variants
        w.F48(11, -250.0); // y
        w.F48(14, 0.125);  // z
        std::string json;
        decode::AppendMessageJson(json, *Received(variant, 0x0203, w.w));
        // Each part must occur as one unbroken piece of text, so the order of neighbouring names
        // is checked along with the values. The object with pdop closes right after 1.3: the other
        // DOPs of this fix are 0 and must be left out, not printed as 0. Angles are formatted with
        // ShortestDouble so that the expected digits follow the same rule.
        const std::vector<std::string> parts = {"\"name\":\"TBPMSG_DATA_NAV_FIX\"",
                                                "\"utc\":\"2024-02-29T12:34:56.789Z\"",
                                                "\"lat\":" + platform::ShortestDouble(0.5 * kDeg),
                                                "\"lon\":" + platform::ShortestDouble(-0.25 * kDeg),
                                                std::string("\"alt_hae\":123.5,\"alt_msl\":123.5"),
                                                std::string("\"speed\":2.5,\"heading\":90"),
                                                std::string("\"sats_used\":7"),
                                                std::string("\"fix_mode\":1,\"fix_dim\":3"),
                                                std::string("{\"pdop\":1.3}"),
                                                std::string("\"ecef\":[4000.5,-250,0.125]")};
        for (const std::string& part : parts)
            EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    }
    // Satellites in view through the generic decoder.
    std::string json;
    // One record behind the three header words, 25 words in all. The expected text stops after the
    // azimuth and leaves the rest of the satellite's object open.
    decode::AppendMessageJson(json, *SatInfo(2, 3 + 22, {{3, 0.5, 0.25}}));
    EXPECT_NE(json.find("\"sats\":[{\"prn\":1,\"az\":" + platform::ShortestDouble(0.5 * kDeg)),
              std::string::npos)
        << json;
}

// Both heights of a fix, from either protocol, through the getter and through sarlo-decode's JSON.
// The expected values are worked out by hand from the message's own fields: NMEA sends the height
// above mean sea level and the geoid's separation above the ellipsoid (height above the ellipsoid =
// altitude + separation, none without a separation); TBP sends the height above the ellipsoid and the
// undulation (height above mean sea level = height - undulation).
TEST(TbpGetters, AltitudesOfBothProtocols)
{
    struct Case
    {
        const char* label;
        std::string nmeaBody; // a GGA body, or empty for a TBP fix
        int variant;
        double height;     // TBP: the fix's ellipsoidal height (m)
        double undulation; // TBP (m)
        // Empty when the height above the ellipsoid cannot be known. The test then requires that
        // the field is missing from the record and from the JSON, so that no 0 is taken for a
        // height.
        std::optional<double> hae;
        double msl;
    };
    // The sums behind the expected heights: 1102.7 - 20.5 = 1082.2 and 545.4 + 46.9 = 592.3 for
    // NMEA; 245.06 - 47.5 = 197.56 and 10.25 + 31.75 = 42.0 for TBP. The cases have separations of
    // both signs, so an added value that should be subtracted, or the reverse, is noticed.
    const Case cases[] = {
        {"GGA below the ellipsoid", "GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,1102.7,M,-20.5,M,,",
         0, 0, 0, 1082.2, 1102.7},
        {"GGA above the ellipsoid", "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 0, 0, 0,
         592.3, 545.4},
        {"GGA without separation", "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,", 0, 0, 0,
         std::nullopt, 545.4},
        {"TBP first variant", "", 1, 245.06, 47.5, 245.06, 197.56},
        {"TBP second variant", "", 2, 245.06, 47.5, 245.06, 197.56},
        {"TBP negative undulation", "", 2, 10.25, -31.75, 10.25, 42.0},
    };
    nmeatest::QuietConsole console;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Both owners are declared outside the branches because message is only a plain pointer to
        // whichever of them is filled. Declared inside, the message would be gone before the
        // checks use it.
        nmeatest::NmeaMsgPtr nmea;
        MsgPtr<CTbpMsgBase> tbp;
        const CMsgBase* message = nullptr;
        if (!c.nmeaBody.empty())
        {
            const std::string text = nmeatest::Sentence(c.nmeaBody);
            nmea.reset(CNmeaMsg::Create());
            nmea->SetText(text, CheckNmeaSentence(text));
            message = nmea.get();
        }
        else
        {
            Words w = Fix(c.variant);
            // Word 23 is the height above the ellipsoid and word 89 the undulation. The height
            // above sea level has no word among the values set here and must come out of these
            // two.
            w.F48(23, c.height);
            w.F48(89, c.undulation);
            tbp = Received(c.variant, 0x0203, w.w);
            message = tbp.get();
        }
        CFieldRecord record;
        ASSERT_TRUE(message->GetAltitude(&record));
        // NMEA values are single precision: 1102.7 is held as 1102.699951171875.
        ASSERT_EQ(record.Contains(FieldId::FixAltitudeEllipsoid), c.hae.has_value());
        if (c.hae)
        {
            EXPECT_NEAR(record.GetField(FieldId::FixAltitudeEllipsoid)->AsDouble(), *c.hae, 1e-4);
        }
        // The tolerance has to cover single precision: between 1024 and 2048 neighbouring floats
        // are about 0.00012 apart, so a stored height may be off by up to 0.00006. That is inside
        // 0.0001, while an exact comparison would fail for 1102.7.
        EXPECT_NEAR(record.GetField(FieldId::FixAltitudeMsl)->AsDouble(), c.msl, 1e-4);

        std::string json;
        decode::AppendMessageJson(json, *message);
        SCOPED_TRACE(json);
        // The sea level height is wrapped in an optional so that both pairs have the same type,
        // which a braced list in a range-based for needs. It is set in each case, so its key must
        // be present in the JSON each time.
        for (const auto& [key, expected] :
             {std::pair{"\"alt_hae\":", c.hae}, std::pair{"\"alt_msl\":", std::optional<double>(c.msl)}})
        {
            const std::size_t at = json.find(key);
            // Presence is settled before the number is read. If the key were missing, find would
            // have returned npos and the substring below would start at a position that does not
            // exist.
            ASSERT_EQ(at != std::string::npos, expected.has_value()) << key;
            if (!expected)
                continue;
            // Reads the number that stands directly behind the key and ignores the text after it.
            // The view refers to json, which stays alive to the end of the loop body.
            EXPECT_NEAR(platform::ParseDoublePrefix(std::string_view(json).substr(at + std::strlen(key))),
                        *expected, 1e-4)
                << key;
        }
    }
}

} // namespace

namespace
{

// A fix whose position or height no place can have gives no answer for it (a 48-bit real carries
// infinity or 3e302 as readily as a latitude); the other getters of the fix still answer, and
// sarlo-decode's JSON leaves the value out.
TEST(TbpGetters, PositionsAndHeightsNoPlaceCanHaveGiveNoAnswer)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Radians per degree, so the cases can be written in degrees while the message gets radians.
    const double rad = 1.0 / kDeg;
    struct Case
    {
        const char* label;
        double latRad, lonRad;
        bool latLon;
    };
    // The limits belong to the accepted range: 90 and -180 degrees must answer even after the trip
    // through radians and the 48-bit format. Either angle out of range refuses the pair, so the
    // getter never gives a latitude without its longitude.
    const Case positions[] = {
        {"a place", 48.1 * rad, 11.5 * rad, true},
        {"the poles and the antimeridian", 90 * rad, -180 * rad, true},
        {"latitude 95", 95 * rad, 11.5 * rad, false},
        {"latitude -90.5", -90.5 * rad, 0, false},
        {"longitude 181", 0, 181 * rad, false},
        {"latitude infinite", inf, 0, false},
        {"longitude minus infinity", 0, -inf, false},
        {"latitude 3e302", 3e302, 0, false},
    };
    for (int variant : {1, 2})
    {
        for (const Case& c : positions)
        {
            SCOPED_TRACE(std::string(c.label) + " variant " + std::to_string(variant));
            Words w = Fix(variant);
            PutF48(w.w, 17, c.latRad);
            PutF48(w.w, 20, c.lonRad);
            auto msg = Received(variant, 0x0203, w.w);
            double lat = 0;
            double lon = 0;
            EXPECT_EQ(msg->GetLatLon(&lat, &lon), c.latLon);
            std::string json;
            decode::AppendMessageJson(json, *msg);
            EXPECT_EQ(json.find("\"lat\":") != std::string::npos, c.latLon) << json;
            std::uint16_t week = 0;
            double tow = 0;
            // The week and the time of week are in the same fix and must still be answered: a
            // position that cannot be used does not make the whole message void.
            EXPECT_TRUE(msg->GetWeekTow(&week, &tow));
        }
    }

    // Each of the three coordinates is the one out of range in some case, so a check that covered
    // only x would fail here. The size limit matters too: 5e8 is finite and still has to be
    // refused.
    const struct
    {
        double x, y, z;
        bool answers;
    } ecef[] = {
        {4000000.5, -250.0, 4900000.0, true},
        {inf, 0, 0, false},
        {0, -inf, 0, false},
        {0, 0, 3e302, false},
        {0, 0, 5e8, false}, // beyond the Moon
    };
    for (const auto& e : ecef)
    {
        SCOPED_TRACE(e.z);
        Words w = Fix(2);
        PutF48(w.w, 8, e.x);
        PutF48(w.w, 11, e.y);
        PutF48(w.w, 14, e.z);
        // Three different starting values whose sum is 6. A getter that stored its first
        // coordinate before it checked the third would change the sum, which the check after a
        // refusal would show.
        double x = 1, y = 2, z = 3;
        EXPECT_EQ(Received(2, 0x0203, w.w)->GetEcefPosition(&x, &y, &z), e.answers);
        if (!e.answers)
        {
            EXPECT_EQ(x + y + z, 6.0) << "outputs untouched";
        }
    }

    // Heights: the fix's ellipsoidal height and undulation; each height in the record only when a place
    // can have it (deeper than the Earth's centre or beyond the Moon it cannot).
    const struct
    {
        // The two expected heights show how they depend on each other: a bad undulation costs only
        // the sea level height, but a bad height costs both, since sea level is worked out from
        // it. The deepest geoid case gives 10 + 106 = 116. The undulation of -106 is accepted and
        // -151 is not, so the limit lies between them.
        const char* label;
        double height, undulation;
        std::optional<double> hae, msl;
    } heights[] = {
        {"both", 245.06, 47.5, 245.06, 197.56},
        {"sea level -5e300", 10.0, 5e300, 10.0, std::nullopt},
        {"height infinite", inf, 0.0, std::nullopt, std::nullopt},
        {"height minus infinity", -inf, 0.0, std::nullopt, std::nullopt},
        {"height 3e302", 3e302, 0.0, std::nullopt, std::nullopt},
        {"below the Earth's centre", -6.4e6, 0.0, std::nullopt, std::nullopt},
        {"undulation minus infinity", 100.0, -inf, 100.0, std::nullopt},
        // The geoid lies within about 110 m of the ellipsoid: an undulation of 1e6 m is no geoid's.
        {"undulation 1e6", 10.0, 1e6, 10.0, std::nullopt},
        {"undulation -151", 10.0, -151.0, 10.0, std::nullopt},
        {"deepest geoid", 10.0, -106.0, 10.0, 116.0},
        // No sea level either without a sound height above the ellipsoid.
        {"height infinite, undulation sound", inf, 40.0, std::nullopt, std::nullopt},
    };
    for (const auto& h : heights)
    {
        SCOPED_TRACE(h.label);
        Words w = Fix(1);
        PutF48(w.w, 23, h.height);
        PutF48(w.w, 89, h.undulation);
        auto msg = Received(1, 0x0203, w.w);
        CFieldRecord record;
        // The getter answers when at least one height can be used. After a true result a caller
        // still has to ask the record which of the two it contains.
        EXPECT_EQ(msg->GetAltitude(&record), h.hae || h.msl);
        ASSERT_EQ(record.Contains(FieldId::FixAltitudeEllipsoid), h.hae.has_value());
        ASSERT_EQ(record.Contains(FieldId::FixAltitudeMsl), h.msl.has_value());
        if (h.hae)
        {
            EXPECT_NEAR(record.GetField(FieldId::FixAltitudeEllipsoid)->AsDouble(), *h.hae, 1e-6);
        }
        if (h.msl)
        {
            EXPECT_NEAR(record.GetField(FieldId::FixAltitudeMsl)->AsDouble(), *h.msl, 1e-6);
        }
        std::string json;
        decode::AppendMessageJson(json, *msg);
        EXPECT_EQ(json.find("\"alt_hae\":") != std::string::npos, h.hae.has_value()) << json;
        EXPECT_EQ(json.find("\"alt_msl\":") != std::string::npos, h.msl.has_value()) << json;
    }
}

// Speed, heading, velocity and DOPs answer only with values a receiver and a satellite geometry can
// have: a speed from 0 to 12 km/s (faster than anything in orbit that stays within the Moon's
// distance), a heading from 0 to 360 degrees, a velocity of finite components no faster than that,
// DOPs positive and finite.
TEST(TbpGetters, MotionAndDopsNoReceiverCanHaveGiveNoAnswer)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // The speed decides whether the getter answers. A heading outside 0 to 360 does not take
        // the speed away but is returned as NaN, so a caller must test the heading before using
        // it. Both 0 and 360 are accepted, and 360 comes back as 360, not turned into 0.
        const char* label;
        double speed, heading;
        bool answers;
        bool headingShown;
    } motions[] = {
        {"walking north-east", 1.4, 45.0, true, true},  {"standing, due north", 0.0, 0.0, true, true},
        {"in low orbit", 7800.0, 360.0, true, true},    {"speed 5e300", 5e300, 10.0, false, false},
        {"speed -5", -5.0, 10.0, false, false},         {"speed infinite", inf, 10.0, false, false},
        {"speed 13 km/s", 13000.0, 10.0, false, false}, {"heading 400", 3.0, 400.0, true, false},
        {"heading -1", 3.0, -1.0, true, false},         {"heading minus infinity", 3.0, -inf, true, false},
    };
    for (int variant : {1, 2})
    {
        for (const auto& m : motions)
        {
            SCOPED_TRACE(std::string(m.label) + " variant " + std::to_string(variant));
            Words w = Fix(variant);
            PutF48(w.w, 44, m.speed);
            PutF48(w.w, 47, m.heading);
            auto msg = Received(variant, 0x0203, w.w);
            // Starting at -1, a value that the getter would refuse as a speed, makes an untouched
            // output easy to recognise.
            double speed = -1;
            double heading = -1;
            ASSERT_EQ(msg->GetSpeedHeading(&speed, &heading), m.answers);
            if (!m.answers)
            {
                EXPECT_EQ(speed, -1) << "outputs untouched";
                continue;
            }
            EXPECT_NEAR(speed, m.speed, 1e-6);
            if (m.headingShown)
            {
                EXPECT_NEAR(heading, m.heading, 1e-6);
            }
            else
            {
                // NaN is not equal to itself, so it takes isnan to check for it; a comparison with
                // an expected value could not succeed.
                EXPECT_TRUE(std::isnan(heading)) << heading;
            }
        }
    }

    const struct
    {
        // The limit is on the length of the whole vector. Two components of 9000 m/s are each
        // below 12000, but together they make about 12728 and are refused, while the orbit case
        // comes to about 7072 and is accepted.
        const char* label;
        double north, east, up;
        bool answers;
    } velocities[] = {
        {"a car", 12.5, -3.0, 0.2, true},
        {"in low orbit", 5000.0, -5000.0, 100.0, true},
        {"north 5e300", 5e300, 0, 0, false},
        {"east minus infinity", 0, -inf, 0, false},
        {"up infinite", 0, 0, inf, false},
        {"each below the bound, the whole above it", 9000.0, 9000.0, 0, false},
    };
    for (const auto& v : velocities)
    {
        SCOPED_TRACE(v.label);
        Words w = Fix(2);
        // Words 35, 38 and 41 hold north, east and up in this order, and the outputs below are
        // filled in the same order.
        PutF48(w.w, 35, v.north);
        PutF48(w.w, 38, v.east);
        PutF48(w.w, 41, v.up);
        double n = 1, e = 2, u = 3;
        EXPECT_EQ(Received(2, 0x0203, w.w)->GetEnuVelocity(&n, &e, &u), v.answers);
        if (v.answers)
        {
            // A sum is enough here because the test is about accepting or refusing. Which output
            // belongs to which word is checked one component at a time in the position table.
            EXPECT_NEAR(n + e + u, v.north + v.east + v.up, 1e-6);
        }
        else
        {
            EXPECT_EQ(n + e + u, 6.0) << "outputs untouched";
        }
        // The ECEF velocity is held to the same.
        PutF48(w.w, 26, v.north);
        PutF48(w.w, 29, v.east);
        PutF48(w.w, 32, v.up);
        // The same three numbers are now read as x, y and z. The rule looks at finiteness and
        // length, not at direction, so the expected answer is the same for both frames.
        EXPECT_EQ(Received(2, 0x0203, w.w)->GetEcefVelocity(&n, &e, &u), v.answers);
    }

    // DOPs: pdop, vdop, hdop, tdop, gdop at words 59, 62, 65, 68, 71; each in the record only when it
    // is one, and no answer when none is.
    const struct
    {
        // The five values go into the message, and p, v and h say which of the first three must be
        // found in the record. The values have one decimal at most, so the rounding to one decimal
        // does not change them.
        const char* label;
        double pdop, vdop, hdop, tdop, gdop;
        std::optional<double> p, v, h;
        bool answers;
    } dops[] = {
        {"all sound", 1.9, 1.2, 1.5, 0.8, 2.1, 1.9, 1.2, 1.5, true},
        {"PDOP -3", -3.0, 1.2, 1.5, 0.8, 2.1, std::nullopt, 1.2, 1.5, true},
        {"PDOP infinite", inf, 1.2, 1.5, 0.8, 2.1, std::nullopt, 1.2, 1.5, true},
        {"HDOP 0", 1.9, 1.2, 0.0, 0.8, 2.1, 1.9, 1.2, std::nullopt, true},
        {"VDOP minus infinity", 1.9, -inf, 1.5, 0.8, 2.1, 1.9, std::nullopt, 1.5, true},
        {"none sound", -1.0, inf, 0.0, -0.5, -inf, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& d : dops)
    {
        SCOPED_TRACE(d.label);
        Words w = Fix(1);
        PutF48(w.w, 59, d.pdop);
        PutF48(w.w, 62, d.vdop);
        PutF48(w.w, 65, d.hdop);
        PutF48(w.w, 68, d.tdop);
        PutF48(w.w, 71, d.gdop);
        CFieldRecord record;
        // One usable DOP is enough for an answer, and the unusable ones are left out of the
        // record. In the last case all five are unusable, tdop and gdop included; a single sound
        // one would make the getter answer.
        EXPECT_EQ(Received(1, 0x0203, w.w)->GetDops(&record), d.answers);
        const std::pair<int, std::optional<double>> expected[] = {
            {FieldId::Pdop, d.p}, {FieldId::Vdop, d.v}, {FieldId::Hdop, d.h}};
        for (const auto& [id, value] : expected)
        {
            // Checks in both directions: a sound DOP must be present and an unsound one must be
            // absent. The value is read only when one is expected.
            ASSERT_EQ(record.Contains(id), value.has_value()) << id;
            if (value)
            {
                EXPECT_NEAR(record.GetField(id)->AsDouble(), *value, 1e-9) << id;
            }
        }
    }
}

} // namespace
