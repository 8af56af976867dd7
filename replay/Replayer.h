// CReplayer: plays a receiver's kept messages (or a recorded log file) back into it at a chosen pace,
// with steps, seeks, play ranges and synchronised players. Its control window is reached through
// IReplayView, so the player itself needs no toolkit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/RecordingServices.h"
#include "platform/Time.h"
#include "replay/CentralizedTimer.h"
#include "replay/LogFileReader.h"
#include "replay/ReplayView.h"
#include "replay/WaitSet.h"

class CLogMarkerListBase;
class CMsgBase;
class VXDataSink;

// Replay states.
enum ReplayState : int
{
    kReplayRewind = 0,
    kReplayPlay = 1,
    kReplayPause = 2,
    kReplayStep = 3,
    kReplaySeekPause = 4,
    kReplaySeekPlay = 5,
    kReplaySeekStep = 6,
    kReplayEnd = 7
};

// The operations the receiver and the control windows use. Calls come from the GUI thread unless a
// comment says otherwise.
class CReplayerBase : public IReplayer
{
public:
    ~CReplayerBase() override = default;
    virtual void CopySettings(const CReplayerBase* other) = 0;
    virtual void OnControlDialogClosed() = 0;
    // Leaves synchronisation and pauses.
    virtual void Stop() = 0;
    virtual int GetPropertyCount() const = 0;
    virtual bool SetProperty(int index, const std::string& name, const std::vector<std::string>& values) = 0;
    virtual bool GetProperty(int index, std::string* name, std::vector<std::string>* values) const = 0;
    // 0 rewind, 1 play, 2 pause, 3 step.
    virtual void Command(int command) = 0;
    virtual void PlayRange(platform::FileTime from, platform::FileTime to) = 0;
    virtual void SetSpeed(float speed) = 0;
    virtual void SetUseMaxSpeed(bool on) = 0;
    virtual void SetFilePath(const std::string& path) = 0;
    virtual void SetDataRate(std::uint32_t bytesPerSecond) = 0;
    virtual int GetState() const = 0;
    virtual float GetSpeed() const = 0;
    virtual const std::string& GetFilePath() const = 0;
    virtual std::uint32_t GetDataRate() const = 0;
    virtual bool GetUseMaxSpeed() const = 0;
    virtual bool GetTimelineMode() const = 0;
    // The log file's byte position and length (0 without a file).
    virtual std::uint64_t GetPosition() = 0;
    virtual std::uint64_t GetLength() = 0;
    // Log time of the data delivered last, and of the next delivery.
    virtual bool GetPositionTime(platform::FileTime* t) = 0;
    virtual bool GetNextTime(platform::FileTime* t) = 0;
    virtual CLogMarkerListBase* GetMarkerList() = 0;
    virtual void SeekToTime(platform::FileTime t) = 0;
    virtual bool SetSynchronized(bool on) = 0;
    virtual bool IsSynchronized() const = 0;
};

class CReplayer : public CReplayerBase
{
public:
    static constexpr std::uint32_t kDefaultDataRate = 4800;

    CReplayer();
    ~CReplayer() override;
    CReplayer(const CReplayer&) = delete;
    CReplayer& operator=(const CReplayer&) = delete;

    // IReplayer
    void SetSink(VXDataSink* sink) override { sink_.store(sink); }
    void SetHistorySource(CMsgBase* first, CMsgBase* last) override;
    void SetMarkerList(ILogMarkerList* markers) override;
    void SetTimelineMode(bool on) override { timeline_ = on; }
    // Opens the source, the player thread and the control window: the window, or null on failure.
    WindowHandle Open() override;
    bool IsOpen() const override;
    // Closes the window, stops and joins the player thread, closes the file.
    void Close() override;

    // CReplayerBase
    void CopySettings(const CReplayerBase* other) override;
    void OnControlDialogClosed() override;
    void Stop() override;
    int GetPropertyCount() const override { return 4; }
    bool SetProperty(int index, const std::string& name, const std::vector<std::string>& values) override;
    bool GetProperty(int index, std::string* name, std::vector<std::string>* values) const override;
    void Command(int command) override;
    void PlayRange(platform::FileTime from, platform::FileTime to) override;
    void SetSpeed(float speed) override;
    void SetUseMaxSpeed(bool on) override;
    void SetFilePath(const std::string& path) override;
    void SetDataRate(std::uint32_t bytesPerSecond) override { dataRate_.store(bytesPerSecond); }
    int GetState() const override { return state_.load(); }
    float GetSpeed() const override { return speed_.load(); }
    const std::string& GetFilePath() const override { return filePath_; }
    std::uint32_t GetDataRate() const override { return dataRate_.load(); }
    bool GetUseMaxSpeed() const override { return useMaxSpeed_.load(); }
    bool GetTimelineMode() const override { return timeline_; }
    std::uint64_t GetPosition() override;
    std::uint64_t GetLength() override;
    bool GetPositionTime(platform::FileTime* t) override;
    bool GetNextTime(platform::FileTime* t) override;
    CLogMarkerListBase* GetMarkerList() override;
    void SeekToTime(platform::FileTime t) override;
    bool SetSynchronized(bool on) override;
    bool IsSynchronized() const override { return synchronized_.load(); }

    // A byte offset of the log file as a seek (this and the synchronised replayers).
    void SeekToOffset(std::uint64_t offset);
    // The log time of a byte offset of the file; false (t untouched) without a file.
    bool OffsetToTime(platform::FileTime* t, std::uint64_t offset);
    // Moves to state s (see ReplayState); keepRange keeps a running play range. Any thread.
    void SetState(int s, bool keepRange);

    // The player's timer, to see whether it waits for the next step (tests drive time by it).
    const CCentralizedTimer& GetTimer() const { return timer_; }

    // Largest block VXDataSink::OnData takes in one call; longer chunks are split.
    static constexpr std::size_t kMaxSinkChunk = 0xFFFF;

private:
    void WorkerThread();
    // One step of the current state; false without a source.
    bool Step(StepInterval& iv);
    bool SeekHistory(int s, StepInterval& iv);
    bool SeekFile(int s, StepInterval& iv);
    bool PlayHistory(int s, StepInterval& iv);
    bool PlayFile(int s, StepInterval& iv);
    // After a seek positioned the source on a log time t (when known): pause, or go on playing.
    bool FinishSeek(int s, StepInterval& iv, bool keep, bool positioned, platform::FileTime t);
    void RequestSeek(platform::FileTime target);
    void ResetSinkIfPending();
    void RewindSource();
    // Player thread only: ends the replay in the step that reached the end.
    void EndReplay();
    // Stores End, or Rewind once no other player of its group plays; true when this player rewinds.
    bool StoreEnd();
    void DeliverChunk(const std::vector<std::uint8_t>& chunk);
    CMsgBase* NextOf(CMsgBase* message) const;
    void PostProgress();
    // Every other synchronised replayer, under the list lock.
    template <typename F> void ForEachOther(F&& action);

    static constexpr unsigned kCommandEvent = 0;
    static constexpr unsigned kTimerEvent = 1;
    // A speed change has a flag of its own: sharing the command's would swallow a Play given with it.
    static constexpr unsigned kSpeedEvent = 2;

    mutable std::mutex viewLock_;
    IReplayView* view_ = nullptr;
    std::atomic<VXDataSink*> sink_{nullptr};
    std::string filePath_;
    bool timeline_ = false;
    std::mutex readerLock_;  // the player reads while the window asks for position and times
    std::unique_ptr<CLogFileReader> reader_;
    std::atomic<int> state_{kReplayRewind};
    std::atomic<float> speed_{1.0F};
    std::atomic<std::uint32_t> dataRate_{kDefaultDataRate};
    std::atomic<bool> resetPending_{false};
    std::atomic<bool> useMaxSpeed_{false};
    std::atomic<bool> rangeActive_{false};
    std::atomic<std::uint64_t> seekTarget_{0};
    bool historyMode_ = false;
    CMsgBase* first_ = nullptr;
    CMsgBase* last_ = nullptr;
    std::atomic<CMsgBase*> position_{nullptr};
    std::unique_ptr<CLogMarkerListBase> ownMarkers_;
    CLogMarkerListBase* externalMarkers_ = nullptr;
    std::atomic<bool> stop_{true};
    bool ended_ = false;  // player thread only: the current step ended the replay
    CWaitSet wake_;
    std::thread worker_;
    CCentralizedTimer timer_{wake_, kTimerEvent};
    // The log time at which the last command or range started, and where Step or a range ends.
    std::atomic<std::uint64_t> referenceTime_{0};
    std::atomic<std::uint64_t> stopTime_{0};
    std::atomic<bool> synchronized_{false};
};
