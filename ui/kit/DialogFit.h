// Dialogs on small screens: a body that scrolls where the screen is too small for it, with what must
// stay in sight (the buttons) laid out outside it, and a first size that is what the dialog asks for,
// bounded by its screen.
#pragma once

#include <QScrollArea>

// A scroll area for a dialog's body; lay the body out on Content(). It asks for the whole body, so that
// where the screen has room nothing scrolls and the dialog looks as without it, and gives way down to
// a few lines where the screen is smaller. It never scrolls sideways: it is always as wide as the
// body's least width with the scroll bar beside it.
class CDialogBody : public QScrollArea
{
public:
    explicit CDialogBody(QWidget* parent);

    QWidget* Content() const { return widget(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// At its first showing the window takes the size it asks for, bounded by the free area of its screen
// less the window manager's frame (judged from its parent window's), and never below its least size.
// Without this a window gets at most two thirds of the screen's height, so that a dialog whose body
// can scroll would scroll on a screen that has room for it.
void FitToScreenWhenShown(QWidget* window);
