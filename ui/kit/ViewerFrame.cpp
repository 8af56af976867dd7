// Child frames, the Qt viewer base and the coloured report list.
#include "ui/kit/ViewerFrame.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "ui/kit/GuiWakeup.h"
#include "ui/kit/PluginWindow.h"

namespace
{

constexpr int kUserDataRole = Qt::UserRole + 1;

// The MDI area of the program's main window.
QMdiArea* MainMdiArea()
{
    // Other top-level windows, such as dialogs, fail one of the two casts; the first main window
    // with an MDI area in its centre is taken.
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        if (auto* main = qobject_cast<QMainWindow*>(top))
        {
            if (auto* area = qobject_cast<QMdiArea*>(main->centralWidget()))
            {
                return area;
            }
        }
    }
    return nullptr;
}

} // namespace

CMDIFrame::CMDIFrame(QWidget* parent) : QMdiSubWindow(parent)
{
    // Closing would otherwise only hide the frame; this way it is deleted together with the view
    // window it holds.
    setAttribute(Qt::WA_DeleteOnClose);
}

void CMDIFrame::SetTrackSizes(const QSize* minimum, const QSize* maximum)
{
    if (minimum != nullptr)
    {
        setMinimumSize(*minimum);
    }
    if (maximum != nullptr)
    {
        setMaximumSize(*maximum);
    }
}

// The constructing thread is remembered as the GUI thread, and SetFrameTitle compares its caller
// with it.
CQtViewerBase::CQtViewerBase() : guiThread_(std::this_thread::get_id())
{
    wakeup_ = new CGuiWakeup([this] { OnWake(); });
}

CQtViewerBase::~CQtViewerBase()
{
    delete wakeup_;
}

// Only sets a flag and wakes the GUI thread. Several posts before the wake-up is handled merge
// into one OnDataReady call, so that handler must drain the queue and not take just one message.
void CQtViewerBase::OnDataPosted()
{
    std::lock_guard<std::mutex> lock(mutex_);
    dataWaiting_ = true;
    wakeup_->Wake();
}

void CQtViewerBase::OnStatusPosted()
{
    std::lock_guard<std::mutex> lock(mutex_);
    statusWaiting_ = true;
    wakeup_->Wake();
}

void CQtViewerBase::OnWake()
{
    bool data = false;
    bool status = false;
    std::optional<std::string> title;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each swap takes and clears a flag in one step. The handlers run after the lock is
        // released, because one that posts or wakes again would deadlock on mutex_.
        std::swap(data, dataWaiting_);
        std::swap(status, statusWaiting_);
        title.swap(titleWaiting_);
    }
    // A title that finds no frame is dropped, as it has already been taken out of titleWaiting_.
    if (title && GetFrame() != nullptr)
    {
        SetFrameTitle(GetFrame(), *title);
    }
    if (data)
    {
        OnDataReady();
    }
    if (status)
    {
        OnStatusReady();
    }
}

WindowHandle CQtViewerBase::MakeFrame(std::uint32_t)
{
    QWidget* window = LiveWidget(GetWindow());
    QMdiArea* area = MainMdiArea();
    if (window == nullptr || area == nullptr)
    {
        return nullptr;
    }
    auto* frame = new CMDIFrame();
    // Read before setWidget, since the frame's layout may resize the view.
    const QSize size = window->size();
    frame->setWidget(window);
    area->addSubWindow(frame);
    // Takes the larger value in each direction: a hint of 300 by 200 and a view of 250 by 400 give
    // 300 by 400.
    frame->resize(frame->sizeHint().expandedTo(size));
    window->show();
    frame->show();
    return static_cast<QWidget*>(frame);
}

void CQtViewerBase::DestroyFrame(WindowHandle frame)
{
    if (QWidget* widget = LiveWidget(frame))
    {
        delete widget;
    }
}

void CQtViewerBase::SetFrameTitle(WindowHandle frame, const std::string& title)
{
    if (std::this_thread::get_id() != guiThread_)
    {
        // Only the text is kept, not the frame handle; OnWake applies it to the viewer's current
        // frame. A second title before then replaces the first.
        std::lock_guard<std::mutex> lock(mutex_);
        titleWaiting_ = title;
        wakeup_->Wake();
        return;
    }
    if (QWidget* widget = LiveWidget(frame))
    {
        widget->setWindowTitle(QString::fromStdString(title));
    }
}

CColorTextListCtrl::CColorTextListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

int CColorTextListCtrl::InsertItem(int index, const QString& text, const QColor& textColour,
                                   std::uint32_t userData)
{
    // With 5 rows, -3 becomes 0 and 99 becomes 5, which appends.
    const int at = std::clamp(index, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem();
    item->setText(0, text);
    // Colours the columns that exist now; columns added later keep the default colour in this row.
    for (int column = 0; column < std::max(1, columnCount()); ++column)
    {
        item->setForeground(column, textColour);
    }
    item->setData(0, kUserDataRole, QVariant::fromValue(userData));
    insertTopLevelItem(at, item);
    // Asked from the tree because, with sorting on, the row may not land at the requested place.
    return indexOfTopLevelItem(item);
}

bool CColorTextListCtrl::DeleteItem(int index)
{
    // Taking the item out passes its ownership to this method; an index without a row gives null.
    QTreeWidgetItem* item = takeTopLevelItem(index);
    delete item;
    return item != nullptr;
}

void CColorTextListCtrl::DeleteAllItems()
{
    clear();
}

std::uint32_t CColorTextListCtrl::GetItemData(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return item != nullptr ? item->data(0, kUserDataRole).value<std::uint32_t>() : 0U;
}
