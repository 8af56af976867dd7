// The consoles' message queue.
#include "ui/ConsoleQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <utility>

#include "messages/MsgBase.h"
#include "ui/GuiWakeup.h"

// Collects messages from several threads and shows them in batches on the GUI thread. Push takes a
// reference and queues the message; the first push after a drain sets armed_ and wakes the GUI
// thread, whose timer then runs Drain. lock_ guards pending_, armed_ and clearPending_, while the
// callbacks and the releases run outside it.
CConsoleQueue::CConsoleQueue(std::function<void(const std::vector<CMsgBase*>&)> show,
                             std::function<void()> clear, QObject* parent)
    : QObject(parent), show_(std::move(show)), clear_(std::move(clear))
{
    drainTimer_ = new QTimer(this);
    drainTimer_->setSingleShot(true);
    drainTimer_->setInterval(kDrainMs);
    connect(drainTimer_, &QTimer::timeout, this, &CConsoleQueue::Drain);
    // The first message after a drain wakes the GUI thread, which arms the drain timer.
    wakeup_ = new CGuiWakeup(
        [this]
        {
            // A running timer is left alone; restarting it on a wake-up could postpone the waiting
            // batch.
            if (!drainTimer_->isActive())
            {
                drainTimer_->start();
            }
        },
        this);
}

CConsoleQueue::~CConsoleQueue()
{
    std::vector<CMsgBase*> left;
    {
        std::lock_guard<std::mutex> lock(lock_);
        left.swap(pending_);
        armed_ = false;
    }
    for (CMsgBase* message : left)
    {
        message->Release();
    }
}

void CConsoleQueue::Push(CMsgBase* message)
{
    if (message == nullptr)
    {
        return;
    }
    message->AddRef();
    std::lock_guard<std::mutex> lock(lock_);
    pending_.push_back(message);
    if (!armed_)
    {
        armed_ = true;
        // Under the lock: the destructor takes it before the wake-up goes.
        wakeup_->Wake();
    }
}

void CConsoleQueue::Drain()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    std::vector<CMsgBase*> taken;
    bool clear = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        taken.swap(pending_);
        // Reset together with the swap: a message pushed after this lock wakes the GUI thread
        // again and lands in the next batch.
        armed_ = false;
        clear = std::exchange(clearPending_, false);
    }
    // Clearing comes first, since the batch holds messages pushed after the reset.
    if (clear)
    {
        clear_();
    }
    show_(taken);
    for (CMsgBase* message : taken)
    {
        message->Release();
    }
}

void CConsoleQueue::Reset()
{
    std::vector<CMsgBase*> dropped;
    const bool guiThread = QThread::currentThread() == thread();
    {
        std::lock_guard<std::mutex> lock(lock_);
        dropped.swap(pending_);
        if (!guiThread)
        {
            clearPending_ = true;
            // A wake-up already on its way leads to a Drain that sees clearPending_ too.
            if (!armed_)
            {
                armed_ = true;
                wakeup_->Wake();
            }
        }
    }
    for (CMsgBase* message : dropped)
    {
        message->Release();
    }
    if (guiThread)
    {
        clear_();
    }
}
