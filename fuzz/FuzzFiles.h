// Files of the fuzz targets whose readers take a path: a folder of this process (in memory where
// the system has one) and whole-file writes and reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fuzzfiles
{

// A folder of this process, made once.
inline const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        pattern += "/sarlo-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (made == nullptr)
        {
            std::abort();
        }
        return std::string(made) + "/";
    }();
    return folder;
}

inline void Write(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A finding: the input broke a rule the target checks.
inline void Check(bool condition)
{
    if (!condition)
    {
        __builtin_trap();
    }
}

inline std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace fuzzfiles
