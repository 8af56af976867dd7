// Where the Window menu's Tile and Cascade put the child windows, and the room they leave to the
// icons of minimised windows.
#pragma once

#include <QRect>

#include <vector>

// Where Tile puts count windows in area: a grid as near square as the count allows. Stacked (one above
// the other) in floor(sqrt(count)) columns, or side by side in as many rows; the last columns or rows
// take one window more when the count does not divide.
std::vector<QRect> TileRects(const QRect& area, int count, bool sideBySide);
// Where Cascade puts count windows in area: each step (a caption's height) further right and down,
// so that every caption stays in sight; each three quarters of the area, or smaller down to a third
// where that keeps all of them on one diagonal. Windows past that start a new run at the top, moved
// right so far that the captions before keep their left part in sight.
std::vector<QRect> CascadeRects(const QRect& area, int count, int step);
// The part of area above the icons of minimised windows (their rows along the area's foot), which
// Tile and Cascade leave free. Icons in the upper half of the area (moved there by the user) leave
// the area whole.
QRect AreaAboveIcons(const QRect& area, const std::vector<QRect>& icons);
