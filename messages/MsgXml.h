// Message XML: a message's field tree written as XML text and values read back from XML.
#pragma once

#include <string>
#include <string_view>

class CMsgDesc;
class CMsgField;
class CXmlNode;

// Root tags of the protocols that have an XML form.
inline constexpr const char* kNmeaXmlTag = "Nmea";
inline constexpr const char* kTbpXmlTag = "tbp";

// Element name of a field name: every character other than a letter, a digit or '_' (blanks, '[' and
// ']' among them) becomes '_' ("Prn number" -> "Prn_number", "word[3]" -> "word_3_", "#1" -> "_1").
std::string FieldNameToXmlName(std::string_view fieldName);

// Writes the description as XML text into *out (emptied first): a root element named rootTag with
// the attribute "Type" (the message-type name) and one element per field node below the root node,
// each with its value text in "Value" (always on a leaf, on a group only when not empty). No XML
// declaration; two blanks of indentation, CR LF. True when every node was written and the text is
// not empty.
bool MsgDescToXml(CMsgDesc* desc, std::string* out, const char* rootTag);

// Appends one child element per child node of field to element, recursively. False when a child
// node is missing (the other children are still written).
bool MsgFieldToXml(CMsgField* field, CXmlNode* element);

// Applies the values of the root element's children to the description's tree. The message was
// already made with the type named by "Type". False when an element names no field or an editable
// field refuses its value (values applied before stay applied).
bool XmlToMsgDesc(CMsgDesc* desc, CXmlNode* root);

// One level of XmlToMsgDesc: the elements from first on, under the path of the level ("" at the top).
bool XmlToMsgFields(CMsgDesc* desc, CXmlNode* first, const std::string& path);

// The field at a backslash-separated path of element names ("\channel_0_\prn"), names compared
// without regard to case after FieldNameToXmlName; the last segment must also stand at position
// (its index among its parent's children) unless position is -1.
bool FindMsgFieldByPath(CMsgDesc* desc, std::string_view path, int position, CMsgField** out);

class CMsgBase;

// CMsgBase::WriteXml of a message with a field tree: its description written under rootTag
// (out is emptied first). False without a description.
bool WriteMessageXml(CMsgBase& message, std::string* out, const char* rootTag);

// CMsgBase::CreateFromXml of a message with a field tree: the empty message of the element's "Type"
// (CreateEmpty) with the element's values applied through its description by `apply` (XmlToMsgDesc
// unless the protocol reads its stored values its own way). False when the type is missing or unknown
// to CreateEmpty or a value is refused; the caller prints its error line.
bool CreateMessageFromXml(CMsgBase& message, CXmlNode* element,
                          bool (*apply)(CMsgDesc* desc, CXmlNode* root) = &XmlToMsgDesc);
