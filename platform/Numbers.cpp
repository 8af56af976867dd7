// C-locale number formatting (a printf work-alike on std::to_chars) and parsing (std::from_chars).
#include "platform/Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform
{

// Formats typed arguments in printf style and parses numbers from text, on to_chars and
// from_chars, so the process locale has no effect. AppendFormatC walks the format, fills a Spec
// for each conversion and passes it with the next argument to the integer, floating or text
// formatter; these leave sign, padding and width to Emit. Of the parsers, the Prefix functions
// read what they can and return a value for whatever they get, while the Exact ones need the whole
// text to match and write their output only on success.
long long FormatArg::asSigned() const
{
    switch (kind_)
    {
    case Kind::Signed:
        return i_;
    case Kind::Unsigned:
        return static_cast<long long>(u_);
    case Kind::Double:
        return static_cast<long long>(d_);
    case Kind::Text:
        break;
    }
    // A text argument under a numeric conversion counts as 0.
    return 0;
}

unsigned long long FormatArg::asUnsigned() const
{
    switch (kind_)
    {
    case Kind::Signed:
        return static_cast<unsigned long long>(i_);
    case Kind::Unsigned:
        return u_;
    case Kind::Double:
        // Goes through long long because converting a double of -1 or less straight to an unsigned
        // type is undefined; -1.5 becomes -1 and then 2^64 - 1.
        return static_cast<unsigned long long>(static_cast<long long>(d_));
    case Kind::Text:
        break;
    }
    return 0;
}

double FormatArg::asDouble() const
{
    switch (kind_)
    {
    case Kind::Signed:
        return static_cast<double>(i_);
    case Kind::Unsigned:
        return static_cast<double>(u_);
    case Kind::Double:
        return d_;
    case Kind::Text:
        break;
    }
    return 0.0;
}

namespace
{

// The parsed form of one conversion. A precision of -1 means none was given, which differs from 0:
// floating conversions then use 6 digits, and integers keep their zero padding.
struct Spec
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    char conv = 0;
};

// Puts sign/prefix, zero padding and the digits together with the field width.
void Emit(std::string& out, const Spec& s, std::string_view sign, std::string_view digits, bool zeroPadAllowed)
{
    const std::size_t body = sign.size() + digits.size();
    const std::size_t width = s.width > 0 ? static_cast<std::size_t>(s.width) : 0;
    // For width 6, sign "-" and digits "42" the pad is 3, giving "-42   " when left-aligned,
    // "-00042" with zeros and "   -42" otherwise. Left alignment wins over the zero flag, and a
    // body wider than the field is never cut.
    const std::size_t pad = width > body ? width - body : 0;
    if (s.left)
    {
        out.append(sign);
        out.append(digits);
        out.append(pad, ' ');
    }
    else if (s.zero && zeroPadAllowed)
    {
        out.append(sign);
        out.append(pad, '0');
        out.append(digits);
    }
    else
    {
        out.append(pad, ' ');
        out.append(sign);
        out.append(digits);
    }
}

// Reduces the argument to a sign and an unsigned magnitude, writes the magnitude in the wanted
// base, and then applies precision and prefix before Emit pads the result.
void FormatInteger(std::string& out, const Spec& s, const FormatArg& arg)
{
    bool negative = false;
    unsigned long long magnitude = 0;
    const bool isSignedConv = s.conv == 'd' || s.conv == 'i';
    if (isSignedConv)
    {
        long long v = 0;
        if (arg.kind() == FormatArg::Kind::Unsigned)
            v = static_cast<long long>(arg.asUnsigned());
        else
            v = arg.asSigned();
        negative = v < 0;
        // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude
        // 2^63 has no signed form.
        magnitude = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    }
    else
    {
        // %u/%x/%o of a negative int prints its 32-bit two's complement, as a 32-bit printf does.
        if (arg.kind() == FormatArg::Kind::Signed)
        {
            const long long v = arg.asSigned();
            // So -1 under %x gives ffffffff, while a value below the 32-bit range keeps all 64
            // bits.
            if (v < 0 && v >= std::numeric_limits<std::int32_t>::min())
                magnitude = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
            else
                magnitude = static_cast<unsigned long long>(v);
        }
        else
            magnitude = arg.asUnsigned();
    }

    int base = 10;
    if (s.conv == 'x' || s.conv == 'X')
        base = 16;
    else if (s.conv == 'o')
        base = 8;

    std::array<char, 72> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, base);
    std::string digits(buf.data(), res.ptr);
    if (s.conv == 'X')
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; });
    if (s.precision >= 0)
    {
        // As in C, an explicit precision of 0 prints no digits for the value 0.
        if (s.precision == 0 && magnitude == 0)
            digits.clear();
        else if (digits.size() < static_cast<std::size_t>(s.precision))
            digits.insert(0, static_cast<std::size_t>(s.precision) - digits.size(), '0');
    }
    std::string sign;
    if (negative)
        sign = "-";
    else if (isSignedConv && s.plus)
        sign = "+";
    else if (isSignedConv && s.space)
        sign = " ";
    // The hexadecimal prefix joins the sign so that zero padding falls after it: %#06x of 255
    // gives "0x00ff". Octal gets a leading digit instead, unless precision has already put a zero
    // there.
    if (s.alt && magnitude != 0)
    {
        if (base == 16)
            sign += (s.conv == 'X') ? "0X" : "0x";
        else if (base == 8 && (digits.empty() || digits[0] != '0'))
            digits.insert(0, 1, '0');
    }
    // A given precision switches the zero flag off, as in C: %08.3d of 5 is "005" after five
    // spaces.
    Emit(out, s, sign, digits, s.precision < 0);
}

// Widens the exponent of a to_chars scientific text ("1.5e+00") to at least minDigits.
void WidenExponent(std::string& text, int minDigits)
{
    const auto e = text.find_first_of("eE");
    if (e == std::string::npos || e + 2 > text.size())
        return;
    const std::size_t digitsStart = e + 2; // after the sign
    const std::size_t have = text.size() - digitsStart;
    // With three digits wanted, "1.5e+00" becomes "1.5e+000"; an exponent that is already long
    // enough stays as it is.
    if (have < static_cast<std::size_t>(minDigits))
        text.insert(digitsStart, static_cast<std::size_t>(minDigits) - have, '0');
}

// Formats the absolute value and keeps the sign apart, so that Emit can put zero padding between
// the two. The text from to_chars is then adjusted for the '#' flag, the exponent width and upper
// case.
void FormatFloating(std::string& out, const Spec& s, double v, const FormatOptions& options)
{
    const bool upper = s.conv == 'E' || s.conv == 'G' || s.conv == 'F';
    // Reads the sign bit instead of comparing with 0, so that negative zero keeps its minus.
    const bool negative = std::signbit(v);
    std::string sign;
    if (negative)
        sign = "-";
    else if (s.plus)
        sign = "+";
    else if (s.space)
        sign = " ";

    if (!std::isfinite(v))
    {
        std::string text = std::isnan(v) ? "nan" : "inf";
        if (upper)
            std::transform(text.begin(), text.end(), text.begin(),
                           [](char c) { return static_cast<char>(c - 'a' + 'A'); });
        // Infinity and NaN are padded with spaces even under the zero flag.
        Emit(out, s, sign, text, false);
        return;
    }

    const double magnitude = std::fabs(v);
    const int precision = s.precision < 0 ? 6 : s.precision;
    std::array<char, 400> buf{};
    std::to_chars_result res{};
    // Setting bit 0x20 turns an ASCII capital into its small letter, so one test serves both
    // cases.
    const char lower = static_cast<char>(s.conv | 0x20);
    if (lower == 'f')
        res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::fixed, precision);
    else if (lower == 'e')
        res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific,
                            precision);
    else
    {
        const int p = precision == 0 ? 1 : precision;
        res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::general, p);
    }
    // Reached when the text outgrows the buffer: %.100f of 1e308 needs 309 + 1 + 100 = 410
    // characters, more than the 400 there are, and a "?" is written in its place.
    if (res.ec != std::errc())
    {
        Emit(out, s, sign, "?", false);
        return;
    }
    std::string digits(buf.data(), res.ptr);

    if (lower == 'g' && s.alt)
    {
        // '#' keeps trailing zeros: pad the significant digits back to the precision.
        const int p = precision == 0 ? 1 : precision;
        // The exponent is set aside so that zeros go onto the mantissa: 1e+10 becomes 1.00000e+10
        // at the default precision.
        const auto e = digits.find('e');
        std::string mantissa = digits.substr(0, e);
        const std::string exponent = e == std::string::npos ? std::string() : digits.substr(e);
        int significant = 0;
        bool seenNonZero = false;
        for (char c : mantissa)
        {
            if (c >= '0' && c <= '9')
            {
                if (c != '0')
                    seenNonZero = true;
                // Zeros before the first non-zero digit do not count: 0.0015 has two significant
                // digits, so four zeros are added to reach six.
                if (seenNonZero)
                    ++significant;
            }
        }
        // Zero has no non-zero digit, so its single 0 counts as one and the default precision
        // gives 0.00000.
        if (!seenNonZero)
            significant = 1;
        if (mantissa.find('.') == std::string::npos)
            mantissa += '.';
        if (significant < p)
            mantissa.append(static_cast<std::size_t>(p - significant), '0');
        digits = mantissa + exponent;
    }
    else if (s.alt && precision == 0 && digits.find('.') == std::string::npos)
    {
        // The point belongs before the exponent: %#.0e of 5 turns "5e+00" into "5.e+00".
        const auto e = digits.find('e');
        digits.insert(e == std::string::npos ? digits.size() : e, 1, '.');
    }

    if (lower == 'e' || lower == 'g')
        WidenExponent(digits, options.minExponentDigits);
    if (upper)
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return c == 'e' ? 'E' : c; });
    Emit(out, s, sign, digits, true);
}

void FormatText(std::string& out, const Spec& s, std::string_view text)
{
    // Precision is a limit in bytes, so it can split a multi-byte character.
    if (s.precision >= 0 && text.size() > static_cast<std::size_t>(s.precision))
        text = text.substr(0, static_cast<std::size_t>(s.precision));
    Spec noZero = s;
    noZero.zero = false;
    Emit(out, noZero, {}, text, false);
}

} // namespace

// Copies literal text and expands one conversion per round. A conversion that finds no argument
// left writes nothing, and surplus arguments are ignored.
void AppendFormatC(std::string& out, std::string_view format, std::initializer_list<FormatArg> args,
                   FormatOptions options)
{
    const FormatArg* next = args.begin();
    const FormatArg* const end = args.end();
    // Hands out the arguments in order, including those used by '*', and gives null once they run
    // out.
    auto take = [&]() -> const FormatArg* { return next != end ? next++ : nullptr; };

    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n)
    {
        const auto pct = format.find('%', i);
        if (pct == std::string_view::npos)
        {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, pct - i));
        i = pct + 1;
        // A lone percent sign at the end of the format is dropped.
        if (i >= n)
            break;
        if (format[i] == '%')
        {
            out.push_back('%');
            ++i;
            continue;
        }
        Spec s;
        for (; i < n; ++i)
        {
            const char c = format[i];
            if (c == '-')
                s.left = true;
            else if (c == '+')
                s.plus = true;
            else if (c == ' ')
                s.space = true;
            else if (c == '#')
                s.alt = true;
            else if (c == '0')
                s.zero = true;
            else
                break;
        }
        if (i < n && format[i] == '*')
        {
            const FormatArg* a = take();
            const long long w = a ? a->asSigned() : 0;
            // A negative width from an argument means left alignment in the absolute width, so -8
            // acts like the flag '-' with width 8.
            if (w < 0)
            {
                s.left = true;
                s.width = static_cast<int>(std::min<long long>(-w, 4096));
            }
            else
                s.width = static_cast<int>(std::min<long long>(w, 4096));
            ++i;
        }
        else
        {
            while (i < n && format[i] >= '0' && format[i] <= '9')
            {
                // Capping at every digit keeps the running value from overflowing, however many
                // digits the format holds.
                s.width = std::min(s.width * 10 + (format[i] - '0'), 4096);
                ++i;
            }
        }
        if (i < n && format[i] == '.')
        {
            ++i;
            // A point with no digits after it means precision 0.
            s.precision = 0;
            if (i < n && format[i] == '*')
            {
                const FormatArg* a = take();
                const long long p = a ? a->asSigned() : 0;
                // A negative precision from an argument counts as none given.
                s.precision = p < 0 ? -1 : static_cast<int>(std::min<long long>(p, 350));
                ++i;
            }
            else
            {
                while (i < n && format[i] >= '0' && format[i] <= '9')
                {
                    s.precision = std::min(s.precision * 10 + (format[i] - '0'), 350);
                    ++i;
                }
            }
        }
        // Length modifiers say nothing here: each argument carries its own type.
        while (i < n)
        {
            const char c = format[i];
            if (c == 'h' || c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'L' || c == 'q')
                ++i;
            else if (c == 'I' && format.substr(i, 3) == "I64")
                i += 3;
            else if (c == 'I' && format.substr(i, 3) == "I32")
                i += 3;
            else
                break;
        }
        // A conversion cut off by the end of the format writes nothing: "abc%5" gives "abc".
        if (i >= n)
            break;
        s.conv = format[i++];
        switch (s.conv)
        {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (const FormatArg* a = take())
                FormatInteger(out, s, *a);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            if (const FormatArg* a = take())
                FormatFloating(out, s, a->asDouble(), options);
            break;
        case 'c':
            if (const FormatArg* a = take())
            {
                const char ch = static_cast<char>(static_cast<unsigned char>(a->asUnsigned() & 0xFFu));
                // Only alignment and width are passed on, so a precision cannot remove the
                // character. The view has length 1, so a zero byte is written too.
                FormatText(out, Spec{s.left, false, false, false, false, s.width, -1, 'c'}, std::string_view(&ch, 1));
            }
            break;
        case 's':
            if (const FormatArg* a = take())
                FormatText(out, s, a->asText());
            break;
        default:
            // An unknown conversion is written as it stands.
            out.push_back('%');
            // Flags, width and precision are not repeated: %-5y comes out as "%y". No argument is
            // taken for the conversion itself.
            out.push_back(s.conv);
            break;
        }
    }
}

std::string FormatC(std::string_view format, std::initializer_list<FormatArg> args, FormatOptions options)
{
    std::string out;
    out.reserve(format.size() + 16);
    AppendFormatC(out, format, args, options);
    return out;
}

// Called without a precision, to_chars writes the fewest digits that read back as the same double,
// so 0.1 gives "0.1" and not a longer expansion.
std::string ShortestDouble(double value)
{
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), res.ptr);
}

namespace
{

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view SkipSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    return text.substr(i);
}

// Reads like atoi: leading space, one optional sign, then digits up to the first other character.
// Text without digits gives 0, and a value out of range stops at the limit of T.
template <typename T> T ParseSignedPrefix(std::string_view text)
{
    text = SkipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accumulate as a negative number so that the minimum of T is reachable.
    T value = 0;
    bool saturated = false;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        const T digit = static_cast<T>(c - '0');
        if (!saturated)
        {
            // Tests for overflow before multiplying. For 32 bits and a value of -214748364, the
            // digit 8 gives the bound -214748364 and is accepted, reaching the minimum exactly;
            // the digit 9 gives -214748363 and saturates.
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                saturated = true;
            else
                value = static_cast<T>(value * 10 - digit);
        }
    }
    if (saturated)
        return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    if (negative)
        return value;
    // The text 2147483648 ends at the 32-bit minimum without saturating; it cannot be negated, so
    // the maximum is returned.
    return value == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : static_cast<T>(-value);
}

} // namespace

std::int32_t ParseIntPrefix(std::string_view text)
{
    return ParseSignedPrefix<std::int32_t>(text);
}

std::int64_t ParseInt64Prefix(std::string_view text)
{
    return ParseSignedPrefix<std::int64_t>(text);
}

// Reads the longest number at the start of the text, after space and one sign, and gives 0 when
// there is none. The sign is taken off by hand because from_chars rejects a leading plus.
double ParseDoublePrefix(std::string_view text)
{
    text = SkipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A second sign ("--1") is no number for atof either.
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        return 0.0;
    double value = 0.0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // On this error from_chars leaves value unchanged and does not tell overflow from underflow,
    // so the text is scanned again for the power of ten of its first non-zero digit.
    if (res.ec == std::errc::result_out_of_range)
    {
        // Overflow gives infinity and underflow zero, as strtod does: decide by the decimal order.
        std::size_t i = 0;
        while (i < text.size() && text[i] == '0')
            ++i;
        long long order = 0;
        std::size_t intDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        {
            ++intDigits;
            ++i;
        }
        if (i < text.size() && text[i] == '.')
        {
            ++i;
            long long zeros = 0;
            while (i < text.size() && text[i] == '0')
            {
                ++zeros;
                ++i;
            }
            // With integer digits the order is their count less one, so 123.4 has order 2. Without
            // them the zeros after the point count: 0.001 has two, which gives -3.
            order = intDigits > 0 ? static_cast<long long>(intDigits) - 1 : -(zeros + 1);
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
        }
        else
            order = static_cast<long long>(intDigits) - 1;
        // The clamp keeps the sum from overflowing, since ParseInt64Prefix can return the limits
        // of its type.
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
            order += std::clamp<long long>(ParseInt64Prefix(text.substr(i + 1)), -1000000000LL, 1000000000LL);
        // Numbers outside the range of double have orders hundreds away from 0, so the sign of the
        // order decides: 1e400 has 400 and gives infinity, 1e-400 gives zero.
        value = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    else if (res.ec != std::errc())
        return 0.0;
    // Applied last, so that overflow and zero keep their sign as well.
    return negative ? -value : value;
}

bool ParseIntExact(std::string_view text, std::int32_t& out)
{
    if (text.empty())
        return false;
    if (text[0] == '+')
    {
        text.remove_prefix(1);
        // from_chars accepts a minus itself, so without this test "+-5" would be read as -5.
        if (text.empty() || text[0] == '-')
            return false;
    }
    std::int32_t value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Stopping short of the end means trailing characters, so "12 " fails, as does a number out of
    // range.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    out = value;
    return true;
}

// Takes digits of the given base with no sign, space or prefix: in base 16 the text "0x10" stops
// at the x and fails. Guid::Parse relies on this to reject hyphens inside a field.
bool ParseUIntExact(std::string_view text, std::uint32_t& out, int base)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    std::uint32_t value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    out = value;
    return true;
}

bool ParseDoubleExact(std::string_view text, double& out)
{
    if (text.empty())
        return false;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-')
    {
        negative = text[0] == '-';
        text.remove_prefix(1);
        // Without the test for a second sign, from_chars would take the minus of "--1" and the
        // text would pass as 1.
        if (text.empty() || text[0] == '+' || text[0] == '-')
            return false;
    }
    double value = 0.0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // A value out of range is a failure here, whereas ParseDoublePrefix turns it into infinity or
    // zero.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    out = negative ? -value : value;
    return true;
}

} // namespace platform
