// FileTime (100 ns ticks since 1601-01-01 UTC, as stored in files) and SystemTime (broken-down time).
#pragma once

#include <chrono>
#include <cstdint>

namespace platform
{

// Count of 100 ns intervals since 1601-01-01 00:00:00 UTC; the value files store.
struct FileTime
{
    std::uint64_t ticks = 0;

    static FileTime Now();
    // The system clock at its cheap, coarse resolution (a few milliseconds), for stamps taken per
    // message on the hot path.
    static FileTime NowCoarse();
    friend bool operator==(const FileTime&, const FileTime&) = default;
    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// Broken-down calendar time with the same eight 16-bit fields as the stored layout.
// dayOfWeek: 0 = Sunday. milliseconds: 0..999.
struct SystemTime
{
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;
inline constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

// UTC conversions. ToFileTime fails (returns false, out untouched) for fields out of range
// (month 1-12, day valid for the month, hour < 24, minute < 60, second < 60, ms < 1000, year 1601-30827).
SystemTime ToSystemTime(FileTime time);
bool ToFileTime(const SystemTime& utc, FileTime& out);

// Days of a month (1-12) of the proleptic Gregorian calendar; 0 for a month out of range.
unsigned DaysInMonth(unsigned year, unsigned month);

// Local-time conversions through the C library's time zone rules.
SystemTime ToLocalSystemTime(FileTime utc);
bool LocalToFileTime(const SystemTime& local, FileTime& out);

// std::chrono bridges.
std::chrono::system_clock::time_point ToTimePoint(FileTime time);
FileTime FromTimePoint(std::chrono::system_clock::time_point tp);

} // namespace platform
