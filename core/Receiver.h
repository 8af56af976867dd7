// CVXReceiver: one connection to one GPS receiver (device, protocols, listeners, history, recordings,
// consoles, indicators) and the program-wide registry of receivers with indices 1 to 8.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/RecordingServices.h"
#include "core/UiServices.h"
#include "pluginapi/Receiver.h"

class CFieldRecord;
class CMsgBase;
class CProtocol;
class CVXPluginDll;
class CVXReceiver;
class VXDevice;

// A hold on a receiver: while it exists the receiver is not torn down (its destruction waits for
// the hold to end). Made by the look-ups that other threads use (CVXReceiver::HoldByIndex,
// CVXReceiver::Hold); empty when the receiver was not found or is going away. Move-only.
class ReceiverRef
{
public:
    ReceiverRef() = default;
    ~ReceiverRef() { Reset(); }
    ReceiverRef(ReceiverRef&& other) noexcept : receiver_(std::exchange(other.receiver_, nullptr)) {}
    ReceiverRef& operator=(ReceiverRef&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            receiver_ = std::exchange(other.receiver_, nullptr);
        }
        return *this;
    }
    ReceiverRef(const ReceiverRef&) = delete;
    ReceiverRef& operator=(const ReceiverRef&) = delete;

    CVXReceiver* Get() const { return receiver_; }
    CVXReceiver* operator->() const { return receiver_; }
    explicit operator bool() const { return receiver_ != nullptr; }
    void Reset();

private:
    friend class CVXReceiver;
    // Takes over a hold already counted in the receiver.
    explicit ReceiverRef(CVXReceiver* held) : receiver_(held) {}
    CVXReceiver* receiver_ = nullptr;
};

// Receiver states.
enum ReceiverState : int
{
    kStateFailed = 0, // failed to go back online, or being destroyed
    kStateOnline = 1,
    kStatePaused = 2,
    kStateReplay = 3
};

// One receiver. Construction registers it; Destroy ends it. Devices, the replayer and the converter
// call the VXDataSink operations on their own threads and the whole message road runs there; every
// other operation runs on the GUI thread.
//
// Locks: the protocol lock is held around each protocol call and around nothing else: messages that
// a protocol frames meanwhile are kept and handed on after it is released. The hand-offs (command
// sinks, consoles, listeners) are called with no receiver lock held, so any of them may send to this
// or another receiver from inside its call; removing one waits until no other thread is inside a
// call to it. Where the history and recordings locks are both held (the road keeping and recording
// a batch, StartLog), the recordings lock is taken inside the history lock.
//
// Lifetime: threads other than the GUI thread reach a receiver only through a ReceiverRef; the
// destructor waits until no hold is left before it tears anything down.
class CVXReceiver : public VXReceiver
{
public:
    static constexpr int kMaxReceivers = 8;
    // Messages kept beyond MaxMsgAmount before a trim removes a batch of this many.
    static constexpr int kTrimBatch = 50;
    // Largest "CUSTOM" message written unchanged.
    static constexpr unsigned kMaxCustomSize = 10000;
    static constexpr int kOpenAttempts = 20;

    // Registers the receiver (index 0, state online) and sets the application mode to 0.
    CVXReceiver();
    // A receiver of the program's own (a conversion's, a tool's) that the user never sees: not in the
    // registry (no index, not counted, not listed, no running recordings), and the application mode
    // stays as it is. Its owner destroys it.
    struct Unlisted
    {
    };
    explicit CVXReceiver(Unlisted);
    ~CVXReceiver() override;
    CVXReceiver(const CVXReceiver&) = delete;
    CVXReceiver& operator=(const CVXReceiver&) = delete;

    // ---- VXDataSink ----
    void OnData(const std::uint8_t* data, std::uint16_t length) override;
    void LogLine(std::string_view line) override;
    void OnReplayerClosed() override;
    void Reset() override;
    void InjectMessage(CMsgBase* message) override;
    void ResetParsers() override;

    // ---- VXReceiver ----
    void Destroy() override;
    bool Create(CVXPluginDll* dll, int wantedIndex, bool interactive) override;
    void StopAllLogs() override;
    VXDevice* GetDevice() override { return device_; }
    const std::string* GetName() override { return &name_; }
    int GetProtocolCount() override;
    CProtocol* GetProtocol(int i) override;
    int GetIndex() override { return index_; }
    int GetLogCount() override;
    int GetHistoryInfo(int* count, int* maximum) override;
    CMsgBase* GetHistoryMessage(std::uint32_t serial, int kind) override;
    void SetName(std::string name) override;
    // The name, for threads other than the GUI thread (GetName is the GUI thread's).
    std::string GetNameCopy();
    void SetDevice(VXDevice* device) override;
    const std::string* GetMsgNameById(int protocolType, std::uint16_t id) override;
    bool CreateMsgFromXml(int protocolType, CXmlNode* element, CMsgBase** out) override;
    bool CreateMsgByName(int protocolType, const char* name, CMsgBase** inOut) override;
    bool SendMsg(CMsgBase* message) override;
    int TagLogs(std::string text, int number) override;
    void Close() override;
    void AddProtocol(CProtocol* protocol) override;
    void RemoveAllProtocols() override;
    bool AddListener(VXReceiverListener* listener) override;
    void RemoveListener(VXReceiverListener* listener) override;
    void RemoveAllListeners() override;
    void RefreshConsoles() override;
    bool WriteNavDataFile(int kind) override;
    bool StartLog(LogType type, const std::string& folder, const std::string& receiverName, int protocolType,
                  platform::FileTime start, const char* fileName, const CRinexSettings* rinex) override;
    bool StopLog(LogType type, int protocolType) override;
    // After StartLog failed to open its file: that file (or its folder) and the system's reason;
    // empty when it failed for another reason. GUI thread.
    const std::string& GetLogStartError() const { return logStartError_; }
    WindowHandle CreateSettingsWindow(int flag, WindowHandle parent) override;
    int ApplySettingsWindow() override;
    bool IsSettingsModified() override;
    int DestroySettingsWindow(int argument) override;
    // The receiver's "Receiver" element of the state file. LoadXml rebuilds the receiver from it:
    // name, device (its DLL must be loaded), index, protocols and properties, then opens it. A device
    // that cannot be opened leaves the receiver closed ("not connected") but loaded: true.
    bool SaveXml(CXmlNode* element) override;
    bool LoadXml(CXmlNode* element) override;
    // 1 online (opens the device again; from replay the replayer goes first), 2 paused (not from
    // replay), 3 replay of the kept history (needs a kept message and a replayer; offers to save the
    // history first, then closes the device).
    bool SetState(int state) override;
    int GetState() override { return state_.load(); }
    // The title of the window that replays a receiver's kept messages; closing it and answering Yes
    // is the way back online.
    static std::string ReplayWindowTitle(const std::string& name);
    // True when the device plays a recorded log (it takes no commands).
    bool IsLogPlayerDevice() const;
    void SetTbpCommandSink(VXMessageSink* sink) override;
    void SetNmeaCommandSink(VXMessageSink* sink) override;
    // The device's thread: says so once on the event console, holds the error indicator lit and
    // drops the protocols' partial frames; history, recordings and state stay as they are, so that
    // the user's reopen (pause and resume, Edit connection) goes on where the connection ended.
    void OnDeviceFailed(const std::string& reason) override;

    // ---- CVXReceiver's own ----
    // Opens the device (up to 20 attempts), the automatic log and the consoles, and sends the first
    // protocol's version request (not for the log-player kind). Does not change the state.
    virtual bool Open();
    virtual int CloseDevice();
    virtual bool IsDeviceOpen();
    virtual bool WriteDevice(const std::uint8_t* data, unsigned length);
    // The device failed while open (OnDeviceFailed) and has not been opened since: the receiver is
    // still listed among the connections, so that the user can open it again.
    bool IsDeviceLost() const { return deviceLost_.load(); }
    // The receiver's state in the words every view of it shows: "Online", "Paused", "Replay" or "Not
    // open"; while its device is lost, what went away ("Device lost: /dev/ttyUSB0 went away
    // (hang-up)", after "Paused; " when paused) until the device is open again. GUI thread.
    std::string GetStateText();
    // Where the device connects: its port's path (or name), else the device object's name.
    std::string GetPortText();
    // The device's reason for its last failed open, or a text saying it gave none.
    std::string GetOpenError();

    // Protocol callbacks; context is the receiver.
    static void OnMessage(void* context, CMsgBase* message);
    // The same for a message whose reference the protocol hands over with it.
    static void OnOwnedMessage(void* context, CMsgBase* message);
    static bool OnProtocolSend(void* context, const std::uint8_t* data, unsigned length);

    // keep: each message gets a serial number and the index, and joins the history (once, in order,
    // under one hold of the history lock). Within that hold the running recordings take the batch.
    // Then a trim.
    void KeepAndRecord(std::span<CMsgBase* const> messages, bool keep);
    // all: every message leaves the history (messages held elsewhere keep only their other holders'
    // references); otherwise, above MaxMsgAmount + 50, the oldest that nobody else holds, 50 at a
    // time, until at most MaxMsgAmount + 50 are left.
    void TrimHistory(bool all);
    int GetHistoryCount() const { return historyCount_.load(); }
    // The nearest older (older = true) or newer message of the history with the same type name as
    // from, with one reference for the caller; null at the end of the chain. from must be held by the
    // caller and carry this receiver's index. The walk runs under the history lock, so a trim on the
    // delivering thread cannot release what it passes.
    CMsgBase* GetHistoryNeighbour(CMsgBase* from, bool older);

    // Helpers of the "Receiver" element.
    void WriteWindowXml(CXmlNode* node);
    void ReadWindowXml(CXmlNode* node);
    void WritePropertiesXml(CXmlNode* node);
    void ReadPropertiesXml(CXmlNode* first);
    void WriteProtocolsXml(CXmlNode* node);
    void ReadProtocolsXml(CXmlNode* first);

    bool CreateNavConsole();
    bool CreateMessageConsole();
    void RemoveNavConsole();
    void RemoveMessageConsole();

    // ---- Registry (program-wide) ----
    // Lowest free index 1..8, or 0 and "Maximum receiver amount reached.". Reserves nothing.
    static std::uint16_t GetFreeIndex();
    static std::uint16_t GetCount();
    // Takes every receiver out of the registry and destroys it (the core's shut-down).
    static void ReleaseAll();
    // GUI thread: the receiver may be destroyed once the caller lets the GUI thread go on.
    static CVXReceiver* FindByIndex(int index);
    // Any thread: the receiver with that index, held; empty when there is none or it is going away.
    static ReceiverRef HoldByIndex(int index);
    // A hold on a receiver the caller knows to be alive at this moment (found under a lock that its
    // destruction takes); empty for null or a receiver going away.
    static ReceiverRef Hold(VXReceiver* receiver);
    static CVXReceiver* FindByName(const std::string& name);
    static CVXReceiver* AddListenerToFirst(VXReceiverListener* listener);
    // The kept message with that serial number in any receiver, with one reference for the caller.
    static CMsgBase* FindHistoryMessageAll(std::uint32_t serial);
    static void RefreshAll();
    // The i-th receiver in registry order, or null (the lock is held only for the look-up).
    static CVXReceiver* GetAt(int i);
    // Calls the function for every receiver in registry order, holding the registry lock for the
    // whole walk (the function must not destroy receivers).
    static void ForEach(const std::function<void(CVXReceiver*)>& function);
    // Appends {index, name} of every receiver in registry order (the array is not emptied first).
    static void GetNamesAndIndices(std::vector<ReceiverEntry>* entries);
    // Every receiver of the state file's Receiver_List: one new receiver per element from first on.
    // One that fails is named on the event console and destroyed, and the others load all the same;
    // false when any failed. True for null.
    static bool LoadAll(CXmlNode* first);
    // Every receiver with a device into node and new siblings after it. False for null.
    static bool SaveAll(CXmlNode* node);
    // The almanac and ephemeris store of the receiver with that index; false (and nothing changed)
    // when there is none or it holds nothing for the PRN.
    static bool GetAlmanacPrns(int index, std::vector<std::uint16_t>* prns);
    static bool GetEphemerisPrns(int index, std::vector<std::uint16_t>* prns);
    static bool GetAlmanac(int index, std::uint16_t prn, CFieldRecord* record);
    static bool GetEphemeris(int index, std::uint16_t prn, CFieldRecord* record);
    static void SetAppMode(int mode);
    static int GetAppMode();
    // Pause between failed open attempts (200 ms; tests shorten it).
    static void SetOpenRetryDelay(std::chrono::milliseconds delay);
    // How the pause between open attempts waits: up to the delay given, true when the program is
    // asked to end (then, or already before), which ends the attempts at once. Empty: a plain pause.
    // The program sets it while its exit signals are watched and empties it before they no longer are.
    using OpenRetryWait = std::function<bool(std::chrono::milliseconds)>;
    static void SetOpenRetryWait(OpenRetryWait wait);

    // Stops and deletes every recording, here and now (StopAllLogs hands them to the background
    // finisher); false when a write to any of their files failed or a file was lost (also for a
    // recording that failed and left the list before), so a file may not hold everything the
    // recording was given. files (optional) gets the full paths written, in start order. Not for the
    // GUI thread: it waits for the drains.
    bool StopAllLogsChecked(std::vector<std::string>* files = nullptr);
    // Full paths of the files the running recordings write, in start order.
    std::vector<std::string> GetRecordingFiles();
    // The running recordings: log type and protocol type of each, in start order.
    std::vector<std::pair<LogType, int>> GetRecordings();
    // The device's baud-rate field (the connection dialogs read it directly); 0 without a device.
    std::uint32_t ReadBaudRateField();

private:
    friend class ReceiverRef;
    // Holds the protocol lock for calls into the protocols; the messages they frame meanwhile are
    // handed on by the outermost scope after it has released the lock.
    class ProtocolScope
    {
    public:
        explicit ProtocolScope(CVXReceiver& receiver);
        ~ProtocolScope();
        ProtocolScope(const ProtocolScope&) = delete;
        ProtocolScope& operator=(const ProtocolScope&) = delete;

    private:
        CVXReceiver& receiver_;
        CVXReceiver* outerScope_;
    };
    struct ActiveCall
    {
        const void* target;
        std::thread::id thread;
    };

    // Counts a hold unless the receiver is going away.
    bool TryHold();
    void DropHold();
    static CVXReceiver* FindLocked(int index);
    // Hands messages on in order: the history and the recordings take the whole batch under one hold
    // of their locks, the store takes each message, then each command sink, console and listener in
    // turn takes the batch, message by message, within one call period.
    void Deliver(std::span<CMsgBase* const> messages);
    void Deliver(CMsgBase* message) { Deliver(std::span<CMsgBase* const>(&message, 1)); }
    // The first protocol of that type, or null; the protocol lock is held.
    CProtocol* FirstOfType(int protocolType) const;
    // Gives a message made by a protocol the receiver's index and shows it to message windows.
    bool AdoptMadeMessage(CMsgBase* message);
    // Writes the message through its protocol (or unchanged for "CUSTOM"); false when not written.
    bool WriteMessage(CMsgBase* message);
    // Hand-off calls (handoffLock_ held for Begin and Wait): a target is marked as called by this
    // thread; Wait returns once no other thread is inside a call to it.
    void BeginCall(const void* target);
    void EndCall(const void* target);
    void WaitForCalls(std::unique_lock<std::mutex>& lock, const void* target);
    // The sink or console in the slot, marked as called by this thread, or null. changes (optional)
    // gets the count of hand-off changes seen, for StillHandingTo.
    template <class T> T* BeginSlotCall(T* const& slot, std::uint64_t* changes = nullptr)
    {
        std::lock_guard<std::mutex> lock(handoffLock_);
        T* target = slot;
        if (target != nullptr)
        {
            BeginCall(target);
        }
        if (changes != nullptr)
        {
            *changes = handOffChanges_.load(std::memory_order_relaxed);
        }
        return target;
    }
    // Between two messages of a batch handed to one target: true while the target is still there.
    // Only after a change of the hand-offs since changes (then brought up to date) does it look,
    // asking stillThere under the hand-off lock.
    template <class StillThere> bool StillHandingTo(std::uint64_t& changes, const StillThere& stillThere)
    {
        if (handOffChanges_.load(std::memory_order_acquire) == changes)
        {
            return true;
        }
        std::lock_guard<std::mutex> lock(handoffLock_);
        changes = handOffChanges_.load(std::memory_order_relaxed);
        return stillThere();
    }
    // Updates hasHandOffs_ after a command sink, console or listener came or went; handoffLock_ held.
    void NoteHandOffs();
    // Puts value into the slot; returns the old content once no other thread is inside a call to it.
    template <class T> T* ReplaceSlot(T*& slot, T* value)
    {
        std::unique_lock<std::mutex> lock(handoffLock_);
        T* old = std::exchange(slot, value);
        NoteHandOffs();
        if (old != nullptr && old != value)
        {
            WaitForCalls(lock, old);
        }
        return old;
    }
    // Calls the function for every listener subscribed at the start and still subscribed when its
    // turn comes, without any receiver lock held.
    void ForEachListener(const std::function<void(VXReceiverListener*)>& call);
    // Offers to save the history as a log (with the markers beside it) before a replay; markers
    // changed in the replay then keep that file up to date. Says on the event console where the
    // markers go, or that they are not kept.
    void SaveHistoryBeforeReplay();
    // The marker list stops writing to the file of a stored history.
    void StopKeepingMarkers();
    // A receiver that plays a log file and has no markers of its own yet takes the markers stored
    // beside that file, placed from its oldest kept message on.
    void LoadPlayedLogMarkers();
    bool SwitchToReplay();
    // Closes and deletes the replayer (if any) without treating its closing window as the user's.
    void DropReplayer();
    void Unlink(CMsgBase* message);
    // Asks for the oldest messages of the history ahead of a trim's walk over them (historyLock_ held).
    void PrefetchOldest(std::int32_t count) const;
    void StartAutoLog();
    // Hands the recordings whose file failed to the finisher: a failed recording leaves the list (and
    // the running count) with the one console line it printed. recordingsLock_ held.
    void DropFailedRecordingsLocked();
    // Every recording's delivering threads stop waiting for room (before the device's thread is joined).
    void ReleaseBackPressure();
    void Print(const std::string& line) const;
    // Every protocol drops its partial frame, whatever the state.
    void DropPartialFrames();
    // After the device opened: a failure reported before is over.
    void NoteDeviceOpened();

    std::atomic<int> index_{0};
    std::atomic<int> state_{kStateOnline};
    std::string name_;
    CVXPluginDll* dll_ = nullptr;
    VXDevice* device_ = nullptr;
    std::vector<CProtocol*> protocols_;
    std::atomic<int> protocolCount_{0};
    std::recursive_mutex protocolLock_;
    // Guarded by the protocol lock: the depth of protocol calls, and the messages framed meanwhile.
    int protocolDepth_ = 0;
    std::vector<CMsgBase*> framed_;
    // Device blocks on their way through the road (a switch to replay waits for them).
    std::atomic<int> inFlight_{0};
    std::atomic<int> holds_{0};
    std::atomic<bool> goingAway_{false};
    // Set by the device's thread when the device failed while open; cleared on the GUI thread when
    // it opens again. The device's words for the failure go with it, under lostLock_.
    std::atomic<bool> deviceLost_{false};
    std::mutex lostLock_;
    std::string lostReason_;
    IReceiverIndicator* statusPane_ = nullptr;
    IReplayer* replayer_ = nullptr;
    WindowHandle replayFrame_ = nullptr;
    ILogMarkerList* markers_ = nullptr;
    std::mutex historyLock_;
    std::mutex recordingsLock_;
    // Guards the listeners, command sinks, consoles and the calls under way to any of them.
    std::mutex handoffLock_;
    std::condition_variable handoffDone_;
    std::vector<ActiveCall> activeCalls_;
    // Whether any command sink, console or listener is set (written under handoffLock_): a delivery
    // without any skips the hand-off stage and its locks.
    std::atomic<bool> hasHandOffs_{false};
    // Counts the changes of command sinks, consoles and listeners (written under handoffLock_).
    std::atomic<std::uint64_t> handOffChanges_{0};
    // Replaced, never changed in place: a delivery walks the list it found at its start.
    std::shared_ptr<const std::vector<VXReceiverListener*>> listeners_ =
        std::make_shared<const std::vector<VXReceiverListener*>>();
    WindowHandle deviceWindow_ = nullptr;
    // Set on the GUI thread after the device opened, read by the device thread for every block.
    std::atomic<IMsgLogWriter*> autoLog_{nullptr};
    IAlmanacEphemerisStore* store_ = nullptr;
    std::vector<IMsgLogWriter*> recordings_;
    // A failed recording left the list since the last StopAllLogsChecked (recordingsLock_ held).
    bool recordingFailed_ = false;
    std::string logStartError_;
    // Command sinks and consoles are called on the delivering thread; changing them waits until no
    // other thread is inside a call to them.
    IConsoleWindow* navConsole_ = nullptr;
    IConsoleWindow* msgConsole_ = nullptr;
    VXMessageSink* tbpSink_ = nullptr;
    VXMessageSink* nmeaSink_ = nullptr;
    CMsgBase* oldest_ = nullptr;
    CMsgBase* newest_ = nullptr;
    std::atomic<std::int32_t> historyCount_{0};
    // History count below which a trim that found nothing to release is not tried again.
    std::int32_t trimRetryCount_ = 0;
    // The last messages to join the history, by their count of appends (appended_ modulo the size):
    // where the oldest ones lie in memory without walking the chain to them. Hints only, never read
    // through: a message may have left meanwhile. Guarded by historyLock_.
    static constexpr std::size_t kAppendedRing = 8192;
    std::vector<const CMsgBase*> appendedRing_ = std::vector<const CMsgBase*>(kAppendedRing, nullptr);
    std::uint64_t appended_ = 0;
    std::string scratch_;
    bool destroying_ = false;
    bool closingReplayer_ = false;
};
