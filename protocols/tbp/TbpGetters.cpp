// TBP navigation getters: which message answers which question, and the data words each one reads.
//
// Every getter first tests the message kind (msg_id), then that the data part (data_length, bounded by the
// frame buffer) holds every word the getter reads; a message of another kind or a shorter one answers
// false and leaves the outputs untouched unless a comment says otherwise. Positions are data bytes
// (data byte 0 is frame byte 10), values in host order; 32-bit values are two words, low word first.
#include "protocols/tbp/TbpMsg.h"

#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/FixRanges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace
{

constexpr double kRadToDeg = 57.29577951308232;

constexpr std::uint16_t kIdTrack = 0x0201;
constexpr std::uint16_t kIdSubframe = 0x0202;
constexpr std::uint16_t kIdNavFix = 0x0203;
constexpr std::uint16_t kIdSatInfo = 0x0204;
constexpr std::uint16_t kIdEphemeris = 0x020C;
constexpr std::uint16_t kIdAlmanac = 0x020D;
constexpr std::uint16_t kIdUtcIono = 0x020E;
constexpr std::uint16_t kIdAcqData = 0x0211;
constexpr std::uint16_t kIdAcqMasks = 0x0212;
constexpr std::uint16_t kIdTimebase = 0x0214;
constexpr std::uint16_t kIdEphemerisConfig = 0x0307;
constexpr std::uint16_t kIdAlmanacConfig = 0x0308;
constexpr std::uint16_t kIdMemData = 0x0702;
constexpr std::uint16_t kIdProfilerData = 0x0706;
constexpr std::uint16_t kIdVisibilityList = 0x0801;
constexpr std::uint16_t kIdPrnControl = 0x080C;

// Data byte of data word k.
constexpr std::uint16_t W(unsigned k)
{
    return static_cast<std::uint16_t>(2u * k);
}

// The data part of a message as far as data_length (bounded by the buffer) reaches. Reads outside it
// give 0 (the getters test Holds before reading, so this is only the last line of defence).
class DataPart
{
public:
    explicit DataPart(const CTbpMsgBase& message)
        : bytes_(message.Frame().subspan(tbp::kHeaderBytes, 2u * message.BoundedDataWords()))
    {
    }

    std::size_t Words() const { return bytes_.size() / 2; }
    bool Holds(std::size_t words) const { return words <= Words(); }

    std::uint16_t U16(std::size_t byte) const
    {
        if (byte + 2 > bytes_.size())
            return 0;
        return static_cast<std::uint16_t>(bytes_[byte] | (bytes_[byte + 1] << 8));
    }
    std::int16_t I16(std::size_t byte) const { return static_cast<std::int16_t>(U16(byte)); }
    std::uint32_t U32(std::size_t byte) const
    {
        return static_cast<std::uint32_t>(U16(byte)) | (static_cast<std::uint32_t>(U16(byte + 2)) << 16);
    }
    std::int32_t I32(std::size_t byte) const { return static_cast<std::int32_t>(U32(byte)); }
    double F48(std::size_t byte) const
    {
        if (byte + 6 > bytes_.size())
            return 0.0;
        return tbp::DecodeFloat48(bytes_.subspan(byte, 6));
    }
    // The bytes from `byte` up to the first zero byte, at most maxLength of them and never past the data.
    std::string Text(std::size_t byte, std::size_t maxLength) const
    {
        if (byte >= bytes_.size())
            return std::string();
        const std::size_t room = std::min(maxLength, bytes_.size() - byte);
        const auto* start = reinterpret_cast<const char*>(bytes_.data() + byte);
        const void* nul = std::memchr(start, '\0', room);
        return std::string(
            start, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : room);
    }
    template <typename T, std::size_t N>
    void Array(std::size_t byte, std::size_t step, std::array<T, N>& out) const
    {
        for (std::size_t i = 0; i < N; ++i)
        {
            if constexpr (sizeof(T) == 4)
                out[i] = U32(byte + i * step);
            else
                out[i] = U16(byte + i * step);
        }
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// How a value is read from the data part and stored into a record.
enum class As : std::uint8_t
{
    Word,     // unsigned 16-bit -> FV_WORD
    Short,    // signed 16-bit -> FV_SHORT
    Dword,    // unsigned 32-bit -> FV_DWORD
    Int,      // signed 32-bit -> FV_INT
    Double,   // Float48 -> FV_DOUBLE
    Degrees,  // Float48 in radians -> FV_DOUBLE in degrees
    WordAsInt // signed 16-bit -> FV_INT
};

// One record field: FieldId, data byte (relative to a record's start where records repeat), kind.
struct Put
{
    int id;
    std::uint16_t byte;
    As as;
};

void Store(CFieldRecord& record, const DataPart& data, const Put& put, std::size_t base)
{
    const std::size_t at = base + put.byte;
    CFieldValue* value = record.GetField(put.id);
    switch (put.as)
    {
    case As::Word:
        value->SetWord(data.U16(at));
        break;
    case As::Short:
        value->SetShort(data.I16(at));
        break;
    case As::Dword:
        value->SetDword(data.U32(at));
        break;
    case As::Int:
        value->SetInt(data.I32(at));
        break;
    case As::Double:
        value->SetDouble(data.F48(at));
        break;
    case As::Degrees:
        value->SetDouble(data.F48(at) * kRadToDeg);
        break;
    case As::WordAsInt:
        value->SetInt(data.I16(at));
        break;
    }
}

void Fill(CFieldRecord& record, const DataPart& data, std::span<const Put> puts, std::size_t base = 0)
{
    for (const Put& put : puts)
        Store(record, data, put, base);
}

// What a getter needs of a message: its ID and the data words it reads, per variant (0: the variant
// never answers).
struct Need
{
    std::uint16_t id;
    std::uint16_t firstWords;
    std::uint16_t secondWords;
};

bool IsSecond(const CTbpMsgBase& message)
{
    return message.Variant().number == 2;
}

bool IsKind(const CTbpMsgBase& message, std::uint16_t id)
{
    return message.FrameMsgId() == id;
}

// True when the message is of the kind and holds the words the getter reads.
bool Answers(const CTbpMsgBase& message, const Need& need)
{
    if (!IsKind(message, need.id))
        return false;
    const std::uint16_t words = IsSecond(message) ? need.secondWords : need.firstWords;
    return words != 0 && DataPart(message).Holds(words);
}

// Fills the record from the variant's table; false (record untouched) when the record is null or the
// message does not answer.
bool FillRecord(const CTbpMsgBase& message, CFieldRecord* record, const Need& need,
                std::span<const Put> first, std::span<const Put> second)
{
    if (record == nullptr || !Answers(message, need))
        return false;
    Fill(*record, DataPart(message), IsSecond(message) ? second : first);
    return true;
}

// The same for a table both variants share (or that only the variant that answers has).
bool FillRecord(const CTbpMsgBase& message, CFieldRecord* record, const Need& need, std::span<const Put> both)
{
    return FillRecord(message, record, need, both, both);
}

// A counted array of a record: its count field and its values.
void SetDwords(CFieldRecord& record, int countId, int valuesId, std::span<const std::uint32_t> values)
{
    const auto count = static_cast<int>(values.size());
    record.GetField(countId)->SetInt(count);
    record.GetField(valuesId)->SetDwordArray(values.data(), count);
}

// ---- Navigation fix (0x0203) ----

// The fix getters need the words up to datumID: 93 in the first variant, and in the second the whole
// 204-byte fix (datumID is its last word), exactly what the fix's layout holds.
constexpr Need kNavFix{kIdNavFix, 93, 102};

struct FixPositions
{
    std::uint16_t msec, week, towMs, towFms, x, y, z, lat, lon, alt, vx, vy, vz, vn, ve, vu, speed, heading,
        fom, pdop, vdop, hdop, tdop, gdop, svCountUsed, modeIndicator, utcDate, utcTime, utcMs, undulation,
        datumId;
};

constexpr FixPositions kFixFirst{W(0),  W(2),  W(3),  W(5),  W(8),  W(11), W(14), W(17), W(20), W(23), W(26),
                                 W(29), W(32), W(35), W(38), W(41), W(44), W(47), W(56), W(59), W(62), W(65),
                                 W(68), W(71), W(78), W(85), W(86), W(87), W(88), W(89), W(92)};
constexpr FixPositions kFixSecond{W(1),  W(0),  W(3),  W(5),  W(8),  W(11), W(14), W(17), W(20), W(23), W(26),
                                  W(29), W(32), W(35), W(38), W(41), W(44), W(47), W(56), W(59), W(62), W(65),
                                  W(68), W(71), W(78), W(85), W(86), W(87), W(88), W(89), W(101)};

const FixPositions& Fix(const CTbpMsgBase& message)
{
    return IsSecond(message) ? kFixSecond : kFixFirst;
}

// Half away from zero at one decimal: 1.25 -> 1.3, -1.25 -> -1.3, 1.24 -> 1.2.
double RoundToOneDecimal(double value)
{
    double t = value * 100.0 + (value >= 0.0 ? 5.0 : -5.0);
    t = std::trunc(t / 10.0);
    return t / 10.0;
}

template <typename T> void Put3(T* a, T* b, T* c, T va, T vb, T vc)
{
    if (a != nullptr)
        *a = va;
    if (b != nullptr)
        *b = vb;
    if (c != nullptr)
        *c = vc;
}

// Three Float48 values of a navigation fix, at the given positions, into the outputs that are not null.
// With sound, only when sound(a, b, c) holds for the three values (outputs untouched otherwise).
using FixPosition = std::uint16_t FixPositions::*;
using SoundTriple = bool (*)(double, double, double);
bool GetFix3(const CTbpMsgBase& message, double* a, double* b, double* c, FixPosition pa, FixPosition pb,
             FixPosition pc, SoundTriple sound = nullptr)
{
    if (!Answers(message, kNavFix))
        return false;
    const DataPart data(message);
    const FixPositions& p = Fix(message);
    const double va = data.F48(p.*pa);
    const double vb = data.F48(p.*pb);
    const double vc = data.F48(p.*pc);
    if (sound != nullptr && !sound(va, vb, vc))
        return false;
    Put3(a, b, c, va, vb, vc);
    return true;
}

// What a fix can say (messages/FixRanges.h). A 48-bit real may hold anything (infinity, 3e302), and a
// value no place or receiver can have is none: the getter gives none rather than one the consoles,
// viewers and tracks would show.
using fixranges::IsHeight;
using fixranges::IsLatLon;

bool IsEcefPosition(double x, double y, double z)
{
    const double distance = std::sqrt(x * x + y * y + z * z);
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) &&
           distance <= fixranges::kEarthRadiusM + fixranges::kHighestHeightM;
}

// One value of a navigation fix, read by read(data, positions), into *out when out is not null.
template <typename T, typename Read> bool GetFixValue(const CTbpMsgBase& message, T* out, Read read)
{
    if (!Answers(message, kNavFix))
        return false;
    if (out != nullptr)
        *out = read(DataPart(message), Fix(message));
    return true;
}

// ---- Satellite info (0x0204) ----

constexpr std::size_t kSatRecords = 12;
constexpr std::size_t kSatArraySize = 32;
constexpr std::size_t kSatFirstStart = W(3);
constexpr std::size_t kSatFirstStride = W(19);
constexpr std::size_t kSatSecondStart = W(3);
constexpr std::size_t kSatSecondStride = W(22);

constexpr Put kSatFirst[] = {
    {FieldId::SatPrn, 0, As::Word},
    {FieldId::SatLatitudeDeg, W(1), As::Degrees},
    {FieldId::SatLongitudeDeg, W(4), As::Degrees},
    {FieldId::SatAzimuthDeg, W(7), As::Degrees},
    {FieldId::SatElevationDeg, W(10), As::Degrees},
    {FieldId::SatRangeM, W(13), As::Double},
    {FieldId::SatSnrDbHz, W(16), As::Word},
    {FieldId::SatUsage, W(17), As::Word},
    {FieldId::SatSignalQuality, W(18), As::Word},
};
constexpr Put kSatSecond[] = {
    {FieldId::SatPrn, 0, As::Word},
    {FieldId::SatLatitudeDeg, W(2), As::Degrees},
    {FieldId::SatLongitudeDeg, W(5), As::Degrees},
    {FieldId::SatAzimuthDeg, W(8), As::Degrees},
    {FieldId::SatElevationDeg, W(11), As::Degrees},
    {FieldId::SatRangeM, W(14), As::Double},
    {FieldId::SatSnrDbHz, W(20), As::Word},
    {FieldId::SatUsage, W(21), As::Word},
    {FieldId::SatSignalQuality, W(1), As::Word},
};

// Satellite records the message holds whole: first variant all 12 (or none when the data part is short),
// second variant as many 22-word records as lie inside data_length behind the 3 header words.
std::size_t SatRecordCount(const CTbpMsgBase& message)
{
    const DataPart data(message);
    if (!IsSecond(message))
        return data.Holds(3 + kSatRecords * 19) ? kSatRecords : 0;
    return message.WholeRecords(3, 22, static_cast<std::uint32_t>(kSatRecords));
}

// Fills the satellite records; false (array untouched) for another message or a first-variant message too
// short for its 12 records. Sets *filled to the number of records filled.
bool FillSatellites(const CTbpMsgBase& message, CFieldRecordArray& satellites, std::size_t* filled)
{
    if (!IsKind(message, kIdSatInfo))
        return false;
    const std::size_t count = SatRecordCount(message);
    if (!IsSecond(message) && count == 0)
        return false;
    if (satellites.size() != kSatArraySize)
        satellites.resize(kSatArraySize);
    const DataPart data(message);
    const bool second = IsSecond(message);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t base =
            second ? kSatSecondStart + i * kSatSecondStride : kSatFirstStart + i * kSatFirstStride;
        Fill(satellites[i], data, second ? std::span<const Put>(kSatSecond) : std::span<const Put>(kSatFirst),
             base);
    }
    for (std::size_t i = count; i < satellites.size(); ++i)
        satellites[i].ClearAll();
    *filled = count;
    return true;
}

constexpr std::uint16_t kUsageUsed = 3;
constexpr std::uint16_t kUsageUsedTooFew = 5;

// ---- Visibility list (0x0801) ----

constexpr std::size_t kVisMaxEntries = 32;
constexpr std::size_t kVisStart = W(18);
constexpr std::size_t kVisEntryWords = 27;

constexpr Put kVisEntry[] = {
    {FieldId::VisPrn, 0, As::Word},
    {FieldId::VisPriority, 2, As::Short},
    {FieldId::VisFlags, 4, As::Word},
    {FieldId::VisDoppler, 6, As::Double},
    {FieldId::VisDopplerUnc, 12, As::Short},
    {FieldId::VisDopplerDrift, 14, As::Double},
    {FieldId::VisCodePhase, 20, As::Int},
    {FieldId::VisCodePhaseUnc, 24, As::Int},
    {FieldId::VisStrengthDbm, 28, As::Short},
    {FieldId::VisBitSync, 30, As::Dword},
    {FieldId::VisTimeout, 34, As::Dword},
    {FieldId::VisRefTime, 38, As::Dword},
    {FieldId::VisAzimuthDeg, 42, As::Degrees},
    {FieldId::VisElevationDeg, 48, As::Degrees},
};

// ---- UTC and ionosphere (0x020E) ----

// Both variants: the 80 bytes of the layout (the second variant's last word is DtLSF, word 39).
constexpr Need kUtcIono{kIdUtcIono, 40, 40};

constexpr Put kUtcIonoFirst[] = {
    {FieldId::UtcTow, W(0), As::Dword},       {FieldId::UtcGpsWeek, W(2), As::Word},
    {FieldId::UtcA0, W(3), As::Double},       {FieldId::UtcA1, W(6), As::Double},
    {FieldId::UtcDtLs, W(9), As::Word},       {FieldId::UtcTot, W(10), As::Dword},
    {FieldId::UtcWnt, W(12), As::Word},       {FieldId::UtcWnLsf, W(13), As::Word},
    {FieldId::UtcDn, W(14), As::Word},        {FieldId::UtcDtLsf, W(15), As::Word},
    {FieldId::IonoAlpha0, W(16), As::Double}, {FieldId::IonoAlpha1, W(19), As::Double},
    {FieldId::IonoAlpha2, W(22), As::Double}, {FieldId::IonoAlpha3, W(25), As::Double},
    {FieldId::IonoBeta0, W(28), As::Double},  {FieldId::IonoBeta1, W(31), As::Double},
    {FieldId::IonoBeta2, W(34), As::Double},  {FieldId::IonoBeta3, W(37), As::Double},
};
constexpr Put kUtcIonoSecond[] = {
    {FieldId::UtcTow, W(1), As::Dword},       {FieldId::UtcGpsWeek, W(0), As::Word},
    {FieldId::UtcA0, W(3), As::Double},       {FieldId::UtcA1, W(6), As::Double},
    {FieldId::UtcDtLs, W(35), As::Short},     {FieldId::UtcTot, W(33), As::Dword},
    {FieldId::UtcWnt, W(36), As::Word},       {FieldId::UtcWnLsf, W(37), As::Word},
    {FieldId::UtcDn, W(38), As::Word},        {FieldId::UtcDtLsf, W(39), As::Short},
    {FieldId::IonoAlpha0, W(9), As::Double},  {FieldId::IonoAlpha1, W(12), As::Double},
    {FieldId::IonoAlpha2, W(15), As::Double}, {FieldId::IonoAlpha3, W(18), As::Double},
    {FieldId::IonoBeta0, W(21), As::Double},  {FieldId::IonoBeta1, W(24), As::Double},
    {FieldId::IonoBeta2, W(27), As::Double},  {FieldId::IonoBeta3, W(30), As::Double},
};

// ---- Ephemeris (0x020C) and almanac (0x020D) ----

// Both variants: the 140 bytes of the layout (the second variant ends with Idot, words 67 to 69).
constexpr Need kEphemeris{kIdEphemeris, 70, 70};

// Prn to TocWeek: the same words in both variants (the second variant's Prn word carries the PRN flags in
// its high byte).
#define SARLO_TBP_EPH_COMMON                                                                                 \
    {FieldId::EphPrn, W(0), As::Word}, {FieldId::EphHealth, W(1), As::Word},                                 \
        {FieldId::EphToeWeek, W(2), As::Word}, {FieldId::EphToe, W(3), As::Double},                          \
        {FieldId::EphEcc, W(6), As::Double}, {FieldId::EphI0, W(9), As::Double},                             \
        {FieldId::EphOmegaDot, W(12), As::Double}, {FieldId::EphSqrtA, W(15), As::Double},                   \
        {FieldId::EphOmega0, W(18), As::Double}, {FieldId::EphOmega, W(21), As::Double},                     \
        {FieldId::EphM0, W(24), As::Double}, {FieldId::EphAf0, W(27), As::Double},                           \
        {FieldId::EphAf1, W(30), As::Double}, {FieldId::EphAf2, W(33), As::Double},                          \
        {FieldId::EphGroupDelay, W(36), As::Double}, {FieldId::EphIodc, W(39), As::Word},                    \
        {FieldId::EphIode, W(40), As::Word},                                                                 \
    {                                                                                                        \
        FieldId::EphTocWeek, W(41), As::Word                                                                 \
    }

// Toc to Idot from data word w.
#define SARLO_TBP_EPH_CLOCK(w)                                                                               \
    {FieldId::EphToc, W(w), As::Double}, {FieldId::EphDeltaN, W((w) + 3), As::Double},                       \
        {FieldId::EphCrs, W((w) + 6), As::Double}, {FieldId::EphCrc, W((w) + 9), As::Double},                \
        {FieldId::EphCus, W((w) + 12), As::Double}, {FieldId::EphCuc, W((w) + 15), As::Double},              \
        {FieldId::EphCis, W((w) + 18), As::Double}, {FieldId::EphCic, W((w) + 21), As::Double},              \
    {                                                                                                        \
        FieldId::EphIdot, W((w) + 24), As::Double                                                            \
    }

constexpr Put kEphemerisFirst[] = {
    SARLO_TBP_EPH_COMMON, SARLO_TBP_EPH_CLOCK(42), {FieldId::EphFit, W(69), As::Word}};
constexpr Put kEphemerisSecond[] = {
    SARLO_TBP_EPH_COMMON, SARLO_TBP_EPH_CLOCK(43), {FieldId::EphFit, W(42), As::Word}};

#undef SARLO_TBP_EPH_COMMON
#undef SARLO_TBP_EPH_CLOCK

// Both variants: the 64 bytes of the layout (Af1, words 29 to 31, is the last value).
constexpr Need kAlmanac{kIdAlmanac, 32, 32};

constexpr Put kAlmanacBoth[] = {
    {FieldId::AlmPrn, W(0), As::Word},         {FieldId::AlmHealth, W(1), As::Word},
    {FieldId::AlmWna, W(2), As::Word},         {FieldId::AlmToa, W(3), As::Dword},
    {FieldId::AlmEcc, W(5), As::Double},       {FieldId::AlmI0, W(8), As::Double},
    {FieldId::AlmOmegaDot, W(11), As::Double}, {FieldId::AlmSqrtA, W(14), As::Double},
    {FieldId::AlmOmega0, W(17), As::Double},   {FieldId::AlmOmega, W(20), As::Double},
    {FieldId::AlmM0, W(23), As::Double},       {FieldId::AlmAf0, W(26), As::Double},
    {FieldId::AlmAf1, W(29), As::Double},
};

// ---- Configuration messages naming a PRN (0x0307, 0x0308) ----

constexpr Need kEphemerisPrn{kIdEphemerisConfig, 3, 3};
constexpr Need kAlmanacPrn{kIdAlmanacConfig, 3, 3};

// ---- PRN control (0x080C, second variant) ----

constexpr Need kPrnControl{kIdPrnControl, 0, 15};

constexpr Put kPrnControlSecond[] = {
    {FieldId::PrnCtlPrn, W(0), As::Word},
    {FieldId::PrnCtlDoppler, W(1), As::Short},
    {FieldId::PrnCtlDopplerUnc, W(2), As::Word},
    {FieldId::PrnCtlDopplerDrift, W(3), As::Short},
    {FieldId::PrnCtlCodePhase, W(4), As::Word},
    {FieldId::PrnCtlCodePhaseUnc, W(5), As::Word},
    {FieldId::PrnCtlStrength, W(6), As::Short},
    {FieldId::PrnCtlSensitivity, W(7), As::Short},
    {FieldId::PrnCtlUsageFlags, W(8), As::Word},
    {FieldId::PrnCtlRefTime, W(9), As::Dword},
    {FieldId::PrnCtlGpsDisableMask, W(11), As::Dword},
    {FieldId::PrnCtlSbasDisableMask, W(13), As::Dword},
};

// ---- Acquisition masks (0x0212) and data (0x0211) ----

constexpr Need kAcqMasks{kIdAcqMasks, 18, 21};

// The first variant reads the five GPS masks only.
constexpr Put kAcqMasksFirst[] = {
    {FieldId::AcqSearchGps, W(0), As::Dword}, {FieldId::AcqFoundGps, W(4), As::Dword},
    {FieldId::AcqFailedGps, W(8), As::Dword}, {FieldId::AcqWaitGps, W(12), As::Dword},
    {FieldId::AcqIdleGps, W(16), As::Dword},
};
constexpr Put kAcqMasksSecond[] = {
    {FieldId::AcqSearchGps, W(1), As::Dword}, {FieldId::AcqSearchSbas, W(3), As::Dword},
    {FieldId::AcqFoundGps, W(5), As::Dword},  {FieldId::AcqFoundSbas, W(7), As::Dword},
    {FieldId::AcqFailedGps, W(9), As::Dword}, {FieldId::AcqFailedSbas, W(11), As::Dword},
    {FieldId::AcqWaitGps, W(13), As::Dword},  {FieldId::AcqWaitSbas, W(15), As::Dword},
    {FieldId::AcqIdleGps, W(17), As::Dword},  {FieldId::AcqIdleSbas, W(19), As::Dword},
};

constexpr Need kAcqData{kIdAcqData, 0, 11};

constexpr Put kAcqDataSecond[] = {
    {FieldId::AcqPrn, W(0), As::Word},           {FieldId::AcqCarrFreq, W(1), As::Int},
    {FieldId::AcqCarrFreqUnc, W(3), As::Int},    {FieldId::AcqCodePhase, W(5), As::Int},
    {FieldId::AcqRefTime, W(7), As::Dword},      {FieldId::AcqCn0, W(9), As::Word},
    {FieldId::AcqReliability, W(10), As::Short},
};

// ---- Track (0x0201) ----

constexpr Need kSamplingTime{kIdTrack, 2, 3};
constexpr std::size_t kTrackChannels = 12;
constexpr std::size_t kTrackChannelWords = 18;

// Record bytes inside a 36-byte channel record.
#define SARLO_TBP_TRACK_STATUS                                                                               \
    {FieldId::TrkPrn, 0, As::Word}, {FieldId::TrkStatus1, 2, As::Word}, {FieldId::TrkStatus2, 4, As::Word},  \
        {FieldId::TrkMeanCn0, 6, As::Word}, {FieldId::TrkMinCn0, 8, As::Word},                               \
        {FieldId::TrkLoopCohIntMs, 10, As::Word}, {FieldId::TrkNumCohRounds, 12, As::Word},                  \
        {FieldId::TrkPrnPhase, 14, As::Word}, {FieldId::TrkPrnChip, 16, As::Word},                           \
        {FieldId::TrkPrnCycles, 18, As::Word},                                                               \
    {                                                                                                        \
        FieldId::TrkPrnBits, 20, As::Word                                                                    \
    }

constexpr Put kTrackFirst[] = {
    SARLO_TBP_TRACK_STATUS,
    {FieldId::TrkTowMs, 22, As::Dword},
    {FieldId::TrkCarrFreq, 26, As::Int},
    {FieldId::TrkDeltaPhase, 30, As::Int},
    {FieldId::TrkExtrapMs, 34, As::Word},
};
constexpr Put kTrackSecond[] = {
    SARLO_TBP_TRACK_STATUS,
    {FieldId::TrkTowMs, 24, As::Dword},
    {FieldId::TrkCarrFreq, 28, As::Dword},
    {FieldId::TrkDeltaPhase, 32, As::Int},
    {FieldId::TrkExtrapMs, 22, As::Word},
};

#undef SARLO_TBP_TRACK_STATUS

// ---- Subframe (0x0202) ----

constexpr Need kSubframe{kIdSubframe, 29, 29};
constexpr int kSubframeWords = 10;

constexpr Put kSubframeFirst[] = {
    {FieldId::SfPrn, W(0), As::Word},      {FieldId::SfId, W(1), As::Word},
    {FieldId::SfTow, W(2), As::Dword},     {FieldId::SfTowTime, W(4), As::Dword},
    {FieldId::SfMinCn0, W(26), As::Short}, {FieldId::SfQuality, W(27), As::Dword},
};
constexpr Put kSubframeSecond[] = {
    {FieldId::SfPrn, W(0), As::Word},     {FieldId::SfId, W(1), As::Word},
    {FieldId::SfTow, W(3), As::Dword},    {FieldId::SfTowTime, W(5), As::Dword},
    {FieldId::SfMinCn0, W(2), As::Short}, {FieldId::SfQuality, W(27), As::Dword},
};

// ---- Timebase (0x0214, second variant) ----

constexpr Need kTimebase{kIdTimebase, 0, 13};

constexpr Put kTimebaseSecond[] = {
    {FieldId::TbTcLast, W(0), As::Word},     {FieldId::TbTeLast, W(1), As::Dword},
    {FieldId::TbTimebaseMs, W(3), As::Word}, {FieldId::TbCycInEpoch, W(4), As::Word},
    {FieldId::TbFlags, W(5), As::Word},      {FieldId::TbFractions, W(6), As::Word},
    {FieldId::TbSeconds, W(7), As::Dword},   {FieldId::TbStartMode, W(9), As::Word},
    {FieldId::TbSleepMode, W(10), As::Word}, {FieldId::TbWinMode, W(11), As::Word},
};

// ---- Profiler data (0x0706) ----

// First variant: everything up to peak_interrupt_disable (data byte 2118, 32-bit). Second variant: the
// whole structure of 609 words, one more than its largest data_length: only a frame whose last data word
// doubles as the footer can hold it.
constexpr Need kProfiler{kIdProfilerData, 1061, 609};
constexpr std::size_t kIrqCount = 32;
constexpr std::size_t kTaskCountFirst = 29;
constexpr std::size_t kTaskCountSecond = 20;

// The task arrays of a profiler record, each with its count.
void SetTaskArrays(CFieldRecord& record, std::span<const std::uint32_t> times,
                   std::span<const std::uint32_t> calls, std::span<const std::uint32_t> stackSizes,
                   std::span<const std::uint32_t> stackPeaks)
{
    SetDwords(record, FieldId::ProfTaskTimesCount, FieldId::ProfTaskTimes, times);
    SetDwords(record, FieldId::ProfTaskCallsCount, FieldId::ProfTaskCalls, calls);
    SetDwords(record, FieldId::ProfTaskStackSizesCount, FieldId::ProfTaskStackSizes, stackSizes);
    SetDwords(record, FieldId::ProfTaskStackPeaksCount, FieldId::ProfTaskStackPeaks, stackPeaks);
}

// ---- Memory data (0x0702) ----

constexpr std::size_t kMemWordsFirst = 61;
constexpr std::size_t kMemWordsSecond = 60;
constexpr Need kMemData{kIdMemData, 3 + kMemWordsFirst, 3 + kMemWordsSecond};

std::size_t MemWordLimit(const CTbpMsgBase& message)
{
    return IsSecond(message) ? kMemWordsSecond : kMemWordsFirst;
}

// Hands data words to the message as its new data part (the second variant's data setter takes three
// header words first).
bool SetDataWords(CTbpMsgBase& message, const std::vector<std::uint16_t>& words)
{
    std::vector<std::uint8_t> bytes(IsSecond(message) ? 6u : 0u, 0);
    for (std::uint16_t w : words)
    {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return message.SetData(bytes.data(), static_cast<unsigned>(bytes.size()), false);
}

} // namespace

// ---- Navigation fix --------------------------------------------------------------------------------

bool CTbpMsgBase::GetUtcTime(platform::SystemTime* utc, bool* dateValid) const
{
    if (dateValid != nullptr)
        *dateValid = false;
    if (IsSecond(*this) && utc != nullptr)
        *utc = platform::SystemTime{};
    if (!IsKind(*this, kIdNavFix))
        return false;
    if (!IsSecond(*this) && utc != nullptr)
        *utc = platform::SystemTime{};
    if (!Answers(*this, kNavFix))
        return false;

    const DataPart data(*this);
    const FixPositions& p = Fix(*this);
    const std::uint16_t date = data.U16(p.utcDate);
    const std::uint16_t time = data.U16(p.utcTime);
    const std::uint16_t ms = data.U16(p.utcMs);
    platform::SystemTime t{};
    const unsigned year = date >> 9;
    t.year = static_cast<std::uint16_t>(year >= 80 && year <= 99 ? 1900 + year : 2000 + year);
    t.month = static_cast<std::uint16_t>((date >> 5) & 0x0F);
    t.day = static_cast<std::uint16_t>(date & 0x1F);
    t.hour = static_cast<std::uint16_t>((time >> 6) & 0x3F);
    t.minute = static_cast<std::uint16_t>(time & 0x3F);
    t.second = static_cast<std::uint16_t>(ms / 1000);
    t.milliseconds = static_cast<std::uint16_t>(ms % 1000);
    if (utc != nullptr)
        *utc = t;
    // A valid calendar date and time of day (the conversion refuses anything else).
    platform::FileTime ignored;
    const bool valid = platform::ToFileTime(t, ignored);
    if (dateValid != nullptr)
        *dateValid = valid;
    return valid;
}

bool CTbpMsgBase::GetWeekTow(std::uint16_t* week, double* timeOfWeekMs) const
{
    if (!Answers(*this, kNavFix))
        return false;
    const DataPart data(*this);
    const FixPositions& p = Fix(*this);
    if (week != nullptr)
        *week = data.U16(p.week);
    // Milliseconds of the week: the whole part and its fraction.
    if (timeOfWeekMs != nullptr)
        *timeOfWeekMs = static_cast<double>(data.U32(p.towMs)) + data.F48(p.towFms);
    return true;
}

bool CTbpMsgBase::GetEcefPosition(double* xM, double* yM, double* zM) const
{
    return GetFix3(*this, xM, yM, zM, &FixPositions::x, &FixPositions::y, &FixPositions::z, &IsEcefPosition);
}

bool CTbpMsgBase::GetLatLon(double* latitudeDeg, double* longitudeDeg) const
{
    if (!Answers(*this, kNavFix))
        return false;
    if (latitudeDeg != nullptr)
        *latitudeDeg = 0.0;
    if (longitudeDeg != nullptr)
        *longitudeDeg = 0.0;
    const DataPart data(*this);
    const FixPositions& p = Fix(*this);
    const double latitude = data.F48(p.lat) * kRadToDeg;
    const double longitude = data.F48(p.lon) * kRadToDeg;
    if (data.U16(p.modeIndicator) == 0 || !IsLatLon(latitude, longitude))
        return false;
    if (latitudeDeg != nullptr)
        *latitudeDeg = latitude;
    if (longitudeDeg != nullptr)
        *longitudeDeg = longitude;
    return true;
}

bool CTbpMsgBase::GetAltitude(CFieldRecord* record) const
{
    if (record == nullptr || !Answers(*this, kNavFix))
        return false;
    const DataPart data(*this);
    const FixPositions& p = Fix(*this);
    // The fix holds the height above the ellipsoid and the geoid's undulation above it. A height that
    // no place can have is left out, and so is the height above sea level of an undulation that no
    // geoid has; without either height there is no answer.
    const double ellipsoidHeight = data.F48(p.alt);
    const double undulation = data.F48(p.undulation);
    const double seaLevelHeight = ellipsoidHeight - undulation;
    const bool ellipsoid = IsHeight(ellipsoidHeight);
    const bool seaLevel = ellipsoid && fixranges::IsUndulation(undulation) && IsHeight(seaLevelHeight);
    if (ellipsoid)
        record->GetField(FieldId::FixAltitudeEllipsoid)->SetDouble(ellipsoidHeight);
    if (seaLevel)
        record->GetField(FieldId::FixAltitudeMsl)->SetDouble(seaLevelHeight);
    return ellipsoid || seaLevel;
}

bool CTbpMsgBase::GetEcefVelocity(double* xMps, double* yMps, double* zMps) const
{
    return GetFix3(*this, xMps, yMps, zMps, &FixPositions::vx, &FixPositions::vy, &FixPositions::vz,
                   &fixranges::IsVelocity);
}

bool CTbpMsgBase::GetEnuVelocity(double* northMps, double* eastMps, double* upMps) const
{
    return GetFix3(*this, northMps, eastMps, upMps, &FixPositions::vn, &FixPositions::ve, &FixPositions::vu,
                   &fixranges::IsVelocity);
}

bool CTbpMsgBase::GetSpeedHeading(double* speed, double* heading) const
{
    if (!Answers(*this, kNavFix))
        return false;
    const DataPart data(*this);
    const FixPositions& p = Fix(*this);
    // A speed no receiver has gives no answer; a heading outside the circle leaves the speed without
    // a course (NaN), as a message that carries none.
    const double speedMps = data.F48(p.speed);
    const double headingDeg = data.F48(p.heading);
    if (!fixranges::IsSpeed(speedMps))
        return false;
    if (speed != nullptr)
        *speed = speedMps;
    if (heading != nullptr)
        *heading = fixranges::IsHeading(headingDeg) ? headingDeg : std::numeric_limits<double>::quiet_NaN();
    return true;
}

bool CTbpMsgBase::GetSatsUsedCount(std::uint16_t* count) const
{
    return GetFixValue(*this, count,
                       [](const DataPart& data, const FixPositions& p) { return data.U16(p.svCountUsed); });
}

bool CTbpMsgBase::GetDops(CFieldRecord* record) const
{
    if (record == nullptr || !Answers(*this, kNavFix))
        return false;
    const DataPart data(*this);
    const FixPositions& p = Fix(*this);
    const std::pair<int, std::uint16_t> dops[] = {{FieldId::Pdop, p.pdop},
                                                  {FieldId::Vdop, p.vdop},
                                                  {FieldId::Hdop, p.hdop},
                                                  {FieldId::Tdop, p.tdop},
                                                  {FieldId::Gdop, p.gdop}};
    // Each DOP that a geometry can have; no answer when none is.
    bool any = false;
    for (const auto& [id, byte] : dops)
    {
        const double dop = RoundToOneDecimal(data.F48(byte));
        if (!fixranges::IsDop(dop))
            continue;
        record->GetField(id)->SetDouble(dop);
        any = true;
    }
    return any;
}

bool CTbpMsgBase::GetFixMode(int* mode, int* dimension) const
{
    if (!Answers(*this, kNavFix))
        return false;
    const std::uint16_t indicator = DataPart(*this).U16(Fix(*this).modeIndicator);
    int fix = 1;
    int dim = 0;
    if (indicator == 0)
        fix = 0;
    else if (indicator <= 3)
        dim = indicator;
    if (mode != nullptr)
        *mode = fix;
    if (dimension != nullptr)
        *dimension = dim;
    return true;
}

bool CTbpMsgBase::GetFigureOfMerit(double* figure) const
{
    return GetFixValue(*this, figure,
                       [](const DataPart& data, const FixPositions& p) { return data.F48(p.fom); });
}

bool CTbpMsgBase::GetReceiverSeconds(std::uint32_t* seconds) const
{
    return GetFixValue(*this, seconds,
                       [](const DataPart& data, const FixPositions& p) { return data.U32(p.msec) / 1000u; });
}

bool CTbpMsgBase::GetDatumId(std::uint16_t* datum) const
{
    return GetFixValue(*this, datum,
                       [](const DataPart& data, const FixPositions& p) { return data.U16(p.datumId); });
}

// ---- UTC, satellites, visibility list ----------------------------------------------------------------

bool CTbpMsgBase::GetUtcIono(CFieldRecord* record) const
{
    return FillRecord(*this, record, kUtcIono, kUtcIonoFirst, kUtcIonoSecond);
}

bool CTbpMsgBase::GetSatInfo(CFieldRecordArray& satellites) const
{
    std::size_t filled = 0;
    return FillSatellites(*this, satellites, &filled);
}

bool CTbpMsgBase::UpdateSatInView(CFieldRecordArray& satellites) const
{
    std::size_t filled = 0;
    if (!FillSatellites(*this, satellites, &filled))
        return false;
    int used = 0;
    for (std::size_t i = 0; i < filled; ++i)
    {
        CFieldRecord& sat = satellites[i];
        if (sat.GetField(FieldId::SatUsage)->AsInt() == kUsageUsed)
            ++used;
        // A satellite below the horizon or without an azimuth has no place in the sky view.
        if (sat.GetField(FieldId::SatElevationDeg)->AsDouble() <= 0.0 ||
            sat.GetField(FieldId::SatAzimuthDeg)->AsDouble() <= 0.0)
        {
            sat.GetField(FieldId::SatAzimuthDeg)->Clear();
            sat.GetField(FieldId::SatElevationDeg)->Clear();
        }
    }
    // Fewer than four satellites in use make no fix: mark them as tracked for use instead.
    if (used < 4)
    {
        for (std::size_t i = 0; i < kSatRecords && i < satellites.size(); ++i)
        {
            CFieldValue* usage = satellites[i].GetField(FieldId::SatUsage);
            if (usage->AsInt() == kUsageUsed)
                usage->SetWord(kUsageUsedTooFew);
        }
    }
    return true;
}

bool CTbpMsgBase::UpdateSatUsage(CFieldRecordArray& satellites) const
{
    return UpdateSatInView(satellites);
}

bool CTbpMsgBase::GetVisibilityList(CFieldRecordArray& satellites) const
{
    if (!IsKind(*this, kIdVisibilityList))
        return false;
    if (IsSecond(*this))
    {
        // The second variant's list carries no entries the workbench reads.
        satellites.clear();
        return false;
    }
    const DataPart data(*this);
    if (!data.Holds(kVisStart / 2))
        return false;
    // The announced entries, at most 32 and only those that lie inside the data part.
    const std::size_t held = (data.Words() - kVisStart / 2) / kVisEntryWords;
    const std::size_t count = std::min<std::size_t>({data.U16(W(17)), kVisMaxEntries, held});
    if (satellites.size() != kVisMaxEntries)
        satellites.resize(kVisMaxEntries);
    for (std::size_t i = 0; i < count; ++i)
        Fill(satellites[i], data, kVisEntry, kVisStart + i * 2 * kVisEntryWords);
    return true;
}

bool CTbpMsgBase::GetVisListPosition(double* xM, double* yM, double* zM) const
{
    if (!Answers(*this, Need{kIdVisibilityList, 17, 15}))
        return false;
    const DataPart data(*this);
    if (IsSecond(*this))
        Put3(xM, yM, zM, static_cast<double>(data.I32(W(7))), static_cast<double>(data.I32(W(9))),
             static_cast<double>(data.I32(W(11))));
    else
        Put3(xM, yM, zM, data.F48(W(8)), data.F48(W(11)), data.F48(W(14)));
    return true;
}

// ---- Ephemeris, almanac, PRN control, acquisition ----------------------------------------------------

bool CTbpMsgBase::GetEphemeris(CFieldRecord* record) const
{
    return FillRecord(*this, record, kEphemeris, kEphemerisFirst, kEphemerisSecond);
}

bool CTbpMsgBase::GetAlmanac(CFieldRecord* record) const
{
    return FillRecord(*this, record, kAlmanac, kAlmanacBoth);
}

bool CTbpMsgBase::GetPrnControl(CFieldRecord* record) const
{
    return FillRecord(*this, record, kPrnControl, kPrnControlSecond);
}

bool CTbpMsgBase::GetEphemerisPrn(CFieldRecord* record) const
{
    if (record == nullptr || !Answers(*this, kEphemerisPrn))
        return false;
    record->GetField(FieldId::EphPrn)->SetWord(DataPart(*this).U16(W(2)));
    return true;
}

bool CTbpMsgBase::GetAlmanacPrn(CFieldRecord* record) const
{
    if (record == nullptr || !Answers(*this, kAlmanacPrn))
        return false;
    record->GetField(FieldId::AlmPrn)->SetWord(DataPart(*this).U16(W(2)));
    return true;
}

bool CTbpMsgBase::GetAcqMasks(CFieldRecord* record) const
{
    return FillRecord(*this, record, kAcqMasks, kAcqMasksFirst, kAcqMasksSecond);
}

bool CTbpMsgBase::GetAcqData(CFieldRecord* record) const
{
    return FillRecord(*this, record, kAcqData, kAcqDataSecond);
}

// ---- Track, subframe, timebase -------------------------------------------------------------------------

bool CTbpMsgBase::GetSamplingTime(std::uint32_t* time, CFieldRecordArray& channels) const
{
    if (!Answers(*this, kSamplingTime))
        return false;
    if (time != nullptr)
        *time = DataPart(*this).U32(IsSecond(*this) ? W(1) : W(0));
    // The channels follow when the message holds them; the sampling time answers either way.
    (void)GetTrackData(channels);
    return true;
}

bool CTbpMsgBase::GetTrackData(CFieldRecordArray& channels) const
{
    if (!IsKind(*this, kIdTrack))
        return false;
    const DataPart data(*this);
    const bool second = IsSecond(*this);
    std::size_t count = kTrackChannels;
    if (!second)
    {
        if (!data.Holds(2 + kTrackChannels * kTrackChannelWords))
            return false;
    }
    else
        count = WholeRecords(3, static_cast<std::uint32_t>(kTrackChannelWords),
                             static_cast<std::uint32_t>(kTrackChannels));
    if (channels.size() != kTrackChannels)
        channels.resize(kTrackChannels);
    const std::size_t start = second ? W(3) : W(2);
    for (std::size_t i = 0; i < count; ++i)
        Fill(channels[i], data, second ? std::span<const Put>(kTrackSecond) : kTrackFirst,
             start + i * 2 * kTrackChannelWords);
    for (std::size_t i = count; i < channels.size(); ++i)
        channels[i].ClearAll();
    return true;
}

bool CTbpMsgBase::GetSubframe(CFieldRecord* record) const
{
    if (record == nullptr || !Answers(*this, kSubframe))
        return false;
    const DataPart data(*this);
    const bool second = IsSecond(*this);
    Fill(*record, data, second ? std::span<const Put>(kSubframeSecond) : kSubframeFirst);
    std::array<std::uint32_t, kSubframeWords> words{};
    data.Array(second ? W(7) : W(6), 4, words);
    record->GetField(FieldId::SfWordCount)->SetInt(kSubframeWords);
    record->GetField(FieldId::SfWords)->SetDwordArray(words.data(), kSubframeWords);
    return true;
}

bool CTbpMsgBase::GetTimebase(CFieldRecord* record) const
{
    return FillRecord(*this, record, kTimebase, kTimebaseSecond);
}

// ---- Profiler --------------------------------------------------------------------------------------------

bool CTbpMsgBase::GetProfilerData(CFieldRecord* record, std::vector<std::string>& interruptNames,
                                  std::vector<std::string>& taskNames) const
{
    if (record == nullptr || !IsKind(*this, kIdProfilerData))
        return false;
    if (!Answers(*this, kProfiler))
    {
        if (IsSecond(*this))
            record->ClearAll();
        return false;
    }
    const DataPart data(*this);
    std::array<std::uint32_t, kIrqCount> irqTimes{};
    std::array<std::uint32_t, kIrqCount> irqCounts{};
    interruptNames.resize(kIrqCount);

    if (!IsSecond(*this))
    {
        record->GetField(FieldId::ProfDataValidity)->SetWord(data.U16(W(0)));
        record->GetField(FieldId::ProfCpuIdle)->SetDword(data.U32(W(1)));
        record->GetField(FieldId::ProfCpuKernel)->SetDword(data.U32(W(3)));
        record->GetField(FieldId::ProfCpuTotal)->SetDword(data.U32(W(5)));
        for (std::size_t i = 0; i < kIrqCount; ++i)
            interruptNames[i] = data.Text(14 + 16 * i, 16);
        data.Array(526, 4, irqTimes);
        data.Array(654, 4, irqCounts);
        record->GetField(FieldId::ProfTasks)->SetWord(data.U16(782));
        taskNames.resize(kTaskCountFirst);
        for (std::size_t i = 0; i < kTaskCountFirst; ++i)
            taskNames[i] = data.Text(784 + 30 * i, 30);
        std::array<std::uint32_t, kTaskCountFirst> times{};
        std::array<std::uint32_t, kTaskCountFirst> counts{};
        std::array<std::uint32_t, kTaskCountFirst> sizes{};
        std::array<std::uint32_t, kTaskCountFirst> peaks{};
        data.Array(1654, 4, times);
        data.Array(1770, 4, counts);
        data.Array(1886, 4, sizes);
        data.Array(2002, 4, peaks);
        SetTaskArrays(*record, times, counts, sizes, peaks);
        record->GetField(FieldId::ProfPeakInterruptDisable)->SetDword(data.U32(2118));
        record->GetField(FieldId::ProfPeakInterruptDisableTask)->SetString(data.Text(2122, data.Words() * 2));
    }
    else
    {
        record->GetField(FieldId::ProfDataValidity)->SetInt(0);
        record->GetField(FieldId::ProfCpuIdle)->SetDword(data.U32(W(1)));
        record->GetField(FieldId::ProfCpuKernel)->SetDword(data.U32(W(3)));
        record->GetField(FieldId::ProfCpuTotal)->SetDword(data.U32(W(5)));
        record->GetField(FieldId::ProfPeakInterruptDisable)->SetWord(data.U16(W(0)));
        record->GetField(FieldId::ProfTasks)->SetWord(data.U16(W(328)));
        for (std::size_t i = 0; i < kIrqCount; ++i)
        {
            const std::size_t entry = 14 + 20 * i;
            interruptNames[i] = data.Text(entry, 12);
            irqTimes[i] = data.U32(entry + 12);
            irqCounts[i] = data.U32(entry + 16);
        }
        taskNames.resize(kTaskCountSecond);
        std::array<std::uint32_t, kTaskCountSecond> times{};
        std::array<std::uint32_t, kTaskCountSecond> counts{};
        std::array<std::uint32_t, kTaskCountSecond> sizes{};
        std::array<std::uint32_t, kTaskCountSecond> peaks{};
        for (std::size_t i = 0; i < kTaskCountSecond; ++i)
        {
            const std::size_t entry = 658 + 28 * i;
            taskNames[i] = data.Text(entry, 16);
            times[i] = data.U32(entry + 16);
            counts[i] = data.U32(entry + 20);
            sizes[i] = data.U16(entry + 24);
            peaks[i] = data.U16(entry + 26);
        }
        SetTaskArrays(*record, times, counts, sizes, peaks);
        // The task that disabled interrupts longest, by its index (an index outside the list names none).
        const std::uint16_t task = data.U16(W(327));
        record->GetField(FieldId::ProfPeakInterruptDisableTask)
            ->SetString(task < kTaskCountSecond ? taskNames[task] : std::string());
    }
    SetDwords(*record, FieldId::ProfInterruptTimesCount, FieldId::ProfInterruptTimes, irqTimes);
    SetDwords(*record, FieldId::ProfInterruptCallsCount, FieldId::ProfInterruptCalls, irqCounts);
    return true;
}

// ---- Memory access -------------------------------------------------------------------------------------

bool CTbpMsgBase::SetMemoryData(CFieldRecord* record)
{
    if (record == nullptr)
        return false;
    const std::uint32_t address = record->GetField(FieldId::MemAddress)->AsUInt();
    const std::size_t length = record->GetField(FieldId::MemLength)->AsWord();
    const CFieldValue* words = record->GetField(FieldId::MemData);
    const std::uint16_t* array = words->GetWordArray();
    const std::size_t available = array != nullptr ? static_cast<std::size_t>(words->GetCount()) : 0u;
    // Only as many words as the message carries and the record really holds.
    if (length > MemWordLimit(*this) || length > available)
        return false;
    std::vector<std::uint16_t> data{record->GetField(FieldId::MemSelection)->AsWord(),
                                    static_cast<std::uint16_t>(address >> 16),
                                    static_cast<std::uint16_t>(address & 0xFFFF)};
    data.insert(data.end(), array, array + length);
    return SetDataWords(*this, data);
}

bool CTbpMsgBase::SetMemoryRequest(CFieldRecord* record)
{
    if (record == nullptr)
        return false;
    const std::uint32_t address = record->GetField(FieldId::MemAddress)->AsUInt();
    const std::uint32_t length = record->GetField(FieldId::MemLength)->AsWord();
    // An empty request, one longer than a data answer carries, or one running past the address space
    // names no sound range.
    if (length == 0 || length > kMemWordsFirst || std::uint64_t{address} + length - 1 > 0xFFFFFFFFull)
        return false;
    const std::uint32_t end = address + length - 1;
    return SetDataWords(
        *this, {record->GetField(FieldId::MemSelection)->AsWord(), static_cast<std::uint16_t>(address >> 16),
                static_cast<std::uint16_t>(address & 0xFFFF), static_cast<std::uint16_t>(end >> 16),
                static_cast<std::uint16_t>(end & 0xFFFF)});
}

bool CTbpMsgBase::GetMemoryData(CFieldRecord* record) const
{
    if (record == nullptr || !Answers(*this, kMemData))
        return false;
    const DataPart data(*this);
    const std::size_t count = MemWordLimit(*this);
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = data.U16(W(3) + 2 * i);
    record->GetField(FieldId::MemSelection)->SetWord(data.U16(W(0)));
    record->GetField(FieldId::MemAddress)
        ->SetDword((static_cast<std::uint32_t>(data.U16(W(1))) << 16) + data.U16(W(2)));
    record->GetField(FieldId::MemLength)->SetWord(static_cast<std::uint16_t>(count));
    record->GetField(FieldId::MemData)->SetWordArray(words.data(), static_cast<int>(count));
    return true;
}
