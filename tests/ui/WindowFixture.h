// The pieces of the window tests that run the real core: an application owner, a program folder
// with our built plug-ins, and a pseudo-terminal that stands in for a receiver's serial port.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "ui/MainFrame.h"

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

// A program folder under the temporary folder whose "plugins" holds our built plug-ins.
class CProgramFolder
{
public:
    CProgramFolder()
    {
        root_ = std::filesystem::temp_directory_path() / ("sarlo-ui-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "plugins");
        for (const char* name : {"ComLink.so", "LogPlayer.so"})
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

class CPseudoTerminal
{
public:
    CPseudoTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
        {
            char name[128] = {};
            if (::ptsname_r(master_, name, sizeof(name)) == 0)
            {
                path_ = name;
            }
            termios settings{};
            ::tcgetattr(master_, &settings);
            ::cfmakeraw(&settings);
            ::tcsetattr(master_, TCSANOW, &settings);
        }
    }
    ~CPseudoTerminal()
    {
        if (master_ >= 0)
        {
            ::close(master_);
        }
    }
    const std::string& Path() const { return path_; }
    void Send(const std::string& bytes)
    {
        [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
    }

private:
    int master_ = -1;
    std::string path_;
};

// A receiver with the NMEA protocol on the serial port at path, opened; null when any step fails.
// The caller ends it with Destroy.
inline CVXReceiver* OpenNmeaReceiver(CVXCore& core, const std::string& path, const std::string& name)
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
    receiver->AddProtocol(core.GetProtocol(1, false));
    if (!receiver->GetDevice()->GetProperty(2, &property, &values) ||
        !receiver->GetDevice()->SetProperty(2, property, {path}) || !receiver->Open())
    {
        receiver->Destroy();
        return nullptr;
    }
    return receiver;
}

} // namespace uitest
