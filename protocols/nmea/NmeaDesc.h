// CNmeaMsgDesc and CNmeaField: an NMEA sentence shown and edited as a tree of named fields.
#pragma once

#include "messages/MsgDesc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CNmeaMsg;
class CNmeaMsgDesc;
class CXmlNode;

// What a node of an NMEA tree holds; the numbers are its type codes.
enum class NmeaFieldKind : std::int32_t
{
    Group = 0,  // a node with children and no text of its own
    Time = 1,   // hhmmss.sss
    Date = 2,   // ddmmyy
    LatLon = 3, // (d)ddmm.mm, 0 to 18000
    Letter = 4, // one character
    Byte = 5,   // number below 256 ("0x" hexadecimal accepted)
    Word = 6,   // number below 65536 ("0x" hexadecimal accepted)
    Free = 7,   // number or text, not checked
    Text = 8    // text of limited width (SetWidth)
};

// One node of an NMEA tree. A leaf keeps a copy of its field's characters, taken when the tree was
// built, and the number of its field: 0 the address field (without "$"), 1..n the data fields, -1 the
// checksum digits. It does not point into the message: an edit goes through the description, which
// rewrites the sentence and rebuilds the whole tree.
//
// Nodes belong to their description and live as long as it does, also after a rebuild has replaced
// them (see CNmeaMsgDesc). Used on one thread at a time (the GUI thread for dialogs).
class CNmeaField final : public CMsgField
{
public:
    static constexpr std::int32_t kNoField = -10;
    static constexpr std::int32_t kAddressField = 0;
    static constexpr std::int32_t kChecksumField = -1;

    // A node of the description's current tree: no name, no text, flags 0, field number kNoField,
    // widths 0 and 30.
    CNmeaField(CNmeaMsgDesc* owner, NmeaFieldKind kind);

    // The editor's limits of the node's kind; false (and only a partial fill) for a group.
    bool GetFormat(CMsgFieldFormat& format) const override;
    // The field's characters as they stood in the sentence when the tree was built.
    const std::string& GetValueText() override;
    // Checks the text (ParseValue; while the description applies message XML, only that the text
    // keeps the sentence whole) and replaces the node's field in the sentence. Only templates take
    // edits. On success *written becomes true and the description has rebuilt its tree: this node is
    // then out of date (it stays readable, but refuses further edits); find the new node from the
    // root again. False, with the sentence and the tree unchanged, when the text is refused, the field
    // does not exist, the sentence would grow beyond 255 characters, the message is not a template or
    // the node is out of date.
    bool SetValueText(const char* text, bool* written) override;

    // ---- Building ----

    // A new leaf for field fieldNumber with the field's current text, flags kEditable and the byte
    // range of the field in the sentence, appended to this node; null (nothing added) when the
    // sentence has no such field. comment may be null. A field the parse found malformed also gets
    // kInvalid and a comment that says so.
    CNmeaField* AddField(NmeaFieldKind kind, std::string name, std::int32_t fieldNumber, const char* comment);
    // A new group node (flags 0) appended to this node.
    CNmeaField* AddGroup(std::string name);
    // Names the node and appends it; returns it (null for a null node).
    CNmeaField* AddNamedChild(std::string name, std::unique_ptr<CNmeaField> node);
    // Marks the node as element index of a repeated field and names it "<name>[<index>]".
    void SetArrayIndex(std::int32_t index);
    // Length limits of a Text leaf, in characters.
    void SetWidth(std::int32_t minWidth, std::int32_t maxWidth);

    // The check of an edit for the node's kind. May rewrite the text: "0x" numbers of Byte and Word
    // leaves become decimal, a decimal comma in a LatLon or Free leaf becomes a point. An empty text
    // (an empty field) passes for every kind but a Text leaf with a minimum width. Characters that
    // would split or end the sentence (',', '*', '$', CR, LF) are always refused.
    bool ParseValue(std::string& text) const;

    NmeaFieldKind GetKind() const { return kind_; }
    std::int32_t GetFieldNumber() const { return fieldNumber_; }
    bool IsArrayElement() const { return isArray_; }
    std::int32_t GetArrayIndex() const { return arrayIndex_; }
    // False once the description has rebuilt its tree after this node was made.
    bool IsCurrent() const;

private:
    CNmeaMsgDesc* desc_;
    NmeaFieldKind kind_;
    bool isArray_ = false;
    std::int32_t arrayIndex_ = 0;
    std::string fieldText_;
    std::int32_t fieldNumber_ = kNoField;
    std::int32_t minWidth_ = 0;
    std::int32_t maxWidth_ = 30;
    std::uint32_t generation_;
};

// The description of one NMEA message. Its root holds "sName" (the address field, editable only for
// a custom sentence), "data" (the fields of the sentence type, when the type has a tree) and "crc"
// (the checksum digits of a built sentence that ends in "*hh" CR LF; received sentences have none).
//
// Every successful edit (SetValueText, ReplaceField, SetBytes) rewrites the message's sentence and
// rebuilds the whole tree. The replaced nodes are not destroyed: they are kept, out of date, until
// the description is destroyed, so a pointer taken before an edit never dangles; it just no longer
// shows the sentence and refuses edits.
//
// Made by CNmeaMsg::CreateDesc on the thread that asks for it; then used on one thread at a time.
class CNmeaMsgDesc final : public CMsgDesc
{
public:
    // Describes message (which gains one reference); the tree is built by Build.
    explicit CNmeaMsgDesc(CNmeaMsg* message);
    ~CNmeaMsgDesc() override;

    // Builds (or rebuilds) the tree, the names and the status text from the message.
    void Build();

    CMsgField* GetRoot() const override;
    // A copy of the described message marked "Sent message" and with its receiver index, handed to
    // the owner; false without an owner. The copy's own reference is released afterwards.
    bool MakeNewMessage() override;
    // The sentence text that the field operations read (the message's buffer, not owned).
    void SetText(const char* text) override;
    // Where field n lies in the sentence: position from the "$" and length in characters. n = 0 is
    // the address without "$", n = -1 the checksum digits (only when the text ends in "*hh" CR LF).
    bool FindField(int fieldNumber, int* position, int* length) override;
    // Replaces the characters of field n with text (taken as it is; the leaves check it first) and
    // hands the new sentence to SetBytes.
    bool ReplaceField(int fieldNumber, const char* text) override;
    // A whole new sentence: the message keeps its address and takes the data part, or, for a custom
    // sentence, takes the whole sentence; the checksum is recomputed. Rebuilds the tree on success.
    bool SetBytes(const std::uint8_t* bytes, unsigned length) override;

    // ---- Building ----

    // The sentence text (up to 255 characters); empty without one.
    std::string_view GetSentence() const;
    // Edits hand the whole sentence (address included) to the message.
    void SetWholeSentence() { wholeSentence_ = true; }
    bool IsWholeSentence() const { return wholeSentence_; }
    using CMsgDesc::SetStatusText;
    void SetStatusText(MsgStatus status);
    // Replaces the root by a new empty group node and returns it.
    CNmeaField* NewRoot();
    // With a node: when a name is given and there is a root, the root takes the name and becomes the
    // node's last child (otherwise the old root goes out of date); the node becomes the root.
    void PushRoot(std::string name, std::unique_ptr<CNmeaField> node);
    // True when the message's parse found data field fieldNumber malformed.
    bool IsFieldMalformed(std::int32_t fieldNumber) const;
    // Counts the rebuilds; nodes remember the count they were made in.
    std::uint32_t GetGeneration() const { return generation_; }

    // ---- Message XML ----

    // Applies the values of message XML to the template this describes, so that the XML of any
    // message, received ones included, makes a message of the same sentence: the leaves take every
    // field text that keeps the sentence whole (a received sentence's texts need not follow the
    // edit rules, such as a time without thousandths), and a sentence whose XML names fewer data
    // fields than the template has ends after the last one named. False as XmlToMsgDesc.
    static bool ApplyXml(CMsgDesc* desc, CXmlNode* root);
    // True while ApplyXml runs: the leaves then check only that a text keeps the sentence whole.
    bool IsReadingXml() const { return readingXml_; }
    // A leaf of field fieldNumber took a value from XML.
    void NoteXmlField(std::int32_t fieldNumber);

private:
    // ApplyXml for a GSA: its PRN fields and DOPs stand where what the sentence holds puts them, so
    // the data elements are written into the sentence in their order (a list field at its number).
    bool ApplyGsaXml(CXmlNode* root);
    // Moves the current tree to the out-of-date trees.
    void RetireRoot();
    void BuildCommonFields(std::int32_t sentenceType);

    CNmeaMsg* nmea_;
    bool wholeSentence_ = false;
    const char* text_ = nullptr;
    std::unique_ptr<CNmeaField> root_;
    std::vector<std::unique_ptr<CNmeaField>> retired_;
    std::uint32_t generation_ = 0;
    bool readingXml_ = false;
    std::int32_t lastXmlField_ = -1; // highest field named by the XML being applied, -1 for none
};
