// "ComLink.so": a serial-port device on termios. A reader thread delivers the port's bytes to the
// receiver; writes go straight to the port from any thread.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <string>
#include <system_error>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/Numbers.h"
#include "platform/SerialPorts.h"
#include "pluginapi/DeviceBase.h"
#include "pluginapi/Receiver.h"
#include "plugins/ComLink/ComLinkPage.h"

using comlink::kBaudrate;
using comlink::kDeviceNumber;
using comlink::kDevicePath;

namespace
{

struct SpeedRow
{
    int baud;
    speed_t speed;
};

// How long the reader lets bytes gather after a read. Every wake of the reader costs far more than
// the bytes it reads, so it gathers for long, but no longer than the terminal holds for one read:
// Linux hands over at most 4095 bytes at a time, and a 921,600-baud line (92 KB/s) brings 3.7 KB in
// 40 ms. Nobody notices the delay: consoles refresh every 20 ms, viewers every 250 ms, and command
// answers are waited for in seconds.
constexpr int kGatherMs = 36;
// The kernel may end the pause up to this much later, together with another timer that is due then
// (the other readers', the window's): one wake-up of a processor then serves several threads. The
// pause with its slack still stays within the 40 ms above.
constexpr unsigned long kGatherSlackNs = 4'000'000;
// A read this large found the terminal's buffer full: the line outruns the pause, so the next read
// comes at once.
constexpr std::size_t kTerminalReadMax = 4095;

constexpr std::array<SpeedRow, 19> kSpeeds = {{{50, B50},
                                               {75, B75},
                                               {110, B110},
                                               {134, B134},
                                               {150, B150},
                                               {200, B200},
                                               {300, B300},
                                               {600, B600},
                                               {1200, B1200},
                                               {1800, B1800},
                                               {2400, B2400},
                                               {4800, B4800},
                                               {9600, B9600},
                                               {19200, B19200},
                                               {38400, B38400},
                                               {57600, B57600},
                                               {115200, B115200},
                                               {230400, B230400},
                                               {460800, B460800}}};

bool ToSpeed(int baud, speed_t* out)
{
    for (const SpeedRow& row : kSpeeds)
    {
        if (row.baud == baud)
        {
            *out = row.speed;
            return true;
        }
    }
    return false;
}

class CComLink;

// The open links of this program, so that a port one of our own receivers holds is named by that
// receiver instead of "another program".
std::mutex g_openLinksMutex;
std::vector<CComLink*> g_openLinks;

// A refusal that only the holder or an administrator can end: trying again will not pass it.
bool IsFinalRefusal(platform::SerialPortState state)
{
    return state == platform::SerialPortState::Busy || state == platform::SerialPortState::NoPermission;
}

std::string HolderName(const std::string& devicePath, const CComLink* except);

// Why the port cannot be opened: brief for a port list, else the sentence an error shows.
std::string DescribeProblem(const platform::SerialPortCheck& check, const std::string& devicePath,
                            const CComLink* except, bool brief)
{
    if (check.state == platform::SerialPortState::Free)
    {
        return std::string();
    }
    if (check.state == platform::SerialPortState::Busy)
    {
        const std::string holder = HolderName(devicePath, except);
        if (!holder.empty())
        {
            return brief ? platform::FormatC("in use by %s", {holder})
                         : platform::FormatC("%s is in use by receiver \"%s\"", {devicePath, holder});
        }
    }
    return brief ? platform::SerialPortLabel(check.state) : platform::SerialPortProblem(check, devicePath);
}

class CComLink final : public VXDeviceBase
{
public:
    CComLink()
    {
        name_ = "ComLink";
        versionText_ = "1.0";
        kindGuid_ = kSerialDeviceKind;
        capabilities_ = (1U << 0) | (1U << 1); // NMEA and TBP
        AddProperty("DeviceNumber", "1");
        AddProperty("Baudrate", "4800");
        AddProperty("DevicePath", "");
        baudRate_ = 4800;
    }

    ~CComLink() override { Close(); }

    // A baud rate the port cannot run at is refused and the old one stays.
    bool SetProperty(int index, std::string name, const std::vector<std::string>& values) override
    {
        if (index == kBaudrate)
        {
            std::int32_t baud = 0;
            if (values.empty() || !platform::ParseIntExact(values.front(), baud) || !IsSupportedBaud(baud))
            {
                return false;
            }
            if (!VXDeviceBase::SetProperty(index, std::move(name), values))
            {
                return false;
            }
            baudRate_ = static_cast<std::uint32_t>(baud);
            return true;
        }
        // An open link moving to another port: a port that cannot be opened now is refused while the
        // working one is still held, so that applying it never leaves the receiver without a port.
        if (index == kDevicePath && !values.empty() && !values.front().empty() && IsOpen() &&
            comlink::CanonicalPortPath(values.front()) != HeldPath())
        {
            const std::string path = comlink::CanonicalPortPath(values.front());
            const platform::SerialPortCheck check = platform::CheckSerialPort(path);
            if (check.state != platform::SerialPortState::Free)
            {
                Refuse(check, path);
                return false;
            }
        }
        return VXDeviceBase::SetProperty(index, std::move(name), values);
    }

    // The port is set first; the baud field and the property change only when it took the rate.
    bool SetBaudRate(int baud) override
    {
        if (!IsSupportedBaud(baud))
        {
            lastError_ = platform::FormatC("Baud rate %d is not supported", {baud});
            return false;
        }
        {
            // The reader thread lets the port go when it fails: the port is set under the lock that
            // guards its closing.
            const std::lock_guard<std::mutex> lock(writeMutex_);
            const int fd = fd_.load();
            if (fd >= 0 && !Configure(fd, baud))
            {
                return false;
            }
        }
        VXDeviceBase::SetBaudRate(baud);
        SetPropertyValue(kBaudrate, platform::FormatC("%d", {baud}));
        return true;
    }

    // The rate proposed for the protocol; what the user chose on the page so far is kept, and the
    // page shows the new rate.
    void SetDefaultBaudRate(int baud) override
    {
        ApplySettingsWindow();
        SetBaudRate(baud);
        UpdateSettingsWindow();
    }
    bool WantsDefaultBaudRate() override { return true; }

    bool Open(WindowHandle* window) override
    {
        if (window != nullptr)
        {
            *window = nullptr;
        }
        if (fd_.load() >= 0)
        {
            return true;
        }
        // A port that failed while open was let go by the reader thread, which has ended or is
        // ending: it is joined before the port is opened anew.
        if (reader_.joinable())
        {
            Close();
        }
        errorFinal_ = false;
        std::string path;
        if (!ResolvePath(&path))
        {
            return false;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            const int error = errno;
            Refuse({platform::ClassifySerialOpenError(error), error}, path);
            return false;
        }
        if (::isatty(fd) != 1)
        {
            ::close(fd);
            lastError_ = platform::FormatC("%s is not a serial port", {path});
            return false;
        }
        ::ioctl(fd, TIOCEXCL); // other programs may not open the port while we hold it
        // Exclusive mode does not bind root: the lock does, and tells every other opener (a second
        // workbench, the firmware dialog, serial tools) that the port is taken.
        if (!platform::LockSerialPort(fd))
        {
            ::close(fd);
            Refuse({platform::SerialPortState::Busy, EWOULDBLOCK}, path);
            return false;
        }
        if (!Configure(fd, static_cast<int>(baudRate_)) || ::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            ::close(fd);
            return false;
        }
        fd_.store(fd);
        {
            const std::lock_guard<std::mutex> lock(g_openLinksMutex);
            heldPath_ = comlink::CanonicalPortPath(path);
            g_openLinks.push_back(this);
        }
        reader_ = std::thread([this, fd] { ReadLoop(fd, stopPipe_[0]); });
        return true;
    }

    // The port this link holds open (canonical), empty when closed. Under g_openLinksMutex for
    // another link's question.
    std::string HeldPath()
    {
        const std::lock_guard<std::mutex> lock(g_openLinksMutex);
        return heldPath_;
    }
    const std::string& HeldPathLocked() const { return heldPath_; }
    // The name of the receiver this link serves; empty without one.
    std::string ReceiverName() const
    {
        VXReceiver* host = GetHost();
        const std::string* name = host != nullptr ? host->GetName() : nullptr;
        return name != nullptr ? *name : std::string();
    }

    bool IsOpen() override { return fd_.load() >= 0; }

    void Close() override
    {
        if (reader_.joinable())
        {
            const char stop = 1;
            [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
            reader_.join();
        }
        ForgetHeldPath();
        ReleasePort();
        for (int& end : stopPipe_)
        {
            if (end >= 0)
            {
                ::close(end);
                end = -1;
            }
        }
    }

    // Any thread, also the reader thread from inside OnData: only the write lock is taken, which the
    // reader never holds while it delivers.
    bool Write(const std::uint8_t* data, unsigned length) override
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        const int fd = fd_.load();
        if (fd < 0 || data == nullptr)
        {
            return false;
        }
        std::size_t done = 0;
        while (done < length)
        {
            const ssize_t n = ::write(fd, data + done, length - done);
            if (n > 0)
            {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
            {
                continue;
            }
            if (n < 0 && errno != EAGAIN)
            {
                return false;
            }
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, 1000) <= 0)
            {
                return false; // the port takes nothing for a second
            }
        }
        return true;
    }

protected:
    std::unique_ptr<IPluginSettingsPage> MakeSettingsPage(WindowHandle parent) override
    {
        return comlink::MakeSettingsPage(*this, parent);
    }

private:
    // No longer named as the holder of its port; returns the port it held.
    std::string ForgetHeldPath()
    {
        const std::lock_guard<std::mutex> lock(g_openLinksMutex);
        g_openLinks.erase(std::remove(g_openLinks.begin(), g_openLinks.end(), this), g_openLinks.end());
        return std::exchange(heldPath_, std::string());
    }

    // Closes the port, if it is open; writers find it closed from then on.
    void ReleasePort()
    {
        const std::lock_guard<std::mutex> lock(writeMutex_);
        const int fd = fd_.exchange(-1);
        if (fd >= 0)
        {
            // Exclusive mode outlives the close where the terminal stays (a pseudo-terminal whose
            // other side is open): without this, a user who is not root could not open it again.
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
        }
    }

    // The reader thread, when the port failed for good: the port is let go at once (a receiver
    // plugged in again gets its old name only once nobody holds the old one) and the receiver is
    // told. error: the read's errno, 0 for a hang-up without one.
    void LetFailedPortGo(int error)
    {
        const std::string path = ForgetHeldPath();
        ReleasePort();
        if (VXReceiver* host = GetHost())
        {
            const std::string why = error != 0 ? std::generic_category().message(error) : std::string("hang-up");
            host->OnDeviceFailed(platform::FormatC("%s went away (%s)", {path, why}));
        }
    }

    void Refuse(const platform::SerialPortCheck& check, const std::string& path)
    {
        lastError_ = DescribeProblem(check, path, this, false);
        errorFinal_ = IsFinalRefusal(check.state);
    }

    static bool IsSupportedBaud(int baud)
    {
        const std::vector<int> rates = comlink::SupportedBaudRates();
        return std::find(rates.begin(), rates.end(), baud) != rates.end();
    }

    // The port to open: DevicePath when set, else the DeviceNumber-th port, either way only a port
    // the serial enumeration lists.
    bool ResolvePath(std::string* path)
    {
        std::vector<PortInfo> ports;
        try
        {
            platform::EnumSerialPorts(ports, false);
        }
        catch (const std::string& message)
        {
            lastError_ = message;
            return false;
        }
        const std::string wanted = GetPropertyValue(kDevicePath);
        if (!wanted.empty())
        {
            std::error_code ec;
            const std::string real = std::filesystem::canonical(wanted, ec).string();
            for (const PortInfo& port : ports)
            {
                std::error_code portError;
                if (!ec && std::filesystem::canonical(port.devicePath, portError).string() == real &&
                    !portError)
                {
                    port_ = port;
                    *path = real;
                    return true;
                }
            }
            lastError_ = platform::FormatC("%s is not a serial port of this machine", {wanted});
            return false;
        }
        std::int32_t number = 0;
        if (!platform::ParseIntExact(GetPropertyValue(kDeviceNumber), number) || number < 1 ||
            static_cast<std::size_t>(number) > ports.size())
        {
            lastError_ = platform::FormatC("Serial port %s not found", {GetPropertyValue(kDeviceNumber)});
            return false;
        }
        port_ = ports[static_cast<std::size_t>(number - 1)];
        *path = port_.devicePath;
        return true;
    }

    bool Configure(int fd, int baud)
    {
        speed_t speed = B0;
        if (!ToSpeed(baud, &speed))
        {
            lastError_ = platform::FormatC("Baud rate %d is not supported", {baud});
            return false;
        }
        termios settings{};
        if (::tcgetattr(fd, &settings) != 0)
        {
            lastError_ = platform::FormatC("Cannot read the port settings: %s", {std::strerror(errno)});
            return false;
        }
        ::cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag &= ~(static_cast<tcflag_t>(CSTOPB) | static_cast<tcflag_t>(PARENB) | CRTSCTS);
        settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::cfsetispeed(&settings, speed);
        ::cfsetospeed(&settings, speed);
        if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        {
            lastError_ = platform::FormatC("Cannot set the port settings: %s", {std::strerror(errno)});
            return false;
        }
        return true;
    }

    // The reader thread: waits for bytes or the stop signal, never longer than one of them. A port
    // that fails for good (a receiver unplugged, the other end of a pseudo-terminal closed) ends it,
    // once every byte read before has been delivered.
    void ReadLoop(int fd, int stopFd)
    {
        // After a read the next one comes without asking poll first: the gathering pause has let
        // bytes arrive, and a read that finds none says so as well as poll would.
        bool waitForBytes = true;
        // Only this thread's timers get the slack; failing to set it changes nothing else.
        ::prctl(PR_SET_TIMERSLACK, kGatherSlackNs, 0UL, 0UL, 0UL);
        for (;;)
        {
            // The port said it hung up or failed: a read that then brings no byte means it is gone
            // (a terminal that was hung up, as a pulled-out receiver's or a pseudo-terminal's whose
            // other end closed, reads as empty; others fail with an I/O error).
            bool hungUp = false;
            if (waitForBytes)
            {
                pollfd waits[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
                if (::poll(waits, 2, -1) < 0)
                {
                    if (errno == EINTR)
                    {
                        continue;
                    }
                    return;
                }
                if ((waits[1].revents & POLLIN) != 0)
                {
                    return;
                }
                hungUp = (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            }
            const ssize_t n = ::read(fd, buffer_.data(), buffer_.size());
            if (n > 0)
            {
                if (VXReceiver* host = GetHost())
                {
                    host->OnData(buffer_.data(), static_cast<std::uint16_t>(n));
                }
                // A fast line hands over a few bytes at a time: let them gather for a moment (the
                // terminal holds far more than arrives meanwhile) and read them in one go, instead
                // of waking for every few bytes. The stop signal still ends the wait at once.
                pollfd stopOnly{stopFd, POLLIN, 0};
                const int pause = static_cast<std::size_t>(n) < kTerminalReadMax ? kGatherMs : 0;
                if (::poll(&stopOnly, 1, pause) > 0)
                {
                    return;
                }
                waitForBytes = false;
                continue;
            }
            const int error = n < 0 ? errno : 0;
            if (error == EINTR)
            {
                continue;
            }
            if (!hungUp && (n == 0 || error == EAGAIN))
            {
                waitForBytes = true; // nothing more for now
                continue;
            }
            LetFailedPortGo(error == EAGAIN ? 0 : error);
            return;
        }
    }

    std::atomic<int> fd_{-1};
    std::string heldPath_;
    int stopPipe_[2] = {-1, -1};
    std::thread reader_;
    std::mutex writeMutex_;
    // Room for what a terminal hands over in one read; at most 65535, the most one OnData call takes.
    std::array<std::uint8_t, 8192> buffer_{};
    static_assert(sizeof(buffer_) > kTerminalReadMax && sizeof(buffer_) <= 65535);
};

std::string HolderName(const std::string& devicePath, const CComLink* except)
{
    const std::lock_guard<std::mutex> lock(g_openLinksMutex);
    for (CComLink* link : g_openLinks)
    {
        if (link != except && link->HeldPathLocked() == devicePath)
        {
            return link->ReceiverName();
        }
    }
    return std::string();
}

} // namespace

std::string comlink::CanonicalPortPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : real.string();
}

std::string comlink::PortProblem(const std::string& devicePath)
{
    const std::string path = comlink::CanonicalPortPath(devicePath);
    return DescribeProblem(platform::CheckSerialPort(path), path, nullptr, true);
}

std::string comlink::HeldPort(const VXDeviceBase& device)
{
    const std::lock_guard<std::mutex> lock(g_openLinksMutex);
    for (const CComLink* link : g_openLinks)
    {
        if (static_cast<const VXDeviceBase*>(link) == &device)
        {
            return link->HeldPathLocked();
        }
    }
    return std::string();
}

std::vector<int> comlink::SupportedBaudRates()
{
    std::vector<int> rates;
    for (const SpeedRow& row : kSpeeds)
    {
        if (row.baud <= 256000)
        {
            rates.push_back(row.baud);
        }
    }
    return rates;
}

#ifndef SARLO_DEVICE_PAGES
std::unique_ptr<IPluginSettingsPage> comlink::MakeSettingsPage(VXDeviceBase&, WindowHandle)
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
        *description = "Serial port connection";
    }
}

SARLO_PLUGIN_EXPORT void VXPluginDll_CreateInstance(VXPluginObject** object)
{
    if (object != nullptr)
    {
        *object = new (std::nothrow) CComLink();
    }
}
