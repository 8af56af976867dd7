// CProtocol: the abstract base of the NMEA, TBP and AGPS protocols, with version probing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Guid.h"

class CMsgBase;
class CXmlNode;

// Protocol types, shared with CMsgBase::GetProtocolType.
enum ProtocolType : std::int32_t
{
    PROTOCOL_NMEA = 0,
    PROTOCOL_TBP = 1,
    PROTOCOL_AGPS3GPP = 2,
    PROTOCOL_AGPS3GPP2 = 3
};

// One row of a protocol's message-type list.
struct MsgTypeListRow
{
    std::string name;
    std::string description;
    // NMEA: 0 standard sentence, 2 proprietary or custom; TBP: 0; AGPS: 1 sent, 0 received, 2 other.
    std::int32_t kind = 0;
};

// One protocol's list of message types, filled by CProtocol::GetMsgTypeList; owned by the caller.
struct MsgTypeList
{
    std::string protocolName;
    std::vector<MsgTypeListRow> rows;
};

// The log-player device kind: receivers fed from recorded logs never ask for a version.
inline constexpr platform::Guid kLogPlayerDeviceKind{
    0xBB2D2C75, 0x2BE3, 0x466D, {0xBB, 0x1E, 0x03, 0x23, 0xD9, 0x6A, 0x25, 0x61}};

// A protocol object turns one receiver's byte stream into messages and messages back into bytes.
// The core keeps one prototype per protocol; each receiver owns its own instances, driven under its
// protocol lock: Feed on the thread that delivers bytes, SendMsg on the thread that sends.
class CProtocol
{
public:
    // Receives every message the protocol completes or echoes; the message is lent for the call
    // (take a reference to keep it). Called on the feeding or sending thread.
    using MsgCallback = void (*)(void* context, CMsgBase* message);
    // Writes bytes to the receiver's device; the result is SendMsg's result.
    using RawSendCallback = bool (*)(void* context, const std::uint8_t* bytes, unsigned length);

    // The largest block a receiver hands to Feed at once.
    static constexpr unsigned kMaxFeedBlock = 65535;
    // Messages between two version requests, and the most requests sent.
    static constexpr std::uint16_t kProbeInterval = 50;
    static constexpr std::uint16_t kProbeTries = 2;

    CProtocol() = default;
    CProtocol(const CProtocol&) = delete;
    CProtocol& operator=(const CProtocol&) = delete;

    // ---- Virtual operations, in their fixed order ----
    virtual ~CProtocol();
    virtual void InitFromPrototype(const CProtocol* prototype) = 0;
    // Deletes the object.
    virtual void Destroy() = 0;
    // Frames bytes into messages; false reports a framing error to the caller.
    virtual bool Feed(const std::uint8_t* bytes, unsigned length) = 0;
    virtual void SetMsgCallback(MsgCallback callback, void* context);
    virtual void SetRawSendCallback(RawSendCallback callback, void* context);
    // Message-type name of an ID, in a buffer of the protocol valid until the next call.
    virtual const std::string& GetMsgNameById(std::uint16_t id) = 0;
    // A new message (one reference for the caller) filled from XML, or null.
    virtual CMsgBase* CreateMsgFromXml(CXmlNode* element) = 0;
    // A new message made by CMsgBase::CreateEmpty(name, source) (one reference for the caller), or null.
    virtual CMsgBase* CreateMsgByName(const char* typeName, const CMsgBase* source) = 0;
    // Frames the message and writes it through the raw-send callback; with echo the message also
    // goes to the message callback.
    virtual bool SendMsg(CMsgBase* message, bool echo) = 0;
    virtual void GetMsgTypeList(MsgTypeList* list) = 0;
    virtual bool IsMsgTypeSeen(int type) = 0;
    virtual void ClearSeenMsgTypes() = 0;
    // Drops a partly collected frame. Base: nothing.
    virtual void ResetParser();
    // Asks the receiver for its protocol version (a configuration "get" of the version section).
    virtual void SendVersionRequest();
    virtual void MarkMsgTypeSeen(int type) = 0;
    // Called by Feed after each received message went to the message callback.
    virtual void ProbeVersion(CMsgBase* message);

    // ---- Plain operations ----
    // "NMEA", "TBP", "AGPS3GPP", "AGPS3GPP2"; "" for any other number.
    static const char* GetTypeName(int type);
    // 0 to 3 for the names above (any case); -1 otherwise.
    static int GetTypeByName(const std::string& name);

    const std::string& GetName() const { return displayName_; }
    void SetName(const std::string& name) { displayName_ = name; }
    const std::string& GetKeyName() const { return keyName_; }
    void SetKeyName(const std::string& name) { keyName_ = name; }
    const std::string& GetDescription() const { return description_; }
    void SetDescription(const std::string& text) { description_ = text; }
    std::int32_t GetType() const { return type_; }
    void SetType(std::int32_t type) { type_ = type; }
    // TBP frame variant the protocol speaks: 1 first, 2 second, 0 none. Variant 1 sets the version
    // 0.9 and variant 2 the version 1.0; others leave the version alone.
    // Written on the feeding thread (a TBP signature), read from the GUI thread.
    std::int32_t GetVariant() const { return variant_.load(std::memory_order_relaxed); }
    void SetVariant(std::int32_t variant);
    // "Protocol version %d.%d", or "Protocol version is not set." while it is 0.0.
    const std::string& GetVersionText();
    void SetDeviceGuid(const platform::Guid& kind)
    {
        deviceKind_ = kind;
        logPlayer_ = kind == kLogPlayerDeviceKind;
    }
    platform::Guid GetDeviceGuid() const { return deviceKind_; }
    // A form of the message callback (same context as SetMsgCallback) that takes over the reference
    // a new message comes with, for protocols that hand their messages over (HandOverMessage).
    // SetMsgCallback clears it.
    void SetOwningMsgCallback(MsgCallback callback) { owningMsgCallback_ = callback; }

protected:
    // Hands a message to the message callback when one is set.
    void DeliverMessage(CMsgBase* message);
    // Hands a message the protocol made, with the one reference it holds, to the owning callback,
    // or lends it to the message callback and then drops that reference: either way the protocol
    // is done with it.
    void HandOverMessage(CMsgBase* message);
    // Writes through the raw-send callback; false when none is set.
    bool WriteRaw(const std::uint8_t* bytes, unsigned length);
    bool HasMsgCallback() const { return msgCallback_ != nullptr; }
    bool HasRawSendCallback() const { return rawSendCallback_ != nullptr; }
    // The buffer that GetMsgNameById answers in: one per calling thread, since viewers ask from the
    // receivers' delivering threads; valid until that thread's next call.
    static std::string& ScratchName()
    {
        thread_local std::string scratch;
        return scratch;
    }

private:
    std::string keyName_;
    std::string versionText_;
    std::uint16_t versionMajor_ = 0;
    std::uint16_t versionMinor_ = 0;
    std::atomic<std::int32_t> variant_{0};
    std::string description_;
    std::string displayName_;
    std::int32_t type_ = 0;
    MsgCallback msgCallback_ = nullptr;
    MsgCallback owningMsgCallback_ = nullptr;
    void* msgContext_ = nullptr;
    RawSendCallback rawSendCallback_ = nullptr;
    void* rawSendContext_ = nullptr;
    std::uint16_t probeCounter_ = 0;
    std::uint16_t probeTries_ = 0;
    platform::Guid deviceKind_{};
    bool logPlayer_ = false; // deviceKind_ is the log player's (looked at for every message)
};
