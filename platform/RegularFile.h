// Opening files that must be plain files on disk: a named pipe, a device or a folder given as an
// input would hang or never end a reader.
#pragma once

#include <cstdio>
#include <string>

namespace platform
{

// Opens path for reading ("rb") only when it is a regular file. The open never waits (a named pipe
// without a writer is refused at once, not waited for). Null otherwise, with *error (when not null)
// set to the system's reason, or to EINVAL for something that is not a regular file.
std::FILE* OpenRegularFileForReading(const std::string& path, int* error = nullptr);

// Where the file open on the descriptor is now (its folder may have been renamed since it was
// opened); empty when it is in no folder any more or the system cannot tell.
std::string CurrentPathOf(int fd);

} // namespace platform
