// CVXReceiver: registry, creation, opening, closing, protocols, listeners, states, consoles, logs.
#include "core/Receiver.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "core/Core.h"
#include "core/FileNames.h"
#include "core/PluginDll.h"
#include "core/ViewerRecord.h"
#include "messages/MsgBase.h"
#include "platform/AsciiCase.h"
#include "platform/Numbers.h"
#include "pluginapi/PluginObject.h"
#include "protocols/framework/Protocol.h"
#include "resources/ConnectionStrings.h"
#include "resources/Strings.h"

namespace
{

// The registry: receivers in order of construction. Recursive, because a receiver's destructor
// takes it again while a registry walk that holds it may be destroying that receiver.
std::recursive_mutex& RegistryLock()
{
    // A function-local static is built on first use, so receivers and look-ups work whatever the
    // order in which the program's source files initialise their globals.
    static std::recursive_mutex lock;
    return lock;
}

std::vector<CVXReceiver*>& Registry()
{
    static std::vector<CVXReceiver*> receivers;
    return receivers;
}

// Bit i - 1 stands for index i: with receivers 1 and 3 in being the mask is 5. Create sets a bit
// and the destructor clears it.
std::atomic<std::uint32_t> g_indexMask{0};
// One mode for the whole program, not one per receiver: the receiver constructed or created last
// decides it, until SetAppMode overrides it.
std::atomic<int> g_appMode{0};
// Open reads this again before each pause, so a changed delay takes effect between two attempts of
// an Open that is already running.
std::atomic<std::int64_t> g_openRetryDelayMs{200};

std::mutex& OpenRetryWaitLock()
{
    static std::mutex lock;
    return lock;
}

CVXReceiver::OpenRetryWait& OpenRetryWaitFunction()
{
    static CVXReceiver::OpenRetryWait wait;
    return wait;
}

// The pause before the next open attempt; false when the program is to end instead.
bool PauseBeforeRetry(std::chrono::milliseconds delay)
{
    // The function is copied out under the lock and called without it: a long wait then does not
    // hold up SetOpenRetryWait on another thread.
    CVXReceiver::OpenRetryWait wait;
    {
        std::lock_guard<std::mutex> lock(OpenRetryWaitLock());
        wait = OpenRetryWaitFunction();
    }
    if (wait)
    {
        // The installed function answers true when the program is to end, the reverse of what this
        // function returns, hence the negation.
        return !wait(delay);
    }
    std::this_thread::sleep_for(delay);
    return true;
}

// Application mode of a device kind; -1 leaves the mode unchanged.
int AppModeOfKind(const platform::Guid& kind)
{
    if (kind == kSerialDeviceKind || kind == kSerialDeviceKind2)
    {
        return 1;
    }
    if (kind == kTbpOnlyDeviceKind)
    {
        return 3;
    }
    if (kind == kLogPlayerDeviceKind)
    {
        return 2;
    }
    return -1;
}

IUserInterface* Ui()
{
    CVXCore* core = CVXCore::Instance();
    return core != nullptr ? core->GetUi() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- construction and registry

CVXReceiver::CVXReceiver() : CVXReceiver(Unlisted{})
{
    // The delegated constructor has run by now, so the marker list and the store are set up before
    // the receiver can be found through the registry.
    g_appMode.store(0);
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    Registry().push_back(this);
}

// Builds the receiver's own parts without entering it in the registry. Look-ups by index or name
// and ReleaseAll do not see a receiver made this way, so its owner has to end it.
CVXReceiver::CVXReceiver(Unlisted)
{
    if (IRecordingServices* services = GetRecordingServices())
    {
        markers_ = services->CreateMarkerList();
        store_ = services->CreateAlmanacEphemerisStore();
    }
}

void ReceiverRef::Reset()
{
    if (receiver_ != nullptr)
    {
        // The reference is emptied before the hold is dropped. Once DropHold has counted down, a
        // waiting destructor may go on, and the receiver may no longer be touched from here.
        std::exchange(receiver_, nullptr)->DropHold();
    }
}

// Counting first and checking second mirrors the destructor, which sets goingAway_ first and reads
// the count second. Both sides use the default sequentially consistent order; with a weaker one
// each could miss the other's write, and a hold would be given on a receiver being torn down.
bool CVXReceiver::TryHold()
{
    // Counted first, then checked: either the destructor sees the hold and waits, or this sees the
    // receiver going away and lets go.
    holds_.fetch_add(1);
    if (goingAway_.load())
    {
        holds_.fetch_sub(1);
        return false;
    }
    return true;
}

void CVXReceiver::DropHold()
{
    holds_.fetch_sub(1);
}

// The receiver must still exist during this call, because TryHold works on its members.
// HoldByIndex ensures that by calling it under the registry lock, which the destructor needs
// before it can finish. Gives an empty reference for null or for a receiver that is going away.
ReceiverRef CVXReceiver::Hold(VXReceiver* receiver)
{
    auto* own = static_cast<CVXReceiver*>(receiver);
    return own != nullptr && own->TryHold() ? ReceiverRef(own) : ReceiverRef();
}

CVXReceiver::~CVXReceiver()
{
    destroying_ = true;
    // Other threads reach the receiver only through holds: none is taken from here on, and the ones
    // in use end before anything is torn down.
    goingAway_.store(true);
    // A thread must not delete a receiver while it keeps a ReceiverRef to it itself: the count
    // would not reach zero and this loop would not end.
    while (holds_.load() > 0)
    {
        std::this_thread::yield();
    }
    // Runs without the registry lock, because closing joins the device's thread and that thread
    // may be waiting for the lock, for example in GetNameCopy.
    Close();
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryLock());
        auto& registry = Registry();
        // Finds nothing to erase for an unlisted receiver or for one that ReleaseAll has taken out
        // already; the erase is then an empty range.
        registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    }
    const int index = index_.load();
    // A receiver without an index has no bit to give back, and the range check also keeps the
    // shift count from going negative. Index 3 clears bit 2, after which Create can hand out 3
    // again.
    if (index >= 1 && index <= kMaxReceivers)
    {
        g_indexMask.fetch_and(~(1U << static_cast<unsigned>(index - 1)));
    }
    scratch_ = name_;
    // A receiver that was never named, such as one whose creation failed early, goes without a
    // line.
    if (!scratch_.empty())
    {
        Print(platform::FormatC("Receiver \"%s\" released successfully.", {scratch_}));
    }
    delete markers_;
    markers_ = nullptr;
    delete store_;
    store_ = nullptr;
    TrimHistory(true);
}

void CVXReceiver::Print(const std::string& line) const
{
    if (CVXCore* core = CVXCore::Instance())
    {
        core->PrintString(line);
    }
}

// Looks up the lowest free index without reserving it: a mask of 5 (indices 1 and 3 taken) gives
// 2. Two calls in a row give the same answer until a Create sets the bit. 0 means that none is
// free.
std::uint16_t CVXReceiver::GetFreeIndex()
{
    const std::uint32_t mask = g_indexMask.load();
    for (unsigned i = 1; i <= kMaxReceivers; ++i)
    {
        if ((mask & (1U << (i - 1))) == 0)
        {
            return static_cast<std::uint16_t>(i);
        }
    }
    if (CVXCore* core = CVXCore::Instance())
    {
        core->PrintString("Maximum receiver amount reached.");
    }
    return 0;
}

std::uint16_t CVXReceiver::GetCount()
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    return static_cast<std::uint16_t>(Registry().size());
}

void CVXReceiver::ReleaseAll()
{
    // Each receiver leaves the registry under the lock but is destroyed outside it: its device thread
    // may be waiting for the registry (a viewer's look-up across receivers) while Close joins it.
    for (;;)
    {
        CVXReceiver* receiver = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(RegistryLock());
            auto& registry = Registry();
            // The registry is looked at afresh in every round, so receivers that come or go while
            // another one is being destroyed are handled too. The loop ends when the list is found
            // empty.
            if (registry.empty())
            {
                return;
            }
            receiver = registry.front();
            registry.erase(registry.begin());
        }
        receiver->Destroy();
    }
}

// The caller holds the registry lock and keeps it for as long as it relies on the pointer being
// listed.
CVXReceiver* CVXReceiver::FindLocked(int index)
{
    for (CVXReceiver* receiver : Registry())
    {
        if (receiver->GetIndex() == index)
        {
            return receiver;
        }
    }
    return nullptr;
}

// The pointer does not keep the receiver alive once the lock is released here. Code that may run
// while another thread destroys receivers uses HoldByIndex.
CVXReceiver* CVXReceiver::FindByIndex(int index)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    return FindLocked(index);
}

ReceiverRef CVXReceiver::HoldByIndex(int index)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    // The hold is taken before the registry lock goes, so the receiver cannot disappear between
    // being found and being held. From then on its destructor waits until the reference is
    // dropped.
    return Hold(FindLocked(index));
}

CVXReceiver* CVXReceiver::FindByName(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    for (CVXReceiver* receiver : Registry())
    {
        if (receiver->name_ == name)
        {
            return receiver;
        }
    }
    return nullptr;
}

// Picking the first receiver and adding the listener happen under one lock, so the receiver cannot
// be destroyed in between. Null means that there is no receiver or that it refused the listener;
// in both cases the listener is not subscribed.
CVXReceiver* CVXReceiver::AddListenerToFirst(VXReceiverListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    if (Registry().empty())
    {
        return nullptr;
    }
    CVXReceiver* first = Registry().front();
    return first->AddListener(listener) ? first : nullptr;
}

CMsgBase* CVXReceiver::FindHistoryMessageAll(std::uint32_t serial)
{
    // The lock is taken anew for each position, which lets other threads at the registry between
    // two receivers. A position with a size check is used since an iterator would not survive a
    // change of the list in between.
    for (std::size_t i = 0;; ++i)
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryLock());
        if (i >= Registry().size())
        {
            return nullptr;
        }
        if (CMsgBase* message = Registry()[i]->GetHistoryMessage(serial, 3))
        {
            return message;
        }
    }
}

void CVXReceiver::RefreshAll()
{
    // Steps by position and locks for each receiver separately, in the same way as
    // FindHistoryMessageAll, so a slow refresh holds up other threads for one receiver at most.
    for (std::size_t i = 0;; ++i)
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryLock());
        if (i >= Registry().size())
        {
            return;
        }
        Registry()[i]->RefreshConsoles();
    }
}

CVXReceiver* CVXReceiver::GetAt(int i)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    const auto& registry = Registry();
    return i >= 0 && static_cast<std::size_t>(i) < registry.size() ? registry[static_cast<std::size_t>(i)]
                                                                   : nullptr;
}

// The function runs with the registry locked. It may use the look-ups, as the lock is recursive,
// but it must not create or destroy a listed receiver: that would change the vector under this
// loop. It should also be short, since other threads wait meanwhile.
void CVXReceiver::ForEach(const std::function<void(CVXReceiver*)>& function)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    for (CVXReceiver* receiver : Registry())
    {
        function(receiver);
    }
}

void CVXReceiver::GetNamesAndIndices(std::vector<ReceiverEntry>* entries)
{
    if (entries == nullptr)
    {
        return;
    }
    ForEach(
        [entries](CVXReceiver* receiver) {
            entries->push_back(ReceiverEntry{receiver->GetIndex(), receiver->name_});
        });
}

// The hold keeps the store alive during the query, because the destructor waits for holds before
// it deletes store_. The three queries that follow work in the same way, and give false for an
// unknown index or a receiver without a store.
bool CVXReceiver::GetAlmanacPrns(int index, std::vector<std::uint16_t>* prns)
{
    const ReceiverRef receiver = HoldByIndex(index);
    return receiver && receiver->store_ != nullptr && receiver->store_->GetAlmanacPrnList(prns);
}

bool CVXReceiver::GetEphemerisPrns(int index, std::vector<std::uint16_t>* prns)
{
    const ReceiverRef receiver = HoldByIndex(index);
    return receiver && receiver->store_ != nullptr && receiver->store_->GetEphemerisPrnList(prns);
}

bool CVXReceiver::GetAlmanac(int index, std::uint16_t prn, CFieldRecord* record)
{
    const ReceiverRef receiver = HoldByIndex(index);
    return receiver && receiver->store_ != nullptr && receiver->store_->GetAlmanac(prn, record);
}

bool CVXReceiver::GetEphemeris(int index, std::uint16_t prn, CFieldRecord* record)
{
    const ReceiverRef receiver = HoldByIndex(index);
    return receiver && receiver->store_ != nullptr && receiver->store_->GetEphemeris(prn, record);
}

void CVXReceiver::SetAppMode(int mode)
{
    g_appMode.store(mode);
}

int CVXReceiver::GetAppMode()
{
    return g_appMode.load();
}

void CVXReceiver::SetOpenRetryDelay(std::chrono::milliseconds delay)
{
    g_openRetryDelayMs.store(delay.count());
}

void CVXReceiver::SetOpenRetryWait(OpenRetryWait wait)
{
    std::lock_guard<std::mutex> lock(OpenRetryWaitLock());
    OpenRetryWaitFunction() = std::move(wait);
}

// ---------------------------------------------------------------- life of one receiver

bool CVXReceiver::IsLogPlayerDevice() const
{
    return dll_ != nullptr && dll_->GetKindGuid() == kLogPlayerDeviceKind;
}

// Sets the application mode, obtains a device from the plug-in, claims an index and adds the
// status pane. When no index can be had, the device and dll_ stay set and go back to the plug-in
// in Close, which the destructor runs; the caller just disposes of the receiver.
bool CVXReceiver::Create(CVXPluginDll* dll, int wantedIndex, bool interactive)
{
    if (dll == nullptr)
    {
        return false;
    }
    const platform::Guid kind = dll->GetKindGuid();
    if (const int mode = AppModeOfKind(kind); mode >= 0)
    {
        g_appMode.store(mode);
    }
    const bool logPlayer = kind == kLogPlayerDeviceKind;
    if (interactive)
    {
        if (logPlayer)
        {
            if (IUserInterface* ui = Ui())
            {
                // Close counts this down again when the device it closes is a log player.
                ui->IncFileConnections();
            }
        }
    }
    else if (logPlayer)
    {
        // A log player is made on a user's request alone. This returns before a device exists, so
        // there is nothing to undo.
        return false;
    }
    // The cast is unchecked: the caller must pass a plug-in whose objects are devices.
    auto* device = static_cast<VXDevice*>(dll->CreateInstance());
    if (device == nullptr)
    {
        return false;
    }
    SetDevice(device);
    // Remembered so that Close returns the device through ReleaseInstance. That keeps the
    // plug-in's instance count right, and the plug-in refuses to unload while instances live.
    dll_ = dll;

    int index = 0;
    const std::uint32_t mask = g_indexMask.load();
    // Zero asks for the lowest free index, any other value for exactly that one, with no fallback.
    // With indices 1, 2 and 4 taken the mask is 11: a wish of 0 gives 3, a wish of 2 leaves index
    // at 0 and fails.
    if (wantedIndex == 0)
    {
        for (int i = 1; i <= kMaxReceivers && index == 0; ++i)
        {
            if ((mask & (1U << static_cast<unsigned>(i - 1))) == 0)
            {
                index = i;
            }
        }
    }
    else if (wantedIndex >= 1 && wantedIndex <= kMaxReceivers &&
             (mask & (1U << static_cast<unsigned>(wantedIndex - 1))) == 0)
    {
        index = wantedIndex;
    }
    if (index == 0)
    {
        if (wantedIndex == 0)
        {
            index_.store(0);
            Print(platform::FormatC("Couldn't get receiver index: at most %d receivers can be open.",
                                    {kMaxReceivers}));
        }
        else if (wantedIndex >= 1 && wantedIndex <= kMaxReceivers)
        {
            Print(platform::FormatC("Couldn't get receiver index: index %d is in use by another receiver.",
                                    {wantedIndex}));
        }
        else
        {
            Print(platform::FormatC("Couldn't get receiver index: index %d is not one of 1 to %d (at most %d "
                                    "receivers can be open).",
                                    {wantedIndex, kMaxReceivers, kMaxReceivers}));
        }
        return false;
    }
    index_.store(index);
    // The bit is set only once the index is certain. A failed Create therefore leaves no index
    // taken, and the destructor clears just what was set here.
    g_indexMask.fetch_or(1U << static_cast<unsigned>(index - 1));
    if (CVXCore* core = CVXCore::Instance())
    {
        statusPane_ = core->AddStatusPane(this);
    }
    return true;
}

// Starts the automatic log, tries the device several times, then rebuilds the consoles and asks
// for the version. scratch_ carries the reason of a failure to the line printed near the end. A
// failed open leaves the receiver in being, with its device still attached.
bool CVXReceiver::Open()
{
    scratch_.clear();
    CVXCore* core = CVXCore::Instance();
    bool opened = false;
    if (device_ != nullptr && core != nullptr)
    {
        // The log is in place before the device starts reading: a receiver streams before its port
        // opens, and the first bytes are what a start-up's diagnosis needs.
        StartAutoLog();
        for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
        {
            WindowHandle window = nullptr;
            opened = device_->Open(&window);
            if (opened)
            {
                deviceWindow_ = window;
                break;
            }
            Print(platform::FormatC("A device cannot be opened. Attempt = %d", {attempt}));
            // The order of the tests matters: a final error or the last attempt ends the loop
            // before the pause is reached, so no time is spent waiting for an attempt that will
            // not come.
            if (device_->IsErrorFinal() || attempt + 1 == kOpenAttempts ||
                !PauseBeforeRetry(std::chrono::milliseconds(g_openRetryDelayMs.load())))
            {
                break;
            }
        }
        if (!opened)
        {
            // Read after the loop, so the text belongs to the last attempt made.
            scratch_ = device_->GetErrorText();
        }
        else
        {
            NoteDeviceOpened();
            IUserInterface* ui = core->GetUi();
            if (deviceWindow_ != nullptr && ui != nullptr)
            {
                ui->SetWindowTitle(deviceWindow_, name_);
            }
            CVXViewerRecord::NotifyReceiverOpened(this);
            // Consoles of an earlier Open go first. The Create calls do nothing while their slot
            // is filled, so without this the old tabs would stay in place.
            RemoveNavConsole();
            RemoveMessageConsole();
            CreateNavConsole();
            CreateMessageConsole();
        }
    }
    else
    {
        scratch_ = "No device instance initialized.";
    }
    if (opened)
    {
        Print(platform::FormatC("Receiver \"%s\" opened successfully.", {name_}));
    }
    else
    {
        Print(platform::FormatC("Receiver \"%s\" open failed: %s.", {name_, scratch_}));
        if (core != nullptr)
        {
            core->ActivateEventConsole();
        }
    }
    // A log player replays a file, so there is no receiver at the other end to answer a version
    // request.
    if (opened && !IsLogPlayerDevice())
    {
        ProtocolScope scope(*this);
        if (!protocols_.empty())
        {
            protocols_.front()->SendVersionRequest();
        }
    }
    return opened;
}

// Takes the receiver apart from the source outwards: the device first, so that no new data
// arrives, then replayer, consoles, logs, pane, listeners, protocols and history. Pointers are
// cleared as they are released, so the destructor can run this again after an explicit Close.
void CVXReceiver::Close()
{
    IUserInterface* ui = Ui();
    // Asked before device_ is cleared further down, since the device itself tells its kind.
    if (device_ != nullptr && device_->GetKindGuid() == kLogPlayerDeviceKind && ui != nullptr)
    {
        ui->DecFileConnections();
    }
    if (device_ != nullptr)
    {
        // Closing joins the device's thread, which may be waiting for room in a recording: it may go
        // on (the few blocks left are still recorded) so the join never waits for a disk.
        ReleaseBackPressure();
        // No delivery runs after this line.
        CloseDevice();
        VXDevice* device = device_;
        // Cleared before the instance is released: anything that comes back to the receiver during
        // the release finds no device instead of one half gone.
        device_ = nullptr;
        if (dll_ != nullptr)
        {
            dll_->ReleaseInstance(device);
        }
        else
        {
            // A device handed in through SetDevice without a plug-in has no instance count to
            // keep, so it is released directly.
            device->Release();
        }
        // Without a device there is no loss left to report, and GetStateText goes back to the
        // plain state texts.
        deviceLost_.store(false);
    }
    DropReplayer();
    RemoveNavConsole();
    RemoveMessageConsole();
    StopAllLogs();
    // The exchange takes the writer out of the shared slot in one step, so this call alone stops
    // and deletes it.
    if (IMsgLogWriter* autoLog = autoLog_.exchange(nullptr))
    {
        // Named after the stop: its file may have been made only meanwhile. One never made was told.
        const bool stopped = autoLog->Stop();
        const bool named = autoLog->GetFileName(&scratch_);
        DeleteStoppedWriter(autoLog, stopped);
        if (named)
        {
            Print(platform::FormatC("Automatic log file %s closed.", {scratch_}));
        }
    }
    if (statusPane_ != nullptr)
    {
        if (CVXCore* core = CVXCore::Instance())
        {
            core->RemoveStatusPane(statusPane_);
        }
        statusPane_ = nullptr;
    }
    RemoveAllListeners();
    RemoveAllProtocols();
    TrimHistory(true);
}

// Ends with deleting the receiver, so the caller must not touch it afterwards. The flag makes a
// second call, coming from a window's close notice, return at once.
void CVXReceiver::Destroy()
{
    if (destroying_)
    {
        return;
    }
    destroying_ = true;
    state_.store(kStateFailed);
    // Windows are asked to close while the receiver still exists; their close notices come back
    // through OnReplayerClosed, which does nothing more while destroying. Deleted exactly once, here.
    IUserInterface* ui = Ui();
    // Both handles are copied first because closing the first window may bring a notice to
    // OnReplayerClosed, which clears the two members. Read from the member, the second window
    // would then be missed and stay open.
    const WindowHandle deviceWindow = deviceWindow_;
    const WindowHandle replayFrame = replayFrame_;
    if (ui != nullptr && deviceWindow != nullptr && ui->IsWindow(deviceWindow))
    {
        ui->CloseWindow(deviceWindow);
    }
    if (ui != nullptr && replayFrame != nullptr && ui->IsWindow(replayFrame))
    {
        ui->CloseWindow(replayFrame);
    }
    delete this;
}

// Sorts out who closed the window: DropReplayer (ignored), a receiver being destroyed (the handles
// are just forgotten), or the user. In the last case the user may go back to the live device;
// otherwise the receiver is destroyed.
void CVXReceiver::OnReplayerClosed()
{
    if (closingReplayer_)
    {
        return;
    }
    if (destroying_)
    {
        deviceWindow_ = nullptr;
        replayFrame_ = nullptr;
        return;
    }
    if (replayFrame_ != nullptr)
    {
        // The frame is gone already. Forgetting it before the question keeps later steps, such as
        // Destroy, from trying to close it.
        replayFrame_ = nullptr;
        IUserInterface* ui = Ui();
        const std::string question = platform::FormatC(
            "Replayer of receiver \"%s\" was closed. Do you want to switch to online mode?", {name_});
        // Without a user interface the question counts as declined, and the receiver is destroyed
        // below.
        if (ui != nullptr && ui->AskYesNo(question))
        {
            SetState(kStateOnline);
            ui->RefreshReceiverDialogs();
            return;
        }
    }
    deviceWindow_ = nullptr;
    replayFrame_ = nullptr;
    // The object no longer exists after this call. What follows may use free functions and locals,
    // but no member.
    Destroy();
    // The receiver dialogs stop offering the receiver that is gone.
    if (IUserInterface* ui = Ui())
    {
        ui->RefreshReceiverDialogs();
    }
}

void CVXReceiver::SetDevice(VXDevice* device)
{
    device_ = device;
    // The device learns its host here, well before Open, so it has somewhere to deliver from its
    // first byte on.
    if (device != nullptr)
    {
        device->SetHost(this);
    }
}

// The atomic count mirrors the size of protocols_, so it can be read without taking protocolLock_.
int CVXReceiver::GetProtocolCount()
{
    return protocolCount_.load();
}

CProtocol* CVXReceiver::GetProtocol(int i)
{
    // Out of range gives null, so GetProtocol(0) is the usual test for whether the receiver has a
    // protocol at all.
    if (i < 0 || i >= protocolCount_.load())
    {
        return nullptr;
    }
    return protocols_[static_cast<std::size_t>(i)];
}

// The receiver takes the protocol over and destroys it in RemoveAllProtocols. Order counts: the
// first one added decides the console kind and the format of the automatic log.
void CVXReceiver::AddProtocol(CProtocol* protocol)
{
    if (protocol == nullptr)
    {
        return;
    }
    // The protocol gets the device kind only if Create has set dll_ before this call.
    if (dll_ != nullptr)
    {
        protocol->SetDeviceGuid(dll_->GetKindGuid());
    }
    {
        std::lock_guard<std::recursive_mutex> lock(protocolLock_);
        protocols_.push_back(protocol);
        // Raised after the vector has grown, so a reader that sees the new count does not run past
        // the end.
        protocolCount_.store(static_cast<int>(protocols_.size()));
    }
    protocol->SetMsgCallback(&CVXReceiver::OnMessage, this);
    protocol->SetOwningMsgCallback(&CVXReceiver::OnOwnedMessage);
    protocol->SetRawSendCallback(&CVXReceiver::OnProtocolSend, this);
}

void CVXReceiver::RemoveAllProtocols()
{
    std::lock_guard<std::recursive_mutex> lock(protocolLock_);
    for (CProtocol* protocol : protocols_)
    {
        // The callback is cut before the protocol is destroyed, so a message completed on the way
        // out does not reach a receiver that is closing.
        protocol->SetMsgCallback(nullptr, nullptr);
        protocol->Destroy();
    }
    protocols_.clear();
    protocolCount_.store(0);
}

// The list is not changed in place: a copy gets the new entry and replaces the old one, so whoever
// still holds the old shared pointer goes on walking an unchanged list. Duplicates are not
// filtered, and a listener added twice needs two removals. Refused once the receiver is going
// away.
bool CVXReceiver::AddListener(VXReceiverListener* listener)
{
    if (listener == nullptr || goingAway_.load())
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(handoffLock_);
    auto listeners = std::make_shared<std::vector<VXReceiverListener*>>(*listeners_);
    listeners->push_back(listener);
    listeners_ = std::move(listeners);
    NoteHandOffs();
    return true;
}

void CVXReceiver::RemoveListener(VXReceiverListener* listener)
{
    std::unique_lock<std::mutex> lock(handoffLock_);
    const auto found = std::find(listeners_->begin(), listeners_->end(), listener);
    if (found == listeners_->end())
    {
        return;
    }
    auto listeners = std::make_shared<std::vector<VXReceiverListener*>>(*listeners_);
    // The iterator found belongs to the old list and is not valid for the copy, so its distance
    // from the start is applied there: the third entry has offset 2 in both.
    listeners->erase(listeners->begin() + (found - listeners_->begin()));
    listeners_ = std::move(listeners);
    NoteHandOffs();
    // Comes after the new list is in place. With the old list still published, a fresh delivery
    // could pick up the listener again while this waits for the running ones.
    WaitForCalls(lock, listener);
}

void CVXReceiver::RemoveAllListeners()
{
    // One listener a round, with the lock released in between: RemoveListener takes the same
    // non-recursive mutex, and holding it would deadlock. Each round removes one entry, so the
    // loop ends.
    for (;;)
    {
        VXReceiverListener* listener = nullptr;
        {
            std::lock_guard<std::mutex> lock(handoffLock_);
            if (listeners_->empty())
            {
                return;
            }
            listener = listeners_->front();
        }
        RemoveListener(listener);
        // Called without the lock and after the removal, so a listener that reacts by calling
        // RemoveListener finds no entry and returns without harm.
        listener->Unsubscribe(this);
    }
}

// For threads other than the one that renames: the string is copied while SetName cannot replace
// it.
std::string CVXReceiver::GetNameCopy()
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    return name_;
}

void CVXReceiver::SetName(std::string name)
{
    {
        // Look-ups by name and the name lists of other threads read it under the registry lock.
        std::lock_guard<std::recursive_mutex> lock(RegistryLock());
        name_ = std::move(name);
    }
    if (store_ != nullptr)
    {
        store_->SetReceiverName(name_);
    }
    if (statusPane_ != nullptr)
    {
        statusPane_->SetName(name_);
    }
    IUserInterface* ui = Ui();
    if (deviceWindow_ != nullptr && ui != nullptr)
    {
        ui->SetWindowTitle(deviceWindow_, name_);
    }
    CVXCore* core = CVXCore::Instance();
    // The message tab is titled with its own log name, which need not be the receiver's name; the
    // navigation tab below takes the receiver's name.
    if (msgConsole_ != nullptr && core != nullptr && msgConsole_->HasLogName())
    {
        core->SetConsoleTabTitle(msgConsole_, msgConsole_->GetLogName());
    }
    if (navConsole_ != nullptr && core != nullptr)
    {
        core->SetConsoleTabTitle(navConsole_, name_);
    }
    // Listeners hear of the new name last, when the store, the pane and the window titles show it
    // already.
    ForEachListener([this](VXReceiverListener* listener) { listener->OnReceiverRenamed(this); });
}

// ---------------------------------------------------------------- device forwarding

WindowHandle CVXReceiver::CreateSettingsWindow(int flag, WindowHandle parent)
{
    // The forwarding calls treat a missing device as a plain refusal: null, 0 or false, without a
    // report.
    return device_ != nullptr ? device_->CreateSettingsWindow(flag, parent) : nullptr;
}

int CVXReceiver::ApplySettingsWindow()
{
    return device_ != nullptr && device_->ApplySettingsWindow() ? 1 : 0;
}

bool CVXReceiver::IsSettingsModified()
{
    return device_ != nullptr && device_->IsSettingsModified();
}

int CVXReceiver::DestroySettingsWindow(int argument)
{
    return device_ != nullptr && device_->DestroySettingsWindow(argument) ? 1 : 0;
}

void CVXReceiver::OnDeviceFailed(const std::string& reason)
{
    // A frame cut off by the failure must not take in the first bytes after the reopen.
    DropPartialFrames();
    {
        std::lock_guard<std::mutex> lock(lostLock_);
        // Only the first failure since the last successful open is told. Checking and setting
        // happen under one lock together with the reason, so a reader that sees the flag also sees
        // the matching text.
        if (deviceLost_.load())
        {
            return;
        }
        lostReason_ = reason;
        deviceLost_.store(true);
    }
    // lostLock_ is free again from here on: the pane, the registry lock inside GetNameCopy and the
    // event console are not entered while holding it.
    if (statusPane_ != nullptr)
    {
        statusPane_->HoldError(true);
    }
    Print(platform::FormatC("Receiver \"%s\" lost its device: %s. Its recordings stay open; pause and resume it, "
                            "or apply Edit connection, once the device is back.",
                            {GetNameCopy(), reason}));
}

void CVXReceiver::NoteDeviceOpened()
{
    bool wasLost = false;
    {
        std::lock_guard<std::mutex> lock(lostLock_);
        // The old value tells whether there was a loss to clear. On an ordinary first open the
        // pane's error hold is left alone.
        wasLost = deviceLost_.exchange(false);
        lostReason_.clear();
    }
    if (wasLost && statusPane_ != nullptr)
    {
        statusPane_->HoldError(false);
    }
}

std::string CVXReceiver::GetStateText()
{
    const int state = state_.load();
    {
        // A lost device takes precedence over the state: a paused receiver without its device gets
        // the combined text rather than plain "paused". The reason is formatted under the lock
        // because the device side may be replacing it.
        std::lock_guard<std::mutex> lock(lostLock_);
        if (deviceLost_.load())
        {
            return platform::FormatC(
                state == kStatePaused ? res::kStatusPausedDeviceLost : res::kStatusDeviceLost, {lostReason_});
        }
    }
    switch (state)
    {
    case kStateOnline:
        return std::string(res::kStatusOnline);
    case kStatePaused:
        return std::string(res::kStatusPaused);
    case kStateReplay:
        return std::string(res::kStatusReplay);
    default:
        return std::string(res::kStatusNotOpen);
    }
}

// The most exact name wins: the device path, then the port name, then the object name of the
// device. A port with an empty path and the name "COM3" gives "COM3".
std::string CVXReceiver::GetPortText()
{
    if (device_ == nullptr)
    {
        return {};
    }
    if (const PortInfo* port = device_->GetPortInfo())
    {
        if (!port->devicePath.empty())
        {
            return port->devicePath;
        }
        if (!port->portName.empty())
        {
            return port->portName;
        }
    }
    return device_->GetObjectName();
}

std::string CVXReceiver::GetOpenError()
{
    const std::string reason = device_ != nullptr ? device_->GetErrorText() : std::string();
    // A device that gives no reason still yields a sentence for the user, so callers can print the
    // result as it is.
    return reason.empty() ? std::string(res::kOpenFailedUnknown) : reason;
}

int CVXReceiver::CloseDevice()
{
    if (device_ != nullptr)
    {
        device_->Close();
    }
    return 0;
}

bool CVXReceiver::IsDeviceOpen()
{
    return device_ != nullptr && device_->IsOpen();
}

bool CVXReceiver::WriteDevice(const std::uint8_t* data, unsigned length)
{
    return device_ != nullptr && device_->Write(data, length);
}

// ---------------------------------------------------------------- states

bool CVXReceiver::SetState(int state)
{
    // Asking for the present state does nothing. A receiver that is online but has lost its device
    // is therefore not reopened by asking for online again; it has to be paused first, then set
    // online.
    if (state == state_.load())
    {
        return true;
    }
    switch (state)
    {
    case kStateOnline:
    {
        // The replay ends before the device is tried, so a failed reopen leaves neither a replayer
        // nor a live device, and the state says failed.
        DropReplayer();
        if (device_ == nullptr)
        {
            return false;
        }
        WindowHandle window = nullptr;
        // A single attempt, unlike Open, which retries.
        if (!device_->Open(&window))
        {
            state_.store(kStateFailed);
            Print(platform::FormatC(res::kReopenDeviceFailed, {GetPortText(), name_, GetOpenError()}));
            if (CVXCore* core = CVXCore::Instance())
            {
                core->ActivateEventConsole();
            }
            return false;
        }
        deviceWindow_ = window;
        NoteDeviceOpened();
        IUserInterface* ui = Ui();
        if (deviceWindow_ != nullptr && ui != nullptr)
        {
            ui->SetWindowTitle(deviceWindow_, name_);
        }
        state_.store(kStateOnline);
        return true;
    }
    case kStatePaused:
        // Replay can be left towards online only. Pausing would drop the replay state while the
        // replayer is still there.
        if (state_.load() == kStateReplay)
        {
            return false;
        }
        // Only the state changes: the device is not closed here, and the recordings stay open.
        state_.store(kStatePaused);
        return true;
    case kStateReplay:
        return SwitchToReplay();
    default:
        return false;
    }
}

void CVXReceiver::DropReplayer()
{
    if (replayer_ == nullptr)
    {
        return;
    }
    // The replay is over: the stored history's marker file has every change already.
    StopKeepingMarkers();
    // Closing the replayer closes its window, which reports back through OnReplayerClosed: that
    // report is ours and must not ask the user or destroy the receiver in the middle of this.
    IReplayer* replayer = replayer_;
    // Members are cleared and the flag raised before Close, because its window notice re-enters
    // this object. The flag stays up over the delete as well, so a notice sent that late is
    // ignored too.
    replayer_ = nullptr;
    replayFrame_ = nullptr;
    closingReplayer_ = true;
    replayer->Close();
    delete replayer;
    closingReplayer_ = false;
}

// Changes over in steps that can be undone: the device is closed only after the replayer's window
// has opened. Up to then a failure puts the former state back and the receiver goes on with its
// device. Fails at once when no history is kept.
bool CVXReceiver::SwitchToReplay()
{
    if (historyCount_.load() == 0)
    {
        return false;
    }
    // Read first, so markers of the played log are in the list by the time SaveHistoryBeforeReplay
    // names a file to keep them in.
    LoadPlayedLogMarkers();
    SaveHistoryBeforeReplay();
    DropReplayer();
    IRecordingServices* services = GetRecordingServices();
    IReplayer* replayer = services != nullptr ? services->CreateReplayer() : nullptr;
    if (replayer == nullptr)
    {
        // Takes back the marker file that SaveHistoryBeforeReplay may have set, as no replay
        // follows that could change it.
        StopKeepingMarkers();
        return false;
    }
    // The replayer walks the kept chain: stop the device's road from appending to (and trimming) it
    // first. Bytes are dropped from here on; a block still on its way is waited for.
    const int previous = state_.exchange(kStatePaused);
    while (inFlight_.load() > 0)
    {
        std::this_thread::yield();
    }
    CMsgBase* oldest = nullptr;
    CMsgBase* newest = nullptr;
    {
        // Both ends are read under one lock so that they belong to the same chain.
        std::lock_guard<std::mutex> lock(historyLock_);
        oldest = oldest_;
        newest = newest_;
    }
    replayer->SetHistorySource(oldest, newest);
    replayer->SetMarkerList(markers_);
    replayer->SetTimelineMode(true);
    replayer->SetSink(this);
    const WindowHandle window = replayer->Open();
    if (window == nullptr)
    {
        delete replayer;
        StopKeepingMarkers();
        state_.store(previous);
        return false;
    }
    // Kept only once its window is open; from here DropReplayer is what closes and deletes it.
    replayer_ = replayer;
    CVXCore* core = CVXCore::Instance();
    replayFrame_ = core != nullptr ? core->CreateViewerFrame(window) : nullptr;
    IUserInterface* ui = Ui();
    if (replayFrame_ != nullptr && ui != nullptr)
    {
        ui->SetWindowTitle(replayFrame_, ReplayWindowTitle(name_));
    }
    CloseDevice();
    state_.store(kStateReplay);
    return true;
}

std::string CVXReceiver::ReplayWindowTitle(const std::string& name)
{
    return "Automatic log player for " + name;
}

// Offers to store the kept history before it is replayed. Cancelling or failing to write prints a
// line and does not stop the replay.
void CVXReceiver::SaveHistoryBeforeReplay()
{
    IUserInterface* ui = Ui();
    IRecordingServices* services = GetRecordingServices();
    if (ui == nullptr)
    {
        return;
    }
    const std::optional<std::string> folder =
        ui->AskFolder("You can store automatic log into disk", "Press cancel to skip");
    if (!folder)
    {
        Print(platform::FormatC(res::kReplayHistoryNotStored, {name_}));
        return;
    }
    CProtocol* first = GetProtocol(0);
    // The first protocol picks the format: NMEA text or raw TBP. With another protocol or none the
    // type stays undefined, no writer is made, and the failure line is printed.
    LogType type = LT_UNDEFINED;
    if (first != nullptr && first->GetType() == PROTOCOL_NMEA)
    {
        type = LT_ASCII;
    }
    else if (first != nullptr && first->GetType() == PROTOCOL_TBP)
    {
        type = LT_TBP_RAW;
    }
    IMsgLogWriter* writer =
        services != nullptr && type != LT_UNDEFINED ? services->CreateLogWriter(type, first->GetType(), nullptr) : nullptr;
    std::string logName;
    bool stored = false;
    if (writer != nullptr)
    {
        writer->SetAllProtocols(true);
        if (writer->Open(*folder, std::string(), nullptr))
        {
            {
                // The lock is held for the whole write so that the chain cannot be extended or
                // trimmed under the writer. Deliveries that need the history wait meanwhile.
                std::lock_guard<std::mutex> lock(historyLock_);
                writer->WriteHistoryNow(oldest_);
            }
            // A log without a known name counts as not stored, because the marker file's name is
            // derived from it.
            stored = writer->GetFileName(&logName) && !logName.empty();
        }
    }
    if (!stored)
    {
        Print(platform::FormatC(res::kReplayHistoryStoreFailed, {name_, *folder}));
    }
    else
    {
        // The markers go beside the log, under the log's own name: "Log_....lmf" beside "Log_....log"
        // in the chosen folder, where a replay of that log finds them. Every change in this replay
        // rewrites the file.
        std::filesystem::path logPath(logName);
        // Of a relative name only the last part is kept and placed in the chosen folder:
        // "sub/Log_1.log" with "/data" becomes "/data/Log_1.log", and its markers go to
        // "/data/Log_1.lmf".
        if (logPath.is_relative())
        {
            logPath = std::filesystem::path(*folder) / logPath.filename();
        }
        std::filesystem::path markerPath = logPath;
        markerPath.replace_extension(".lmf");
        if (markers_ != nullptr)
        {
            markers_->KeepSavedAt(markerPath.string());
        }
        Print(platform::FormatC(res::kReplayHistoryStored,
                                {name_, logPath.string(), markerPath.filename().string()}));
    }
    delete writer;
}

void CVXReceiver::LoadPlayedLogMarkers()
{
    // Markers already in the list are left as they are: a second replay does not read the file
    // again over what the user has changed since.
    if (markers_ == nullptr || markers_->GetCount() != 0 || device_ == nullptr || !IsLogPlayerDevice())
    {
        return;
    }
    std::string played;
    std::string property;
    std::vector<std::string> values;
    for (int i = 0; i < device_->GetPropertyCount(); ++i)
    {
        // The first property called "FileName", in any letter case, that has a value names the
        // played log.
        if (device_->GetProperty(i, &property, &values) && platform::EqualsNoCase(property, "FileName") &&
            !values.empty())
        {
            played = values.front();
            break;
        }
    }
    if (played.empty())
    {
        return;
    }
    // The marker file of a log is its name with ".lmf" in place of its extension.
    std::filesystem::path markerPath(played);
    markerPath.replace_extension(".lmf");
    platform::FileTime base;
    {
        // The oldest message's time becomes the base for the markers. It is copied under the lock,
        // and the file is read afterwards without it, so deliveries do not wait for the disk.
        std::lock_guard<std::mutex> lock(historyLock_);
        if (oldest_ == nullptr)
        {
            return;
        }
        base = oldest_->GetTimeStamp();
    }
    if (markers_->LoadRebased(markerPath.string(), base))
    {
        Print(platform::FormatC(res::kReplayMarkersRead, {name_, markerPath.string()}));
    }
}

void CVXReceiver::StopKeepingMarkers()
{
    if (markers_ != nullptr)
    {
        markers_->KeepSavedAt(std::string());
    }
}

std::vector<std::pair<LogType, int>> CVXReceiver::GetRecordings()
{
    std::lock_guard<std::mutex> lock(recordingsLock_);
    // Failed writers leave the list first, so the result names only recordings not known to have
    // failed. Type and protocol together are the key that StopLog expects.
    DropFailedRecordingsLocked();
    std::vector<std::pair<LogType, int>> result;
    for (IMsgLogWriter* writer : recordings_)
    {
        result.emplace_back(writer->GetLogType(), writer->GetProtocol());
    }
    return result;
}

std::uint32_t CVXReceiver::ReadBaudRateField()
{
    return device_ != nullptr ? device_->GetBaudField() : 0;
}

// ---------------------------------------------------------------- consoles, sinks, recordings

bool CVXReceiver::CreateNavConsole()
{
    CVXCore* core = CVXCore::Instance();
    CProtocol* first = GetProtocol(0);
    // Only a receiver whose first protocol is TBP gets this console. An existing one is kept and
    // counts as success.
    if (core != nullptr && navConsole_ == nullptr && first != nullptr && first->GetType() == PROTOCOL_TBP)
    {
        IConsoleWindow* console = core->AddConsoleTab(name_, ConsoleKind::Navigation);
        if (console != nullptr)
        {
            console->SetReceiverIndex(index_.load());
            // The index is set before the console goes into the slot, so a delivering thread does
            // not meet a console that is only half set up.
            std::lock_guard<std::mutex> lock(handoffLock_);
            navConsole_ = console;
            NoteHandOffs();
        }
    }
    return navConsole_ != nullptr;
}

bool CVXReceiver::CreateMessageConsole()
{
    CVXCore* core = CVXCore::Instance();
    CProtocol* first = GetProtocol(0);
    if (core == nullptr || msgConsole_ != nullptr || first == nullptr ||
        (first->GetType() != PROTOCOL_NMEA && first->GetType() != PROTOCOL_TBP))
    {
        return msgConsole_ != nullptr;
    }
    std::string title;
    if (first->GetType() == PROTOCOL_TBP)
    {
        // Only variants 1 and 2 give a title. For other variants it stays empty, and the console
        // below gets neither a log name nor a log.
        if (first->GetVariant() == 1 || first->GetVariant() == 2)
        {
            title = first->GetMsgNameById(0x707);
        }
    }
    else
    {
        title = name_;
    }
    IConsoleWindow* console = core->AddConsoleTab(title, ConsoleKind::Message);
    if (console != nullptr)
    {
        console->SetReceiverIndex(index_.load());
        if (!title.empty())
        {
            console->SetLogName(title);
            console->StartLog();
        }
        std::lock_guard<std::mutex> lock(handoffLock_);
        msgConsole_ = console;
        NoteHandOffs();
    }
    return msgConsole_ != nullptr;
}

void CVXReceiver::RemoveNavConsole()
{
    // The slot is emptied before the tab is removed, so later deliveries no longer find the
    // console that the core is about to take away.
    IConsoleWindow* console = ReplaceSlot(navConsole_, static_cast<IConsoleWindow*>(nullptr));
    if (console != nullptr)
    {
        if (CVXCore* core = CVXCore::Instance())
        {
            core->RemoveConsoleTab(console);
        }
    }
}

void CVXReceiver::RemoveMessageConsole()
{
    IConsoleWindow* console = ReplaceSlot(msgConsole_, static_cast<IConsoleWindow*>(nullptr));
    if (console != nullptr)
    {
        if (CVXCore* core = CVXCore::Instance())
        {
            core->RemoveConsoleTab(console);
        }
    }
}

void CVXReceiver::RefreshConsoles()
{
    // The list holds the addresses of the slots, not their contents, so each slot is read when its
    // turn comes. A console obtained from BeginSlotCall must be given back with EndCall.
    for (IConsoleWindow* const* slot : {&navConsole_, &msgConsole_})
    {
        if (IConsoleWindow* console = BeginSlotCall(*slot))
        {
            console->Refresh();
            EndCall(console);
        }
    }
}

void CVXReceiver::SetTbpCommandSink(VXMessageSink* sink)
{
    ReplaceSlot(tbpSink_, sink);
}

void CVXReceiver::SetNmeaCommandSink(VXMessageSink* sink)
{
    ReplaceSlot(nmeaSink_, sink);
}

// False means that an export was tried and failed. An unknown kind and missing data both give
// true, the latter after telling the user.
bool CVXReceiver::WriteNavDataFile(int kind)
{
    if (kind != 0 && kind != 1)
    {
        return true;
    }
    const bool present = store_ != nullptr && (kind == 0 ? store_->HasAlmanac() : store_->HasEphemeris());
    if (present)
    {
        return kind == 0 ? store_->ExportAlmanac() : store_->ExportEphemeris();
    }
    if (IUserInterface* ui = Ui())
    {
        ui->ShowMessage("No data available.");
    }
    return true;
}

void CVXReceiver::StartAutoLog()
{
    IRecordingServices* services = GetRecordingServices();
    CProtocol* first = GetProtocol(0);
    CVXCore* core = CVXCore::Instance();
    // A log that is already running is kept, so opening the receiver again without a Close does
    // not start a second one. Outside debug mode there is no automatic log.
    if (services == nullptr || core == nullptr || first == nullptr || autoLog_ != nullptr ||
        device_ == nullptr || !GetLoggingSettings()->GetDebugMode())
    {
        return;
    }
    LogType type = LT_UNDEFINED;
    if (first->GetType() == PROTOCOL_NMEA)
    {
        type = LT_ASCII;
    }
    else if (first->GetType() == PROTOCOL_TBP)
    {
        type = LT_TBP_RAW;
    }
    else
    {
        return;
    }
    IMsgLogWriter* writer = services->CreateLogWriter(type, first->GetType(), nullptr);
    if (writer == nullptr)
    {
        return;
    }
    // Published at once, the device's bytes queue (within the log's bound) while its writer thread
    // makes the folder and the file; the window never waits for the disk. The writer says when the
    // file is there, or why it could not be made.
    const std::string folder = (core->GetProgramFolder() / "logs").string() + "/";
    if (!writer->OpenInBackground(folder, std::string(), nullptr, true, "Automatic log file created by name %s."))
    {
        delete writer;
        return;
    }
    // Published only after the background open was accepted, so the device's thread does not see a
    // writer that is about to be deleted.
    autoLog_.store(writer);
}

bool CVXReceiver::StartLog(LogType type, const std::string& folder, const std::string& receiverName,
                           int protocolType, platform::FileTime start, const char* fileName,
                           const CRinexSettings* rinex)
{
    // Cleared first so that a text found afterwards belongs to this start. It stays empty when the
    // failure came before a file was tried.
    logStartError_.clear();
    IRecordingServices* services = GetRecordingServices();
    if (services == nullptr)
    {
        return false;
    }
    // The newest kept fix with a valid date gives the start time of formats that need one.
    platform::SystemTime utc;
    bool haveUtc = false;
    {
        std::lock_guard<std::mutex> history(historyLock_);
        // Walks from the newest message back and stops at the first with both a time and a valid
        // date; a time alone does not count.
        for (CMsgBase* message = newest_; message != nullptr && !haveUtc; message = message->GetPrev())
        {
            bool dateValid = false;
            haveUtc = message->GetUtcTime(&utc, &dateValid) && dateValid;
        }
    }
    IMsgLogWriter* writer = services->CreateLogWriter(type, protocolType, rinex);
    if (writer == nullptr)
    {
        return false;
    }
    // Set before the file is opened, as the opening may already need the start time.
    if (haveUtc)
    {
        writer->SetStartTime(utc);
    }
    // The receiver name becomes part of the file name: it may not lead out of the folder. A thread
    // that cannot wait for the disk (the window's) leaves the file to the writer thread: the record
    // queues meanwhile, and a file that cannot be made is told then and the recording dropped.
    const bool opened = CDiskWaitScope::MayWait()
                            ? writer->Open(folder, SafeFileName(receiverName), fileName)
                            : writer->OpenInBackground(folder, SafeFileName(receiverName), fileName, false, {});
    if (!opened)
    {
        logStartError_ = writer->GetOpenError();
        delete writer;
        return false;
    }
    // Both locks, history before recordings, are held until the return. No message can then slip
    // in between choosing the history and joining the list, where it would be missing from the
    // recording or appear in it twice.
    std::lock_guard<std::mutex> history(historyLock_);
    CMsgBase* from = nullptr;
    for (CMsgBase* message = oldest_; message != nullptr && message->GetNext() != nullptr;
         message = message->GetNext())
    {
        // Finds the message just before the first one later than start. With stamps 10, 20 and 30,
        // a start of 20 gives the message at 20, a start of 5 the one at 10, and a start of 30
        // none, so only new messages are recorded.
        if (message->GetNext()->GetTimeStamp() > start)
        {
            from = message;
            break;
        }
    }
    std::lock_guard<std::mutex> recordings(recordingsLock_);
    if (from != nullptr)
    {
        writer->SetPriorityMode(true);
        recordings_.push_back(writer);
        writer->QueueHistory(from, newest_);
    }
    else
    {
        recordings_.push_back(writer);
    }
    return true;
}

// Stops the first recording that matches both type and protocol. True says that it was found and
// taken out of the list; its file may still be being written when this returns.
bool CVXReceiver::StopLog(LogType type, int protocolType)
{
    IMsgLogWriter* writer = nullptr;
    {
        std::lock_guard<std::mutex> lock(recordingsLock_);
        const auto found = std::find_if(
            recordings_.begin(), recordings_.end(),
            [&](IMsgLogWriter* w) { return w->GetLogType() == type && w->GetProtocol() == protocolType; });
        if (found == recordings_.end())
        {
            return false;
        }
        writer = *found;
        recordings_.erase(found);
    }
    // Out of the list, so nothing more reaches it; what it has queued is written off this thread.
    FinishRecordingInBackground(writer);
    return true;
}

void CVXReceiver::StopAllLogs()
{
    std::vector<IMsgLogWriter*> writers;
    {
        std::lock_guard<std::mutex> lock(recordingsLock_);
        // The swap empties the shared list in one step, so the lock is short and the writers are
        // finished without it.
        writers.swap(recordings_);
    }
    for (IMsgLogWriter* writer : writers)
    {
        FinishRecordingInBackground(writer);
    }
}

// The caller holds recordingsLock_. Running recordings keep their order: with A and C sound and B
// failed, the list becomes A, C and B is finished off.
void CVXReceiver::DropFailedRecordingsLocked()
{
    const auto failed = std::stable_partition(recordings_.begin(), recordings_.end(),
                                              [](IMsgLogWriter* writer) { return !writer->HasFailed(); });
    // The failure is remembered beyond the writer's life, because StopAllLogsChecked must still be
    // able to report it after the writer has left the list.
    for (auto it = failed; it != recordings_.end(); ++it)
    {
        // A recording whose file was never made cut nothing: its failed start was told.
        recordingFailed_ = recordingFailed_ || !(*it)->HasOpenFailed();
        FinishRecordingInBackground(*it);
    }
    recordings_.erase(failed, recordings_.end());
}

void CVXReceiver::ReleaseBackPressure()
{
    // The automatic log's raw bytes wait for room on the device's thread too.
    if (IMsgLogWriter* autoLog = autoLog_.load())
    {
        if (CRecordingRoom* room = autoLog->GetRoom())
        {
            room->Close();
        }
    }
    // The writers stay in the list with their rooms closed; StopAllLogs or StopAllLogsChecked
    // still has to finish them.
    std::lock_guard<std::mutex> lock(recordingsLock_);
    for (IMsgLogWriter* writer : recordings_)
    {
        if (CRecordingRoom* room = writer->GetRoom())
        {
            room->Close();
        }
    }
}

// Unlike StopAllLogs this stops the writers on the calling thread, so the result and the file
// names are known on return. True means that no recording lost anything since the last call.
bool CVXReceiver::StopAllLogsChecked(std::vector<std::string>* files)
{
    std::vector<IMsgLogWriter*> writers;
    bool whole = true;
    {
        std::lock_guard<std::mutex> lock(recordingsLock_);
        writers.swap(recordings_);
        // Reading also clears the mark, so an earlier loss is reported by one call and does not
        // spoil the result of the next recordings.
        whole = !std::exchange(recordingFailed_, false);
    }
    for (IMsgLogWriter* writer : writers)
    {
        const bool stopped = writer->Stop();
        // One whose file was never made cut nothing: its failed start was told.
        whole = stopped && (!writer->HasFailed() || writer->HasOpenFailed()) && whole;
        if (files != nullptr)
        {
            // Collected after the stop, when no more files are being added, and before the writer
            // is deleted.
            for (std::string& file : writer->GetFiles())
            {
                files->push_back(std::move(file));
            }
        }
        DeleteStoppedWriter(writer, stopped);
    }
    return whole;
}

std::vector<std::string> CVXReceiver::GetRecordingFiles()
{
    std::lock_guard<std::mutex> lock(recordingsLock_);
    std::vector<std::string> files;
    // Failed recordings that are still in the list are included, unlike in GetRecordings, which
    // drops them first.
    for (IMsgLogWriter* writer : recordings_)
    {
        for (std::string& file : writer->GetFiles())
        {
            files.push_back(std::move(file));
        }
    }
    return files;
}

int CVXReceiver::GetLogCount()
{
    std::lock_guard<std::mutex> lock(recordingsLock_);
    // Dropping failed recordings first keeps them out of the number, and a caller that polls this
    // also clears them away.
    DropFailedRecordingsLocked();
    return static_cast<int>(recordings_.size());
}

// The result is the number of recordings that accepted the tag, which may be lower than the number
// running. The text is not moved into a writer, as the next one needs it too.
int CVXReceiver::TagLogs(std::string text, int number)
{
    std::lock_guard<std::mutex> lock(recordingsLock_);
    int tagged = 0;
    for (IMsgLogWriter* writer : recordings_)
    {
        if (writer->WriteTag(text, number))
        {
            ++tagged;
        }
    }
    return tagged;
}
