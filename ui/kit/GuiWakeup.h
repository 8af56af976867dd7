// A wake-up call from any thread to the GUI thread. Worker threads put their work into a queue of
// the receiving window under that window's own lock and then call Wake; the GUI thread runs the
// callback, which drains the queue. Nothing but a counter crosses threads, so the hand-over is
// visible to ThreadSanitizer, and Qt's event queue is never written from another thread.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;

class CGuiWakeup : public QObject
{
    Q_OBJECT

public:
    // Made on the GUI thread; onWake runs there after one or more Wake calls.
    explicit CGuiWakeup(std::function<void()> onWake, QObject* parent = nullptr);
    ~CGuiWakeup() override;
    CGuiWakeup(const CGuiWakeup&) = delete;
    CGuiWakeup& operator=(const CGuiWakeup&) = delete;

    // Any thread. The owner makes sure no Wake runs while the object is destroyed.
    void Wake();
    // Any thread: the Wake calls of every wake-up object so far (tests count the GUI thread's
    // wake-ups with it).
    static std::uint64_t GetWakeCount();

private:
    void OnActivated();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> onWake_;
};
