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
    // The name of the file the recording writes the records to, for the console lines about them (a
    // name in use, an explicit name or a failed rename makes it another than the period's); empty when
    // no file is written (it could not be created). Until set, the lines name the period's file.
    void SetWrittenFile(std::string name) { writtenFile_ = std::move(name); }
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
    // The epoch of the record's clock (TocWeek, Toc in whole seconds) as a calendar time of GPS time.
    static platform::SystemTime RecordEpoch(const EphemerisRecord& record, std::uint32_t referenceWeek);
    // The curve fit interval in hours from the record's fit code (1 or above 4: the longer interval)
    // and its IODC.
    static double FitIntervalHours(std::uint16_t fit, std::uint16_t iodc);

private:
    struct Held
    {
        EphemerisRecord record;
        std::uint32_t transmissionTime = 0;
    };

    // The week that puts a week sent as 10 bits into its era, for ordering held records: the fix's
    // week, or before any fix the computer's clock. Records are never dated by the clock (WeekFault).
    std::uint32_t OrderingWeek() const;
    // Learns the full week of a navigation fix: from the fix's own UTC date when it carries one (its
    // week may be sent as 10 bits), else near the week known already, else only a full week.
    void TakeFixWeek(CMsgBase* message, std::uint16_t week);
    // The full week of the UTC parameters' reference time (WNt), 0 when no week tells its era.
    std::uint32_t UtcReferenceWeek() const;
    // Full-week time of the ephemeris in seconds since the GPS epoch, for ordering.
    double EphemerisTime(const EphemerisRecord& record) const;
    // Every held record not later than the time, in time order, emptied; a record that cannot be dated
    // is left out with a console line, and one dated outside the file's period is written with one.
    // The period is judged when it is known, and at the footer also from the computer's clock (the
    // file then keeps the clock's name).
    std::string Release(double upTo, bool footer);
    void TakeEphemeris(CMsgBase* message, std::string* out);
    // Why the record's weeks cannot date it: a week sent as 10 bits before any fix told the era, or a
    // week more than one week from the fix's. Null when they can.
    std::optional<std::string> WeekFault(const EphemerisRecord& record) const;
    // One console line about the ephemeris of the PRN, unless it is the line said last for that PRN.
    void Say(std::uint16_t prn, const std::string& line);
    // The console line of a record dated outside the period, or empty.
    std::string OutsidePeriod(const EphemerisRecord& record, bool footer) const;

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
    std::optional<std::string> writtenFile_;
    std::array<std::optional<Held>, 33> held_{};
    std::array<std::optional<std::uint16_t>, 33> lastWrittenIode_{};
    // TOW counts (1.5 s units) of subframes 1, 2 and 3 per PRN.
    std::array<std::array<std::optional<std::uint32_t>, 3>, 33> subframeTow_{};
    // The console line said last about each PRN's ephemeris, so a receiver repeating one record does
    // not repeat the line.
    std::array<std::string, 33> saidLast_{};
};
