// CXmlNode: the handle through which the workbench reads, edits and writes XML documents.
#pragma once

#include "xml/XmlTree.h"

#include <cstdint>
#include <string>
#include <string_view>

// A handle owns its node, the nodes (and handles) of the node's children and those of its following
// siblings. Handles of children and siblings are made on first use and belong to the tree: the
// pointers returned by GetFirstChild, AppendChild and the like stay valid until their node is
// deleted (DeleteChildren, DeleteNextSiblings, Load, or the destruction of an owning handle) and
// must never be deleted by the caller. Not copyable. Used by one thread at a time.
class CXmlNode
{
public:
    // A new empty node owned by the handle.
    CXmlNode();
    // Takes over an existing node (with its children and following siblings) and becomes its handle.
    // The node must not have a handle yet (a node of a parsed tree, or one from XmlNewNode).
    explicit CXmlNode(XmlNode* node);
    // Deletes the handles and nodes of the children and of the following siblings, then the node.
    ~CXmlNode();

    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;

    // Frees the current tree and loads the file. On success returns this handle, which now stands
    // for the first top-level node; on failure holds a new empty node and returns null.
    // Meant for a document's root handle.
    CXmlNode* Load(const std::string& path);
    // The same over text in memory.
    CXmlNode* LoadFromString(std::string_view text);

    // Writes this node and its following siblings (see XmlSaveFile / XmlWrite). Indent character 0
    // or a count below 1 gives two blanks per level. Save returns false when the file could not be
    // written completely; the old file then stays as it was.
    bool Save(const std::string& path, std::string_view header, char indentChar = 0,
              int indentCount = 0) const;
    void Write(XmlSink sink, void* context, std::string_view header, char indentChar = 0,
               int indentCount = 0) const;
    std::string WriteToString(std::string_view header = {}, char indentChar = 0, int indentCount = 0) const;

    const std::string& GetName() const; // "" when none
    void SetName(std::string_view name);
    // Value of the attribute (name without regard to case), "" when missing.
    const std::string& GetAttribute(std::string_view name) const;
    void SetAttribute(std::string_view name, std::string_view value);
    int GetAttributeCount() const;
    // The element's name equals the text without regard to case.
    bool IsNamed(std::string_view name) const;

    // Handles of the first child / next sibling, or null. Owned by the tree.
    CXmlNode* GetFirstChild() const;
    CXmlNode* GetNextSibling() const;
    // The first child whose name equals the text without regard to case, or null.
    CXmlNode* FindChild(std::string_view name) const;

    // Deletes all children and makes one new empty child.
    CXmlNode* NewFirstChild();
    // A new empty node after the last child (the first child when there is none). The handle
    // remembers the child it appended last, so a document built by appending is built in linear time.
    CXmlNode* AppendChild();
    // A new empty node after the last following sibling.
    CXmlNode* AppendSibling();
    // Deletes all following siblings and makes one new empty next sibling.
    CXmlNode* NewNextSibling();
    void DeleteChildren();
    void DeleteNextSiblings();

    // Links the append functions have followed on this thread so far: the work of building a list,
    // which tests count instead of timing it.
    static std::uint64_t GetAppendSteps();

    // The node record itself (owned by this handle), for the record-layer functions.
    XmlNode* GetNode() const { return m_pNode; }

private:
    static CXmlNode* HandleOf(XmlNode* node);
    // Deletes the handles and the nodes of a chain (the nodes, their children and their siblings).
    static void DestroyChain(XmlNode* first);
    void Adopt(XmlNode* node);

    XmlNode* m_pNode;
    // The child AppendChild made last, trusted only while no node anywhere has been freed since
    // (the generation of XmlFreeNode): the last child, or a child before it.
    XmlNode* m_pLastChild = nullptr;
    std::uint64_t m_lastChildGeneration = 0;
};
