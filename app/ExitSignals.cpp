// The exit signals: a self-pipe written by the handler and read by a notifier on the GUI thread.
#include "app/ExitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr std::array<int, 3> kExitSignals{SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_notifyFd{-1};
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "used inside a signal handler");

extern "C" void OnExitSignal(int signal)
{
    if (g_received.fetch_add(1) > 0)
    {
        // The user asked twice: the program ends now, whatever it was doing.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const int saved = errno;
    const int fd = g_notifyFd.load();
    if (fd >= 0)
    {
        const char byte = 1;
        (void)::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

bool CExitSignals::InstallHandlers(int notifyFd)
{
    g_received.store(0);
    g_notifyFd.store(notifyFd);
    struct sigaction action = {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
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
    for (const int signal : kExitSignals)
    {
        std::signal(signal, SIG_DFL);
    }
    g_notifyFd.store(-1);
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
