// RINEX 2.11 GPS navigation files: header, broadcast-orbit records, held ephemerides and period names.
#include "recording/RinexNavWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "messages/CoreHooks.h"
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgBase.h"
#include "platform/GpsTime.h"
#include "platform/Numbers.h"
#include "platform/Utf8.h"
#include "resources/NavFileStrings.h"

namespace
{

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kHour = 3600 * kTicksPerSecond;
constexpr std::uint64_t kDay = 24 * kHour;
constexpr double kSecondsPerWeek = 604800.0;
constexpr std::size_t kLabelColumn = 60;
constexpr std::size_t kNameLimit = 99;

std::string PadLeft(std::string text, std::size_t width, char fill = ' ')
{
    if (text.size() >= width)
    {
        return text.substr(text.size() - width);
    }
    return std::string(width - text.size(), fill) + text;
}

std::string PadRight(std::string text, std::size_t width)
{
    text.resize(width, ' ');
    return text;
}

// The line's first 60 columns, then the label.
void AppendLabelled(std::string& out, const std::string& columns, const char* label)
{
    out += PadRight(columns, kLabelColumn);
    out += label;
    out += '\n';
}

// The user name as the header can hold it: ASCII only, every other character (a whole UTF-8
// character, or a byte that is none) one "?", at most the field's width.
std::string HeaderUser(std::string_view user)
{
    std::string out;
    for (std::size_t at = 0; at < user.size() && out.size() < CRinexSettings::kUserLength; ++at)
    {
        if (CRinexSettings::IsAsciiText(user[at]))
        {
            out += user[at];
            continue;
        }
        out += '?';
        const std::size_t length = platform::Utf8SequenceLength(user, at);
        at += length > 0 ? length - 1 : 0;
    }
    return out;
}

int DayOfYear(const platform::SystemTime& date)
{
    static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    const int month = std::clamp<int>(date.month, 1, 12);
    return kBefore[month - 1] + date.day + (leap && month > 2 ? 1 : 0);
}

std::uint64_t PeriodTicks(const CRinexSettings& settings)
{
    return settings.period == CRinexSettings::kHourly ? kHour : kDay;
}

} // namespace

CRinexNavWriter::CRinexNavWriter(const CRinexSettings& settings) : settings_(settings)
{
    settings_.user = HeaderUser(settings_.user);
}

std::string CRinexNavWriter::Real(double value, std::size_t width, int digits)
{
    int exponent = 0;
    std::string mantissa(static_cast<std::size_t>(digits), '0');
    bool negative = false;
    if (std::isfinite(value) && value != 0.0)
    {
        // d.ddd...E+xx with digits-1 decimals: the digits of .dddd and the exponent one higher.
        const std::string plain = platform::FormatC("%.*E", {digits - 1, value});
        negative = plain[0] == '-';
        const std::size_t first = negative ? 1 : 0;
        const std::size_t e = plain.find('E');
        mantissa = plain.substr(first, 1) + plain.substr(first + 2, e - first - 2);
        exponent = platform::ParseIntPrefix(std::string_view(plain).substr(e + 1)) + 1;
        if (exponent < -99)
        {
            mantissa.assign(static_cast<std::size_t>(digits), '0');
            exponent = 0;
            negative = false;
        }
        else if (exponent > 99)
        {
            mantissa.assign(static_cast<std::size_t>(digits), '9');
            exponent = 99;
        }
    }
    std::string text = negative ? "-." : ".";
    text += mantissa;
    platform::AppendFormatC(text, "E%c%02d", {exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent});
    return PadLeft(text, width);
}

std::uint32_t CRinexNavWriter::OrderingWeek() const
{
    return fixWeek_ ? *fixWeek_ : platform::gps::ClockWeek();
}

double CRinexNavWriter::EphemerisTime(const EphemerisRecord& record) const
{
    return platform::gps::FullWeek(record.ToeWeek, OrderingWeek()) * kSecondsPerWeek + record.Toe;
}

void CRinexNavWriter::TakeFixWeek(CMsgBase* message, std::uint16_t week)
{
    platform::SystemTime utc;
    bool dated = false;
    std::uint32_t dateWeek = 0;
    std::uint32_t secondsOfWeek = 0;
    if (message->GetUtcTime(&utc, &dated) && dated &&
        platform::gps::CalendarToGps(utc, dateWeek, secondsOfWeek))
    {
        // The date read as GPS time is seconds (the leap seconds) behind, so the fix's week may be the
        // next one; a week field that says anything else is not the fix's week.
        const std::uint32_t full = platform::gps::FullWeek(week, dateWeek);
        fixWeek_ = full == dateWeek || full == dateWeek + 1 ? full : dateWeek;
        return;
    }
    if (fixWeek_)
    {
        // Without a date a week sent as 10 bits lies near the week known: weeks only move on.
        const std::uint32_t full = platform::gps::FullWeek(week, *fixWeek_);
        if (full + 1 >= *fixWeek_ && full <= *fixWeek_ + 1)
        {
            fixWeek_ = full;
        }
        return;
    }
    if (week >= platform::gps::kRolloverWeeks)
    {
        fixWeek_ = week;
    }
}

std::optional<std::string> CRinexNavWriter::WeekFault(const EphemerisRecord& record) const
{
    const std::pair<const char*, std::uint16_t> weeks[] = {{"ToeWeek", record.ToeWeek},
                                                           {"TocWeek", record.TocWeek}};
    for (const auto& [name, week] : weeks)
    {
        if (!fixWeek_)
        {
            if (week < platform::gps::kRolloverWeeks)
            {
                return platform::FormatC(res::kRinexRecordNoWeek, {name, week});
            }
            continue;
        }
        // An ephemeris is broadcast hours before its time and kept hours after it.
        const std::uint32_t full = platform::gps::FullWeek(week, *fixWeek_);
        if (full + 1 < *fixWeek_ || full > *fixWeek_ + 1)
        {
            return platform::FormatC(res::kRinexRecordWeekFar, {name, week, *fixWeek_});
        }
    }
    return std::nullopt;
}

void CRinexNavWriter::Say(std::uint16_t prn, const std::string& line)
{
    if (saidLast_[prn] == line)
    {
        return;
    }
    saidLast_[prn] = line;
    if (writtenFile_ && writtenFile_->empty())
    {
        hooks::PrintFormatted(res::kRinexRecordLineNoFile, {prn, line});
        return;
    }
    const char* name = writtenFile_ ? writtenFile_->c_str() : GetFileName();
    hooks::PrintFormatted(res::kRinexRecordLine, {name != nullptr ? name : "", prn, line});
}

std::string CRinexNavWriter::OutsidePeriod(const EphemerisRecord& record, bool footer) const
{
    const std::uint64_t period = PeriodTicks(settings_);
    platform::FileTime end = periodEnd_;
    if (end.ticks == 0)
    {
        if (!footer)
        {
            return {};
        }
        // No message told the time: the file keeps the name of the clock's period.
        end = platform::FileTime::Now();
        end.ticks += period - end.ticks % period;
    }
    const platform::SystemTime epoch = RecordEpoch(record, OrderingWeek());
    // A record belongs to every period its curve fit interval (around its time) reaches into: one
    // sent before midnight for the morning after belongs to the day it was received.
    const auto halfFit = static_cast<std::uint64_t>(FitIntervalHours(record.Fit, record.IODC) / 2.0 *
                                                    static_cast<double>(kHour));
    const std::uint64_t start = end.ticks - period;
    platform::FileTime at;
    if (platform::ToFileTime(epoch, at) && at.ticks + halfFit >= start && at.ticks <= end.ticks + halfFit)
    {
        return {};
    }
    return platform::FormatC(res::kRinexRecordOutside,
                             {epoch.year, epoch.month, epoch.day, epoch.hour, epoch.minute});
}

char* CRinexNavWriter::GetHeader()
{
    std::string out;
    AppendLabelled(out, PadLeft("2.11", 9) + PadLeft("N", 12) + ": GPS NAV DATA", "RINEX VERSION / TYPE");
    const platform::SystemTime now = platform::ToLocalSystemTime(platform::FileTime::Now());
    const std::string run = PadRight("Sarlo Workbench", 20) +
                            PadRight(settings_.user, CRinexSettings::kUserLength) +
                            platform::FormatC("%04d-%02d-%02d %02d:%02d",
                                              {now.year % 10000, now.month, now.day, now.hour, now.minute});
    AppendLabelled(out, run, "PGM / RUN BY / DATE");
    std::string alpha = Real(alpha_[0], 14, 4);
    std::string beta = Real(beta_[0], 14, 4);
    for (std::size_t i = 1; i < 4; ++i)
    {
        alpha += Real(alpha_[i], 12, 4);
        beta += Real(beta_[i], 12, 4);
    }
    AppendLabelled(out, alpha, "ION ALPHA");
    AppendLabelled(out, beta, "ION BETA");
    // T and W are the reference time and week of the UTC parameters (tot, WNt), W as a full week. A
    // reference time outside the week (the receiver's "not valid") is written as 0.
    const std::uint32_t tot = utcTot_ < 604800 ? utcTot_ : 0u;
    const std::uint32_t week = haveUtc_ ? UtcReferenceWeek() : 0u;
    AppendLabelled(out,
                   Real(a0_, 22, 12) + Real(a1_, 19, 12) + PadLeft(platform::FormatC("%u", {tot}), 9) +
                       PadLeft(platform::FormatC("%u", {week}), 9),
                   "DELTA-UTC: A0,A1,T,W");
    AppendLabelled(out, PadLeft(platform::FormatC("%d", {leapSeconds_}), 6), "LEAP SECONDS");
    AppendLabelled(out, std::string(), "END OF HEADER");
    return NewCHeapText(out);
}

std::uint32_t CRinexNavWriter::UtcReferenceWeek() const
{
    // The UTC message's own week tells the era; WNt may be sent whole or as its 8 low bits, and lies
    // within 127 weeks of it either way: the week nearest it with the same 8 low bits.
    // Without a fix a week sent as 10 bits tells no era: the week is then written as 0, as before any
    // UTC message, never taken from the computer's clock.
    std::uint32_t own = 0;
    if (fixWeek_)
    {
        own = utcWeek_ != 0 ? platform::gps::FullWeek(utcWeek_, *fixWeek_) : *fixWeek_;
    }
    else if (utcWeek_ >= platform::gps::kRolloverWeeks)
    {
        own = utcWeek_;
    }
    else
    {
        return 0;
    }
    const std::int64_t low = utcWnt_ & 0xFF;
    std::int64_t week = static_cast<std::int64_t>(own) - (static_cast<std::int64_t>(own) & 0xFF) + low;
    if (week - static_cast<std::int64_t>(own) > 128)
    {
        week -= 256;
    }
    else if (static_cast<std::int64_t>(own) - week > 127)
    {
        week += 256;
    }
    return week < 0 ? static_cast<std::uint32_t>(low) : static_cast<std::uint32_t>(week);
}

double CRinexNavWriter::FitIntervalHours(std::uint16_t fit, std::uint16_t iodc)
{
    // The fit code is the broadcast fit interval flag (0 or 1) or an interval in hours (4 the normal
    // one). Flag 0 is the normal 4 hours; flag 1 a longer interval, which the IODC tells (IS-GPS-200,
    // table of IODC values and data set lengths); any other IODC is the 6-hour set.
    if (fit != 1 && fit <= 4)
    {
        return 4.0;
    }
    struct Range
    {
        std::uint16_t first, last;
        double hours;
    };
    static constexpr Range kRanges[] = {
        {240, 247, 8},    {248, 255, 14},   {496, 496, 14},   {497, 503, 26},   {1021, 1023, 26},
        {504, 510, 50},   {511, 511, 74},   {752, 756, 74},   {757, 763, 98},   {764, 767, 122},
        {1008, 1010, 122}, {1011, 1020, 146},
    };
    for (const Range& range : kRanges)
    {
        if (iodc >= range.first && iodc <= range.last)
        {
            return range.hours;
        }
    }
    return 6.0;
}

platform::SystemTime CRinexNavWriter::RecordEpoch(const EphemerisRecord& r, std::uint32_t referenceWeek)
{
    const std::uint32_t tocWeek = platform::gps::FullWeek(r.TocWeek, referenceWeek);
    const double toc = r.Toc >= 0 && r.Toc < kSecondsPerWeek ? std::floor(r.Toc) : 0.0;
    return platform::gps::GpsToCalendar(tocWeek, static_cast<std::uint64_t>(toc) * 1000u);
}

std::string CRinexNavWriter::RecordText(const EphemerisRecord& r, std::uint32_t transmissionTime,
                                        std::uint32_t referenceWeek)
{
    const platform::SystemTime epoch = RecordEpoch(r, referenceWeek);
    std::string out = platform::FormatC("%2d %02d%3d%3d%3d%3d%5.1f",
                                        {r.Prn % 100, epoch.year % 100, epoch.month, epoch.day, epoch.hour,
                                         epoch.minute, static_cast<double>(epoch.second)});
    const auto line = [&out](double a, double b, double c, double d)
    { out += Real(a, 22, 12) + Real(b, 19, 12) + Real(c, 19, 12) + Real(d, 19, 12) + "\n"; };
    out += Real(r.Af0, 19, 12) + Real(r.Af1, 19, 12) + Real(r.Af2, 19, 12) + "\n";
    line(r.IODE, r.Crs, r.DeltaN, r.M0);
    line(r.Cuc, r.Ecc, r.Cus, r.Sqrta);
    line(r.Toe, r.Cic, r.Omega0, r.Cis);
    line(r.I0, r.Crc, r.Omega, r.OmegaDot);
    line(r.Idot, 0.0, platform::gps::FullWeek(r.ToeWeek, referenceWeek), 0.0);
    line(0.0, r.Health & 0x0FFF, r.GroupDelay, r.IODC);
    // The transmission time counts in the week of the record's "GPS Week #" (the toe week): sent in
    // the week before, it is negative; in the week after, beyond one week.
    double sent = transmissionTime;
    if (sent - r.Toe > kSecondsPerWeek / 2)
    {
        sent -= kSecondsPerWeek;
    }
    else if (r.Toe - sent > kSecondsPerWeek / 2)
    {
        sent += kSecondsPerWeek;
    }
    out += Real(sent, 22, 12) + Real(FitIntervalHours(r.Fit, r.IODC), 19, 12) + "\n";
    return out;
}

std::string CRinexNavWriter::Release(double upTo, bool footer)
{
    std::vector<std::pair<double, Held>> released;
    for (std::optional<Held>& held : held_)
    {
        const double time = held ? EphemerisTime(held->record) : 0.0;
        if (held && time <= upTo)
        {
            released.emplace_back(time, *held);
            held.reset();
        }
    }
    std::stable_sort(released.begin(), released.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [time, held] : released)
    {
        const std::uint16_t prn = held.record.Prn;
        if (const std::optional<std::string> fault = WeekFault(held.record))
        {
            Say(prn, *fault);
            continue;
        }
        if (const std::string outside = OutsidePeriod(held.record, footer); !outside.empty())
        {
            Say(prn, outside);
        }
        out += RecordText(held.record, held.transmissionTime, OrderingWeek());
        ++recordsInPeriod_;
    }
    return out;
}

char* CRinexNavWriter::GetFooter()
{
    std::string out = Release(std::numeric_limits<double>::infinity(), true);
    recordsOfEndedPeriod_ = recordsInPeriod_;
    recordsInPeriod_ = 0;
    ++sequence_;
    // Nothing held, nothing to write: a blank line after the header would read as a broken record.
    return out.empty() ? nullptr : NewCHeapText(out);
}

void CRinexNavWriter::TakeEphemeris(CMsgBase* message, std::string* out)
{
    CFieldRecord fields;
    if (!message->GetEphemeris(&fields))
    {
        return;
    }
    const EphemerisRecord record = EphemerisFromFields(fields);
    const std::uint16_t prn = record.Prn;
    if (prn > 32)
    {
        return;
    }
    // A record no satellite can have is not written, nor does it release the one held.
    if (const std::optional<ImpossibleField> field = ImpossibleEphemerisField(record))
    {
        Say(prn, platform::FormatC(res::kRinexRecordImpossible, {field->name, field->value}));
        return;
    }
    if (const std::optional<std::string> fault = WeekFault(record); fault && fixWeek_)
    {
        Say(prn, *fault);
        return;
    }
    std::optional<std::uint32_t> sent;
    for (const std::optional<std::uint32_t>& tow : subframeTow_[prn])
    {
        if (tow && (!sent || *tow < *sent))
        {
            sent = *tow;
        }
    }
    const double time = EphemerisTime(record);
    std::optional<Held>& held = held_[prn];
    std::optional<std::uint16_t>& lastIode = lastWrittenIode_[prn];
    if (held)
    {
        // The same ephemeris again, or the issue already written: nothing new.
        const double heldTime = EphemerisTime(held->record);
        if (time == heldTime || (lastIode && record.IODE == *lastIode))
        {
            return;
        }
        lastIode = held->record.IODE;
        *out += Release(std::max(time, heldTime), false);
    }
    else
    {
        // Without the subframes the transmission time is unknown.
        if (!sent || (lastIode && record.IODE == *lastIode))
        {
            return;
        }
        lastIode.reset();
    }
    const auto transmission = sent ? *sent * 3u / 2u : held->transmissionTime;
    held = Held{record, transmission};
    saidLast_[prn].clear();
}

char* CRinexNavWriter::FormatMessage(CMsgBase* message)
{
    if (message == nullptr)
    {
        return nullptr;
    }
    CFieldRecord fields;
    if (message->GetSubframe(&fields))
    {
        const std::uint16_t prn = fields.GetField(FieldId::SfPrn)->AsWord();
        const std::uint16_t id = fields.GetField(FieldId::SfId)->AsWord();
        if (prn <= 32 && id >= 1 && id <= 3)
        {
            subframeTow_[prn][id - 1u] = fields.GetField(FieldId::SfTow)->AsUInt();
        }
    }
    std::uint16_t week = 0;
    double towMs = 0;
    if (message->GetWeekTow(&week, &towMs))
    {
        TakeFixWeek(message, week);
    }
    fields.RemoveAll();
    if (message->GetUtcIono(&fields))
    {
        haveUtc_ = true;
        utcWeek_ = fields.GetField(FieldId::UtcGpsWeek)->AsWord();
        utcTot_ = fields.GetField(FieldId::UtcTot)->AsUInt();
        utcWnt_ = fields.GetField(FieldId::UtcWnt)->AsWord();
        a0_ = fields.GetField(FieldId::UtcA0)->AsDouble();
        a1_ = fields.GetField(FieldId::UtcA1)->AsDouble();
        leapSeconds_ = fields.GetField(FieldId::UtcDtLs)->AsShort();
        for (int i = 0; i < 4; ++i)
        {
            alpha_[static_cast<std::size_t>(i)] = fields.GetField(FieldId::IonoAlpha0 + i)->AsDouble();
            beta_[static_cast<std::size_t>(i)] = fields.GetField(FieldId::IonoBeta0 + i)->AsDouble();
        }
    }
    std::string out;
    TakeEphemeris(message, &out);
    return out.empty() ? nullptr : NewCHeapText(out);
}

platform::FileTime CRinexNavWriter::GetPeriodStart(CMsgBase* message)
{
    platform::SystemTime utc;
    bool valid = false;
    platform::FileTime time;
    if (message == nullptr || !message->GetUtcTime(&utc, &valid) || !valid ||
        !platform::ToFileTime(utc, time))
    {
        return platform::FileTime{};
    }
    const std::uint64_t period = PeriodTicks(settings_);
    const std::uint64_t end = time.ticks + period - time.ticks % period;
    if (end > periodEnd_.ticks)
    {
        periodEnd_.ticks = end;
    }
    return time;
}

const char* CRinexNavWriter::MakeFileName(const char* baseName)
{
    (void)baseName;
    return GetFileName();
}

const char* CRinexNavWriter::GetFileName() const
{
    fileName_.clear();
    if (settings_.customName)
    {
        std::string name = settings_.fileName;
        // A name with a folder part would write outside the folder the user chose.
        if (name.empty() || CRinexSettings::HoldsFolder(name))
        {
            return nullptr;
        }
        if (sequence_ > 0)
        {
            const std::string suffix = platform::FormatC("(%d)", {sequence_});
            const std::size_t dot = name.rfind('.');
            if (dot == std::string::npos)
            {
                name += suffix;
            }
            else
            {
                name.insert(dot, suffix);
            }
        }
        if (name.size() > kNameLimit)
        {
            return nullptr;
        }
        fileName_ = name;
        return fileName_.c_str();
    }
    // A station that the setup would refuse makes no name: a blank or non-ASCII RINEX name is none.
    if (settings_.station.size() + 8 > kNameLimit || CRinexSettings::HoldsFolder(settings_.station) ||
        !CRinexSettings::IsNameText(settings_.station))
    {
        return nullptr;
    }
    const std::uint64_t period = PeriodTicks(settings_);
    platform::FileTime start = periodEnd_;
    if (start.ticks != 0)
    {
        start.ticks -= period;
    }
    else
    {
        start = platform::FileTime::Now();
        start.ticks -= start.ticks % period;
    }
    const platform::SystemTime date = platform::ToSystemTime(start);
    const char hour =
        settings_.period == CRinexSettings::kHourly ? static_cast<char>('a' + date.hour % 24) : '0';
    fileName_ =
        platform::FormatC("%s%03d%c.%02dN", {settings_.station, DayOfYear(date), hour, date.year % 100});
    return fileName_.c_str();
}
