// Fitting child frames into the workspace.
#include "ui/frame/FrameFit.h"

#include <QEvent>
#include <QMdiArea>

#include <algorithm>
#include <utility>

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

namespace
{

// One axis of FitIntoWorkspace: the start and length along it.
std::pair<int, int> FitAlong(int start, int length, int room, int least)
{
    const int size = std::max(std::min(length, room), least);
    // A small overrun is cut off the far edge, so that windows placed side by side stay side by side;
    // a larger one (or a start outside) moves the window instead.
    if (start >= 0 && room - start >= least && room - start > size * 3 / 4)
    {
        return {start, std::min(size, room - start)};
    }
    return {std::clamp(start, 0, std::max(0, room - size)), size};
}

} // namespace

QRect FitIntoWorkspace(QRect frame, const QSize& workspace, const QSize& minimum)
{
    const auto [x, width] = FitAlong(frame.left(), frame.width(), workspace.width(), minimum.width());
    const auto [y, height] = FitAlong(frame.top(), frame.height(), workspace.height(), minimum.height());
    return {x, y, width, height};
}

CWorkspaceKeeper::CWorkspaceKeeper(QMdiArea* area) : QObject(area), area_(area), viewport_(area->viewport())
{
    viewport_->installEventFilter(this);
}

void CWorkspaceKeeper::Keep(QWidget* frame)
{
    if (frame == nullptr)
    {
        return;
    }
    Forget(frame);
    kept_.push_back(Kept{frame, frame->geometry(), frame->geometry()});
    frame->installEventFilter(this);
    Fit(kept_.back());
}

bool CWorkspaceKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (viewport_ && watched == viewport_.data())
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        {
            std::erase_if(kept_, [](const Kept& kept) { return kept.frame.isNull(); });
            for (Kept& kept : kept_)
            {
                Fit(kept);
            }
        }
        return false;
    }
    const auto found =
        std::find_if(kept_.begin(), kept_.end(), [watched](const Kept& kept) { return kept.frame == watched; });
    if (found == kept_.end())
    {
        return false;
    }
    // The user takes it in hand, or something else placed it: it is theirs from now on.
    if (event->type() == QEvent::MouseButtonPress ||
        ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && found->frame->geometry() != found->fitted &&
         !found->frame->isMinimized() && !found->frame->isMaximized()))
    {
        Forget(watched);
    }
    return false;
}

void CWorkspaceKeeper::Forget(QObject* frame)
{
    const auto gone = std::remove_if(kept_.begin(), kept_.end(),
                                     [frame](const Kept& kept) { return kept.frame.isNull() || kept.frame == frame; });
    if (gone != kept_.end())
    {
        frame->removeEventFilter(this);
        kept_.erase(gone, kept_.end());
    }
}

void CWorkspaceKeeper::Fit(Kept& kept)
{
    QWidget* frame = kept.frame.data();
    // Before the main window is shown its workspace has no size worth fitting into.
    if (!area_ || !viewport_ || frame == nullptr || !area_->isVisible() || frame->isMaximized() || frame->isMinimized())
    {
        return;
    }
    const QSize workspace = viewport_->size();
    if (workspace.isEmpty())
    {
        return;
    }
    kept.fitted =
        FitIntoWorkspace(kept.placed, workspace, frame->minimumSize().expandedTo(frame->minimumSizeHint()));
    if (kept.fitted != frame->geometry())
    {
        frame->setGeometry(kept.fitted);
    }
}
