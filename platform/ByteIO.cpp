// Bounds-checked byte reader and writers.
#include "platform/ByteIO.h"

#include <bit>

namespace platform
{

namespace
{

// Converts integers and floating-point values to and from bytes in a chosen byte order, with Load
// and Store doing the work for all classes here. The reader and the writer each keep a position
// and a failure flag: a request that does not fit clears ok_, and from then on reads give zero or
// an empty span and writes do nothing, so a caller can run a whole sequence and test once. The
// Read...At functions keep no state and report failure through an empty optional, while the
// appender grows its output.
std::uint64_t Load(const std::uint8_t* p, std::size_t n, ByteOrder order)
{
    // Each step shifts the earlier bytes up by eight, so the byte visited last ends lowest. Bytes
    // 34 12 (hex) give 0x1234 in little order, walked from the end, and 0x3412 otherwise.
    std::uint64_t v = 0;
    if (order == ByteOrder::Little)
        for (std::size_t i = n; i-- > 0;)
            v = (v << 8) | p[i];
    else
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | p[i];
    return v;
}

void Store(std::uint8_t* p, std::uint64_t v, std::size_t n, ByteOrder order)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        // Byte i counts from the least significant. For 0x1234 and n = 2, i = 0 gives 0x34, stored
        // at p[0] in little order and at p[1] otherwise.
        const auto byte = static_cast<std::uint8_t>(v >> (8 * i));
        if (order == ByteOrder::Little)
            p[i] = byte;
        else
            p[n - 1 - i] = byte;
    }
}

std::uint32_t JoinWords(std::uint16_t low, std::uint16_t high)
{
    // Widened before the shift: a 16-bit value would be promoted to signed int, which a high word
    // of 0x8000 or more would overflow.
    return static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 16;
}

} // namespace

// Checks without moving, so a failed read leaves the position where it was.
bool ByteReader::Need(std::size_t count)
{
    if (!ok_ || count > Remaining())
    {
        ok_ = false;
        return false;
    }
    return true;
}

// An offset equal to the size is accepted and means the end. A valid seek does not clear an
// earlier failure.
bool ByteReader::Seek(std::size_t offset)
{
    if (offset > data_.size())
    {
        ok_ = false;
        return false;
    }
    pos_ = offset;
    return true;
}

bool ByteReader::Skip(std::size_t count)
{
    if (!Need(count))
        return false;
    pos_ += count;
    return true;
}

// The 0 returned on failure looks like a stored 0; only the flag tells them apart.
std::uint8_t ByteReader::U8()
{
    if (!Need(1))
        return 0;
    return data_[pos_++];
}

std::uint16_t ByteReader::U16(ByteOrder order)
{
    if (!Need(2))
        return 0;
    const auto v = static_cast<std::uint16_t>(Load(data_.data() + pos_, 2, order));
    pos_ += 2;
    return v;
}

std::uint32_t ByteReader::U32(ByteOrder order)
{
    if (!Need(4))
        return 0;
    const auto v = static_cast<std::uint32_t>(Load(data_.data() + pos_, 4, order));
    pos_ += 4;
    return v;
}

std::uint64_t ByteReader::U64(ByteOrder order)
{
    if (!Need(8))
        return 0;
    const auto v = Load(data_.data() + pos_, 8, order);
    pos_ += 8;
    return v;
}

double ByteReader::F64(ByteOrder order)
{
    return std::bit_cast<double>(U64(order));
}

float ByteReader::F32(ByteOrder order)
{
    return std::bit_cast<float>(U32(order));
}

std::uint32_t ByteReader::U32WordsLowFirst(ByteOrder wordOrder)
{
    // Asks for all four bytes first, so that with three left nothing is consumed instead of one
    // word.
    if (!Need(4))
        return 0;
    // Two separate statements fix the order of the reads; as arguments of one call their order
    // would be unspecified.
    const std::uint16_t low = U16(wordOrder);
    const std::uint16_t high = U16(wordOrder);
    return JoinWords(low, high);
}

// Returns a view into the reader's data, not a copy, so it must not outlive that data.
std::span<const std::uint8_t> ByteReader::Bytes(std::size_t count)
{
    if (!Need(count))
        return {};
    auto s = data_.subspan(pos_, count);
    pos_ += count;
    return s;
}

std::optional<std::uint8_t> ReadU8At(std::span<const std::uint8_t> data, std::size_t offset)
{
    if (offset >= data.size())
        return std::nullopt;
    return data[offset];
}

std::optional<std::uint16_t> ReadU16At(std::span<const std::uint8_t> data, std::size_t offset, ByteOrder order)
{
    // The offset is compared first because the unsigned subtraction would wrap: size 3 minus
    // offset 5 would look like a huge remainder.
    if (offset > data.size() || data.size() - offset < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(Load(data.data() + offset, 2, order));
}

std::optional<std::uint32_t> ReadU32At(std::span<const std::uint8_t> data, std::size_t offset, ByteOrder order)
{
    if (offset > data.size() || data.size() - offset < 4)
        return std::nullopt;
    return static_cast<std::uint32_t>(Load(data.data() + offset, 4, order));
}

std::optional<std::uint32_t> ReadU32WordsLowFirstAt(std::span<const std::uint8_t> data, std::size_t offset,
                                                    ByteOrder wordOrder)
{
    if (offset > data.size() || data.size() - offset < 4)
        return std::nullopt;
    // The order applies inside each word, while the low word comes first regardless. Bytes 12 34
    // 56 78 (hex) in big order give 0x56781234.
    const auto low = static_cast<std::uint16_t>(Load(data.data() + offset, 2, wordOrder));
    const auto high = static_cast<std::uint16_t>(Load(data.data() + offset + 2, 2, wordOrder));
    return JoinWords(low, high);
}

bool ByteWriter::Need(std::size_t count)
{
    // Once ok_ is false, even a smaller write that would fit is refused, so no later value lands
    // after a gap.
    if (!ok_ || pos_ > target_.size() || target_.size() - pos_ < count)
    {
        ok_ = false;
        return false;
    }
    return true;
}

bool ByteWriter::Seek(std::size_t offset)
{
    if (offset > target_.size())
    {
        ok_ = false;
        return false;
    }
    pos_ = offset;
    return true;
}

void ByteWriter::U8(std::uint8_t v)
{
    if (Need(1))
        target_[pos_++] = v;
}

void ByteWriter::U16(std::uint16_t v, ByteOrder order)
{
    if (!Need(2))
        return;
    Store(target_.data() + pos_, v, 2, order);
    pos_ += 2;
}

void ByteWriter::U32(std::uint32_t v, ByteOrder order)
{
    if (!Need(4))
        return;
    Store(target_.data() + pos_, v, 4, order);
    pos_ += 4;
}

void ByteWriter::U64(std::uint64_t v, ByteOrder order)
{
    if (!Need(8))
        return;
    Store(target_.data() + pos_, v, 8, order);
    pos_ += 8;
}

void ByteWriter::F64(double v, ByteOrder order)
{
    U64(std::bit_cast<std::uint64_t>(v), order);
}

void ByteWriter::F32(float v, ByteOrder order)
{
    U32(std::bit_cast<std::uint32_t>(v), order);
}

void ByteWriter::U32WordsLowFirst(std::uint32_t v, ByteOrder wordOrder)
{
    // Checked as a whole, so either both words are written or neither.
    if (!Need(4))
        return;
    U16(static_cast<std::uint16_t>(v), wordOrder);
    U16(static_cast<std::uint16_t>(v >> 16), wordOrder);
}

void ByteWriter::Bytes(std::span<const std::uint8_t> bytes)
{
    if (!Need(bytes.size()))
        return;
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(target_.data() + pos_, bytes.data(), bytes.size());
    pos_ += bytes.size();
}

// Needs no space check: the bytes are laid out in a local array and appended to the end of out_.
void ByteAppender::U16(std::uint16_t v, ByteOrder order)
{
    std::uint8_t b[2];
    Store(b, v, 2, order);
    out_.insert(out_.end(), b, b + 2);
}

void ByteAppender::U32(std::uint32_t v, ByteOrder order)
{
    std::uint8_t b[4];
    Store(b, v, 4, order);
    out_.insert(out_.end(), b, b + 4);
}

void ByteAppender::U64(std::uint64_t v, ByteOrder order)
{
    std::uint8_t b[8];
    Store(b, v, 8, order);
    out_.insert(out_.end(), b, b + 8);
}

void ByteAppender::F64(double v, ByteOrder order)
{
    U64(std::bit_cast<std::uint64_t>(v), order);
}

void ByteAppender::U32WordsLowFirst(std::uint32_t v, ByteOrder wordOrder)
{
    // Low word first, as the reader expects it: 0x12345678 in big order becomes 56 78 12 34 (hex).
    U16(static_cast<std::uint16_t>(v), wordOrder);
    U16(static_cast<std::uint16_t>(v >> 16), wordOrder);
}

} // namespace platform
