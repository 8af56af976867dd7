// The headless user interface: event-console lines to standard error and the event log file.
#include "core/UiServices.h"

#include <cstdio>
#include <system_error>

#include "core/FileNames.h"
#include "resources/Strings.h"

// Keeps the state of a user interface without windows as plain values behind one mutex, and sends
// event text to standard error and to a log file. Lines, messages and questions all end in
// WriteRaw, which writes to the file only once CreateEventConsole has opened it. The mutex is not
// recursive, so methods that write call WriteRaw without holding it.
CHeadlessUi::CHeadlessUi(bool echoToStandardError, bool yesNoAnswer)
    : echo_(echoToStandardError), yesNoAnswer_(yesNoAnswer)
{
}

CHeadlessUi::~CHeadlessUi()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The log is open only after a successful CreateEventConsole. The stream member closes the
    // file itself once this body has run.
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
        // A second call reports failure and leaves the running log untouched.
        return false;
    }
    created_ = true;
    if (!logFolder.empty())
    {
        // With an error code, create_directories does not throw. A folder that cannot be made
        // shows up below as a log that is not open, and the console still counts as created.
        std::error_code ec;
        std::filesystem::create_directories(logFolder, ec);
        // Binary mode writes the "\r\n" line ends unchanged; text mode on Windows would turn them
        // into "\r\r\n".
        log_.open(logFolder / ClaimConsoleLogName(logFolder, kEventConsoleLogOwner, res::kEventLogBaseName,
                                                  res::kLogExtension),
                  std::ios::binary | std::ios::trunc);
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
        // Flushed after every piece, so that the log does not lag behind when the process ends
        // abruptly.
        log_.flush();
    }
}

void CHeadlessUi::WriteEventLine(std::string_view text)
{
    std::string line(text);
    // "abc" becomes "abc\r\n", "abc\n" stays as it is, and an empty text gives a blank line.
    if (line.empty() || (line.back() != '\n' && line.back() != '\r'))
    {
        line += "\r\n";
    }
    // The text and its line end go out in one call under one lock, so lines from other threads
    // cannot come between them.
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
    // A decrement without a matching increment leaves the count at 0 instead of making it
    // negative.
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

std::optional<std::string> CHeadlessUi::AskFolder(const std::string& title, const std::string&)
{
    WriteEventLine(title + " -> Cancel");
    return std::nullopt;
}

bool CHeadlessUi::IsToolBarVisible()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return toolBarVisible_;
}

void CHeadlessUi::ShowToolBar(bool visible)
{
    std::lock_guard<std::mutex> lock(mutex_);
    toolBarVisible_ = visible;
}

bool CHeadlessUi::IsStatusBarVisible()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statusBarVisible_;
}

void CHeadlessUi::ShowStatusBar(bool visible)
{
    std::lock_guard<std::mutex> lock(mutex_);
    statusBarVisible_ = visible;
}

bool CHeadlessUi::IsConsoleBarVisible()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return consoleVisible_;
}

void CHeadlessUi::ShowConsoleBar(bool visible)
{
    std::lock_guard<std::mutex> lock(mutex_);
    consoleVisible_ = visible;
}

bool CHeadlessUi::IsConsoleBarDocked()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return consoleDocked_;
}

bool CHeadlessUi::GetConsoleBarPlacement(bool docked, WindowPlacement* out)
{
    if (out == nullptr)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    *out = docked ? dockedPlacement_ : floatingPlacement_;
    return true;
}

void CHeadlessUi::SetConsoleBarPlacement(bool docked, const WindowPlacement& placement)
{
    std::lock_guard<std::mutex> lock(mutex_);
    (docked ? dockedPlacement_ : floatingPlacement_) = placement;
    // Storing a placement also switches the bar to that state. To fill both slots, set the one
    // that is to stay in force last.
    consoleDocked_ = docked;
}

bool CHeadlessUi::GetNavTimeInUtc()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return navTimeInUtc_;
}

void CHeadlessUi::SetNavTimeInUtc(bool utc)
{
    std::lock_guard<std::mutex> lock(mutex_);
    navTimeInUtc_ = utc;
}
