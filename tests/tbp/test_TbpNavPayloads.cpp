// TBP navigation payload layouts: element counts, node order where it differs from byte order, values in
// the tree, and message XML round trips of every navigation layout in both variants.
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgXml.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpLayoutTestUtil.h"
#include "tests/tbp/TbpTestUtil.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using tbptest::ChildNames;
using tbptest::DescPtr;
using tbptest::Describe;
using tbptest::ExpectXmllintAccepts;
using tbptest::MsgPtr;
using tbptest::Payload;
using tbptest::Received;

// Paths are given relative to the data part, and an index is written with underscores: node
// satellite[0] is found as satellite_0_. The result stays null when nothing matches, which some
// tests rely on.
CMsgField* Find(CMsgDesc& desc, const std::string& path)
{
    CMsgField* field = nullptr;
    FindMsgFieldByPath(&desc, "\\TBP_Datapart\\" + path, -1, &field);
    return field;
}

// Tree offsets count from the start of the frame, so the ten header bytes are taken off. For a
// missing node the check fails and 0 - 10 wraps to a huge number, which cannot pass for a real
// position.
std::uint32_t DataByte(CMsgField* node)
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    EXPECT_TRUE(node != nullptr && node->GetByteRange(offset, length));
    return offset - static_cast<std::uint32_t>(tbp::kHeaderBytes);
}

struct Layout
{
    std::uint16_t id;
    int variant;
    // Size of the data part in 16-bit words, without header and footer; a byte position in the
    // tests is half as large as a word index.
    std::size_t dataWords;
    const char* name;
};

// The sizes follow from the layouts. The first variant's track data is 4 + 12 * 36 = 436 bytes or
// 218 words, and its satellite data 6 + 12 * 38 = 462 bytes or 231 words. Visibility lists differ
// most: 36 + 2 * 54 = 144 bytes with two entries, against 30 bytes for a bare header.
const Layout kLayouts[] = {
    {0x0201, 1, 218, "TBPMSG_DATA_TRACK"},     {0x0201, 2, 219, "TBPMSG_DATA_TRACK"},
    {0x0202, 1, 29, "TBPMSG_DATA_SUBFRAME"},   {0x0202, 2, 29, "TBPMSG_DATA_SUBFRAME"},
    {0x0203, 1, 102, "TBPMSG_DATA_NAV_FIX"},   {0x0203, 2, 103, "TBPMSG_DATA_NAV_FIX"},
    {0x0204, 1, 231, "TBPMSG_DATA_SAT_INFO"},  {0x0204, 2, 267, "TBPMSG_DATA_SAT_INFO"},
    {0x020C, 1, 70, "TBPMSG_DATA_EPHEMERIS"},  {0x020C, 2, 73, "TBPMSG_DATA_EPHEMERIS"},
    {0x020D, 1, 32, "TBPMSG_DATA_ALMANAC"},    {0x020D, 2, 35, "TBPMSG_DATA_ALMANAC"},
    {0x020E, 1, 40, "TBPMSG_DATA_UTC_IONO"},   {0x020E, 2, 41, "TBPMSG_DATA_UTC_IONO"},
    {0x0801, 1, 72, "TBPMSG_CM_PRN_VIS_LIST"}, {0x0801, 2, 15, "TBPMSG_CM_PRN_VIS_LIST"},
};

// Pattern data of a layout's size; the first-variant visibility list announces the 2 entries it holds.
std::vector<std::uint8_t> LayoutData(const Layout& l, std::uint32_t seed)
{
    // The same seed gives the same data, which keeps a failure repeatable.
    std::vector<std::uint8_t> data = tbpgen::PatternData(l.dataWords, seed);
    if (l.id == 0x0801 && l.variant == 1)
    {
        // Bytes 34 and 35 are the count word, low byte first. Left to the pattern, the count would
        // be arbitrary and the number of entries in the tree would not match the 72 words
        // supplied.
        data[34] = 2;
        data[35] = 0;
    }
    return data;
}

// Every leaf of the payload lies inside the data part the generator filled, and no two leaves overlap.
void ExpectLeavesInsideAndApart(CMsgField* node, std::size_t dataBytes, std::vector<bool>& used)
{
    // Walks groups recursively and marks the bytes of each leaf in a map shared by the whole walk,
    // so an overlap between different groups is found too. The map must have dataBytes elements.
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        CMsgField* child = node->GetChild(i);
        if (child->GetChildCount() > 0)
        {
            // A failed ASSERT inside the recursion leaves just that call; the loop out here goes
            // on with the next child.
            ExpectLeavesInsideAndApart(child, dataBytes, used);
            continue;
        }
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        ASSERT_TRUE(child->GetByteRange(offset, length)) << child->GetName();
        // Must come before the subtraction, because an offset inside the header would wrap around
        // as an unsigned number.
        ASSERT_GE(offset, tbp::kHeaderBytes) << child->GetName();
        const std::size_t start = offset - tbp::kHeaderBytes;
        // Guards the index into the map below; a leaf that runs past the data would otherwise read
        // outside it.
        ASSERT_LE(start + length, dataBytes) << child->GetName();
        for (std::size_t b = start; b < start + length; ++b)
        {
            EXPECT_FALSE(used[b]) << child->GetName() << " overlaps at data byte " << b;
            used[b] = true;
        }
    }
}

// Runs over both variants of the listed messages and checks geometry and names, without looking at
// single values.
TEST(TbpNavPayloads, EveryLayoutLiesInsideItsDataAndNamesItsMessage)
{
    for (const Layout& l : kLayouts)
    {
        SCOPED_TRACE(testing::Message() << l.name << " variant " << l.variant);
        // The message id doubles as the seed, so different messages get different data.
        auto msg = Received(l.variant, l.id, LayoutData(l, l.id));
        const DescPtr desc = Describe(*msg);
        EXPECT_EQ(desc->GetName(), l.name);
        CMsgField* payload = Payload(*desc);
        ASSERT_NE(payload, nullptr);
        // An empty payload would pass the walk below without checking anything, so at least one
        // child is demanded first.
        EXPECT_GT(payload->GetChildCount(), 0);
        // The map has one flag per data byte, hence twice the number of words.
        std::vector<bool> used(2 * l.dataWords, false);
        ExpectLeavesInsideAndApart(payload, 2 * l.dataWords, used);
        // Header and footer nodes of a described payload are not editable.
        CMsgField* id = nullptr;
        ASSERT_TRUE(FindMsgFieldByPath(desc.get(), "\\TBP_Message_Header\\msg_id", -1, &id));
        EXPECT_EQ(id->GetFlags(), 0);
    }
}

// The navigation fix node by node, typed from the layout: name, data byte, width. The getters and the
// log writers read the same words, so a row that moves is a wrong position, time or fix everywhere.
struct Row
{
    const char* name;
    // Position within the data part, not within the frame; the ten header bytes are subtracted
    // before the comparison.
    std::uint32_t byte;
    std::uint32_t width;
};

// Compares the tree with a table written out by hand, in order and without gaps, so a moved,
// renamed or resized row shows up by name.
TEST(TbpNavPayloads, TheNavigationFixRowByRow)
{
    // The rows follow each other closely: each byte plus its width gives the next byte, and the
    // last one ends at 198 + 6 = 204 bytes, the 102 words of the message.
    const std::vector<Row> firstRows = {
        {"msec", 0, 4},
        {"week", 4, 2},
        {"TOWms", 6, 4},
        {"TOWfms", 10, 6},
        {"x", 16, 6},
        {"y", 22, 6},
        {"z", 28, 6},
        {"lat", 34, 6},
        {"lon", 40, 6},
        {"alt", 46, 6},
        {"vx", 52, 6},
        {"vy", 58, 6},
        {"vz", 64, 6},
        {"vn", 70, 6},
        {"ve", 76, 6},
        {"vu", 82, 6},
        {"speed", 88, 6},
        {"heading", 94, 6},
        {"clkOffset", 100, 6},
        {"clkDrift", 106, 6},
        {"FOM", 112, 6},
        {"pdop", 118, 6},
        {"vdop", 124, 6},
        {"hdop", 130, 6},
        {"tdop", 136, 6},
        {"gdop", 142, 6},
        {"prnMap", 148, 4},
        {"sbasMap", 152, 4},
        {"svCountUsed", 156, 2},
        {"AltAided", 158, 2},
        {"AidedAlt", 160, 6},
        {"alg", 166, 2},
        {"quality", 168, 2},
        {"mode_indicator", 170, 2},
        {"UTCyymmdd", 172, 2},
        {"UTChhmm", 174, 2},
        {"UTCms", 176, 2},
        {"undulation", 178, 6},
        {"datumID", 184, 2},
        {"lat_Offset", 186, 6},
        {"lon_Offset", 192, 6},
        {"alt_Offset", 198, 6}};
    // The second variant: the same rows at other places, the runs from byte 10 to 142 and from 166 to
    // 178 where the first variant has them.
    auto firstRun = [&firstRows](std::uint32_t from, std::uint32_t to) {
        // Picks rows by their starting byte, with both ends included. From 10 to 142 that is 23
        // rows of six bytes; from 166 to 178 it is seven rows.
        std::vector<Row> run;
        for (const Row& row : firstRows)
            if (row.byte >= from && row.byte <= to)
                run.push_back(row);
        return run;
    };
    // Week and msec change places: the two-byte week comes first and pushes msec to byte 2, and
    // TOWms starts at byte 6 in both variants.
    std::vector<Row> secondRows = {{"week", 0, 2}, {"msec", 2, 4}, {"TOWms", 6, 4}};
    for (const Row& row : firstRun(10, 142))
        secondRows.push_back(row);
    // These five rows fill bytes 148 to 166, the same span as in the first variant but in another
    // order, so the run from 166 on lines up again.
    secondRows.insert(secondRows.end(), {{"AidedAlt", 148, 6}, {"AltAided", 154, 2}, {"svCountUsed", 156, 2},
                                         {"prnMap", 158, 4}, {"sbasMap", 162, 4}});
    for (const Row& row : firstRun(166, 178))
        secondRows.push_back(row);
    // The datum number moves behind the three offsets, which therefore start two bytes earlier, at
    // 184 instead of 186.
    secondRows.insert(secondRows.end(), {{"lat_Offset", 184, 6}, {"lon_Offset", 190, 6}, {"alt_Offset", 196, 6},
                                         {"datumID", 202, 2}});
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        const std::vector<Row>& rows = variant == 1 ? firstRows : secondRows;
        auto msg = Received(variant, 0x0203, tbpgen::PatternData(variant == 1 ? 102 : 103, 5));
        const DescPtr desc = Describe(*msg);
        CMsgField* payload = Payload(*desc);
        ASSERT_NE(payload, nullptr);
        // Equal counts are required before the loop, since the children are fetched by the index
        // of the table. Both tables have 42 rows.
        ASSERT_EQ(static_cast<std::size_t>(payload->GetChildCount()), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            CMsgField* node = payload->GetChild(static_cast<int>(i));
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(node->GetName(), rows[i].name);
            std::uint32_t offset = 0;
            std::uint32_t width = 0;
            ASSERT_TRUE(node->GetByteRange(offset, width));
            EXPECT_EQ(offset - tbp::kHeaderBytes, rows[i].byte);
            EXPECT_EQ(width, rows[i].width);
        }
    }
}

using tbptest::AddGroups;
using tbptest::ExpectTypedLeaves;
using Leaf = tbptest::TypedLeaf;
using Leaves = tbptest::TypedLeaves;

// Builds a received message from the data, describes it and compares the payload with the expected
// rows. The trace names variant and id, because one test calls this for many layouts.
void ExpectLeaves(int variant, std::uint16_t id, const std::vector<std::uint8_t>& data, const Leaves& expected)
{
    SCOPED_TRACE(testing::Message() << "variant " << variant << " id 0x" << std::hex << id);
    // The pointer from Received is a temporary that ends with this statement, while the tree is
    // still used after it.
    const DescPtr desc = Describe(*Received(variant, id, data));
    ExpectTypedLeaves(Payload(*desc), variant, 0, expected);
}

// Moves element rows by `delta` bytes (the second variant's shifted runs).
Leaves Shifted(Leaves rows, std::int32_t delta)
{
    // The rows come in by value, so the shared table of the caller stays as it is. The sum is
    // formed with signed numbers because the shifts are negative: 86 with -2 gives 84.
    for (Leaf& r : rows)
        r.byte = static_cast<std::uint32_t>(static_cast<std::int32_t>(r.byte) + delta);
    return rows;
}

// The flags byte carries the same comment in the track, subframe, satellite, ephemeris and almanac
// layouts, so the text is kept in one place.
const char* const kFlags = "0x01 = Phantom, 0x02 = Cross Correlation";

// Spells out path, byte, type and comment for the leaves of both variants. Rows that the variants
// share are written once and then joined, shifted or rearranged, so a change to a shared table
// affects both expectations.
TEST(TbpNavPayloads, EveryLayoutLeafByLeaf)
{
    // Track.
    const Leaves trackMiddle = {
        {"Status1", 2, "U16h", "Channel status word"},
        {"Status2", 4, "U16h", "Channel status word"},
        {"mean_cn0", 6, "U16", "Signal mean C/N0 during meas. interval."},
        {"min_cn0", 8, "U16", "Signal min. C/N0 during meas. interval."},
        {"loop_coh_int_ms", 10, "U16", "Loop update iteration time in ms."},
        {"num_coh_rounds", 12, "U16", "Number of loop updates since last meas."},
        {"prn_phase", 14, "U16", "Fractional code phase (16b Q16, in chips)."},
        {"prn_chip", 16, "U16", "Code chip (in chips)."},
        {"prn_cycles", 18, "U16", "Code count since reference time (in msec)."},
        {"prn_bits", 20, "U16h", "No. of data bits since last start of subf."}};
    const char* const extrap = "Extrapolation time from the last code loop iteration to measurement epoch in "
                               "milliseconds.";
    // In the first variant the satellite number is a whole word, and the extrapolation time closes
    // the record at byte 34, which makes 36 bytes.
    Leaves channel1 = {{"Prn", 0, "U16", "PRN code tracked in this channel"}};
    channel1.insert(channel1.end(), trackMiddle.begin(), trackMiddle.end());
    channel1.insert(channel1.end(), {{"tow", 22, "U32", "GPS TOW at reference time (in msec)."},
                                     {"carr_freq", 26, "U32", "Carrier frequency (Fs = MCLK/64)."},
                                     {"delta_phase", 30, "U32", "Phase changed observed during meas period."},
                                     {"extrap_ms", 34, "U16", extrap}});
    Leaves track1 = {{"dwSamplingTime", 0, "U32", ""}};
    // Twelve channels start at byte 4 and lie 36 bytes apart. The last one starts at 4 + 11 * 36 =
    // 400 and ends at 436, the end of the 218 words.
    AddGroups(track1, "channel", 12, 4, 36, channel1);
    ExpectLeaves(1, 0x0201, tbpgen::PatternData(218, 11), track1);

    // The first word is split into a number byte and a flags byte. The shared middle keeps its
    // place, but extrap_ms moves ahead of tow and shifts the three long values by two bytes.
    Leaves channel2 = {{"prn", 0, "U8", "PRN code tracked in this channel"}, {"Prn_flags", 1, "U8h", kFlags}};
    channel2.insert(channel2.end(), trackMiddle.begin(), trackMiddle.end());
    channel2.insert(channel2.end(), {{"extrap_ms", 22, "U16", extrap},
                                     {"tow", 24, "U32", "GPS TOW at reference time (in msec)."},
                                     {"carr_freq", 28, "U32", "Carrier frequency (Fs = MCLK/64)."},
                                     {"delta_phase", 32, "U32", "Phase changed observed during meas period."}});
    // The sampling time starts at byte 2 here instead of 0, so the channels begin at byte 6 and
    // end at 6 + 432 = 438, which is 219 words.
    Leaves track2 = {{"dwSamplingTime", 2, "U32", ""}};
    AddGroups(track2, "channel", 12, 6, 36, channel2);
    ExpectLeaves(2, 0x0201, tbpgen::PatternData(219, 12), track2);

    // Subframe.
    auto words = [](std::uint32_t base) {
        // Ten double words of four bytes follow the base. From base 12 they end at byte 52, from
        // base 14 at byte 54, where the next row of the respective layout begins.
        Leaves w;
        for (std::uint32_t i = 0; i < 10; ++i)
            w.push_back({"word[" + std::to_string(i) + "]", base + 4 * i, "U32h", "The collected data for a subframe."});
        return w;
    };
    Leaves sub1 = {{"prn", 0, "U16", "PRN number for transmitting satellite."},
                   {"sid", 2, "U16h", "Subframe ID (1-5)."},
                   {"tow", 4, "U32", "TOW count (1.5s)."},
                   {"tow_time", 8, "U32", "Timestamp of the last bit of this subframe."}};
    for (const Leaf& w : words(12))
        sub1.push_back(w);
    // With the words starting at byte 12, min_cn0 comes behind them at 52 and qw at 54; the
    // message ends at byte 58, or 29 words.
    sub1.insert(sub1.end(), {{"min_cn0", 52, "U16", "Minimum observed C/N0 during subframe."},
                             {"qw", 54, "U32h", "Quality."}});
    ExpectLeaves(1, 0x0202, tbpgen::PatternData(29, 13), sub1);
    // Here min_cn0 sits at byte 4, ahead of the time values. That moves the words up to byte 14,
    // while qw stays at 54 and the total size stays the same.
    Leaves sub2 = {{"prn", 0, "U8", "PRN number for transmitting satellite."},
                   {"Prn_flags", 1, "U8h", kFlags},
                   {"sid", 2, "U16h", "Subframe ID (1-5)."},
                   {"min_cn0", 4, "U16", "Minimum observed C/N0 during subframe."},
                   {"tow", 6, "U32", "TOW count (1.5s)."},
                   {"tow_time", 10, "U32", "Timestamp of the last bit of this subframe."}};
    for (const Leaf& w : words(14))
        sub2.push_back(w);
    sub2.push_back({"qw", 54, "U32h", "Quality."});
    ExpectLeaves(2, 0x0202, tbpgen::PatternData(29, 14), sub2);

    // Satellite info.
    Leaves sat1 = {{"week", 0, "U16", ""}, {"tow", 2, "U32", "ms"}};
    // The records start behind week and tow at byte 6, 38 bytes each; 6 + 12 * 38 = 462 bytes are
    // the 231 words supplied.
    AddGroups(sat1, "satellite", 12, 6, 38,
              {{"wPrn", 0, "U16", ""},
               {"fLatitude", 2, "F48", "rad"},
               {"fLongitude", 8, "F48", "rad"},
               {"fAzimuth", 14, "F48", "rad"},
               {"fElevation", 20, "F48", "rad"},
               {"fRange", 26, "F48", "(real)"},
               {"wStrength", 32, "U16", "dB-Hz"},
               {"wUsage", 34, "U16", ""},
               {"wQuality", 36, "U16", "1 = sig available, not available for use in naviagation"}});
    ExpectLeaves(1, 0x0204, tbpgen::PatternData(231, 15), sat1);
    Leaves sat2 = {{"week", 0, "U16", ""}, {"tow", 2, "U32", "ms"}};
    // Three records are enough, as this variant shows as many as the data holds: 6 + 3 * 44 = 138
    // bytes. Within a record r_usr ends at byte 34 and snr starts at 40, so the six bytes between
    // belong to no expected row.
    AddGroups(sat2, "satellite", 3, 6, 44,
              {{"prn", 0, "U8", ""},
               {"Prn_flags", 1, "U8h", kFlags},
               {"quality", 2, "U16", "1 = sig available, not available for use in naviagation"},
               {"lat", 4, "F48", "rad"},
               {"lon", 10, "F48", "rad"},
               {"azi", 16, "F48", "rad"},
               {"ele", 22, "F48", "rad"},
               {"r_usr", 28, "F48", "real distance to user"},
               {"snr", 40, "U16", "dB-Hz"},
               {"usage", 42, "U16", ""}});
    ExpectLeaves(2, 0x0204, tbpgen::PatternData(69, 16), sat2); // 69 words: 3 satellites

    // Ephemeris: the rows in the second variant's order; the first variant puts "Fit" last.
    const char* const prnComment = "PRN number";
    // The positions are those of the second variant, where Fit takes bytes 84 and 85 and these
    // rows start at 86.
    Leaves ephTail = {
        {"Toc", 86, "F48", "Reference time for clock corrections (seconds)"},
        {"DeltaN", 92, "F48", "Mean motion difference (rad/s)"},
        {"Crs", 98, "F48", "Amplitude of the sin harmonic correction to the orbit radius (m)"},
        {"Crc", 104, "F48", "Amplitude of the cos harmonic correction to the orbit radius (m)"},
        {"Cus", 110, "F48", "Amplitude of the sin harmonic correction to the argument of latitude (rad)"},
        {"Cuc", 116, "F48", "Amplitude of the cos harmonic correction to the argument of latitude (rad)"},
        {"Cis", 122, "F48", "Amplitude of the sin harmonic correction to inclination (rad)"},
        {"Cic", 128, "F48", "Amplitude of the cos harmonic correction to inclination (rad)"},
        {"Idot", 134, "F48", "Rate of inclination (rad/s)"}};
    // The part from byte 2 to byte 84 that both variants have in common; the satellite number in
    // front of it differs and is added separately.
    const Leaves ephBody = {
        {"Health", 2, "U16h", "Almanac identifier (0xF000) and SV health (12 LSBs)"},
        {"ToeWeek", 4, "U16", "GPS week of time of ephemeris"},
        {"Toe", 6, "F48", "Reference time for ephemeris (seconds)"},
        {"Ecc", 12, "F48", "Eccentricity"},
        {"I0", 18, "F48", "Inclination at reference time toe (rad)"},
        {"OmegaDot", 24, "F48", "Rate of right ascension (rad/s)"},
        {"Sqrta", 30, "F48", "Square root of the semimajor axis (m^1/2)"},
        {"Omega0", 36, "F48", "Right ascension at reference time toe (rad)"},
        {"Omega", 42, "F48", "Argument of perigee (rad)"},
        {"M0", 48, "F48", "Mean anomaly at reference time toe (rad)"},
        {"Af0", 54, "F48", "SV Clock Correction: (sec)"},
        {"Af1", 60, "F48", "SV Clock Correction: (sec/sec)"},
        {"Af2", 66, "F48", "SV Clock Correction: (sec/sec^2)"},
        {"GroupDelay", 72, "F48", "Group delay (seconds)"},
        {"IODC", 78, "U16h", "Issue Of Data Clock"},
        {"IODE", 80, "U16h", "Issue Of Data Ephemeris"},
        {"TocWeek", 82, "U16", "GPS week of time of corrections"}};
    Leaves eph1 = {{"Prn", 0, "U16", prnComment}};
    eph1.insert(eph1.end(), ephBody.begin(), ephBody.end());
    // Without Fit in front, the tail starts two bytes earlier: Toc moves from 86 to 84, and Idot
    // from 134 to 132.
    for (const Leaf& l : Shifted(ephTail, -2))
        eph1.push_back(l);
    // Idot ends at 132 + 6 = 138, which is where Fit belongs in the first variant.
    eph1.push_back({"Fit", 138, "U16", "Curve fit interval (coded)"});
    ExpectLeaves(1, 0x020C, tbpgen::PatternData(70, 17), eph1);
    Leaves eph2 = {{"prn", 0, "U8", prnComment}, {"Prn_flags", 1, "U8h", kFlags}};
    eph2.insert(eph2.end(), ephBody.begin(), ephBody.end());
    // Fit has to be added between body and tail, because the rows are compared in tree order and
    // it sits at byte 84 here.
    eph2.push_back({"Fit", 84, "U16", "Curve fit interval (coded)"});
    eph2.insert(eph2.end(), ephTail.begin(), ephTail.end());
    ExpectLeaves(2, 0x020C, tbpgen::PatternData(73, 18), eph2);

    // Almanac.
    const Leaves almBody = {{"Health", 2, "U16h", "SV health"},
                            {"WNa", 4, "U16", "Almanac week"},
                            {"Toa", 6, "U32", "Reference time for almanac (seconds)"},
                            {"Ecc", 10, "F48", "Eccentricity"},
                            {"I0", 16, "F48", "Inclination at reference time toe (rad)"},
                            {"OmegaDot", 22, "F48", "Rate of right ascension (rad/s)"},
                            {"Sqrta", 28, "F48", "Square root of the semimajor axis (m^1/2)"},
                            {"Omega0", 34, "F48", "Right ascension at reference time toe (rad)"},
                            {"Omega", 40, "F48", "Argument of perigee (rad)"},
                            {"M0", 46, "F48", "Mean anomaly at reference time toe (rad)"},
                            {"Af0", 52, "F48", "SV Clock Correction: (sec)"},
                            {"Af1", 58, "F48", "SV Clock Correction: (sec/sec)"}};
    // As with the ephemeris, the variants differ in the first word: one 16-bit number, or a number
    // byte and a flags byte.
    Leaves alm1 = {{"Prn", 0, "U16", prnComment}};
    alm1.insert(alm1.end(), almBody.begin(), almBody.end());
    ExpectLeaves(1, 0x020D, tbpgen::PatternData(32, 19), alm1);
    Leaves alm2 = {{"prn", 0, "U8", prnComment}, {"Prn_flags", 1, "U8h", kFlags}};
    alm2.insert(alm2.end(), almBody.begin(), almBody.end());
    // The rows end at byte 58 + 6 = 64, or 32 words, in both variants; the data of the second
    // variant runs three words beyond that.
    ExpectLeaves(2, 0x020D, tbpgen::PatternData(35, 20), alm2);

    // UTC and ionosphere: first variant in table order, second in the order of its own positions.
    const char* const vertical = "Coefficients for vertical delay calculation";
    const char* const period = "Coefficients for model period calculation";
    // These rows are named one by one because the second variant takes over their type and comment
    // but not their position.
    const Leaf tow = {"Tow", 0, "U32", "If lTow = -1 , The UTC_IONO is not valid"};
    const Leaf week = {"GPSweek", 4, "U16", "If iGPSweek = -1 , we haven't got reliable GPS week (yet)"};
    const Leaf a0 = {"A0", 6, "F48", "Constant term for GPS/UTC difference (seconds)"};
    const Leaf a1 = {"A1", 12, "F48", "First order term for GPS/UTC difference (sec/sec)"};
    // The positions are the first variant's. The second variant stores the same six rows behind
    // the coefficients and swaps the first two.
    const Leaves leap = {{"DtLS", 18, "U16", "Delta time due to leap seconds (seconds)"},
                         {"tot", 20, "U32", "Reference time for UTC data (seconds)"},
                         {"WNt", 24, "U16", "UTC reference week number (weeks)"},
                         {"WNLSF", 26, "U16", "UTC week number for future leap second (weeks)"},
                         {"DN", 28, "U16", "Day number for future leap second (days)"},
                         {"DtLSF", 30, "U16", "Delta time due to future leap second (seconds)"}};
    Leaves coefficients;
    // Eight values of six bytes follow from byte 32: Alpha0 to Alpha3 at 32 to 50, then Beta0 to
    // Beta3 at 56 to 74. They end at byte 80, the end of the 40 words.
    for (int i = 0; i < 8; ++i)
        coefficients.push_back({(i < 4 ? "Alpha" : "Beta") + std::to_string(i % 4),
                                32 + 6 * static_cast<std::uint32_t>(i), "F48", i < 4 ? vertical : period});
    Leaves utc1 = {tow, week, a0, a1};
    utc1.insert(utc1.end(), leap.begin(), leap.end());
    utc1.insert(utc1.end(), coefficients.begin(), coefficients.end());
    ExpectLeaves(1, 0x020E, tbpgen::PatternData(40, 21), utc1);
    // The two-byte week goes first and tow follows at byte 2. Together they still fill six bytes,
    // so A0 and A1 keep their places.
    Leaves utc2 = {{week.path, 0, week.type, week.comment}, {tow.path, 2, tow.type, tow.comment}, a0, a1};
    // The leap second rows no longer stand in between, which moves the coefficients from byte 32
    // to 18; the last one ends at byte 66, where tot begins.
    for (const Leaf& c : Shifted(coefficients, -14))
        utc2.push_back(c);
    // Second variant: tot 66, DtLS 70, WNt 72, WNLSF 74, DN 76, DtLSF 78.
    utc2.push_back({leap[1].path, 66, leap[1].type, leap[1].comment});
    utc2.push_back({leap[0].path, 70, leap[0].type, leap[0].comment});
    // The remaining four rows are words in sequence: index 2 gives byte 72, index 5 gives 72 + 2 *
    // 3 = 78.
    for (std::size_t i = 2; i < leap.size(); ++i)
        utc2.push_back({leap[i].path, 72 + 2 * static_cast<std::uint32_t>(i - 2), leap[i].type, leap[i].comment});
    ExpectLeaves(2, 0x020E, tbpgen::PatternData(41, 22), utc2);

    // Visibility list: the first variant with 2 entries announced, the second with its header only.
    Leaves vis1 = {{"SV_list_issue", 0, "U16", ""},
                   {"week", 2, "U16", ""},
                   {"tow", 4, "U32", "TOW list was generated"},
                   {"tl", 8, "U32", "TOW for which the list was generated"},
                   {"tu", 12, "U32", "list update interval"},
                   {"x", 16, "F48", "user coordinates (m)"},
                   {"y", 22, "F48", "user coordinates (m)"},
                   {"z", 28, "F48", "user coordinates (m)"},
                   {"nmbr_of_sats", 34, "U16", ""}};
    // Two entries start at byte 36 and are 54 bytes long, so the second begins at 90 and ends at
    // 144, the end of the 72 words.
    AddGroups(vis1, "sat_list", 2, 36, 54,
              {{"prn", 0, "U16", ""},
               {"pri", 2, "U16", ""},
               {"flags", 4, "U16", ""},
               {"doppler", 6, "F48", ""},
               {"doppler_unc", 12, "U16", ""},
               {"doppler_drift", 14, "F48", ""},
               {"code_phase", 20, "U32", "Estimated code phase."},
               {"code_phase_unc", 24, "U32", "Estimated code phase uncertainty."},
               {"strength", 28, "U16", "Signal strength estimate [dBm]"},
               {"bit_sync", 30, "U32", "Time to next data bit boundary"},
               {"timeout", 34, "U32", "Wait period between tries"},
               {"ref_time", 38, "U32", "Reference time when frequencies and code phases were valid."},
               {"azi", 42, "F48", "rad"},
               {"ele", 48, "F48", "rad"}});
    // LayoutData is used instead of plain pattern data because it sets the count word to 2; it
    // does not read the name, so that can stay empty.
    ExpectLeaves(1, 0x0801, LayoutData({0x0801, 1, 72, ""}, 23), vis1);
    // The coordinates are 32-bit integers here, not six-byte floats, and the issue number moves
    // from the front to byte 26.
    const Leaves vis2 = {{"week", 0, "U16", ""},
                         {"tow", 2, "U32", "TOW list was generated"},
                         {"tl", 6, "U32", "TOW for which the list was generated"},
                         {"tu", 10, "U32", "list update interval"},
                         {"x", 14, "I32", "user coordinates (m)"},
                         {"y", 18, "I32", "user coordinates (m)"},
                         {"z", 22, "I32", "user coordinates (m)"},
                         {"SV_list_issue", 26, "U16", ""},
                         {"nmbr_of_sats", 28, "U16", ""}};
    ExpectLeaves(2, 0x0801, tbpgen::PatternData(15, 24), vis2);
}

// Compares two payload trees by names and shown values, not by position or type.
void ExpectSameLeaves(CMsgField* a, CMsgField* b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Comparing the name lists first also proves that both nodes have the same number of children,
    // so the index below is valid for both.
    ASSERT_EQ(ChildNames(a), ChildNames(b)) << a->GetName();
    for (int i = 0; i < a->GetChildCount(); ++i)
    {
        CMsgField* x = a->GetChild(i);
        CMsgField* y = b->GetChild(i);
        if (x->GetChildCount() > 0)
        {
            ExpectSameLeaves(x, y);
        }
        else
        {
            EXPECT_EQ(x->GetValueText(), y->GetValueText()) << x->GetName();
        }
    }
}

// Gives every Float48 leaf a finite value of its own (pattern words make exponents that overflow).
void SetFiniteFloats(CMsgField* node, const tbp::TbpVariant& variant, int& counter)
{
    // The counter is passed by reference through the recursion, so each float gets its own number
    // and two swapped fields would not go unnoticed.
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        // The cast is unchecked and relies on the payload nodes being TBP fields, which is where
        // GetType comes from here.
        auto* child = static_cast<CTbpFieldBase*>(node->GetChild(i));
        SetFiniteFloats(child, variant, counter);
        // The two variants number their field types separately, so the constant to compare with
        // depends on the variant.
        if (child->GetType() == (variant.number == 1 ? tbp::kFieldFloat48 : tbp::kXferFloat48))
        {
            // The first float becomes 1.25, the second 2.25. A quarter is exact in binary, which
            // lets the text come back unchanged in the check below.
            const std::string text = std::to_string(++counter) + ".25";
            ASSERT_TRUE(child->SetValueText(text.c_str(), nullptr));
            EXPECT_EQ(child->GetValueText(), text);
        }
    }
}

// Writes each layout to XML, builds a new message from it and compares the two payloads by their
// shown text.
TEST(TbpNavPayloads, ValuesShowInXmlAndRoundTrip)
{
    for (const Layout& l : kLayouts)
    {
        const std::string label = std::string(l.name) + "_" + std::to_string(l.variant);
        SCOPED_TRACE(label);
        auto original = Received(l.variant, l.id, LayoutData(l, l.id + 7u));
        {
            // The floats must be set before the XML is written, because the comparison at the end
            // needs texts that can be read back. The tree goes out of scope before the message is
            // written.
            const DescPtr desc = Describe(*original);
            int counter = 0;
            SetFiniteFloats(Payload(*desc), original->Variant(), counter);
        }
        std::string xml;
        ASSERT_TRUE(original->WriteXml(&xml));
        EXPECT_NE(xml.find(std::string("Type=\"") + l.name + "\""), std::string::npos);
        // This comes before the visibility lists are skipped, so their XML is checked for being
        // acceptable even though it is not read back.
        ExpectXmllintAccepts(xml, label);

        // Visibility lists are not read back: the second variant's holds signed nodes that no text sets,
        // and the first variant's entries exist only once its count word is set, which the reader's tree
        // (built from the empty frame) never sees.
        if (l.id == 0x0801)
            continue;
        CXmlNode root;
        ASSERT_NE(root.LoadFromString(xml), nullptr);
        // The new message has the class of the original, which means its variant too; the pointer
        // wrapper takes ownership of it.
        MsgPtr<CTbpMsgBase> back(original->NewOfSameClass());
        ASSERT_TRUE(back->CreateFromXml(&root));
        EXPECT_EQ(back->GetMsgId(), l.id);
        // Every payload node of the original shows the same value in the message read back.
        const DescPtr a = Describe(*original);
        // Both trees are described afresh after reading, so the comparison sees what the messages
        // hold now and not what an earlier tree showed.
        const DescPtr b = Describe(*back);
        ExpectSameLeaves(Payload(*a), Payload(*b));
    }
}

// Checks how many repeated records appear for a given amount of data, or for a given count word,
// and where the upper limits cut in.
TEST(TbpNavPayloads, ElementCountsFollowTheirRules)
{
    // Second variant: satellites (22 words) and track channels (18 words) are whole records behind the
    // three leading words, at most 12; the getters fill exactly the records the tree shows.
    struct Count
    {
        std::uint16_t id;
        std::size_t words;
        int records;
    };
    // Records are (words - 3) / 22 for satellites and (words - 3) / 18 for channels, rounded down
    // and capped at 12. So 47 words give 44 / 22 = 2 satellites, 24 give none, and 400 would give
    // 18 but stop at 12.
    const Count counts[] = {
        {0x0204, 66, 2},  {0x0204, 69, 3},  {0x0204, 47, 2},  {0x0204, 24, 0},  {0x0204, 25, 1},
        {0x0204, 400, 12}, {0x0201, 20, 0}, {0x0201, 21, 1},  {0x0201, 38, 1},  {0x0201, 39, 2},
        {0x0201, 219, 12}, {0x0201, 500, 12},
    };
    for (const Count& c : counts)
    {
        SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << c.id << std::dec << ", " << c.words
                                        << " words");
        auto msg = Received(2, c.id, tbpgen::PatternData(c.words, 2));
        const DescPtr desc = Describe(*msg);
        const char* group = c.id == 0x0204 ? "satellite" : "channel";
        int shown = 0;
        // Only names that begin with the group name count, which leaves out week, tow and the
        // sampling time in front of the records.
        for (const std::string& name : ChildNames(Payload(*desc)))
            shown += name.rfind(group, 0) == 0 ? 1 : 0;
        EXPECT_EQ(shown, c.records);

        CFieldRecordArray records;
        ASSERT_TRUE(c.id == 0x0204 ? msg->GetSatInfo(records) : msg->GetTrackData(records));
        int filled = 0;
        // The array may be longer than the number of records received, so its length proves
        // nothing; records with a satellite number set are counted instead.
        for (CFieldRecord& r : records)
            filled += r.GetField(c.id == 0x0204 ? FieldId::SatPrn : FieldId::TrkPrn)->IsEmpty() ? 0 : 1;
        EXPECT_EQ(filled, c.records);
    }
    // First-variant visibility list: nmbr_of_sats entries, at most 32; none for 0.
    for (const auto& [count, entries] : std::vector<std::pair<std::uint16_t, int>>{{40, 32}, {0, 0}, {3, 3}})
    {
        // The header takes 36 bytes or 18 words, an entry 54 bytes or 27 words. The data has room
        // for 32 entries in each case, so the count word decides the result and not the length.
        std::vector<std::uint16_t> words(18 + 32 * 27, 0);
        // Word 17 is data byte 34, the place of nmbr_of_sats.
        words[17] = count;
        const DescPtr desc = Describe(*Received(1, 0x0801, tbpgen::WordsToData(words)));
        // Nine header rows stand in front of the entries, so a count of 40 shows 9 + 32 = 41
        // children and a count of 0 shows 9.
        EXPECT_EQ(Payload(*desc)->GetChildCount(), 9 + entries) << count;
    }
    // First-variant fixed arrays: all 12 track channels of a whole frame.
    const DescPtr track = Describe(*Received(1, 0x0201, tbpgen::PatternData(218, 4)));
    EXPECT_EQ(Payload(*track)->GetChildCount(), 1 + 12);
    // The last channel is looked at to show that it is complete: the number, ten shared rows and
    // four more make 15 leaves.
    EXPECT_EQ(ChildNames(Find(*track, "channel_11_")).size(), 15u);
}

// No payload node lies on the footer or behind it: a short data part shows what it holds, and nothing
// edited through the tree can overwrite the footer.
TEST(TbpNavPayloads, ShortDataPartsShowOnlyWhatTheyHold)
{
    // A data part given in words, together with the top-level names that must be left when the
    // layout is cut off there.
    struct Case
    {
        int variant;
        std::uint16_t id;
        std::size_t words;
        std::vector<std::string> names; // the payload's children
    };
    // The cuts fall on limits. Three words end right behind tow; two words hold just the sampling
    // time; eight words are 16 bytes, where tu ends at 14 and the four-byte x would need 18.
    const Case cases[] = {
        // week, tow, then satellite[0] from data byte 6; its 38 bytes end at byte 44 (22 words).
        {1, 0x0204, 3, {"week", "tow"}},
        {1, 0x0204, 22, {"week", "tow", "satellite[0]"}},
        {1, 0x0201, 2, {"dwSamplingTime"}},
        {2, 0x020E, 3, {"GPSweek", "Tow"}},
        {2, 0x0801, 8, {"week", "tow", "tl", "tu"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " id 0x" << std::hex << c.id);
        auto msg = Received(c.variant, c.id, tbpgen::PatternData(c.words, 5));
        const DescPtr desc = Describe(*msg);
        EXPECT_EQ(ChildNames(Payload(*desc)), c.names);
    }
    // A group partly inside the data part shows the leaves it holds whole.
    const DescPtr sat = Describe(*Received(1, 0x0204, tbpgen::PatternData(8, 6)));
    // Eight words are 16 bytes. The record starts at byte 6, so wPrn ends at 8 and fLatitude at
    // 14, while fLongitude would run to byte 20 and is left out.
    EXPECT_EQ(ChildNames(Find(*sat, "satellite_0_")), (std::vector<std::string>{"wPrn", "fLatitude"}));
}

// Looks at the ends of the payloads, where the variants place their rows differently, and then at
// the start of the second variant's NAV_FIX.
TEST(TbpNavPayloads, NodeOrderWhereItDiffersFromByteOrder)
{
    struct Case
    {
        int variant;
        std::uint16_t id;
        std::vector<std::string> tail; // the last names of the payload
    };
    // In the first variant's subframe min_cn0 stands between the words and qw; in the second it
    // comes near the front and is missing from the tail. Fit closes the ephemeris in the first
    // variant only.
    const Case cases[] = {
        {1, 0x0202, {"word[8]", "word[9]", "min_cn0", "qw"}},
        {2, 0x0202, {"word[8]", "word[9]", "qw"}},
        {1, 0x020C, {"Cic", "Idot", "Fit"}},
        {2, 0x020C, {"Cic", "Idot"}},
        {2, 0x020E, {"tot", "DtLS", "WNt", "WNLSF", "DN", "DtLSF"}},
        {1, 0x020E, {"Beta2", "Beta3"}},
        {2, 0x0203, {"lat_Offset", "lon_Offset", "alt_Offset", "datumID"}},
        {1, 0x0203, {"datumID", "lat_Offset", "lon_Offset", "alt_Offset"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " id 0x" << std::hex << c.id);
        // 110 words are more than any layout in the table needs, so no row at the end is lost to a
        // short data part.
        const DescPtr desc = Describe(*Received(c.variant, c.id, tbpgen::PatternData(110, 3)));
        const std::vector<std::string> names = ChildNames(Payload(*desc));
        // Required before the subtraction below, which would otherwise step in front of the first
        // name.
        ASSERT_GE(names.size(), c.tail.size());
        EXPECT_EQ(
            std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(c.tail.size()), names.end()),
            c.tail);
    }
    // The second variant's fix starts with week and msec; both have the packed UTC date at data byte 172.
    const DescPtr second = Describe(*Received(2, 0x0203, tbpgen::PatternData(103, 4)));
    EXPECT_EQ(ChildNames(Payload(*second))[0], "week");
    EXPECT_EQ(ChildNames(Payload(*second))[1], "msec");
    for (int variant : {1, 2})
    {
        const DescPtr desc = Describe(*Received(variant, 0x0203, tbpgen::PatternData(103, 5)));
        // The three time words keep bytes 172, 174 and 176 in both variants, although rows around
        // them have moved.
        EXPECT_EQ(DataByte(Find(*desc, "UTCyymmdd")), 172u);
        EXPECT_EQ(DataByte(Find(*desc, "UTChhmm")), 174u);
        EXPECT_EQ(DataByte(Find(*desc, "UTCms")), 176u);
    }
}

// Puts hand-made words at known places and reads them back as text, which checks byte order,
// scaling and sign as well as position.
TEST(TbpNavPayloads, KnownValuesShowInTheTree)
{
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        std::vector<std::uint16_t> words(103, 0);
        // Word 86 is data byte 172. The parts are 24 * 512 = 12288, 2 * 32 = 64 and 29, together
        // 12381 or 0x305D, which the tree shows in hexadecimal without unpacking it.
        words[86] = (24 << 9) | (2 << 5) | 29;
        // lat = 0.5 as Float48: mantissa 0x40000000, exponent 0.
        words[17] = 0x0000;
        // Words 17 to 19 are bytes 34 to 39, the place of lat in both variants. The mantissa
        // 0x40000000 divided by 2^31 is 0.5, and exponent 0 leaves it at that.
        words[18] = 0x4000;
        words[19] = 0x0000;
        // The datum number lies at byte 184 in the first variant and at 202 in the second, which
        // are words 92 and 101.
        words[variant == 1 ? 92 : 101] = 7;
        const DescPtr desc = Describe(*Received(variant, 0x0203, tbpgen::WordsToData(words)));
        EXPECT_EQ(Find(*desc, "UTCyymmdd")->GetValueText(), "0x305D");
        EXPECT_EQ(Find(*desc, "lat")->GetValueText(), "0.5");
        EXPECT_EQ(Find(*desc, "lat")->GetComment(), "WGS84 latitude (rad)");
        EXPECT_EQ(Find(*desc, "datumID")->GetValueText(), "7");
        EXPECT_EQ(Find(*desc, "mode_indicator")->GetComment(), "0=nofix 1=1D 2=2D 3=3D");
    }
    // Second variant: a PRN byte with its flags byte, and the signed user coordinates of the list.
    const DescPtr sat = Describe(*Received(2, 0x0204, tbpgen::WordsToData({0, 0, 0, 0x0217})));
    // The number and flags bytes at 6 and 7 would fit into these eight bytes. The second variant
    // still shows nothing, because it counts whole records of 22 words, whereas the first variant
    // shows a partial record.
    EXPECT_TRUE(Find(*sat, "satellite_0_") == nullptr); // 4 words hold no satellite
    // Three leading words and one record of 22 make 25, the smallest data part that shows a
    // satellite.
    std::vector<std::uint16_t> list(25, 0);
    // Word 3 opens the record. Its low byte 0x17 is the satellite number 23 and its high byte 0x02
    // holds the flags, since data is stored low byte first.
    list[3] = 0x0217;
    const DescPtr withSat = Describe(*Received(2, 0x0204, tbpgen::WordsToData(list)));
    EXPECT_EQ(Find(*withSat, "satellite_0_\\prn")->GetValueText(), "23");
    EXPECT_EQ(Find(*withSat, "satellite_0_\\Prn_flags")->GetValueText(), "0x02");
    EXPECT_EQ(Find(*withSat, "satellite_0_\\Prn_flags")->GetComment(),
              "0x01 = Phantom, 0x02 = Cross Correlation");
    const DescPtr vis =
        Describe(*Received(2, 0x0801, tbpgen::WordsToData({0, 0, 0, 0, 0, 0, 0, 0xFFFB, 0xFFFF})));
    // The coordinate takes words 7 and 8, low word first: 0xFFFFFFFB, which is -5 as a signed
    // 32-bit number. Nine words are just enough, as x ends at byte 18.
    EXPECT_EQ(Find(*vis, "x")->GetValueText(), "-5");
}

} // namespace
