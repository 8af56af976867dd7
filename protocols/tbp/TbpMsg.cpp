// CTbpMsg and CTbpTransferMsg: frame storage, validation, empty frames, data setting, texts and versions.
#include "protocols/tbp/TbpMsg.h"

#include "messages/CoreHooks.h"
#include "messages/MsgDesc.h"
#include "messages/MsgXml.h"
#include "protocols/tbp/TbpDesc.h"
#include "platform/Numbers.h"
#include "protocols/nmea/NmeaSentence.h"
#include "xml/XmlNode.h"

#include <algorithm>
#include <cstring>

namespace
{

// Longest NMEA sentence a TBP message carries, without the checksum suffix.
constexpr std::size_t kMaxNmeaSentence = 124;
// The second variant's data setter takes three header words before the data.
constexpr std::size_t kTransferDataPrefix = 6;

bool IsSecond(const tbp::TbpVariant& variant)
{
    return variant.number == 2;
}

// Decimal value of at most `count` characters of text from `at`; the first non-digit ends the number.
std::uint32_t DigitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    // Without a digit at the start, or with a start past the end of the text, the result is 0;
    // "12a4" read for four characters gives 12.
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + count && i < text.size(); ++i)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

} // namespace

// ---- Construction and pools ---------------------------------------------------------------------

CTbpMsgBase::CTbpMsgBase(const tbp::TbpVariant& variant) noexcept : variant_(&variant)
{
    // The base keeps a pointer to the variant's own name string, so that string must outlive the
    // message.
    SetProtocolName(&tbp::ProtocolNameString(variant));
    SetProtocolType(1);
    SetStatus(MsgStatus::Unknown);
    SetTbpVariant(variant.number);
}

// Repeats the identity settings of the constructor after the base reset, then zeroes the used part
// of the frame, so that no bytes of the previous message show up in the next one.
void CTbpMsgBase::ResetForReuse() noexcept
{
    CMsgBase::Reset();
    SetProtocolName(&tbp::ProtocolNameString(*variant_));
    SetProtocolType(1);
    SetTbpVariant(variant_->number);
    ClearFrom(0);
    exposed_.store(false, std::memory_order_relaxed);
    length_ = 0;
}

CTbpMsg::CTbpMsg() noexcept : CTbpMsgBase(tbp::FirstVariant())
{
    // Done in this body and not in the base constructor, because buffer_ is a member of the
    // derived class and does not exist yet while the base is being built.
    AttachFrame(buffer_.data());
}

CMsgPool<CTbpMsg>& CTbpMsg::Pool()
{
    // Built on the first call and shared by all callers; the language makes that first
    // construction thread-safe.
    static CMsgPool<CTbpMsg> pool(256);
    return pool;
}

CTbpMsg* CTbpMsg::Create()
{
    return Pool().Alloc();
}

// The object goes back to the pool that Create takes from, so the caller must not use the pointer
// afterwards.
void CTbpMsg::Recycle()
{
    Pool().Release(this);
}

// Lets code that holds only a base reference get a message of the same variant, which CopyFrom
// insists on.
CTbpMsgBase* CTbpMsg::NewOfSameClass() const
{
    return Create();
}

CTbpTransferMsg::CTbpTransferMsg() noexcept : CTbpMsgBase(tbp::SecondVariant())
{
    AttachFrame(buffer_.data());
}

CMsgPool<CTbpTransferMsg>& CTbpTransferMsg::Pool()
{
    static CMsgPool<CTbpTransferMsg> pool(256);
    return pool;
}

CTbpTransferMsg* CTbpTransferMsg::Create()
{
    return Pool().Alloc();
}

void CTbpTransferMsg::Recycle()
{
    Pool().Release(this);
}

CTbpMsgBase* CTbpTransferMsg::NewOfSameClass() const
{
    return Create();
}

// ---- Frame storage ------------------------------------------------------------------------------

void CTbpMsgBase::SetFrameWord(std::size_t word, std::uint16_t value)
{
    tbp::StoreWord(std::span<std::uint8_t>(frame_, variant_->capacity), word, value);
    // dirty_ is the end of the bytes that may be non-zero. The cap keeps it inside the buffer,
    // since ClearFrom takes its range from that end; word 4 raises it to at least 10.
    const auto end = static_cast<std::uint32_t>(std::min<std::size_t>(word * 2 + 2, variant_->capacity));
    dirty_ = std::max(dirty_, end);
}

// The length field comes from the frame itself and may claim more than the buffer holds, so
// readers of the data use this bounded count.
std::uint32_t CTbpMsgBase::BoundedDataWords() const
{
    return std::min<std::uint32_t>(FrameDataLength(), DataWordCapacity());
}

std::uint32_t CTbpMsgBase::FramedDataWords() const
{
    const std::uint32_t payloadLength = FramePayloadLength();
    // The payload length counts three header words besides the data, so 13 leaves 10 data words. A
    // value below the minimum gives 0 instead of wrapping around in the subtraction.
    const std::uint32_t beforeFooter = payloadLength >= tbp::kMinPayloadLength ? payloadLength - 3u : 0u;
    return std::min(BoundedDataWords(), beforeFooter);
}

// Counts complete records after a fixed leading part, for data whose record count must not exceed
// what really arrived. With 20 framed words, 2 leading and 4 per record, (20 - 2) / 4 gives 4; the
// two words left over are ignored.
std::uint32_t CTbpMsgBase::WholeRecords(std::uint32_t leadingWords, std::uint32_t recordWords,
                                        std::uint32_t most) const
{
    const std::uint32_t words = FramedDataWords();
    // Guards both the unsigned subtraction and the division by zero.
    if (words < leadingWords || recordWords == 0)
        return 0;
    return std::min(most, (words - leadingWords) / recordWords);
}

std::uint16_t CTbpMsgBase::DataWord(std::size_t k) const
{
    // Past the end the answer is 0, which a caller cannot tell from a stored zero.
    if (k >= BoundedDataWords())
        return 0;
    // Five header words come before the data.
    return FrameWord(5 + k);
}

// Zeroes from `from` up to the end of the used bytes and lowers dirty_ to it. Bytes beyond the
// used end are already zero, so the whole buffer need not be wiped.
void CTbpMsgBase::ClearFrom(std::uint32_t from)
{
    const std::uint32_t end = DirtyEnd();
    if (from < end)
        std::memset(frame_ + from, 0, end - from);
    dirty_ = from;
}

void CTbpMsgBase::StoreFrame(const std::uint8_t* bytes, std::uint32_t length)
{
    // A null pointer is allowed together with length 0, and memcpy must not be given one.
    if (length > 0)
        std::memcpy(frame_, bytes, length);
    // A frame at least as long as the used part overwrites it all. A shorter one leaves a tail: 32
    // bytes stored over 40 need bytes 32 to 39 cleared.
    if (length >= dirty_)
        dirty_ = length;
    else
        ClearFrom(length);
    length_ = length;
}

bool CTbpMsgBase::Validate()
{
    // Checks only the length_ bytes in use; an empty reason means the frame is valid. Neither the
    // frame nor the status changes, so a failed check leaves the bytes readable.
    const std::string reason = tbp::ValidateFrame(*variant_, Frame().first(length_));
    if (reason.empty())
        return true;
    hooks::PrintLine(tbp::ValidationReport(GetName(), reason));
    return false;
}

// Writes the framing of a frame of maximum size around the current message id. The data words are
// not touched. SetMsgId must come first, since the id is taken from the object and not from the
// frame.
void CTbpMsgBase::InitEmptyFrame()
{
    SetFrameWord(tbp::kSignatureWord, variant_->signature);
    SetFrameWord(tbp::kPayloadLengthWord, variant_->maxPayloadLength);
    SetFrameWord(tbp::kMsgIdWord, GetMsgId());
    if (IsSecond(*variant_))
        SetFrameWord(tbp::kFlagsSenderWord, 1);
    else
        SetFrameWord(tbp::kFlagsSenderWord,
                     static_cast<std::uint16_t>((FrameWord(tbp::kFlagsSenderWord) & 0xFF00u) | 1u));
    SetFrameWord(tbp::kDataLengthWord, variant_->maxDataLength);
    SetFrameWord(2u + variant_->maxPayloadLength, tbp::kFooterValue);
    length_ = variant_->capacity;
}

// Fits header, footer and length_ to a new number of data words without writing the data itself.
// For 10 words the payload length is 13, the footer goes to word 15 and the frame takes 32 bytes.
// Too many words are refused before anything changes.
bool CTbpMsgBase::Reframe(std::uint16_t dataWords)
{
    if (dataWords > variant_->maxDataLength)
        return false;
    const auto payloadLength = static_cast<std::uint16_t>(dataWords + 3);
    SetFrameWord(tbp::kDataLengthWord, dataWords);
    SetFrameWord(tbp::kPayloadLengthWord, payloadLength);
    SetFrameWord(2u + payloadLength, tbp::kFooterValue);
    const std::uint32_t frameBytes = 2u * payloadLength + 6u;
    // Removes what a longer frame left behind the new footer.
    ClearFrom(frameBytes);
    length_ = frameBytes;
    return true;
}

// Puts text into the data part and fills the rest with zeros. The frame grows when the text does
// not fit but never shrinks. Text that exactly fills the data gets no zero byte, which DataText
// accepts.
bool CTbpMsgBase::PutDataText(std::string_view text)
{
    if (text.size() > 2u * FramedDataWords())
    {
        // Five characters need 3 words and six need 4, so at least one zero byte follows the text.
        const std::size_t words = text.size() / 2 + 1; // with its zero byte
        // The limit is tested before the narrowing cast, so a very long text cannot wrap to a
        // small word count.
        if (words > variant_->maxDataLength || !Reframe(static_cast<std::uint16_t>(words)))
            return false;
    }
    // Read again because Reframe may have changed the count.
    const std::size_t dataBytes = 2u * FramedDataWords();
    std::memcpy(frame_ + tbp::kHeaderBytes, text.data(), text.size());
    std::memset(frame_ + tbp::kHeaderBytes + text.size(), 0, dataBytes - text.size());
    return true;
}

// ---- Identity and validation --------------------------------------------------------------------

void CTbpMsgBase::UpdateId()
{
    // The id is read from the frame, so this must run after the frame bytes are in place. The
    // values set next are the answer for an id that is not in the catalog.
    const std::uint16_t id = FrameMsgId();
    SetMsgId(0);
    SetName(&tbp::CatalogNameString(*variant_, 0));
    SetStatus(MsgStatus::NotSupported);
    // Larger ids have no slot in the index and must not be used to look up a row.
    if (id >= tbp::kTbpIdIndexSize)
        return;
    const std::size_t row = variant_->rowIndex(id);
    SetMsgId(variant_->catalog()[row].id);
    SetName(&tbp::CatalogNameString(*variant_, row));
    // Row 0 stands for an unknown message, so its status stays NotSupported.
    if (row == 0)
        return;
    // The sender is the low byte. Only in the second variant does the host's own id mark the
    // message as sent rather than received.
    const auto sender = static_cast<std::uint8_t>(FrameWord(tbp::kFlagsSenderWord) & 0xFF);
    if (IsSecond(*variant_) && sender == tbp::kHostSenderId)
        SetStatus(MsgStatus::SentMessage);
    else
        SetStatus(MsgStatus::Ok);
}

bool CTbpMsgBase::SetRawBytes(const std::uint8_t* bytes, unsigned length)
{
    // Unlinks the message from its neighbours, even when the bytes are refused below.
    SetPrev(nullptr);
    SetNext(nullptr);
    if (length > variant_->capacity || (bytes == nullptr && length > 0))
    {
        ClearFrom(0);
        length_ = 0;
        hooks::PrintFormatted("*** %s *** TBP error: The buffer size (%d) > sizeof(%s).",
                              {tbp::ReportTime(), length, variant_->frameTypeName});
        return false;
    }
    StoreFrame(bytes, length);
    // Before Validate, because its report prints the name that is set here. A frame that fails
    // validation stays stored with its id, name and status.
    UpdateId();
    return Validate();
}

bool CTbpMsgBase::CopyFrom(const CMsgBase* source)
{
    // Gives null for a null source as well as for another message class, and both are refused.
    const auto* other = dynamic_cast<const CTbpMsgBase*>(source);
    if (other == nullptr || other->variant_ != variant_)
        return false;
    // Copying onto itself is skipped, as memcpy does not allow overlapping ranges.
    if (other != this)
    {
        SetStatus(other->GetStatus());
        std::memcpy(frame_, other->frame_, variant_->capacity);
        length_ = other->length_;
        // The whole buffer was copied, so all of it counts as used.
        dirty_ = variant_->capacity;
    }
    UpdateId();
    return true;
}

bool CTbpMsgBase::CreateEmpty(const char* typeName, const CMsgBase* source)
{
    // Both variants have protocol type 1, so a source of the other variant gets this far and is
    // then refused by CopyFrom.
    if (source != nullptr && source->GetProtocolType() == GetProtocolType())
    {
        const bool copied = CopyFrom(source);
        if (!copied)
            ReportError("*** TBP error: empty %s message creation failed.");
        return copied;
    }
    const tbp::TbpCatalogEntry* rows = variant_->catalog();
    // An unknown or null name is no error here: the message keeps the id it already has.
    if (const tbp::TbpCatalogEntry* row = variant_->findRowByName(typeName != nullptr ? typeName : ""))
    {
        SetMsgId(row->id);
        SetName(&tbp::CatalogNameString(*variant_, static_cast<std::size_t>(row - rows)));
    }
    // This order matters: InitEmptyFrame writes the id into the frame, and UpdateId then reads it
    // back to settle name and status.
    InitEmptyFrame();
    UpdateId();
    return true;
}

void CTbpMsgBase::ReportError(std::string_view format)
{
    hooks::PrintFormatted(format, {GetName()});
}

// ---- Data ---------------------------------------------------------------------------------------

bool CTbpMsgBase::SetData(const std::uint8_t* bytes, unsigned length, bool whole)
{
    // The status decides before any byte is touched, so a refused message keeps its frame.
    const MsgStatus status = GetStatus();
    // A template is a message made for sending: its bytes are what the user edits before sending.
    const bool allowed = status == MsgStatus::Ok || status == MsgStatus::Template ||
                         (IsSecond(*variant_) && status == MsgStatus::SentMessage);
    if (!allowed)
        return false;
    bool result = false;
    if (whole)
    {
        if (length <= variant_->capacity && (bytes != nullptr || length == 0))
        {
            StoreFrame(bytes, length);
            result = Validate();
        }
    }
    else
        result = SetDataPart(bytes, length);
    // The old frame is not restored on failure. The message gets the framing of an empty frame of
    // maximum size instead, with its id kept.
    if (!result)
        InitEmptyFrame();
    return result;
}

bool CTbpMsgBase::SetDataPart(const std::uint8_t* bytes, unsigned length)
{
    if (!IsSecond(*variant_))
    {
        // The 12 bytes are five header words and the footer word.
        if (bytes == nullptr || length > variant_->capacity - 12)
            return false;
        const auto words = static_cast<std::uint16_t>(length / 2);
        std::memcpy(frame_ + tbp::kHeaderBytes, bytes, length);
        // Set before Reframe, which clears from the new frame end up to the used end and so has to
        // know about these bytes.
        dirty_ = std::max<std::uint32_t>(dirty_, static_cast<std::uint32_t>(tbp::kHeaderBytes + length));
        Reframe(words);
        return Validate();
    }
    // Skips the three leading words: 16 bytes give 16 / 2 - 3 = 5 data words, copied from byte 6
    // on. Anything shorter than the prefix means empty data.
    const unsigned words = length >= kTransferDataPrefix ? length / 2 - 3 : 0;
    if (words > variant_->maxDataLength)
        return false;
    const std::uint32_t dataBytes = length >= kTransferDataPrefix ? length - 6u : 0u;
    if (bytes != nullptr && dataBytes > 0)
        std::memcpy(frame_ + tbp::kHeaderBytes, bytes + kTransferDataPrefix, dataBytes);
    else if (words > 0)
        std::memset(frame_ + tbp::kHeaderBytes, 0, 2u * words);
    dirty_ = std::max<std::uint32_t>(dirty_, static_cast<std::uint32_t>(tbp::kHeaderBytes + dataBytes));
    SetFrameWord(tbp::kSignatureWord, variant_->signature);
    // Replaces the whole word, flags included, so the frame carries the host as its sender.
    SetFrameWord(tbp::kFlagsSenderWord, tbp::kHostSenderId);
    Reframe(static_cast<std::uint16_t>(words));
    return Validate();
}

unsigned CTbpMsgBase::GetSize(bool whole) const
{
    // Derived from the payload length in the frame and not from length_. It is capped because that
    // field may hold any value.
    if (whole)
        return std::min<unsigned>(2u * FramePayloadLength() + 6u, variant_->capacity);
    return 2u * BoundedDataWords();
}

std::uint8_t* CTbpMsgBase::GetData(bool whole)
{
    // The returned pointer lets the caller write without SetFrameWord, so dirty_ does not follow
    // those writes.
    Expose();
    return whole ? frame_ : frame_ + tbp::kHeaderBytes;
}

// Returns a byte-swapped copy, leaving the stored frame in its own word order. Each thread has one
// buffer per variant, so the pointer holds only until the next call for that variant on the same
// thread, and the caller must not free it.
const std::uint8_t* CTbpMsgBase::GetWireFrame()
{
    thread_local std::array<std::uint8_t, CTbpMsg::kCapacity> first{};
    thread_local std::array<std::uint8_t, CTbpTransferMsg::kCapacity> second{};
    std::uint8_t* wire = IsSecond(*variant_) ? second.data() : first.data();
    std::memcpy(wire, frame_, variant_->capacity);
    tbp::SwapFrameWords(wire, variant_->capacity);
    return wire;
}

bool CTbpMsgBase::ClearData()
{
    if (IsSecond(*variant_))
        SetData(nullptr, 0, false);
    return false;
}

// ---- Texts --------------------------------------------------------------------------------------

std::string CTbpMsgBase::DataText() const
{
    const auto* data = reinterpret_cast<const char*>(frame_ + tbp::kHeaderBytes);
    const std::size_t size = 2u * BoundedDataWords();
    // The search stops at the end of the data, so text without a zero byte is returned in full.
    const void* nul = std::memchr(data, '\0', size);
    return std::string(data, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data)
                                            : size);
}

std::string CTbpMsgBase::GetTraceText() const
{
    if (FrameMsgId() != tbp::kIdDebugTrace)
        return {};
    return DataText();
}

std::string CTbpMsgBase::GetNmeaSentence() const
{
    if (FrameMsgId() != tbp::kIdNmea)
        return {};
    return DataText();
}

bool CTbpMsgBase::ParseTagHeader(std::string* text, std::uint32_t* number, platform::SystemTime* time) const
{
    if (!IsSecond(*variant_) || FrameMsgId() != tbp::kIdDebugTrace || text == nullptr || number == nullptr ||
        time == nullptr)
        return false;
    const std::string s = DataText();
    // The last '#' counts and must lie at positions 1 to 10, so the text before it has 1 to 10
    // characters.
    const std::size_t p = s.rfind('#');
    if (p == std::string::npos || p < 1 || p > 10)
        return false;
    // The text comes from logs: every position read must lie inside it.
    const std::size_t b = s.rfind(' ');
    // With the last space at 17, the date takes characters 9 to 16 and the time 18 to 23, so the
    // text needs at least 24. The outputs are still untouched when this fails.
    if (p + 4 >= s.size() || b == std::string::npos || b < 8 || b + 6 >= s.size())
        return false;
    *text = s.substr(0, p);
    *number = DigitsAt(s, p + 1, 4);
    *time = platform::SystemTime{};
    time->year = static_cast<std::uint16_t>(DigitsAt(s, b - 8, 4));
    time->month = static_cast<std::uint16_t>(DigitsAt(s, b - 4, 2));
    time->day = static_cast<std::uint16_t>(DigitsAt(s, b - 2, 2));
    time->hour = static_cast<std::uint16_t>(DigitsAt(s, b + 1, 2));
    time->minute = static_cast<std::uint16_t>(DigitsAt(s, b + 3, 2));
    time->second = static_cast<std::uint16_t>(DigitsAt(s, b + 5, 2));
    return true;
}

bool CTbpMsgBase::SetNmeaSentence(const char* sentence)
{
    if (sentence == nullptr)
        return false;
    const std::size_t length = std::strlen(sentence);
    if (length == 0 || length > kMaxNmeaSentence)
        return false;
    // The second variant's data setter drops its first six bytes, so the sentence starts after a
    // zeroed prefix of that size.
    const std::size_t offset = IsSecond(*variant_) ? kTransferDataPrefix : 0;
    std::array<char, kTransferDataPrefix + kMaxNmeaSentence + 8> buffer{};
    std::memcpy(buffer.data() + offset, sentence, length);
    // The last character (the '*') gives way to "*hh\r\n" and a zero byte.
    const std::size_t textLength =
        AppendNmeaChecksum(buffer.data() + offset, length - 1, buffer.size() - offset);
    if (textLength == 0)
        return false;
    const std::size_t withNul = textLength + 1;
    // Data is counted in whole words, and an odd last byte would give way to the footer. If 128
    // characters result, the zero byte makes 129 and padding 130.
    const std::size_t even = withNul + (withNul % 2);
    // Needs a status that SetData accepts; the message id is not set here.
    return SetData(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<unsigned>(even + offset),
                   false);
}

// ---- Replies and versions -----------------------------------------------------------------------

bool CTbpMsgBase::IsErrorReply() const
{
    return FrameMsgId() == tbp::kIdErrorMessage;
}

bool CTbpMsgBase::IsConfigReply() const
{
    return FrameMsgId() == tbp::kIdConfigReply;
}

void CTbpMsgBase::LearnVersion()
{
    if (!IsConfigReply())
        return;
    const bool second = IsSecond(*variant_);
    // Section word, and the receiver clock (two words, low first) of the version section.
    const std::size_t sectionWord = second ? 0 : 1;
    const std::size_t clockWord = second ? 39 : 32;
    // Other sections of the reply leave the known clock as it is.
    if (DataWord(sectionWord) != 9)
        return;
    ResetVersion();
    // Low word 0x5678 and high word 0x0001 give 0x00015678.
    const std::uint32_t clock = static_cast<std::uint32_t>(DataWord(clockWord)) |
                                (static_cast<std::uint32_t>(DataWord(clockWord + 1)) << 16);
    // The clock is kept through the variant and not in the message, so one reply settles it for
    // the other messages of that variant too.
    variant_->setClock(static_cast<std::int32_t>(clock));
}

bool CTbpMsgBase::IsVersionKnown() const
{
    // Zero means unknown, and so does a clock with its top bit set, which turns negative in the
    // signed cast.
    return variant_->getClock() > 0;
}

void CTbpMsgBase::ResetVersion()
{
    variant_->setClock(0);
}

void CTbpMsgBase::AssumeLatestVersion()
{
    variant_->setClock(0);
}

// ---- XML and windows ----------------------------------------------------------------------------

CMsgDialog* CTbpMsgBase::OpenDialog(IMsgOwner* owner, bool autoRenew)
{
    return hooks::OpenMessageDialog(*this, owner, autoRenew);
}

void CTbpMsgBase::PublishToWindows()
{
    hooks::PublishToMessageWindows(*this);
}

bool CTbpMsgBase::WriteXml(std::string* out)
{
    return WriteMessageXml(*this, out, kTbpXmlTag);
}

bool CTbpMsgBase::CreateFromXml(CXmlNode* element)
{
    bool ok = false;
    const std::string type = element != nullptr ? element->GetAttribute("Type") : std::string();
    // A null element or a missing type ends here and is reported below. CreateEmpty comes first
    // because the description needs a framed message to place its leaves in.
    if (!type.empty() && CreateEmpty(type.c_str(), nullptr))
    {
        CTbpMsgDescBase* desc = Variant().number == 1 ? static_cast<CTbpMsgDescBase*>(new CTbpMsgDesc(this, true))
                                                      : new CTbpTransferMsgDesc(this, true);
        ok = XmlToMsgDesc(desc, element);
        // Let go on success and failure alike, before the result is judged.
        desc->Release();
        // Whatever the values did, only a frame that validates is a message.
        ok = ok && Validate();
    }
    if (!ok)
        ReportError("*** TBP error: %s message creation from XML data failed.");
    return ok;
}
