// TBP protocol object: the five-state byte framer, sending, seen types, the type list and tag messages.
#include "protocols/tbp/TbpProtocol.h"

#include "messages/CoreHooks.h"
#include "platform/Numbers.h"
#include "protocols/tbp/TbpMsg.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Cuts an incoming byte stream into TBP frames, turns each complete frame into a message and
// writes outgoing messages in wire word order. Feed is a state machine whose state, expected
// length and fill count live in members, so a frame may arrive in pieces over several calls;
// ProcessFrame then swaps the collected words and delivers the message. A good signature byte sets
// both the variant that bounds the frame and the variant number that naming, message creation and
// the type list consult later. Receiving and sending use separate buffers.
constexpr std::uint8_t kFrameStart = 'T';
// Bytes of the second variant's data part, and the three header words its data setter takes first.
constexpr std::size_t kTagDataCapacity = 1216;
constexpr std::size_t kTransferDataPrefix = 6;

// Every number other than 1 gives a second-variant message, so callers that start from GetVariant
// must rule out 0 first. The caller holds the reference and has to release it or pass it on.
CTbpMsgBase* NewMessage(const tbp::TbpVariant& variant)
{
    if (variant.number == 1)
        return CTbpMsg::Create();
    return CTbpTransferMsg::Create();
}

} // namespace

CTbpProtocol::CTbpProtocol()
    : receive_(std::make_unique<std::uint8_t[]>(kBufferSize)),
      send_(std::make_unique<std::uint8_t[]>(kBufferSize))
{
    SetName("TBP");
    SetKeyName("TBP");
    SetDescription("TBP Protocol");
    SetType(PROTOCOL_TBP);
    SetVariant(2);
    // Agrees with SetVariant(2) above and keeps current_ non-null before the first good signature
    // arrives.
    current_ = &tbp::SecondVariant();
}

CTbpProtocol::~CTbpProtocol() = default;

void CTbpProtocol::InitFromPrototype(const CProtocol*) {}

void CTbpProtocol::Destroy()
{
    // Requires an object made with new; no member may be touched after this line.
    delete this;
}

void CTbpProtocol::ReportSignature(unsigned index, unsigned blockLength, std::uint8_t offending)
{
    // The byte before the offending one is always the frame start: the signature's first byte. Both are
    // printed in hexadecimal: the offending byte is whatever the line carried (NUL, ESC, CR ...), and it
    // must not reach the console or its log as a raw control character.
    hooks::PrintFormatted("*** %s *** TBP: incorrect signature. unCurrent = %d, unInCount = %d "
                          "pBuffer[unCurrent - 1] = 0x%02X, pBuffer[unCurrent] = 0x%02X",
                          {tbp::ReportTime(), index, blockLength, static_cast<unsigned>(kFrameStart),
                           static_cast<unsigned>(offending)});
}

bool CTbpProtocol::Feed(const std::uint8_t* bytes, unsigned length)
{
    if (bytes == nullptr)
        return true;
    bool result = true;
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + length;
    while (p < end)
    {
        switch (state_)
        {
        case kWaitStart:
        {
            // Between frames only a frame start matters: scan the block for it.
            const void* start = std::memchr(p, kFrameStart, static_cast<std::size_t>(end - p));
            // Returns result rather than true, because an earlier frame in the same block may
            // already have been refused.
            if (start == nullptr)
                return result;
            p = static_cast<const std::uint8_t*>(start) + 1;
            state_ = kWaitSignature;
            break;
        }
        case kWaitSignature:
        {
            const std::uint8_t c = *p;
            if (const tbp::TbpVariant* variant = tbp::VariantBySignatureByte(c))
            {
                current_ = variant;
                SetVariant(variant->number);
                reportMuted_ = false;
                state_ = kWaitLengthHigh;
                ++p;
                break;
            }
            // Only the variant number drops to 0. current_ keeps its old value, which is not used
            // again until a good signature replaces it.
            SetVariant(0);
            // With the bytes 'T' 'T' 'k', the second 'T' fails as a signature, is found again by
            // the scan as a frame start, and 'k' then completes the signature.
            state_ = kWaitStart;
            // The flag starts out true, so noise ahead of the first good signature is neither
            // printed nor counted as a failure.
            if (!reportMuted_)
            {
                ReportSignature(static_cast<unsigned>(p - bytes), length, c);
                reportMuted_ = true;
                result = false;
            }
            // The byte is not consumed: it may itself start the next frame.
            break;
        }
        case kWaitLengthHigh:
            lengthHigh_ = *p++;
            state_ = kWaitLengthLow;
            break;
        case kWaitLengthLow:
        {
            const std::uint8_t lengthLow = *p++;
            const std::uint32_t payloadLength = static_cast<std::uint32_t>(lengthHigh_) * 256u + lengthLow;
            // Length bytes 0x01 0x02 give a payloadLength of 258 and a frame of 522 bytes. The
            // largest value, 65535, gives 131076, which still fits 32 bits.
            frameLength_ = 2u * payloadLength + 6u;
            // This bound keeps the copy in kCollect inside receive_. For a capacity of 1228 the
            // largest payloadLength that passes is 611, since 612 would need 1230 bytes.
            if (frameLength_ > current_->capacity)
            {
                hooks::PrintFormatted("*** %s *** TBP: incorrect payload length. Message length = %d, "
                                      "Current length = %d.",
                                      {tbp::ReportTime(), current_->capacity, frameLength_});
                state_ = kWaitStart;
                result = false;
                break;
            }
            // The earlier states consumed these four bytes without storing them, so the header is
            // rebuilt here for the message to see the whole frame.
            receive_[0] = kFrameStart;
            receive_[1] = current_->signatureByte;
            receive_[2] = lengthHigh_;
            receive_[3] = lengthLow;
            fill_ = 4;
            state_ = kCollect;
            break;
        }
        case kCollect:
        {
            // Takes no more than the frame still lacks. A 522-byte frame with 4 bytes filled and
            // 600 waiting takes 518 and leaves 82 for the next pass of the loop.
            const std::size_t count =
                std::min<std::size_t>(static_cast<std::size_t>(end - p), frameLength_ - fill_);
            std::memcpy(receive_.get() + fill_, p, count);
            fill_ += static_cast<std::uint32_t>(count);
            p += count;
            if (fill_ == frameLength_)
            {
                // Set before the message is delivered, so the framer is already between frames
                // whether or not the frame is accepted.
                state_ = kWaitStart;
                if (!ProcessFrame())
                    result = false;
            }
            break;
        }
        }
    }
    return result;
}

bool CTbpProtocol::ProcessFrame()
{
    // The swap is done in place, so receive_ no longer holds the wire bytes afterwards.
    tbp::SwapFrameWords(receive_.get(), frameLength_);
    CTbpMsgBase* message = NewMessage(*current_);
    const bool accepted = message->SetRawBytes(receive_.get(), frameLength_);
    if (accepted)
    {
        MarkMsgTypeSeen(message->GetMsgId());
        // The version an answer teaches is written into it before anybody else can hold it.
        ProbeVersion(message);
        DeliverMessage(message);
    }
    // Drops the reference from NewMessage on both paths, accepted or refused.
    message->Release();
    return accepted;
}

const std::string& CTbpProtocol::GetMsgNameById(std::uint16_t id)
{
    // An ID without a row yields the name of row 0, TBPMSG_UNKNOWN; an empty result therefore
    // points to the variant, not to the ID.
    std::string& name = ScratchName();
    const std::int32_t variant = GetVariant();
    if (variant == 1)
        name = tbp::GetTbpMsgName(id);
    else if (variant == 2)
        name = tbp::GetTbpTransferMsgName(id);
    else
        name.clear();
    return name;
}

CMsgBase* CTbpProtocol::CreateMsgFromXml(CXmlNode* element)
{
    const std::int32_t variant = GetVariant();
    if (variant != 1 && variant != 2)
        return nullptr;
    CTbpMsgBase* message = NewMessage(variant == 1 ? tbp::FirstVariant() : tbp::SecondVariant());
    if (!message->CreateFromXml(element))
    {
        // A message that could not be filled is given back here, so the caller receives either a
        // filled message or null.
        message->Release();
        return nullptr;
    }
    return message;
}

CMsgBase* CTbpProtocol::CreateMsgByName(const char* typeName, const CMsgBase* source)
{
    const std::int32_t variant = GetVariant();
    if (variant != 1 && variant != 2)
        return nullptr;
    CTbpMsgBase* message = NewMessage(variant == 1 ? tbp::FirstVariant() : tbp::SecondVariant());
    if (!message->CreateEmpty(typeName, source))
    {
        message->Release();
        return nullptr;
    }
    return message;
}

bool CTbpProtocol::SendMsg(CMsgBase* message, bool echo)
{
    // Checked before the echo, so a message is not shown as sent when there is no callback to
    // write it.
    if (message == nullptr || !HasRawSendCallback())
        return false;
    const unsigned size = message->GetSize(true);
    if (size > kMaxSendFrame)
        return false;
    const std::uint8_t* data = message->GetData(true);
    if (data == nullptr && size > 0)
        return false;
    // The copy is taken before delivery, which fixes the bytes to be sent before a receiver of the
    // echo sees the message. The swap below then touches the copy only.
    if (size > 0)
        std::memcpy(send_.get(), data, size);
    if (HasMsgCallback() && echo)
    {
        message->SetEchoFlag(1);
        DeliverMessage(message);
    }
    tbp::SwapFrameWords(send_.get(), size);
    return WriteRaw(send_.get(), size);
}

void CTbpProtocol::GetMsgTypeList(MsgTypeList* list)
{
    if (list == nullptr)
        return;
    list->rows.clear();
    // Filled in before the variant check, so variant 0 still gives a list with a protocol name and
    // no rows.
    list->protocolName = GetName();
    const std::int32_t variant = GetVariant();
    if (variant != 1 && variant != 2)
        return;
    const tbp::TbpCatalogEntry* rows =
        variant == 1 ? tbp::GetTbpMsgCatalog() : tbp::GetTbpTransferMsgCatalog();
    // Row 0 has ID 0 and would be skipped by the loop below, which uses that ID to leave out the
    // group titles.
    list->rows.push_back({rows[0].name, rows[0].description, 0});
    for (const tbp::TbpCatalogEntry* row = rows + 1; row->name[0] != '\0'; ++row)
        if (row->id != 0)
            list->rows.push_back({row->name, row->description, 0});
}

bool CTbpProtocol::IsMsgTypeSeen(int type)
{
    if (type < 0 || type >= kSeenTypes)
        return false;
    // Relaxed order is enough because each flag stands alone and announces no other data.
    return seen_[static_cast<std::size_t>(type)].load(std::memory_order_relaxed) != 0;
}

void CTbpProtocol::ClearSeenMsgTypes()
{
    for (auto& flag : seen_)
        flag.store(0, std::memory_order_relaxed);
}

// Drops a partly collected frame only; the variant, the seen flags and the muting of signature
// reports stay as they are.
void CTbpProtocol::ResetParser()
{
    state_ = kWaitStart;
    fill_ = 0;
    frameLength_ = 0;
}

void CTbpProtocol::MarkMsgTypeSeen(int type)
{
    if (type < 0 || type >= kSeenTypes)
        return;
    seen_[static_cast<std::size_t>(type)].store(1, std::memory_order_relaxed);
}

CTbpTransferMsg* CTbpProtocol::BuildTagMsg(std::uint32_t number, const char* text)
{
    return BuildTagMsgAt(number, text, platform::ToLocalSystemTime(platform::FileTime::Now()));
}

CTbpTransferMsg* CTbpProtocol::BuildTagMsgAt(std::uint32_t number, const char* text,
                                             const platform::SystemTime& local)
{
    CTbpTransferMsg* message = CTbpTransferMsg::Create();
    if (!message->CreateEmpty(tbp::GetTbpTransferMsgName(tbp::kIdDebugTrace), nullptr))
    {
        message->Release();
        return nullptr;
    }
    // Number 7 gives "#0007 ", then eight date digits, a space and six time digits: 21 characters,
    // which leaves 1194 for the text. A number above 9999 is not cut and lengthens the suffix.
    const std::string suffix = platform::FormatC(
        "#%0.4d %0.4d%0.2d%0.2d %0.2d%0.2d%0.2d",
        {number, local.year, local.month, local.day, local.hour, local.minute, local.second});
    // The text, the suffix and the zero byte must fit the data part: a long tag text is shortened.
    std::string_view tag(text != nullptr ? text : "");
    // Without this test the unsigned subtraction below could wrap round and let the text through
    // uncut.
    if (suffix.size() + 1 > kTagDataCapacity)
    {
        message->Release();
        return nullptr;
    }
    tag = tag.substr(0, std::min(tag.size(), kTagDataCapacity - 1 - suffix.size()));
    std::string data(kTransferDataPrefix, '\0');
    data.append(tag);
    data.append(suffix);
    data.push_back('\0');
    // Pads the data to whole 16-bit words: a three-character text with a 21-character suffix and
    // the zero byte makes 25 bytes, padded to 26. The capacity is even, so padding cannot exceed
    // it.
    if ((data.size() - kTransferDataPrefix) % 2 != 0)
        data.push_back('\0');
    message->SetStatus(MsgStatus::Ok);
    if (!message->SetData(reinterpret_cast<const std::uint8_t*>(data.data()),
                          static_cast<unsigned>(data.size()), false))
    {
        message->Release();
        return nullptr;
    }
    return message;
}
