// Where the Window menu's Tile and Cascade put the child windows, and the room they leave to the
// icons of minimised windows.
#include "ui/frame/WindowArrange.h"

#include <algorithm>

std::vector<QRect> TileRects(const QRect& area, int count, bool sideBySide)
{
    std::vector<QRect> places;
    if (count <= 0)
    {
        return places;
    }
    int lines = 1; // columns when stacked, rows when side by side
    while ((lines + 1) * (lines + 1) <= count)
    {
        ++lines;
    }
    const int across = sideBySide ? area.height() : area.width();
    const int along = sideBySide ? area.width() : area.height();
    for (int line = 0; line < lines; ++line)
    {
        const int inLine = count / lines + (line >= lines - count % lines ? 1 : 0);
        const int lineStart = across * line / lines;
        const int lineEnd = across * (line + 1) / lines;
        for (int k = 0; k < inLine; ++k)
        {
            const int start = along * k / inLine;
            const int end = along * (k + 1) / inLine;
            places.push_back(sideBySide ? QRect(area.left() + start, area.top() + lineStart, end - start, lineEnd - lineStart)
                                        : QRect(area.left() + lineStart, area.top() + start, lineEnd - lineStart, end - start));
        }
    }
    return places;
}

std::vector<QRect> CascadeRects(const QRect& area, int count, int step)
{
    std::vector<QRect> places;
    if (count <= 0)
    {
        return places;
    }
    step = std::max(step, 1);
    // Three quarters of the area, smaller (down to a third) where that lets every window step one
    // caption further: each caption then shows below the next window.
    const int diagonal = (count - 1) * step;
    auto side = [diagonal](int room)
    { return std::max(1, std::clamp(room - diagonal, room / 3, std::max(room * 3 / 4, room / 3))); };
    const QSize size(side(area.width()), side(area.height()));
    // Windows past what fits down the area start a new run at the top, moved right by so much that
    // the captions of the run before keep their left part (their icon and the start of their title)
    // in sight.
    const int perRun = std::max(1, std::min((area.height() - size.height()) / step,
                                            (area.width() - size.width()) / step) + 1);
    const int captionRoom = std::max(4 * step, area.width() / 8);
    const int runShift = (perRun - 1) * step + captionRoom;
    int runStart = 0;
    for (int i = 0; i < count; ++i)
    {
        const int inRun = i % perRun;
        if (i > 0 && inRun == 0)
        {
            runStart += runShift;
            if (runStart + size.width() > area.width())
            {
                runStart = 0;
            }
        }
        const int x = std::min(runStart + inRun * step, std::max(0, area.width() - size.width()));
        places.emplace_back(area.topLeft() + QPoint(x, inRun * step), size);
    }
    return places;
}

QRect AreaAboveIcons(const QRect& area, const std::vector<QRect>& icons)
{
    QRect above = area;
    const int half = area.top() + area.height() / 2;
    for (const QRect& icon : icons)
    {
        if (icon.intersects(area) && icon.top() >= half)
        {
            above.setBottom(std::min(above.bottom(), icon.top() - 1));
        }
    }
    return above;
}
