// Time-stamped console log files, written by a recording's writer thread.
#include "ui/frame/StampedLog.h"

#include <utility>
#include <vector>

#include "core/RecordingServices.h"
#include "recording/LogTextFile.h"
#include "recording/LogWriter.h"

CStampedLog::CStampedLog() = default;

CStampedLog::~CStampedLog()
{
    Close();
}

bool CStampedLog::Open(const std::filesystem::path& folder, std::function<std::string()> claimName)
{
    Close();
    // A text log: no protocol's messages, only the text handed to it.
    auto writer = std::make_unique<CVXMsgLogWriter>(LT_ASCII, -1, nullptr, nullptr);
    if (!writer->OpenConsoleLogInBackground(folder, std::move(claimName)))
    {
        return false;
    }
    writer_ = std::move(writer);
    return true;
}

bool CStampedLog::IsOpen() const
{
    return writer_ != nullptr && !writer_->HasFailed();
}

bool CStampedLog::WaitUntilOpen(std::chrono::milliseconds wait) const
{
    return writer_ != nullptr && writer_->WaitUntilOpen(wait);
}

std::filesystem::path CStampedLog::GetPath() const
{
    const std::vector<std::string> files = writer_ != nullptr ? writer_->GetFiles() : std::vector<std::string>();
    return files.empty() ? std::filesystem::path() : std::filesystem::path(files.back());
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
