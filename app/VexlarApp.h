// CVexlarApp: the application object. Starts the workbench (main window, core, the last or the
// default configuration), runs the command-line mode, keeps the recent configurations in the per-user
// profile and shows the About box. Everything runs on the GUI thread.
#pragma once

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/RecentFileList.h"
#include "ui/frame/MainFrame.h"

class CExitSignals;
class CPrompts;

// Where the application finds its folders and how it asks questions; the defaults serve the program,
// tests replace them.
struct AppOptions
{
    // Folder of "plugins", "logs" and "defaults.xml"; empty: the executable's folder.
    std::filesystem::path programFolder;
    // The per-user profile (INI); empty: "<XDG config folder>/Sarlo/Sarlo Analyzer.ini".
    std::filesystem::path profilePath;
    // Not owned; null: message boxes.
    CPrompts* prompts = nullptr;
    // Show the main window once started (tests may keep it hidden).
    bool showWindow = true;
};

class CVexlarApp : public QApplication, public IFrameOwner
{
    Q_OBJECT

public:
    // First recent-file command; entry i is kFirstRecentCommand + i.
    static constexpr unsigned kFirstRecentCommand = 57616;

    CVexlarApp(int& argc, char** argv, AppOptions options = {});
    ~CVexlarApp() override;

    // The start-up; false ends the program. With switches on the command line it runs the
    // command-line mode instead (no window) and returns true; the exit code tells the outcome.
    // With a window, SIGTERM, SIGINT and SIGHUP then end the program as File > Exit does, through
    // the event loop (CExitSignals says which further signals end it at once). One that comes while
    // the start-up runs (a box of it open) is kept: the box is closed and the exit follows once the
    // event loop runs.
    bool InitInstance();
    // Destroys the main window (its consoles write their farewell) and saves the profile. What did
    // not end whole is named on standard error and makes the exit code 1: a configuration the close
    // could not save, and every recording or log whose file failed at any time or that the exit
    // could not finish (its disk hung). From then on exit signals change nothing.
    void ExitInstance();
    // The exit code the program ends with (1 after a command line that was not carried out whole, or
    // when something did not end whole, as above).
    int GetExitCode() const { return exitCode_; }

    // Opens recent entry (id - kFirstRecentCommand), or writes and opens the default configuration.
    // An entry that cannot be loaded leaves the list and is set aside (CVXCore::SetAsideConfiguration);
    // the message says where it was kept; the default configuration follows.
    void OnOpenRecentFile(unsigned id);
    // Loads one configuration file; false when it does not exist or cannot be loaded. Only a file
    // that loaded goes to the head of the recent-file list.
    bool OpenDocumentFile(const std::string& path);
    void AddToRecentFileList(const std::string& path);
    // The executable's folder (the program folder of the options), made when missing; empty when it
    // cannot be found or made.
    const std::string& GetSettingsFolder();
    const std::string& GetWorkingPath() const { return workingPath_; }
    void OnAppAbout();

    static void SplitCommandLine(const std::vector<std::string>& arguments, std::vector<std::string>& switches,
                                 std::vector<std::string>& values);

    CMainFrame* GetMainFrame() { return frame_.get(); }
    const CRecentFileList& GetRecentFileList() const { return recent_; }

    // ---- IFrameOwner ----
    std::string GetConfigurationPath() const override { return configurationPath_; }
    std::string GetConfigurationName() const override { return configurationName_; }
    std::vector<std::string> GetRecentFiles() const override { return recent_.Entries(); }
    void OpenRecentFile(int index) override;
    void OpenConfigurationFile(const std::string& path) override;
    void ShowAbout() override { OnAppAbout(); }

private:
    // Writes the built-in configuration as "defaults.xml" into folder; the written path, or empty.
    // Nothing when that file is `keep` (a configuration that could not be loaded).
    std::string WriteDefaultConfiguration(const std::filesystem::path& folder,
                                          const std::filesystem::path& keep);
    // The recent-file step from entry `chosen` (the default configuration first with useDefault):
    // each configuration that fails to load leaves the list with a message, and the default one
    // follows; the default configuration is never written over `unloadable`.
    void LoadConfiguration(std::size_t chosen, bool useDefault, std::filesystem::path unloadable);
    void LoadProfile();
    void SaveProfile();
    void PrintLine(const std::string& line);
    // A box of the configuration steps; none once an exit signal came (the line is in the event
    // console).
    void ShowMessage(const std::string& text);
    // The configuration at path has loaded: it is the one the window works with.
    void AdoptConfiguration(const std::string& path);
    // Shows the main window over most of the screen and waits (briefly) until it is drawn.
    void ShowMainWindow();
    // An exit signal: the exit without a person (no box, no file dialog), or, while the start-up
    // runs, kept for its end.
    void OnExitSignal();
    // Ends the open dialogs without asking and runs the exit once their event loops have returned
    // (at most kDialogsEndWait after the first try), so that no dialog's code runs on after the core
    // has gone.
    void ExitOnceDialogsEnded();
    // Closes the window as File > Exit does and ends the event loop, with the exit's bound for
    // further signals.
    void RunExit();

    AppOptions options_;
    std::unique_ptr<CPrompts> ownPrompts_;
    CPrompts* prompts_ = nullptr;
    std::filesystem::path profilePath_;
    CRecentFileList recent_;
    std::unique_ptr<CMainFrame> frame_;
    // SIGTERM, SIGINT and SIGHUP close the window as File > Exit does; from the start-up on.
    std::unique_ptr<CExitSignals> exitSignals_;
    std::string settingsFolder_;
    std::string configurationPath_;
    std::string workingPath_;
    std::string configurationName_;
    int exitCode_ = 0;
    // InitInstance runs (its boxes may run the event loop); an exit signal came meanwhile.
    bool starting_ = false;
    bool exitPending_ = false;
    // When ExitOnceDialogsEnded first ran; unset before.
    std::optional<std::chrono::steady_clock::time_point> endingDialogsSince_;
};
