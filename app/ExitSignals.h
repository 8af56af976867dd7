// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C, a closed terminal) end the workbench the
// way File > Exit does, so recordings, the event log and the configuration are finished as usual.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

class CExitSignals : public QObject
{
    Q_OBJECT

public:
    // A SIGINT that comes at least this long after the first exit signal is a person's clear
    // insistence (a second Ctrl+C): it ends the process at once.
    static constexpr std::chrono::milliseconds kInsistAfter{1000};
    // How long the exit may take after the first signal before any further signal ends the process
    // at once, until the exit sets its own bound (SetExitBound).
    static constexpr std::chrono::seconds kDefaultExitBound{30};

    // Installs the handlers. At the first of these signals `exit` runs on the GUI thread, from the
    // event loop (the handler itself only writes one byte into a pipe). Senders really send more than
    // one: a logout sends SIGTERM and at once SIGHUP, `timeout` sends SIGTERM twice. So further
    // SIGTERM and SIGHUP are the same request and change nothing; only a SIGINT kInsistAfter or more
    // after the first signal, or any of them once the exit has outlasted its bound, ends the process
    // at once, by that signal. One instance at a time. GUI thread.
    explicit CExitSignals(std::function<void()> exit, QObject* parent = nullptr);
    // RemoveHandlers.
    ~CExitSignals() override;
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

    // The handlers alone: the first signal writes its number as one byte into notifyFd, further ones
    // are taken as above. False when a handler cannot be installed. RemoveHandlers: the exit has
    // decided the status, so from then on the handlers ignore every exit signal (the default action
    // is never put back: the process is ending, and a late signal must not change its status).
    static bool InstallHandlers(int notifyFd);
    static void RemoveHandlers();
    // The exit has begun its orderly work and needs at most `bound` from now (its own bounded waits):
    // past it, any further signal ends the process at once. Any thread.
    static void SetExitBound(std::chrono::milliseconds bound);
    // The first exit signal received since InstallHandlers, 0 when none. Any thread.
    static int FirstSignal();
    // Waits up to timeout for the first exit signal, without taking it from the event loop; true when
    // it has come (also before the call). GUI thread: a wait that must not outlast a request to end.
    bool WaitForSignal(std::chrono::milliseconds timeout) const;

private:
    void OnReadable();

    std::function<void()> exit_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};
