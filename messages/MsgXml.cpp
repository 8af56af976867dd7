// Message XML on the workbench's XML tree.
#include "messages/MsgXml.h"

#include "messages/MsgBase.h"
#include "messages/MsgDesc.h"
#include "xml/XmlNode.h"

namespace
{

// Turns a message's field tree into XML elements and applies XML elements back onto such a tree.
// Writing walks the tree depth first and adds an element per child field. Reading walks the
// elements and looks each one up from the tree's root by a backslash path plus its position among
// its siblings, so both names and order must agree. The two message-level functions at the end
// borrow a description from the message for the length of the call and release it.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The element-name character of a field-name character: element names hold only letters, digits and
// '_', so every other character (blank, brackets, '#', ...) becomes '_'.
char XmlNameChar(char c)
{
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    return keep ? c : '_';
}

// True when the field's element name equals the segment without regard to case.
bool NameMatches(const std::string& fieldName, std::string_view segment)
{
    // The mapping replaces characters one for one, so different lengths can't match, and the loop
    // can index both texts with i.
    if (fieldName.size() != segment.size())
        return false;
    for (std::size_t i = 0; i < segment.size(); ++i)
    {
        // Only the field's side is mapped; the segment must already be an element name. Field "Prn
        // number" matches "prn_number" but not "prn number".
        const char f = XmlNameChar(fieldName[i]);
        if (LowerAscii(f) != LowerAscii(segment[i]))
            return false;
    }
    return true;
}

} // namespace

std::string FieldNameToXmlName(std::string_view fieldName)
{
    std::string name(fieldName);
    for (char& c : name)
        c = XmlNameChar(c);
    return name;
}

bool MsgFieldToXml(CMsgField* field, CXmlNode* element)
{
    if (field == nullptr || element == nullptr)
        return false;
    bool ok = true;
    const int count = field->GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        CMsgField* child = field->GetChild(i);
        if (child == nullptr)
        {
            // A failure is only remembered, so the siblings after it are still written.
            ok = false;
            continue;
        }
        CXmlNode* node = element->AppendChild();
        if (node == nullptr)
        {
            ok = false;
            continue;
        }
        node->SetName(FieldNameToXmlName(child->GetName()));
        const std::string& value = child->GetValueText();
        if (child->GetChildCount() == 0 || !value.empty())
            node->SetAttribute("Value", value);
        if (!MsgFieldToXml(child, node))
            ok = false;
    }
    return ok;
}

bool MsgDescToXml(CMsgDesc* desc, std::string* out, const char* rootTag)
{
    if (out == nullptr)
        return false;
    // Emptied before the other arguments are checked, so a refused call leaves no old text behind.
    out->clear();
    if (desc == nullptr || rootTag == nullptr)
        return false;
    CXmlNode root;
    root.SetName(rootTag);
    root.SetAttribute("Type", desc->GetName());
    // The root field gets no element of its own, as the rootTag element stands for it. Text is
    // produced even when this returns false, so a false result can come with partial XML in out.
    const bool ok = MsgFieldToXml(desc->GetRoot(), &root);
    *out = root.WriteToString();
    return ok && !out->empty();
}

bool FindMsgFieldByPath(CMsgDesc* desc, std::string_view path, int position, CMsgField** out)
{
    if (desc == nullptr || out == nullptr || path.empty() || path[0] != '\\')
        return false;
    CMsgField* node = desc->GetRoot();
    if (node == nullptr)
        return false;
    // Starts behind the leading backslash. For "\channel_0_\prn" the first separator is found at
    // 11, giving "channel_0_"; start then becomes 12 and "prn" is the last segment.
    std::size_t start = 1;
    while (true)
    {
        const std::size_t end = path.find('\\', start);
        const bool last = end == std::string_view::npos;
        const std::string_view segment = path.substr(start, last ? std::string_view::npos : end - start);
        CMsgField* found = nullptr;
        // Position binds the last segment only; the segments before it take the first child whose
        // name matches.
        if (last && position != -1)
        {
            CMsgField* child = node->GetChild(position);
            if (child != nullptr && NameMatches(child->GetName(), segment))
                found = child;
        }
        else
        {
            const int count = node->GetChildCount();
            for (int i = 0; i < count && found == nullptr; ++i)
            {
                CMsgField* child = node->GetChild(i);
                if (child != nullptr && NameMatches(child->GetName(), segment))
                    found = child;
            }
        }
        // *out is not touched on failure.
        if (found == nullptr)
            return false;
        node = found;
        if (last)
            break;
        start = end + 1;
    }
    *out = node;
    return true;
}

bool XmlToMsgFields(CMsgDesc* desc, CXmlNode* first, const std::string& path)
{
    // Counts the elements of this level and starts at 0 again in each recursion. With fields A, B,
    // C and elements A, C, element C is looked up at position 1, meets B and the call fails.
    int position = 0;
    for (CXmlNode* element = first; element != nullptr; element = element->GetNextSibling())
    {
        // Text between elements has no field; only elements count for the position.
        if (element->GetName().empty())
            continue;
        // The full path is rebuilt because the lookup begins at the description's root each time.
        const std::string elementPath = path + "\\" + element->GetName();
        CMsgField* field = nullptr;
        if (!FindMsgFieldByPath(desc, elementPath, position, &field))
            return false;
        // A field with flags 0 keeps its value without an error; its element still counts for the
        // position and its children are still visited.
        if (field->GetFlags() != 0)
        {
            bool written = false;
            if (!field->SetValueText(element->GetAttribute("Value").c_str(), &written))
                return false;
        }
        if (CXmlNode* child = element->GetFirstChild())
            if (!XmlToMsgFields(desc, child, elementPath))
                return false;
        ++position;
    }
    return true;
}

bool XmlToMsgDesc(CMsgDesc* desc, CXmlNode* root)
{
    if (desc == nullptr || root == nullptr)
        return false;
    CXmlNode* first = root->GetFirstChild();
    if (first == nullptr)
        return true;
    return XmlToMsgFields(desc, first, "");
}

bool WriteMessageXml(CMsgBase& message, std::string* out, const char* rootTag)
{
    // Emptied here too, since a missing description returns before MsgDescToXml could do it.
    if (out != nullptr)
        out->clear();
    CMsgDesc* desc = message.CreateDesc();
    if (desc == nullptr)
        return false;
    const bool ok = MsgDescToXml(desc, out, rootTag);
    desc->Release();
    return ok;
}

bool CreateMessageFromXml(CMsgBase& message, CXmlNode* element, bool (*apply)(CMsgDesc* desc, CXmlNode* root))
{
    // A null element yields an empty type, so it fails in the same test as a missing attribute.
    const std::string type = element != nullptr ? element->GetAttribute("Type") : std::string();
    if (type.empty() || !message.CreateEmpty(type.c_str(), nullptr))
        return false;
    CMsgDesc* desc = message.CreateDesc();
    if (desc == nullptr)
        return false;
    // On false the message has already been through CreateEmpty and may hold some of the values.
    const bool ok = apply != nullptr && apply(desc, element);
    desc->Release();
    return ok;
}
