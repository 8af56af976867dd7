// Debugging, NMEA and timing payload trees of both TBP variants: generated frames with known values in
// the tree and the XML, XML round trips, counted and built nodes, and the trace text limits.
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpLayoutTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace tbptest;

// Runs generated frames of both variants through the description tree and compares node names,
// byte ranges, value texts and counts with fixed tables. Received turns an ID and data words into
// a message, Describe builds its tree, and Leaves or Node picks the value nodes to compare. The
// later tests try the borders of the layouts: 61 memory words, NMEA text cut at line breaks, trace
// text limits and a profiler answer longer than its frame. An accepted trace edit rebuilds the
// tree, so nodes are looked up again after it.
TEST(TbpDebugPayloads, GeneratedFramesShowTheirValuesAndRoundTripThroughXml)
{
    // Offsets count bytes from the start of the data part, so data[60] lies at 6 + 2 * 60 = 126,
    // behind three address words. The number after the ID counts value nodes, not data words:
    // mem_data_1 has 3 + 61 = 64, and prof_data_1 has 248 although its listed nodes reach past
    // byte 2122. The raw value is what the frame holds and the text is what the node shows:
    // 0xFFFFFF9C reads as -100, and i_mag 0x8000 as -32768 / 32768 * 100 = -100. The 4 that ends
    // trace_1 is the word count for 7 characters and a NUL.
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
        // The largest data part: the last task's stack_peak would lie on the footer and is not shown.
        {"prof_data_2",
         2,
         0x0706,
         201,
         {U16("peak_interrupt_disable", 0, 17, "17", "Max interrupt disable time"),
          Text("Irq 0/name", 14, 12, "UART"), U32("Irq 31/count", 650, 4, "4", "Execution count"),
          U16("task_int_disable_id", 654, 3, "3"), U16("tasks", 656, 20, "20"),
          Text("Task 19/name", 1190, 16, "IDLE"), U16("Task 19/stack_size", 1214, 256, "256", "Stack size")}},
        // A trace is as long as its text; message XML gives the text back into a data part of its
        // length, with its sender.
        {"trace_1", 1, 0x0707, 1, {Text("TraceMessage", 0, 8, "boot ok")}, 4},
        {"trace_2", 2, 0x0707, 1, {Text("TraceMessage", 0, 10, "restart 2")}, 5},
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

// The first three words are addresses, and each further word up to the 64th becomes a data node. A
// data part of fewer than three words shows just the leading nodes it can fill.
TEST(TbpDebugPayloads, MemoryDataWordsAreTheDataPartBehindTheAddressUpTo61)
{
    struct Case
    {
        std::size_t dataWords;
        // Expected data[k] nodes, min(words, 64) - 3 but not below 0: 70 words are capped at 64
        // and give 61, 5 words give 2.
        std::size_t dataNodes;
    };
    for (int variant : {1, 2})
        for (const Case c : {Case{70, 61}, Case{64, 61}, Case{63, 60}, Case{5, 2}, Case{3, 0}, Case{0, 0}})
        {
            SCOPED_TRACE(testing::Message() << variant << " words " << c.dataWords);
            auto msg = Received(variant, 0x0702, tbpgen::PatternData(c.dataWords, 7));
            DescPtr desc = Describe(*msg);
            const std::vector<CTbpFieldBase*> leaves = Leaves(*desc);
            // Stops the test on a wrong count, because leaves[2] and leaves.back() below rely on
            // it.
            ASSERT_EQ(leaves.size(), std::min<std::size_t>(3, c.dataWords) + c.dataNodes);
            // With 0 words the list is empty, so leaves[2] must not be read.
            if (c.dataWords < 3)
                continue;
            EXPECT_EQ(leaves[2]->GetName(), "start_address_LSB");
            if (c.dataNodes > 0)
            {
                // Indexes start at 0: 5 words give data[0] and data[1], the latter ending 10 bytes
                // into the data part.
                EXPECT_EQ(leaves.back()->GetName(), "data[" + std::to_string(c.dataNodes - 1) + "]");
                // The last data word ends where the data part ends (never on the footer).
                EXPECT_EQ(Range(leaves.back()).first + 2,
                          kHeader + 2 * std::min<std::uint32_t>(static_cast<std::uint32_t>(c.dataWords), 64));
            }
        }
}

// The text is cut at runs of CR and LF in any mix, and an empty piece gives no node, so text made
// of breaks alone yields no value nodes.
TEST(TbpDebugPayloads, SecondVariantNmeaShowsOneBuiltNodePerSentence)
{
    struct Piece
    {
        std::string text;
        // Offset of the piece's first character in the data part. The 11 characters of the first
        // sentence and its CR LF put the second at 13; a leading CR LF LF puts a piece at 3.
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
        // An 11-character sentence leaves one spare byte in its sixth word, which must show
        // neither in the text nor in the byte range.
        auto msg = Received(2, 0x0205, tbpgen::TextToData(c.data));
        DescPtr desc = Describe(*msg);
        const std::vector<CTbpFieldBase*> leaves = Leaves(*desc);
        // c.pieces is indexed by k below, so the counts must agree first.
        ASSERT_EQ(leaves.size(), c.pieces.size());
        for (std::size_t k = 0; k < leaves.size(); ++k)
        {
            // Node numbers start at 1 here, unlike the data[0] of memory words.
            EXPECT_EQ(leaves[k]->GetName(), "NMEA message #" + std::to_string(k + 1));
            EXPECT_EQ(leaves[k]->GetValueText(), c.pieces[k].text);
            EXPECT_EQ(Range(leaves[k]), std::make_pair(kHeader + c.pieces[k].dataByte,
                                                       static_cast<std::uint32_t>(c.pieces[k].text.size())));
            // Built when the tree is built: shown, never edited.
            EXPECT_EQ(leaves[k]->GetFlags(), 0);
            // The refusal must also hold when there is no rebuilt flag to write to.
            EXPECT_FALSE(leaves[k]->SetValueText("$X*1", nullptr));
        }
        std::string xml;
        // Writing must succeed even for the two cases that have no sentence node.
        ASSERT_TRUE(msg->WriteXml(&xml));
        ExpectXmllintAccepts(xml, "nmea_2");
    }
}

// The limit counts the terminating NUL, so a text of exactly limit characters is refused and limit
// - 1 is the longest accepted.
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
        // A refused edit must leave rebuilt false and the data part at the single word that held
        // the x.
        EXPECT_FALSE(Node(*desc, "TraceMessage")->SetValueText(std::string(c.limit, 'L').c_str(), &rebuilt));
        EXPECT_FALSE(rebuilt);
        EXPECT_EQ(msg->FrameDataLength(), 1);
        const std::string longest(c.limit - 1, 'K');
        ASSERT_TRUE(Node(*desc, "TraceMessage")->SetValueText(longest.c_str(), &rebuilt));
        EXPECT_TRUE(rebuilt);
        // 127 characters and the NUL fill 128 bytes, which is 64 words; in the second variant 255
        // and the NUL fill 128 words.
        EXPECT_EQ(msg->FrameDataLength(), c.limit / 2);
        // The node is fetched anew because the accepted edit rebuilt the tree.
        EXPECT_EQ(Node(*desc, "TraceMessage")->GetValueText(), longest);
        // Reads the text from the message instead of the tree, so the two are shown to agree.
        EXPECT_EQ(msg->GetTraceText(), longest);
    }
}

// The data part starts at frame byte 10 and holds at most 608 words, so it ends at 10 + 1216 =
// 1226, where the footer begins. The two bytes of stack_size end right there, and a stack_peak
// behind them would start at 1226.
TEST(TbpDebugPayloads, SecondVariantProfilerLayoutReachesPastTheLargestDataPart)
{
    // The last task's stack peak would lie on the footer of the largest frame: a whole profiler answer
    // never fits the second variant's 1228-byte frame, and the tree leaves that node out.
    auto msg = Received(2, 0x0706, tbpgen::PatternData(tbpgen::kMaxDataWordsSecond, 3));
    DescPtr desc = Describe(*msg);
    EXPECT_EQ(Node(*desc, "Task 19/stack_peak"), nullptr);
    CMsgField* size = Node(*desc, "Task 19/stack_size");
    ASSERT_NE(size, nullptr);
    // Ranges count from the start of the frame: data byte 1214 plus the 10 header bytes gives
    // 1224.
    EXPECT_EQ(Range(size), std::make_pair(std::uint32_t{1224}, std::uint32_t{2}));
    // The path picks the group, while the node's own name carries neither group nor index.
    EXPECT_EQ(Node(*desc, "Irq 31/name")->GetName(), "name");
}

} // namespace
