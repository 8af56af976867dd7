// The replayer: its player thread, the steps of each state, and synchronised groups.
#include "replay/Replayer.h"

#include <algorithm>

#include "messages/MsgBase.h"
#include "platform/AsciiCase.h"
#include "platform/Numbers.h"
#include "platform/Threads.h"
#include "pluginapi/Receiver.h"
#include "recording/LogMarkerList.h"

namespace
{

// The synchronised players of the whole program. Where both are needed, this lock is taken before
// a player's viewLock_; the opposite order could deadlock.
struct SyncList
{
    std::mutex lock;
    std::vector<CReplayer*> players;
};

// Built on first use, which the language makes thread-safe for a local static.
SyncList& Synchronised()
{
    static SyncList list;
    return list;
}

IReplayViewFactory*& Factory()
{
    static IReplayViewFactory* factory = nullptr;
    return factory;
}

// The player whose thread runs here, if any: a player's own state changes need no wake.
thread_local const CReplayer* tThisThreadsPlayer = nullptr;

// The position in this array is the property index that SetProperty and GetProperty switch on, so
// the order must match their cases.
constexpr const char* kPropertyNames[] = {"FilePath", "DataRate", "Speed", "UseMaxSpeed"};

platform::FileTime Time(std::uint64_t ticks)
{
    return platform::FileTime{ticks};
}

// Signed, so that a step back in time comes out negative: from 100 to 40 gives -60 instead of a
// huge unsigned value.
std::int64_t Span(const StepInterval& iv)
{
    return static_cast<std::int64_t>(iv.to.ticks - iv.from.ticks);
}

} // namespace

void SetReplayViewFactory(IReplayViewFactory* factory)
{
    Factory() = factory;
}

IReplayViewFactory* GetReplayViewFactory()
{
    return Factory();
}

CReplayer::CReplayer() : ownMarkers_(std::make_unique<CLogMarkerList>())
{
    // This also sets the command flag; Open clears it before it starts the thread.
    SetState(kReplayRewind, false);
}

CReplayer::~CReplayer()
{
    if (IsOpen())
    {
        Close();
    }
    ownMarkers_->RemoveAll();
    // The group list holds plain pointers, so a player must be out of it before its memory goes.
    if (IsSynchronized())
    {
        SetSynchronized(false);
    }
}

// Runs action on the other group members with the list lock held. The action must not take that
// lock again, as SetSynchronized and a nested ForEachOther do: the mutex is not recursive.
template <typename F> void CReplayer::ForEachOther(F&& action)
{
    SyncList& list = Synchronised();
    std::lock_guard<std::mutex> lock(list.lock);
    for (CReplayer* other : list.players)
    {
        if (other != this)
        {
            action(*other);
        }
    }
}

void CReplayer::SetHistorySource(CMsgBase* first, CMsgBase* last)
{
    first_ = first;
    last_ = last;
    // A null position means "before the first message", so the next step delivers first_.
    position_.store(nullptr);
    historyMode_ = true;
}

void CReplayer::SetMarkerList(ILogMarkerList* markers)
{
    // A list of another type becomes null here, and GetMarkerList then falls back to the player's
    // own list. Stop and Close drop the external list again.
    externalMarkers_ = dynamic_cast<CLogMarkerListBase*>(markers);
}

void CReplayer::CopySettings(const CReplayerBase* other)
{
    if (other == nullptr)
    {
        return;
    }
    filePath_ = other->GetFilePath();
    dataRate_.store(other->GetDataRate());
    speed_.store(other->GetSpeed());
    useMaxSpeed_.store(other->GetUseMaxSpeed());
}

// Builds up what is missing in turn: the reader, the player thread, the window. A repeated call
// keeps what is already there and returns the existing window.
WindowHandle CReplayer::Open()
{
    if (!reader_ && !historyMode_)
    {
        auto reader = std::make_unique<CLogFileReader>();
        if (!reader->Open(filePath_))
        {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(readerLock_);
        reader_ = std::move(reader);
        timeline_ = true;
    }
    if (!worker_.joinable())
    {
        stop_.store(false);
        // A command flag left from before, such as the one set by the constructor, would make the
        // new thread begin with a step nobody asked for.
        wake_.Reset(kCommandEvent);
        try
        {
            worker_ = std::thread(&CReplayer::WorkerThread, this);
        }
        catch (const std::exception&)
        {
            std::lock_guard<std::mutex> lock(readerLock_);
            // std::thread throws when no thread can be started. The reader goes too, so that a
            // later Open begins afresh.
            reader_.reset();
            return nullptr;
        }
    }
    bool haveView = false;
    {
        std::lock_guard<std::mutex> lock(viewLock_);
        haveView = view_ != nullptr;
    }
    if (!haveView)
    {
        IReplayViewFactory* factory = GetReplayViewFactory();
        // Created and filled without the view lock and stored in view_ only at the end, so the
        // player thread does not post progress to a half-prepared window.
        IReplayView* view = factory != nullptr ? factory->CreateView(this, timeline_) : nullptr;
        if (view != nullptr)
        {
            if (timeline_)
            {
                view->SetFileName(reader_ ? filePath_ : historyMode_ ? std::string("AUTOMATIC LOG") : std::string());
                platform::FileTime start;
                platform::FileTime end;
                bool range = false;
                if (reader_)
                {
                    std::lock_guard<std::mutex> lock(readerLock_);
                    // Must come before the two time queries: a plain log has no start or end time
                    // until its rate is known.
                    reader_->SetDataRate(dataRate_.load());
                    range = reader_->GetStartTime(&start) && reader_->GetEndTime(&end);
                }
                else if (historyMode_ && first_ != nullptr && last_ != nullptr)
                {
                    start = first_->GetTimeStamp();
                    end = last_->GetTimeStamp();
                    range = true;
                }
                if (range)
                {
                    view->SetTimeRange(start, end);
                }
                if (CLogMarkerListBase* markers = GetMarkerList())
                {
                    view->LoadMarkers(markers->GetList());
                }
            }
            else
            {
                view->SetFileName(filePath_);
                const std::uint64_t length = GetLength();
                // An empty or absent file still gives the progress display a range of 1 rather
                // than 0.
                view->SetProgressRange(length == 0 ? 1 : length);
            }
            std::lock_guard<std::mutex> lock(viewLock_);
            view_ = view;
        }
    }
    WindowHandle window = nullptr;
    {
        std::lock_guard<std::mutex> lock(viewLock_);
        window = view_ != nullptr ? view_->GetWindow() : nullptr;
        haveView = view_ != nullptr;
    }
    if (!haveView)
    {
        // A replayer without a window cannot be controlled, so the thread and reader started above
        // are taken down again.
        Close();
        return nullptr;
    }
    return window;
}

bool CReplayer::IsOpen() const
{
    std::lock_guard<std::mutex> lock(viewLock_);
    // Any one part counts as open, so that the destructor also cleans up after a partial Open.
    return reader_ != nullptr || worker_.joinable() || view_ != nullptr;
}

// Takes the parts down in order: window, thread, reader. Must not run on the player thread, which
// cannot join itself.
void CReplayer::Close()
{
    IReplayView* view = nullptr;
    {
        std::lock_guard<std::mutex> lock(viewLock_);
        if (view_ != nullptr && view_->IsLive())
        {
            view = view_;
            // Detached under the lock and destroyed outside it: from here on the player thread
            // finds no view to post to, and the lock is free while the window goes.
            view_ = nullptr;
        }
    }
    if (view != nullptr)
    {
        view->Destroy();
    }
    if (worker_.joinable())
    {
        SetState(kReplayRewind, false);
        // Set before the wake, so the thread sees it when it comes out of WaitAny.
        stop_.store(true);
        wake_.Set(kCommandEvent);
        // No lock may be held here: a step still running may need the view, reader or group lock
        // before it can finish.
        worker_.join();
    }
    {
        // Only after the join, because Step tests reader_ without taking the lock.
        std::lock_guard<std::mutex> lock(readerLock_);
        if (reader_)
        {
            reader_->Close();
            reader_.reset();
        }
    }
    externalMarkers_ = nullptr;
}

void CReplayer::OnControlDialogClosed()
{
    {
        std::lock_guard<std::mutex> lock(viewLock_);
        if (view_ == nullptr)
        {
            // Close has already detached the view, so there is nothing to take down and the sink
            // is not told.
            return;
        }
        view_ = nullptr;
    }
    // view_ is null by now, so Close does not destroy the window a second time. The sink is told
    // once the player thread has ended.
    Close();
    if (VXDataSink* sink = sink_.load())
    {
        sink->OnReplayerClosed();
    }
}

void CReplayer::Stop()
{
    if (timeline_ && IsSynchronized())
    {
        // The window leaves the group through the replayer, which takes the group's lock: it is
        // called without the view lock held (the group's lock comes first elsewhere). GUI thread,
        // the only one that destroys the window.
        IReplayView* view = nullptr;
        {
            std::lock_guard<std::mutex> lock(viewLock_);
            view = view_;
        }
        if (view != nullptr)
        {
            view->SetSynchronizeCheck(false);
        }
        SetSynchronized(false);
    }
    // The thread and reader stay, so a later command goes on from the same position.
    SetState(kReplayPause, false);
    externalMarkers_ = nullptr;
}

bool CReplayer::SetProperty(int index, const std::string& name, const std::vector<std::string>& values)
{
    // Index and name must agree, ignoring case; a mismatch leaves the settings untouched. Only the
    // first value is used.
    if (values.empty() || index < 0 || index > 3 || !platform::EqualsNoCase(name, kPropertyNames[index]))
    {
        return false;
    }
    const std::string& value = values.front();
    switch (index)
    {
    case 0:
        filePath_ = value;
        break;
    case 1:
    {
        const std::int32_t rate = platform::ParseIntPrefix(value);
        // 0 would leave a plain log without any pace, so it is replaced by the default rate.
        dataRate_.store(rate == 0 ? kDefaultDataRate : static_cast<std::uint32_t>(rate));
        break;
    }
    case 2:
    {
        const auto speed = static_cast<float>(platform::ParseDoublePrefix(value));
        // A speed outside 0.1 to 10 is not clamped but replaced: 20 becomes 1.
        speed_.store(speed < 0.1F || speed > 10.0F ? 1.0F : speed);
        break;
    }
    default:
        useMaxSpeed_.store(platform::ParseIntPrefix(value) != 0);
        break;
    }
    return true;
}

bool CReplayer::GetProperty(int index, std::string* name, std::vector<std::string>* values) const
{
    if (index < 0 || index > 3 || name == nullptr || values == nullptr)
    {
        return false;
    }
    *name = kPropertyNames[index];
    switch (index)
    {
    case 0:
        // Each case appends to values without clearing it, in a form that SetProperty takes back.
        values->push_back(filePath_);
        break;
    case 1:
        values->push_back(platform::FormatC("%i", {static_cast<int>(dataRate_.load())}));
        break;
    case 2:
        values->push_back(platform::FormatC("%f", {static_cast<double>(speed_.load())}));
        break;
    default:
        values->push_back(platform::FormatC("%i", {useMaxSpeed_.load() ? 1 : 0}));
        break;
    }
    return true;
}

void CReplayer::SetState(int s, bool keepRange)
{
    if (!keepRange)
    {
        // Any new command ends a running range; only the end of a seek within a range asks to keep
        // it.
        rangeActive_.store(false);
    }
    switch (s)
    {
    case kReplayPlay:
    case kReplayStep:
    case kReplaySeekPlay:
    case kReplaySeekStep:
    {
        state_.store(s);
        std::lock_guard<std::mutex> lock(viewLock_);
        // Starting to play or step takes the speed from the slider and so replaces a speed stored
        // earlier; without a window it is 1.
        speed_.store(view_ != nullptr ? view_->GetSliderSpeed() : 1.0F);
        break;
    }
    case kReplayRewind:
    case kReplayPause:
        state_.store(s);
        break;
    case kReplaySeekPause:
        break;  // the caller stored it with the seek target
    case kReplayEnd:
        // Takes the group lock when synchronised, so this state must not be set from inside
        // ForEachOther.
        StoreEnd();
        break;
    default:
        break;
    }
    // The player thread acts on its own changes in the step that made them. Waking itself would
    // leave a wake pending, and a Play given meanwhile would then step twice, the second time
    // without waiting for its time.
    if (tThisThreadsPlayer != this)
    {
        wake_.Set(kCommandEvent);
    }
}

// Starts this player from where it is. The others in the group first seek to the log time of its
// next data, so that all go on from a common time.
void CReplayer::Command(int command)
{
    platform::FileTime reference;
    if (!GetNextTime(&reference))
    {
        reference = platform::FileTime::Now(); // a log time, so the wall clock, not the pacing clock
    }
    referenceTime_.store(reference.ticks);
    // A step ends at the time of the data it delivers. Another player whose next data lies later
    // pauses in FinishSeek without delivering any.
    const std::uint64_t stopAt = command == kReplayStep ? reference.ticks : 0;
    stopTime_.store(stopAt);
    SetState(command, false);
    if (IsSynchronized())
    {
        const int follow = command == kReplayPlay ? kReplaySeekPlay : command == kReplayStep ? kReplaySeekStep : command;
        ForEachOther([&](CReplayer& other) {
            // The times are stored before SetState wakes the other thread, which reads them in its
            // seek.
            other.referenceTime_.store(reference.ticks);
            other.stopTime_.store(stopAt);
            other.seekTarget_.store(reference.ticks);
            other.SetState(follow, false);
        });
    }
}

void CReplayer::RequestSeek(platform::FileTime target)
{
    seekTarget_.store(target.ticks);
    // A seek during a range goes on playing; otherwise the player stays paused at the target. The
    // state is stored directly, so neither the range nor the speed changes.
    state_.store(rangeActive_.load() ? kReplaySeekPlay : kReplaySeekPause);
    wake_.Set(kCommandEvent);
}

void CReplayer::PlayRange(platform::FileTime from, platform::FileTime to)
{
    auto start = [from, to](CReplayer& r) {
        // Must be set before RequestSeek, which chooses between playing and pausing by this flag.
        r.rangeActive_.store(true);
        r.referenceTime_.store(from.ticks);
        r.stopTime_.store(to.ticks);
        r.RequestSeek(from);
    };
    start(*this);
    if (IsSynchronized())
    {
        ForEachOther(start);
    }
}

void CReplayer::SetSpeed(float speed)
{
    speed_.store(speed);
    // This flag only rearms the pending timer; it does not make the player thread take a step.
    wake_.Set(kSpeedEvent);
    if (IsSynchronized())
    {
        // The others' pending steps are moved by this player's timer alignment, not by their workers.
        ForEachOther([speed](CReplayer& other) {
            other.speed_.store(speed);
            std::lock_guard<std::mutex> lock(other.viewLock_);
            if (other.view_ != nullptr && other.view_->IsLive())
            {
                other.view_->PostSpeedChanged();
            }
        });
    }
}

void CReplayer::SetUseMaxSpeed(bool on)
{
    useMaxSpeed_.store(on);
    if (!IsSynchronized())
    {
        // Cuts the current wait short so the setting works at once. A synchronised player is not
        // woken and takes it up with its next step.
        wake_.Set(kCommandEvent);
    }
}

void CReplayer::SetFilePath(const std::string& path)
{
    if (platform::EqualsNoCase(path, filePath_))
    {
        return;
    }
    SetState(kReplayRewind, false);
    filePath_ = path;
    IReplayView* view = nullptr;
    {
        std::lock_guard<std::mutex> lock(viewLock_);
        if (view_ != nullptr && view_->IsLive())
        {
            view = view_;
            view_ = nullptr;
        }
    }
    if (view != nullptr)
    {
        // Destroyed outside the view lock, as in Close.
        view->Destroy();
    }
}

std::uint64_t CReplayer::GetPosition()
{
    std::lock_guard<std::mutex> lock(readerLock_);
    return reader_ ? reader_->GetPosition() : 0;
}

std::uint64_t CReplayer::GetLength()
{
    std::lock_guard<std::mutex> lock(readerLock_);
    return reader_ ? reader_->GetLength() : 0;
}

CMsgBase* CReplayer::NextOf(CMsgBase* message) const
{
    // last_ closes the range even when more messages are linked behind it.
    return message == nullptr || message == last_ ? nullptr : message->GetNext();
}

// The time of the data delivered last, while GetNextTime gives that of the data to come. Before
// the first message of a history it is that message's time.
bool CReplayer::GetPositionTime(platform::FileTime* t)
{
    {
        std::lock_guard<std::mutex> lock(readerLock_);
        if (reader_)
        {
            return reader_->GetCurrentTime(t);
        }
    }
    if (!historyMode_ || first_ == nullptr)
    {
        return false;
    }
    CMsgBase* position = position_.load();
    *t = (position != nullptr ? position : first_)->GetTimeStamp();
    return true;
}

bool CReplayer::GetNextTime(platform::FileTime* t)
{
    {
        std::lock_guard<std::mutex> lock(readerLock_);
        if (reader_)
        {
            return reader_->GetReadPositionTime(t);
        }
    }
    if (!historyMode_ || first_ == nullptr)
    {
        return false;
    }
    CMsgBase* position = position_.load();
    if (position == nullptr)
    {
        *t = first_->GetTimeStamp();
        return true;
    }
    // At the last message there is no next one, so its own time is given again.
    CMsgBase* next = NextOf(position);
    *t = (next != nullptr ? next : position)->GetTimeStamp();
    return true;
}

CLogMarkerListBase* CReplayer::GetMarkerList()
{
    {
        std::lock_guard<std::mutex> lock(readerLock_);
        if (reader_)
        {
            // The list belongs to the reader, so the pointer is good only until Close destroys the
            // reader.
            return &reader_->GetMarkerList();
        }
    }
    if (historyMode_)
    {
        return externalMarkers_ != nullptr ? externalMarkers_ : ownMarkers_.get();
    }
    return nullptr;
}

void CReplayer::SeekToTime(platform::FileTime t)
{
    RequestSeek(t);
    if (IsSynchronized())
    {
        ForEachOther([t](CReplayer& other) { other.RequestSeek(t); });
    }
}

bool CReplayer::OffsetToTime(platform::FileTime* t, std::uint64_t offset)
{
    std::lock_guard<std::mutex> lock(readerLock_);
    platform::FileTime start;
    if (!reader_)
    {
        return false;
    }
    reader_->GetStartTime(&start);
    *t = Time(start.ticks + reader_->BytesToMicroseconds(offset) * 10);
    return true;
}

void CReplayer::SeekToOffset(std::uint64_t offset)
{
    platform::FileTime t;
    if (OffsetToTime(&t, offset))
    {
        SeekToTime(t);
    }
}

bool CReplayer::SetSynchronized(bool on)
{
    SyncList& list = Synchronised();
    std::lock_guard<std::mutex> lock(list.lock);
    synchronized_.store(on);
    // Removed first in either case, so switching on twice does not enter the player twice.
    std::erase(list.players, this);
    if (on)
    {
        list.players.push_back(this);
    }
    return on;
}

// ---------------------------------------------------------------- the player thread

void CReplayer::PostProgress()
{
    // Held during the call: Close detaches the view under this lock before destroying it, so the
    // view outlives the call.
    std::lock_guard<std::mutex> lock(viewLock_);
    if (view_ != nullptr && view_->IsLive())
    {
        view_->PostProgress();
    }
}

// Each wake but the speed one runs a single step. While playing, the step hands back the span to
// the next data, and the timer armed with it brings the next wake.
void CReplayer::WorkerThread()
{
    // Replay must never take time from the user interface or live receivers.
    (void)platform::LowerCurrentThreadPriority();
    tThisThreadsPlayer = this;
    StepInterval iv{};
    resetPending_.store(true);
    while (!stop_.load())
    {
        const unsigned woken = wake_.WaitAny();
        if (stop_.load())
        {
            break;
        }
        if (woken == kSpeedEvent)
        {
            // Only the wait is recomputed. Falling through to Step would deliver the next data
            // ahead of its time.
            timer_.RecalculateTimes(speed_.load());
            continue;
        }
        ended_ = false;
        const bool ran = Step(iv);
        // A Play given after this step ended the replay starts again on its own wake.
        if (!ended_ && state_.load() == kReplayPlay)
        {
            // A step back in time ends the replay.
            if (iv.from > iv.to)
            {
                EndReplay();
            }
            else
            {
                if (useMaxSpeed_.load())
                {
                    // A span of 0 makes the timer fire at once.
                    iv.to = iv.from;
                }
                // Data at 10.0 s followed by data at 10.5 s gives a wait of 0.25 s at speed 2.
                timer_.SetTimer(iv, speed_.load(), IsSynchronized());
            }
        }
        if (ran || ended_)
        {
            PostProgress();
        }
    }
    tThisThreadsPlayer = nullptr;
}

// Sends the source back to its start and marks the sink for a reset, which follows just before the
// next delivery.
void CReplayer::RewindSource()
{
    resetPending_.store(true);
    if (historyMode_)
    {
        position_.store(nullptr);
        return;
    }
    std::lock_guard<std::mutex> lock(readerLock_);
    if (reader_)
    {
        reader_->ReadIndexHeader();
    }
}

void CReplayer::EndReplay()
{
    // Tells WorkerThread not to arm the timer for this step, even if a new Play has changed the
    // state meanwhile.
    ended_ = true;
    rangeActive_.store(false);
    // A player on its own is rewound before its state says so: a Play given at once starts from
    // the first message. A synchronised one rewinds when its group does.
    const bool synchronised = IsSynchronized();
    if (!synchronised)
    {
        RewindSource();
    }
    // True means the whole group has ended. Players that ended earlier are woken by StoreEnd and
    // rewind their own source in Step.
    if (StoreEnd() && synchronised)
    {
        RewindSource();
    }
}

bool CReplayer::StoreEnd()
{
    // Stored before the others are looked at. If two players end together, the later one to check
    // sees both ended and rewinds the group; checking first, each could take the other for still
    // playing.
    state_.store(kReplayEnd);
    if (!IsSynchronized())
    {
        state_.store(kReplayRewind);
        return true;
    }
    // A synchronised group rewinds together once its last player has ended.
    SyncList& list = Synchronised();
    std::lock_guard<std::mutex> lock(list.lock);
    // Only a playing member holds the group back; a paused or seeking one does not.
    const bool othersPlay =
        std::any_of(list.players.begin(), list.players.end(),
                    [this](CReplayer* p) { return p != this && p->state_.load() == kReplayPlay; });
    if (othersPlay)
    {
        return false;
    }
    for (CReplayer* other : list.players)
    {
        if (other != this && other->state_.load() != kReplayRewind)
        {
            // Called with the list lock held, which works because this state does not take the
            // lock.
            other->SetState(kReplayRewind, false);
        }
    }
    state_.store(kReplayRewind);
    return true;
}

void CReplayer::ResetSinkIfPending()
{
    VXDataSink* sink = sink_.load();
    // Without a sink the flag stays set, so a sink attached later is still reset before its first
    // data.
    if (sink != nullptr && resetPending_.load())
    {
        sink->Reset();
        resetPending_.store(false);
    }
}

// Does the work of the current state once and fills iv with the span to wait. The result says
// whether the window should be refreshed.
bool CReplayer::Step(StepInterval& iv)
{
    // The reader changes only while the player thread is not running.
    if (!historyMode_ && !reader_)
    {
        iv = {};
        SetState(kReplayRewind, false);
        return false;
    }
    const int s = state_.load();
    switch (s)
    {
    case kReplayPause:
    case kReplayEnd:
        iv = {};
        return true;
    case kReplayPlay:
    case kReplayStep:
        return historyMode_ ? PlayHistory(s, iv) : PlayFile(s, iv);
    case kReplaySeekPause:
    case kReplaySeekPlay:
    case kReplaySeekStep:
        iv = {};
        return historyMode_ ? SeekHistory(s, iv) : SeekFile(s, iv);
    default:
        iv = {};
        // Reached for the rewind state: the source goes back to its start on the player thread
        // itself.
        RewindSource();
        return true;
    }
}

bool CReplayer::SeekHistory(int s, StepInterval& iv)
{
    const platform::FileTime target = Time(seekTarget_.load());
    CMsgBase* found = first_;
    // A linear search from the first message to the first one at or after the target. If all are
    // earlier, the position becomes the last message and the range is dropped.
    while (found != nullptr && found->GetTimeStamp() < target)
    {
        found = NextOf(found);
    }
    const bool keep = found != nullptr && rangeActive_.load();
    CMsgBase* position = found != nullptr ? found : last_;
    position_.store(position);
    return FinishSeek(s, iv, keep, position != nullptr,
                      position != nullptr ? position->GetTimeStamp() : platform::FileTime{});
}

bool CReplayer::SeekFile(int s, StepInterval& iv)
{
    bool keep = false;
    platform::FileTime t;
    bool positioned = false;
    {
        std::lock_guard<std::mutex> lock(readerLock_);
        if (reader_->SeekToTime(Time(seekTarget_.load())))
        {
            keep = rangeActive_.load();
        }
        else if (platform::FileTime end; reader_->GetEndTime(&end))
        {
            // All data is earlier than the target. Seeking to the end time stops at the last data
            // instead of past it, so there is still a position to show.
            reader_->SeekToTime(end);
        }
        positioned = reader_->GetReadPositionTime(&t);
    }
    return FinishSeek(s, iv, keep, positioned, t);
}

bool CReplayer::FinishSeek(int s, StepInterval& iv, bool keep, bool positioned, platform::FileTime t)
{
    if (positioned)
    {
        if (VXDataSink* sink = sink_.load())
        {
            sink->Reset();
        }
        const platform::FileTime reference = Time(referenceTime_.load());
        // With only earlier data iv stays empty, and the test for a zero start below pauses the
        // player.
        if (t >= reference)
        {
            iv = {reference, t};
        }
    }
    // A group step to 10.0 s pauses a player whose next data is at 10.4 s, since that lies after
    // the stop time.
    if (s == kReplaySeekPause || iv.from.ticks == 0 ||
        (s == kReplaySeekStep && iv.to > Time(stopTime_.load())))
    {
        SetState(kReplayPause, keep);
        return true;
    }
    const int next = s == kReplaySeekPlay ? kReplayPlay : kReplayStep;
    // Stored directly, because SetState would end the range and take the speed from the slider
    // again.
    state_.store(next);
    // Play waits for the found position's log time before the next delivery.
    if (next == kReplayPlay && Span(iv) > 0)
    {
        // WorkerThread arms the timer with iv: reference 10.0 s and data at 10.4 s give a wait of
        // 0.4 s at speed 1.
        return true;
    }
    return historyMode_ ? PlayHistory(next, iv) : PlayFile(next, iv);
}

bool CReplayer::PlayHistory(int s, StepInterval& iv)
{
    int target = s == kReplayStep ? kReplayPause : kReplayPlay;
    ResetSinkIfPending();
    CMsgBase* position = position_.load();
    position = position != nullptr ? NextOf(position) : first_;
    position_.store(position);
    if (position == nullptr)
    {
        target = kReplayEnd;
    }
    else
    {
        CMsgBase* next = NextOf(position);
        iv.from = position->GetTimeStamp();
        iv.to = next != nullptr ? next->GetTimeStamp() : first_->GetTimeStamp();
        if (VXDataSink* sink = sink_.load())
        {
            sink->InjectMessage(position);
        }
        if (next == nullptr)
        {
            // The end is noticed while delivering the last message, so no further wait and step
            // are needed.
            target = kReplayEnd;
        }
        else if (rangeActive_.load() && position->GetTimeStamp() >= Time(stopTime_.load()))
        {
            // The range includes its end: the first message at or after the stop time is still
            // delivered before the pause.
            target = kReplayPause;
        }
    }
    if (target == kReplayEnd)
    {
        EndReplay();
    }
    else if (target != kReplayPlay)
    {
        SetState(target, false);
    }
    return true;
}

void CReplayer::DeliverChunk(const std::vector<std::uint8_t>& chunk)
{
    VXDataSink* sink = sink_.load();
    if (sink == nullptr)
    {
        return;
    }
    // OnData takes a 16-bit length, so a large block is passed on in pieces, in order. An empty
    // block makes no call.
    for (std::size_t at = 0; at < chunk.size(); at += kMaxSinkChunk)
    {
        const std::size_t piece = std::min(kMaxSinkChunk, chunk.size() - at);
        sink->OnData(chunk.data() + at, static_cast<std::uint16_t>(piece));
    }
}

bool CReplayer::PlayFile(int s, StepInterval& iv)
{
    int target = s == kReplayStep ? kReplayPause : kReplayPlay;
    ResetSinkIfPending();
    std::vector<std::uint8_t> chunk;
    int status = 0;
    const std::uint32_t rate = dataRate_.load();
    platform::FileTime current;
    bool haveCurrent = false;
    {
        // Held for the read only; the data is delivered after its release, so position queries
        // from other threads do not wait for the sink.
        std::lock_guard<std::mutex> lock(readerLock_);
        if (reader_->IsIndexed())
        {
            iv = {};
            status = reader_->ReadNext(chunk, &iv.from);
            if (status == kReadOk)
            {
                // After the last record there is no next time, so the start of the log is used.
                // That makes the span negative, which WorkerThread takes as the end of the replay.
                if (!reader_->GetReadPositionTime(&iv.to) && !reader_->GetStartTime(&iv.to))
                {
                    iv.to = {};
                }
            }
            else
            {
                // Nothing is delivered for this record, and iv keeps two equal ends, so while
                // playing the next step follows without a wait.
                chunk.clear();
            }
        }
        else if (rate != 0)
        {
            // Ten chunks a second, or one when the rate is below 10, where a tenth would be 0
            // bytes. A rate of 1200 gives 120 bytes every 100 ms.
            const std::uint32_t ticks = rate >= 10 ? 10 : 1;
            // At full speed each step reads two seconds' worth of data to keep the number of steps
            // low.
            std::uint64_t size = useMaxSpeed_.load() ? 2ULL * rate : rate / ticks;
            // Read before ReadChunk, which moves the current time on: iv starts at the time where
            // this chunk begins.
            reader_->GetCurrentTime(&iv.from);
            iv.to = Time(iv.from.ticks + 1000ULL / ticks * 10000ULL);
            status = reader_->ReadChunk(chunk, size);
        }
        haveCurrent = reader_->GetCurrentTime(&current);
    }
    DeliverChunk(chunk);
    if (status == kReadLast || rate == 0)
    {
        // The bytes of a short last chunk have been delivered above before the replay ends.
        target = kReplayEnd;
    }
    else if (rangeActive_.load() && (!haveCurrent || current >= Time(stopTime_.load())))
    {
        target = kReplayPause;
    }
    if (target == kReplayEnd)
    {
        EndReplay();
    }
    else if (target != kReplayPlay)
    {
        SetState(target, false);
    }
    return true;
}
