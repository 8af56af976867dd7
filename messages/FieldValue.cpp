// Typed field values and field records: the set engine, conversions and default texts.
#include "messages/FieldValue.h"

#include "platform/Numbers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{

// Truncates toward zero; beyond the range the result sticks at the limit, NaN gives 0.
std::int32_t SaturateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // Truncation still brings 2147483647.9 into range, so only 2^31 and above must stick; casting
    // a double whose whole part does not fit would be undefined behaviour.
    if (value >= 2147483648.0)
        return std::numeric_limits<std::int32_t>::max();
    // The lower test sits one further out for the same reason: -2147483648.5 truncates to the
    // lowest int and may be cast.
    if (value <= -2147483649.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::uint32_t SaturateToUInt32(double value)
{
    // Values between -1 and 0 pass on to the cast, which truncates them to 0, so -0.7 and -3.0
    // both give 0.
    if (std::isnan(value) || value <= -1.0)
        return 0;
    if (value >= 4294967296.0)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// Keeps a size beyond the int range from turning into a negative count_, which the getters would
// take for no elements.
int ClampCount(std::size_t size)
{
    constexpr auto maxCount = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return size > maxCount ? std::numeric_limits<int>::max() : static_cast<int>(size);
}

} // namespace

bool IsArrayFieldValueType(FieldValueType type)
{
    switch (type)
    {
    case FV_DOUBLE_ARRAY:
    case FV_WORD_ARRAY:
    case FV_SHORT_ARRAY:
    case FV_LONG_ARRAY:
    case FV_DWORD_ARRAY:
    case FV_INT_ARRAY:
    case FV_UINT_ARRAY:
    case FV_BYTE_ARRAY:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// CFieldValue

void CFieldValue::ReleaseOwned()
{
    array_ = std::monostate{};
    // Swapping with a temporary lets the old character buffer go at once; clear() may keep its
    // capacity.
    std::string().swap(text_);
}

void CFieldValue::Init()
{
    ReleaseOwned();
    scalar_.d = 0.0;
    type_ = FV_NONE;
    empty_ = true;
    count_ = 0;
    initialised_ = true;
}

void CFieldValue::Clear()
{
    Init();
}

// T must be the element type that belongs to the type code. The switch in Set makes that pairing,
// and GetWordArray relies on it when it picks a vector by type_ alone.
template <typename T> void CFieldValue::SetArray(FieldValueType type, const void* data, int count)
{
    // A negative count is stored as 0, so -5 gives a typed array with count 0 and the empty flag
    // set.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (type_ == type && count_ == static_cast<int>(n) && std::holds_alternative<std::vector<T>>(array_))
    {
        // Same type and count: the buffer is reused. The source may be this very buffer.
        if (n > 0)
            std::memmove(std::get<std::vector<T>>(array_).data(), data, n * sizeof(T));
        // type_, count_ and empty_ already fit the new data here, and pointers handed out by
        // GetArray stay valid because the buffer did not move.
        initialised_ = false;
        return;
    }
    // Copy before the old buffer goes, since data may point into it.
    std::vector<T> copy(n);
    if (n > 0)
        std::memcpy(copy.data(), data, n * sizeof(T));
    ReleaseOwned();
    // This has to follow ReleaseOwned, which resets array_ and would drop the new elements.
    array_ = std::move(copy);
    scalar_.d = 0.0;
    type_ = type;
    count_ = static_cast<int>(n);
    empty_ = n == 0;
    initialised_ = false;
}

// Texts are handled first because null is valid for them. After the null check, scalars are read
// into a local and stored at the end, while array types leave the switch through SetArray.
CFieldValue& CFieldValue::Set(FieldValueType type, const void* data, int count)
{
    if (type == FV_STRING)
    {
        // A null text is stored as "" rather than read through.
        std::string text = data ? std::string(static_cast<const char*>(data)) : std::string();
        // The new text is complete before the old one is freed, since data may be this value's own
        // text_.
        ReleaseOwned();
        text_ = std::move(text);
        scalar_.d = 0.0;
        type_ = FV_STRING;
        count_ = ClampCount(text_.size());
        // Even "" counts as a stored value: count_ is 0 but IsEmpty gives false, unlike an array
        // without elements.
        empty_ = false;
        initialised_ = false;
        return *this;
    }

    // Null is accepted for an array without elements, as nothing is read from it: FV_WORD_ARRAY
    // with null and count 0 keeps its type, while null and count 3 ends as FV_NONE.
    if (data == nullptr && !(IsArrayFieldValueType(type) && count <= 0))
    {
        Clear();
        return *this;
    }

    // Starting from 0.0 clears all eight bytes, and memcpy reads the source without asking for its
    // alignment.
    Scalar value{0.0};
    switch (type)
    {
    case FV_DOUBLE:
        std::memcpy(&value.d, data, sizeof value.d);
        break;
    case FV_WORD:
        std::memcpy(&value.w, data, sizeof value.w);
        break;
    case FV_SHORT:
        std::memcpy(&value.s, data, sizeof value.s);
        break;
    // Both codes share one member; type_ still tells them apart, and Format picks its default by
    // it.
    case FV_LONG:
    case FV_INT:
        std::memcpy(&value.i, data, sizeof value.i);
        break;
    case FV_DWORD:
    case FV_UINT:
        std::memcpy(&value.u, data, sizeof value.u);
        break;
    case FV_BYTE:
        std::memcpy(&value.b, data, sizeof value.b);
        break;
    case FV_DOUBLE_ARRAY:
        SetArray<double>(type, data, count);
        return *this;
    case FV_WORD_ARRAY:
        SetArray<std::uint16_t>(type, data, count);
        return *this;
    case FV_SHORT_ARRAY:
        SetArray<std::int16_t>(type, data, count);
        return *this;
    case FV_LONG_ARRAY:
    case FV_INT_ARRAY:
        SetArray<std::int32_t>(type, data, count);
        return *this;
    case FV_DWORD_ARRAY:
    case FV_UINT_ARRAY:
        SetArray<std::uint32_t>(type, data, count);
        return *this;
    case FV_BYTE_ARRAY:
        SetArray<std::uint8_t>(type, data, count);
        return *this;
    default:
        Clear();
        return *this;
    }

    // A scalar: the value was read first, since data may point into an array or text this value owns.
    ReleaseOwned();
    scalar_ = value;
    type_ = type;
    // The count argument plays no part for a scalar, so the setters' 1 and the 0 passed by Assign
    // end up the same.
    count_ = 0;
    empty_ = false;
    initialised_ = false;
    return *this;
}

// The scalar setters pass the address of their own parameter, which works because Set copies the
// data before it returns.
CFieldValue& CFieldValue::SetDouble(double value)
{
    return Set(FV_DOUBLE, &value, 1);
}

CFieldValue& CFieldValue::SetWord(std::uint16_t value)
{
    return Set(FV_WORD, &value, 1);
}

CFieldValue& CFieldValue::SetShort(std::int16_t value)
{
    return Set(FV_SHORT, &value, 1);
}

CFieldValue& CFieldValue::SetLong(std::int32_t value)
{
    return Set(FV_LONG, &value, 1);
}

CFieldValue& CFieldValue::SetDword(std::uint32_t value)
{
    return Set(FV_DWORD, &value, 1);
}

CFieldValue& CFieldValue::SetInt(std::int32_t value)
{
    return Set(FV_INT, &value, 1);
}

CFieldValue& CFieldValue::SetUInt(std::uint32_t value)
{
    return Set(FV_UINT, &value, 1);
}

CFieldValue& CFieldValue::SetByte(std::uint8_t value)
{
    return Set(FV_BYTE, &value, 1);
}

CFieldValue& CFieldValue::SetString(const char* text)
{
    return Set(FV_STRING, text, 0);
}

CFieldValue& CFieldValue::SetString(const std::string& text)
{
    // The text travels as a zero-terminated pointer, so it ends at the first zero character inside
    // it; the count of 0 is ignored for texts.
    return Set(FV_STRING, text.c_str(), 0);
}

CFieldValue& CFieldValue::SetDoubleArray(const double* values, int count)
{
    return Set(FV_DOUBLE_ARRAY, values, count);
}

CFieldValue& CFieldValue::SetWordArray(const std::uint16_t* values, int count)
{
    return Set(FV_WORD_ARRAY, values, count);
}

CFieldValue& CFieldValue::SetShortArray(const std::int16_t* values, int count)
{
    return Set(FV_SHORT_ARRAY, values, count);
}

CFieldValue& CFieldValue::SetLongArray(const std::int32_t* values, int count)
{
    return Set(FV_LONG_ARRAY, values, count);
}

CFieldValue& CFieldValue::SetDwordArray(const std::uint32_t* values, int count)
{
    return Set(FV_DWORD_ARRAY, values, count);
}

CFieldValue& CFieldValue::SetIntArray(const std::int32_t* values, int count)
{
    return Set(FV_INT_ARRAY, values, count);
}

CFieldValue& CFieldValue::SetUIntArray(const std::uint32_t* values, int count)
{
    return Set(FV_UINT_ARRAY, values, count);
}

CFieldValue& CFieldValue::SetByteArray(const std::uint8_t* values, int count)
{
    return Set(FV_BYTE_ARRAY, values, count);
}

void CFieldValue::Assign(const CFieldValue* other)
{
    if (other == nullptr || other == this)
        return;
    // GetDataPtr and Set fit together for each kind of value: FV_NONE gives null, which clears
    // this value, and an array without elements gives null with count 0, which keeps its type.
    Set(other->type_, other->GetDataPtr(), other->count_);
}

const void* CFieldValue::GetDataPtr() const
{
    switch (type_)
    {
    case FV_NONE:
        return nullptr;
    case FV_STRING:
        return text_.c_str();
    default:
        break;
    }
    if (IsArrayFieldValueType(type_))
        return GetArray();
    // All members of a union start at the same address, so this serves every scalar type.
    return &scalar_;
}

void* CFieldValue::GetDataPtr()
{
    // The cast only takes off the const added for the call; the value itself is not const here.
    // GetArray and GetWordArray use the same pattern.
    return const_cast<void*>(static_cast<const CFieldValue*>(this)->GetDataPtr());
}

const void* CFieldValue::GetArray() const
{
    // An empty vector's data() need not be null, so the count decides.
    if (!IsArrayFieldValueType(type_) || count_ <= 0)
        return nullptr;
    return std::visit(
        [](const auto& held) -> const void*
        {
            // The lambda is compiled for each alternative, and monostate has no data(), so that
            // case must be cut out at compile time.
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>)
                return nullptr;
            else
                return held.data();
        },
        array_);
}

void* CFieldValue::GetArray()
{
    return const_cast<void*>(static_cast<const CFieldValue*>(this)->GetArray());
}

const std::uint16_t* CFieldValue::GetWordArray() const
{
    if (count_ <= 0)
        return nullptr;
    if (type_ == FV_WORD_ARRAY)
        return std::get<std::vector<std::uint16_t>>(array_).data();
    // C++ allows a signed integer to be read through its unsigned counterpart; an element of -1
    // shows as 65535.
    if (type_ == FV_SHORT_ARRAY)
        return reinterpret_cast<const std::uint16_t*>(std::get<std::vector<std::int16_t>>(array_).data());
    return nullptr;
}

std::uint16_t* CFieldValue::GetWordArray()
{
    return const_cast<std::uint16_t*>(static_cast<const CFieldValue*>(this)->GetWordArray());
}

double CFieldValue::AsDouble() const
{
    switch (type_)
    {
    case FV_DOUBLE:
        return scalar_.d;
    case FV_WORD:
        return scalar_.w;
    case FV_SHORT:
        return scalar_.s;
    case FV_LONG:
    case FV_INT:
        return scalar_.i;
    case FV_DWORD:
    case FV_UINT:
        return scalar_.u;
    case FV_BYTE:
        return scalar_.b;
    case FV_STRING:
        return platform::ParseDoublePrefix(text_);
    default:
        return 0.0;
    }
}

// Base of the integer conversions: AsLong and AsShort build on it directly, AsWord through
// AsShort, and AsUInt for all but doubles and texts.
std::int32_t CFieldValue::AsInt() const
{
    switch (type_)
    {
    case FV_DOUBLE:
        return SaturateToInt32(scalar_.d);
    case FV_WORD:
        return scalar_.w;
    case FV_SHORT:
        return scalar_.s;
    case FV_LONG:
    case FV_INT:
        return scalar_.i;
    case FV_DWORD:
    case FV_UINT:
        // Keeps the bits instead of saturating: 4294967295 becomes -1, and AsUInt casts it back to
        // 4294967295.
        return static_cast<std::int32_t>(scalar_.u);
    case FV_BYTE:
        return scalar_.b;
    case FV_STRING:
        return platform::ParseIntPrefix(text_);
    default:
        return 0;
    }
}

std::int32_t CFieldValue::AsLong() const
{
    // A long of the workbench's data is 32 bits wide, so it reads exactly like an int.
    return AsInt();
}

std::int16_t CFieldValue::AsShort() const
{
    // Only the low 16 bits survive: a double of 70000.0 becomes 70000 and then 70000 - 65536 =
    // 4464.
    return static_cast<std::int16_t>(AsInt());
}

std::uint32_t CFieldValue::AsUInt() const
{
    switch (type_)
    {
    case FV_DOUBLE:
        // Going through AsInt would stop 3000000000.0 at 2147483647, so doubles have their own
        // path.
        return SaturateToUInt32(scalar_.d);
    case FV_STRING:
        // The 64-bit read leaves room for "4294967295", which no signed 32-bit result can hold.
        return static_cast<std::uint32_t>(platform::ParseInt64Prefix(text_));
    default:
        return static_cast<std::uint32_t>(AsInt());
    }
}

std::string CFieldValue::Format(const char* format) const
{
    // Field texts keep the workbench's three-digit exponent ("1.500000E+000").
    const platform::FormatOptions options{3};
    // Exactly one argument is passed along, so a caller's format may consume no more than one, and
    // it must suit the type of the value.
    const auto print = [&](const char* defaultFormat, platform::FormatArg arg)
    { return platform::FormatC(format ? format : defaultFormat, {arg}, options); };

    switch (type_)
    {
    case FV_STRING:
        return text_;
    case FV_DOUBLE:
        return print("%E", scalar_.d);
    case FV_WORD:
        return print("%u", static_cast<unsigned>(scalar_.w));
    case FV_SHORT:
        return print("%d", static_cast<int>(scalar_.s));
    case FV_LONG:
        return print("%d", scalar_.i);
    case FV_INT:
        return print("%i", scalar_.i);
    case FV_DWORD:
    case FV_UINT:
        return print("%u", scalar_.u);
    case FV_BYTE:
        // The byte is shown as a character, not a number: 65 gives "A".
        return print("%c", static_cast<int>(scalar_.b));
    default:
        return std::string();
    }
}

const char* CFieldValue::GetText() const
{
    return type_ == FV_STRING ? text_.c_str() : "";
}

// ---------------------------------------------------------------------------------------------------------
// CFieldRecord

CFieldRecord::CFieldRecord(const CFieldRecord& other)
{
    // The map holds unique_ptr, which cannot be copied, so each value is cloned into an object of
    // its own.
    fields_.reserve(other.fields_.size());
    for (const auto& [id, value] : other.fields_)
        fields_.emplace(id, std::make_unique<CFieldValue>(*value));
}

CFieldRecord& CFieldRecord::operator=(const CFieldRecord& other)
{
    if (this != &other)
    {
        CFieldRecord copy(other);
        // The full copy is made before the swap, so an exception while copying leaves this record
        // as it was. The old values die with copy, and pointers from GetField to them end there.
        fields_.swap(copy.fields_);
    }
    return *this;
}

CFieldValue* CFieldRecord::GetField(int id)
{
    // For a new ID operator[] inserts a null pointer, which is filled right below. The value lives
    // in its own allocation, so the returned pointer survives later growth of the map.
    auto& slot = fields_[id];
    if (!slot)
        slot = std::make_unique<CFieldValue>();
    return slot.get();
}

void CFieldRecord::ClearAll()
{
    // Values are emptied in place: pointers from GetField stay valid, and GetCount and Contains
    // answer as before.
    for (auto& entry : fields_)
        entry.second->Clear();
}

void CFieldRecord::RemoveAll()
{
    fields_.clear();
}
