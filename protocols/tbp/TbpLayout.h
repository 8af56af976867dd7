// Declarative TBP payload layouts: rows of leaves, the steps that place them and the builders made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CMsgField;
class CTbpFieldBase;
class CTbpMsgDescBase;

namespace tbp
{

struct TbpVariant;

// Value kinds of a layout row; each frame variant maps them to its own node type codes (TbpDesc.h).
enum class LayoutKind : std::uint8_t
{
    U8,
    U16,
    I16, // second variant only (the first shows it unsigned)
    U32,
    I32, // second variant only (the first shows any 32-bit value signed)
    F48,
    Text,
    DataText // text filling the data part; length is its limit
};

// The node type code of a kind in the variant.
std::int32_t LayoutTypeCode(const TbpVariant& variant, LayoutKind kind);

// One leaf: name (in array elements a "%d" in it is replaced by the element number), data byte (relative
// to its item's or element's start), kind, text length in bytes (text kinds only), hex flag, comment
// (null: none).
struct LayoutRow
{
    const char* name;
    std::uint16_t byte;
    LayoutKind kind;
    std::uint16_t length;
    bool hex;
    const char* comment;
};

// One step of a layout:
// - count 0: the rows at base + byte, under the parent or, with a group name, under that group;
// - count n, indexed: n elements of the rows, element i at base + stride * i and named "%s[%d]",
//   under the parent or the named group;
// - count n, not indexed: n groups named by the format `group` with i, each holding the rows of
//   element i.
struct LayoutItem
{
    const char* group;
    std::span<const LayoutRow> rows;
    std::uint16_t count = 0;
    std::uint16_t base = 0;
    std::uint16_t stride = 0;
    bool indexed = true;
};

// The format with i in place of its "%d"; a name without '%' as it is.
std::string ElementName(const char* format, int i);

// A leaf of the row at data byte dataByte, with the given name and comment, appended to parent; null
// when AddLeaf leaves it out (outside the frame buffer). The second variant's signed values get flags 0
// from AddLeaf: they are shown, never edited.
CTbpFieldBase* AddLayoutRow(CTbpMsgDescBase& desc, CMsgField* parent, const LayoutRow& row,
                            std::uint32_t dataByte, std::string name, const char* comment);

// The rows as leaves of parent (null: none), at dataByteBase + row.byte.
void AddLayoutRows(CTbpMsgDescBase& desc, CMsgField* parent, std::span<const LayoutRow> rows,
                   std::uint32_t dataByteBase = 0);

// The steps of a layout below parent, in order.
void AddLayoutItems(CTbpMsgDescBase& desc, CMsgField& parent, std::span<const LayoutItem> items);

// A payload builder made from one constant layout.
template <const auto& Layout> bool BuildLayout(CTbpMsgDescBase& desc, CMsgField& payload)
{
    AddLayoutItems(desc, payload, Layout);
    return true;
}

// A payload builder made from one constant list of rows, straight under the payload.
template <const auto& Rows> bool BuildRows(CTbpMsgDescBase& desc, CMsgField& payload)
{
    AddLayoutRows(desc, &payload, Rows);
    return true;
}

// A payload builder for messages shown by name and description only: it adds no payload group.
bool BuildNameOnly(CTbpMsgDescBase& desc, CMsgField& payload);

// Data word `word` of the described message (0 past data_length).
std::uint16_t DataWord(const CTbpMsgDescBase& desc, std::size_t word);

} // namespace tbp
