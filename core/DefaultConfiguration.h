// The built-in default configuration (a complete state file embedded in the core).
#pragma once

#include <string>
#include <string_view>

// The configuration as a state file would hold it: the XML declaration, two blanks of indentation
// and CR LF line ends. "defaults.xml" is written from it byte for byte.
const std::string& BuiltInDefaultConfiguration();
// The embedded source text (LF line ends), for the few readers that parse it directly.
std::string_view BuiltInDefaultConfigurationSource();
