// Registration, acquisition, satellite-handling and SBAS payload trees of both TBP variants: generated
// frames with known values in the tree and the XML, XML round trips, and the counts that follow the data.
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpLayoutTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace tbptest;

// The flag legend expected as the node's comment. It is compared in acq_2; the other rows with
// Prn_flags check just the value.
const char* const kPrnFlags = "0x01 = Phantom, 0x02 = Cross Correlation";

// Drives the layouts from a table of expected nodes, with a byte offset in the data part, a raw
// value, the text shown and, where given, the comment. Offsets follow from the layout: SubsID[49]
// lies behind the 64-byte name at 64 + 2 * 49 = 162.
TEST(TbpRegPayloads, GeneratedFramesShowTheirValuesAndRoundTripThroughXml)
{
    // Clock offsets are shown without hertz while the receiver's clock is not known.
    const std::int32_t clock1 = tbp::GetTbpClockValue();
    // The clock values outlive a single test, so they are saved here and put back at the end.
    // Otherwise later tests would run with the zeros set below.
    const std::int32_t clock2 = tbp::GetTbpTransferClockValue();
    tbp::SetTbpClockValue(0);
    tbp::SetTbpTransferClockValue(0);

    // The number after the ID is the count of leaves: 51 is the name plus 50 words. A trailing
    // number, as in register_2_short, gives the data length in words. Raw values show how a field
    // is read: 0xFFFFFFFF is "-1" in acq_1 but "4294967295" in acq_2. In the 48-bit floats the
    // middle word is a signed fraction and the last one the power of two, so 0xA000 with 0x0001 is
    // -0.75 * 2 = -1.5, and 0x4000 with 0x0001 is 0.5 * 2 = 1.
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

    // Both clocks go back to the saved values. An ASSERT placed directly in this test body would
    // return early and skip the restore.
    tbp::SetTbpClockValue(clock1);
    tbp::SetTbpTransferClockValue(clock2);
}

// Collects the names in the order Leaves returns them, so that the last name shows where a
// repeated field stops.
std::vector<std::string> LeafNames(CMsgDesc& desc)
{
    std::vector<std::string> names;
    for (CTbpFieldBase* leaf : Leaves(desc))
        names.push_back(leaf->GetName());
    return names;
}

// In the second variant the number of subscription nodes comes from the data length and not from a
// fixed layout. The cases cover a length that ends with the name, one that cuts into it, and one
// with more words than can be shown.
TEST(TbpRegPayloads, SecondVariantRegistrationCountsFollowTheDataLength)
{
    struct Case
    {
        std::uint16_t id;
        std::size_t dataWords;
        std::size_t leaves;
        const char* last;
    };
    // The name takes 32 words, so 35 words leave three subscriptions and 4 leaves in all, while 20
    // words leave none. The subscribe messages have no name: 3 words give 3 leaves, and 60 words
    // stop at 50.
    const Case cases[] = {
        {0x0101, 32, 1, "ModuleId"},   {0x0101, 35, 4, "SubsID[2]"}, {0x0102, 20, 1, "ModuleId"},
        {0x0103, 60, 50, "SubID[49]"}, {0x0103, 3, 3, "SubID[2]"},   {0x0104, 60, 50, "SubID[49]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " words " << c.dataWords);
        // The pattern's values do not matter here, since just the number of leaves and their names
        // are checked.
        auto msg = Received(2, c.id, tbpgen::PatternData(c.dataWords, c.id));
        DescPtr desc = Describe(*msg);
        const std::vector<std::string> names = LeafNames(*desc);
        // Fatal, because back() on an empty list of names would be undefined. The expected counts
        // are at least 1.
        ASSERT_EQ(names.size(), c.leaves);
        EXPECT_EQ(names.back(), c.last);
    }

    // Each subscription word of the second variant's registration carries its decimal value.
    auto msg =
        Received(2, 0x0101, DataOf(2, 35, {U16("", 64, 1, ""), U16("", 66, 0, ""), U16("", 68, 65535, "")}));
    DescPtr desc = Describe(*msg);
    // The three words were placed at bytes 64, 66 and 68, directly behind the name. They cover a
    // small value, zero, which still gets its comment, and the largest 16-bit value, which must
    // not turn negative.
    EXPECT_EQ(Node(*desc, "SubsID[0]")->GetComment(), "Decimal = 1");
    EXPECT_EQ(Node(*desc, "SubsID[1]")->GetComment(), "Decimal = 0");
    EXPECT_EQ(Node(*desc, "SubsID[2]")->GetComment(), "Decimal = 65535");
}

// The name is text without a guaranteed terminator. Its reading has to stop at a zero byte or at
// the end of the data, and the node has to cover the bytes that belong to it.
TEST(TbpRegPayloads, ModuleIdEndsAtItsZeroByteOrAtTheEndOfTheDataPart)
{
    struct Case
    {
        int variant;
        std::string data; // the data part (even length)
        std::string text;
        // The number of bytes the node covers, which can be more than the length of the text.
        std::uint32_t width;
    };
    // Without a zero byte the text fills the data, 64 or 20 bytes. In the third case it runs past
    // the 64-byte slot up to the zero at byte 70, and the node grows with it. In the last case the
    // text ends after "ABC" but the node keeps the full 64 bytes. That string is built with an
    // explicit length of 8, because otherwise it would be cut at its embedded zero.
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
        // The range starts at the header's size, since the name is the first thing in the data
        // part.
        EXPECT_EQ(Range(node), std::make_pair(kHeader, c.width));
    }
}

TEST(TbpRegPayloads, FirstVariantRegistrationShowsEveryWordZeroOrNot)
{
    // Zero words keep their nodes, so the tree's shape follows data_length alone whatever the words
    // hold, and message XML of any registration reads back into a fresh message.
    auto msg = Received(1, 0x0103, tbpgen::WordsToData({0x0005, 0, 0, 0x0009}));
    DescPtr desc = Describe(*msg);
    // Four words give four leaves although the two in the middle are zero. The count is checked
    // first because the lines below use the nodes without testing for null.
    ASSERT_EQ(Leaves(*desc).size(), 4u);
    EXPECT_EQ(Node(*desc, "SubID[0]")->GetValueText(), "0x0005");
    EXPECT_EQ(Node(*desc, "SubID[1]")->GetValueText(), "0x0000");
    EXPECT_EQ(Node(*desc, "SubID[3]")->GetValueText(), "0x0009");
}

// The hertz figure is added to the comment just when a clock is set and the converted offset is
// not zero. Both clocks are set because the loop runs both variants.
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
        // The offset is signed: 0xFF00 is -256, and -256 >> 8 gives -1 Hz. 0x0200 is 512 and gives
        // 2 Hz.
        auto msg = Received(variant, 0x0806, tbpgen::WordsToData({0xFF00, 0x0200}));
        DescPtr desc = Describe(*msg);
        EXPECT_EQ(Node(*desc, "TCXO_offset")->GetComment(), "TCXO offset in ppb (-1 Hz)");
        EXPECT_EQ(Node(*desc, "TCXO_offset_unc")->GetComment(), "TCXO offset uncertainty (2 Hz)");
        // A value that converts to 0 Hz keeps the plain text.
        auto small = Received(variant, 0x0806, tbpgen::WordsToData({0x0010, 0x0000}));
        // Here 0x0010 is 16, and 16 >> 8 is 0, so no hertz figure is added.
        DescPtr smallDesc = Describe(*small);
        EXPECT_EQ(Node(*smallDesc, "TCXO_offset")->GetComment(), "TCXO offset in ppb");
    }
    // Reached even when a comparison fails, because the checks above are EXPECTs. An ASSERT among
    // them would leave the changed clocks behind for later tests.
    tbp::SetTbpClockValue(clock1);
    tbp::SetTbpTransferClockValue(clock2);
}

TEST(TbpRegPayloads, SignedSecondVariantValuesAreShownButNotEditable)
{
    // 15 words are the 30 bytes of this layout, whose last field is four bytes long and starts at
    // byte 26. The word at byte 2 is the doppler, where 0xFFFF reads as -1.
    auto msg = Received(2, 0x080C, DataOf(2, 15, {U16("", 2, 0xFFFF, "")}));
    DescPtr desc = Describe(*msg);
    CMsgField* doppler = Node(*desc, "doppler");
    ASSERT_NE(doppler, nullptr);
    EXPECT_EQ(doppler->GetValueText(), "-1");
    // No flag at all is expected on the signed field, while its unsigned neighbour in the same
    // message stays editable. That shows the restriction belongs to the field and not to the
    // message.
    EXPECT_EQ(doppler->GetFlags(), 0);
    EXPECT_EQ(Node(*desc, "codephase_unc")->GetFlags(), CMsgField::kEditable);
}

} // namespace
