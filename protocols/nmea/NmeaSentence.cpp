// NMEA 0183 sentence parser: checksum check, address lookup, field readers and the sentence table.
#include "protocols/nmea/NmeaSentence.h"

#include "platform/Numbers.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr char kHexDigits[] = "0123456789ABCDEF";

// ASCII only: the process locale must not change what a sentence means.
constexpr bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The field at pos, without its separator (length NmeaFieldAdvance - 1, possibly empty).
// The field at pos (empty when it is), moving pos to the start of the next field: one scan.
std::string_view TakeField(std::string_view text, std::size_t& pos)
{
    const std::size_t advance = NmeaFieldAdvance(text, pos);
    const std::string_view field = advance <= 1 ? std::string_view() : text.substr(pos, advance - 1);
    pos += advance;
    return field;
}

// Moves pos to the start of the next field.
void SkipField(std::string_view text, std::size_t& pos)
{
    pos += NmeaFieldAdvance(text, pos);
}

// The character at pos, the separator itself for an empty field, NUL at the end of the text.
char CharAt(std::string_view text, std::size_t pos)
{
    return pos < text.size() ? text[pos] : '\0';
}

// atoi of at most `count` characters from pos (fewer at the end of the text).
std::int32_t IntOfChars(std::string_view text, std::size_t pos, std::size_t count)
{
    if (pos >= text.size())
        return 0;
    // Plain digits (times, dates, degrees) are read here; anything else goes to the general reader.
    if (count <= 9 && text.size() - pos >= count)
    {
        std::int32_t value = 0;
        std::size_t i = 0;
        for (; i < count; ++i)
        {
            const auto digit = static_cast<unsigned>(text[pos + i] - '0');
            if (digit > 9)
                break;
            value = value * 10 + static_cast<std::int32_t>(digit);
        }
        if (i == count)
            return value;
    }
    return platform::ParseIntPrefix(text.substr(pos, count));
}

// A double converted to single precision and back, without undefined behaviour for values that do
// not fit a float (they become infinities, as the hardware conversion gives).
// "[-]digits[.digits]" with at most 15 digits in all, read exactly: the digits as an integer divided
// by a power of ten are both exact doubles, so the quotient is the correctly rounded value, the same
// as the general reader gives. False for any other form.
bool FastDecimal(std::string_view field, double& out)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (negative)
        i = 1;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;
    for (; i < field.size(); ++i)
    {
        const char c = field[i];
        if (c >= '0' && c <= '9')
        {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (++digits > 15)
                return false;
            if (fraction >= 0)
                ++fraction;
        }
        else if (c == '.' && fraction < 0)
            fraction = 0;
        else
            return false;
    }
    if (digits == 0)
        return false;
    double value = static_cast<double>(mantissa);
    if (fraction > 0)
        value /= kPow10[fraction];
    out = negative ? -value : value;
    return true;
}

double ToSinglePrecision(double value)
{
    if (std::isnan(value))
        return value;
    if (value > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<double>::infinity();
    if (value < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<double>::infinity();
    return static_cast<double>(static_cast<float>(value));
}

double LatLonDegrees(std::optional<std::int32_t> value)
{
    return static_cast<double>(value.value_or(0)) / 10000000.0;
}

template <class Record> Record& Emplace(NmeaSentenceRecord& record)
{
    record.type = Record::kType;
    return record.body.emplace<Record>();
}

// The address table and the sentence table in one: decoder rows first, in address-table order.
constexpr NmeaSentenceEntry kSentenceTable[] = {
    {NmeaTypeGga, "$GPGGA", "GPGGA", 83, 14, &ParseNmeaGGA,
     "NMEA - GPGGA (Global Positioning System Fix Data)"},
    {NmeaTypeGll, "$GPGLL", "GPGLL", 52, 7, &ParseNmeaGLL,
     "NMEA - GPGLL (Geographic Position - Latitude/Longitude)"},
    {NmeaTypeGsa, "$GPGSA", "GPGSA", 68, 17, &ParseNmeaGSA, "NMEA - GPGSA (GPS DOP And Active Satellites)"},
    {NmeaTypeGsv, "$GPGSV", "GPGSV", 71, 19, &ParseNmeaGSV, "NMEA - GPGSV (Satellites In View)"},
    {NmeaTypeRmc, "$GPRMC", "GPRMC", 76, 12, &ParseNmeaRMC,
     "NMEA - GPRMC (Recommended Minimum Navigation Information)"},
    {NmeaTypeVtg, "$GPVTG", "GPVTG", 43, 9, &ParseNmeaVTG, "NMEA - GPVTG (Track Made Good and Ground Speed)"},
    // The "GPGZDA" in the description is how the workbench has always shown it; stored files rely on it.
    {NmeaTypeZda, "$GPZDA", "GPZDA", 42, 6, &ParseNmeaZDA, "NMEA - GPGZDA (Time and Date)"},
    {NmeaTypeDtm, "$GPDTM", "GPDTM", 53, 8, &ParseNmeaDTM, "NMEA - GPDTM (Datum Reference)"},
    {NmeaTypePtrk, "$PTRK", "PTRK", 20, 5, &ParseNmeaPTRK, "NMEA - PTRK (Command Message)"},
    {NmeaTypeSource, "", "NMEA_SOURCE", 256, 1, nullptr, ""},
    {NmeaTypeCrcBroken, "", "NMEA_CRC_BROKEN", 0, 0, nullptr, ""},
};

constexpr std::size_t kSentenceRows = std::size(kSentenceTable);

// Addresses fit the 7 characters that the address check allows.
static_assert(
    []
    {
        for (const auto& row : kSentenceTable)
            if (row.address.size() > 7)
                return false;
        return true;
    }());

// An address of up to 7 characters packed into one number (with its length), so that the address
// table is searched with integer compares.
constexpr std::uint64_t AddressKey(std::string_view address)
{
    std::uint64_t key = address.size();
    for (std::size_t i = 0; i < address.size() && i < 7; ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(address[i])) << (8 * (i + 1));
    return key;
}

struct AddressRow
{
    std::uint64_t key;
    NmeaSentenceDecoder decoder;
};

// The rows of the address table with their keys (built once, on first use).
const std::array<AddressRow, kSentenceRows>& AddressRows()
{
    static const std::array<AddressRow, kSentenceRows> rows = []
    {
        std::array<AddressRow, kSentenceRows> built{};
        std::size_t n = 0;
        for (const auto& row : kSentenceTable)
            if (row.decoder != nullptr)
                built[n++] = {AddressKey(row.address), row.decoder};
        return built;
    }();
    return rows;
}

// The decoder of an address of the address table, or null.
NmeaSentenceDecoder FindDecoder(std::string_view address)
{
    const std::uint64_t key = AddressKey(address);
    for (const auto& row : AddressRows())
        if (row.decoder != nullptr && row.key == key)
            return row.decoder;
    return nullptr;
}

} // namespace

// --- Checking and parsing -------------------------------------------------------------------

std::size_t NmeaFieldAdvance(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return 0;
    // A plain loop: find_first_of with a set runs a search per character.
    const char* const begin = text.data() + pos;
    const char* const end = text.data() + text.size();
    for (const char* p = begin; p < end; ++p)
        if (*p == ',' || *p == '*')
            return static_cast<std::size_t>(p - begin) + 1;
    return text.size() - pos;
}

namespace
{

// Where the body of a sentence (from index 1) stops at the first '*' or '$' (the text's size when
// neither comes), with the XOR of the characters before it: one pass for the checksum search, the
// check for a new sentence inside, and the checksum itself.
struct BodyScan
{
    std::size_t stop;
    std::uint8_t sum;
};

BodyScan ScanBody(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto hasByte = [](std::uint64_t word, char c)
    {
        const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
        return ((x - kOnes) & ~x & kHigh) != 0;
    };
    const char* p = text.data() + 1;
    const char* const end = text.data() + text.size();
    // Eight characters at a time up to the word that holds a '*' or '$', folded at the end.
    std::uint64_t wide = 0;
    while (end - p >= 8)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        if (hasByte(word, '*') || hasByte(word, '$'))
            break;
        wide ^= word;
        p += 8;
    }
    unsigned sum = 0;
    for (int shift = 0; shift < 64; shift += 8)
        sum ^= static_cast<unsigned>(wide >> shift) & 0xFFu;
    for (; p < end && *p != '*' && *p != '$'; ++p)
        sum ^= static_cast<unsigned char>(*p);
    return {static_cast<std::size_t>(p - text.data()), static_cast<std::uint8_t>(sum)};
}

// Index of the '*' that opens a checksum field found by the scan, or -1.
int ChecksumFieldOf(std::string_view text, const BodyScan& scan)
{
    const std::size_t i = scan.stop;
    if (i + 2 < text.size() && text[i] == '*' && IsAsciiAlnum(text[i + 1]) && IsAsciiAlnum(text[i + 2]))
        return static_cast<int>(i);
    return -1;
}

} // namespace

int FindNmeaChecksumField(std::string_view text)
{
    if (text.size() < 2)
        return -1;
    return ChecksumFieldOf(text, ScanBody(text));
}

std::uint8_t ComputeNmeaChecksum(std::string_view text, std::size_t length)
{
    const std::size_t end = length < text.size() ? length : text.size();
    if (end <= 1)
        return 0;
    // Eight characters at a time, folded at the end.
    const char* p = text.data() + 1;
    std::size_t n = end - 1;
    std::uint64_t wide = 0;
    for (; n >= 8; n -= 8, p += 8)
    {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, p, 8);
        wide ^= chunk;
    }
    unsigned sum = 0;
    for (; n > 0; --n, ++p)
        sum ^= static_cast<unsigned char>(*p);
    for (int shift = 0; shift < 64; shift += 8)
        sum ^= static_cast<unsigned>(wide >> shift) & 0xFFu;
    return static_cast<std::uint8_t>(sum);
}

bool VerifyNmeaChecksum(std::string_view text, std::uint8_t& checksum, std::size_t starIndex)
{
    checksum = ComputeNmeaChecksum(text, starIndex);
    if (starIndex + 2 >= text.size())
        return false;
    return text[starIndex + 1] == kHexDigits[checksum >> 4] &&
           text[starIndex + 2] == kHexDigits[checksum & 0x0F];
}

std::size_t AppendNmeaChecksum(char* text, std::size_t length, std::size_t capacity)
{
    if (text == nullptr || length + 6 > capacity)
        return 0;
    const std::uint8_t sum = ComputeNmeaChecksum(std::string_view(text, length), length);
    text[length] = '*';
    text[length + 1] = kHexDigits[sum >> 4];
    text[length + 2] = kHexDigits[sum & 0x0F];
    text[length + 3] = '\r';
    text[length + 4] = '\n';
    text[length + 5] = '\0';
    return length + 5;
}

void AppendNmeaChecksum(std::string& text, std::size_t length)
{
    if (length < text.size())
        text.resize(length);
    const std::uint8_t sum = ComputeNmeaChecksum(text, text.size());
    text += '*';
    text += kHexDigits[sum >> 4];
    text += kHexDigits[sum & 0x0F];
    text += "\r\n";
}

std::string MakeNmeaFieldText(std::string_view text)
{
    std::string field(text);
    for (char& c : field)
        if (c == ',' || c == '*' || c == '$' || c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return field;
}

int ParseNmeaSentence(const char* text, NmeaSentenceRecord* record)
{
    if (text == nullptr)
        return NmeaParseNoText;
    return ParseNmeaSentence(std::string_view(text), record);
}

NmeaSentenceCheck CheckNmeaSentence(std::string_view text)
{
    NmeaSentenceCheck check;
    if (text.data() == nullptr)
        return check;
    const BodyScan scan = text.size() < 2 ? BodyScan{0, 0} : ScanBody(text);
    const int star = text.size() < 2 ? -1 : ChecksumFieldOf(text, scan);
    if (star < 0)
    {
        check.result = NmeaParseNoChecksum;
        return check;
    }
    check.checksum = scan.sum;
    if (text[scan.stop + 1] != kHexDigits[scan.sum >> 4] || text[scan.stop + 2] != kHexDigits[scan.sum & 0x0F])
    {
        check.result = NmeaParseBadChecksum;
        return check;
    }
    // The address field: every character before the first ',' or '*', its '$' included.
    const std::size_t advance = NmeaFieldAdvance(text, 0);
    if (advance < 1 || advance - 1 > 7)
    {
        check.result = NmeaParseUnsupported;
        return check;
    }
    check.result = NmeaParseOther;
    check.addressEnd = advance - 1;
    return check;
}

int DecodeCheckedNmeaSentence(std::string_view text, const NmeaSentenceCheck& check, NmeaSentenceRecord& record)
{
    record.checksum = check.checksum;
    record.type = NmeaTypeUnknown;
    if (const NmeaSentenceDecoder decoder = FindDecoder(text.substr(0, check.addressEnd)))
        return decoder(text, check.addressEnd + 1, record);
    return NmeaParseUnsupported;
}

int ParseNmeaSentence(std::string_view text, NmeaSentenceRecord* record)
{
    const NmeaSentenceCheck check = CheckNmeaSentence(text);
    if (record == nullptr || check.result == NmeaParseNoText || check.result == NmeaParseNoChecksum)
        return check.result;
    if (check.result != NmeaParseOther)
    {
        record->checksum = check.checksum;
        return check.result;
    }
    return DecodeCheckedNmeaSentence(text, check, *record);
}

// --- Field readers --------------------------------------------------------------------------

namespace
{

// The readers behind ReadNmeaInt and ReadNmeaFloat, for the decoders: true with the value for a
// field that holds one, false for an empty field. A plain bool and a value in a register: an
// std::optional result goes through memory and stalls on every field.
bool TakeInt(std::string_view text, std::size_t& pos, std::int32_t& value)
{
    // One pass over the field for the common cases: an empty field, or up to nine plain digits,
    // closed by a separator.
    if (pos < text.size())
    {
        const char* const begin = text.data() + pos;
        const char* const end = text.data() + text.size();
        const char* const last = end - begin > 9 ? begin + 9 : end;
        std::int32_t digits = 0;
        const char* p = begin;
        for (; p < last; ++p)
        {
            const auto digit = static_cast<unsigned>(*p - '0');
            if (digit > 9)
                break;
            digits = digits * 10 + static_cast<std::int32_t>(digit);
        }
        if (p < end && (*p == ',' || *p == '*'))
        {
            pos += static_cast<std::size_t>(p - begin) + 1;
            value = digits;
            return p != begin;
        }
    }
    const std::string_view field = TakeField(text, pos);
    if (field.empty())
        return false;
    value = platform::ParseIntPrefix(field);
    return true;
}

bool TakeFloat(std::string_view text, std::size_t& pos, double& value)
{
    const std::string_view field = TakeField(text, pos);
    if (field.empty())
        return false;
    if (!FastDecimal(field, value))
        value = platform::ParseDoublePrefix(field);
    value = ToSinglePrecision(value);
    return true;
}

// The field's value, 0 when it is empty.
std::int32_t IntOrZero(std::string_view text, std::size_t& pos)
{
    std::int32_t value = 0;
    return TakeInt(text, pos, value) ? value : 0;
}

double FloatOrZero(std::string_view text, std::size_t& pos)
{
    double value = 0.0;
    return TakeFloat(text, pos, value) ? value : 0.0;
}

} // namespace

std::optional<std::int32_t> ReadNmeaInt(std::string_view text, std::size_t& pos)
{
    std::int32_t value = 0;
    if (!TakeInt(text, pos, value))
        return std::nullopt;
    return value;
}

std::optional<double> ReadNmeaFloat(std::string_view text, std::size_t& pos)
{
    double value = 0.0;
    if (!TakeFloat(text, pos, value))
        return std::nullopt;
    return value;
}

char ReadNmeaChar(std::string_view text, std::size_t& pos)
{
    const std::string_view field = TakeField(text, pos);
    return field.empty() ? ' ' : field[0];
}

std::string_view ReadNmeaText(std::string_view text, std::size_t& pos, std::size_t capacity)
{
    const std::string_view field = TakeField(text, pos);
    if (field.empty() || field.size() >= capacity)
        return {};
    return field;
}

std::optional<platform::SystemTime> ReadNmeaTime(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos;
    const std::size_t advance = NmeaFieldAdvance(text, pos);
    pos += advance;
    if (advance < 6)
        return std::nullopt;

    platform::SystemTime time{};
    time.hour = static_cast<std::uint16_t>(IntOfChars(text, start, 2));
    time.minute = static_cast<std::uint16_t>(IntOfChars(text, start + 2, 2));
    time.second = static_cast<std::uint16_t>(IntOfChars(text, start + 4, 2));
    // The digits after the point are a fraction of a second whatever their number: ".5" is 500 ms,
    // ".80" 800 ms; digits beyond the thousandths are dropped.
    std::size_t digit = start + 6;
    if (CharAt(text, digit) == '.')
    {
        int scale = 100;
        for (++digit; scale > 0 && CharAt(text, digit) >= '0' && CharAt(text, digit) <= '9';
             ++digit, scale /= 10)
            time.milliseconds = static_cast<std::uint16_t>(time.milliseconds + (text[digit] - '0') * scale);
    }
    return time;
}

std::optional<platform::SystemTime> ReadNmeaDate(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos;
    const std::size_t advance = NmeaFieldAdvance(text, pos);
    pos += advance;
    if (advance < 6)
        return std::nullopt;

    platform::SystemTime date{};
    date.day = static_cast<std::uint16_t>(IntOfChars(text, start, 2));
    date.month = static_cast<std::uint16_t>(IntOfChars(text, start + 2, 2));
    const std::size_t yearStart = start + 4;
    const std::size_t n = NmeaFieldAdvance(text, yearStart);
    // Four-digit years are recognised by the characters left (with a following separator, if any).
    std::int32_t year = IntOfChars(text, yearStart, (n > 2 && n < 5) ? 4 : 2);
    if (year >= 80 && year <= 99)
        year += 1900;
    else if (year < 80)
        year += 2000;
    date.year = static_cast<std::uint16_t>(year);
    return date;
}

std::optional<std::int32_t> ReadNmeaLatLon(std::string_view text, std::size_t& pos)
{
    const std::string_view field = TakeField(text, pos);
    const char hemisphere = ReadNmeaChar(text, pos);
    if (field.empty())
        return std::nullopt;

    // Degrees are everything before the last two integer digits of the minutes.
    std::size_t count = field.find('.');
    if (count == std::string_view::npos)
        count = field.size();
    if (count > 2)
        count -= 2;
    const std::string_view degreesText =
        (count >= 1 && count <= 10) ? field.substr(0, count) : std::string_view();
    const std::int32_t degrees = IntOfChars(degreesText, 0, degreesText.size());
    if (degrees < 0 || degrees > 180)
        return std::nullopt;

    std::int64_t value = static_cast<std::int64_t>(degrees) * 10000000;
    const std::string_view minutesText = field.substr(degreesText.size());
    if (!minutesText.empty() && minutesText.size() <= 11)
    {
        double minutes = 0.0;
        if (!FastDecimal(minutesText, minutes))
            minutes = platform::ParseDoublePrefix(minutesText);
        // Minutes of 60 or more (and NaN) are no position; refusing them also keeps the sum in range.
        if (!(minutes >= 0.0 && minutes < 60.0))
            return std::nullopt;
        value += static_cast<std::int64_t>(minutes / 60.0 * 10000000.0);
    }
    if (hemisphere == 'S' || hemisphere == 'W')
        value = -value;
    return static_cast<std::int32_t>(value);
}

// --- Sentence decoders ----------------------------------------------------------------------

int ParseNmeaGGA(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaGgaRecord& gga = Emplace<NmeaGgaRecord>(record);
    gga.time = ReadNmeaTime(text, pos).value_or(platform::SystemTime{});
    gga.latitudeDeg = LatLonDegrees(ReadNmeaLatLon(text, pos));
    gga.latitudeLetter = gga.latitudeDeg >= 0.0 ? 'N' : 'S';
    gga.longitudeDeg = LatLonDegrees(ReadNmeaLatLon(text, pos));
    gga.longitudeLetter = gga.longitudeDeg >= 0.0 ? 'E' : 'W';
    gga.gpsQuality = static_cast<std::uint16_t>(IntOrZero(text, pos));
    gga.satellitesUsed = static_cast<std::uint16_t>(IntOrZero(text, pos));
    gga.hdop = FloatOrZero(text, pos);
    gga.altitude = FloatOrZero(text, pos);
    gga.altitudeUnit = ReadNmeaChar(text, pos);
    gga.geoidSeparation = FloatOrZero(text, pos);
    gga.separationUnit = ReadNmeaChar(text, pos);
    gga.differentialAgeS = FloatOrZero(text, pos);
    gga.differentialStationId = static_cast<std::uint16_t>(IntOrZero(text, pos));
    return NmeaParsePosition;
}

int ParseNmeaGLL(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaGllRecord& gll = Emplace<NmeaGllRecord>(record);
    gll.latitudeDeg = LatLonDegrees(ReadNmeaLatLon(text, pos));
    gll.latitudeLetter = gll.latitudeDeg >= 0.0 ? 'N' : 'S';
    gll.longitudeDeg = LatLonDegrees(ReadNmeaLatLon(text, pos));
    gll.longitudeLetter = gll.longitudeDeg >= 0.0 ? 'E' : 'W';
    gll.time = ReadNmeaTime(text, pos).value_or(platform::SystemTime{});
    gll.status = ReadNmeaChar(text, pos);
    gll.mode = ReadNmeaChar(text, pos);
    return NmeaParsePosition;
}

int ParseNmeaGSA(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaGsaRecord& gsa = Emplace<NmeaGsaRecord>(record);
    gsa.selectionMode = CharAt(text, pos);
    SkipField(text, pos);
    gsa.fixType = static_cast<std::uint16_t>(IntOrZero(text, pos));
    for (auto& prn : gsa.prns)
        prn = static_cast<std::uint16_t>(IntOrZero(text, pos));
    gsa.pdop = FloatOrZero(text, pos);
    gsa.hdop = FloatOrZero(text, pos);
    gsa.vdop = FloatOrZero(text, pos);
    return NmeaParseSatellites;
}

int ParseNmeaGSV(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaGsvRecord& gsv = Emplace<NmeaGsvRecord>(record);
    gsv.sentenceCount = static_cast<std::uint16_t>(IntOrZero(text, pos));
    gsv.sentenceNumber = static_cast<std::uint16_t>(IntOrZero(text, pos));
    gsv.satellitesInView = static_cast<std::uint16_t>(IntOrZero(text, pos));

    // Blocks this sentence holds: what is left of the satellites in view after the earlier sentences.
    std::int32_t blocks = static_cast<std::int32_t>(gsv.satellitesInView) - 4 * (gsv.sentenceNumber - 1);
    blocks = blocks < 0 ? 0 : (blocks > 4 ? 4 : blocks);
    gsv.blockCount = static_cast<std::uint16_t>(blocks);
    for (std::int32_t i = 0; i < blocks; ++i)
    {
        NmeaGsvSatellite& sat = gsv.satellites[static_cast<std::size_t>(i)];
        sat.prn = static_cast<std::uint16_t>(IntOrZero(text, pos));
        std::int32_t elevation = 0;
        std::int32_t azimuth = 0;
        sat.elevationDeg = TakeInt(text, pos, elevation) ? static_cast<double>(elevation) : -1.0;
        sat.azimuthDeg = TakeInt(text, pos, azimuth) ? static_cast<double>(azimuth) : -1.0;
        sat.snrDbHz = static_cast<std::uint16_t>(IntOrZero(text, pos));
    }
    return NmeaParseSatellites;
}

int ParseNmeaRMC(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaRmcRecord& rmc = Emplace<NmeaRmcRecord>(record);
    rmc.time = ReadNmeaTime(text, pos).value_or(platform::SystemTime{});
    rmc.status = CharAt(text, pos);
    SkipField(text, pos);
    rmc.latitudeDeg = LatLonDegrees(ReadNmeaLatLon(text, pos));
    rmc.latitudeLetter = rmc.latitudeDeg >= 0.0 ? 'N' : 'S';
    rmc.longitudeDeg = LatLonDegrees(ReadNmeaLatLon(text, pos));
    rmc.longitudeLetter = rmc.longitudeDeg >= 0.0 ? 'E' : 'W';
    rmc.speedKnots = FloatOrZero(text, pos);
    rmc.courseDeg = FloatOrZero(text, pos);
    rmc.date = ReadNmeaDate(text, pos).value_or(platform::SystemTime{});
    rmc.magneticVariationDeg = FloatOrZero(text, pos);
    rmc.variationLetter = ReadNmeaChar(text, pos);
    rmc.mode = ReadNmeaChar(text, pos);
    return NmeaParsePosition;
}

int ParseNmeaVTG(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaVtgRecord& vtg = Emplace<NmeaVtgRecord>(record);
    vtg.trueCourseDeg = FloatOrZero(text, pos);
    SkipField(text, pos);
    vtg.magneticCourseDeg = FloatOrZero(text, pos);
    vtg.magneticLetter = CharAt(text, pos);
    SkipField(text, pos);
    vtg.speedKnots = FloatOrZero(text, pos);
    vtg.knotsLetter = CharAt(text, pos);
    SkipField(text, pos);
    vtg.speedKmh = FloatOrZero(text, pos);
    vtg.kmhLetter = CharAt(text, pos);
    return NmeaParsePosition;
}

int ParseNmeaZDA(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaZdaRecord& zda = Emplace<NmeaZdaRecord>(record);
    zda.time = ReadNmeaTime(text, pos).value_or(platform::SystemTime{});

    // Day, month and year joined without separators (ddmmyyyy), then read as one date.
    constexpr std::size_t kPartCapacity = 12;
    std::array<char, 3 * kPartCapacity> joined{};
    std::size_t length = 0;
    for (int part = 0; part < 3; ++part)
    {
        const std::string_view value = ReadNmeaText(text, pos, kPartCapacity);
        length += value.copy(joined.data() + length, joined.size() - length);
    }
    std::size_t datePos = 0;
    zda.date =
        ReadNmeaDate(std::string_view(joined.data(), length), datePos).value_or(platform::SystemTime{});
    zda.zoneHours = static_cast<std::uint16_t>(IntOrZero(text, pos));
    zda.zoneMinutes = static_cast<std::uint16_t>(IntOrZero(text, pos));
    return NmeaParseOther;
}

namespace
{
template <std::size_t N> void CopyText(std::array<char, N>& destination, std::string_view value)
{
    destination.fill('\0');
    value.copy(destination.data(), N - 1);
}
} // namespace

int ParseNmeaDTM(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaDtmRecord& dtm = Emplace<NmeaDtmRecord>(record);
    CopyText(dtm.localDatum, ReadNmeaText(text, pos, dtm.localDatum.size()));
    dtm.localSubdivision = ReadNmeaChar(text, pos);
    dtm.latitudeOffset = FloatOrZero(text, pos);
    dtm.latitudeLetter = ReadNmeaChar(text, pos);
    dtm.longitudeOffset = FloatOrZero(text, pos);
    dtm.longitudeLetter = ReadNmeaChar(text, pos);
    dtm.altitudeOffset = FloatOrZero(text, pos);
    CopyText(dtm.referenceDatum, ReadNmeaText(text, pos, dtm.referenceDatum.size()));
    return NmeaParseOther;
}

int ParseNmeaPTRK(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    std::size_t pos = start;
    NmeaPtrkRecord& ptrk = Emplace<NmeaPtrkRecord>(record);
    CopyText(ptrk.command, ReadNmeaText(text, pos, ptrk.command.size()));
    ptrk.item = IntOrZero(text, pos);
    return NmeaParseOther;
}

// --- Sentence table -------------------------------------------------------------------------

std::span<const NmeaSentenceEntry> NmeaSentenceTable()
{
    return kSentenceTable;
}

const NmeaSentenceEntry* FindNmeaSentenceByType(std::int32_t type)
{
    for (const auto& row : kSentenceTable)
        if (row.type == type)
            return &row;
    return nullptr;
}

const NmeaSentenceEntry* FindNmeaSentenceByName(std::string_view name)
{
    for (const auto& row : kSentenceTable)
    {
        if (row.name.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = AsciiLower(row.name[i]) == AsciiLower(name[i]);
        if (same)
            return &row;
    }
    return nullptr;
}

const std::string* NmeaSentenceNameString(std::int32_t type)
{
    // Built once, on first use; messages keep pointers to these strings for the whole run.
    static const std::array<std::string, kSentenceRows> names = []
    {
        std::array<std::string, kSentenceRows> result;
        for (std::size_t i = 0; i < kSentenceRows; ++i)
            result[i] = std::string(kSentenceTable[i].name);
        return result;
    }();
    // The received types are their own row numbers: no search for them.
    if (type >= 0 && static_cast<std::size_t>(type) < kSentenceRows &&
        kSentenceTable[static_cast<std::size_t>(type)].type == type)
        return &names[static_cast<std::size_t>(type)];
    for (std::size_t i = 0; i < kSentenceRows; ++i)
        if (kSentenceTable[i].type == type)
            return &names[i];
    return nullptr;
}

const std::string& NmeaNameNotAvailable()
{
    static const std::string name = "N/A";
    return name;
}

const std::string& NmeaNameUnknown()
{
    static const std::string name = "UNKNOWN";
    return name;
}

const std::string& NmeaProtocolName()
{
    static const std::string name = "NMEA";
    return name;
}
