// Whole-file writes through a temporary file and a rename.
#include "platform/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace platform
{

namespace
{

bool WriteAll(std::FILE* file, std::string_view content)
{
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    ok = std::fflush(file) == 0 && ok;
    return ok;
}

} // namespace

bool ReplaceFileContents(const std::string& path, std::string_view content)
{
    namespace fs = std::filesystem;
    if (path.empty())
    {
        return false;
    }
    std::error_code ec;
    const fs::file_status old = fs::status(path, ec);
    if (!ec && fs::exists(old) && !fs::is_regular_file(old))
    {
        if (fs::is_directory(old))
        {
            return false;
        }
        // A device or a pipe stays what it is: a rename would put a plain file in its place.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
        {
            return false;
        }
        bool ok = WriteAll(file, content);
        ok = std::fclose(file) == 0 && ok;
        return ok;
    }

    // The temporary file lives beside the target so that the rename cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt)
    {
        temp = path + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
        file = std::fopen(temp.c_str(), "wbx");
        if (file == nullptr && errno != EEXIST)
        {
            return false;
        }
    }
    if (file == nullptr)
    {
        return false;
    }
    bool ok = WriteAll(file, content);
    ok = ::fsync(::fileno(file)) == 0 && ok; // the data is on disk before it replaces the old file
    ok = std::fclose(file) == 0 && ok;

    if (ok)
    {
        // Keep the permissions of the file being replaced.
        if (fs::is_regular_file(old))
        {
            fs::permissions(temp, old.permissions(), ec);
        }
        ec.clear();
        fs::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok)
    {
        fs::remove(temp, ec);
    }
    return ok;
}

} // namespace platform
