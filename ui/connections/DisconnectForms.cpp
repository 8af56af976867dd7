// The disconnect and pause dialogs.
#include "ui/connections/DisconnectForms.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "core/Receiver.h"
#include "resources/ConnectionStrings.h"
#include "ui/connections/ConnectionCommon.h"

namespace
{

// Only the pause dialog's list has this third column; the disconnect list ends at column 1.
constexpr int kStatusColumn = 2;
// Room beside a status text in its column (the cell's margins).
constexpr int kStatusTextMargin = 16;

// The list with its heading above and the buttons below, left to right.
QTreeWidget* BuildListDialog(QDialog* dialog, std::initializer_list<std::string_view> columns,
                             std::initializer_list<QPushButton*> buttons)
{
    // The buttons already exist, with the dialog as parent; here they are only placed, in the
    // order given.
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(ToQString(res::kActiveConnections), dialog));
    // Several rows may be selected, because disconnecting and pausing both go through the whole
    // selection.
    QTreeWidget* list = connection::MakeReceiverList(dialog, columns, true);
    list->setMinimumSize(list->fontMetrics().averageCharWidth() * 60, list->fontMetrics().height() * 12);
    layout->addWidget(list, 1);
    auto* row = new QHBoxLayout();
    for (QPushButton* button : buttons)
    {
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addLayout(row);
    return list;
}

// A double click on the list runs the action while rows are selected.
void OnDoubleClick(QTreeWidget* list, QDialog* dialog, const std::function<void()>& action)
{
    // The dialog is the connection's context, so the action, which calls into it, cannot run once
    // it is gone. The test covers a double click that leaves no row selected.
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, dialog,
                     [list, action]
                     {
                         if (!list->selectedItems().isEmpty())
                         {
                             action();
                         }
                     });
}

// The pause dialog's status column: the receiver's state text, whole in the tool tip (a lost
// device's text is longer than the column).
void ShowState(QTreeWidgetItem* row, CVXReceiver& receiver)
{
    const QString text = ToQString(receiver.GetStateText());
    row->setText(kStatusColumn, text);
    row->setToolTip(kStatusColumn, text);
}

QPushButton* MakeButton(std::string_view text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(ToQString(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// ---------------------------------------------------------------- disconnect

CDisconnectForm::CDisconnectForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Disconnect"));
    setWindowTitle(ToQString(res::kDisconnectTitle));
    // The buttons are made before the list because BuildListDialog puts them into its button row.
    replayOnline_ = MakeButton(res::kReplayOnlineButton, "ReplayOnline", this);
    disconnect_ = MakeButton(res::kDisconnectButton, "DisconnectButton", this);
    cancel_ = MakeButton(res::kCancelButton, "Cancel", this);
    // Enter then closes the dialog instead of disconnecting a receiver.
    cancel_->setDefault(true);
    list_ = BuildListDialog(this, {res::kColumnName, res::kColumnDeviceName}, {replayOnline_, disconnect_, cancel_});
    // "Cancel" ends the dialog as accepted, so that the receiver dialogs are refreshed after it.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::accept);
    connect(disconnect_, &QPushButton::clicked, this, &CDisconnectForm::OnDisconnect);
    connect(replayOnline_, &QPushButton::clicked, this, &CDisconnectForm::OnReplayOnline);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CDisconnectForm::OnListClick);
    OnDoubleClick(list_, this, [this] { OnDisconnect(); });
    connection::FillConnectionList(list_);
    // Comes after the fill, so both buttons start disabled whatever the fill did to the selection;
    // OnListClick enables them once a row is chosen.
    disconnect_->setEnabled(false);
    replayOnline_->setEnabled(false);
}

void CDisconnectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The widths come from the list's inner width, so they are shared out at each show. With equal
    // weights an inner width of 416 leaves 400, 200 for each column.
    connection::ShareColumns(list_, {1, 1});
}

// An empty selection leaves the buttons as they are. With several rows selected, the current row
// alone decides about the replay button.
void CDisconnectForm::OnListClick()
{
    if (list_->selectedItems().isEmpty() || list_->currentItem() == nullptr)
    {
        return;
    }
    disconnect_->setEnabled(true);
    CVXReceiver* receiver = connection::RowReceiver(list_->currentItem());
    // A paused receiver is excluded because OnReplayOnline switches only between online and
    // replay.
    replayOnline_->setEnabled(receiver != nullptr && receiver->GetState() != kStatePaused);
}

// Destroys the receiver of each selected row and closes the dialog if at least one was destroyed.
// A row whose receiver is no longer registered is passed over and stays in the list.
void CDisconnectForm::OnDisconnect()
{
    int destroyed = 0;
    // selectedItems() returns a list of its own, so deleting rows inside the loop does not disturb
    // the iteration.
    for (QTreeWidgetItem* row : list_->selectedItems())
    {
        if (CVXReceiver* receiver = connection::RowReceiver(row))
        {
            receiver->Destroy();
            delete row;
            ++destroyed;
        }
    }
    if (destroyed > 0)
    {
        accept();
    }
}

// Switches the current row's receiver from online to replay or back. Any other state, or a
// SetState that returns false, leaves the dialog open and the receiver without a reported switch.
void CDisconnectForm::OnReplayOnline()
{
    if (list_->selectedItems().isEmpty())
    {
        return;
    }
    CVXReceiver* receiver = connection::RowReceiver(list_->currentItem());
    if (receiver == nullptr)
    {
        return;
    }
    bool switched = false;
    if (receiver->GetState() == kStateOnline)
    {
        switched = receiver->SetState(kStateReplay);
    }
    else if (receiver->GetState() == kStateReplay)
    {
        switched = receiver->SetState(kStateOnline);
    }
    if (switched)
    {
        accept();
    }
}

// ---------------------------------------------------------------- pause

CPauseForm::CPauseForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Pause"));
    setWindowTitle(ToQString(res::kPauseTitle));
    pause_ = MakeButton(res::kPauseButton, "PauseButton", this);
    close_ = MakeButton(res::kCloseButton, "Close", this);
    close_->setDefault(true);
    list_ = BuildListDialog(this, {res::kColumnName, res::kColumnDeviceName, res::kColumnStatus}, {pause_, close_});
    // accept() is overridden to hide the dialog, so this button does not end it.
    connect(close_, &QPushButton::clicked, this, &CPauseForm::accept);
    connect(pause_, &QPushButton::clicked, this, &CPauseForm::OnPause);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CPauseForm::OnListClick);
    OnDoubleClick(list_, this, [this] { OnPause(); });
    // The dialog is not visible yet, so the fit at the end of the refresh does not resize it;
    // showEvent does that later.
    RefreshList();
}

void CPauseForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event stops Qt from closing the dialog, which is only hidden and can be shown
    // again.
    event->ignore();
    hide();
}

void CPauseForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Has to come before the fit, which measures the status text against the width given here. An
    // inner width of 416 gives columns of 100, 200 and 100.
    connection::ShareColumns(list_, {1, 2, 1});
    FitStatusColumn();
}

// Refills the list and restores the selection by row number, not by receiver. Signals are blocked
// meanwhile, so OnListClick does not run and the button is updated directly.
void CPauseForm::RefreshList()
{
    const QSignalBlocker block(list_);
    // The row number has to be read before the refill deletes the items. With two or more rows
    // selected nothing is kept, and -1 later disables the button.
    int keep = list_->selectedItems().size() < 2 && list_->currentItem() != nullptr
                   ? list_->indexOfTopLevelItem(list_->currentItem())
                   : -1;
    connection::FillConnectionList(list_);
    const int last = list_->topLevelItemCount() - 1;
    // If row 3 was kept and two receivers remain, last is 1 and so is keep. An empty list gives
    // last = -1, which then also means "no row".
    if (keep > last)
    {
        keep = last;
    }
    for (int i = 0; i <= last; ++i)
    {
        QTreeWidgetItem* row = list_->topLevelItem(i);
        if (CVXReceiver* receiver = connection::RowReceiver(row))
        {
            ShowState(row, *receiver);
        }
    }
    UpdatePauseButton(keep);
    FitStatusColumn();
    list_->clearSelection();
    if (keep != -1)
    {
        list_->setCurrentItem(list_->topLevelItem(keep));
    }
}

// Finds the widest status text and widens the dialog by what its column lacks. The dialog is not
// made narrower again when the texts get shorter.
void CPauseForm::FitStatusColumn()
{
    // The status column is the last: it takes whatever the dialog grows by.
    int wanted = 0;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
    {
        wanted = std::max(
            wanted, list_->fontMetrics().horizontalAdvance(list_->topLevelItem(i)->text(kStatusColumn)));
    }
    wanted += kStatusTextMargin;
    const int shown = list_->header()->sectionSize(kStatusColumn);
    // While hidden, the dialog is left alone and showEvent fits it later. A text of 180 pixels
    // wants 196; in a column of 120 the dialog grows by 76.
    if (!isVisible() || wanted <= shown)
    {
        return;
    }
    const QScreen* screen = this->screen();
    // The room is for the inner width, so the window frame is taken off first: 1920 available
    // pixels and a frame 16 wider than the content leave 1904. Without a screen the limit equals
    // the wanted width and has no effect.
    const int room = screen != nullptr
                         ? screen->availableGeometry().width() - (frameGeometry().width() - width())
                         : width() + wanted - shown;
    resize(std::min(width() + wanted - shown, room), height());
}

// The label names what a click will do: "resume" for a paused receiver, "pause" for any other
// state. Row -1 disables the button, and a row without a receiver keeps the old label.
void CPauseForm::UpdatePauseButton(int row)
{
    if (row == -1)
    {
        pause_->setEnabled(false);
        return;
    }
    pause_->setEnabled(true);
    if (CVXReceiver* receiver = connection::RowReceiver(list_->topLevelItem(row)))
    {
        pause_->setText(ToQString(receiver->GetState() == kStatePaused ? res::kResumeButton : res::kPauseButton));
    }
}

void CPauseForm::OnListClick()
{
    // An emptied selection leaves the button as it was.
    if (!list_->selectedItems().isEmpty() && list_->currentItem() != nullptr)
    {
        UpdatePauseButton(list_->indexOfTopLevelItem(list_->currentItem()));
    }
}

void CPauseForm::OnPause()
{
    // The last selected row decides the button's new label; -1, when none is selected, disables
    // it.
    int last = -1;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* row = list_->topLevelItem(i);
        if (!row->isSelected())
        {
            continue;
        }
        last = i;
        if (CVXReceiver* receiver = connection::RowReceiver(row))
        {
            // Each row switches on its own, so a paused and an online receiver selected together
            // change places. A receiver in replay is paused, and the next click puts it online,
            // not back into replay.
            const int state = receiver->GetState() == kStatePaused ? kStateOnline : kStatePaused;
            receiver->SetState(state);
            // The text is read back from the receiver, so the row shows the state it is really in,
            // whatever SetState did.
            ShowState(row, *receiver);
        }
    }
    UpdatePauseButton(last);
    FitStatusColumn();
    // The focus goes from the button back to the list, so the keyboard can move the selection
    // again.
    list_->setFocus();
}
