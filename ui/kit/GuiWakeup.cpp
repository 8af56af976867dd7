// Wake-ups of the GUI thread through an event counter watched by the GUI thread's event loop.
#include "ui/kit/GuiWakeup.h"

#include <QSocketNotifier>

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

// Wake adds one to an eventfd counter; the notifier then sees the descriptor readable in the GUI
// thread's event loop, and OnActivated empties the counter and runs the callback.
CGuiWakeup::CGuiWakeup(std::function<void()> onWake, QObject* parent)
    : QObject(parent), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), onWake_(std::move(onWake))
{
    if (fd_ >= 0)
    {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &CGuiWakeup::OnActivated);
    }
}

CGuiWakeup::~CGuiWakeup()
{
    // Deleted before the close, so the notifier never watches a closed or reused descriptor.
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
}

namespace
{

std::atomic<std::uint64_t> g_wakes{0};

} // namespace

std::uint64_t CGuiWakeup::GetWakeCount()
{
    return g_wakes.load(std::memory_order_relaxed);
}

void CGuiWakeup::Wake()
{
    g_wakes.fetch_add(1, std::memory_order_relaxed);
    if (fd_ >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof(one));
    }
}

void CGuiWakeup::OnActivated()
{
    std::uint64_t count = 0;
    // The read returns the sum and zeroes it: three Wakes give 3 and one callback. Reading first
    // lets a Wake during the callback trigger another.
    [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof(count));
    if (onWake_)
    {
        onWake_();
    }
}
