// TBP descriptions: the generic tree with its byte ranges, node values and edits, and message XML round
// trips.
#include "protocols/tbp/TbpDesc.h"

#include "messages/MsgXml.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpTestUtil.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using tbptest::ChildNames;
using tbptest::Describe;
using tbptest::ExpectXmllintAccepts;
using tbptest::Find;
using tbptest::MsgPtr;
using tbptest::Received;
using Bytes = std::vector<std::uint8_t>;

// Builds messages from generated frames, lays a description tree over them and checks what the
// nodes show, which frame bytes they cover and how edits change the frame. Nodes read and write
// the message's own frame, so edits are checked both through the nodes and in the raw bytes. An
// edit that changes the data length rebuilds the tree, and nodes are then looked up by path again.
// The XML tests write a message, load it into a fresh one and expect the same bytes and the same
// XML.
TEST(TbpDesc, GenericWordsCoverTheDataPartWithByteRanges)
{
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        // Five words make two 32-bit nodes and leave an odd word, which gets a 16-bit node of its
        // own.
        auto msg = Received(variant, 0x0B7F, tbpgen::WordsToData({0x1111, 0x2222, 0x3333, 0x4444, 0x5555}));
        ASSERT_EQ(msg->GetStatus(), MsgStatus::NotSupported);
        auto desc = Describe(*msg);
        EXPECT_EQ(desc->GetName(), "TBPMSG_UNKNOWN");
        EXPECT_EQ(desc->GetDescription(), "Custom or Unknown Message");
        EXPECT_TRUE(desc->IsWholeFrame());
        CMsgField* root = desc->GetRoot();
        EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"TBP Transfer Header", "TBP Message Header",
                                                              "TBP Datapart", "TBP Transfer Footer"}));
        CMsgField* data = root->GetChild(2);
        // The index counts nodes, not words: wData[2] is the third node but shows the fifth word.
        EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"dwData[0]", "dwData[1]", "wData[2]"}));
        // The first word is the low half of the pair, so 0x1111 and 0x2222 show as 0x22221111.
        EXPECT_EQ(data->GetChild(0)->GetValueText(), "0x22221111");
        EXPECT_EQ(data->GetChild(2)->GetValueText(), "0x5555");

        // Offsets count from the first byte of the frame, so the five header words put the data
        // part at byte 10.
        struct Range
        {
            const char* path;
            std::uint32_t offset;
            std::uint32_t length;
        };
        // The second 32-bit node starts at 10 + 4 = 14, the odd word at 10 + 8 = 18 and the footer
        // at 10 + 10 = 20. Paths write blanks and brackets of a node name as underscores, so
        // dwData[1] is found as dwData_1_. A group has a range too: the data part covers 10 bytes
        // from byte 10.
        for (const Range r :
             {Range{"\\TBP_Transfer_Header\\signature", 0, 2}, Range{"\\TBP_Message_Header\\msg_id", 4, 2},
              Range{"\\TBP_Datapart\\dwData_1_", 14, 4}, Range{"\\TBP_Datapart\\wData_2_", 18, 2},
              Range{"\\TBP_Transfer_Footer\\_crc_", 20, 2}, Range{"\\TBP_Datapart", 10, 10}})
        {
            SCOPED_TRACE(r.path);
            CMsgField* field = Find(*desc, r.path);
            ASSERT_NE(field, nullptr);
            std::uint32_t offset = 0;
            std::uint32_t length = 0;
            // A false return would leave both numbers at 0, which could pass for the signature's
            // offset, hence the assertion.
            ASSERT_TRUE(field->GetByteRange(offset, length));
            EXPECT_EQ(offset, r.offset);
            EXPECT_EQ(length, r.length);
        }
        CMsgField* id = Find(*desc, "\\TBP_Message_Header\\msg_id");
        EXPECT_EQ(id->GetComment(), ""); // no catalogue row has the ID
        EXPECT_EQ(id->GetFlags(), CMsgField::kEditable);
        EXPECT_EQ(Find(*desc, "\\TBP_Transfer_Header\\signature")->GetValueText(),
                  variant == 1 ? "0x546B" : "0x544B");
        // The payload length cannot be edited by itself; it follows when data_length is edited.
        EXPECT_EQ(Find(*desc, "\\TBP_Transfer_Header\\payloadLength")->GetFlags(), 0);
        EXPECT_EQ(Find(*desc, "\\TBP_Message_Header\\_flags_and_sender_")->GetComment(),
                  "Flags = 0, SenderId = 1");
    }
}

// A message without data words still gets its data part group, just without children, so paths to
// the group keep working.
TEST(TbpDesc, EmptyDataPartAndCatalogueComment)
{
    auto msg = Received(2, 0x0601, {});
    auto desc = Describe(*msg);
    EXPECT_EQ(desc->GetName(), "TBPMSG_ERROR_MESSAGE");
    EXPECT_EQ(desc->GetStatusText(), "Ok");
    CMsgField* data = Find(*desc, "\\TBP_Datapart");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetChildCount(), 0);
    // The comment gives the ID in decimal with its catalogue name: 0x0601 is 1537.
    EXPECT_EQ(Find(*desc, "\\TBP_Message_Header\\msg_id")->GetComment(),
              "msg_id = 1537 means TBPMSG_ERROR_MESSAGE");
    EXPECT_EQ(Find(*desc, "\\TBP_Message_Header\\msg_id")->GetValueText(), "1537");
}

// The leaves are laid side by side without overlap, from byte 10 to byte 39, so an edit of one
// cannot change the value of another.
TEST(TbpDesc, LeafValuesAndEditsPerType)
{
    auto first = Received(1, 0x0B01, Bytes(40, 0));
    auto firstDesc = Describe(*first);
    CMsgField* group = firstDesc->AddGroup(firstDesc->GetRoot(), "test");
    CTbpFieldBase* u8 = firstDesc->AddLeaf(group, tbp::kFieldU8, 0, "u8", 10, nullptr);
    CTbpFieldBase* u16 = firstDesc->AddLeaf(group, tbp::kFieldU16, 0, "u16", 12, nullptr);
    CTbpFieldBase* b32 = firstDesc->AddLeaf(group, tbp::kField32, 0, "b32", 14, nullptr);
    CTbpFieldBase* f48 = firstDesc->AddLeaf(group, tbp::kFieldFloat48, 0, "f48", 18, nullptr);
    CTbpFieldBase* text = firstDesc->AddLeaf(group, tbp::kFieldText, 16, "text", 24, nullptr);
    ASSERT_TRUE(u8 && u16 && b32 && f48 && text);
    // 2162 is where the footer of the first variant's largest frame lies, 10 + 2 * 1076, so no
    // field may start there and AddLeaf returns null.
    EXPECT_EQ(firstDesc->AddLeaf(group, tbp::kField32, 0, "outside", 2162, nullptr), nullptr);

    struct Case
    {
        CMsgField* node;
        const char* text;
        bool accepted;
        const char* shown; // value text afterwards
    };
    // The rows run in order on the same nodes, so a refused row shows the value left by the last
    // accepted one. A 32-bit field takes signed and unsigned entries but shows them signed:
    // 4294967295 becomes -1. A comma serves as decimal point, and 1e400 is refused because it
    // overflows a double. The text field takes all 16 characters, with no room kept for a NUL.
    const Case cases[] = {
        {u8, "255", true, "255"},
        {u8, "256", false, "255"},
        {u8, "0x100", false, "255"},
        {u8, "-1", false, "255"},
        {u8, "0xZ", false, "255"},
        {u8, "0X10", true, "0"}, // a capital X is no hex prefix: read as decimal
        {u16, "0xFFFF", true, "65535"},
        {u16, "", false, "65535"},
        {b32, "4294967295", true, "-1"},
        {b32, "99999999999", false, "-1"},
        {b32, "0x123456789", false, "-1"},
        {b32, "-2147483648", true, "-2147483648"},
        {f48, "1,5", true, "1.5"},
        {f48, "nan", false, "1.5"},
        {f48, "1e400", false, "1.5"},
        {f48, "-2.5E-100", true, "-2.5E-100"},
        {text, "0123456789ABCDEF", true, "0123456789ABCDEF"},
        {text, "0123456789ABCDEFG", false, "0123456789ABCDEF"},
        {text, "", true, ""},
        {group, "1", false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.node->GetName() << " <- " << c.text);
        // Starts as true so that the check below proves the call clears it, for refused edits as
        // well.
        bool rebuilt = true;
        EXPECT_EQ(c.node->SetValueText(c.text, &rebuilt), c.accepted);
        EXPECT_FALSE(rebuilt);
        EXPECT_EQ(c.node->GetValueText(), c.shown);
    }
    // The last accepted text was empty, and it must clear all 16 bytes of the field, not just the
    // first. GetData(true) starts at the frame header, so the field's frame offset 24 applies
    // directly.
    const std::uint8_t* textBytes = first->GetData(true) + 24;
    EXPECT_TRUE(std::all_of(textBytes, textBytes + 16, [](std::uint8_t b) { return b == 0; }));

    // Three words of ones fill bytes 10 to 15: one word for the 16-bit leaf and two for the 32-bit
    // leaf.
    auto second = Received(2, 0x0B01, tbpgen::WordsToData({0xFFFF, 0xFFFF, 0xFFFF}));
    auto secondDesc = Describe(*second);
    CTbpFieldBase* i16 = secondDesc->AddLeaf(secondDesc->GetRoot(), tbp::kXferI16, 0, "i16", 10, nullptr);
    CTbpFieldBase* i32 = secondDesc->AddLeaf(secondDesc->GetRoot(), tbp::kXferI32, 0, "i32", 12, nullptr);
    ASSERT_TRUE(i16 && i32);
    EXPECT_EQ(i16->GetValueText(), "-1");
    // Changes how the value is shown, not the bytes: the same word reads -1 before and 0xFFFF
    // after.
    i16->SetHex();
    EXPECT_EQ(i16->GetValueText(), "0xFFFF");
    EXPECT_FALSE(i16->SetValueText("1", nullptr));
    EXPECT_EQ(i32->GetValueText(), "-1");
    CMsgFieldFormat format;
    EXPECT_TRUE(i32->GetFormat(format));
    // The longest 32-bit value, -2147483648, has 11 characters with its sign.
    EXPECT_EQ(format.maxLength, 11);
    EXPECT_FALSE(secondDesc->GetRoot()->GetFormat(format));
}

// A data text leaf stands for the whole data part, so a new text changes the frame length, moves
// the footer and replaces the nodes.
TEST(TbpDesc, DataPartTextReplacesTheDataPartAndRebuilds)
{
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        auto msg = Received(variant, 0x0B02, tbpgen::TextToData("old"));
        auto desc = Describe(*msg);
        const std::int32_t type = variant == 1 ? tbp::kFieldDataText : tbp::kXferDataText;
        CTbpFieldBase* text = desc->AddLeaf(desc->GetRoot(), type, 20, "text", 10, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetValueText(), "old");
        // The leaf was added with a limit of 20 that includes the NUL, so 20 characters are one
        // too many.
        EXPECT_FALSE(text->SetValueText(std::string(20, 'x').c_str(), nullptr));
        bool rebuilt = false;
        ASSERT_TRUE(text->SetValueText("a longer text", &rebuilt));
        EXPECT_TRUE(rebuilt);
        // 13 characters and the NUL make 14 bytes, which is 7 words.
        EXPECT_EQ(msg->FrameDataLength(), 7);
        // The footer follows two transfer header words and the payload: 3 message header words and
        // 7 data words make 10, so it has moved to word 12.
        EXPECT_EQ(msg->FrameWord(2u + msg->FramePayloadLength()), 0x1234);
        // Reading the data part as a C string relies on the NUL that the edit stores behind the
        // text.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg->GetData(false))), "a longer text");
        EXPECT_EQ(Find(*desc, "\\TBP_Datapart")->GetChildCount(), 4); // the tree was built anew
    }
}

TEST(TbpDesc, DataLengthEditKeepsTheFrameWhole)
{
    auto msg = Received(2, 0x0B03, tbpgen::WordsToData({1, 2, 3}));
    auto desc = Describe(*msg);
    bool rebuilt = false;
    ASSERT_TRUE(Find(*desc, "\\TBP_Message_Header\\data_length")->SetValueText("5", &rebuilt));
    EXPECT_TRUE(rebuilt);
    // The payload counts the three message header words as well: 5 + 3 = 8.
    EXPECT_EQ(msg->FramePayloadLength(), 8);
    // The footer is rewritten behind the longer data part, at word 2 + 8 = 10; without that
    // Validate would fail.
    EXPECT_EQ(msg->FrameWord(10), 0x1234);
    EXPECT_TRUE(msg->Validate());
    // Five words show as two 32-bit nodes and one 16-bit node.
    EXPECT_EQ(Find(*desc, "\\TBP_Datapart")->GetChildCount(), 3);
    // Beyond the variant's largest data part: refused, frame unchanged.
    EXPECT_FALSE(Find(*desc, "\\TBP_Message_Header\\data_length")->SetValueText("609", &rebuilt));
    EXPECT_EQ(msg->FrameDataLength(), 5);
    // The flag was true from the first edit, so this shows that a refused edit clears it.
    EXPECT_FALSE(rebuilt);
}

TEST(TbpDesc, SetBytesTakesTheWholeFrameOfGenericWordsAndRefusesShortEntries)
{
    auto msg = Received(1, 0x0B04, tbpgen::WordsToData({1, 2}));
    auto desc = Describe(*msg);
    // A copy, because GetData points into the message's own frame and the comparison needs the
    // bytes from before the call.
    const Bytes before(msg->GetData(true), msg->GetData(true) + msg->GetSize(true));
    // 11 bytes are one short of the smallest frame, 10 header bytes and a 2-byte footer.
    EXPECT_FALSE(desc->SetBytes(before.data(), 11));
    EXPECT_EQ(Bytes(msg->GetData(true), msg->GetData(true) + msg->GetSize(true)), before);

    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0B04;
    spec.data = tbpgen::WordsToData({7, 8, 9});
    const Bytes host = tbptest::HostFrame(spec);
    // The new frame has one data word more than the old one, so the call must take over the length
    // as well as the values.
    ASSERT_TRUE(desc->SetBytes(host.data(), static_cast<unsigned>(host.size())));
    // The words 7 and 8 share the first 32-bit node, which leaves 9 to the 16-bit node with index
    // 1.
    EXPECT_EQ(Find(*desc, "\\TBP_Datapart\\wData_1_")->GetValueText(), "0x0009");
}

// Copies what the tests compare while the call runs and does not keep the message pointer, so
// nothing here depends on how long the message lives.
class Owner : public IMsgOwner
{
public:
    bool OnNewMessage(CMsgBase* message) override
    {
        status = message->GetStatus();
        name = message->GetName();
        index = message->GetReceiverIndex();
        return true;
    }
    // Starts at a status other than the expected one, so a callback that never came would be
    // noticed.
    MsgStatus status = MsgStatus::Unknown;
    std::string name;
    std::int32_t index = 0;
};

TEST(TbpDesc, MakeNewMessageNeedsAnOwner)
{
    auto msg = Received(2, 0x0203, tbpgen::WordsToData({1}));
    // Set on the source message; the new message must carry the same index to the owner.
    msg->SetReceiverIndex(3);
    auto desc = Describe(*msg);
    // Without an owner there is no one to hand the message to, so the call reports failure.
    EXPECT_FALSE(desc->MakeNewMessage());
    Owner owner;
    desc->SetOwner(&owner);
    EXPECT_TRUE(desc->MakeNewMessage());
    // The new message is marked as sent, unlike the received one it was made from.
    EXPECT_EQ(owner.status, MsgStatus::SentMessage);
    EXPECT_EQ(owner.name, "TBPMSG_DATA_NAV_FIX");
    EXPECT_EQ(owner.index, 3);
}

TEST(TbpXml, MessagesRoundTripThroughTheirXml)
{
    struct Case
    {
        const char* label;
        int variant;
        std::uint16_t id;
        std::size_t dataWords;
    };
    // Both variants are covered with catalogued and unknown IDs and with their largest data parts,
    // 1076 and 608 words; the empty data part is tried in the first variant.
    const Case cases[] = {
        {"first_catalogued", 1, 0x0601, 7},  {"first_unknown", 1, 0x0C01, 4},
        {"first_empty", 1, 0x0B01, 0},       {"first_largest", 1, 0x0208, 1076},
        {"second_catalogued", 2, 0x0A06, 5}, {"second_unknown", 2, 0x0000, 2},
        {"second_largest", 2, 0x0B0C, 608},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto original = Received(c.variant, c.id, tbpgen::PatternData(c.dataWords, c.id));
        std::string xml;
        ASSERT_TRUE(original->WriteXml(&xml));
        // rfind with start 0 can match just at the beginning, so this tests the prefix.
        EXPECT_EQ(xml.rfind("<tbp Type=\"", 0), 0u) << xml.substr(0, 80);
        ExpectXmllintAccepts(xml, c.label);

        CXmlNode root;
        ASSERT_NE(root.LoadFromString(xml), nullptr);
        // The cast gives both branches of the conditional one common pointer type.
        MsgPtr<CTbpMsgBase> back(c.variant == 1 ? static_cast<CTbpMsgBase*>(CTbpMsg::Create())
                                                : CTbpTransferMsg::Create());
        ASSERT_TRUE(back->CreateFromXml(&root));
        EXPECT_EQ(back->GetName(), original->GetName());
        EXPECT_EQ(back->GetMsgId(), original->GetMsgId());
        EXPECT_EQ(back->GetStatus(), original->GetStatus());
        // The sizes must agree before the bytes are compared, header and footer included.
        ASSERT_EQ(back->GetSize(true), original->GetSize(true));
        EXPECT_EQ(Bytes(back->GetData(true), back->GetData(true) + back->GetSize(true)),
                  Bytes(original->GetData(true), original->GetData(true) + original->GetSize(true)));
        EXPECT_TRUE(back->Validate());
        std::string again;
        ASSERT_TRUE(back->WriteXml(&again));
        // Writing the rebuilt message again must give identical text, so repeated saving and
        // loading does not drift.
        EXPECT_EQ(again, xml);
    }
}

TEST(TbpXml, XmlOfAnUnknownTypeIsRefused)
{
    // Capturing starts before the failing call, or its error line would be missed.
    tbptest::LineCapture lines;
    CXmlNode root;
    // The XML itself parses, so the refusal below comes from CreateFromXml and not from the
    // parser.
    ASSERT_NE(root.LoadFromString("<tbp Type=\"TBPMSG_ERROR_MESSAGE\"><nothing Value=\"1\"/></tbp>"),
              nullptr);
    MsgPtr<CTbpMsgBase> msg(CTbpMsg::Create());
    EXPECT_FALSE(msg->CreateFromXml(&root));
    EXPECT_EQ(lines.Take(),
              std::vector<std::string>{
                  "*** TBP error: TBPMSG_ERROR_MESSAGE message creation from XML data failed."});
}

} // namespace
