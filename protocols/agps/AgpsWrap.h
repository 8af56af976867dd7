// AGPSWrap and AgpsFrameReader: host-link frame collection and checking, the packet mailbox, raw sending.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agps
{

// Packet types.
inline constexpr std::uint16_t kPacketSend = 91;  // raw bytes to write to the receiver
inline constexpr std::uint16_t kPacketText = 131; // the text of one decoded host-link response

// Layout of a packet (all numbers in host byte order, little-endian here):
//   type 91:  0 type (16 bits); 4 the bytes to send (5000); 5004 their count (32 bits);
//             5008 pause before each byte in ms (16 bits); 5010 bytes in all
//   type 131: 0 type (16 bits); 250 the text, NUL-terminated (4998); 5248 its length (32 bits)
inline constexpr std::size_t kPacketSize = 5254;
inline constexpr std::size_t kSendDataOffset = 4;
inline constexpr std::size_t kSendDataCapacity = 5000;
inline constexpr std::size_t kSendCountOffset = 5004;
inline constexpr std::size_t kSendPauseOffset = 5008;
inline constexpr std::size_t kSendPacketSize = 5010;
inline constexpr std::size_t kTextOffset = 250;
inline constexpr std::size_t kTextCapacity = 4998;
inline constexpr std::size_t kTextLengthOffset = 5248;

// The largest frame the reader collects: a payload of at most 488 bytes.
inline constexpr std::size_t kMaxFrame = 500;

// Why a frame failed its check.
enum class FrameFault
{
    None,
    NoCr,      // the last byte is not CR
    BadSum,    // the byte before the CR is not the sum
    NoStar,    // the byte before the sum is not '*'
    TooShort,  // fewer than 12 bytes
    BadLength, // the length field is not the frame length less 12
    BadHeader, // the frame does not begin "#!GSMA"
    TooLong,   // the length field claims more than the reader collects
    CutShort   // a whole, correct frame ends inside the bytes the length field claims
};

struct FrameCheck
{
    // The message ID (0 to 255), or -1 when the frame failed.
    int id = -1;
    FrameFault fault = FrameFault::None;
    // For BadSum: the sum the frame carries and the one computed over its bytes.
    std::uint8_t receivedSum = 0;
    std::uint8_t computedSum = 0;
};

// Checks that bytes are one complete, correct frame, from its end backwards: CR, sum, '*', at least
// 12 bytes, length field, header.
FrameCheck CheckFrame(std::span<const std::uint8_t> frame);

// The console line for a failed check of the frame whose message ID is id.
std::string FrameFaultLine(const FrameCheck& check, int id, std::size_t declaredLength);

// A packet filled with zeros.
using AgpsWrapPacket = std::array<std::uint8_t, kPacketSize>;

// The type word of a packet; 0 for fewer than 2 bytes.
std::uint16_t PacketType(std::span<const std::uint8_t> packet);
// A type-131 packet carrying text (cut to 4997 characters).
void MakeTextPacket(std::string_view text, AgpsWrapPacket& packet);
// The text of a type-131 packet: up to its length field, its NUL or the end of its text area,
// whichever comes first; empty for any other packet or one too short to hold the text.
std::string_view PacketText(std::span<const std::uint8_t> packet);
// A type-91 packet that sends bytes with pauseMs before each; false (packet untouched) for more
// than 5000 bytes.
bool MakeSendPacket(std::span<const std::uint8_t> bytes, std::uint16_t pauseMs, AgpsWrapPacket& packet);

} // namespace agps

class AGPSWrap;

// The serial line of the receiver an AGPS protocol talks to, as far as the host link may change it.
// Installed by whoever wires the protocol to its receiver; not owned.
class IAgpsLinePort
{
public:
    virtual ~IAgpsLinePort() = default;
    // The device's current baud rate; 0 when unknown or no device is open.
    virtual std::uint32_t GetBaudRate() = 0;
    // Sets the device's baud rate; false when the device refuses it.
    virtual bool SetBaudRate(int baud) = 0;
};

// The frame reader of one wrapper: collects the received bytes into host-link frames, checks each,
// decodes the seven known responses into a line of text and puts that text as a type-131 packet into
// its wrapper's mailbox; and writes the bytes of type-91 packets through the wrapper's output path.
//
// Collecting uses the frame's length field: a frame is complete at 12 + L bytes. A frame that fails
// its check, claims more than 500 bytes, or a byte that breaks the "#!GSMA" header, prints one line
// (header breaks print nothing) and the reader looks again for a frame start in the bytes it held
// after the first, so a bad frame or a stray '#' never costs the frames that follow. A length field
// that claims more bytes than the frame has is found at the first CR that ends a whole, correct
// frame inside the claim: the reader gives up the claim there and delivers that frame at once
// instead of holding it until the claimed count of bytes has arrived. A correct frame of an ID
// without a decoder is dropped silently.
//
// Threads: receiving runs on the feeding thread only (under the receiver's protocol lock); sending
// runs on the sending thread and touches nothing of the collector.
class AgpsFrameReader
{
public:
    explicit AgpsFrameReader(AGPSWrap& target);

    // Takes one received byte. True when a packet was put into the mailbox; then bytes held for a
    // second look may remain, and Resume goes on with them.
    bool OnByte(std::uint8_t byte);
    // Goes on with held bytes; true when another packet was put into the mailbox.
    bool Resume();
    // Forgets every held byte.
    void Reset();

    // Writes the bytes of a type-91 packet through the wrapper's output callback, one call per byte,
    // sleeping the packet's pause before each.
    // False when nothing was written: another packet type, a packet shorter than 5010 bytes, a count
    // of 0 or above 5000 (with a console line), no output callback, or a byte the callback refused
    // (the rest is then not sent).
    bool SendRawBytes(std::span<const std::uint8_t> packet);

    // Reads the baud rate of the wrapper's own line port and, when that is not 0 and baud lies from
    // 1 to 256000, sets baud on it. Returns the rate read (0 without a port). Each reader changes only
    // its own receiver's line.
    std::uint32_t SetAgpsBaudRate(int baud);

private:
    bool Step(std::uint8_t byte);
    bool FrameComplete();
    // True when the bytes held from some later "#!GSMA" on form a whole, correct frame.
    bool CorrectFrameEndsHere() const;
    void Replay();
    bool DeliverText(std::string_view text);

    AGPSWrap& target_;
    std::array<std::uint8_t, agps::kMaxFrame> frame_{};
    std::size_t fill_ = 0;
    std::size_t frameLength_ = 0;
    // Bytes waiting for a (second) look, from pendingPos_ on.
    std::vector<std::uint8_t> pending_;
    std::size_t pendingPos_ = 0;
};

// Host-link framing for one AGPS protocol object: its own frame reader and output path, and a
// one-packet mailbox guarded by its own lock.
class AGPSWrap
{
public:
    // Writes one byte to the receiver; true when it went out. Called on the sending thread.
    using OutputCallback = bool (*)(const std::uint8_t* byte, void* context);

    static constexpr int kMailboxUnread = 0;
    static constexpr int kMailboxEmpty = 1;

    AGPSWrap();
    AGPSWrap(const AGPSWrap&) = delete;
    AGPSWrap& operator=(const AGPSWrap&) = delete;

    // Installs the output callback and its context (not owned).
    void SetOutputCallback(OutputCallback callback, void* context);

    // Hands one received byte to the frame reader. True when a decoded packet waits in the mailbox;
    // read it, then call FeedMore until it returns false (one byte may complete several frames when
    // the reader looks again at held bytes).
    bool FeedByte(std::uint8_t byte);
    bool FeedMore();
    // Drops a partly collected frame.
    void ResetReader();

    // Writes the bytes of a type-91 packet (see AgpsFrameReader::SendRawBytes).
    bool Send(std::span<const std::uint8_t> packet);
    // One byte through the output callback; false without a callback.
    bool WriteByte(std::uint8_t byte);
    // The line port of the wrapper's receiver (null for none); see AgpsFrameReader::SetAgpsBaudRate.
    void SetLinePort(IAgpsLinePort* port) { linePort_ = port; }
    IAgpsLinePort* GetLinePort() const { return linePort_; }
    std::uint32_t SetAgpsBaudRate(int baud) { return reader_.SetAgpsBaudRate(baud); }

    // Stores a whole packet in the mailbox; an unread one is replaced, with the console note
    // "AGPSWrap: possible loss of packet (failed/unread)".
    bool PutPacket(const agps::AgpsWrapPacket& packet);
    // The type word of the packet in the mailbox.
    std::uint16_t GetPacketId();
    // With a buffer: copies the first size bytes of the mailbox (at most a packet) and marks it read.
    // Without a buffer: only for size 0, which throws the packet away (marks it read). False otherwise.
    bool ReadPacket(std::uint8_t* buffer, std::size_t size);
    // kMailboxUnread or kMailboxEmpty.
    int GetState();

private:
    OutputCallback output_ = nullptr;
    void* outputContext_ = nullptr;
    IAgpsLinePort* linePort_ = nullptr;
    std::mutex lock_;
    int state_ = kMailboxEmpty;
    agps::AgpsWrapPacket mailbox_{};
    AgpsFrameReader reader_;
};
