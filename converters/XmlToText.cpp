// The XML-to-text table walk and the converter's values in "defaults.xml".
#include "converters/XmlToText.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "core/DefaultConfiguration.h"
#include "xml/XmlNode.h"
#include "xml/XmlTree.h"

namespace
{

// Loading and saving both go by these names, so changing one makes values already stored in a file
// unreadable.
constexpr const char* kConverterElement = "File_Converter";
constexpr const char* kTagsElement = "Tags";
constexpr const char* kInputElement = "Input_File";
constexpr const char* kOutputElement = "Output_File";
constexpr const char* kValueAttribute = "Value";

// The node's own text: a text node's text; an element has none of its own (its text is in its
// children, and the reader's marks on damaged elements are not text).
const std::string& OwnText(const CXmlNode& node)
{
    // The function returns a reference, so the empty text has to outlive the call.
    static const std::string none;
    return node.GetName().empty() ? XmlGetText(node.GetNode()) : none;
}

// Appends to text the node's own text with the texts of its descendants (and, with siblings, the same
// for each following sibling), each piece after a TAB once text is not empty.
void AppendElementText(const CXmlNode* node, std::string& text, bool withSiblings)
{
    // Without siblings the step yields null and the loop runs once: the outer call stays within
    // its element, while the recursive calls take in all children.
    for (; node != nullptr; node = withSiblings ? node->GetNextSibling() : nullptr)
    {
        // A copy, because the descendants' texts are appended to it. For <a>x<b>y</b>z</a> the
        // pieces x, y and z are gathered here as "x TAB y TAB z".
        std::string own = OwnText(*node);
        if (const CXmlNode* child = node->GetFirstChild())
        {
            AppendElementText(child, own, true);
        }
        if (!text.empty())
        {
            text += '\t';
        }
        text += own;
    }
}

// The column of the first tag the element's name equals, or -1.
int ColumnOf(const CXmlNode& node, const std::vector<std::string>& tags)
{
    // A text node has no name and so never takes a column.
    if (node.GetName().empty())
    {
        return -1;
    }
    for (std::size_t i = 0; i < tags.size(); ++i)
    {
        // An empty tag matches nothing but keeps its place: "a", "" and "b" put b in column 2.
        if (!tags[i].empty() && node.IsNamed(tags[i]))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::vector<std::string> SplitXmlTags(std::string_view text)
{
    std::vector<std::string> tags;
    std::size_t p = 0;
    while (p < text.size())
    {
        std::size_t q = text.find(' ', p);
        // The search starts at p, so 0 can only come up in the first round, for a text with a
        // leading blank.
        if (q == std::string_view::npos || q == 0)
        {
            q = text.size();
        }
        tags.emplace_back(text.substr(p, q - p));
        // After the last tag p is past the end, which ends the loop. "a b" gives a (p = 2), then b
        // (p = 4); "a " gives only a.
        p = q + 1;
    }
    return tags;
}

std::string XmlToTable(const CXmlNode* root, const std::vector<std::string>& tags)
{
    std::string out;
    // The elements the walk went down into, innermost last; the way back up continues at their
    // next siblings.
    std::vector<const CXmlNode*> ancestors;
    int lastColumn = 0;
    // Tells a row without cells from one whose last cell is in column 0, as lastColumn is 0 in
    // both.
    bool rowStart = true;
    std::string cell;
    const CXmlNode* node = root;
    while (node != nullptr)
    {
        const int column = ColumnOf(*node, tags);
        // Only an element without a column is entered; the text below a matched one is already in
        // its cell.
        if (column < 0 && node->GetFirstChild() != nullptr)
        {
            ancestors.push_back(node);
            node = node->GetFirstChild();
            continue;
        }
        if (column >= 0)
        {
            cell.clear();
            AppendElementText(node, cell, false);
            if (!cell.empty())
            {
                // With columns 0 and 1, cells for 0, 1, 1 give two rows: the third is not right of
                // the second and starts a new row, after one TAB.
                if (lastColumn >= column && !rowStart)
                {
                    out += '\n';
                    lastColumn = 0;
                    rowStart = true;
                }
                for (; lastColumn < column; ++lastColumn)
                {
                    out += '\t';
                }
                out += cell;
                lastColumn = column;
                rowStart = false;
            }
        }
        node = node->GetNextSibling();
        // Climbs as many levels as have no sibling left; the walk ends when the stack is empty
        // too.
        while (node == nullptr && !ancestors.empty())
        {
            node = ancestors.back()->GetNextSibling();
            ancestors.pop_back();
        }
    }
    return out;
}

XmlConvertResult ConvertXmlFile(const std::string& input, const std::string& output, std::string_view tags)
{
    struct Closer
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // Opening empties the output before the input is read, so the two paths must not name the same
    // file.
    std::unique_ptr<std::FILE, Closer> out{std::fopen(output.c_str(), "wb")};
    if (out == nullptr)
    {
        return {XmlConvertStatus::OutputFailed, std::generic_category().message(errno)};
    }
    CXmlNode root;
    if (root.Load(input) == nullptr || root.GetName().empty())
    {
        return {XmlConvertStatus::NotXml, {}};
    }
    const std::string table = XmlToTable(&root, SplitXmlTags(tags));
    // Cleared so that an older error is not reported as the reason of a failed write.
    errno = 0;
    // Buffered bytes may fail only on closing, so its result counts too. The release keeps the
    // file from being closed twice; after a short write the pointer still closes it.
    const bool written = std::fwrite(table.data(), 1, table.size(), out.get()) == table.size() &&
                         std::fclose(out.release()) == 0;
    if (!written)
    {
        return {XmlConvertStatus::WriteFailed, std::generic_category().message(errno != 0 ? errno : EIO)};
    }
    return {table.empty() ? XmlConvertStatus::NothingFound : XmlConvertStatus::Converted, {}};
}

bool LoadXmlConverterValues(const std::string& path, XmlConverterValues* values)
{
    CXmlNode root;
    // All checks come before the first assignment, so a false return leaves *values as it was.
    if (values == nullptr || root.Load(path) == nullptr || !IsDefaultsFileRoot(root.GetName()))
    {
        return false;
    }
    // A file without this element still counts as read, and *values stays unchanged.
    if (const CXmlNode* converter = root.FindChild(kConverterElement))
    {
        for (const CXmlNode* child = converter->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        {
            if (child->GetName() == kTagsElement)
            {
                values->tags = child->GetAttribute(kValueAttribute);
            }
            else if (child->GetName() == kInputElement)
            {
                values->input = child->GetAttribute(kValueAttribute);
            }
            else if (child->GetName() == kOutputElement)
            {
                values->output = child->GetAttribute(kValueAttribute);
            }
        }
    }
    return true;
}

bool SaveXmlConverterValues(const std::string& path, const XmlConverterValues& values)
{
    CXmlNode root;
    if (root.Load(path) == nullptr || !IsDefaultsFileRoot(root.GetName()))
    {
        return false;
    }
    CXmlNode* converter = root.FindChild(kConverterElement);
    if (converter == nullptr)
    {
        converter = root.AppendChild();
        converter->SetName(kConverterElement);
    }
    // The values are replaced, never added to: the element holds one of each, whatever it held.
    converter->DeleteChildren();
    // Pairs hold pointers, so the strings are not copied into the list.
    for (const auto& [name, value] : {std::pair{kTagsElement, &values.tags}, std::pair{kInputElement, &values.input},
                                      std::pair{kOutputElement, &values.output}})
    {
        CXmlNode* element = converter->AppendChild();
        element->SetName(name);
        element->SetAttribute(kValueAttribute, *value);
    }
    // The tree loaded above is what is written back, with only the converter's element changed.
    return root.Save(path, kXmlHeader);
}

RememberedXmlConverterValues& XmlConverterMemory()
{
    // Made at the first call and shared by all callers, who change it through the reference.
    static RememberedXmlConverterValues memory;
    return memory;
}
