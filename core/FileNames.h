// Safe file-name parts made from names that come from outside (receiver names, log names), and the
// console log files' names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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
// another console writes or wrote during this run. baseName is a safe file name (SafeFileName). Any
// thread.
std::string ClaimConsoleLogName(const std::filesystem::path& folder, std::string_view owner,
                                std::string_view baseName, std::string_view extension);
