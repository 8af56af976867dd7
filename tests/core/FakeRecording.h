// Test doubles of the recording and replay services: log writers, a replayer and marker lists that
// record what receivers ask of them.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/RecordingServices.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"

namespace coretest
{

// What the services saw, shared by the doubles (they may outlive nothing: the receiver owns them).
struct RecordingJournal
{
    // Guards events. Each method here locks it for itself, and std::mutex is not recursive, so no
    // method may call another while holding it.
    std::mutex mutex;
    std::vector<std::string> events;

    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    // Under the lock: a recording's background finisher may still be closing an earlier writer.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Searches the copy that Events() returns, so the lock is already released when the search
    // runs. The whole entry must match: "open" does not find an entry that goes on with a type and
    // a file name.
    bool Has(const std::string& event)
    {
        const auto all = Events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
};

// Number of messages from first along the chain up to last (or to the end without last).
inline int ChainLength(CMsgBase* first, CMsgBase* last)
{
    int n = 0;
    for (CMsgBase* m = first; m != nullptr; m = m->GetNext())
    {
        ++n;
        // Tested after counting, so last itself is included: first == last gives 1, and a null
        // first gives 0. A last that is not on the chain never matches, and the count runs to the
        // end.
        if (m == last)
        {
            break;
        }
    }
    return n;
}

// Turns the calls of a log writer into journal lines and creates no file on disk. Only the file
// name is composed and kept, for GetFileName.
class CFakeWriter : public IMsgLogWriter
{
public:
    CFakeWriter(RecordingJournal* journal, LogType type, int protocol, bool failOpen)
        : journal_(journal), type_(type), protocol_(protocol), failOpen_(failOpen)
    {
    }
    // Runs whether or not Open succeeded, so a "closed" entry alone does not prove that the log
    // was ever open. The journal must still exist at this point.
    ~CFakeWriter() override { journal_->Add(platform::FormatC("closed %s", {LogTypeName(type_)})); }
    bool Open(const std::string& folder, const std::string& receiverName, const char* fileName) override
    {
        // A refused open leaves no journal entry and keeps file_ empty, which makes GetFileName
        // return false as well.
        if (failOpen_)
        {
            return false;
        }
        // Folder "logs", receiver "R1" and a null fileName give "logs/Log_R1auto.log". A given
        // name takes the place of "auto", with no separator added before it.
        file_ = folder + "/Log_" + receiverName + (fileName != nullptr ? fileName : "auto") + ".log";
        journal_->Add(platform::FormatC("open %s %s", {LogTypeName(type_), file_}));
        return true;
    }
    bool GetFileName(std::string* out) const override
    {
        *out = file_;
        return !file_.empty();
    }
    // Leaves no trace in the journal, so a test cannot tell from it whether raw bytes arrived.
    void WriteRaw(const std::uint8_t*, unsigned) override {}
    void Write(CMsgBase*, int priority) override { journal_->Add(platform::FormatC("write %d", {priority})); }
    bool WriteTag(const std::string& text, int number) override
    {
        journal_->Add(platform::FormatC("tag %s %d", {text, number}));
        // The tag is journaled for every log type, but only these two report it as accepted.
        return type_ == LT_TBP_RAW || type_ == LT_ASCII;
    }
    LogType GetLogType() const override { return type_; }
    int GetProtocol() const override { return protocol_; }
    void SetPriorityMode(bool on) override { journal_->Add(on ? "priority on" : "priority off"); }
    void SetAllProtocols(bool on) override { journal_->Add(on ? "all protocols" : "one protocol"); }
    void QueueHistory(CMsgBase* first, CMsgBase* last) override
    {
        // Counts both ends: a chain of three messages passed with its first and last gives "queue
        // 3".
        journal_->Add(platform::FormatC("queue %d", {ChainLength(first, last)}));
    }
    void WriteHistoryNow(CMsgBase* first) override
    {
        journal_->Add(platform::FormatC("history now %d", {ChainLength(first, nullptr)}));
    }
    void SetStartTime(const platform::SystemTime& utc) override
    {
        // Only the year reaches the journal, so start times within the same year look alike to a
        // test.
        journal_->Add(platform::FormatC("start time %d", {utc.year}));
    }

private:
    // Not owned. It points into the services object that created this writer.
    RecordingJournal* journal_;
    LogType type_;
    int protocol_;
    bool failOpen_;
    std::string file_;
};

// A marker list that is empty at all times: Save claims success without writing, and LoadRebased
// notes the path but reports that nothing was loaded.
class CFakeMarkers : public ILogMarkerList
{
public:
    explicit CFakeMarkers(RecordingJournal* journal) : journal_(journal) {}
    bool Save(const std::string& path) override
    {
        journal_->Add("markers " + path);
        return true;
    }
    void KeepSavedAt(const std::string& path) override { journal_->Add("markers kept at " + path); }
    bool LoadRebased(const std::string& path, platform::FileTime) override
    {
        journal_->Add("markers read from " + path);
        return false;
    }
    int GetCount() const override { return 0; }

private:
    RecordingJournal* journal_;
};

class CFakeReplayer : public IReplayer
{
public:
    CFakeReplayer(RecordingJournal* journal, bool opens, bool reportsClose)
        : journal_(journal), opens_(opens), reportsClose_(reportsClose)
    {
    }
    ~CFakeReplayer() override { journal_->Add("replayer deleted"); }
    void SetSink(VXDataSink* sink) override
    {
        sink_ = sink;
        journal_->Add("sink");
    }
    void SetHistorySource(CMsgBase* first, CMsgBase* last) override
    {
        journal_->Add(platform::FormatC("source %d", {ChainLength(first, last)}));
    }
    void SetMarkerList(ILogMarkerList*) override { journal_->Add("markers"); }
    void SetTimelineMode(bool on) override { journal_->Add(on ? "timeline" : "no timeline"); }
    WindowHandle Open() override
    {
        journal_->Add("replayer open");
        // With opens_ false the attempt is still journaled, but IsOpen stays false and the caller
        // gets a null handle.
        open_ = opens_;
        // The address of a member serves as a handle that is not null. It is no real window and
        // must not be passed to window functions.
        return opens_ ? static_cast<WindowHandle>(&window_) : nullptr;
    }
    bool IsOpen() const override { return open_; }
    // Like the real player: closing the control window reports it to the receiver.
    void Close() override
    {
        journal_->Add("replayer close");
        const bool wasOpen = open_;
        // Cleared before the sink is told, so a Close() made from inside OnReplayerClosed finds
        // the player closed and does not report again. A second Close() adds another "replayer
        // close" entry but no second report.
        open_ = false;
        if (wasOpen && reportsClose_ && sink_ != nullptr)
        {
            sink_->OnReplayerClosed();
        }
    }

private:
    RecordingJournal* journal_;
    bool opens_;
    bool reportsClose_;
    bool open_ = false;
    VXDataSink* sink_ = nullptr;
    int window_ = 0;
};

// Installs itself for the test's lifetime.
class CFakeRecordingServices : public IRecordingServices
{
public:
    CFakeRecordingServices() { SetRecordingServices(this); }
    // Stopped recordings finish in the background and write to the journal: wait for them first.
    ~CFakeRecordingServices() override
    {
        FinishStoppedRecordings();
        SetRecordingServices(nullptr);
    }

    IMsgLogWriter* CreateLogWriter(LogType type, int protocolType, const CRinexSettings*) override
    {
        return new CFakeWriter(&journal, type, protocolType, failWriterOpen);
    }
    IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() override { return nullptr; }
    ILogMarkerList* CreateMarkerList() override { return new CFakeMarkers(&journal); }
    // The flags are copied into the new replayer, so changing them later affects only replayers
    // created afterwards. The same holds for failWriterOpen and the log writers.
    IReplayer* CreateReplayer() override
    {
        return new CFakeReplayer(&journal, replayerOpens, replayerReportsClose);
    }
    // The doubles keep a pointer to this member and log to it even from their destructors, so they
    // must all be gone before the services object is.
    RecordingJournal journal;
    bool failWriterOpen = false;
    bool replayerOpens = true;
    bool replayerReportsClose = true;
};

} // namespace coretest
