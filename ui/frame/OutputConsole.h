// COutputConsole: the event console, the "Event" tab of the console bar. Any thread may write; lines
// from other threads are queued and shown on the GUI thread. Every line also goes, time-stamped, to
// the log file "eventconsole.log".
#pragma once

#include <QWidget>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Numbers.h"
#include "ui/frame/StampedLog.h"

class CDisplayTick;
class QPlainTextEdit;

class COutputConsole : public QWidget
{
    Q_OBJECT

public:
    // The text window keeps at most this many characters (lines counted with their CR LF), and trims
    // to nine tenths of it.
    static constexpr std::size_t kDefaultTextLimit = 30000;
    // Longest formatted text of Print; longer output is cut.
    static constexpr std::size_t kFormatLimit = 10240;

    // Must be made on the GUI thread: that thread owns the window.
    explicit COutputConsole(QWidget* parent = nullptr);
    // Discards queued lines, writes "*** Bye, bye ***" and closes the log. Calls the gone callback
    // first, so that nobody writes to a console being destroyed.
    ~COutputConsole() override;
    COutputConsole(const COutputConsole&) = delete;
    COutputConsole& operator=(const COutputConsole&) = delete;

    // GUI thread. Called once at the start of the destructor (the user interface forgets the console).
    void SetGoneCallback(std::function<void()> callback) { gone_ = std::move(callback); }

    // GUI thread. Opens "<log name or eventconsole>.log" in folder (created when missing; a message
    // console of a receiver named so has taken another name, see ClaimConsoleLogName), emptying an
    // old file, and writes the stamped "*** Logging Started ***". False when the file cannot be made;
    // the console then works without a log.
    bool StartLog(const std::filesystem::path& folder);
    // The base name of the next StartLog's file.
    void SetLogName(const std::string& name);

    // Any thread. printf-style (C locale), cut to kFormatLimit characters, then Write.
    void Print(std::string_view format, std::initializer_list<platform::FormatArg> args);
    // Any thread. One line: CR LF is added unless the text ends in CR or LF; empty text does nothing.
    void Write(std::string_view text);
    // Any thread. A counted text, taken unchanged; empty text does nothing.
    void WriteText(std::string_view text);

    // GUI thread (tests and settings).
    void SetTextLimit(std::size_t limit);
    std::size_t GetTextLimit() const { return textLimit_; }
    // The shown text (line ends as single LF) and its length counted as written (CR LF as 2).
    QString GetShownText() const;
    std::size_t GetShownLength() const { return shownLength_; }

private:
    // One written piece as shown: its length as written, and its length in the text window.
    struct ShownPiece
    {
        std::size_t writtenLength;
        int shownLength;
    };

    void Submit(std::string line);
    // GUI thread, console lock held: shows the line (unless too long) and logs it.
    void AppendLine(const std::string& line);
    // GUI thread (the display tick): shows and logs every queued line; true when there was one.
    bool OnFlushQueue();

    std::mutex lock_;
    QPlainTextEdit* text_ = nullptr;
    CDisplayTick* tick_ = nullptr;
    // Set by the destructor: lines that come later are dropped.
    bool closing_ = false;
    const std::thread::id owner_;
    CStampedLog log_;
    std::string logName_;
    std::deque<std::string> queue_;
    std::deque<ShownPiece> shown_;
    std::size_t shownLength_ = 0;
    std::size_t textLimit_ = kDefaultTextLimit;
    std::function<void()> gone_;
};
