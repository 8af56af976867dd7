// Tests of the text and number helpers, and of number texts under a comma-decimal process locale.
#include "messages/FieldValue.h"
#include "messages/Helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The integer functions stop at the first character that is not a digit, so "3,25" and "3.25" both
// give 3. StringToDouble takes either a comma or a point as the decimal sign, so "1,5e3" is 1500.
// Text without a number gives 0, and integers out of range stop at the limits of int.
TEST(Helpers, StringToNumbers)
{
    struct Case
    {
        const char* text;
        int asInt;
        double asDouble;
    };
    const Case cases[] = {
        {"42", 42, 42.0},
        {"  -17xyz", -17, -17.0},
        {"+8", 8, 8.0},
        {"", 0, 0.0},
        {"abc", 0, 0.0},
        {"3,25", 3, 3.25},
        {"3.25", 3, 3.25},
        {"1,5e3", 1, 1500.0},
        {"-0,5", 0, -0.5},
        {"99999999999", std::numeric_limits<int>::max(), 99999999999.0},
        {"-99999999999", std::numeric_limits<int>::min(), -99999999999.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToInt(c.text), c.asInt);
        EXPECT_EQ(StringToLong(c.text), c.asInt);
        EXPECT_DOUBLE_EQ(StringToDouble(c.text), c.asDouble);
    }
}

TEST(Helpers, NumbersToText)
{
    EXPECT_EQ(IntToString(0), "0");
    // Written as a subtraction because 2147483648 does not fit an int, so the negated literal
    // would have a wider type.
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(ULongToString(4294967295u), "4294967295");
    EXPECT_EQ(DoubleToString(3.25), "3.250000");
    // Six decimals are always written. This value rounds to zero but keeps its minus sign.
    EXPECT_EQ(DoubleToString(-0.0000004), "-0.000000");
    EXPECT_EQ(DoubleToString(1e10), "10000000000.000000");
    EXPECT_EQ(IntToHexString(255), "0xff");
    // A negative number is shown as its 32-bit two's complement pattern, without a sign.
    EXPECT_EQ(IntToHexString(-1), "0xffffffff");
}

TEST(Helpers, HexDigitValue)
{
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},  {'F', 15},
                                          {'g', -1}, {'G', -1}, {'x', -1}, {' ', -1}, {'\0', -1}, {'/', -1}};
    for (const auto& [c, expected] : cases)
    {
        SCOPED_TRACE(static_cast<int>(c));
        // A marker that no digit can produce, so the check below sees whether a refused character
        // left the output alone.
        std::uint8_t out = 0xEE;
        EXPECT_EQ(HexDigitValue(c, out), expected >= 0);
        EXPECT_EQ(out, expected >= 0 ? expected : 0xEE);
    }
}

TEST(Helpers, ParseHex)
{
    // Preset in the output before each call; a refused text must leave it in place.
    constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    struct Case
    {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    // Only one prefix is accepted, and only with a small x: in "0X1F" the X is read as a digit and
    // refused. Spaces and signs are refused as well, while a text without digits counts as valid
    // and gives 0.
    const Case cases[] = {
        {"0x1F", true, 31},
        {"ff", true, 255},
        {"0X1F", false, kUntouched},
        {"", true, 0},
        {"0x", true, 0},
        {"12g", false, kUntouched},
        {"FFFFFFFF", true, 0xFFFFFFFF},
        {"123456789", true, 0x23456789}, // a ninth digit pushes the first out
        {" 1", false, kUntouched},
        {"0x0x1", false, kUntouched},
        {"-1", false, kUntouched},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::uint32_t out = kUntouched;
        EXPECT_EQ(ParseHex(c.text, out), c.ok);
        EXPECT_EQ(out, c.value);
    }
}

// Gives each test its own empty folder and removes it afterwards, so the tests can create files
// without seeing each other's.
class EnsureFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter separates tests within one process and the process id separates test
        // programs running side by side.
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("sarlo-ensurefolder-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_F(EnsureFolderTest, ExistingFolder)
{
    EXPECT_TRUE(EnsureFolder(root_.string(), false));
    EXPECT_TRUE(EnsureFolder(root_.string(), true));
}

TEST_F(EnsureFolderTest, MissingFolderCreatedOneLevelOnly)
{
    const fs::path missing = root_ / "logs";
    EXPECT_FALSE(EnsureFolder(missing.string(), false));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(EnsureFolder(missing.string(), true));
    EXPECT_TRUE(fs::is_directory(missing));

    const fs::path deep = root_ / "no-parent" / "child";
    // Only the last part of a path is created. With its parent missing the call fails and leaves
    // nothing behind.
    EXPECT_FALSE(EnsureFolder(deep.string(), true));
    EXPECT_FALSE(fs::exists(root_ / "no-parent"));
}

TEST_F(EnsureFolderTest, ExistingFileIsNotAFolder)
{
    const fs::path file = root_ / "plain.txt";
    std::ofstream(file) << "x";
    EXPECT_FALSE(EnsureFolder(file.string(), false));
    EXPECT_FALSE(EnsureFolder(file.string(), true));
    // The refused call must not replace or delete the file that is in the way.
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_FALSE(EnsureFolder("", true));
}

TEST(Helpers, SwapWords16)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
    };
    const Case cases[] = {
        {"two words", {1, 2, 3, 4}, {2, 1, 4, 3}},
        {"odd trailing byte", {1, 2, 3}, {2, 1, 3}},
        {"one byte", {1}, {1}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Guard bytes after the given length must stay untouched.
        std::vector<std::uint8_t> buffer = c.in;
        buffer.insert(buffer.end(), {0xAA, 0xBB});
        // The length leaves out the guard bytes. For {1, 2, 3} the last byte has no partner and
        // stays; swapping it with the next would pull 0xAA into the data.
        SwapWords16(buffer.data(), c.in.size());
        std::vector<std::uint8_t> expected = c.out;
        expected.insert(expected.end(), {0xAA, 0xBB});
        EXPECT_EQ(buffer, expected);

        std::vector<std::uint8_t> viaSpan = c.in;
        SwapWords16(std::span<std::uint8_t>(viaSpan));
        EXPECT_EQ(viaSpan, c.out);
    }
    SwapWords16(nullptr, 8); // must not touch anything
}

// Qt sets the process locale from the environment; a comma-decimal locale must change no number text.
TEST(Helpers, NumberTextsUnderCommaDecimalLocale)
{
    // A null locale only asks for the current setting. The returned text may be overwritten by the
    // next setlocale call, hence the copy.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The test command generates this locale; without it the test would prove nothing.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 is not installed";
    // Confirms that the comma is really in force; otherwise the checks below would pass without
    // testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    EXPECT_DOUBLE_EQ(StringToDouble("1,5e3"), 1500.0);
    EXPECT_DOUBLE_EQ(StringToDouble("3.25"), 3.25);
    EXPECT_EQ(DoubleToString(3.25), "3.250000");
    EXPECT_EQ(IntToString(-12), "-12");

    CFieldValue v;
    EXPECT_EQ(v.SetDouble(1.5).Format(), "1.500000E+000");
    EXPECT_EQ(v.Format("%.3f"), "1.500");
    EXPECT_DOUBLE_EQ(v.SetString("2.75").AsDouble(), 2.75);
    EXPECT_EQ(v.AsInt(), 2);

    // The locale belongs to the whole process, so it is put back for the tests that run later.
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
