// Fonts for plots drawn small.
#include "ui/kit/PlotText.h"

#include <QFontMetrics>

// Lowers a font in half-point steps until one line fits the height: 8 points tries 8, 7.5 and 7,
// then returns 6.5 whether it fits or not.
QFont PlotFont(const QFont& base, int pixels)
{
    QFont font = base;
    const double basePoints = base.pointSizeF();
    // A font sized in pixels reports -1 points and is returned unchanged here.
    if (basePoints <= kMinPlotTextPoints)
    {
        return font;
    }
    for (double points = basePoints; points > kMinPlotTextPoints; points -= 0.5)
    {
        font.setPointSizeF(points);
        if (QFontMetrics(font).height() <= pixels)
        {
            return font;
        }
    }
    font.setPointSizeF(kMinPlotTextPoints);
    return font;
}
