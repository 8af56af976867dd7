// The hand-over between the threads that deliver messages and a console window: each message is
// queued with a reference of its own under a short lock; the first one after a drain asks the GUI
// thread's display tick (CDisplayTick) for a drain, and the next tick shows the whole batch and then
// gives the references back. A console never
// shows more rows than its limit (MaxMsgAmount), so no more than that many wait: when the GUI thread
// falls behind, the oldest waiting messages are released at once and only counted, and the next
// batch tells how many were skipped.
#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class CDisplayTick;
class CMsgBase;

class CConsoleQueue : public QObject
{
    Q_OBJECT

public:
    // accept runs on the delivering thread and says whether the message can give the console a row
    // (only those wait and count against the limit); it reads the message only. show runs on the GUI
    // thread with each batch, oldest first, and the number of messages skipped before it (0 when none);
    // the queue releases the messages after it. clear empties the console on the GUI thread (see
    // Reset). Made on the GUI thread.
    CConsoleQueue(std::function<bool(const CMsgBase&)> accept,
                  std::function<void(const std::vector<CMsgBase*>&, std::uint64_t)> show,
                  std::function<void()> clear, QObject* parent);
    // Releases every message still queued.
    ~CConsoleQueue() override;
    CConsoleQueue(const CConsoleQueue&) = delete;
    CConsoleQueue& operator=(const CConsoleQueue&) = delete;

    // Any thread. Keeps at most MaxMsgAmount messages waiting (at least one), the newest, and one less
    // once some were skipped (their row fills the last place); an older one that has to make room is
    // released here.
    void Push(CMsgBase* message);
    // GUI thread: shows what is queued now (the display tick calls it); true when anything was
    // queued or a clear was pending.
    bool Drain();
    // Any thread (a replay resets its receiver on the player thread): drops what waits, and clears
    // the console at once on the GUI thread, else on the GUI thread before the next batch.
    void Reset();
    // Any thread: the messages waiting now.
    std::size_t GetWaitingCount();

private:
    std::function<bool(const CMsgBase&)> accept_;
    std::function<void(const std::vector<CMsgBase*>&, std::uint64_t)> show_;
    std::function<void()> clear_;
    std::mutex lock_;
    std::deque<CMsgBase*> pending_;
    // Messages released unshown since the last drain.
    std::uint64_t skipped_ = 0;
    bool armed_ = false;
    bool clearPending_ = false;
    // Only the first message after a drain asks the tick for the next one (armed_).
    CDisplayTick* tick_ = nullptr;
};
