// Safe file-name parts made from names that come from outside (receiver names, log names), and the
// console log files' names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The longest file name (one path component) the file systems we write to take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name as one file-name part that cannot lead out of the folder it is joined to: '/', '\\',
// ':' and control characters become '_', and a name made only of dots becomes "_". An empty name
// stays empty.
std::string SafeFileName(std::string_view name);

// ---- Console log files ----
// Who writes a console log: the event console, or the message console of one receiver.
inline constexpr std::string_view kEventConsoleLogOwner = "event console";
std::string MessageConsoleLogOwner(int receiverIndex);

// The name of a console's log file in folder: baseName + extension when that file is free or already
// the owner's, else the first free one of "baseName (2)" + extension, "baseName (3)" + extension, ...
// The name stays the owner's until the program ends, so no console opens, and empties, a file that
// another console writes or wrote during this run; the file is locked for that time too (an empty
// one is made, and the folder when it is missing), and a file another running program holds is
// passed over like a claimed one. baseName is a safe file name (SafeFileName), cut when needed so
// that the whole name fits in kMaxFileNameBytes. Any thread.
std::string ClaimConsoleLogName(const std::filesystem::path& folder, std::string_view owner,
                                std::string_view baseName, std::string_view extension);

// The text cut to at most maxBytes bytes, at the end of a UTF-8 character: a character is never
// split. Text that fits is returned unchanged.
std::string CutToBytes(std::string_view text, std::size_t maxBytes);

// The name part of a file name shortened so that fixedBytes more (the rest of the name: prefix, time,
// extension, a free-name variant) still fit in kMaxFileNameBytes; unchanged when it fits. A receiver
// name of 70 CJK characters (210 bytes) still gives names the file system takes.
std::string FitNamePart(std::string_view namePart, std::size_t fixedBytes);
