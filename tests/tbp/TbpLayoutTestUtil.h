// Helpers of the TBP payload-layout tests: probes of known values at data bytes, and the check of one
// layout against a generated frame (tree values, byte ranges, comments, XML and its round trip).
#pragma once

#include "messages/MsgXml.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpTestUtil.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tbptest
{

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kHeader = 10; // frame bytes in front of data byte 0

// One field of a test frame: the bytes the generator writes at a data byte, and what the node of that
// path (group names and node name joined by '/') must show. width: bytes the node covers.
struct Probe
{
    std::string path;
    std::uint32_t dataByte;
    std::uint32_t width;
    Bytes bytes;
    std::string text;
    const char* comment = nullptr; // checked when not null
};

inline Probe U8(std::string path, std::uint32_t at, std::uint8_t v, std::string text,
                const char* comment = nullptr)
{
    return {std::move(path), at, 1, {v}, std::move(text), comment};
}
inline Probe U16(std::string path, std::uint32_t at, std::uint16_t v, std::string text,
                 const char* comment = nullptr)
{
    return {std::move(path), at, 2, tbpgen::WordsToData({v}), std::move(text), comment};
}
inline Probe U32(std::string path, std::uint32_t at, std::uint32_t v, std::string text,
                 const char* comment = nullptr)
{
    return {
        std::move(path),
        at,
        4,
        tbpgen::WordsToData({static_cast<std::uint16_t>(v & 0xFFFF), static_cast<std::uint16_t>(v >> 16)}),
        std::move(text),
        comment};
}
// Float48 words: mantissa low, mantissa high, exponent (1.0 = 0000 4000 0001, -1.5 = 0000 A000 0001).
inline Probe F48(std::string path, std::uint32_t at, std::uint16_t low, std::uint16_t high,
                 std::uint16_t exponent, std::string text)
{
    return {std::move(path), at, 6, tbpgen::WordsToData({low, high, exponent}), std::move(text)};
}
inline Probe Text(std::string path, std::uint32_t at, std::uint32_t width, const std::string& text)
{
    return {path, at, width, Bytes(text.begin(), text.end()), text};
}

inline std::size_t MaxDataWords(int variant)
{
    return variant == 1 ? tbpgen::kMaxDataWordsFirst : tbpgen::kMaxDataWordsSecond;
}

// A data part of `words` zero words (0: the variant's largest) holding the probes' bytes.
inline Bytes DataOf(int variant, std::size_t words, const std::vector<Probe>& probes)
{
    Bytes data(2 * (words == 0 ? MaxDataWords(variant) : words), 0);
    for (const Probe& p : probes)
    {
        EXPECT_LE(p.dataByte + p.bytes.size(), data.size()) << p.path;
        for (std::size_t i = 0; i < p.bytes.size() && p.dataByte + i < data.size(); ++i)
            data[p.dataByte + i] = p.bytes[i];
    }
    return data;
}

inline std::vector<std::string> Segments(std::string_view path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = path.find('/', start);
        out.emplace_back(
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return out;
        start = end + 1;
    }
}

// The node at a path of names below "TBP Datapart".
inline CMsgField* Node(CMsgDesc& desc, std::string_view path)
{
    CMsgField* node = Payload(desc);
    for (const std::string& name : Segments(path))
        node = Child(node, name);
    return node;
}

inline void CollectLeaves(CMsgField* node, std::vector<CTbpFieldBase*>& leaves)
{
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i)
    {
        auto* child = dynamic_cast<CTbpFieldBase*>(node->GetChild(i));
        ASSERT_NE(child, nullptr);
        if (child->GetType() != 0)
            leaves.push_back(child);
        else
            CollectLeaves(child, leaves);
    }
}

inline std::vector<CTbpFieldBase*> Leaves(CMsgDesc& desc)
{
    std::vector<CTbpFieldBase*> leaves;
    CollectLeaves(Payload(desc), leaves);
    return leaves;
}

inline std::pair<std::uint32_t, std::uint32_t> Range(const CMsgField* node)
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    EXPECT_TRUE(node->GetByteRange(offset, length)) << node->GetName();
    return {offset, length};
}

// The "Value" attribute of the element at a path of field names below the XML's "TBP_Datapart".
inline std::string XmlValue(const CXmlNode& root, std::string_view path)
{
    std::vector<std::string> names = Segments(path);
    names.insert(names.begin(), "TBP Datapart");
    const CXmlNode* node = &root;
    for (const std::string& name : names)
    {
        const std::string element = FieldNameToXmlName(name);
        node = node->GetFirstChild();
        while (node != nullptr && node->GetName() != element)
            node = node->GetNextSibling();
        if (node == nullptr)
            return "<missing>";
    }
    return node->GetAttribute("Value");
}

// One message of a layout: a generated frame with the probes' values, the probes, and the number of
// leaves the layout has for that frame (0: the description has no "TBP Datapart").
struct LayoutCase
{
    const char* label;
    int variant;
    std::uint16_t id;
    std::size_t leafCount;
    std::vector<Probe> probes;
    std::size_t dataWords = 0; // 0: the variant's largest data part
};

// The probes' values in the tree (value texts, byte ranges, comments) and in the XML; the leaves in
// ascending, non-overlapping byte order; the XML read back into a new message gives the same frame.
inline void CheckLayout(const LayoutCase& c)
{
    SCOPED_TRACE(c.label);
    auto msg = Received(c.variant, c.id, DataOf(c.variant, c.dataWords, c.probes));
    ASSERT_EQ(msg->GetStatus(), MsgStatus::Ok);
    DescPtr desc = Describe(*msg);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetName(), msg->GetName());

    const std::vector<CTbpFieldBase*> leaves = Leaves(*desc);
    EXPECT_EQ(leaves.size(), c.leafCount);
    EXPECT_EQ(Payload(*desc) != nullptr, c.leafCount != 0);
    std::uint32_t end = kHeader;
    for (CTbpFieldBase* leaf : leaves)
    {
        const auto [offset, length] = Range(leaf);
        EXPECT_GE(offset, end) << leaf->GetName();
        end = offset + length;
    }

    std::string xml;
    ASSERT_TRUE(msg->WriteXml(&xml));
    ExpectXmllintAccepts(xml, c.label);
    CXmlNode root;
    ASSERT_NE(root.LoadFromString(xml), nullptr);

    for (const Probe& p : c.probes)
    {
        SCOPED_TRACE(p.path);
        CMsgField* node = Node(*desc, p.path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetValueText(), p.text);
        EXPECT_EQ(Range(node), std::make_pair(kHeader + p.dataByte, p.width));
        if (p.comment != nullptr)
        {
            EXPECT_EQ(node->GetComment(), p.comment);
        }
        EXPECT_EQ(XmlValue(root, p.path), p.text);
    }

    // Every byte comes back, the values no user edit may set (signed values, built texts, the sender)
    // among them.
    const Bytes expected(msg->GetData(true), msg->GetData(true) + msg->GetSize(true));
    auto back = NewMsg(c.variant);
    ASSERT_TRUE(back->CreateFromXml(&root));
    EXPECT_EQ(back->GetName(), msg->GetName());
    EXPECT_EQ(Bytes(back->GetData(true), back->GetData(true) + back->GetSize(true)), expected);
    EXPECT_TRUE(back->Validate());
}

} // namespace tbptest

namespace tbptest
{

// One leaf of a layout table typed into a test: its path below the group checked (group names and the
// leaf name joined by '/'), its position, its kind and its comment ("" for none). Kinds: U8, U16, I16,
// U32, I32, F48, T<n> (fixed text of n bytes); a trailing "h" marks the hex flag.
struct TypedLeaf
{
    std::string path;
    std::uint32_t byte;
    std::string type;
    std::string comment;
};

using TypedLeaves = std::vector<TypedLeaf>;

// Node type code and width of a kind in a variant, as the layouts' conventions give them.
inline std::pair<std::int32_t, std::uint32_t> TypedKind(const std::string& kind, int variant)
{
    const bool first = variant == 1;
    if (kind == "U8")
        return {1, 1};
    if (kind == "U16")
        return {first ? 2 : 3, 2};
    if (kind == "I16" && !first)
        return {2, 2};
    if (kind == "U32")
        return {first ? 3 : 6, 4};
    if (kind == "I32" && !first)
        return {4, 4};
    if (kind == "F48")
        return {first ? 4 : 7, 6};
    if (kind.size() > 1 && kind[0] == 'T')
        return {first ? 5 : 8, static_cast<std::uint32_t>(std::stoul(kind.substr(1)))};
    ADD_FAILURE() << "no kind " << kind << " in variant " << variant;
    return {0, 0};
}

// `count` groups "name[i]" at base + stride * i, each holding the element rows (positions relative).
inline void AddGroups(TypedLeaves& out, const std::string& name, int count, std::uint32_t base,
                      std::uint32_t stride, const TypedLeaves& element)
{
    for (int i = 0; i < count; ++i)
        for (const TypedLeaf& e : element)
            out.push_back({name + "[" + std::to_string(i) + "]/" + e.path,
                           base + stride * static_cast<std::uint32_t>(i) + e.byte, e.type, e.comment});
}

inline void LeafPaths(CMsgField* node, const std::string& prefix,
                      std::vector<std::pair<std::string, CMsgField*>>& out)
{
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        CMsgField* child = node->GetChild(i);
        const std::string path = prefix.empty() ? child->GetName() : prefix + "/" + child->GetName();
        if (child->GetChildCount() > 0)
            LeafPaths(child, path, out);
        else
            out.emplace_back(path, child);
    }
}

// The leaves below `group` in tree order against the typed table; positions count from data byte
// `start`.
inline void ExpectTypedLeaves(CMsgField* group, int variant, std::uint32_t start, const TypedLeaves& expected)
{
    ASSERT_NE(group, nullptr);
    std::vector<std::pair<std::string, CMsgField*>> leaves;
    LeafPaths(group, "", leaves);
    ASSERT_EQ(leaves.size(), expected.size());
    for (std::size_t i = 0; i < leaves.size(); ++i)
    {
        const TypedLeaf& want = expected[i];
        SCOPED_TRACE(want.path);
        const auto& [path, node] = leaves[i];
        EXPECT_EQ(path, want.path);
        const bool hex = want.type.size() > 1 && want.type.back() == 'h';
        const auto [code, width] = TypedKind(hex ? want.type.substr(0, want.type.size() - 1) : want.type, variant);
        const auto [offset, length] = Range(node);
        EXPECT_EQ(offset - kHeader, start + want.byte);
        EXPECT_EQ(length, width);
        auto* field = dynamic_cast<CTbpFieldBase*>(node);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetType(), code);
        EXPECT_EQ(field->IsHex(), hex);
        EXPECT_EQ(node->GetComment(), want.comment);
    }
}

} // namespace tbptest
