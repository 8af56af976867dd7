// Tests of CXmlNode handles and of the record-layer look-ups.
#include "xml/XmlNode.h"
#include "tests/xml/XmlDump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

// Compares the whole output with an exact string, so it pins the CRLF line ends, the two-blank
// indent per level, the self-closing form of childless elements and the order of attributes and
// children.
TEST(XmlNode, BuildsAndWritesADocument)
{
    CXmlNode root;
    root.SetName("Sarlo_Workbench_State_File");
    CXmlNode* settings = root.AppendChild();
    settings->SetName("Settings");
    settings->SetAttribute("Visible", "1");
    settings->SetAttribute("Docked", "0");
    settings->SetAttribute("VISIBLE", "0"); // replaces, without regard to case
    // The third call hits the existing entry: the count stays 2, and the output below keeps the
    // first spelling and position, "Visible" before "Docked", with the new value "0".
    EXPECT_EQ(settings->GetAttributeCount(), 2);
    CXmlNode* list = root.AppendChild();
    list->SetName("Receiver_List");
    list->AppendChild()->SetName("Receiver");
    list->GetFirstChild()->AppendSibling()->SetName("Receiver");

    EXPECT_EQ(root.WriteToString(kXmlHeader), std::string(kXmlHeader) +
                                                  "\r\n<Sarlo_Workbench_State_File>\r\n"
                                                  "  <Settings Visible=\"0\" Docked=\"0\"/>\r\n"
                                                  "  <Receiver_List>\r\n"
                                                  "    <Receiver/>\r\n"
                                                  "    <Receiver/>\r\n"
                                                  "  </Receiver_List>\r\n"
                                                  "</Sarlo_Workbench_State_File>\r\n");
}

TEST(XmlNode, HandlesAreStableAndEditingReplacesChildrenAndSiblings)
{
    CXmlNode root;
    // The text has three top-level nodes. The handle itself takes the first, r, while s and t
    // become its following siblings, which is why the dumps below go on after the closing bracket.
    ASSERT_EQ(root.LoadFromString("<r><a/><b/><c/></r><s/><t/>"), &root);
    CXmlNode* first = root.GetFirstChild();
    ASSERT_NE(first, nullptr);
    // Asking again must give the same pointer, and FindChild must reach the same handle as
    // GetNextSibling, so callers can keep handles and compare them by address.
    EXPECT_EQ(root.GetFirstChild(), first);
    EXPECT_EQ(first->GetNextSibling(), root.FindChild("B"));

    // Everything after a goes, both b and c, and one new node takes their place: r(a b c) becomes
    // r(a n).
    first->NewNextSibling()->SetName("n");
    EXPECT_EQ(DumpXml(root.GetNode()), "r(a n) s t");

    // Replaces the whole child list, a included, so the pointer in first is not used from here on.
    // The siblings of r stay.
    root.NewFirstChild()->SetName("only");
    EXPECT_EQ(DumpXml(root.GetNode()), "r(only) s t");

    // The new node goes to the end of the chain, after t, not directly after r.
    root.AppendSibling()->SetName("u");
    root.GetNextSibling()->AppendChild()->SetName("x");
    EXPECT_EQ(DumpXml(root.GetNode()), "r(only) s(x) t u");

    root.DeleteNextSiblings();
    root.DeleteChildren();
    EXPECT_EQ(root.GetFirstChild(), nullptr);
    EXPECT_EQ(root.GetNextSibling(), nullptr);
    EXPECT_EQ(root.WriteToString(), "<r/>\r\n");
}

TEST(XmlNode, FindChildAndIsNamed)
{
    CXmlNode root;
    ASSERT_NE(
        root.LoadFromString("<Viewer_List>text<Viewer N=\"1\"/><viewer N=\"2\"/><Other/></Viewer_List>"),
        nullptr);
    EXPECT_TRUE(root.IsNamed("viewer_list"));
    EXPECT_TRUE(root.IsNamed("VIEWER_LIST"));
    EXPECT_FALSE(root.IsNamed("Viewer"));
    EXPECT_FALSE(root.IsNamed(""));

    // The first match in document order wins, so both spellings of viewer give N=1, not 2. "Other"
    // exists but has no N, which reads as an empty string; only a missing child gives null.
    const struct
    {
        const char* name;
        const char* expectedN; // null: no such child
    } cases[] = {{"VIEWER", "1"}, {"viewer", "1"}, {"Other", ""}, {"Missing", nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CXmlNode* found = root.FindChild(c.name);
        if (c.expectedN == nullptr)
        {
            EXPECT_EQ(found, nullptr);
        }
        else
        {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->GetAttribute("n"), c.expectedN);
        }
    }
    EXPECT_EQ(root.FindChild("Other")->FindChild("Viewer"), nullptr); // no children at all
}

TEST(XmlNode, LoadFailureHoldsAnEmptyNode)
{
    CXmlNode root;
    // Fills the handle first, so that the failing load below has old content to drop. The child
    // pointer belongs to that content and is not used after it.
    ASSERT_NE(root.LoadFromString("<a><b/></a>"), nullptr);
    CXmlNode* child = root.GetFirstChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(root.Load(std::string(SARLO_TEST_DATA) + "/xml/no-such-file.xml"), nullptr);
    EXPECT_EQ(root.GetName(), "");
    EXPECT_EQ(root.GetFirstChild(), nullptr);
    EXPECT_EQ(root.GetNextSibling(), nullptr);
    EXPECT_EQ(root.GetAttribute("x"), "");
}

TEST(XmlNode, LoadsAFileAndSavesIt)
{
    CXmlNode doc;
    ASSERT_EQ(doc.Load(std::string(SARLO_TEST_DATA) + "/xml/state.xml"), &doc);
    EXPECT_TRUE(doc.IsNamed("Sarlo_Workbench_State_File"));
    // The chained look-ups here and below have no null check, so state.xml must keep these
    // elements; without them the test crashes instead of failing cleanly.
    CXmlNode* receiver = doc.FindChild("Receiver_List")->FindChild("receiver");
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->GetAttribute("name"), "Bench A");
    CXmlNode* property = receiver->FindChild("Property_List")->GetFirstChild()->GetNextSibling();
    EXPECT_EQ(property->GetAttribute("Value"), "115200");

    EXPECT_FALSE(doc.Save(std::string(SARLO_TEST_DATA) + "/xml/no-such-folder/state.xml", kXmlHeader));
}

// The real check is the destructor of root at the end of the scope: one stack frame per node could
// exhaust the stack, so a crash there is the sign of failure. The chain covers sibling links, the
// nested part child links.
TEST(XmlNode, LongAndDeepTreesAreDestroyedWithoutRecursion)
{
    CXmlNode root;
    root.SetName("r");
    CXmlNode* last = &root;
    for (int i = 0; i < 200000; ++i)
    {
        last = last->AppendSibling(); // linear walk each time would be slow, so append from the tail
        last->SetName("s");
    }
    CXmlNode* deep = root.AppendChild();
    for (std::size_t i = 0; i < 50000; ++i)
    {
        deep = deep->AppendChild(); // deeper than the reader allows, built by hand
    }
    int count = 0;
    for (CXmlNode* n = &root; n != nullptr; n = n->GetNextSibling())
    {
        ++count;
    }
    // The 200000 appended siblings plus root itself; the nested children are not on this chain.
    EXPECT_EQ(count, 200001);
}

TEST(XmlNode, AppendingChildrenIsLinearAndStaysAtTheEnd)
{
    // Links followed per append, counted: a walk over the whole list per append would take
    // n * (n - 1) / 2 steps for n appends.
    constexpr int kChildren = 20000;
    CXmlNode root;
    // The counter is shared by all handles and other tests may have raised it, so only the
    // difference counts.
    const std::uint64_t before = CXmlNode::GetAppendSteps();
    for (int i = 0; i < kChildren; ++i)
    {
        root.AppendChild()->SetName("m");
    }
    // At most one link per append: 20000 steps, where a full walk each time would take 199990000.
    EXPECT_LE(CXmlNode::GetAppendSteps() - before, static_cast<std::uint64_t>(kChildren));

    // Whatever changed the list meanwhile, the next append goes after the last child.
    CXmlNode small;
    small.SetName("s");
    small.AppendChild()->SetName("a");
    CXmlNode* b = small.AppendChild();
    b->SetName("b");
    // An append that still relied on b as the last child would now write to a freed node. It has
    // to land after a.
    small.GetFirstChild()->DeleteNextSiblings(); // frees the child appended last
    small.AppendChild()->SetName("c");
    EXPECT_EQ(DumpXml(small.GetNode()), "s(a c)");
    // The list is now a c d, although c was the last child added through small. Linking e straight
    // after c would lose d.
    small.GetFirstChild()->AppendSibling()->SetName("d"); // linked behind the handle's back
    small.AppendChild()->SetName("e");
    EXPECT_EQ(DumpXml(small.GetNode()), "s(a c d e)");
    small.DeleteChildren();
    small.AppendChild()->SetName("f");
    EXPECT_EQ(DumpXml(small.GetNode()), "s(f)");
    // Here x comes from the parser, not from AppendChild, and must still be found as the last
    // child.
    ASSERT_EQ(small.LoadFromString("<r><x/></r>"), &small);
    small.AppendChild()->SetName("y");
    EXPECT_EQ(DumpXml(small.GetNode()), "r(x y)");
}

bool HasAttributeX(const XmlNode* node)
{
    return XmlFindAttribute(node, "x") != nullptr;
}

TEST(XmlRecords, LookUps)
{
    XmlNode* doc = XmlParseString("<a/><B/><b x=\"Yes\"/><c x=\"1\"/>");
    const struct
    {
        const char* label;
        // No name and a null predicate each mean no condition; when both are given, both must
        // hold. The search starts at the given node itself, so "neither" yields doc, and "b" stops
        // at B, the first match without regard to case.
        std::optional<std::string_view> name;
        XmlNodePredicate predicate;
        const XmlNode* expected;
    } cases[] = {
        {"name", "b", nullptr, doc->next},
        {"predicate", std::nullopt, HasAttributeX, doc->next->next},
        {"both", "C", HasAttributeX, doc->next->next->next},
        {"neither", std::nullopt, nullptr, doc},
        {"none", "d", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(XmlFindSibling(doc, c.name, c.predicate), c.expected);
    }
    const XmlNode* b = doc->next->next;
    EXPECT_TRUE(XmlAttributeIs(b, "X", "yes"));
    EXPECT_FALSE(XmlAttributeIs(b, "x", "no"));
    // A missing attribute reads as empty and so equals "". A null string in XmlStrEqualNoCase
    // below is different: it does not equal "".
    EXPECT_TRUE(XmlAttributeIs(b, "missing", ""));
    EXPECT_EQ(XmlGetName(nullptr), "");
    EXPECT_EQ(XmlGetText(nullptr), "");
    EXPECT_EQ(XmlGetAttribute(nullptr, "x"), "");
    EXPECT_FALSE(XmlStrEqualNoCase(nullptr, ""));
    XmlFreeNode(doc);
}

TEST(XmlRecords, CaseFoldingIsAsciiOnly)
{
    EXPECT_TRUE(XmlEqualNoCase("Receiver_List_9", "rECEIVER_lIST_9"));
    // Both this pair and the next differ by exactly 0x20, as ASCII letter pairs do, so folding by
    // that bit alone would wrongly match them. '[' (0x5B) comes right after 'Z' (0x5A).
    EXPECT_FALSE(XmlEqualNoCase("\xC4", "\xE4")); // Latin-1 letters are not folded, whatever the locale
    EXPECT_FALSE(XmlEqualNoCase("[", "{"));       // '[' is not 'A' - 1 + 32 folded
    EXPECT_FALSE(XmlEqualNoCase("a", "ab"));
}

TEST(XmlRecords, SpareTextSearchIsDepthFirst)
{
    XmlNode* doc = XmlParseString("<r><a><deep/></a><b/></r><s/>");
    XmlNode* a = doc->child;
    XmlNode* deep = a->child;
    XmlNode* b = a->next;
    XmlNode* s = doc->next;
    EXPECT_EQ(XmlFindBySpareText(doc, "k"), nullptr);
    // The marks are set from the back of the search order to the front, s, b, deep, doc, so each
    // new one must take over from the one before.
    XmlSetSpareText(s, "K");
    XmlSetSpareText(b, "k");
    EXPECT_EQ(XmlFindBySpareText(doc, "k"), b); // children before following siblings
    XmlSetSpareText(deep, "k");
    EXPECT_EQ(XmlFindBySpareText(doc, "k"), deep);
    XmlSetSpareText(doc, "k");
    EXPECT_EQ(XmlFindBySpareText(doc, "K"), doc);
    EXPECT_EQ(XmlGetSpareText(a), "");
    EXPECT_EQ(XmlFindBySpareText(doc, ""), nullptr); // an unset spare text matches nothing

    XmlSetText(a, "Begin");
    EXPECT_TRUE(XmlTextIs(a, "BEGIN"));
    // Neither the spare texts nor the "Begin" text of a shows up in the output, and the sibling s
    // is written along with doc.
    EXPECT_EQ(XmlWriteToString(0, 0, doc, {}),
              "<r>\r\n  <a>\r\n    <deep/>\r\n  </a>\r\n  <b/>\r\n</r>\r\n<s/>\r\n");
    XmlFreeNode(doc);
}

} // namespace
