// The hand-over between the threads that deliver messages and a console window: each message is
// queued with a reference of its own under a short lock; the first one after a drain wakes the GUI
// thread, which shows the whole batch 20 ms later and then gives the references back.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

class CGuiWakeup;
class CMsgBase;
class QTimer;

class CConsoleQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDrainMs = 20;

    // show runs on the GUI thread with each batch, oldest first; the queue releases the messages
    // after it. clear empties the console on the GUI thread (see Reset). Made on the GUI thread.
    CConsoleQueue(std::function<void(const std::vector<CMsgBase*>&)> show, std::function<void()> clear,
                  QObject* parent);
    // Releases every message still queued.
    ~CConsoleQueue() override;
    CConsoleQueue(const CConsoleQueue&) = delete;
    CConsoleQueue& operator=(const CConsoleQueue&) = delete;

    // Any thread.
    void Push(CMsgBase* message);
    // GUI thread: shows what is queued now.
    void Drain();
    // Any thread (a replay resets its receiver on the player thread): drops what waits, and clears
    // the console at once on the GUI thread, else on the GUI thread before the next batch.
    void Reset();

private:
    std::function<void(const std::vector<CMsgBase*>&)> show_;
    std::function<void()> clear_;
    std::mutex lock_;
    std::vector<CMsgBase*> pending_;
    bool armed_ = false;
    bool clearPending_ = false;
    CGuiWakeup* wakeup_ = nullptr;
    QTimer* drainTimer_ = nullptr;
};
