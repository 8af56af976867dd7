// The folder of the running executable, where "plugins", "defaults.xml" and "logs" live.
#pragma once

#include <filesystem>

namespace platform
{

// Folder of /proc/self/exe; the current folder when that cannot be read.
std::filesystem::path ProgramFolder();

} // namespace platform
