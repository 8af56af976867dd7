// What our viewer plug-ins share: a viewer object whose view redraws from a timer with what the
// delivering threads took from the messages, properties kept as the texts the state file holds, the
// navigation state read through the message getters, and the four plug-in exports.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messages/FieldValue.h"
#include "platform/Time.h"
#include "ui/kit/ViewerFrame.h"

class CMsgBase;

namespace viewerkit
{

// Protocol types of the capability word: our viewers read NMEA and TBP messages.
inline constexpr std::uint32_t kNmeaAndTbp = (1U << 0) | (1U << 1);

// ---------------------------------------------------------------- property value checks

// Decides whether a property's new value texts may be taken.
using PropertyCheck = std::function<bool(const std::vector<std::string>&)>;

// count whole numbers, each in [low, high].
PropertyCheck IntegersIn(std::size_t count, std::int32_t low, std::int32_t high);
// count numbers (C locale).
PropertyCheck Doubles(std::size_t count);
// Year, month, day, hour, minute, second: a valid UTC time.
PropertyCheck DateTimeFields();
// At least one whole number in [low, high]; any count.
PropertyCheck IntegerList(std::int32_t low, std::int32_t high);

// The number in a value text (0 when it is not one).
std::int32_t ToInt(const std::string& text);
double ToDouble(const std::string& text);
// Six value texts as a UTC time.
platform::FileTime ToFileTime(const std::vector<std::string>& fields);
// A UTC time as six value texts ("2005", "7", "17", "18", "36", "17").
std::vector<std::string> FromFileTime(platform::FileTime time);

// ---------------------------------------------------------------- navigation state

// One satellite as the last satellites-in-view and usage messages gave it.
struct Satellite
{
    int prn = 0;
    double azimuthDeg = 0.0;
    double elevationDeg = 0.0;
    int snrDbHz = 0;
    // The message gave no position in the sky for it.
    bool noPosition = false;
    bool used = false;

    bool operator==(const Satellite&) const = default;
};

// What one receiver's navigation messages said last, read only through the CMsgBase getters. Filled
// on the delivering thread under the owner's lock; copied to the GUI thread.
class CNavigationState
{
public:
    // Satellites that have not been reported for this many fix epochs leave the list.
    static constexpr int kStaleEpochs = 3;

    // Takes what the message carries; true when anything changed. newFix: the message carried a
    // position (a new point for tracks). A sent message (echo flag or sent status) changes nothing.
    bool Take(const CMsgBase& message, bool* newFix = nullptr);
    void Clear();

    // UTC of the last message that carried a time; the date part is the last date seen (valid only
    // when hasDate).
    std::optional<platform::SystemTime> utc;
    bool hasDate = false;
    std::optional<double> latitudeDeg;
    std::optional<double> longitudeDeg;
    std::optional<double> altitudeMslM;
    std::optional<double> altitudeEllipsoidM;
    std::optional<double> speedMps;
    std::optional<double> headingDeg;
    std::optional<double> pdop;
    std::optional<double> hdop;
    std::optional<double> vdop;
    std::optional<int> satellitesUsed;
    // 0 no fix, 2 or 3.
    std::optional<int> fixDimension;
    // The last position came from a fix that the receiver estimated (dead reckoning), not measured.
    bool positionEstimated = false;

    // The serial numbers of the messages that gave each value last (0: none yet), so that a view
    // can ask its host to open the message behind a value.
    struct Sources
    {
        std::uint32_t time = 0;
        std::uint32_t date = 0;
        std::uint32_t position = 0;
        std::uint32_t altitude = 0;
        std::uint32_t speedHeading = 0;
        std::uint32_t dops = 0;
        std::uint32_t satellitesUsed = 0;
        // The message of the fix dimension, or of the estimated fix when positionEstimated.
        std::uint32_t fixDimension = 0;
    };
    Sources sources;

    // The satellites in view, by PRN (1 to 32).
    std::vector<Satellite> SatellitesInView() const;
    // The last fix time as a FileTime (the date from the last date seen, else the message's own
    // time stamp); nullopt without a time.
    std::optional<platform::FileTime> FixTime() const;

private:
    struct Slot
    {
        Satellite satellite;
        bool seen = false;
        long long lastEpoch = 0;
    };
    std::array<Slot, 32> slots_{};
    std::array<bool, 32> usedNow_{};
    long long epoch_ = 0;
    long long lastFixEpoch_ = -1;
    std::optional<long long> lastTimeKey_;
    bool lastWasUsage_ = false;
    platform::SystemTime stampDate_{};
    // Records the getters fill, kept between messages with their fields: making them and their
    // values for every message and viewer cost more than reading them. What got values since it was
    // last emptied: a bit per satellite record, a flag per record. Not copied with the state.
    struct Scratch
    {
        Scratch() = default;
        Scratch(const Scratch&) {}
        Scratch& operator=(const Scratch&) { return *this; }
        std::vector<CFieldRecord> usage;
        std::vector<CFieldRecord> view;
        CFieldRecord altitude;
        CFieldRecord dops;
        std::uint32_t usageHeld = 0;
        std::uint32_t viewHeld = 0;
        bool altitudeFilled = false;
        bool dopsFilled = false;
    };
    Scratch scratch_;
};

// Date and time texts: the date with a strftime-style format (%Y %y %m %d %H %M %S %j %%; other
// conversions are kept as written), the time as "HH:MM:SS.mmm".
std::string FormatDate(const platform::SystemTime& utc, const std::string& format);
std::string FormatTimeOfDay(const platform::SystemTime& utc);

// ---------------------------------------------------------------- the viewer object

// A viewer whose messages are read on the delivering thread (Take, under DataLock) and whose view is
// redrawn on the GUI thread from a timer, at most once per kRefreshIntervalMs however fast the
// receiver delivers. Properties are kept as value texts in a table filled by the derived class.
class CTimedViewer : public CQtViewerBase
{
public:
    static constexpr int kRefreshIntervalMs = 250;

    // ---- VXViewer ----
    // Delivering thread: Take under the data lock. False while the view cannot show data.
    bool OnMessage(CMsgBase* message) override;
    // Delivering thread: the receiver started over; everything taken is forgotten.
    void ResetReceiver(int receiverIndex, int flag) override;
    void OnDetach(int receiverIndex) override;
    // GUI thread: MakeView, the child frame and the refresh timer.
    WindowHandle CreateView(WindowHandle parent) override;
    // GUI thread. May end in the host releasing this object (through OnViewDestroyed).
    void DestroyView() override;
    void SetDisplaySettings(const DisplaySettings* settings) override;

    // ---- Properties (GUI thread) ----
    int GetPropertyCount() override;
    // Takes the values when the index and name match and the check accepts them.
    bool SetProperty(int index, std::string name, const std::vector<std::string>& values) override;
    // False for an index that is not saved.
    bool GetProperty(int index, std::string* name, std::vector<std::string>* values) override;

protected:
    CTimedViewer();
    ~CTimedViewer() override;

    // Appends a property at the next index. saved false: counted but never written (a slot kept free
    // so that saved indices stay where configurations expect them).
    void AddProperty(const std::string& name, std::vector<std::string> defaults, PropertyCheck check,
                     bool saved = true);
    const std::vector<std::string>& Values(int index) const;
    // GUI thread: property index changed.
    virtual void OnPropertyChanged(int) {}
    // GUI thread: the display settings changed.
    virtual void OnDisplaySettingsChanged() {}

    // GUI thread: the view window (no parent), or null.
    virtual QWidget* MakeView() = 0;
    // Delivering thread, under DataLock: takes what the viewer shows; true when anything changed.
    virtual bool Take(CMsgBase& message) = 0;
    // Delivering or GUI thread, under DataLock: forgets everything taken.
    virtual void Forget() = 0;
    // GUI thread, at most once per timer tick after something changed: copies under DataLock and
    // redraws.
    virtual void Refresh() = 0;

    std::mutex& DataLock() { return dataLock_; }
    QWidget* View() const { return view_.data(); }
    // GUI thread: asks for a refresh at the next tick (a property changed).
    void RefreshSoon();

private:
    struct Property
    {
        std::string name;
        std::vector<std::string> values;
        PropertyCheck check;
        bool saved = true;
    };

    void OnTick();
    void OnViewGone();

    std::mutex dataLock_;
    bool changed_ = false; // guarded by dataLock_
    std::unique_ptr<QTimer> timer_;
    QPointer<QWidget> view_;
    std::vector<Property> properties_;
};

} // namespace viewerkit

// The four exports of a viewer plug-in whose viewer class is cls.
#define SARLO_VIEWER_EXPORTS(cls, description_text)                                                          \
    SARLO_PLUGIN_EXPORT void VXPluginDll_Version(std::string* version)                                       \
    {                                                                                                        \
        if (version != nullptr)                                                                              \
        {                                                                                                    \
            *version = kPluginApiVersion;                                                                    \
        }                                                                                                    \
    }                                                                                                        \
    SARLO_PLUGIN_EXPORT void VXPluginDll_Type(int* type)                                                     \
    {                                                                                                        \
        if (type != nullptr)                                                                                 \
        {                                                                                                    \
            *type = kPluginTypeViewer;                                                                       \
        }                                                                                                    \
    }                                                                                                        \
    SARLO_PLUGIN_EXPORT void VXPluginDll_Description(std::string* description)                               \
    {                                                                                                        \
        if (description != nullptr)                                                                          \
        {                                                                                                    \
            *description = description_text;                                                                 \
        }                                                                                                    \
    }                                                                                                        \
    SARLO_PLUGIN_EXPORT void VXPluginDll_CreateInstance(VXPluginObject** object)                             \
    {                                                                                                        \
        if (object != nullptr)                                                                               \
        {                                                                                                    \
            *object = new (std::nothrow) cls();                                                              \
        }                                                                                                    \
    }
