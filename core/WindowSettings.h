// The WindowSettings element of the state file: one window placement (console bar, viewers,
// device windows).
#pragma once

#include "pluginapi/PluginTypes.h"

class CXmlNode;

// Names the node "WindowSettings" and appends Position, MaxPosition, MinPosition and Configuration.
void WriteWindowSettings(CXmlNode* node, const WindowPlacement& placement);
// Sets the fields of every child named exactly Position, MaxPosition, MinPosition or Configuration
// (a missing attribute gives 0); fields of missing children keep their values.
void ReadWindowSettings(const CXmlNode* node, WindowPlacement* placement);
