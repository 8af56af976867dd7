// "LogPlayer.so": a device that plays a recorded raw log file into its receiver at a chosen pace.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Event.h"
#include "platform/Numbers.h"
#include "pluginapi/DeviceBase.h"
#include "pluginapi/Receiver.h"
#include "protocols/framework/Protocol.h"

#include "plugins/LogPlayer/LogPlayerPage.h"

using logplayer::kBytesPerSecond;
using logplayer::kFileName;

namespace
{

// Streams a regular file to the host's receiver from a background thread. Open checks the file and
// the pace, then hands the descriptor to Play, which reads a block, passes it to OnData and, when
// a pace is set, waits before the next. Close sets the stop event and joins the thread, so playing
// again takes a Close and then another Open. The exported functions at the end describe the plugin
// to the host and create the device.
class CLogPlayer final : public VXDeviceBase
{
public:
    CLogPlayer()
    {
        name_ = "LogPlayer";
        versionText_ = "1.0";
        kindGuid_ = kLogPlayerDeviceKind;
        capabilities_ = (1U << 0) | (1U << 1); // NMEA and TBP
        // Added in the order of the indices that Open reads by: kFileName is 0, kBytesPerSecond is
        // 1.
        AddProperty("FileName", "");
        AddProperty("BytesPerSecond", "0");
    }

    // Destroying a std::thread that is still joinable ends the process, so the player is joined
    // first.
    ~CLogPlayer() override { Close(); }

    bool Open(WindowHandle* window) override
    {
        if (window != nullptr)
        {
            *window = nullptr;
        }
        if (open_)
        {
            return true;
        }
        const std::string path = GetPropertyValue(kFileName);
        // Without blocking: a named pipe with no writer would otherwise hold the caller (the GUI
        // thread) for good. Only a regular file is played; pipes, folders and devices are refused.
        const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
        {
            lastError_ = platform::FormatC("Cannot open log file %s", {path});
            return false;
        }
        struct stat info = {};
        // No player thread exists yet, so this path has to close the descriptor itself.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        {
            ::close(fd);
            lastError_ = platform::FormatC("%s is not a log file (only regular files are played)", {path});
            return false;
        }
        std::int32_t pace = 0;
        // Unreadable or negative text falls back to 0, which plays without pauses.
        if (!platform::ParseIntExact(GetPropertyValue(kBytesPerSecond), pace) || pace < 0)
        {
            pace = 0;
        }
        // The event is manual and stays set after Close; left set, it would end the new Play
        // before its first read.
        stop_.Reset();
        finished_.store(false);
        open_ = true;
        player_ = std::thread([this, fd, pace] { Play(fd, pace); });
        return true;
    }

    bool IsOpen() override { return open_; }

    void Close() override
    {
        // Set before the join, so that a paused player wakes at once instead of sleeping out its
        // pause.
        stop_.Set();
        if (player_.joinable())
        {
            player_.join();
        }
        open_ = false;
    }

    // A recorded log takes no commands.
    bool Write(const std::uint8_t*, unsigned) override { return false; }

protected:
    std::unique_ptr<IPluginSettingsPage> MakeSettingsPage(WindowHandle parent) override
    {
        return logplayer::MakeSettingsPage(*this, parent);
    }

private:
    // The player thread, owner of the file: one block per step; every pause also watches the stop
    // event.
    void Play(int fd, std::int32_t bytesPerSecond)
    {
        // About a tenth of a second of data: 4800 bytes/s gives blocks of 480. A pace below 10
        // divides to 0 and is raised to 1, and 4096 is the buffer's size.
        const std::size_t block =
            bytesPerSecond > 0
                ? std::clamp<std::size_t>(static_cast<std::size_t>(bytesPerSecond) / 10, 1, 4096)
                : buffer_.size();
        while (!stop_.IsSet())
        {
            const ssize_t got = ::read(fd, buffer_.data(), block);
            if (got < 0 && errno == EINTR)
            {
                continue;
            }
            // Zero is the end of the file, and other read errors end the playback the same way.
            if (got <= 0)
            {
                break;
            }
            const auto n = static_cast<std::size_t>(got);
            if (VXReceiver* host = GetHost())
            {
                // The cast loses nothing, since a block never exceeds 4096 bytes.
                host->OnData(buffer_.data(), static_cast<std::uint16_t>(n));
            }
            if (bytesPerSecond > 0)
            {
                // Based on the bytes really read, so a short last block waits less: 480 bytes at
                // 4800 bytes/s pause 100 ms, 48 bytes 10 ms.
                const auto pause =
                    std::chrono::milliseconds(n * 1000 / static_cast<std::size_t>(bytesPerSecond));
                if (stop_.Wait(pause))
                {
                    break;
                }
            }
        }
        ::close(fd);
        finished_.store(true);
    }

    // Stays true when the file runs out; only Close clears it.
    bool open_ = false;
    std::atomic<bool> finished_{false};
    platform::Event stop_{platform::Event::ResetMode::Manual};
    std::thread player_;
    std::array<std::uint8_t, 4096> buffer_{};
};

} // namespace

#ifndef SARLO_DEVICE_PAGES
std::unique_ptr<IPluginSettingsPage> logplayer::MakeSettingsPage(VXDeviceBase&, WindowHandle)
{
    return nullptr;
}
#endif

SARLO_PLUGIN_EXPORT void VXPluginDll_Version(std::string* version)
{
    if (version != nullptr)
    {
        *version = kPluginApiVersion;
    }
}

SARLO_PLUGIN_EXPORT void VXPluginDll_Type(int* type)
{
    if (type != nullptr)
    {
        *type = kPluginTypeDevice;
    }
}

SARLO_PLUGIN_EXPORT void VXPluginDll_Description(std::string* description)
{
    if (description != nullptr)
    {
        *description = "Recorded log player";
    }
}

SARLO_PLUGIN_EXPORT void VXPluginDll_CreateInstance(VXPluginObject** object)
{
    // A failed allocation gives the host a null pointer instead of an exception.
    if (object != nullptr)
    {
        *object = new (std::nothrow) CLogPlayer();
    }
}
