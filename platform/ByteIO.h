// Bounds-checked reading and writing of fixed binary layouts with explicit byte order.
// Every read past the end fails (sticky: Ok() turns false and the value is 0), never touching
// memory outside the span. Sizes are in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform
{

enum class ByteOrder
{
    Little,
    Big
};

class ByteReader
{
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t Size() const { return data_.size(); }
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    bool Ok() const { return ok_; }

    // Moves to an absolute offset; an offset past the end fails.
    bool Seek(std::size_t offset);
    bool Skip(std::size_t count);

    std::uint8_t U8();
    std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
    std::uint16_t U16(ByteOrder order);
    std::int16_t I16(ByteOrder order) { return static_cast<std::int16_t>(U16(order)); }
    std::uint32_t U32(ByteOrder order);
    std::int32_t I32(ByteOrder order) { return static_cast<std::int32_t>(U32(order)); }
    std::uint64_t U64(ByteOrder order);
    double F64(ByteOrder order);
    float F32(ByteOrder order);
    // A 32-bit value stored as two 16-bit words, low word first; each word in wordOrder.
    std::uint32_t U32WordsLowFirst(ByteOrder wordOrder);
    std::int32_t I32WordsLowFirst(ByteOrder wordOrder) { return static_cast<std::int32_t>(U32WordsLowFirst(wordOrder)); }

    // The next count bytes, or an empty span (and failure) when fewer remain.
    std::span<const std::uint8_t> Bytes(std::size_t count);

private:
    bool Need(std::size_t count);

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Random access reads; nullopt when the value does not lie wholly inside the data.
std::optional<std::uint8_t> ReadU8At(std::span<const std::uint8_t> data, std::size_t offset);
std::optional<std::uint16_t> ReadU16At(std::span<const std::uint8_t> data, std::size_t offset, ByteOrder order);
std::optional<std::uint32_t> ReadU32At(std::span<const std::uint8_t> data, std::size_t offset, ByteOrder order);
std::optional<std::uint32_t> ReadU32WordsLowFirstAt(std::span<const std::uint8_t> data, std::size_t offset,
                                                    ByteOrder wordOrder);

// Writes into a fixed span (sticky failure when it is full) ...
class ByteWriter
{
public:
    explicit ByteWriter(std::span<std::uint8_t> target) : target_(target) {}

    std::size_t Position() const { return pos_; }
    bool Ok() const { return ok_; }
    bool Seek(std::size_t offset);

    void U8(std::uint8_t v);
    void U16(std::uint16_t v, ByteOrder order);
    void U32(std::uint32_t v, ByteOrder order);
    void U64(std::uint64_t v, ByteOrder order);
    void F64(double v, ByteOrder order);
    void F32(float v, ByteOrder order);
    void U32WordsLowFirst(std::uint32_t v, ByteOrder wordOrder);
    void Bytes(std::span<const std::uint8_t> bytes);

private:
    bool Need(std::size_t count);

    std::span<std::uint8_t> target_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// ... or appends to a growing buffer.
class ByteAppender
{
public:
    explicit ByteAppender(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v, ByteOrder order);
    void U32(std::uint32_t v, ByteOrder order);
    void U64(std::uint64_t v, ByteOrder order);
    void F64(double v, ByteOrder order);
    void U32WordsLowFirst(std::uint32_t v, ByteOrder wordOrder);
    void Bytes(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void Text(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

private:
    std::vector<std::uint8_t>& out_;
};

} // namespace platform
