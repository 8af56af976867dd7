// The marker list dialog and the time and byte-offset entries of the replay timeline.
#include "ui/replay/TimelineDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>

#include <algorithm>

#include "platform/Numbers.h"
#include "recording/LogMarkerList.h"
#include "resources/ReplayStrings.h"
#include "ui/kit/QtText.h"
#include "ui/replay/MarkerListAdapter.h"

namespace
{

constexpr std::uint32_t kSecondsPerDay = 86400;

QRect AnchorOnScreen(QWidget* anchor)
{
    // Without an anchor the rectangle is invalid, and ShowAboveAnchor then leaves the placing to
    // Qt. The position is taken once, when the dialog is constructed.
    return anchor != nullptr ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect();
}

// OK and Cancel stacked at the right, as the entries and the marker list have them.
QDialogButtonBox* Buttons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, dialog);
    // accept is virtual, so this connection reaches the override of each dialog, which takes the
    // entry or removes the markers before closing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The first show of an entry: its title, its size, and its place above the anchor.
void ShowAboveAnchor(QDialog& dialog, const QRect& anchor, const QString& title)
{
    dialog.setWindowTitle(title);
    // The size must be settled before the move, because PlaceAbove works from the dialog's height
    // and width.
    dialog.adjustSize();
    if (anchor.isValid())
    {
        dialog.move(PlaceAbove(anchor, dialog.size()).topLeft());
    }
}

} // namespace

// An anchor at left 100, top 600 and 400 wide with a dialog of 200 x 120 gives left 200 and top
// 480, so the dialog's last row is 599, just above the anchor. A dialog wider than the anchor
// sticks out equally on both sides.
QRect PlaceAbove(const QRect& anchorOnScreen, const QSize& dialog)
{
    const int left = anchorOnScreen.left() + (anchorOnScreen.width() - dialog.width()) / 2;
    return QRect(left, anchorOnScreen.top() - dialog.height(), dialog.width(), dialog.height());
}

// ---------------------------------------------------------------- time entry

CManualTime::CManualTime(QWidget* anchor)
    : QDialog(anchor), anchor_(AnchorOnScreen(anchor)), days_(new QSpinBox(this)), time_(new QTimeEdit(this))
{
    days_->setRange(0, kMaxDays);
    days_->setAlignment(Qt::AlignRight);
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time_->setAlignment(Qt::AlignRight);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(ToQString(res::kEntryDays), this), 0, 0);
    grid->addWidget(new QLabel(ToQString(res::kEntryTimeOfDay), this), 0, 1);
    grid->addWidget(days_, 1, 0);
    grid->addWidget(time_, 1, 1);
    // The empty third row takes the spare height and keeps the labels and fields together at the
    // top.
    grid->setRowStretch(2, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Buttons(this));
}

// The setters only store their values; the fields are filled here, on the first show. The setters
// may therefore be called in any order, but before the dialog is shown. Later shows keep what the
// user entered and where the dialog was moved.
void CManualTime::showEvent(QShowEvent* event)
{
    if (!placed_)
    {
        placed_ = true;
        // For 93784 seconds the remainder is 7384, shown as 02:03:04, and the days field gets 1.
        const std::uint32_t within = value_ % kSecondsPerDay;
        time_->setTime(QTime(static_cast<int>(within / 3600), static_cast<int>(within / 60 % 60),
                             static_cast<int>(within % 60)));
        // Limited to kMaxDays while still unsigned, before the cast to the spin box's int.
        days_->setValue(static_cast<int>(std::min<std::uint32_t>(value_ / kSecondsPerDay, kMaxDays)));
        // Below one day only the time of day can be entered.
        days_->setEnabled(maximum_ / kSecondsPerDay > 0);
        ShowAboveAnchor(*this, anchor_, title_);
    }
    QDialog::showEvent(event);
}

// The reverse of showEvent: 1 day and 02:03:04 become 86400 + 7384 = 93784. The maximum is not
// applied here, so AskTime passes the result through EnteredTime together with the range. After
// Cancel the result is still 0.
void CManualTime::accept()
{
    const QTime t = time_->time();
    result_ = static_cast<std::uint64_t>(days_->value()) * kSecondsPerDay +
              static_cast<std::uint64_t>(t.hour() * 3600 + t.minute() * 60 + t.second());
    QDialog::accept();
}

// ---------------------------------------------------------------- byte-offset entry

CManualByte::CManualByte(QWidget* anchor)
    : QDialog(anchor), anchor_(AnchorOnScreen(anchor)), offset_(new QLineEdit(this))
{
    offset_->setMaxLength(kMaxDigits);
    // The 12 in the pattern has to match kMaxDigits. The line edit does not take ownership of a
    // validator, so it is passed as the parent to have it deleted along.
    offset_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,12}")), offset_));
    offset_->setMinimumWidth(offset_->fontMetrics().horizontalAdvance(QString(kMaxDigits + 2, QLatin1Char('0'))));
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(ToQString(res::kEntryByteOffset), this));
    column->addWidget(offset_);
    column->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(column);
    layout->addWidget(Buttons(this));
}

void CManualByte::showEvent(QShowEvent* event)
{
    if (!placed_)
    {
        placed_ = true;
        // Until OK is pressed, GetValue answers with the offered value, limited to the maximum.
        entered_ = value_;
        offset_->setText(QString::number(entered_));
        ShowAboveAnchor(*this, anchor_, title_);
    }
    QDialog::showEvent(event);
}

void CManualByte::accept()
{
    const std::int64_t typed = platform::ParseInt64Prefix(offset_->text().toStdString());
    // Zero and negative results become 0 before the cast, which would turn a negative number into
    // a huge offset.
    entered_ = typed > 0 ? static_cast<std::uint64_t>(typed) : 0;
    QDialog::accept();
}

// The limit is applied on reading, not while typing: 5000 entered with a maximum of 4096 gives
// 4096. The maximum starts at 0, so without SetMaximum the result is 0.
std::uint64_t CManualByte::GetValue() const
{
    return std::min(entered_, maximum_);
}

// ---------------------------------------------------------------- marker list

CTimelineMarkerDialog::CTimelineMarkerDialog(CLogMarkerListBase* markers, replayui::OffsetToTimeFn offsetToTime,
                                             QWidget* parent)
    : QDialog(parent), markers_(markers), offsetToTime_(std::move(offsetToTime)), list_(new QTreeWidget(this))
{
    setWindowTitle(ToQString(res::kMarkerDialogTitle));
    list_->setColumnCount(2);
    list_->setHeaderLabels({ToQString(res::kMarkerColumnIndex), ToQString(res::kMarkerColumnTime)});
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list_->setRootIsDecorated(false);
    // Several rows can be selected at once, and accept removes the markers of all of them
    // together.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    const int em = fontMetrics().averageCharWidth();
    list_->setMinimumSize(em * 45, fontMetrics().height() * 14);
    list_->header()->resizeSection(0, em * 9);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(Buttons(this));
    Fill();
}

void CTimelineMarkerDialog::Fill()
{
    if (markers_ == nullptr)
    {
        return;
    }
    // Entry 0 is the reference point the others are measured from; it is not listed.
    std::optional<platform::FileTime> base;
    int k = 0;
    // Iterates by reference because SetRowMarker gets the address of the list's own entry; the
    // address of a loop copy would be dead after each pass.
    for (const std::uint64_t& entry : markers_->GetList())
    {
        const std::optional<platform::FileTime> time = replayui::MarkerTime(entry, offsetToTime_);
        if (k == 0)
        {
            // If the reference point has no time, base stays empty and the time column is blank in
            // every row.
            base = time;
        }
        else
        {
            // Constructing the item with list_ as parent appends it and hands its ownership to the
            // list widget.
            auto* row = new QTreeWidgetItem(list_);
            row->setText(0, QString::number(k));
            if (time && base)
            {
                // Both times are cut to whole seconds before subtracting: 10.9 s and 12.1 s give
                // 12 - 10 = 2. The signed casts let a marker before the reference point give a
                // negative distance instead of wrapping round.
                const auto seconds = static_cast<std::int64_t>(time->ticks / platform::kTicksPerSecond) -
                                     static_cast<std::int64_t>(base->ticks / platform::kTicksPerSecond);
                row->setText(1, QString::fromStdString(replayui::MarkerSpanText(seconds)));
            }
            row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            SetRowMarker(row, &entry);
        }
        ++k;
    }
}

// The removal reads the selection, so it runs while the rows are still there. Cancel goes through
// reject and leaves the marker list alone.
void CTimelineMarkerDialog::accept()
{
    RemoveSelectedMarkers(markers_, list_);
    QDialog::accept();
}
