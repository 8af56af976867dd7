// CNmeaProtocol: cuts an NMEA byte stream into sentences, makes pooled messages and sends sentences.
#pragma once

#include "protocols/framework/Protocol.h"

#include <array>
#include <atomic>
#include <cstdint>

class CNmeaMsg;

// The protocol of NMEA 0183 receivers. A sentence runs from its "$" to the next CR or LF; one with
// 1 to 1021 characters becomes a message, a longer one is dropped whole.
// Threads: Feed and ResetParser run under the receiver's protocol lock; the seen-type mask is read
// and cleared from the GUI thread, so it is atomic.
class CNmeaProtocol : public CProtocol
{
public:
    // Characters of the longest sentence that is still processed.
    static constexpr int kMaxSentence = 1021;
    // Largest sentence SendMsg writes.
    static constexpr unsigned kSendBufferSize = 1024;

    CNmeaProtocol();
    ~CNmeaProtocol() override;

    void InitFromPrototype(const CProtocol* prototype) override;
    void Destroy() override;
    // Never fails: always true.
    bool Feed(const std::uint8_t* bytes, unsigned length) override;
    // NMEA names come from the messages themselves: the emptied scratch name.
    const std::string& GetMsgNameById(std::uint16_t id) override;
    CMsgBase* CreateMsgFromXml(CXmlNode* element) override;
    CMsgBase* CreateMsgByName(const char* typeName, const CMsgBase* source) override;
    // False for a null message, without a raw-send callback, or for a sentence above 1024 bytes.
    bool SendMsg(CMsgBase* message, bool echo) override;
    void GetMsgTypeList(MsgTypeList* list) override;
    // Bit (type AND 31) of the seen mask.
    bool IsMsgTypeSeen(int type) override;
    void ClearSeenMsgTypes() override;
    void ResetParser() override;
    // Types 0 to 7 only (the eight standard sentences); others are ignored.
    void MarkMsgTypeSeen(int type) override;

    // A new "PTRK" tag message (one reference for the caller), or null:
    // "TAG,<text>,<number %0.4d>,<ddmmyy>,<hhmmss>" with the current local date and time. Characters
    // of the text that would break the sentence become blanks.
    static CNmeaMsg* BuildTagMsg(std::uint32_t number, const char* text);

    // Clean-up after the core destroyed its protocols: nothing to do.
    static void Cleanup() {}

private:
    void ProcessSentence();

    std::atomic<std::uint32_t> seenMask_{0};
    int length_ = 0;
    std::array<char, 1024> receive_{};
    std::array<std::uint8_t, kSendBufferSize> send_{};
    bool inSentence_ = false;
};
