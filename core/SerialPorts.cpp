// Serial-port enumeration through /sys/class/tty with friendly names from /dev/serial/by-id.
#include "core/SerialPorts.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/Numbers.h"

namespace
{

bool StartsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from index 0 can match only at the very start, so the rest of the text
    // is never scanned.
    return text.rfind(prefix, 0) == 0;
}

bool IsSerialName(const std::string& name)
{
    return StartsWith(name, "ttyS") || StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM");
}

// Natural order: "ttyS2" before "ttyS10".
bool NaturalLess(const std::string& a, const std::string& b)
{
    // Cuts a name before its trailing digits: "ttyUSB12" gives "ttyUSB" and "12", and a name
    // without trailing digits gives an empty number.
    const auto split = [](const std::string& s)
    {
        std::size_t digits = s.size();
        while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9')
        {
            --digits;
        }
        return std::make_pair(s.substr(0, digits), s.substr(digits));
    };
    const auto [prefixA, numberA] = split(a);
    const auto [prefixB, numberB] = split(b);
    if (prefixA != prefixB)
    {
        return prefixA < prefixB;
    }
    // Without leading zeros, the shorter digit string is the smaller number, so "2" sorts before
    // "10". Digits are never converted to an integer, so a long number cannot overflow.
    if (numberA.size() != numberB.size())
    {
        return numberA.size() < numberB.size();
    }
    // Digit strings of equal length sort as text just as they do as numbers.
    return numberA < numberB;
}

// A ttyS entry stands for real hardware only when its UART type is not 0 (unknown).
bool HasHardware(const std::filesystem::path& entry, const std::string& name)
{
    std::error_code ec;
    if (!std::filesystem::exists(entry / "device", ec))
    {
        return false;
    }
    // Only ttyS entries are checked for a UART type; for ttyUSB and ttyACM the device entry is
    // proof enough.
    if (!StartsWith(name, "ttyS"))
    {
        return true;
    }
    std::ifstream type(entry / "type");
    std::string text;
    // A type file that is missing, unreadable or empty does not rule the port out; only a readable
    // "0" does.
    if (!(type >> text))
    {
        return true;
    }
    return text != "0";
}

// Device name (e.g. "ttyUSB0") -> stable by-id name.
std::map<std::string, std::string> ReadByIdNames(const std::filesystem::path& byIdFolder)
{
    std::map<std::string, std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec, so the loop does not run and the map stays empty
    // instead of an exception being thrown.
    for (std::filesystem::directory_iterator it(byIdFolder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code linkError;
        // Only the link's own text is read, so "../../ttyUSB0" yields "ttyUSB0" whether or not the
        // target exists.
        const auto target = std::filesystem::read_symlink(it->path(), linkError);
        if (linkError)
        {
            continue;
        }
        const std::string device = target.filename().string();
        // When several links lead to one device, the first one the directory iteration returns is
        // kept.
        if (!device.empty() && names.find(device) == names.end())
        {
            names[device] = it->path().filename().string();
        }
    }
    return names;
}

bool CanOpen(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier signal, O_NOCTTY keeps the port from
    // becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of executed
    // programs.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    const bool tty = ::isatty(fd) == 1;
    ::close(fd);
    return tty;
}

} // namespace

void CompletePortNames(PortInfo& port)
{
    // The friendly name must be settled first, because an empty description is derived from it.
    if (port.friendlyName.empty())
    {
        port.friendlyName = port.portName;
    }
    if (port.description.empty())
    {
        port.description = port.friendlyName;
        const std::size_t open = port.description.find(" (");
        const std::size_t close = port.description.find(')');
        // With "A (B) (ttyS0)" the first ")" is not the last character, so the text stays whole.
        // Testing open first also covers text without parentheses.
        if (open != std::string::npos && open > 0 && close == port.description.size() - 1)
        {
            port.description.erase(open);
        }
    }
}

void EnumSerialPortsIn(std::vector<PortInfo>& ports, bool probe, const std::filesystem::path& sysClassTty,
                       const std::filesystem::path& deviceFolder, const std::filesystem::path& byIdFolder)
{
    ports.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(sysClassTty, ec);
    if (ec)
    {
        throw platform::FormatC("Could not read %s. (err=%lx)", {sysClassTty.string(), ec.value()});
    }
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec))
    {
        if (ec)
        {
            throw platform::FormatC("Could not read %s. (err=%lx)", {sysClassTty.string(), ec.value()});
        }
        const std::string name = it->path().filename().string();
        if (IsSerialName(name) && HasHardware(it->path(), name))
        {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), NaturalLess);

    const auto byId = ReadByIdNames(byIdFolder);
    for (const std::string& name : names)
    {
        PortInfo port;
        port.devicePath = (deviceFolder / name).string();
        port.portName = name;
        const auto found = byId.find(name);
        if (found != byId.end())
        {
            // Without a by-id name this stays unset, and CompletePortNames later falls back to the
            // port name.
            port.friendlyName = found->second + " (" + name + ")";
        }
        std::error_code linkError;
        // Resolving the link gives the full device path, where a USB bus appears as a component
        // such as "/usb1"; a link that cannot be resolved counts as not USB.
        const auto device = std::filesystem::canonical(sysClassTty / name / "device", linkError);
        port.usb = (!linkError && device.string().find("/usb") != std::string::npos) ? 1 : 0;
        if (probe && !CanOpen(port.devicePath))
        {
            continue;
        }
        CompletePortNames(port);
        ports.push_back(std::move(port));
    }
}

void EnumSerialPorts(std::vector<PortInfo>& ports, bool probe)
{
    EnumSerialPortsIn(ports, probe, "/sys/class/tty", "/dev", "/dev/serial/by-id");
}
