// Serial-port enumeration: the machine's serial ports as PortInfo records, found through sysfs.
#pragma once

#include <filesystem>
#include <vector>

#include "pluginapi/PluginTypes.h"

// Empties ports and fills it with the machine's serial ports: the ttyS (with real hardware behind
// them), ttyUSB and ttyACM devices of /sys/class/tty, in natural name order. The friendly name is the
// stable /dev/serial/by-id name followed by the port name in parentheses where such a name exists.
// With probe, only ports that can be opened for reading and writing are kept. Failures are thrown as
// a std::string holding the message; ports then holds what was found before the failure.
void EnumSerialPorts(std::vector<PortInfo>& ports, bool probe);

// The same over other folders (tests): the sysfs tty class folder, the device folder and the by-id
// folder (a missing by-id folder gives no friendly names).
void EnumSerialPortsIn(std::vector<PortInfo>& ports, bool probe, const std::filesystem::path& sysClassTty,
                       const std::filesystem::path& deviceFolder, const std::filesystem::path& byIdFolder);

// Completes a found record: an empty friendly name becomes the port name; an empty description
// becomes the friendly name, cut before " (" when that lies after the first character and the first
// ")" is the last character ("USB Serial (ttyUSB0)" gives "USB Serial").
void CompletePortNames(PortInfo& port);
