// The shared part of our viewer plug-ins: timed redraws, property tables and the navigation state.
#include "plugins/ViewerKit/ViewerKit.h"

#include <algorithm>
#include <cmath>

#include "messages/FieldId.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"

namespace viewerkit
{

// ---------------------------------------------------------------- property value checks

PropertyCheck IntegersIn(std::size_t count, std::int32_t low, std::int32_t high)
{
    return [count, low, high](const std::vector<std::string>& values)
    {
        if (values.size() != count)
        {
            return false;
        }
        return std::all_of(values.begin(), values.end(),
                           [low, high](const std::string& text)
                           {
                               std::int32_t value = 0;
                               return platform::ParseIntExact(text, value) && value >= low && value <= high;
                           });
    };
}

PropertyCheck Doubles(std::size_t count)
{
    return [count](const std::vector<std::string>& values)
    {
        if (values.size() != count)
        {
            return false;
        }
        return std::all_of(values.begin(), values.end(),
                           [](const std::string& text)
                           {
                               double value = 0.0;
                               return platform::ParseDoubleExact(text, value);
                           });
    };
}

PropertyCheck DateTimeFields()
{
    return [](const std::vector<std::string>& values)
    {
        if (!IntegersIn(6, 0, 30827)(values))
        {
            return false;
        }
        platform::FileTime time{};
        platform::SystemTime utc{};
        utc.year = static_cast<std::uint16_t>(ToInt(values[0]));
        utc.month = static_cast<std::uint16_t>(ToInt(values[1]));
        utc.day = static_cast<std::uint16_t>(ToInt(values[2]));
        utc.hour = static_cast<std::uint16_t>(ToInt(values[3]));
        utc.minute = static_cast<std::uint16_t>(ToInt(values[4]));
        utc.second = static_cast<std::uint16_t>(ToInt(values[5]));
        return platform::ToFileTime(utc, time);
    };
}

PropertyCheck IntegerList(std::int32_t low, std::int32_t high)
{
    return [low, high](const std::vector<std::string>& values)
    { return !values.empty() && IntegersIn(values.size(), low, high)(values); };
}

std::int32_t ToInt(const std::string& text)
{
    std::int32_t value = 0;
    return platform::ParseIntExact(text, value) ? value : 0;
}

double ToDouble(const std::string& text)
{
    double value = 0.0;
    return platform::ParseDoubleExact(text, value) ? value : 0.0;
}

platform::FileTime ToFileTime(const std::vector<std::string>& fields)
{
    platform::FileTime time{};
    if (fields.size() != 6)
    {
        return time;
    }
    platform::SystemTime utc{};
    utc.year = static_cast<std::uint16_t>(ToInt(fields[0]));
    utc.month = static_cast<std::uint16_t>(ToInt(fields[1]));
    utc.day = static_cast<std::uint16_t>(ToInt(fields[2]));
    utc.hour = static_cast<std::uint16_t>(ToInt(fields[3]));
    utc.minute = static_cast<std::uint16_t>(ToInt(fields[4]));
    utc.second = static_cast<std::uint16_t>(ToInt(fields[5]));
    platform::ToFileTime(utc, time);
    return time;
}

std::vector<std::string> FromFileTime(platform::FileTime time)
{
    const platform::SystemTime utc = platform::ToSystemTime(time);
    std::vector<std::string> fields;
    for (unsigned value : {unsigned{utc.year}, unsigned{utc.month}, unsigned{utc.day}, unsigned{utc.hour},
                           unsigned{utc.minute}, unsigned{utc.second}})
    {
        fields.push_back(platform::FormatC("%u", {value}));
    }
    return fields;
}

// ---------------------------------------------------------------- navigation state

namespace
{

// The array as 32 records without values, as the satellite getters expect it. held: the records
// that got values since the array was last emptied, one bit each. The records keep their emptied
// fields, so that the next answer sets values in place instead of allocating them, and only the
// records that got values are emptied: an emptied field reads as a missing one.
CFieldRecordArray& EmptySatellites(CFieldRecordArray& satellites, std::uint32_t& held)
{
    satellites.resize(32);
    for (std::size_t i = 0; held != 0; ++i, held >>= 1)
    {
        if ((held & 1U) != 0)
        {
            satellites[i].ClearAll();
        }
    }
    return satellites;
}

// The PRN of a record a satellite getter filled, 0 for none. The getters give every record they
// fill a PRN (any number), so a record with one is marked in held, to be emptied before the next
// getter fills the array.
int PrnOf(CFieldRecord& record, std::size_t index, std::uint32_t& held)
{
    const CFieldValue* prn = record.GetField(FieldId::SatPrn);
    if (prn->IsEmpty())
    {
        return 0;
    }
    held |= 1U << index;
    return prn->AsInt();
}

// The record without values, keeping its fields (see EmptySatellites). filled: a getter answered
// into it since it was last emptied.
CFieldRecord& EmptyRecord(CFieldRecord& record, bool& filled)
{
    if (filled)
    {
        record.ClearAll();
        filled = false;
    }
    return record;
}

std::optional<double> FieldOf(CFieldRecord& record, int id)
{
    if (!record.Contains(id) || record.GetField(id)->IsEmpty())
    {
        return std::nullopt;
    }
    return record.GetField(id)->AsDouble();
}

bool IsGpsPrn(int prn)
{
    return prn >= 1 && prn <= 32;
}

// Usage states of the satellite records that count as used in the fix (3D and 2D).
bool IsUsedState(int usage)
{
    return usage == 3 || usage == 5;
}

} // namespace

bool CNavigationState::Take(const CMsgBase& message, bool* newFix)
{
    bool changed = false;
    if (newFix != nullptr)
    {
        *newFix = false;
    }
    // A message the workbench sent says what the user asked for, not what the receiver reports: an
    // edited copy would draw a fix the receiver never had. It comes back with the protocol's echo flag
    // or, sent through the receiver, with the sent status.
    if (message.GetEchoFlag() != 0 || message.GetStatus() == MsgStatus::SentMessage)
    {
        return false;
    }

    platform::SystemTime time{};
    bool dateValid = false;
    // Receivers without a fix send their time fields empty, which reads as midnight without a date;
    // such a time is no time at all.
    const bool hasTime =
        message.GetUtcTime(&time, &dateValid) && (time.hour != 0 || time.minute != 0 || time.second != 0 ||
                                                  time.milliseconds != 0 || (dateValid && time.year != 0));
    if (hasTime)
    {
        platform::SystemTime merged = utc.value_or(platform::SystemTime{});
        merged.hour = time.hour;
        merged.minute = time.minute;
        merged.second = time.second;
        merged.milliseconds = time.milliseconds;
        if (dateValid && time.year != 0)
        {
            merged.year = time.year;
            merged.month = time.month;
            merged.day = time.day;
            hasDate = true;
            sources.date = message.GetSerial();
        }
        else if (!hasDate)
        {
            // Until a message dates the fixes, they belong to the day the message was received.
            stampDate_ = platform::ToSystemTime(message.GetTimeStamp());
            merged.year = stampDate_.year;
            merged.month = stampDate_.month;
            merged.day = stampDate_.day;
        }
        utc = merged;
        sources.time = message.GetSerial();
        const long long key =
            ((static_cast<long long>(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 +
            time.milliseconds;
        if (lastTimeKey_ != key)
        {
            lastTimeKey_ = key;
            ++epoch_;
        }
        changed = true;
    }

    int mode = -1;
    int dimension = 0;
    const bool hasMode = message.GetFixMode(&mode, &dimension);
    const bool estimated = hasMode && mode == kFixModeEstimated;

    double latitude = 0.0;
    double longitude = 0.0;
    const bool hasPosition = message.GetLatLon(&latitude, &longitude);
    if (hasPosition)
    {
        positionEstimated = estimated;
        if (estimated)
        {
            sources.fixDimension = message.GetSerial();
        }
        // One new point per fix epoch, however many sentences of the epoch repeat the position.
        const bool fresh = !latitudeDeg || epoch_ != lastFixEpoch_;
        latitudeDeg = latitude;
        longitudeDeg = longitude;
        lastFixEpoch_ = epoch_;
        sources.position = message.GetSerial();
        if (newFix != nullptr)
        {
            *newFix = fresh;
        }
        changed = true;
    }

    // An altitude counts only as part of a fix: a sentence without a position gives no altitude.
    CFieldRecord& altitude = EmptyRecord(scratch_.altitude, scratch_.altitudeFilled);
    if (hasPosition && message.GetAltitude(&altitude))
    {
        scratch_.altitudeFilled = true;
        if (auto msl = FieldOf(altitude, FieldId::FixAltitudeMsl))
        {
            altitudeMslM = msl;
        }
        if (auto ellipsoid = FieldOf(altitude, FieldId::FixAltitudeEllipsoid))
        {
            altitudeEllipsoidM = ellipsoid;
        }
        sources.altitude = message.GetSerial();
        changed = true;
    }

    double speed = 0.0;
    double heading = 0.0;
    if (message.GetSpeedHeading(&speed, &heading))
    {
        speedMps = speed;
        // A speed without a course: the heading of an earlier message no longer holds.
        headingDeg = std::isnan(heading) ? std::nullopt : std::optional<double>(heading);
        sources.speedHeading = message.GetSerial();
        changed = true;
    }

    CFieldRecord& dops = EmptyRecord(scratch_.dops, scratch_.dopsFilled);
    if (message.GetDops(&dops))
    {
        scratch_.dopsFilled = true;
        if (auto value = FieldOf(dops, FieldId::Pdop))
        {
            pdop = value;
        }
        if (auto value = FieldOf(dops, FieldId::Hdop))
        {
            hdop = value;
        }
        if (auto value = FieldOf(dops, FieldId::Vdop))
        {
            vdop = value;
        }
        sources.dops = message.GetSerial();
        changed = true;
    }

    std::uint16_t used = 0;
    if (message.GetSatsUsedCount(&used))
    {
        satellitesUsed = used;
        sources.satellitesUsed = message.GetSerial();
        changed = true;
    }

    if (hasMode && !estimated)
    {
        fixDimension = dimension;
        sources.fixDimension = message.GetSerial();
        changed = true;
    }

    CFieldRecordArray& usage = EmptySatellites(scratch_.usage, scratch_.usageHeld);
    const bool isUsage = message.UpdateSatUsage(usage);
    if (isUsage)
    {
        // Several usage messages in a row (one per satellite system) make up one epoch's set.
        if (!lastWasUsage_)
        {
            usedNow_.fill(false);
        }
        for (std::size_t i = 0; i < usage.size() && i < 32; ++i)
        {
            CFieldRecord& record = usage[i];
            const int prn = PrnOf(record, i, scratch_.usageHeld);
            if (IsGpsPrn(prn) && IsUsedState(record.GetField(FieldId::SatUsage)->AsInt()))
            {
                usedNow_[static_cast<std::size_t>(prn - 1)] = true;
            }
        }
        changed = true;
    }
    lastWasUsage_ = isUsage;

    CFieldRecordArray& view = EmptySatellites(scratch_.view, scratch_.viewHeld);
    if (message.UpdateSatInView(view))
    {
        for (std::size_t i = 0; i < view.size() && i < 32; ++i)
        {
            CFieldRecord& record = view[i];
            const int prn = PrnOf(record, i, scratch_.viewHeld);
            if (!IsGpsPrn(prn))
            {
                continue;
            }
            Slot& slot = slots_[static_cast<std::size_t>(prn - 1)];
            slot.satellite.prn = prn;
            slot.satellite.azimuthDeg = record.GetField(FieldId::SatAzimuthDeg)->AsDouble();
            slot.satellite.elevationDeg = record.GetField(FieldId::SatElevationDeg)->AsDouble();
            slot.satellite.snrDbHz = record.GetField(FieldId::SatSnrDbHz)->AsInt();
            slot.satellite.noPosition = record.GetField(FieldId::SatUsage)->AsInt() < 2;
            slot.seen = true;
            slot.lastEpoch = epoch_;
        }
        changed = true;
    }
    if (changed)
    {
        for (std::size_t i = 0; i < slots_.size(); ++i)
        {
            slots_[i].satellite.used = usedNow_[i];
        }
    }
    return changed;
}

void CNavigationState::Clear()
{
    *this = CNavigationState();
}

std::vector<Satellite> CNavigationState::SatellitesInView() const
{
    std::vector<Satellite> satellites;
    for (const Slot& slot : slots_)
    {
        if (slot.seen && epoch_ - slot.lastEpoch <= kStaleEpochs)
        {
            satellites.push_back(slot.satellite);
        }
    }
    return satellites;
}

std::optional<platform::FileTime> CNavigationState::FixTime() const
{
    platform::FileTime time{};
    if (!utc || !platform::ToFileTime(*utc, time))
    {
        return std::nullopt;
    }
    return time;
}

std::string FormatDate(const platform::SystemTime& utc, const std::string& format)
{
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%' || i + 1 == format.size())
        {
            text += format[i];
            continue;
        }
        const char conversion = format[++i];
        switch (conversion)
        {
        case 'Y':
            text += platform::FormatC("%04u", {unsigned{utc.year}});
            break;
        case 'y':
            text += platform::FormatC("%02u", {unsigned{utc.year} % 100U});
            break;
        case 'm':
            text += platform::FormatC("%02u", {unsigned{utc.month}});
            break;
        case 'd':
            text += platform::FormatC("%02u", {unsigned{utc.day}});
            break;
        case 'H':
            text += platform::FormatC("%02u", {unsigned{utc.hour}});
            break;
        case 'M':
            text += platform::FormatC("%02u", {unsigned{utc.minute}});
            break;
        case 'S':
            text += platform::FormatC("%02u", {unsigned{utc.second}});
            break;
        case 'j':
        {
            static constexpr unsigned kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
            const unsigned month = std::clamp<unsigned>(utc.month, 1, 12);
            const bool leap = (utc.year % 4 == 0 && utc.year % 100 != 0) || utc.year % 400 == 0;
            const unsigned day = kDaysBefore[month - 1] + utc.day + (leap && month > 2 ? 1U : 0U);
            text += platform::FormatC("%03u", {day});
            break;
        }
        case '%':
            text += '%';
            break;
        default:
            text += '%';
            text += conversion;
            break;
        }
    }
    return text;
}

std::string FormatTimeOfDay(const platform::SystemTime& utc)
{
    return platform::FormatC("%02u:%02u:%02u.%03u", {unsigned{utc.hour}, unsigned{utc.minute},
                                                     unsigned{utc.second}, unsigned{utc.milliseconds}});
}

// ---------------------------------------------------------------- the viewer object

CTimedViewer::CTimedViewer()
{
    capabilities_ = kNmeaAndTbp;
}

CTimedViewer::~CTimedViewer() = default;

bool CTimedViewer::OnMessage(CMsgBase* message)
{
    if (message == nullptr || !IsDataEnabled() || GetProtocol() == -1)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(dataLock_);
    if (Take(*message))
    {
        changed_ = true;
    }
    return true;
}

void CTimedViewer::ResetReceiver(int, int)
{
    std::lock_guard<std::mutex> lock(dataLock_);
    Forget();
    changed_ = true;
}

void CTimedViewer::OnDetach(int)
{
    std::lock_guard<std::mutex> lock(dataLock_);
    Forget();
    changed_ = true;
}

WindowHandle CTimedViewer::CreateView(WindowHandle)
{
    if (view_)
    {
        return view_.data();
    }
    QWidget* view = MakeView();
    if (view == nullptr)
    {
        return nullptr;
    }
    if (!timer_)
    {
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(kRefreshIntervalMs);
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { OnTick(); });
    }
    view_ = view;
    SetViewWindow(view);
    // The timer is the connection's context: the connection ends with this object.
    const QMetaObject::Connection gone =
        QObject::connect(view, &QObject::destroyed, timer_.get(), [this] { OnViewGone(); });
    if (!CreateViewerFrame(0))
    {
        QObject::disconnect(gone);
        SetViewWindow(nullptr);
        delete view;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(dataLock_);
        changed_ = true;
    }
    timer_->start();
    return view;
}

void CTimedViewer::DestroyView()
{
    if (timer_)
    {
        timer_->stop();
    }
    // The frame takes the view with it; the view's end tells the host, which may release this
    // object before the base returns. Nothing may follow this call.
    CQtViewerBase::DestroyView();
}

void CTimedViewer::SetDisplaySettings(const DisplaySettings* settings)
{
    CQtViewerBase::SetDisplaySettings(settings);
    OnDisplaySettingsChanged();
    RefreshSoon();
}

void CTimedViewer::OnViewGone()
{
    if (timer_)
    {
        timer_->stop();
    }
    OnViewDestroyed();
}

void CTimedViewer::OnTick()
{
    {
        std::lock_guard<std::mutex> lock(dataLock_);
        if (!changed_)
        {
            return;
        }
        changed_ = false;
    }
    if (view_)
    {
        Refresh();
    }
}

void CTimedViewer::RefreshSoon()
{
    std::lock_guard<std::mutex> lock(dataLock_);
    changed_ = true;
}

void CTimedViewer::AddProperty(const std::string& name, std::vector<std::string> defaults,
                               PropertyCheck check, bool saved)
{
    properties_.push_back(Property{name, std::move(defaults), std::move(check), saved});
}

const std::vector<std::string>& CTimedViewer::Values(int index) const
{
    static const std::vector<std::string> kNone;
    if (index < 0 || static_cast<std::size_t>(index) >= properties_.size())
    {
        return kNone;
    }
    return properties_[static_cast<std::size_t>(index)].values;
}

int CTimedViewer::GetPropertyCount()
{
    return static_cast<int>(properties_.size());
}

bool CTimedViewer::SetProperty(int index, std::string name, const std::vector<std::string>& values)
{
    if (index < 0 || static_cast<std::size_t>(index) >= properties_.size())
    {
        return false;
    }
    Property& property = properties_[static_cast<std::size_t>(index)];
    if (!property.saved || property.name != name || (property.check && !property.check(values)))
    {
        return false;
    }
    property.values = values;
    OnPropertyChanged(index);
    RefreshSoon();
    return true;
}

bool CTimedViewer::GetProperty(int index, std::string* name, std::vector<std::string>* values)
{
    if (index < 0 || static_cast<std::size_t>(index) >= properties_.size())
    {
        return false;
    }
    const Property& property = properties_[static_cast<std::size_t>(index)];
    if (!property.saved)
    {
        return false;
    }
    if (name != nullptr)
    {
        *name = property.name;
    }
    if (values != nullptr)
    {
        *values = property.values;
    }
    return true;
}

} // namespace viewerkit
