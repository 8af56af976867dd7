// The one display tick of the GUI thread: every console queue (and any other window fed from
// delivering threads) registers a drain with it, and one 20 ms timer drains them all at a steady
// pace. A delivering thread wakes the GUI thread only when its queue goes from empty to waiting and
// no tick is armed, so a flood across many consoles costs one wake-up, then one timer event per tick,
// not a wake-up and a timer per console and batch.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class CGuiWakeup;
class QTimer;

class CDisplayTick : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 20;

    // The GUI thread's tick, made on first use (which must be on the GUI thread, before any
    // delivering thread can ask for it); it lives as long as the application object.
    static CDisplayTick& Instance();

    // GUI thread. drain runs at each tick and says whether it found anything to show; the tick keeps
    // going while any drain does, and stops after a tick that found nothing. Remove takes the key's
    // drain off the tick, if the tick still exists (a window may outlive the application object).
    void Add(const void* key, std::function<bool()> drain);
    static void Remove(const void* key);

    // Any thread: something waits; the next tick drains it (at most kIntervalMs from now while the
    // tick runs). Wakes the GUI thread only when no tick is armed.
    void Request();

    // GUI thread: the tick runs, from now or on after the tick under way, without waking anything
    // (a client added on the GUI thread that wants its next call).
    void Start();

    // GUI thread: runs every drain now, as a tick would (tests, and the timer).
    void Tick();

    // GUI thread, for tests: the ticks run so far, and whether the timer runs.
    std::uint64_t GetTickCount() const { return ticks_; }
    bool IsRunning() const;

private:
    explicit CDisplayTick(QObject* parent);
    void OnWake();

    struct Client
    {
        const void* key;
        std::function<bool()> drain;
    };

    // True from a Request until the tick that takes it; a Request that finds it set neither wakes
    // nor arms anything.
    std::atomic<bool> armed_{false};
    // Start was called since the last tick began: the tick goes on whatever the drains found.
    bool started_ = false;
    std::uint64_t ticks_ = 0;
    std::vector<Client> clients_;
    CGuiWakeup* wakeup_ = nullptr;
    QTimer* timer_ = nullptr;
};
