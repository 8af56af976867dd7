// The pieces of the window tests that run the real core: an application owner, a program folder
// with our built plug-ins, and a pseudo-terminal that stands in for a receiver's serial port.
#pragma once

#include <algorithm>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "ui/frame/MainFrame.h"

#include "tests/platform/SerialTestUtil.h"

namespace uitest
{

class CFakeOwner : public IFrameOwner
{
public:
    std::string GetConfigurationPath() const override { return path; }
    std::string GetConfigurationName() const override
    {
        return std::filesystem::path(path).filename().string();
    }
    std::vector<std::string> GetRecentFiles() const override { return {}; }
    void OpenRecentFile(int) override {}
    void OpenConfigurationFile(const std::string& file) override { opened.push_back(file); }
    std::vector<std::string> opened;
    void ShowAbout() override {}
    std::string path;
};

// A program folder under the temporary folder whose "plugins" holds our built device plug-ins and
// the viewer plug-ins named.
class CProgramFolder
{
public:
    explicit CProgramFolder(std::initializer_list<const char*> viewers = {})
    {
        static int made = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("sarlo-ui-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "plugins");
        for (const char* name : {"ComLink.so", "LogPlayer.so"})
        {
            std::filesystem::copy_file(std::filesystem::path(SARLO_PLUGIN_DIR) / name,
                                       root_ / "plugins" / name);
        }
        for (const char* name : viewers)
        {
            std::filesystem::copy_file(std::filesystem::path(SARLO_PLUGIN_DIR) / name,
                                       root_ / "plugins" / name);
        }
    }
    ~CProgramFolder() { std::filesystem::remove_all(root_); }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

// A pseudo-terminal that the serial enumeration lists while it lives: ComLink opens only listed
// ports, and the window tests may hold several at once.
class CPseudoTerminal : public serialtest::CPseudoTerminal
{
public:
    CPseudoTerminal()
    {
        Listed().push_back(Path());
        Publish();
    }
    ~CPseudoTerminal()
    {
        auto& listed = Listed();
        listed.erase(std::find(listed.begin(), listed.end(), Path()));
        Publish();
    }
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

private:
    static std::vector<std::string>& Listed()
    {
        static std::vector<std::string> listed;
        return listed;
    }
    static void Publish()
    {
        std::string paths;
        for (const std::string& path : Listed())
        {
            paths += (paths.empty() ? "" : ":") + path;
        }
        ::setenv(platform::kTestSerialPortsVariable, paths.c_str(), 1);
    }
};

// A receiver with the protocol of that kind (1 NMEA, 2 TBP) on the serial port at path, opened; null
// when any step fails. The caller ends it with Destroy.
inline CVXReceiver* OpenReceiver(CVXCore& core, const std::string& path, const std::string& name, int kind)
{
    CVXPluginDll* comLink = core.FindDeviceDll("ComLink.dll");
    if (comLink == nullptr)
    {
        return nullptr;
    }
    auto* receiver = new CVXReceiver();
    receiver->SetName(name);
    std::string property;
    std::vector<std::string> values;
    if (!receiver->Create(comLink, 0, false))
    {
        delete receiver;
        return nullptr;
    }
    receiver->AddProtocol(core.GetProtocol(kind, false));
    if (!receiver->GetDevice()->GetProperty(2, &property, &values) ||
        !receiver->GetDevice()->SetProperty(2, property, {path}) || !receiver->Open())
    {
        receiver->Destroy();
        return nullptr;
    }
    return receiver;
}

inline CVXReceiver* OpenNmeaReceiver(CVXCore& core, const std::string& path, const std::string& name)
{
    return OpenReceiver(core, path, name, 1);
}

} // namespace uitest
