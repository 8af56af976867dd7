// Registration, acquisition, satellite-handling and SBAS payload trees of both TBP variants: generated
// frames with known values in the tree and the XML, XML round trips, and the counts that follow the data.
#include "messages/MsgXml.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpTestUtil.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using tbptest::MsgPtr;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kHeader = 10; // frame bytes in front of data byte 0

// One field of a test frame: the bytes the generator writes at a data byte, and what the node of that
// path (group names and node name joined by '/') must show. width: bytes the node covers.
struct Probe
{
    std::string path;
    std::uint32_t dataByte;
    std::uint32_t width;
    Bytes bytes;
    std::string text;
    const char* comment = nullptr; // checked when not null
};

Probe U8(std::string path, std::uint32_t at, std::uint8_t v, std::string text, const char* comment = nullptr)
{
    return {std::move(path), at, 1, {v}, std::move(text), comment};
}
Probe U16(std::string path, std::uint32_t at, std::uint16_t v, std::string text,
          const char* comment = nullptr)
{
    return {std::move(path), at, 2, tbpgen::WordsToData({v}), std::move(text), comment};
}
Probe U32(std::string path, std::uint32_t at, std::uint32_t v, std::string text,
          const char* comment = nullptr)
{
    return {
        std::move(path),
        at,
        4,
        tbpgen::WordsToData({static_cast<std::uint16_t>(v & 0xFFFF), static_cast<std::uint16_t>(v >> 16)}),
        std::move(text),
        comment};
}
// Float48 words: mantissa low, mantissa high, exponent (1.0 = 0000 4000 0001, -1.5 = 0000 A000 0001).
Probe F48(std::string path, std::uint32_t at, std::uint16_t low, std::uint16_t high, std::uint16_t exponent,
          std::string text)
{
    return {std::move(path), at, 6, tbpgen::WordsToData({low, high, exponent}), std::move(text)};
}
Probe Text(std::string path, std::uint32_t at, std::uint32_t width, const std::string& text)
{
    return {path, at, width, Bytes(text.begin(), text.end()), text};
}

MsgPtr<CTbpMsgBase> NewMessage(int variant)
{
    return MsgPtr<CTbpMsgBase>(variant == 1 ? static_cast<CTbpMsgBase*>(CTbpMsg::Create())
                                            : CTbpTransferMsg::Create());
}

MsgPtr<CTbpMsgBase> Received(int variant, std::uint16_t id, const Bytes& data)
{
    auto msg = NewMessage(variant);
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = id;
    spec.data = data;
    const Bytes host = tbptest::HostFrame(spec);
    EXPECT_TRUE(msg->SetRawBytes(host.data(), static_cast<unsigned>(host.size())));
    return msg;
}

std::size_t MaxDataWords(int variant)
{
    return variant == 1 ? tbpgen::kMaxDataWordsFirst : tbpgen::kMaxDataWordsSecond;
}

// A data part of `words` zero words (0: the variant's largest) holding the probes' bytes.
Bytes DataOf(int variant, std::size_t words, const std::vector<Probe>& probes)
{
    Bytes data(2 * (words == 0 ? MaxDataWords(variant) : words), 0);
    for (const Probe& p : probes)
    {
        EXPECT_LE(p.dataByte + p.bytes.size(), data.size()) << p.path;
        for (std::size_t i = 0; i < p.bytes.size() && p.dataByte + i < data.size(); ++i)
            data[p.dataByte + i] = p.bytes[i];
    }
    return data;
}

struct DescRelease
{
    void operator()(CMsgDesc* d) const { d->Release(); }
};
using DescPtr = std::unique_ptr<CMsgDesc, DescRelease>;

DescPtr Describe(CTbpMsgBase& msg)
{
    return DescPtr(msg.CreateDesc());
}

CMsgField* Child(const CMsgField* node, std::string_view name)
{
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i)
        if (node->GetChild(i)->GetName() == name)
            return node->GetChild(i);
    return nullptr;
}

CMsgField* Payload(CMsgDesc& desc)
{
    return Child(desc.GetRoot(), "TBP Datapart");
}

std::vector<std::string> Segments(std::string_view path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = path.find('/', start);
        out.emplace_back(
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return out;
        start = end + 1;
    }
}

// The node at a path of names below "TBP Datapart".
CMsgField* Node(CMsgDesc& desc, std::string_view path)
{
    CMsgField* node = Payload(desc);
    for (const std::string& name : Segments(path))
        node = Child(node, name);
    return node;
}

void CollectLeaves(CMsgField* node, std::vector<CTbpFieldBase*>& leaves)
{
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i)
    {
        auto* child = dynamic_cast<CTbpFieldBase*>(node->GetChild(i));
        ASSERT_NE(child, nullptr);
        if (child->GetType() != 0)
            leaves.push_back(child);
        else
            CollectLeaves(child, leaves);
    }
}

std::vector<CTbpFieldBase*> Leaves(CMsgDesc& desc)
{
    std::vector<CTbpFieldBase*> leaves;
    CollectLeaves(Payload(desc), leaves);
    return leaves;
}

std::pair<std::uint32_t, std::uint32_t> Range(const CMsgField* node)
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    EXPECT_TRUE(node->GetByteRange(offset, length)) << node->GetName();
    return {offset, length};
}

// The "Value" attribute of the element at a path of field names below the XML's "TBP_Datapart".
std::string XmlValue(const CXmlNode& root, std::string_view path)
{
    std::vector<std::string> names = Segments(path);
    names.insert(names.begin(), "TBP Datapart");
    const CXmlNode* node = &root;
    for (const std::string& name : names)
    {
        const std::string element = FieldNameToXmlName(name);
        node = node->GetFirstChild();
        while (node != nullptr && node->GetName() != element)
            node = node->GetNextSibling();
        if (node == nullptr)
            return "<missing>";
    }
    return node->GetAttribute("Value");
}

// The XML is well formed for an outside checker (when xmllint is installed).
void ExpectXmllintAccepts(const std::string& xml, const std::string& label)
{
    static const bool haveXmllint = std::system("command -v xmllint > /dev/null 2>&1") == 0;
    if (!haveXmllint)
        return;
    const auto path = std::filesystem::temp_directory_path() /
                      ("sarlo_tbp_payload_" + label + "_" + std::to_string(::getpid()) + ".xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << xml;
    }
    const std::string command = "xmllint --noout '" + path.string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << xml.substr(0, 400);
    std::filesystem::remove(path);
}

// One message of a layout: a generated frame with the probes' values, the probes, and the number of
// leaves the layout has for that frame (0: the description has no "TBP Datapart").
struct LayoutCase
{
    const char* label;
    int variant;
    std::uint16_t id;
    std::size_t leafCount;
    std::vector<Probe> probes;
    std::size_t dataWords = 0;       // 0: the variant's largest data part
    std::uint8_t readBackSender = 1; // sender of the frame read back from XML
};

// The probes' values in the tree (value texts, byte ranges, comments) and in the XML; the leaves in
// ascending, non-overlapping byte order; the XML read back into a new message gives the same frame,
// except for the values of nodes that take no text (they read back as zero).
void CheckLayout(const LayoutCase& c)
{
    SCOPED_TRACE(c.label);
    auto msg = Received(c.variant, c.id, DataOf(c.variant, c.dataWords, c.probes));
    ASSERT_EQ(msg->GetStatus(), MsgStatus::Ok);
    DescPtr desc = Describe(*msg);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetName(), msg->GetName());

    const std::vector<CTbpFieldBase*> leaves = Leaves(*desc);
    EXPECT_EQ(leaves.size(), c.leafCount);
    EXPECT_EQ(Payload(*desc) != nullptr, c.leafCount != 0);
    std::uint32_t end = kHeader;
    for (CTbpFieldBase* leaf : leaves)
    {
        const auto [offset, length] = Range(leaf);
        EXPECT_GE(offset, end) << leaf->GetName();
        end = offset + length;
    }

    std::string xml;
    ASSERT_TRUE(msg->WriteXml(&xml));
    ExpectXmllintAccepts(xml, c.label);
    CXmlNode root;
    ASSERT_NE(root.LoadFromString(xml), nullptr);

    for (const Probe& p : c.probes)
    {
        SCOPED_TRACE(p.path);
        CMsgField* node = Node(*desc, p.path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetValueText(), p.text);
        EXPECT_EQ(Range(node), std::make_pair(kHeader + p.dataByte, p.width));
        if (p.comment != nullptr)
        {
            EXPECT_EQ(node->GetComment(), p.comment);
        }
        EXPECT_EQ(XmlValue(root, p.path), p.text);
    }

    Bytes expected(msg->GetData(true), msg->GetData(true) + msg->GetSize(true));
    expected[2 * tbp::kFlagsSenderWord] = c.readBackSender;
    for (CTbpFieldBase* leaf : leaves)
    {
        if (leaf->GetFlags() != 0)
            continue;
        const auto [offset, length] = Range(leaf);
        for (std::uint32_t i = offset; i < offset + length && i < expected.size(); ++i)
            expected[i] = 0;
    }
    auto back = NewMessage(c.variant);
    ASSERT_TRUE(back->CreateFromXml(&root));
    EXPECT_EQ(back->GetName(), msg->GetName());
    EXPECT_EQ(Bytes(back->GetData(true), back->GetData(true) + back->GetSize(true)), expected);
    EXPECT_TRUE(back->Validate());
}

const char* const kPrnFlags = "0x01 = Phantom, 0x02 = Cross Correlation";

TEST(TbpRegPayloads, GeneratedFramesShowTheirValuesAndRoundTripThroughXml)
{
    // Clock offsets are shown without hertz while the receiver's clock is not known.
    const std::int32_t clock1 = tbp::GetTbpClockValue();
    const std::int32_t clock2 = tbp::GetTbpTransferClockValue();
    tbp::SetTbpClockValue(0);
    tbp::SetTbpTransferClockValue(0);

    const std::vector<LayoutCase> cases = {
        {"register_1",
         1,
         0x0101,
         51,
         {Text("ModuleId", 0, 64, "GPSMOD"), U16("SubsID[0]", 64, 0x0101, "0x0101"),
          U16("SubsID[49]", 162, 0xBEEF, "0xBEEF")}},
        {"unregister_1",
         1,
         0x0102,
         51,
         {Text("ModuleId", 0, 64, "GPSMOD"), U16("SubsID[7]", 78, 7, "0x0007")}},
        // 608 data words: 576 subscription words behind the 64 bytes of the name.
        {"register_2",
         2,
         0x0101,
         577,
         {Text("ModuleId", 0, 64, "NAVMOD"), U16("SubsID[0]", 64, 7, "0x0007", "Decimal = 7"),
          U16("SubsID[575]", 1214, 0xABCD, "0xABCD", "Decimal = 43981")}},
        // Natural sizes: message XML carries data_length, so the frame comes back with its own length.
        {"register_2_short",
         2,
         0x0101,
         4,
         {Text("ModuleId", 0, 64, "NAVMOD"), U16("SubsID[2]", 68, 0x0203, "0x0203", "Decimal = 515")},
         35},
        {"subscribe_2_short", 2, 0x0103, 3, {U16("SubID[2]", 4, 0x0022, "0x0022", "Decimal = 34")}, 3},
        {"acq_2_short", 2, 0x0211, 8, {U16("reliability", 20, 3, "3")}, 11},
        {"unregister_2", 2, 0x0102, 577, {Text("ModuleId", 0, 64, "X"), U16("SubsID[1]", 66, 2, "0x0002")}},
        {"subscribe_1",
         1,
         0x0103,
         50,
         {U16("SubID[0]", 0, 0x11, "0x0011"), U16("SubID[49]", 98, 0x99, "0x0099")}},
        {"unsubscribe_1", 1, 0x0104, 50, {U16("SubID[3]", 6, 3, "0x0003")}},
        {"subscribe_2",
         2,
         0x0103,
         50,
         {U16("SubID[0]", 0, 0x11, "0x0011", "Decimal = 17"), U16("SubID[49]", 98, 0x99, "0x0099")}},
        {"unsubscribe_2", 2, 0x0104, 50, {U16("SubID[3]", 6, 3, "0x0003", "")}},
        {"subscribe_sync_2", 2, 0x0105, 0, {}},
        {"acq_1",
         1,
         0x0211,
         7,
         {U16("prn", 0, 5, "5", "PRN code number"), U32("carr_freq", 2, 0xFFFFFFFF, "-1"),
          U16("reliability", 20, 77, "77", "")}},
        {"acq_2",
         2,
         0x0211,
         8,
         {U8("prn", 0, 23, "23"), U8("Prn_flags", 1, 2, "0x02", kPrnFlags),
          U32("carr_freq", 2, 0xFFFFFFFF, "4294967295"),
          U16("cn0", 18, 45, "45", "SNR [C/N0] estimate in dB-Hz"), U16("reliability", 20, 9, "9")}},
        {"acq_masks_1",
         1,
         0x0212,
         10,
         {U32("mask_search/gps_prn", 0, 0x80000001, "0x80000001", "PRN 1-32"),
          U32("mask_done/sbas_prn", 20, 0x0003FFFF, "0x0003FFFF", "PRN 120-137"),
          U32("mask_idle/gps_prn", 32, 0x10, "0x00000010", "PRN 1-31")}},
        {"acq_masks_2",
         2,
         0x0212,
         10,
         {U32("mask_search/gps_prn", 2, 0x80000001, "0x80000001"),
          U32("mask_failed/gps_prn", 18, 4, "0x00000004"),
          U32("mask_idle/sbas_prn", 38, 0x00020000, "0x00020000")}},
        {"raw_word_1",
         1,
         0x0213,
         4,
         {U16("prn", 0, 9, "9"),
          U32("data_w", 6, 0x8B000000, "0x8B000000", "The collected raw data word (32 bits)"),
          U16("cn0", 10, 40, "40")}},
        {"raw_word_2",
         2,
         0x0213,
         5,
         {U8("prn", 0, 31, "31"), U8("Prn_flags", 1, 1, "0x01"), U32("data_time", 2, 123456, "123456"),
          U16("cn0", 10, 38, "38", "Minimum C/N0 during word collection in dB-Hz")}},
        {"prn_enable_1",
         1,
         0x0802,
         14,
         {U16("prn", 0, 3, "3", "GPS:1...32, SBAS: 12x"), U16("flags", 4, 0x10, "0x0010", "bit-mapped"),
          F48("doppler", 6, 0x0000, 0xA000, 0x0001, "-1.5"), U16("doppler_unc", 12, 4500, "4500"),
          F48("doppler_drift", 14, 0x0000, 0x4000, 0x0001, "1"),
          U32("ref_time", 38, 0x80000000, "-2147483648"), F48("ele", 48, 0x0000, 0x4000, 0x0001, "1")}},
        {"prn_disable_1", 1, 0x0803, 1, {U16("prn", 0, 130, "130", "GPS:1...32, SBAS: 12x")}},
        {"prn_enable_2",
         2,
         0x0802,
         16,
         {U32("GPS_disable_mask", 2, 0xFFFFFFFE, "4294967294"), U8("prn", 10, 120, "120"),
          U8("Prn_flags", 11, 1, "0x01"), U16("flags", 12, 0xFFFF, "0xFFFF"),
          U16("sensitivity", 16, 0xFFF6, "-10"), U32("doppler", 18, 0xFFFFFC18, "-1000", "mHz"),
          U32("ref_time", 46, 7, "7", "Reference time when frequencies and code phases were valid.")}},
        {"prn_disable_2",
         2,
         0x0803,
         16,
         {U8("prn", 10, 122, "122"), U32("code_phase_unc", 34, 5, "5", "Estimated code phase uncertainty.")}},
        {"sensitivity_1", 1, 0x0804, 1, {U16("sensitivity", 0, 12, "12", "")}},
        {"sensitivity_2", 2, 0x0804, 1, {U16("sensitivity", 0, 13, "13")}},
        {"clock_offset_1",
         1,
         0x0806,
         2,
         {U16("TCXO_offset", 0, 0xFF00, "0xFF00", "TCXO offset in ppb"),
          U16("TCXO_offset_unc", 2, 0x0200, "0x0200", "TCXO offset uncertainty")}},
        {"clock_offset_2", 2, 0x0806, 2, {U16("TCXO_offset", 0, 0x0100, "0x0100", "TCXO offset in ppb")}},
        {"sat_control_2",
         2,
         0x080C,
         13,
         {U8("Prn number", 0, 255, "255", "Prn number, 255 = All"), U16("doppler", 2, 0x8000, "-32768"),
          U16("codephase_unc", 10, 65535, "65535"), U16("usageFlags", 16, 0xF0, "0x00F0"),
          U32("SBAS_DisableMask", 26, 0x0003FFFF, "0x0003FFFF")}},
        {"sbas_integrity_1",
         1,
         0x0901,
         54,
         {U16("Week", 0, 2200, "2200", "Timeout week number"), U32("TOWms", 2, 604799999, "604799999"),
          U16("SatelliteCount", 6, 2, "2"), U16("List of blocked prns/wPrn[0]", 8, 122, "122"),
          U16("List of blocked prns/wPrn[50]", 108, 138, "138")}},
        {"sbas_integrity_2",
         2,
         0x0901,
         54,
         {U16("SatelliteCount", 6, 1, "1", "Number of prns in the message"),
          U16("List of blocked prns/prn[50]", 108, 124, "124")}},
        {"sbas_iono_1",
         1,
         0x0902,
         105,
         {U16("Correction_count", 6, 3, "3", "Number of corrections in the message"),
          U16("List of blocked prns/prn[50]", 108, 135, "135"),
          F48("list of corrections/Correction[0]", 110, 0x0000, 0xA000, 0x0001, "-1.5"),
          F48("list of corrections/Correction[50]", 410, 0x0000, 0x4000, 0x0001, "1")}},
        {"sbas_iono_2",
         2,
         0x0902,
         105,
         {U16("List of IONO corrections/Prn[0]", 10, 120, "120", "Corrected prn signal"),
          U16("List of IONO corrections/Correction[0]", 12, 7, "7", "correction"),
          U16("List of IONO corrections/Correction[50]", 212, 99, "99")}},
    };
    for (const LayoutCase& c : cases)
        CheckLayout(c);

    tbp::SetTbpClockValue(clock1);
    tbp::SetTbpTransferClockValue(clock2);
}

std::vector<std::string> LeafNames(CMsgDesc& desc)
{
    std::vector<std::string> names;
    for (CTbpFieldBase* leaf : Leaves(desc))
        names.push_back(leaf->GetName());
    return names;
}

TEST(TbpRegPayloads, SecondVariantRegistrationCountsFollowTheDataLength)
{
    struct Case
    {
        std::uint16_t id;
        std::size_t dataWords;
        std::size_t leaves;
        const char* last;
    };
    const Case cases[] = {
        {0x0101, 32, 1, "ModuleId"},   {0x0101, 35, 4, "SubsID[2]"}, {0x0102, 20, 1, "ModuleId"},
        {0x0103, 60, 50, "SubID[49]"}, {0x0103, 3, 3, "SubID[2]"},   {0x0104, 60, 50, "SubID[49]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " words " << c.dataWords);
        auto msg = Received(2, c.id, tbpgen::PatternData(c.dataWords, c.id));
        DescPtr desc = Describe(*msg);
        const std::vector<std::string> names = LeafNames(*desc);
        ASSERT_EQ(names.size(), c.leaves);
        EXPECT_EQ(names.back(), c.last);
    }

    // Each subscription word of the second variant's registration carries its decimal value.
    auto msg =
        Received(2, 0x0101, DataOf(2, 35, {U16("", 64, 1, ""), U16("", 66, 0, ""), U16("", 68, 65535, "")}));
    DescPtr desc = Describe(*msg);
    EXPECT_EQ(Node(*desc, "SubsID[0]")->GetComment(), "Decimal = 1");
    EXPECT_EQ(Node(*desc, "SubsID[1]")->GetComment(), "Decimal = 0");
    EXPECT_EQ(Node(*desc, "SubsID[2]")->GetComment(), "Decimal = 65535");
}

TEST(TbpRegPayloads, ModuleIdEndsAtItsZeroByteOrAtTheEndOfTheDataPart)
{
    struct Case
    {
        int variant;
        std::string data; // the data part (even length)
        std::string text;
        std::uint32_t width;
    };
    const Case cases[] = {
        {2, std::string(64, 'A'), std::string(64, 'A'), 64}, // data_length 32: the whole data part
        {1, std::string(20, 'B'), std::string(20, 'B'), 20}, // a data part shorter than the name slot
        {1, std::string(70, 'C') + std::string(30, '\0'), std::string(70, 'C'), 70},
        {2, std::string("ABC\0DEF", 8) + std::string(120, '\0'), "ABC", 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto msg = Received(c.variant, 0x0101, Bytes(c.data.begin(), c.data.end()));
        DescPtr desc = Describe(*msg);
        CMsgField* node = Node(*desc, "ModuleId");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetValueText(), c.text);
        EXPECT_EQ(Range(node), std::make_pair(kHeader, c.width));
    }
}

TEST(TbpRegPayloads, FirstVariantRegistrationShowsEveryWordZeroOrNot)
{
    // Zero words keep their nodes, so the tree has the same shape whatever the words hold and message
    // XML of any registration reads back into a fresh message.
    auto msg = Received(1, 0x0103, tbpgen::WordsToData({0x0005, 0, 0, 0x0009}));
    DescPtr desc = Describe(*msg);
    ASSERT_EQ(Leaves(*desc).size(), 50u);
    EXPECT_EQ(Node(*desc, "SubID[0]")->GetValueText(), "0x0005");
    EXPECT_EQ(Node(*desc, "SubID[1]")->GetValueText(), "0x0000");
    EXPECT_EQ(Node(*desc, "SubID[3]")->GetValueText(), "0x0009");
}

TEST(TbpRegPayloads, ClockOffsetCommentsGainHertzOnceTheClockIsLearnt)
{
    const std::int32_t clock1 = tbp::GetTbpClockValue();
    const std::int32_t clock2 = tbp::GetTbpTransferClockValue();
    // With a clock of 2^30 an offset converts to (offset >> 8) Hz.
    tbp::SetTbpClockValue(1 << 30);
    tbp::SetTbpTransferClockValue(1 << 30);
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        auto msg = Received(variant, 0x0806, tbpgen::WordsToData({0xFF00, 0x0200}));
        DescPtr desc = Describe(*msg);
        EXPECT_EQ(Node(*desc, "TCXO_offset")->GetComment(), "TCXO offset in ppb (-1 Hz)");
        EXPECT_EQ(Node(*desc, "TCXO_offset_unc")->GetComment(), "TCXO offset uncertainty (2 Hz)");
        // A value that converts to 0 Hz keeps the plain text.
        auto small = Received(variant, 0x0806, tbpgen::WordsToData({0x0010, 0x0000}));
        DescPtr smallDesc = Describe(*small);
        EXPECT_EQ(Node(*smallDesc, "TCXO_offset")->GetComment(), "TCXO offset in ppb");
    }
    tbp::SetTbpClockValue(clock1);
    tbp::SetTbpTransferClockValue(clock2);
}

TEST(TbpRegPayloads, SignedSecondVariantValuesAreShownButNotEditable)
{
    auto msg = Received(2, 0x080C, DataOf(2, 15, {U16("", 2, 0xFFFF, "")}));
    DescPtr desc = Describe(*msg);
    CMsgField* doppler = Node(*desc, "doppler");
    ASSERT_NE(doppler, nullptr);
    EXPECT_EQ(doppler->GetValueText(), "-1");
    EXPECT_EQ(doppler->GetFlags(), 0);
    EXPECT_EQ(Node(*desc, "codephase_unc")->GetFlags(), CMsgField::kEditable);
}

} // namespace
