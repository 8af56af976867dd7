// Whole-file writes that never leave a half-written file in place of the old one.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace platform
{

// Writes content to a temporary file beside path and renames it over path, so that a failed write
// (full disk, removed folder) leaves the old file as it was and no partial one. The permissions of a
// replaced file are kept. A path naming something that is not a regular file (a device, a pipe) is
// written into directly, never replaced; a pipe that nobody reads fails at once. False when any step
// fails; then *cause (when given) holds why, as the failing step's system error.
bool ReplaceFileContents(const std::string& path, std::string_view content, std::error_code* cause = nullptr);

// Removes the temporary files that ReplaceFileContents of path left beside it in a process that
// ended before it could rename or remove them ("<name>.<pid>.<n>.tmp" in path's folder, regular
// files only, of processes no longer running). Nothing else in the folder is touched. The number
// removed.
int RemoveStaleReplacements(const std::string& path);

} // namespace platform
