// Pseudo-terminals standing in for serial ports in tests, and the switch that makes the serial
// enumeration list them (and nothing of the machine).
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "platform/SerialPorts.h"

namespace serialtest
{

// The controlling side of a pseudo-terminal; a device opens the other side by its path.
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
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    bool Ok() const { return master_ >= 0 && !path_.empty(); }
    // The subordinate side ("/dev/pts/N").
    const std::string& Path() const { return path_; }
    void Send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
            {
                done += static_cast<std::size_t>(n);
            }
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
            {
                return;
            }
        }
    }
    // Reads until want bytes arrived or the timeout passed.
    std::string Receive(std::size_t want, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (got.size() < want && std::chrono::steady_clock::now() < end)
        {
            pollfd in{master_, POLLIN, 0};
            if (::poll(&in, 1, 50) > 0)
            {
                char buffer[512];
                const ssize_t n = ::read(master_, buffer, sizeof(buffer));
                if (n > 0)
                {
                    got.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        return got;
    }
    // Everything that arrives within the time.
    std::string Drain(std::chrono::milliseconds time) { return Receive(1u << 20, time); }
    // The controlling side's descriptor, for a test that writes without ever blocking.
    int Fd() const { return master_; }
    // The line settings the device side left on the terminal.
    termios Settings() const
    {
        termios settings{};
        ::tcgetattr(master_, &settings);
        return settings;
    }

private:
    int master_ = -1;
    std::string path_;
};

// While it lives, the serial enumeration lists exactly these paths (pseudo-terminals only); at its
// end it lists nothing again, the state every test program starts in.
class CFakeSerialPorts
{
public:
    explicit CFakeSerialPorts(const std::string& colonSeparatedPaths)
    {
        ::setenv(platform::kTestSerialPortsVariable, colonSeparatedPaths.c_str(), 1);
    }
    ~CFakeSerialPorts() { ::setenv(platform::kTestSerialPortsVariable, "", 1); }
    CFakeSerialPorts(const CFakeSerialPorts&) = delete;
    CFakeSerialPorts& operator=(const CFakeSerialPorts&) = delete;
};

} // namespace serialtest
