// CMainFrame: the program's one top-level window: the MDI area, the bottom console tab bar with the
// event console, the status bar, and the core. Its creation starts the core; closing it shuts the
// core down in order.
#pragma once

#include <QMainWindow>

#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
class QToolBar;
class QAction;
class QDialog;
class QKeyEvent;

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
    // Puts the file on top of the recent list and opens it as entry 0.
    virtual void OpenConfigurationFile(const std::string& path) { (void)path; }
    virtual void ShowAbout() = 0;
};

// A modeless dialog that lists the receivers; told when connections were added, edited or removed.
class IReceiverListHolder
{
public:
    virtual ~IReceiverListHolder() = default;
    virtual void RefreshReceivers() = 0;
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
    // lowers the file-connection count. False, with nothing closed, when saving failed and the user
    // chose to keep the configuration open.
    bool CloseConfiguration();
    // Every child window gets a close request; one that stays is destroyed and reported. Then the
    // command dialogs go.
    void CloseAllChildFrames();

    // ---- An exit nobody attends (started by a signal) ----
    // From now on saving asks nothing and shows no box or file dialog: a configuration that cannot
    // be saved is told in the event console (and by GetExitSaveError). Nor do the receivers' own
    // questions and messages wait for anybody (CWorkbenchUi).
    void SetUnattendedExit();
    bool IsUnattendedExit() const { return unattendedExit_; }
    // Closes open menus and ends every open modal dialog and message box: a dialog with unapplied
    // edits (IUnattendedClose) without asking, dropping them with one event-console line; any other
    // its own way, as Escape would (one that runs a worker stops it first). Their event loops return
    // once the caller returns to them. The number of dialogs asked to end.
    int EndDialogsForExit();
    // The line saying that the close could not save the configuration, empty when it was saved (or
    // not to be saved, or a person chose not to).
    const std::string& GetExitSaveError() const { return exitSaveError_; }

    // ---- Commands (menu, toolbar, accelerators) ----
    // The modeless dialogs that have one slot each in the frame.
    enum class Modeless
    {
        TbpCommand,
        NmeaCommand,
        Pause
    };
    // Makes the dialog of a slot (parent: the frame). Until one is set the command is disabled.
    using DialogFactory = std::function<QWidget*(QWidget* parent)>;
    void SetModelessFactory(Modeless slot, DialogFactory factory);
    // The slot's open dialog, or null.
    QWidget* GetModeless(Modeless slot) const;
    // The action that carries the command (res::ID_...), or null.
    QAction* GetAction(unsigned id) const;
    // The handler of a command whose dialog lives elsewhere; a command without one is disabled.
    void SetCommandHandler(unsigned id, std::function<void()> handler);
    // Enables and checks every action by its rule: run whenever something they depend on changes,
    // when a menu opens, and on a short timer for the toolbar.
    void UpdateActions();
    // The number of running recordings of all receivers.
    int GetRecordingCount() const;
    // The hotkey code of a key press (scan code in bits 16 to 23, bit 25 set), or nothing for keys
    // of the extended block and keys without a scan code.
    static std::optional<std::uint32_t> HotkeyCode(const QKeyEvent& event);
    // The key's name for a hotkey code; empty when the code names no key we know.
    static QString HotkeyName(std::uint32_t code);
    // A widget whose property of this name is true takes the keys itself while it has the focus
    // (a hotkey field): they never tag there, as in every control that takes typed text.
    static constexpr char kOwnsTagKeysProperty[] = "ownsTagKeys";
    // Tags every receiver's recordings, in index order, with the tag of that hotkey and writes one
    // event-console line; the number of recordings tagged, or -1 when no tag has the key.
    int TagRecordings(std::uint32_t code);
    // The part of the frame that child windows may use, in screen coordinates: below the toolbar,
    // above the docked console bar or else the status bar.
    QRect GetFreeClientRect() const;
    void RefreshReceiverDialogs();

    CVXCore& GetCore() { return *core_; }
    CWorkbenchUi& GetUi() { return *ui_; }
    CPrompts* GetPrompts() { return prompts_; }
    COutputConsole* GetEventConsole();
    CVXStatusBar* GetStatusBar() { return statusBar_; }
    QMdiArea* GetMdiArea() { return mdiArea_; }
    QDockWidget* GetConsoleBar() { return consoleBar_; }
    QToolBar* GetToolBar() { return toolBar_; }
    const QString& GetTitle() const { return title_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Tag hotkeys: every key press of the program's windows passes here first and goes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A shortcut of a greyed command does nothing; Save's says why in the status bar.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    void FillRecentMenu();
    void RunCommand(unsigned id);
    void OpenModeless(Modeless slot);
    void OpenConfiguration();
    void OpenHelp();
    void DestroyCommandDialogs();
    // The close's save of the configuration at path without a person: empty when it was written,
    // else the line saying why not (also written to the event console).
    std::string SaveUnattended(const std::string& path);

    IFrameOwner* owner_;
    CPrompts* prompts_;
    CVXStatusBar* statusBar_ = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QDockWidget* consoleBar_ = nullptr;
    QTabWidget* consoleTabs_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* recentMarker_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::map<unsigned, QAction*> actions_;
    std::map<unsigned, std::function<void()>> handlers_;
    std::array<DialogFactory, 3> factories_;
    std::array<QPointer<QWidget>, 3> modeless_;
    // The user interface outlives the core (declared first, destroyed last).
    std::unique_ptr<CWorkbenchUi> ui_;
    std::unique_ptr<CVXCore> core_;
    QString title_;
    bool shutDown_ = false;
    bool unattendedExit_ = false;
    std::string exitSaveError_;
    // The dialogs EndDialogsForExit asked to end their own way (reject), asked only once.
    std::vector<QPointer<QDialog>> endingForExit_;
    // The hotkey code of the key press being offered to the shortcuts; 0 when none.
    std::uint32_t shortcutKey_ = 0;
};
