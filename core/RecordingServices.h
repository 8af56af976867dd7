// The services of recording and replay that receivers call: the logging settings, log writers, the
// almanac and ephemeris store, marker lists and the replayer. Their implementations belong to
// recording and replay, which installs a factory (SetRecordingServices); until then receivers have no
// recordings, no store and no replayer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Time.h"
#include "pluginapi/PluginTypes.h"

class CFieldRecord;
class CMsgBase;
class VXDataSink;

// The program-wide logging settings. Read on delivering threads, written on the GUI thread.
class CLoggingSettings
{
public:
    static constexpr std::uint32_t kDefaultMaxMsgAmount = 800;
    static constexpr std::uint32_t kLargestMaxMsgAmount = 4000;

    // The number of messages a receiver history and a console keep.
    std::uint32_t GetMaxMsgAmount() const { return maxMsgAmount_.load(std::memory_order_relaxed); }
    // A value above 4000 (also any negative number read from a file) is replaced by 800.
    void SetMaxMsgAmount(std::uint32_t n)
    {
        maxMsgAmount_.store(n > kLargestMaxMsgAmount ? kDefaultMaxMsgAmount : n, std::memory_order_relaxed);
    }
    // While on, an opened receiver keeps an automatic raw log and its message console logs to a file.
    bool GetDebugMode() const { return debugMode_.load(std::memory_order_relaxed); }
    void SetDebugMode(bool on) { debugMode_.store(on, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> maxMsgAmount_{kDefaultMaxMsgAmount};
    std::atomic<bool> debugMode_{false};
};

// The one program-wide instance; never null.
CLoggingSettings* GetLoggingSettings();

// Whether the calling thread's source can wait for a recording's disk. Sources that read files (the
// log player, a replay, a conversion) can, and run at the disk's speed; a serial device's thread and
// the GUI thread cannot: they wait at most kStalledDiskWait for room, and past it the recording leaves
// their messages out while the stall lasts. Off unless a scope on the thread says so.
class CDiskWaitScope
{
public:
    explicit CDiskWaitScope(bool mayWait);
    ~CDiskWaitScope();
    CDiskWaitScope(const CDiskWaitScope&) = delete;
    CDiskWaitScope& operator=(const CDiskWaitScope&) = delete;
    static bool MayWait();

private:
    bool previous_;
};
// The longest a thread that cannot wait for the disk waits for room in a full recording queue.
inline constexpr std::chrono::milliseconds kStalledDiskWait{100};

// The longest the GUI thread, a receiver's close, the finisher and the program's exit wait for a
// recording's writer thread that hangs in a write (writes nothing meanwhile).
inline constexpr std::chrono::milliseconds kHungWriterWait{2000};
// The longest they wait for a writer thread that writes nothing meanwhile but is runnable: it waits
// for a processor (a low-priority conversion on a busy machine), not for the disk.
inline constexpr std::chrono::milliseconds kStarvedWriterWait{10000};

// The bound of one recording's queue, shared by the recording and the threads that deliver to it:
// a delivering thread that filled the queue waits here for room after it has let go of the
// receiver's locks, so it holds nothing the writer or the GUI thread needs, and the recording may be
// stopped and deleted meanwhile (the shared reference keeps this alive). Closed when the recording
// stops or fails: from then on nobody waits, so a stopping or failed recording never holds up the
// road.
class CRecordingRoom : public std::enable_shared_from_this<CRecordingRoom>
{
public:
    // A queue holding more than either bound is full; a waiting thread goes on once the writer has
    // brought it down to half of both (so it does not wake for every record).
    CRecordingRoom(std::size_t maxMessages, std::size_t maxBytes)
        : maxMessages_(maxMessages), maxBytes_(maxBytes)
    {
    }
    // Messages (and their frame bytes) taken into the queue. Delivering thread or GUI thread.
    void Add(std::size_t messages, std::size_t bytes)
    {
        messages_.fetch_add(messages, std::memory_order_relaxed);
        bytes_.fetch_add(bytes, std::memory_order_relaxed);
    }
    // Messages written (or released unwritten). Writer thread.
    void Remove(std::size_t messages, std::size_t bytes);
    bool IsFull() const
    {
        return !closed_.load(std::memory_order_relaxed) &&
               (messages_.load(std::memory_order_relaxed) > maxMessages_ ||
                bytes_.load(std::memory_order_relaxed) > maxBytes_);
    }
    // Returns once the queue is back at half its bounds, or the room was closed. Call it with no
    // lock held that the recording's writer thread or the GUI thread may need.
    void WaitForRoom();
    // The same for at most `limit`; false when the queue is still full then.
    bool WaitForRoomFor(std::chrono::milliseconds limit);
    // A stall: a thread that cannot wait for the disk found the queue still full after its wait. Until
    // the writer has brought the queue back to half its bounds, such threads leave their messages
    // (or raw bytes) out and count them here.
    void MarkStalled() { stalled_.store(true); }
    bool IsStalled() const { return stalled_.load(); }
    void CountLeftOut(std::size_t messages, std::size_t bytes)
    {
        leftOutMessages_.fetch_add(messages);
        leftOutBytes_.fetch_add(bytes);
    }
    struct LeftOut
    {
        std::uint64_t messages = 0;
        std::uint64_t bytes = 0;
    };
    // Writer thread: when the stall is over (the queue back at half its bounds, or `always`), what
    // was left out during it, and the next stall counts afresh; nothing while it lasts.
    LeftOut TakeLeftOut(bool always);
    // Nobody waits any more, now or later. Idempotent.
    void Close();
    std::size_t GetMessages() const { return messages_.load(std::memory_order_relaxed); }
    std::size_t GetBytes() const { return bytes_.load(std::memory_order_relaxed); }
    std::size_t GetMaxMessages() const { return maxMessages_; }
    std::size_t GetMaxBytes() const { return maxBytes_; }
    // Threads waiting for room now.
    int GetWaiting() const { return waiters_.load(); }

private:
    bool HasRoom() const
    {
        return closed_.load() || (messages_.load() <= maxMessages_ / 2 && bytes_.load() <= maxBytes_ / 2);
    }

    const std::size_t maxMessages_;
    const std::size_t maxBytes_;
    std::atomic<std::size_t> messages_{0};
    std::atomic<std::size_t> bytes_{0};
    std::atomic<bool> closed_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<std::uint64_t> leftOutMessages_{0};
    std::atomic<std::uint64_t> leftOutBytes_{0};
    std::atomic<int> waiters_{0};
    std::mutex lock_;
    std::condition_variable room_;
};

// One recording of one receiver in one log type (a writer thread behind it).
class IMsgLogWriter
{
public:
    virtual ~IMsgLogWriter() = default;
    // Creates the file in the folder (named automatically without fileName) and starts the writer.
    virtual bool Open(const std::string& folder, const std::string& receiverName, const char* fileName) = 0;
    // Open without waiting for the disk: the writer thread makes the folder (with makeFolder) and the
    // file, while what comes meanwhile waits in its queue. openedFormat (one %s, the file name) is
    // the event-console line once the file is there; empty for the recording's usual line. A file
    // that cannot be made is told on the event console with its cause, and the recording has then
    // failed (HasFailed, HasOpenFailed). False only when it cannot even start. Writers without a
    // thread open at once.
    virtual bool OpenInBackground(const std::string& folder, const std::string& receiverName, const char* fileName,
                                  bool makeFolder, std::string_view openedFormat)
    {
        (void)makeFolder;
        (void)openedFormat;
        return Open(folder, receiverName, fileName);
    }
    // True when the file of an open on the writer thread could not be made: the recording never
    // started, so nothing of it was cut.
    virtual bool HasOpenFailed() const { return false; }
    virtual bool GetFileName(std::string* out) const = 0;
    // The bytes unchanged into the file (the automatic raw log). Delivering thread.
    virtual void WriteRaw(const std::uint8_t* data, unsigned length) = 0;
    // Queues the message with its own reference (priority 0 normal, 1 priority). Delivering thread.
    virtual void Write(CMsgBase* message, int priority) = 0;
    // Write(message, 0) for each message, in order; writers with a queue take the batch at once.
    virtual void WriteBatch(std::span<CMsgBase* const> messages)
    {
        for (CMsgBase* message : messages)
        {
            Write(message, 0);
        }
    }
    virtual bool WriteTag(const std::string& text, int number) = 0;
    virtual LogType GetLogType() const = 0;
    virtual int GetProtocol() const = 0;
    virtual void SetPriorityMode(bool on) = 0;
    virtual void SetAllProtocols(bool on) = 0;
    // Under the receiver's history lock: queue / write the chain from first (to last).
    virtual void QueueHistory(CMsgBase* first, CMsgBase* last) = 0;
    virtual void WriteHistoryNow(CMsgBase* first) = 0;
    // The UTC time of the newest dated fix when the recording starts; kept by writers whose format
    // needs a start time (GPX, RINEX), ignored by the others.
    virtual void SetStartTime(const platform::SystemTime& utc) { (void)utc; }
    // Writes what is queued and the format's footer and ends the writer thread; idempotent. The
    // caller makes sure no further Write comes. Waits at most `wait` for a writer thread that hangs in
    // a write (a stalled disk; one that still writes is waited for): false then, with one
    // event-console line naming the incomplete file,
    // and the writer must not be deleted yet (DeleteStoppedWriter keeps it aside); true when ended.
    virtual bool Stop(std::chrono::milliseconds wait = kHungWriterWait)
    {
        (void)wait;
        return true;
    }
    // True after a write to the file failed (the recording then wrote nothing more).
    virtual bool HasFailed() const { return false; }
    // After Open failed: the file (or folder) and the system's reason; empty when not known.
    virtual std::string GetOpenError() const { return {}; }
    // The bound of the recording's queue; null for a writer without a queue. Valid while the writer
    // lives; take shared_from_this() to keep it beyond.
    virtual CRecordingRoom* GetRoom() { return nullptr; }
    // Full paths of the files the recording has written so far, in order (a RINEX recording writes
    // one per period); empty when it has none.
    virtual std::vector<std::string> GetFiles() const { return {}; }
    // The full path an open left to the writer thread asked for, while that open has not made the
    // file; empty otherwise.
    virtual std::string GetPendingPath() const { return {}; }
    // True for a console's log file (the event log, a message console's log) written through this
    // writer, false for a recording.
    virtual bool IsConsoleLog() const { return false; }
};

// Ends a recording off the calling thread, so that no window waits for a drain or a slow disk: a
// background thread stops the writer (it writes everything still queued and its footer), deletes it
// and prints one event-console line naming the file ("... finished."; a recording that failed has
// printed its own line). Takes the writer over; the caller has removed it from every list, so no
// further message reaches it. Any thread.
void FinishRecordingInBackground(IMsgLogWriter* writer);
// Deletes a writer after its Stop, unless Stop gave up on a hung writer thread (stopped false): that
// writer is kept aside, and deleted by FinishStoppedRecordings once its thread has ended (when the disk
// answers); at the program's end it goes with the process. Any thread.
void DeleteStoppedWriter(IMsgLogWriter* writer, bool stopped);
// Writes content whole over path (a temporary file beside it renamed over it, so a failed write
// leaves the old file) on the same background thread, in the order asked, so that the calling
// thread never waits for the disk. A write still waiting for the thread is replaced by a later one to
// the same path (only the newest content matters), so at most one write per file waits. A failure
// prints one event-console line naming the file and the cause, after `what` ("Markers ..."). Any
// thread.
void ReplaceFileInBackground(const std::string& path, std::string content, std::string what);
// Waits until every recording handed to FinishRecordingInBackground has finished (at most
// kHungWriterWait for each whose writer hangs) and every file handed to ReplaceFileInBackground has
// been written (a write whose disk does not answer for kHungWriterWait is told on the event console
// and given up on, with whatever waits behind it), and deletes the writers kept aside whose thread has
// ended since. The number of writers still kept aside. Core shutdown and tests; not on a thread that
// a recording's writer waits for.
std::size_t FinishStoppedRecordings();
// The files of the writers still kept aside (their thread hangs in a write, or in the open of a file
// never made): recordings (and console logs, with consoleLog) that were not written whole. Any
// thread.
std::vector<std::string> IncompleteRecordingFiles(bool consoleLog = false);
// A recording or console log whose file did not end whole (a write failed, the file or its folder was
// removed) is noted with the line that said so, whenever that happened, for the program's exit to
// name. Any thread.
void NoteRecordingNotWhole(std::string line);
// The lines noted since the last call, in order; the list is empty afterwards. Any thread.
std::vector<std::string> TakeRecordingsNotWhole();

// A receiver's almanac and ephemeris of PRN 1 to 32, with its own lock.
class IAlmanacEphemerisStore
{
public:
    virtual ~IAlmanacEphemerisStore() = default;
    // Keeps the ephemeris or almanac the message carries; other messages change nothing. Any thread.
    virtual void StoreFromMessage(CMsgBase* message) = 0;
    virtual bool HasAlmanac() const = 0;
    virtual bool HasEphemeris() const = 0;
    // Asks for a file and writes the almanac / ephemeris to it. False when the chosen file could not be
    // written completely; true when it was, or when the user chose no file.
    virtual bool ExportAlmanac() = 0;
    virtual bool ExportEphemeris() = 0;
    // At least 32 entries: the PRN of each slot, 0 for an empty one.
    virtual bool GetAlmanacPrnList(std::vector<std::uint16_t>* prns) const = 0;
    virtual bool GetEphemerisPrnList(std::vector<std::uint16_t>* prns) const = 0;
    virtual bool GetAlmanac(std::uint16_t prn, CFieldRecord* record) const = 0;
    virtual bool GetEphemeris(std::uint16_t prn, CFieldRecord* record) const = 0;
    virtual void Clear() = 0;
    // The name of the receiver that feeds the store, for the event-console lines about the records it
    // refuses. Any thread.
    virtual void SetReceiverName(const std::string& name) = 0;
};

// Log markers saved beside a log.
class ILogMarkerList
{
public:
    virtual ~ILogMarkerList() = default;
    virtual bool Save(const std::string& path) = 0;
    // Writes the list to path now and after every later change through the list's own operations,
    // each time whole and through ReplaceFileInBackground (the caller never waits for the disk; a
    // failure is told on the event console). An empty path ends the writing.
    virtual void KeepSavedAt(const std::string& path) = 0;
    // Empties the list and reads the marker file at path: the first time marker moves to base and
    // every later one keeps its distance from the first, in whole seconds. False when the file cannot
    // be read or is no marker file (the list stays empty).
    virtual bool LoadRebased(const std::string& path, platform::FileTime base) = 0;
    virtual int GetCount() const = 0;
};

// A paced player that feeds a receiver through VXDataSink.
class IReplayer
{
public:
    virtual ~IReplayer() = default;
    virtual void SetSink(VXDataSink* sink) = 0;
    virtual void SetHistorySource(CMsgBase* first, CMsgBase* last) = 0;
    virtual void SetMarkerList(ILogMarkerList* markers) = 0;
    virtual void SetTimelineMode(bool on) = 0;
    // The control window, or null (then the replayer closed itself).
    virtual WindowHandle Open() = 0;
    virtual bool IsOpen() const = 0;
    // Stops the player thread (cooperatively) and closes the control window.
    virtual void Close() = 0;
};

// Makes the objects above. Each operation may return null when the service is not available.
class IRecordingServices
{
public:
    virtual ~IRecordingServices() = default;
    virtual IMsgLogWriter* CreateLogWriter(LogType type, int protocolType, const CRinexSettings* rinex) = 0;
    virtual IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() = 0;
    virtual ILogMarkerList* CreateMarkerList() = 0;
    virtual IReplayer* CreateReplayer() = 0;
};

// Installs the factory (not owned; it must outlive every receiver). nullptr: none, so receivers run
// without recordings, store, markers and replayer. GUI thread, before receivers are made.
void SetRecordingServices(IRecordingServices* services);
IRecordingServices* GetRecordingServices();

// The program-wide count of running manual recordings: those in the receivers' recording lists (the
// automatic raw logs are not among them). Derived from what runs, so it never drifts.
int GetRunningRecordingCount();
