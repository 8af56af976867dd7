// The viewer base class of the plug-in SDK and the broadcast status records.
#include "pluginapi/ViewerBase.h"

#include "messages/MsgBase.h"
#include "pluginapi/ViewerHost.h"
#include "resources/Strings.h"

namespace
{

// Puts queues between the threads that deliver messages and the window that shows them. PostData
// holds a reference to each accepted message until PopData hands it on; PostStatus keeps one
// record per sending viewer for GetStatus. queueLock_ guards both lists and the receiver name.
// PostData needs a window, the data flag that CreateViewerFrame sets on success and a protocol
// other than -1; DestroyView drops the flag and a detach resets the protocol.
constexpr int kEventAttach = 1;
constexpr int kEventDetach = 2;
constexpr int kEventRename = 3;
// Kinds of a status record: the value getters answer true only for kind 2, and GetStatus removes a
// record of kind 1 once read.
constexpr int kKindValuesSet = 2;
constexpr int kKindValuesCleared = 3;
constexpr int kKindOneShot = 1;

} // namespace

// ---------------------------------------------------------------- ViewerStatusRecord

ViewerStatusRecord::ViewerStatusRecord(std::uintptr_t sender, VXViewerStatus& source) : sender_(sender)
{
    CopyFrom(source);
}

// Writes the stored values even when it answers false, so only the result tells whether they
// count: after SetPair(5, 7) and ClearPair it still gives 5 and 7, but false.
bool ViewerStatusRecord::GetPair(std::uint64_t* a, std::uint64_t* b)
{
    if (a != nullptr)
    {
        *a = a_;
    }
    if (b != nullptr)
    {
        *b = b_;
    }
    return pairSet_ && kind_ == kKindValuesSet;
}

bool ViewerStatusRecord::GetThird(std::uint64_t* c)
{
    if (c != nullptr)
    {
        *c = c_;
    }
    return thirdSet_ && kind_ == kKindValuesSet;
}

bool ViewerStatusRecord::GetFourth(std::uint64_t* d)
{
    if (d != nullptr)
    {
        *d = d_;
    }
    return fourthSet_ && kind_ == kKindValuesSet;
}

void ViewerStatusRecord::SetPair(std::uint64_t a, std::uint64_t b)
{
    a_ = a;
    b_ = b;
    pairSet_ = true;
    kind_ = kKindValuesSet;
}

void ViewerStatusRecord::ClearPair()
{
    pairSet_ = false;
    // The kind is shared, so GetThird and GetFourth also answer false until a setter puts it back
    // to 2.
    kind_ = kKindValuesCleared;
}

void ViewerStatusRecord::SetThird(std::uint64_t c)
{
    c_ = c;
    thirdSet_ = true;
    kind_ = kKindValuesSet;
}

void ViewerStatusRecord::SetFourth(std::uint64_t d)
{
    d_ = d;
    fourthSet_ = true;
    kind_ = kKindValuesSet;
}

void ViewerStatusRecord::ClearOthers()
{
    thirdSet_ = false;
    fourthSet_ = false;
}

void ViewerStatusRecord::CopyFrom(VXViewerStatus& source)
{
    // The name is taken once: later copies refresh the kind and values but keep the first
    // non-empty name.
    if (name_.empty())
    {
        name_ = source.GetName();
    }
    kind_ = source.GetKind();
    pairSet_ = source.GetPair(&a_, &b_);
    thirdSet_ = source.GetThird(&c_);
    fourthSet_ = source.GetFourth(&d_);
}

// ---------------------------------------------------------------- VXViewerBase

VXViewerBase::VXViewerBase() = default;

VXViewerBase::~VXViewerBase()
{
    std::lock_guard<std::mutex> lock(queueLock_);
    for (CMsgBase* message : dataQueue_)
    {
        message->Release();
    }
    dataQueue_.clear();
}

void VXViewerBase::CopyProperties(VXPluginObject* source)
{
    if (source == nullptr)
    {
        return;
    }
    // Properties match by index, so only the range both objects have is copied: with 5 in the
    // source and 3 here, indexes 0 to 2.
    const int count = std::min(source->GetPropertyCount(), GetPropertyCount());
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        std::vector<std::string> values;
        if (source->GetProperty(i, &name, &values))
        {
            SetProperty(i, name, values);
        }
    }
}

void VXViewerBase::Release()
{
    // Must run before the delete: virtual calls made from the base destructor would no longer
    // reach a derived class's DestroyFrame.
    DestroyView();
    delete this;
}

bool VXViewerBase::SetHost(VXViewerHost* host)
{
    host_ = host;
    return true;
}

void VXViewerBase::DestroyView()
{
    dataEnabled_.store(false);
    spareFlag_.store(false);
    statusEnabled_.store(false);
    if (WindowHandle frame = frame_.exchange(nullptr))
    {
        DestroyFrame(frame);
    }
}

void VXViewerBase::SetDisplaySettings(const DisplaySettings* settings)
{
    if (settings == nullptr)
    {
        return;
    }
    displaySettings_.imperialUnits = settings->imperialUnits;
    displaySettings_.heightAboveEllipsoid = settings->heightAboveEllipsoid;
    displaySettings_.dateFormat = settings->dateFormat;
    displaySettings_.tagTexts.clear();
    for (const std::string& tag : settings->tagTexts)
    {
        displaySettings_.tagTexts.push_back(tag);
    }
}

std::string VXViewerBase::GetReceiverName()
{
    std::lock_guard<std::mutex> lock(queueLock_);
    return receiverName_;
}

bool VXViewerBase::OnReceiverEvent(int receiverIndex, const std::string& name, int event)
{
    switch (event)
    {
    case kEventAttach:
    {
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            // A non-empty name means attached: another attach is refused until a detach clears it,
            // so the viewer serves one receiver at a time.
            if (!receiverName_.empty())
            {
                return false;
            }
            receiverName_ = name;
            receiverIndex_.store(receiverIndex);
        }
        // Outside the lock, because the title is built through GetReceiverName, which takes
        // queueLock_ itself, and a std::mutex must not be locked twice by one thread.
        UpdateFrameTitle();
        return true;
    }
    case kEventDetach:
    {
        FlushData();
        OnDetach(receiverIndex);
        bool held = false;
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            held = !receiverName_.empty();
            if (held)
            {
                receiverName_.clear();
                receiverIndex_.store(-1);
                protocol_.store(-1);
            }
        }
        if (held)
        {
            UpdateFrameTitle();
        }
        return true;
    }
    case kEventRename:
    {
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            receiverName_ = name;
        }
        UpdateFrameTitle();
        return true;
    }
    default:
        return true;
    }
}

void VXViewerBase::SetProtocol(int protocolType)
{
    protocol_.store(protocolType);
}

int VXViewerBase::GetProtocol()
{
    return protocol_.load();
}

bool VXViewerBase::PostData(CMsgBase* message)
{
    if (message == nullptr || window_.load() == nullptr || !dataEnabled_.load() || protocol_.load() == -1)
    {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // The message is only lent, so the queue takes its own reference; PopData passes it to its
        // caller, while FlushData and the destructor release it.
        message->AddRef();
        dataQueue_.push_back(message);
    }
    // Called after the lock is released, so that an override can call PopData.
    OnDataPosted();
    return true;
}

void VXViewerBase::PostStatus(VXViewer* sender, std::uintptr_t value)
{
    if (window_.load() == nullptr || !statusEnabled_.load() || value == 0)
    {
        return;
    }
    auto* status = reinterpret_cast<VXViewerStatus*>(value);
    const auto key = reinterpret_cast<std::uintptr_t>(sender);
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        bool found = false;
        for (ViewerStatusRecord& record : statusRecords_)
        {
            if (record.GetSender() == key)
            {
                record.CopyFrom(*status);
                found = true;
                break;
            }
        }
        // With the list full, a new sender's status is dropped, while known senders are still
        // updated.
        if (!found && statusRecords_.size() < kMaxStatusRecords)
        {
            statusRecords_.emplace_back(key, *status);
        }
    }
    OnStatusPosted();
}

CMsgBase* VXViewerBase::PopData()
{
    std::lock_guard<std::mutex> lock(queueLock_);
    if (dataQueue_.empty())
    {
        return nullptr;
    }
    CMsgBase* message = dataQueue_.front();
    dataQueue_.pop_front();
    return message;
}

void VXViewerBase::FlushData()
{
    std::deque<CMsgBase*> flushed;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // Swapping empties the queue in one step, so the releases run without holding the lock.
        flushed.swap(dataQueue_);
    }
    for (CMsgBase* message : flushed)
    {
        message->Release();
    }
    if (window_.load() != nullptr)
    {
        OnDataFlushed();
    }
}

bool VXViewerBase::GetStatus(std::size_t index, ViewerStatusRecord* out)
{
    std::lock_guard<std::mutex> lock(queueLock_);
    if (out == nullptr || index >= statusRecords_.size())
    {
        return false;
    }
    *out = statusRecords_[index];
    // A one-shot record goes as it is read and later ones move down: after index 0 of two is
    // removed, the former index 1 is read at 0.
    if (out->GetKind() == kKindOneShot)
    {
        statusRecords_.erase(statusRecords_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return true;
}

bool VXViewerBase::CreateViewerFrame(std::uint32_t style)
{
    bool result = false;
    // window_ must be set before this call; otherwise no frame is made and data stays disabled.
    if (window_.load() != nullptr)
    {
        WindowHandle frame = MakeFrame(style);
        frame_.store(frame);
        if (frame != nullptr)
        {
            OnFrameCreated(frame);
            UpdateFrameTitle();
            result = true;
        }
    }
    dataEnabled_.store(result);
    return result;
}

void VXViewerBase::OnFrameCreated(WindowHandle) {}

std::string VXViewerBase::MakeFrameTitle()
{
    const std::string receiver = GetReceiverName();
    return GetObjectName() + std::string(res::kFrameTitleSeparator) +
           (receiver.empty() ? std::string(res::kNotConnected) : receiver);
}

void VXViewerBase::UpdateFrameTitle()
{
    if (WindowHandle frame = frame_.load())
    {
        SetFrameTitle(frame, MakeFrameTitle());
    }
}

void VXViewerBase::OnViewDestroyed()
{
    const WindowHandle window = window_.exchange(nullptr);
    const WindowHandle frame = frame_.exchange(nullptr);
    // Both handles were cleared above, so a repeated call finds two nulls and does not tell the
    // host again.
    if ((window != nullptr || frame != nullptr) && host_ != nullptr)
    {
        host_->OnViewClosed();
    }
}

// A class that does not override this gets no frame, so CreateViewerFrame answers false and
// PostData refuses messages.
WindowHandle VXViewerBase::MakeFrame(std::uint32_t)
{
    return nullptr;
}

void VXViewerBase::DestroyFrame(WindowHandle) {}

void VXViewerBase::SetFrameTitle(WindowHandle, const std::string&) {}
