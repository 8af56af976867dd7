// The WindowSettings element of the state file: one window placement (console bar, viewers,
// device windows).
#pragma once

#include "pluginapi/PluginTypes.h"

#include <cstdint>

class CXmlNode;

// The farthest a window coordinate may lie from the origin; a file's value beyond it is no position
// on any screen, and sizes made from coordinates within it always fit an int.
inline constexpr std::int32_t kMaxWindowCoordinate = 1 << 20;

// The normal rectangle lies within kMaxWindowCoordinate and is not turned inside out.
bool IsUsableRectangle(const WindowPlacement& placement);

// Names the node "WindowSettings" and appends Position, MaxPosition, MinPosition and Configuration.
void WriteWindowSettings(CXmlNode* node, const WindowPlacement& placement);
// Sets the fields of every child named exactly Position, MaxPosition, MinPosition or Configuration
// (a missing attribute gives 0); fields of missing children keep their values, and so do those of a
// position child with a coordinate beyond kMaxWindowCoordinate.
void ReadWindowSettings(const CXmlNode* node, WindowPlacement* placement);
