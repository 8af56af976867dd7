// AGPS protocol objects: bytes to host-link responses to messages, and raw packets out.
#include "protocols/agps/AgpsProtocol.h"

#include "protocols/agps/AgpsMsg.h"

#include "platform/ByteIO.h"

#include <cstring>
#include <new>
#include <vector>

// Turns received bytes into messages and messages into raw bytes. Feed passes each byte to the
// wrapper, and whenever a packet lands in the wrapper's one-slot mailbox, TakePacket empties the
// slot, builds a message and delivers it. SendMsg runs the other way: it copies the message's
// bytes into a member buffer and gives them to the wrapper, which calls OnWrapSend for every byte
// it writes. The constructor therefore registers this object as the callback's context, and the
// wrapper, being a member, cannot outlive it. The derived classes supply the names, the type and
// the message class.
CAgpsProtocol::CAgpsProtocol(const char* name, const char* description, ProtocolType type)
{
    SetName(name);
    SetKeyName(name);
    SetDescription(description);
    SetType(type);
    SetVariant(1);
    wrap_.SetOutputCallback(&CAgpsProtocol::OnWrapSend, this);
}

CAgpsProtocol::~CAgpsProtocol() = default;

void CAgpsProtocol::InitFromPrototype(const CProtocol*) {}

void CAgpsProtocol::Destroy()
{
    delete this;
}

bool CAgpsProtocol::Feed(const std::uint8_t* bytes, unsigned length)
{
    if (bytes == nullptr)
        return true;
    for (unsigned i = 0; i < length; ++i)
    {
        if (!wrap_.FeedByte(bytes[i]))
            continue;
        // FeedByte has already reported one packet, so it is taken before FeedMore runs; the other
        // order would let the next frame replace it unread.
        do
            TakePacket();
        while (wrap_.FeedMore());
    }
    return true;
}

void CAgpsProtocol::TakePacket()
{
    if (wrap_.GetState() != AGPSWrap::kMailboxUnread)
        return;
    const std::uint16_t type = wrap_.GetPacketId();
    // An unknown type and a failed allocation both end as null here and share the discard path
    // below.
    CAgpsMsg* message = CAgpsMsg::IsUnknownType(type) ? nullptr : NewMessage();
    if (message == nullptr)
    {
        // A null buffer with size 0 only marks the slot empty. Without this the next packet would
        // be reported as a possible loss.
        wrap_.ReadPacket(nullptr, 0);
        return;
    }
    const std::uint32_t size = CAgpsMsg::GetTypeSize(type);
    // ReadPacket copies at most one whole packet, which is the size of packet_, so a larger table
    // size cannot overrun it.
    if (wrap_.ReadPacket(packet_.data(), size) && message->SetPacket(packet_.data(), size))
        DeliverMessage(message);
    // Gives back the reference NewMessage returned, on success and failure alike.
    message->Release();
}

bool CAgpsProtocol::OnWrapSend(const std::uint8_t* byte, void* context)
{
    auto* protocol = static_cast<CAgpsProtocol*>(context);
    if (protocol == nullptr || byte == nullptr)
        return false;
    return protocol->WriteRaw(byte, 1);
}

const std::string& CAgpsProtocol::GetMsgNameById(std::uint16_t)
{
    ScratchName().clear();
    return ScratchName();
}

CMsgBase* CAgpsProtocol::CreateMsgFromXml(CXmlNode*)
{
    return nullptr;
}

CMsgBase* CAgpsProtocol::CreateMsgByName(const char* typeName, const CMsgBase* source)
{
    CAgpsMsg* message = NewMessage();
    if (message == nullptr)
        return nullptr;
    if (!message->CreateEmpty(typeName, source))
    {
        message->Release();
        return nullptr;
    }
    return message;
}

CMsgBase* CAgpsProtocol::CreateMsgFromPacket(std::uint16_t type, std::span<const std::uint8_t> data)
{
    const std::uint32_t size = CAgpsMsg::GetTypeSize(type);
    // The test for less than 2 comes first because the subtraction is unsigned and would wrap for
    // a size of 0 or 1. With a table size of 10, data must hold exactly 8 bytes.
    if (size < 2 || data.size() != size - 2)
        return nullptr;
    std::vector<std::uint8_t> payload(size);
    platform::ByteWriter writer(payload);
    writer.U16(type, platform::ByteOrder::Little);
    writer.Bytes(data);
    CAgpsMsg* message = NewMessage();
    if (message == nullptr)
        return nullptr;
    if (!message->SetRawBytes(payload.data(), static_cast<unsigned>(payload.size())))
    {
        message->Release();
        return nullptr;
    }
    return message;
}

bool CAgpsProtocol::SendMsg(CMsgBase* message, bool echo)
{
    if (message == nullptr || !HasRawSendCallback())
        return false;
    const unsigned size = message->GetSize(true);
    // Guards the copy into send_; a payload of exactly 10000 bytes still fits.
    if (size > kMaxSendPacket)
        return false;
    const std::uint8_t* data = message->GetData(true);
    if (data == nullptr && size > 0)
        return false;
    if (size > 0)
        std::memcpy(send_.data(), data, size);
    // The echo is delivered before sending, so it appears even when the send then fails. The bytes
    // are already in send_, so changes a callback makes to the message do not reach the line.
    if (HasMsgCallback() && echo)
    {
        message->SetEchoFlag(1);
        DeliverMessage(message);
    }
    return wrap_.Send(std::span<const std::uint8_t>(send_.data(), size));
}

void CAgpsProtocol::GetMsgTypeList(MsgTypeList* list)
{
    if (list == nullptr)
        return;
    list->protocolName = GetName();
    list->rows.clear();
    for (const AgpsMsgTypeListEntry& row : agps::MsgTypeList())
        list->rows.push_back({row.name, row.description, row.kind});
}

bool CAgpsProtocol::IsMsgTypeSeen(int)
{
    return false;
}

void CAgpsProtocol::ClearSeenMsgTypes() {}

void CAgpsProtocol::ResetParser()
{
    wrap_.ResetReader();
}

void CAgpsProtocol::MarkMsgTypeSeen(int) {}

// ---- The two protocols ----

CAgps3gppProtocol::CAgps3gppProtocol() : CAgpsProtocol("AGPS3GPP", "AGPS 3GPP Protocol", PROTOCOL_AGPS3GPP) {}

CAgpsMsg* CAgps3gppProtocol::NewMessage() const
{
    // The non-throwing new returns null when memory runs out, which the callers of NewMessage test
    // for.
    return new (std::nothrow) CAgps3gppMsg();
}

CAgps3gpp2Protocol::CAgps3gpp2Protocol()
    : CAgpsProtocol("AGPS3GPP2", "AGPS 3GPP2 Protocol", PROTOCOL_AGPS3GPP2)
{
}

CAgpsMsg* CAgps3gpp2Protocol::NewMessage() const
{
    return new (std::nothrow) CAgps3gpp2Msg();
}
