// AGPSWrap and its frame reader: collecting and checking host-link frames, the mailbox, raw sending.
#include "protocols/agps/AgpsWrap.h"

#include "messages/CoreHooks.h"
#include "platform/ByteIO.h"
#include "protocols/agps/AgpsHostMsg.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace agps
{

// The first failing test decides the fault, and id stays -1 until the last test has passed, so
// callers need only look at its sign. The bytes are laid out as header (0 to 5), ID (6), length (7
// and 8), payload from 9 on, then '*', sum and CR.
FrameCheck CheckFrame(std::span<const std::uint8_t> frame)
{
    FrameCheck check;
    const std::size_t n = frame.size();
    if (n < 1 || frame[n - 1] != kFrameEnd)
    {
        check.fault = FrameFault::NoCr;
        return check;
    }
    if (n < 2)
    {
        check.fault = FrameFault::TooShort;
        return check;
    }
    std::uint32_t sum = 0;
    // The sum covers everything before the sum byte, including the header and the '*'. In a
    // 12-byte frame that is bytes 0 to 9; a total of 0x1F4 is kept as 0xF4. Writing the bound as i
    // + 2 < n avoids an unsigned subtraction.
    for (std::size_t i = 0; i + 2 < n; ++i)
        sum += frame[i];
    check.receivedSum = frame[n - 2];
    check.computedSum = static_cast<std::uint8_t>(sum & 0xFFu);
    if (check.receivedSum != check.computedSum)
    {
        check.fault = FrameFault::BadSum;
        return check;
    }
    // Two bytes, 0 and CR, pass the sum test because the sum of no bytes is 0. Testing n < 3 first
    // keeps the index n - 3 from wrapping for them.
    if (n < 3 || frame[n - 3] != kFrameStar)
    {
        check.fault = n < 3 ? FrameFault::TooShort : FrameFault::NoStar;
        return check;
    }
    // Must come before the length and header tests, which read bytes 0 to 8.
    if (n < kFrameOverhead)
    {
        check.fault = FrameFault::TooShort;
        return check;
    }
    // The length is sent high byte first: 0x01 0xE8 is 488, which fits a frame of 500 bytes.
    const std::size_t length = static_cast<std::size_t>(frame[7]) << 8 | frame[8];
    if (length != n - kFrameOverhead)
    {
        check.fault = FrameFault::BadLength;
        return check;
    }
    if (std::memcmp(frame.data(), kFrameHeader, kHeaderSize) != 0)
    {
        check.fault = FrameFault::BadHeader;
        return check;
    }
    check.id = frame[6];
    return check;
}

std::string FrameFaultLine(const FrameCheck& check, int id, std::size_t declaredLength)
{
    switch (check.fault)
    {
    case FrameFault::None:
        break;
    case FrameFault::NoCr:
        return platform::FormatC("*** AGPS error: frame of message %d does not end with CR.", {id});
    case FrameFault::BadSum:
        return platform::FormatC("*** AGPS error: checksum error in frame of message %d (0x%02X received, "
                                 "0x%02X computed).",
                                 {id, check.receivedSum, check.computedSum});
    case FrameFault::NoStar:
        return platform::FormatC("*** AGPS error: frame of message %d has no '*' before its checksum.", {id});
    case FrameFault::TooShort:
        return "*** AGPS error: frame shorter than 12 bytes.";
    case FrameFault::BadLength:
        return platform::FormatC("*** AGPS error: frame of message %d has a wrong length field (%d).",
                                 {id, declaredLength});
    case FrameFault::BadHeader:
        return "*** AGPS error: frame does not begin with \"#!GSMA\".";
    case FrameFault::CutShort:
        return platform::FormatC("*** AGPS error: frame of message %d declares %d payload bytes, but a whole "
                                 "frame ends inside them.",
                                 {id, declaredLength});
    case FrameFault::TooLong:
        return platform::FormatC("*** AGPS error: frame of message %d declares %d payload bytes; at most %d "
                                 "can be read.",
                                 {id, declaredLength, kMaxFrame - kFrameOverhead});
    }
    return {};
}

std::uint16_t PacketType(std::span<const std::uint8_t> packet)
{
    // The fallback 0 matches neither packet type, so a packet too short for its type word is
    // refused by the type tests elsewhere.
    return platform::ReadU16At(packet, 0, platform::ByteOrder::Little).value_or(0);
}

void MakeTextPacket(std::string_view text, AgpsWrapPacket& packet)
{
    packet.fill(0);
    // One byte of the text area is kept for the NUL, which the fill with zeros has already
    // written. A text of 5000 characters is stored as 4997, and the length field says 4997 too.
    const std::size_t length = std::min(text.size(), kTextCapacity - 1);
    platform::ByteWriter writer(packet);
    writer.U16(kPacketText, platform::ByteOrder::Little);
    writer.Seek(kTextOffset);
    writer.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), length));
    writer.Seek(kTextLengthOffset);
    writer.U32(static_cast<std::uint32_t>(length), platform::ByteOrder::Little);
}

// The returned view points into the packet and is valid only as long as the packet's bytes are.
std::string_view PacketText(std::span<const std::uint8_t> packet)
{
    if (PacketType(packet) != kPacketText || packet.size() < kPacketSize)
        return {};
    const std::uint32_t length =
        platform::ReadU32At(packet, kTextLengthOffset, platform::ByteOrder::Little).value_or(0);
    const auto* text = reinterpret_cast<const char*>(packet.data() + kTextOffset);
    // The length field is not relied on alone: a value of 6000 is cut to 4998, so neither the NUL
    // search nor the view leaves the text area.
    const std::size_t bound = std::min<std::size_t>(length, kTextCapacity);
    const auto* nul = static_cast<const char*>(std::memchr(text, 0, bound));
    return {text, nul != nullptr ? static_cast<std::size_t>(nul - text) : bound};
}

bool MakeSendPacket(std::span<const std::uint8_t> bytes, std::uint16_t pauseMs, AgpsWrapPacket& packet)
{
    if (bytes.size() > kSendDataCapacity)
        return false;
    packet.fill(0);
    platform::ByteWriter writer(packet);
    writer.U16(kPacketSend, platform::ByteOrder::Little);
    writer.Seek(kSendDataOffset);
    writer.Bytes(bytes);
    writer.Seek(kSendCountOffset);
    writer.U32(static_cast<std::uint32_t>(bytes.size()), platform::ByteOrder::Little);
    // No Seek is needed: the count fills offsets 5004 to 5007, so the writer already stands at the
    // pause field, 5008.
    writer.U16(pauseMs, platform::ByteOrder::Little);
    return true;
}

} // namespace agps

// ---- AgpsFrameReader ----

AgpsFrameReader::AgpsFrameReader(AGPSWrap& target) : target_(target)
{
    // Leaves room for a replayed frame and bytes queued behind it, so ordinary feeding does not
    // have to reallocate.
    pending_.reserve(2 * agps::kMaxFrame);
}

bool AgpsFrameReader::OnByte(std::uint8_t byte)
{
    // A new byte joins the end of the queue while older ones wait; handing it to Step directly
    // would put it ahead of bytes received earlier.
    if (pendingPos_ < pending_.size())
    {
        // Held bytes come first.
        pending_.push_back(byte);
        return Resume();
    }
    if (Step(byte))
        return true;
    // Step may have called Replay and queued bytes, so these are worked through before the next
    // byte arrives.
    return Resume();
}

bool AgpsFrameReader::Resume()
{
    // Step can call Replay, which rewrites pending_ and sets pendingPos_ back to 0, so both are
    // read afresh on each pass. The byte is copied and the position advanced before Step, so that
    // Replay counts it as used up. The loop ends because every Replay drops at least the first
    // held byte.
    while (pendingPos_ < pending_.size())
    {
        const std::uint8_t byte = pending_[pendingPos_++];
        if (Step(byte))
            return true;
    }
    pending_.clear();
    pendingPos_ = 0;
    return false;
}

void AgpsFrameReader::Reset()
{
    fill_ = 0;
    frameLength_ = 0;
    pending_.clear();
    pendingPos_ = 0;
}

bool AgpsFrameReader::Step(std::uint8_t byte)
{
    if (fill_ < agps::kHeaderSize)
    {
        if (byte == static_cast<std::uint8_t>(agps::kFrameHeader[fill_]))
        {
            frame_[fill_++] = byte;
            return false;
        }
        if (fill_ == 0)
            return false;
        // The header breaks here: this byte may itself begin the next frame.
        frame_[fill_++] = byte;
        // With "#!G" held and '#' arriving, Replay queues that last '#' as a new start. With 'X'
        // arriving instead, it finds no '#' and all four bytes are dropped.
        Replay();
        return false;
    }
    frame_[fill_++] = byte;
    // Both length bytes have now arrived, so the full frame length can be worked out: a payload of
    // 20 gives 32 bytes.
    if (fill_ == agps::kFrameHead)
    {
        const std::size_t payloadLength = static_cast<std::size_t>(frame_[7]) << 8 | frame_[8];
        frameLength_ = payloadLength + agps::kFrameOverhead;
        // This limit also keeps later writes inside frame_, since collecting stops at
        // frameLength_.
        if (frameLength_ > agps::kMaxFrame)
        {
            agps::FrameCheck tooLong;
            tooLong.fault = agps::FrameFault::TooLong;
            hooks::PrintLine(agps::FrameFaultLine(tooLong, frame_[6], payloadLength));
            Replay();
            return false;
        }
    }
    // Comes before the search for an inner frame, so a frame that reaches its claimed length is
    // judged by its own check.
    if (fill_ >= agps::kFrameHead && fill_ == frameLength_)
        return FrameComplete();
    // A correct frame ends in CR, so the search through the held bytes is needed only when one
    // arrives.
    if (byte == agps::kFrameEnd && fill_ > agps::kFrameHead && CorrectFrameEndsHere())
    {
        // A whole, correct frame lies inside what this header claims: the claim cannot be right, and
        // waiting for it would hold that frame (and every one behind it) back.
        agps::FrameCheck cut;
        cut.fault = agps::FrameFault::CutShort;
        hooks::PrintLine(agps::FrameFaultLine(cut, frame_[6], frameLength_ - agps::kFrameOverhead));
        Replay();
    }
    return false;
}

bool AgpsFrameReader::CorrectFrameEndsHere() const
{
    const std::uint8_t* const held = frame_.data();
    // Starts at 1 because the frame at 0 is the one whose claim is in doubt. The bound leaves at
    // least 12 bytes after start, enough for the header and length reads.
    for (std::size_t start = 1; start + agps::kFrameOverhead <= fill_; ++start)
    {
        if (std::memcmp(held + start, agps::kFrameHeader, agps::kHeaderSize) != 0)
            continue;
        const std::size_t length = static_cast<std::size_t>(held[start + 7]) << 8 | held[start + 8];
        // The length comparison is cheap and rules out most starts before the sum is computed.
        // With 40 bytes held, a header at 20 with length 8 fits, as 20 + 8 + 12 = 40.
        if (start + length + agps::kFrameOverhead == fill_ &&
            agps::CheckFrame(std::span(held + start, fill_ - start)).id >= 0)
            return true;
    }
    return false;
}

bool AgpsFrameReader::FrameComplete()
{
    const std::span<const std::uint8_t> frame(frame_.data(), fill_);
    const agps::FrameCheck check = agps::CheckFrame(frame);
    // A failed frame is searched again rather than dropped, since a good frame may begin among its
    // bytes.
    if (check.id < 0)
    {
        hooks::PrintLine(agps::FrameFaultLine(check, frame_[6], fill_ - agps::kFrameOverhead));
        Replay();
        return false;
    }
    bool delivered = false;
    // Without a decoder for the ID nothing reaches the mailbox, and the result stays false so that
    // the caller goes on with the next byte.
    if (auto response = agps::MakeResponse(check.id))
    {
        response->Decode(frame.data(), frame.size());
        delivered = DeliverText(response->ToString());
    }
    // Cleared only after decoding, because the frame span looks straight into frame_.
    fill_ = 0;
    return delivered;
}

// Needs at least one held byte, because the search begins one past the first. Leaving that byte
// out is what keeps the same bytes from being tried forever.
void AgpsFrameReader::Replay()
{
    // Only a '#' can begin a frame: look again from the first one after the first held byte.
    const auto begin = frame_.begin() + 1;
    const auto end = frame_.begin() + static_cast<std::ptrdiff_t>(fill_);
    const auto start = std::find(begin, end, static_cast<std::uint8_t>(agps::kFrameHeader[0]));
    fill_ = 0;
    if (start == end)
        return;
    // Used-up bytes are removed first, then the held ones go in front of those still waiting,
    // which keeps the order of arrival. With 10 queued and pendingPos_ at 4, the remaining 6
    // follow the replayed bytes.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingPos_));
    pendingPos_ = 0;
    pending_.insert(pending_.begin(), start, end);
}

// The local packet may go out of scope afterwards because PutPacket copies it into the mailbox.
bool AgpsFrameReader::DeliverText(std::string_view text)
{
    agps::AgpsWrapPacket packet;
    agps::MakeTextPacket(text, packet);
    return target_.PutPacket(packet);
}

bool AgpsFrameReader::SendRawBytes(std::span<const std::uint8_t> packet)
{
    // The size test guarantees that the count, the pause and the whole data area can be read
    // below.
    if (agps::PacketType(packet) != agps::kPacketSend || packet.size() < agps::kSendPacketSize)
        return false;
    const std::uint32_t count =
        platform::ReadU32At(packet, agps::kSendCountOffset, platform::ByteOrder::Little).value_or(0);
    const std::uint16_t pauseMs =
        platform::ReadU16At(packet, agps::kSendPauseOffset, platform::ByteOrder::Little).value_or(0);
    // Keeps the loop inside the data area; a larger count would run on into the count and pause
    // fields.
    if (count > agps::kSendDataCapacity)
    {
        hooks::PrintFormatted("*** AGPS error: send packet claims %u bytes; at most %u can be sent.",
                              {count, agps::kSendDataCapacity});
        return false;
    }
    if (count == 0)
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The pause also precedes the first byte, so 3 bytes with a pause of 20 ms take at least
        // 60 ms, and the calling thread is blocked meanwhile.
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (!target_.WriteByte(packet[agps::kSendDataOffset + i]))
            return false;
    }
    return true;
}

std::uint32_t AgpsFrameReader::SetAgpsBaudRate(int baud)
{
    constexpr int kLargestBaudRate = 256000;
    IAgpsLinePort* port = target_.GetLinePort();
    if (port == nullptr)
        return 0;
    // Read before any change, so the result is the earlier rate whether or not the device accepts
    // the new one.
    const std::uint32_t current = port->GetBaudRate();
    if (current != 0 && baud >= 1 && baud <= kLargestBaudRate)
        port->SetBaudRate(baud);
    return current;
}

// ---- AGPSWrap ----

AGPSWrap::AGPSWrap() : reader_(*this) {}

void AGPSWrap::SetOutputCallback(OutputCallback callback, void* context)
{
    output_ = callback;
    outputContext_ = context;
}

bool AGPSWrap::FeedByte(std::uint8_t byte)
{
    return reader_.OnByte(byte);
}

bool AGPSWrap::FeedMore()
{
    return reader_.Resume();
}

void AGPSWrap::ResetReader()
{
    reader_.Reset();
}

bool AGPSWrap::Send(std::span<const std::uint8_t> packet)
{
    return reader_.SendRawBytes(packet);
}

bool AGPSWrap::WriteByte(std::uint8_t byte)
{
    if (output_ == nullptr)
        return false;
    // The pointer refers to this call's parameter, so the callback must use the byte before it
    // returns.
    return output_(&byte, outputContext_);
}

bool AGPSWrap::PutPacket(const agps::AgpsWrapPacket& packet)
{
    bool lost = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The old state has to be noted before it is overwritten; the newest packet wins.
        lost = state_ != kMailboxEmpty;
        mailbox_ = packet;
        state_ = kMailboxUnread;
    }
    // Printed after the lock is released, so console output does not hold up other users of the
    // mailbox, and a hook that queries it cannot deadlock on the non-recursive mutex.
    if (lost)
        hooks::PrintLine("AGPSWrap: possible loss of packet (failed/unread)");
    return true;
}

// Reading a packet does not erase its bytes, so this still gives the old type afterwards. Check
// GetState first to know whether the packet is unread.
std::uint16_t AGPSWrap::GetPacketId()
{
    std::lock_guard<std::mutex> guard(lock_);
    return agps::PacketType(mailbox_);
}

bool AGPSWrap::ReadPacket(std::uint8_t* buffer, std::size_t size)
{
    std::lock_guard<std::mutex> guard(lock_);
    // This refusal leaves the state alone, so an unread packet stays unread.
    if (buffer == nullptr && size != 0)
        return false;
    // A size above 5254 copies one packet and still succeeds, leaving the rest of the buffer as it
    // was.
    if (buffer != nullptr && size > 0)
        std::memcpy(buffer, mailbox_.data(), std::min(size, mailbox_.size()));
    state_ = kMailboxEmpty;
    return true;
}

int AGPSWrap::GetState()
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}
