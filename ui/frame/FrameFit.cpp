// Fitting new child frames into the free area.
#include "ui/frame/FrameFit.h"

#include <algorithm>

QRect FitViewerFrame(QRect frame, const QRect& area)
{
    constexpr int kHeightMargin = 10;
    constexpr int kBottomMargin = 5;
    if (frame.height() > area.height() - kHeightMargin)
    {
        frame.setHeight(area.height() - kHeightMargin);
    }
    const int lowest = area.top() + area.height() - kBottomMargin;
    const int bottom = frame.top() + frame.height();
    if (bottom > lowest)
    {
        frame.translate(0, lowest - bottom);
    }
    int x = frame.left() - area.left();
    if (x < 0 || x >= area.width() - frame.width())
    {
        x = 0;
    }
    int y = frame.top() - area.top();
    if (y < 0)
    {
        y = 0;
    }
    return {x, y, frame.width(), std::max(frame.height(), 0)};
}
