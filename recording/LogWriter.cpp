// CVXMsgLogWriter: log types and names, opening, the two queues, the writer thread and stopping.
#include "recording/LogWriter.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/Core.h"
#include "core/FileNames.h"
#include "messages/CoreHooks.h"
#include "platform/AsciiCase.h"
#include "platform/Numbers.h"
#include "platform/Threads.h"
#include "protocols/framework/Protocol.h"
#include "recording/LogFormatWriter.h"
#include "recording/LogTextFile.h"
#include "resources/Strings.h"

namespace
{

// Records collect in a block that goes to the file when it is this full (and whenever the queues
// run empty), so the disk sees large writes whatever the record size.
constexpr std::size_t kBlockSize = 64 * 1024;

// The writer thread writes once per batch: what is queued waits for the rest of its batch, at most
// the batch delay, unless a delivering thread finds a whole batch queued (this many messages, or a
// block of raw bytes) or the queue full and wakes the thread at once. A fast road thus wakes it a few
// times a second, not once per message or device block. Each wake of a thread costs more than the
// writing of a small batch, so the delay is long: a 921,600-baud line (92 KB/s) brings 37 KB in it,
// short of a whole batch, and a raw log of it is written two or three times a second; records are at
// most this late on the disk.
constexpr std::size_t kWakeBatch = CVXMsgLogWriter::kWakeMessages;
constexpr std::chrono::milliseconds kDefaultBatchDelay{400};
std::atomic<std::int64_t> g_batchDelayMs{kDefaultBatchDelay.count()};
// A writer with nothing to write (a raw log, a recording of a quiet receiver) sleeps until a message
// wakes it, not looking more often than this.
constexpr std::chrono::milliseconds kSleepWait{1000};
// Queued messages above which a delivering thread gives the writer its turn.
constexpr std::size_t kYieldBacklog = 4 * kWakeBatch;
static_assert(kYieldBacklog < CVXMsgLogWriter::kMaxQueuedMessages);

// Records written under one hold of the file lock.
constexpr std::size_t kRecordsPerLock = 32;

// Bytes a free variant adds to a name ("_999"); every name leaves room for them.
constexpr std::size_t kVariantBytes = 4;
static_assert(CLogTextFile::kMaxNameVariants <= 999);

// The name text cut so that a name built of it with fixedBytes more bytes, and any free variant of
// it, fits the file system.
std::string FitNameText(std::string_view nameText, std::size_t fixedBytes)
{
    return FitNamePart(nameText, fixedBytes + kVariantBytes);
}

struct LogTypeInfo
{
    const char* extension;
    const char* kind; // the part of the automatic name between the time and the name text
    const char* automaticExtension;
};

// Indexed by log type 0..9. The XML kind depends on the protocol (see AutomaticLogFileName).
constexpr std::array<LogTypeInfo, 10> kLogTypes{{
    {".log", nullptr, nullptr},
    {".xml", nullptr, ".xml"},
    {".tbp.log", "TbpRaw", ".log"},
    {".nmea.log", "Nmea", ".log"},
    {".gml", "Gml", ".gml"},
    {".nmea.log", "Nmea", ".log"},
    {".txt", "Trace", ".txt"},
    {".gpx", "Trace", ".gpx"},
    {".gpx", "Trace", ".gpx"},
    {".log", nullptr, nullptr},
}};

bool IsNamedType(LogType type)
{
    return type >= LT_XML && type <= LT_RINEX;
}

bool LocalNow(platform::SystemTime* out)
{
    *out = platform::ToLocalSystemTime(platform::FileTime::Now());
    return out->year >= 1601 && out->month >= 1 && out->month <= 12 && out->day >= 1;
}

} // namespace

// ---- Log types ----------------------------------------------------------------------------------------

LogType LogTypeFromName(std::string_view name)
{
    for (int type = LT_XML; type <= LT_RINEX; ++type)
    {
        if (platform::EqualsNoCase(name, LogTypeName(static_cast<LogType>(type))))
        {
            return static_cast<LogType>(type);
        }
    }
    return LT_UNDEFINED;
}

std::vector<LogTypeRow> GetLogTypeRows(int protocolType)
{
    std::vector<LogType> types;
    if (protocolType == PROTOCOL_TBP)
    {
        types = {LT_TBP_RAW, LT_XML, LT_NMEA_ASCII, LT_TRACE, LT_GPX, LT_GPX_NMEA, LT_RINEX};
    }
    else if (protocolType == PROTOCOL_NMEA || protocolType == PROTOCOL_AGPS3GPP2)
    {
        types = {LT_ASCII, LT_XML, LT_GPX_NMEA};
    }
    std::vector<LogTypeRow> rows;
    for (LogType type : types)
    {
        rows.push_back(LogTypeRow{LogTypeName(type), type});
    }
    return rows;
}

const char* LogTypeExtension(LogType type)
{
    return IsNamedType(type) ? kLogTypes[static_cast<std::size_t>(type)].extension : kLogTypes[0].extension;
}

std::string ExplicitLogFileName(LogType type, std::string_view explicitName)
{
    const std::filesystem::path path{std::string(explicitName)};
    const std::string extension = LogTypeExtension(type);
    return FitNameText(path.stem().string(), extension.size()) + extension;
}

std::string LogNameTimeStamp(const platform::SystemTime& local)
{
    return platform::FormatC("%04d_%02d_%02d-%02d_%02d_%02d",
                             {local.year, local.month, local.day, local.hour, local.minute, local.second});
}

std::string AutomaticLogFileName(LogType type, int protocolType, const platform::SystemTime& local,
                                 std::string_view nameText)
{
    if (type < LT_XML || type > LT_GPX_NMEA)
    {
        return {};
    }
    const LogTypeInfo& info = kLogTypes[static_cast<std::size_t>(type)];
    const std::string time = LogNameTimeStamp(local);
    const char* kind = info.kind;
    if (type == LT_XML)
    {
        kind = protocolType == PROTOCOL_TBP ? "Tbp" : protocolType == PROTOCOL_NMEA ? "Nmea" : "Xml";
    }
    const std::string fixed = platform::FormatC("Log_%s_%s_%s", {time, kind, info.automaticExtension});
    const std::string name = FitNameText(nameText, fixed.size());
    // Without a name the kind ends the name ("Log_..._Nmea.log"), with no separator left hanging.
    if (name.empty())
    {
        return platform::FormatC("Log_%s_%s%s", {time, kind, info.automaticExtension});
    }
    return platform::FormatC("Log_%s_%s_%s%s", {time, kind, name, info.automaticExtension});
}

// ---- Construction and opening -------------------------------------------------------------------------

CVXMsgLogWriter::CVXMsgLogWriter(LogType type, int protocolType, CLogFormatWriter* formatWriter,
                                 const CRinexSettings* rinex)
    : formatWriter_(formatWriter), logType_(type), protocolType_(protocolType)
{
    if (formatWriter_ == nullptr)
    {
        bool owns = false;
        formatWriter_ = CreateLogFormatWriter(type, &owns, rinex);
        ownsFormatWriter_ = owns && formatWriter_ != nullptr;
    }
    channels_.resize(kGmlChannels);
}

CVXMsgLogWriter::~CVXMsgLogWriter()
{
    // Owners hand a writer that Stop gave up on to DeleteStoppedWriter, which deletes it only once its
    // thread has ended; whoever deletes it otherwise waits for the thread here.
    while (!Stop())
    {
    }
    ReleaseQueued(normal_);
    ReleaseQueued(priority_);
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (file_ != nullptr && logType_.load() == LT_XML)
        {
            WriteXmlFooter();
        }
        Flush();
    }
    file_.reset();
    if (ownsFormatWriter_)
    {
        delete formatWriter_;
    }
}

void CVXMsgLogWriter::ChooseName(const std::string& nameText, const char* fileName, std::string* name,
                                 std::string* extension)
{
    const LogType type = logType_.load();
    if (fileName != nullptr)
    {
        *name = ExplicitLogFileName(type, fileName);
        *extension = LogTypeExtension(type);
        return;
    }
    platform::SystemTime local;
    if (!LocalNow(&local))
    {
        return;
    }
    *name = AutomaticLogFileName(type, protocolType_, local, nameText);
    *extension = IsNamedType(type) && type != LT_RINEX ? kLogTypes[static_cast<std::size_t>(type)].automaticExtension : "";
    if (name->empty() && formatWriter_ != nullptr)
    {
        const std::string time = LogNameTimeStamp(local);
        // The format writer adds its extension; ".xxxx" is room enough for it.
        const std::string fixed = platform::FormatC("Log_%s_.xxxx", {time});
        const char* made = formatWriter_->MakeFileName(
            platform::FormatC("Log_%s_%s", {time, FitNameText(nameText, fixed.size())}).c_str());
        *name = made != nullptr ? made : "";
        const std::size_t dot = name->find('.');
        *extension = dot == std::string::npos ? "" : name->substr(dot);
    }
}

bool CVXMsgLogWriter::CreateFile(const std::string& name, const std::string& extension)
{
    file_->SetDirectory(directory_, false);
    // Never empty a file that exists: take the first free variant of the name.
    const std::string chosen = file_->OpenWriteFreeName(name.substr(0, name.size() - extension.size()), extension);
    if (!chosen.empty())
    {
        std::lock_guard<std::mutex> names(nameLock_);
        fileName_ = chosen;
        files_.push_back(file_->GetFullPath());
        if (chosen != name)
        {
            hooks::PrintFormatted("Log file %s exists already; recording into %s instead.", {name, chosen});
        }
    }
    return file_->IsOpen();
}

void CVXMsgLogWriter::SetMarkerPath()
{
    // The marker file goes beside the log, under the log's name up to its last '.'.
    const std::size_t dot = fileName_.rfind('.');
    if (dot != std::string::npos)
    {
        const std::filesystem::path folder = std::filesystem::path(file_->GetFullPath()).parent_path();
        markers_.SetPath((folder / (fileName_.substr(0, dot) + ".lmf")).string());
    }
}

bool CVXMsgLogWriter::Open(const std::string& directory, const std::string& nameText, const char* fileName)
{
    directory_ = directory;
    bool ok = false;
    if (protocolType_ >= -1 && protocolType_ <= 3 && file_ == nullptr)
    {
        file_ = std::make_unique<CLogTextFile>();
        std::string name;
        std::string extension;
        ChooseName(nameText, fileName, &name, &extension);
        if (!name.empty() && CreateFile(name, extension))
        {
            StartWriterThread();
        }
        ok = file_->IsOpen() && threadRunning_.load();
    }
    if (!ok)
    {
        logType_.store(LT_UNDEFINED);
        const int error = file_ != nullptr ? file_->GetOpenError() : 0;
        const std::string where =
            file_ != nullptr && !file_->GetFullPath().empty() ? file_->GetFullPath() : directory;
        openError_ =
            platform::FormatC("%s: %s", {where, error != 0 ? std::generic_category().message(error)
                                                           : std::string("the file could not be made")});
    }
    SetMarkerPath();
    openSettled_.Set();
    return ok;
}

bool CVXMsgLogWriter::OpenInBackground(const std::string& directory, const std::string& nameText,
                                       const char* fileName, bool makeFolder, std::string_view openedFormat)
{
    directory_ = directory;
    bool ok = false;
    if (protocolType_ >= -1 && protocolType_ <= 3 && file_ == nullptr)
    {
        file_ = std::make_unique<CLogTextFile>();
        auto pending = std::make_unique<PendingOpen>();
        ChooseName(nameText, fileName, &pending->name, &pending->extension);
        if (!pending->name.empty())
        {
            pending->makeFolder = makeFolder;
            pending->openedFormat = std::string(openedFormat);
            std::string folder;
            (void)GetDirectory(&folder);
            {
                std::lock_guard<std::mutex> names(nameLock_);
                openingPath_ = (std::filesystem::path(folder) / pending->name).string();
            }
            hooks::PrintFormatted(res::kRecordingOpening, {openingPath_});
            ok = StartPendingOpen(std::move(pending));
        }
    }
    if (!ok)
    {
        logType_.store(LT_UNDEFINED);
        openSettled_.Set();
    }
    return ok;
}

bool CVXMsgLogWriter::OpenConsoleLog(const std::string& path)
{
    bool ok = false;
    if (file_ == nullptr)
    {
        consoleLog_ = true;
        file_ = std::make_unique<CLogTextFile>();
        file_->SetFullPath(path);
        if (file_->OpenWrite(false))
        {
            std::lock_guard<std::mutex> names(nameLock_);
            fileName_ = std::filesystem::path(path).filename().string();
            files_.push_back(path);
        }
        if (file_->IsOpen())
        {
            StartWriterThread();
        }
        ok = file_->IsOpen() && threadRunning_.load();
    }
    if (!ok)
    {
        logType_.store(LT_UNDEFINED);
    }
    openSettled_.Set();
    return ok;
}

bool CVXMsgLogWriter::OpenConsoleLogInBackground(const std::filesystem::path& folder,
                                                 std::function<std::string()> claimName)
{
    bool ok = false;
    if (file_ == nullptr && claimName)
    {
        consoleLog_ = true;
        file_ = std::make_unique<CLogTextFile>();
        auto pending = std::make_unique<PendingOpen>();
        pending->folder = folder;
        pending->claimName = std::move(claimName);
        {
            std::lock_guard<std::mutex> names(nameLock_);
            openingPath_ = folder.string();
        }
        ok = StartPendingOpen(std::move(pending));
    }
    if (!ok)
    {
        logType_.store(LT_UNDEFINED);
        openSettled_.Set();
    }
    return ok;
}

bool CVXMsgLogWriter::StartPendingOpen(std::unique_ptr<PendingOpen> pending)
{
    pending_ = std::move(pending);
    StartWriterThread();
    if (threadRunning_.load())
    {
        return true;
    }
    pending_.reset();
    return false;
}

bool CVXMsgLogWriter::OpenPending()
{
    bool opened = false;
    int error = 0;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        std::error_code ec;
        if (pending_->claimName)
        {
            std::filesystem::create_directories(pending_->folder, ec);
            path = (pending_->folder / pending_->claimName()).string();
            {
                std::lock_guard<std::mutex> names(nameLock_);
                openingPath_ = path;
            }
            file_->SetFullPath(path);
            if (file_->OpenWrite(false))
            {
                std::lock_guard<std::mutex> names(nameLock_);
                fileName_ = std::filesystem::path(path).filename().string();
                files_.push_back(path);
            }
            opened = file_->IsOpen();
        }
        else
        {
            if (pending_->makeFolder && !directory_.empty())
            {
                std::filesystem::create_directories(directory_, ec);
            }
            opened = CreateFile(pending_->name, pending_->extension);
            if (opened)
            {
                SetMarkerPath();
            }
            std::lock_guard<std::mutex> names(nameLock_);
            path = openingPath_;
        }
        // A folder that could not be made says why better than the missing folder the open then met.
        error = !opened && ec ? ec.value() : file_->GetOpenError();
    }
    if (opened)
    {
        if (!consoleLog_)
        {
            std::string name;
            {
                std::lock_guard<std::mutex> names(nameLock_);
                name = fileName_;
            }
            const std::string_view format =
                pending_->openedFormat.empty() ? res::kRecordingStarted : std::string_view(pending_->openedFormat);
            hooks::PrintFormatted(format, {name});
        }
        openSettled_.Set();
        return true;
    }
    // Nothing of it is ever written: whoever waits for room goes on, and nothing more is taken.
    openFailed_.store(true);
    failed_.store(true);
    logType_.store(LT_UNDEFINED);
    room_->Close();
    ReleaseQueued(priority_);
    ReleaseQueued(normal_);
    {
        std::lock_guard<std::mutex> lock(rawLock_);
        room_->Remove(std::exchange(rawLines_, 0), raw_.size());
        raw_.clear();
    }
    const std::string reason = std::system_category().message(error != 0 ? error : EIO);
    hooks::PrintFormatted(consoleLog_ ? res::kConsoleLogNotMade : res::kRecordingOpenFailed, {path, reason});
    openSettled_.Set();
    return false;
}

bool CVXMsgLogWriter::WaitUntilOpen(std::chrono::milliseconds wait)
{
    return openSettled_.Wait(wait) && file_ != nullptr && !openFailed_.load() && !failed_.load() &&
           logType_.load() != LT_UNDEFINED;
}

void CVXMsgLogWriter::StartWriterThread()
{
    if (threadRunning_.load())
    {
        return;
    }
    stop_.store(false);
    try
    {
        thread_ = std::thread(&CVXMsgLogWriter::WriterThread, this);
        threadRunning_.store(true);
    }
    catch (const std::system_error&)
    {
        stop_.store(true);
    }
}

bool CVXMsgLogWriter::GetFileName(std::string* out) const
{
    // A RINEX recording's writer thread renames its file at period changes.
    std::lock_guard<std::mutex> lock(nameLock_);
    if (file_ == nullptr || fileName_.empty())
    {
        return false;
    }
    *out = fileName_;
    return true;
}

std::vector<std::string> CVXMsgLogWriter::GetFiles() const
{
    std::lock_guard<std::mutex> lock(nameLock_);
    return files_;
}

std::string CVXMsgLogWriter::GetPendingPath() const
{
    std::lock_guard<std::mutex> lock(nameLock_);
    return fileName_.empty() ? openingPath_ : std::string();
}

bool CVXMsgLogWriter::GetDirectory(std::string* out) const
{
    if (!directory_.empty())
    {
        *out = directory_;
    }
    else
    {
        CVXCore* core = CVXCore::Instance();
        *out = (core != nullptr ? core->GetProgramFolder().string() : std::string(".")) + "/logs/";
    }
    return true;
}

// ---- Queues and the writer thread ---------------------------------------------------------------------

void CVXMsgLogWriter::Write(CMsgBase* message, int priority)
{
    if (message == nullptr)
    {
        return;
    }
    if (!Accepts(message) || failed_.load(std::memory_order_relaxed))
    {
        return;
    }
    if (!threadRunning_.load(std::memory_order_acquire))
    {
        const LogType type = logType_.load();
        if (type >= LT_XML && type <= LT_TRACE)
        {
            std::lock_guard<std::mutex> lock(fileLock_);
            Dispatch(message);
            Flush();
        }
        return;
    }
    const std::uint32_t bytes = message->GetSize(true);
    if (LeavesOut(1, bytes))
    {
        return;
    }
    message->AddRef();
    Queue& queue = priority != 0 ? priority_ : normal_;
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(queue.lock);
        queue.messages.push_back(Entry{message, bytes});
        waiting = queue.messages.size();
    }
    room_->Add(1, bytes);
    queued_.fetch_add(1, std::memory_order_relaxed);
    // The thread drains both queues completely on every wake-up and looks at them by itself once per
    // batch delay, so a fast road wakes it once per batch, not once per message.
    if (waiting == kWakeBatch || room_->IsFull() || WakeSleepingWriter())
    {
        wake_.Set();
    }
}

bool CVXMsgLogWriter::Accepts(const CMsgBase* message) const
{
    return (message->GetProtocolType() == protocolType_ && logType_.load(std::memory_order_relaxed) != LT_UNDEFINED) ||
           allProtocols_.load(std::memory_order_relaxed);
}

void CVXMsgLogWriter::WriteBatch(std::span<CMsgBase* const> messages)
{
    if (failed_.load(std::memory_order_relaxed))
    {
        return;
    }
    if (!threadRunning_.load(std::memory_order_acquire))
    {
        for (CMsgBase* message : messages)
        {
            Write(message, 0);
        }
        return;
    }
    if (room_->IsStalled() && !CDiskWaitScope::MayWait())
    {
        std::size_t count = 0;
        std::size_t bytes = 0;
        for (CMsgBase* message : messages)
        {
            if (message != nullptr && Accepts(message))
            {
                ++count;
                bytes += message->GetSize(true);
            }
        }
        if (LeavesOut(count, bytes))
        {
            return;
        }
    }
    // One hold of the queue lock for the batch, and one wake-up when it brings the queue to a batch.
    std::size_t taken = 0;
    std::size_t takenBytes = 0;
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(normal_.lock);
        for (CMsgBase* message : messages)
        {
            if (message != nullptr && Accepts(message))
            {
                message->AddRef();
                const std::uint32_t bytes = message->GetSize(true);
                normal_.messages.push_back(Entry{message, bytes});
                ++taken;
                takenBytes += bytes;
            }
        }
        waiting = normal_.messages.size();
    }
    room_->Add(taken, takenBytes);
    queued_.fetch_add(taken, std::memory_order_relaxed);
    if (room_->IsFull() ||
        (taken > 0 && ((waiting >= kWakeBatch && waiting - taken < kWakeBatch) || WakeSleepingWriter())))
    {
        // A full queue holds its delivering thread until the writer made room: wake it now.
        wake_.Set();
    }
    else if (waiting >= kYieldBacklog)
    {
        // The writer is far behind, as on a busy single core: let it run now, while the messages it
        // is to write are still in the cache, instead of piling them up.
        std::this_thread::yield();
    }
}

void CVXMsgLogWriter::QueueHistory(CMsgBase* first, CMsgBase* last)
{
    for (CMsgBase* message = first; message != nullptr; message = message->GetNext())
    {
        Write(message, 1);
        if (message == last)
        {
            break;
        }
    }
    priorityBatch_.store(false);
}

void CVXMsgLogWriter::SetBatchDelay(std::chrono::milliseconds delay)
{
    g_batchDelayMs.store(delay.count() > 0 ? delay.count() : kDefaultBatchDelay.count());
}

bool CVXMsgLogWriter::HasWholeBatch() const
{
    std::size_t raw = 0;
    {
        std::lock_guard<std::mutex> lock(rawLock_);
        raw = raw_.size();
    }
    return raw >= kWakeRawBytes || room_->GetMessages() >= kWakeBatch || room_->IsFull();
}

bool CVXMsgLogWriter::DrainQueue(Queue& queue, std::vector<Entry>& batch)
{
    batch.clear();
    {
        std::lock_guard<std::mutex> lock(queue.lock);
        batch.swap(queue.messages);
    }
    if (batch.empty())
    {
        return false;
    }
    // The file lock is taken per group of records, and a tag that starts waiting ends the group after
    // the record being written: a tag waits for one record, not for the queue.
    std::size_t end = 0;
    for (std::size_t at = 0; at < batch.size(); at = end)
    {
        const std::size_t last = std::min(batch.size(), at + kRecordsPerLock);
        LetWaitingTagIn();
        {
            std::lock_guard<std::mutex> lock(fileLock_);
            end = at;
            do
            {
                Dispatch(batch[end].message);
                ++end;
            } while (end < last && tagsWaiting_.load(std::memory_order_relaxed) == 0);
        }
        std::size_t bytes = 0;
        for (std::size_t i = at; i < end; ++i)
        {
            batch[i].message->Release();
            bytes += batch[i].bytes;
        }
        handled_.fetch_add(end - at, std::memory_order_relaxed);
        room_->Remove(end - at, bytes);
    }
    return true;
}

bool CVXMsgLogWriter::DrainAll()
{
    bool any = false;
    for (;;)
    {
        // History first: a normal message is taken only while the priority queue is empty.
        if (DrainQueue(priority_, batch_))
        {
            any = true;
            continue;
        }
        priorityBatch_.store(false);
        if (!DrainQueue(normal_, batch_))
        {
            break;
        }
        any = true;
    }
    LetWaitingTagIn();
    std::lock_guard<std::mutex> lock(fileLock_);
    any = EmitQueuedRaw() || any;
    Flush();
    return any;
}

void CVXMsgLogWriter::WriterThread()
{
    writerThreadId_.store(platform::CurrentThreadId());
    if (pending_ != nullptr && !OpenPending())
    {
        threadEnded_.Set();
        return;
    }
    if (formatWriter_ != nullptr)
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (logType_.load() == LT_RINEX)
        {
            StartRinexFile();
        }
        else
        {
            WriteFormatted(formatWriter_->GetHeader());
        }
        Flush();
    }
    bool idle = false;
    for (;;)
    {
        if (idle && SleepUntilQueued())
        {
            (void)wake_.Wait(kSleepWait);
            sleeping_.store(false);
        }
        // What came meanwhile waits for the rest of its batch (a whole batch or Stop ends the wait).
        if (!stop_.load() && !HasWholeBatch())
        {
            (void)wake_.Wait(std::chrono::milliseconds(g_batchDelayMs.load(std::memory_order_relaxed)));
        }
        const bool stopping = stop_.load();
        idle = !DrainAll();
        ReportLeftOut(false);
        if (stopping)
        {
            break;
        }
    }
    if (formatWriter_ != nullptr)
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (logType_.load() == LT_RINEX)
        {
            EndRinexFile();
        }
        else
        {
            WriteFormatted(formatWriter_->GetFooter());
        }
        Flush();
    }
    // Whatever a stall that lasted to the end left out.
    ReportLeftOut(true);
    threadEnded_.Set();
}

bool CVXMsgLogWriter::LeavesOut(std::size_t messages, std::size_t bytes)
{
    if (!room_->IsStalled() || CDiskWaitScope::MayWait())
    {
        return false;
    }
    room_->CountLeftOut(messages, bytes);
    return true;
}

std::string CVXMsgLogWriter::TakeLeftOutReport(bool always)
{
    const CRecordingRoom::LeftOut leftOut = room_->TakeLeftOut(always);
    if (leftOut.messages == 0 && leftOut.bytes == 0)
    {
        return {};
    }
    std::string name;
    {
        std::lock_guard<std::mutex> lock(nameLock_);
        name = fileName_;
    }
    if (consoleLog_)
    {
        return platform::FormatC(res::kConsoleLogLeftOutLines,
                                 {name, static_cast<unsigned long long>(leftOut.messages)});
    }
    if (leftOut.messages > 0)
    {
        return platform::FormatC(res::kRecordingLeftOutMessages,
                                 {name, static_cast<unsigned long long>(leftOut.messages)});
    }
    return platform::FormatC(res::kRecordingLeftOutBytes,
                             {name, static_cast<unsigned long long>(leftOut.bytes)});
}

void CVXMsgLogWriter::ReportLeftOut(bool always)
{
    std::string report;
    {
        std::lock_guard<std::mutex> lock(reportLock_);
        if (!ending_)
        {
            report = TakeLeftOutReport(always);
        }
    }
    if (!report.empty())
    {
        hooks::PrintLine(report);
    }
}

bool CVXMsgLogWriter::EndConsoleLog(std::string_view lastLine)
{
    {
        std::lock_guard<std::mutex> lock(reportLock_);
        ending_ = true;
    }
    // A stall that lasts to the end: the disk gets its bounded time to take what waits.
    bool answers = true;
    if (room_->IsStalled())
    {
        answers = room_->WaitForRoomFor(kHungWriterWait);
    }
    // Nobody waits for room any more, and nothing more is left out: the last lines go in whatever
    // the queue holds.
    room_->Close();
    const std::string report = TakeLeftOutReport(true);
    if (!report.empty())
    {
        WriteText(CLogTextFile::StampNow() + report + "\r\n", 1);
        hooks::PrintLine(report);
    }
    if (!lastLine.empty())
    {
        WriteText(CLogTextFile::StampNow().append(lastLine), 1);
    }
    return Stop(answers ? kHungWriterWait : kStalledDiskWait);
}

bool CVXMsgLogWriter::SleepUntilQueued()
{
    // Said before the queues are looked at: a message queued after the look sees it and wakes the
    // thread (the queue locks order the two), one queued before it is found here.
    sleeping_.store(true);
    bool empty = true;
    for (Queue* queue : {&priority_, &normal_})
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        empty = empty && queue->messages.empty();
    }
    {
        std::lock_guard<std::mutex> lock(rawLock_);
        empty = empty && raw_.empty();
    }
    if (!empty)
    {
        sleeping_.store(false);
    }
    return empty;
}

bool CVXMsgLogWriter::WakeSleepingWriter()
{
    return sleeping_.load() && sleeping_.exchange(false);
}

bool CVXMsgLogWriter::Stop(std::chrono::milliseconds wait)
{
    if (!threadRunning_.load())
    {
        return true;
    }
    stop_.store(true);
    // Nothing more comes (the caller saw to it); whoever still waits for room goes on.
    room_->Close();
    wake_.Set();
    // A writer that keeps writing is slow, not hung: the wait starts again after each progress. One
    // that made none but is runnable waits for a processor, not for the disk.
    std::uint64_t seen = handled_.load() + writes_.load();
    std::chrono::milliseconds starved{0};
    bool ended = threadEnded_.Wait(wait);
    while (!ended)
    {
        const std::uint64_t now = handled_.load() + writes_.load();
        if (now != seen)
        {
            seen = now;
            starved = std::chrono::milliseconds{0};
        }
        else if (starved < kStarvedWriterWait && platform::IsThreadRunnable(writerThreadId_.load()))
        {
            starved += wait;
        }
        else
        {
            break;
        }
        ended = threadEnded_.Wait(wait);
    }
    if (!ended)
    {
        if (!std::exchange(hungReported_, true))
        {
            // A stall that lasts to the end: the writer thread, hung, will not say what was left out.
            ReportLeftOut(true);
            std::string path;
            {
                std::lock_guard<std::mutex> lock(nameLock_);
                path = !files_.empty() ? files_.back() : !fileName_.empty() ? fileName_ : openingPath_;
            }
            hooks::PrintFormatted(consoleLog_ ? res::kConsoleLogIncomplete : res::kRecordingIncomplete,
                                  {path});
        }
        return false;
    }
    if (thread_.joinable())
    {
        thread_.join();
    }
    threadRunning_.store(false);
    // The last block may have gone out before the file lost its name: whoever is told of the file
    // next must find it there.
    std::lock_guard<std::mutex> lock(fileLock_);
    if (file_ != nullptr && !failed_.load() && file_->IsGone())
    {
        Fail(consoleLog_ ? res::kConsoleLogGone : res::kRecordingFileGone);
    }
    return true;
}

void CVXMsgLogWriter::ReleaseQueued(Queue& queue)
{
    std::vector<Entry> left;
    {
        std::lock_guard<std::mutex> lock(queue.lock);
        left.swap(queue.messages);
    }
    std::size_t bytes = 0;
    for (const Entry& entry : left)
    {
        entry.message->Release();
        bytes += entry.bytes;
    }
    room_->Remove(left.size(), bytes);
}

// ---- Direct writes --------------------------------------------------------------------------------------

void CVXMsgLogWriter::WriteRaw(const std::uint8_t* data, unsigned length)
{
    if (data != nullptr)
    {
        QueueRaw(reinterpret_cast<const char*>(data), length, 0);
    }
}

void CVXMsgLogWriter::WriteText(std::string_view text, std::size_t lines)
{
    QueueRaw(text.data(), text.size(), lines);
}

void CVXMsgLogWriter::QueueRaw(const char* data, std::size_t length, std::size_t lines)
{
    if (length == 0 || failed_.load(std::memory_order_relaxed))
    {
        return;
    }
    if (!threadRunning_.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (file_ != nullptr)
        {
            Emit(data, length);
            Flush();
        }
        return;
    }
    if (LeavesOut(lines, length))
    {
        return;
    }
    // The writer thread writes the bytes with the rest of its batch, in large writes, instead of the
    // device thread writing every block it reads.
    std::size_t pending = 0;
    {
        std::lock_guard<std::mutex> lock(rawLock_);
        raw_.append(data, length);
        rawLines_ += lines;
        pending = raw_.size();
    }
    room_->Add(lines, length);
    const bool full = room_->IsFull();
    if (full || (pending >= kWakeRawBytes && pending - length < kWakeRawBytes) || WakeSleepingWriter())
    {
        wake_.Set();
    }
    if (full)
    {
        // Back-pressure as for messages: the device thread holds no receiver lock here.
        if (CDiskWaitScope::MayWait())
        {
            room_->WaitForRoom();
        }
        else if (!room_->WaitForRoomFor(kStalledDiskWait))
        {
            room_->MarkStalled();
        }
    }
}

bool CVXMsgLogWriter::EmitQueuedRaw()
{
    std::size_t lines = 0;
    {
        std::lock_guard<std::mutex> lock(rawLock_);
        rawTaken_.swap(raw_);
        lines = std::exchange(rawLines_, 0);
    }
    if (rawTaken_.empty())
    {
        return false;
    }
    Emit(rawTaken_.data(), rawTaken_.size());
    room_->Remove(lines, rawTaken_.size());
    rawTaken_.clear();
    return true;
}

void CVXMsgLogWriter::WriteHistoryNow(CMsgBase* first)
{
    std::lock_guard<std::mutex> lock(fileLock_);
    for (CMsgBase* message = first; message != nullptr; message = message->GetNext())
    {
        if (message->GetProtocolType() == PROTOCOL_TBP)
        {
            const int variant = message->GetTbpVariant();
            if (variant == 1 || variant == 2)
            {
                WriteTbpRaw(message, variant == 1 ? kMaxFrameFirst : kMaxFrameSecond);
            }
        }
        else if (message->GetProtocolType() == PROTOCOL_NMEA)
        {
            WriteText(message);
        }
    }
    Flush();
}

// ---- Dispatch and the output block ----------------------------------------------------------------------

void CVXMsgLogWriter::Dispatch(CMsgBase* message)
{
    switch (logType_.load(std::memory_order_relaxed))
    {
    case LT_XML:
        WriteXml(message);
        break;
    case LT_TBP_RAW:
        if (message->GetTbpVariant() == 1)
        {
            WriteTbpRaw(message, kMaxFrameFirst);
        }
        else if (message->GetTbpVariant() == 2)
        {
            WriteTbpRaw(message, kMaxFrameSecond);
        }
        break;
    case LT_ASCII:
        WriteText(message);
        break;
    case LT_GML:
        if (message->GetTbpVariant() == 1)
        {
            WriteGml(message);
        }
        else if (message->GetTbpVariant() == 2)
        {
            WriteGml2(message);
        }
        break;
    case LT_NMEA_ASCII:
        WriteNmeaText(message);
        break;
    case LT_TRACE:
        WriteTrace(message);
        break;
    case LT_RINEX:
        WriteRinex(message);
        break;
    default:
        if (formatWriter_ != nullptr)
        {
            WriteFormatted(formatWriter_->FormatMessage(message));
        }
        break;
    }
}

void CVXMsgLogWriter::WriteFormatted(char* text)
{
    if (text != nullptr)
    {
        Emit(std::string_view(text));
        std::free(text);
    }
}

void CVXMsgLogWriter::Emit(const void* data, std::size_t length)
{
    if (file_ == nullptr || !file_->IsOpen() || failed_.load(std::memory_order_relaxed))
    {
        return;
    }
    out_.append(static_cast<const char*>(data), length);
    if (out_.size() >= kBlockSize)
    {
        Flush();
    }
}

void CVXMsgLogWriter::Flush()
{
    if (out_.empty())
    {
        return;
    }
    if (file_ != nullptr && !failed_.load())
    {
        const bool written = file_->WriteBytes(out_.data(), out_.size());
        writes_.fetch_add(1, std::memory_order_relaxed);
        if (!written)
        {
            Fail(consoleLog_ ? res::kConsoleLogWriteFailed : res::kRecordingWriteFailed);
        }
        else if (file_->IsGone())
        {
            // Writes into a removed file (its folder deleted meanwhile) succeed and reach nobody.
            Fail(consoleLog_ ? res::kConsoleLogGone : res::kRecordingFileGone);
        }
    }
    out_.clear();
}

void CVXMsgLogWriter::Fail(std::string_view format)
{
    failed_.store(true);
    room_->Close();
    // The exit names it again (standard error, its status): the event log may be the file that failed.
    const std::string line = platform::FormatC(format, {file_->GetFullPath()});
    NoteRecordingNotWhole(line);
    hooks::PrintLine(line);
}
