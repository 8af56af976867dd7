// "FixTable.so": a table of the receiver's latest fix: time, position, velocity, DOPs, satellites used.
#include <QHeaderView>
#include <QVBoxLayout>

#include <atomic>
#include <new>

#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "pluginapi/ViewerHost.h"
#include "plugins/ViewerKit/ViewerKit.h"

namespace
{

using viewerkit::CNavigationState;

constexpr int kProtocol = 0; // protocol type whose messages the table shows (0 NMEA, 1 TBP)

constexpr double kMetresToFeet = 3.28083989501312;
constexpr double kMpsToKmh = 3.6;
constexpr double kMpsToMph = 2.2369362920544;

// The rows, in the order shown.
enum Row
{
    RowDate,
    RowTime,
    RowLatitude,
    RowLongitude,
    RowAltitude,
    RowSpeed,
    RowHeading,
    RowFix,
    RowSatellitesUsed,
    RowPdop,
    RowHdop,
    RowVdop,
    RowCount
};

const char* const kRowNames[RowCount] = {"Date (UTC)",      "Time (UTC)", "Latitude", "Longitude",
                                         "Altitude",        "Speed",      "Heading",  "Fix",
                                         "Satellites used", "PDOP",       "HDOP",     "VDOP"};

// The message behind each row's value.
using Source = std::uint32_t CNavigationState::Sources::*;
constexpr Source kRowSources[RowCount] = {
    &CNavigationState::Sources::date,           &CNavigationState::Sources::time,
    &CNavigationState::Sources::position,       &CNavigationState::Sources::position,
    &CNavigationState::Sources::altitude,       &CNavigationState::Sources::speedHeading,
    &CNavigationState::Sources::speedHeading,   &CNavigationState::Sources::fixDimension,
    &CNavigationState::Sources::satellitesUsed, &CNavigationState::Sources::dops,
    &CNavigationState::Sources::dops,           &CNavigationState::Sources::dops};

constexpr const char* kNone = "-";

std::string Degrees(const std::optional<double>& value, char positive, char negative)
{
    if (!value)
    {
        return kNone;
    }
    return platform::FormatC("%.6f %c", {*value < 0 ? -*value : *value, *value < 0 ? negative : positive});
}

std::string Number(const std::optional<double>& value, const char* format)
{
    return value ? platform::FormatC(format, {*value}) : std::string(kNone);
}

class CFixTable final : public viewerkit::CTimedViewer
{
public:
    CFixTable()
    {
        name_ = "Fix Table";
        versionText_ = "1.0";
        AddProperty("Protocol", {"0"}, viewerkit::IntegersIn(1, 0, 3));
    }

protected:
    void OnPropertyChanged(int index) override
    {
        if (index == kProtocol)
        {
            shownProtocol_.store(viewerkit::ToInt(Values(kProtocol)[0]));
        }
    }

    QWidget* MakeView() override
    {
        auto* view = new QWidget();
        view->setObjectName(QStringLiteral("FixTableView"));
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        list_ = new CColorTextListCtrl(view);
        list_->setObjectName(QStringLiteral("FixTableList"));
        list_->setColumnCount(2);
        list_->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Value")});
        list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        for (int row = 0; row < RowCount; ++row)
        {
            list_->InsertItem(row, QString::fromUtf8(kRowNames[row]), QColor(Qt::black),
                              static_cast<std::uint32_t>(row));
            list_->topLevelItem(row)->setText(1, QString::fromUtf8(kNone));
        }
        layout->addWidget(list_);
        // A double click opens the message that gave the row its value.
        QObject::connect(list_, &QTreeWidget::itemDoubleClicked, view,
                         [this](QTreeWidgetItem* item, int)
                         { OpenSource(list_->indexOfTopLevelItem(item)); });
        view->resize(458, 219);
        return view;
    }

    bool Take(CMsgBase& message) override
    {
        if (message.GetProtocolType() != shownProtocol_.load())
        {
            return false;
        }
        return state_.Take(message);
    }

    void Forget() override { state_.Clear(); }

    void Refresh() override
    {
        CNavigationState state;
        {
            std::lock_guard<std::mutex> lock(DataLock());
            state = state_;
        }
        if (list_ == nullptr)
        {
            return;
        }
        const DisplaySettings* settings = GetDisplaySettings();
        const bool imperial = settings->imperialUnits;
        std::string texts[RowCount];
        texts[RowDate] =
            state.utc && state.hasDate
                ? viewerkit::FormatDate(*state.utc,
                                        settings->dateFormat.empty() ? "%Y-%m-%d" : settings->dateFormat)
                : kNone;
        texts[RowTime] = state.utc ? viewerkit::FormatTimeOfDay(*state.utc) : kNone;
        texts[RowLatitude] = Degrees(state.latitudeDeg, 'N', 'S');
        texts[RowLongitude] = Degrees(state.longitudeDeg, 'E', 'W');
        std::optional<double> altitude =
            settings->heightAboveEllipsoid ? state.altitudeEllipsoidM : state.altitudeMslM;
        if (altitude && imperial)
        {
            *altitude *= kMetresToFeet;
        }
        texts[RowAltitude] =
            Number(altitude, imperial ? (settings->heightAboveEllipsoid ? "%.1f ft (HAE)" : "%.1f ft (MSL)")
                                      : (settings->heightAboveEllipsoid ? "%.1f m (HAE)" : "%.1f m (MSL)"));
        std::optional<double> speed = state.speedMps;
        if (speed)
        {
            *speed *= imperial ? kMpsToMph : kMpsToKmh;
        }
        texts[RowSpeed] = Number(speed, imperial ? "%.2f mph" : "%.2f km/h");
        texts[RowHeading] = Number(state.headingDeg, "%.1f deg");
        texts[RowFix] = !state.fixDimension        ? kNone
                        : *state.fixDimension == 3 ? "3D"
                        : *state.fixDimension == 2 ? "2D"
                                                   : "No fix";
        texts[RowSatellitesUsed] =
            state.satellitesUsed ? platform::FormatC("%d", {*state.satellitesUsed}) : std::string(kNone);
        texts[RowPdop] = Number(state.pdop, "%.2f");
        texts[RowHdop] = Number(state.hdop, "%.2f");
        texts[RowVdop] = Number(state.vdop, "%.2f");
        for (int row = 0; row < RowCount; ++row)
        {
            if (QTreeWidgetItem* item = list_->topLevelItem(row))
            {
                item->setText(1, QString::fromStdString(texts[row]));
            }
        }
        shownSources_ = state.sources;
    }

private:
    // GUI thread: asks the host to open the message behind the row's value, when there is one.
    void OpenSource(int row)
    {
        if (row < 0 || row >= RowCount || GetHost() == nullptr)
        {
            return;
        }
        const std::uint32_t serial = shownSources_.*kRowSources[row];
        if (serial != 0)
        {
            // The message may have left the receiver's history since: then nothing opens.
            (void)GetHost()->OpenMessageWindow(serial);
        }
    }

    CNavigationState state_; // guarded by DataLock
    std::atomic<int> shownProtocol_{0};
    CNavigationState::Sources shownSources_; // what the view shows now; GUI thread
    QPointer<CColorTextListCtrl> list_;      // owned by the view
};

} // namespace

SARLO_VIEWER_EXPORTS(CFixTable, "Navigation data: the latest fix")
