// "FixTable.so": a table of the receiver's latest fix: time, position, velocity, DOPs, satellites used.
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>
#include <new>

#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "pluginapi/ViewerHost.h"
#include "plugins/ViewerKit/ViewerKit.h"
#include "ui/messages/MsgDialog.h"

namespace
{

using viewerkit::CNavigationState;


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
constexpr const char* kOpenMessage = "Open message";
constexpr const char* kEditCopy = "Edit and send a copy";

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

// The table is also the owner of the edit windows it opens: what they build goes to the receiver.
class CFixTable final : public viewerkit::CTimedViewer, public IMsgOwner
{
public:
    CFixTable()
    {
        name_ = "Fix Table";
        versionText_ = "1.0";
        // Kept for the configurations that store it: the table shows the fixes of whichever protocol
        // its receiver speaks.
        AddProperty("Protocol", {"0"}, viewerkit::IntegersIn(1, 0, 3));
    }
    // GUI thread. The edit windows this table opened send through it: they close with it.
    ~CFixTable() override
    {
        for (const QPointer<QWidget>& widget : editWindows_)
        {
            if (widget != nullptr)
            {
                QWidget* frame = widget->parentWidget() != nullptr ? widget->parentWidget() : widget.data();
                frame->close();
            }
        }
    }
    CFixTable(const CFixTable&) = delete;
    CFixTable& operator=(const CFixTable&) = delete;

    // GUI thread: an edit window's message goes to the receiver it names.
    bool OnNewMessage(CMsgBase* message) override
    {
        return GetHost() != nullptr && GetHost()->SendMsg(message);
    }

protected:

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
        // Every row is one line of the same font: a changed value then costs no new measuring of its
        // row's height (each refresh changes most of them).
        list_->setUniformRowHeights(true);
        list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        for (int row = 0; row < RowCount; ++row)
        {
            list_->InsertItem(row, QString::fromUtf8(kRowNames[row]), QColor(Qt::black),
                              static_cast<std::uint32_t>(row));
            list_->topLevelItem(row)->setText(1, QString::fromUtf8(kNone));
        }
        layout->addWidget(list_);
        // A double click opens the message that gave the row its value; the row's menu opens it or
        // an editable copy of it.
        QObject::connect(list_, &QTreeWidget::itemDoubleClicked, view,
                         [this](QTreeWidgetItem* item, int)
                         { OpenSource(list_->indexOfTopLevelItem(item)); });
        list_->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list_, &QWidget::customContextMenuRequested, view,
                         [this](const QPoint& point) { ShowRowMenu(point); });
        view->resize(458, 219);
        return view;
    }

    bool Take(CMsgBase& message) override { return state_.Take(message); }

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
        texts[RowFix] = state.positionEstimated    ? "Estimated (dead reckoning)"
                        : !state.fixDimension      ? kNone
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

    // GUI thread: the menu of the row under the point; nothing for a row without its message.
    void ShowRowMenu(const QPoint& point)
    {
        const int row = list_->indexOfTopLevelItem(list_->itemAt(point));
        if (row < 0 || row >= RowCount || shownSources_.*kRowSources[row] == 0)
        {
            return;
        }
        auto* menu = new QMenu(list_);
        menu->setObjectName(QStringLiteral("FixTableRowMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QString::fromUtf8(kOpenMessage), list_, [this, row] { OpenSource(row); });
        menu->addAction(QString::fromUtf8(kEditCopy), list_, [this, row] { EditCopy(row); });
        menu->popup(list_->viewport()->mapToGlobal(point));
    }

    // GUI thread: a template of the row's message type holding that message's fields, in an edit
    // window whose Send sends it to the receiver.
    void EditCopy(int row)
    {
        VXViewerHost* host = GetHost();
        const std::uint32_t serial = shownSources_.*kRowSources[row];
        CMsgBase* source = host != nullptr && serial != 0 ? host->GetHistoryMessage(3, serial, 0) : nullptr;
        if (source == nullptr)
        {
            return;
        }
        CMsgBase* copy = source;
        const bool made = host->CreateMsgByName(source->GetReceiverIndex(), source->GetProtocolType(),
                                                source->GetName().c_str(), &copy) &&
                          copy != nullptr;
        source->Release();
        if (!made)
        {
            return;
        }
        copy->SetStatus(MsgStatus::Template);
        CMsgDialog* window = copy->OpenDialog(this, false);
        copy->Release();
        if (window != nullptr)
        {
            editWindows_.erase(std::remove(editWindows_.begin(), editWindows_.end(), nullptr), editWindows_.end());
            editWindows_.emplace_back(static_cast<QWidget*>(window));
        }
    }

    CNavigationState state_; // guarded by DataLock
    std::vector<QPointer<QWidget>> editWindows_; // the edit windows opened; GUI thread
    CNavigationState::Sources shownSources_; // what the view shows now; GUI thread
    QPointer<CColorTextListCtrl> list_;      // owned by the view
};

} // namespace

SARLO_VIEWER_EXPORTS(CFixTable, "Navigation data: the latest fix")
