// Tests of typed field values, field records and the field numbers.
#include "messages/FieldId.h"
#include "messages/FieldValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The limits at which conversions to 32-bit integers stop, used below as expected values for
// numbers that are out of range.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kUIntMax = std::numeric_limits<std::uint32_t>::max();

// The numbers are a contract with plug-ins: check the first and last of every group.
static_assert(FieldId::CommandClass == 1 && FieldId::Command == 2 && FieldId::DataLength == 4);
// These are checked while compiling, so a number inserted into or removed from the middle of the
// list breaks the build as soon as a checked name after it shifts.
static_assert(FieldId::OutputMasks == 10 && FieldId::DatumName == 19 && FieldId::VersionProduct == 22);
static_assert(FieldId::VersionNominalMclkFraction == 34 && FieldId::DynCcCn0Diff == 47);
static_assert(FieldId::AlgoProcessSfVar == 83 && FieldId::PinVelocityThreshold == 86);
static_assert(FieldId::SatPrn == 87 && FieldId::SatSignalQuality == 95);
// Groups follow one another without a gap: the last Eph number is 123 and the first Alm number is
// 124, so one more Eph field would move the whole Alm group.
static_assert(FieldId::EphPrn == 96 && FieldId::EphFit == 123 && FieldId::AlmPrn == 124 &&
              FieldId::AlmAf1 == 136);
static_assert(FieldId::FixAltitudeEllipsoid == 146 && FieldId::Pdop == 158 && FieldId::Gdop == 162);
static_assert(FieldId::FixAltitudeMsl == 174 && FieldId::UtcTow == 179 && FieldId::IonoBeta3 == 196);
static_assert(FieldId::ProfDataValidity == 197 && FieldId::ProfCpuTotal == 200);
static_assert(FieldId::ProfInterruptTimesCount == 203 && FieldId::ProfTasks == 207);
static_assert(FieldId::ProfTaskTimesCount == 210 && FieldId::ProfPeakInterruptDisableTask == 219);
static_assert(FieldId::MemData == 223 && FieldId::VisElevationDeg == 237 && FieldId::TrkExtrapMs == 252);
static_assert(FieldId::SfQuality == 260 && FieldId::TbWinMode == 270);
static_assert(FieldId::AcqSearchGps == 307 && FieldId::AcqReliability == 323);
static_assert(FieldId::PrnCtlPrn == 324 && FieldId::PrnCtlSbasDisableMask == 335);

// One stored value and what each accessor must return for it. asInt serves both AsInt and AsLong,
// and asShort serves AsShort and, as the same 16 bits without sign, AsWord.
struct ConversionCase
{
    const char* name;
    // Stores the value through the setter under test, so the type tag is checked along with the
    // conversions.
    std::function<void(CFieldValue&)> set;
    FieldValueType type;
    double asDouble;
    std::int16_t asShort;
    std::int32_t asInt;
    std::uint32_t asUInt;
    std::optional<std::string> text; // default Format; unset when not checked
};

std::vector<ConversionCase> ConversionCases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lambda below captures this array by copy. The cases are returned and run after this
    // function has ended, so a reference would dangle.
    const std::uint16_t words[] = {1, 2};
    // Doubles and texts stop at the limits of the 32-bit target, while integers keep their bits:
    // -2.9 as unsigned is 0, but the short -2 gives 0xFFFFFFFE. The 16-bit result is the low half
    // of the 32-bit one, so 70000 gives 70000 - 65536 = 4464, and 1e12 stops at 0x7FFFFFFF, whose
    // low half is -1. A text is parsed anew for each target: " -3.75e1x" is -37.5 as a double but
    // -3 as an integer, because integer parsing ends at the point.
    return {
        {"double 70000.7", [](CFieldValue& v) { v.SetDouble(70000.7); }, FV_DOUBLE, 70000.7, 4464, 70000,
         70000, "7.000070E+004"},
        {"double 1.5", [](CFieldValue& v) { v.SetDouble(1.5); }, FV_DOUBLE, 1.5, 1, 1, 1, "1.500000E+000"},
        {"double -2.9", [](CFieldValue& v) { v.SetDouble(-2.9); }, FV_DOUBLE, -2.9, -2, -2, 0,
         "-2.900000E+000"},
        {"double 1e12 saturates", [](CFieldValue& v) { v.SetDouble(1e12); }, FV_DOUBLE, 1e12, -1, kIntMax,
         kUIntMax, "1.000000E+012"},
        {"double -1e12 saturates", [](CFieldValue& v) { v.SetDouble(-1e12); }, FV_DOUBLE, -1e12, 0, kIntMin,
         0, std::nullopt},
        {"double 3e9 in unsigned range", [](CFieldValue& v) { v.SetDouble(3e9); }, FV_DOUBLE, 3e9, -1,
         kIntMax, 3000000000u, std::nullopt},
        {"double NaN gives 0", [nan](CFieldValue& v) { v.SetDouble(nan); }, FV_DOUBLE, nan, 0, 0, 0,
         std::nullopt},
        {"word 65535", [](CFieldValue& v) { v.SetWord(0xFFFF); }, FV_WORD, 65535.0, -1, 65535, 65535,
         "65535"},
        {"short -2", [](CFieldValue& v) { v.SetShort(-2); }, FV_SHORT, -2.0, -2, -2, 0xFFFFFFFEu, "-2"},
        {"long min", [](CFieldValue& v) { v.SetLong(kIntMin); }, FV_LONG, -2147483648.0, 0, kIntMin,
         0x80000000u, "-2147483648"},
        {"int 0x12345", [](CFieldValue& v) { v.SetInt(0x12345); }, FV_INT, 74565.0, 0x2345, 0x12345, 0x12345,
         "74565"},
        {"dword max", [](CFieldValue& v) { v.SetDword(kUIntMax); }, FV_DWORD, 4294967295.0, -1, -1, kUIntMax,
         "4294967295"},
        {"uint 70000", [](CFieldValue& v) { v.SetUInt(70000); }, FV_UINT, 70000.0, 4464, 70000, 70000,
         "70000"},
        {"byte 65", [](CFieldValue& v) { v.SetByte(65); }, FV_BYTE, 65.0, 65, 65, 65, "A"},
        {"byte 200 zero-extended", [](CFieldValue& v) { v.SetByte(200); }, FV_BYTE, 200.0, 200, 200, 200,
         std::nullopt},
        {"text 42abc", [](CFieldValue& v) { v.SetString("42abc"); }, FV_STRING, 42.0, 42, 42, 42, "42abc"},
        {"text -3.75e1x", [](CFieldValue& v) { v.SetString(" -3.75e1x"); }, FV_STRING, -37.5, -3, -3,
         0xFFFFFFFDu, " -3.75e1x"},
        {"text 70000", [](CFieldValue& v) { v.SetString("70000"); }, FV_STRING, 70000.0, 4464, 70000, 70000,
         "70000"},
        {"text beyond int", [](CFieldValue& v) { v.SetString("4294967295"); }, FV_STRING, 4294967295.0, -1,
         kIntMax, kUIntMax, "4294967295"},
        {"text without number", [](CFieldValue& v) { v.SetString("abc"); }, FV_STRING, 0.0, 0, 0, 0, "abc"},
        {"word array", [words](CFieldValue& v) { v.SetWordArray(words, 2); }, FV_WORD_ARRAY, 0.0, 0, 0, 0,
         ""},
        {"empty", [](CFieldValue&) {}, FV_NONE, 0.0, 0, 0, 0, ""},
    };
}

TEST(FieldValue, ConversionsAndDefaultTexts)
{
    for (const auto& c : ConversionCases())
    {
        SCOPED_TRACE(c.name);
        CFieldValue v;
        c.set(v);
        EXPECT_EQ(v.GetType(), c.type);
        // NaN compares unequal even to itself, so it needs a check of its own.
        if (std::isnan(c.asDouble))
        {
            EXPECT_TRUE(std::isnan(v.AsDouble()));
        }
        else
        {
            EXPECT_DOUBLE_EQ(v.AsDouble(), c.asDouble);
        }
        EXPECT_EQ(v.AsShort(), c.asShort);
        EXPECT_EQ(v.AsInt(), c.asInt);
        EXPECT_EQ(v.AsLong(), c.asInt);
        EXPECT_EQ(v.AsUInt(), c.asUInt);
        // The same 16 bits read without sign, for example -1 as 65535.
        EXPECT_EQ(v.AsWord(), static_cast<std::uint16_t>(c.asShort));
        if (c.text)
        {
            EXPECT_EQ(v.Format(), *c.text);
        }
    }
}

TEST(FieldValue, FormatWithGivenFormat)
{
    CFieldValue v;
    // Each setter returns the value itself, so the call to Format can be chained onto it.
    EXPECT_EQ(v.SetDouble(3.14159).Format("%.2f"), "3.14");
    // The exponent has at least three digits on every platform, where the C library on Linux would
    // write e-04.
    EXPECT_EQ(v.SetDouble(-0.000125).Format("%e"), "-1.250000e-004");
    EXPECT_EQ(v.SetWord(255).Format("%04X"), "00FF");
    EXPECT_EQ(v.SetShort(-7).Format("%5d"), "   -7");
    // With a number format a byte prints as its number; the default format shows it as a
    // character, "A" for 65.
    EXPECT_EQ(v.SetByte(65).Format("%d"), "65");
    // A text comes back unchanged whatever the format, so a number format applied to it does no
    // harm.
    EXPECT_EQ(v.SetString("as is").Format("%d"), "as is");
    const std::uint32_t dwords[] = {1, 2, 3};
    // Arrays have no text form and give an empty string, even with a format that suits their
    // elements.
    EXPECT_EQ(v.SetDwordArray(dwords, 3).Format("%u"), "");
}

TEST(FieldValue, ScalarSetClearAndFlags)
{
    CFieldValue v;
    EXPECT_EQ(v.GetType(), FV_NONE);
    EXPECT_TRUE(v.IsEmpty());
    // IsInitialised is true for the untouched state and turns false once something is stored. It
    // does not mean that the value has been filled.
    EXPECT_TRUE(v.IsInitialised());
    EXPECT_EQ(v.GetDataPtr(), nullptr);
    EXPECT_EQ(v.Format(), "");

    v.SetWord(0x1234);
    EXPECT_FALSE(v.IsEmpty());
    EXPECT_FALSE(v.IsInitialised());
    // The count is 0 for a scalar, the number of characters for a text and the number of elements
    // for an array, so 0 alone does not mean that nothing is stored.
    EXPECT_EQ(v.GetCount(), 0);
    ASSERT_NE(v.GetDataPtr(), nullptr);
    // GetDataPtr points at storage of the value's own type, so a reader has to check the type
    // before casting.
    EXPECT_EQ(*static_cast<const std::uint16_t*>(v.GetDataPtr()), 0x1234);
    EXPECT_EQ(v.GetArray(), nullptr);
    // For a value that is not a text, GetText gives an empty string and not null, so callers can
    // use the result directly.
    EXPECT_STREQ(v.GetText(), "");

    // A text replaced by a scalar and back.
    v.SetString("abc");
    EXPECT_EQ(v.GetCount(), 3);
    EXPECT_EQ(v.GetDataPtr(), static_cast<const void*>(v.GetText()));
    // Replacing the text with a scalar must also reset the count from 3 to 0 and move the data
    // pointer from the text to the number.
    v.SetDouble(2.5);
    EXPECT_EQ(v.GetType(), FV_DOUBLE);
    EXPECT_EQ(v.GetCount(), 0);
    EXPECT_EQ(*static_cast<const double*>(v.GetDataPtr()), 2.5);

    v.Clear();
    EXPECT_EQ(v.GetType(), FV_NONE);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_TRUE(v.IsInitialised());
    EXPECT_EQ(v.AsDouble(), 0.0);
}

// Null is stored as a text of length 0. The value keeps the text type and does not count as empty,
// unlike an array without elements.
TEST(FieldValue, NullTextStoresEmptyString)
{
    CFieldValue v;
    v.SetInt(5);
    v.SetString(nullptr);
    EXPECT_EQ(v.GetType(), FV_STRING);
    EXPECT_EQ(v.GetCount(), 0);
    EXPECT_FALSE(v.IsEmpty());
    EXPECT_STREQ(v.GetText(), "");
    EXPECT_EQ(v.Format(), "");
    EXPECT_EQ(v.AsInt(), 0);
}

// Set clears the value when the type is unknown or FV_NONE, even if data is given, and when a
// known type comes with a null pointer. The old content is never left standing, so a caller cannot
// mistake it for the new value.
TEST(FieldValue, UnknownTypeOrMissingDataClears)
{
    const std::int32_t x = 7;
    for (const FieldValueType type :
         {static_cast<FieldValueType>(99), static_cast<FieldValueType>(-1), FV_NONE})
    {
        SCOPED_TRACE(static_cast<int>(type));
        CFieldValue v;
        // Gives the value some content first, so that a Set that merely did nothing would be
        // noticed.
        v.SetString("before");
        v.Set(type, &x, 1);
        EXPECT_EQ(v.GetType(), FV_NONE);
        EXPECT_TRUE(v.IsEmpty());
        EXPECT_TRUE(v.IsInitialised());
    }
    CFieldValue v;
    v.SetInt(3);
    v.Set(FV_INT, nullptr, 1);
    EXPECT_EQ(v.GetType(), FV_NONE);
    // A null pointer with a positive count clears the type as well. With a count of zero or less
    // the array type is kept, as ArrayOfNoElementsIsEmpty shows.
    v.Set(FV_WORD_ARRAY, nullptr, 4);
    EXPECT_EQ(v.GetType(), FV_NONE);
}

TEST(FieldValue, ArrayBufferReusedOnlyForSameTypeAndCount)
{
    const std::uint16_t first[] = {1, 2, 3};
    const std::uint16_t second[] = {7, 8, 9};
    const std::uint16_t longer[] = {4, 5, 6, 7, 8};
    CFieldValue v;
    v.SetWordArray(first, 3);
    EXPECT_EQ(v.GetType(), FV_WORD_ARRAY);
    EXPECT_EQ(v.GetCount(), 3);
    EXPECT_FALSE(v.IsEmpty());
    // Kept only to compare addresses, since a change of type or count may replace the buffer.
    const void* buffer = v.GetArray();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(v.GetDataPtr(), buffer);
    EXPECT_EQ(static_cast<const void*>(v.GetWordArray()), buffer);

    v.SetWordArray(second, 3);
    // With type and count unchanged the elements are overwritten in place. A pointer taken earlier
    // stays valid and now sees the new values.
    EXPECT_EQ(v.GetArray(), buffer);
    EXPECT_EQ(std::vector<std::uint16_t>(v.GetWordArray(), v.GetWordArray() + 3),
              (std::vector<std::uint16_t>{7, 8, 9}));

    v.SetWordArray(longer, 5);
    // The address is not compared after a change of count, because an allocator may hand out the
    // same one again.
    EXPECT_EQ(v.GetCount(), 5);
    EXPECT_EQ(std::vector<std::uint16_t>(v.GetWordArray(), v.GetWordArray() + 5),
              (std::vector<std::uint16_t>{4, 5, 6, 7, 8}));

    // Same count, other type: a new typed buffer.
    const std::uint32_t dwords[] = {10, 20, 30, 40, 50};
    v.SetDwordArray(dwords, 5);
    EXPECT_EQ(v.GetType(), FV_DWORD_ARRAY);
    // The typed accessor returns null for a double-word array, so its elements cannot be read at
    // the wrong width by accident.
    EXPECT_EQ(v.GetWordArray(), nullptr);
    EXPECT_EQ(static_cast<const std::uint32_t*>(v.GetArray())[4], 50u);
}

TEST(FieldValue, EveryArrayTypeCopiesItsElements)
{
    const double d[] = {1.5, -2.5};
    const std::int16_t s[] = {-1, 2};
    const std::int32_t i[] = {-70000, 70000};
    const std::uint32_t u[] = {kUIntMax, 1};
    const std::uint8_t b[] = {0xAB, 0xCD};
    CFieldValue v;
    v.SetDoubleArray(d, 2);
    EXPECT_EQ(static_cast<const double*>(v.GetArray())[1], -2.5);
    v.SetShortArray(s, 2);
    // GetWordArray also serves arrays of signed shorts and shows the same bits without sign, so -1
    // reads as 0xFFFF.
    EXPECT_EQ(v.GetWordArray()[0], 0xFFFF);
    v.SetLongArray(i, 2);
    EXPECT_EQ(v.GetType(), FV_LONG_ARRAY);
    EXPECT_EQ(static_cast<const std::int32_t*>(v.GetArray())[0], -70000);
    // Long and int arrays share the element type std::int32_t, so only the type tag tells them
    // apart.
    v.SetIntArray(i, 2);
    EXPECT_EQ(v.GetType(), FV_INT_ARRAY);
    v.SetUIntArray(u, 2);
    EXPECT_EQ(v.GetType(), FV_UINT_ARRAY);
    EXPECT_EQ(static_cast<const std::uint32_t*>(v.GetArray())[0], kUIntMax);
    v.SetByteArray(b, 2);
    EXPECT_EQ(v.GetType(), FV_BYTE_ARRAY);
    EXPECT_EQ(v.GetCount(), 2);
    EXPECT_EQ(static_cast<const std::uint8_t*>(v.GetArray())[1], 0xCD);
}

// A count of zero or less stores an array without elements: the type is kept, the count becomes 0
// even for -3, and no buffer exists. The source pointer may be null in this case.
TEST(FieldValue, ArrayOfNoElementsIsEmpty)
{
    for (const int count : {0, -3})
    {
        SCOPED_TRACE(count);
        CFieldValue v;
        v.SetInt(1);
        v.SetWordArray(nullptr, count);
        EXPECT_EQ(v.GetType(), FV_WORD_ARRAY);
        EXPECT_EQ(v.GetCount(), 0);
        EXPECT_TRUE(v.IsEmpty());
        EXPECT_EQ(v.GetArray(), nullptr);
        EXPECT_EQ(v.AsInt(), 0);
    }
}

// The source may lie in the buffer that is about to be replaced. Set therefore has to take what it
// needs before it releases or overwrites the old content.
TEST(FieldValue, SourceInsideTheValueItself)
{
    CFieldValue text;
    text.SetString("hello");
    // The length of a text comes from the text itself; the count of 0 passed here does not shorten
    // it.
    text.Set(FV_STRING, text.GetText(), 0);
    EXPECT_STREQ(text.GetText(), "hello");
    // Reads the first character from the value's own text while turning the value into a byte.
    // Releasing the text first would leave the pointer dangling.
    text.Set(FV_BYTE, text.GetDataPtr(), 1);
    EXPECT_EQ(text.Format(), "h");

    const std::uint16_t words[] = {1, 2, 3};
    CFieldValue array;
    array.SetWordArray(words, 3);
    array.SetWordArray(array.GetWordArray() + 1, 2); // shorter: the old buffer is replaced
    ASSERT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetWordArray()[0], 2);
    EXPECT_EQ(array.GetWordArray()[1], 3);
    array.SetWordArray(array.GetWordArray(), 2); // same count: copies onto itself
    EXPECT_EQ(array.GetWordArray()[1], 3);
    // Assigning a value to itself must not clear it before copying.
    array.Assign(&array);
    EXPECT_EQ(array.GetCount(), 2);
}

TEST(FieldValue, AssignCopiesDeeply)
{
    CFieldValue target;
    target.SetInt(9);
    // Assigning null leaves the target as it is, whereas SetString with null replaces the content
    // with an empty text.
    target.Assign(nullptr);
    EXPECT_EQ(target.AsInt(), 9);

    const std::uint32_t dwords[] = {1, 2, 3, 4};
    CFieldValue source;
    source.SetDwordArray(dwords, 4);
    target.Assign(&source);
    EXPECT_EQ(target.GetType(), FV_DWORD_ARRAY);
    ASSERT_EQ(target.GetCount(), 4);
    EXPECT_NE(target.GetArray(), source.GetArray());
    // Changes the source after the copy; the target still reads 1, so the two share no buffer.
    static_cast<std::uint32_t*>(source.GetArray())[0] = 99;
    EXPECT_EQ(static_cast<const std::uint32_t*>(target.GetArray())[0], 1u);

    source.SetString("text");
    target.Assign(&source);
    EXPECT_STREQ(target.GetText(), "text");
    source.SetDouble(-1.25);
    target.Assign(&source);
    EXPECT_EQ(target.AsDouble(), -1.25);

    CFieldValue empty;
    // An empty source is copied like any other value, so the target loses its content and its
    // type.
    target.Assign(&empty);
    EXPECT_EQ(target.GetType(), FV_NONE);
    EXPECT_TRUE(target.IsEmpty());
}

// GetField never returns null here: an id that is not yet present is added with an empty value.
// Contains only looks, so it is the call to use when a record must not grow.
TEST(FieldRecord, GetFieldCreatesEmptyValue)
{
    CFieldRecord record;
    EXPECT_FALSE(record.Contains(FieldId::Hdop));
    CFieldValue* value = record.GetField(FieldId::Hdop);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(record.Contains(FieldId::Hdop));
    EXPECT_EQ(record.GetCount(), 1u);
    EXPECT_EQ(value->GetType(), FV_NONE);
    EXPECT_EQ(value->AsDouble(), 0.0);
    EXPECT_EQ(value->AsInt(), 0);
    EXPECT_EQ(value->Format(), "");

    value->SetDouble(1.2);
    // Asking again for the same id gives the same object, so no second entry is made and the
    // stored number is kept.
    EXPECT_EQ(record.GetField(FieldId::Hdop), value);
    EXPECT_EQ(record.GetField(FieldId::Hdop)->AsDouble(), 1.2);
}

TEST(FieldRecord, ClearAllKeepsIdsRemoveAllEmpties)
{
    CFieldRecord record;
    record.GetField(FieldId::CommandClass)->SetWord(100);
    record.GetField(FieldId::Command)->SetWord(302);
    record.GetField(FieldId::DatumName)->SetString("WGS84");
    // The call alone creates the entry, so the record counts four ids although only three hold a
    // value.
    record.GetField(FieldId::MemAddress);
    ASSERT_EQ(record.GetCount(), 4u);

    // Clears the values but keeps the ids, so the count stays at four and a lookup finds an empty
    // value.
    record.ClearAll();
    EXPECT_EQ(record.GetCount(), 4u);
    EXPECT_EQ(record.GetField(FieldId::Command)->GetType(), FV_NONE);
    EXPECT_TRUE(record.GetField(FieldId::DatumName)->IsEmpty());

    record.RemoveAll();
    EXPECT_EQ(record.GetCount(), 0u);
    // Checked with Contains, since GetField would put the id back.
    EXPECT_FALSE(record.Contains(FieldId::Command));
}

TEST(FieldRecord, CopiesAreDeepAndArraysOfRecordsWork)
{
    CFieldRecord original;
    original.GetField(FieldId::SatPrn)->SetWord(12);
    original.GetField(FieldId::SatAzimuthDeg)->SetDouble(45.0);

    CFieldRecord copy(original);
    copy.GetField(FieldId::SatPrn)->SetWord(13);
    EXPECT_EQ(original.GetField(FieldId::SatPrn)->AsInt(), 12);
    EXPECT_EQ(copy.GetField(FieldId::SatAzimuthDeg)->AsDouble(), 45.0);

    // Assignment also replaces what the target held: the 13 written above becomes 12 again.
    copy = original;
    EXPECT_EQ(copy.GetField(FieldId::SatPrn)->AsInt(), 12);

    std::vector<CFieldRecord> satellites(32);
    satellites[31] = std::move(copy);
    EXPECT_EQ(satellites[31].GetField(FieldId::SatPrn)->AsInt(), 12);
    // Growing the vector may move its records to new storage, and record 31 must arrive there with
    // both of its fields.
    satellites.resize(64);
    EXPECT_EQ(satellites[31].GetCount(), 2u);
    EXPECT_EQ(satellites[0].GetCount(), 0u);
}

} // namespace
