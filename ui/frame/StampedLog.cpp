// Time-stamped console log files, written by a recording's writer thread.
#include "ui/frame/StampedLog.h"

#include <system_error>
#include <utility>

#include "core/RecordingServices.h"
#include "platform/Numbers.h"
#include "recording/LogTextFile.h"
#include "recording/LogWriter.h"
#include "resources/Strings.h"

CStampedLog::CStampedLog() = default;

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
    failure_.clear();
    // A text log: no protocol's messages, only the text handed to it.
    auto writer = std::make_unique<CVXMsgLogWriter>(LT_ASCII, -1, nullptr, nullptr);
    if (!writer->OpenConsoleLog(path_.string()))
    {
        failure_ = platform::FormatC(res::kConsoleLogNotMade, {path_.string()});
        return false;
    }
    writer_ = std::move(writer);
    return true;
}

std::string CStampedLog::TakeFailure()
{
    return std::exchange(failure_, std::string());
}

bool CStampedLog::IsOpen() const
{
    return writer_ != nullptr && !writer_->HasFailed();
}

void CStampedLog::WriteStampedLine(std::string_view text)
{
    if (writer_ != nullptr)
    {
        writer_->WriteText(CLogTextFile::StampNow().append(text), 1);
    }
}

void CStampedLog::Write(std::string_view text, std::size_t lines)
{
    if (writer_ != nullptr)
    {
        writer_->WriteText(text, lines);
    }
}

bool CStampedLog::Close(std::string_view lastLine)
{
    if (writer_ == nullptr)
    {
        return true;
    }
    const bool stopped = writer_->EndConsoleLog(lastLine);
    // A writer whose disk did not answer is kept until its thread ends.
    DeleteStoppedWriter(writer_.release(), stopped);
    return stopped;
}
