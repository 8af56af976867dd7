// Shared pieces of the user-interface tests: the application object for the whole test program,
// prompts that record instead of showing boxes, screenshots and event-loop waiting.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/Prompts.h"
#include "ui/kit/SmallControls.h"

namespace uitest
{

// Records every box and answers every question with the set answer.
class CRecordingPrompts : public CPrompts
{
public:
    void Show(QWidget*, const std::string& text, Icon icon) override
    {
        shown.push_back(text);
        icons.push_back(icon);
    }
    bool AskYesNo(QWidget*, const std::string& text) override
    {
        shown.push_back(text);
        return yes;
    }
    bool AskOkCancel(QWidget*, const std::string& text, const std::string& = {}) override
    {
        shown.push_back(text);
        return ok;
    }
    std::optional<std::string> AskFolder(QWidget*, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> AskSaveFile(QWidget*, const std::string&) override { return std::nullopt; }
    std::optional<std::string> AskOpenFile(QWidget*, const std::string&) override { return openAnswer; }

    std::vector<std::string> shown;
    std::vector<Icon> icons;
    bool yes = false;
    bool ok = true;
    std::optional<std::string> openAnswer;
};

// With SARLO_SCREENSHOT_DIR set (a run under a real X server), the window as shown goes to a file.
inline void Screenshot(QWidget& window, const char* name)
{
    if (const char* dir = std::getenv("SARLO_SCREENSHOT_DIR"))
    {
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(dir) + "/" + name));
    }
}

// A shown window lies on its screen whole, could be made as small as its screen or a small one
// (800x600, less a window manager's caption) whatever it holds, and every visible button lies inside
// it; a button in a scrolled body need only be reachable there (the body itself lies inside the window).
inline void ExpectOnTheScreen(QWidget& window)
{
    const QRect screen = window.screen()->availableGeometry();
    const int caption = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const QSize room = screen.size().boundedTo(QSize(800, 600 - caption));
    // Without a window manager a window may be squeezed below what it asks for: ask it.
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint());
    EXPECT_LE(least.width(), room.width()) << "least width";
    EXPECT_LE(least.height(), room.height()) << "least height";
    EXPECT_LE(window.sizeHint().width(), room.width()) << "wanted width";
    // What the window shows: the offscreen platform's made-up frame may stick out by its width.
    EXPECT_TRUE(screen.contains(window.geometry()))
        << "window at " << window.geometry().x() << "," << window.geometry().y() << " sized "
        << window.width() << "x" << window.height() << " on a screen of " << screen.width() << "x"
        << screen.height();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
    {
        if (!button->isVisibleTo(&window))
        {
            continue;
        }
        const QWidget* shown = button;
        for (const QWidget* up = button->parentWidget(); up != nullptr && up != &window; up = up->parentWidget())
        {
            if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr)
            {
                shown = up;
            }
        }
        EXPECT_TRUE(window.rect().contains(QRect(shown->mapTo(&window, QPoint(0, 0)), shown->size())))
            << button->text().toStdString() << " is cut off";
    }
}

// A name box (CNameComboBox, also one a plug-in made) showing a long row: elided in the middle (its start
// and end shown), whole in the tool tip; the row's tool tip starts with it.
inline void ExpectElidedName(const QComboBox& box, const QString& whole)
{
    ASSERT_EQ(box.currentText(), whole);
    EXPECT_LT(box.sizeHint().width(), box.fontMetrics().horizontalAdvance(whole) / 4) << "the name widens the box";
    QString shown;
    ASSERT_TRUE(QMetaObject::invokeMethod(const_cast<QComboBox*>(&box), "ShownText", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, shown)))
        << "not a name box: " << box.metaObject()->className();
    EXPECT_LT(shown.size(), whole.size() / 2) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(shown.front(), whole.front());
    EXPECT_EQ(shown.back(), whole.back());
    EXPECT_EQ(box.toolTip(), whole);
    const QString rowTip = box.itemData(box.currentIndex(), Qt::ToolTipRole).toString();
    EXPECT_TRUE(rowTip == whole || rowTip.startsWith(whole + QLatin1Char('\n'))) << rowTip.toStdString();
}

// Runs the event loop until the condition holds or the time is up; the condition's last value. The
// default time is generous: a condition that holds returns at once, and on a machine loaded by a
// whole suite run side by side a pseudo-terminal's bytes can take seconds to reach a window.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > timeout.count())
        {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace uitest
