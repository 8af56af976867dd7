// GPS weeks to and from calendar time, and the full week of a 10-bit week.
#include "platform/GpsTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using platform::SystemTime;
namespace gps = platform::gps;

// Expected dates from an independent calendar (Python's datetime from 1980-01-06).
TEST(GpsTime, WeeksToCalendarAndBack)
{
    struct Case
    {
        std::uint32_t week;
        std::uint32_t secondsOfWeek;
        SystemTime date;
    };
    const Case cases[] = {
        {0, 0, {1980, 1, 0, 6, 0, 0, 0, 0}},          {1023, 604799, {1999, 8, 6, 21, 23, 59, 59, 0}},
        {1024, 0, {1999, 8, 0, 22, 0, 0, 0, 0}},      {1051, 176523, {2000, 2, 2, 29, 1, 2, 3, 0}},
        {2048, 0, {2019, 4, 0, 7, 0, 0, 0, 0}},       {2299, 345599, {2024, 1, 3, 31, 23, 59, 59, 0}},
        {2303, 475200, {2024, 3, 5, 1, 12, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.week);
        EXPECT_EQ(gps::GpsToCalendar(c.week, std::uint64_t{c.secondsOfWeek} * 1000), c.date);
        std::uint32_t week = 0;
        std::uint32_t seconds = 0;
        SystemTime withMs = c.date;
        withMs.milliseconds = 999; // dropped
        ASSERT_TRUE(gps::CalendarToGps(withMs, week, seconds));
        EXPECT_EQ(week, c.week);
        EXPECT_EQ(seconds, c.secondsOfWeek);
    }
    // A count of milliseconds beyond the week runs on into the next.
    EXPECT_EQ(gps::GpsToCalendar(1024, 7ULL * 86400000ULL), (SystemTime{1999, 8, 0, 29, 0, 0, 0, 0}));
    // Out-of-range inputs are held, never wrapped round to an early date.
    EXPECT_GT(gps::GpsToCalendar(0xFFFFFFFFu, ~std::uint64_t{0}).year, 3200);
}

TEST(GpsTime, NoDateBeforeTheEpochOrOutsideTheCalendar)
{
    std::uint32_t week = 77;
    std::uint32_t seconds = 77;
    const SystemTime refused[] = {{1980, 1, 0, 5, 23, 59, 59, 0},
                                  {1979, 12, 0, 31},
                                  {2024, 13, 0, 1},
                                  {2024, 0, 0, 1},
                                  {2023, 2, 0, 29},
                                  {2024, 1, 0, 1, 24}};
    for (const SystemTime& r : refused)
        EXPECT_FALSE(gps::CalendarToGps(r, week, seconds)) << r.year << "-" << r.month << "-" << r.day;
    EXPECT_EQ(week, 77u);
    std::uint16_t week16 = 0;
    EXPECT_FALSE(gps::SystemTimeToGpsTime(&week16, &seconds, nullptr));
    EXPECT_EQ(gps::GpsTimeToSystemTime(nullptr, 0, 0), nullptr);
}

// A 10-bit week lands in the 1024-week era nearest the reference; a full week stays as it is.
TEST(GpsTime, FullWeekOfATenBitWeek)
{
    struct Case
    {
        std::uint32_t week;
        std::uint32_t reference;
        std::uint32_t full;
    };
    const Case cases[] = {
        {276, 2300, 2324},  // same era as the fix
        {1020, 2049, 2044}, // ephemeris of the week before the 2019 rollover, fix just after it
        {3, 2046, 2051},    // the other way round
        {500, 100, 500},    // the first era: nothing before the epoch
        {1000, 10, 1000},   {0, 2560, 2048}, // half an era either way: the earlier week
        {1500, 3000, 1500},                  // already full
        {1023, 0, 1023},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gps::FullWeek(c.week, c.reference), c.full) << c.week << " near " << c.reference;
}

// The class helpers read a 10-bit week in the era of the computer's clock, so dates written today
// carry today's years: week 0 of the era nearest now is at most 512 weeks from now.
TEST(GpsTime, TenBitWeekIsReadNearTheClock)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const SystemTime today{static_cast<std::uint16_t>(utc.tm_year + 1900),
                           static_cast<std::uint16_t>(utc.tm_mon + 1), 0,
                           static_cast<std::uint16_t>(utc.tm_mday)};
    std::uint16_t todayWeek = 0;
    std::uint32_t seconds = 0;
    ASSERT_TRUE(gps::SystemTimeToGpsTime(&todayWeek, &seconds, &today));
    EXPECT_GE(todayWeek, 2048u); // this machine's clock is after the 2019 rollover
    for (std::uint16_t tenBit :
         {std::uint16_t{0}, static_cast<std::uint16_t>(todayWeek % 1024u), std::uint16_t{1023}})
    {
        SystemTime date{};
        gps::GpsTimeToSystemTime(&date, tenBit, 0);
        std::uint16_t back = 0;
        ASSERT_TRUE(gps::SystemTimeToGpsTime(&back, &seconds, &date));
        EXPECT_EQ(back % 1024u, tenBit);
        EXPECT_LE(std::abs(int{back} - int{todayWeek}), 512) << tenBit;
    }
}
