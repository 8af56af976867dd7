// Advisory locks that tell programs sharing a folder which files one of them owns.
#pragma once

#include <filesystem>

namespace platform
{

enum class FileLockResult
{
    // The lock is this process's until it ends.
    Locked,
    // Another process holds it.
    HeldElsewhere,
    // The file could not be opened or made, or is not a regular file (a device); nothing is known
    // about other processes.
    Failed
};

// Opens path, making an empty file when it is missing (an existing file is not changed), and takes
// an exclusive advisory lock on it without waiting. The lock is held until the process ends; asking
// again in the same process for a file it holds gives HeldElsewhere, so a process keeps its own
// record of what it locked.
FileLockResult LockFileForProcess(const std::filesystem::path& path);

} // namespace platform
