// Texts of the RINEX navigation files and the almanac and ephemeris files: the setup's refusals and
// the event-console lines of their recordings and readers.
#pragma once

#include <string_view>

namespace res
{

// ---- RINEX setup: one line per refused setting ----
inline constexpr std::string_view kRinexBadPeriod = " - The file sequence must be daily or hourly.\n";
inline constexpr std::string_view kRinexEmptyFileName = " - The file name must not be empty.\n";
inline constexpr std::string_view kRinexFileNameWithFolder =
    " - The file name must not contain '/' or '\\': the file is always written into the chosen folder.\n";
inline constexpr std::string_view kRinexEmptyStation = " - The station name must not be empty.\n";
inline constexpr std::string_view kRinexStationWithFolder =
    " - The station name must not contain '/' or '\\'.\n";
inline constexpr std::string_view kRinexStationTooLong = " - The station name has at most 4 characters.\n";
inline constexpr std::string_view kRinexUserTooLong = " - The user name has at most 20 characters.\n";
inline constexpr std::string_view kRinexStationNotAscii =
    " - The station name can hold only ASCII letters, digits and signs, no blanks: it begins the file "
    "name.\n";
inline constexpr std::string_view kRinexUserNotAscii =
    " - The user name can hold only ASCII letters, digits, signs and blanks: the file header is plain "
    "ASCII.\n";

// ---- RINEX recording (event console) ----
inline constexpr std::string_view kRinexPeriodWithoutRecord =
    "RINEX log %s: the period ended without a navigation record; the file holds its header only.";

// ---- Almanac and ephemeris files (event console) ----
// A YUMA or QAVL block that is not taken: "Almanac" or "Ephemeris", the file, the PRN of its header
// line, then one of the faults below.
inline constexpr std::string_view kBlockSkipped = "%s file %s: the block of PRN %s is skipped: %s";
inline constexpr std::string_view kBlockLineMissing = "line %d should be \"%s\" but the block ends there.";
inline constexpr std::string_view kBlockLineWrong = "line %d \"%s\" should be \"%s\".";
inline constexpr std::string_view kBlockLineExtra = "line %d \"%s\" follows the last line of the block.";
inline constexpr std::string_view kBlockValueBad =
    "line %d: the %s \"%s\" is not a well-formed number in the field's range.";
// An XML file that is not read: "Almanac" or "Ephemeris", the file, the satellite's "Prn" attribute,
// then the element and its value, or the PRN of its field.
inline constexpr std::string_view kXmlValueBad =
    "%s file %s is not read: satellite %s, the %s \"%s\" is not a well-formed number in the field's range.";
inline constexpr std::string_view kXmlPrnMismatch =
    "%s file %s is not read: the satellite with the attribute Prn=\"%s\" holds the PRN %d.";

} // namespace res
