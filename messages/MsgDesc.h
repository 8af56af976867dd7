// CMsgDesc and CMsgField: the reference-counted description of a message as a tree of named fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/MsgBase.h"
#include "platform/Time.h"

class CMsgDesc;

// How a field's value is edited (what the message windows allow in the field's editor).
struct CMsgFieldFormat
{
    int minLength = 0;
    int maxLength = 0;
    bool numbersOnly = false;
    bool decimalPoint = false;
    bool freeText = false;
    bool timeOrDateDigits = false;
};

// One node of a description's field tree: a group (children, no value) or a leaf that points into
// the described message's bytes. Nodes live exactly as long as their description and are used by
// one thread at a time (the thread that built the description or the window that shows it).
//
// Every node may record the byte range it covers in the message (offset from the first byte of
// CMsgBase::GetData(true), the whole frame or sentence), so the hex view can highlight it; a group
// without a range of its own covers the union of its children's ranges.
class CMsgField
{
public:
    // Flag bits.
    static constexpr std::int32_t kEditable = 1;
    // The message holds no well-formed value here (stray characters in a number, a time out of
    // range): readers of the message treat the value as absent.
    static constexpr std::int32_t kInvalid = 2;

    // owner: the description the node belongs to (not owned). No value, empty texts, flags 0.
    explicit CMsgField(CMsgDesc* owner);
    CMsgField(const CMsgField&) = delete;
    CMsgField& operator=(const CMsgField&) = delete;

    // ---- Virtual operations, in their fixed order ----

    // Destroys the children in index order, each through its own destructor.
    virtual ~CMsgField();
    virtual int GetChildCount() const;
    // The child, or null when the index is negative or not below the count. Owned by this node.
    virtual CMsgField* GetChild(int index) const;
    virtual const std::string& GetName() const;
    // Unit or explanation shown beside the value.
    virtual const std::string& GetComment() const;
    virtual std::int32_t GetFlags() const;
    // How the value is edited. Base: false and format untouched.
    virtual bool GetFormat(CMsgFieldFormat& format) const;
    // The value as text, read from the message bytes; the buffer belongs to the node and stays
    // valid until the next call on this node.
    virtual const std::string& GetValueText() = 0;
    // Parses text and writes the value into the message bytes. *written (may be null) becomes true
    // when the value was written. A protocol may rebuild the whole tree on success: the caller then
    // must not touch the old nodes (the protocol documents it).
    virtual bool SetValueText(const char* text, bool* written) = 0;

    // ---- Building (used by the protocols' tree builders) ----

    // Appends a child and returns it (null for a null child); the node takes ownership.
    CMsgField* AddChild(std::unique_ptr<CMsgField> child);
    void SetName(std::string name) { name_ = std::move(name); }
    void SetComment(std::string comment) { comment_ = std::move(comment); }
    void SetFlags(std::int32_t flags) { flags_ = flags; }
    CMsgDesc* GetOwner() const { return owner_; }

    // Where the value lies in the message; null for a group. Valid while the description lives.
    void SetValuePtr(std::uint8_t* value) { value_ = value; }
    std::uint8_t* GetValuePtr() const { return value_; }

    // The byte range the node covers: offset from the start of the whole frame or sentence, length
    // in bytes.
    void SetByteRange(std::uint32_t offset, std::uint32_t length);
    // The node's own range, or else the union of its children's ranges; false when neither exists.
    bool GetByteRange(std::uint32_t& offset, std::uint32_t& length) const;

protected:
    // The buffer GetValueText fills and returns.
    std::string valueText_;

private:
    std::uint8_t* value_ = nullptr;
    CMsgDesc* owner_;
    std::string name_;
    std::string comment_;
    std::int32_t flags_ = 0;
    std::vector<std::unique_ptr<CMsgField>> children_;
    bool hasRange_ = false;
    std::uint32_t offset_ = 0;
    std::uint32_t length_ = 0;
};

// The description of one message: its field tree, names and status text. It holds one reference on
// the message per description reference, so the message lives as long as the description.
//
// Descriptions are built on the thread that asks for them and lock nothing; the counts change
// atomically, so a description may be released on another thread than the one that made it. The
// tree is used by one thread at a time. Always heap-allocated; it deletes itself on its last Release.
class CMsgDesc
{
public:
    // Stores the message, no owner, no root, empty texts; then AddRef: the message gains one
    // reference and the description's count is 1. A null message is allowed (no reference taken).
    explicit CMsgDesc(CMsgBase* message);
    CMsgDesc(const CMsgDesc&) = delete;
    CMsgDesc& operator=(const CMsgDesc&) = delete;

    // ---- Virtual operations, in their fixed order ----

    virtual ~CMsgDesc();
    // Deletes the root node (and with it the tree) and then the description.
    virtual void Destroy();
    virtual CMsgField* GetRoot() const;
    virtual CMsgBase* GetMessage() const;
    // Message-type name.
    virtual const std::string& GetName() const;
    // Description text of the message type.
    virtual const std::string& GetDescription() const;
    // The message's protocol name; null without a message or name.
    virtual const std::string* GetProtocolName() const;
    virtual const std::string& GetStatusText() const;
    // The message's time stamp converted from UTC to local time; all zero without a message.
    virtual platform::SystemTime GetTime() const;
    // The message's SetData, GetSize, GetData and GetWireFrame; false, 0 or null without a message.
    virtual bool SetData(const std::uint8_t* bytes, unsigned length, bool whole);
    virtual unsigned GetSize(bool whole) const;
    virtual std::uint8_t* GetData(bool whole) const;
    virtual const std::uint8_t* GetWireFrame() const;
    // A new message of the same protocol made from the (edited) tree, with status "Sent message",
    // handed to the owner; false without an owner.
    virtual bool MakeNewMessage() = 0;
    // NMEA keeps the sentence text; TBP does nothing.
    virtual void SetText(const char* text) = 0;
    // NMEA: where field n lies in the sentence (position and length in characters).
    virtual bool FindField(int fieldNumber, int* position, int* length) = 0;
    // NMEA: replaces the text of field n.
    virtual bool ReplaceField(int fieldNumber, const char* text) = 0;
    // The object that receives messages made by MakeNewMessage (not owned); null for none.
    virtual void SetOwner(IMsgOwner* owner);
    // AddRef on the message, then atomic increment of the description's count; the new count.
    virtual std::int32_t AddRef();
    // Atomic decrement of the description's count and Release of one message reference; at 0 or
    // below the description destroys itself (before it lets go of its last message reference, so the
    // tree never outlives the bytes it points into). Returns the new count. Throws nothing.
    virtual std::int32_t Release();
    // Sets the message bytes (whole frame, data part or sentence text, as the protocol decides) and
    // rebuilds the tree. The old nodes are gone afterwards.
    virtual bool SetBytes(const std::uint8_t* bytes, unsigned length) = 0;

    // ---- Plain operations ----

    IMsgOwner* GetOwner() const { return owner_; }
    std::int32_t GetRefCount() const { return refCount_.load(std::memory_order_acquire); }
    // Builders: the tree (replaces and destroys an old one), the names and the status text.
    void SetRoot(std::unique_ptr<CMsgField> root);
    void SetName(std::string name) { name_ = std::move(name); }
    void SetDescription(std::string description) { description_ = std::move(description); }
    void SetStatusText(std::string text) { statusText_ = std::move(text); }

private:
    CMsgBase* message_;
    IMsgOwner* owner_ = nullptr;
    std::unique_ptr<CMsgField> root_;
    std::string name_;
    std::string description_;
    std::string statusText_;
    std::atomic<std::int32_t> refCount_{0};
};
