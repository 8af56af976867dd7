// One recording: a log file of one log type, fed with the messages of one protocol type (or, for the
// automatic log, the device's raw bytes). Messages are queued with their own reference and written by
// a writer thread of the recording in batches, so the delivering thread does not wait for the disk;
// the queue has a bound. A delivering thread that fills it and may wait (a file source) waits for
// room (CRecordingRoom), so nothing is dropped; one that may not (a serial device's thread, the GUI
// thread) waits at most kStalledDiskWait, and while the disk then stays stalled the recording leaves
// its messages out, counts them and says so once per stall. The consoles' log files are written by
// the same road (OpenConsoleLog, WriteText), so no window and no reader waits for their disk either.
#pragma once

#include <array>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/RecordingServices.h"
#include "messages/FieldValue.h"
#include "messages/MsgBase.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "recording/LogMarkerList.h"

class CLogFormatWriter;
class CLogTextFile;

// ---- Log types ----------------------------------------------------------------------------------------

// The log type whose display name equals the text without regard to case (types 1 to 9); LT_UNDEFINED
// when none does.
LogType LogTypeFromName(std::string_view name);

// One entry of the log-type list offered for a protocol type.
struct LogTypeRow
{
    const char* name;
    LogType type;
};
// The log types a recording of that protocol type may use, in the order they are offered: TBP (1)
// "TBP-raw", "XML", "NMEA ASCII", "Trace Log", "GPX", "GPX (NMEA)", "Rinex v2.11"; NMEA (0) and AGPS
// 3GPP2 (3) "ASCII", "XML", "GPX (NMEA)"; none for any other protocol type.
std::vector<LogTypeRow> GetLogTypeRows(int protocolType);

// The extension added to an explicit file name (".tbp.log", ".nmea.log", ...; ".log" for types
// outside 1 to 9).
const char* LogTypeExtension(LogType type);

// File name of an explicit name: its file part without folder and extension, then the type's
// extension ("/x/run1.dat" as LT_TBP_RAW gives "run1.tbp.log").
std::string ExplicitLogFileName(LogType type, std::string_view explicitName);

// The local time as recordings and their session folders are named after it: "2007_03_05-14_02_09".
std::string LogNameTimeStamp(const platform::SystemTime& local);

// Automatic file name of types 1 to 8 for the local time and the name text:
// "Log_2007_03_05-14_02_09_Tbp_X.xml". Empty for other types (their format writer names the file).
std::string AutomaticLogFileName(LogType type, int protocolType, const platform::SystemTime& local,
                                 std::string_view nameText);

// ---- The recording ------------------------------------------------------------------------------------

class CVXMsgLogWriter : public IMsgLogWriter
{
public:
    // Record sizes of the binary formats.
    // The largest TBP frame of each variant the protocol takes (tag frames are of the second): every
    // frame it takes is recorded whole.
    static constexpr unsigned kMaxFrameFirst = 2164;
    static constexpr unsigned kMaxFrameSecond = 1228;
    static constexpr unsigned kGmlMarkerSize = 5;
    static constexpr unsigned kGmlTrackBody = 436;
    static constexpr unsigned kGmlSubframeBody = 58;
    static constexpr unsigned kGmlTimebaseBody = 32;
    static constexpr unsigned kGmlAcqMasksBody = 48;
    static constexpr unsigned kGmlAcqDataBody = 28;
    static constexpr int kGmlChannels = 12;
    static constexpr int kGmlSubframeWords = 10;
    // The queue's bound: messages waiting in both queues, and their frame bytes. Held messages are
    // shared with the history, so the bound caps what recordings keep alive beyond it.
    static constexpr std::size_t kMaxQueuedMessages = 2048;
    static constexpr std::size_t kMaxQueuedBytes = 1024 * 1024;
    // A whole batch, which a delivering thread hands to the writer thread at once instead of letting
    // it wait for the batch delay: this many messages queued, or this many raw bytes.
    static constexpr std::size_t kWakeMessages = 256;
    static constexpr std::size_t kWakeRawBytes = 64 * 1024;

    // Without a format writer one of the log type is made (GPX and RINEX) and owned.
    CVXMsgLogWriter(LogType type, int protocolType, CLogFormatWriter* formatWriter,
                    const CRinexSettings* rinex);
    // Stop(), then the XML closing tag; the file is closed and an owned format writer deleted.
    ~CVXMsgLogWriter() override;
    CVXMsgLogWriter(const CVXMsgLogWriter&) = delete;
    CVXMsgLogWriter& operator=(const CVXMsgLogWriter&) = delete;

    // Creates the file in the folder (the default "logs" folder when empty) under the explicit name
    // or, without one, the automatic name, and starts the writer thread. An existing file is never
    // emptied: a free variant of the name is taken and the event console says so. False (and the
    // type LT_UNDEFINED) when the file cannot be created or the thread not started. GUI thread.
    bool Open(const std::string& directory, const std::string& nameText, const char* fileName) override;
    // Open without waiting for the disk: the name is chosen now, and the writer thread, started at
    // once, makes the folder (with makeFolder) and creates the file before it writes anything; what
    // comes meanwhile waits in the queue, within its bound. The event console is told that the file
    // is being opened, then either that it is there (openedFormat with the file name, or the
    // recording's started line) or why it is not (the full path and the system's reason); the
    // recording has then failed (HasOpenFailed). False only when no name can be made or the thread
    // not started. Any thread.
    bool OpenInBackground(const std::string& directory, const std::string& nameText, const char* fileName,
                          bool makeFolder, std::string_view openedFormat) override;
    // A console log: opens the file of the full path for writing, emptying an existing one, and
    // starts the writer thread, which takes text (WriteText) and no messages. Its lines say "Console
    // log" where a recording's say "Recording into". False (and the type LT_UNDEFINED) when the file
    // cannot be made or the thread not started.
    bool OpenConsoleLog(const std::string& path);
    // The same without waiting for the disk: the writer thread makes the folder, takes the file's
    // name from claimName (called on that thread, as it may look at the disk) and opens the file
    // before it writes anything. A file that cannot be made is told on the event console with its
    // path and the system's reason. False only when the thread cannot be started. Any thread.
    bool OpenConsoleLogInBackground(const std::filesystem::path& folder, std::function<std::string()> claimName);
    // True once an open on the writer thread has failed (HasFailed is then true as well).
    bool HasOpenFailed() const override { return openFailed_.load(); }
    // Waits at most `wait` until the file is open or its open failed; true when it is open.
    bool WaitUntilOpen(std::chrono::milliseconds wait);
    // Console log: the text unchanged into the file, in order, counted as `lines` lines in the queue's
    // bound and in what a stall leaves out; written by the writer thread with its next batch. Waits
    // for room as WriteRaw does. Any thread.
    void WriteText(std::string_view text, std::size_t lines);
    // Ends a console log: after a stall, waits (at most kHungWriterWait) for the disk to take what
    // waits; then the line of what the stall left out (stamped, into the file, and on the event
    // console) and the stamped last line when given go in beyond the bound, so that they are never
    // left out; then Stop. A disk that did not answer within that wait is given kStalledDiskWait to
    // end. Stop's result. Stop's caller's thread.
    bool EndConsoleLog(std::string_view lastLine);
    // The file name without its folder; false without a file.
    bool GetFileName(std::string* out) const override;
    // The folder given to Open, or the program folder's "logs" folder when none was given.
    bool GetDirectory(std::string* out) const;
    // The bytes unchanged into the file, in order, written by the writer thread with its next batch
    // (now when the thread does not run). Waits for room as Write does. Device thread.
    void WriteRaw(const std::uint8_t* data, unsigned length) override;
    // Offers a message (priority 1: a history batch). Delivering thread; takes one reference.
    void Write(CMsgBase* message, int priority) override;
    // Write(message, 0) for each, under one hold of the queue lock.
    void WriteBatch(std::span<CMsgBase* const> messages) override;
    // A tag record written now, between two records of the writer thread. True when the log type
    // has tag records (TBP-raw, ASCII, NMEA ASCII, trace) and the tag message could be built. While
    // the writer thread hangs in a write the tag waits at most kStalledDiskWait: it is then left out
    // (counted with the stall) and the result is false. False too when the file is not open yet or
    // not any more, or the tag's own write failed: no tag went in. GUI thread.
    bool WriteTag(const std::string& text, int number) override;
    LogType GetLogType() const override { return logType_.load(); }
    int GetProtocol() const override { return protocolType_; }
    void SetPriorityMode(bool on) override { priorityBatch_.store(on); }
    void SetAllProtocols(bool on) override { allProtocols_.store(on); }
    void QueueHistory(CMsgBase* first, CMsgBase* last) override;
    // Every message of the chain now: TBP as TBP raw records, NMEA as ASCII records (whatever the
    // log type). For a writer in no receiver's list.
    void WriteHistoryNow(CMsgBase* first) override;
    CLogFormatWriter* GetFormatWriter() const { return formatWriter_; }
    int GetMarkerCount() const { return markers_.GetCount(); }
    const CLogMarkerList& GetMarkerList() const { return markers_; }

    // Ends the recording: writes every queued message, then the format footer, and joins the
    // writer thread. Callers first make sure no further Write comes. Idempotent. A writer thread that
    // hangs in a write (no record nor block written for `wait`) is given up on: false then (said once
    // on the event console), and the writer must stay alive until a later Stop returns true. A slow
    // but moving drain is waited for to its end, and so is a writer that is runnable but gets no
    // processor (a low-priority conversion on a busy machine), up to kStarvedWriterWait.
    bool Stop(std::chrono::milliseconds wait = kHungWriterWait) override;
    // How long queued records and raw bytes wait for the rest of their batch before the writer thread
    // writes them (400 ms; 0 restores that). Program-wide; tests lengthen it.
    static void SetBatchDelay(std::chrono::milliseconds delay);
    // Messages taken into the queues, and messages the writer thread has handled since Open.
    std::uint64_t GetQueuedCount() const { return queued_.load(); }
    std::uint64_t GetHandledCount() const { return handled_.load(); }
    // True after a write to the file failed, or once the file was found removed; nothing more is
    // written.
    bool HasFailed() const override { return failed_.load(); }
    std::string GetOpenError() const override { return openError_; }
    CRecordingRoom* GetRoom() override { return room_.get(); }
    // Full paths of the files written: the log, or each RINEX period's file.
    std::vector<std::string> GetFiles() const override;
    std::string GetPendingPath() const override;
    bool IsConsoleLog() const override { return consoleLog_; }

private:
    // A queued message with the frame bytes it was counted with in the room.
    struct Entry
    {
        CMsgBase* message;
        std::uint32_t bytes;
    };
    struct Queue
    {
        std::mutex lock;
        std::vector<Entry> messages;
    };

    // Whether the recording takes the message (its protocol type, or every protocol).
    bool Accepts(const CMsgBase* message) const;
    // The name of the file Open makes (empty when none can be made) and the part of it a free
    // variant's number goes before. No disk access.
    void ChooseName(const std::string& nameText, const char* fileName, std::string* name, std::string* extension);
    // Creates the file of that name (or a free variant) in the folder. fileLock_ held, or no thread.
    bool CreateFile(const std::string& name, const std::string& extension);
    // The marker list's path beside the log, once the file has its name.
    void SetMarkerPath();
    // Writer thread: the open asked for by OpenInBackground or OpenConsoleLogInBackground; false (all
    // told, queues let go) when the file could not be made.
    bool OpenPending();
    struct PendingOpen;
    // Leaves the open to a new writer thread; false (nothing left pending) when the thread could not
    // start.
    bool StartPendingOpen(std::unique_ptr<PendingOpen> pending);
    // Starts the writer thread once the file is open; threadRunning_ says whether it runs.
    void StartWriterThread();
    void WriterThread();
    // Takes the queue's messages and writes them in order; false when it was empty.
    bool DrainQueue(Queue& queue, std::vector<Entry>& batch);
    // Writes everything queued; false when nothing was.
    bool DrainAll();
    // Writer thread: a whole batch (or a full queue) waits, so the thread writes it without waiting
    // for the batch delay.
    bool HasWholeBatch() const;
    // Hands bytes to the writer thread (counted as `lines` messages in the room), or writes them now
    // when the thread does not run.
    void QueueRaw(const char* data, std::size_t length, std::size_t lines);
    // Moves the raw bytes handed over so far into the output block; false when there were none.
    // fileLock_ held.
    bool EmitQueuedRaw();
    // Writer thread: true when both queues are empty and the thread may sleep until woken.
    bool SleepUntilQueued();
    // Delivering threads, after queueing: true when the writer sleeps and must be woken.
    bool WakeSleepingWriter();
    void ReleaseQueued(Queue& queue);
    // Delivering threads: true (and counted) when the queue is in a stall and the calling thread may
    // not wait for the disk, so the messages or bytes are left out.
    bool LeavesOut(std::size_t messages, std::size_t bytes);
    // The line telling what a stall left out, once it is over (or now, with always), and the next
    // stall counts afresh; empty when nothing was left out.
    std::string TakeLeftOutReport(bool always);
    // Writer thread (and Stop when it gives up on a hung writer): one event-console line with what a
    // stall left out, once it is over (or now, with always); nothing once a console log's end has
    // taken that over.
    void ReportLeftOut(bool always);
    // The file lock for a tag, waited for at most kStalledDiskWait; not owned (the tag counted as
    // left out) when the writer thread holds it longer.
    std::unique_lock<std::mutex> LockForTag();
    // Whether a tag can go into the file now: it is open (an open left to the writer thread may not
    // have made it yet) and no write failed. fileLock_ held.
    bool TakesTagNow() const;
    // Writer thread, before taking fileLock_ for a group of records: waits (bounded) while a tag
    // waits for the lock.
    void LetWaitingTagIn();
    // Writes one message by the log type. fileLock_ held.
    void Dispatch(CMsgBase* message);

    // Record writers (fileLock_ held). They append to the output block.
    void WriteXml(CMsgBase* message);
    void WriteXmlHeader(platform::FileTime stamp);
    void WriteXmlFooter();
    void WriteTbpRaw(CMsgBase* message, unsigned maxSize);
    void WriteText(CMsgBase* message);
    void WriteNmeaText(CMsgBase* message);
    void WriteTrace(CMsgBase* message);
    void WriteGml(CMsgBase* message);
    void WriteGml2(CMsgBase* message);
    bool WriteGmlTrack(CMsgBase* message);
    bool WriteGmlSubframe(CMsgBase* message, int variant);
    // The first of the timebase, acquisition-mask and acquisition-data records that answers.
    bool WriteGmlFieldRecord(CMsgBase* message);
    // Text from a format writer (C heap); freed here.
    void WriteFormatted(char* text);

    // The RINEX road (fileLock_ held): period files of the RINEX writer. The header of a new file,
    // remembering its length; each message, moving to the next period's file when its time reaches
    // the period end; the header rewritten over the start of the file when the file ends.
    void StartRinexFile();
    void WriteRinex(CMsgBase* message);
    void RewriteRinexHeader();
    // The final header and the held records of the period file; an event-console line when the
    // period got no record.
    void EndRinexFile();

    // The output block: records are appended and go to the file in blocks. fileLock_ held.
    void Emit(const void* data, std::size_t length);
    void Emit(std::string_view text) { Emit(text.data(), text.size()); }
    void Flush();
    // Ends the recording on a failed or lost file: one event-console line, nothing more written, and
    // no delivering thread waits for room any more.
    void Fail(std::string_view format);

    CLogFormatWriter* formatWriter_ = nullptr;
    bool ownsFormatWriter_ = false;
    std::atomic<LogType> logType_;
    const int protocolType_;
    std::unique_ptr<CLogTextFile> file_;
    // An open left to the writer thread: the file's name (or, for a console log, the folder and who
    // claims the name) and the line it says once the file is there.
    struct PendingOpen
    {
        std::string name;
        std::string extension;
        bool makeFolder = false;
        std::string openedFormat;
        std::filesystem::path folder;
        std::function<std::string()> claimName;
    };
    std::unique_ptr<PendingOpen> pending_;
    std::string openingPath_; // the full path asked for, named while the file is not there (nameLock_)
    std::atomic<bool> openFailed_{false};
    platform::Event openSettled_{platform::Event::ResetMode::Manual};
    std::string fileName_; // changed with nameLock_ (and fileLock_ once the writer thread runs) held
    std::vector<std::string> files_; // full paths written; as fileName_
    std::string directory_;
    // Why Open failed (GUI thread, before any writer thread).
    std::string openError_;
    // RINEX: the header length of the current file, and the period name the file was made for.
    std::size_t rinexHeaderLength_ = 0;
    std::string rinexPeriodName_;
    platform::FileTime startTime_{};
    bool xmlHeaderWritten_ = false;
    std::atomic<bool> stop_{true};
    std::atomic<bool> allProtocols_{false};
    std::atomic<bool> priorityBatch_{false};
    std::thread thread_;
    std::atomic<bool> threadRunning_{false};
    // Set by the writer thread as its last step: Stop waits for it with a time limit, join cannot.
    platform::Event threadEnded_{platform::Event::ResetMode::Manual};
    bool hungReported_ = false; // Stop's caller's thread
    std::atomic<int> writerThreadId_{0}; // the system's id of the writer thread, once it runs
    // fileName_ and files_ are also read under this lock, which no write to the disk holds: a hung
    // writer thread keeps the file lock.
    mutable std::mutex nameLock_;
    platform::Event wake_{platform::Event::ResetMode::Auto};
    // The writer thread found nothing at its last look and waits for a wake-up instead of looking
    // again every few milliseconds; the next message queued wakes it.
    std::atomic<bool> sleeping_{false};
    Queue normal_;
    Queue priority_;
    std::vector<Entry> batch_; // writer thread only
    // Raw bytes handed over and not yet taken by the writer; counted in the room's bytes.
    mutable std::mutex rawLock_;
    std::string raw_;
    std::size_t rawLines_ = 0; // console-log lines in raw_, counted as messages in the room
    std::string rawTaken_; // fileLock_ held
    // A console log (OpenConsoleLog): its lines name it so.
    bool consoleLog_ = false;
    // Set by EndConsoleLog under reportLock_: from then on the end, not the writer thread, says what
    // a stall left out, so that the line goes into the file before the last line.
    std::mutex reportLock_;
    bool ending_ = false;
    std::shared_ptr<CRecordingRoom> room_ = std::make_shared<CRecordingRoom>(kMaxQueuedMessages, kMaxQueuedBytes);
    std::atomic<std::uint64_t> queued_{0};
    std::atomic<std::uint64_t> handled_{0};
    // Blocks the writer has handed to the file: with handled_, the progress Stop watches.
    std::atomic<std::uint64_t> writes_{0};
    CLogMarkerList markers_;

    // One lock per file: every record, tag and raw block is written whole under it. The GUI thread's
    // tag waits only so long for a writer thread that hangs in a write.
    mutable std::mutex fileLock_;
    // Tags waiting for fileLock_: the writer thread lets them in before its next group of records,
    // as the lock itself is not fair and a busy writer would otherwise keep it.
    std::atomic<int> tagsWaiting_{0};
    std::string out_;
    std::atomic<bool> failed_{false};
    std::string work_;                                // text of the record being written
    std::array<std::uint8_t, kMaxFrameFirst + 2> frame_{}; // TBP frame in wire order
    CFieldRecordArray channels_;
    CFieldRecord subframe_;
    std::array<CFieldRecord, 3> fieldRecords_; // timebase, acquisition masks, acquisition data
};
