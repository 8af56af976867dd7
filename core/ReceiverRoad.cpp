// CVXReceiver's message road: bytes to protocols, messages to history, store, sinks, recordings,
// consoles and listeners; the history chain with its trim; sending.
#include "core/Receiver.h"

#include <thread>

#include "core/Core.h"
#include "messages/MsgBase.h"
#include "pluginapi/PluginObject.h"
#include "protocols/framework/Protocol.h"

void CVXReceiver::OnData(const std::uint8_t* data, std::uint16_t length)
{
    if (state_.load(std::memory_order_relaxed) != kStateOnline || data == nullptr)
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
        std::lock_guard<std::recursive_mutex> lock(protocolLock_);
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
        core->PrintString(line);
    }
}

void CVXReceiver::InjectMessage(CMsgBase* message)
{
    if (state_.load() != kStatePaused)
    {
        Deliver(message);
    }
}

void CVXReceiver::Reset()
{
    if (store_ != nullptr)
    {
        store_->Clear();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(sinkLock_);
        if (navConsole_ != nullptr)
        {
            navConsole_->Reset();
        }
        if (msgConsole_ != nullptr)
        {
            msgConsole_->Reset();
        }
    }
    ResetParsers();
    std::lock_guard<std::recursive_mutex> lock(listenerLock_);
    for (std::size_t i = 0; i < listeners_.size(); ++i)
    {
        listeners_[i]->OnReceiverReset(this, 1);
    }
}

void CVXReceiver::ResetParsers()
{
    if (state_.load() != kStateOnline)
    {
        return;
    }
    for (std::size_t i = 0;; ++i)
    {
        std::lock_guard<std::recursive_mutex> lock(protocolLock_);
        if (i >= protocols_.size())
        {
            break;
        }
        protocols_[i]->ResetParser();
    }
}

void CVXReceiver::OnMessage(void* context, CMsgBase* message)
{
    if (context != nullptr)
    {
        static_cast<CVXReceiver*>(context)->Deliver(message);
    }
}

void CVXReceiver::Deliver(CMsgBase* message)
{
    if (message == nullptr)
    {
        return;
    }
    // 1. History (online only).
    if (state_.load(std::memory_order_relaxed) == kStateOnline)
    {
        AppendHistory(message);
    }
    // 2. Almanac and ephemeris store.
    if (store_ != nullptr)
    {
        store_->StoreFromMessage(message);
    }
    // 3. Command dialogs waiting for answers, TBP first.
    {
        std::lock_guard<std::recursive_mutex> lock(sinkLock_);
        if (tbpSink_ != nullptr)
        {
            tbpSink_->OnMessage(message);
        }
        if (nmeaSink_ != nullptr)
        {
            nmeaSink_->OnMessage(message);
        }
    }
    // 4. Recordings, in the order they were started.
    {
        std::lock_guard<std::mutex> lock(recordingsLock_);
        for (IMsgLogWriter* writer : recordings_)
        {
            writer->Write(message, 0);
        }
    }
    // 5. Consoles: navigation, then message.
    {
        std::lock_guard<std::recursive_mutex> lock(sinkLock_);
        if (navConsole_ != nullptr)
        {
            navConsole_->OnMessage(message);
        }
        if (msgConsole_ != nullptr)
        {
            msgConsole_->OnMessage(message);
        }
    }
    // 6. Listeners in subscription order, each told the history limit first. Walked by position: a
    // listener may unsubscribe (or the road may run again) from inside its call.
    const auto maximum = static_cast<std::int32_t>(GetLoggingSettings()->GetMaxMsgAmount());
    std::lock_guard<std::recursive_mutex> lock(listenerLock_);
    for (std::size_t i = 0; i < listeners_.size(); ++i)
    {
        VXReceiverListener* listener = listeners_[i];
        listener->SetHistoryLimit(maximum);
        listener->OnMessage(message);
    }
}

void CVXReceiver::AppendHistory(CMsgBase* message)
{
    if (message == nullptr)
    {
        return;
    }
    // A message enters a history once: one that already carries a serial number has been kept
    // (here or by another receiver) and its links belong to that chain.
    if (message->GetSerial() != 0)
    {
        return;
    }
    CVXCore* core = CVXCore::Instance();
    const std::int32_t serial = core != nullptr ? core->NextId() : 0;
    message->SetSerial(static_cast<std::uint32_t>(serial));
    message->SetReceiverIndex(index_.load(std::memory_order_relaxed));
    {
        std::lock_guard<std::mutex> lock(historyLock_);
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
        historyCount_.fetch_add(1, std::memory_order_relaxed);
    }
    message->PublishToWindows();
    TrimHistory(false);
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
        const auto limit = static_cast<std::int64_t>(GetLoggingSettings()->GetMaxMsgAmount()) + kTrimBatch;
        toRemove = count > limit ? kTrimBatch : 0;
    }
    if (toRemove <= 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(historyLock_);
    // While other holders (a busy recording's queue) keep the old messages, a walk finds nothing to
    // release; walk again only after another batch has arrived, not on every append.
    if (!all && count < trimRetryCount_)
    {
        return;
    }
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
        --count;
        message = next;
    }
    trimRetryCount_ = !all && toRemove > 0 ? historyCount_.load() + kTrimBatch : 0;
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

bool CVXReceiver::SendMsg(CMsgBase* message)
{
    if (message == nullptr || !IsDeviceOpen() || state_.load() != kStateOnline)
    {
        return false;
    }
    // The protocol is shared with the delivering thread, which feeds it under the same lock.
    std::lock_guard<std::recursive_mutex> lock(protocolLock_);
    bool sent = false;
    const std::string* protocolName = message->GetProtocolName();
    if (protocolName != nullptr && *protocolName == "CUSTOM")
    {
        const unsigned size = message->GetSize(true);
        if (size > kMaxCustomSize)
        {
            return false;
        }
        sent = WriteDevice(message->GetData(true), size);
    }
    else
    {
        CProtocol* protocol = nullptr;
        for (CProtocol* candidate : protocols_)
        {
            if (candidate->GetType() == message->GetProtocolType())
            {
                protocol = candidate;
                break;
            }
        }
        if (protocol == nullptr)
        {
            return false;
        }
        sent = protocol->SendMsg(message, false);
    }
    if (sent)
    {
        message->SetStatus(MsgStatus::SentMessage);
        Deliver(message);
    }
    return sent;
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

bool CVXReceiver::CreateMsgByName(int protocolType, const char* name, CMsgBase** inOut)
{
    if (inOut == nullptr)
    {
        return false;
    }
    CProtocol* protocol = nullptr;
    for (int i = 0; i < GetProtocolCount(); ++i)
    {
        if (GetProtocol(i)->GetType() == protocolType)
        {
            protocol = GetProtocol(i);
            break;
        }
    }
    if (protocol == nullptr)
    {
        *inOut = nullptr;
        return false;
    }
    *inOut = protocol->CreateMsgByName(name, *inOut);
    if (*inOut == nullptr)
    {
        return false;
    }
    (*inOut)->SetReceiverIndex(index_.load());
    (*inOut)->SetNext(nullptr);
    (*inOut)->SetPrev(nullptr);
    (*inOut)->PublishToWindows();
    return true;
}

bool CVXReceiver::CreateMsgFromXml(int protocolType, CXmlNode* element, CMsgBase** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = nullptr;
    for (int i = 0; i < GetProtocolCount(); ++i)
    {
        if (GetProtocol(i)->GetType() == protocolType)
        {
            *out = GetProtocol(i)->CreateMsgFromXml(element);
            break;
        }
    }
    if (*out == nullptr)
    {
        return false;
    }
    (*out)->SetReceiverIndex(index_.load());
    (*out)->SetNext(nullptr);
    (*out)->SetPrev(nullptr);
    (*out)->PublishToWindows();
    return true;
}

const std::string* CVXReceiver::GetMsgNameById(int protocolType, std::uint16_t id)
{
    // Viewers ask from the delivering threads of other receivers as well: one buffer per thread.
    thread_local std::string name;
    name.clear();
    for (int i = 0; i < GetProtocolCount(); ++i)
    {
        if (GetProtocol(i)->GetType() == protocolType)
        {
            name = GetProtocol(i)->GetMsgNameById(id);
            break;
        }
    }
    return &name;
}
