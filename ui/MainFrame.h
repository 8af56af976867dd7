// CMainFrame: the program's one top-level window: the MDI area, the bottom console tab bar with the
// event console, the status bar, and the core. Its creation starts the core; closing it shuts the
// core down in order.
#pragma once

#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class COutputConsole;
class CPrompts;
class CVXCore;
class CVXStatusBar;
class CWorkbenchUi;
class QDockWidget;
class QMdiArea;
class QMenu;
class QTabWidget;

// What the main window asks of the application. GUI thread.
class IFrameOwner
{
public:
    virtual ~IFrameOwner() = default;
    // Full path of the loaded configuration; empty when none.
    virtual std::string GetConfigurationPath() const = 0;
    // File-name part of it; empty when none.
    virtual std::string GetConfigurationName() const = 0;
    // The recent configurations, most recent first.
    virtual std::vector<std::string> GetRecentFiles() const = 0;
    // Opens recent entry index (0 = most recent).
    virtual void OpenRecentFile(int index) = 0;
    virtual void ShowAbout() = 0;
};

class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    // owner and prompts are not owned and outlive the frame. programFolder: the core's program folder
    // (holding "plugins" and "logs"); empty: the executable's folder.
    CMainFrame(IFrameOwner* owner, CPrompts* prompts, const std::filesystem::path& programFolder);
    ~CMainFrame() override;

    // Builds the status bar and the console tab bar, hands the core the user interface and starts
    // it. On failure shows "Fatal error: core initialization failed -> exit." and returns false; the
    // frame is then of no further use.
    bool Create();
    // Title: the application name, or "%s [%s]" with the configuration name.
    void UpdateTitle();
    // Saves the configuration through the core (Save: useCurrentFile true; Save As: false). True when
    // it was written or the user gave up; false when writing failed.
    bool SaveSettings(bool useCurrentFile);
    // Before another configuration is opened: saves the current one, closes every child window and
    // lowers the file-connection count.
    void CloseConfiguration();
    void CloseAllChildFrames();

    CVXCore& GetCore() { return *core_; }
    CWorkbenchUi& GetUi() { return *ui_; }
    COutputConsole* GetEventConsole();
    CVXStatusBar* GetStatusBar() { return statusBar_; }
    QMdiArea* GetMdiArea() { return mdiArea_; }
    QDockWidget* GetConsoleBar() { return consoleBar_; }
    const QString& GetTitle() const { return title_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void FillRecentMenu();

    IFrameOwner* owner_;
    CPrompts* prompts_;
    CVXStatusBar* statusBar_ = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QDockWidget* consoleBar_ = nullptr;
    QTabWidget* consoleTabs_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    // The user interface outlives the core (declared first, destroyed last).
    std::unique_ptr<CWorkbenchUi> ui_;
    std::unique_ptr<CVXCore> core_;
    QString title_;
    bool shutDown_ = false;
};
