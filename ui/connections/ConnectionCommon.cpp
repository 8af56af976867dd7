// The connection dialogs' receiver list and settings-page frame.
#include "ui/connections/ConnectionCommon.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <numeric>

#include "core/Receiver.h"
#include "core/ReceiverList.h"
#include "pluginapi/PluginObject.h"
#include "resources/ConnectionStrings.h"
#include "ui/kit/PluginWindow.h"

namespace connection
{

namespace
{
// Space between a frame and the page inside it, as the dialogs always had.
constexpr int kPageMargin = 16;
// Width held back from the viewport so that the shared columns do not fill it to the last pixel.
constexpr int kColumnSlack = 16;
} // namespace

// Makes an empty list with one column per title. The parent owns it, and severalRows decides
// whether more than one row can be selected.
QTreeWidget* MakeReceiverList(QWidget* parent, std::initializer_list<std::string_view> titles, bool severalRows)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("ReceiverList"));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(severalRows ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
    QStringList labels;
    for (std::string_view title : titles)
    {
        labels.push_back(ToQString(title));
    }
    list->setHeaderLabels(labels);
    list->header()->setStretchLastSection(true);
    // Names differ at their end as often as at their start: both stay in sight, the whole name is the
    // row's tool tip.
    list->setTextElideMode(Qt::ElideMiddle);
    return list;
}

// Divides the visible width by weight. With a viewport 416 wide and weights 3 and 2, 400 is shared
// as 240 and 160; fractions are dropped.
void ShareColumns(QTreeWidget* list, std::initializer_list<int> weights)
{
    const int total = std::accumulate(weights.begin(), weights.end(), 0);
    const int width = list->viewport()->width() - kColumnSlack;
    // Avoids a division by zero, and leaves the columns alone while the list is too narrow to
    // share.
    if (total <= 0 || width <= 0)
    {
        return;
    }
    int column = 0;
    for (int weight : weights)
    {
        list->setColumnWidth(column++, width * weight / total);
    }
}

void FillConnectionList(QTreeWidget* list)
{
    list->clear();
    for (const ConnectionRow& row : GetConnectionRows())
    {
        auto* item = new QTreeWidgetItem(list, {ToQString(row.name), ToQString(row.device)});
        item->setToolTip(0, item->text(0));
        item->setToolTip(1, item->text(1));
        // The receiver's address is kept as a plain number, because the receiver may be gone by
        // the time the row is used. RowReceiver turns it back.
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(row.receiver)));
    }
}

// The stored address is only compared with the receivers that exist now and is not followed. A row
// whose receiver has been destroyed gives null, so callers must check.
CVXReceiver* RowReceiver(QTreeWidgetItem* row)
{
    if (row == nullptr)
    {
        return nullptr;
    }
    auto* wanted = reinterpret_cast<CVXReceiver*>(row->data(0, Qt::UserRole).value<quintptr>());
    CVXReceiver* found = nullptr;
    CVXReceiver::ForEach(
        [&](CVXReceiver* receiver)
        {
            if (receiver == wanted)
            {
                found = receiver;
            }
        });
    return found;
}

QGroupBox* MakeSettingsFrame(const QString& title, QWidget* parent)
{
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(QStringLiteral("SettingsFrame"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    // The stretch takes the spare height, and ShowPage inserts pages before it so that they sit at
    // the top.
    layout->addStretch(1);
    return frame;
}

WindowHandle FrameHandle(QGroupBox* frame)
{
    return HandleFromWidget(frame);
}

// A page can be destroyed while its handle is still held. The pointer is only looked up among the
// existing widgets, without touching the object.
bool IsLivePage(WindowHandle page)
{
    QWidget* widget = WidgetFromHandle(page);
    return widget != nullptr && QApplication::allWidgets().contains(widget);
}

void ShowPage(QGroupBox* frame, WindowHandle page)
{
    if (!IsLivePage(page))
    {
        return;
    }
    QWidget* widget = WidgetFromHandle(page);
    // The cast relies on the frame coming from MakeSettingsFrame, which gives it a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    if (layout->indexOf(widget) < 0)
    {
        if (widget->parentWidget() != frame)
        {
            // setParent hides a widget, which is one reason for the show() at the end.
            widget->setParent(frame);
        }
        layout->insertWidget(0, widget);
    }
    widget->show();
}

// The page stays in the frame's layout, so the next ShowPage only has to show it again.
void HidePage(WindowHandle page)
{
    if (IsLivePage(page))
    {
        WidgetFromHandle(page)->hide();
    }
}

// Without a receiver there is no error text to ask for, so a general reason is given.
std::string FailureReason(CVXReceiver* receiver)
{
    return receiver != nullptr ? receiver->GetOpenError() : std::string(res::kOpenFailedUnknown);
}

} // namespace connection
