// CBitStream: appending, taking and flushing the bits of a host-link payload, a byte's worth at a time.
#include "protocols/agps/AgpsBitStream.h"

#include <algorithm>

namespace
{

// The low bits set, so Mask(3) is 7. A width of 32 has its own case because shifting a 32-bit
// value by 32 is undefined in C++.
std::uint32_t Mask(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << static_cast<unsigned>(bits)) - 1u;
}

} // namespace

bool CBitStream::Append(std::uint32_t value, int bits)
{
    if (bits < 0 || bits > 32 || bits > kMaxBits - count_)
        return false;
    int remaining = bits;
    while (remaining > 0)
    {
        const int offset = count_ % 8;
        const int space = 8 - offset;
        const int chunkBits = std::min(space, remaining);
        // A chunk never crosses a byte. With count_ at 4, appending the 12 bits 0xABC first puts
        // 0xA in the low half of byte 0, then 0xBC in byte 1.
        const std::uint32_t chunk = (value >> static_cast<unsigned>(remaining - chunkBits)) & Mask(chunkBits);
        auto& byte = bytes_[static_cast<std::size_t>(count_ / 8)];
        // The OR relies on the bits past count_ being zero, which Take and FlushToBytes restore.
        byte = static_cast<std::uint8_t>(byte | (chunk << static_cast<unsigned>(space - chunkBits)));
        count_ += chunkBits;
        remaining -= chunkBits;
    }
    return true;
}

bool CBitStream::AppendSigned(std::int32_t value, int bits)
{
    return Append(static_cast<std::uint32_t>(value), bits);
}

bool CBitStream::AppendBytes(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return true;
    // Testing the room for the whole run first makes the call all or nothing, so the Append
    // results below need no check. The division rounds down: 7 free bits hold no byte.
    if (bytes == nullptr || count > static_cast<std::size_t>(kMaxBits - count_) / 8)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        Append(bytes[i], 8);
    return true;
}

// Does no range check: Peek and Take test width and position first, and FlushToBytes stays below
// count_.
std::uint32_t CBitStream::ReadBits(int first, int bits) const
{
    std::uint32_t value = 0;
    int position = first;
    int remaining = bits;
    while (remaining > 0)
    {
        const int offset = position % 8;
        const int space = 8 - offset;
        const int chunkBits = std::min(space, remaining);
        const std::uint32_t byte = bytes_[static_cast<std::size_t>(position / 8)];
        const std::uint32_t chunk = (byte >> static_cast<unsigned>(space - chunkBits)) & Mask(chunkBits);
        value = chunkBits >= 32 ? chunk : (value << static_cast<unsigned>(chunkBits)) | chunk;
        position += chunkBits;
        remaining -= chunkBits;
    }
    return value;
}

std::uint32_t CBitStream::Peek(int first, int bits) const
{
    if (bits < 0 || bits > 32 || first < 0 || first > count_ - bits)
        return kNoBits;
    return bits == 0 ? 0 : ReadBits(first, bits);
}

std::uint32_t CBitStream::Take(int bits)
{
    if (bits < 0 || bits > 32 || bits > count_)
        return kNoBits;
    if (bits == 0)
        return 0;
    const int first = count_ - bits;
    const std::uint32_t value = ReadBits(first, bits);
    // Clear the taken bits, keeping the ones before them in the first byte touched.
    const auto firstByte = static_cast<std::size_t>(first / 8);
    // With 12 bits held, Take(6) has first 6 and kept 6: Mask(2) clears the low two bits of byte 0
    // and the fill clears byte 1. Bits left set would be ORed into the next Append.
    const int kept = first % 8;
    bytes_[firstByte] = static_cast<std::uint8_t>(bytes_[firstByte] & ~Mask(8 - kept));
    const auto endByte = static_cast<std::size_t>((count_ + 7) / 8);
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(firstByte + 1),
              bytes_.begin() + static_cast<std::ptrdiff_t>(std::max(endByte, firstByte + 1)), 0);
    count_ = first;
    return value;
}

std::vector<std::uint8_t> CBitStream::FlushToBytes()
{
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(count_ + 7) / 8);
    // The leading group holds the count mod 8 oldest bits (or a whole byte when the count divides).
    int position = 0;
    // Twelve bits 0xABC flush as 0x0A, 0xBC: the short group goes first, so the later bytes stay
    // aligned with the end of the string.
    int group = count_ % 8 == 0 ? 8 : count_ % 8;
    while (position < count_)
    {
        out.push_back(static_cast<std::uint8_t>(ReadBits(position, group)));
        position += group;
        group = 8;
    }
    bytes_.fill(0);
    count_ = 0;
    return out;
}
