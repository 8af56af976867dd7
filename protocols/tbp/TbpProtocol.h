// CTbpProtocol: finds TBP frames of both variants in a byte stream, makes pooled messages and sends frames.
#pragma once

#include "platform/Time.h"
#include "protocols/framework/Protocol.h"
#include "protocols/tbp/TbpFrame.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class CTbpTransferMsg;

// The protocol of receivers that speak TBP. A frame starts with 'T' and a second signature byte that
// selects the variant ('k' first, 'K' second; CProtocol::GetVariant, 0 after a bad second byte until
// the next good signature), then the big-endian payloadLength; the frame has 2 * payloadLength + 6
// bytes and may not exceed the variant's largest frame (2164 or 1228 bytes). A complete frame is
// swapped to host word order and handed to a message of the variant's pool, which validates it.
//
// Console lines (hooks::PrintLine) for a bad signature (only the first after a good one), a refused
// length and, through the message, every refused frame. A byte that breaks a signature is examined
// again as a possible frame start, so a stray 'T' never costs the frame behind it.
//
// Threads: Feed and ResetParser run under the receiver's protocol lock on the delivering thread;
// SendMsg runs on the sending thread and uses only the send buffer; the seen flags are atomic bytes
// that the GUI thread reads and clears.
class CTbpProtocol : public CProtocol
{
public:
    // Sizes of the receive and send buffers, and the largest frame SendMsg writes.
    static constexpr unsigned kBufferSize = 10241;
    static constexpr unsigned kMaxSendFrame = 10240;
    // Message IDs whose seen flag is kept (0 to 5119).
    static constexpr int kSeenTypes = 5120;
    // Framer states.
    enum State : std::int32_t
    {
        kWaitStart = 0,
        kWaitSignature = 1,
        kWaitLengthHigh = 2,
        kWaitLengthLow = 3,
        kCollect = 4
    };

    CTbpProtocol();
    ~CTbpProtocol() override;

    void InitFromPrototype(const CProtocol* prototype) override;
    void Destroy() override;
    // False when during this call a bad signature was reported, a length was refused or a complete
    // frame was refused by its message; true otherwise.
    bool Feed(const std::uint8_t* bytes, unsigned length) override;
    // The catalogue name of the ID in the current variant's catalogue; empty while the variant is 0.
    const std::string& GetMsgNameById(std::uint16_t id) override;
    // A message of the current variant (null while it is 0, and on failure).
    CMsgBase* CreateMsgFromXml(CXmlNode* element) override;
    CMsgBase* CreateMsgByName(const char* typeName, const CMsgBase* source) override;
    // Writes the message's frame with every word swapped to wire order (the message keeps host order).
    // False for a null message, without a raw-send callback or for a frame above 10240 bytes; with
    // echo and a message callback, the message is also delivered (echo flag set) before it is written.
    bool SendMsg(CMsgBase* message, bool echo) override;
    // Row 0 and every message row of the current variant's catalogue; empty while the variant is 0.
    void GetMsgTypeList(MsgTypeList* list) override;
    bool IsMsgTypeSeen(int type) override;
    void ClearSeenMsgTypes() override;
    void ResetParser() override;
    // IDs 0 to 5119; others are ignored.
    void MarkMsgTypeSeen(int type) override;

    State GetFramerState() const { return state_; }

    // A second-variant debug-trace message (one reference for the caller) holding
    // "<text>#<number %0.4d> YYYYMMDD HHMMSS" with the current local date and time, for tagged logs; the
    // text is shortened so that the whole fits the data part. Null on failure.
    static CTbpTransferMsg* BuildTagMsg(std::uint32_t number, const char* text);
    // The same with a given local time.
    static CTbpTransferMsg* BuildTagMsgAt(std::uint32_t number, const char* text,
                                          const platform::SystemTime& local);

private:
    // Swaps the collected frame to host order and hands it to a message; false when it was refused.
    bool ProcessFrame();
    void ReportSignature(unsigned index, unsigned blockLength, std::uint8_t offending);

    std::array<std::atomic<std::uint8_t>, kSeenTypes> seen_{};
    State state_ = kWaitStart;
    std::uint8_t lengthHigh_ = 0;
    std::unique_ptr<std::uint8_t[]> receive_;
    std::unique_ptr<std::uint8_t[]> send_;
    std::uint32_t fill_ = 0;
    std::uint32_t frameLength_ = 0;
    bool reportMuted_ = true;
    const tbp::TbpVariant* current_ = nullptr;
};
