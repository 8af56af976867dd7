// Message XML of every TBP payload layout reads back into the same message: generated frames of every
// catalogued ID and many data-part sizes, frames whose values only XML reading restores (signed values,
// built texts, the sender), and XML that would write at or past the footer.
#include "messages/MsgXml.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpLayoutTestUtil.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace tbptest;

Bytes FrameBytes(CTbpMsgBase& msg)
{
    return Bytes(msg.GetData(true), msg.GetData(true) + msg.GetSize(true));
}

// Float48 values of the tree made normal (a mantissa of 2^30 or more in magnitude, a small exponent), so
// that their text reads back to the same three words; pattern data gives any words at all there.
void NormaliseFloats(CTbpMsgBase& msg, CMsgDesc& desc)
{
    const std::int32_t floatType = msg.Variant().number == 1 ? tbp::kFieldFloat48 : tbp::kXferFloat48;
    for (CTbpFieldBase* leaf : Leaves(desc))
    {
        if (leaf->GetType() != floatType)
            continue;
        const auto [offset, length] = Range(leaf);
        std::uint8_t* b = msg.Frame().data() + offset;
        b[3] = static_cast<std::uint8_t>((b[3] & 0x3F) | 0x40); // mantissa high word 0x4000 to 0x7FFF
        b[4] = static_cast<std::uint8_t>(b[4] & 0x1F);          // exponent 0 to 31
        b[5] = 0;
    }
}

// What a round trip must keep: XML reading succeeds, the frame validates, its header words are the
// original's, every byte a non-text leaf shows is the original's, and the XML written again is the same.
void ExpectRoundTrip(CTbpMsgBase& original, const std::string& label)
{
    SCOPED_TRACE(label);
    const DescPtr desc = Describe(original);
    std::string xml;
    ASSERT_TRUE(original.WriteXml(&xml));
    CXmlNode root;
    ASSERT_NE(root.LoadFromString(xml), nullptr);
    auto back = NewMsg(original.Variant().number);
    ASSERT_TRUE(back->CreateFromXml(&root)) << xml.substr(0, 600);
    EXPECT_TRUE(back->Validate());
    EXPECT_EQ(back->GetName(), original.GetName());
    EXPECT_EQ(back->GetStatus(), original.GetStatus());
    for (std::size_t w = 0; w <= tbp::kDataLengthWord; ++w)
        EXPECT_EQ(back->FrameWord(w), original.FrameWord(w)) << "header word " << w;

    const Bytes before = FrameBytes(original);
    const Bytes after = FrameBytes(*back);
    ASSERT_EQ(after.size(), before.size());
    const std::uint32_t dataEnd =
        kHeader + 2u * std::min<std::uint32_t>(original.FrameDataLength(), original.FramePayloadLength() - 3u);
    for (CTbpFieldBase* leaf : Leaves(*desc))
    {
        const auto [offset, length] = Range(leaf);
        EXPECT_GE(offset, kHeader) << leaf->GetName();
        EXPECT_LE(offset + length, dataEnd) << leaf->GetName() << " lies on the footer or behind it";
        const std::int32_t type = leaf->GetType();
        const bool text = original.Variant().number == 1 ? (type == tbp::kFieldText || type == tbp::kFieldDataText)
                                                         : (type >= tbp::kXferText);
        if (text)
            continue;
        for (std::uint32_t i = offset; i < offset + length && i < before.size(); ++i)
            ASSERT_EQ(after[i], before[i]) << leaf->GetName() << " byte " << i;
    }
    std::string again;
    ASSERT_TRUE(back->WriteXml(&again));
    EXPECT_EQ(again, xml);
}

// Every catalogued ID of both variants with data parts from empty to the largest: whatever the layout
// shows comes back from its XML, and no node reaches the footer.
TEST(TbpXmlRoundTrip, EveryLayoutAndDataPartSizeComesBack)
{
    // Empty, short, the sizes of whole layouts (subframe 29, ephemeris 70, navigation fix 102, satellite
    // info 267 words), and the largest data part for the layouts that reach that far (profiler data,
    // visibility list) and for one message shown as generic words.
    const std::size_t sizes[] = {0, 1, 5, 29, 70, 102, 267, 1076};
    for (int variant : {1, 2})
    {
        const tbp::TbpVariant& v = variant == 1 ? tbp::FirstVariant() : tbp::SecondVariant();
        for (const tbp::TbpCatalogEntry* row = v.catalog(); row->name[0] != '\0'; ++row)
        {
            // The second variant's NMEA text comes back as sentences ended by CR LF, which pattern
            // data is not: ValuesOnlyXmlRestoresComeBackByteForByte reads such texts back.
            if (row->id == 0 || (variant == 2 && row->id == tbp::kIdNmea))
                continue;
            for (std::size_t words : sizes)
            {
                const bool reachesFar = row->id == 0x0706 || row->id == 0x0801 || row->id == 0x0601;
                if (words == 1076 && !reachesFar)
                    continue;
                words = std::min(words, MaxDataWords(variant));
                const std::string label = std::string(row->name) + " variant " + std::to_string(variant) +
                                          ", " + std::to_string(words) + " words";
                // Control bytes are left out of the pattern: what XML makes of them is the XML writer's.
                Bytes data = tbpgen::PatternData(words, static_cast<std::uint32_t>(row->id + words));
                for (std::uint8_t& b : data)
                    b = b > 0 && b < 0x20 ? static_cast<std::uint8_t>(b + 0x20) : b;
                auto msg = Received(variant, row->id, data);
                if (HasFailure())
                    return;
                {
                    const DescPtr desc = Describe(*msg);
                    NormaliseFloats(*msg, *desc);
                }
                ExpectRoundTrip(*msg, label);
                if (HasFailure())
                    return;
            }
        }
    }
}

// Values no user edit may set come back from XML all the same: signed values, the NMEA sentences and
// the AGC texts the second variant builds, the visibility-list entries, and the sender.
TEST(TbpXmlRoundTrip, ValuesOnlyXmlRestoresComeBackByteForByte)
{
    struct Case
    {
        const char* label;
        int variant;
        std::uint16_t id;
        Bytes data;
        std::uint8_t sender = 1;
    };
    std::vector<std::uint16_t> visibility(18 + 3 * 27, 0);
    visibility[17] = 3;
    for (std::size_t i = 0; i < 3; ++i)
    {
        visibility[18 + i * 27] = static_cast<std::uint16_t>(5 + i); // prn
        visibility[18 + i * 27 + 14] = 0x1234;                        // strength
    }
    std::vector<std::uint16_t> prnEnable(25, 0);
    prnEnable[6] = 0xFFF6;  // flags, signed: -10
    prnEnable[8] = 0x8000;  // sensitivity -32768
    prnEnable[9] = 0xFFFF;  // doppler -1 (32 bits)
    prnEnable[10] = 0xFFFF;
    prnEnable[15] = 0x0001; // code_phase 65537
    prnEnable[16] = 0x0001;
    const Case cases[] = {
        {"nmea sentences", 2, 0x0205, tbpgen::TextToData("$GPGGA,1*4B\r\n$GPRMC,2*00\r\n")},
        {"nmea sentence, padded data part", 2, 0x0205,
         [] {
             Bytes d = tbpgen::TextToData("$GPGSA,3*11\r\n");
             d.resize(40, 0);
             return d;
         }()},
        {"first-variant visibility list", 1, 0x0801, tbpgen::WordsToData(visibility)},
        {"signed values", 2, 0x0802, tbpgen::WordsToData(prnEnable)},
        {"agc texts", 2, 0x070A, tbpgen::WordsToData({0x0305, 1200, 7, 0x8000, 0x4000})},
        {"sender of a host frame", 2, 0x0204, tbpgen::PatternData(3, 9), 0x1F},
        {"sender and flags", 1, 0x0203, tbpgen::WordsToData(std::vector<std::uint16_t>(102, 0)), 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        tbpgen::FrameSpec spec;
        spec.variant = c.variant;
        spec.id = c.id;
        spec.sender = c.sender;
        spec.flags = c.variant == 1 ? 0x80 : 0;
        spec.data = c.data;
        auto original = Received(spec);
        std::string xml;
        ASSERT_TRUE(original->WriteXml(&xml));
        CXmlNode root;
        ASSERT_NE(root.LoadFromString(xml), nullptr);
        auto back = NewMsg(c.variant);
        ASSERT_TRUE(back->CreateFromXml(&root)) << xml;
        EXPECT_EQ(FrameBytes(*back), FrameBytes(*original)) << xml;
        EXPECT_EQ(back->GetStatus(), original->GetStatus());
    }
}

// The XML a message of `words` data words writes, with its data_length then claiming `claimed` words.
std::string XmlClaiming(int variant, std::uint16_t id, std::size_t words, int claimed)
{
    auto msg = Received(variant, id, tbpgen::WordsToData(std::vector<std::uint16_t>(words, 7)));
    std::string xml;
    EXPECT_TRUE(msg->WriteXml(&xml));
    const std::string from = "<data_length Value=\"" + std::to_string(words) + "\"/>";
    const std::size_t at = xml.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        xml.replace(at, from.size(), "<data_length Value=\"" + std::to_string(claimed) + "\"/>");
    return xml;
}

// XML that names a field at or past the footer of its own data_length is refused, and the message it
// was read into is never reported as made when its frame does not validate.
TEST(TbpXmlRoundTrip, XmlWritingAtOrPastTheFooterIsRefused)
{
    struct Case
    {
        const char* label;
        int variant;
        std::uint16_t id;
        std::size_t words;
        int claimed;
        bool read;
    };
    const Case cases[] = {
        // Satellite 0 begins at data byte 6: three data words end before it.
        {"satellite behind a short data part", 1, 0x0204, 22, 3, false},
        {"satellite inside the data part", 1, 0x0204, 22, 22, true},
        // One data word: "pri" (data byte 2) would be the footer word.
        {"satellite enable field on the footer", 1, 0x0802, 2, 1, false},
        {"satellite enable fields inside", 1, 0x0802, 2, 2, true},
        {"second-variant satellite enable", 2, 0x0802, 25, 24, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LineCapture lines;
        CXmlNode root;
        ASSERT_NE(root.LoadFromString(XmlClaiming(c.variant, c.id, c.words, c.claimed)), nullptr);
        auto msg = NewMsg(c.variant);
        EXPECT_EQ(msg->CreateFromXml(&root), c.read);
        EXPECT_EQ(msg->FrameWord(2u + msg->FramePayloadLength()), tbp::kFooterValue);
        if (c.read)
        {
            EXPECT_TRUE(msg->Validate());
        }
    }
}

} // namespace
