// "TrackMap.so": a plot of the receiver's recent fixes (its track), in metres around the first fix or
// in degrees, with an optional grid, markers and north arrow.
#include <QPainter>
#include <QPainterPath>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <new>

#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "plugins/ViewerKit/ViewerKit.h"

namespace
{

// Properties, in their saved order. Index 0 is a free slot: counted, never saved or taken.
constexpr int kBilinear = 1;           // 1: smooth (anti-aliased) drawing
constexpr int kNorthArrow = 2;         // 1: a north arrow in the top right corner
constexpr int kShowMarkers = 3;        // 1: markers at the first and the latest fix
constexpr int kMapBorder = 4;          // 1: a frame around the plot
constexpr int kShowGrid = 5;           // 1: grid lines with their spacing
constexpr int kXyRatio = 6;            // stretch (0: keep the ratio), east part, north part
constexpr int kMapMode = 7;            // 1: metres east and north of the first fix; 0: degrees
constexpr int kShowLocationPoints = 8; // 1: a dot at every fix
constexpr int kReceiver = 9;           // receiver name, most points kept, line style, colour (0x00BBGGRR)

constexpr double kEarthRadiusM = 6378137.0;
// Track points closer than this to the last point drawn (in pixels, along each axis) are left out.
constexpr double kSamePointPx = 0.125;
constexpr double kPi = 3.14159265358979323846;

struct Point
{
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
};

// How the plot is drawn; taken from the properties on the GUI thread.
struct Look
{
    bool smooth = false;
    bool northArrow = false;
    bool markers = true;
    bool border = false;
    bool grid = true;
    bool keepRatio = true;
    double ratioEast = 1.0;
    double ratioNorth = 1.0;
    bool metres = true;
    bool points = false;
    Qt::PenStyle lineStyle = Qt::SolidLine;
    QColor colour = QColor(0, 127, 0);
};

// A round grid spacing (1, 2 or 5 times a power of ten) giving about five lines over span.
double GridStep(double span)
{
    if (!(span > 0.0))
    {
        return 1.0;
    }
    const double raw = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0})
    {
        if (raw <= factor * power)
        {
            return factor * power;
        }
    }
    return 10.0 * power;
}

// The plot. Draws what SetTrack gave it; GUI thread.
class CTrackWidget final : public QWidget
{
public:
    CTrackWidget()
    {
        setObjectName(QStringLiteral("TrackMapView"));
        // The paint fills every pixel: the window behind it need not be painted first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Small enough for a tile of a crowded workspace.
        setMinimumSize(120, 64);
        resize(389, 254);
    }

    void SetTrack(std::vector<Point> track, const Look& look)
    {
        track_ = std::move(track);
        look_ = look;
        setProperty("points", static_cast<int>(track_.size()));
        if (!track_.empty())
        {
            setProperty("lastLatitude", track_.back().latitudeDeg);
            setProperty("lastLongitude", track_.back().longitudeDeg);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing, look_.smooth);
        const QFontMetrics metrics(font());
        // The text lines under the plot: the grid's spacing at the left and the last fix at the right,
        // or in a narrow window the spacing on a line of its own above the fix, so that they never
        // run into each other.
        const int lineHeight = metrics.height();
        auto areaFor = [&](int lines) { return QRectF(rect()).adjusted(10, 10, -10, -10 - lines * lineHeight); };
        QRectF area = areaFor(1);
        if (track_.empty() || area.width() < 4 || area.height() < 4)
        {
            if (look_.border)
            {
                painter.setPen(Qt::black);
                painter.drawRect(area);
            }
            painter.setPen(Qt::gray);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No fix"));
            return;
        }

        // Plot units: metres east and north of the first fix, or degrees of longitude and latitude.
        const Point origin = track_.front();
        const double cosLatitude = std::cos(origin.latitudeDeg * kPi / 180.0);
        auto toPlot = [&](const Point& p)
        {
            if (!look_.metres)
            {
                return QPointF(p.longitudeDeg, p.latitudeDeg);
            }
            return QPointF((p.longitudeDeg - origin.longitudeDeg) * kPi / 180.0 * kEarthRadiusM * cosLatitude,
                           (p.latitudeDeg - origin.latitudeDeg) * kPi / 180.0 * kEarthRadiusM);
        };
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (std::size_t i = 0; i < track_.size(); ++i)
        {
            const QPointF p = toPlot(track_[i]);
            minX = i == 0 ? p.x() : std::min(minX, p.x());
            maxX = i == 0 ? p.x() : std::max(maxX, p.x());
            minY = i == 0 ? p.y() : std::min(minY, p.y());
            maxY = i == 0 ? p.y() : std::max(maxY, p.y());
        }
        // A single point (or a straight line) still gets a plot of some extent around it.
        const double least = look_.metres ? 10.0 : 1e-4;
        const double spanX = std::max(maxX - minX, least);
        const double spanY = std::max(maxY - minY, least);
        const double midX = (minX + maxX) / 2;
        const double midY = (minY + maxY) / 2;
        double scaleX = 1.0;
        double scaleY = 1.0;
        double step = 1.0;
        QString gridText;
        auto scaleTo = [&](const QRectF& plot)
        {
            scaleX = plot.width() / (spanX * 1.1);
            scaleY = plot.height() / (spanY * 1.1);
            if (look_.keepRatio)
            {
                // Pixels per unit east : pixels per unit north = ratioEast : ratioNorth.
                const double unit = std::min(scaleX / look_.ratioEast, scaleY / look_.ratioNorth);
                scaleX = unit * look_.ratioEast;
                scaleY = unit * look_.ratioNorth;
            }
            step = GridStep(std::max(plot.width() / scaleX, plot.height() / scaleY));
            gridText = QString::fromStdString(look_.metres ? platform::FormatC("Grid %g m", {step})
                                                           : platform::FormatC("Grid %g deg", {step}));
        };
        scaleTo(area);
        const Point& last = track_.back();
        const QString lastText =
            QString::fromStdString(platform::FormatC("%.6f, %.6f", {last.latitudeDeg, last.longitudeDeg}));
        const int textWidth = width() - 20;
        int lines = 1;
        if (look_.grid &&
            metrics.horizontalAdvance(gridText) + 2 * metrics.averageCharWidth() + metrics.horizontalAdvance(lastText) >
                textWidth &&
            areaFor(2).height() >= 4)
        {
            lines = 2;
            area = areaFor(lines);
            scaleTo(area);
        }
        if (look_.border)
        {
            painter.setPen(Qt::black);
            painter.drawRect(area);
        }
        const QPointF centre = area.center();
        auto toScreen = [&](const QPointF& p)
        { return QPointF(centre.x() + (p.x() - midX) * scaleX, centre.y() - (p.y() - midY) * scaleY); };
        QVariantList texts;
        auto drawLine = [&](int fromFoot, Qt::Alignment alignment, const QString& text)
        {
            const QRectF place(10, height() - fromFoot * lineHeight - 4, textWidth, lineHeight);
            painter.drawText(place, static_cast<int>(alignment.toInt()), text);
            const qreal w = metrics.horizontalAdvance(text);
            const QRectF inked(alignment.testFlag(Qt::AlignRight) ? place.right() - w : place.left(), place.top(), w, lineHeight);
            texts.append(QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("rect"), inked.toRect()}});
        };

        if (look_.grid)
        {
            painter.setPen(QPen(QColor(215, 215, 215), 0));
            const double left = midX - area.width() / 2 / scaleX;
            const double right = midX + area.width() / 2 / scaleX;
            const double bottom = midY - area.height() / 2 / scaleY;
            const double top = midY + area.height() / 2 / scaleY;
            for (double x = std::ceil(left / step) * step; x <= right; x += step)
            {
                painter.drawLine(toScreen({x, bottom}), toScreen({x, top}));
            }
            for (double y = std::ceil(bottom / step) * step; y <= top; y += step)
            {
                painter.drawLine(toScreen({left, y}), toScreen({right, y}));
            }
            painter.setPen(Qt::black);
            drawLine(lines, Qt::AlignLeft, gridText);
        }

        // One polyline, without the points that fall within an eighth of a pixel of the last one kept:
        // they add nothing to be seen, but a receiver standing still (or, at a wide scale, the fixes
        // of far-apart receivers) gives thousands of them, each a segment and a join to stroke.
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(track_.size()));
        for (const Point& point : track_)
        {
            const QPointF p = toScreen(toPlot(point));
            if (!line.isEmpty() && std::abs(p.x() - line.back().x()) < kSamePointPx &&
                std::abs(p.y() - line.back().y()) < kSamePointPx)
            {
                continue;
            }
            line.push_back(p);
        }
        painter.setPen(QPen(look_.colour, 1.5, look_.lineStyle));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        if (look_.points)
        {
            painter.setPen(Qt::NoPen);
            painter.setBrush(look_.colour);
            for (const Point& point : track_)
            {
                painter.drawEllipse(toScreen(toPlot(point)), 2.0, 2.0);
            }
        }
        if (look_.markers)
        {
            painter.setPen(Qt::black);
            painter.setBrush(QColor(0, 0, 255));
            painter.drawEllipse(toScreen(toPlot(track_.front())), 4.0, 4.0);
            painter.setBrush(QColor(255, 0, 0));
            painter.drawEllipse(toScreen(toPlot(track_.back())), 5.0, 5.0);
        }
        painter.setPen(Qt::black);
        drawLine(1, Qt::AlignRight, lastText);
        // The texts under the plot as drawn, for a look without reading pixels.
        setProperty("texts", texts);
        if (look_.northArrow)
        {
            const QPointF tip(width() - 20.0, 14.0);
            QPainterPath arrow;
            arrow.moveTo(tip);
            arrow.lineTo(tip + QPointF(-6, 18));
            arrow.lineTo(tip + QPointF(0, 13));
            arrow.lineTo(tip + QPointF(6, 18));
            arrow.closeSubpath();
            painter.setBrush(Qt::black);
            painter.drawPath(arrow);
            painter.drawText(QRectF(tip.x() - 10, tip.y() + 18, 20, metrics.height()), Qt::AlignCenter,
                             QStringLiteral("N"));
        }
    }

private:
    std::vector<Point> track_;
    Look look_;
};

class CTrackMap final : public viewerkit::CTimedViewer
{
public:
    CTrackMap()
    {
        name_ = "Position Plot";
        versionText_ = "1.0";
        const auto flag = viewerkit::IntegersIn(1, 0, 1);
        AddProperty("", {}, nullptr, false);
        AddProperty("Bilinear", {"0"}, flag);
        AddProperty("North_Arrow", {"0"}, flag);
        AddProperty("ShowMarkers", {"1"}, flag);
        AddProperty("MapBorder", {"0"}, flag);
        AddProperty("ShowGrid", {"1"}, flag);
        AddProperty("XYRatio", {"0", "1", "1"},
                    [](const std::vector<std::string>& values)
                    {
                        return viewerkit::IntegersIn(3, 0, 1000)(values) && viewerkit::ToInt(values[1]) > 0 &&
                               viewerkit::ToInt(values[2]) > 0 && viewerkit::ToInt(values[0]) <= 1;
                    });
        AddProperty("MapMode", {"1"}, flag);
        AddProperty("ShowLocationPoints", {"0"}, flag);
        AddProperty("Receiver", {"NMEA 1", "10000", "0", "32512"},
                    [](const std::vector<std::string>& values)
                    {
                        return values.size() == 4 &&
                               viewerkit::IntegersIn(3, 0, 0xFFFFFF)({values[1], values[2], values[3]}) &&
                               viewerkit::ToInt(values[1]) >= 2 && viewerkit::ToInt(values[1]) <= 1000000 &&
                               viewerkit::ToInt(values[2]) <= 4;
                    });
    }

protected:
    void OnPropertyChanged(int index) override
    {
        if (index == kReceiver)
        {
            pointLimit_.store(static_cast<std::size_t>(viewerkit::ToInt(Values(kReceiver)[1])));
        }
    }

    QWidget* MakeView() override
    {
        plot_ = new CTrackWidget();
        return plot_;
    }

    bool Take(CMsgBase& message) override
    {
        bool newFix = false;
        state_.Take(message, &newFix);
        if (newFix && state_.latitudeDeg && state_.longitudeDeg)
        {
            track_.push_back(Point{*state_.latitudeDeg, *state_.longitudeDeg});
            while (track_.size() > pointLimit_.load())
            {
                track_.pop_front();
            }
            return true;
        }
        return false;
    }

    void Forget() override
    {
        state_.Clear();
        track_.clear();
    }

    void Refresh() override
    {
        std::vector<Point> track;
        {
            std::lock_guard<std::mutex> lock(DataLock());
            track.assign(track_.begin(), track_.end());
        }
        if (!plot_)
        {
            return;
        }
        auto on = [this](int index) { return viewerkit::ToInt(Values(index)[0]) != 0; };
        Look look;
        look.smooth = on(kBilinear);
        look.northArrow = on(kNorthArrow);
        look.markers = on(kShowMarkers);
        look.border = on(kMapBorder);
        look.grid = on(kShowGrid);
        look.keepRatio = !on(kXyRatio);
        look.ratioEast = viewerkit::ToInt(Values(kXyRatio)[1]);
        look.ratioNorth = viewerkit::ToInt(Values(kXyRatio)[2]);
        look.metres = on(kMapMode);
        look.points = on(kShowLocationPoints);
        static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                   Qt::DashDotDotLine};
        const std::vector<std::string>& receiver = Values(kReceiver);
        look.lineStyle = kStyles[std::clamp(viewerkit::ToInt(receiver[2]), 0, 4)];
        const auto colour = static_cast<std::uint32_t>(viewerkit::ToInt(receiver[3]));
        look.colour = QColor(static_cast<int>(colour & 0xFFU), static_cast<int>((colour >> 8) & 0xFFU),
                             static_cast<int>((colour >> 16) & 0xFFU));
        plot_->SetTrack(std::move(track), look);
    }

private:
    viewerkit::CNavigationState state_; // guarded by DataLock
    std::deque<Point> track_;           // guarded by DataLock
    std::atomic<std::size_t> pointLimit_{10000};
    QPointer<CTrackWidget> plot_;
};

} // namespace

SARLO_VIEWER_EXPORTS(CTrackMap, "Position plot of recent fixes")
