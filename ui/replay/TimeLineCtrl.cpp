// The replay timeline: painting of the position bar and the markers, clicks and the right-click menu.
#include "ui/replay/TimeLineCtrl.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "resources/ReplayStrings.h"
#include "ui/kit/QtText.h"
#include "ui/replay/TimelineDialogs.h"

namespace
{

// A Box (right and bottom just outside) as the QRect of the same pixels.
QRect ToRect(const replayui::Box& box)
{
    // QRect built from two corners counts both as inside, so a box from 0 to 10 ends at pixel 9
    // and is 10 wide. A box with left equal to right gives width 0 and paints nothing.
    return QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1));
}

} // namespace

// Until SetRange is called, start, end and position are one and the same instant.
CTimeLineCtrl::CTimeLineCtrl(QWidget* parent)
    : QWidget(parent), barColour_(palette().color(QPalette::Highlight)), markerColour_(Qt::black),
      start_(platform::FileTime::Now()), end_(start_), position_(start_)
{
    // This attribute tells Qt not to erase the background first, so paintEvent has to cover every
    // pixel itself; its opening fillRect does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CTimeLineCtrl::sizeHint() const
{
    // Room for a line of text in the bar and a marker number above it.
    return {fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 2 + 14};
}

QSize CTimeLineCtrl::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 20, fontMetrics().height() * 2 + 14};
}

// The position is clamped again after both ends are stored, so it follows the new range: a
// position of 50 becomes 60 when the range changes to 60..100. This call repaints in any case.
void CTimeLineCtrl::SetRange(platform::FileTime start, platform::FileTime end)
{
    start_ = start;
    end_ = end;
    SetPosition(position_, true);
}

// Either pointer may be null when the caller wants only the other end.
void CTimeLineCtrl::GetRange(platform::FileTime* start, platform::FileTime* end) const
{
    if (start != nullptr)
    {
        *start = start_;
    }
    if (end != nullptr)
    {
        *end = end_;
    }
}

// The start is checked last and so wins if the range is reversed: with start 10 and end 5, a time
// of 7 first becomes 5 and then 10.
void CTimeLineCtrl::SetPosition(platform::FileTime t, bool redraw)
{
    if (t > end_)
    {
        t = end_;
    }
    if (t < start_)
    {
        t = start_;
    }
    position_ = t;
    // Passing false lets a caller make several changes and pay for one immediate repaint at the
    // end.
    if (redraw)
    {
        Redraw();
    }
}

void CTimeLineCtrl::AddMarker(std::optional<platform::FileTime> t, bool redraw)
{
    // The label stays empty until DrawMarkers places it, so a new marker cannot be hit by a click
    // before it has been painted.
    markers_.push_back(Marker{t, QRect()});
    if (redraw)
    {
        Redraw();
    }
}

// Unlike AddMarker this does not repaint, so the old triangles and numbers stay on screen until
// the next paint.
void CTimeLineCtrl::ClearMarkers()
{
    markers_.clear();
}

void CTimeLineCtrl::Redraw()
{
    // Drawn at once, so the bar follows every step of a replay.
    repaint();
}

void CTimeLineCtrl::paintEvent(QPaintEvent*)
{
    // Qt paints into a back buffer and shows it in one go, so the strip never flickers.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(QPen(Qt::black, 1));
    // The layout is worked out from the current size on each paint and kept nowhere;
    // mousePressEvent calls the same function, which keeps hit testing in step with the drawing.
    const replayui::TimelineLayout layout = replayui::LayoutTimeline(width(), height());
    DrawPositionBar(painter, layout.bar);
    DrawMarkers(painter, layout.markers);
}

void CTimeLineCtrl::DrawPositionBar(QPainter& painter, const replayui::Box& bar)
{
    // Cleared before the early returns, so GetBarText never reports text from an earlier paint.
    barText_.clear();
    if (bar.Width() < 2 || bar.Height() < 2)
    {
        return;
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(ToRect(bar));
    const std::optional<float> f = replayui::TimeToFraction(start_, end_, position_);
    // Without a fraction only the frame is drawn, and the inside keeps the button colour from
    // paintEvent.
    if (!f)
    {
        return;
    }
    const replayui::Box inner = bar.Shrunk(1);
    const int x = replayui::FractionToX(bar, *f);
    const QColor window = palette().color(QPalette::Base);
    // The two parts share x as their border: with an inside of 1..99 and x at 50, pixels 1 to 49
    // are filled and 50 to 98 are empty, with no gap or overlap.
    const QRect filled = ToRect({inner.left, inner.top, x, inner.bottom});
    const QRect empty = ToRect({x, inner.top, inner.right, inner.bottom});
    painter.fillRect(filled, barColour_);
    painter.fillRect(empty, window);
    barText_ = QString::fromStdString(replayui::TimelineBarText(start_, end_, position_));
    // The text reads over both parts: bar colour on the empty part, window colour on the filled one.
    painter.save();
    // Both passes centre the text in the whole bar and differ only in clip and pen, so a letter
    // cut by the border continues exactly in the other colour.
    painter.setClipRect(empty);
    painter.setPen(barColour_);
    painter.drawText(ToRect(bar), Qt::AlignCenter | Qt::TextSingleLine, barText_);
    painter.setClipRect(filled);
    painter.setPen(window);
    painter.drawText(ToRect(bar), Qt::AlignCenter | Qt::TextSingleLine, barText_);
    // This also drops the clip; DrawMarkers uses the same painter next and would otherwise be
    // confined to the filled part.
    painter.restore();
}

void CTimeLineCtrl::DrawMarkers(QPainter& painter, const replayui::Box& strip)
{
    // All labels are reset before anything can return, so a marker that is not drawn this time
    // leaves no old area that still reacts to clicks.
    for (Marker& marker : markers_)
    {
        marker.label = QRect();
    }
    if (!replayui::MarkerStripUsable(strip))
    {
        return;
    }
    const replayui::Box inner = strip.Shrunk(1);
    const QFontMetrics metrics = painter.fontMetrics();
    painter.save();
    int n = 0;
    for (Marker& marker : markers_)
    {
        ++n;  // numbers are list positions, also for markers outside the range or without a time
        const std::optional<float> f =
            marker.time ? replayui::TimeToFraction(start_, end_, *marker.time) : std::nullopt;
        if (!f)
        {
            continue;
        }
        // With the inside starting at 1, a width of 200 and a fraction of 0.25, x is 1 + 50 = 51.
        // The cast drops any part of a pixel.
        const int x = inner.left + static_cast<int>(static_cast<float>(inner.Width()) * *f);
        QPainterPath triangle;
        triangle.moveTo(x - 2, inner.bottom - 4);
        triangle.lineTo(x + 2, inner.bottom - 4);
        triangle.lineTo(x, inner.bottom);
        triangle.closeSubpath();
        painter.fillPath(triangle, markerColour_);
        const QString label = QString::number(n);
        const int w = metrics.horizontalAdvance(label);
        // The right edge is the left edge plus w, not x + w / 2, so an odd width keeps its last
        // pixel: x 51 and w 7 give 48 to 55.
        marker.label = ToRect({x - w / 2, inner.top, x - w / 2 + w, inner.bottom});
        painter.setPen(Qt::black);
        // The box is just as wide as the text's advance, so TextDontClip keeps strokes that reach
        // past it.
        painter.drawText(marker.label, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, label);
    }
    painter.restore();
}

void CTimeLineCtrl::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // Handled before the owner check, so the menu opens without an owner too; RunMenuCommand then
    // does nothing.
    if (event->button() == Qt::RightButton)
    {
        RunMenuCommand(TrackMenu(event->globalPosition().toPoint()));
        return;
    }
    if (event->button() != Qt::LeftButton || owner_ == nullptr)
    {
        return;
    }
    // The bar where the next paint puts it, so a click before the first paint lands too.
    const replayui::Box bar = replayui::LayoutTimeline(width(), height()).bar;
    // A click on the bar is only reported. The drawn position moves when someone calls
    // SetPosition.
    if (bar.Contains(at.x(), at.y()))
    {
        if (const std::optional<platform::FileTime> t =
                replayui::FractionToTime(start_, end_, replayui::XToFraction(bar, at.x())))
        {
            owner_->OnTimelineClicked(*t);
        }
        return;
    }
    for (const Marker& marker : markers_)
    {
        // The clickable area is the number's box over the full inner height of the strip. Where
        // boxes overlap, the marker earlier in the list takes the click.
        if (marker.time && marker.label.contains(at))
        {
            owner_->OnTimelineClicked(*marker.time);
            // Leave the loop right after the callback: an owner that adds or clears markers in it
            // would invalidate the iteration.
            return;
        }
    }
}

// Both submenus use the same two captions, so the command travels as the action's data. exec
// blocks until a choice is made and gives null when the menu is dismissed.
int CTimeLineCtrl::TrackMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    QMenu* position = menu.addMenu(ToQString(res::kTimelinePosition));
    position->addAction(ToQString(res::kTimelineByte))->setData(kMenuPositionByte);
    position->addAction(ToQString(res::kTimelineTime))->setData(kMenuPositionTime);
    QMenu* marker = menu.addMenu(ToQString(res::kTimelineMarker));
    marker->addAction(ToQString(res::kTimelineByte))->setData(kMenuMarkerByte);
    marker->addAction(ToQString(res::kTimelineTime))->setData(kMenuMarkerTime);
    const QAction* chosen = menu.exec(globalPos);
    return chosen != nullptr ? chosen->data().toInt() : kMenuNone;
}

void CTimeLineCtrl::RunMenuCommand(int command)
{
    if (owner_ == nullptr)
    {
        return;
    }
    // A command is split into how to ask and what to do with the answer: kMenuMarkerTime sets
    // byTime and marker, so AskTime runs and OnTimeMarkerAdded gets the result. kMenuNone or an
    // unknown number sets neither byTime nor byByte and ends without a dialog.
    const bool byTime = command == kMenuPositionTime || command == kMenuMarkerTime;
    const bool byByte = command == kMenuPositionByte || command == kMenuMarkerByte;
    const bool marker = command == kMenuMarkerTime || command == kMenuMarkerByte;
    const QString title = ToQString(marker ? res::kTimelineEnterMarker : res::kTimelineEnterPosition);
    if (byTime)
    {
        platform::FileTime t;
        if (AskTime(&t, title))
        {
            if (marker)
            {
                owner_->OnTimeMarkerAdded(t);
            }
            else
            {
                owner_->OnTimelineClicked(t);
            }
        }
    }
    else if (byByte)
    {
        std::uint64_t value = 0;
        if (AskOffset(&value, title))
        {
            owner_->OnByteOffset(marker ? ITimelineOwner::kMarkerAtOffset : ITimelineOwner::kSeekToOffset, &value);
        }
    }
}

bool CTimeLineCtrl::AskTime(platform::FileTime* t, const QString& title)
{
    CManualTime dialog(this);
    // Maximum, value and title must be set before exec, because the dialog reads them when it is
    // first shown. A position 90 seconds after the start is offered as 00:01:30.
    dialog.SetMaximum(replayui::WholeSecondsBetween(start_, end_));
    dialog.SetValue(replayui::WholeSecondsBetween(start_, position_));
    dialog.SetTitle(title);
    if (dialog.exec() != QDialog::Accepted)
    {
        return false;
    }
    *t = replayui::EnteredTime(start_, end_, dialog.GetResult());
    return true;
}

// *value is both input and output: the owner first puts the current offset there, so it may have
// changed even when this returns false. The caller must initialise it, since without an owner it
// is read as it came.
bool CTimeLineCtrl::AskOffset(std::uint64_t* value, const QString& title)
{
    CManualByte dialog(this);
    dialog.SetTitle(title);
    // Without an owner the length stays 0, which limits the result to 0.
    std::uint64_t length = 0;
    if (owner_ != nullptr)
    {
        owner_->OnByteOffset(ITimelineOwner::kCurrentOffset, value);
        owner_->OnByteOffset(ITimelineOwner::kLogLength, &length);
    }
    dialog.SetValue(*value);
    dialog.SetMaximum(length);
    if (dialog.exec() != QDialog::Accepted)
    {
        return false;
    }
    *value = dialog.GetValue();
    return true;
}
