// CMsgDesc and CMsgField: reference pairing with the message, tree ownership, byte ranges, local time.
#include "messages/MsgDesc.h"

#include <algorithm>

// ---- CMsgField ----

CMsgField::CMsgField(CMsgDesc* owner) : owner_(owner) {}

CMsgField::~CMsgField()
{
    // Children first, in index order.
    for (auto& child : children_)
    {
        // The standard does not fix the order in which a vector destroys its elements, so each
        // slot is emptied by hand. Every child does the same with its own children.
        child.reset();
    }
}

int CMsgField::GetChildCount() const
{
    return static_cast<int>(children_.size());
}

CMsgField* CMsgField::GetChild(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= children_.size())
    {
        return nullptr;
    }
    return children_[static_cast<std::size_t>(index)].get();
}

const std::string& CMsgField::GetName() const
{
    return name_;
}

const std::string& CMsgField::GetComment() const
{
    return comment_;
}

std::int32_t CMsgField::GetFlags() const
{
    return flags_;
}

bool CMsgField::GetFormat(CMsgFieldFormat&) const
{
    return false;
}

CMsgField* CMsgField::AddChild(std::unique_ptr<CMsgField> child)
{
    if (!child)
    {
        return nullptr;
    }
    children_.push_back(std::move(child));
    // The pointer is to the node itself, not to the vector's slot, so it stays valid when later
    // children make the vector grow.
    return children_.back().get();
}

void CMsgField::SetByteRange(std::uint32_t offset, std::uint32_t length)
{
    // The flag, not the length, marks a range as set, so a zero-length range still counts and
    // takes precedence over the children's ranges.
    hasRange_ = true;
    offset_ = offset;
    length_ = length;
}

// Recurses through groups that have no range of their own. Children at offset 4 length 2 and
// offset 10 length 4 give begin 4 and end 14, so offset 4 and length 10, which includes the gap
// from 6 to 9. On false the outputs are untouched.
bool CMsgField::GetByteRange(std::uint32_t& offset, std::uint32_t& length) const
{
    if (hasRange_)
    {
        offset = offset_;
        length = length_;
        return true;
    }
    bool found = false;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    for (const auto& child : children_)
    {
        std::uint32_t childOffset = 0;
        std::uint32_t childLength = 0;
        if (!child->GetByteRange(childOffset, childLength))
        {
            continue;
        }
        // Summed in 64 bits, because offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32 bits.
        const std::uint64_t childEnd = std::uint64_t{childOffset} + childLength;
        // The first child with a range seeds both ends. Taking the minimum against the initial 0
        // would make every union start at 0.
        if (!found)
        {
            begin = childOffset;
            end = childEnd;
            found = true;
        }
        else
        {
            begin = std::min<std::uint64_t>(begin, childOffset);
            end = std::max(end, childEnd);
        }
    }
    if (!found)
    {
        return false;
    }
    offset = static_cast<std::uint32_t>(begin);
    // A range past 4 GiB cannot come from a real frame; clamp rather than wrap.
    length = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - begin, UINT32_MAX));
    return true;
}

// ---- CMsgDesc ----

CMsgDesc::CMsgDesc(CMsgBase* message) : message_(message)
{
    // Raises the count from 0 to 1 and takes the matching message reference. During construction
    // this call runs the CMsgDesc version, even if a derived class overrides AddRef.
    AddRef();
}

CMsgDesc::~CMsgDesc() = default;

void CMsgDesc::Destroy()
{
    // Frees the tree while the derived description is still whole. Left to the delete, the nodes
    // would go only after the derived destructor had run.
    root_.reset();
    delete this;
}

CMsgField* CMsgDesc::GetRoot() const
{
    return root_.get();
}

CMsgBase* CMsgDesc::GetMessage() const
{
    return message_;
}

const std::string& CMsgDesc::GetName() const
{
    return name_;
}

const std::string& CMsgDesc::GetDescription() const
{
    return description_;
}

const std::string* CMsgDesc::GetProtocolName() const
{
    return message_ != nullptr ? message_->GetProtocolName() : nullptr;
}

const std::string& CMsgDesc::GetStatusText() const
{
    return statusText_;
}

platform::SystemTime CMsgDesc::GetTime() const
{
    if (message_ == nullptr)
    {
        return {};
    }
    return platform::ToLocalSystemTime(message_->GetTimeStamp());
}

bool CMsgDesc::SetData(const std::uint8_t* bytes, unsigned length, bool whole)
{
    return message_ != nullptr && message_->SetData(bytes, length, whole);
}

unsigned CMsgDesc::GetSize(bool whole) const
{
    return message_ != nullptr ? message_->GetSize(whole) : 0U;
}

std::uint8_t* CMsgDesc::GetData(bool whole) const
{
    return message_ != nullptr ? message_->GetData(whole) : nullptr;
}

const std::uint8_t* CMsgDesc::GetWireFrame() const
{
    return message_ != nullptr ? message_->GetWireFrame() : nullptr;
}

void CMsgDesc::SetOwner(IMsgOwner* owner)
{
    // Only the pointer is stored, so the owner must outlive the description or be replaced by null
    // first.
    owner_ = owner;
}

std::int32_t CMsgDesc::AddRef()
{
    if (message_ != nullptr)
    {
        message_->AddRef();
    }
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t CMsgDesc::Release()
{
    const std::int32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // Copied to a local because Destroy frees this object, and message_ with it, before the
    // message is released below.
    CMsgBase* message = message_;
    try
    {
        if (count <= 0)
        {
            // The nodes point into the message: the tree goes first, then the message reference.
            Destroy();
        }
    }
    catch (...)
    {
        // Nothing may escape to the holder.
    }
    // Runs on every Release, not just the last, to pair with AddRef. A message held by its creator
    // and by a description with two references has count 3, then 2, then 1 as the description is
    // let go.
    if (message != nullptr)
    {
        message->Release();
    }
    return count;
}

void CMsgDesc::SetRoot(std::unique_ptr<CMsgField> root)
{
    // Pointers obtained earlier through GetRoot or GetChild dangle after this when an old tree is
    // replaced.
    root_ = std::move(root);
}
