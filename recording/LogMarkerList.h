// Log markers (a FILETIME, or a byte offset with bit 63 set) kept beside a log in a ".lmf" file.
#pragma once

#include <cstdint>
#include <list>
#include <string>

class CLogMarkerList
{
public:
    // Stores the path the list saves to; nothing else.
    void SetPath(const std::string& path) { path_ = path; }
    const std::string& GetPath() const { return path_; }
    int GetCount() const { return static_cast<int>(markers_.size()); }
    // Writes the ".lmf" document; false when the file could not be written.
    bool Save(const std::string& path);

private:
    std::list<std::uint64_t> markers_;
    std::string path_;
};
