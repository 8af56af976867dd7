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
    const QSize size(std::max(1, area.width() * 3 / 4), std::max(1, area.height() * 3 / 4));
    step = std::max(step, 1);
    int offset = 0;
    for (int i = 0; i < count; ++i)
    {
        if (offset + size.width() > area.width() || offset + size.height() > area.height())
        {
            offset = 0;
        }
        places.emplace_back(area.topLeft() + QPoint(offset, offset), size);
        offset += step;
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
