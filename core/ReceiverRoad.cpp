// CVXReceiver's message road: bytes to protocols, messages to history, store, sinks, recordings,
// consoles and listeners; the history chain with its trim; sending.
#include "core/Receiver.h"

#include <algorithm>
#include <thread>

#include "core/Core.h"
#include "messages/MsgBase.h"
#include "pluginapi/PluginObject.h"
#include "protocols/framework/Protocol.h"

namespace
{

// The receiver whose protocol scope this thread is inside, if any.
thread_local CVXReceiver* t_protocolScope = nullptr;
// Emptied batch buffers of this thread, so that handing on framed messages does not allocate.
thread_local std::vector<std::vector<CMsgBase*>> t_spareBatches;

} // namespace

CVXReceiver::ProtocolScope::ProtocolScope(CVXReceiver& receiver)
    : receiver_(receiver), outerScope_(t_protocolScope)
{
    receiver_.protocolLock_.lock();
    ++receiver_.protocolDepth_;
    t_protocolScope = &receiver_;
}

CVXReceiver::ProtocolScope::~ProtocolScope()
{
    std::vector<CMsgBase*> batch;
    if (--receiver_.protocolDepth_ == 0 && !receiver_.framed_.empty())
    {
        if (!t_spareBatches.empty())
        {
            batch.swap(t_spareBatches.back());
            t_spareBatches.pop_back();
        }
        batch.swap(receiver_.framed_);
    }
    t_protocolScope = outerScope_;
    receiver_.protocolLock_.unlock();
    if (batch.empty())
    {
        return;
    }
    receiver_.Deliver(batch);
    for (CMsgBase* message : batch)
    {
        message->Release();
    }
    batch.clear();
    t_spareBatches.push_back(std::move(batch));
}

void CVXReceiver::OnData(const std::uint8_t* data, std::uint16_t length)
{
    if (data == nullptr)
    {
        return;
    }
    // Counted before the state is read: a switch to replay that changed the state then waits for
    // this block to leave the road.
    inFlight_.fetch_add(1);
    // Bytes the log player reads from a file may wait for a recording's disk, as may those of a
    // caller that said so (a conversion); a serial device's may not.
    const CDiskWaitScope diskWait(CDiskWaitScope::MayWait() || IsLogPlayerDevice());
    struct InFlight
    {
        std::atomic<int>& count;
        ~InFlight() { count.fetch_sub(1); }
    } inFlight{inFlight_};
    if (state_.load() != kStateOnline)
    {
        return;
    }
    IMsgLogWriter* autoLog = autoLog_.load(std::memory_order_acquire);
    if (autoLog != nullptr && GetLoggingSettings()->GetDebugMode())
    {
        autoLog->WriteRaw(data, length);
    }
    if (statusPane_ != nullptr)
    {
        statusPane_->FlashRx(50);
    }
    for (std::size_t i = 0;; ++i)
    {
        ProtocolScope scope(*this);
        if (i >= protocols_.size())
        {
            break;
        }
        if (!protocols_[i]->Feed(data, length) && statusPane_ != nullptr)
        {
            statusPane_->FlashError(400);
        }
    }
}

void CVXReceiver::LogLine(std::string_view line)
{
    if (CVXCore* core = CVXCore::Instance())
    {
        core->PrintRepeating(line);
    }
}

void CVXReceiver::InjectMessage(CMsgBase* message)
{
    if (state_.load() != kStatePaused)
    {
        // The replayer reads what it injects from the history or a file: it may wait for the disk.
        const CDiskWaitScope diskWait(true);
        Deliver(message);
    }
}

void CVXReceiver::Reset()
{
    if (store_ != nullptr)
    {
        store_->Clear();
    }
    for (IConsoleWindow* const* slot : {&navConsole_, &msgConsole_})
    {
        if (IConsoleWindow* console = BeginSlotCall(*slot))
        {
            console->Reset();
            EndCall(console);
        }
    }
    ResetParsers();
    ForEachListener([this](VXReceiverListener* listener) { listener->OnReceiverReset(this, 1); });
}

void CVXReceiver::ResetParsers()
{
    if (state_.load() != kStateOnline)
    {
        return;
    }
    DropPartialFrames();
}

void CVXReceiver::DropPartialFrames()
{
    for (std::size_t i = 0;; ++i)
    {
        ProtocolScope scope(*this);
        if (i >= protocols_.size())
        {
            break;
        }
        protocols_[i]->ResetParser();
    }
}

void CVXReceiver::OnMessage(void* context, CMsgBase* message)
{
    auto* receiver = static_cast<CVXReceiver*>(context);
    if (receiver == nullptr || message == nullptr)
    {
        return;
    }
    if (t_protocolScope == receiver)
    {
        // Framed inside a protocol call: the scope hands it on once the protocol lock is released.
        message->AddRef();
        receiver->framed_.push_back(message);
        return;
    }
    receiver->Deliver(message);
}

void CVXReceiver::OnOwnedMessage(void* context, CMsgBase* message)
{
    auto* receiver = static_cast<CVXReceiver*>(context);
    if (message == nullptr)
    {
        return;
    }
    if (receiver != nullptr && t_protocolScope == receiver)
    {
        // The protocol's reference goes with it to the batch the scope hands on.
        receiver->framed_.push_back(message);
        return;
    }
    if (receiver != nullptr)
    {
        receiver->Deliver(message);
    }
    message->Release();
}

void CVXReceiver::BeginCall(const void* target)
{
    activeCalls_.push_back(ActiveCall{target, std::this_thread::get_id()});
}

void CVXReceiver::EndCall(const void* target)
{
    {
        std::lock_guard<std::mutex> lock(handoffLock_);
        const std::thread::id self = std::this_thread::get_id();
        for (auto call = activeCalls_.rbegin(); call != activeCalls_.rend(); ++call)
        {
            if (call->target == target && call->thread == self)
            {
                activeCalls_.erase(std::next(call).base());
                break;
            }
        }
    }
    handoffDone_.notify_all();
}

void CVXReceiver::WaitForCalls(std::unique_lock<std::mutex>& lock, const void* target)
{
    // Calls on this thread are further up its own stack (a target that removes itself).
    const std::thread::id self = std::this_thread::get_id();
    handoffDone_.wait(lock,
                      [&]
                      {
                          return std::none_of(activeCalls_.begin(), activeCalls_.end(),
                                              [&](const ActiveCall& call)
                                              { return call.target == target && call.thread != self; });
                      });
}

void CVXReceiver::ForEachListener(const std::function<void(VXReceiverListener*)>& call)
{
    std::shared_ptr<const std::vector<VXReceiverListener*>> listeners;
    {
        std::lock_guard<std::mutex> lock(handoffLock_);
        listeners = listeners_;
    }
    for (VXReceiverListener* listener : *listeners)
    {
        {
            // One that left since the walk began is not called any more.
            std::lock_guard<std::mutex> lock(handoffLock_);
            if (std::find(listeners_->begin(), listeners_->end(), listener) == listeners_->end())
            {
                continue;
            }
            BeginCall(listener);
        }
        call(listener);
        EndCall(listener);
    }
}

void CVXReceiver::Deliver(std::span<CMsgBase* const> messages)
{
    if (!messages.empty() && messages.front() == nullptr)
    {
        // Only a single message comes from outside the road: a null one is nothing to deliver.
        return;
    }
    // 1. History (online only) and 2. recordings, in the order they were started.
    KeepAndRecord(messages, state_.load(std::memory_order_relaxed) == kStateOnline);
    // 3. Almanac and ephemeris store.
    if (store_ != nullptr)
    {
        for (CMsgBase* message : messages)
        {
            store_->StoreFromMessage(message);
        }
    }
    // Nobody to hand them to (no command sink, console or listener): no hand-off lock either.
    if (!hasHandOffs_.load(std::memory_order_acquire))
    {
        return;
    }
    // Each sink, console and listener takes the whole batch within one call: the hand-off lock is
    // taken a few times per batch and target, not per message. Each sees the messages in order, and
    // one that leaves meanwhile gets no further message.
    const auto maximum = static_cast<std::int32_t>(GetLoggingSettings()->GetMaxMsgAmount());
    // 4. Command dialogs waiting for answers, TBP first.
    for (VXMessageSink* const* slot : {&tbpSink_, &nmeaSink_})
    {
        std::uint64_t changes = 0;
        if (VXMessageSink* sink = BeginSlotCall(*slot, &changes))
        {
            for (CMsgBase* message : messages)
            {
                if (!StillHandingTo(changes, [&] { return *slot == sink; }))
                {
                    break;
                }
                sink->OnMessage(message);
            }
            EndCall(sink);
        }
    }
    // 5. Consoles: navigation, then message.
    for (IConsoleWindow* const* slot : {&navConsole_, &msgConsole_})
    {
        std::uint64_t changes = 0;
        if (IConsoleWindow* console = BeginSlotCall(*slot, &changes))
        {
            for (CMsgBase* message : messages)
            {
                if (!StillHandingTo(changes, [&] { return *slot == console; }))
                {
                    break;
                }
                console->OnMessage(message);
            }
            EndCall(console);
        }
    }
    // 6. Listeners in subscription order, each told the history limit first.
    std::uint64_t changes = handOffChanges_.load(std::memory_order_acquire);
    ForEachListener(
        [&](VXReceiverListener* listener)
        {
            for (CMsgBase* message : messages)
            {
                if (!StillHandingTo(changes,
                                    [&]
                                    {
                                        return std::find(listeners_->begin(), listeners_->end(), listener) !=
                                               listeners_->end();
                                    }))
                {
                    break;
                }
                listener->SetHistoryLimit(maximum);
                listener->OnMessage(message);
            }
        });
}

void CVXReceiver::NoteHandOffs()
{
    handOffChanges_.fetch_add(1, std::memory_order_acq_rel);
    hasHandOffs_.store(tbpSink_ != nullptr || nmeaSink_ != nullptr || navConsole_ != nullptr ||
                           msgConsole_ != nullptr || !listeners_->empty(),
                       std::memory_order_release);
}

void CVXReceiver::KeepAndRecord(std::span<CMsgBase* const> messages, bool keep)
{
    CVXCore* core = CVXCore::Instance();
    const std::int32_t index = index_.load(std::memory_order_relaxed);
    bool appended = false;
    // Recordings over their bound; filled only then.
    std::vector<std::shared_ptr<CRecordingRoom>> full;
    {
        // The recordings get the batch inside the same hold of the history lock: a recording that
        // StartLog begins meanwhile (under both locks) finds the batch either in the history it
        // queues or among the live messages, never in both.
        std::unique_lock<std::mutex> history(historyLock_, std::defer_lock);
        if (keep)
        {
            history.lock();
            for (CMsgBase* message : messages)
            {
                // A message enters a history once: one that already carries a serial number has been
                // kept (here or by another receiver) and its links belong to that chain.
                if (message == nullptr || message->GetSerial() != 0)
                {
                    continue;
                }
                const std::int32_t serial = core != nullptr ? core->NextId() : 0;
                message->SetSerial(static_cast<std::uint32_t>(serial));
                message->SetReceiverIndex(index);
                message->AddRef();
                message->SetNext(nullptr);
                message->SetPrev(newest_);
                if (newest_ == nullptr)
                {
                    oldest_ = message;
                }
                else
                {
                    newest_->SetNext(message);
                }
                newest_ = message;
                appendedRing_[appended_++ % kAppendedRing] = message;
                historyCount_.fetch_add(1, std::memory_order_relaxed);
                appended = true;
            }
        }
        std::lock_guard<std::mutex> recordings(recordingsLock_);
        for (IMsgLogWriter* writer : recordings_)
        {
            writer->WriteBatch(messages);
            CRecordingRoom* room = writer->GetRoom();
            if (room != nullptr && room->IsFull())
            {
                full.push_back(room->shared_from_this());
            }
        }
    }
    // Back-pressure: a recording whose queue is over its bound holds this thread here until its writer
    // has made room, so the source runs at the writer's speed and nothing is dropped. The wait comes
    // only now, with the history and recordings locks let go: the GUI thread takes them (StartLog,
    // StopLog, the Stop dialog's list, a history view), so waiting inside them could freeze the window
    // behind a slow disk, and a recording started meanwhile must still find this batch either in the
    // history or among its live messages, never in both (both are decided inside the hold above, as
    // before). The queue overshoots its bound by at most one batch. The room outlives a recording
    // stopped meanwhile, and stopping or failing closes it, so this never waits for a recording that
    // will not write.
    // A source that cannot wait for the disk (a serial device's thread, the GUI thread) waits only a
    // short time: past it the recording leaves its messages out until the writer catches up.
    for (const std::shared_ptr<CRecordingRoom>& room : full)
    {
        if (CDiskWaitScope::MayWait())
        {
            room->WaitForRoom();
        }
        else if (!room->IsStalled() && !room->WaitForRoomFor(kStalledDiskWait))
        {
            // Once per stall: until it ends, this recording leaves such messages out at once.
            room->MarkStalled();
        }
    }
    if (!appended)
    {
        return;
    }
    for (CMsgBase* message : messages)
    {
        if (message != nullptr)
        {
            message->PublishToWindows();
        }
    }
    TrimHistory(false);
}

void CVXReceiver::PrefetchOldest(std::int32_t count) const
{
    // Without messages that others held past earlier trims, the oldest of the history is the one
    // appended historyCount_ appends ago; with them, these are a little newer ones, still next in
    // turn. Asked for all at once, their waits for memory overlap instead of following one another.
    constexpr std::int32_t kMostAhead = 2 * kTrimBatch;
    const std::int32_t history = historyCount_.load(std::memory_order_relaxed);
    if (history <= 0 || static_cast<std::size_t>(history) > kAppendedRing)
    {
        return;
    }
    const std::uint64_t first = appended_ - static_cast<std::uint64_t>(history);
    for (std::int32_t i = 0; i < std::min({count, history, kMostAhead}); ++i)
    {
        // A hint may point at a message that is gone: a prefetch never faults and reads nothing.
        const auto* start =
            reinterpret_cast<const char*>(appendedRing_[(first + static_cast<std::uint64_t>(i)) % kAppendedRing]);
        if (start == nullptr)
        {
            continue;
        }
        // The count and the history links lie within the object's first two cache lines.
        __builtin_prefetch(start, 1, 3);
        __builtin_prefetch(start + 64, 1, 3);
    }
}

void CVXReceiver::Unlink(CMsgBase* message)
{
    CMsgBase* prev = message->GetPrev();
    CMsgBase* next = message->GetNext();
    if (prev != nullptr)
    {
        prev->SetNext(next);
    }
    else
    {
        oldest_ = next;
    }
    if (next != nullptr)
    {
        next->SetPrev(prev);
    }
    else
    {
        newest_ = prev;
    }
    message->SetPrev(nullptr);
    message->SetNext(nullptr);
}

void CVXReceiver::TrimHistory(bool all)
{
    std::int32_t count = historyCount_.load();
    std::int32_t toRemove = 0;
    if (all)
    {
        toRemove = count;
    }
    else
    {
        // Whole batches, as many as bring the count back to the limit (a delivery may add several).
        const auto limit = static_cast<std::int64_t>(GetLoggingSettings()->GetMaxMsgAmount()) + kTrimBatch;
        toRemove = count > limit
                       ? static_cast<std::int32_t>((count - limit + kTrimBatch - 1) / kTrimBatch * kTrimBatch)
                       : 0;
    }
    if (toRemove <= 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(historyLock_);
    // While other holders (a busy recording's queue) keep the old messages, a walk finds little to
    // release; walk again only after more have arrived (see the end), not on every append.
    if (!all && count < trimRetryCount_)
    {
        return;
    }
    PrefetchOldest(toRemove);
    std::int32_t passed = 0; // messages walked over because others still hold them
    CMsgBase* message = oldest_;
    while (toRemove > 0 && count > 0 && message != nullptr)
    {
        CMsgBase* next = message->GetNext();
        // Only the history can hand out a new reference (under this lock), so a count below 2 cannot
        // grow while we look. In the all mode every message leaves: one still held elsewhere goes on
        // alone with its other holders' references and no links into the chain.
        if (all || message->GetRefCount() < 2)
        {
            Unlink(message);
            historyCount_.fetch_sub(1);
            message->Release();
            --toRemove;
        }
        else
        {
            ++passed;
        }
        --count;
        message = next;
    }
    // A walk that could not release enough is tried again after another batch, or after half as
    // many arrivals as it walked over in vain, whichever is more: a recording far behind the road
    // then costs a few looks per message, not a walk over the whole history every batch.
    trimRetryCount_ =
        !all && toRemove > 0 ? historyCount_.load() + std::max<std::int32_t>(kTrimBatch, passed / 2) : 0;
    if (!all)
    {
        // The next trim follows the next delivery: asked for now, its messages have long arrived by
        // then, where those asked for just before the walk are still on their way.
        PrefetchOldest(2 * kTrimBatch);
    }
}

int CVXReceiver::GetHistoryInfo(int* count, int* maximum)
{
    const int limit = static_cast<int>(GetLoggingSettings()->GetMaxMsgAmount());
    if (count != nullptr)
    {
        *count = historyCount_.load();
    }
    if (maximum != nullptr)
    {
        *maximum = limit;
    }
    return limit;
}

CMsgBase* CVXReceiver::GetHistoryMessage(std::uint32_t serial, int kind)
{
    std::lock_guard<std::mutex> lock(historyLock_);
    CMsgBase* found = nullptr;
    if (kind == 1)
    {
        found = oldest_;
    }
    else if (kind == 2)
    {
        found = newest_;
    }
    else if (kind == 3)
    {
        int looked = 0;
        for (CMsgBase* message = newest_; message != nullptr; message = message->GetPrev())
        {
            if (message->GetSerial() == serial)
            {
                found = message;
                break;
            }
            if (++looked % 256 == 0)
            {
                std::this_thread::yield();
            }
        }
    }
    if (found != nullptr)
    {
        found->AddRef();
    }
    return found;
}

CMsgBase* CVXReceiver::GetHistoryNeighbour(CMsgBase* from, bool older)
{
    if (from == nullptr)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(historyLock_);
    // A message that left the history has no links, so the walk ends at once.
    const std::string& name = from->GetName();
    for (CMsgBase* message = older ? from->GetPrev() : from->GetNext(); message != nullptr;
         message = older ? message->GetPrev() : message->GetNext())
    {
        if (message->GetName() == name)
        {
            message->AddRef();
            return message;
        }
    }
    return nullptr;
}

bool CVXReceiver::SendMsg(CMsgBase* message)
{
    if (message == nullptr || !IsDeviceOpen() || state_.load() != kStateOnline)
    {
        return false;
    }
    if (!WriteMessage(message))
    {
        return false;
    }
    // On the road after the protocol lock is released, like a received message.
    message->SetStatus(MsgStatus::SentMessage);
    Deliver(message);
    return true;
}

bool CVXReceiver::WriteMessage(CMsgBase* message)
{
    // The protocol is shared with the delivering thread, which feeds it under the same lock.
    ProtocolScope scope(*this);
    const std::string* protocolName = message->GetProtocolName();
    if (protocolName != nullptr && *protocolName == "CUSTOM")
    {
        const unsigned size = message->GetSize(true);
        return size <= kMaxCustomSize && WriteDevice(message->GetData(true), size);
    }
    CProtocol* protocol = FirstOfType(message->GetProtocolType());
    return protocol != nullptr && protocol->SendMsg(message, false);
}

bool CVXReceiver::OnProtocolSend(void* context, const std::uint8_t* data, unsigned length)
{
    if (context == nullptr || data == nullptr || length == 0)
    {
        return false;
    }
    auto* receiver = static_cast<CVXReceiver*>(context);
    const bool ok = receiver->WriteDevice(data, length);
    if (receiver->statusPane_ != nullptr)
    {
        if (ok)
        {
            receiver->statusPane_->FlashTx(100);
        }
        else
        {
            receiver->statusPane_->FlashTx(400);
            receiver->statusPane_->FlashError(400);
        }
    }
    return ok;
}

CProtocol* CVXReceiver::FirstOfType(int protocolType) const
{
    for (CProtocol* protocol : protocols_)
    {
        if (protocol->GetType() == protocolType)
        {
            return protocol;
        }
    }
    return nullptr;
}

bool CVXReceiver::AdoptMadeMessage(CMsgBase* message)
{
    if (message == nullptr)
    {
        return false;
    }
    message->SetReceiverIndex(index_.load());
    message->SetNext(nullptr);
    message->SetPrev(nullptr);
    message->PublishToWindows();
    return true;
}

// Viewers call these on delivering threads as well: the protocols are used under their lock.

bool CVXReceiver::CreateMsgByName(int protocolType, const char* name, CMsgBase** inOut)
{
    if (inOut == nullptr)
    {
        return false;
    }
    {
        ProtocolScope scope(*this);
        CProtocol* protocol = FirstOfType(protocolType);
        *inOut = protocol != nullptr ? protocol->CreateMsgByName(name, *inOut) : nullptr;
    }
    return AdoptMadeMessage(*inOut);
}

bool CVXReceiver::CreateMsgFromXml(int protocolType, CXmlNode* element, CMsgBase** out)
{
    if (out == nullptr)
    {
        return false;
    }
    {
        ProtocolScope scope(*this);
        CProtocol* protocol = FirstOfType(protocolType);
        *out = protocol != nullptr ? protocol->CreateMsgFromXml(element) : nullptr;
    }
    return AdoptMadeMessage(*out);
}

const std::string* CVXReceiver::GetMsgNameById(int protocolType, std::uint16_t id)
{
    // One buffer per calling thread.
    thread_local std::string name;
    name.clear();
    ProtocolScope scope(*this);
    if (CProtocol* protocol = FirstOfType(protocolType))
    {
        name = protocol->GetMsgNameById(id);
    }
    return &name;
}
