// The exit signals: a self-pipe written by the handler and read by a notifier on the GUI thread.
#include "app/ExitSignals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{

constexpr std::array<int, 3> kExitSignals{SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_notifyFd{-1};
// The first signal's number and when it came (monotonic nanoseconds; 0 until then).
std::atomic<int> g_first{0};
std::atomic<std::int64_t> g_firstAt{0};
// Past this (monotonic nanoseconds) any further signal ends the process; 0: not set yet.
std::atomic<std::int64_t> g_deadline{0};
// The exit has decided the status: every further signal is ignored.
std::atomic<bool> g_decided{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free,
              "used inside a signal handler");

std::int64_t NowNs()
{
    // clock_gettime may be called from a signal handler.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t seconds = now.tv_sec;
    return seconds * 1000000000 + now.tv_nsec;
}

constexpr std::int64_t Ns(std::chrono::nanoseconds duration)
{
    const std::int64_t count = duration.count();
    return count;
}

extern "C" void OnExitSignal(int signal)
{
    const int saved = errno;
    if (g_decided.load())
    {
        return;
    }
    const std::int64_t now = NowNs();
    int none = 0;
    if (g_first.compare_exchange_strong(none, signal))
    {
        g_firstAt.store(now);
        std::int64_t unset = 0;
        (void)g_deadline.compare_exchange_strong(unset, now + Ns(CExitSignals::kDefaultExitBound));
        const int fd = g_notifyFd.load();
        if (fd >= 0)
        {
            const auto byte = static_cast<char>(signal);
            (void)::write(fd, &byte, 1);
        }
        errno = saved;
        return;
    }
    // The exit already runs: the same request again, unless a person insists or the exit hangs.
    const std::int64_t firstAt = g_firstAt.load();
    const std::int64_t deadline = g_deadline.load();
    const bool insists = signal == SIGINT && firstAt != 0 && now - firstAt >= Ns(CExitSignals::kInsistAfter);
    const bool overdue = deadline != 0 && now > deadline;
    if (insists || overdue)
    {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    errno = saved;
}

} // namespace

bool CExitSignals::InstallHandlers(int notifyFd)
{
    g_first.store(0);
    g_firstAt.store(0);
    g_deadline.store(0);
    g_decided.store(false);
    g_notifyFd.store(notifyFd);
    struct sigaction action = {};
    action.sa_handler = OnExitSignal;
    // One handler at a time on a thread: the three are held back while one runs.
    sigemptyset(&action.sa_mask);
    for (const int signal : kExitSignals)
    {
        sigaddset(&action.sa_mask, signal);
    }
    // Interrupted system calls go on: the GUI thread's own calls never see EINTR for this.
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (const int signal : kExitSignals)
    {
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    }
    return ok;
}

void CExitSignals::RemoveHandlers()
{
    // Not the default action: a logout's SIGHUP a few milliseconds after its SIGTERM may come while
    // the process still unwinds, and would end it with a status of its own.
    g_decided.store(true);
    g_notifyFd.store(-1);
}

void CExitSignals::SetExitBound(std::chrono::milliseconds bound)
{
    g_deadline.store(NowNs() + Ns(bound));
}

int CExitSignals::FirstSignal()
{
    return g_first.load();
}

bool CExitSignals::WaitForSignal(std::chrono::milliseconds timeout) const
{
    if (FirstSignal() != 0 || pipe_[0] < 0)
    {
        return FirstSignal() != 0;
    }
    // The handler writes the byte after it has noted the signal; the byte stays for the notifier.
    // A signal that interrupts the poll has been noted by then as well.
    pollfd ready{pipe_[0], POLLIN, 0};
    const auto count = timeout.count();
    (void)::poll(&ready, 1, count > 0 ? static_cast<int>(std::min<std::int64_t>(count, 1000000)) : 0);
    return FirstSignal() != 0;
}

CExitSignals::CExitSignals(std::function<void()> exit, QObject* parent) : QObject(parent), exit_(std::move(exit))
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CExitSignals::OnReadable);
    (void)InstallHandlers(pipe_[1]);
}

CExitSignals::~CExitSignals()
{
    RemoveHandlers();
    delete notifier_;
    for (const int fd : pipe_)
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
}

void CExitSignals::OnReadable()
{
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof(bytes)) > 0)
    {
    }
    // Once: the handler writes only for the first signal.
    notifier_->setEnabled(false);
    if (exit_)
    {
        exit_();
    }
}
