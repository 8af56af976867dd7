// NMEA 0183 sentence parser: checksum check, address lookup, field readers and the sentence table.
#pragma once

#include "platform/Time.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// Sentence type number. It is also the message ID of an NMEA message (as an unsigned 16-bit number).
enum NmeaSentenceType : std::int32_t
{
    NmeaTypeCrcBroken = -2, // a table row only; nothing produces it
    NmeaTypeUnknown = -1,   // address field not in the address table
    NmeaTypeGga = 0,
    NmeaTypeGll = 1,
    NmeaTypeGsa = 2,
    NmeaTypeGsv = 3,
    NmeaTypeRmc = 4,
    NmeaTypeVtg = 5,
    NmeaTypeZda = 6,
    NmeaTypeDtm = 7,
    NmeaTypePtrk = 8, // the receiver's proprietary "$PTRK" sentence
    NmeaTypeSource =
        9 // template for a sentence typed in whole by the user; never recognised in received text
};

// Results of ParseNmeaSentence. Callers treat the three positive results alike.
enum NmeaParseResult : int
{
    NmeaParseNoText = -4,      // null text
    NmeaParseBadChecksum = -3, // checksum field present but wrong
    NmeaParseNoChecksum = -2,  // no "*hh" field
    NmeaParseUnsupported = -1, // address of 8 characters or more, or (with a record) not in the address table
    NmeaParsePosition = 1,     // GGA, GLL, RMC, VTG parsed
    NmeaParseSatellites = 2,   // GSA, GSV parsed
    NmeaParseOther = 3         // ZDA, DTM, PTRK parsed; or a sound sentence checked without a record
};

// Positions below are signed decimal degrees (north and east positive). "Single precision" values
// were converted as a 32-bit float and then widened, as the receivers' own tools show them.
// A time fills hour..milliseconds only; a date fills year, month and day only.

struct NmeaGgaRecord
{
    static constexpr std::int32_t kType = NmeaTypeGga;
    platform::SystemTime time{};
    double latitudeDeg = 0.0;
    char latitudeLetter = 'N'; // 'N' when latitudeDeg >= 0, else 'S'
    double longitudeDeg = 0.0;
    char longitudeLetter = 'E'; // 'E' when longitudeDeg >= 0, else 'W'
    std::uint16_t gpsQuality = 0;
    std::uint16_t satellitesUsed = 0;
    double hdop = 0.0;     // single precision
    double altitude = 0.0; // single precision, in altitudeUnit
    char altitudeUnit = ' ';
    double geoidSeparation = 0.0; // single precision, in separationUnit
    char separationUnit = ' ';
    double differentialAgeS = 0.0; // single precision
    std::uint16_t differentialStationId = 0;
};

struct NmeaGllRecord
{
    static constexpr std::int32_t kType = NmeaTypeGll;
    double latitudeDeg = 0.0;
    char latitudeLetter = 'N';
    double longitudeDeg = 0.0;
    char longitudeLetter = 'E';
    platform::SystemTime time{};
    char status = ' ';
    char mode = ' ';
};

// NMEA 0183 gives a GSA 12 PRN fields (3 to 14) and the PDOP, HDOP and VDOP behind them (15 to 17);
// NMEA 4.10 adds a one-digit system ID after the VDOP. Receivers that track more satellites send more
// PRN fields, older ones fewer; the parse tells where the DOPs are (see ParseNmeaGSA).
struct NmeaGsaRecord
{
    static constexpr std::int32_t kType = NmeaTypeGsa;
    static constexpr std::int32_t kStandardPrnFields = 12;
    static constexpr std::int32_t kFirstPrnField = 3;
    static constexpr std::int32_t kStandardDopField = 15;
    // PRN fields the record holds at most; a sentence's further ones are counted but not held.
    static constexpr std::size_t kMaxPrns = 32;

    char selectionMode = ' '; // first character of field 1; the separator itself when the field is empty
    std::uint16_t fixType = 0;
    // The sentence's PRN fields from field 3 on: 12 at the standard places, more or fewer as the
    // sentence carries them.
    std::uint16_t prnFields = kStandardPrnFields;
    // Field number of the PDOP (HDOP and VDOP follow it); 0 when the sentence's DOPs could not be told
    // from its PRNs, and then it has none.
    std::uint16_t pdopField = kStandardDopField;
    std::array<std::uint16_t, kMaxPrns>
        prns{};        // the first prnFields (at most kMaxPrns); 0 for an empty field
    double pdop = 0.0; // single precision
    double hdop = 0.0; // single precision
    double vdop = 0.0; // single precision

    // The PRN fields the record holds.
    std::span<const std::uint16_t> Prns() const
    {
        return std::span<const std::uint16_t>(prns).first(std::min<std::size_t>(prnFields, kMaxPrns));
    }
};

struct NmeaGsvSatellite
{
    std::uint16_t prn = 0;
    double elevationDeg = 0.0; // the block's second field; -1.0 when empty
    double azimuthDeg = 0.0;   // the block's third field; -1.0 when empty
    std::uint16_t snrDbHz = 0;
};

struct NmeaGsvRecord
{
    static constexpr std::int32_t kType = NmeaTypeGsv;
    std::uint16_t sentenceCount = 0;
    std::uint16_t sentenceNumber = 0;
    std::uint16_t satellitesInView = 0;
    std::uint16_t blockCount = 0; // satellite blocks held, 0 to 4
    std::array<NmeaGsvSatellite, 4> satellites{};
};

struct NmeaRmcRecord
{
    static constexpr std::int32_t kType = NmeaTypeRmc;
    platform::SystemTime time{};
    char status = ' '; // character at the start of field 2
    double latitudeDeg = 0.0;
    char latitudeLetter = 'N';
    double longitudeDeg = 0.0;
    char longitudeLetter = 'E';
    double speedKnots = 0.0;           // single precision
    double courseDeg = 0.0;            // single precision
    platform::SystemTime date{};       // year, month, day
    double magneticVariationDeg = 0.0; // single precision
    char variationLetter = ' ';
    char mode = ' ';
};

struct NmeaVtgRecord
{
    static constexpr std::int32_t kType = NmeaTypeVtg;
    double trueCourseDeg = 0.0;     // single precision
    double magneticCourseDeg = 0.0; // single precision
    char magneticLetter = ' ';
    double speedKnots = 0.0; // single precision
    char knotsLetter = ' ';
    double speedKmh = 0.0; // single precision
    char kmhLetter = ' ';
    char mode = ' '; // mode indicator (NMEA 2.3 and later); ' ' when the sentence has none
};

struct NmeaZdaRecord
{
    static constexpr std::int32_t kType = NmeaTypeZda;
    platform::SystemTime time{};
    platform::SystemTime date{};
    std::uint16_t zoneHours = 0;
    std::uint16_t zoneMinutes = 0;
};

struct NmeaDtmRecord
{
    static constexpr std::int32_t kType = NmeaTypeDtm;
    std::array<char, 3> localDatum{}; // NUL-terminated, at most 2 characters; a longer code leaves it empty
    char localSubdivision = ' ';
    double latitudeOffset = 0.0; // single precision
    char latitudeLetter = ' ';
    double longitudeOffset = 0.0; // single precision
    char longitudeLetter = ' ';
    double altitudeOffset = 0.0; // single precision
    std::array<char, 3> referenceDatum{};

    std::string_view LocalDatum() const { return localDatum.data(); }
    std::string_view ReferenceDatum() const { return referenceDatum.data(); }
};

struct NmeaPtrkRecord
{
    static constexpr std::int32_t kType = NmeaTypePtrk;
    std::array<char, 12> command{}; // "ERR", "CFG_R", "TAG", ...; empty when 12 characters or longer
    std::int32_t item = 0;

    std::string_view Command() const { return command.data(); }
};

// The parse of one sentence. The body matches `type` only after a successful parse; use Get<T>(),
// which answers null unless both the type and the body are those of T.
struct NmeaSentenceRecord
{
    std::int32_t type = 0;     // NmeaSentenceType (0 in a zeroed record, with no body); -1 before the lookup
    std::uint8_t checksum = 0; // XOR computed by the checksum check
    // Bit n set: data field n (1 to 31) holds characters that are no value of its kind: a number
    // field that is not a well-formed number, a time that is not hhmmss[.f...] within range (hours
    // 0-23, minutes 0-59, seconds 0-60), a date that is not ddmmyy (RMC) or dd, mm, yyyy (ZDA) of a
    // day of the calendar, a position beyond 90 degrees of latitude or 180 of longitude or with
    // minutes of 60 or more, a hemisphere other than N/S or E/W beside a position, a course outside
    // 0-360 degrees, a negative speed. Such a field counts as absent: the body holds what an empty
    // field gives, and the getters that need it do not answer. A position marks its number field
    // (its hemisphere field when that is wrong); a ZDA date its three fields.
    std::uint32_t malformed = 0;
    // Bit n set: data field n (1 to 31), a number, time, date or position field, held no characters
    // (or the sentence ended before it). The body holds 0 there; it is no value either.
    std::uint32_t empty = 0;
    std::variant<std::monostate, NmeaGgaRecord, NmeaGllRecord, NmeaGsaRecord, NmeaGsvRecord, NmeaRmcRecord,
                 NmeaVtgRecord, NmeaZdaRecord, NmeaDtmRecord, NmeaPtrkRecord>
        body;

    template <class T> const T* Get() const { return type == T::kType ? std::get_if<T>(&body) : nullptr; }
    // True when field n is marked in `malformed` (false for numbers outside 1 to 31).
    bool IsMalformed(std::int32_t field) const
    {
        return field > 0 && field < 32 && ((malformed >> field) & 1u) != 0;
    }
    // True when none of the fields of mask (bit n for field n, NmeaFieldBits) is malformed; empty
    // fields pass (an empty PRN field of a GSA is no satellite, not a fault).
    bool AreSound(std::uint32_t mask) const { return (malformed & mask) == 0; }
    // True when every field of mask holds a value: none is malformed or empty.
    bool HaveValues(std::uint32_t mask) const { return ((malformed | empty) & mask) == 0; }
};

// The mask of the given data fields (1 to 31) for NmeaSentenceRecord::malformed.
constexpr std::uint32_t NmeaFieldBits(std::initializer_list<int> fields)
{
    std::uint32_t mask = 0;
    for (int field : fields)
        if (field > 0 && field < 32)
            mask |= 1u << field;
    return mask;
}

// The mask of the data fields first to last.
constexpr std::uint32_t NmeaFieldRange(int first, int last)
{
    std::uint32_t mask = 0;
    for (int field = first; field <= last; ++field)
        if (field > 0 && field < 32)
            mask |= 1u << field;
    return mask;
}

// --- Checking and parsing -------------------------------------------------------------------

// Checks and parses one sentence (from its "$", line end not included). Without a record only the
// checksum and the length of the address field are checked; with one, the address is looked up and
// the sentence's fields are read into it. Returns a NmeaParseResult. Pure; callable from any thread.
int ParseNmeaSentence(const char* text, NmeaSentenceRecord* record);
int ParseNmeaSentence(std::string_view text, NmeaSentenceRecord* record);

// What checking a sentence found, so that decoding it need not look again.
struct NmeaSentenceCheck
{
    int result = NmeaParseNoText; // ParseNmeaSentence(text, nullptr)
    std::uint8_t checksum = 0;    // the XOR computed, once a "*hh" field was found
    std::size_t addressEnd = 0;   // with NmeaParseOther: index of the ',' or '*' that ends the address field
};

// The check of ParseNmeaSentence(text, nullptr), with what it found on the way.
NmeaSentenceCheck CheckNmeaSentence(std::string_view text);

// ParseNmeaSentence(text, &record) for a text whose check found it sound (NmeaParseOther): the same
// result and record without checking it a second time.
int DecodeCheckedNmeaSentence(std::string_view text, const NmeaSentenceCheck& check,
                              NmeaSentenceRecord& record);

// Index of the '*' that opens a checksum field of two alphanumeric characters, or -1.
// A '$' met before the first '*' also gives -1; the first character is not examined.
int FindNmeaChecksumField(std::string_view text);

// XOR of the characters from index 1 up to starIndex - 1, compared with the two characters after the
// '*' as upper-case hexadecimal. The computed value is stored in checksum whatever the outcome.
bool VerifyNmeaChecksum(std::string_view text, std::uint8_t& checksum, std::size_t starIndex);

// XOR of the characters from index 1 up to length - 1 (the NMEA checksum of text[0, length)).
std::uint8_t ComputeNmeaChecksum(std::string_view text, std::size_t length);

// Writes "*HH\r\n" and a NUL at text[length], HH being the checksum of text[0, length) in upper-case
// hexadecimal. Returns the new length (length + 5), or 0 and writes nothing when the buffer of
// `capacity` bytes cannot hold the result with its NUL.
std::size_t AppendNmeaChecksum(char* text, std::size_t length, std::size_t capacity);

// The same on a std::string: the text is cut at `length` and "*HH\r\n" appended.
void AppendNmeaChecksum(std::string& text, std::size_t length);

// A copy of a user text that is safe inside one field of a sentence (tag texts): ',', '*', '$', CR, LF
// and NUL, which would split or end the sentence, become blanks.
std::string MakeNmeaFieldText(std::string_view text);

// --- Field readers --------------------------------------------------------------------------
// Each reads the field that starts at pos and moves pos to the start of the next field. A field ends
// at ',', '*' or the end of the text. The data of a sentence end at the '*' of its checksum field:
// a reader leaves pos on that '*', so every field after the last one the sentence carries reads as
// empty, as it does at the end of the text. Empty fields give std::nullopt, and so do malformed ones
// (see NmeaSentenceRecord::malformed): a number is an optional sign, digits and at most one decimal
// point, with at least one digit.

// Distance from pos to the start of the next field: the characters before the first ',' or '*' (or
// the end), plus one when a ',' stopped the count. A '*' is not stepped over: there is no next field.
std::size_t NmeaFieldAdvance(std::string_view text, std::size_t pos);

std::optional<std::int32_t> ReadNmeaInt(std::string_view text, std::size_t& pos);
// The value is converted in single precision and widened.
std::optional<double> ReadNmeaFloat(std::string_view text, std::size_t& pos);
// The field's first character; ' ' when the field is empty.
char ReadNmeaChar(std::string_view text, std::size_t& pos);
// The field when 0 < length < capacity, else an empty view (the destination is then left empty).
std::string_view ReadNmeaText(std::string_view text, std::size_t& pos, std::size_t capacity);
// hhmmss[.f...]: hour, minute, second and the fraction in milliseconds (".5" 500, ".80" 800, digits
// after the third dropped); nullopt for any other form and for a time out of range.
std::optional<platform::SystemTime> ReadNmeaTime(std::string_view text, std::size_t& pos);
// ddmmyy, six digits: year (80..99 -> 19xx, below 80 -> 20xx), month, day; nullopt for a field of
// any other length, any character that is not a digit, or a day that is not in the calendar.
std::optional<platform::SystemTime> ReadNmeaDate(std::string_view text, std::size_t& pos);
// Which half of a position a number field holds: its range and its hemisphere letters.
enum class NmeaAxis
{
    Latitude,  // up to 90 degrees, 'N' or 'S'
    Longitude, // up to 180 degrees, 'E' or 'W'
};
// (d)ddmm.m... (any number of decimals) and the hemisphere field: signed degrees x 10^7, truncated
// ('S' and 'W' negative). Consumes both fields. nullopt for an empty or malformed number, a value
// beyond the axis's range, minutes of 60 or more, or a hemisphere that is not the axis's letter.
std::optional<std::int32_t> ReadNmeaLatLon(std::string_view text, std::size_t& pos, NmeaAxis axis);

// Sentence decoders: each starts at `start` (behind the address field), reads its fields in order,
// sets the record's type and body and returns its NmeaParseResult. A sentence with fewer fields
// than its type defines parses without error.
int ParseNmeaGGA(std::string_view text, std::size_t start, NmeaSentenceRecord& record);
int ParseNmeaGLL(std::string_view text, std::size_t start, NmeaSentenceRecord& record);
// GSA: 12 PRN fields or fewer fields read at the standard places (a sentence cut short keeps them, and
// its missing DOPs are absent). With more than 12 PRN fields the DOPs are the three fields before the
// end or before a one-digit system ID, and every field before them from field 3 on is a PRN. A field
// with a decimal point is never a PRN: a sentence with fewer PRN fields has its DOPs where they
// stand. Where the DOPs cannot be told from the PRNs, the sentence gives none (pdopField 0).
int ParseNmeaGSA(std::string_view text, std::size_t start, NmeaSentenceRecord& record);
int ParseNmeaGSV(std::string_view text, std::size_t start, NmeaSentenceRecord& record);
int ParseNmeaRMC(std::string_view text, std::size_t start, NmeaSentenceRecord& record);
int ParseNmeaVTG(std::string_view text, std::size_t start, NmeaSentenceRecord& record);
int ParseNmeaZDA(std::string_view text, std::size_t start, NmeaSentenceRecord& record);
int ParseNmeaDTM(std::string_view text, std::size_t start, NmeaSentenceRecord& record);
int ParseNmeaPTRK(std::string_view text, std::size_t start, NmeaSentenceRecord& record);

// --- Sentence table -------------------------------------------------------------------------

using NmeaSentenceDecoder = int (*)(std::string_view text, std::size_t start, NmeaSentenceRecord& record);

// One row of the sentence table. Rows with a decoder form the address table (in table order); the
// address comparison is exact and case-sensitive.
struct NmeaSentenceEntry
{
    std::int32_t type;
    std::string_view address;   // address field with its '$'; empty for rows that are never received
    std::string_view name;      // message-type name
    std::int32_t nominalLength; // carried along; nothing checks it
    std::int32_t fieldCount;    // commas of an empty template of this type
    NmeaSentenceDecoder decoder;
    std::string_view description; // shown by descriptions and type lists; empty for the last two rows
};

// Every row, in table order (GGA ... PTRK, NMEA_SOURCE, NMEA_CRC_BROKEN).
std::span<const NmeaSentenceEntry> NmeaSentenceTable();

// The row of a type, or null.
const NmeaSentenceEntry* FindNmeaSentenceByType(std::int32_t type);
// The first row whose name equals `name` without regard to (ASCII) case, or null.
const NmeaSentenceEntry* FindNmeaSentenceByName(std::string_view name);

// Program-wide name strings that messages point to; they live for the whole run.
// The type name of a table row (the row's name), or null for a type without a row.
const std::string* NmeaSentenceNameString(std::int32_t type);
const std::string& NmeaNameNotAvailable(); // "N/A": a message whose type has no row
const std::string& NmeaNameUnknown();      // "UNKNOWN": the custom-sentence template
const std::string& NmeaProtocolName();     // "NMEA"
