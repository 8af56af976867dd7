// Well-formed UTF-8: the one check that the XML writer and the event console's printable text share.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform
{

// The length (2 to 4) of the well-formed multi-byte UTF-8 character at text[at]: no overlong form, no
// surrogate, nothing above U+10FFFF; 0 when the bytes there are not one (an ASCII byte gives 0 too).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

} // namespace platform
