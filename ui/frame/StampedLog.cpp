// Time-stamped console log files.
#include "ui/frame/StampedLog.h"

#include <system_error>

bool CStampedLog::Open(const std::filesystem::path& folder, std::string_view name)
{
    Close();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    path_ = folder / std::filesystem::path(name).filename();
    file_.SetFullPath(path_.string());
    return file_.OpenWrite(false);
}

bool CStampedLog::WriteStampedLine(std::string_view text)
{
    return file_.WriteStampedLine(text);
}

bool CStampedLog::Write(std::string_view text)
{
    return file_.WriteBytes(text);
}

void CStampedLog::Close()
{
    file_.Close();
}
