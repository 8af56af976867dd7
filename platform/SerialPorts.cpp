// Serial-port enumeration through /sys/class/tty with friendly names from /dev/serial/by-id.
#include "platform/SerialPorts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/Numbers.h"

namespace platform
{
namespace
{

// Lists the serial ports of the machine and tells why one cannot be used. Enumeration filters and
// sorts the names under the sysfs folder, joins them with the by-id links, opens each device when
// probing, and fills in missing names last; a list in the environment replaces that whole path
// with pseudo-terminals. Checking a port opens it, maps errno to a state and tries the same kind
// of lock that LockSerialPort takes; the state then becomes a short label or a full sentence.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Only the prefix counts: "ttyS0" and "ttySAC0" pass, the console "tty1" does not.
bool IsSerialName(const std::string& name)
{
    return StartsWith(name, "ttyS") || StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM");
}

// Where the digits that end the name begin (the size when it ends in none).
std::size_t TrailingDigits(const std::string& name)
{
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
    {
        --digits;
    }
    return digits;
}

// Natural order: "ttyS2" before "ttyS10".
bool NaturalLess(const std::string& a, const std::string& b)
{
    const auto split = [](const std::string& s)
    {
        const std::size_t digits = TrailingDigits(s);
        return std::make_pair(s.substr(0, digits), s.substr(digits));
    };
    const auto [prefixA, numberA] = split(a);
    const auto [prefixB, numberB] = split(b);
    if (prefixA != prefixB)
    {
        return prefixA < prefixB;
    }
    // Without leading zeros the shorter run of digits is the smaller number, so "2" sorts before
    // "10", and equal lengths compare correctly as text. Nothing is converted, so long numbers
    // cannot overflow.
    if (numberA.size() != numberB.size())
    {
        return numberA.size() < numberB.size();
    }
    return numberA < numberB;
}

// A ttyS entry stands for real hardware only when its UART type is not 0 (unknown).
bool HasHardware(const std::filesystem::path& entry, const std::string& name)
{
    std::error_code ec;
    // With the error code, an entry that cannot be examined counts as having no device instead of
    // throwing.
    if (!std::filesystem::exists(entry / "device", ec))
    {
        return false;
    }
    if (!StartsWith(name, "ttyS"))
    {
        return true;
    }
    std::ifstream type(entry / "type");
    std::string text;
    // An unreadable type keeps the port: only a definite "0" hides it.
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
    // A missing folder sets ec, so the loop never starts and the map stays empty; ports then go by
    // their device names.
    for (std::filesystem::directory_iterator it(byIdFolder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(it->path(), linkError);
        if (linkError)
        {
            continue;
        }
        const std::string device = target.filename().string();
        // When several links lead to one device, the first one met is kept; directory order is
        // unspecified.
        if (!device.empty() && names.find(device) == names.end())
        {
            names[device] = it->path().filename().string();
        }
    }
    return names;
}

bool CanOpen(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    const bool tty = ::isatty(fd) == 1;
    ::close(fd);
    return tty;
}

// The digits that end the name ("ttyUSB3" gives 3); 0 without any.
int TrailingNumber(const std::string& name)
{
    return ParseIntPrefix(std::string_view(name).substr(TrailingDigits(name)));
}

bool IsPseudoTerminalPath(const std::string& path)
{
    constexpr std::string_view prefix = "/dev/pts/";
    // The path must be longer than the prefix, because all_of is true for an empty range and would
    // accept the bare folder.
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
    {
        return false;
    }
    return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(prefix.size()), path.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The test's pseudo-terminals named by the list: each resolved, kept only when it is the subordinate
// side of a pseudo-terminal, so that not even this switch reaches another device.
void ListTestPorts(std::vector<SerialPort>& ports, bool probe, std::string_view list)
{
    while (!list.empty())
    {
        const std::size_t colon = list.find(':');
        // For "a:b" this takes "a" and leaves "b"; without a colon, substr stops at the end and
        // the list becomes empty, which ends the loop.
        const std::string entry(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        std::error_code ec;
        // Links are resolved first, so an entry is judged by the device it leads to, not by its
        // own name.
        const std::string path =
            entry.empty() ? std::string() : std::filesystem::canonical(entry, ec).string();
        struct stat info = {};
        if (ec || !IsPseudoTerminalPath(path) || ::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode) ||
            (probe && !CanOpen(path)))
        {
            continue;
        }
        SerialPort port;
        port.devicePath = path;
        port.portName = path.substr(5); // "pts/N"
        port.portNumber = TrailingNumber(path);
        CompletePortNames(port);
        ports.push_back(std::move(port));
    }
}

} // namespace

// Fills only empty fields, so whatever the caller set stays. The friendly name must come first, as
// the description is derived from it.
void CompletePortNames(SerialPort& port)
{
    if (port.friendlyName.empty())
    {
        port.friendlyName = port.portName;
    }
    if (port.description.empty())
    {
        port.description = port.friendlyName;
        const std::size_t open = port.description.find(" (");
        const std::size_t close = port.description.find(')');
        // "Adapter (ttyUSB0)" becomes "Adapter". The text stays whole when its first ")" is not
        // the last character, as in "A (b) (ttyUSB0)", or when nothing would be left before the
        // bracket.
        if (open != std::string::npos && open > 0 && close == port.description.size() - 1)
        {
            port.description.erase(open);
        }
    }
}

void EnumSerialPortsIn(std::vector<SerialPort>& ports, bool probe, const std::filesystem::path& sysClassTty,
                       const std::filesystem::path& deviceFolder, const std::filesystem::path& byIdFolder)
{
    ports.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(sysClassTty, ec);
    if (ec)
    {
        // The exception is a std::string, not a std::exception, and ports has already been
        // emptied.
        throw FormatC("Could not read %s. (err=%lx)", {sysClassTty.string(), ec.value()});
    }
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec))
    {
        if (ec)
        {
            throw FormatC("Could not read %s. (err=%lx)", {sysClassTty.string(), ec.value()});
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
        SerialPort port;
        port.devicePath = (deviceFolder / name).string();
        port.portName = name;
        port.portNumber = TrailingNumber(name);
        const auto found = byId.find(name);
        if (found != byId.end())
        {
            // CompletePortNames relies on this shape to cut the bracketed device name off the
            // description.
            port.friendlyName = found->second + " (" + name + ")";
        }
        std::error_code linkError;
        // The resolved sysfs path of a USB device runs through a bus folder such as "/usb1/"; a
        // link that cannot be resolved counts as not USB.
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

void EnumSerialPorts(std::vector<SerialPort>& ports, bool probe)
{
    // Once the variable is set, the real ports are not listed, even if no entry of the list is
    // accepted.
    if (const char* list = std::getenv(kTestSerialPortsVariable))
    {
        ports.clear();
        ListTestPorts(ports, probe, list);
        return;
    }
    EnumSerialPortsIn(ports, probe, "/sys/class/tty", "/dev", "/dev/serial/by-id");
}

bool LockSerialPort(int fd)
{
    // The lock is advisory and belongs to the open file description: it stops only programs that
    // also ask for it, and ends when the last descriptor for that description closes.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

SerialPortState ClassifySerialOpenError(int error)
{
    switch (error)
    {
    case 0:
        return SerialPortState::Free;
    case EBUSY: // a terminal opened exclusively
    case EWOULDBLOCK: // the lock of another open
        return SerialPortState::Busy;
    case EACCES:
    case EPERM:
        return SerialPortState::NoPermission;
    default:
        return SerialPortState::Broken;
    }
}

SerialPortCheck CheckSerialPort(const std::string& devicePath)
{
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        // errno is saved at once, before another call can change it.
        const int error = errno;
        return {ClassifySerialOpenError(error), error};
    }
    // Our own probe takes the lock on an open file description of its own, which only another
    // holder's lock refuses.
    SerialPortCheck check;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
        check = {SerialPortState::Busy, EWOULDBLOCK};
    }
    ::close(fd);
    // Closing has already released the probe's own lock, so the answer describes one moment and
    // the port may be taken right afterwards.
    return check;
}

bool IsSerialPortBusy(const std::string& devicePath)
{
    // Any state but Free counts, so a missing port or one without permission is reported as busy
    // too.
    return CheckSerialPort(devicePath).state != SerialPortState::Free;
}

std::string SerialPortLabel(SerialPortState state)
{
    switch (state)
    {
    case SerialPortState::Free:
        break;
    case SerialPortState::Busy:
        return "in use";
    case SerialPortState::NoPermission:
        return "no permission";
    case SerialPortState::Broken:
        return "cannot be opened";
    }
    return std::string();
}

std::string SerialPortProblem(const SerialPortCheck& check, const std::string& devicePath)
{
    switch (check.state)
    {
    case SerialPortState::Free:
        break;
    case SerialPortState::Busy:
        return FormatC("%s is in use by another program", {devicePath});
    case SerialPortState::NoPermission:
    {
        // The group is named only when joining it would plausibly help; otherwise the shorter
        // sentence is used.
        const std::string group = MissingDeviceGroup(devicePath);
        return group.empty() ? FormatC("Cannot open %s: no permission", {devicePath})
                             : FormatC("Cannot open %s: no permission: add the user to the %s group",
                                       {devicePath, group});
    }
    case SerialPortState::Broken:
        return FormatC("Cannot open %s: %s", {devicePath, std::strerror(check.error)});
    }
    return std::string();
}

std::string MissingDeviceGroup(const std::string& devicePath)
{
    struct stat info = {};
    // Group 0 is never suggested, and the group needs both read and write: mode 0660 goes on, 0640
    // stops here. The effective group is tested separately because getgroups need not include it.
    if (::stat(devicePath.c_str(), &info) != 0 || info.st_gid == 0 || (info.st_mode & S_IRGRP) == 0 ||
        (info.st_mode & S_IWGRP) == 0 || ::getegid() == info.st_gid)
    {
        return std::string();
    }
    // A size of 0 only asks for the number of supplementary groups; the second call fills the
    // list.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0U);
    if (count > 0 && ::getgroups(count, groups.data()) == count &&
        std::find(groups.begin(), groups.end(), info.st_gid) != groups.end())
    {
        return std::string();
    }
    group entry = {};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    // A group without an entry is not an error: the call returns 0 and leaves found null.
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->gr_name == nullptr)
    {
        return std::string();
    }
    // The name points into the local buffer, so it is copied into the returned string before the
    // buffer goes.
    return found->gr_name;
}

} // namespace platform
