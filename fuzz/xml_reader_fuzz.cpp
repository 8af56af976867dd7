// libFuzzer target: any bytes through the XML reader, then the tree back out through the writer.
#include "xml/XmlNode.h"
#include "xml/XmlTree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace
{

// Bytes the reader drops: a value holding one (from a numeric reference) cannot read back the same.
bool HasDroppedBytes(std::string_view text)
{
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 && u != '\n' && u != '\r')
        {
            return true;
        }
    }
    return false;
}

std::string Rewrite(std::string_view text)
{
    XmlNode* doc = XmlParseString(text);
    std::string out = XmlWriteToString(0, 0, doc, kXmlHeader);
    XmlFreeNode(doc);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The handle layer over the same input: walk it, edit it, write it.
    CXmlNode doc;
    if (doc.LoadFromString(input) != nullptr)
    {
        for (CXmlNode* n = &doc; n != nullptr; n = n->GetNextSibling())
        {
            if (CXmlNode* child = n->FindChild(n->GetName()); child != nullptr)
            {
                child->SetAttribute("Value", n->GetAttribute("Value"));
            }
        }
        (void)doc.WriteToString(kXmlHeader);
    }

    // What the writer produces must read back to itself once texts are gone (the first rewrite
    // drops them, and with them the children of elements that held only text).
    const std::string first = Rewrite(input);
    if (!HasDroppedBytes(first))
    {
        const std::string second = Rewrite(first);
        if (Rewrite(second) != second)
        {
            __builtin_trap();
        }
    }
    return 0;
}
