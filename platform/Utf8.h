// Well-formed UTF-8: the one check that the XML writer and the event console's printable text share,
// and counting characters where a field is measured in them.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform
{

// The length (2 to 4) of the well-formed multi-byte UTF-8 character at text[at]: no overlong form, no
// surrogate, nothing above U+10FFFF; 0 when the bytes there are not one (an ASCII byte gives 0 too).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// The number of characters in text, as a user counts them in an edit field: each well-formed
// multi-byte character counts once, every other byte once.
std::size_t Utf8CharacterCount(std::string_view text);

// The first count characters of text (all of it when it has fewer), never cutting a character.
std::string_view Utf8FirstCharacters(std::string_view text, std::size_t count);

} // namespace platform
