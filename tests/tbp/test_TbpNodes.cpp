// TBP field nodes: formats, texts and editability of every node type of both variants, header-node edits
// that keep the frame valid, arrays, and tree rebuilds of shape-deciding nodes.
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpLayout.h"

#include "messages/MsgXml.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpTestUtil.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;
using tbptest::Describe;
using tbptest::Find;
using tbptest::MsgPtr;
using tbptest::NewMsg;
using tbptest::Received;

// Runs one table of node types through a fresh message per row: the data bytes are chosen by kind
// of type, a single leaf is laid over them, and its text, format and flags are compared with the
// row. An ASSERT that fails ends the whole test, so the rows after it are not run.
TEST(TbpNodes, EveryTypeHasItsFormatTextAndEditability)
{
    struct Case
    {
        int variant;
        std::int32_t type;
        // Nonzero only in the text rows, which is how the loop tells them from numbers. The
        // kXferOwnedText row keeps 0 because its text does not come from the frame.
        std::uint16_t length;
        bool hex;
        const char* shown; // over bytes FF FF FF FF 00 00 ... (Float48: 1.5; texts: "abc")
        // When false, the four format columns after it, except editable, are fillers that the loop
        // does not compare.
        bool hasFormat;
        int maxLength;
        bool numbersOnly;
        bool decimalPoint;
        // Separate from hasFormat: the data texts are editable without a format, while the signed
        // variant 2 integers have a format and still refuse edits.
        bool editable;
    };
    const Case cases[] = {
        {1, tbp::kFieldU8, 0, false, "255", true, 4, true, false, true},
        {1, tbp::kFieldU8, 0, true, "0xFF", true, 4, true, false, true},
        {1, tbp::kFieldU16, 0, false, "65535", true, 6, true, false, true},
        {1, tbp::kField32, 0, false, "-1", true, 11, true, false, true},
        {1, tbp::kField32, 0, true, "0xFFFFFFFF", true, 11, true, false, true},
        {1, tbp::kFieldFloat48, 0, false, "1.5", true, 20, true, true, true},
        {1, tbp::kFieldText, 8, false, "abc", true, 8, false, false, true},
        {1, tbp::kFieldDataText, 40, false, "abc", false, 0, false, false, true},
        {2, tbp::kXferU8, 0, false, "255", true, 4, true, false, true},
        {2, tbp::kXferI16, 0, false, "-1", true, 6, true, false, false},
        {2, tbp::kXferI16, 0, true, "0xFFFF", true, 6, true, false, false},
        {2, tbp::kXferU16, 0, false, "65535", true, 6, true, false, true},
        {2, tbp::kXferI32, 0, false, "-1", true, 11, true, false, false},
        {2, tbp::kXferI32b, 0, false, "-1", true, 11, true, false, false},
        {2, tbp::kXferU32, 0, false, "4294967295", true, 11, true, false, true},
        {2, tbp::kXferU32, 0, true, "0xFFFFFFFF", true, 11, true, false, true},
        {2, tbp::kXferFloat48, 0, false, "1.5", true, 20, true, true, true},
        {2, tbp::kXferText, 8, false, "abc", true, 8, false, false, true},
        {2, tbp::kXferDataText, 40, false, "abc", false, 0, false, false, true},
        {2, tbp::kXferOwnedText, 0, false, "built", false, 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure message, since every row runs through the same expectations.
        SCOPED_TRACE(testing::Message()
                     << "variant " << c.variant << " type " << c.type << (c.hex ? " hex" : ""));
        Bytes data(16, 0);
        // A type number has meaning only together with its variant, so the constant to compare
        // with is picked by variant first.
        const bool isFloat = c.type == (c.variant == 1 ? tbp::kFieldFloat48 : tbp::kXferFloat48);
        const bool isText = c.length > 0;
        if (isFloat)
            tbp::EncodeFloat48(std::span<std::uint8_t>(data).first(6), 1.5);
        else if (isText)
        {
            data[0] = 'a';
            data[1] = 'b';
            data[2] = 'c';
        }
        else
            std::fill_n(data.begin(), 4, 0xFF);
        // Sixteen data bytes are enough for every number here. The data text rows ask for 40, more
        // than the message holds, and must still give a node that shows "abc".
        auto msg = Received(c.variant, 0x0B01, data);
        auto desc = Describe(*msg);
        // Byte 10 of the frame is where the data starts, so the leaf reads data[0] onwards: a U8
        // sees FF and shows 255, a 32-bit type sees FF FF FF FF and shows -1 or 4294967295
        // depending on its sign.
        CTbpFieldBase* node = desc->AddLeaf(desc->GetRoot(), c.type, c.length, "node", 10, nullptr);
        ASSERT_NE(node, nullptr);
        if (c.hex)
            node->SetHex();
        // The variant is checked too, so that a variant 1 type with the same number would not be
        // given this text.
        if (c.type == tbp::kXferOwnedText && c.variant == 2)
            node->SetOwnedText("built");
        EXPECT_EQ(node->GetValueText(), c.shown);
        CMsgFieldFormat format;
        ASSERT_EQ(node->GetFormat(format), c.hasFormat);
        if (c.hasFormat)
        {
            EXPECT_EQ(format.minLength, 1);
            EXPECT_EQ(format.maxLength, c.maxLength);
            EXPECT_EQ(format.numbersOnly, c.numbersOnly);
            EXPECT_EQ(format.decimalPoint, c.decimalPoint);
        }
        // Nodes that refuse every text are not offered for editing, so XML reading passes them by.
        EXPECT_EQ(node->GetFlags(), c.editable ? CMsgField::kEditable : 0);
        if (!c.editable)
        {
            // "1" is a valid number for the signed integers, so the refusal comes from the node
            // type and not from the text.
            EXPECT_FALSE(node->SetValueText("1", nullptr));
        }
    }
}

TEST(TbpNodes, HeaderEditsKeepTheFrameValid)
{
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        auto msg = Received(variant, 0x0B05, tbpgen::WordsToData({1, 2, 3}));
        auto desc = Describe(*msg);
        ASSERT_TRUE(desc->IsWholeFrame());
        // A copy and not a pointer, because edits work on the message's own bytes and a pointer
        // would end up compared with itself.
        const Bytes before(msg->GetData(true), msg->GetData(true) + msg->GetSize(true));
        struct Edit
        {
            const char* path;
            const char* text;
        };
        // Each would fail the frame's validation: refused, frame unchanged.
        for (const Edit& e : {Edit{"\\TBP_Message_Header\\_flags_and_sender_", "33"},
                              Edit{"\\TBP_Transfer_Footer\\_crc_", "0x1235"},
                              Edit{"\\TBP_Message_Header\\data_length", "65535"}})
        {
            SCOPED_TRACE(e.path);
            // Starts as true so that the check below proves a refused edit clears the flag instead
            // of leaving it untouched.
            bool rebuilt = true;
            EXPECT_FALSE(Find(*desc, e.path)->SetValueText(e.text, &rebuilt));
            EXPECT_FALSE(rebuilt);
            EXPECT_EQ(Bytes(msg->GetData(true), msg->GetData(true) + msg->GetSize(true)), before);
        }
        // A new msg_id gives the message its ID, name and status.
        ASSERT_TRUE(Find(*desc, "\\TBP_Message_Header\\msg_id")->SetValueText("0x0601", nullptr));
        EXPECT_EQ(msg->GetMsgId(), 0x0601);
        EXPECT_EQ(msg->GetName(), "TBPMSG_ERROR_MESSAGE");
        EXPECT_EQ(msg->GetStatus(), MsgStatus::Ok);
        EXPECT_TRUE(msg->Validate());
        // The same node that refused 33 takes this value, so the refusal above depended on the
        // value and not on the node. The word is read back from the frame, not from the node.
        ASSERT_TRUE(Find(*desc, "\\TBP_Message_Header\\_flags_and_sender_")->SetValueText("0x0120", nullptr));
        EXPECT_EQ(msg->FrameWord(tbp::kFlagsSenderWord), 0x0120);
    }
    // In the second variant the host's sender ID marks a sent message.
    auto msg = Received(2, 0x0601, tbpgen::WordsToData({1}));
    auto desc = Describe(*msg);
    // The status follows from the edit alone; the test does not ask the message to evaluate itself
    // again.
    ASSERT_TRUE(Find(*desc, "\\TBP_Message_Header\\_flags_and_sender_")->SetValueText("31", nullptr));
    EXPECT_EQ(msg->GetStatus(), MsgStatus::SentMessage);
}

TEST(TbpNodes, LayoutMessagesCarryTheirDataLengthThroughXml)
{
    // With a layout the header is shown read-only except data_length, which XML needs to give the frame
    // back whole; the configuration header's section number rebuilds the tree.
    auto msg = Received(2, 0x0207, tbpgen::WordsToData({10, 1, 0, 401, 601, 502, 0, 0, 0}));
    // The first of the nine data words, 10, is the section number and selects Control_section for
    // the rest.
    auto desc = Describe(*msg);
    EXPECT_EQ(Find(*desc, "\\TBP_Message_Header\\msg_id")->GetFlags(), 0);
    EXPECT_EQ(Find(*desc, "\\TBP_Transfer_Footer\\_crc_")->GetFlags(), 0);
    EXPECT_EQ(Find(*desc, "\\TBP_Message_Header\\data_length")->GetFlags(), CMsgField::kEditable);
    ASSERT_NE(Find(*desc, "\\TBP_Datapart\\Control_section\\winmode"), nullptr);

    std::string xml;
    ASSERT_TRUE(msg->WriteXml(&xml));
    CXmlNode root;
    ASSERT_NE(root.LoadFromString(xml), nullptr);
    // The target is created empty but already as variant 2. Its length of 9 words and all its
    // bytes must then come from the XML.
    auto back = NewMsg(2);
    ASSERT_TRUE(back->CreateFromXml(&root));
    EXPECT_EQ(back->FrameDataLength(), 9);
    EXPECT_EQ(Bytes(back->GetData(true), back->GetData(true) + back->GetSize(true)),
              Bytes(msg->GetData(true), msg->GetData(true) + msg->GetSize(true)));

    // A new section number rebuilds the tree around that section; an unchanged one keeps the tree.
    bool rebuilt = false;
    // The section goes from 10 to 12 while the other data words stay, so the fourth word, 401, now
    // appears as cable_length. Nodes are looked up again by path after each edit, because a
    // rebuild removes some of them from the tree.
    ASSERT_TRUE(Find(*desc, "\\TBP_Datapart\\AppCmd\\section")->SetValueText("12", &rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(Find(*desc, "\\TBP_Datapart\\Control_section"), nullptr);
    EXPECT_EQ(Find(*desc, "\\TBP_Datapart\\Antenna_section\\cable_length")->GetValueText(), "401");
    // Set to true beforehand so that writing the same number 12 has to clear it.
    rebuilt = true;
    ASSERT_TRUE(Find(*desc, "\\TBP_Datapart\\AppCmd\\section")->SetValueText("12", &rebuilt));
    EXPECT_FALSE(rebuilt);
}

TEST(TbpNodes, ArraysAreNamedAndPlacedPerElement)
{
    auto msg = Received(1, 0x0B01, tbpgen::WordsToData({1, 2, 3, 4}));
    auto desc = Describe(*msg);
    CMsgField* group = desc->AddGroup(desc->GetRoot(), "test");
    // The row starts 2 bytes into the data and elements follow 2 bytes apart, so three elements
    // lie at data bytes 2, 4 and 6 and hold the words 2, 3 and 4. The first word, 1, is skipped.
    static constexpr tbp::LayoutRow kRows[] = {{"word", 2, tbp::LayoutKind::U16, 0, true, "a comment"}};
    tbp::AddLayoutItems(*desc, *group, std::array{tbp::LayoutItem{nullptr, kRows, 3, 0, 2}});
    // Must stop the test on failure, since the lines below use child 2 without checking it.
    ASSERT_EQ(group->GetChildCount(), 3);
    const auto* last = static_cast<CTbpFieldBase*>(group->GetChild(2));
    EXPECT_EQ(last->GetName(), "word[2]");
    EXPECT_TRUE(last->IsArrayElement());
    EXPECT_EQ(last->GetIndex(), 2);
    EXPECT_EQ(last->GetComment(), "a comment");
    EXPECT_EQ(group->GetChild(0)->GetValueText(), "0x0002");
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    // The group's range spans its children: it starts at 10 bytes of header plus 2, which is 12,
    // and covers three elements of 2 bytes, which is 6.
    ASSERT_TRUE(group->GetByteRange(offset, length));
    EXPECT_EQ(offset, 12u);
    EXPECT_EQ(length, 6u);
    // Elements beyond the data part (four words here) are left out: none lies on the footer.
    tbp::AddLayoutItems(*desc, *group, std::array{tbp::LayoutItem{nullptr, kRows, 2000, 0, 2}});
    // Four words are 8 data bytes, so of the 2000 elements only those at bytes 2, 4 and 6 fit.
    // They are added after the three already in the group.
    EXPECT_EQ(group->GetChildCount(), 3 + 3);
}

} // namespace
