// TBP frame layout shared by both variants: variant table, validation, Float48 and the GPS time helpers.
#include "protocols/tbp/TbpFrame.h"

#include "platform/Numbers.h"

#include <cmath>
#include <vector>

namespace tbp
{
namespace
{

// The initialisers are positional and must keep the order of TbpVariant's members. The sizes
// depend on each other: a payloadLength of 1079 words gives 2 * 1079 + 6 = 2164 bytes, the sum
// ValidateFrame uses, so changing one means changing the other. 0x6B is the low byte of the
// signature 0x546B.
constexpr TbpVariant kFirst{1,
                            0x546B,
                            0x6B,
                            2164,
                            1079,
                            1076,
                            "TBP_msg_t",
                            "0x546B means 'T' and 'k'",
                            &GetTbpMsgName,
                            &GetTbpMsgDescription,
                            &GetTbpMsgRowIndex,
                            &GetTbpMsgCatalog,
                            &FindTbpMsgRowByName,
                            &GetTbpClockValue,
                            &SetTbpClockValue};

// The same size rule holds here: 2 * 611 + 6 = 1228 bytes.
constexpr TbpVariant kSecond{2,
                             0x544B,
                             0x4B,
                             1228,
                             611,
                             608,
                             "TBP_transfer_message_t",
                             "0x544B means 'T' and 'K'",
                             &GetTbpTransferMsgName,
                             &GetTbpTransferMsgDescription,
                             &GetTbpTransferMsgRowIndex,
                             &GetTbpTransferMsgCatalog,
                             &FindTbpTransferMsgRowByName,
                             &GetTbpTransferClockValue,
                             &SetTbpTransferClockValue};

// The catalogue's names as strings that live for the whole program, indexed by row number.
std::vector<std::string> MakeNames(const TbpCatalogEntry* rows)
{
    std::vector<std::string> names;
    // The table carries no count: a row with an empty name ends it, and without that row the loop
    // would run past the array.
    for (const TbpCatalogEntry* row = rows; row->name[0] != '\0'; ++row)
        names.emplace_back(row->name);
    return names;
}

// Word `word` of the held frame, 0 when it lies outside (also for a negative position).
std::uint16_t HeldWord(std::span<const std::uint8_t> held, std::int64_t word)
{
    // A negative position would turn into a huge index in the cast below. It arises when
    // ValidateFrame steps back from the footer of a short frame: payloadLength 3 puts the footer
    // at word 5, and 5 - 6 is -1.
    if (word < 0)
        return 0;
    return LoadWord(held, static_cast<std::size_t>(word));
}

} // namespace

// Returns a constant that lives as long as the program, so descriptions and nodes may keep its
// address.
const TbpVariant& FirstVariant()
{
    return kFirst;
}

const TbpVariant& SecondVariant()
{
    return kSecond;
}

// Both signatures share the high byte 0x54, so the low byte alone tells the variants apart. Any
// other byte gives null, which the caller must handle.
const TbpVariant* VariantBySignatureByte(std::uint8_t byte)
{
    if (byte == kFirst.signatureByte)
        return &kFirst;
    if (byte == kSecond.signatureByte)
        return &kSecond;
    return nullptr;
}

const std::string& CatalogNameString(const TbpVariant& variant, std::size_t row)
{
    // Both lists are built on the first call, whichever variant asks, and never change afterwards,
    // so the returned references stay valid.
    static const std::vector<std::string> first = MakeNames(GetTbpMsgCatalog());
    static const std::vector<std::string> second = MakeNames(GetTbpTransferMsgCatalog());
    const std::vector<std::string>& names = variant.number == 1 ? first : second;
    // A row outside the catalogue falls back to the name of row 0, which requires each catalogue
    // to have at least one named row.
    return row < names.size() ? names[row] : names[0];
}

const std::string& ProtocolNameString(const TbpVariant& variant)
{
    static const std::string first(kTbpProtocolName);
    static const std::string second(kTbpProtocolName);
    return variant.number == 1 ? first : second;
}

// Returns the reason of the first test that fails, or an empty string for a valid frame.
// payloadLength counts the words between itself and the footer: with p = 10 the footer is word 12
// and the frame takes 2 * 10 + 6 = 26 bytes.
std::string ValidateFrame(const TbpVariant& variant, std::span<const std::uint8_t> held)
{
    const std::uint16_t signature = LoadWord(held, kSignatureWord);
    const std::int64_t p = LoadWord(held, kPayloadLengthWord);
    const std::uint16_t d = LoadWord(held, kDataLengthWord);
    const std::uint16_t sender = LoadWord(held, kFlagsSenderWord) & 0xFF;
    const std::int64_t footerWord = 2 + p;
    const std::uint16_t footer = HeldWord(held, footerWord);

    if (signature != variant.signature)
        return platform::FormatC("Signature of the message is not correct. signature = 0x%04Xdata_length = "
                                 "0x%04X (%d words), wTbpSender = 0x%04X, CRC = 0x%04X",
                                 {signature, d, d, sender, footer});
    // A frame must hold its own message header, and its footer must lie inside what is held and
    // inside the variant's largest frame; otherwise the other tests would read outside the frame.
    const std::int64_t frameBytes = 2 * p + 6;
    // Only a frame longer than the held bytes fails here; surplus bytes behind the footer are
    // accepted.
    if (p < kMinPayloadLength || p > variant.maxPayloadLength ||
        frameBytes > static_cast<std::int64_t>(held.size()))
        return platform::FormatC(
            "Payload length of the message is not correct. payloadLength = 0x%04X (%d words), "
            "held bytes = %d, largest payloadLength = %d",
            {static_cast<unsigned>(p), static_cast<int>(p), static_cast<int>(held.size()),
             static_cast<int>(variant.maxPayloadLength)});
    // The footer is compared with a fixed value and no checksum is computed, so this test shows
    // only that payloadLength leads to a footer word.
    if (footer != kFooterValue)
        return platform::FormatC(
            "CRC of the message is not correct. data_length = 0x%04X (%d words), wTbpSender = "
            "0x%04X, CRC = 0x%04X Before CRC = 0x%04X 0x%04X 0x%04X",
            {d, d, sender, footer, HeldWord(held, footerWord - 6), HeldWord(held, footerWord - 4),
             HeldWord(held, footerWord - 2)});
    if (sender > kMaxSenderId)
        return platform::FormatC("MessageID of the message is not correct. data_length = 0x%04X (%d words), "
                                 "wTbpSender = 0x%04X, CRC = 0x%04X",
                                 {d, d, sender, footer});
    if (static_cast<std::int64_t>(d) > p - 2)
        return platform::FormatC(
            "Data length of the message is not correct. data_length = 0x%04X (%d words), "
            "wTbpSender = 0x%04X, CRC = 0x%04X",
            {d, d, sender, footer});
    return {};
}

std::string ReportTime()
{
    const platform::SystemTime now = platform::ToLocalSystemTime(platform::FileTime::Now());
    return platform::FormatC("%02d:%02d:%02d", {now.hour, now.minute, now.second});
}

std::string ValidationReport(std::string_view typeName, std::string_view reason)
{
    return platform::FormatC("*** %s *** TBP Message Validation (msgID = %s): %s.",
                             {ReportTime(), typeName, reason});
}

// Stores value as mantissa * 2^(exponent - 31): low mantissa word, high mantissa word, exponent.
// For 1.0 frexp gives 0.5 and exponent 1, the mantissa is 2^30, and the words are 0x0000, 0x4000,
// 0x0001. Mantissa bits beyond 32 are cut towards zero, so a value such as 0.1 does not come back
// exactly.
void EncodeFloat48(std::uint16_t words[3], double value)
{
    words[0] = 0;
    words[1] = 0;
    words[2] = 0;
    // NaN and infinities are stored like zero, as three zero words; the cast of the mantissa below
    // would be undefined for them.
    if (!std::isfinite(value) || value == 0.0)
        return;
    int exponent = 0;
    (void)std::frexp(value, &exponent);
    // |value * 2^(31 - e)| lies in [2^30, 2^31), so the truncation always fits 32 bits.
    const auto mantissa = static_cast<std::int32_t>(std::ldexp(value, 31 - exponent));
    const auto bits = static_cast<std::uint32_t>(mantissa);
    words[0] = static_cast<std::uint16_t>(bits & 0xFFFF);
    words[1] = static_cast<std::uint16_t>(bits >> 16);
    // Negative exponents are kept in two's complement: 0.25 has exponent -1, stored as 0xFFFF.
    words[2] = static_cast<std::uint16_t>(static_cast<std::int16_t>(exponent));
}

// Inverse of EncodeFloat48. It also takes mantissas the encoder never produces: mantissa 1 with
// exponent 31 reads as 1.0, yet encoding that again gives different words.
double DecodeFloat48(const std::uint16_t words[3])
{
    const auto mantissa = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[0]) |
                                                    (static_cast<std::uint32_t>(words[1]) << 16));
    if (mantissa == 0)
        return 0.0;
    // The cast to a signed type restores negative exponents; read as unsigned, 0xFFFF would be
    // 65535 instead of -1.
    const auto exponent = static_cast<std::int16_t>(words[2]);
    return std::ldexp(static_cast<double>(mantissa), exponent - 31);
}

void EncodeFloat48(std::span<std::uint8_t> bytes, double value)
{
    // A span too short for three words is left untouched, and the caller is not told.
    if (bytes.size() < 6)
        return;
    std::uint16_t words[3];
    EncodeFloat48(words, value);
    for (std::size_t i = 0; i < 3; ++i)
        StoreWord(bytes, i, words[i]);
}

double DecodeFloat48(std::span<const std::uint8_t> bytes)
{
    // A short span reads as 0.0, which the caller cannot tell from a stored zero.
    if (bytes.size() < 6)
        return 0.0;
    const std::uint16_t words[3] = {LoadWord(bytes, 0), LoadWord(bytes, 1), LoadWord(bytes, 2)};
    return DecodeFloat48(words);
}

} // namespace tbp
