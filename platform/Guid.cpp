// Guid text and byte forms.
#include "platform/Guid.h"

#include "platform/Numbers.h"

namespace platform
{

// Converts a Guid to and from its text and its 16 stored bytes. Parse checks the shape and the
// alphabet first and then reads each field at its fixed offset, while ToString writes the braced
// form that Parse accepts. ToBytes and FromBytes are inverses and spell out the byte order by
// shifts, so the host's own order does not matter.
std::string Guid::ToString() const
{
    return FormatC("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                   {data1, data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6],
                    data4[7]});
}

std::optional<Guid> Guid::Parse(std::string_view text)
{
    // Braces are removed only as a pair around 36 characters; with a single brace the length test
    // below fails.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    auto hex = [&](std::size_t pos, std::size_t len, std::uint32_t& out) {
        return ParseUIntExact(text.substr(pos, len), out, 16);
    };
    // A hyphen passes this test at any position. A misplaced one is caught later, because
    // ParseUIntExact must consume every character of its field.
    for (char c : text)
    {
        const bool ok = c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!ok)
            return std::nullopt;
    }
    Guid g;
    std::uint32_t v = 0;
    if (!hex(0, 8, g.data1))
        return std::nullopt;
    if (!hex(9, 4, v))
        return std::nullopt;
    g.data2 = static_cast<std::uint16_t>(v);
    if (!hex(14, 4, v))
        return std::nullopt;
    g.data3 = static_cast<std::uint16_t>(v);
    // Offsets of the eight byte pairs; the jump from 21 to 24 steps over the hyphen at 23.
    static constexpr std::size_t pos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (std::size_t i = 0; i < 8; ++i)
    {
        if (!hex(pos[i], 2, v))
            return std::nullopt;
        g.data4[i] = static_cast<std::uint8_t>(v);
    }
    return g;
}

std::array<std::uint8_t, 16> Guid::ToBytes() const
{
    std::array<std::uint8_t, 16> b{};
    // Lowest byte first: data1 0xBB2D2C75 is stored as 75 2C 2D BB.
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data1 >> (8 * i));
    b[4] = static_cast<std::uint8_t>(data2);
    b[5] = static_cast<std::uint8_t>(data2 >> 8);
    b[6] = static_cast<std::uint8_t>(data3);
    b[7] = static_cast<std::uint8_t>(data3 >> 8);
    for (std::size_t i = 0; i < 8; ++i)
        b[8 + i] = data4[i];
    return b;
}

Guid Guid::FromBytes(const std::array<std::uint8_t, 16>& b)
{
    Guid g;
    // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24
    // does not fit a signed int.
    g.data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
              static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    g.data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    g.data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    for (std::size_t i = 0; i < 8; ++i)
        g.data4[i] = b[8 + i];
    return g;
}

} // namespace platform
