// AlmanacRecord and EphemerisRecord: one satellite's almanac and broadcast ephemeris in the fixed
// little-endian layout that viewer plug-ins receive byte for byte, and their filling from the records
// the message getters deliver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CFieldRecord;

#pragma pack(push, 8)
struct AlmanacRecord
{
    std::uint16_t Prn = 0; // 1..32; 0 marks an empty slot
    std::uint16_t Health = 0;
    std::uint16_t WNa = 0;
    std::uint16_t pad0 = 0;
    std::int32_t Toa = 0; // s
    std::uint32_t pad1 = 0;
    double Ecc = 0;
    double I0 = 0;       // rad
    double OmegaDot = 0; // rad/s
    double Sqrta = 0;    // m^1/2
    double Omega0 = 0;   // rad
    double Omega = 0;    // rad
    double M0 = 0;       // rad
    double Af0 = 0;      // s
    double Af1 = 0;      // s/s
};

struct EphemerisRecord
{
    std::uint16_t Prn = 0;    // 1..32; 0 marks an empty slot
    std::uint16_t Health = 0; // almanac identifier (0xF000) and SV health (12 low bits)
    std::uint16_t ToeWeek = 0;
    std::uint16_t pad0 = 0;
    double Toe = 0; // s
    double Ecc = 0;
    double I0 = 0;
    double OmegaDot = 0;
    double Sqrta = 0;
    double Omega0 = 0;
    double Omega = 0;
    double M0 = 0;
    double Af0 = 0;
    double Af1 = 0;
    double Af2 = 0;
    double GroupDelay = 0;
    std::uint16_t IODC = 0;
    std::uint16_t IODE = 0;
    std::uint16_t TocWeek = 0;
    std::uint16_t pad1 = 0;
    double Toc = 0;
    double DeltaN = 0;
    double Crs = 0;
    double Crc = 0;
    double Cus = 0;
    double Cuc = 0;
    double Cis = 0;
    double Cic = 0;
    double Idot = 0;
    std::uint16_t Fit = 0;
    std::uint16_t pad2[3] = {0, 0, 0};
};
#pragma pack(pop)

static_assert(sizeof(AlmanacRecord) == 88);
static_assert(offsetof(AlmanacRecord, Toa) == 8 && offsetof(AlmanacRecord, Ecc) == 16);
static_assert(offsetof(AlmanacRecord, Af1) == 80);
static_assert(sizeof(EphemerisRecord) == 192);
static_assert(offsetof(EphemerisRecord, Toe) == 8 && offsetof(EphemerisRecord, IODC) == 104);
static_assert(offsetof(EphemerisRecord, Toc) == 112 && offsetof(EphemerisRecord, Fit) == 184);

// The first field of a record that no GPS satellite can have: its member name ("Ecc", "Sqrta", "Toe",
// ...) and its value as text ("1.5", "inf", "2000"). A real that is not finite is none; the others are
// held to what the broadcast navigation message can carry (IS-GPS-200: the reach of each parameter's
// bits and scale, so an eccentricity below 0.5, times within the week, an IODC of 10 bits, a health
// of 6 bits in an ephemeris and 8 in an almanac), angles to one turn either way and sqrt(A) to an orbit
// above the Earth's surface. The PRN and the weeks are not judged here: an empty slot or a PRN beyond
// 32 is the caller's to tell, and a week only against a known time.
struct ImpossibleField
{
    const char* name = nullptr;
    std::string value;
};
std::optional<ImpossibleField> ImpossibleEphemerisField(const EphemerisRecord& record);
std::optional<ImpossibleField> ImpossibleAlmanacField(const AlmanacRecord& record);

// The records from the fields an ephemeris or almanac getter filled (FieldIds 96..123, 124..136).
EphemerisRecord EphemerisFromFields(CFieldRecord& fields);
AlmanacRecord AlmanacFromFields(CFieldRecord& fields);
// Ephemeris field index (0..27) in record order, which is FieldId 96 + index: a pointer to the
// field in the record, its 16-bit integer or its real (the other null); both null outside the range.
struct EphemerisFieldRef
{
    std::uint16_t* word = nullptr;
    double* real = nullptr;
};
EphemerisFieldRef EphemerisField(EphemerisRecord& record, int index);
// The reverse, for callers that read records by FieldId (viewer plug-ins).
void EphemerisToFields(const EphemerisRecord& record, CFieldRecord* fields);
void AlmanacToFields(const AlmanacRecord& record, CFieldRecord* fields);
