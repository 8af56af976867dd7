// TBP descriptions and field nodes of both frame variants: frame header and footer, payload layouts, generic
// words.
#pragma once

#include "messages/MsgDesc.h"
#include "protocols/tbp/TbpFrame.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class CTbpMsgBase;
class CTbpMsgDescBase;

// Node type codes. They differ between the variants (the second knows signed and built-text types).
namespace tbp
{
// First variant (CTbpField).
inline constexpr std::int32_t kFieldU8 = 1;
inline constexpr std::int32_t kFieldU16 = 2;
inline constexpr std::int32_t kField32 = 3; // any 32-bit value, shown signed
inline constexpr std::int32_t kFieldFloat48 = 4;
inline constexpr std::int32_t kFieldText = 5;     // fixed text field of `length` bytes
inline constexpr std::int32_t kFieldDataText = 6; // text that fills the data part (length = its limit)
// Second variant (CTbpTransferField).
inline constexpr std::int32_t kXferU8 = 1;
inline constexpr std::int32_t kXferI16 = 2; // shown, never edited
inline constexpr std::int32_t kXferU16 = 3;
inline constexpr std::int32_t kXferI32 = 4; // shown, never edited
inline constexpr std::int32_t kXferI32b = 5;
inline constexpr std::int32_t kXferU32 = 6;
inline constexpr std::int32_t kXferFloat48 = 7;
inline constexpr std::int32_t kXferText = 8;
inline constexpr std::int32_t kXferDataText = 9;
inline constexpr std::int32_t kXferOwnedText = 10; // text made when the tree is built, owned by the node

} // namespace tbp

// A node of a TBP description: a group (type 0, no value) or a leaf over bytes of the described
// message's frame. Leaves read their value from the frame at every GetValueText and write it on
// SetValueText; every node records the frame bytes it covers (SetByteRange). Used by one thread at a
// time, like its description.
class CTbpFieldBase : public CMsgField
{
public:
    // Semantic role of a header node whose edit keeps the frame consistent.
    enum class Role
    {
        Plain,
        DataLength, // editing it reframes the message (payloadLength and footer follow)
        Header,     // a header or footer word: an edit must leave a valid frame, else it is refused
        Shape       // the payload's tree depends on its value: an edit that changes it rebuilds the tree
    };

    CTbpFieldBase(CTbpMsgDescBase* owner, const tbp::TbpVariant& variant, std::int32_t type,
                  std::uint16_t length);

    // Bytes a leaf of this type covers (text fields: length); 0 for groups, data-part and built texts.
    static std::uint32_t ValueWidth(const tbp::TbpVariant& variant, std::int32_t type, std::uint16_t length);
    // False for the types that refuse every text a user types (second variant: signed 16- and 32-bit
    // values and built texts); such leaves get flags 0 except in a description that reads message XML.
    static bool AcceptsText(const tbp::TbpVariant& variant, std::int32_t type);
    // True for the type that holds a text filling the data part.
    static bool IsDataText(const tbp::TbpVariant& variant, std::int32_t type);

    std::int32_t GetType() const { return type_; }
    std::uint16_t GetLength() const { return length_; }
    bool IsHex() const { return hex_; }
    void SetHex() { hex_ = true; }
    bool IsArrayElement() const { return arrayElement_; }
    std::int32_t GetIndex() const { return index_; }
    // Marks the node as array element i and appends "[i]" to its name.
    void SetArrayIndex(std::int32_t i);
    void SetRole(Role role) { role_ = role; }
    // The text of a built-text node (second variant, type 10).
    void SetOwnedText(std::string text) { ownedText_ = std::move(text); }
    // How a built text is read back from message XML into the bytes it was made from: the node, the text
    // and the tree-rebuilt flag (as for SetValueText). A user edit never reaches it.
    using TextReader = bool (*)(CTbpFieldBase& node, std::string_view text, bool* rebuilt);
    void SetTextReader(TextReader reader, std::int32_t argument);
    std::int32_t GetReaderArgument() const { return readerArgument_; }
    CTbpMsgDescBase& Description() const { return *desc_; }

    // First value 1; second the longest text; numbers only for integer and Float48 nodes; decimal point
    // for Float48. False for groups, data-part texts and built texts.
    bool GetFormat(CMsgFieldFormat& format) const override;
    const std::string& GetValueText() override;
    // Integer nodes take "0x" + hexadecimal digits or a decimal number that fits the node (32-bit nodes:
    // -2147483648 to 4294967295); Float48 nodes a finite decimal number (comma or point); fixed texts at
    // most `length` characters (the rest of the field is zeroed); data-part texts fewer than `length`
    // characters, which become the new data part. *rebuilt (may be null) becomes true only when the
    // edit rebuilt the whole tree (data-part texts, data_length of generic frames): the caller must then
    // not touch any node of the old tree, this one included. The editable header nodes of generic
    // frames keep the frame valid: data_length reframes the message (a length above the variant's
    // largest data part is refused); msg_id, flags-and-sender and footer edits that would fail the
    // frame's validation are refused and undone, and the message takes its ID and status afresh.
    // A changed data_length, and a changed value of a node with the Shape role, rebuild the tree.
    // A description that reads message XML (CTbpMsgDescBase::IsReadingXml) also takes what no user edit may
    // set: signed values (decimal within their width, or "0x" and their bit pattern) and built texts
    // that have a reader. No edit writes a payload value outside the data part before the footer.
    bool SetValueText(const char* text, bool* rebuilt) override;

private:
    enum class Kind
    {
        Group,
        U8,
        U16,
        I16,
        Bits32Signed, // first variant type 3: shown signed, any 32-bit value taken
        I32,          // shown signed, refused
        U32,
        Float48,
        Text,
        DataText,
        OwnedText
    };
    static Kind KindOf(const tbp::TbpVariant& variant, std::int32_t type);
    // The bytes of the value inside the frame (empty for a group or a node outside the frame).
    std::span<std::uint8_t> Bytes() const;
    bool SetInteger(const char* text);
    bool SetDataText(const char* text, bool* rebuilt);
    bool SetDataLength(const char* text, bool* rebuilt);
    bool SetHeaderWord(const char* text);
    bool SetShapeValue(const char* text, bool* rebuilt);
    // True for a payload leaf whose bytes lie in the data part before the footer (header and footer
    // nodes: always).
    bool InsideFrame() const;

    CTbpMsgDescBase* desc_;
    const tbp::TbpVariant* variant_;
    std::int32_t type_;
    Kind kind_;
    std::uint16_t length_;
    bool hex_ = false;
    bool arrayElement_ = false;
    std::int32_t index_ = 0;
    Role role_ = Role::Plain;
    std::string ownedText_;
    TextReader reader_ = nullptr;
    std::int32_t readerArgument_ = 0;
};

// Node of the first variant's descriptions.
class CTbpField final : public CTbpFieldBase
{
public:
    CTbpField(CTbpMsgDescBase* owner, std::int32_t type, std::uint16_t length)
        : CTbpFieldBase(owner, tbp::FirstVariant(), type, length)
    {
    }
};

// Node of the second variant's descriptions.
class CTbpTransferField final : public CTbpFieldBase
{
public:
    CTbpTransferField(CTbpMsgDescBase* owner, std::int32_t type, std::uint16_t length)
        : CTbpFieldBase(owner, tbp::SecondVariant(), type, length)
    {
    }
};

// The description of one TBP message: "TBP Transfer Header", "TBP Message Header", "TBP Datapart" (the
// payload, absent when a payload builder adds none) and "TBP Transfer Footer". A payload without a
// layout of its own is shown as generic words (dwData[i] over two words, a last single word as
// wData[i]) and then the whole frame, header included, is editable. With a layout, only data_length
// of the header is editable, so that message XML (which never carries the frame's length otherwise)
// gives the message back with the data part it was written with.
class CTbpMsgDescBase : public CMsgDesc
{
public:
    // Takes its own reference on the message and builds the tree (readingXml: see IsReadingXml).
    explicit CTbpMsgDescBase(CTbpMsgBase* message, bool readingXml = false);

    // (Re)builds the tree from the message's frame. Every node of the previous tree is destroyed first.
    void Build();

    CTbpMsgBase* GetTbpMessage() const { return message_; }
    const tbp::TbpVariant& Variant() const { return *variant_; }
    // True when the payload is shown as generic words (new bytes then replace the whole frame).
    bool IsWholeFrame() const { return wholeFrame_; }

    // ---- Building helpers for payload layouts ----
    // A new node of the description's variant (CTbpField or CTbpTransferField).
    std::unique_ptr<CTbpFieldBase> MakeNode(std::int32_t type, std::uint16_t length);
    // A payload leaf over the value's bytes at frame byte frameByte, appended to parent; null (nothing
    // added) when the name is empty or the value would not lie wholly inside the data part before the
    // footer (FramedDataWords): no payload node ever shows or edits the footer or what lies behind it.
    // Flags 1 (editable), except for the types that refuse every text (AcceptsText), which get flags 0
    // unless the description reads XML.
    CTbpFieldBase* AddLeaf(CMsgField* parent, std::int32_t type, std::uint16_t length, std::string name,
                           std::uint32_t frameByte, const char* comment);
    // A built text (second variant, type 10) over `length` data bytes from dataByte; null when they do not
    // lie inside the data part before the footer. With a reader it is editable while reading XML.
    CTbpFieldBase* AddBuiltText(CMsgField* parent, std::string name, std::uint32_t dataByte,
                                std::uint32_t length, std::string text, const char* comment,
                                CTbpFieldBase::TextReader reader = nullptr, std::int32_t argument = 0);
    // A group appended to parent.
    CTbpFieldBase* AddGroup(CMsgField* parent, std::string name);
    // A group not yet in the tree, filled by the caller and then handed to AdoptGroup.
    std::unique_ptr<CTbpFieldBase> NewGroup(std::string name);
    // Appends the group to parent when it has children (a group all of whose leaves lie behind the data
    // part is not shown); returns it, or null.
    CTbpFieldBase* AdoptGroup(CMsgField* parent, std::unique_ptr<CTbpFieldBase> group);
    // Frame byte where the data part before the footer ends.
    std::uint32_t DataEnd() const;

    // A description that reads message XML: its tree also takes the values no user edit may set (signed
    // values, built texts with a reader, the flags-and-sender word).
    bool IsReadingXml() const { return readingXml_; }

    // ---- Operations of CMsgDesc ----
    // A copy of the described message (as edited) with status "Sent message", handed to the owner.
    bool MakeNewMessage() override;
    void SetText(const char*) override {}
    bool FindField(int, int*, int*) override { return false; }
    bool ReplaceField(int, const char*) override { return false; }
    // Bytes of a whole frame as the hex view shows them. Generic words: the whole frame replaces the
    // message's. Otherwise only the data part is taken (first variant: behind the 10 header bytes;
    // second variant: behind signature and payloadLength, as its data setter takes it), without the
    // footer. Fewer than 12 bytes are refused before the message is touched. Rebuilds on success.
    bool SetBytes(const std::uint8_t* bytes, unsigned length) override;

private:
    // The payload group of a builder of this ID, or null with *hasLayout false when the ID has none.
    std::unique_ptr<CMsgField> BuildPayload(std::uint16_t id, bool* hasLayout);
    std::unique_ptr<CMsgField> BuildGenericWords(std::uint16_t id);
    std::unique_ptr<CMsgField> BuildFrameTree(std::unique_ptr<CMsgField> payload, bool generic);
    // A header or footer leaf: anywhere inside the frame buffer.
    CTbpFieldBase* AddFrameLeaf(CMsgField* parent, std::string name, std::uint32_t frameByte, const char* comment);
    CTbpFieldBase* PlaceLeaf(CMsgField* parent, std::int32_t type, std::uint16_t length, std::string name,
                             std::uint32_t frameByte, std::uint32_t width, const char* comment);

    CTbpMsgBase* message_;
    const tbp::TbpVariant* variant_;
    bool wholeFrame_ = false;
    bool readingXml_ = false;
};

// Description of a first-variant message (TBP_msg_t).
class CTbpMsgDesc final : public CTbpMsgDescBase
{
public:
    using CTbpMsgDescBase::CTbpMsgDescBase;
};

// Description of a second-variant message (TBP_transfer_message_t).
class CTbpTransferMsgDesc final : public CTbpMsgDescBase
{
public:
    using CTbpMsgDescBase::CTbpMsgDescBase;
};
