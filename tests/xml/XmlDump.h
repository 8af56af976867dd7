// Test helper: a one-line picture of a node chain, so that whole trees compare as strings.
#pragma once

#include "xml/XmlTree.h"

#include <string>

// Elements as name[attr=value;...]{text}(children); text nodes as "text"; siblings separated by
// blanks. The element text is shown only when not empty (the "Begin"/"End" marks).
inline std::string DumpXml(const XmlNode* node)
{
    std::string out;
    for (const XmlNode* n = node; n != nullptr; n = n->next)
    {
        if (!out.empty())
        {
            out += ' ';
        }
        if (n->name.empty())
        {
            out += '"' + n->text + '"';
            continue;
        }
        out += n->name;
        if (n->attributes != nullptr)
        {
            out += '[';
            for (const XmlAttribute* a = n->attributes; a != nullptr; a = a->attributes)
            {
                out += a->name + '=' + a->text + (a->attributes != nullptr ? ";" : "");
            }
            out += ']';
        }
        if (!n->text.empty())
        {
            out += '{' + n->text + '}';
        }
        if (n->child != nullptr)
        {
            out += '(' + DumpXml(n->child) + ')';
        }
    }
    return out;
}

// Parses the text and dumps the result ("<null>" when the parse gives nothing); frees the tree.
inline std::string ParseAndDump(std::string_view text)
{
    XmlNode* doc = XmlParseString(text);
    std::string out = doc != nullptr ? DumpXml(doc) : "<null>";
    XmlFreeNode(doc);
    return out;
}
