// The arithmetic of the replay windows, free of widgets so tables of cases can test it: the speed
// slider's positions and speeds, the timeline's time <-> fraction pair and its layout, the span texts,
// and the range that "Play from marker" plays.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <utility>

#include "platform/Time.h"

namespace replayui
{

// The speed slider runs from 1 to 100; 50 is real time.
inline constexpr int kSliderMin = 1;
inline constexpr int kSliderMax = 100;
inline constexpr int kSliderMiddle = 50;

// Speed of a slider position (1..100): 1 gives 0.118, 50 gives 1.0, 100 gives 10.0.
float SliderSpeed(int position);
// Slider position of a speed (clamped to 0..10 first); not an exact inverse of SliderSpeed.
int SliderPosition(float speed);

// Where t lies between start and end, 0..1; none before start, after end or for an empty range.
std::optional<float> TimeToFraction(platform::FileTime start, platform::FileTime end, platform::FileTime t);
// The time at fraction f (0..1) of the range; start for an empty range; none for f outside 0..1.
std::optional<platform::FileTime> FractionToTime(platform::FileTime start, platform::FileTime end, float f);

// A span of whole seconds as the timeline shows it: "%H:%M:%S", with "%D days, " in front from one
// day on (also "1 days").
std::string TimelineSpanText(std::int64_t seconds);
// The bar's text: the length, then the elapsed time in brackets: "00:10:00 (00:02:13)".
std::string TimelineBarText(platform::FileTime start, platform::FileTime end, platform::FileTime position);
// A marker's distance from the reference point as the marker list shows it: "%Dd %H:%M:%S"; empty for
// a negative span.
std::string MarkerSpanText(std::int64_t seconds);

// A rectangle as the timeline computes it: right and bottom lie just outside.
struct Box
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    Box Shrunk(int by) const { return {left + by, top + by, right - by, bottom - by}; }
    friend bool operator==(const Box&, const Box&) = default;
};

// The timeline's parts in a client area of width x height: the position bar in the lower half (4
// pixels in from the edges) and the marker strip of the same height directly above it.
struct TimelineLayout
{
    Box bar;
    Box markers;
};
TimelineLayout LayoutTimeline(int width, int height);
// Markers are drawn only when their strip is taller than 4 pixels.
bool MarkerStripUsable(const Box& strip);
// The x of a fraction inside a box drawn with a 1-pixel outline: left inner edge + trunc(inner width * f).
int FractionToX(const Box& outlined, float f);
// The fraction of the bar at x, as a click reports it (may lie outside 0..1 at the outline).
float XToFraction(const Box& bar, int x);

// The log time of a marker entry: time markers are their own time; an offset marker (bit 63) goes
// through offsetToTime, which may have none (no log file behind the replay).
using OffsetToTimeFn = std::function<std::optional<platform::FileTime>(std::uint64_t offset)>;
std::optional<platform::FileTime> MarkerTime(std::uint64_t entry, const OffsetToTimeFn& offsetToTime);

// "Play from marker": the numbers typed in the two fields (texts read like atoi; empty means the
// start and the end of the timeline) name entries of the marker list counted from 0 (entry 0 is the
// reference point). The range to play, earlier time first; none when both texts are equal or a
// number names no entry (or an entry without a time).
std::optional<std::pair<platform::FileTime, platform::FileTime>> MarkerRange(
    const std::list<std::uint64_t>& markers, const std::string& fromText, const std::string& toText,
    platform::FileTime timelineStart, platform::FileTime timelineEnd, const OffsetToTimeFn& offsetToTime);

// The time a manual entry of whole seconds after start names: no later than end.
platform::FileTime EnteredTime(platform::FileTime start, platform::FileTime end, std::uint64_t seconds);
// Whole seconds between two times (0 when end lies before start), cut to 32 bits as the entry takes it.
std::uint32_t WholeSecondsBetween(platform::FileTime from, platform::FileTime to);

} // namespace replayui
