// GPS time: weeks and times of week counted from the GPS epoch, 1980-01-06 00:00:00, to and from
// calendar time, and the full week a receiver's 10-bit week stands for.
#pragma once

#include <cstdint>

#include "platform/Time.h"

namespace platform::gps
{

// A receiver's 10-bit week number wraps after this many weeks (first in August 1999, again in
// April 2019).
inline constexpr std::uint32_t kRolloverWeeks = 1024;

// The full week (counted from 1980-01-06) that a week stands for. A week of 1024 or more is already
// full. A smaller one may be a 10-bit week: it becomes the week of the same count modulo 1024 that
// lies nearest the reference week (the week of the receiver's current fix, or ClockWeek() when there
// is none), never a week before the epoch.
std::uint32_t FullWeek(std::uint32_t week, std::uint32_t referenceWeek);

// The GPS week of the computer's clock (the calendar counted as GPS time; leap seconds only move the
// week boundary by seconds).
std::uint32_t ClockWeek();

// The full week and the seconds of week of a calendar time read as GPS time; milliseconds are
// dropped. False (outputs untouched) for fields that are no date or time, or a time before the epoch.
bool CalendarToGps(const SystemTime& time, std::uint32_t& week, std::uint32_t& secondsOfWeek);

// The calendar time of a full week and milliseconds into it (a count beyond one week runs on into
// the following weeks), with its weekday (0 = Sunday). Weeks above 65535 read as 65535.
SystemTime GpsToCalendar(std::uint32_t fullWeek, std::uint64_t msOfWeek);

// ---- The message classes' helpers (TBP and AGPS messages offer both) ----

// The full week, cut to 16 bits, and seconds of week of a calendar time; false (outputs untouched)
// for a null pointer, fields that are no date, or a time before 1980-01-06.
bool SystemTimeToGpsTime(std::uint16_t* week, std::uint32_t* secondsOfWeek, const SystemTime* time);
// The calendar time of a week and milliseconds of week; a week below 1024 is taken as a 10-bit week
// of the era nearest the computer's clock (FullWeek). Returns out; nothing for a null out.
SystemTime* GpsTimeToSystemTime(SystemTime* out, std::uint16_t week, std::uint32_t msOfWeek);

} // namespace platform::gps
