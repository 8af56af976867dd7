// Message XML: writing a field tree as XML and reading values back by path and position.
#include "messages/MsgXml.h"

#include "messages/MsgDesc.h"
#include "xml/XmlNode.h"
#include "StubMsg.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

// A leaf that keeps its value text in the test's own map.
class TextField : public CMsgField
{
public:
    // The starting value is written straight through sink, so the string it points to must already
    // be constructed and must outlive the field. The leaf keeps no second copy that could drift
    // from it.
    TextField(CMsgDesc* owner, std::string name, std::string value, bool editable, std::string* sink)
        : CMsgField(owner), sink_(sink)
    {
        SetName(std::move(name));
        SetFlags(editable ? kEditable : 0);
        *sink_ = std::move(value);
    }
    // Each call copies the sink's current text into valueText_ before returning a reference to it.
    // A reference kept from an earlier call therefore changes with the next one.
    const std::string& GetValueText() override
    {
        valueText_ = *sink_;
        return valueText_;
    }
    bool SetValueText(const char* text, bool* written) override
    {
        // The text "refuse" stands for a value the field rejects. The return comes before the sink
        // and written are touched, so a refused write leaves the old value in place.
        if (std::string(text) == "refuse")
            return false;
        *sink_ = text;
        if (written)
            *written = true;
        return true;
    }

private:
    std::string* sink_;
};

class GroupField : public CMsgField
{
public:
    GroupField(CMsgDesc* owner, std::string name) : CMsgField(owner) { SetName(std::move(name)); }
    const std::string& GetValueText() override { return valueText_; }
    bool SetValueText(const char*, bool*) override { return false; }
};

// The four strings are members, so they are constructed before the constructor body hands their
// addresses to the leaves. Tests read them directly to see what reached a leaf.
class TestDesc : public CMsgDesc
{
public:
    std::string week, prn, prnNumber, word3;

    explicit TestDesc(CMsgBase* msg) : CMsgDesc(msg)
    {
        SetName("TBPMSG_TEST");
        auto root = std::make_unique<GroupField>(this, "root");
        root->AddChild(std::make_unique<TextField>(this, "week", "1234", true, &week));
        // AddChild takes ownership and gives back a plain pointer to the child, which is how the
        // prn leaf gets below the group after the group has been moved into the root.
        auto* channel = root->AddChild(std::make_unique<GroupField>(this, "channel[0]"));
        channel->AddChild(std::make_unique<TextField>(this, "prn", "17", true, &prn));
        // This is the one leaf that is not editable. Its blank, like the brackets of "channel[0]"
        // and "word[3]", also gives the name conversion something to replace.
        root->AddChild(std::make_unique<TextField>(this, "Prn number", "5", false, &prnNumber));
        root->AddChild(std::make_unique<TextField>(this, "word[3]", "0x0001", true, &word3));
        SetRoot(std::move(root));
    }
    // All of these refuse or do nothing, so a value read from XML can reach the strings above only
    // through TextField::SetValueText.
    bool MakeNewMessage() override { return false; }
    void SetText(const char*) override {}
    bool FindField(int, int*, int*) override { return false; }
    bool ReplaceField(int, const char*) override { return false; }
    bool SetBytes(const std::uint8_t*, unsigned) override { return false; }
};

struct Fixture
{
    StubMsg* msg = new StubMsg();
    TestDesc* desc = new TestDesc(msg);
    // The tree was built on the message, so its reference is released first.
    ~Fixture()
    {
        desc->Release();
        msg->Release();
    }
};

constexpr const char* kExpected = "<tbp Type=\"TBPMSG_TEST\">\r\n"
                                  "  <week Value=\"1234\"/>\r\n"
                                  "  <channel_0_>\r\n"
                                  "    <prn Value=\"17\"/>\r\n"
                                  "  </channel_0_>\r\n"
                                  "  <Prn_number Value=\"5\"/>\r\n"
                                  "  <word_3_ Value=\"0x0001\"/>\r\n"
                                  "</tbp>\r\n";

// False stands both for text that is no XML and for a tree that does not take the document.
bool Apply(TestDesc* desc, const std::string& xml)
{
    CXmlNode doc;
    if (doc.LoadFromString(xml) == nullptr)
        return false;
    return XmlToMsgDesc(desc, &doc);
}

} // namespace

TEST(MsgXml, WritesTheTreeWithMangledNames)
{
    Fixture f;
    // The old content proves that the writer replaces the string; appending would leave "old" in
    // front.
    std::string out = "old";
    ASSERT_TRUE(MsgDescToXml(f.desc, &out, kTbpXmlTag));
    EXPECT_EQ(out, kExpected);
    EXPECT_EQ(FieldNameToXmlName("a b[1]"), "a_b_1_");
}

TEST(MsgXml, ReadsEditableValuesBack)
{
    Fixture f;
    // WEEK and PRN are found although the fields are named in lower case, so element names match
    // without regard to case. Prn_number addresses a field that is not editable: its 77 is
    // dropped, yet the read as a whole succeeds.
    ASSERT_TRUE(Apply(f.desc, "<tbp Type=\"TBPMSG_TEST\"><WEEK Value=\"99\"/><channel_0_><PRN Value=\"3\"/>"
                              "</channel_0_><Prn_number Value=\"77\"/><word_3_ Value=\"0x0002\"/></tbp>"));
    EXPECT_EQ(f.desc->week, "99");
    EXPECT_EQ(f.desc->prn, "3");
    EXPECT_EQ(f.desc->prnNumber, "5"); // not editable: ignored
    EXPECT_EQ(f.desc->word3, "0x0002");

    // Round trip: written text read back into a fresh tree gives the same text.
    std::string first;
    ASSERT_TRUE(MsgDescToXml(f.desc, &first, kTbpXmlTag));
    Fixture g;
    ASSERT_TRUE(Apply(g.desc, first));
    std::string second;
    ASSERT_TRUE(MsgDescToXml(g.desc, &second, kTbpXmlTag));
    EXPECT_EQ(first, second);
}

TEST(MsgXml, FailuresStopTheRead)
{
    struct Case
    {
        const char* xml;
        const char* weekAfter;
    };
    // weekAfter tells how far a read came before it failed, because values already applied are not
    // taken back. In the second case week is child 0 of the root but the second element of the
    // document, so its 8 is not written.
    const Case cases[] = {
        // An unknown element fails, after the earlier ones were applied.
        {"<tbp><week Value=\"1\"/><nothing Value=\"2\"/></tbp>", "1"},
        // The last segment must stand at its field's position.
        {"<tbp><channel_0_/><week Value=\"8\"/></tbp>", "1234"},
        // A refused value fails.
        {"<tbp><week Value=\"refuse\"/></tbp>", "1234"},
        // A missing value on an editable field is written as "".
        {"<tbp><week/><bad/></tbp>", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml);
        Fixture f;
        EXPECT_FALSE(Apply(f.desc, c.xml));
        EXPECT_EQ(f.desc->week, c.weekAfter);
    }
    Fixture f;
    CMsgField* field = nullptr;
    // Position -1 accepts the field wherever it stands. The last check asks for week at position
    // 1, but week is child 0, so the lookup fails although the name is right.
    EXPECT_FALSE(FindMsgFieldByPath(f.desc, "week", -1, &field)); // no leading backslash
    EXPECT_TRUE(FindMsgFieldByPath(f.desc, "\\channel_0_\\prn", -1, &field));
    EXPECT_EQ(field->GetName(), "prn");
    EXPECT_FALSE(FindMsgFieldByPath(f.desc, "\\week", 1, &field));
}
