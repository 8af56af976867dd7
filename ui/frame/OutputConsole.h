// COutputConsole: the event console, the "Event" tab of the console bar. Any thread may write; lines
// from other threads are queued (at most kMaxWaitingLines, the oldest let go and counted) and shown
// on the GUI thread; a writing thread never waits for the window. Every line also goes, time-stamped,
// to the log file "eventconsole.log", through a writer thread: the window never waits for the disk.
#pragma once

#include <QWidget>

#include <cstddef>
#include <cstdint>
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
    // Lines of other threads waiting for the GUI thread. Beyond it the oldest waiting line is let go,
    // neither shown nor logged, and the next drain shows and logs how many went: a flood costs the
    // GUI thread a bounded amount of work per tick and its memory stays bounded. A thousand lines
    // are far more than the window holds.
    static constexpr std::size_t kMaxWaitingLines = 1000;

    // Must be made on the GUI thread: that thread owns the window.
    explicit COutputConsole(QWidget* parent = nullptr);
    // Logs the lines still queued (without showing them), writes "*** Bye, bye ***" after every line
    // logged before and closes the log, waiting for a disk that stopped answering only so long
    // (kHungWriterWait). Calls the gone callback first, so that nobody writes to a console being
    // destroyed.
    ~COutputConsole() override;
    COutputConsole(const COutputConsole&) = delete;
    COutputConsole& operator=(const COutputConsole&) = delete;

    // GUI thread. Called once at the start of the destructor (the user interface forgets the console).
    void SetGoneCallback(std::function<void()> callback) { gone_ = std::move(callback); }

    // GUI thread. Opens "<log name or eventconsole>.log" in folder (created when missing; a message
    // console of a receiver named so, or another running program, has taken another name, see
    // ClaimConsoleLogName), emptying an old file, and writes the stamped "*** Logging Started ***".
    // The folder, the name and the file are made by the log's writer thread, so the window never
    // waits for the disk; a log that cannot be made (with the system's reason), or later stops (a
    // failed write, a removed file), says so once in the window. False only when the log's thread
    // cannot be started.
    bool StartLog(const std::filesystem::path& folder);
    // GUI thread. The base name of the next StartLog's file.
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
    // GUI thread: shows the line when asked to and it is not too long.
    void AppendLine(const std::string& line, bool show);
    // GUI thread (the display tick): shows and logs every queued line; true when there was one.
    bool OnFlushQueue();
    // The most the window keeps: nine tenths of the text limit.
    std::size_t KeepLength() const;

    // Guards queue_, skipped_ and closing_: what other threads touch. The window, the log and the
    // rest are the GUI thread's.
    std::mutex lock_;
    QPlainTextEdit* text_ = nullptr;
    CDisplayTick* tick_ = nullptr;
    // Set by the destructor: lines that come later are dropped.
    bool closing_ = false;
    const std::thread::id owner_;
    CStampedLog log_;
    std::string logName_;
    std::deque<std::string> queue_;
    // Lines let go from the queue since the last drain.
    std::uint64_t skipped_ = 0;
    std::deque<ShownPiece> shown_;
    std::size_t shownLength_ = 0;
    std::size_t textLimit_ = kDefaultTextLimit;
    std::function<void()> gone_;
};
