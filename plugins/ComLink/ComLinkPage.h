// What the ComLink device and its settings page share: the properties and the baud rates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pluginapi/DeviceBase.h"

namespace comlink
{

// Properties, in their saved order.
inline constexpr int kDeviceNumber = 0; // 1-based position in the machine's list of serial ports
inline constexpr int kBaudrate = 1;
// An explicit port path; empty uses DeviceNumber. Only a port the serial enumeration lists is
// accepted, so a configuration can never make us open some other file or terminal.
inline constexpr int kDevicePath = 2;

// The rates the port can run at (the host's range ends at 256000), lowest first.
std::vector<int> SupportedBaudRates();

// The port's path with links and "." or ".." resolved, so that two names of one port compare equal;
// the path itself when it cannot be resolved.
std::string CanonicalPortPath(const std::string& path);

// Why the port cannot be opened now, in the few words a port list shows after its name ("in use",
// "in use by NMEA 1" for one of this program's receivers, "no permission", "cannot be opened");
// empty for a port that can be opened. Opens and closes the port at once.
std::string PortProblem(const std::string& devicePath);

// The port the device holds open (its canonical path, whether it was named by path or by number);
// empty while it is closed.
std::string HeldPort(const VXDeviceBase& device);

// The page: the machine's serial ports by their friendly names, and the baud rate. Null in a build
// without the user interface.
std::unique_ptr<IPluginSettingsPage> MakeSettingsPage(VXDeviceBase& device, WindowHandle parent);

} // namespace comlink
