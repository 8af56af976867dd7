// The built-in default configuration (a complete state file embedded in the core).
#pragma once

#include <string>
#include <string_view>

// Root elements of the workbench's files: a state file (also read under its older name) and the
// defaults file of settings and plug-in defaults.
inline constexpr const char* kStateRootName = "Sarlo_Workbench_State_File";
inline constexpr const char* kOlderStateRootName = "Vexlar_State_File";
inline constexpr const char* kDefaultSettingsRootName = "Sarlo_Workbench_Default_Settings";

// "defaults.xml" is a settings file or the default configuration written under that name: the entries
// it keeps beside a configuration (plug-in defaults, the XML converter's values) live under either root.
inline bool IsDefaultsFileRoot(std::string_view rootName)
{
    return rootName == kDefaultSettingsRootName || rootName == kStateRootName;
}

// The configuration as a state file would hold it: the XML declaration, two blanks of indentation
// and CR LF line ends. "defaults.xml" is written from it byte for byte.
const std::string& BuiltInDefaultConfiguration();
// The embedded source text (LF line ends), for the few readers that parse it directly.
std::string_view BuiltInDefaultConfigurationSource();
