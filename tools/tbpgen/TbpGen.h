// Test-vector generator: TBP frames of both variants in wire order, built straight from the frame layout.
//
// Kept apart from the production code on purpose (it shares none of its accessors), so that tests that
// compare the two catch a slip in either. Used by the tests, the fuzz seeds, the benchmark and the
// sarlo-tbpgen program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace tbpgen
{

// The largest data part of each variant, in 16-bit words (frames of 2164 and 1228 bytes).
inline constexpr std::size_t kMaxDataWordsFirst = 1076;
inline constexpr std::size_t kMaxDataWordsSecond = 608;

// What goes into one frame. The defaults build a well-formed frame: payloadLength = data words + 3,
// data_length = data words, footer 0x1234.
struct FrameSpec
{
    int variant = 2;                // 1: signature "Tk"; 2: signature "TK"
    std::uint16_t id = 0;           // msg_id: group in the high byte, number in the low byte
    std::uint8_t flags = 0;         // high byte of the flags-and-sender word
    std::uint8_t sender = 1;        // low byte of the flags-and-sender word
    std::vector<std::uint8_t> data; // data part as the program holds it (host order: low byte first);
                                    // an odd count gets one zero byte
    // Overrides for malformed frames.
    std::optional<std::uint16_t> signature;
    std::optional<std::uint16_t> payloadLength;
    std::optional<std::uint16_t> dataLength;
    std::optional<std::uint16_t> footer;
};

// The frame in wire order: every 16-bit word high byte first.
std::vector<std::uint8_t> BuildWireFrame(const FrameSpec& spec);

// Data bytes (host order) of 16-bit words.
std::vector<std::uint8_t> WordsToData(std::initializer_list<std::uint16_t> words);
std::vector<std::uint8_t> WordsToData(const std::vector<std::uint16_t>& words);
// Data bytes of a text with its zero byte, padded with one more zero byte to a whole word.
std::vector<std::uint8_t> TextToData(std::string_view text);
// `words` data words of a repeatable pseudo-random pattern drawn from seed.
std::vector<std::uint8_t> PatternData(std::size_t words, std::uint32_t seed);

} // namespace tbpgen
