// CProtocol base operations: callbacks, names, version text and the version probing.
#include "protocols/framework/Protocol.h"

#include "messages/CoreHooks.h"
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgBase.h"
#include "platform/AsciiCase.h"
#include "platform/Numbers.h"
#include "protocols/tbp/catalog/TbpCatalog.h"

#include <array>

namespace
{

// Shared base behaviour of the protocols: it keeps the callbacks and version state, passes
// finished messages on and asks a receiver for its version. Messages go out through DeliverMessage
// or HandOverMessage, bytes through WriteRaw. ProbeVersion looks at one message per call and,
// while the version stays unknown, calls SendVersionRequest, which builds a message and gives it
// to the derived class's SendMsg. The order of this table must match ProtocolType, because
// GetTypeName and GetTypeByName use the index as the type number.
constexpr std::array<const char*, 4> kTypeNames = {"NMEA", "TBP", "AGPS3GPP", "AGPS3GPP2"};

} // namespace

CProtocol::~CProtocol() = default;

void CProtocol::SetMsgCallback(MsgCallback callback, void* context)
{
    msgCallback_ = callback;
    // Both message callbacks share msgContext_, so an owning callback has to be set after this
    // call, or it is lost here.
    owningMsgCallback_ = nullptr;
    msgContext_ = context;
}

void CProtocol::SetRawSendCallback(RawSendCallback callback, void* context)
{
    rawSendCallback_ = callback;
    rawSendContext_ = context;
}

void CProtocol::ResetParser() {}

const char* CProtocol::GetTypeName(int type)
{
    if (type < 0 || type >= static_cast<int>(kTypeNames.size()))
        return "";
    return kTypeNames[static_cast<std::size_t>(type)];
}

int CProtocol::GetTypeByName(const std::string& name)
{
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
        if (platform::EqualsNoCase(name, kTypeNames[i]))
            return static_cast<int>(i);
    return -1;
}

void CProtocol::SetVariant(std::int32_t variant)
{
    variant_.store(variant, std::memory_order_relaxed);
    if (variant == 1)
    {
        versionMajor_ = 0;
        versionMinor_ = 9;
    }
    else if (variant == 2)
    {
        versionMajor_ = 1;
        versionMinor_ = 0;
    }
}

const std::string& CProtocol::GetVersionText()
{
    if (versionMajor_ == 0 && versionMinor_ == 0)
        versionText_ = "Protocol version is not set.";
    else
        versionText_ = platform::FormatC("Protocol version %d.%d", {versionMajor_, versionMinor_});
    // The reference points to a member that the next call rewrites, so a caller that needs the old
    // text must copy it.
    return versionText_;
}

void CProtocol::DeliverMessage(CMsgBase* message)
{
    if (msgCallback_ != nullptr)
        msgCallback_(msgContext_, message);
}

void CProtocol::HandOverMessage(CMsgBase* message)
{
    if (owningMsgCallback_ != nullptr)
    {
        owningMsgCallback_(msgContext_, message);
        // The reference now belongs to the callback; going on to Release would drop it a second
        // time.
        return;
    }
    DeliverMessage(message);
    message->Release();
}

bool CProtocol::WriteRaw(const std::uint8_t* bytes, unsigned length)
{
    if (rawSendCallback_ == nullptr)
        return false;
    return rawSendCallback_(rawSendContext_, bytes, length);
}

void CProtocol::ProbeVersion(CMsgBase* message)
{
    if (message == nullptr)
        return;
    if (logPlayer_)
    {
        message->AssumeLatestVersion();
        return;
    }
    message->LearnVersion();
    if (message->IsVersionKnown())
    {
        // With the tries used up, later messages of unknown version trigger no request either.
        probeCounter_ = kProbeInterval;
        probeTries_ = kProbeTries;
        return;
    }
    if (probeTries_ >= kProbeTries)
        return;
    // With an interval of 50 and 2 tries, requests go out at the 50th and 100th message of unknown
    // version, then no more.
    if (++probeCounter_ >= kProbeInterval)
    {
        hooks::PrintLine("Send version request.");
        SendVersionRequest();
        probeCounter_ = 0;
        // The try counts even if SendVersionRequest returned early without sending.
        ++probeTries_;
    }
}

void CProtocol::SendVersionRequest()
{
    CFieldRecord request;
    request.GetField(FieldId::CommandClass)->SetWord(100); // get configuration
    request.GetField(FieldId::Subsection)->SetWord(0);
    request.GetField(FieldId::Command)->SetWord(302); // version section
    request.GetField(FieldId::DataLength)->SetWord(0);

    const char* name = nullptr;
    if (type_ == PROTOCOL_TBP)
    {
        const std::int32_t variant = GetVariant();
        if (variant == 1)
            name = tbp::GetTbpMsgName(0x206);
        else if (variant == 2)
            name = tbp::GetTbpTransferMsgName(0x206);
    }
    else if (type_ == PROTOCOL_NMEA)
        name = "PTRK";
    // A TBP protocol with variant 0 and both AGPS types end here, having no request message.
    if (name == nullptr)
        return;

    CMsgBase* message = CreateMsgByName(name, nullptr);
    if (message == nullptr)
        return;
    // A request that could not be built is never sent: an empty command frame could change the
    // receiver's configuration.
    if (!message->BuildFromParams(&request))
    {
        message->Release();
        return;
    }
    // Set before sending, because the echo shows this same message to the message callback.
    message->SetStatus(MsgStatus::SentMessage);
    SendMsg(message, true);
    message->Release();
}
