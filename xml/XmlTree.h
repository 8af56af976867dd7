// Node records of the workbench's XML document tree, with its reader and writer.
//
// The dialect is deliberately narrow: names of ASCII letters, digits and "_", attribute values in
// double quotes, texts read but never written, two blanks of indentation and CR LF line ends.
// Values are escaped on writing (& < > " as entities, TAB, LF and CR as character references) and
// the predefined entities and numeric character references are decoded on reading, so files without
// those characters are written byte for byte as they always were. A value may hold any bytes: those
// XML 1.0 cannot hold (NUL, other control bytes, bytes outside well-formed UTF-8, U+FFFE and U+FFFF)
// are written as references to U+E000 plus the byte and read back as the byte, so every written file
// is well-formed and reads back exactly. Raw control bytes other than LF in the input are still
// dropped on reading. Nothing here throws; all functions accept null nodes.
//
// A tree is used by one thread at a time; the reader and writer keep all their state in the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CXmlNode;

// One element, text node or attribute. Owned through the links: a node owns its attributes, its
// children and its following siblings. Free a chain with XmlFreeNode, never with delete.
struct XmlNode
{
    std::string name;                     // element name; "" for a text node and for a new node
    std::optional<std::string> spareText; // second text used only by the spare-text helpers; never written
    std::string text; // text of a text node; "" for elements ("Begin"/"End" marks while parsing, and
                      // "Begin" stays on an element that was never closed, "End" on an unmatched end tag)
    XmlNode* attributes = nullptr; // first attribute; on an attribute record, the next attribute
    XmlNode* next = nullptr;       // next node at the same level
    XmlNode* child = nullptr;      // first child
    CXmlNode* handle = nullptr;    // the handle that owns this node, when one was made (not owned here)
};

// An attribute is the same record: name in `name`, value in `text`, next attribute in `attributes`.
using XmlAttribute = XmlNode;

// The header every file of the workbench starts with.
inline constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Most elements a reader keeps open at once. Deeper input is refused (the parse gives null), so
// no tree that the reader builds is deeper than this.
inline constexpr std::size_t kXmlMaxDepth = 1000;

// Fetches one byte of input into *byte; returns 0 at the end of the input, nonzero otherwise.
using XmlReader = int (*)(char* byte, void* context);
// Receives a piece of output text of `length` bytes (not zero-terminated).
using XmlSink = void (*)(const char* text, std::size_t length, void* context);
// Tests one node for XmlFindSibling.
using XmlNodePredicate = bool (*)(const XmlNode* node);

// ---- Records -------------------------------------------------------------------------------------

// A new empty node; the caller owns it (free with XmlFreeNode).
XmlNode* XmlNewNode();
// Frees the node with its attributes, children and following siblings (any depth, any length).
// Does not touch handles: CXmlNode detaches its handles before freeing.
void XmlFreeNode(XmlNode* node);
// Counts the calls of XmlFreeNode with a node, program-wide: a node pointer kept aside is still valid
// while this has not changed.
std::uint64_t XmlFreeGeneration();
// Replaces a string field by a copy of the text.
void XmlSetString(std::string& field, std::string_view text);

// ASCII-only, locale-independent comparison without regard to case (bytes >= 128 compare as they are).
bool XmlEqualNoCase(std::string_view a, std::string_view b);
// The record's name equals the text without regard to case; false for a null record.
bool XmlStrEqualNoCase(const XmlNode* record, std::string_view text);
bool XmlCompareName(const XmlNode* node, std::string_view name);
const std::string& XmlGetName(const XmlNode* node); // "" when null
void XmlSetName(XmlNode* node, std::string_view name);
const std::string& XmlGetText(const XmlNode* node); // "" when null

// First node of the sibling chain, starting with the node itself, whose name equals `name` without
// regard to case (when name is given) and for which the predicate holds (when given); else null.
XmlNode* XmlFindSibling(XmlNode* node, std::optional<std::string_view> name, XmlNodePredicate predicate);

// First attribute whose name equals `name` without regard to case, or null.
XmlAttribute* XmlFindAttribute(const XmlNode* node, std::string_view name);
// Value of that attribute, or "" when there is none. Valid until the attribute changes.
const std::string& XmlGetAttribute(const XmlNode* node, std::string_view name);
// Replaces the value of the first matching attribute, or appends a new attribute at the end.
void XmlSetAttribute(XmlNode* node, std::string_view name, std::string_view value);
int XmlGetAttributeCount(const XmlNode* node);

// Helpers kept for completeness of the record layer.
bool XmlAttributeIs(const XmlNode* node, std::string_view name, std::string_view value);
void XmlSetText(XmlNode* node, std::string_view text);
bool XmlTextIs(const XmlNode* node, std::string_view text);
void XmlSetSpareText(XmlNode* node, std::string_view text);
const std::string& XmlGetSpareText(const XmlNode* node); // "" when not set
// The node itself when its spare text is set and matches, else the first match depth-first:
// first in the node's children, then in its following siblings. Null when there is none.
XmlNode* XmlFindBySpareText(XmlNode* node, std::string_view text);

// ---- Reading -------------------------------------------------------------------------------------

// Parses the input fetched byte by byte through `reader`. Returns the first top-level node (the
// caller owns the chain), or null when nothing could be parsed or the input nests deeper than
// kXmlMaxDepth. Malformed input ends the parse with what was read so far.
XmlNode* XmlParse(XmlReader reader, void* context);
// The same over text in memory (a byte 0 ends the input, as in a file).
XmlNode* XmlParseString(std::string_view text);
// Reads the whole file (binary) and parses it; null when it cannot be opened or nothing was parsed.
XmlNode* XmlLoadFile(const std::string& path);

// ---- Writing -------------------------------------------------------------------------------------

// Writes the node and its following siblings: the header (when not empty) and CR LF first, then
// each element on its own lines. Indentation: `indentCount` times `indentChar` per level, or two
// blanks per level when indentChar is 0 or indentCount is below 1.
void XmlWrite(char indentChar, int indentCount, const XmlNode* node, XmlSink sink, void* context,
              std::string_view header);
std::string XmlWriteToString(char indentChar, int indentCount, const XmlNode* node, std::string_view header);
// Writes to a temporary file in the target's folder and renames it over the target. Returns false
// when anything fails (create, write, flush, close, rename); the old file is then left as it was.
bool XmlSaveFile(char indentChar, int indentCount, const XmlNode* node, const std::string& path,
                 std::string_view header);
