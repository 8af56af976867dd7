// "TrendChart.so": the history of one chosen quantity of the fix (altitude, speed, a DOP, a
// satellite's S/N, ...) over time.
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <new>

#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "plugins/ViewerKit/ViewerKit.h"
#include "ui/kit/PlotText.h"

namespace
{

using viewerkit::CNavigationState;

// Properties, in their saved order.
constexpr int kUsedDataItem = 0;     // the quantity shown (Item)
constexpr int kSelectedPrns = 1;     // PRNs for the S/N item; the first one is shown
constexpr int kRangeAutoScale = 2;   // 1: the value axis follows the data
constexpr int kRangeValueMinMax = 3; // the value axis otherwise
constexpr int kTimeAutoScale = 4;    // 1: the time axis spans the data
constexpr int kTimeMin = 5;          // the time axis otherwise: UTC year, month, day, hour, minute, second
constexpr int kTimeMax = 6;
constexpr int kZoomActivate = 7; // 1: the zoom ranges below replace both axes
constexpr int kZoomRangeMinMax = 8;
constexpr int kZoomTimeMin = 9;
constexpr int kZoomTimeMax = 10;
constexpr int kShowTimeStamps = 11; // 1: the time axis is labelled with times of day, else with its span

// The quantities, by their number in UsedDataItem.
enum Item
{
    ItemLatitude,
    ItemLongitude,
    ItemAltitude,
    ItemSpeed,
    ItemHeading,
    ItemSatellitesUsed,
    ItemPdop,
    ItemHdop,
    ItemVdop,
    ItemSnr,
    ItemCount
};

const char* const kItemNames[ItemCount] = {"Latitude (deg)",
                                           "Longitude (deg)",
                                           "Altitude MSL (m)",
                                           "Speed (km/h)",
                                           "Heading (deg)",
                                           "Satellites used",
                                           "PDOP",
                                           "HDOP",
                                           "VDOP",
                                           "S/N (dB-Hz)"};

// The chart's text rows (title, time axis) take at most this share of its height each, so that a small
// window keeps a plot between them; and the least plot height, pixels.
constexpr int kHeightPerTextRow = 7;
constexpr int kMinPlotHeight = 12;

// Most samples kept.
constexpr std::size_t kMaxSamples = 10000;
constexpr double kTicksPerSecond = 1e7;

struct Sample
{
    platform::FileTime time{};
    double value = 0.0;
};

// How the chart is drawn; taken from the properties on the GUI thread. Empty ranges follow the data.
struct Axes
{
    std::string title;
    std::optional<std::pair<double, double>> range;
    std::optional<std::pair<platform::FileTime, platform::FileTime>> span;
    bool timeStamps = false;
};

std::string TimeOfDay(platform::FileTime time)
{
    return viewerkit::FormatTimeOfDay(platform::ToSystemTime(time)).substr(0, 8);
}

// The chart. Draws what SetSamples gave it; GUI thread.
class CChartWidget final : public QWidget
{
public:
    CChartWidget()
    {
        setObjectName(QStringLiteral("TrendChartView"));
        // The paint fills every pixel: the window behind it need not be painted first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Small enough for a tile of a crowded workspace: the text shrinks and the plot keeps its rows.
        const int smallText = QFontMetrics(PlotFont(font(), 0)).height();
        setMinimumSize(160, 3 * smallText + 14 + kMinPlotHeight);
        resize(400, 255);
    }

    void SetSamples(std::vector<Sample> samples, Axes axes)
    {
        samples_ = std::move(samples);
        axes_ = std::move(axes);
        setProperty("samples", static_cast<int>(samples_.size()));
        if (!samples_.empty())
        {
            setProperty("lastValue", samples_.back().value);
            setProperty("lastTime", QString::fromStdString(viewerkit::FormatTimeOfDay(
                                        platform::ToSystemTime(samples_.back().time))));
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // A small window draws the same chart in a smaller font, down to a readable minimum.
        const QFont text = PlotFont(font(), height() / kHeightPerTextRow);
        painter.setFont(text);
        const QFontMetrics metrics(text);
        const int textHeight = metrics.height();
        std::string title = axes_.title;
        if (!samples_.empty())
        {
            title += platform::FormatC(": %.3f", {samples_.back().value});
        }
        painter.setPen(Qt::black);
        const QString shownTitle = metrics.elidedText(QString::fromStdString(title), Qt::ElideRight, width() - 4);
        painter.drawText(QRect(0, 2, width(), textHeight), Qt::AlignCenter, shownTitle);

        // Value axis.
        double low = 0.0;
        double high = 1.0;
        if (axes_.range)
        {
            std::tie(low, high) = *axes_.range;
        }
        else if (!samples_.empty())
        {
            const auto [least, most] =
                std::minmax_element(samples_.begin(), samples_.end(),
                                    [](const Sample& a, const Sample& b) { return a.value < b.value; });
            const double margin = std::max((most->value - least->value) * 0.05, 1e-6);
            low = least->value - margin;
            high = most->value + margin;
        }
        if (!(high > low))
        {
            high = low + 1.0;
        }
        // Time axis.
        platform::FileTime first = samples_.empty() ? platform::FileTime{} : samples_.front().time;
        platform::FileTime last = samples_.empty() ? platform::FileTime{} : samples_.back().time;
        if (axes_.span)
        {
            std::tie(first, last) = *axes_.span;
        }
        if (last <= first)
        {
            last.ticks = first.ticks + platform::kTicksPerSecond;
        }

        const QString lowText = QString::fromStdString(platform::FormatC("%.2f", {low}));
        const QString highText = QString::fromStdString(platform::FormatC("%.2f", {high}));
        const int left =
            std::max(metrics.horizontalAdvance(lowText), metrics.horizontalAdvance(highText)) + 8;
        const QRect plot(left, textHeight + 6, width() - left - 8, height() - 2 * textHeight - 14);
        if (plot.width() < 4 || plot.height() < 4)
        {
            return;
        }
        painter.drawRect(plot);
        // Each number whole or not at all: the low value only where it clears the high one.
        QStringList axisTexts;
        const QRect highPlace(0, plot.top() - textHeight / 2, left - 4, textHeight);
        const QRect lowPlace(0, plot.bottom() - textHeight / 2, left - 4, textHeight);
        painter.drawText(highPlace, Qt::AlignRight, highText);
        axisTexts << highText;
        if (lowPlace.top() > highPlace.bottom())
        {
            painter.drawText(lowPlace, Qt::AlignRight, lowText);
            axisTexts << lowText;
        }
        const QRect axis(plot.left(), plot.bottom() + 4, plot.width(), textHeight);
        const QString span = QString::fromStdString(
            platform::FormatC("%.0f s", {static_cast<double>(last.ticks - first.ticks) / kTicksPerSecond}));
        const QString firstText = QString::fromStdString(TimeOfDay(first));
        const QString lastText = QString::fromStdString(TimeOfDay(last));
        // Both times where they fit side by side with a gap, else the span where it fits.
        if (axes_.timeStamps &&
            metrics.horizontalAdvance(firstText) + metrics.horizontalAdvance(lastText) + 2 * textHeight <= axis.width())
        {
            painter.drawText(axis, Qt::AlignLeft, firstText);
            painter.drawText(axis, Qt::AlignRight, lastText);
            axisTexts << firstText << lastText;
        }
        else if (metrics.horizontalAdvance(span) <= axis.width())
        {
            painter.drawText(axis, Qt::AlignCenter, span);
            axisTexts << span;
        }
        // What was drawn, for a look without reading pixels.
        setProperty("title", shownTitle);
        setProperty("axisTexts", axisTexts);
        setProperty("textHeight", textHeight);
        setProperty("plot", plot);

        painter.setClipRect(plot.adjusted(1, 1, -1, -1));
        painter.setRenderHint(QPainter::Antialiasing);
        auto toScreen = [&](const Sample& s)
        {
            const double x = static_cast<double>(static_cast<std::int64_t>(s.time.ticks - first.ticks)) /
                             static_cast<double>(last.ticks - first.ticks);
            const double y = (s.value - low) / (high - low);
            return QPointF(plot.left() + x * plot.width(), plot.bottom() - y * plot.height());
        };
        QPainterPath path;
        for (std::size_t i = 0; i < samples_.size(); ++i)
        {
            if (i == 0)
            {
                path.moveTo(toScreen(samples_[i]));
            }
            else
            {
                path.lineTo(toScreen(samples_[i]));
            }
        }
        painter.setPen(QPen(QColor(0, 0, 200), 1.5));
        painter.drawPath(path);
    }

private:
    std::vector<Sample> samples_;
    Axes axes_;
};

class CTrendChart final : public viewerkit::CTimedViewer
{
public:
    CTrendChart()
    {
        name_ = "History";
        versionText_ = "1.0";
        const auto flag = viewerkit::IntegersIn(1, 0, 1);
        AddProperty("UsedDataItem", {"2"}, viewerkit::IntegersIn(1, 0, ItemCount - 1));
        AddProperty("SelectedPRNumbers", {"1"}, viewerkit::IntegerList(1, 32));
        AddProperty("RangeAutoScale", {"1"}, flag);
        AddProperty("RangeValueMinMax", {"0.000000", "1.000000"}, viewerkit::Doubles(2));
        AddProperty("TimeAutoScale", {"1"}, flag);
        AddProperty("TimeMin", {"2005", "7", "17", "0", "0", "0"}, viewerkit::DateTimeFields());
        AddProperty("TimeMax", {"2005", "7", "17", "0", "0", "0"}, viewerkit::DateTimeFields());
        AddProperty("ZoomActivate", {"0"}, flag);
        AddProperty("ZoomRangeMinMax", {"0.000000", "0.000000"}, viewerkit::Doubles(2));
        AddProperty("ZoomTimeMin", {"2005", "7", "17", "0", "0", "0"}, viewerkit::DateTimeFields());
        AddProperty("ZoomTimeMax", {"2005", "7", "17", "0", "0", "0"}, viewerkit::DateTimeFields());
        AddProperty("ShowTimeStamps", {"0"}, flag);
    }

protected:
    void OnPropertyChanged(int index) override
    {
        if (index == kUsedDataItem || index == kSelectedPrns)
        {
            // Another quantity starts a new history.
            const int item = viewerkit::ToInt(Values(kUsedDataItem)[0]);
            const int prn = viewerkit::ToInt(Values(kSelectedPrns)[0]);
            std::lock_guard<std::mutex> lock(DataLock());
            if (item != item_.load() || prn != prn_.load())
            {
                samples_.clear();
            }
            item_.store(item);
            prn_.store(prn);
        }
    }

    QWidget* MakeView() override
    {
        chart_ = new CChartWidget();
        return chart_;
    }

    bool Take(CMsgBase& message) override
    {
        if (!state_.Take(message))
        {
            return false;
        }
        const std::optional<platform::FileTime> time = state_.FixTime();
        const std::optional<double> value = ValueOf(state_);
        if (!time || !value)
        {
            return false;
        }
        // A time before the last sample starts a new history (the receiver started over, or the first
        // date arrived after fixes that were dated by their reception).
        if (!samples_.empty() && *time < samples_.back().time)
        {
            samples_.clear();
        }
        // One sample per fix time: later messages of the same epoch refine it.
        if (!samples_.empty() && samples_.back().time == *time)
        {
            samples_.back().value = *value;
        }
        else
        {
            samples_.push_back(Sample{*time, *value});
            if (samples_.size() > kMaxSamples)
            {
                samples_.pop_front();
            }
        }
        return true;
    }

    void Forget() override
    {
        state_.Clear();
        samples_.clear();
    }

    void Refresh() override
    {
        std::vector<Sample> samples;
        {
            std::lock_guard<std::mutex> lock(DataLock());
            samples.assign(samples_.begin(), samples_.end());
        }
        if (!chart_)
        {
            return;
        }
        auto on = [this](int index) { return viewerkit::ToInt(Values(index)[0]) != 0; };
        auto pair = [this](int index) {
            return std::make_pair(viewerkit::ToDouble(Values(index)[0]),
                                  viewerkit::ToDouble(Values(index)[1]));
        };
        Axes axes;
        const int item = item_.load();
        axes.title = item == ItemSnr ? platform::FormatC("S/N of PRN %d (dB-Hz)", {prn_.load()})
                                     : std::string(kItemNames[std::clamp(item, 0, ItemCount - 1)]);
        const bool zoom = on(kZoomActivate);
        if (zoom)
        {
            axes.range = pair(kZoomRangeMinMax);
            axes.span = std::make_pair(viewerkit::ToFileTime(Values(kZoomTimeMin)),
                                       viewerkit::ToFileTime(Values(kZoomTimeMax)));
        }
        else
        {
            if (!on(kRangeAutoScale))
            {
                axes.range = pair(kRangeValueMinMax);
            }
            if (!on(kTimeAutoScale))
            {
                axes.span = std::make_pair(viewerkit::ToFileTime(Values(kTimeMin)),
                                           viewerkit::ToFileTime(Values(kTimeMax)));
            }
        }
        axes.timeStamps = on(kShowTimeStamps);
        chart_->SetSamples(std::move(samples), std::move(axes));
    }

private:
    // The chosen quantity in the state; nullopt while the messages have not given it.
    std::optional<double> ValueOf(const CNavigationState& state) const
    {
        switch (item_.load())
        {
        case ItemLatitude:
            return state.latitudeDeg;
        case ItemLongitude:
            return state.longitudeDeg;
        case ItemAltitude:
            return state.altitudeMslM;
        case ItemSpeed:
            return state.speedMps ? std::optional<double>(*state.speedMps * 3.6) : std::nullopt;
        case ItemHeading:
            return state.headingDeg;
        case ItemSatellitesUsed:
            return state.satellitesUsed ? std::optional<double>(*state.satellitesUsed) : std::nullopt;
        case ItemPdop:
            return state.pdop;
        case ItemHdop:
            return state.hdop;
        case ItemVdop:
            return state.vdop;
        case ItemSnr:
            for (const viewerkit::Satellite& satellite : state.SatellitesInView())
            {
                if (satellite.prn == prn_.load())
                {
                    return static_cast<double>(satellite.snrDbHz);
                }
            }
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    CNavigationState state_;     // guarded by DataLock
    std::deque<Sample> samples_; // guarded by DataLock
    // Read on the delivering thread; written with the properties on the GUI thread.
    std::atomic<int> item_{ItemAltitude};
    std::atomic<int> prn_{1};
    QPointer<CChartWidget> chart_;
};

} // namespace

SARLO_VIEWER_EXPORTS(CTrendChart, "History of a chosen quantity over time")
