// FileTime and SystemTime conversions on std::chrono civil-date arithmetic and the C library's local time.
#include "platform/Time.h"

#include <ctime>

namespace platform
{

namespace
{

// Converts between 100 ns tick counts from 1601, calendar fields and std::chrono time points. The
// UTC paths split ticks into days and a rest within the day, and reach the calendar through
// DaysFromCivil and its inverse, which count days from 1970; kEpochDays bridges the two origins.
// The local paths work in whole Unix seconds through localtime_r and mktime and carry the
// milliseconds separately. Both ways from fields to ticks check FieldsValid first and write the
// result only on success.
constexpr std::int64_t kTicksPerDay = 86400LL * 10000000LL;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the last months of the year before, so the leap day ends the
    // year. 2024-02-29 becomes year 2023 with doy 365, and the result is 19782.
    y -= m <= 2;
    // Division truncates towards zero; the shift by 399 rounds negative years down, so yoe stays
    // within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil
{
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil CivilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year. The last
    // day of an era, 146096, gives 145999 / 365 = 399; without the last term it would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

bool IsLeap(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// dayOfWeek is not checked, and both conversions from fields ignore it. The year range keeps the
// UTC tick count non-negative and within a signed 64-bit value.
bool FieldsValid(const SystemTime& t)
{
    return t.year >= 1601 && t.year <= 30827 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour < 24 && t.minute < 60 && t.second < 60 &&
           t.milliseconds < 1000;
}

// Days between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDays = 134774;

std::int64_t TicksToUnixSeconds(std::uint64_t ticks)
{
    // Divides before subtracting, so an instant before 1970 rounds down: half a second before the
    // epoch gives -1, which fits the 500 ms taken separately.
    return static_cast<std::int64_t>(ticks / kTicksPerSecond) - static_cast<std::int64_t>(kUnixEpochTicks / kTicksPerSecond);
}

} // namespace

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeap(year) ? 29u : days[month - 1];
}

FileTime FileTime::Now()
{
    return FromTimePoint(std::chrono::system_clock::now());
}

FileTime FileTime::NowCoarse()
{
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0)
        return Now();
    const auto ticks = std::int64_t{ts.tv_sec} * static_cast<std::int64_t>(kTicksPerSecond) +
                       ts.tv_nsec / 100 + static_cast<std::int64_t>(kUnixEpochTicks);
    // A clock set before 1601 gives 0 instead of wrapping to a huge unsigned count.
    return FileTime{ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks)};
}

SystemTime ToSystemTime(FileTime time)
{
    const auto days = static_cast<std::int64_t>(time.ticks / static_cast<std::uint64_t>(kTicksPerDay));
    const std::uint64_t rest = time.ticks % static_cast<std::uint64_t>(kTicksPerDay);
    const Civil c = CivilFromDays(days - kEpochDays);
    SystemTime t;
    // The largest tick count falls in the year 60056, so the year fits 16 bits.
    t.year = static_cast<std::uint16_t>(c.year);
    t.month = static_cast<std::uint16_t>(c.month);
    t.day = static_cast<std::uint16_t>(c.day);
    // 1601-01-01 was a Monday.
    t.dayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);
    // Ticks below a millisecond are dropped, so a round trip through SystemTime can lose up to
    // 9999 ticks.
    const std::uint64_t ms = rest / 10000;
    t.hour = static_cast<std::uint16_t>(ms / 3600000);
    t.minute = static_cast<std::uint16_t>(ms / 60000 % 60);
    t.second = static_cast<std::uint16_t>(ms / 1000 % 60);
    t.milliseconds = static_cast<std::uint16_t>(ms % 1000);
    return t;
}

bool ToFileTime(const SystemTime& utc, FileTime& out)
{
    if (!FieldsValid(utc))
        return false;
    const std::int64_t days = DaysFromCivil(utc.year, utc.month, utc.day) + kEpochDays;
    const std::int64_t ms =
        ((static_cast<std::int64_t>(utc.hour) * 60 + utc.minute) * 60 + utc.second) * 1000 + utc.milliseconds;
    out.ticks = static_cast<std::uint64_t>(days * kTicksPerDay + ms * 10000);
    return true;
}

SystemTime ToLocalSystemTime(FileTime utc)
{
    const std::time_t seconds = TicksToUnixSeconds(utc.ticks);
    std::tm tm{};
    if (localtime_r(&seconds, &tm) == nullptr)
        return ToSystemTime(utc);
    SystemTime t;
    t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    t.day = static_cast<std::uint16_t>(tm.tm_mday);
    t.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    t.hour = static_cast<std::uint16_t>(tm.tm_hour);
    t.minute = static_cast<std::uint16_t>(tm.tm_min);
    // A leap second (60) becomes 59, which FieldsValid accepts on the way back.
    t.second = static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    t.milliseconds = static_cast<std::uint16_t>(utc.ticks / 10000 % 1000);
    return t;
}

bool LocalToFileTime(const SystemTime& local, FileTime& out)
{
    if (!FieldsValid(local))
        return false;
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // A negative value lets mktime decide from the zone rules whether daylight saving applies at
    // that time.
    tm.tm_isdst = -1;
    const std::time_t seconds = mktime(&tm);
    if (seconds == static_cast<std::time_t>(-1) && !(local.year == 1969 && local.month == 12 && local.day == 31))
        return false;
    const std::int64_t ticks = (static_cast<std::int64_t>(seconds) + static_cast<std::int64_t>(kUnixEpochTicks / kTicksPerSecond)) *
                                   static_cast<std::int64_t>(kTicksPerSecond) +
                               static_cast<std::int64_t>(local.milliseconds) * 10000;
    // East of UTC, the first local hours of 1601 lie before tick 0 and cannot be stored.
    if (ticks < 0)
        return false;
    out.ticks = static_cast<std::uint64_t>(ticks);
    return true;
}

std::chrono::system_clock::time_point ToTimePoint(FileTime time)
{
    const auto unix100ns = static_cast<std::int64_t>(time.ticks) - static_cast<std::int64_t>(kUnixEpochTicks);
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(unix100ns)));
}

FileTime FromTimePoint(std::chrono::system_clock::time_point tp)
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto unix100ns = std::chrono::duration_cast<Ticks>(tp.time_since_epoch()).count();
    const std::int64_t ticks = unix100ns + static_cast<std::int64_t>(kUnixEpochTicks);
    return FileTime{ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks)};
}

} // namespace platform
