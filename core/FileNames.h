// Safe file-name parts made from names that come from outside (receiver names, log names).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest file name (one path component) the file systems we write to take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name as one file-name part that cannot lead out of the folder it is joined to: '/', '\\',
// ':' and control characters become '_', and a name made only of dots becomes "_". An empty name
// stays empty.
std::string SafeFileName(std::string_view name);

// The text cut to at most maxBytes bytes, at the end of a UTF-8 character: a character is never
// split. Text that fits is returned unchanged.
std::string CutToBytes(std::string_view text, std::size_t maxBytes);

// The name part of a file name shortened so that fixedBytes more (the rest of the name: prefix, time,
// extension, a free-name variant) still fit in kMaxFileNameBytes; unchanged when it fits. A receiver
// name of 70 CJK characters (210 bytes) still gives names the file system takes.
std::string FitNamePart(std::string_view namePart, std::size_t fixedBytes);
