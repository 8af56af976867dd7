// The configuration (state file) services of the core that the start-up and the main window use, in
// one place: loading and saving a configuration and the built-in default configuration.
#pragma once

#include <string>

class CVXCore;

// Loads the configuration file into the core; false when it cannot be loaded (the event console says
// why).
bool LoadConfigurationFile(CVXCore& core, const std::string& path);
// Writes the core's configuration to the file; false on failure.
bool SaveConfigurationFile(CVXCore& core, const std::string& path);
// The built-in default configuration, byte for byte as "defaults.xml" holds it; empty when the build
// has none.
const std::string& DefaultConfigurationText();
