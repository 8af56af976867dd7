// CVXCore: the one core object: program folder, event console, plug-in scan and plug-in lists,
// protocol prototypes, message serial numbers, user-interface services and the shut-down order.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppSettings.h"
#include "core/CoreLines.h"
#include "core/UiServices.h"
#include "messages/CoreHooks.h"
#include "platform/Numbers.h"
#include "pluginapi/Receiver.h"

class CProtocol;
class CVXCore;
class CVXPluginDll;
class CVXReceiver;
class CXmlNode;

// The factory handed to plug-ins: service objects come from the user interface.
class CVXHostFactory : public VXHostFactory
{
public:
    explicit CVXHostFactory(CVXCore* core) : core_(core) {}
    VXHostObject* CreateObject(const platform::Guid& kind) override;

private:
    CVXCore* core_;
};

// The core. Made once by the program (or a test or tool) and published through Instance; Init with
// the user interface starts it, Shutdown ends receivers, protocols and plug-ins in that order.
// Everything runs on the GUI thread except Print, PrintString, PrintText and NextId (any thread).
class CVXCore : private hooks::ILinePrinter
{
public:
    // programFolder: the folder holding "plugins", "defaults.xml" and "logs"; empty means the folder
    // of the running executable. The current directory is never used for it.
    explicit CVXCore(std::filesystem::path programFolder = {});
    ~CVXCore() override;
    CVXCore(const CVXCore&) = delete;
    CVXCore& operator=(const CVXCore&) = delete;

    // The published core, or null.
    static CVXCore* Instance();

    // Creates the event console (title "Event", log in "logs"), installs it as the line printer of
    // the message model, scans the "plugins" folder and creates the protocol prototypes. False
    // without a user interface, on a second call, or when the event console cannot be created. The
    // user interface is not owned and must outlive the core.
    bool Init(IUserInterface* ui);
    // Receivers, protocols, viewers, device plug-ins, viewer plug-ins, in that order.
    void Shutdown();

    // printf-style line (C locale) into the event console; nothing while there is none. Any thread.
    // Every text reaches the console and its log printable (PrintableText): bytes a receiver sent
    // never reach a terminal or the log file raw.
    void Print(std::string_view format, std::initializer_list<platform::FormatArg> args);
    // The text as one line; a counted text without line-end handling. Any thread.
    void PrintString(std::string_view text);
    void PrintText(std::string_view text);
    // A line that may repeat without end (reports of protocols, devices and viewers about what a
    // receiver sent): bursts of alike lines are summarised (CLineBursts). Any thread.
    void PrintRepeating(std::string_view line);
    // Prints the summaries of bursts not reported yet (Shutdown does it last).
    void FlushRepeats();

    // The next message serial number: never 0; after 2147483647 the numbers go on negative. Any thread.
    std::int32_t NextId();

    // Kinds 1 "NMEA", 2 "TBP", 3 "AGPS3GPP", 4 "AGPS3GPP2". shared: the prototype itself (never
    // destroyed by the caller); otherwise a new protocol initialised from it, owned by the caller
    // (given back with CProtocol::Destroy). Null when there is no such prototype.
    CProtocol* GetProtocol(int kind, bool shared);
    // The names above, compared without regard to case.
    CProtocol* GetProtocolByName(const std::string& name, bool shared);

    // After a settings change: every receiver refreshes its consoles and every viewer hears the new
    // display settings.
    void RefreshAll();

    // ---- Configurations (state files) ----
    // Writes the whole configuration (settings, console bar, tool bars, receivers, viewers) to the
    // file through a temporary file renamed over it. False when the file could not be written; the
    // old file then stays as it was.
    bool SaveState(const std::string& path);
    // Replaces the running configuration by the file's. False, with nothing changed, when the file
    // cannot be read, is damaged (cut off, unbalanced) or has a foreign root ("*** Error: incorrect
    // settings file."); false after emptying the workbench when the root holds no element.
    bool LoadState(const std::string& path);
    // The same over a state file held in memory.
    bool LoadStateFromText(std::string_view text);
    // Loads the built-in default configuration (parsed from memory).
    bool LoadDefaultConfiguration();
    // Opens a configuration the user worked with: on success it becomes the state path; otherwise
    // the file is set aside (SetAsideConfiguration), ConfigurationNotLoadedMessage is shown and
    // printed, the built-in default configuration is loaded and the state path is cleared. Returns
    // whether the file itself was loaded.
    bool OpenConfiguration(const std::string& path);
    // Moves a configuration that could not be loaded out of the way of the default configuration, so
    // that nothing ever writes over it: "name.ext" becomes "name.not-loaded.ext" (or
    // "name.not-loaded-N.ext" when that is taken) in the same folder. The new path; empty when the
    // file is not there or could not be moved.
    static std::string SetAsideConfiguration(const std::string& path);
    // "The saved configuration could not be loaded, ..." and, with a path, where the file was kept.
    static std::string ConfigurationNotLoadedMessage(const std::string& keptAs);
    void WriteOutputConsole(CXmlNode* node);
    void ReadOutputConsole(CXmlNode* node);
    void WriteGuiBars(CXmlNode* node);
    // False for null or a node not named GUI_Bars.
    bool ReadGuiBars(CXmlNode* node);
    CAppSettings& GetSettings() { return settings_; }
    // The main window, parent of viewer windows; null without one.
    WindowHandle GetMainFrame() const;

    IUserInterface* GetUi() const { return ui_; }
    const std::vector<CVXPluginDll*>& GetDeviceDlls() const { return deviceDlls_; }
    const std::vector<CVXPluginDll*>& GetViewerDlls() const { return viewerDlls_; }
    const std::vector<CProtocol*>& GetProtocols() const { return protocols_; }
    VXHostFactory* GetHostFactory() { return &hostFactory_; }
    void SetStatePath(const std::string& path) { statePath_ = path; }
    const std::string& GetStatePath() const { return statePath_; }
    static const std::string& GetDefaultsFileName();
    // Program folder + "/defaults.xml".
    std::string GetDefaultSettingsPath() const;
    const std::filesystem::path& GetProgramFolder() const { return programFolder_; }
    // Program folder + "/plugins": the only folder plug-ins are loaded from.
    std::filesystem::path GetPluginFolder() const { return programFolder_ / "plugins"; }
    // The loaded device plug-in of that file name (exact comparison); a name ending in ".dll" finds
    // the ".so" of the same base name, so configurations written on Windows stay usable.
    CVXPluginDll* FindDeviceDll(const std::string& fileName) const;
    // The loaded viewer plug-in of that file name, compared the same way (with regard to case).
    CVXPluginDll* FindViewerDll(const std::string& fileName) const;

    // ---- Window services for receivers and viewers (nothing / null without a user interface) ----
    WindowHandle CreateViewerFrame(WindowHandle window);
    IConsoleWindow* AddConsoleTab(const std::string& title, ConsoleKind kind);
    void RemoveConsoleTab(IConsoleWindow* console);
    void SetConsoleTabTitle(IConsoleWindow* console, const std::string& title);
    void ActivateConsoleTab(int index);
    void ActivateEventConsole() { ActivateConsoleTab(0); }
    IReceiverIndicator* AddStatusPane(CVXReceiver* receiver);
    void RemoveStatusPane(IReceiverIndicator* indicator);

    // ---- Steps of Init and Shutdown ----
    void CloseAllReceivers();
    void CloseAllViewers();
    // Lists the folder's plug-in files (name ending ".so" after its first dot, any case), sorts them
    // without regard to case and loads each; a failing file never stops the scan.
    void ScanPlugins(const std::filesystem::path& folder);
    void CreateProtocols();
    void ReleaseProtocols();
    void DeleteDeviceDlls();
    void DeleteViewerDlls();

    // Seeds the serial counter (tests of the wrap-around).
    void SetLastId(std::int32_t id) { idCounter_.store(static_cast<std::uint32_t>(id)); }

private:
    void PrintLine(std::string_view line) override;
    enum class Output
    {
        Line,
        Text,
        Repeating
    };
    // The one way into the event console.
    void Write(std::string_view text, Output output);
    // LoadState on a parsed document (its first top-level node).
    bool LoadStateDocument(CXmlNode& document);

    IUserInterface* ui_ = nullptr;
    std::atomic<bool> consoleReady_{false};
    // Orders the console's lines and guards the bursts.
    std::mutex printLock_;
    CLineBursts bursts_;
    std::atomic<std::uint32_t> idCounter_{0};
    std::filesystem::path programFolder_;
    std::string statePath_;
    std::vector<CVXPluginDll*> deviceDlls_;
    std::vector<CVXPluginDll*> viewerDlls_;
    std::vector<CProtocol*> protocols_;
    CVXHostFactory hostFactory_;
    bool lineHookInstalled_ = false;
    CAppSettings settings_;
};
