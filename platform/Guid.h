// 16-byte GUID value with the textual form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{

// Field layout as stored: Data1 (32-bit), Data2, Data3 (16-bit), Data4 (8 bytes).
struct Guid
{
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // "{BB2D2C75-2BE3-466D-BB1E-0323D96A2561}", upper-case hexadecimal.
    std::string ToString() const;
    // Accepts the braced or unbraced form, either case; nothing else.
    static std::optional<Guid> Parse(std::string_view text);
    // The 16 bytes as stored in a binary layout (Data1-3 little-endian).
    std::array<std::uint8_t, 16> ToBytes() const;
    static Guid FromBytes(const std::array<std::uint8_t, 16>& bytes);
    bool IsNull() const { return *this == Guid{}; }

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

} // namespace platform
