// The services of the user interface that the core calls (event console, console tabs, status-bar
// indicators, main-window services, questions), and their headless implementation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Guid.h"
#include "pluginapi/PluginTypes.h"
#include "pluginapi/Receiver.h"

class CMsgDialog;
class CVXReceiver;

// A receiver's group of status-bar indicators. Callable from any thread: the UI posts to its window.
class IReceiverIndicator
{
public:
    virtual ~IReceiverIndicator() = default;
    // Lights the receive / transmit / error indicator for ms milliseconds; false when it is gone.
    virtual bool FlashRx(int ms) = 0;
    virtual bool FlashTx(int ms) = 0;
    virtual bool FlashError(int ms) = 0;
    // Keeps the error indicator lit (on) until it is let go (off), whatever flashes come meanwhile:
    // the receiver's device has failed and stays so until it is opened again. False when it is gone.
    virtual bool HoldError(bool on) = 0;
    // GUI thread. The indicator group's name.
    virtual bool SetName(const std::string& name) = 0;
};

// The kinds of console a receiver opens in the console tab bar.
enum class ConsoleKind
{
    Navigation, // per-receiver navigation console (TBP receivers)
    Message     // per-receiver message console
};

// A console window in the tab bar. OnMessage is called on the delivering thread: the console takes a
// reference, queues the message and shows it later on the GUI thread. Reset may come from the
// delivering thread too (a replay resets its receiver on the player thread). The rest run on the GUI
// thread.
class IConsoleWindow : public VXMessageSink
{
public:
    // Navigation console: deletes all rows. Message console: deletes all rows.
    virtual void Reset() = 0;
    // Re-reads the receiver's history with the current settings (navigation console).
    virtual void Refresh() = 0;
    // Navigation console: the receiver whose history it reads. Message console: the receiver whose
    // log it keeps (set before StartLog).
    virtual void SetReceiverIndex(int index) = 0;
    // Message console: the base name of its log file (the receiver's name or a message name, so the
    // console makes the file name with SafeFileName from core/FileNames.h), and starting that log
    // (only in debug mode).
    virtual void SetLogName(const std::string& name) = 0;
    virtual bool HasLogName() const = 0;
    virtual std::string GetLogName() const = 0;
    virtual void StartLog() = 0;
};

// Everything the core asks of the user interface. The GUI implements it over its main window; the
// headless implementation below serves tests, tools and the command line. Unless a comment says
// otherwise, operations are called on the GUI thread (the thread that runs the core).
class IUserInterface
{
public:
    virtual ~IUserInterface() = default;

    // ---- Event console ----
    // Creates the event console (the tab titled title) and starts its log file "eventconsole.log" in
    // logFolder (created when missing; the console works without the file when it cannot be made).
    // False when the console itself cannot be created.
    virtual bool CreateEventConsole(const std::string& title, const std::filesystem::path& logFolder) = 0;
    // Any thread. One line (a line end is added unless the text ends in CR or LF); also into the log.
    virtual void WriteEventLine(std::string_view text) = 0;
    // Any thread. A counted text without line-end handling.
    virtual void WriteEventText(std::string_view text) = 0;

    // ---- Console tab bar ----
    // A new tab with a console of the kind, or null when there is no tab bar. The UI owns the console.
    virtual IConsoleWindow* AddConsoleTab(const std::string& title, ConsoleKind kind) = 0;
    virtual void RemoveConsoleTab(IConsoleWindow* console) = 0;
    virtual void SetConsoleTabTitle(IConsoleWindow* console, const std::string& title) = 0;
    // Tab 0 is the event console.
    virtual void ActivateConsoleTab(int index) = 0;

    // ---- Status bar ----
    // The receiver's indicator group, or null when all panes are in use or there is no status bar.
    virtual IReceiverIndicator* AddStatusPane(CVXReceiver* receiver) = 0;
    virtual void RemoveStatusPane(IReceiverIndicator* indicator) = 0;

    // ---- Main window ----
    // Count of interactively created log-player connections (saving the configuration is disabled
    // while it is above 0).
    virtual void IncFileConnections() = 0;
    virtual void DecFileConnections() = 0;
    virtual void RefreshReceiverDialogs() = 0;
    // Puts the window into a new child frame of the main window; the frame, or null.
    virtual WindowHandle CreateViewerFrame(WindowHandle window) = 0;
    // Window operations on handles that plug-ins hand out.
    virtual bool IsWindow(WindowHandle window) = 0;
    virtual void SetWindowTitle(WindowHandle window, const std::string& title) = 0;
    // Asks the window to close and returns when it has handled the request.
    virtual void CloseWindow(WindowHandle window) = 0;
    // A host service object for plug-ins (progress dialog, sky view), or null.
    virtual VXHostObject* CreateHostService(const platform::Guid& kind) = 0;
    // The main window: the parent of viewer windows; null without one.
    virtual WindowHandle GetMainWindow() = 0;
    // Placement of a window that a plug-in handed out; false when it cannot be read or set.
    virtual bool GetWindowPlacement(WindowHandle window, WindowPlacement* out) = 0;
    virtual bool SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) = 0;
    virtual void BringWindowToTop(WindowHandle window) = 0;
    // Puts a message window (opened by CMsgBase::OpenDialog) into a new child frame titled like the
    // window; false when that fails.
    virtual bool FrameMessageWindow(CMsgDialog* window) = 0;
    // Closes every open message window.
    virtual void CloseAllMessageDialogs() = 0;

    // ---- Bars (saved in the state file) ----
    virtual bool IsToolBarVisible() = 0;
    virtual void ShowToolBar(bool visible) = 0;
    virtual bool IsStatusBarVisible() = 0;
    virtual void ShowStatusBar(bool visible) = 0;
    // The console tab bar; the other operations do nothing while there is none.
    virtual bool HasConsoleBar() = 0;
    virtual bool IsConsoleBarVisible() = 0;
    virtual void ShowConsoleBar(bool visible) = 0;
    // Docked (at the bottom, the only side) or floating.
    virtual bool IsConsoleBarDocked() = 0;
    // Docked: the rectangle is (0, 0, docked width, docked height). Floating: the floating window's
    // top-left corner plus the floating size. False when it cannot be taken.
    virtual bool GetConsoleBarPlacement(bool docked, WindowPlacement* out) = 0;
    // Takes that size and docks the bar at the bottom (docked) or floats it with its top-left corner
    // at (left, top).
    virtual void SetConsoleBarPlacement(bool docked, const WindowPlacement& placement) = 0;
    // The navigation consoles' time flag: true UTC, false time of week.
    virtual bool GetNavTimeInUtc() = 0;
    virtual void SetNavTimeInUtc(bool utc) = 0;

    // ---- Questions ----
    // Information box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // A folder chosen by the user, or nothing when the user cancelled.
    virtual std::optional<std::string> AskFolder(const std::string& title, const std::string& prompt) = 0;
};

// The user interface without a window: event-console lines go to standard error and to the log file
// "eventconsole.log" in the log folder; there are no tabs, no status bar and no frames; questions are
// answered by a fixed default and written to the event console. Thread-safe for the any-thread calls.
class CHeadlessUi : public IUserInterface
{
public:
    // echoToStandardError: also write every line to standard error. yesNoAnswer: the answer to every
    // Yes/No question.
    explicit CHeadlessUi(bool echoToStandardError = true, bool yesNoAnswer = false);
    ~CHeadlessUi() override;

    bool CreateEventConsole(const std::string& title, const std::filesystem::path& logFolder) override;
    void WriteEventLine(std::string_view text) override;
    void WriteEventText(std::string_view text) override;
    IConsoleWindow* AddConsoleTab(const std::string&, ConsoleKind) override { return nullptr; }
    void RemoveConsoleTab(IConsoleWindow*) override {}
    void SetConsoleTabTitle(IConsoleWindow*, const std::string&) override {}
    void ActivateConsoleTab(int) override {}
    IReceiverIndicator* AddStatusPane(CVXReceiver*) override { return nullptr; }
    void RemoveStatusPane(IReceiverIndicator*) override {}
    void IncFileConnections() override;
    void DecFileConnections() override;
    void RefreshReceiverDialogs() override {}
    WindowHandle CreateViewerFrame(WindowHandle) override { return nullptr; }
    bool IsWindow(WindowHandle) override { return false; }
    void SetWindowTitle(WindowHandle, const std::string&) override {}
    void CloseWindow(WindowHandle) override {}
    VXHostObject* CreateHostService(const platform::Guid&) override { return nullptr; }
    WindowHandle GetMainWindow() override { return nullptr; }
    bool GetWindowPlacement(WindowHandle, WindowPlacement*) override { return false; }
    bool SetWindowPlacement(WindowHandle, const WindowPlacement&) override { return false; }
    void BringWindowToTop(WindowHandle) override {}
    bool FrameMessageWindow(CMsgDialog*) override { return false; }
    void CloseAllMessageDialogs() override {}
    // Without windows the bars are kept as plain values, so that a configuration loaded and saved
    // again headless keeps them.
    bool IsToolBarVisible() override;
    void ShowToolBar(bool visible) override;
    bool IsStatusBarVisible() override;
    void ShowStatusBar(bool visible) override;
    bool HasConsoleBar() override { return true; }
    bool IsConsoleBarVisible() override;
    void ShowConsoleBar(bool visible) override;
    bool IsConsoleBarDocked() override;
    bool GetConsoleBarPlacement(bool docked, WindowPlacement* out) override;
    void SetConsoleBarPlacement(bool docked, const WindowPlacement& placement) override;
    bool GetNavTimeInUtc() override;
    void SetNavTimeInUtc(bool utc) override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    // Writes the title to the event console and answers "cancelled".
    std::optional<std::string> AskFolder(const std::string& title, const std::string& prompt) override;

    // The count of log-player connections (IncFileConnections / DecFileConnections).
    int GetFileConnections() const;

private:
    void WriteRaw(std::string_view text);

    const bool echo_;
    const bool yesNoAnswer_;
    mutable std::mutex mutex_;
    bool created_ = false;
    std::ofstream log_;
    int fileConnections_ = 0;
    bool toolBarVisible_ = true;
    bool statusBarVisible_ = true;
    bool consoleVisible_ = true;
    bool consoleDocked_ = true;
    WindowPlacement dockedPlacement_;
    WindowPlacement floatingPlacement_;
    bool navTimeInUtc_ = false;
};
