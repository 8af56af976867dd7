// CVXCore: start, plug-in scan, protocol prototypes, serial numbers, event-console lines, shut-down.
#include "core/Core.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <system_error>

#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "core/RecordingServices.h"
#include "core/ViewerRecord.h"
#include "platform/AsciiCase.h"
#include "platform/ProgramFolder.h"
#include "protocols/agps/AgpsProtocol.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpProtocol.h"

namespace
{

// Atomic because printing is allowed from any thread, and such callers look the core up through
// Instance.
std::atomic<CVXCore*> g_core{nullptr};

// The kinds 1 to 4 of GetProtocol, by their key names.
constexpr std::array<const char*, 4> kKindNames = {"NMEA", "TBP", "AGPS3GPP", "AGPS3GPP2"};

template <class P> CProtocol* MakeProtocol()
{
    // The nothrow form gives null when memory runs out. CreateProtocols and GetProtocol both check
    // for that.
    return new (std::nothrow) P();
}

// One protocol class: its key name, how to make one and its clean-up (or null) after the last one
// is gone.
struct ProtocolClass
{
    // Has to equal what the protocol's GetKeyName returns and the entry in kKindNames. GetProtocol
    // finds the prototype by that name and then this row by the same name.
    const char* keyName;
    CProtocol* (*make)();
    void (*cleanup)();
};

// The protocol prototypes, in the order the core creates them. A new protocol is one row here.
constexpr ProtocolClass kProtocolClasses[] = {
    {"NMEA", &MakeProtocol<CNmeaProtocol>, &CNmeaProtocol::Cleanup},
    {"TBP", &MakeProtocol<CTbpProtocol>, nullptr},
    {"AGPS3GPP", &MakeProtocol<CAgps3gppProtocol>, nullptr},
    {"AGPS3GPP2", &MakeProtocol<CAgps3gpp2Protocol>, nullptr},
};

const ProtocolClass* FindClass(const std::string& keyName)
{
    for (const ProtocolClass& row : kProtocolClasses)
    {
        if (keyName == row.keyName)
        {
            return &row;
        }
    }
    return nullptr;
}

// A plug-in file: the text after the first '.' of its name is "so" in any case ("a.so", "B.SO"; not
// "two.dots.so").
bool IsPluginFileName(const std::string& name)
{
    // Searches for the first dot, so a name without any dot is refused, while ".so" alone is
    // accepted.
    const std::size_t dot = name.find('.');
    return dot != std::string::npos && platform::EqualsNoCase(std::string_view(name).substr(dot + 1), "so");
}

} // namespace

VXHostObject* CVXHostFactory::CreateObject(const platform::Guid& kind)
{
    // Plug-ins may hold the factory before Init has set the user interface; they get null until
    // then.
    IUserInterface* ui = core_ != nullptr ? core_->GetUi() : nullptr;
    return ui != nullptr ? ui->CreateHostService(kind) : nullptr;
}

CVXCore::CVXCore(std::filesystem::path programFolder)
    : programFolder_(programFolder.empty() ? platform::ProgramFolder() : std::move(programFolder)),
      hostFactory_(this)
{
    // Published in the body, when all members are constructed. A second core would take the first
    // one's place here.
    g_core.store(this);
}

CVXCore::~CVXCore()
{
    // Shutdown empties all three lists, so a core that was already shut down does not go through
    // it again.
    if (!deviceDlls_.empty() || !viewerDlls_.empty() || !protocols_.empty())
    {
        Shutdown();
    }
    // Removed only after Shutdown, so that lines reported while things close still arrive. It must
    // not stay installed, since the hook points to this object.
    if (lineHookInstalled_)
    {
        hooks::SetLinePrinter(nullptr);
    }
    CVXCore* self = this;
    // Withdraws the pointer only if it still names this core; one published later stays. The
    // exchange writes into its first argument on failure, hence the local copy of this.
    g_core.compare_exchange_strong(self, nullptr);
}

CVXCore* CVXCore::Instance()
{
    return g_core.load();
}

bool CVXCore::Init(IUserInterface* ui)
{
    if (ui == nullptr || ui_ != nullptr)
    {
        return false;
    }
    // ui_ is still null if this fails, so Init can be tried again.
    if (!ui->CreateEventConsole("Event", programFolder_ / "logs"))
    {
        return false;
    }
    ui_ = ui;
    // Set after ui_, and in this order: Write on another thread tests the flag first and then uses
    // ui_ without a further check.
    consoleReady_.store(true);
    // Installed before the scan, so that lines printed while plug-ins load already reach the
    // console.
    hooks::SetLinePrinter(this);
    lineHookInstalled_ = true;
    ScanPlugins(GetPluginFolder());
    CreateProtocols();
    // The default settings; a missing file keeps the built-in defaults.
    if (std::filesystem::exists(GetDefaultSettingsPath()))
    {
        settings_.LoadFromFile(GetDefaultSettingsPath());
    }
    Print("VX Core Initialized.", {});
    return true;
}

void CVXCore::Shutdown()
{
    CloseAllReceivers();
    // Stopped recordings write what they still hold before the program goes.
    FinishStoppedRecordings();
    ReleaseProtocols();
    CloseAllViewers();
    DeleteDeviceDlls();
    DeleteViewerDlls();
    // Last, because each step above can still add lines to a burst.
    FlushRepeats();
}

void CVXCore::PrintLine(std::string_view line)
{
    // Lines from the message model may repeat endlessly, so they take the path with burst
    // summaries.
    PrintRepeating(line);
}

void CVXCore::Print(std::string_view format, std::initializer_list<platform::FormatArg> args)
{
    Write(platform::FormatC(format, args), Output::Line);
}

void CVXCore::PrintString(std::string_view text)
{
    Write(text, Output::Line);
}

void CVXCore::PrintText(std::string_view text)
{
    Write(text, Output::Text);
}

void CVXCore::PrintRepeating(std::string_view line)
{
    Write(line, Output::Repeating);
}

// Print, PrintString, PrintText and PrintRepeating all end here. The lock is held while the user
// interface writes, which keeps lines from different threads whole and in order. It is not
// recursive, so the console's write functions must not print through the core on the same thread.
void CVXCore::Write(std::string_view text, Output output)
{
    // Text that comes before the console exists is dropped, not kept for later.
    if (!consoleReady_.load())
    {
        return;
    }
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> lock(printLock_);
    // Taken under the lock: a thread that had to wait would otherwise hand the bursts a time older
    // than the previous line's.
    const CLineBursts::Clock::time_point now = CLineBursts::Clock::now();
    if (output == Output::Repeating)
    {
        // A repeating line is not written directly. It appears only if Add puts it into lines,
        // alone or as part of a summary.
        bursts_.Add(text, now, &lines);
    }
    else
    {
        // Ordinary output also gives finished bursts the chance to report. Their summaries are
        // written before the new text, which keeps the console in time order.
        bursts_.Expire(now, &lines);
    }
    for (const std::string& line : lines)
    {
        ui_->WriteEventLine(PrintableText(line, false));
    }
    if (output == Output::Line)
    {
        ui_->WriteEventLine(PrintableText(text, false));
    }
    else if (output == Output::Text)
    {
        ui_->WriteEventText(PrintableText(text, true));
    }
}

void CVXCore::FlushRepeats()
{
    if (!consoleReady_.load())
    {
        return;
    }
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> lock(printLock_);
    bursts_.Flush(&lines);
    for (const std::string& line : lines)
    {
        ui_->WriteEventLine(PrintableText(line, false));
    }
}

std::int32_t CVXCore::NextId()
{
    // Unsigned arithmetic wraps without overflow; 0 is skipped.
    std::uint32_t id = idCounter_.fetch_add(1) + 1;
    // After 4294967295 the sum wraps to 0 and a second number is drawn, normally 1. Each fetch_add
    // hands its value to one thread only, so no lock is needed.
    if (id == 0)
    {
        id = idCounter_.fetch_add(1) + 1;
    }
    // The bits are kept: 2147483648 comes out as -2147483648.
    return static_cast<std::int32_t>(id);
}

CProtocol* CVXCore::GetProtocol(int kind, bool shared)
{
    if (kind < 1 || kind > static_cast<int>(kKindNames.size()))
    {
        return nullptr;
    }
    // Kinds start at 1 and the array at 0: kind 2 reads entry 1, "TBP".
    const std::string name = kKindNames[static_cast<std::size_t>(kind - 1)];
    for (CProtocol* prototype : protocols_)
    {
        if (prototype->GetKeyName() != name)
        {
            continue;
        }
        if (shared)
        {
            // Still owned by the core, and gone after ReleaseProtocols.
            return prototype;
        }
        const ProtocolClass* row = FindClass(name);
        CProtocol* protocol = row != nullptr ? row->make() : nullptr;
        if (protocol != nullptr)
        {
            // The new object starts out with its class defaults; this step gives it the state of
            // the prototype.
            protocol->InitFromPrototype(prototype);
        }
        return protocol;
    }
    return nullptr;
}

CProtocol* CVXCore::GetProtocolByName(const std::string& name, bool shared)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
    {
        if (platform::EqualsNoCase(name, kKindNames[i]))
        {
            return GetProtocol(static_cast<int>(i) + 1, shared);
        }
    }
    return nullptr;
}

void CVXCore::RefreshAll()
{
    CVXReceiver::RefreshAll();
    CVXViewerRecord::RefreshAll();
}

const std::string& CVXCore::GetDefaultsFileName()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string name("defaults.xml");
    return name;
}

std::string CVXCore::GetDefaultSettingsPath() const
{
    return (programFolder_ / GetDefaultsFileName()).string();
}

namespace
{

// The plug-in of that stored name: a name ending in ".dll" (any case) finds the ".so" of the same
// base name; otherwise the names are compared exactly.
CVXPluginDll* FindDll(const std::vector<CVXPluginDll*>& dlls, const std::string& fileName)
{
    std::string wanted = fileName;
    const std::size_t dot = wanted.rfind('.');
    // Only the ending is compared without case. "Gps.DLL" becomes "Gps.so", which does not match a
    // loaded "gps.so". The last dot is used, so "two.dots.dll" becomes "two.dots.so".
    if (dot != std::string::npos && platform::EqualsNoCase(std::string_view(wanted).substr(dot), ".dll"))
    {
        wanted = wanted.substr(0, dot) + ".so";
    }
    for (CVXPluginDll* dll : dlls)
    {
        if (dll->GetName() == wanted)
        {
            return dll;
        }
    }
    return nullptr;
}

} // namespace

CVXPluginDll* CVXCore::FindDeviceDll(const std::string& fileName) const
{
    return FindDll(deviceDlls_, fileName);
}

CVXPluginDll* CVXCore::FindViewerDll(const std::string& fileName) const
{
    return FindDll(viewerDlls_, fileName);
}

WindowHandle CVXCore::GetMainFrame() const
{
    return ui_ != nullptr ? ui_->GetMainWindow() : nullptr;
}

WindowHandle CVXCore::CreateViewerFrame(WindowHandle window)
{
    return (ui_ != nullptr && window != nullptr) ? ui_->CreateViewerFrame(window) : nullptr;
}

IConsoleWindow* CVXCore::AddConsoleTab(const std::string& title, ConsoleKind kind)
{
    return ui_ != nullptr ? ui_->AddConsoleTab(title, kind) : nullptr;
}

void CVXCore::RemoveConsoleTab(IConsoleWindow* console)
{
    if (ui_ != nullptr && console != nullptr)
    {
        ui_->RemoveConsoleTab(console);
    }
}

void CVXCore::SetConsoleTabTitle(IConsoleWindow* console, const std::string& title)
{
    if (ui_ != nullptr && console != nullptr)
    {
        ui_->SetConsoleTabTitle(console, title);
    }
}

void CVXCore::ActivateConsoleTab(int index)
{
    if (ui_ != nullptr)
    {
        ui_->ActivateConsoleTab(index);
    }
}

IReceiverIndicator* CVXCore::AddStatusPane(CVXReceiver* receiver)
{
    return ui_ != nullptr ? ui_->AddStatusPane(receiver) : nullptr;
}

void CVXCore::RemoveStatusPane(IReceiverIndicator* indicator)
{
    if (ui_ != nullptr && indicator != nullptr)
    {
        ui_->RemoveStatusPane(indicator);
    }
}

void CVXCore::CloseAllReceivers()
{
    CVXReceiver::ReleaseAll();
}

void CVXCore::CloseAllViewers()
{
    CVXViewerRecord::ReleaseAll();
}

void CVXCore::ScanPlugins(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw: a missing plug-in folder just gives an empty list. An
    // error midway ends the listing, and the names found so far are still loaded.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        // Kept apart from ec, so one entry whose type cannot be read does not end the loop. It is
        // then treated as a file.
        std::error_code typeError;
        if (it->is_directory(typeError))
        {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (IsPluginFileName(name))
        {
            names.push_back(name);
        }
    }
    // The order of a directory listing is unspecified; sorting makes the load order, and with it
    // the order of both lists, repeatable.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return platform::LessNoCase(a, b); });
    for (const std::string& name : names)
    {
        auto dll = std::make_unique<CVXPluginDll>();
        if (!dll->Load((folder / name).string()))
        {
            continue; // the wrapper goes, and with it whatever it mapped
        }
        if (dll->GetType() == kPluginTypeDevice)
        {
            // From here the raw pointer in the list owns the wrapper, until DeleteDeviceDlls or
            // DeleteViewerDlls deletes it.
            deviceDlls_.push_back(dll.release());
        }
        else
        {
            // Takes every loaded plug-in whose type is not the device type.
            viewerDlls_.push_back(dll.release());
        }
    }
}

void CVXCore::CreateProtocols()
{
    for (const ProtocolClass& row : kProtocolClasses)
    {
        // A prototype that could not be made is left out, and GetProtocol then returns null for
        // its kind.
        if (CProtocol* protocol = row.make())
        {
            protocols_.push_back(protocol);
        }
    }
}

void CVXCore::ReleaseProtocols()
{
    while (!protocols_.empty())
    {
        CProtocol* protocol = protocols_.front();
        // Taken off the list first, so nothing that runs during Destroy can find a half-destroyed
        // prototype through the core.
        protocols_.erase(protocols_.begin());
        protocol->Destroy();
    }
    // A second loop, because a clean-up may only run when the last protocol is gone.
    for (const ProtocolClass& row : kProtocolClasses)
    {
        if (row.cleanup != nullptr)
        {
            row.cleanup();
        }
    }
}

void CVXCore::DeleteDeviceDlls()
{
    while (!deviceDlls_.empty())
    {
        CVXPluginDll* dll = deviceDlls_.front();
        // Off the list before unloading, so FindDeviceDll cannot return a plug-in that is on its
        // way out.
        deviceDlls_.erase(deviceDlls_.begin());
        dll->Unload();
        delete dll;
    }
}

void CVXCore::DeleteViewerDlls()
{
    while (!viewerDlls_.empty())
    {
        CVXPluginDll* dll = viewerDlls_.front();
        viewerDlls_.erase(viewerDlls_.begin());
        dll->Unload();
        delete dll;
    }
}
