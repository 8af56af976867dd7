// Time-stamped console log files.
#include "ui/StampedLog.h"

#include <chrono>
#include <system_error>

#include "platform/Numbers.h"
#include "platform/Time.h"
#include "resources/Strings.h"

// Writes console text to a log file, with or without a time stamp in front. Open must succeed
// before either write method, which otherwise returns false; opening again closes the current file
// first. Both write methods flush, so the text is handed to the system at once.
bool CStampedLog::Open(const std::filesystem::path& folder, std::string_view name)
{
    Close();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Directories in name are dropped: a/b.txt becomes b.txt inside folder. A folder that could
    // not be created shows up as a failed open.
    path_ = folder / std::filesystem::path(name).filename();
    file_.open(path_, std::ios::binary | std::ios::trunc);
    return file_.is_open();
}

bool CStampedLog::WriteStampedLine(std::string_view text)
{
    if (!file_.is_open())
    {
        return false;
    }
    const platform::SystemTime now =
        platform::ToLocalSystemTime(platform::FromTimePoint(std::chrono::system_clock::now()));
    const std::string stamp = platform::FormatC(
        res::kStampFormat, {now.day, now.month, now.year, now.hour, now.minute, now.second});
    file_.write(stamp.data(), static_cast<std::streamsize>(stamp.size()));
    file_.write(text.data(), static_cast<std::streamsize>(text.size()));
    file_.flush();
    return file_.good();
}

bool CStampedLog::Write(std::string_view text)
{
    if (!file_.is_open())
    {
        return false;
    }
    file_.write(text.data(), static_cast<std::streamsize>(text.size()));
    file_.flush();
    return file_.good();
}

void CStampedLog::Close()
{
    if (file_.is_open())
    {
        file_.close();
    }
}
