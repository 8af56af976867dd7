// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C, a closed terminal) end the workbench the
// way File > Exit does, so recordings, the event log and the configuration are finished as usual.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class CExitSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers. At the first of these signals `exit` runs on the GUI thread, from the
    // event loop (the handler itself only writes one byte into a pipe); a second signal ends the
    // process at once, by that signal. One instance at a time. GUI thread.
    explicit CExitSignals(std::function<void()> exit, QObject* parent = nullptr);
    // Puts the default handlers back.
    ~CExitSignals() override;
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

    // The handlers alone: the first signal writes one byte into notifyFd, a second one ends the
    // process. False when a handler cannot be installed. RemoveHandlers puts the defaults back.
    static bool InstallHandlers(int notifyFd);
    static void RemoveHandlers();

private:
    void OnReadable();

    std::function<void()> exit_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};
