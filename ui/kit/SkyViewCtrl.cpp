// The sky plot: satellite slots, geometry and drawing with QPainter, tool tips and the owner's calls.
#include "ui/kit/SkyViewCtrl.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "messages/FieldId.h"
#include "platform/Numbers.h"
#include "resources/Strings.h"
#include "ui/kit/PlotText.h"
#include "ui/kit/QtText.h"

namespace
{

// Draws satellites on a round plot with north up, the zenith at the centre and the horizon at the
// rim, and answers tool tips and right clicks on it. Update and UpdateUsage merge records into
// slots_, where satellite number n sits at index n - 1. Painting turns the slots into markers_,
// the rectangles where satellites were last drawn, and HitTest, GetMarker and ToolTipAt read
// those. New data therefore reaches these three only after a paint. Within a paint the satellites
// come before the grid numbers, which give way to them.
const QColor kOutline(0, 0, 0);
const QColor kMaskColour(255, 0, 0);
const QColor kUsedColour(0, 255, 0);
const QColor kNotUsedColour(255, 255, 0);
const QColor kHorizonFill(240, 240, 240);

// An ellipse in the bounding box (left, top) to (right, bottom), right and bottom excluded.
void Ellipse(QPainter& painter, int left, int top, int right, int bottom)
{
    painter.drawEllipse(QRect(left, top, right - left, bottom - top));
}

// Mouse buttons and modifier keys as the owner's flags word: 1 left, 2 right, 4 shift, 8 control,
// 16 middle.
unsigned MouseFlags(const QMouseEvent& event)
{
    // buttons() holds every button that is down, including the one just pressed: a right click
    // with shift gives 2 + 4 = 6.
    unsigned flags = 0;
    if (event.buttons() & Qt::LeftButton)
    {
        flags |= 1U;
    }
    if (event.buttons() & Qt::RightButton)
    {
        flags |= 2U;
    }
    if (event.modifiers() & Qt::ShiftModifier)
    {
        flags |= 4U;
    }
    if (event.modifiers() & Qt::ControlModifier)
    {
        flags |= 8U;
    }
    if (event.buttons() & Qt::MiddleButton)
    {
        flags |= 16U;
    }
    return flags;
}

// The point on the circle of the radius at the bearing (degrees clockwise from north, the plot's
// coordinates with the centre at 0,0) and its distance from the centre after rounding; 0 for the centre.
double BearingPoint(int azimuth, double radius, int* px, int* py)
{
    // Screen y grows downwards, hence the minus on the cosine: with a radius of 100, bearing 0
    // gives (0, -100) and bearing 90 gives (100, 0).
    const double rad = azimuth * std::numbers::pi / 180.0;
    *px = static_cast<int>(std::sin(rad) * radius);
    *py = static_cast<int>(-std::cos(rad) * radius);
    // Taken from the whole-pixel point, so that dividing the point by it gives a unit vector along
    // the line actually drawn. Callers must check for 0 before dividing.
    return std::hypot(static_cast<double>(*px), static_cast<double>(*py));
}

} // namespace

CSkyViewCtrl::CSkyViewCtrl(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    Reset();
}

CSkyViewCtrl::~CSkyViewCtrl() = default;

void CSkyViewCtrl::Reset()
{
    for (int i = 0; i < kSlots; ++i)
    {
        slots_[static_cast<std::size_t>(i)].ClearAll();
        // The markers go with the slots; otherwise hit tests would still find satellites that were
        // just cleared, until and even after the next paint.
        markers_[static_cast<std::size_t>(i)] = Marker{};
    }
}

bool CSkyViewCtrl::HitTest(const std::uint16_t* prn, const SkyPoint* point)
{
    if (prn == nullptr || point == nullptr || *prn < 1 || *prn > kSlots)
    {
        return false;
    }
    // Satellite numbers start at 1 and the array at 0.
    const Marker& marker = markers_[static_cast<std::size_t>(*prn - 1)];
    return marker.valid && marker.rect.contains(point->x, point->y);
}

void CSkyViewCtrl::Update(const CFieldRecordArray& satellites)
{
    for (const CFieldRecord& element : satellites)
    {
        // Reading a field creates it empty, so the caller's records are read through a copy.
        CFieldRecord record(element);
        const std::uint16_t usage = record.GetField(FieldId::SatUsage)->AsWord();
        const std::uint16_t prn = record.GetField(FieldId::SatPrn)->AsWord();
        // A skipped record leaves its slot as it was. Slots of satellites missing from the list
        // also keep their values; only Reset empties them.
        if (usage < 2 || prn < 1 || prn > kSlots)
        {
            continue;
        }
        CFieldRecord& slot = slots_[static_cast<std::size_t>(prn - 1)];
        // The usage is not copied here although it is tested above: the slot's usage, which picks
        // the marker's colour, comes from UpdateUsage alone.
        slot.GetField(FieldId::SatPrn)->SetWord(prn);
        slot.GetField(FieldId::SatSnrDbHz)->Assign(record.GetField(FieldId::SatSnrDbHz));
        slot.GetField(FieldId::SatAzimuthDeg)->SetDouble(record.GetField(FieldId::SatAzimuthDeg)->AsDouble());
        slot.GetField(FieldId::SatElevationDeg)
            ->SetDouble(record.GetField(FieldId::SatElevationDeg)->AsDouble());
    }
}

void CSkyViewCtrl::UpdateUsage(const CFieldRecordArray& satellites)
{
    for (const CFieldRecord& element : satellites)
    {
        // Copied for the same reason as in Update: GetField may add the field to the record it is
        // called on.
        CFieldRecord record(element);
        const std::uint16_t prn = record.GetField(FieldId::SatPrn)->AsWord();
        if (prn >= 1 && prn <= kSlots)
        {
            // The satellite number is not written here, so a usage alone does not put a satellite
            // on the plot; DrawSatellites needs the number and position from Update.
            slots_[static_cast<std::size_t>(prn - 1)]
                .GetField(FieldId::SatUsage)
                ->Assign(record.GetField(FieldId::SatUsage));
        }
    }
}

std::optional<QRect> CSkyViewCtrl::GetMarker(int prn) const
{
    if (prn < 1 || prn > kSlots || !markers_[static_cast<std::size_t>(prn - 1)].valid)
    {
        return std::nullopt;
    }
    return markers_[static_cast<std::size_t>(prn - 1)].rect;
}

int CSkyViewCtrl::ElevationMask() const
{
    // Without an owner the mask is 0, which puts the mask circle on the horizon.
    return owner_ != nullptr ? owner_->GetElevationMask() : 0;
}

QFont CSkyViewCtrl::LabelFont() const
{
    // The labels sit inside the markers: two thirds of the size in points keeps "32" inside a marker
    // on both normal and large-font displays.
    QFont label = font();
    // A size_ of 12 gives labels of 8 points. DrawSatellites may go lower on a small plot.
    label.setPointSizeF(size_ * 2.0 / 3.0);
    return label;
}

void CSkyViewCtrl::paintEvent(QPaintEvent*)
{
    if (!dpiMeasured_)
    {
        // Set once, so the correction below is applied a single time; repeated on each paint it
        // would shrink size_ by 2 every time.
        dpiMeasured_ = true;
        if (logicalDpiY() > 96)
        {
            largeFonts_ = true;
            size_ -= 2;
        }
    }
    QPainter painter(this);
    DrawAll(painter, width(), height());
}

void CSkyViewCtrl::DrawAll(QPainter& painter, int w, int h)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(0, 0, w, h), palette().color(QPalette::Button));
    painter.setPen(kOutline);
    painter.setFont(font());

    const int side = std::min(w, h);
    // One line of text plus 4 pixels; this is the height of the legend and the space kept for it.
    const int textH = painter.fontMetrics().height() + 4;
    // The legend only where it leaves the plot room: a small plot (a tiled window) gives its line to
    // the satellites.
    constexpr int kSidePerLegendLine = 8;
    // With a textH of 20 the shorter side must be at least 160 pixels for the legend to appear.
    const bool legend = legendOn_ && textH * kSidePerLegendLine <= side;
    QPoint origin;
    int radius = 0;
    if (legend)
    {
        // The radius gives up textH and the centre moves up by as much, so the top of the circle
        // stays where it is without a legend. For a 300 by 300 control with textH 20 and size_ 12,
        // the radius is 118 around y = 140, from 22 to 258; without a legend it is 138 around y =
        // 160, from 22 to 298.
        origin = QPoint(w / 2, h / 2 - textH + 10);
        radius = side / 2 - size_ - textH;
    }
    else
    {
        origin = QPoint(w / 2, h / 2 + 10);
        radius = side / 2 - size_;
    }
    QRect legendArea;
    if (legend)
    {
        const int off = largeFonts_ ? size_ : size_ / 2;
        const int top = h / 2 + radius + textH - off;
        // A QRect made from two points includes both, so the -1 terms make it exactly w wide and
        // textH high.
        legendArea = QRect(QPoint(0, top), QPoint(w - 1, top + textH - 1));
    }
    // From here drawing is relative to the plot's centre, while origin, legendArea and the
    // returned satellite rectangles stay in the control's coordinates.
    painter.translate(origin);
    DrawRings(painter, radius);
    DrawGrid(painter, radius);
    // Must run before DrawGridLabels, which leaves out the numbers that a satellite would cover.
    const std::vector<QRect> satellites = DrawSatellites(painter, radius, origin);
    DrawGridLabels(painter, radius, origin, QRect(0, 0, w, h), legendArea, satellites);
    // legendArea is in the control's coordinates, so the shift to the centre has to go first.
    painter.resetTransform();
    if (legend)
    {
        DrawLegend(painter, legendArea);
    }
    painter.restore();
}

void CSkyViewCtrl::DrawRings(QPainter& painter, int radius)
{
    const int mask = ElevationMask();
    painter.setPen(kOutline);
    painter.setBrush(kHorizonFill);
    Ellipse(painter, -radius, -radius, radius, radius);
    // Only the horizon circle is filled; the rings and the mask circle must leave what is already
    // drawn visible.
    painter.setBrush(Qt::NoBrush);
    // Elevation runs evenly from the rim to the centre, so the rings at one and two thirds stand
    // for 60 and 30 degrees. A radius of 118 puts them at 39 and 78 pixels.
    const int third = radius / 3;
    Ellipse(painter, -2 * third, -2 * third, 2 * third, 2 * third);
    Ellipse(painter, -third, -third, third, third);
    // An owner can return -1 or less to have no mask circle. A mask of 45 with a radius of 100
    // draws it at 50.
    if (mask > -1)
    {
        const int m = static_cast<int>(radius * (1.0 - mask / 90.0));
        painter.setPen(kMaskColour);
        Ellipse(painter, -m, -m, m, m);
        painter.setPen(kOutline);
    }
}

void CSkyViewCtrl::DrawGrid(QPainter& painter, int radius)
{
    // Nine steps from centre to rim, 10 degrees of elevation each.
    const double step = radius / 9.0;
    // Whole-number division: a radius of 118 gives 3 pixels, and below 30 the ticks have no
    // length.
    const int tick = radius / 30;
    painter.setPen(kOutline);
    painter.drawLine(0, -radius, 0, radius);
    painter.drawLine(-radius, 0, radius, 0);
    for (int i = 1; i <= 8; ++i)
    {
        // The marks above and left of the centre are counted in from the rim, those below and
        // right of it out from the centre.
        const int k = static_cast<int>(i * step);
        painter.drawLine(-tick, k - radius, tick, k - radius);
        painter.drawLine(-tick, k, tick, k);
        painter.drawLine(k - radius, -tick, k - radius, tick);
        painter.drawLine(k, -tick, k, tick);
    }
    // Half a tick beyond the rim, so that the bearing ticks straddle the horizon: with a tick of
    // 3, tick / 2 is 1 and they start at radius + 1.
    const double outer = tick / 2 + radius;
    for (int az = 0; az < 360; az += 10)
    {
        int px = 0;
        int py = 0;
        const double length = BearingPoint(az, outer, &px, &py);
        // On a tiny plot the point can round to the centre, and the divisions below would be by
        // zero.
        if (length == 0.0)
        {
            continue;
        }
        // The unit vector from the tick's outer end towards the centre.
        const double dx = -px / length;
        const double dy = -py / length;
        painter.drawLine(px, py, static_cast<int>(px + tick * dx), static_cast<int>(py + tick * dy));
    }
}

void CSkyViewCtrl::DrawGridLabels(QPainter& painter, int radius, const QPoint& origin, const QRect& free,
                                  const QRect& legend, const std::vector<QRect>& satellites)
{
    // The numbers shrink with the plot (about a fifth of its radius high, from the control's font down
    // to a readable minimum), so that they do not grow over the satellites of a small plot.
    constexpr double kMinPoints = kMinPlotTextPoints;
    gridFont_ = font();
    // A font sized in pixels has no point size (-1), so the minimum stands in for it.
    const double basePoints = gridFont_.pointSizeF() > 0 ? gridFont_.pointSizeF() : kMinPoints;
    const int baseHeight = QFontMetrics(gridFont_).height();
    // With a radius of 60 and a 16 pixel high font, 12 / 16 = 0.75 turns 9 points into 6.75. The
    // factor stops at 1, so a large plot does not enlarge the font.
    const double scaled = basePoints * std::min(1.0, radius / 5.0 / std::max(1, baseHeight));
    // The lower bound is the smaller of the font's own size and the minimum, so a control font
    // already below the minimum is not made bigger.
    gridFont_.setPointSizeF(std::max(std::min(basePoints, kMinPoints), scaled));
    painter.save();
    painter.setFont(gridFont_);
    const QFontMetrics metrics(gridFont_);

    // Candidates in the order they are kept: north, east, south and west, the elevations, the other
    // bearings. Positions are the plot's, relative to its centre.
    struct Candidate
    {
        QString text;
        QRect rect;
    };
    std::vector<Candidate> candidates;
    const double step = radius / 9.0;
    const int tick = radius / 30;
    const bool wide = radius > 115;
    std::vector<Candidate> elevations;
    for (int i = 1; i <= 8; ++i)
    {
        // Wide plots number every other mark, 80, 60, 40 and 20; narrow ones only the two rings,
        // 60 and 30.
        if (!(wide ? (i % 2 == 1) : (i == 3 || i == 6)))
        {
            continue;
        }
        const QString text = ToQString(platform::FormatC("%d", {(9 - i) * 10}));
        const int k = static_cast<int>(i * step);
        const int width = metrics.horizontalAdvance(text);
        // Centred under its mark on the eastern half of the horizontal axis, starting at the lower
        // end of the tick.
        elevations.push_back({text, QRect(k - width / 2, tick, width + 1, metrics.height())});
    }
    // Bearings that are not multiples of 90; they are added last and so give way first when
    // numbers collide.
    std::vector<Candidate> minorBearings;
    const double outer = tick / 2 + radius;
    for (int az = 0; az < 360; az += 30)
    {
        int px = 0;
        int py = 0;
        const double length = BearingPoint(az, outer, &px, &py);
        if (length == 0.0)
        {
            continue;
        }
        // Just outside the horizon, in line with its tick.
        const QString text = ToQString(platform::FormatC("%d", {az}));
        const double hw = metrics.horizontalAdvance(text) / 2.0;
        const double hh = metrics.height() / 2.0;
        // The text's centre moves outwards by half its own size along the bearing: at 90 degrees
        // by half its width, at 0 by half its height, so its near edge meets the tick.
        const int cx = static_cast<int>(px + hw * px / length);
        const int cy = static_cast<int>(py + hh * py / length);
        const Candidate bearing{
            text, QRect(static_cast<int>(cx - hw), static_cast<int>(cy - hh), metrics.horizontalAdvance(text) + 1,
                        metrics.height())};
        (az % 90 == 0 ? candidates : minorBearings).push_back(bearing);
    }
    candidates.insert(candidates.end(), elevations.begin(), elevations.end());
    candidates.insert(candidates.end(), minorBearings.begin(), minorBearings.end());

    // What does not fit the control, would cover the legend, hide under a satellite or touch a number
    // already kept is left out.
    gridLabels_.clear();
    for (const Candidate& candidate : candidates)
    {
        // The tests need the control's coordinates, but the drawing below uses the unshifted
        // rectangle because the painter is already moved to the centre.
        const QRect placed = candidate.rect.translated(origin);
        // The margin counts only between numbers: 2 pixels sideways and 1 up and down.
        const QRect spaced = placed.adjusted(-2, -1, 2, 1);
        if (!free.contains(placed) || (legend.isValid() && legend.intersects(placed)) ||
            std::any_of(satellites.begin(), satellites.end(),
                        [&placed](const QRect& satellite) { return satellite.intersects(placed); }) ||
            std::any_of(gridLabels_.begin(), gridLabels_.end(),
                        [&spaced](const GridLabel& kept) { return spaced.intersects(kept.rect); }))
        {
            continue;
        }
        gridLabels_.push_back({candidate.text, placed});
        painter.drawText(candidate.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, candidate.text);
    }
    painter.restore();
}

std::vector<QRect> CSkyViewCtrl::DrawSatellites(QPainter& painter, int radius, const QPoint& origin)
{
    std::vector<QRect> drawn;
    const double mask = ElevationMask();
    painter.save();
    // A marker holds its number with a margin. On a small plot the markers shrink with it (to a
    // kPlotRadiusPerMarker-th of its radius) so that neighbours do not cover each other, down to the
    // size that holds the number in a readable font.
    constexpr int kPlotRadiusPerMarker = 14;
    const auto markerFor = [](const QFont& font, int margin)
    {
        const QFontMetrics metrics(font);
        // For a "32" that is 14 pixels wide and 15 high with a margin of 3, the radius is 15 / 2 +
        // 3 = 10.
        return std::max(metrics.horizontalAdvance(QStringLiteral("32")), metrics.height()) / 2 + margin;
    };
    // Starts from the full label size on each paint, so the markers grow again when the plot does.
    QFont numbers = LabelFont();
    markerRadius_ = markerFor(numbers, 3);
    // A plot radius of 118 allows 118 / 14 = 8, so a marker of 10 loses half a point at a time.
    // The loop also stops when the next step would fall below the minimum, even if the marker is
    // still too large.
    while (markerRadius_ > radius / kPlotRadiusPerMarker && numbers.pointSizeF() - 0.5 >= kMinPlotTextPoints)
    {
        numbers.setPointSizeF(numbers.pointSizeF() - 0.5);
        markerRadius_ = markerFor(numbers, 2);
    }
    markerFont_ = numbers;
    painter.setFont(numbers);
    const int s = markerRadius_;
    for (std::size_t i = 0; i < slots_.size(); ++i)
    {
        CFieldRecord& slot = slots_[i];
        const std::uint16_t prn = slot.GetField(FieldId::SatPrn)->AsWord();
        if (prn < 1 || prn > kSlots)
        {
            continue;
        }
        const double az = slot.GetField(FieldId::SatAzimuthDeg)->AsDouble();
        const double el = slot.GetField(FieldId::SatElevationDeg)->AsDouble();
        // Azimuth and elevation both 0 are taken as no position, as are negative values; such a
        // satellite is not drawn.
        if (az < 0.0 || el < 0.0 || (az == 0.0 && el == 0.0))
        {
            continue;
        }
        // Turns a bearing into a screen angle by taking off a quarter turn: north, 0, becomes -90
        // degrees, which points up, and east, 90, becomes 0, which points right.
        const double a = az * std::numbers::pi / 180.0 - std::numbers::pi / 2.0;
        // Elevation 90 lands on the centre and 0 on the rim; 45 with a radius of 118 gives 59.
        const double r = radius - el * (radius / 90.0);
        const int x = static_cast<int>(r * std::cos(a));
        const int y = static_cast<int>(r * std::sin(a));
        const std::uint16_t state = slot.GetField(FieldId::SatUsage)->AsWord();
        // Both corners are included, so the -1 makes the box 2 * s wide, the same box that Ellipse
        // gets below.
        const QRect box(QPoint(x - s, y - s), QPoint(x + s - 1, y + s - 1));
        // Stored in the control's coordinates, in which mouse and tool tip positions arrive.
        markers_[prn - 1U] = Marker{true, box.translated(origin)};
        drawn.push_back(box.translated(origin));
        // Only usage 3 is drawn as used; every other value gets the not-used colour. Being under
        // the mask shows in the outline and not in the fill.
        painter.setBrush(state == 3 ? kUsedColour : kNotUsedColour);
        painter.setPen(el < mask ? kMaskColour : kOutline);
        Ellipse(painter, x - s, y - s, x + s, y + s);
        painter.setPen(kOutline);
        const QString label = ToQString(platform::FormatC("%02d", {prn}));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label);
    }
    painter.restore();
    return drawn;
}

void CSkyViewCtrl::DrawLegend(QPainter& painter, const QRect& area)
{
    painter.save();
    painter.setFont(LabelFont());
    // With an odd width the last pixel column belongs to neither half: 301 gives two halves of
    // 150.
    const int half = area.width() / 2;
    DrawLegendItem(painter, QRect(QPoint(0, area.top()), QPoint(half - 1, area.bottom())),
                   ToQString(std::string(res::kSkyNotUsed)), kNotUsedColour);
    DrawLegendItem(painter, QRect(QPoint(half, area.top()), QPoint(2 * half - 1, area.bottom())),
                   ToQString(std::string(res::kSkyUsed)), kUsedColour);
    painter.restore();
}

void CSkyViewCtrl::DrawLegendItem(QPainter& painter, QRect entry, const QString& text, const QColor& colour)
{
    const int measured = painter.fontMetrics().horizontalAdvance(text);
    // An entry whose text does not fit its half is left out whole, dot included.
    if (measured >= entry.width())
    {
        return;
    }
    // Moving only the left edge centres the text, which is drawn left-aligned: 50 pixels of text
    // in 150 start 50 pixels in.
    entry.setLeft(entry.left() + (entry.width() - measured) / 2);
    painter.setPen(kOutline);
    painter.drawText(entry, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    // An 8 pixel dot ending 3 pixels before the text.
    const int left = entry.left() - 3 - 8;
    const int top = entry.top() + entry.height() / 2 - 4;
    painter.setBrush(colour);
    Ellipse(painter, left, top, left + 8, top + 8);
}

QString CSkyViewCtrl::ToolTipAt(const QPoint& point)
{
    for (std::size_t i = 0; i < markers_.size(); ++i)
    {
        // Where markers overlap, the lowest satellite number answers, since the search runs in
        // slot order.
        if (!markers_[i].valid || !markers_[i].rect.contains(point))
        {
            continue;
        }
        CFieldRecord& slot = slots_[i];
        // The types and order of these values must match the conversions in kSkyTipFormat; the
        // signal strength is widened from a word to int for that.
        return ToQString(platform::FormatC(res::kSkyTipFormat,
                                           {slot.GetField(FieldId::SatPrn)->AsInt(),
                                            slot.GetField(FieldId::SatAzimuthDeg)->AsDouble(),
                                            slot.GetField(FieldId::SatElevationDeg)->AsDouble(),
                                            static_cast<int>(slot.GetField(FieldId::SatSnrDbHz)->AsWord())}));
    }
    return {};
}

bool CSkyViewCtrl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
    {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty())
        {
            // Takes away the tip of a marker that the pointer has just left.
            QToolTip::hideText();
        }
        else
        {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        // The event ends here, so QWidget does not go on to show a tool tip of its own.
        return true;
    }
    return QWidget::event(event);
}

void CSkyViewCtrl::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // button() is the one that caused this press, so a left click while the right button is held
    // does not call the owner.
    if (event->button() == Qt::RightButton && owner_ != nullptr)
    {
        const QPoint at = event->position().toPoint();
        owner_->OnSkyViewRightButton(MouseFlags(*event), at.x(), at.y());
    }
}
