// CXmlNode: handles over the XML document tree, made on first use and owned by the tree.
#include "xml/XmlNode.h"

#include <vector>

// Wraps the nodes of an XML tree in handle objects that callers navigate and edit by. Node and
// handle point at each other, and HandleOf makes a handle the first time a node is reached, so a
// node has at most one through that path. Handles returned by navigation belong to the tree:
// callers must not delete them, and they die when their node's chain is destroyed, replaced or
// reloaded. Reading, writing and attribute work is passed on to the Xml functions with the wrapped
// node.
CXmlNode::CXmlNode() : m_pNode(XmlNewNode())
{
    m_pNode->handle = this;
}

// A null node is replaced by a new one, so a constructed handle has a node to work on.
CXmlNode::CXmlNode(XmlNode* node) : m_pNode(node != nullptr ? node : XmlNewNode())
{
    m_pNode->handle = this;
}

CXmlNode::~CXmlNode()
{
    if (m_pNode == nullptr)
    {
        return; // detached by the owner that is destroying the tree
    }
    // Children and following siblings both go with this handle. The links are then cleared so that
    // XmlFreeNode does not reach the freed nodes again.
    DestroyChain(m_pNode->child);
    DestroyChain(m_pNode->next);
    m_pNode->child = nullptr;
    m_pNode->next = nullptr;
    m_pNode->handle = nullptr;
    XmlFreeNode(m_pNode);
}

void CXmlNode::DestroyChain(XmlNode* first)
{
    // Walk without recursion: a tree may be long or deep.
    std::vector<XmlNode*> pending;
    if (first != nullptr)
    {
        pending.push_back(first);
    }
    while (!pending.empty())
    {
        XmlNode* n = pending.back();
        pending.pop_back();
        if (n->handle != nullptr)
        {
            // Detaching first makes the handle's destructor return at once; otherwise it would
            // destroy the same chain a second time.
            n->handle->m_pNode = nullptr;
            delete n->handle;
            n->handle = nullptr;
        }
        if (n->next != nullptr)
        {
            pending.push_back(n->next);
        }
        if (n->child != nullptr)
        {
            pending.push_back(n->child);
        }
    }
    // The nodes are freed only after the walk, which still needed their links.
    XmlFreeNode(first);
}

CXmlNode* CXmlNode::HandleOf(XmlNode* node)
{
    if (node == nullptr)
    {
        return nullptr;
    }
    if (node->handle == nullptr)
    {
        new CXmlNode(node); // registers itself in node->handle; owned by the tree
    }
    return node->handle;
}

// The handle object survives and only its node changes, so the caller's pointer stays good while
// handles to the old children and siblings are deleted.
void CXmlNode::Adopt(XmlNode* node)
{
    DestroyChain(m_pNode->child);
    DestroyChain(m_pNode->next);
    m_pNode->child = nullptr;
    m_pNode->next = nullptr;
    m_pNode->handle = nullptr;
    XmlFreeNode(m_pNode);
    m_pNode = node != nullptr ? node : XmlNewNode();
    m_pNode->handle = this;
}

CXmlNode* CXmlNode::Load(const std::string& path)
{
    // The old tree is dropped even if loading fails: the handle then holds a new node and null is
    // returned.
    XmlNode* loaded = XmlLoadFile(path);
    Adopt(loaded);
    return loaded != nullptr ? this : nullptr;
}

CXmlNode* CXmlNode::LoadFromString(std::string_view text)
{
    XmlNode* loaded = XmlParseString(text);
    Adopt(loaded);
    return loaded != nullptr ? this : nullptr;
}

bool CXmlNode::Save(const std::string& path, std::string_view header, char indentChar, int indentCount) const
{
    return XmlSaveFile(indentChar, indentCount, m_pNode, path, header);
}

void CXmlNode::Write(XmlSink sink, void* context, std::string_view header, char indentChar,
                     int indentCount) const
{
    XmlWrite(indentChar, indentCount, m_pNode, sink, context, header);
}

std::string CXmlNode::WriteToString(std::string_view header, char indentChar, int indentCount) const
{
    return XmlWriteToString(indentChar, indentCount, m_pNode, header);
}

const std::string& CXmlNode::GetName() const
{
    return XmlGetName(m_pNode);
}

void CXmlNode::SetName(std::string_view name)
{
    XmlSetName(m_pNode, name);
}

const std::string& CXmlNode::GetAttribute(std::string_view name) const
{
    return XmlGetAttribute(m_pNode, name);
}

void CXmlNode::SetAttribute(std::string_view name, std::string_view value)
{
    XmlSetAttribute(m_pNode, name, value);
}

int CXmlNode::GetAttributeCount() const
{
    return XmlGetAttributeCount(m_pNode);
}

bool CXmlNode::IsNamed(std::string_view name) const
{
    return XmlStrEqualNoCase(m_pNode, name);
}

CXmlNode* CXmlNode::GetFirstChild() const
{
    return HandleOf(m_pNode->child);
}

CXmlNode* CXmlNode::GetNextSibling() const
{
    return HandleOf(m_pNode->next);
}

CXmlNode* CXmlNode::FindChild(std::string_view name) const
{
    return HandleOf(XmlFindSibling(m_pNode->child, name, nullptr));
}

// Replaces all existing children, unlike AppendChild, which keeps them.
CXmlNode* CXmlNode::NewFirstChild()
{
    DeleteChildren();
    m_pNode->child = XmlNewNode();
    return HandleOf(m_pNode->child);
}

namespace
{
thread_local std::uint64_t t_appendSteps = 0;

// The empty link at the end of the chain that starts at *link.
XmlNode** EndOfChain(XmlNode** link)
{
    while (*link != nullptr)
    {
        // Moving the address of the link, not the node, lets callers store through it whether the
        // chain is empty or not.
        link = &(*link)->next;
        ++t_appendSteps;
    }
    return link;
}
} // namespace

std::uint64_t CXmlNode::GetAppendSteps()
{
    return t_appendSteps;
}

CXmlNode* CXmlNode::AppendChild()
{
    // Nodes may have been linked after the remembered child by the record functions: walk on from it.
    const bool remembered = m_pLastChild != nullptr && m_lastChildGeneration == XmlFreeGeneration();
    // The remembered child is used only while the free generation is unchanged, since it may have
    // been freed; otherwise the walk restarts at the first child. A hundred appends in a row then
    // take 0 steps instead of 0 + 1 + ... + 99 = 4950.
    XmlNode** link = EndOfChain(remembered ? &m_pLastChild->next : &m_pNode->child);
    *link = XmlNewNode();
    m_pLastChild = *link;
    m_lastChildGeneration = XmlFreeGeneration();
    return HandleOf(*link);
}

CXmlNode* CXmlNode::AppendSibling()
{
    // No end is remembered here, so each call walks all following siblings.
    XmlNode** link = EndOfChain(&m_pNode->next);
    *link = XmlNewNode();
    return HandleOf(*link);
}

CXmlNode* CXmlNode::NewNextSibling()
{
    DeleteNextSiblings();
    m_pNode->next = XmlNewNode();
    return HandleOf(m_pNode->next);
}

void CXmlNode::DeleteChildren()
{
    DestroyChain(m_pNode->child);
    // Cleared because DestroyChain frees the nodes but leaves the caller's link pointing at them.
    m_pNode->child = nullptr;
}

void CXmlNode::DeleteNextSiblings()
{
    DestroyChain(m_pNode->next);
    m_pNode->next = nullptr;
}
