// Shared pieces of the user-interface tests: the application object for the whole test program,
// prompts that record instead of showing boxes, screenshots and event-loop waiting.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/Prompts.h"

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
