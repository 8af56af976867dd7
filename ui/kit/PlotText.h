// Text on plots that may be drawn small (a viewer in a tile of a crowded workspace): numbers and
// labels shrink with the plot down to a size that stays readable.
#pragma once

#include <QFont>

// The smallest text on a plot, in points.
inline constexpr double kMinPlotTextPoints = 6.5;

// base, shrunk in half points (never below kMinPlotTextPoints) until its line height is at most
// pixels; base itself when it fits or is no larger than the minimum.
QFont PlotFont(const QFont& base, int pixels);
