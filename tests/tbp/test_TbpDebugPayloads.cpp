// Debugging, NMEA and timing payload trees of both TBP variants: generated frames with known values in
// the tree and the XML, XML round trips, counted and built nodes, and the trace text limits.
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

TEST(TbpDebugPayloads, GeneratedFramesShowTheirValuesAndRoundTripThroughXml)
{
    const std::vector<LayoutCase> cases = {
        // A sentence without its CR LF: message XML does not keep a carriage return.
        {"nmea_1", 1, 0x0205, 1, {Text("NMEA message", 0, 128, "$GPGGA,1*4B")}},
        {"timebase_2",
         2,
         0x0214,
         10,
         {U16("tc_last", 0, 31999, "31999", "32MHz cycles to start of next epoch"),
          U32("te_last", 2, 0x00010000, "65536"),
          U16("cyc_in_epoch", 8, 32000, "32000", "32MHz cycles between consequtive epochs"),
          U32("seconds", 14, 86400, "86400"), U16("win_mode", 22, 2, "2", "")}},
        {"rtc_read_2",
         2,
         0x0215,
         4,
         {U16("status", 0, 1, "1", "status"), U32("TOWms", 6, 345600000, "345600000", "TOW in ms"),
          U16("week", 10, 2300, "2300", "week")}},
        {"rtc_write_2", 2, 0x0216, 4, {U32("epoch", 2, 77, "77", "epoch")}},
        {"mem_read_1",
         1,
         0x0701,
         5,
         {U16("memory_selection", 0, 2, "2", "0 = X, 1 = Y, 2 = I"), U16("start_address_MSB", 2, 1, "0x0001"),
          U16("stop_address_LSB", 8, 0x2348, "0x2348")}},
        {"mem_read_2", 2, 0x0701, 5, {U16("stop_address_MSB", 6, 0x0001, "0x0001")}},
        // The largest data part: 61 data words.
        {"mem_data_1",
         1,
         0x0702,
         64,
         {U16("start_address_LSB", 4, 0x2345, "0x2345"), U16("data[0]", 6, 0xCAFE, "0xCAFE"),
          U16("data[60]", 126, 0x0BAD, "0x0BAD")}},
        {"mem_write_2",
         2,
         0x0703,
         64,
         {U16("memory_selection", 0, 1, "1"), U16("data[60]", 126, 0xF00D, "0xF00D")}},
        {"debug_error_1", 1, 0x0704, 1, {U16("error_code", 0, 513, "513")}},
        {"debug_error_2", 2, 0x0704, 1, {U16("error_code", 0, 514, "514")}},
        {"prof_read_1", 1, 0x0705, 0, {}},
        {"prof_read_2", 2, 0x0705, 0, {}},
        {"prof_data_1",
         1,
         0x0706,
         248,
         {U16("data_validity", 0, 1, "0x0001"), U32("cpu_total", 10, 1000, "1000", "ms"),
          Text("IrqNames/irq_name 2[2]", 46, 16, "TIMER"), U32("irqCounts/irq_count 31[31]", 778, 9, "9"),
          U16("tasks", 782, 29, "29"), Text("TaskNames/task_name 28[28]", 1624, 15, "IDLE"),
          U32("TaskStackPeaks/task_stack_peak 0[0]", 2002, 512, "512"),
          U32("peak_interrupt_disable", 2118, 31, "31"), Text("task_interrupt_disable", 2122, 15, "NAV")}},
        {"prof_data_2",
         2,
         0x0706,
         202,
         {U16("peak_interrupt_disable", 0, 17, "17", "Max interrupt disable time"),
          Text("Irq 0/name", 14, 12, "UART"), U32("Irq 31/count", 650, 4, "4", "Execution count"),
          U16("task_int_disable_id", 654, 3, "3"), U16("tasks", 656, 20, "20"),
          Text("Task 19/name", 1190, 16, "IDLE"), U16("Task 19/stack_size", 1214, 256, "256", "Stack size")}},
        // A trace is as long as its text. Its text comes back through the data setter, which marks a
        // second-variant frame as the host's (sender 0x1F).
        {"trace_1", 1, 0x0707, 1, {Text("TraceMessage", 0, 8, "boot ok")}, 4},
        {"trace_2", 2, 0x0707, 1, {Text("TraceMessage", 0, 10, "restart 2")}, 5, tbp::kHostSenderId},
        {"debug_nav_2",
         2,
         0x0709,
         36,
         {U16("LSqStatus", 0, 0x8001, "0x8001", "LSQ status bits"),
          F48("Lat", 10, 0x0000, 0x4000, 0x0001, "1"), F48("Lon", 16, 0x0000, 0xA000, 0x0001, "-1.5"),
          U32("Alt", 22, 0xFFFFFF9C, "-100", "LSQ Altitude (meters)"), U16("Vz", 30, 0xFFFE, "-2"),
          U16("LSqVExcludeMask", 58, 0x0F00, "0x0F00"),
          U16("SpdCov2", 74, 12, "12", "Speed filter covariace [2] * 100"),
          U16("PosGain", 84, 999, "999", "Position filter gain * 1000")}},
        {"agc_2",
         2,
         0x070A,
         5,
         {U16("Gain adjustments", 0, 0x0305, "[3 : 5]", "[RAIL : GAIN]"),
          U16("i_gain", 2, 1200, "1200", "I Gain"), U16("i_mag", 6, 0x8000, "-100.000000", "I Mag, %"),
          U16("q_mag", 8, 0x4000, "50.000000", "Q Mag, %")}},
    };
    for (const LayoutCase& c : cases)
        CheckLayout(c);
}

TEST(TbpDebugPayloads, MemoryDataWordsAreTheDataPartBehindTheAddressUpTo61)
{
    struct Case
    {
        std::size_t dataWords;
        std::size_t dataNodes;
    };
    for (int variant : {1, 2})
        for (const Case c : {Case{70, 61}, Case{64, 61}, Case{63, 60}, Case{5, 2}, Case{3, 0}, Case{0, 0}})
        {
            SCOPED_TRACE(testing::Message() << variant << " words " << c.dataWords);
            auto msg = Received(variant, 0x0702, tbpgen::PatternData(c.dataWords, 7));
            DescPtr desc = Describe(*msg);
            const std::vector<CTbpFieldBase*> leaves = Leaves(*desc);
            ASSERT_EQ(leaves.size(), 3 + c.dataNodes);
            EXPECT_EQ(leaves[2]->GetName(), "start_address_LSB");
            if (c.dataNodes > 0)
            {
                EXPECT_EQ(leaves.back()->GetName(), "data[" + std::to_string(c.dataNodes - 1) + "]");
                // The last data word ends where the data part ends (never on the footer).
                EXPECT_EQ(Range(leaves.back()).first + 2,
                          kHeader + 2 * std::min<std::uint32_t>(static_cast<std::uint32_t>(c.dataWords), 64));
            }
        }
}

TEST(TbpDebugPayloads, SecondVariantNmeaShowsOneBuiltNodePerSentence)
{
    struct Piece
    {
        std::string text;
        std::uint32_t dataByte;
    };
    struct Case
    {
        const char* label;
        std::string data;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"two sentences", "$GPGGA,1*4B\r\n$GPRMC,2*00\r\n", {{"$GPGGA,1*4B", 0}, {"$GPRMC,2*00", 13}}},
        {"no line end", "$GPGSA,3*11", {{"$GPGSA,3*11", 0}}},
        {"leading and repeated breaks", "\r\n\n$A*1\r\r\n\n$B*2", {{"$A*1", 3}, {"$B*2", 11}}},
        {"only breaks", "\r\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto msg = Received(2, 0x0205, tbpgen::TextToData(c.data));
        DescPtr desc = Describe(*msg);
        const std::vector<CTbpFieldBase*> leaves = Leaves(*desc);
        ASSERT_EQ(leaves.size(), c.pieces.size());
        for (std::size_t k = 0; k < leaves.size(); ++k)
        {
            EXPECT_EQ(leaves[k]->GetName(), "NMEA message #" + std::to_string(k + 1));
            EXPECT_EQ(leaves[k]->GetValueText(), c.pieces[k].text);
            EXPECT_EQ(Range(leaves[k]), std::make_pair(kHeader + c.pieces[k].dataByte,
                                                       static_cast<std::uint32_t>(c.pieces[k].text.size())));
            // Built when the tree is built: shown, never edited.
            EXPECT_EQ(leaves[k]->GetFlags(), 0);
            EXPECT_FALSE(leaves[k]->SetValueText("$X*1", nullptr));
        }
        std::string xml;
        ASSERT_TRUE(msg->WriteXml(&xml));
        ExpectXmllintAccepts(xml, "nmea_2");
    }
}

TEST(TbpDebugPayloads, TraceTextsMustBeShorterThanTheirLimit)
{
    struct Case
    {
        int variant;
        std::size_t limit;
    };
    for (const Case c : {Case{1, 128}, Case{2, 256}})
    {
        SCOPED_TRACE(c.variant);
        auto msg = Received(c.variant, 0x0707, tbpgen::TextToData("x"));
        DescPtr desc = Describe(*msg);
        bool rebuilt = false;
        EXPECT_FALSE(Node(*desc, "TraceMessage")->SetValueText(std::string(c.limit, 'L').c_str(), &rebuilt));
        EXPECT_FALSE(rebuilt);
        EXPECT_EQ(msg->FrameDataLength(), 1);
        const std::string longest(c.limit - 1, 'K');
        ASSERT_TRUE(Node(*desc, "TraceMessage")->SetValueText(longest.c_str(), &rebuilt));
        EXPECT_TRUE(rebuilt);
        EXPECT_EQ(msg->FrameDataLength(), c.limit / 2);
        EXPECT_EQ(Node(*desc, "TraceMessage")->GetValueText(), longest);
        EXPECT_EQ(msg->GetTraceText(), longest);
    }
}

TEST(TbpDebugPayloads, SecondVariantProfilerLayoutReachesPastTheLargestDataPart)
{
    // The last task's stack peak lies on the footer of the largest frame: a whole profiler answer never
    // fits the second variant's 1228-byte frame.
    auto msg = Received(2, 0x0706, tbpgen::PatternData(tbpgen::kMaxDataWordsSecond, 3));
    DescPtr desc = Describe(*msg);
    CMsgField* peak = Node(*desc, "Task 19/stack_peak");
    ASSERT_NE(peak, nullptr);
    EXPECT_EQ(Range(peak), std::make_pair(std::uint32_t{1226}, std::uint32_t{2}));
    EXPECT_EQ(peak->GetValueText(), "4660");
    EXPECT_EQ(Node(*desc, "Irq 31/name")->GetName(), "name");
}

} // namespace
