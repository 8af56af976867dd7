// The program-wide logging settings and the installed recording-services factory.
#include "core/RecordingServices.h"

#include <chrono>
#include <deque>
#include <optional>
#include <thread>

#include "core/Receiver.h"
#include "messages/CoreHooks.h"
#include "platform/ReplaceFile.h"
#include "resources/Strings.h"

namespace
{
std::atomic<IRecordingServices*> g_services{nullptr};

// The recordings being finished and the files being written, one after the other, by a thread that
// runs while there are any. The list holds at most the recordings the user stopped at once (a few per
// receiver) and one write per file.
class CRecordingFinisher
{
public:
    ~CRecordingFinisher()
    {
        WaitAll();
        // Still hung in a file's write: the thread goes with the process.
        if (thread_.joinable())
        {
            thread_.detach();
        }
    }

    void Add(IMsgLogWriter* writer)
    {
        std::lock_guard<std::mutex> lock(lock_);
        pending_.push_back(Job{writer, {}, {}, {}});
        StartLocked();
    }

    void AddFile(const std::string& path, std::string content, std::string what)
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (Job& job : pending_)
        {
            if (job.writer == nullptr && job.path == path)
            {
                job.content = std::move(content);
                job.what = std::move(what);
                return;
            }
        }
        pending_.push_back(Job{nullptr, path, std::move(content), std::move(what)});
        StartLocked();
    }

    // Waits until every job is done; a file's write whose disk does not answer is waited for at most
    // kHungWriterWait from its start (a recording's stop bounds itself), and is then told once and
    // left to its thread.
    void WaitAll()
    {
        std::thread done;
        {
            std::unique_lock<std::mutex> lock(lock_);
            while (!idle_.wait_for(lock, kStalledDiskWait, [this] { return !running_; }))
            {
                if (fileSince_ && std::chrono::steady_clock::now() - *fileSince_ >= kHungWriterWait)
                {
                    const bool tell = !std::exchange(fileHungTold_, true);
                    const std::string what = fileWhat_;
                    const std::string path = filePath_;
                    lock.unlock();
                    if (tell)
                    {
                        hooks::PrintFormatted(res::kFileWriteFailed,
                                              {what, path, std::string("the disk does not answer")});
                    }
                    return;
                }
            }
            done.swap(thread_);
        }
        if (done.joinable())
        {
            done.join();
        }
    }

private:
    // A recording to finish (writer), or content to write over path.
    struct Job
    {
        IMsgLogWriter* writer;
        std::string path;
        std::string content;
        std::string what;
    };

    void StartLocked()
    {
        if (!running_)
        {
            // The previous thread has left its loop (running_ is cleared as its last step).
            if (thread_.joinable())
            {
                thread_.join();
            }
            running_ = true;
            thread_ = std::thread(&CRecordingFinisher::Run, this);
        }
    }

    void Run()
    {
        for (;;)
        {
            Job job{};
            {
                std::lock_guard<std::mutex> lock(lock_);
                if (pending_.empty())
                {
                    running_ = false;
                    idle_.notify_all();
                    return;
                }
                job = std::move(pending_.front());
                pending_.pop_front();
                if (job.writer == nullptr)
                {
                    fileSince_ = std::chrono::steady_clock::now();
                    fileHungTold_ = false;
                    filePath_ = job.path;
                    fileWhat_ = job.what;
                }
            }
            if (job.writer == nullptr)
            {
                std::error_code cause;
                const bool written = platform::ReplaceFileContents(job.path, job.content, &cause);
                {
                    std::lock_guard<std::mutex> lock(lock_);
                    fileSince_.reset();
                }
                if (!written)
                {
                    hooks::PrintFormatted(res::kFileWriteFailed, {job.what, job.path, cause.message()});
                }
                continue;
            }
            IMsgLogWriter* writer = job.writer;
            const bool stopped = writer->Stop();
            const bool failed = writer->HasFailed();
            // Named after the stop: a file opened by the writer thread may have been made meanwhile.
            std::string name;
            (void)writer->GetFileName(&name);
            DeleteStoppedWriter(writer, stopped);
            if (stopped && !failed && !name.empty())
            {
                hooks::PrintFormatted(res::kRecordingFinished, {name});
            }
        }
    }

    std::mutex lock_;
    std::condition_variable idle_;
    std::deque<Job> pending_;
    bool running_ = false;
    std::thread thread_;
    // The file being written now: since when, and what WaitAll names when it gives up on it.
    std::optional<std::chrono::steady_clock::time_point> fileSince_;
    bool fileHungTold_ = false;
    std::string filePath_;
    std::string fileWhat_;
};

CRecordingFinisher& Finisher()
{
    static CRecordingFinisher finisher;
    return finisher;
}

// Writers whose thread hung in a write when they were stopped.
std::mutex g_asideLock;
std::vector<IMsgLogWriter*>& KeptAside()
{
    static std::vector<IMsgLogWriter*> writers;
    return writers;
}
} // namespace

void DeleteStoppedWriter(IMsgLogWriter* writer, bool stopped)
{
    if (writer == nullptr)
    {
        return;
    }
    if (stopped)
    {
        delete writer;
        return;
    }
    std::lock_guard<std::mutex> lock(g_asideLock);
    KeptAside().push_back(writer);
}

void FinishRecordingInBackground(IMsgLogWriter* writer)
{
    if (writer != nullptr)
    {
        // At once, not when the finisher gets to it: a delivering thread waiting for room goes on
        // even while the writer hangs in a write.
        if (CRecordingRoom* room = writer->GetRoom())
        {
            room->Close();
        }
        Finisher().Add(writer);
    }
}

void ReplaceFileInBackground(const std::string& path, std::string content, std::string what)
{
    Finisher().AddFile(path, std::move(content), std::move(what));
}

std::size_t FinishStoppedRecordings()
{
    Finisher().WaitAll();
    // Writers kept aside whose disk has answered meanwhile; one still hanging stays aside.
    std::vector<IMsgLogWriter*> aside;
    {
        std::lock_guard<std::mutex> lock(g_asideLock);
        aside.swap(KeptAside());
    }
    for (IMsgLogWriter* writer : aside)
    {
        DeleteStoppedWriter(writer, writer->Stop(std::chrono::milliseconds(0)));
    }
    std::lock_guard<std::mutex> lock(g_asideLock);
    return KeptAside().size();
}

std::vector<std::string> IncompleteRecordingFiles(bool consoleLog)
{
    std::vector<std::string> files;
    std::lock_guard<std::mutex> lock(g_asideLock);
    for (IMsgLogWriter* writer : KeptAside())
    {
        if (writer->IsConsoleLog() != consoleLog)
        {
            continue;
        }
        // The file the writer was in when it stopped (a RINEX recording's last one).
        std::vector<std::string> written = writer->GetFiles();
        std::string name;
        if (!written.empty())
        {
            files.push_back(std::move(written.back()));
        }
        else if (writer->GetFileName(&name))
        {
            files.push_back(std::move(name));
        }
        else if (std::string pending = writer->GetPendingPath(); !pending.empty())
        {
            files.push_back(std::move(pending));
        }
    }
    return files;
}

namespace
{
std::mutex g_notWholeLock;
std::vector<std::string>& NotWhole()
{
    static std::vector<std::string> lines;
    return lines;
}
} // namespace

void NoteRecordingNotWhole(std::string line)
{
    std::lock_guard<std::mutex> lock(g_notWholeLock);
    // Bounded by the recordings and logs the program made: each fails at most once.
    NotWhole().push_back(std::move(line));
}

std::vector<std::string> TakeRecordingsNotWhole()
{
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> lock(g_notWholeLock);
    lines.swap(NotWhole());
    return lines;
}

CLoggingSettings* GetLoggingSettings()
{
    static CLoggingSettings settings;
    return &settings;
}

void SetRecordingServices(IRecordingServices* services)
{
    g_services.store(services);
}

IRecordingServices* GetRecordingServices()
{
    return g_services.load();
}

void CRecordingRoom::Remove(std::size_t messages, std::size_t bytes)
{
    // Sequentially consistent, as is the waiter's count: either the waiter sees the room or this
    // thread sees the waiter.
    messages_.fetch_sub(messages);
    bytes_.fetch_sub(bytes);
    if (waiters_.load() > 0 && HasRoom())
    {
        // Taken and let go so that a waiter between its test and its wait does not miss the call.
        { std::lock_guard<std::mutex> lock(lock_); }
        room_.notify_all();
    }
}

void CRecordingRoom::WaitForRoom()
{
    std::unique_lock<std::mutex> lock(lock_);
    waiters_.fetch_add(1);
    room_.wait(lock, [this] { return HasRoom(); });
    waiters_.fetch_sub(1);
}

bool CRecordingRoom::WaitForRoomFor(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(lock_);
    waiters_.fetch_add(1);
    const bool room = room_.wait_for(lock, limit, [this] { return HasRoom(); });
    waiters_.fetch_sub(1);
    return room;
}

CRecordingRoom::LeftOut CRecordingRoom::TakeLeftOut(bool always)
{
    if (!stalled_.load() || (!always && !HasRoom()))
    {
        return {};
    }
    stalled_.store(false);
    return LeftOut{leftOutMessages_.exchange(0), leftOutBytes_.exchange(0)};
}

namespace
{
thread_local bool t_mayWaitForDisk = false;
} // namespace

CDiskWaitScope::CDiskWaitScope(bool mayWait) : previous_(t_mayWaitForDisk)
{
    t_mayWaitForDisk = mayWait;
}

CDiskWaitScope::~CDiskWaitScope()
{
    t_mayWaitForDisk = previous_;
}

bool CDiskWaitScope::MayWait()
{
    return t_mayWaitForDisk;
}

void CRecordingRoom::Close()
{
    closed_.store(true);
    { std::lock_guard<std::mutex> lock(lock_); }
    room_.notify_all();
}

int GetRunningRecordingCount()
{
    int count = 0;
    CVXReceiver::ForEach([&count](CVXReceiver* receiver) { count += receiver->GetLogCount(); });
    return count;
}
