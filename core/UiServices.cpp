// The headless user interface: event-console lines to standard error and the event log file.
#include "core/UiServices.h"

#include <cstdio>
#include <system_error>

CHeadlessUi::CHeadlessUi(bool echoToStandardError, bool yesNoAnswer)
    : echo_(echoToStandardError), yesNoAnswer_(yesNoAnswer)
{
}

CHeadlessUi::~CHeadlessUi()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (log_.is_open())
    {
        log_ << "*** Bye, bye ***\r\n";
    }
}

bool CHeadlessUi::CreateEventConsole(const std::string&, const std::filesystem::path& logFolder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (created_)
    {
        return false;
    }
    created_ = true;
    if (!logFolder.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories(logFolder, ec);
        log_.open(logFolder / "eventconsole.log", std::ios::binary | std::ios::trunc);
        if (log_.is_open())
        {
            log_ << "*** Logging Started ***\r\n";
        }
    }
    return true;
}

void CHeadlessUi::WriteRaw(std::string_view text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (echo_)
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    if (log_.is_open())
    {
        log_.write(text.data(), static_cast<std::streamsize>(text.size()));
        log_.flush();
    }
}

void CHeadlessUi::WriteEventLine(std::string_view text)
{
    std::string line(text);
    if (line.empty() || (line.back() != '\n' && line.back() != '\r'))
    {
        line += "\r\n";
    }
    WriteRaw(line);
}

void CHeadlessUi::WriteEventText(std::string_view text)
{
    WriteRaw(text);
}

void CHeadlessUi::IncFileConnections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++fileConnections_;
}

void CHeadlessUi::DecFileConnections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fileConnections_ > 0)
    {
        --fileConnections_;
    }
}

int CHeadlessUi::GetFileConnections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fileConnections_;
}

void CHeadlessUi::ShowMessage(const std::string& text)
{
    WriteEventLine(text);
}

bool CHeadlessUi::AskYesNo(const std::string& text)
{
    WriteEventLine(text + (yesNoAnswer_ ? " -> Yes" : " -> No"));
    return yesNoAnswer_;
}
