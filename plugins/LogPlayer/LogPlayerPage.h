// What the log-player device and its settings page share: the properties.
#pragma once

#include <memory>

#include "pluginapi/DeviceBase.h"

namespace logplayer
{

// Properties, in their saved order.
inline constexpr int kFileName = 0;       // the raw log to play (read only)
inline constexpr int kBytesPerSecond = 1; // pace; 0 plays as fast as the receiver takes the bytes

// The page: the file to play and the pace. Null in a build without the user interface.
std::unique_ptr<IPluginSettingsPage> MakeSettingsPage(VXDeviceBase& device, WindowHandle parent);

} // namespace logplayer
