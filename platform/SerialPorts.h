// Serial-port enumeration: the machine's serial ports as records, found through sysfs. Part of the
// platform layer so that device plug-ins use it without the host's core.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform
{

// One serial port of the machine.
struct SerialPort
{
    // Number taken from the device name ("ttyUSB3" gives 3); 0 when the name carries none.
    int portNumber = 0;
    // Path to open the port with ("/dev/ttyUSB0").
    std::string devicePath;
    // Short name: the device name without its folder ("ttyUSB0").
    std::string portName;
    // Name shown to users; stable names from /dev/serial/by-id where they exist.
    std::string friendlyName;
    // 1 when the port belongs to a USB device, else 0.
    int usb = 0;
    std::string description;
    // Always 0; no operation sets it.
    int reserved = 0;

    friend bool operator==(const SerialPort&, const SerialPort&) = default;
};

// The environment variable that replaces the machine's ports by pseudo-terminals, for tests only:
// when it is set (even empty), the enumeration lists exactly the pseudo-terminals ("/dev/pts/N")
// its colon-separated entries name, in their order, and never a real port. Nothing the program
// reads (configurations, settings) can set it.
inline constexpr const char* kTestSerialPortsVariable = "SARLO_TEST_SERIAL_PORTS";

// Empties ports and fills it with the machine's serial ports: the ttyS (with real hardware behind
// them), ttyUSB and ttyACM devices of /sys/class/tty, in natural name order. The friendly name is the
// stable /dev/serial/by-id name followed by the port name in parentheses where such a name exists.
// With probe, only ports that can be opened for reading and writing are kept. Failures are thrown as
// a std::string holding the message; ports then holds what was found before the failure.
// Under kTestSerialPortsVariable, the test's pseudo-terminals instead.
void EnumSerialPorts(std::vector<SerialPort>& ports, bool probe);

// The same over other folders (tests): the sysfs tty class folder, the device folder and the by-id
// folder (a missing by-id folder gives no friendly names).
void EnumSerialPortsIn(std::vector<SerialPort>& ports, bool probe, const std::filesystem::path& sysClassTty,
                       const std::filesystem::path& deviceFolder, const std::filesystem::path& byIdFolder);

// Completes a found record: an empty friendly name becomes the port name; an empty description
// becomes the friendly name, cut before " (" when that lies after the first character and the first
// ")" is the last character ("USB Serial (ttyUSB0)" gives "USB Serial").
void CompletePortNames(SerialPort& port);

// Takes the advisory lock that marks an open port as held (flock, exclusive, without waiting): the
// lock serial tools take, which binds root as well. It belongs to the open file description and
// goes with its last close. False when another open of the port, in this program or another, holds
// it.
bool LockSerialPort(int fd);

// Why a port cannot be opened, as far as the user can do something about it.
enum class SerialPortState
{
    Free,
    // Another opener holds it (an exclusive terminal, the lock): only the holder can end that.
    Busy,
    // This user may not open it (the device's group, the mode).
    NoPermission,
    // Any other failure (an I/O error, a device gone).
    Broken,
};

struct SerialPortCheck
{
    SerialPortState state = SerialPortState::Free;
    // The errno of the failure, 0 when free.
    int error = 0;
};

// What an errno of open() or of the lock says about the port.
SerialPortState ClassifySerialOpenError(int error);

// Opens the port and tries its lock on a description of its own, and closes it again at once.
SerialPortCheck CheckSerialPort(const std::string& devicePath);

// Whether the port is held elsewhere, or cannot be opened at all. Opens and closes the port at once.
bool IsSerialPortBusy(const std::string& devicePath);

// The few words a port list shows after a port's name: "in use", "no permission", "cannot be
// opened"; empty for a free port.
std::string SerialPortLabel(SerialPortState state);

// The sentence an error shows: "PATH is in use by another program", "Cannot open PATH: no
// permission: add the user to the dialout group" (the device's group, named only where joining it
// would help), "Cannot open PATH: " and the system's text of the error.
std::string SerialPortProblem(const SerialPortCheck& check, const std::string& devicePath);

// The group that may read and write the device and that this process is not in ("dialout"); empty
// when there is none (root's group, no group access, a group the process has already).
std::string MissingDeviceGroup(const std::string& devicePath);

} // namespace platform
