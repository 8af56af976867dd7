// CVXViewerRecord: attaching and opening viewers, subscriptions, host services, broadcasts, the
// "Viewer" element and the viewer registry.
#include "core/ViewerRecord.h"

#include <algorithm>
#include <thread>

#include "core/AppSettings.h"
#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/PropertyXml.h"
#include "core/Receiver.h"
#include "core/WindowSettings.h"
#include "messages/Helpers.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "xml/XmlNode.h"

namespace
{

// Ties one plug-in viewer to the receivers it hears and to the services of the program. A record
// enters a global registry when constructed, takes its viewer from a DLL in Attach, gains
// receivers through Subscribe, shows its view in Open and ends in Close, which deletes it. This
// lock guards the registry, while recordLock_ guards the receiver list of one record. Neither is
// held here while a viewer is called, because viewers call back into the record from inside such
// calls.
std::recursive_mutex& RegistryLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Callers hold RegistryLock while they use the list. As a function-local static it is built on
// first use, whatever the order of static initialisation.
std::vector<CVXViewerRecord*>& Registry()
{
    static std::vector<CVXViewerRecord*> records;
    return records;
}

void Print(const std::string& line)
{
    if (CVXCore* core = CVXCore::Instance())
    {
        core->PrintString(line);
    }
}

IUserInterface* Ui()
{
    CVXCore* core = CVXCore::Instance();
    return core != nullptr ? core->GetUi() : nullptr;
}

// Also on the threads of viewers that subscribe by index.
std::string ReceiverName(VXReceiver* receiver)
{
    return receiver != nullptr ? static_cast<CVXReceiver*>(receiver)->GetNameCopy() : std::string();
}

} // namespace

// ---------------------------------------------------------------- life of a record

CVXViewerRecord::CVXViewerRecord()
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    // From here on GetAt and Broadcast can reach the record although it has no viewer yet, so the
    // notification methods test viewer_ for null.
    Registry().push_back(this);
}

CVXViewerRecord::~CVXViewerRecord()
{
    // Set first: a viewer that reports its closed view from inside DestroyView then finds
    // OnViewClosed and Close returning at once, and the record is not deleted twice.
    deleting_ = true;
    VXViewer* viewer = viewer_.load();
    // True only when the record is deleted without Close, which clears opened_ before it deletes.
    if (opened_ && viewer != nullptr)
    {
        opened_ = false;
        destroyingView_ = true;
        viewer->DestroyView();
        destroyingView_ = false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryLock());
        auto& registry = Registry();
        // Broadcast pins records under the same lock, so once the record is out of the list its
        // pin count can only fall.
        registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    }
    // No new broadcast can find the record now; wait for those still using it.
    while (pins_.load() > 0)
    {
        std::this_thread::yield();
    }
    // Leaving each receiver waits until its delivery into this record has ended.
    for (;;)
    {
        VXReceiver* receiver = nullptr;
        {
            std::lock_guard<std::mutex> lock(recordLock_);
            if (receivers_.empty())
            {
                break;
            }
            receiver = receivers_.front();
            // Taken off the list under the lock, but left after the lock is released. A delivery
            // still running may need recordLock_, for example in GetMsgNameById, and waiting for
            // it with the lock held would block both threads.
            receivers_.erase(receivers_.begin());
        }
        receiver->RemoveListener(this);
    }
    if (viewer != nullptr && dll_ != nullptr)
    {
        // The viewer goes last, when neither broadcasts nor deliveries can reach it through this
        // record.
        viewer_.store(nullptr);
        dll_->ReleaseInstance(viewer);
    }
}

void CVXViewerRecord::Close()
{
    if (deleting_)
    {
        return;
    }
    VXViewer* viewer = viewer_.load();
    if (opened_ && viewer != nullptr)
    {
        opened_ = false;
        // The viewer reports the closed view from inside DestroyView (OnViewClosed), or not at all:
        // either way the record goes here, once.
        destroyingView_ = true;
        viewer->DestroyView();
        destroyingView_ = false;
    }
    // The record must come from new, and no caller may touch it after Close returns.
    delete this;
}

// Reached in two ways. When the view closes by itself, this method calls Close, which finds
// opened_ false, skips DestroyView and deletes the record. When Close or the destructor is
// destroying the view, it only logs and leaves the deletion to them. The record may therefore be
// gone when this returns.
void CVXViewerRecord::OnViewClosed()
{
    if (deleting_)
    {
        return;
    }
    VXViewer* viewer = viewer_.load();
    Print(platform::FormatC("View \"%s\" closed.", {viewer != nullptr ? viewer->GetObjectName() : "-"}));
    opened_ = false;
    if (!destroyingView_)
    {
        Close();
    }
}

// A record takes one viewer in its life. If the viewer refuses its host, the instance goes back to
// the DLL and the record stays empty.
bool CVXViewerRecord::Attach(CVXPluginDll* dll, VXReceiver* receiver)
{
    if (dll == nullptr || viewer_.load() != nullptr)
    {
        return false;
    }
    auto* viewer = static_cast<VXViewer*>(dll->CreateInstance());
    if (viewer == nullptr)
    {
        return false;
    }
    if (!viewer->SetHost(this))
    {
        dll->ReleaseInstance(viewer);
        return false;
    }
    // Stored before the settings are sent, since SendDisplaySettings does nothing while viewer_ is
    // null.
    viewer_.store(viewer);
    SendDisplaySettings();
    dll_ = dll;
    if (receiver != nullptr)
    {
        // The result is ignored on purpose of the return value: attaching succeeds even when the
        // viewer does not take this receiver.
        Subscribe(receiver);
    }
    return true;
}

bool CVXViewerRecord::Open(WindowPlacement* placement)
{
    VXViewer* viewer = viewer_.load();
    if (opened_ || viewer == nullptr)
    {
        return false;
    }
    IUserInterface* ui = Ui();
    viewWindow_ = viewer->CreateView(ui != nullptr ? ui->GetMainWindow() : nullptr);
    const bool ok = viewWindow_ != nullptr;
    if (ok)
    {
        // A non-null view handle is enough to count as opened. Placement and raising are skipped
        // when the user interface does not know the handle as a window, as with the headless one.
        if (ui != nullptr && ui->IsWindow(viewWindow_))
        {
            if (placement != nullptr)
            {
                ui->SetWindowPlacement(viewWindow_, *placement);
            }
            ui->BringWindowToTop(viewWindow_);
        }
        opened_ = true;
        // Sent again because the settings from Attach arrived before the view existed.
        SendDisplaySettings();
    }
    Print(platform::FormatC(ok ? "Viewer \"%s\" opened." : "Viewer \"%s\" failed to open.",
                            {viewer->GetObjectName()}));
    return ok;
}

// ---------------------------------------------------------------- receivers

std::vector<VXReceiver*> CVXViewerRecord::GetSubscribedReceivers() const
{
    std::lock_guard<std::mutex> lock(recordLock_);
    // Returns a copy, so callers can walk it without holding the lock.
    return receivers_;
}

bool CVXViewerRecord::IsSubscribed(VXReceiver* receiver) const
{
    std::lock_guard<std::mutex> lock(recordLock_);
    return std::find(receivers_.begin(), receivers_.end(), receiver) != receivers_.end();
}

// Of several callers removing the same receiver, just one gets true. Unsubscribe relies on this to
// tell the viewer once.
bool CVXViewerRecord::RemoveSubscribed(VXReceiver* receiver)
{
    std::lock_guard<std::mutex> lock(recordLock_);
    const auto found = std::find(receivers_.begin(), receivers_.end(), receiver);
    if (found == receivers_.end())
    {
        return false;
    }
    receivers_.erase(found);
    return true;
}

ReceiverRef CVXViewerRecord::FindSubscribed(int receiverIndex) const
{
    // A receiver leaves this list (under the record lock) before it is destroyed, so one found here
    // can still be held.
    std::lock_guard<std::mutex> lock(recordLock_);
    for (VXReceiver* receiver : receivers_)
    {
        // Index 0 matches the first receiver in order of subscription. The first match decides:
        // whatever Hold gives for it is returned, and later receivers are not tried.
        if (receiverIndex == 0 || receiver->GetIndex() == receiverIndex)
        {
            return CVXReceiver::Hold(receiver);
        }
    }
    return {};
}

// Collects references under the lock so that callers can query the receivers after it is released.
// Receivers that Hold gives no reference for are left out.
std::vector<ReceiverRef> CVXViewerRecord::HoldSubscribed() const
{
    std::vector<ReceiverRef> held;
    std::lock_guard<std::mutex> lock(recordLock_);
    for (VXReceiver* receiver : receivers_)
    {
        if (ReceiverRef ref = CVXReceiver::Hold(receiver))
        {
            held.push_back(std::move(ref));
        }
    }
    return held;
}

// Skips empty protocol slots. The result -1 stands for no protocol, the same value that
// OnReceiverOpened looks for in the viewer.
int CVXViewerRecord::GetFirstProtocolType(VXReceiver* receiver)
{
    if (receiver == nullptr)
    {
        return -1;
    }
    for (int i = 0; i < receiver->GetProtocolCount(); ++i)
    {
        if (CProtocol* protocol = receiver->GetProtocol(i))
        {
            return protocol->GetType();
        }
    }
    return -1;
}

int CVXViewerRecord::GetAppMode()
{
    return CVXReceiver::GetAppMode();
}

// Succeeds when the viewer supports at least one protocol of the receiver, accepts event 1 and the
// receiver takes the record as a listener. Every failure takes the receiver off the list again.
// The event codes sent to viewers here are 1 for subscribing, 2 for leaving, 3 for a new name and
// 4 for a protocol supplied later.
bool CVXViewerRecord::Subscribe(VXReceiver* receiver)
{
    VXViewer* viewer = viewer_.load();
    if (viewer == nullptr || receiver == nullptr)
    {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(recordLock_);
        if (std::find(receivers_.begin(), receivers_.end(), receiver) != receivers_.end())
        {
            return false;
        }
        // Listed before the viewer is told and before delivery starts, so that requests the viewer
        // makes from inside those calls already find the receiver through FindSubscribed.
        receivers_.push_back(receiver);
    }
    int supported = 0;
    for (int i = receiver->GetProtocolCount() - 1; i >= 0; --i)
    {
        CProtocol* protocol = receiver->GetProtocol(i);
        if (protocol != nullptr && viewer->HasCapability(protocol->GetType()))
        {
            // Only zero or not matters: with three protocols of which the viewer handles one, the
            // count is 1 and the subscription goes on.
            ++supported;
        }
    }
    bool result = false;
    if (supported != 0 && viewer->OnReceiverEvent(receiver->GetIndex(), ReceiverName(receiver), 1))
    {
        if (receiver->AddListener(this))
        {
            result = true;
            viewer->SetProtocol(GetFirstProtocolType(receiver));
            viewer->SetAppMode(GetAppMode());
        }
        else
        {
            // The viewer has already accepted event 1, so it must be told with event 2 that the
            // receiver has gone.
            Unsubscribe(receiver);
        }
    }
    if (!result)
    {
        // Needed when the viewer had no matching protocol or refused. After the Unsubscribe above
        // it finds nothing and changes nothing.
        RemoveSubscribed(receiver);
    }
    return result;
}

bool CVXViewerRecord::Unsubscribe(VXReceiver* receiver)
{
    VXViewer* viewer = viewer_.load();
    // RemoveSubscribed is tested last, so a null viewer or receiver leaves the list unchanged.
    if (viewer == nullptr || receiver == nullptr || !RemoveSubscribed(receiver))
    {
        return false;
    }
    // Leaves the receiver before event 2 is sent, so that the viewer gets no more of its messages
    // after hearing that it has gone.
    receiver->RemoveListener(this);
    viewer->OnReceiverEvent(receiver->GetIndex(), ReceiverName(receiver), 2);
    return true;
}

void CVXViewerRecord::OnReceiverRenamed(VXReceiver* receiver)
{
    VXViewer* viewer = viewer_.load();
    if (viewer == nullptr || receiver == nullptr || !IsSubscribed(receiver))
    {
        return;
    }
    // A viewer that answers false to the new name gives up the subscription.
    if (!viewer->OnReceiverEvent(receiver->GetIndex(), ReceiverName(receiver), 3))
    {
        Unsubscribe(receiver);
    }
}

// A record without receivers adopts the one just opened. Otherwise the viewer hears of it only
// while its own protocol is still -1, and then receives the protocol type and the application
// mode.
void CVXViewerRecord::OnReceiverOpened(VXReceiver* receiver)
{
    if (receiver == nullptr)
    {
        return;
    }
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(recordLock_);
        // Only the test is made under the lock, because Subscribe locks the same non-recursive
        // mutex.
        empty = receivers_.empty();
    }
    if (empty)
    {
        Subscribe(receiver);
        return;
    }
    VXViewer* viewer = viewer_.load();
    if (viewer == nullptr)
    {
        return;
    }
    const int type = GetFirstProtocolType(receiver);
    if (viewer->GetProtocol() == -1)
    {
        viewer->OnReceiverEvent(receiver->GetIndex(), ReceiverName(receiver), 4);
        viewer->SetProtocol(type);
        viewer->SetAppMode(GetAppMode());
    }
}

void CVXViewerRecord::OnReceiverReset(VXReceiver* receiver, int flag)
{
    VXViewer* viewer = viewer_.load();
    if (viewer != nullptr && receiver != nullptr)
    {
        viewer->ResetReceiver(receiver->GetIndex(), flag);
    }
}

void CVXViewerRecord::OnMessage(CMsgBase* message)
{
    VXViewer* viewer = viewer_.load();
    if (message != nullptr && viewer != nullptr)
    {
        // Sent ahead of each message, so a changed history limit takes effect with the next one.
        viewer->SetHistoryMaximum(GetHistoryLimit());
        viewer->OnMessage(message);
    }
}

void CVXViewerRecord::OnViewerBroadcast(VXViewer* sender, std::uintptr_t value)
{
    VXViewer* viewer = viewer_.load();
    // The value 0 is not passed on to viewers.
    if (value != 0 && viewer != nullptr)
    {
        viewer->OnViewerBroadcast(sender, value);
    }
}

void CVXViewerRecord::SendDisplaySettings()
{
    VXViewer* viewer = viewer_.load();
    CVXCore* core = CVXCore::Instance();
    if (viewer == nullptr || core == nullptr)
    {
        return;
    }
    const DisplaySettings settings = core->GetSettings().GetDisplaySettings();
    // The viewer receives the address of a local copy, which is valid only during this call.
    viewer->SetDisplaySettings(&settings);
}

// ---------------------------------------------------------------- host services

bool CVXViewerRecord::SaveDefaults()
{
    return dll_ != nullptr && dll_->SaveDefaults(viewer_.load());
}

const std::string* CVXViewerRecord::GetMsgNameById(int protocolType, std::uint16_t id)
{
    // One buffer per calling thread: a viewer that hears several receivers is asked on each of their
    // delivering threads. Valid until this thread's next call.
    thread_local std::string nameBuffer;
    nameBuffer.clear();
    // Index 0 takes the first subscribed receiver, even when the viewer hears several.
    if (const ReceiverRef receiver = FindSubscribed(0))
    {
        if (const std::string* name = receiver->GetMsgNameById(protocolType, id))
        {
            // Copied while the receiver is held, so the text outlives both the reference and the
            // receiver. An unknown name gives an empty string, not null.
            nameBuffer = *name;
        }
    }
    return &nameBuffer;
}

// Works for a receiver the viewer has not subscribed to. On false, count and maximum are not
// written.
bool CVXViewerRecord::GetHistoryInfo(int receiverIndex, int* count, int* maximum)
{
    const ReceiverRef receiver = CVXReceiver::HoldByIndex(receiverIndex);
    if (!receiver)
    {
        return false;
    }
    receiver->GetHistoryInfo(count, maximum);
    return true;
}

// Kinds 1 and 2 ignore the serial and need a named, subscribed receiver. Kind 3 searches by
// serial: index 2 looks only in subscribed receiver 2, while index 0 tries each subscribed
// receiver in turn and then falls back to the search across receivers. Other kinds give null.
CMsgBase* CVXViewerRecord::GetHistoryMessage(int kind, std::uint32_t serial, int receiverIndex)
{
    if (kind == 1 || kind == 2)
    {
        // Receivers have indices 1 to 8: index 0 names none here.
        const ReceiverRef receiver = receiverIndex != 0 ? FindSubscribed(receiverIndex) : ReceiverRef();
        return receiver ? receiver->GetHistoryMessage(0, kind) : nullptr;
    }
    if (kind != 3)
    {
        return nullptr;
    }
    for (const ReceiverRef& receiver : HoldSubscribed())
    {
        if (receiverIndex == 0 || receiver->GetIndex() == receiverIndex)
        {
            if (CMsgBase* message = receiver->GetHistoryMessage(serial, 3))
            {
                return message;
            }
        }
    }
    return receiverIndex == 0 ? CVXReceiver::FindHistoryMessageAll(serial) : nullptr;
}

bool CVXViewerRecord::OpenMessageWindow(std::uint32_t serial)
{
    CMsgBase* message = GetHistoryMessage(3, serial, 0);
    if (message == nullptr)
    {
        return false;
    }
    CMsgDialog* window = message->OpenDialog(nullptr, false);
    // Gives back the reference obtained from GetHistoryMessage, but only after OpenDialog has used
    // the message.
    message->Release();
    IUserInterface* ui = Ui();
    return window != nullptr && ui != nullptr && ui->FrameMessageWindow(window);
}

void CVXViewerRecord::GetMsgTypeLists(std::vector<MsgTypeList>* lists, int receiverIndex)
{
    if (lists == nullptr)
    {
        return;
    }
    // Cleared before the lookup, so an unknown receiver leaves an empty list and not old entries.
    lists->clear();
    const ReceiverRef receiver = FindSubscribed(receiverIndex);
    if (!receiver)
    {
        return;
    }
    for (int i = 0; i < receiver->GetProtocolCount(); ++i)
    {
        // Empty slots are skipped, so positions can differ from protocol numbers: with slots 0 and
        // 2 filled, the lists stand at 0 and 1.
        if (CProtocol* protocol = receiver->GetProtocol(i))
        {
            MsgTypeList list;
            protocol->GetMsgTypeList(&list);
            lists->push_back(std::move(list));
        }
    }
}

bool CVXViewerRecord::CreateMsgByName(int receiverIndex, int protocolType, const char* name, CMsgBase** inOut)
{
    // Index 0 means the first subscribed receiver here, unlike in SendMsg.
    const ReceiverRef receiver = FindSubscribed(receiverIndex);
    return receiver && receiver->CreateMsgByName(protocolType, name, inOut);
}

bool CVXViewerRecord::SendMsg(CMsgBase* message)
{
    if (message == nullptr)
    {
        return false;
    }
    const int index = message->GetReceiverIndex();
    // Index 0 would match any receiver here; a message names its receiver or none.
    const ReceiverRef receiver = index != 0 ? FindSubscribed(index) : ReceiverRef();
    // A viewer can send only through a receiver it has subscribed to; otherwise nothing is sent
    // and the result is false.
    return receiver && receiver->SendMsg(message);
}

bool CVXViewerRecord::GetReceivers(std::vector<ReceiverEntry>* receivers)
{
    if (receivers != nullptr)
    {
        receivers->clear();
        CVXReceiver::GetNamesAndIndices(receivers);
    }
    return true;
}

bool CVXViewerRecord::Subscribe(int receiverIndex)
{
    // The reference keeps the receiver in existence until the subscription has been made or
    // refused.
    const ReceiverRef receiver = CVXReceiver::HoldByIndex(receiverIndex);
    return receiver && Subscribe(static_cast<VXReceiver*>(receiver.Get()));
}

bool CVXViewerRecord::Unsubscribe(int receiverIndex)
{
    const ReceiverRef receiver = CVXReceiver::HoldByIndex(receiverIndex);
    return receiver && Unsubscribe(static_cast<VXReceiver*>(receiver.Get()));
}

// This query and the three after it go straight to CVXReceiver by index, without a check that the
// viewer has subscribed to that receiver.
bool CVXViewerRecord::GetEphemerisPrns(int receiverIndex, std::vector<std::uint16_t>* prns)
{
    return CVXReceiver::GetEphemerisPrns(receiverIndex, prns);
}

bool CVXViewerRecord::GetAlmanacPrns(int receiverIndex, std::vector<std::uint16_t>* prns)
{
    return CVXReceiver::GetAlmanacPrns(receiverIndex, prns);
}

bool CVXViewerRecord::GetEphemeris(int receiverIndex, std::uint16_t prn, CFieldRecord* record)
{
    return CVXReceiver::GetEphemeris(receiverIndex, prn, record);
}

bool CVXViewerRecord::GetAlmanac(int receiverIndex, std::uint16_t prn, CFieldRecord* record)
{
    return CVXReceiver::GetAlmanac(receiverIndex, prn, record);
}

bool CVXViewerRecord::GetAppFolder(std::string* folder)
{
    CVXCore* core = CVXCore::Instance();
    if (folder == nullptr || core == nullptr)
    {
        return false;
    }
    *folder = core->GetProgramFolder().string();
    // An empty program folder counts as failure, though the string has been overwritten by then.
    return !folder->empty();
}

void CVXViewerRecord::Log(const std::string& line)
{
    if (CVXCore* core = CVXCore::Instance())
    {
        core->PrintRepeating(line);
    }
}

void CVXViewerRecord::Broadcast(std::uintptr_t value)
{
    // The flag belongs to the sending record. If A broadcasts, B answers with its own broadcast
    // and A answers that in turn, A's second call ends here, which stops the circle.
    if (broadcasting_.exchange(true))
    {
        return; // a broadcast that comes back to its sender is dropped
    }
    std::vector<CVXViewerRecord*> others;
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryLock());
        for (CVXViewerRecord* record : Registry())
        {
            if (record != this)
            {
                // Pinned under the registry lock, which a destructor needs to take its record off
                // the list. A record found here therefore stays in existence until its pin is
                // released, although the viewers are called without the lock.
                record->pins_.fetch_add(1);
                others.push_back(record);
            }
        }
    }
    VXViewer* sender = viewer_.load();
    for (CVXViewerRecord* record : others)
    {
        record->OnViewerBroadcast(sender, value);
        // The record may be destroyed as soon as this pin is gone, so it is not used afterwards.
        record->pins_.fetch_sub(1);
    }
    broadcasting_.store(false);
}

// ---------------------------------------------------------------- the "Viewer" element

void CVXViewerRecord::SavePropertiesXml(CXmlNode* node, VXViewer* viewer) const
{
    node->SetName("Property_List");
    const int count = viewer->GetPropertyCount();
    // The attribute gives the viewer's full count, not the number of elements written. If the
    // second of three properties cannot be read, it says 3 while two elements follow, with indices
    // 0 and 2.
    node->SetAttribute("PropertyCount", IntToString(count));
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        std::vector<std::string> values;
        if (!viewer->GetProperty(i, &name, &values))
        {
            continue;
        }
        WritePropertyXml(node->AppendChild(), i, name, values);
    }
}

bool CVXViewerRecord::SaveXml(CXmlNode* node)
{
    if (node == nullptr)
    {
        return false;
    }
    node->SetName("Viewer");
    node->SetAttribute("DLL", dll_ != nullptr ? dll_->GetName() : std::string());

    // Appended even when there is no placement to write. LoadXml picks children by name, so an
    // element without settings does no harm there.
    CXmlNode* window = node->AppendChild();
    WindowPlacement placement;
    IUserInterface* ui = Ui();
    if (viewWindow_ != nullptr && ui != nullptr && ui->GetWindowPlacement(viewWindow_, &placement))
    {
        WriteWindowSettings(window, placement);
    }

    CXmlNode* list = node->AppendChild();
    list->SetName("Receiver_List");
    const std::vector<VXReceiver*> receivers = GetSubscribedReceivers();
    list->SetAttribute("ReceiverCount", IntToString(static_cast<int>(receivers.size())));
    for (VXReceiver* receiver : receivers)
    {
        CXmlNode* element = list->AppendChild();
        element->SetName("Receiver");
        // Receivers are stored by name and looked up by name in LoadReceiverList, so they must
        // exist under these names before the viewers are loaded.
        element->SetAttribute("Name", ReceiverName(receiver));
    }

    CXmlNode* properties = node->AppendChild();
    if (VXViewer* viewer = viewer_.load())
    {
        SavePropertiesXml(properties, viewer);
    }
    return true;
}

void CVXViewerRecord::LoadReceiverList(CXmlNode* first)
{
    // Only the first element's name is checked; an empty list or a different element ends the
    // loading here.
    if (first == nullptr || first->GetName() != "Receiver")
    {
        return;
    }
    for (CXmlNode* element = first; element != nullptr; element = element->GetNextSibling())
    {
        // A name that matches no receiver is skipped, and the others are still subscribed.
        if (CVXReceiver* receiver = CVXReceiver::FindByName(element->GetAttribute("Name")))
        {
            Subscribe(static_cast<VXReceiver*>(receiver));
        }
    }
}

bool CVXViewerRecord::LoadProperties(CXmlNode* first)
{
    VXViewer* viewer = viewer_.load();
    if (viewer == nullptr || first == nullptr || first->GetName() != "Property")
    {
        return false;
    }
    bool ok = true;
    for (CXmlNode* element = first; element != nullptr; element = element->GetNextSibling())
    {
        // SetProperty stands to the left of ok, so it is called for each element even after one
        // has failed. One failure still makes the whole result false.
        ok = viewer->SetProperty(StringToInt(element->GetAttribute("Index")), element->GetAttribute("Name"),
                                 ReadPropertyValues(element)) &&
             ok;
    }
    return ok;
}

// Attaches the viewer first, then applies receivers and properties in document order, and opens
// the view only after that. On false the record can already hold a viewer and subscriptions; the
// caller must Close it, as LoadAll does.
bool CVXViewerRecord::LoadXml(CXmlNode* node)
{
    if (node == nullptr || node->GetName() != "Viewer")
    {
        return false;
    }
    const std::string& dllName = node->GetAttribute("DLL");
    CVXCore* core = CVXCore::Instance();
    CVXPluginDll* dll = core != nullptr ? core->FindViewerDll(dllName) : nullptr;
    if (dll == nullptr)
    {
        Print(platform::FormatC("Couldn't open view from DLL: %s", {dllName}));
        return false;
    }
    if (!Attach(dll, nullptr))
    {
        return false;
    }
    CXmlNode* child = node->GetFirstChild();
    if (child == nullptr)
    {
        return false;
    }
    CXmlNode* windowSettings = nullptr;
    for (; child != nullptr; child = child->GetNextSibling())
    {
        const std::string& name = child->GetName();
        if (name == "Receiver_List")
        {
            LoadReceiverList(child->GetFirstChild());
        }
        else if (name == "WindowSettings")
        {
            // Only remembered here, because there is no window to place until Open has run.
            windowSettings = child;
        }
        else if (name == "Property_List")
        {
            // The result is not used: a property the viewer rejects does not stop the view from
            // opening.
            LoadProperties(child->GetFirstChild());
        }
    }
    if (!Open(nullptr))
    {
        return false;
    }
    IUserInterface* ui = Ui();
    if (windowSettings != nullptr && ui != nullptr && viewWindow_ != nullptr && ui->IsWindow(viewWindow_))
    {
        WindowPlacement placement;
        // ReadWindowSettings starts from the window's present placement instead of a default one.
        ui->GetWindowPlacement(viewWindow_, &placement);
        ReadWindowSettings(windowSettings, &placement);
        ui->SetWindowPlacement(viewWindow_, placement);
    }
    return true;
}

// ---------------------------------------------------------------- registry

int CVXViewerRecord::GetCount()
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    return static_cast<int>(Registry().size());
}

CVXViewerRecord* CVXViewerRecord::GetAt(int i)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    const auto& registry = Registry();
    // An index outside the list gives null, which is what ends the loops below. The cast to an
    // unsigned type comes after the test for negative values.
    return i >= 0 && static_cast<std::size_t>(i) < registry.size() ? registry[static_cast<std::size_t>(i)]
                                                                   : nullptr;
}

void CVXViewerRecord::ReleaseAll()
{
    // Close always deletes its record, so the registry shrinks on every step.
    while (CVXViewerRecord* record = GetAt(0))
    {
        record->Close();
    }
}

void CVXViewerRecord::NotifyReceiverOpened(VXReceiver* receiver)
{
    // GetAt takes the lock anew on each step, so it is free while the viewer is called, and
    // records added at the end meanwhile are reached too.
    for (int i = 0; CVXViewerRecord* record = GetAt(i); ++i)
    {
        record->OnReceiverOpened(receiver);
    }
}

void CVXViewerRecord::RefreshAll()
{
    for (int i = 0; CVXViewerRecord* record = GetAt(i); ++i)
    {
        record->SendDisplaySettings();
    }
}

bool CVXViewerRecord::LoadAll(CXmlNode* first)
{
    if (first == nullptr)
    {
        return false;
    }
    for (CXmlNode* node = first; node != nullptr; node = node->GetNextSibling())
    {
        auto* record = new CVXViewerRecord();
        if (!record->LoadXml(node))
        {
            // Close deletes the failed record and releases any viewer it had attached. Loading
            // goes on with the next element, and the final result stays true.
            record->Close();
        }
    }
    return true;
}

bool CVXViewerRecord::SaveAll(CXmlNode* node)
{
    if (node == nullptr)
    {
        return false;
    }
    for (int i = 0; CVXViewerRecord* record = GetAt(i); ++i)
    {
        if (record->SaveXml(node))
        {
            // The first record fills the node passed in, and each success appends a blank sibling
            // for the next. Two records thus leave three elements, the last one blank; on loading,
            // LoadXml turns it down because its name is not "Viewer". A record that fails leaves
            // its node to the next one.
            node = node->AppendSibling();
        }
    }
    return true;
}
