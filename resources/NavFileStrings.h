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
// A record the writer leaves out or writes with a remark: the file, the PRN, then one of the texts
// below.
inline constexpr std::string_view kRinexRecordLine = "RINEX log %s: the ephemeris of PRN %d %s";
// The same while no file is written (the period's file could not be created): the PRN, then the text.
inline constexpr std::string_view kRinexRecordLineNoFile =
    "RINEX log (no file is written for this period): the ephemeris of PRN %d %s";
inline constexpr std::string_view kRinexRecordImpossible =
    "is left out: its %s %s is no value a satellite can have.";
inline constexpr std::string_view kRinexRecordNoWeek =
    "is left out: no navigation fix has told the era of its %s %d, sent as 10 bits.";
inline constexpr std::string_view kRinexRecordWeekFar =
    "is left out: its %s %d lies more than a week from the fix's week %d.";
inline constexpr std::string_view kRinexRecordOutside =
    "dated %04d-%02d-%02d %02d:%02d lies outside the file's period; it is written all the same.";

// ---- The almanac and ephemeris store (event console) ----
// A record from a receiver that is not kept: the receiver, "almanac" or "ephemeris", the PRN, then
// kRecordValueImpossible.
inline constexpr std::string_view kStoreRecordRefused = "Receiver \"%s\": the %s of PRN %d is not kept: %s";

// ---- Almanac and ephemeris files (event console) ----
// A YUMA or QAVL block that is not taken: "Almanac" or "Ephemeris", the file, the PRN of its header
// line, then one of the faults below.
inline constexpr std::string_view kBlockSkipped = "%s file %s: the block of PRN %s is skipped: %s";
inline constexpr std::string_view kBlockLineMissing = "line %d should be \"%s\" but the block ends there.";
inline constexpr std::string_view kBlockLineWrong = "line %d \"%s\" should be \"%s\".";
inline constexpr std::string_view kBlockLineExtra = "line %d \"%s\" follows the last line of the block.";
inline constexpr std::string_view kBlockValueBad =
    "line %d: the %s \"%s\" is not a well-formed number in the field's range.";
inline constexpr std::string_view kBlockPrnMismatch = "its ID is %d.";
// A SEM record or an XML satellite that is not taken: (SEM) the file, the PRN; (XML) "Almanac" or
// "Ephemeris", the file, the satellite's "Prn" attribute; then one of the reasons below.
inline constexpr std::string_view kSemRecordSkipped = "Almanac file %s: the record of PRN %s is skipped: %s";
inline constexpr std::string_view kXmlSatelliteSkipped = "%s file %s: satellite %s is skipped: %s";
// A SEM file that is not read: the file, then one of the causes below.
inline constexpr std::string_view kSemNotRead = "Almanac file %s is not read: %s";
inline constexpr std::string_view kSemCannotOpen = "it cannot be opened.";
inline constexpr std::string_view kSemEmpty = "it holds no line.";
inline constexpr std::string_view kSemBadFirstLine =
    "line %d \"%s\" should hold the number of records and the almanac's name.";
inline constexpr std::string_view kSemNoSecondLine =
    "it ends before the line of the week and the time of applicability.";
inline constexpr std::string_view kSemBadSecondLine =
    "line %d \"%s\" should hold the week and the time of applicability.";
// The record's number in the file, its PRN as read and the item's name.
inline constexpr std::string_view kSemRecordCut = "record %d (PRN %s) ends with the file before its %s.";
inline constexpr std::string_view kSemItemMissing =
    "line %d is empty where record %d (PRN %s) should go on with its %s.";
inline constexpr std::string_view kSemItemBad =
    "line %d: record %d (PRN %s), the %s \"%s\" is not a well-formed number in the field's range.";
inline constexpr std::string_view kSemCountMismatch = "it declares %d records but holds %d.";
// A file read through that gives no satellite a record: "Almanac" or "Ephemeris", the file.
inline constexpr std::string_view kFileNoSatellite =
    "%s file %s is not read: it holds no record of a GPS satellite (PRN 1 to 32) that could be taken; "
    "what was held before stays.";
// Why a record read whole is not kept (YUMA and QAVL blocks, SEM records, XML satellites).
inline constexpr std::string_view kRecordNoSatellite = "its PRN %d is no GPS satellite (1 to 32).";
inline constexpr std::string_view kRecordValueImpossible = "its %s %s is no value a satellite can have.";
inline constexpr std::string_view kRecordPrnTwice = "PRN %d was read from an earlier one, which is kept.";
// An XML file that is not read: "Almanac" or "Ephemeris", the file, the satellite's "Prn" attribute,
// then the element and its value, or the PRN of its field.
inline constexpr std::string_view kXmlValueBad =
    "%s file %s is not read: satellite %s, the %s \"%s\" is not a well-formed number in the field's range.";
inline constexpr std::string_view kXmlPrnMismatch =
    "%s file %s is not read: the satellite with the attribute Prn=\"%s\" holds the PRN %d.";

} // namespace res
