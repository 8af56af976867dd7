// CBitStream: the bounded bit string that packs and unpacks the payload of an AGPS host-link frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A string of at most kMaxBits bits that behaves like one large unsigned number: appending shifts the
// string towards its most significant end and puts the new bits at the least significant end, so the
// oldest bits are the most significant ones, and taking bits removes the most recently appended ones.
// Host-link frames are written by appending their fields in wire order and read by taking the fields
// back from the end, last field first.
//
// A plain value object: no lock; copy it to work on a copy.
class CBitStream
{
public:
    // Enough for the largest frame the reader collects (500 bytes = 4000 bits).
    static constexpr int kMaxBits = 5000;
    // Result of Take when the string holds fewer bits than asked for: all 32 bits set.
    static constexpr std::uint32_t kNoBits = 0xFFFFFFFFu;

    CBitStream() = default;

    // Current number of bits.
    int GetCount() const { return count_; }

    // Appends the bits low-order bits of value, most significant of them first (bits 0..32).
    // Refuses (false, nothing appended) a width outside 0..32 or a string that would grow past kMaxBits.
    bool Append(std::uint32_t value, int bits);
    // The same for a signed value: the low-order bits of its two's complement form.
    bool AppendSigned(std::int32_t value, int bits);
    // Appends count bytes, 8 bits each, in order; all or nothing.
    bool AppendBytes(const std::uint8_t* bytes, std::size_t count);

    // Removes the bits most recently appended bits (0..32) and returns them as an unsigned value;
    // kNoBits, with nothing removed, when fewer bits are held or the width is outside 0..32.
    std::uint32_t Take(int bits);

    // The bits bits from position first on (0 = the oldest bit) as a number, without removing them;
    // kNoBits when they are not all held or the width is outside 0..32.
    std::uint32_t Peek(int first, int bits) const;

    // The whole string as bytes in append order; the string is emptied. When the count is not a
    // multiple of 8, the first byte holds the oldest count mod 8 bits right-aligned (zero bits in front).
    std::vector<std::uint8_t> FlushToBytes();

private:
    // The bits bits from position first on (oldest first) as a number; positions must be held.
    std::uint32_t ReadBits(int first, int bits) const;

    // Bit i (the i-th oldest) is bit 7 - i % 8 of byte i / 8; bits past the count are zero.
    std::array<std::uint8_t, (kMaxBits + 7) / 8> bytes_{};
    int count_ = 0;
};
