// TBP descriptions: tree building (payload layouts, generic words, header and footer), value texts and edits.
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpPayloads.h"

#include "messages/Helpers.h"
#include "platform/Numbers.h"
#include "protocols/tbp/TbpMsg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{

// Searches the four payload tables in turn, and the first row with this ID decides. That row may
// hold a null builder for the variant asked for. BuildPayload treats this like an ID without a
// row, so the message is shown as generic words.
tbp::PayloadBuilder FindPayloadBuilder(const tbp::TbpVariant& variant, std::uint16_t id)
{
    for (const auto rows : {tbp::NavigationPayloadRows(), tbp::ConfigurationPayloadRows(),
                            tbp::RegistrationPayloadRows(), tbp::DebuggingPayloadRows()})
        for (const tbp::TbpPayloadRow& row : rows)
            if (row.id == id)
                return variant.number == 1 ? row.first : row.second;
    return nullptr;
}

// The 16-bit unsigned type code of the variant (header and footer nodes, generic single words).
std::int32_t U16Type(const tbp::TbpVariant& variant)
{
    return variant.number == 1 ? tbp::kFieldU16 : tbp::kXferU16;
}

// The first variant's code maps to Bits32Signed, so such a node prints a signed number unless
// SetHex is called on it. The second variant's code is plainly unsigned.
std::int32_t U32Type(const tbp::TbpVariant& variant)
{
    return variant.number == 1 ? tbp::kField32 : tbp::kXferU32;
}

// Little-endian: the bytes 78 56 34 12 give 0x12345678. The caller must have checked that four
// bytes are there.
std::uint32_t Load32(std::span<const std::uint8_t> b)
{
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Writes the low bytes first and as many as the span has, four at most, so one function serves all
// integer widths. A negative number arrives as its two's complement: -2 stored into two bytes
// gives FE FF.
void Store(std::span<std::uint8_t> b, std::uint32_t value)
{
    for (std::size_t i = 0; i < b.size() && i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Float48 value texts use three exponent digits, as the workbench always wrote them.
constexpr platform::FormatOptions kFieldNumberFormat{3};

} // namespace

// ---- Nodes --------------------------------------------------------------------------------------

CTbpFieldBase::CTbpFieldBase(CTbpMsgDescBase* owner, const tbp::TbpVariant& variant, std::int32_t type,
                             std::uint16_t length)
    : CMsgField(owner), desc_(owner), variant_(&variant), type_(type), kind_(KindOf(variant, type)),
      length_(length)
{
}

// The type codes are read per variant, so a code must be paired with the variant it belongs to.
// Whatever the variant's switch does not list, the 0 that group nodes are made with included,
// becomes Group, which has no value bytes.
CTbpFieldBase::Kind CTbpFieldBase::KindOf(const tbp::TbpVariant& variant, std::int32_t type)
{
    if (variant.number == 1)
    {
        switch (type)
        {
        case tbp::kFieldU8:
            return Kind::U8;
        case tbp::kFieldU16:
            return Kind::U16;
        case tbp::kField32:
            return Kind::Bits32Signed;
        case tbp::kFieldFloat48:
            return Kind::Float48;
        case tbp::kFieldText:
            return Kind::Text;
        case tbp::kFieldDataText:
            return Kind::DataText;
        default:
            return Kind::Group;
        }
    }
    switch (type)
    {
    case tbp::kXferU8:
        return Kind::U8;
    case tbp::kXferI16:
        return Kind::I16;
    case tbp::kXferU16:
        return Kind::U16;
    case tbp::kXferI32:
    case tbp::kXferI32b:
        return Kind::I32;
    case tbp::kXferU32:
        return Kind::U32;
    case tbp::kXferFloat48:
        return Kind::Float48;
    case tbp::kXferText:
        return Kind::Text;
    case tbp::kXferDataText:
        return Kind::DataText;
    case tbp::kXferOwnedText:
        return Kind::OwnedText;
    default:
        return Kind::Group;
    }
}

// Bytes the value takes in the frame. Groups, data-part texts and owned texts give 0, because
// their type alone does not fix a width: AddLeaf measures a data-part text up to the end of the
// data, and AddBuiltText is told the length.
std::uint32_t CTbpFieldBase::ValueWidth(const tbp::TbpVariant& variant, std::int32_t type,
                                        std::uint16_t length)
{
    switch (KindOf(variant, type))
    {
    case Kind::U8:
        return 1;
    case Kind::U16:
    case Kind::I16:
        return 2;
    case Kind::Bits32Signed:
    case Kind::I32:
    case Kind::U32:
        return 4;
    case Kind::Float48:
        return 6;
    case Kind::Text:
        return length;
    default:
        return 0;
    }
}

// Decides whether PlaceLeaf makes a leaf editable outside message XML. Signed integers and owned
// texts are refused here, which matches SetValueText taking them just while XML is read.
bool CTbpFieldBase::AcceptsText(const tbp::TbpVariant& variant, std::int32_t type)
{
    switch (KindOf(variant, type))
    {
    case Kind::Group:
    case Kind::I16:
    case Kind::I32:
    case Kind::OwnedText:
        return false;
    default:
        return true;
    }
}

bool CTbpFieldBase::IsDataText(const tbp::TbpVariant& variant, std::int32_t type)
{
    return KindOf(variant, type) == Kind::DataText;
}

// Appends the index to the name the node has now, so the name must be set first and a second call
// would add a second index. "dwData" with index 3 becomes "dwData[3]". Sixteen characters are
// enough for any 32-bit number with its sign.
void CTbpFieldBase::SetArrayIndex(std::int32_t i)
{
    arrayElement_ = true;
    index_ = i;
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), i);
    (void)error;
    SetName(GetName() + "[" + std::string(digits.data(), end) + "]");
}

// The reader turns an owned text back into frame bytes. SetValueText calls it while message XML is
// read and refuses the text when no reader was set.
void CTbpFieldBase::SetTextReader(TextReader reader, std::int32_t argument)
{
    reader_ = reader;
    readerArgument_ = argument;
}

// Guards an edit against a node whose bytes reach past the data part as the frame now stands.
// Header words are let through by their offset. The footer word lies behind DataEnd by design and
// passes through its Header role, so without that exemption it could not be edited.
bool CTbpFieldBase::InsideFrame() const
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    if (role_ == Role::Header || role_ == Role::DataLength || !GetByteRange(offset, length) ||
        offset < tbp::kHeaderBytes)
        return true;
    return offset + length <= desc_->DataEnd();
}

// The node's bytes in the message's own frame, so writing to them changes the message. The span is
// empty for a group, a node without a value pointer or one without a range, which is why the
// setters check its size before they store.
std::span<std::uint8_t> CTbpFieldBase::Bytes() const
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    if (kind_ == Kind::Group || GetValuePtr() == nullptr || !GetByteRange(offset, length))
        return {};
    return {GetValuePtr(), length};
}

bool CTbpFieldBase::GetFormat(CMsgFieldFormat& format) const
{
    int maxLength = 0;
    // The integer lengths leave room for both the decimal and the hex form: "0xFF" takes 4
    // characters, "0xFFFF" and "-32768" take 6, and "-2147483648" takes 11. Groups, data-part
    // texts and owned texts have no format.
    switch (kind_)
    {
    case Kind::U8:
        maxLength = 4;
        break;
    case Kind::U16:
    case Kind::I16:
        maxLength = 6;
        break;
    case Kind::Bits32Signed:
    case Kind::I32:
    case Kind::U32:
        maxLength = 11;
        break;
    case Kind::Float48:
        maxLength = 20;
        break;
    case Kind::Text:
        maxLength = length_;
        break;
    default:
        return false;
    }
    format.minLength = 1;
    format.maxLength = maxLength;
    format.numbersOnly = kind_ != Kind::Text;
    format.decimalPoint = kind_ == Kind::Float48;
    format.freeText = false;
    format.timeOrDateDigits = false;
    return true;
}

// Builds the text anew from the frame bytes on each call and returns a reference to the node's own
// string. The next call overwrites it and a rebuild of the tree destroys it, so callers that keep
// the text must copy it.
const std::string& CTbpFieldBase::GetValueText()
{
    valueText_.clear();
    const std::span<std::uint8_t> b = Bytes();
    switch (kind_)
    {
    case Kind::Group:
        break;
    case Kind::U8:
        if (!b.empty())
            valueText_ = platform::FormatC(hex_ ? "0x%02X" : "%d", {b[0]});
        break;
    case Kind::U16:
    case Kind::I16:
        if (b.size() >= 2)
        {
            const auto v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
            if (hex_)
                valueText_ = platform::FormatC("0x%04X", {v});
            else if (kind_ == Kind::I16)
                valueText_ = platform::FormatC("%d", {static_cast<std::int16_t>(v)});
            else
                valueText_ = platform::FormatC("%u", {v});
        }
        break;
    case Kind::Bits32Signed:
    case Kind::I32:
    case Kind::U32:
        if (b.size() >= 4)
        {
            const std::uint32_t v = Load32(b);
            if (hex_)
                valueText_ = platform::FormatC("0x%08X", {v});
            else if (kind_ == Kind::U32)
                valueText_ = platform::FormatC("%u", {v});
            else
                valueText_ = platform::FormatC("%d", {static_cast<std::int32_t>(v)});
        }
        break;
    case Kind::Float48:
    {
        const double value = tbp::DecodeFloat48(b);
        if (variant_->number == 2)
        {
            // Seventeen significant digits give any double back exactly, so this variant needs no
            // trial encoding.
            valueText_ = platform::FormatC("%.17G", {value}, kFieldNumberFormat);
            break;
        }
        // "%G" keeps six digits: where its text would not give the same three words back (most positions
        // and times), the shortest text of the value is shown, so message XML gives the frame back.
        valueText_ = platform::FormatC("%G", {value}, kFieldNumberFormat);
        // Encodes the short text again and compares the bytes. 0.5 prints as "0.5" and passes.
        // 1234567 prints as 1.23457E+006, which reads back as 1234570, so the longer text replaces
        // it.
        std::array<std::uint8_t, 6> again{};
        tbp::EncodeFloat48(again, StringToDouble(valueText_.c_str()));
        if (!std::equal(again.begin(), again.end(), b.begin(), b.end()))
            valueText_ = platform::ShortestDouble(value);
        break;
    }
    case Kind::Text:
    case Kind::DataText:
    {
        // A text that fills its bytes completely has no zero byte, so the search is bounded by the
        // span and the full length is then taken.
        const void* nul = std::memchr(b.data(), '\0', b.size());
        const std::size_t n = nul != nullptr
                                  ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - b.data())
                                  : b.size();
        valueText_.assign(reinterpret_cast<const char*>(b.data()), n);
        break;
    }
    case Kind::OwnedText:
        valueText_ = ownedText_;
        break;
    }
    return valueText_;
}

// Takes "0x" with a lower-case x as hex and anything else as a decimal prefix, checks the range of
// the node's kind and then stores. Nothing is written when it returns false, and the callers rely
// on that to leave the old value in place.
bool CTbpFieldBase::SetInteger(const char* text)
{
    const std::string_view t(text);
    std::int64_t value = 0;
    if (t.size() > 2 && t[0] == '0' && t[1] == 'x')
    {
        // More than eight digits would not fit any node.
        std::uint32_t hex = 0;
        if (t.size() > 10 || !ParseHex(t, hex))
            return false;
        value = hex;
    }
    else
        value = platform::ParseInt64Prefix(t);

    const std::span<std::uint8_t> b = Bytes();
    std::int64_t min = 0;
    std::int64_t max = 0;
    switch (kind_)
    {
    case Kind::U8:
        max = 0xFF;
        break;
    case Kind::U16:
        max = 0xFFFF;
        break;
    case Kind::I16:
        // Only message XML reaches here: a signed value or its bit pattern.
        min = std::numeric_limits<std::int16_t>::min();
        // The range joins the signed and the unsigned reading, so -2 and 65534 are both taken and
        // both store FE FF.
        max = 0xFFFF;
        break;
    default:
        // The 32-bit kinds share one range from the lowest signed to the highest unsigned value:
        // -1 and 4294967295 store the same four bytes.
        min = std::numeric_limits<std::int32_t>::min();
        max = std::numeric_limits<std::uint32_t>::max();
        break;
    }
    if (value < min || value > max || b.empty())
        return false;
    Store(b, static_cast<std::uint32_t>(value));
    return true;
}

// Entry point for edits, both typed ones and those from message XML. False means the text was
// refused. When *rebuilt comes back true the tree was built again and this node is gone, so the
// caller must drop its pointers to the old nodes.
bool CTbpFieldBase::SetValueText(const char* text, bool* rebuilt)
{
    // Cleared before the first return, so the flag is valid on the refusing paths too.
    if (rebuilt != nullptr)
        *rebuilt = false;
    if (text == nullptr)
        return false;
    // Message XML gives back the text a data-part text already holds (an empty one among them) as it is.
    if (kind_ == Kind::DataText && desc_->IsReadingXml() && GetValueText() == text)
        return true;
    // An empty text is a value just for a fixed-width text, where it clears the field to zero
    // bytes. A number has no empty form.
    if (text[0] == '\0' && kind_ != Kind::Text)
        return false;
    if (!InsideFrame())
        return false;
    switch (kind_)
    {
    // Signed nodes are read-only for a user, yet message XML must be able to restore them.
    case Kind::I16:
    case Kind::I32:
        return desc_->IsReadingXml() && SetInteger(text);
    case Kind::OwnedText:
        return desc_->IsReadingXml() && reader_ != nullptr && reader_(*this, text, rebuilt);
    case Kind::U8:
    case Kind::U16:
    case Kind::Bits32Signed:
    case Kind::U32:
        // The role is asked before the plain store, since these words have consequences beyond
        // their own bytes: the length moves the footer, a header word must pass validation, and a
        // shape value changes the layout of the tree.
        if (role_ == Role::DataLength)
            return SetDataLength(text, rebuilt);
        if (role_ == Role::Header)
            return SetHeaderWord(text);
        if (role_ == Role::Shape)
            return SetShapeValue(text, rebuilt);
        return SetInteger(text);
    case Kind::Float48:
    {
        const double value = StringToDouble(text);
        const std::span<std::uint8_t> b = Bytes();
        // Infinity and NaN are refused before the encoder sees them, and so is a node with fewer
        // than six bytes.
        if (!std::isfinite(value) || b.size() < 6)
            return false;
        tbp::EncodeFloat48(b, value);
        return true;
    }
    case Kind::Text:
    {
        const std::size_t n = std::strlen(text);
        const std::span<std::uint8_t> b = Bytes();
        // A text may fill the field exactly and then has no closing zero byte, which GetValueText
        // allows for.
        if (n > length_ || n > b.size())
            return false;
        std::memcpy(b.data(), text, n);
        // Clears the rest so that no characters of a longer earlier text remain: "AB" in a
        // four-byte field becomes 41 42 00 00.
        std::memset(b.data() + n, 0, b.size() - n);
        return true;
    }
    case Kind::DataText:
        return SetDataText(text, rebuilt);
    default:
        return false;
    }
}


namespace
{

// Rebuilds the tree after an edit that changed its shape. The rebuild destroys the edited node, so
// its caller must touch nothing of itself afterwards: only the description and the flag are used.
bool RebuildAfterEdit(CTbpMsgDescBase* desc, bool* rebuilt)
{
    desc->Build();
    if (rebuilt != nullptr)
        *rebuilt = true;
    return true;
}

} // namespace

// Replaces the text that runs to the end of the data part. Both paths go through the message
// instead of writing to Bytes(), because the new text may change the size of the data, and both
// end in a rebuild that destroys this node.
bool CTbpFieldBase::SetDataText(const char* text, bool* rebuilt)
{
    const std::size_t n = std::strlen(text);
    if (desc_->IsReadingXml())
    {
        // Message XML gives the text back into the data part it was written from, length and sender
        // kept; the limit is for what a user types.
        CTbpMsgDescBase* desc = desc_;
        if (!desc->GetTbpMessage()->PutDataText(std::string_view(text, n)))
            return false;
        return RebuildAfterEdit(desc, rebuilt);
    }
    // The limit counts the closing zero byte, so a node with length 20 takes 19 characters at
    // most.
    if (n >= length_)
        return false;
    // The text, its zero byte and one more zero byte to a whole word; the second variant's data setter
    // takes three header words first.
    const std::size_t prefix = variant_->number == 2 ? 6 : 0;
    std::string buffer(prefix, '\0');
    buffer.append(text, n);
    buffer.push_back('\0');
    // The prefix is left out of the count. "AB" with its zero byte makes three bytes and is padded
    // to four, while "ABC" makes four and stays. For the second variant "AB" therefore gives a
    // buffer of 6 + 4 = 10 bytes.
    if ((buffer.size() - prefix) % 2 != 0)
        buffer.push_back('\0');
    // Kept in a local because the rebuild destroys this node and its desc_ member with it.
    CTbpMsgDescBase* desc = desc_;
    if (!desc->GetTbpMessage()->SetData(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                        static_cast<unsigned>(buffer.size()), false))
        return false;
    return RebuildAfterEdit(desc, rebuilt);
}

// Stores the new word first and then has the message reframe itself to it. If that is refused, the
// old word goes back, so header and footer still agree.
bool CTbpFieldBase::SetDataLength(const char* text, bool* rebuilt)
{
    // A new data_length takes payloadLength and the footer along, so the frame stays whole and every
    // later walk over the data part stays inside the buffer.
    const std::span<std::uint8_t> b = Bytes();
    if (b.size() < 2)
        return false;
    const auto old = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    if (!SetInteger(text))
        return false;
    const auto value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    // An unchanged length skips the rebuild, and the caller's node pointers stay good.
    if (value == old)
        return true;
    CTbpMsgDescBase* desc = desc_;
    if (!desc->GetTbpMessage()->Reframe(value))
    {
        Store(b, old);
        return false;
    }
    return RebuildAfterEdit(desc, rebuilt);
}

// For a value the payload's layout depends on. The nodes after it may move, appear or vanish, so a
// changed value rebuilds the tree. Comparing the stored bytes, not the texts, means that "0x05"
// over an existing 5 counts as no change.
bool CTbpFieldBase::SetShapeValue(const char* text, bool* rebuilt)
{
    const std::span<std::uint8_t> b = Bytes();
    const std::vector<std::uint8_t> old(b.begin(), b.end());
    if (!SetInteger(text))
        return false;
    if (std::equal(b.begin(), b.end(), old.begin(), old.end()))
        return true;
    return RebuildAfterEdit(desc_, rebuilt);
}

// Writes the word, validates the whole frame with it in place and puts the old word back on a
// complaint. No rebuild follows, so the node outlives the edit.
bool CTbpFieldBase::SetHeaderWord(const char* text)
{
    // A header or footer word edited by hand must leave a frame that passes validation: the frame is
    // sent, recorded and decoded as it stands, and every later walk trusts its header.
    const std::span<std::uint8_t> b = Bytes();
    if (b.size() < 2)
        return false;
    const auto old = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    if (!SetInteger(text))
        return false;
    const auto value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    if (value == old)
        return true;
    CTbpMsgBase* message = desc_->GetTbpMessage();
    // The payload words plus six bytes for signature, payloadLength and footer: a payloadLength of
    // 3 gives 12 bytes. The cap keeps first() inside the buffer if the length word is larger than
    // the frame can hold.
    const std::uint32_t frameBytes =
        std::min<std::uint32_t>(2u * message->FramePayloadLength() + 6u, variant_->capacity);
    if (!tbp::ValidateFrame(*variant_, std::as_const(*message).Frame().first(frameBytes)).empty())
    {
        Store(b, old);
        return false;
    }
    // msg_id and the sender decide the message's ID, name and status.
    message->UpdateId();
    return true;
}

// ---- Descriptions -------------------------------------------------------------------------------

CTbpMsgDescBase::CTbpMsgDescBase(CTbpMsgBase* message, bool readingXml)
    : CMsgDesc(message), message_(message), variant_(&message->Variant()), readingXml_(readingXml)
{
    // Building reads variant_, message_ and readingXml_, so it must come after the member
    // initialisers.
    Build();
}

// The node class must follow the variant, since the type codes passed in are read by that
// variant's table.
std::unique_ptr<CTbpFieldBase> CTbpMsgDescBase::MakeNode(std::int32_t type, std::uint16_t length)
{
    if (variant_->number == 1)
        return std::make_unique<CTbpField>(this, type, length);
    return std::make_unique<CTbpTransferField>(this, type, length);
}

// Attaches the group at once, even if it stays empty. The parent owns the node and the returned
// pointer is just for adding children. A null parent gives null, so a builder can chain calls
// without checking each step.
CTbpFieldBase* CTbpMsgDescBase::AddGroup(CMsgField* parent, std::string name)
{
    if (parent == nullptr)
        return nullptr;
    auto node = MakeNode(0, 0);
    node->SetName(std::move(name));
    return static_cast<CTbpFieldBase*>(parent->AddChild(std::move(node)));
}

// A group that is not in the tree yet. The caller owns it, fills it and hands it to AdoptGroup,
// which attaches it if it has children.
std::unique_ptr<CTbpFieldBase> CTbpMsgDescBase::NewGroup(std::string name)
{
    auto node = MakeNode(0, 0);
    node->SetName(std::move(name));
    return node;
}

// Drops a group without children instead of attaching it, so fields that did not fit leave no
// empty heading behind. Ownership passes in either case, and a null result means the group is
// gone.
CTbpFieldBase* CTbpMsgDescBase::AdoptGroup(CMsgField* parent, std::unique_ptr<CTbpFieldBase> group)
{
    if (parent == nullptr || group == nullptr || group->GetChildCount() == 0)
        return nullptr;
    return static_cast<CTbpFieldBase*>(parent->AddChild(std::move(group)));
}

// Frame offset just behind the data part, computed from the message on each call so that it
// follows a changed length. With three data words it lies six bytes behind the header.
std::uint32_t CTbpMsgDescBase::DataEnd() const
{
    return static_cast<std::uint32_t>(tbp::kHeaderBytes) + 2u * message_->FramedDataWords();
}

// Makes the node without any bounds check of its own: AddLeaf, AddBuiltText and AddFrameLeaf must
// have checked the range, because the value pointer is formed from it.
CTbpFieldBase* CTbpMsgDescBase::PlaceLeaf(CMsgField* parent, std::int32_t type, std::uint16_t length,
                                          std::string name, std::uint32_t frameByte, std::uint32_t width,
                                          const char* comment)
{
    auto node = MakeNode(type, length);
    node->SetName(std::move(name));
    node->SetComment(comment != nullptr ? comment : "");
    // Signed numbers become editable while message XML is read, provided they occupy bytes. Owned
    // texts have no width by type and stay read-only here; AddBuiltText opens them itself when
    // they have a reader.
    const bool readable = CTbpFieldBase::AcceptsText(*variant_, type) ||
                          (readingXml_ && width > 0 && CTbpFieldBase::ValueWidth(*variant_, type, length) > 0);
    node->SetFlags(readable ? CMsgField::kEditable : 0);
    // Points straight into the message's frame. An edit therefore needs no copying back, and once
    // the frame's data is replaced the tree has to be built again.
    node->SetValuePtr(message_->Frame().data() + frameByte);
    node->SetByteRange(frameByte, width);
    return static_cast<CTbpFieldBase*>(parent->AddChild(std::move(node)));
}

// Adds a leaf if it fits wholly in the data part and returns null otherwise. A builder can thus
// list the fields of the full layout, and those beyond the end of a short message are left out.
CTbpFieldBase* CTbpMsgDescBase::AddLeaf(CMsgField* parent, std::int32_t type, std::uint16_t length,
                                        std::string name, std::uint32_t frameByte, const char* comment)
{
    if (parent == nullptr || name.empty() || type == 0)
        return nullptr;
    const std::uint32_t dataEnd = DataEnd();
    std::uint32_t width = CTbpFieldBase::ValueWidth(*variant_, type, length);
    if (CTbpFieldBase::IsDataText(*variant_, type))
        width = frameByte < dataEnd ? dataEnd - frameByte : 0; // reaches to the end of the data part
    // A data-part text that starts exactly at the end passes with width 0 and shows as empty. One
    // that starts further on is refused.
    if (frameByte < tbp::kHeaderBytes || frameByte + width > dataEnd)
        return nullptr;
    return PlaceLeaf(parent, type, length, std::move(name), frameByte, width, comment);
}

// Adds a text the builder composed itself; the bytes just mark where it came from. Unlike AddLeaf,
// the offset counts from the start of the data part, not of the frame. KindOf knows the owned-text
// code in the second variant alone.
CTbpFieldBase* CTbpMsgDescBase::AddBuiltText(CMsgField* parent, std::string name, std::uint32_t dataByte,
                                             std::uint32_t length, std::string text, const char* comment,
                                             CTbpFieldBase::TextReader reader, std::int32_t argument)
{
    const std::uint32_t frameByte = static_cast<std::uint32_t>(tbp::kHeaderBytes) + dataByte;
    if (parent == nullptr || name.empty() || frameByte + length > DataEnd())
        return nullptr;
    CTbpFieldBase* leaf =
        PlaceLeaf(parent, tbp::kXferOwnedText, 0, std::move(name), frameByte, length, comment);
    leaf->SetOwnedText(std::move(text));
    if (reader != nullptr)
    {
        leaf->SetTextReader(reader, argument);
        if (readingXml_)
            leaf->SetFlags(CMsgField::kEditable);
    }
    return leaf;
}

// For the 16-bit words around the data part. They are checked against the frame's capacity, not
// DataEnd, because the footer lies behind the data.
CTbpFieldBase* CTbpMsgDescBase::AddFrameLeaf(CMsgField* parent, std::string name, std::uint32_t frameByte,
                                             const char* comment)
{
    if (parent == nullptr || frameByte + 2 > variant_->capacity)
        return nullptr;
    return PlaceLeaf(parent, U16Type(*variant_), 0, std::move(name), frameByte, 2, comment);
}

// Null has two meanings, told apart by hasLayout. Without a builder it is false and Build falls
// back to generic words. With a builder that refuses the message it is true, and the tree gets no
// data part node.
std::unique_ptr<CMsgField> CTbpMsgDescBase::BuildPayload(std::uint16_t id, bool* hasLayout)
{
    *hasLayout = false;
    const tbp::PayloadBuilder builder = FindPayloadBuilder(*variant_, id);
    if (builder == nullptr)
        return nullptr;
    *hasLayout = true;
    SetName(variant_->name(id));
    SetDescription(variant_->description(id));
    auto payload = MakeNode(0, 0);
    if (!builder(*this, *payload))
        return nullptr;
    return payload;
}

// Shows the data as 32-bit hex words, with a single 16-bit word at the end if the count is odd.
// Five data words give dwData[0], dwData[1] and wData[2].
std::unique_ptr<CMsgField> CTbpMsgDescBase::BuildGenericWords(std::uint16_t id)
{
    SetName(variant_->name(id));
    SetDescription(variant_->description(id));
    // Makes SetBytes take its bytes as a whole frame, header and footer included, because a
    // generic tree lets the user edit those words too.
    wholeFrame_ = true;
    auto payload = MakeNode(0, 0);
    const std::uint32_t words = message_->FramedDataWords();
    std::uint32_t word = 0;
    std::int32_t element = 0;
    // The subtraction is unsigned but cannot wrap: word grows by two just when at least two words
    // are left.
    while (words - word >= 2)
    {
        if (CTbpFieldBase* leaf = AddLeaf(payload.get(), U32Type(*variant_), 0, "dwData",
                                          static_cast<std::uint32_t>(tbp::kHeaderBytes) + 2 * word, nullptr))
        {
            leaf->SetArrayIndex(element);
            leaf->SetHex();
        }
        word += 2;
        ++element;
    }
    if (words - word == 1)
    {
        if (CTbpFieldBase* leaf = AddLeaf(payload.get(), U16Type(*variant_), 0, "wData",
                                          static_cast<std::uint32_t>(tbp::kHeaderBytes) + 2 * word, nullptr))
        {
            leaf->SetArrayIndex(element);
            leaf->SetHex();
        }
    }
    return payload;
}

// Puts header, payload and footer around each other in frame order. The msg_id, sender and footer
// words can be edited in a generic tree; with a known layout they are read-only, apart from the
// sender while XML is read.
std::unique_ptr<CMsgField> CTbpMsgDescBase::BuildFrameTree(std::unique_ptr<CMsgField> payload, bool generic)
{
    const std::int32_t headerFlags = generic ? CMsgField::kEditable : 0;
    auto root = MakeNode(0, 0);

    CTbpFieldBase* transfer = AddGroup(root.get(), "TBP Transfer Header");
    if (CTbpFieldBase* leaf = AddFrameLeaf(transfer, "signature", 0, variant_->signatureComment))
    {
        leaf->SetHex();
        // PlaceLeaf makes unsigned words editable, so the flag has to be taken away again here and
        // for payloadLength, which follows from data_length.
        leaf->SetFlags(0);
    }
    if (CTbpFieldBase* leaf = AddFrameLeaf(transfer, "payloadLength", 2, "Message size in words (* 2 = bytes)"))
        leaf->SetFlags(0);

    CTbpFieldBase* header = AddGroup(root.get(), "TBP Message Header");
    const std::uint16_t id = message_->FrameMsgId();
    std::string idComment;
    // The catalog ends with a row whose name is empty. An ID without a row leaves the comment
    // empty.
    for (const tbp::TbpCatalogEntry* row = variant_->catalog(); row->name[0] != '\0'; ++row)
    {
        if (row->id == id)
        {
            idComment = platform::FormatC("msg_id = %d means %s", {id, row->name});
            break;
        }
    }
    if (CTbpFieldBase* leaf = AddFrameLeaf(header, "msg_id", 4, idComment.c_str()))
    {
        leaf->SetFlags(headerFlags);
        leaf->SetRole(CTbpFieldBase::Role::Header);
    }
    const std::uint16_t flagsSender = message_->FrameWord(tbp::kFlagsSenderWord);
    // The high byte holds the flags and the low byte the sender: 0x0105 shows as Flags = 1,
    // SenderId = 5.
    const std::string senderComment =
        platform::FormatC("Flags = %d, SenderId = %d", {flagsSender >> 8, flagsSender & 0xFF});
    if (CTbpFieldBase* leaf = AddFrameLeaf(header, "_flags_and_sender_", 6, senderComment.c_str()))
    {
        // Message XML gives the sender back too (validation refuses a sender it does not take).
        leaf->SetFlags(readingXml_ ? CMsgField::kEditable : headerFlags);
        leaf->SetRole(CTbpFieldBase::Role::Header);
    }
    // Always editable: it is the one header word message XML must carry to give the frame back whole.
    if (CTbpFieldBase* leaf = AddFrameLeaf(header, "data_length", 8, "Data size in words (* 2 = bytes)"))
        leaf->SetRole(CTbpFieldBase::Role::DataLength);

    if (payload != nullptr)
    {
        payload->SetName("TBP Datapart");
        root->AddChild(std::move(payload));
    }

    CTbpFieldBase* footer = AddGroup(root.get(), "TBP Transfer Footer");
    // Two transfer header words and then the payload, in bytes: a payloadLength of 3 puts the
    // footer at byte 10, right behind the header of a message without data.
    const std::uint32_t footerByte = 2u * (2u + message_->FramePayloadLength());
    if (CTbpFieldBase* leaf = AddFrameLeaf(footer, "_crc_", footerByte, "Equal to 0x1234"))
    {
        leaf->SetHex();
        leaf->SetFlags(headerFlags);
        // This role sends edits through frame validation and also lets InsideFrame accept a word
        // behind the data part.
        leaf->SetRole(CTbpFieldBase::Role::Header);
    }
    return root;
}

// Builds the whole tree from the frame as it stands. The old root goes first, so node pointers
// taken before the call are dead afterwards.
void CTbpMsgDescBase::Build()
{
    SetRoot(nullptr);
    SetStatusText(std::string(MsgStatusText(message_->GetStatus())));
    const std::uint16_t id = message_->FrameMsgId();
    bool hasLayout = false;
    std::unique_ptr<CMsgField> payload = BuildPayload(id, &hasLayout);
    if (!hasLayout)
    {
        // The size check must come before rowIndex, which is asked just for IDs below that bound;
        // 0 there means no catalog row. A catalogued ID without a layout is shown as generic words
        // too but keeps its status.
        const bool catalogued = id < tbp::kTbpIdIndexSize && variant_->rowIndex(id) != 0;
        // Skip the store when nothing changes: the message may be shared with other readers.
        if (!catalogued && message_->GetStatus() != MsgStatus::NotSupported)
            message_->SetStatus(MsgStatus::NotSupported);
        payload = BuildGenericWords(id);
    }
    SetRoot(BuildFrameTree(std::move(payload), !hasLayout));
}

bool CTbpMsgDescBase::SetBytes(const std::uint8_t* bytes, unsigned length)
{
    // Fewer than 12 bytes cannot hold a frame with its message header: refusing them keeps the
    // message as it is (a failed SetData would replace it by the empty frame).
    if (bytes == nullptr || length < 12)
        return false;
    bool ok = false;
    if (wholeFrame_)
        ok = message_->SetData(bytes, length, true);
    else
    {
        // The two data setters expect different starts. From a 20-byte frame the first variant
        // gets the 8 data bytes from byte 10, while the second gets 14 bytes from byte 4, the
        // three message header words included. The footer is left out for both.
        if (variant_->number == 1)
            ok = message_->SetData(bytes + tbp::kHeaderBytes, length - 12, false);
        else
            ok = message_->SetData(bytes + 4, length - 6, false);
    }
    if (ok)
        Build();
    return ok;
}

// Makes an empty message of the same class and name, with this one as its model, and offers it to
// the owner. The result says whether the owner took it.
bool CTbpMsgDescBase::MakeNewMessage()
{
    IMsgOwner* owner = GetOwner();
    if (owner == nullptr)
        return false;
    CTbpMsgBase* copy = message_->NewOfSameClass();
    if (!copy->CreateEmpty(message_->GetName().c_str(), message_))
    {
        copy->Release();
        return false;
    }
    copy->SetReceiverIndex(message_->GetReceiverIndex());
    copy->SetStatus(MsgStatus::SentMessage);
    const bool taken = owner->OnNewMessage(copy);
    // Gives up the reference held here whether or not the message was taken, so an owner that
    // keeps it needs a reference of its own.
    copy->Release();
    return taken;
}

// ---- The message's description ------------------------------------------------------------------

CMsgDesc* CTbpMsgBase::CreateDesc()
{
    // The description class goes with the variant, just as MakeNode picks the node class.
    if (Variant().number == 1)
        return new CTbpMsgDesc(this);
    return new CTbpTransferMsgDesc(this);
}
