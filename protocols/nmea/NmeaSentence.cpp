// NMEA 0183 sentence parser: checksum check, address lookup, field readers and the sentence table.
#include "protocols/nmea/NmeaSentence.h"

#include "platform/AsciiCase.h"
#include "platform/Numbers.h"

#include <algorithm>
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

// Index of the ',' or '*' that ends the field at pos, or the text's size (pos < size).
std::size_t FieldEnd(std::string_view text, std::size_t pos)
{
    // A plain loop: find_first_of with a set runs a search per character.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin + pos; p < end; ++p)
        if (*p == ',' || *p == '*')
            return static_cast<std::size_t>(p - begin);
    return text.size();
}

// The field at pos (empty when it is), moving pos to the start of the next field: one scan. The data
// end at the '*' of the checksum field: pos stays on it, so every field after the last is empty.
std::string_view TakeField(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size())
        return {};
    const char* const begin = text.data();
    const char* const start = begin + pos;
    const char* const end = begin + text.size();
    const char* p = start;
    for (; p < end; ++p)
    {
        if (*p == ',')
        {
            pos = static_cast<std::size_t>(p - begin) + 1;
            return std::string_view(start, static_cast<std::size_t>(p - start));
        }
        if (*p == '*')
            break;
    }
    pos = static_cast<std::size_t>(p - begin);
    return std::string_view(start, static_cast<std::size_t>(p - start));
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
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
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

template <class Record> Record& Emplace(NmeaSentenceRecord& record)
{
    record.type = Record::kType;
    record.malformed = 0;
    record.empty = 0;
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
    // The description keeps "GPGZDA" byte for byte: viewer plug-ins get it in the message-type lists
    // (GetMsgTypeLists) and may find the type by it, so a corrected text would break plug-ins built
    // against this table.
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
    const std::size_t end = FieldEnd(text, pos);
    return end - pos + (end < text.size() && text[end] == ',' ? 1 : 0);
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
    if (text[scan.stop + 1] != kHexDigits[scan.sum >> 4] ||
        text[scan.stop + 2] != kHexDigits[scan.sum & 0x0F])
    {
        check.result = NmeaParseBadChecksum;
        return check;
    }
    // The address field: every character before the first ',' or '*', its '$' included.
    const std::size_t addressEnd = FieldEnd(text, 0);
    if (addressEnd > 7)
    {
        check.result = NmeaParseUnsupported;
        return check;
    }
    check.result = NmeaParseOther;
    check.addressEnd = addressEnd;
    return check;
}

int DecodeCheckedNmeaSentence(std::string_view text, const NmeaSentenceCheck& check,
                              NmeaSentenceRecord& record)
{
    record.checksum = check.checksum;
    record.type = NmeaTypeUnknown;
    record.malformed = 0;
    record.empty = 0;
    // The fields begin behind the address's ','; an address closed by the '*' has none.
    const std::size_t start = check.addressEnd + (text[check.addressEnd] == ',' ? 1 : 0);
    if (const NmeaSentenceDecoder decoder = FindDecoder(text.substr(0, check.addressEnd)))
        return decoder(text, start, record);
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

// What a field held.
enum class Field
{
    Empty,     // no characters
    Value,     // a value of its kind
    Malformed, // characters that are no value of its kind: read as an empty field
};

// The ranges of a course and of a speed; NaN and infinities lie outside both.
constexpr double kFullCircleDeg = 360.0;
constexpr double kMaxSpeed = std::numeric_limits<double>::max();

bool IsDigit(char c)
{
    return static_cast<unsigned>(c - '0') <= 9u;
}

// An optional sign, digits and at most one decimal point, at least one digit: what a receiver sends,
// with any number of decimals. Only fields the fast readers did not take come here.
bool IsWellFormedNumber(std::string_view field, bool signAllowed)
{
    std::size_t i = 0;
    if (signAllowed && !field.empty() && (field[0] == '-' || field[0] == '+'))
        i = 1;
    bool point = false;
    bool digit = false;
    for (; i < field.size(); ++i)
    {
        if (IsDigit(field[i]))
            digit = true;
        else if (field[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

bool AllDigits(std::string_view field)
{
    for (char c : field)
        if (!IsDigit(c))
            return false;
    return true;
}

// The readers behind ReadNmeaInt and ReadNmeaFloat and the decoders. A plain result and a value in a
// register: an std::optional result goes through memory and stalls on every field.
Field TakeInt(std::string_view text, std::size_t& pos, std::int32_t& value)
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
        // A ',' is stepped over; the end of the data (its '*' or the end of the text) is not.
        const bool comma = p < end && *p == ',';
        if (comma || p == end || *p == '*')
        {
            pos += static_cast<std::size_t>(p - begin) + (comma ? 1 : 0);
            value = digits;
            return p != begin ? Field::Value : Field::Empty;
        }
    }
    const std::string_view field = TakeField(text, pos);
    if (field.empty())
        return Field::Empty;
    // Decimals in an integer field are dropped, as always; stray characters make no number.
    if (!IsWellFormedNumber(field, true))
        return Field::Malformed;
    value = platform::ParseIntPrefix(field);
    return Field::Value;
}

Field TakeFloat(std::string_view text, std::size_t& pos, double& value)
{
    const std::string_view field = TakeField(text, pos);
    if (field.empty())
        return Field::Empty;
    if (!FastDecimal(field, value))
    {
        if (!IsWellFormedNumber(field, true))
            return Field::Malformed;
        value = platform::ParseDoublePrefix(field);
    }
    value = ToSinglePrecision(value);
    return Field::Value;
}

// Two digits at text[at] (the caller made sure they exist); -1 when either is no digit.
int TwoDigits(std::string_view text, std::size_t at)
{
    const auto high = static_cast<unsigned>(text[at] - '0');
    const auto low = static_cast<unsigned>(text[at + 1] - '0');
    return high <= 9u && low <= 9u ? static_cast<int>(high * 10 + low) : -1;
}

Field TakeTime(std::string_view text, std::size_t& pos, platform::SystemTime& time)
{
    const std::string_view field = TakeField(text, pos);
    if (field.empty())
        return Field::Empty;
    const std::size_t length = field.size();
    if (length < 6)
        return Field::Malformed;
    const int hour = TwoDigits(field, 0);
    const int minute = TwoDigits(field, 2);
    const int second = TwoDigits(field, 4);
    // A leap second is 60; negative results are non-digits.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return Field::Malformed;
    time = platform::SystemTime{};
    time.hour = static_cast<std::uint16_t>(hour);
    time.minute = static_cast<std::uint16_t>(minute);
    time.second = static_cast<std::uint16_t>(second);
    if (length == 6)
        return Field::Value;
    // The digits after the point are a fraction of a second whatever their number: ".5" is 500 ms,
    // ".80" 800 ms; digits beyond the thousandths are dropped.
    if (field[6] != '.')
        return Field::Malformed;
    int scale = 100;
    for (std::size_t digit = 7; digit < length; ++digit)
    {
        if (!IsDigit(field[digit]))
            return Field::Malformed;
        if (scale > 0)
        {
            time.milliseconds = static_cast<std::uint16_t>(time.milliseconds + (field[digit] - '0') * scale);
            scale /= 10;
        }
    }
    return Field::Value;
}

// A date of day, month and a year of yearDigits digits, exactly that many digits: a two-digit year of
// 80..99 is 19xx, below 80 20xx (so is a four-digit year below 80 and 80..99; 100 and above stays).
// A day that is not in the calendar (30 February, 31 April) makes no date.
Field TakeDate(std::string_view text, std::size_t& pos, platform::SystemTime& date, std::size_t yearDigits)
{
    // Every character up to the separator: a joined ZDA date ends with the text.
    const std::string_view field = TakeField(text, pos);
    if (field.empty())
        return Field::Empty;
    if (field.size() != 4 + yearDigits || !AllDigits(field))
        return Field::Malformed;
    const int day = TwoDigits(field, 0);
    const int month = TwoDigits(field, 2);
    std::int32_t year = IntOfChars(field, 4, yearDigits);
    if (year >= 80 && year <= 99)
        year += 1900;
    else if (year < 80)
        year += 2000;
    if (month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) >
            platform::DaysInMonth(static_cast<unsigned>(year), static_cast<unsigned>(month)))
        return Field::Malformed;
    date = platform::SystemTime{};
    date.day = static_cast<std::uint16_t>(day);
    date.month = static_cast<std::uint16_t>(month);
    date.year = static_cast<std::uint16_t>(year);
    return Field::Value;
}

// The digits of a year in an RMC date field and in a ZDA year field.
constexpr std::size_t kRmcYearDigits = 2;
constexpr std::size_t kZdaYearDigits = 4;

// The number field of a position and its hemisphere field. result is the signed degrees x 10^7
// (truncated) when both hold a value, else 0; hemisphere tells what the letter field held. A number
// beyond the axis's range or with minutes of 60 or more is malformed, and so is a letter that is not
// one of the axis's two (an empty letter only beside a number: a position needs its hemisphere).
Field TakeLatLon(std::string_view text, std::size_t& pos, NmeaAxis axis, std::int32_t& result,
                 Field& hemisphere)
{
    const std::string_view field = TakeField(text, pos);
    const std::string_view letter = TakeField(text, pos);
    result = 0;
    const bool latitude = axis == NmeaAxis::Latitude;
    const char positive = latitude ? 'N' : 'E';
    const char negative = latitude ? 'S' : 'W';
    const bool letterSound = letter.size() == 1 && (letter[0] == positive || letter[0] == negative);
    hemisphere =
        letterSound ? Field::Value : (letter.empty() && field.empty() ? Field::Empty : Field::Malformed);
    if (field.empty())
        return Field::Empty;
    if (!IsWellFormedNumber(field, false))
        return Field::Malformed;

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
        return Field::Malformed;

    std::int64_t value = static_cast<std::int64_t>(degrees) * 10000000;
    // The minutes with all their decimals: receivers of high precision send seven to ten.
    const std::string_view minutesText = field.substr(degreesText.size());
    if (!minutesText.empty())
    {
        double minutes = 0.0;
        if (!FastDecimal(minutesText, minutes))
            minutes = platform::ParseDoublePrefix(minutesText);
        // Minutes of 60 or more are no position; refusing them also keeps the sum in range.
        if (!(minutes >= 0.0 && minutes < 60.0))
            return Field::Malformed;
        value += static_cast<std::int64_t>(minutes / 60.0 * 10000000.0);
    }
    if (value > (latitude ? 900000000 : 1800000000))
        return Field::Malformed;
    if (letterSound)
        result = static_cast<std::int32_t>(letter[0] == negative ? -value : value);
    return Field::Value;
}

// Reads the fields of one sentence in order, numbering them from 1, and marks the malformed ones.
class FieldReader
{
public:
    FieldReader(std::string_view text, std::size_t start) : text_(text), pos_(start) {}

    // Integers and numbers: 0 for an empty or malformed field.
    std::int32_t Int()
    {
        std::int32_t value = 0;
        return Check(TakeInt(text_, pos_, value)) == Field::Value ? value : 0;
    }
    // False (value untouched) for an empty or malformed field.
    bool Int(std::int32_t& value) { return Check(TakeInt(text_, pos_, value)) == Field::Value; }
    double Float()
    {
        double value = 0.0;
        return Check(TakeFloat(text_, pos_, value)) == Field::Value ? value : 0.0;
    }
    // A number that must lie within low..high (NaN does not): one outside is malformed.
    double Float(double low, double high)
    {
        double value = 0.0;
        Field read = TakeFloat(text_, pos_, value);
        if (read == Field::Value && !(value >= low && value <= high))
            read = Field::Malformed;
        return Check(read) == Field::Value ? value : 0.0;
    }
    // The field's first character, ' ' for an empty field.
    char Char()
    {
        ++field_;
        return ReadNmeaChar(text_, pos_);
    }
    // The character where the field starts (the separator itself for an empty field).
    char Lead()
    {
        const char c = CharAt(text_, pos_);
        Skip();
        return c;
    }
    void Skip()
    {
        ++field_;
        SkipField(text_, pos_);
    }
    std::string_view Text(std::size_t capacity)
    {
        ++field_;
        return ReadNmeaText(text_, pos_, capacity);
    }
    // The field's characters as they are (empty for an empty field).
    std::string_view Raw()
    {
        ++field_;
        return TakeField(text_, pos_);
    }
    // All-zero for an empty or malformed field.
    platform::SystemTime Time()
    {
        platform::SystemTime time{};
        return Check(TakeTime(text_, pos_, time)) == Field::Value ? time : platform::SystemTime{};
    }
    // An RMC date (ddmmyy); all-zero for an empty or malformed field.
    platform::SystemTime Date()
    {
        platform::SystemTime date{};
        return Check(TakeDate(text_, pos_, date, kRmcYearDigits)) == Field::Value ? date
                                                                                  : platform::SystemTime{};
    }
    // Signed degrees of a position and its hemisphere (two fields); 0 when either holds no value.
    double LatLon(NmeaAxis axis)
    {
        std::int32_t value = 0;
        Field hemisphere = Field::Empty;
        Check(TakeLatLon(text_, pos_, axis, value, hemisphere));
        Check(hemisphere);
        return static_cast<double>(value) / 10000000.0;
    }
    // Marks `count` fields from `first` on as what they held (malformed or empty).
    void Mark(int first, int count, Field read)
    {
        if (read == Field::Malformed)
            malformed_ |= NmeaFieldRange(first, first + count - 1);
        else if (read == Field::Empty)
            empty_ |= NmeaFieldRange(first, first + count - 1);
    }
    int FieldNumber() const { return static_cast<int>(field_); }
    // Where the next field starts (or the end of the data).
    std::size_t Position() const { return pos_; }
    // Stores the marks into the record.
    void MarkInto(NmeaSentenceRecord& record) const
    {
        record.malformed = malformed_;
        record.empty = empty_;
    }

private:
    // Counts the field just read and marks it when malformed or empty.
    Field Check(Field read)
    {
        if (field_ < 32 && read != Field::Value)
            (read == Field::Malformed ? malformed_ : empty_) |= 1u << field_;
        ++field_;
        return read;
    }

    std::string_view text_;
    std::size_t pos_;
    std::uint32_t field_ = 1;
    std::uint32_t malformed_ = 0;
    std::uint32_t empty_ = 0;
};

} // namespace

std::optional<std::int32_t> ReadNmeaInt(std::string_view text, std::size_t& pos)
{
    std::int32_t value = 0;
    if (TakeInt(text, pos, value) != Field::Value)
        return std::nullopt;
    return value;
}

std::optional<double> ReadNmeaFloat(std::string_view text, std::size_t& pos)
{
    double value = 0.0;
    if (TakeFloat(text, pos, value) != Field::Value)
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
    platform::SystemTime time{};
    if (TakeTime(text, pos, time) != Field::Value)
        return std::nullopt;
    return time;
}

std::optional<platform::SystemTime> ReadNmeaDate(std::string_view text, std::size_t& pos)
{
    platform::SystemTime date{};
    if (TakeDate(text, pos, date, kRmcYearDigits) != Field::Value)
        return std::nullopt;
    return date;
}

std::optional<std::int32_t> ReadNmeaLatLon(std::string_view text, std::size_t& pos, NmeaAxis axis)
{
    std::int32_t value = 0;
    Field hemisphere = Field::Empty;
    if (TakeLatLon(text, pos, axis, value, hemisphere) != Field::Value || hemisphere != Field::Value)
        return std::nullopt;
    return value;
}

// --- Sentence decoders ----------------------------------------------------------------------

int ParseNmeaGGA(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    FieldReader f(text, start);
    NmeaGgaRecord& gga = Emplace<NmeaGgaRecord>(record);
    gga.time = f.Time();
    gga.latitudeDeg = f.LatLon(NmeaAxis::Latitude);
    gga.latitudeLetter = gga.latitudeDeg >= 0.0 ? 'N' : 'S';
    gga.longitudeDeg = f.LatLon(NmeaAxis::Longitude);
    gga.longitudeLetter = gga.longitudeDeg >= 0.0 ? 'E' : 'W';
    gga.gpsQuality = static_cast<std::uint16_t>(f.Int());
    gga.satellitesUsed = static_cast<std::uint16_t>(f.Int());
    gga.hdop = f.Float();
    gga.altitude = f.Float();
    gga.altitudeUnit = f.Char();
    gga.geoidSeparation = f.Float();
    gga.separationUnit = f.Char();
    gga.differentialAgeS = f.Float();
    gga.differentialStationId = static_cast<std::uint16_t>(f.Int());
    f.MarkInto(record);
    return NmeaParsePosition;
}

int ParseNmeaGLL(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    FieldReader f(text, start);
    NmeaGllRecord& gll = Emplace<NmeaGllRecord>(record);
    gll.latitudeDeg = f.LatLon(NmeaAxis::Latitude);
    gll.latitudeLetter = gll.latitudeDeg >= 0.0 ? 'N' : 'S';
    gll.longitudeDeg = f.LatLon(NmeaAxis::Longitude);
    gll.longitudeLetter = gll.longitudeDeg >= 0.0 ? 'E' : 'W';
    gll.time = f.Time();
    gll.status = f.Char();
    gll.mode = f.Char();
    f.MarkInto(record);
    return NmeaParsePosition;
}

namespace
{

// Where a GSA's PRN fields end and its DOPs are.
struct GsaLayout
{
    std::int32_t prnFields = NmeaGsaRecord::kStandardPrnFields;
    std::int32_t pdopField = NmeaGsaRecord::kStandardDopField; // 0: no DOPs
};

// One scan over the data fields: how many there are, the first from field 3 on with a decimal point
// (never a PRN), and the fields the layout is told by.
GsaLayout FindGsaLayout(std::string_view text, std::size_t start)
{
    constexpr std::int32_t kFirstPrn = NmeaGsaRecord::kFirstPrnField;
    constexpr std::int32_t kStandardPdop = NmeaGsaRecord::kStandardDopField;
    constexpr std::int32_t kStandardVdop = kStandardPdop + 2;
    // The starts of the last four fields and of field 15.
    std::array<std::size_t, 4> last{};
    std::size_t standardPdopStart = text.size();
    std::int32_t fields = 1;
    std::int32_t firstPoint = 0;
    last[1] = start;
    for (std::size_t pos = start; pos < text.size() && text[pos] != '*'; ++pos)
    {
        if (text[pos] == ',')
        {
            ++fields;
            last[static_cast<std::size_t>(fields) & 3u] = pos + 1;
            if (fields == kStandardPdop)
                standardPdopStart = pos + 1;
        }
        else if (text[pos] == '.' && firstPoint == 0 && fields >= kFirstPrn)
            firstPoint = fields;
    }
    // Field n (one of the last four) and field 15 as text.
    const auto field = [&](std::int32_t n)
    {
        std::size_t from = last[static_cast<std::size_t>(n) & 3u];
        return TakeField(text, from);
    };
    const auto standardPdop = [&]
    {
        std::size_t from = standardPdopStart;
        return TakeField(text, from);
    };
    const auto hasPoint = [](std::string_view v) { return v.find('.') != std::string_view::npos; };
    const auto isSystemId = [](std::string_view v) { return v.size() == 1 && IsDigit(v[0]); };

    // The last DOP field: the last field, or the one before a one-digit system ID (after more than 17
    // fields, or after a field with a point in a shorter sentence).
    const bool systemId = isSystemId(field(fields)) &&
                          (fields > kStandardVdop || (fields > kFirstPrn && hasPoint(field(fields - 1))));
    const std::int32_t dopEnd = systemId ? fields - 1 : fields;
    const bool pointsOnlyInDops = firstPoint == 0 || firstPoint >= dopEnd - 2;
    const auto dopsAtEnd = [&]
    {
        if (dopEnd - 2 < kFirstPrn || !pointsOnlyInDops)
            return false;
        for (std::int32_t n = dopEnd - 2; n <= dopEnd; ++n)
            if (!field(n).empty() && !hasPoint(field(n)))
                return false;
        return true;
    };
    // Where the DOPs cannot be told from the PRNs: the fields before the first with a point are PRNs.
    const GsaLayout noDops{(firstPoint != 0 ? firstPoint : dopEnd + 1) - kFirstPrn, 0};

    if (dopEnd <= kStandardVdop)
    {
        // 12 PRN fields or fewer fields: the standard places, also for a sentence cut short.
        if (firstPoint == 0 || firstPoint >= kStandardPdop)
            return GsaLayout{};
        // Fewer PRN fields: the DOPs stand where the first point is.
        if (dopsAtEnd())
            return GsaLayout{dopEnd - 2 - kFirstPrn, dopEnd - 2};
        return noDops;
    }
    if (dopEnd == kStandardVdop + 1 && field(dopEnd).empty() &&
        (firstPoint == 0 || firstPoint >= kStandardPdop))
    {
        // 13 PRN fields, or 12 and an empty system ID: the standard PDOP's place tells.
        const std::string_view pdop = standardPdop();
        if (hasPoint(pdop))
            return GsaLayout{};
        if (pdop.empty())
            return GsaLayout{NmeaGsaRecord::kStandardPrnFields, 0};
    }
    // More than 12 PRN fields: the DOPs are the last three.
    if (dopsAtEnd())
        return GsaLayout{dopEnd - 2 - kFirstPrn, dopEnd - 2};
    return noDops;
}

// True when a GSA read at the standard places holds what they say: no point in a PRN field (from
// prnsStart to dopsStart) and no field after the VDOP (which starts at vdopStart; the reader stands at
// end behind it) but a one-digit system ID.
bool HasStandardGsaPlaces(std::string_view text, std::size_t prnsStart, std::size_t dopsStart,
                          std::size_t vdopStart, std::size_t end)
{
    if (std::memchr(text.data() + prnsStart, '.', dopsStart - prnsStart) != nullptr)
        return false;
    // The reader steps over the ',' that closes a field, never over the end of the data.
    const bool fieldAfterVdop = end > vdopStart && text[end - 1] == ',';
    return !fieldAfterVdop ||
           (end < text.size() && IsDigit(text[end]) && (end + 1 == text.size() || text[end + 1] == '*'));
}

} // namespace

int ParseNmeaGSA(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    {
        // The standard places first: what nearly every receiver sends, in one pass.
        FieldReader f(text, start);
        NmeaGsaRecord& gsa = Emplace<NmeaGsaRecord>(record);
        gsa.selectionMode = f.Lead();
        gsa.fixType = static_cast<std::uint16_t>(f.Int());
        const std::size_t prnsStart = f.Position();
        for (std::size_t i = 0; i < static_cast<std::size_t>(NmeaGsaRecord::kStandardPrnFields); ++i)
            gsa.prns[i] = static_cast<std::uint16_t>(f.Int());
        const std::size_t dopsStart = f.Position();
        gsa.pdop = f.Float();
        gsa.hdop = f.Float();
        const std::size_t vdopStart = f.Position();
        gsa.vdop = f.Float();
        if (HasStandardGsaPlaces(text, prnsStart, dopsStart, vdopStart, f.Position()))
        {
            f.MarkInto(record);
            return NmeaParseSatellites;
        }
    }
    const GsaLayout layout = FindGsaLayout(text, start);
    FieldReader f(text, start);
    NmeaGsaRecord& gsa = Emplace<NmeaGsaRecord>(record);
    gsa.selectionMode = f.Lead();
    gsa.fixType = static_cast<std::uint16_t>(f.Int());
    gsa.prnFields = static_cast<std::uint16_t>(layout.prnFields);
    gsa.pdopField = static_cast<std::uint16_t>(layout.pdopField);
    for (std::int32_t i = 0; i < layout.prnFields; ++i)
    {
        if (static_cast<std::size_t>(i) < gsa.prns.size())
            gsa.prns[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(f.Int());
        else
            f.Skip();
    }
    if (layout.pdopField != 0)
    {
        gsa.pdop = f.Float();
        gsa.hdop = f.Float();
        gsa.vdop = f.Float();
    }
    f.MarkInto(record);
    return NmeaParseSatellites;
}

int ParseNmeaGSV(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    FieldReader f(text, start);
    NmeaGsvRecord& gsv = Emplace<NmeaGsvRecord>(record);
    gsv.sentenceCount = static_cast<std::uint16_t>(f.Int());
    gsv.sentenceNumber = static_cast<std::uint16_t>(f.Int());
    gsv.satellitesInView = static_cast<std::uint16_t>(f.Int());

    // Blocks this sentence holds: what is left of the satellites in view after the earlier sentences.
    std::int32_t blocks = static_cast<std::int32_t>(gsv.satellitesInView) - 4 * (gsv.sentenceNumber - 1);
    blocks = blocks < 0 ? 0 : (blocks > 4 ? 4 : blocks);
    gsv.blockCount = static_cast<std::uint16_t>(blocks);
    for (std::int32_t i = 0; i < blocks; ++i)
    {
        NmeaGsvSatellite& sat = gsv.satellites[static_cast<std::size_t>(i)];
        sat.prn = static_cast<std::uint16_t>(f.Int());
        std::int32_t elevation = 0;
        std::int32_t azimuth = 0;
        sat.elevationDeg = f.Int(elevation) ? static_cast<double>(elevation) : -1.0;
        sat.azimuthDeg = f.Int(azimuth) ? static_cast<double>(azimuth) : -1.0;
        sat.snrDbHz = static_cast<std::uint16_t>(f.Int());
    }
    f.MarkInto(record);
    return NmeaParseSatellites;
}

int ParseNmeaRMC(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    FieldReader f(text, start);
    NmeaRmcRecord& rmc = Emplace<NmeaRmcRecord>(record);
    rmc.time = f.Time();
    rmc.status = f.Lead();
    rmc.latitudeDeg = f.LatLon(NmeaAxis::Latitude);
    rmc.latitudeLetter = rmc.latitudeDeg >= 0.0 ? 'N' : 'S';
    rmc.longitudeDeg = f.LatLon(NmeaAxis::Longitude);
    rmc.longitudeLetter = rmc.longitudeDeg >= 0.0 ? 'E' : 'W';
    rmc.speedKnots = f.Float(0.0, kMaxSpeed);
    rmc.courseDeg = f.Float(0.0, kFullCircleDeg);
    rmc.date = f.Date();
    rmc.magneticVariationDeg = f.Float();
    rmc.variationLetter = f.Char();
    rmc.mode = f.Char();
    f.MarkInto(record);
    return NmeaParsePosition;
}

int ParseNmeaVTG(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    FieldReader f(text, start);
    NmeaVtgRecord& vtg = Emplace<NmeaVtgRecord>(record);
    vtg.trueCourseDeg = f.Float(0.0, kFullCircleDeg);
    f.Skip();
    vtg.magneticCourseDeg = f.Float(0.0, kFullCircleDeg);
    vtg.magneticLetter = f.Lead();
    vtg.speedKnots = f.Float(0.0, kMaxSpeed);
    vtg.knotsLetter = f.Lead();
    vtg.speedKmh = f.Float(0.0, kMaxSpeed);
    vtg.kmhLetter = f.Lead();
    vtg.mode = f.Char();
    f.MarkInto(record);
    return NmeaParsePosition;
}

int ParseNmeaZDA(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    FieldReader f(text, start);
    NmeaZdaRecord& zda = Emplace<NmeaZdaRecord>(record);
    zda.time = f.Time();

    // Day, month and year: two, two and four digits, joined (ddmmyyyy) and read as one date.
    const int firstDateField = f.FieldNumber();
    const std::string_view day = f.Raw();
    const std::string_view month = f.Raw();
    const std::string_view year = f.Raw();
    Field read = Field::Empty;
    platform::SystemTime date{};
    if (!day.empty() || !month.empty() || !year.empty())
    {
        read = Field::Malformed;
        if (day.size() == 2 && month.size() == 2 && year.size() == kZdaYearDigits)
        {
            std::array<char, 4 + kZdaYearDigits> joined{};
            day.copy(joined.data(), 2);
            month.copy(joined.data() + 2, 2);
            year.copy(joined.data() + 4, kZdaYearDigits);
            std::size_t datePos = 0;
            read = TakeDate(std::string_view(joined.data(), joined.size()), datePos, date, kZdaYearDigits);
        }
    }
    f.Mark(firstDateField, 3, read);
    zda.date = read == Field::Value ? date : platform::SystemTime{};
    zda.zoneHours = static_cast<std::uint16_t>(f.Int());
    zda.zoneMinutes = static_cast<std::uint16_t>(f.Int());
    f.MarkInto(record);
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
    FieldReader f(text, start);
    NmeaDtmRecord& dtm = Emplace<NmeaDtmRecord>(record);
    CopyText(dtm.localDatum, f.Text(dtm.localDatum.size()));
    dtm.localSubdivision = f.Char();
    dtm.latitudeOffset = f.Float();
    dtm.latitudeLetter = f.Char();
    dtm.longitudeOffset = f.Float();
    dtm.longitudeLetter = f.Char();
    dtm.altitudeOffset = f.Float();
    CopyText(dtm.referenceDatum, f.Text(dtm.referenceDatum.size()));
    f.MarkInto(record);
    return NmeaParseOther;
}

int ParseNmeaPTRK(std::string_view text, std::size_t start, NmeaSentenceRecord& record)
{
    FieldReader f(text, start);
    NmeaPtrkRecord& ptrk = Emplace<NmeaPtrkRecord>(record);
    CopyText(ptrk.command, f.Text(ptrk.command.size()));
    ptrk.item = f.Int();
    f.MarkInto(record);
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
        if (platform::EqualsNoCase(row.name, name))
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
