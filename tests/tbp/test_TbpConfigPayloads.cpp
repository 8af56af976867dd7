// TBP configuration payloads: the "AppCmd" header, the section groups and their size thresholds, known
// values in the tree and the XML, and message XML round trips of every section and message ID.
#include "protocols/tbp/TbpDesc.h"

#include "messages/MsgXml.h"
#include "platform/Numbers.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpLayoutTestUtil.h"
#include "tests/tbp/TbpTestUtil.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;
using tbptest::ChildNames;
using tbptest::Describe;
using tbptest::ExpectXmllintAccepts;
using tbptest::MsgPtr;
using tbptest::NewMsg;
using tbptest::Payload;
using tbptest::Received;

// Stores a word low byte first, the order in which every test here builds its data: 0x0207 becomes
// 07 02. Nothing checks the range, so byte + 1 must lie inside the vector.
void Put16(Bytes& data, std::size_t byte, std::uint16_t value)
{
    data[byte] = static_cast<std::uint8_t>(value);
    data[byte + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A configuration data part of `words` words naming `section`; in the first variant the header's own
// size word is `sizeWords`.
Bytes ConfigData(int variant, std::uint16_t section, std::size_t words, std::uint16_t sizeWords = 0)
{
    // Everything not set below stays zero, including the command and subsection words, so a test
    // that finds a non-zero value knows it put it there.
    Bytes data(2 * words, 0);
    if (variant == 1)
    {
        Put16(data, 2, section);
        Put16(data, 6, sizeWords);
    }
    else
        Put16(data, 0, section);
    return data;
}

TEST(TbpConfigPayloads, SectionGroupsAppearAtTheirSizes)
{
    // One data part and the group expected beside "AppCmd". For the first variant words and
    // sizeWords are chosen separately, so the size word can be varied while the number of bytes
    // actually present stays the same.
    struct Case
    {
        const char* label;
        int variant;
        std::uint16_t section;
        std::size_t words;
        std::uint16_t sizeWords; // first variant only
        const char* group;       // null: "AppCmd" alone
    };
    // The first output section needs 55 words: 6 bytes of words, 4 of speed and 100 of masks make
    // 110 bytes. Both output rows carry 59 words, 4 of header and 55 of data, so only the size
    // word decides. In the second variant the size is 2 * words - 6, so 59 words give 112 bytes
    // and 58 give 110, one word short. The version section must match exactly: 45 words show it,
    // 44 and 46 do not.
    const Case cases[] = {
        {"first output at 54", 1, 0, 59, 54, nullptr},
        {"first output at 55", 1, 0, 59, 55, "Output section"},
        {"first dynamics at 31", 1, 1, 40, 31, nullptr},
        {"first dynamics at 32", 1, 1, 40, 32, "Dynamics section"},
        {"first pinning", 1, 17, 10, 6, "Section position pinning"},
        {"first startup counter", 1, 14, 6, 2, "Startup Counter section"},
        {"second version at 45", 2, 9, 45, 0, "Version section"},
        {"second version at 44", 2, 9, 44, 0, nullptr},
        {"second version at 46", 2, 9, 46, 0, nullptr},
        {"second header extension", 2, 9, 5, 0, "Header Extension section"},
        {"second output at 58", 2, 0, 58, 0, nullptr},
        {"second output at 59", 2, 0, 59, 0, "Output section"},
        {"second control", 2, 10, 9, 0, "Control section"},
        {"second pinning", 2, 17, 11, 0, "Section position pinning"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The last argument matters only for first-variant rows; ConfigData drops it for the
        // second variant, whose rows give 0.
        auto msg = Received(c.variant, 0x0207, ConfigData(c.variant, c.section, c.words, c.sizeWords));
        auto desc = Describe(*msg);
        EXPECT_EQ(desc->GetName(), "TBPMSG_DATA_APP_PROF_DATA");
        EXPECT_EQ(desc->GetDescription(), "Configuration Reply Message");
        // A whole-frame description is what an ID without a catalogue row gets, as the last test
        // shows for 0x0311. False here means the payload was split by the configuration layout.
        EXPECT_FALSE(desc->IsWholeFrame());
        const std::vector<std::string> names = ChildNames(Payload(*desc));
        // This has to be an ASSERT, because names[0] is read on the next line and an empty list
        // would be indexed out of range.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names[0], "AppCmd");
        EXPECT_EQ(names.size(), c.group != nullptr ? 2u : 1u);
        // The count is tested again because the EXPECT above only records a failure and carries
        // on; without it names[1] could be read from a list of one.
        if (c.group != nullptr && names.size() == 2)
        {
            EXPECT_EQ(names[1], c.group);
        }
    }

    // Sections without a layout show "AppCmd" alone, whatever the size.
    for (int variant : {1, 2})
        for (std::uint16_t section : std::initializer_list<std::uint16_t>{2, 5, 6, 7, 15, 18, 0xFFFF})
        {
            SCOPED_TRACE(testing::Message() << variant << " section " << section);
            // 200 words with a size word of 196, which is 200 less the four header words, are far
            // more than the largest layout needs. A missing group can therefore only come from the
            // section number, not from a size that is too small.
            auto msg = Received(variant, 0x0207, ConfigData(variant, section, 200, 196));
            auto desc = Describe(*msg);
            EXPECT_EQ(ChildNames(Payload(*desc)), std::vector<std::string>{"AppCmd"});
        }
}

TEST(TbpConfigPayloads, HeaderNodesMasksAndNodeOrder)
{
    // This test takes 0x0206 for its first two frames, while the tables elsewhere mostly use
    // 0x0207; both IDs are expected to share the section layout.
    auto first = Received(1, 0x0206, ConfigData(1, 0, 59, 55));
    auto firstDesc = Describe(*first);
    CMsgField* data = Payload(*firstDesc);
    EXPECT_EQ(ChildNames(data->GetChild(0)),
              (std::vector<std::string>{"cmd", "section", "subsection", "data_length"}));
    CMsgField* output = data->GetChild(1);
    // Four leading leaves, protocol, outputport, interval and speed, plus 50 masks make 54. The
    // ASSERT also protects the reads of child 53 below.
    ASSERT_EQ(output->GetChildCount(), 54);
    EXPECT_EQ(output->GetChild(0)->GetComment(),
              "iioo : i - input, o - output : 0 = NMEA, 1 = TBP, 2 = AGPS");
    EXPECT_EQ(output->GetChild(0)->GetValueText(), "0"); // no hex in the first variant
    EXPECT_EQ(output->GetChild(4)->GetName(), "mask[0]");
    EXPECT_EQ(output->GetChild(53)->GetName(), "mask[49]");
    EXPECT_EQ(output->GetChild(53)->GetValueText(), "0x0000");
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    ASSERT_TRUE(output->GetChild(53)->GetByteRange(offset, length));
    // Frame offsets count from the start of the frame: 10 bytes of frame header, 8 of command
    // header, 10 for the leaves before the masks, and 49 masks of 2 bytes, which puts mask[49] at
    // byte 126.
    EXPECT_EQ(offset, 10u + 8u + 10u + 98u);
    EXPECT_EQ(length, 2u);

    auto second = Received(2, 0x0206, ConfigData(2, 0, 59));
    auto secondDesc = Describe(*second);
    data = Payload(*secondDesc);
    EXPECT_EQ(ChildNames(data->GetChild(0)), (std::vector<std::string>{"section", "command", "subsection"}));
    // The same protocol leaf that reads "0" in the first variant is shown in hex here, so the
    // display flag depends on the variant and not just on the leaf's name.
    EXPECT_EQ(data->GetChild(1)->GetChild(0)->GetValueText(), "0x0000");
    EXPECT_EQ(data->GetChild(1)->GetChild(3)->GetName(), "Padding_");
    ASSERT_TRUE(data->GetChild(1)->GetChild(5)->GetByteRange(offset, length));
    // Child 5 is mask[0], one place later than in the first variant because Padding_ is a leaf of
    // its own. The command header is 6 bytes and the leaves before the masks take 12, so the mask
    // starts at byte 28.
    EXPECT_EQ(offset, 10u + 6u + 12u);

    // Node order differs from byte order where the layout says so.
    struct Order
    {
        std::uint16_t section;
        std::size_t words;
        std::vector<std::string> names;
    };
    // Each row holds at least one leaf that is listed before another with a lower position:
    // ele_hard at 12 before ele_soft at 10, DA at 8 before DX at 0, and TCXO_frq_25C at 60 before
    // reserved at 58. Sorting the nodes by offset would break these expectations.
    const Order orders[] = {
        {11, 31, {"sbas", "prefilter", "raim_mode", "nav_mode", "postfilter", "ele_hard", "ele_soft"}},
        {13, 23, {"DA", "DF", "DX", "DY", "DZ", "Name", "Set"}},
        {9, 45, {"tbp", "BB", "serial", "Sarlo", "flash", "TCXO_frq_25C", "reserved"}},
    };
    for (const Order& o : orders)
    {
        SCOPED_TRACE(o.section);
        auto msg = Received(2, 0x0207, ConfigData(2, o.section, o.words));
        auto desc = Describe(*msg);
        std::vector<std::string> names = ChildNames(Payload(*desc)->GetChild(1));
        // Only the leading names are compared, since the sections have more leaves than some rows
        // list. Taking the minimum keeps resize from padding a short list with empty names; a tree
        // with too few leaves still fails the comparison.
        names.resize(std::min(names.size(), o.names.size()));
        EXPECT_EQ(names, o.names);
    }

    // A second-variant data_length below 3 wraps the section size: the section's leaves would all lie
    // behind the data part, so no section group is shown.
    auto tiny = Received(2, 0x0207, ConfigData(2, 0, 2));
    // With 2 words the size works out as 2 * 2 - 6 = -2, which wraps to a huge unsigned number and
    // so passes a minimum-size test. The four bytes present hold just two header words, which is
    // why "subsection" is missing from "AppCmd" as well.
    auto tinyDesc = Describe(*tiny);
    EXPECT_EQ(ChildNames(Payload(*tinyDesc)), std::vector<std::string>{"AppCmd"});
    EXPECT_EQ(ChildNames(Payload(*tinyDesc)->GetChild(0)), (std::vector<std::string>{"section", "command"}));
}

// ---- Sections row by row, typed from the layouts --------------------------------------------------------

struct SectionRow
{
    std::string name;
    std::uint32_t position; // from the start of the section's data
    std::uint32_t width;
};

// The output section: three words, (second variant) a padding word, the port speed and 50 masks.
std::vector<SectionRow> OutputRows(int variant)
{
    std::vector<SectionRow> rows = {{"protocol", 0, 2}, {"outputport", 2, 2}, {"interval", 4, 2}};
    // The padding word moves the speed from byte 6 to byte 8, and every mask moves with it. The
    // last mask then starts at 108 in the first variant and at 110 in the second, giving section
    // sizes of 110 and 112 bytes.
    const std::uint32_t speed = variant == 1 ? 6 : 8;
    if (variant == 2)
        rows.push_back({"Padding_", 6, 2});
    rows.push_back({"speed", speed, 4});
    for (std::uint32_t i = 0; i < 50; ++i)
        rows.push_back({"mask[" + std::to_string(i) + "]", speed + 4 + 2 * i, 2});
    return rows;
}

TEST(TbpConfigPayloads, OutputAndDynamicsSectionsRowByRow)
{
    // Nine 6-byte values, one 4-byte value and three words add up to 64 bytes, the 32 words at
    // which the first variant shows this section.
    const std::vector<SectionRow> firstDynamics = {
        {"min_speed", 0, 6},        {"max_speed", 6, 6},           {"min_climb", 12, 6},
        {"max_climb", 18, 6},       {"max_velocity", 24, 6},       {"max_acceleration", 30, 6},
        {"max_altitude", 36, 6},    {"min_altitude", 42, 6},       {"LGF_pos_change_lim", 48, 6},
        {"LGF_save_interval", 54, 4}, {"signal_strength", 58, 2},  {"T_eff", 60, 2},
        {"cc_CN0_diff", 62, 2}};
    // These leaves end at byte 30 although the section is 32 bytes long at 19 words (2 * 19 - 6).
    // The last two bytes belong to no leaf, so the size cannot be worked out from the rows alone.
    const std::vector<SectionRow> secondDynamics = {
        {"min_speed", 0, 2},         {"max_speed", 2, 2},          {"min_climb", 4, 2},
        {"max_climb", 6, 2},         {"max_velocity", 8, 2},       {"max_acceleration", 10, 2},
        {"max_altitude", 12, 2},     {"min_altitude", 14, 2},      {"LGF_pos_change_lim", 16, 4},
        {"LGF_save_interval", 20, 4}, {"signal_strength", 24, 2},  {"T_eff", 26, 2},
        {"cc_CN0_diff", 28, 2}};
    struct Case
    {
        int variant;
        std::uint16_t section;
        std::size_t words;
        std::vector<SectionRow> rows;
    };
    const Case cases[] = {
        {1, 0, 59, OutputRows(1)}, {2, 0, 59, OutputRows(2)}, {1, 1, 40, firstDynamics}, {2, 1, 19, secondDynamics}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " section " << c.section);
        // The section's data start after the command header: data byte 8 (first variant) or 6.
        const std::uint32_t start = static_cast<std::uint32_t>(tbp::kHeaderBytes) + (c.variant == 1 ? 8u : 6u);
        // The size word is the data part less its four header words, for example 59 - 4 = 55. The
        // first dynamics row gives 36, above the 32 it needs, and must still show the same 13
        // leaves.
        auto msg = Received(c.variant, 0x0207,
                            ConfigData(c.variant, c.section, c.words, static_cast<std::uint16_t>(c.words - 4)));
        auto desc = Describe(*msg);
        CMsgField* group = Payload(*desc)->GetChild(1);
        ASSERT_NE(group, nullptr);
        // Equal counts are required before the loop, so each index is valid on both sides and an
        // extra leaf at the end of the group cannot go unnoticed.
        ASSERT_EQ(static_cast<std::size_t>(group->GetChildCount()), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
        {
            CMsgField* leaf = group->GetChild(static_cast<int>(i));
            SCOPED_TRACE(c.rows[i].name);
            EXPECT_EQ(leaf->GetName(), c.rows[i].name);
            std::uint32_t offset = 0;
            std::uint32_t width = 0;
            ASSERT_TRUE(leaf->GetByteRange(offset, width));
            EXPECT_EQ(offset, start + c.rows[i].position);
            EXPECT_EQ(width, c.rows[i].width);
        }
    }
}

// Every section of both variants leaf by leaf against tables typed from the layouts (positions, widths,
// type codes, hex flags, comments), each at the smallest size that shows it.
TEST(TbpConfigPayloads, EverySectionLeafByLeaf)
{
    using L = tbptest::TypedLeaves;
    // Both output sections share this run of masks and differ only in its base, 10 or 12. The
    // trailing h in the type code marks leaves shown in hex, which holds for the masks in both
    // variants.
    auto masks = [](std::uint32_t base) {
        L out;
        for (std::uint32_t i = 0; i < 50; ++i)
            out.push_back({"mask[" + std::to_string(i) + "]", base + 2 * i, "U16h", ""});
        return out;
    };
    // Takes the first list by value and appends to that copy, so the order of the arguments is the
    // node order that is expected.
    auto join = [](L a, const L& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The eight coefficients are the last leaves of both navigation sections, 16 bytes in all:
    // from 30 to the size of 46 in the first variant, from 24 to 40 in the second. Their kind is a
    // parameter because the first reads them unsigned and the second signed.
    auto coefficients = [](std::uint32_t base, const char* kind) {
        L out;
        const char* names[] = {"a0", "a1", "a2", "a3", "b0", "b1", "b2", "b3"};
        for (std::uint32_t k = 0; k < 8; ++k)
            out.push_back({names[k], base + 2 * k, kind, ""});
        return out;
    };
    const char* const protocol = "iioo : i - input, o - output : 0 = NMEA, 1 = TBP, 2 = AGPS";
    const char* const hspeed = "horizontal speed";
    const char* const vspeed = "vertical speed";
    const char* const mclk = "measured MCLK frequency";
    struct Case
    {
        int variant;
        std::uint16_t section;
        std::uint16_t bytes; // L, the section's size
        const char* group;
        L leaves;
    };
    // The rows follow node order, not byte order, so a position may step back, as with ele_hard
    // and ele_soft in the second variant. A section may also be longer than its leaves: the second
    // control section needs 12 bytes but shows only three words. Section 9 has two second-variant
    // rows because its size selects the layout, 4 bytes for the header extension and 84 for the
    // version.
    const Case cases[] = {
        {1, 0, 110, "Output section",
         join({{"protocol", 0, "U16", protocol}, {"outputport", 2, "U16", ""}, {"interval", 4, "U16", ""},
               {"speed", 6, "U32", ""}},
              masks(10))},
        {2, 0, 112, "Output section",
         join({{"protocol", 0, "U16h", protocol}, {"outputport", 2, "U16", ""}, {"interval", 4, "U16", ""},
               {"Padding_", 6, "U16", ""}, {"speed", 8, "U32", ""}},
              masks(12))},
        {1, 1, 64, "Dynamics section",
         {{"min_speed", 0, "F48", hspeed}, {"max_speed", 6, "F48", hspeed}, {"min_climb", 12, "F48", vspeed},
          {"max_climb", 18, "F48", vspeed}, {"max_velocity", 24, "F48", ""}, {"max_acceleration", 30, "F48", ""},
          {"max_altitude", 36, "F48", ""}, {"min_altitude", 42, "F48", ""},
          {"LGF_pos_change_lim", 48, "F48", "meters"}, {"LGF_save_interval", 54, "U32", "ms"},
          {"signal_strength", 58, "U16", ""}, {"T_eff", 60, "U16", ""}, {"cc_CN0_diff", 62, "U16", ""}}},
        {2, 1, 32, "Dynamics section",
         {{"min_speed", 0, "U16", hspeed}, {"max_speed", 2, "U16", hspeed}, {"min_climb", 4, "U16", vspeed},
          {"max_climb", 6, "U16", vspeed}, {"max_velocity", 8, "U16", ""}, {"max_acceleration", 10, "U16", ""},
          {"max_altitude", 12, "U16", ""}, {"min_altitude", 14, "I16", ""},
          {"LGF_pos_change_lim", 16, "U32", "meters"}, {"LGF_save_interval", 20, "U32", "ms"},
          {"signal_strength", 24, "I16", ""}, {"T_eff", 26, "U16", ""}, {"cc_CN0_diff", 28, "I16", ""}}},
        {1, 3, 4, "User section", {{"hour_zone", 0, "U16", "-11 ... 12"}, {"min_zone", 2, "U16", "0, 15, 30, 45"}}},
        {2, 3, 4, "User section", {{"hour_zone", 0, "I16", "-11 ... 12"}, {"min_zone", 2, "U16", "0, 15, 30, 45"}}},
        {1, 4, 6, "Debugger section", {{"interval", 0, "U32", ""}, {"gpio_led", 4, "U16", ""}}},
        {2, 4, 4, "Debugger section", {{"interval", 0, "U16", ""}, {"gpio_led", 2, "U16", ""}}},
        {1, 8, 46, "Navigation section",
         join({{"LGF_week", 0, "U16", ""}, {"LGF_tow", 2, "U32", ""}, {"LGF_x", 6, "F48", ""},
               {"LGF_y", 12, "F48", ""}, {"LGF_z", 18, "F48", ""}, {"meas_mclk", 24, "F48", mclk}},
              coefficients(30, "U16"))},
        {2, 8, 40, "Navigation section",
         join({{"LGF_x", 0, "I32", ""}, {"LGF_y", 4, "I32", ""}, {"LGF_z", 8, "I32", ""},
               {"mclk_offset", 12, "I32", mclk}, {"tow", 16, "U32", ""}, {"week", 20, "U16", ""}},
              coefficients(24, "I16"))},
        {1, 9, 60, "Version section",
         {{"serial", 0, "U32", ""}, {"Sarlo", 4, "T40", ""}, {"BB", 44, "U16", "Baseband ID"},
          {"flash", 46, "U16", "Flash device ID"}, {"tbp", 48, "U16", "TBP version"}, {"RF_IC", 50, "U16", ""},
          {"RF_mode", 52, "U16", ""}, {"RF_xCs", 54, "U16", ""}, {"RF_mclk", 56, "U32", ""}}},
        {2, 9, 4, "Header Extension section", {{"data_length", 0, "U16", ""}}},
        {2, 9, 84, "Version section",
         {{"tbp", 0, "U16", "TBP version"}, {"BB", 2, "U16", "Baseband ID"}, {"serial", 4, "U32", ""},
          {"Sarlo", 8, "T48", ""}, {"flash", 56, "U16", "Flash device ID"}, {"TCXO_frq_25C", 60, "I32", ""},
          {"reserved", 58, "U16", ""}, {"RF_IC", 64, "I16", ""}, {"RF_mode", 66, "I16", ""},
          {"RF_xCs", 68, "I16", ""}, {"TCXO_ppb", 70, "U16", ""}, {"TCXO_frq", 72, "I32", ""},
          {"nominal_mclk", 76, "I32", ""}, {"nominal_mclk_fraction", 80, "I16", ""}}},
        {1, 10, 6, "Control section", {{"mode", 0, "U16", ""}, {"sleep", 2, "U16", ""}, {"winmode", 4, "U16", ""}}},
        {2, 10, 12, "Control section", {{"mode", 0, "U16", ""}, {"sleep", 2, "U16", ""}, {"winmode", 4, "U16", ""}}},
        {1, 11, 60, "Algorithm section",
         {{"sbas", 0, "U16", ""}, {"prefilter", 2, "U16", ""}, {"raim_mode", 4, "U16", ""},
          {"nav_mode", 6, "U16", ""}, {"postfilter", 8, "U16", ""}, {"ele_hard", 10, "U16", ""},
          {"ele_soft", 12, "U16", ""}, {"alt_aiding", 14, "U16", ""}, {"alt_aiding_value", 16, "F48", ""},
          {"environment", 22, "U16", ""}, {"interval_ephe", 24, "U16", ""}, {"interval_alm", 26, "U16", ""},
          {"interval_iono", 28, "U16", ""}, {"meas_pse_var", 30, "F48", ""}, {"meas_dop_var", 36, "F48", ""},
          {"process_sp_var", 42, "F48", ""}, {"process_sg_var", 48, "F48", ""},
          {"process_sf_var", 54, "F48", ""}}},
        {2, 11, 56, "Algorithm section",
         {{"sbas", 0, "U16", ""}, {"prefilter", 2, "U16", ""}, {"raim_mode", 4, "U16", ""},
          {"nav_mode", 6, "U16", ""}, {"postfilter", 8, "U16", ""}, {"ele_hard", 12, "U16", ""},
          {"ele_soft", 10, "U16", ""}, {"alt_aiding", 14, "U16", ""}, {"alt_aiding_value", 16, "U16", ""},
          {"environment", 18, "U16", ""}, {"interval_ephe", 20, "U16", ""}, {"interval_alm", 22, "U16", ""},
          {"interval_iono", 24, "U16", ""}, {"meas_pse_var", 26, "F48", ""}, {"meas_dop_var", 32, "F48", ""},
          {"process_sp_var", 38, "F48", ""}, {"process_sg_var", 44, "F48", ""},
          {"process_sf_var", 50, "F48", ""}}},
        {1, 12, 2, "Antenna section", {{"cable_length", 0, "U16", ""}}},
        {2, 12, 4, "Antenna section", {{"cable_length", 0, "U16", ""}}},
        {1, 13, 48, "Datum section",
         {{"DX", 0, "F48", ""}, {"DY", 6, "F48", ""}, {"DZ", 12, "F48", ""}, {"DA", 18, "F48", ""},
          {"DF", 24, "F48", ""}, {"Name", 30, "T16", ""}, {"Set", 46, "U16", ""}}},
        {2, 13, 40, "Datum section",
         {{"DA", 8, "F48", ""}, {"DF", 14, "F48", ""}, {"DX", 0, "U16", ""}, {"DY", 2, "U16", ""},
          {"DZ", 4, "U16", ""}, {"Name", 20, "T16", ""}, {"Set", 36, "U16", ""}}},
        {1, 14, 4, "Startup Counter section", {{"counter", 0, "U16", ""}, {"max_counter", 2, "U16", ""}}},
        {2, 14, 4, "Startup Counter section", {{"counter", 0, "U16", ""}, {"max_counter", 2, "U16", ""}}},
        {1, 16, 2, "Datum Select section", {{"Set", 0, "U16", ""}}},
        {2, 16, 4, "Datum Select section", {{"Set", 0, "U16", ""}}},
        {1, 17, 12, "Section position pinning",
         {{"position_treshold", 0, "F48", ""}, {"velocity_treshold", 6, "F48", ""}}},
        {2, 17, 16, "Section position pinning",
         {{"position_treshold", 0, "F48", ""}, {"velocity_treshold", 6, "F48", ""}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " section " << c.section);
        // First variant: the header's size word gives L and the data start at byte 8; second variant:
        // L = 2 * data_length - 6 and the data start at byte 6.
        const std::size_t words = c.variant == 1 ? 4u + c.bytes / 2u : (c.bytes + 6u) / 2u;
        auto msg = Received(c.variant, 0x0207,
                            ConfigData(c.variant, c.section, words, static_cast<std::uint16_t>(c.bytes / 2)));
        auto desc = Describe(*msg);
        CMsgField* payload = Payload(*desc);
        ASSERT_NE(payload, nullptr);
        // Exactly "AppCmd" and one group are expected, so a size that let a second layout through
        // would fail here before any leaf is compared.
        ASSERT_EQ(payload->GetChildCount(), 2);
        EXPECT_EQ(payload->GetChild(1)->GetName(), c.group);
        tbptest::ExpectTypedLeaves(payload->GetChild(1), c.variant, c.variant == 1 ? 8u : 6u, c.leaves);
    }
}

// ---- Known values, XML and round trips ----------------------------------------------------------------

// The value the test puts into leaf k of a section: an exact binary fraction for Float48 nodes, a short
// text for texts, a positive integer (with a high word on 32-bit nodes) otherwise; and how it shows.
struct Known
{
    Bytes bytes;
    std::string text;
};

// Picks the kind of value from the leaf's own format: a decimal point means Float48, a format that
// admits more than numbers means text, and everything else, including a leaf without a format, is
// an integer. The index k makes neighbouring leaves differ, so swapped positions show up as wrong
// values.
Known KnownValue(const CTbpFieldBase& leaf, std::uint32_t width, std::uint32_t k)
{
    Known known;
    known.bytes.assign(width, 0);
    CMsgFieldFormat format;
    const bool hasFormat = leaf.GetFormat(format);
    if (hasFormat && format.decimalPoint)
    {
        // Multiples of a quarter have an exact binary form and few digits, so neither the encoding
        // nor %G rounds them: k = 0 gives 0.25 and k = 17 gives 4.5.
        const double value = 0.25 * (k + 1);
        tbp::EncodeFloat48(std::span<std::uint8_t>(known.bytes), value);
        known.text = platform::FormatC("%G", {value});
    }
    else if (hasFormat && !format.numbersOnly)
    {
        known.text = "T" + std::to_string(k);
        // The remaining bytes keep the zeros assigned above. The field must be at least as wide as
        // the text; the narrowest text leaf in the layouts has 16 bytes, far more than "T" and an
        // index need.
        std::memcpy(known.bytes.data(), known.text.data(), known.text.size());
    }
    else
    {
        // For k = 3 a 4-byte leaf gets 0x00040003 and a 2-byte leaf 1003. The filled high word
        // reveals a 32-bit leaf read as 16 bits or with its words swapped, and both forms stay
        // positive when the leaf is signed.
        const std::uint32_t value = width == 4 ? 0x00010000u * (k + 1) + k : 1000u + k;
        // The shift suits integers of up to 4 bytes, as all those in the layouts are; a wider leaf
        // would shift a 32-bit value by 32 or more, which is undefined.
        for (std::uint32_t i = 0; i < width; ++i)
            known.bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        if (leaf.IsHex())
            known.text = platform::FormatC(width == 4 ? "0x%08X" : "0x%04X", {value});
        else
            known.text = std::to_string(value);
    }
    return known;
}

struct Layout
{
    std::uint16_t section;
    std::size_t firstWords;  // 0: no first-variant layout
    std::size_t secondWords; // 0: no second-variant layout
};

// Every section layout at a size that shows it (the second variant's version section twice).
const Layout kLayouts[] = {
    {0, 59, 59}, {1, 40, 19},  {3, 6, 5},  {4, 7, 5},    {8, 27, 23}, {9, 34, 45}, {9, 0, 5},
    {10, 7, 9},  {11, 34, 31}, {12, 5, 5}, {13, 28, 23}, {14, 6, 5},  {16, 5, 5},  {17, 10, 11},
};

// Works in three steps: a blank frame tells where the leaves lie, a second frame carries known
// values there, and a third message is rebuilt from the second one's XML. The section must show a
// group at the given size. A failed ASSERT leaves only this function, so the calling loop goes on
// with its next case.
void CheckKnownValuesAndRoundTrip(int variant, std::uint16_t id, std::uint16_t section, std::size_t words)
{
    // Where the section's leaves lie, from the tree of an all-zero section.
    Bytes data = ConfigData(variant, section, words, static_cast<std::uint16_t>(words - 4));
    auto blank = Received(variant, id, data);
    auto blankDesc = Describe(*blank);
    CMsgField* blankGroup = Payload(*blankDesc)->GetChild(1);
    ASSERT_NE(blankGroup, nullptr);
    std::vector<std::string> expected;
    for (int k = 0; k < blankGroup->GetChildCount(); ++k)
    {
        // The cast is unchecked: it relies on each leaf of a section group being a CTbpFieldBase,
        // which KnownValue needs in order to ask for the hex flag.
        const auto* leaf = static_cast<const CTbpFieldBase*>(blankGroup->GetChild(k));
        std::uint32_t offset = 0;
        std::uint32_t width = 0;
        ASSERT_TRUE(leaf->GetByteRange(offset, width));
        const Known known = KnownValue(*leaf, width, static_cast<std::uint32_t>(k));
        // Leaf offsets count from the start of the frame but data starts after the frame header,
        // so the header length is taken off. Only section leaves are overwritten; the section
        // number and size word stay as built, and the second frame therefore gets the same layout
        // as the blank one.
        std::copy(known.bytes.begin(), known.bytes.end(),
                  data.begin() + static_cast<std::ptrdiff_t>(offset - tbp::kHeaderBytes));
        expected.push_back(known.text);
    }

    // The generator's frame with those values shows them in its tree and its XML.
    auto msg = Received(variant, id, data);
    auto desc = Describe(*msg);
    CMsgField* group = Payload(*desc)->GetChild(1);
    ASSERT_NE(group, nullptr);
    // The values must not change the shape of the tree, because expected is matched to the leaves
    // by index from here on.
    ASSERT_EQ(static_cast<std::size_t>(group->GetChildCount()), expected.size());
    std::string xml;
    ASSERT_TRUE(msg->WriteXml(&xml));
    // Every value comes back from XML, the signed values no user edit may set among them.
    const Bytes expectedBack(msg->GetData(true), msg->GetData(true) + msg->GetSize(true));
    for (int k = 0; k < group->GetChildCount(); ++k)
    {
        CMsgField* leaf = group->GetChild(k);
        SCOPED_TRACE(leaf->GetName());
        EXPECT_EQ(leaf->GetValueText(), expected[static_cast<std::size_t>(k)]);
        // The search text stops after the closing quote of Value, so further attributes may follow
        // it. Names pass through FieldNameToXmlName first, since a name such as mask[0] is not a
        // legal XML element name.
        const std::string element = "<" + FieldNameToXmlName(leaf->GetName()) + " Value=\"" +
                                    expected[static_cast<std::size_t>(k)] + "\"";
        EXPECT_NE(xml.find(element), std::string::npos) << element;
    }
    ExpectXmllintAccepts(xml,
                         std::to_string(variant) + "_" + std::to_string(id) + "_" + std::to_string(section));

    CXmlNode root;
    ASSERT_NE(root.LoadFromString(xml), nullptr);
    // The new message is created for the same variant, because the two variants lay out the same
    // section differently.
    auto back = NewMsg(variant);
    ASSERT_TRUE(back->CreateFromXml(&root));
    EXPECT_EQ(back->GetName(), msg->GetName());
    EXPECT_EQ(back->GetStatus(), msg->GetStatus());
    // Comparing all the bytes also covers what no leaf shows, such as the last two bytes of the
    // second dynamics section.
    EXPECT_EQ(Bytes(back->GetData(true), back->GetData(true) + back->GetSize(true)), expectedBack);
    EXPECT_TRUE(back->Validate());
}

TEST(TbpConfigPayloads, EverySectionShowsKnownValuesAndRoundTripsThroughXml)
{
    for (int variant : {1, 2})
        for (const Layout& layout : kLayouts)
        {
            const std::size_t words = variant == 1 ? layout.firstWords : layout.secondWords;
            // Zero marks a variant without this row. Section 9 has two rows for the second
            // variant, so the first variant skips the one for the header extension.
            if (words == 0)
                continue;
            SCOPED_TRACE(testing::Message()
                         << "variant " << variant << " section " << layout.section << " words " << words);
            CheckKnownValuesAndRoundTrip(variant, 0x0207, layout.section, words);
        }
}

TEST(TbpConfigPayloads, EveryConfigurationMessageUsesTheLayout)
{
    // The control section serves as the sample for all these IDs; the test above covers the other
    // sections under 0x0207 alone.
    const std::uint16_t ids[] = {0x0206, 0x0207, 0x0301, 0x0302, 0x0303, 0x0304, 0x0305, 0x0309,
                                 0x030A, 0x030B, 0x030C, 0x030D, 0x030E, 0x030F, 0x0310, 0x0311};
    for (int variant : {1, 2})
        for (std::uint16_t id : ids)
        {
            SCOPED_TRACE(testing::Message() << "variant " << variant << " id " << id);
            if (variant == 1 && id == 0x0311)
            {
                // No catalogue row in the first variant: generic words, status "Not supported".
                auto msg = Received(1, id, ConfigData(1, 10, 7, 3));
                auto desc = Describe(*msg);
                EXPECT_TRUE(desc->IsWholeFrame());
                EXPECT_EQ(msg->GetStatus(), MsgStatus::NotSupported);
                continue;
            }
            // Nine words suit both variants: the first reads a size of 5 words where the control
            // section needs 3, and the second gets 2 * 9 - 6 = 12 bytes, exactly its size.
            auto msg = Received(variant, id, ConfigData(variant, 10, 9, 5));
            auto desc = Describe(*msg);
            // Each variant has its own name lookup, so the expected name is taken from the
            // matching one instead of being typed here.
            EXPECT_EQ(desc->GetName(),
                      variant == 1 ? tbp::GetTbpMsgName(id) : tbp::GetTbpTransferMsgName(id));
            EXPECT_FALSE(desc->IsWholeFrame());
            CheckKnownValuesAndRoundTrip(variant, id, 10, 9);
        }
}

} // namespace
