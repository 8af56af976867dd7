// CAgps3gppProtocol and CAgps3gpp2Protocol: the protocols of receivers that exchange AGPS assistance
// messages.
#pragma once

#include "protocols/agps/AgpsWrap.h"
#include "protocols/framework/Protocol.h"

#include <array>
#include <cstdint>
#include <span>

class CAgpsMsg;

// The common code of the two AGPS protocols. Every received byte goes to the protocol's own
// AGPSWrap, which collects and checks host-link frames; each decoded response becomes one
// "AGPS-3GPP RX" message carrying the response's text, handed to the message callback. Sending
// writes the raw bytes of an "AGPS-3GPP TX" message through the raw-send callback, one byte per call.
// No version probing: the AGPS protocols neither ask for nor learn a version.
//
// Threads: Feed and ResetParser run under the receiver's protocol lock on the feeding thread; SendMsg
// on the sending thread (it sleeps the message's pause before each byte). Each protocol object has
// its own reader and output path, so receivers fed on different threads never share state.
class CAgpsProtocol : public CProtocol
{
public:
    // The largest payload SendMsg copies.
    static constexpr unsigned kMaxSendPacket = 10000;

    ~CAgpsProtocol() override;

    // Nothing to take over.
    void InitFromPrototype(const CProtocol* prototype) override;
    void Destroy() override;
    // Never fails: always true.
    bool Feed(const std::uint8_t* bytes, unsigned length) override;
    // AGPS names come from the messages: the emptied scratch name.
    const std::string& GetMsgNameById(std::uint16_t id) override;
    // AGPS messages have no XML form: null.
    CMsgBase* CreateMsgFromXml(CXmlNode* element) override;
    CMsgBase* CreateMsgByName(const char* typeName, const CMsgBase* source) override;
    // False for a null message, without a raw-send callback, for a payload above 10000 bytes, and
    // when no byte was written (only "AGPS-3GPP TX" messages carry bytes; see AGPSWrap::Send).
    bool SendMsg(CMsgBase* message, bool echo) override;
    void GetMsgTypeList(MsgTypeList* list) override;
    // No types are marked seen: false.
    bool IsMsgTypeSeen(int type) override;
    void ClearSeenMsgTypes() override;
    // Drops a partly collected frame.
    void ResetParser() override;
    void MarkMsgTypeSeen(int type) override;

    // A new message (one reference for the caller) of a received payload: the type's 16-bit word
    // followed by data, which must fill the rest of the type's table size (table size less 2);
    // taken by CMsgBase::SetRawBytes. Null for a type without a row, data of another size, or a
    // message that cannot be made or refuses the bytes.
    CMsgBase* CreateMsgFromPacket(std::uint16_t type, std::span<const std::uint8_t> data);

    // The serial line of this protocol's receiver (not owned; null for none), and the baud-rate
    // change of the host link on it (AgpsFrameReader::SetAgpsBaudRate).
    void SetLinePort(IAgpsLinePort* port) { wrap_.SetLinePort(port); }
    std::uint32_t SetAgpsBaudRate(int baud) { return wrap_.SetAgpsBaudRate(baud); }

protected:
    CAgpsProtocol(const char* name, const char* description, ProtocolType type);
    // A new, empty message of the protocol's class (count 1), or null.
    virtual CAgpsMsg* NewMessage() const = 0;

private:
    // The wrapper's output callback: one byte through the raw-send callback.
    static bool OnWrapSend(const std::uint8_t* byte, void* context);
    // Makes a message of the packet waiting in the mailbox, or throws the packet away.
    void TakePacket();

    AGPSWrap wrap_;
    std::array<std::uint8_t, agps::kPacketSize> packet_{};
    std::array<std::uint8_t, kMaxSendPacket> send_{};
};

// "AGPS3GPP", "AGPS 3GPP Protocol", type 2; messages CAgps3gppMsg.
class CAgps3gppProtocol final : public CAgpsProtocol
{
public:
    CAgps3gppProtocol();

protected:
    CAgpsMsg* NewMessage() const override;
};

// "AGPS3GPP2", "AGPS 3GPP2 Protocol", type 3; messages CAgps3gpp2Msg.
class CAgps3gpp2Protocol final : public CAgpsProtocol
{
public:
    CAgps3gpp2Protocol();

protected:
    CAgpsMsg* NewMessage() const override;
};
