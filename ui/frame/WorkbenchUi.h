// CWorkbenchUi: the user-interface services the core calls (IUserInterface), over the main window's
// console tab bar, status bar and MDI area. Calls from other threads only post to the GUI thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/UiServices.h"

class CMessageConsole;
class CMsgWindows;
class CNavigationConsole;
class COutputConsole;
class CPrompts;
class CReceiverIndicator;
class CVXStatusBar;
class QDockWidget;
class CWorkspaceKeeper;
class QMainWindow;
class QMdiArea;
class QTabWidget;
class QToolBar;

// A receiver group's name tip: the name, its protocols in brackets, then " (Record)" for an online
// receiver that records, or its state text in brackets when it is online or replays or its device is
// lost (CVXReceiver::GetStateText); nothing for a paused one.
std::string ReceiverTip(CVXReceiver& receiver);
// The tip of a receiver group's error light: "ERROR", and while the device is lost its state text.
std::string ReceiverErrorTip(CVXReceiver& receiver);

class CWorkbenchUi : public IUserInterface
{
public:
    // The windows are not owned; the main window owns them. prompts answers the questions.
    CWorkbenchUi(QMainWindow* mainWindow, QMdiArea* mdiArea, QDockWidget* consoleBar, QTabWidget* consoleTabs,
                 CVXStatusBar* statusBar, CPrompts* prompts);
    ~CWorkbenchUi() override;
    CWorkbenchUi(const CWorkbenchUi&) = delete;
    CWorkbenchUi& operator=(const CWorkbenchUi&) = delete;

    // GUI thread. The event console while it exists.
    COutputConsole* GetEventConsole();
    // GUI thread. The message consoles, in tab order.
    std::vector<CMessageConsole*> GetMessageConsoles() const;
    std::vector<CNavigationConsole*> GetNavigationConsoles() const;
    int GetFileConnections() const { return fileConnections_.load(); }

    // ---- IUserInterface ----
    bool CreateEventConsole(const std::string& title, const std::filesystem::path& logFolder) override;
    void WriteEventLine(std::string_view text) override;
    void WriteEventText(std::string_view text) override;
    IConsoleWindow* AddConsoleTab(const std::string& title, ConsoleKind kind) override;
    void RemoveConsoleTab(IConsoleWindow* console) override;
    void SetConsoleTabTitle(IConsoleWindow* console, const std::string& title) override;
    void ActivateConsoleTab(int index) override;
    IReceiverIndicator* AddStatusPane(CVXReceiver* receiver) override;
    void RemoveStatusPane(IReceiverIndicator* indicator) override;
    void IncFileConnections() override;
    void DecFileConnections() override;
    void RefreshReceiverDialogs() override;
    // The main window's part of the services above.
    void SetRefreshReceiverDialogs(std::function<void()> refresh) { refreshDialogs_ = std::move(refresh); }
    void SetToolBar(QToolBar* toolBar);
    WindowHandle CreateViewerFrame(WindowHandle window) override;
    bool IsWindow(WindowHandle window) override;
    void SetWindowTitle(WindowHandle window, const std::string& title) override;
    void CloseWindow(WindowHandle window) override;
    VXHostObject* CreateHostService(const platform::Guid& kind) override;
    WindowHandle GetMainWindow() override;
    bool GetWindowPlacement(WindowHandle window, WindowPlacement* out) override;
    bool SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) override;
    void BringWindowToTop(WindowHandle window) override;
    // Puts the message window into a new child frame of the MDI area, titled like the window.
    bool FrameMessageWindow(CMsgDialog* window) override;
    void CloseAllMessageDialogs() override;
    // Without a toolbar its visibility is kept as a value, so configurations keep it.
    bool IsToolBarVisible() override;
    void ShowToolBar(bool visible) override;
    bool IsStatusBarVisible() override;
    void ShowStatusBar(bool visible) override;
    bool HasConsoleBar() override;
    bool IsConsoleBarVisible() override;
    void ShowConsoleBar(bool visible) override;
    bool IsConsoleBarDocked() override;
    bool GetConsoleBarPlacement(bool docked, WindowPlacement* out) override;
    void SetConsoleBarPlacement(bool docked, const WindowPlacement& placement) override;
    bool GetNavTimeInUtc() override { return navTimeInUtc_; }
    void SetNavTimeInUtc(bool utc) override { navTimeInUtc_ = utc; }
    // While an exit nobody attends runs, these ask nobody: the message goes to the event console, the
    // question is answered No and no folder is chosen.
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    std::optional<std::string> AskFolder(const std::string& title, const std::string& prompt) override;
    void SetUnattendedExit() { unattendedExit_ = true; }

private:
    // The console tells the user interface when it goes (under the console mutex).
    void OnConsoleGone();
    // A docked console's largest height: the workspace keeps at least half the window.
    int MostDockedConsoleHeight() const;
    // A floating console's saved place (screen coordinates) moved and shrunk onto a screen of this
    // machine, its caption in sight.
    QRect FitFloatingConsole(const QRect& saved) const;

    QPointer<QMainWindow> mainWindow_;
    QPointer<QMdiArea> mdiArea_;
    // Keeps frames a configuration placed inside the workspace (owned by the MDI area).
    QPointer<CWorkspaceKeeper> keeper_;
    QPointer<QDockWidget> consoleBar_;
    QPointer<QTabWidget> consoleTabs_;
    QPointer<CVXStatusBar> statusBar_;
    QPointer<QToolBar> toolBar_;
    std::function<void()> refreshDialogs_;
    CPrompts* prompts_;

    // Guards the console pointer: writers from any thread hold it while they hand the console a line,
    // and the console's destructor takes it to clear the pointer.
    std::mutex consoleMutex_;
    COutputConsole* console_ = nullptr;

    template <class Console> std::vector<Console*> GetConsoles() const;

    // The consoles in the tab bar besides the event console (owned by their tabs).
    std::vector<std::pair<QPointer<QWidget>, IConsoleWindow*>> consoles_;
    std::vector<std::unique_ptr<CReceiverIndicator>> indicators_;
    // The message model's window service, installed while the user interface exists.
    std::unique_ptr<CMsgWindows> msgWindows_;
    int nextIndicatorId_ = 1;
    std::atomic<int> fileConnections_{0};
    bool toolBarVisible_ = true;
    bool navTimeInUtc_ = false;
    bool unattendedExit_ = false;
    WindowPlacement dockedPlacement_;
    WindowPlacement floatingPlacement_;
};
