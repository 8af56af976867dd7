// Dialogs on small screens.
#include "ui/kit/DialogFit.h"

#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace
{

// The least height of a body that scrolls: a few lines of text.
constexpr int kLeastBodyLines = 6;

// Sizes its window at the first showing, then goes.
class CFitAtFirstShow : public QObject
{
public:
    explicit CFitAtFirstShow(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || watched != parent())
        {
            return false;
        }
        auto* window = static_cast<QWidget*>(watched);
        window->removeEventFilter(this);
        deleteLater();
        const QScreen* screen = window->screen();
        if (screen == nullptr)
        {
            return false;
        }
        // The window manager's frame is not known before the window is mapped: its parent's tells it.
        const QWidget* owner = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
        const bool overOwner = owner != nullptr && owner->isVisible();
        QMargins frame;
        if (overOwner)
        {
            const QRect outer = owner->frameGeometry();
            const QRect inner = owner->geometry();
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        }
        const QRect area = screen->availableGeometry();
        const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
        const QSize size = window->sizeHint().boundedTo(area.marginsRemoved(frame).size()).expandedTo(least);
        window->resize(size);
        // Over the middle of its parent, its frame inside the screen's free area. Placed here, where
        // the frame is known: a dialog's own placing guesses one.
        QRect outer(QPoint(0, 0), size.grownBy(frame));
        outer.moveCenter(overOwner ? owner->frameGeometry().center() : area.center());
        outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
        outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
        window->move(outer.topLeft());
        return false;
    }
};

} // namespace

CDialogBody::CDialogBody(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body's controls take the focus, not the area around them; it scrolls to the one focused.
    setFocusPolicy(Qt::NoFocus);
    // The area watches its content's events (eventFilter below).
    setWidget(new QWidget(this));
}

QSize CDialogBody::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const QSize body = Content()->sizeHint().expandedTo(Content()->minimumSizeHint());
    return QSize(std::max(body.width() + frame, minimumSizeHint().width()), body.height() + frame);
}

QSize CDialogBody::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    const QSize body = Content()->minimumSizeHint();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return QSize(body.width() + bar + frame,
                 std::min(body.height(), fontMetrics().lineSpacing() * kLeastBodyLines) + frame);
}

bool CDialogBody::eventFilter(QObject* watched, QEvent* event)
{
    // The body's own changes (a list filled, a box shown) reach the dialog's layout.
    if (watched == Content() && event->type() == QEvent::LayoutRequest)
    {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void FitToScreenWhenShown(QWidget* window)
{
    new CFitAtFirstShow(window);
}
