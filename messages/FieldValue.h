// Typed field values (CFieldValue) and field records (CFieldRecord) that carry commands and decoded data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

// Type code of a field value. The numbers are shared with plug-ins and never change.
enum FieldValueType : int
{
    FV_NONE = 0,         // empty
    FV_DOUBLE = 1,       // one double
    FV_DOUBLE_ARRAY = 2, // array of doubles
    FV_WORD = 3,         // unsigned 16-bit
    FV_WORD_ARRAY = 4,   // array of unsigned 16-bit
    FV_SHORT = 5,        // signed 16-bit
    FV_SHORT_ARRAY = 6,  // array of signed 16-bit
    FV_LONG = 7,         // signed 32-bit
    FV_LONG_ARRAY = 8,   // array of signed 32-bit
    FV_DWORD = 9,        // unsigned 32-bit
    FV_DWORD_ARRAY = 10, // array of unsigned 32-bit
    FV_STRING = 11,      // owned text
    FV_INT = 12,         // signed 32-bit integer
    FV_INT_ARRAY = 13,   // array of signed 32-bit
    FV_UINT = 14,        // unsigned 32-bit integer
    FV_UINT_ARRAY = 15,  // array of unsigned 32-bit
    FV_BYTE = 16,        // 8-bit character
    FV_BYTE_ARRAY = 17   // array of 8-bit
};

// True for the array type codes (2, 4, ..., 17 except 11).
bool IsArrayFieldValueType(FieldValueType type);

// One typed value: a scalar, an owned array or an owned text. Not thread-safe: a value is filled and
// read by one thread at a time. Copies are deep.
class CFieldValue
{
public:
    CFieldValue() = default;
    CFieldValue(const CFieldValue&) = default;
    CFieldValue(CFieldValue&&) noexcept = default;
    CFieldValue& operator=(const CFieldValue&) = default;
    CFieldValue& operator=(CFieldValue&&) noexcept = default;
    virtual ~CFieldValue() = default;

    // Empty value: type FV_NONE, count 0, empty and initialised flags set. Drops any owned data.
    void Init();
    // Frees the owned array or text and makes the value empty again (same as Init).
    void Clear();

    // The one engine behind every setter. data points to one scalar of the type, to count elements of an
    // array type, or to a zero-terminated text for FV_STRING; it is copied, never kept. An array of the
    // same type and count keeps its buffer. A count of 0 or less leaves an array type without a buffer
    // and empty. A null text stores "" (an empty FV_STRING); null data for any other type, or an
    // unknown type code, clears the value. data may point into this value itself.
    CFieldValue& Set(FieldValueType type, const void* data, int count);

    CFieldValue& SetDouble(double value);
    CFieldValue& SetWord(std::uint16_t value);
    CFieldValue& SetShort(std::int16_t value);
    CFieldValue& SetLong(std::int32_t value);
    CFieldValue& SetDword(std::uint32_t value);
    CFieldValue& SetInt(std::int32_t value);
    CFieldValue& SetUInt(std::uint32_t value);
    CFieldValue& SetByte(std::uint8_t value);
    // Null stores an empty FV_STRING.
    CFieldValue& SetString(const char* text);
    CFieldValue& SetString(const std::string& text);

    // Arrays: count elements are copied from values (nothing is kept).
    CFieldValue& SetDoubleArray(const double* values, int count);
    CFieldValue& SetWordArray(const std::uint16_t* values, int count);
    CFieldValue& SetShortArray(const std::int16_t* values, int count);
    CFieldValue& SetLongArray(const std::int32_t* values, int count);
    CFieldValue& SetDwordArray(const std::uint32_t* values, int count);
    CFieldValue& SetIntArray(const std::int32_t* values, int count);
    CFieldValue& SetUIntArray(const std::uint32_t* values, int count);
    CFieldValue& SetByteArray(const std::uint8_t* values, int count);

    // Copies the other value's type, data and count; nothing for null.
    void Assign(const CFieldValue* other);

    FieldValueType GetType() const { return type_; }
    // Elements of an array, length of a text, 0 for a scalar.
    int GetCount() const { return count_; }
    // True while nothing is stored (after construction, Clear, or an array of count 0).
    bool IsEmpty() const { return empty_; }
    // True after Init/Clear until a value is stored.
    bool IsInitialised() const { return initialised_; }

    // The scalar inside the value, the owned array or the text's characters; null for FV_NONE and for an
    // array without elements. Valid until the value is next changed; owned by the value.
    void* GetDataPtr();
    const void* GetDataPtr() const;
    // The owned array for array types, null otherwise.
    void* GetArray();
    const void* GetArray() const;
    // The elements of FV_WORD_ARRAY (or FV_SHORT_ARRAY) as 16-bit words; null for every other type.
    std::uint16_t* GetWordArray();
    const std::uint16_t* GetWordArray() const;

    // Conversions; an array type or FV_NONE gives 0. Doubles are truncated toward zero; a double beyond
    // the 32-bit range saturates at its limit and NaN gives 0. Texts are read like atof/atoi in the C
    // locale.
    double AsDouble() const;
    // Low 16 bits of the 32-bit conversion (FV_WORD and FV_BYTE keep their bits).
    std::int16_t AsShort() const;
    std::int32_t AsInt() const;
    std::int32_t AsLong() const;
    // The 32 bits of AsInt, except that a double saturates into 0..4294967295 and a text keeps the low
    // 32 bits of its full value, so unsigned 32-bit readers get their range.
    std::uint32_t AsUInt() const;
    // The 16 bits of AsShort.
    std::uint16_t AsWord() const { return static_cast<std::uint16_t>(AsShort()); }

    // Text of a scalar with the printf-style format (C locale) or, for null, the type's default:
    // "%E" (three exponent digits) for FV_DOUBLE, "%u" for unsigned, "%d"/"%i" for signed, "%c" for
    // FV_BYTE. A text value is returned unchanged; arrays and FV_NONE give "".
    std::string Format(const char* format = nullptr) const;

    // The characters of an FV_STRING value; "" for every other type. Valid until the value changes.
    const char* GetText() const;

private:
    using Array = std::variant<std::monostate, std::vector<double>, std::vector<std::uint16_t>,
                               std::vector<std::int16_t>, std::vector<std::int32_t>,
                               std::vector<std::uint32_t>, std::vector<std::uint8_t>>;

    union Scalar
    {
        double d;
        std::uint16_t w;
        std::int16_t s;
        std::int32_t i;
        std::uint32_t u;
        std::uint8_t b;
    };

    Scalar scalar_{0.0};
    Array array_;
    std::string text_;
    bool empty_ = true;
    int count_ = 0;
    FieldValueType type_ = FV_NONE;
    bool initialised_ = true;

    template <typename T> void SetArray(FieldValueType type, const void* data, int count);
    void ReleaseOwned();
};

// Maps field IDs (see messages/FieldId.h) to owned values. Not thread-safe: one thread at a time.
// Default-constructible, copyable (deep) and movable, so arrays of records can be kept by value.
class CFieldRecord
{
public:
    CFieldRecord() = default;
    CFieldRecord(const CFieldRecord& other);
    CFieldRecord(CFieldRecord&&) noexcept = default;
    CFieldRecord& operator=(const CFieldRecord& other);
    CFieldRecord& operator=(CFieldRecord&&) noexcept = default;
    virtual ~CFieldRecord() = default;

    // The value stored under id; an empty value is created and stored when there is none, so the result
    // is never null. Owned by the record; valid until RemoveAll or the record's destruction.
    CFieldValue* GetField(int id);
    // Clears every value; the IDs stay.
    void ClearAll();
    // Deletes every value and every ID.
    void RemoveAll();

    // Number of IDs present (filled or not).
    std::size_t GetCount() const { return fields_.size(); }
    // True when the ID is present (GetField creates it).
    bool Contains(int id) const { return fields_.find(id) != fields_.end(); }

private:
    std::unordered_map<int, std::unique_ptr<CFieldValue>> fields_;
};
