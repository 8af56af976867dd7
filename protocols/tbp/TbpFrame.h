// TBP frame layout shared by both variants: header words, variant limits, validation, Float48, GPS time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/GpsTime.h"
#include "platform/Time.h"
#include "protocols/tbp/catalog/TbpCatalog.h"

namespace tbp
{

// A frame is a run of 16-bit words:
//   word 0  signature         0x546B (first variant) or 0x544B (second variant)
//   word 1  payloadLength     words from msg_id up to, not including, the footer (data_length + 3)
//   word 2  msg_id            high byte the message group, low byte the number within it
//   word 3  flags and sender  high byte flags, low byte sender ID
//   word 4  data_length       number of data words
//   word 5  data ...          the data part (data byte 0 is frame byte 10)
//   word 2 + payloadLength    footer, always 0x1234 (there is no checksum)
// The frame is 2 * payloadLength + 6 bytes long. Inside the program every word is held in host order
// (little-endian); on the wire and in raw logs every word travels high byte first.
inline constexpr std::size_t kSignatureWord = 0;
inline constexpr std::size_t kPayloadLengthWord = 1;
inline constexpr std::size_t kMsgIdWord = 2;
inline constexpr std::size_t kFlagsSenderWord = 3;
inline constexpr std::size_t kDataLengthWord = 4;
inline constexpr std::size_t kHeaderBytes = 10; // five header words
inline constexpr std::uint16_t kFooterValue = 0x1234;
// The smallest payloadLength that holds the message header (msg_id, flags and sender, data_length).
inline constexpr std::uint16_t kMinPayloadLength = 3;
// Sender IDs 0 to 32 are valid; frames the host builds in the second variant carry 0x1F.
inline constexpr std::uint8_t kMaxSenderId = 32;
inline constexpr std::uint8_t kHostSenderId = 0x1F;

// Well-known message IDs.
inline constexpr std::uint16_t kIdNmea = 0x0205;
inline constexpr std::uint16_t kIdConfigCommand = 0x0206;
inline constexpr std::uint16_t kIdConfigReply = 0x0207;
inline constexpr std::uint16_t kIdErrorMessage = 0x0601;
inline constexpr std::uint16_t kIdDebugTrace = 0x0707;

// What differs between the two frame variants, and the catalogue functions of each. Two constant
// instances exist (FirstVariant, SecondVariant); compare them by address.
struct TbpVariant
{
    std::int32_t number;        // 1 first, 2 second
    std::uint16_t signature;    // signature word in host order
    std::uint8_t signatureByte; // second byte of the signature on the wire ('k' or 'K')
    std::uint32_t capacity;     // bytes of a message's frame buffer = largest frame
    std::uint16_t maxPayloadLength;
    std::uint16_t maxDataLength;
    const char* frameTypeName; // "TBP_msg_t" / "TBP_transfer_message_t"
    const char* signatureComment;

    const char* (*name)(std::uint16_t id);
    const char* (*description)(std::uint16_t id);
    std::size_t (*rowIndex)(std::uint16_t id);
    const TbpCatalogEntry* (*catalog)();
    const TbpCatalogEntry* (*findRowByName)(std::string_view name);
    std::int32_t (*getClock)();
    void (*setClock)(std::int32_t value);
};

const TbpVariant& FirstVariant();
const TbpVariant& SecondVariant();
// The variant whose second signature byte (as it travels on the wire) this is; null for any other.
const TbpVariant* VariantBySignatureByte(std::uint8_t byte);

// Program-wide strings that messages point at: the type name of catalogue row `row` of the variant
// (the row-0 name for a row number out of range) and the variant's protocol name "TBP". They live for
// the whole program. Thread-safe.
const std::string& CatalogNameString(const TbpVariant& variant, std::size_t row);
const std::string& ProtocolNameString(const TbpVariant& variant);

// Host-order word access on a frame buffer. Reads past the end give 0; writes past the end do nothing.
inline std::uint16_t LoadWord(std::span<const std::uint8_t> frame, std::size_t word)
{
    const std::size_t at = word * 2;
    if (at + 2 > frame.size())
        return 0;
    return static_cast<std::uint16_t>(frame[at] | (frame[at + 1] << 8));
}
inline void StoreWord(std::span<std::uint8_t> frame, std::size_t word, std::uint16_t value)
{
    const std::size_t at = word * 2;
    if (at + 2 > frame.size())
        return;
    frame[at] = static_cast<std::uint8_t>(value & 0xFF);
    frame[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Swaps the two bytes of every 16-bit word of bytes[0, length) in place (host order <-> wire order); an
// odd last byte stays. Eight bytes at a time: this runs over every frame received and sent.
inline void SwapFrameWords(std::uint8_t* bytes, std::size_t length)
{
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8)
    {
        std::uint64_t v;
        std::memcpy(&v, bytes + i, 8);
        v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
        std::memcpy(bytes + i, &v, 8);
    }
    for (; i + 2 <= length; i += 2)
    {
        const std::uint8_t b = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = b;
    }
}

// Validation of a frame held in host order. `held` is the bytes that actually hold the frame (the
// frame buffer up to the end of what was copied into it); nothing outside it is read. Returns an
// empty text when the frame is sound, otherwise the reason text of the first failed test:
//   1. the signature equals the variant's;
//   2. payloadLength is at least 3 and the footer lies inside the held bytes and the variant's limit;
//   3. the footer equals 0x1234;
//   4. the sender byte is at most 32;
//   5. data_length is at most payloadLength - 2.
std::string ValidateFrame(const TbpVariant& variant, std::span<const std::uint8_t> held);

// The one-line report of a failed validation ("*** hh:mm:ss *** TBP Message Validation ...").
std::string ValidationReport(std::string_view typeName, std::string_view reason);

// The local time as "hh:mm:ss" for the report lines of the TBP code.
std::string ReportTime();

// Float48: low word of a signed 32-bit mantissa, its high word, and a signed 16-bit exponent e;
// value = mantissa * 2^(e - 31). A zero mantissa is 0.0 whatever the exponent.
// Encoding a NaN or an infinity writes three zero words (the value 0.0).
void EncodeFloat48(std::uint16_t words[3], double value);
double DecodeFloat48(const std::uint16_t words[3]);
// The same on bytes in host order (6 bytes; fewer bytes encode nothing and decode as 0.0).
void EncodeFloat48(std::span<std::uint8_t> bytes, double value);
double DecodeFloat48(std::span<const std::uint8_t> bytes);

// The GPS time helpers of the TBP classes (platform/GpsTime.h).
using platform::gps::GpsTimeToSystemTime;
using platform::gps::SystemTimeToGpsTime;

} // namespace tbp
