// CLogTextFile: folder rule, open, write and close.
#include "recording/LogTextFile.h"

#include <filesystem>

#include "messages/Helpers.h"

CLogTextFile::~CLogTextFile()
{
    Close();
}

void CLogTextFile::SetDirectory(const std::string& directory, bool create)
{
    directory_ = directory;
    if (create)
    {
        (void)EnsureFolder(directory_, true);
    }
}

void CLogTextFile::SetFileName(const std::string& name)
{
    std::error_code ec;
    std::string path = directory_;
    if (path.empty())
    {
        const std::string current = std::filesystem::current_path(ec).string();
        path = !ec && EnsureFolder(current + "/plugins", false) ? current : std::string();
    }
    if (path.empty() || !std::filesystem::exists(path, ec))
    {
        fullPath_.clear();
        return;
    }
    if (directory_.empty())
    {
        path += "/logs";
    }
    if (!EnsureFolder(path, true))
    {
        fullPath_.clear();
        return;
    }
    if (path.back() != '/')
    {
        path += '/';
    }
    fullPath_ = path + name;
}

bool CLogTextFile::OpenWrite(bool append)
{
    if (state_ == 1 || fullPath_.empty())
    {
        return false;
    }
    file_ = std::fopen(fullPath_.c_str(), append ? "ab" : "wb");
    if (file_ == nullptr)
    {
        return false;
    }
    state_ = 1;
    return true;
}

void CLogTextFile::Close()
{
    if (state_ == 1)
    {
        std::fclose(file_);
        file_ = nullptr;
        state_ = 2;
    }
}

bool CLogTextFile::WriteBytes(const void* data, std::uint32_t length)
{
    if (state_ != 1)
    {
        return false;
    }
    if (length == 0)
    {
        return true;
    }
    if (std::fwrite(data, 1, length, file_) != length || std::fflush(file_) != 0)
    {
        return false;
    }
    bytesWritten_ += length;
    return true;
}
