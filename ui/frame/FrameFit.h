// Where child frames go in the main window's workspace: a new frame in the free area, and a frame a
// configuration placed, kept inside the workspace whatever screen it was saved on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <vector>

class QMdiArea;

// frame: the frame's wanted rectangle in screen coordinates (the hosted window's place widened by
// the frame's borders and caption); area: the free MDI area in screen coordinates. The result is
// relative to the area's top-left corner: no taller than the area less 10 pixels, moved up when it
// would end below the area's bottom less 5, and put at the left or top edge when it would start
// outside the area (or, horizontally, when it would not fit beside its left edge).
QRect FitViewerFrame(QRect frame, const QRect& area);

// frame and the result in the workspace's coordinates (its top-left corner is 0, 0), each axis on its
// own: a frame inside stays as it is; one that runs over the far edge by less than a quarter of its
// size (the workspace's where it is larger) is cut there and keeps its place; any other is shrunk to
// the workspace where it is larger and moved the least that puts it inside. Never below minimum: a
// frame whose minimum is larger than the workspace keeps its top-left corner (title and system menu)
// inside.
QRect FitIntoWorkspace(QRect frame, const QSize& workspace, const QSize& minimum);

// Keeps the child frames a configuration placed inside the workspace of an MDI area while the main
// window settles (shown, maximised by the window manager, bars and docks restored): each is fitted
// from its placed rectangle when it is placed and at every resize of the workspace, so that it takes
// back its place when the workspace grows again. It lets a frame go once anything else moves or sizes
// it (the user's mouse, Tile, Cascade). Maximised and minimised frames are left to the MDI area. GUI
// thread.
class CWorkspaceKeeper : public QObject
{
public:
    explicit CWorkspaceKeeper(QMdiArea* area);

    // frame: a child frame of the area, just placed at its configured rectangle.
    void Keep(QWidget* frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Kept
    {
        QPointer<QWidget> frame;
        // Where the configuration put it, and where the keeper put it last.
        QRect placed;
        QRect fitted;
    };

    void Fit(Kept& kept);
    void Forget(QObject* frame);

    // Held as plain widgets: the keeper still sees events while the area is being destroyed, when it
    // is no longer a QMdiArea.
    QPointer<QWidget> area_;
    QPointer<QWidget> viewport_;
    std::vector<Kept> kept_;
};
