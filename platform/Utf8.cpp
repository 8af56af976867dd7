// Well-formed UTF-8 sequences.
#include "platform/Utf8.h"

#include <algorithm>

namespace platform
{

// Finds character boundaries in text that may hold malformed bytes: Utf8SequenceLength checks one
// multi-byte sequence, and the two other functions step through the text by its result, taking a
// single byte wherever it gives 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return 0;
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80; // range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    }
    // The size check comes before the reads, so a character cut off at the end of the text gives
    // 0. Lead bytes outside the three ranges, such as ASCII or 0x80 to 0xC1, have left length at
    // 0.
    if (length == 0 || at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

std::string_view Utf8FirstCharacters(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    // The step of at least 1 keeps the loop moving. For the bytes C3 A9 61 62 and a count of 2, at
    // goes from 0 to 2 to 3.
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
    return text.substr(0, at);
}

std::size_t Utf8CharacterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count)
        at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
    return count;
}

} // namespace platform
