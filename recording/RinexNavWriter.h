// CRinexNavWriter: the format writer of RINEX 2.11 GPS navigation files, one file per day or hour.
// It holds each satellite's ephemeris back until a newer one arrives or the file ends, and writes
// held records in time order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Time.h"
#include "recording/LogFormatWriter.h"
#include "recording/NavRecords.h"
#include "recording/RinexSettings.h"

// Used by its recording's writer thread only (construction and MakeFileName before it starts): no lock.
class CRinexNavWriter : public CLogFormatWriter
{
public:
    explicit CRinexNavWriter(const CRinexSettings& settings);

    // Seven header lines, always of the same length, so the header can be rewritten in place.
    char* GetHeader() override;
    // The held records in time order (emptied), or null when none is held; the next period's file
    // gets the next sequence number.
    char* GetFooter() override;
    // The number of records the period that the last GetFooter ended received (0 before any).
    std::size_t RecordsOfEndedPeriod() const { return recordsOfEndedPeriod_; }
    // The records this message releases, or null.
    char* FormatMessage(CMsgBase* message) override;
    // The base name is not used: the name comes from the period (GetFileName).
    const char* MakeFileName(const char* baseName) override;
    // The current period's file name; before a dated message the period of the computer's clock.
    // Null when no name can be made (an empty custom name, an overlong station or name, a name or
    // station holding a path separator).
    const char* GetFileName() const override;

    // The message's UTC time (ticks 0 without one). A time at or beyond the current period end moves
    // the end to the end of the period holding it; the end never moves back.
    platform::FileTime GetPeriodStart(CMsgBase* message);
    platform::FileTime GetPeriodEnd() const { return periodEnd_; }

    // The RINEX real form ".dddE+xx" with digits after the point, right-aligned in width. Always
    // exactly width characters: values beyond the two-digit exponent are written as zero (too small)
    // or as the largest number of the form (too large); NaN as zero.
    static std::string Real(double value, std::size_t width, int digits);
    // The eight lines of one ephemeris, its weeks read as full weeks near referenceWeek; the
    // transmission time in seconds of its week, as the subframes' TOW count gives it.
    static std::string RecordText(const EphemerisRecord& record, std::uint32_t transmissionTime,
                                  std::uint32_t referenceWeek);
    // The curve fit interval in hours from the record's fit code (1 or above 4: the longer interval)
    // and its IODC.
    static double FitIntervalHours(std::uint16_t fit, std::uint16_t iodc);

private:
    struct Held
    {
        EphemerisRecord record;
        std::uint32_t transmissionTime = 0;
        double time = 0; // full-week time of the ephemeris in seconds since the GPS epoch
    };

    std::uint32_t ReferenceWeek() const;
    // The full week of the UTC parameters' reference time (WNt).
    std::uint32_t UtcReferenceWeek() const;
    double EphemerisTime(const EphemerisRecord& record) const;
    // Every held record not later than the time, in time order, emptied.
    std::string Release(double upTo);
    void TakeEphemeris(CMsgBase* message, std::string* out);

    CRinexSettings settings_;
    std::uint16_t sequence_ = 0;
    std::size_t recordsInPeriod_ = 0;
    std::size_t recordsOfEndedPeriod_ = 0;
    std::optional<std::uint32_t> fixWeek_; // full week of the last navigation fix
    // UTC and ionosphere values of the header.
    bool haveUtc_ = false;
    std::uint16_t utcWeek_ = 0; // the message's own week
    std::uint32_t utcTot_ = 0;  // reference time of the UTC parameters, s of week
    std::uint16_t utcWnt_ = 0;  // their reference week, whole or its 8 low bits
    double a0_ = 0, a1_ = 0;
    std::int16_t leapSeconds_ = 0;
    std::array<double, 4> alpha_{};
    std::array<double, 4> beta_{};
    platform::FileTime periodEnd_{};
    mutable std::string fileName_;
    std::array<std::optional<Held>, 33> held_{};
    std::array<std::optional<std::uint16_t>, 33> lastWrittenIode_{};
    // TOW counts (1.5 s units) of subframes 1, 2 and 3 per PRN.
    std::array<std::array<std::optional<std::uint32_t>, 3>, 33> subframeTow_{};
};
