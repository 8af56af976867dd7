// The event console: a read-only text window fed from any thread, and its log file.
#include "ui/frame/OutputConsole.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <utility>

#include "core/FileNames.h"
#include "recording/LogTextFile.h"
#include "resources/Strings.h"
#include "ui/kit/DisplayTick.h"
#include "ui/kit/QtText.h"

namespace
{

// The text as the window shows it: CR LF and a lone CR become one line feed.
QString ShownForm(const std::string& text)
{
    QString shown = ToQString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace

COutputConsole::COutputConsole(QWidget* parent) : QWidget(parent), owner_(std::this_thread::get_id())
{
    tick_ = &CDisplayTick::Instance();
    tick_->Add(this, [this] { return OnFlushQueue(); });
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setUndoRedoEnabled(false);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
}

COutputConsole::~COutputConsole()
{
    if (gone_)
    {
        gone_();
    }
    CDisplayTick::Remove(this);
    // Lines other threads queued meanwhile (a recording the exit could not finish says so from its
    // finishing thread) still reach the log, ahead of its closing line.
    std::deque<std::string> waiting;
    std::uint64_t skipped = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        waiting.swap(queue_);
        skipped = std::exchange(skipped_, 0);
        closing_ = true;
    }
    if (skipped > 0)
    {
        waiting.push_front(platform::FormatC(res::kEventLinesSkippedFormat, {skipped}) + "\r\n");
    }
    if (!waiting.empty())
    {
        const std::string stamp = CLogTextFile::StampNow();
        std::string logged;
        for (const std::string& line : waiting)
        {
            logged += stamp;
            logged += line;
        }
        log_.Write(logged, waiting.size());
    }
    // Every line logged so far is written, the closing line last; a disk that stopped answering is
    // waited for only so long. The console is gone by then: the exit names the incomplete log on
    // standard error, with the recordings that were not written whole.
    (void)log_.Close(res::kLogBye);
}

bool COutputConsole::StartLog(const std::filesystem::path& folder)
{
    const std::string base = logName_.empty() ? std::string(res::kEventLogBaseName) : logName_;
    // The name is claimed where the file is opened, on the log's own thread: claiming looks at the
    // disk, which the window never waits for.
    const bool started = log_.Open(
        folder, [folder, base] { return ClaimConsoleLogName(folder, kEventConsoleLogOwner, base, res::kLogExtension); });
    if (started)
    {
        log_.WriteStampedLine(res::kLogStarted);
    }
    return started;
}

void COutputConsole::SetLogName(const std::string& name)
{
    logName_ = name;
}

void COutputConsole::Print(std::string_view format, std::initializer_list<platform::FormatArg> args)
{
    std::string line = platform::FormatC(format, args);
    if (line.size() > kFormatLimit)
    {
        line.resize(kFormatLimit);
    }
    Write(line);
}

void COutputConsole::Write(std::string_view text)
{
    if (text.empty())
    {
        return;
    }
    std::string line(text);
    if (line.back() != '\r' && line.back() != '\n')
    {
        line += "\r\n";
    }
    Submit(std::move(line));
}

void COutputConsole::WriteText(std::string_view text)
{
    if (!text.empty())
    {
        Submit(std::string(text));
    }
}

void COutputConsole::Submit(std::string line)
{
    if (std::this_thread::get_id() == owner_)
    {
        // Shown and logged at once, ahead of the lines other threads queued.
        AppendLine(line, true);
        log_.WriteStampedLine(line);
        return;
    }
    std::string dropped;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (closing_)
        {
            return;
        }
        // The first waiting line asks for the next tick, which shows every line queued by then.
        const bool first = queue_.empty() && skipped_ == 0;
        queue_.push_back(std::move(line));
        if (queue_.size() > kMaxWaitingLines)
        {
            dropped = std::move(queue_.front());
            queue_.pop_front();
            ++skipped_;
        }
        if (first)
        {
            tick_->Request();
        }
    }
}

bool COutputConsole::OnFlushQueue()
{
    // The lines are taken in one step: a thread that writes meanwhile never waits for the window.
    std::deque<std::string> lines;
    std::uint64_t skipped = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        lines.swap(queue_);
        skipped = std::exchange(skipped_, 0);
    }
    if (skipped > 0)
    {
        // The skipped lines were older than those that waited.
        lines.push_front(platform::FormatC(res::kEventLinesSkippedFormat, {skipped}) + "\r\n");
    }
    if (lines.empty())
    {
        return false;
    }
    // Of many lines only the last ones that fit into the window stay in it, so only those are shown:
    // the window ends as it would have after showing each in turn.
    const std::size_t keep = KeepLength();
    std::size_t firstShown = lines.size();
    for (std::size_t fitting = 0; firstShown > 0; --firstShown)
    {
        const std::size_t length = lines[firstShown - 1].size();
        if (length >= keep)
        {
            continue; // never shown
        }
        if (fitting + length > keep)
        {
            break;
        }
        fitting += length;
    }
    // The drain goes to the log as one block, each line with the time of the drain.
    const std::string stamp = CLogTextFile::StampNow();
    std::string logged;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        AppendLine(lines[i], i >= firstShown);
        logged += stamp;
        logged += lines[i];
    }
    log_.Write(logged, lines.size());
    return true;
}

std::size_t COutputConsole::KeepLength() const
{
    return textLimit_ - textLimit_ / 10;
}

void COutputConsole::AppendLine(const std::string& line, bool show)
{
    const std::size_t keep = KeepLength();
    if (!show || line.size() >= keep)
    {
        return;
    }
    text_->setUpdatesEnabled(false);
    QTextDocument* document = text_->document();
    while (!shown_.empty() && shownLength_ > keep - line.size())
    {
        QTextCursor top(document);
        top.movePosition(QTextCursor::Start);
        top.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, shown_.front().shownLength);
        top.removeSelectedText();
        shownLength_ -= shown_.front().writtenLength;
        shown_.pop_front();
    }
    const QString shown = ShownForm(line);
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    shown_.push_back(ShownPiece{line.size(), static_cast<int>(shown.size())});
    shownLength_ += line.size();
    text_->setUpdatesEnabled(true);
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

void COutputConsole::SetTextLimit(std::size_t limit)
{
    textLimit_ = limit > 0 ? limit : kDefaultTextLimit;
}

QString COutputConsole::GetShownText() const
{
    return text_->toPlainText();
}
