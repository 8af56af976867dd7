// "CarrierBars.so": one bar of signal strength (S/N, dB-Hz) per GPS satellite, coloured by its use in
// the fix.
#include <QPainter>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "plugins/ViewerKit/ViewerKit.h"
#include "ui/kit/PlotText.h"

namespace
{

using viewerkit::CNavigationState;
using viewerkit::Satellite;

// Properties, in their saved order.
constexpr int kShowAllPrns = 0; // 1: a place for every PRN 1 to 32; 0: only the satellites in view
constexpr int kScaleMin = 1;    // S/N at the foot of the scale, dB-Hz
constexpr int kScaleMax = 2;    // S/N at its top, dB-Hz

// One place on the chart: a PRN with its S/N when it is in view.
struct Bar
{
    int prn = 0;
    bool inView = false;
    int snrDbHz = 0;
    bool used = false;

    bool operator==(const Bar&) const = default;
};

// A number on the chart (a PRN under its place, an S/N over its bar), where and in which font it is
// drawn. Numbers are never cut: they keep their width and a gap to their neighbours.
struct Label
{
    QString text;
    QColor colour;
    QRect rect;
    QFont font;
};

// A number to place: centred on x, its top at y (or its bottom at y when above).
struct LabelPlace
{
    QString text;
    QColor colour;
    int x = 0;
    int y = 0;
    bool above = false;
};

// The smallest font a number shrinks to before numbers are left out; and the gap between neighbours.
constexpr double kMinLabelPoints = kMinPlotTextPoints;
constexpr int kLabelGap = 2;
// The chart's text rows (S/N over the bars, PRNs under them) take at most this share of its height
// each, so that a small window keeps a plot between them.
constexpr int kHeightPerTextRow = 6;
// The least plot height between the text rows, pixels.
constexpr int kMinPlotHeight = 20;

// The place's number in the font, when it lies inside the chart's width and clear of the numbers
// of row.
std::optional<Label> PlaceLabel(const LabelPlace& place, const QFont& font, const QFontMetrics& metrics,
                                int width, const std::vector<Label>& row)
{
    const int w = metrics.horizontalAdvance(place.text) + 1;
    const int h = metrics.height();
    const QRect rect(place.x - w / 2, place.above ? place.y - h : place.y, w, h);
    const QRect spaced = rect.adjusted(-kLabelGap, 0, kLabelGap, 0);
    if (rect.left() < 0 || rect.right() >= width ||
        std::any_of(row.begin(), row.end(),
                    [&spaced](const Label& other) { return spaced.intersects(other.rect); }))
    {
        return std::nullopt;
    }
    return Label{place.text, place.colour, rect, font};
}

// The places' numbers in the font, each inside the chart's width and clear of those before it. With
// all, nothing unless every number fits; otherwise a number that does not fit is left out, so that a
// crowded run keeps every other number.
std::vector<Label> PlaceRow(const std::vector<LabelPlace>& places, const QFont& font, int width, bool all)
{
    const QFontMetrics metrics(font);
    std::vector<Label> row;
    for (const LabelPlace& place : places)
    {
        if (std::optional<Label> label = PlaceLabel(place, font, metrics, width, row))
        {
            row.push_back(std::move(*label));
        }
        else if (all)
        {
            return {};
        }
    }
    return row;
}

// A row of numbers that stays readable: all of them in the base font or a smaller one down to
// kMinLabelPoints, else in that font those that fit, else none.
std::vector<Label> FitRow(const std::vector<LabelPlace>& places, const QFont& base, int width)
{
    QFont font = base;
    const double basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : kMinLabelPoints;
    for (double points = basePoints; points >= kMinLabelPoints - 1e-9; points -= 0.5)
    {
        font.setPointSizeF(points);
        std::vector<Label> row = PlaceRow(places, font, width, true);
        if (row.size() == places.size())
        {
            return row;
        }
    }
    font.setPointSizeF(std::min(basePoints, kMinLabelPoints));
    return PlaceRow(places, font, width, false);
}

// The PRNs under the bars in the smallest font, each in the first of at most maxRows staggered rows
// (one text line apart, the first at y 0) where it is inside the width and clear of its neighbours, so
// that crowded neighbours keep their numbers; a number that finds no row is left out. rows: the rows
// used.
std::vector<Label> StackRows(const std::vector<LabelPlace>& places, const QFont& base, int width, int maxRows,
                             int* rows)
{
    QFont font = base;
    font.setPointSizeF(std::min(base.pointSizeF() > 0 ? base.pointSizeF() : kMinLabelPoints, kMinLabelPoints));
    const QFontMetrics metrics(font);
    std::vector<std::vector<Label>> stacked(static_cast<std::size_t>(std::max(maxRows, 1)));
    *rows = 1;
    for (const LabelPlace& place : places)
    {
        LabelPlace lowered = place;
        for (std::size_t row = 0; row < stacked.size(); ++row, lowered.y += metrics.height())
        {
            if (std::optional<Label> label = PlaceLabel(lowered, font, metrics, width, stacked[row]))
            {
                stacked[row].push_back(std::move(*label));
                *rows = std::max(*rows, static_cast<int>(row) + 1);
                break;
            }
        }
    }
    std::vector<Label> labels;
    for (const std::vector<Label>& row : stacked)
    {
        labels.insert(labels.end(), row.begin(), row.end());
    }
    return labels;
}

// The chart. Draws what SetBars gave it; GUI thread.
class CBarsWidget final : public QWidget
{
public:
    CBarsWidget()
    {
        setObjectName(QStringLiteral("CarrierBarsView"));
        // The paint fills every pixel: the window behind it need not be painted first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Small enough for a tile of a crowded workspace: the text shrinks and the plot keeps its rows.
        const int smallText = QFontMetrics(PlotFont(font(), 0)).height();
        setMinimumSize(200, 2 * smallText + 10 + kMinPlotHeight);
        resize(564, 218);
    }

    void SetBars(std::vector<Bar> bars, int scaleMin, int scaleMax)
    {
        // A receiver repeats the same satellites many times a second: redraw only what changed.
        const int top = scaleMax > scaleMin ? scaleMax : scaleMin + 10;
        if (bars == bars_ && scaleMin == scaleMin_ && top == scaleMax_ && !bars_.empty())
        {
            return;
        }
        bars_ = std::move(bars);
        scaleMin_ = scaleMin;
        scaleMax_ = top;
        // What the chart shows, readable without looking at pixels: "PRN:S/N:used" per bar in view.
        QStringList shown;
        for (const Bar& bar : bars_)
        {
            if (bar.inView)
            {
                shown << QStringLiteral("%1:%2:%3").arg(bar.prn).arg(bar.snrDbHz).arg(bar.used ? 1 : 0);
            }
        }
        setProperty("bars", shown);
        setProperty("places", static_cast<int>(bars_.size()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255));
        setProperty("labels", QVariantList());
        // A small window draws the same chart in a smaller font, down to a readable minimum.
        const QFont text = PlotFont(font(), height() / kHeightPerTextRow);
        painter.setFont(text);
        const QFontMetrics metrics(text);
        const int textHeight = metrics.height();
        const int left = metrics.horizontalAdvance(QStringLiteral("000")) + 8;
        const int top = textHeight + 4;
        const int right = width() - 6;
        if (right <= left)
        {
            return;
        }
        const double step = bars_.empty() ? 0.0 : static_cast<double>(right - left) / static_cast<double>(bars_.size());
        auto centreOf = [&](std::size_t i) { return left + static_cast<int>((static_cast<double>(i) + 0.5) * step); };

        // The PRNs under the bars, laid out first: the rows they need set the bars' foot. Every place is
        // numbered only where all numbers fit in one row of the chart's font; otherwise every satellite
        // in view is, in one row of a font down to the smallest, or in staggered rows of the smallest
        // where neighbours crowd (as many as leave a plot above them).
        std::vector<LabelPlace> allPrns;
        std::vector<LabelPlace> inViewPrns;
        for (std::size_t i = 0; i < bars_.size(); ++i)
        {
            const Bar& bar = bars_[i];
            const LabelPlace prn{QString::number(bar.prn), bar.inView ? QColor(Qt::black) : QColor(160, 160, 160),
                                 centreOf(i), 0, false};
            allPrns.push_back(prn);
            if (bar.inView)
            {
                inViewPrns.push_back(prn);
            }
        }
        int below = textHeight; // under the foot
        std::vector<Label> labels = PlaceRow(allPrns, text, width(), true);
        if (labels.size() != allPrns.size())
        {
            labels = FitRow(inViewPrns, text, width());
            if (labels.size() != inViewPrns.size())
            {
                QFont smallest = text;
                smallest.setPointSizeF(kMinLabelPoints);
                const int lineHeight = QFontMetrics(smallest).height();
                const int room = height() - 6 - 2 - top - kMinPlotHeight;
                int rows = 1;
                labels = StackRows(inViewPrns, text, width(), std::max(1, room / lineHeight), &rows);
                below = std::max(textHeight, rows * lineHeight);
            }
        }
        const int bottom = height() - below - 6;
        if (bottom <= top)
        {
            return;
        }
        for (Label& label : labels)
        {
            label.rect.translate(0, bottom + 2);
        }
        // Where the bars stand, for a look without reading pixels.
        setProperty("foot", bottom);
        const double range = scaleMax_ - scaleMin_;
        auto yOf = [&](double snr)
        {
            const double clamped =
                std::clamp(snr, static_cast<double>(scaleMin_), static_cast<double>(scaleMax_));
            return bottom - static_cast<int>((clamped - scaleMin_) / range * (bottom - top));
        };

        // The scale: a line with its value every 10 dB-Hz, or every 20, 50 or 100 where the values
        // would touch.
        int scaleStep = 10;
        for (int wider : {20, 50, 100})
        {
            if (static_cast<double>(bottom - top) * scaleStep / range >= textHeight)
            {
                break;
            }
            scaleStep = wider;
        }
        QVariantList scale;
        for (int snr = (scaleMin_ + scaleStep - 1) / scaleStep * scaleStep; snr <= scaleMax_; snr += scaleStep)
        {
            const int y = yOf(snr);
            painter.setPen(QColor(210, 210, 210));
            painter.drawLine(left, y, right, y);
            painter.setPen(Qt::black);
            const QRect place(0, y - textHeight / 2, left - 4, textHeight);
            painter.drawText(place, Qt::AlignRight | Qt::AlignVCenter, QString::number(snr));
            scale.append(QVariantMap{{QStringLiteral("text"), QString::number(snr)}, {QStringLiteral("rect"), place}});
        }
        // The scale's numbers as drawn, for a look without reading pixels.
        setProperty("scale", scale);
        painter.drawLine(left, top, left, bottom);
        painter.drawLine(left, bottom, right, bottom);
        if (bars_.empty())
        {
            return;
        }

        const int barWidth = std::max(2, static_cast<int>(step * 0.7));
        std::vector<LabelPlace> snrs;
        for (std::size_t i = 0; i < bars_.size(); ++i)
        {
            const Bar& bar = bars_[i];
            if (!bar.inView)
            {
                continue;
            }
            const int centre = centreOf(i);
            const int y = yOf(bar.snrDbHz);
            const QColor fill = bar.used ? QColor(0, 200, 0) : QColor(255, 220, 0);
            painter.fillRect(QRect(centre - barWidth / 2, y, barWidth, bottom - y), fill);
            painter.setPen(Qt::black);
            painter.drawRect(QRect(centre - barWidth / 2, y, barWidth, bottom - y));
            if (bar.snrDbHz > 0)
            {
                snrs.push_back(LabelPlace{QString::number(bar.snrDbHz), Qt::black, centre, y - 1, true});
            }
        }
        const std::vector<Label> snrLabels = FitRow(snrs, text, width());
        labels.insert(labels.end(), snrLabels.begin(), snrLabels.end());
        QVariantList shown;
        for (const Label& label : labels)
        {
            painter.setFont(label.font);
            painter.setPen(label.colour);
            painter.drawText(label.rect, Qt::AlignCenter | Qt::TextSingleLine, label.text);
            shown.append(QVariantMap{{QStringLiteral("text"), label.text},
                                     {QStringLiteral("rect"), label.rect},
                                     {QStringLiteral("font"), label.font}});
        }
        // What was drawn, for a look without reading pixels.
        setProperty("labels", shown);
    }

private:
    std::vector<Bar> bars_;
    int scaleMin_ = 10;
    int scaleMax_ = 60;
};

class CCarrierBars final : public viewerkit::CTimedViewer
{
public:
    CCarrierBars()
    {
        name_ = "Signal Strength";
        versionText_ = "1.0";
        AddProperty("ShowAllPRNs", {"1"}, viewerkit::IntegersIn(1, 0, 1));
        AddProperty("ScaleMin", {"10"}, viewerkit::IntegersIn(1, 0, 99));
        AddProperty("ScaleMax", {"60"}, viewerkit::IntegersIn(1, 1, 100));
    }

protected:
    QWidget* MakeView() override
    {
        chart_ = new CBarsWidget();
        return chart_;
    }

    bool Take(CMsgBase& message) override { return state_.Take(message); }
    void Forget() override { state_.Clear(); }

    void Refresh() override
    {
        std::vector<Satellite> satellites;
        {
            std::lock_guard<std::mutex> lock(DataLock());
            satellites = state_.SatellitesInView();
        }
        if (!chart_)
        {
            return;
        }
        std::vector<Bar> bars;
        if (viewerkit::ToInt(Values(kShowAllPrns)[0]) != 0)
        {
            for (int prn = 1; prn <= 32; ++prn)
            {
                bars.push_back(Bar{prn, false, 0, false});
            }
            for (const Satellite& satellite : satellites)
            {
                bars[static_cast<std::size_t>(satellite.prn - 1)] =
                    Bar{satellite.prn, true, satellite.snrDbHz, satellite.used};
            }
        }
        else
        {
            for (const Satellite& satellite : satellites)
            {
                bars.push_back(Bar{satellite.prn, true, satellite.snrDbHz, satellite.used});
            }
        }
        chart_->SetBars(std::move(bars), viewerkit::ToInt(Values(kScaleMin)[0]),
                        viewerkit::ToInt(Values(kScaleMax)[0]));
    }

private:
    CNavigationState state_; // guarded by DataLock
    QPointer<CBarsWidget> chart_;
};

} // namespace

SARLO_VIEWER_EXPORTS(CCarrierBars, "Signal strength per satellite")
