// The event console: a read-only text window fed from any thread, and its log file.
#include "ui/frame/OutputConsole.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/FileNames.h"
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
    std::lock_guard<std::mutex> lock(lock_);
    queue_.clear();
    closing_ = true;
    if (log_.IsOpen())
    {
        log_.WriteStampedLine(res::kLogBye);
        log_.Close();
    }
}

bool COutputConsole::StartLog(const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(lock_);
    const std::string base = logName_.empty() ? std::string(res::kEventLogBaseName) : logName_;
    if (!log_.Open(folder, ClaimConsoleLogName(folder, kEventConsoleLogOwner, base, res::kLogExtension)))
    {
        return false;
    }
    return log_.WriteStampedLine(res::kLogStarted);
}

void COutputConsole::SetLogName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(lock_);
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
    std::lock_guard<std::mutex> lock(lock_);
    if (std::this_thread::get_id() == owner_)
    {
        AppendLine(line);
        return;
    }
    if (closing_)
    {
        return;
    }
    // The first waiting line asks for the next tick, which shows every line queued by then.
    const bool first = queue_.empty();
    queue_.push_back(std::move(line));
    if (first)
    {
        tick_->Request();
    }
}

bool COutputConsole::OnFlushQueue()
{
    std::lock_guard<std::mutex> lock(lock_);
    const bool any = !queue_.empty();
    while (!queue_.empty())
    {
        const std::string line = std::move(queue_.front());
        queue_.pop_front();
        AppendLine(line);
    }
    return any;
}

void COutputConsole::AppendLine(const std::string& line)
{
    const std::size_t keep = textLimit_ - textLimit_ / 10;
    if (line.size() < keep)
    {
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
    log_.WriteStampedLine(line);
}

void COutputConsole::SetTextLimit(std::size_t limit)
{
    std::lock_guard<std::mutex> lock(lock_);
    textLimit_ = limit > 0 ? limit : kDefaultTextLimit;
}

QString COutputConsole::GetShownText() const
{
    return text_->toPlainText();
}
