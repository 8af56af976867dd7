// C-locale formatting against the C library's own printf, and the lenient/strict parsers.
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

using platform::FormatC;

namespace
{

// The C library in the "C" locale is the reference for every printf-compatible case.
template <typename T> std::string Reference(const char* fmt, T value)
{
    // The longest reference is 1e300 under "% f": a space, 301 digits, the point and six decimals,
    // 309 characters. A longer case would be cut without notice, since snprintf stops at the
    // buffer's end.
    char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buf, sizeof buf, fmt, value);
#pragma GCC diagnostic pop
    return buf;
}

} // namespace

TEST(FormatC, IntegersMatchPrintf)
{
    // The closing bar in the left-aligned formats makes trailing blanks visible. "%.0d" is here
    // for zero, which it prints as no digits at all.
    const char* formats[] = {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%x", "%X",
                             "%#x", "%#o", "%o", "%04X", "%.0d", "%+05d", "%-+6d|"};
    const int values[] = {0, 1, -1, 42, -42, 65535, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (const char* f : formats)
        for (int v : values)
        {
            SCOPED_TRACE(std::string(f) + " " + std::to_string(v));
            // printf takes an unsigned int for x, X and o, so the value is converted for both
            // sides; -1 under "%x" gives ffffffff.
            if (std::string(f).find_first_of("xXo") != std::string::npos)
                EXPECT_EQ(FormatC(f, {static_cast<unsigned>(v)}), Reference(f, static_cast<unsigned>(v)));
            else
                EXPECT_EQ(FormatC(f, {v}), Reference(f, v));
        }
    // The int is read back at 32 bits; widened to 64 bits first, -1 would print
    // 18446744073709551615.
    EXPECT_EQ(FormatC("%u", {-1}), "4294967295");
    EXPECT_EQ(FormatC("%lu", {4294967295UL}), "4294967295");
    EXPECT_EQ(FormatC("%lld", {-9223372036854775807LL - 1}), "-9223372036854775808");
    EXPECT_EQ(FormatC("%0.2d:%0.2d", {7, 5}), "07:05");
}

TEST(FormatC, FloatsMatchPrintf)
{
    const char* formats[] = {"%f", "%.0f", "%.3f", "%10.4f", "%-10.2f|", "%+.2f", "%010.3f", "%e", "%E", "%.2e",
                             "%12.4E", "%g", "%G", "%.3g", "%.10g", "%#.3g", "%#.0f", "%.12E", "% f"};
    // 2.5 is a tie under "%.0f" and goes to the even 2, and -0.0 has to keep its sign.
    const double values[] = {0.0, -0.0, 1.5, -1.5, 0.1, 123456.789, 1e-7, 6.02214076e23, 0.000123456, 99.995,
                             2.5, 1e300, -3.75e-300};
    for (const char* f : formats)
        for (double v : values)
        {
            SCOPED_TRACE(std::string(f) + " " + std::to_string(v));
            EXPECT_EQ(FormatC(f, {v}), Reference(f, v));
        }
    EXPECT_EQ(FormatC("%f", {std::numeric_limits<double>::infinity()}), "inf");
    EXPECT_EQ(FormatC("%E", {-std::numeric_limits<double>::infinity()}), "-INF");
}

TEST(FormatC, ThreeDigitExponentOnRequest)
{
    // The third argument is the least number of exponent digits, so 1e-123, which already has
    // three, gains none.
    EXPECT_EQ(FormatC("%E", {1.5}, {3}), "1.500000E+000");
    EXPECT_EQ(FormatC("%e", {1e-123}, {3}), "1.000000e-123");
    EXPECT_EQ(FormatC("%E", {1.5}), "1.500000E+00");
}

TEST(FormatC, TextCharactersAndOddCases)
{
    EXPECT_EQ(FormatC("%s=%c", {"key", 'A'}), "key=A");
    EXPECT_EQ(FormatC("[%5s|%-5s|%.2s]", {"ab", "cd", "efgh"}), "[   ab|cd   |ef]");
    EXPECT_EQ(FormatC("100%%", {}), "100%");
    EXPECT_EQ(FormatC("%d %d", {1}), "1 ");          // a missing argument prints nothing
    // Each asterisk takes an argument ahead of its value: 4 is the width for 7, and 2 the
    // precision for 3.14159.
    EXPECT_EQ(FormatC("%*d|%.*f", {4, 7, 2, 3.14159}), "   7|3.14");
    EXPECT_EQ(FormatC("%I64u", {std::uint64_t{1} << 40}), "1099511627776");
    EXPECT_EQ(FormatC("trailing %", {}), "trailing ");
    // An unknown conversion is copied out as text, while a lone percent sign at the end is
    // dropped.
    EXPECT_EQ(FormatC("%y", {1}), "%y");
}

TEST(FormatC, IgnoresTheProcessLocale)
{
    // The test command generates this locale; without it the test would prove nothing.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 is not installed";
    // The decimal comma is what gives the next checks their force: code that followed the locale
    // would write "3,25" and stop reading "3.25" at the point.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(FormatC("%.2f", {3.25}), "3.25");
    EXPECT_DOUBLE_EQ(platform::ParseDoublePrefix("3.25"), 3.25);
    // The locale belongs to the whole process, and Reference relies on "C" in any test that runs
    // afterwards.
    std::setlocale(LC_ALL, "C");
}

TEST(ParsePrefix, AtoiAndAtofRules)
{
    struct Case
    {
        const char* text;
        std::int32_t i;
        double d;
    };
    // Reading stops at the first character that doesn't fit: "1.5e3" is 1 as an integer but 1500
    // as a double, and "1e" keeps its 1. Integers beyond 32 bits are held at the nearest limit.
    const Case cases[] = {
        {"42abc", 42, 42.0},     {"  -17", -17, -17.0}, {"+8", 8, 8.0},        {"", 0, 0.0},
        {"abc", 0, 0.0},         {"1.5e3", 1, 1500.0}, {"--1", 0, 0.0},       {"\t12 3", 12, 12.0},
        {".5", 0, 0.5},          {"-0.25x", 0, -0.25},  {"1e", 1, 1.0},        {"2147483647", 2147483647, 2147483647.0},
        {"99999999999", 2147483647, 99999999999.0},     {"-99999999999", -2147483647 - 1, -99999999999.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::ParseIntPrefix(c.text), c.i);
        EXPECT_DOUBLE_EQ(platform::ParseDoublePrefix(c.text), c.d);
    }
    EXPECT_TRUE(std::isinf(platform::ParseDoublePrefix("1e999")));
    EXPECT_EQ(platform::ParseDoublePrefix("1e-999"), 0.0);
    EXPECT_EQ(platform::ParseInt64Prefix("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
}

TEST(ParseExact, WholeTextOnly)
{
    std::int32_t i = 5;
    EXPECT_TRUE(platform::ParseIntExact("-12", i));
    EXPECT_EQ(i, -12);
    EXPECT_FALSE(platform::ParseIntExact("12 ", i));
    EXPECT_FALSE(platform::ParseIntExact("", i));
    EXPECT_FALSE(platform::ParseIntExact("2147483648", i));
    // The three refusals above left the earlier result alone. 2147483648 is one past the maximum
    // and is refused here, where the prefix parser would clamp it.
    EXPECT_EQ(i, -12);
    std::uint32_t u = 0;
    EXPECT_TRUE(platform::ParseUIntExact("ff", u, 16));
    EXPECT_EQ(u, 255u);
    EXPECT_FALSE(platform::ParseUIntExact("-1", u));
    double d = 0;
    EXPECT_TRUE(platform::ParseDoubleExact("4807.038", d));
    EXPECT_DOUBLE_EQ(d, 4807.038);
    EXPECT_FALSE(platform::ParseDoubleExact("4807,038", d));
    EXPECT_FALSE(platform::ParseDoubleExact("+-1", d));
}

TEST(ShortestDouble, RoundTrips)
{
    EXPECT_EQ(platform::ShortestDouble(1.5), "1.5");
    EXPECT_EQ(platform::ShortestDouble(0.1), "0.1");
    double back = 0;
    ASSERT_TRUE(platform::ParseDoubleExact(platform::ShortestDouble(1.0 / 3.0), back));
    // Compared exactly, because EXPECT_DOUBLE_EQ would let the last bits differ.
    EXPECT_EQ(back, 1.0 / 3.0);
}
