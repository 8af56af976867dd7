// Time-stamped console log files.
#include "ui/frame/StampedLog.h"

#include <system_error>

CStampedLog::~CStampedLog()
{
    Close();
}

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
    const bool flushed = Flush();
    return file_.WriteStampedLine(text) && flushed;
}

bool CStampedLog::Write(std::string_view text)
{
    const bool flushed = Flush();
    return file_.WriteBytes(text) && flushed;
}

void CStampedLog::Gather(std::string_view text)
{
    if (!file_.IsOpen() || text.empty())
    {
        return;
    }
    if (gathered_.empty())
    {
        gatheredSince_ = Clock::now();
        gathered_.reserve(kGatherBytes);
    }
    gathered_ += text;
    if (gathered_.size() >= kGatherBytes)
    {
        Flush();
    }
}

void CStampedLog::GatherStampedLine(std::string_view text)
{
    if (file_.IsOpen())
    {
        Gather(CLogTextFile::StampNow() + std::string(text));
    }
}

void CStampedLog::FlushIfDue(Clock::time_point now)
{
    if (!gathered_.empty() && now - gatheredSince_ >= kGatherDelay)
    {
        Flush();
    }
}

bool CStampedLog::Flush()
{
    if (gathered_.empty())
    {
        return true;
    }
    const bool written = file_.WriteBytes(gathered_);
    // The buffer keeps its room for the next gathering.
    gathered_.clear();
    return written;
}

void CStampedLog::Close()
{
    Flush();
    file_.Close();
}
