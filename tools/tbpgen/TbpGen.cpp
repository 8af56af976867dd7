// Test-vector generator: TBP frames in wire order written word by word from the frame layout.
#include "tools/tbpgen/TbpGen.h"

namespace tbpgen
{
namespace
{

// Builds TBP frames and their data as bytes. The data helpers return each word low byte first;
// BuildWireFrame pads that data, adds header and footer words, and sends every word through
// PutWord, which puts the high byte first. Values set in the FrameSpec replace the computed ones
// unchecked, so deliberately inconsistent frames can be built.
void PutWord(std::vector<std::uint8_t>& out, std::uint16_t word)
{
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

} // namespace

std::vector<std::uint8_t> BuildWireFrame(const FrameSpec& spec)
{
    std::vector<std::uint8_t> data = spec.data;
    if (data.size() % 2 != 0)
        data.push_back(0);
    const auto dataWords = static_cast<std::uint16_t>(data.size() / 2);

    std::vector<std::uint8_t> out;
    out.reserve(data.size() + 12);
    PutWord(out, spec.signature.value_or(spec.variant == 1 ? 0x546B : 0x544B));
    // The 3 matches the ID, flags/sender and data-length words. Five data bytes are padded to six,
    // giving 3 data words and a payload length of 6.
    PutWord(out, spec.payloadLength.value_or(static_cast<std::uint16_t>(dataWords + 3)));
    PutWord(out, spec.id);
    PutWord(out, static_cast<std::uint16_t>((spec.flags << 8) | spec.sender));
    PutWord(out, spec.dataLength.value_or(dataWords));
    // The program holds each word low byte first; the wire carries it high byte first.
    for (std::size_t i = 0; i < data.size(); i += 2)
        PutWord(out, static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8)));
    PutWord(out, spec.footer.value_or(0x1234));
    return out;
}

std::vector<std::uint8_t> WordsToData(const std::vector<std::uint16_t>& words)
{
    std::vector<std::uint8_t> out;
    out.reserve(words.size() * 2);
    for (const std::uint16_t w : words)
    {
        out.push_back(static_cast<std::uint8_t>(w & 0xFF));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return out;
}

std::vector<std::uint8_t> WordsToData(std::initializer_list<std::uint16_t> words)
{
    return WordsToData(std::vector<std::uint16_t>(words));
}

std::vector<std::uint8_t> TextToData(std::string_view text)
{
    std::vector<std::uint8_t> out(text.begin(), text.end());
    // The terminating zero is added even when the length is already even: "AB" becomes 41 42 00
    // 00, "ABC" becomes 41 42 43 00.
    out.push_back(0);
    if (out.size() % 2 != 0)
        out.push_back(0);
    return out;
}

std::vector<std::uint8_t> PatternData(std::size_t words, std::uint32_t seed)
{
    std::vector<std::uint8_t> out;
    out.reserve(words * 2);
    // Adding 1 makes seed 0 start at 1; a xorshift state of 0 would stay 0.
    std::uint32_t x = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < words * 2; ++i)
    {
        // xorshift32: a fixed, platform-independent sequence.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(static_cast<std::uint8_t>(x >> 24));
    }
    return out;
}

} // namespace tbpgen
