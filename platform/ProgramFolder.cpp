// Program folder from /proc/self/exe.
#include "platform/ProgramFolder.h"

#include <system_error>

namespace platform
{

// Takes the folder from the executable's /proc link; neither lookup throws, and when both fail the
// path is empty.
std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

} // namespace platform
