// Writing and reading the "Property" element.
#include "core/PropertyXml.h"

#include "messages/Helpers.h"
#include "platform/Numbers.h"
#include "xml/XmlNode.h"

namespace
{

constexpr std::string_view kValuePrefix = "Value_";

// k of an attribute named "Value_k" (k as the writer prints it: decimal, no sign, no leading zero);
// -1 for any other name.
std::int64_t ValueNumber(std::string_view name)
{
    if (name.size() <= kValuePrefix.size() ||
        !XmlEqualNoCase(name.substr(0, kValuePrefix.size()), kValuePrefix))
    {
        return -1;
    }
    const std::string_view digits = name.substr(kValuePrefix.size());
    std::uint32_t number = 0;
    if ((digits.size() > 1 && digits.front() == '0') || !platform::ParseUIntExact(digits, number))
    {
        return -1;
    }
    return number;
}

} // namespace

void WritePropertyXml(CXmlNode* node, int index, const std::string& name,
                      const std::vector<std::string>& values)
{
    if (node == nullptr)
    {
        return;
    }
    node->SetName("Property");
    node->SetAttribute("Index", IntToString(index));
    node->SetAttribute("Name", name);
    // Appended at the end of the attribute chain: setting them by name would search the chain for
    // every value.
    XmlNode* element = node->GetNode();
    XmlAttribute** tail = &element->attributes;
    while (*tail != nullptr)
    {
        tail = &(*tail)->attributes;
    }
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        XmlAttribute* attribute = XmlNewNode();
        XmlSetString(attribute->name, platform::FormatC("%s%u", {kValuePrefix, k}));
        XmlSetString(attribute->text, values[k]);
        *tail = attribute;
        tail = &attribute->attributes;
    }
}

std::vector<std::string> ReadPropertyValues(const CXmlNode* node)
{
    const int count = node != nullptr ? node->GetAttributeCount() - 2 : 0;
    if (count <= 0)
    {
        return {};
    }
    std::vector<std::string> values(static_cast<std::size_t>(count));
    std::vector<bool> found(values.size(), false);
    for (const XmlAttribute* attribute = node->GetNode()->attributes; attribute != nullptr;
         attribute = attribute->attributes)
    {
        const std::int64_t k = ValueNumber(attribute->name);
        if (k >= 0 && k < count && !found[static_cast<std::size_t>(k)])
        {
            found[static_cast<std::size_t>(k)] = true;
            values[static_cast<std::size_t>(k)] = attribute->text;
        }
    }
    return values;
}
