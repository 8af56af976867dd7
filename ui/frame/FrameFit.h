// Where a new child frame goes in the main window's free area.
#pragma once

#include <QRect>

// frame: the frame's wanted rectangle in screen coordinates (the hosted window's place widened by
// the frame's borders and caption); area: the free MDI area in screen coordinates. The result is
// relative to the area's top-left corner: no taller than the area less 10 pixels, moved up when it
// would end below the area's bottom less 5, and put at the left or top edge when it would start
// outside the area (or, horizontally, when it would not fit beside its left edge).
QRect FitViewerFrame(QRect frame, const QRect& area);
