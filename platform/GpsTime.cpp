// GPS weeks to and from calendar time, on the FileTime day arithmetic.
#include "platform/GpsTime.h"

#include <algorithm>

namespace platform::gps
{

namespace
{

// Converts between calendar time and GPS weeks by counting 100 ns FileTime ticks from the epoch of
// 6 January 1980. CalendarToGps and GpsToCalendar do the arithmetic on full weeks; the two
// pointer-based helpers wrap them with null checks and 16-bit weeks. FullWeek puts a short week
// into an era, using ClockWeek when the caller has no better reference.
constexpr std::uint64_t kTicksPerMs = 10000;
constexpr std::uint64_t kMsPerWeek = 7ULL * 86400ULL * 1000ULL;

// The epoch as a FileTime.
std::uint64_t EpochTicks()
{
    FileTime epoch;
    ToFileTime(SystemTime{1980, 1, 0, 6, 0, 0, 0, 0}, epoch);
    return epoch.ticks;
}

} // namespace

std::uint32_t FullWeek(std::uint32_t week, std::uint32_t referenceWeek)
{
    if (week >= kRolloverWeeks)
        return week;
    const std::int64_t reference = referenceWeek;
    // Places the week in the reference's own era, then moves it one era if it lies over 512 weeks
    // away. With reference 2300, week 10 gives 2048 + 10 = 2058 and stays; week 1000 gives 3048,
    // which is 748 ahead, and becomes 2024.
    std::int64_t candidate = reference - reference % kRolloverWeeks + week;
    if (candidate - reference > static_cast<std::int64_t>(kRolloverWeeks / 2))
        candidate -= kRolloverWeeks;
    else if (reference - candidate > static_cast<std::int64_t>(kRolloverWeeks / 2))
        candidate += kRolloverWeeks;
    // Near the epoch the step back can go negative: reference 100 and week 900 give -124, so 900
    // is returned.
    return candidate < week ? week : static_cast<std::uint32_t>(candidate);
}

std::uint32_t ClockWeek()
{
    const std::uint64_t now = FileTime::Now().ticks;
    const std::uint64_t epoch = EpochTicks();
    return now <= epoch ? 0u : static_cast<std::uint32_t>((now - epoch) / kTicksPerMs / kMsPerWeek);
}

bool CalendarToGps(const SystemTime& time, std::uint32_t& week, std::uint32_t& secondsOfWeek)
{
    FileTime at;
    if (!ToFileTime(time, at) || at.ticks < EpochTicks())
        return false;
    // Whole seconds since the epoch: 1980-01-13 00:00:10 is 604810, which splits into week 1 and
    // second 10.
    const std::uint64_t seconds = (at.ticks - EpochTicks()) / kTicksPerMs / 1000;
    week = static_cast<std::uint32_t>(seconds / (kMsPerWeek / 1000));
    secondsOfWeek = static_cast<std::uint32_t>(seconds % (kMsPerWeek / 1000));
    return true;
}

SystemTime GpsToCalendar(std::uint32_t fullWeek, std::uint64_t msOfWeek)
{
    // Weeks beyond 16 bits (past the year 3200) and counts beyond a few years of milliseconds are
    // held there, so the sum cannot wrap.
    constexpr std::uint64_t kLargestWeek = 0xFFFF;
    constexpr std::uint64_t kLargestMs = std::uint64_t{1} << 40;
    const std::uint64_t ms = std::min<std::uint64_t>(fullWeek, kLargestWeek) * kMsPerWeek +
                             std::min<std::uint64_t>(msOfWeek, kLargestMs);
    return ToSystemTime(FileTime{EpochTicks() + ms * kTicksPerMs});
}

bool SystemTimeToGpsTime(std::uint16_t* week, std::uint32_t* secondsOfWeek, const SystemTime* time)
{
    if (week == nullptr || secondsOfWeek == nullptr || time == nullptr)
        return false;
    std::uint32_t fullWeek = 0;
    std::uint32_t seconds = 0;
    if (!CalendarToGps(*time, fullWeek, seconds))
        return false;
    *week = static_cast<std::uint16_t>(fullWeek);
    *secondsOfWeek = seconds;
    return true;
}

SystemTime* GpsTimeToSystemTime(SystemTime* out, std::uint16_t week, std::uint32_t msOfWeek)
{
    // The result for a week below 1024 depends on the clock at the time of the call.
    if (out != nullptr)
        *out = GpsToCalendar(FullWeek(week, ClockWeek()), msOfWeek);
    return out;
}

} // namespace platform::gps
