// Declarative TBP payload layouts: the kinds' type codes and the placing of rows and items in a description.
#include "protocols/tbp/TbpLayout.h"

#include "platform/Numbers.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"

#include <cstring>
#include <memory>

namespace tbp
{

// Turns constant tables of rows and items into leaves and groups of a message description.
// AddLayoutItems walks the items and works out each element's start, AddLayoutRow shifts that data
// byte past the frame header and adds the leaf, and LayoutTypeCode picks the node type from the
// description's variant. Groups are filled while still detached and handed to the parent
// afterwards. The tables are only read, so the same layout can serve many descriptions.
std::int32_t LayoutTypeCode(const TbpVariant& variant, LayoutKind kind)
{
    using K = LayoutKind;
    if (variant.number == 1)
    {
        switch (kind)
        {
        case K::U8:
            return kFieldU8;
        case K::U16:
        case K::I16:
            return kFieldU16;
        case K::U32:
        case K::I32:
            return kField32;
        case K::F48:
            return kFieldFloat48;
        case K::Text:
            return kFieldText;
        case K::DataText:
            return kFieldDataText;
        }
        // Reached only by a value outside the enum, since the switch names each kind.
        return 0;
    }
    switch (kind)
    {
    case K::U8:
        return kXferU8;
    case K::U16:
        return kXferU16;
    case K::I16:
        return kXferI16;
    case K::U32:
        return kXferU32;
    case K::I32:
        return kXferI32;
    case K::F48:
        return kXferFloat48;
    case K::Text:
        return kXferText;
    case K::DataText:
        return kXferDataText;
    }
    return 0;
}

std::string ElementName(const char* format, int i)
{
    // A name without '%' never reaches the formatter; "Item[%d]" with i = 2 becomes "Item[2]".
    if (std::strchr(format, '%') == nullptr)
        return format;
    return platform::FormatC(format, {i});
}

CTbpFieldBase* AddLayoutRow(CTbpMsgDescBase& desc, CMsgField* parent, const LayoutRow& row,
                            std::uint32_t dataByte, std::string name, const char* comment)
{
    // Rows count bytes from the start of the data part, while AddLeaf takes an offset in the whole
    // frame, hence the added header size.
    CTbpFieldBase* leaf =
        desc.AddLeaf(parent, LayoutTypeCode(desc.Variant(), row.kind), row.length, std::move(name),
                     static_cast<std::uint32_t>(kHeaderBytes) + dataByte, comment);
    if (leaf == nullptr)
        return nullptr;
    if (row.hex)
        leaf->SetHex();
    return leaf;
}

void AddLayoutRows(CTbpMsgDescBase& desc, CMsgField* parent, std::span<const LayoutRow> rows,
                   std::uint32_t dataByteBase)
{
    // A row that gets no leaf does not stop the ones after it.
    for (const LayoutRow& row : rows)
        AddLayoutRow(desc, parent, row, dataByteBase + row.byte, row.name, row.comment);
}

void AddLayoutItems(CTbpMsgDescBase& desc, CMsgField& parent, std::span<const LayoutItem> items)
{
    for (const LayoutItem& item : items)
    {
        // A named group is shown only when some of its leaves lie inside the data part.
        std::unique_ptr<CTbpFieldBase> group = item.group != nullptr && (item.count == 0 || item.indexed)
                                                   ? desc.NewGroup(item.group)
                                                   : nullptr;
        // Borrowed pointer: the group stays owned by the unique_ptr until AdoptGroup takes it
        // below.
        CMsgField* under = group != nullptr ? group.get() : &parent;
        if (item.count == 0)
            AddLayoutRows(desc, under, item.rows, item.base);
        else if (item.indexed)
        {
            for (int i = 0; i < item.count; ++i)
                for (const LayoutRow& row : item.rows)
                {
                    // Computed in 32 bits, so the 16-bit table values cannot wrap. Base 10, stride
                    // 6, element 2 and row byte 4 give 10 + 12 + 4 = 26.
                    const std::uint32_t at =
                        item.base + item.stride * static_cast<std::uint32_t>(i) + row.byte;
                    if (CTbpFieldBase* leaf =
                            AddLayoutRow(desc, under, row, at, ElementName(row.name, i), row.comment))
                        leaf->SetArrayIndex(i);
                }
        }
        else
        {
            for (int i = 0; i < item.count; ++i)
            {
                // Here the group name is the format of each element's name, so it must not be
                // null.
                std::unique_ptr<CTbpFieldBase> element = desc.NewGroup(ElementName(item.group, i));
                AddLayoutRows(desc, element.get(), item.rows,
                              item.base + item.stride * static_cast<std::uint32_t>(i));
                // Adopted only after its rows are in, because whether a group is shown depends on
                // its leaves.
                desc.AdoptGroup(&parent, std::move(element));
            }
        }
        if (group != nullptr)
            desc.AdoptGroup(&parent, std::move(group));
    }
}

bool BuildNameOnly(CTbpMsgDescBase&, CMsgField&)
{
    return false;
}

// The description must have a message: the pointer is used without a check.
std::uint16_t DataWord(const CTbpMsgDescBase& desc, std::size_t word)
{
    return desc.GetTbpMessage()->DataWord(word);
}

} // namespace tbp
