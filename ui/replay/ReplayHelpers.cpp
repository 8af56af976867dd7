// The replay windows' arithmetic: slider, timeline geometry, span texts and marker ranges.
#include "ui/replay/ReplayHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Numbers.h"
#include "recording/LogMarkerList.h"

namespace replayui
{
namespace
{

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t WholeSeconds(platform::FileTime t)
{
    // Each time is cut to a whole second on its own, so a difference of two results counts second
    // boundaries crossed, not elapsed ticks.
    return static_cast<std::int64_t>(t.ticks / platform::kTicksPerSecond);
}

} // namespace

// Two straight lines that meet at 50. Above the middle each step adds 0.18, so 75 gives 25 / 50 *
// 9 + 1 = 5.5; below it each step adds 0.018, so 25 gives 0.55.
float SliderSpeed(int position)
{
    if (position > kSliderMiddle)
    {
        return static_cast<float>(static_cast<double>(position - kSliderMiddle) / 50.0 * 9.0 + 1.0);
    }
    if (position < kSliderMiddle)
    {
        return static_cast<float>(position) / 50.0F * 0.9F + 0.1F;
    }
    return 1.0F;
}

int SliderPosition(float speed)
{
    float s = speed;
    // Written as a negated comparison so that NaN also ends up at 0; a plain s <= 0 would let it
    // through to the integer casts.
    if (!(s > 0.0F))
    {
        s = 0.0F;
    }
    if (s > 10.0F)
    {
        s = 10.0F;
    }
    if (s > 1.0F)
    {
        return static_cast<int>((static_cast<double>(s) - 1.0) / 9.0 * 50.0) + kSliderMiddle;
    }
    if (s < 1.0F)
    {
        // Speeds below 0.1 come out under the slider's minimum: 0 gives -5 + 1 = -4. The caller
        // has to clamp the result.
        return static_cast<int>((s - 0.1F) / 0.9F * 50.0F) + 1;
    }
    return kSliderMiddle;
}

std::optional<float> TimeToFraction(platform::FileTime start, platform::FileTime end, platform::FileTime t)
{
    // This test has to come before the subtractions: ticks are unsigned and would wrap for a time
    // before start. It also keeps a zero span out of the division.
    if (t < start || t > end || end == start)
    {
        return std::nullopt;
    }
    const auto done = static_cast<std::int64_t>(t.ticks - start.ticks);
    const auto span = static_cast<std::int64_t>(end.ticks - start.ticks);
    return static_cast<float>(static_cast<double>(done) / static_cast<double>(span));
}

std::optional<platform::FileTime> FractionToTime(platform::FileTime start, platform::FileTime end, float f)
{
    // The negated form refuses NaN as well as negative fractions, including the -1 that
    // XToFraction returns for a bar without width.
    if (!(f >= 0.0F) || f > 1.0F)
    {
        return std::nullopt;
    }
    if (end == start)
    {
        return start;
    }
    const auto span = static_cast<std::int64_t>(end.ticks - start.ticks);
    // The product is truncated to a whole tick, so a time turned into a float fraction and back
    // may not return exactly.
    const auto part = static_cast<std::int64_t>(static_cast<double>(span) * static_cast<double>(f));
    return platform::FileTime{start.ticks + static_cast<std::uint64_t>(part)};
}

std::string TimelineSpanText(std::int64_t seconds)
{
    const std::int64_t days = seconds / kSecondsPerDay;
    const std::int64_t rest = seconds % kSecondsPerDay;
    // For 90061 seconds, days is 1 and rest is 3661, which gives "1 days, 01:01:01".
    const std::string clock = platform::FormatC(
        "%02lld:%02lld:%02lld", {rest / 3600, (rest / 60) % 60, rest % 60});
    return days > 0 ? platform::FormatC("%lld days, %s", {days, clock}) : clock;
}

std::string TimelineBarText(platform::FileTime start, platform::FileTime end, platform::FileTime position)
{
    // Both ends are cut to whole seconds before subtracting. A start at 0.9 s and an end at 10.1 s
    // show 10 seconds, although only 9.2 passed.
    const std::int64_t length = WholeSeconds(end) - WholeSeconds(start);
    const std::int64_t elapsed = WholeSeconds(position) - WholeSeconds(start);
    return platform::FormatC("%s (%s)", {TimelineSpanText(length), TimelineSpanText(elapsed)});
}

std::string MarkerSpanText(std::int64_t seconds)
{
    if (seconds < 0)
    {
        return std::string();
    }
    // Unlike the timeline's text, the day count is always present: 3661 seconds give "0d
    // 01:01:01".
    const std::int64_t rest = seconds % kSecondsPerDay;
    return platform::FormatC("%lldd %02lld:%02lld:%02lld",
                             {seconds / kSecondsPerDay, rest / 3600, (rest / 60) % 60, rest % 60});
}

TimelineLayout LayoutTimeline(int width, int height)
{
    const int half = height / 2;
    const Box inner = Box{0, 0, width, height}.Shrunk(4);
    TimelineLayout layout;
    layout.bar = {inner.left, inner.bottom - half, inner.right, inner.bottom};
    // The strip's bottom is the bar's top. As a bottom edge lies just outside its box, the two
    // touch without sharing a pixel row.
    layout.markers = {inner.left, layout.bar.top - half, inner.right, layout.bar.top};
    return layout;
}

bool MarkerStripUsable(const Box& strip)
{
    return strip.Height() > 4;
}

int FractionToX(const Box& outlined, float f)
{
    const Box inner = outlined.Shrunk(1);
    // For a box from x 4 to 196 the inner part runs from 5 to 195, so 0.5 gives 5 + 95 = 100. A
    // fraction of 1 gives 195, the first column past the inner part.
    return inner.left + static_cast<int>(static_cast<float>(inner.Width()) * f);
}

float XToFraction(const Box& bar, int x)
{
    if (bar.Width() <= 0)
    {
        return -1.0F;
    }
    // Measures over the whole box, outline included, whereas FractionToX measures inside the
    // outline; the two are close but not exact inverses.
    return static_cast<float>(x - bar.left) / static_cast<float>(bar.Width());
}

std::optional<platform::FileTime> MarkerTime(std::uint64_t entry, const OffsetToTimeFn& offsetToTime)
{
    if ((entry & kLogMarkerOffsetBit) == 0)
    {
        return platform::FileTime{entry};
    }
    if (!offsetToTime)
    {
        return std::nullopt;
    }
    // The flag bit is masked off first, so the callback receives the plain offset.
    return offsetToTime(entry & ~kLogMarkerOffsetBit);
}

std::optional<std::pair<platform::FileTime, platform::FileTime>> MarkerRange(
    const std::list<std::uint64_t>& markers, const std::string& fromText, const std::string& toText,
    platform::FileTime timelineStart, platform::FileTime timelineEnd, const OffsetToTimeFn& offsetToTime)
{
    // Compares the texts, not the numbers: two empty fields give no range, while "1" and "01" go
    // on and both name entry 1.
    if (fromText == toText)
    {
        return std::nullopt;
    }
    // An empty field stands for the timeline's end of that side; a number for a list entry.
    std::optional<platform::FileTime> from;
    std::optional<platform::FileTime> to;
    // An empty field gets -1, which the entry counter k never reaches, so the list cannot
    // overwrite the timeline's end set below.
    const std::int32_t fromNumber = fromText.empty() ? -1 : platform::ParseIntPrefix(fromText);
    const std::int32_t toNumber = toText.empty() ? -1 : platform::ParseIntPrefix(toText);
    if (fromText.empty())
    {
        from = timelineStart;
    }
    if (toText.empty())
    {
        to = timelineEnd;
    }
    std::int32_t k = 0;
    // Walks the list once for both numbers and stops as soon as both sides have a time. A number
    // past the last entry leaves its side unset, which the check after the loop turns into no
    // range.
    for (auto it = markers.begin(); it != markers.end() && !(from && to); ++it, ++k)
    {
        if (!from && k == fromNumber)
        {
            from = MarkerTime(*it, offsetToTime);
            if (!from)
            {
                return std::nullopt;
            }
        }
        if (!to && k == toNumber)
        {
            to = MarkerTime(*it, offsetToTime);
            if (!to)
            {
                return std::nullopt;
            }
        }
    }
    if (!from || !to)
    {
        return std::nullopt;
    }
    // Entries need not be typed in time order: from "3" to "1" plays the same stretch as from "1"
    // to "3".
    if (*to < *from)
    {
        std::swap(from, to);
    }
    return std::make_pair(*from, *to);
}

platform::FileTime EnteredTime(platform::FileTime start, platform::FileTime end, std::uint64_t seconds)
{
    // The largest number of seconds that can be added to start without wrapping 64 bits. A larger
    // entry is treated as past the end instead of wrapping to an early time.
    const std::uint64_t limit = (std::numeric_limits<std::uint64_t>::max() - start.ticks) / platform::kTicksPerSecond;
    if (seconds > limit)
    {
        return end;
    }
    const platform::FileTime t{start.ticks + seconds * platform::kTicksPerSecond};
    return t > end ? end : t;
}

std::uint32_t WholeSecondsBetween(platform::FileTime from, platform::FileTime to)
{
    // Guards the unsigned subtraction, which would otherwise wrap to a huge span.
    if (to < from)
    {
        return 0;
    }
    return static_cast<std::uint32_t>((to.ticks - from.ticks) / platform::kTicksPerSecond);
}

} // namespace replayui
