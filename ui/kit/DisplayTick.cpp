// The GUI thread's display tick.
#include "ui/kit/DisplayTick.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "ui/kit/GuiWakeup.h"

namespace
{

// Owned by the application object; remade for a new one.
QPointer<CDisplayTick>& TheTick()
{
    static QPointer<CDisplayTick> tick;
    return tick;
}

} // namespace

CDisplayTick& CDisplayTick::Instance()
{
    QPointer<CDisplayTick>& instance = TheTick();
    if (instance.isNull())
    {
        Q_ASSERT(QCoreApplication::instance() != nullptr &&
                 QThread::currentThread() == QCoreApplication::instance()->thread());
        instance = new CDisplayTick(QCoreApplication::instance());
    }
    return *instance;
}

CDisplayTick::CDisplayTick(QObject* parent) : QObject(parent)
{
    timer_ = new QTimer(this);
    timer_->setInterval(kIntervalMs);
    connect(timer_, &QTimer::timeout, this, &CDisplayTick::Tick);
    wakeup_ = new CGuiWakeup([this] { OnWake(); }, this);
}

void CDisplayTick::Add(const void* key, std::function<bool()> drain)
{
    Remove(key);
    clients_.push_back({key, std::move(drain)});
}

void CDisplayTick::Remove(const void* key)
{
    if (CDisplayTick* tick = TheTick().data())
    {
        std::erase_if(tick->clients_, [key](const Client& client) { return client.key == key; });
    }
}

void CDisplayTick::Request()
{
    if (!armed_.exchange(true))
    {
        wakeup_->Wake();
    }
}

bool CDisplayTick::IsRunning() const
{
    return timer_->isActive();
}

void CDisplayTick::OnWake()
{
    if (!timer_->isActive())
    {
        timer_->start();
    }
}

void CDisplayTick::Start()
{
    started_ = true;
    if (!timer_->isActive())
    {
        timer_->start();
    }
}

void CDisplayTick::Tick()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Taken before draining: whatever a delivering thread queues from now on asks again, and a queue
    // that was waiting already is drained below.
    armed_.store(false);
    started_ = false;
    ++ticks_;
    bool found = false;
    // A drain may add or remove clients (a window opened or closed by what it shows): walk a copy and
    // skip those removed meanwhile.
    const std::vector<Client> clients = clients_;
    for (const Client& client : clients)
    {
        const bool present = std::any_of(clients_.begin(), clients_.end(),
                                         [&](const Client& c) { return c.key == client.key; });
        if (present && client.drain())
        {
            found = true;
        }
    }
    if (found || started_)
    {
        // Data is flowing: keep the steady pace without waking, the next tick looks again.
        armed_.store(true);
        if (!timer_->isActive())
        {
            timer_->start();
        }
    }
    else if (!armed_.load())
    {
        // Idle: the next Request wakes the GUI thread and starts the timer again.
        timer_->stop();
    }
}
