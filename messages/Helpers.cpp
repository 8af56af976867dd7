// Text and number helpers: C-locale conversions, hexadecimal reading, folder test, 16-bit byte swap.
#include "messages/Helpers.h"

#include "platform/Numbers.h"

#include <filesystem>
#include <system_error>
#include <utility>

int StringToInt(std::string_view text)
{
    return platform::ParseIntPrefix(text);
}

std::int32_t StringToLong(std::string_view text)
{
    return platform::ParseIntPrefix(text);
}

double StringToDouble(std::string_view text)
{
    // The view is read-only, so commas are replaced in a copy: "3,25" is parsed as "3.25".
    std::string copy(text);
    for (char& c : copy)
    {
        if (c == ',')
            c = '.';
    }
    return platform::ParseDoublePrefix(copy);
}

std::string IntToString(int value)
{
    return platform::FormatC("%i", {value});
}

std::string ULongToString(std::uint32_t value)
{
    return platform::FormatC("%u", {value});
}

std::string DoubleToString(double value)
{
    // %f prints six decimals, so 0.1 gives "0.100000" and 0.0000001 gives "0.000000".
    return platform::FormatC("%f", {value});
}

std::string IntToHexString(int value)
{
    // The 32 bits of the value, as printf shows an int with %x.
    return platform::FormatC("0x%x", {static_cast<unsigned>(value)});
}

// On a character that is no hex digit, out is left untouched.
bool HexDigitValue(char c, std::uint8_t& out)
{
    if (c >= '0' && c <= '9')
        out = static_cast<std::uint8_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        out = static_cast<std::uint8_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        out = static_cast<std::uint8_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// Text without digits, "" or a bare "0x", succeeds with 0.
bool ParseHex(std::string_view text, std::uint32_t& out)
{
    // Only a lower-case prefix is accepted; with "0X" the X fails as a digit below.
    if (text.starts_with("0x"))
        text.remove_prefix(2);
    std::uint32_t value = 0;
    for (char c : text)
    {
        std::uint8_t digit = 0;
        if (!HexDigitValue(c, digit))
            return false;
        // Each digit moves the value up four bits: "1f" gives 1, then 16 + 15 = 31. Beyond eight
        // digits the leading ones are shifted out.
        value = (value << 4) | digit;
    }
    // Written only once every character has passed, so a failed call keeps the caller's value.
    out = value;
    return true;
}

bool EnsureFolder(const std::string& path, bool create)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path folder(path);
    const auto status = std::filesystem::status(folder, ec);
    if (std::filesystem::is_directory(status))
        return true;
    // A path taken by something other than a folder fails even when create is set.
    if (std::filesystem::exists(status) || !create)
        return false;
    // Makes the last level only: "a/b" fails while "a" is missing. It also returns false for a
    // folder that already exists, hence the second look below.
    if (std::filesystem::create_directory(folder, ec))
        return true;
    // Someone else may have made it in the meantime.
    return std::filesystem::is_directory(folder, ec);
}

void SwapWords16(void* buffer, std::size_t lengthBytes)
{
    if (buffer == nullptr || lengthBytes < 2)
        return;
    SwapWords16(std::span<std::uint8_t>(static_cast<std::uint8_t*>(buffer), lengthBytes));
}

void SwapWords16(std::span<std::uint8_t> bytes)
{
    // An odd last byte belongs to no word and stays in place: 01 02 03 becomes 02 01 03.
    const std::size_t words = bytes.size() / 2;
    for (std::size_t i = 0; i < words; ++i)
        std::swap(bytes[2 * i], bytes[2 * i + 1]);
}
