// Time-stamped console log files.
#include "ui/frame/StampedLog.h"

#include <system_error>
#include <utility>

#include "platform/Numbers.h"
#include "resources/Strings.h"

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
    failure_.clear();
    if (!file_.OpenWrite(false))
    {
        failure_ = platform::FormatC(res::kConsoleLogNotMade, {path_.string()});
        return false;
    }
    return true;
}

std::string CStampedLog::TakeFailure()
{
    return std::exchange(failure_, std::string());
}

bool CStampedLog::Check(bool written)
{
    if (!file_.IsOpen())
    {
        return false;
    }
    // Writes into a file whose folder was removed succeed and reach nobody.
    const bool gone = written && file_.IsGone();
    if (written && !gone)
    {
        return true;
    }
    failure_ = platform::FormatC(gone ? res::kConsoleLogGone : res::kConsoleLogWriteFailed, {path_.string()});
    gathered_.clear();
    file_.Close();
    return false;
}

bool CStampedLog::WriteStampedLine(std::string_view text)
{
    return Flush() && Check(file_.WriteStampedLine(text));
}

bool CStampedLog::Write(std::string_view text)
{
    return Flush() && Check(file_.WriteBytes(text));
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
    return Check(written);
}

void CStampedLog::Close()
{
    Flush();
    file_.Close();
}
