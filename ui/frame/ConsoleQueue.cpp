// The consoles' message queue.
#include "ui/frame/ConsoleQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

#include "core/RecordingServices.h"
#include "messages/MsgBase.h"
#include "ui/kit/DisplayTick.h"

namespace
{

void ReleaseAll(const std::vector<CMsgBase*>& messages)
{
    for (CMsgBase* message : messages)
    {
        message->Release();
    }
}

} // namespace

CConsoleQueue::CConsoleQueue(std::function<bool(const CMsgBase&)> accept,
                             std::function<void(const std::vector<CMsgBase*>&, std::uint64_t)> show,
                             std::function<void()> clear, QObject* parent)
    : QObject(parent), accept_(std::move(accept)), show_(std::move(show)), clear_(std::move(clear))
{
    // The tick keeps a callback that captures this, registered under the queue's address, so the
    // destructor takes it off again before the members go.
    tick_ = &CDisplayTick::Instance();
    tick_->Add(this, [this] { return Drain(); });
}

CConsoleQueue::~CConsoleQueue()
{
    CDisplayTick::Remove(this);
    std::vector<CMsgBase*> left;
    {
        std::lock_guard<std::mutex> lock(lock_);
        left.assign(pending_.begin(), pending_.end());
        pending_.clear();
        armed_ = false;
    }
    ReleaseAll(left);
}

void CConsoleQueue::Push(CMsgBase* message)
{
    if (message == nullptr || !accept_(*message))
    {
        return;
    }
    // At least one waits, so a limit of 0 still lets the console see (and drop) the newest row. Once
    // messages are skipped, the row that says so takes the place of one more.
    const std::size_t limit = std::max<std::size_t>(1, GetLoggingSettings()->GetMaxMsgAmount());
    const std::size_t limitWithNote = std::max<std::size_t>(1, limit - 1);
    // The queue's reference is taken before the message appears in pending_: from then on a drain
    // on the GUI thread may show and release it at any moment.
    message->AddRef();
    CMsgBase* dropped = nullptr;
    std::vector<CMsgBase*> moreDropped; // only after the limit was lowered
    {
        std::lock_guard<std::mutex> lock(lock_);
        pending_.push_back(message);
        // The bound is chosen anew each round, since the first skip lowers it. With a limit of 100
        // and 100 waiting, the next message makes 101: one goes, skipped_ becomes 1, the bound
        // falls to 99 and a second goes, which leaves 99 rows and the skip row. Later pushes then
        // drop one each until skipped_ is reset.
        while (pending_.size() > (skipped_ > 0 ? limitWithNote : limit))
        {
            CMsgBase* oldest = pending_.front();
            pending_.pop_front();
            ++skipped_;
            if (dropped == nullptr)
            {
                dropped = oldest;
            }
            else
            {
                moreDropped.push_back(oldest);
            }
        }
        if (!armed_)
        {
            armed_ = true;
            tick_->Request();
        }
    }
    // Outside the lock: the last release of a message gives it back to its pool.
    if (dropped != nullptr)
    {
        dropped->Release();
    }
    ReleaseAll(moreDropped);
}

bool CConsoleQueue::Drain()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    std::vector<CMsgBase*> taken;
    std::uint64_t skipped = 0;
    bool clear = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Batch, count and clear request are taken under the same lock that disarms the queue, so
        // a message pushed while show_ runs lands in the next batch and asks for a tick again.
        taken.assign(pending_.begin(), pending_.end());
        pending_.clear();
        skipped = std::exchange(skipped_, 0);
        armed_ = false;
        clear = std::exchange(clearPending_, false);
    }
    if (!clear && taken.empty() && skipped == 0)
    {
        return false;
    }
    // Reset emptied the queue when it set this request, so what is in the batch came after it and
    // must be shown after the clear.
    if (clear)
    {
        clear_();
    }
    show_(taken, skipped);
    ReleaseAll(taken);
    return true;
}

void CConsoleQueue::Reset()
{
    std::vector<CMsgBase*> dropped;
    const bool guiThread = QThread::currentThread() == thread();
    {
        std::lock_guard<std::mutex> lock(lock_);
        dropped.assign(pending_.begin(), pending_.end());
        pending_.clear();
        skipped_ = 0;
        // Off the GUI thread the clear has to ask for a tick itself, since no message may follow
        // that would. On the GUI thread a tick already asked for stays due; if nothing new was
        // queued, its Drain returns false.
        if (!guiThread)
        {
            clearPending_ = true;
            if (!armed_)
            {
                armed_ = true;
                tick_->Request();
            }
        }
    }
    ReleaseAll(dropped);
    if (guiThread)
    {
        clear_();
    }
}

std::size_t CConsoleQueue::GetWaitingCount()
{
    std::lock_guard<std::mutex> lock(lock_);
    return pending_.size();
}
