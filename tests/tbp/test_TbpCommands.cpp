// TBP configuration commands and answers: code maps, the worked command vectors, packing and decoding of
// every section checked against the configuration layouts' nodes, and the refusals.
#include "protocols/tbp/TbpCommands.h"

#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgXml.h"
#include "platform/Numbers.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/tbp/TbpCommandCases.h"
#include "tests/tbp/TbpTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;
using tbptest::Describe;
using tbptest::MsgPtr;
using tbptest::NewMsg;
using tbptest::Received;
using tbpcmd::Padded;
using tbpcmd::Record;

// A command message as the protocol makes it: by name, with the empty frame and status Ok.
MsgPtr<CTbpMsgBase> NewCommand(int variant)
{
    // NewMsg only creates the object. CreateEmpty names the message and gives it the empty frame
    // that BuildFromParams then fills, so a failure here explains later failures in the calling
    // test.
    auto msg = NewMsg(variant);
    EXPECT_TRUE(msg->CreateEmpty("TBPMSG_DATA_APP_PROF_COMMAND", nullptr));
    return msg;
}

// Copies the frame out of the message as it goes on the wire. The copy belongs to the caller, so
// it can be kept and compared whatever happens to the message afterwards.
Bytes WireFrame(CTbpMsgBase& msg)
{
    const std::uint8_t* wire = msg.GetWireFrame();
    return Bytes(wire, wire + msg.GetSize(true));
}

// Reads the data part word by word up to the message's own bounded count. Comparing the result
// with a table row therefore checks the number of data words as well as their values: a version
// query must give 59 words in the first variant but 5 in the second.
std::vector<std::uint16_t> DataWords(const CTbpMsgBase& msg)
{
    std::vector<std::uint16_t> words;
    for (std::uint32_t k = 0; k < msg.BoundedDataWords(); ++k)
        words.push_back(msg.DataWord(k));
    return words;
}

// ---- Code maps ----------------------------------------------------------------------------------------

TEST(TbpCodes, MapsOfBothVariantsAndTheirInverse)
{
    // One abstract code with the word each variant sends for it. The first variant has no column
    // for its inverse, because there the inverse must return the code itself in every row.
    struct Row
    {
        std::uint16_t code;
        std::uint16_t first;
        std::uint16_t second;
        std::uint16_t secondBack; // what the second variant's inverse gives for its value
    };
    // The variants number the same control actions differently: 402 is sent as 2 or 5, and 403 as
    // 3 or 2. Where the second variant has no word of its own it gives 0, so 305 reads back as 300
    // and 406 as 400; secondBack records that loss.
    const Row rows[] = {
        {100, 0, 0, 100},           {101, 1, 1, 101},   {102, 2, 0x0201, 102}, {200, 0, 0, 200},
        {201, 0x0101, 0x0101, 201}, {300, 0, 0, 300},   {301, 10, 10, 301},    {302, 9, 9, 302},
        {303, 13, 13, 303},         {304, 16, 16, 304}, {305, 17, 0, 300},     {400, 0, 0, 400},
        {401, 1, 1, 401},           {402, 2, 5, 402},   {403, 3, 2, 403},      {404, 404, 3, 404},
        {405, 4, 4, 405},           {406, 5, 0, 400},   {407, 6, 0, 400},      {408, 7, 0, 400},
        {500, 0, 0, 500},           {503, 3, 3, 503},   {600, 0, 0, 600},      {602, 2, 2, 602},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.code);
        // Integer division drops the last two digits, so 405 gives the kind 400. The inverse needs
        // the kind because a word alone is ambiguous: 0 stands for 100, 200, 300, 400, 500 or 600
        // depending on where it is used.
        const std::uint16_t kind = static_cast<std::uint16_t>(r.code / 100 * 100);
        EXPECT_EQ(tbp::FirstToTbpCode(r.code), r.first);
        EXPECT_EQ(tbp::SecondToTbpCode(r.code), r.second);
        // The same map reached through the variant object must agree with the direct function.
        EXPECT_EQ(tbp::ToTbpCode(tbp::SecondVariant(), r.code), r.second);
        EXPECT_EQ(tbp::FirstFromTbpCode(r.first, kind), r.code); // 404 passes unchanged both ways
        EXPECT_EQ(tbp::SecondFromTbpCode(r.second, kind), r.secondBack);
        // A word of 0 can be a real value or mean that there is none, and the round trip tells
        // which. Code 300 gives 0 and comes back as 300, so it exists; 305 also gives 0 but comes
        // back as 300, so it does not.
        EXPECT_EQ(tbp::SecondHasTbpCode(r.code), r.second != 0 || r.secondBack == r.code);
    }
    // Unknown codes and values: the first variant keeps them, the second gives 0.
    EXPECT_EQ(tbp::FirstToTbpCode(7), 7);
    EXPECT_EQ(tbp::SecondToTbpCode(7), 0);
    EXPECT_FALSE(tbp::SecondHasTbpCode(7));
    EXPECT_EQ(tbp::FirstFromTbpCode(99, tbp::kCodeKindSection), 99);
    // 700 is not a known kind, so the first variant returns the word as it came.
    EXPECT_EQ(tbp::FirstFromTbpCode(1, 700), 1);
    // 0x1100 is the class word of the second-variant query rows in the command table, yet the
    // inverse map reads it as 102. It does not lead back to the query code 100, whose mapped word
    // is 0.
    EXPECT_EQ(tbp::SecondFromTbpCode(0x1100, tbp::kCodeKindClass), 102);
    EXPECT_EQ(tbp::SecondFromTbpCode(17, tbp::kCodeKindSection), 0);
    // Section word 17 has a code in the first variant only; the line above gets 0 for the same
    // word from the second.
    EXPECT_EQ(tbp::FromTbpCode(tbp::FirstVariant(), 17, tbp::kCodeKindSection), 305);
}

// ---- Worked command vectors -----------------------------------------------------------------------------

TEST(TbpCommands, WorkedExamplesGiveTheirDataWordsAndWireBytes)
{
    for (const tbpcmd::Case& c : tbpcmd::Cases())
    {
        SCOPED_TRACE(c.label);
        auto msg = NewCommand(c.variant);
        // The build gets a copy, so the static table shared by the tests keeps its rows whatever
        // the call does to the record.
        CFieldRecord record = c.record;
        ASSERT_TRUE(msg->BuildFromParams(&record));
        EXPECT_EQ(DataWords(*msg), c.data);
        EXPECT_TRUE(msg->Validate());
        // An empty wire vector means that the row gives no frame, not that an empty frame is
        // expected; such rows are checked by their data words alone.
        if (!c.wire.empty())
        {
            EXPECT_EQ(WireFrame(*msg), c.wire);
        }
    }

    // The first-variant output set on the wire: 130 bytes, the flags byte zero (no stale byte).
    auto msg = NewCommand(1);
    CFieldRecord outputSet = tbpcmd::FirstOutputSet();
    ASSERT_TRUE(msg->BuildFromParams(&outputSet));
    const Bytes wire = WireFrame(*msg);
    // 59 data words are 118 bytes; 10 header bytes in front and 2 closing bytes make 130.
    ASSERT_EQ(wire.size(), 130u);
    // The header holds 0x003E = 62, which is the 59 data words plus 3, and later 0x003B = 59
    // itself; the second-variant vectors keep the same difference, 8 for 5 words. From byte 10 on
    // come class 1, two zero words, the length 0x006E = 110, protocol 0x0101, port 1, interval
    // 0x03E8 = 1000, the speed 115200 = 0x1C200 as 0xC200 then 0x0001, and the first mask. Within
    // a word the high byte goes first.
    const Bytes head{0x54, 0x6B, 0x00, 0x3E, 0x02, 0x06, 0x00, 0x01, 0x00, 0x3B,
                     0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6E, 0x01, 0x01,
                     0x00, 0x01, 0x03, 0xE8, 0xC2, 0x00, 0x00, 0x01, 0x00, 0x01};
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 30), head);
    // The frame ends in the same two bytes as the second-variant vectors of the command table.
    EXPECT_EQ(Bytes(wire.end() - 2, wire.end()), (Bytes{0x12, 0x34}));
}

// Each record must make BuildFromParams return false. The rows change one thing at a time, so that
// a refusal can be traced to the rule named in the label.
TEST(TbpCommands, CommandsThatCannotBeBuiltAreRefused)
{
    struct Case
    {
        const char* label;
        int variant;
        CFieldRecord record;
    };
    // The count promises 4 masks while the array set below holds 3, so packing by the count would
    // run past the array.
    CFieldRecord tooManyMasks = Record({{1, 101}, {2, 300}, {9, 4}});
    const std::uint16_t three[] = {1, 2, 3};
    tooManyMasks.GetField(FieldId::OutputMasks)->SetWordArray(three, 3);
    // The array gets 60 words, more than the count of 51 asks for. The record can then be refused
    // only for exceeding 50, not for a short array.
    CFieldRecord aboveFifty = Record({{1, 101}, {2, 300}, {9, 51}});
    const std::vector<std::uint16_t> many(60, 7);
    aboveFifty.GetField(FieldId::OutputMasks)->SetWordArray(many.data(), 60);
    // A check of the mapped word alone would not catch all of these. Code 300 used as a class maps
    // to 0, the same word as the valid class 100, so the kind of the code matters too. Section
    // number 11 is refused here although the first variant accepts it as a plain number.
    const Case cases[] = {
        // The second variant has no value of its own for these: never section 0 or a query by accident.
        {"second position pinning", 2, Record({{1, 101}, {2, 305}})},
        {"second plain section number", 2, Record({{1, 101}, {2, 11}})},
        {"second unknown class", 2, Record({{1, 103}, {2, 300}})},
        {"second section code as class", 2, Record({{1, 300}, {2, 300}})},
        // A mask count that the array does not hold, or above 50, is refused in both variants.
        {"first masks beyond the array", 1, tooManyMasks},
        {"second masks beyond the array", 2, tooManyMasks},
        {"first masks above fifty", 1, aboveFifty},
        {"second masks without an array", 2, Record({{1, 101}, {2, 300}, {9, 2}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto msg = NewCommand(c.variant);
        CFieldRecord record = c.record;
        EXPECT_FALSE(msg->BuildFromParams(&record));
    }
    auto msg = NewCommand(2);
    // A missing record is refused as well, on a message that is otherwise ready to be built.
    EXPECT_FALSE(msg->BuildFromParams(nullptr));

    // A message whose status forbids new data reports the failure of its data setter.
    auto received = Received(1, 0x0207, tbpgen::WordsToData({0, 9, 0, 0}));
    received->SetStatus(MsgStatus::Error);
    // This record is the one from the "first version query" row, which builds without trouble on a
    // fresh message, so the failure comes from the status and not from the parameters.
    CFieldRecord query = Record({{1, 100}, {2, 302}});
    EXPECT_FALSE(received->BuildFromParams(&query));
}

// ---- Every section: packing and decoding against the layout nodes of the same name --------------------

// One key of a section: its node in each variant's layout (null: not in that variant). Codes carry
// the abstract code of the record and the word each variant sends for it.
struct Key
{
    // The key under which the value stands in the command record; the same key must hold it again
    // after decoding.
    int fieldId;
    const char* firstNode;
    const char* secondNode;
    // 0 marks a plain value. When it is set, the record carries this code while the frame carries
    // firstWire or secondWire, as with control mode 403, sent as 3 or 2.
    std::uint16_t code = 0;
    std::uint16_t firstWire = 0;
    std::uint16_t secondWire = 0;
};

// One configuration section as both variants know it. The test reads from it where to put the
// section number, how long an answer to make and which keys to fill.
struct Section
{
    // The number as it stands in the frame's header word, which can differ from the record's code:
    // section 9 is addressed as 302.
    std::uint16_t number;
    const char* group;
    std::uint16_t firstCode;   // FieldId 2 of a first-variant command (a code or the plain number)
    std::uint16_t secondCode;  // FieldId 2 of a second-variant command; 0: the variant cannot address it
    // With 0 here the second variant has no such section, and the test skips it there altogether.
    std::uint16_t secondWords; // data words of a second-variant answer that shows the section
    std::vector<Key> keys;
};

// The group and node names are lookup keys for the layout trees, so they must follow the layout's
// own spelling, as in "position_treshold"; any other spelling fails the node lookup. To cover a
// new field, add a key with its node name in each variant and a null where a variant lacks it. The
// list is static because the test keeps pointers to its keys.
const std::vector<Section>& Sections()
{
    static const std::vector<Section> sections = {
        {0,
         "Output section",
         300,
         300,
         59,
         {{FieldId::OutputProtocol, "protocol", "protocol", 201, 0x0101, 0x0101},
          {FieldId::OutputPort, "outputport", "outputport"},
          {FieldId::OutputInterval, "interval", "interval"},
          {FieldId::OutputSpeed, "speed", "speed"},
          {FieldId::OutputMasks, "mask[0]", "mask[0]"}}},
        {1,
         "Dynamics section",
         1,
         0,
         19,
         {{FieldId::DynMinSpeed, "min_speed", "min_speed"},
          {FieldId::DynMaxSpeed, "max_speed", "max_speed"},
          {FieldId::DynMinClimb, "min_climb", "min_climb"},
          {FieldId::DynMaxClimb, "max_climb", "max_climb"},
          {FieldId::DynMaxVelocity, "max_velocity", "max_velocity"},
          {FieldId::DynMaxAcceleration, "max_acceleration", "max_acceleration"},
          {FieldId::DynMaxAltitude, "max_altitude", "max_altitude"},
          {FieldId::DynMinAltitude, "min_altitude", "min_altitude"},
          {FieldId::DynLgfPosChangeLimit, "LGF_pos_change_lim", "LGF_pos_change_lim"},
          {FieldId::DynLgfSaveInterval, "LGF_save_interval", "LGF_save_interval"},
          {FieldId::DynSignalStrength, "signal_strength", "signal_strength"},
          {FieldId::DynTEff, "T_eff", "T_eff"},
          {FieldId::DynCcCn0Diff, "cc_CN0_diff", "cc_CN0_diff"}}},
        {3,
         "User section",
         3,
         0,
         5,
         {{FieldId::UserHourZone, "hour_zone", "hour_zone"}, {FieldId::UserMinZone, "min_zone", "min_zone"}}},
        {4,
         "Debugger section",
         4,
         0,
         5,
         {{FieldId::DebugInterval, "interval", "interval"}, {FieldId::DebugGpioLed, "gpio_led", "gpio_led"}}},
        {8,
         "Navigation section",
         8,
         0,
         23,
         {{FieldId::NavWeek, "LGF_week", "week"},
          {FieldId::NavTow, "LGF_tow", "tow"},
          {FieldId::NavLgfX, "LGF_x", "LGF_x"},
          {FieldId::NavLgfY, "LGF_y", "LGF_y"},
          {FieldId::NavLgfZ, "LGF_z", "LGF_z"},
          {FieldId::NavMclkOffset, "meas_mclk", "mclk_offset"},
          {FieldId::NavA0, "a0", "a0"},
          {FieldId::NavA1, "a1", "a1"},
          {FieldId::NavA2, "a2", "a2"},
          {FieldId::NavA3, "a3", "a3"},
          {FieldId::NavB0, "b0", "b0"},
          {FieldId::NavB1, "b1", "b1"},
          {FieldId::NavB2, "b2", "b2"},
          {FieldId::NavB3, "b3", "b3"}}},
        {9,
         "Version section",
         302,
         302,
         45,
         {{FieldId::VersionProduct, "Sarlo", "Sarlo"},
          {FieldId::VersionBaseband, "BB", "BB"},
          {FieldId::VersionFlash, "flash", "flash"},
          {FieldId::VersionTcxoFreq25C, nullptr, "TCXO_frq_25C"},
          {FieldId::VersionSerial, "serial", "serial"},
          {FieldId::VersionTbp, "tbp", "tbp"},
          {FieldId::VersionRfIc, "RF_IC", "RF_IC"},
          {FieldId::VersionRfMode, "RF_mode", "RF_mode"},
          {FieldId::VersionRfXcs, "RF_xCs", "RF_xCs"},
          {FieldId::VersionTcxoPpb, nullptr, "TCXO_ppb"},
          {FieldId::VersionTcxoFreq, nullptr, "TCXO_frq"},
          {FieldId::VersionNominalMclk, "RF_mclk", "nominal_mclk"},
          {FieldId::VersionNominalMclkFraction, nullptr, "nominal_mclk_fraction"}}},
        {10,
         "Control section",
         301,
         301,
         9,
         {{FieldId::ControlMode, "mode", "mode", 403, 3, 2},
          {FieldId::ControlSleep, "sleep", "sleep", 601, 1, 1},
          {FieldId::ControlWinMode, "winmode", "winmode", 502, 2, 2}}},
        {11,
         "Algorithm section",
         11,
         0,
         31,
         {{FieldId::AlgoSbas, "sbas", "sbas"},
          {FieldId::AlgoPrefilter, "prefilter", "prefilter"},
          {FieldId::AlgoRaimMode, "raim_mode", "raim_mode"},
          {FieldId::AlgoNavMode, "nav_mode", "nav_mode"},
          {FieldId::AlgoPostfilter, "postfilter", "postfilter"},
          {FieldId::AlgoEleHard, "ele_hard", "ele_hard"},
          {FieldId::AlgoEleSoft, "ele_soft", "ele_soft"},
          {FieldId::AlgoAltAiding, "alt_aiding", "alt_aiding"},
          {FieldId::AlgoAltAidingValue, "alt_aiding_value", "alt_aiding_value"},
          {FieldId::AlgoEnvironment, "environment", "environment"},
          {FieldId::AlgoIntervalEphe, "interval_ephe", "interval_ephe"},
          {FieldId::AlgoIntervalAlm, "interval_alm", "interval_alm"},
          {FieldId::AlgoIntervalIono, "interval_iono", "interval_iono"},
          {FieldId::AlgoMeasPseVar, "meas_pse_var", "meas_pse_var"},
          {FieldId::AlgoMeasDopVar, "meas_dop_var", "meas_dop_var"},
          {FieldId::AlgoProcessSpVar, "process_sp_var", "process_sp_var"},
          {FieldId::AlgoProcessSgVar, "process_sg_var", "process_sg_var"},
          {FieldId::AlgoProcessSfVar, "process_sf_var", "process_sf_var"}}},
        {12, "Antenna section", 12, 0, 5, {{FieldId::AntennaCableLength, "cable_length", "cable_length"}}},
        {13,
         "Datum section",
         303,
         303,
         23,
         {{FieldId::DatumDx, "DX", "DX"},
          {FieldId::DatumDy, "DY", "DY"},
          {FieldId::DatumDz, "DZ", "DZ"},
          {FieldId::DatumDa, "DA", "DA"},
          {FieldId::DatumDf, "DF", "DF"},
          {FieldId::DatumName, "Name", "Name"},
          {FieldId::DatumSet, "Set", "Set"}}},
        {16, "Datum Select section", 304, 304, 5, {{FieldId::DatumSelectSet, "Set", "Set"}}},
        {17,
         "Section position pinning",
         305,
         0,
         0,
         {{FieldId::PinPositionThreshold, "position_treshold", nullptr},
          {FieldId::PinVelocityThreshold, "velocity_treshold", nullptr}}},
    };
    return sections;
}

// Two different nonzero words, so that swapped or shifted masks show up; the decoding check also
// expects the third mask to be 0.
constexpr std::uint16_t kMasks[] = {0x0A0A, 0x0B0B};

// The value a key carries in the test, chosen from the node's kind and width so that it fits: distinct
// per key, positive, the 32-bit ones with a high word.
struct Value
{
    // Selects which member below holds the value, and with it the record setter, the frame
    // encoding and the comparison used for the key.
    enum Kind
    {
        Integer,
        Real,
        Text
    } kind = Integer;
    std::uint32_t integer = 0;
    double real = 0;
    std::string text;
};

// Derives the value from the layout node, so the table needs no sample values. A one-byte node
// gets 100 plus the field id, which fits only up to id 155: beyond that the frame would hold just
// the low byte, while the expected text would still show the whole number.
Value ValueFor(const Key& key, const CTbpFieldBase& node, std::uint32_t width)
{
    Value v;
    CMsgFieldFormat format;
    const bool hasFormat = node.GetFormat(format);
    // A node without a format counts as an integer, and the format is looked at only when the node
    // supplied one.
    if (hasFormat && format.decimalPoint)
    {
        v.kind = Value::Real;
        v.real = 0.5 + key.fieldId;
    }
    else if (hasFormat && !format.numbersOnly)
    {
        v.kind = Value::Text;
        // The text has to fit into its node, because it is later copied into the data by its own
        // length; the datum name gets the shorter one.
        v.text = key.fieldId == FieldId::DatumName ? "WGS-84" : "Fw 1.02 beta";
    }
    else if (width == 4)
        v.integer = 0x12340000u + 100u + static_cast<std::uint32_t>(key.fieldId);
    else
        v.integer = 100u + static_cast<std::uint32_t>(key.fieldId);
    if (key.code != 0)
        v.integer = 0; // set from the variant's wire value by the caller
    return v;
}

// Builds the path from the tree names in the table, converting each part to its XML form. The
// pointer starts as null and the cast keeps null, so callers must test the result before using it.
CTbpFieldBase* FindNode(CMsgDesc& desc, const std::string& group, const char* name)
{
    CMsgField* field = nullptr;
    FindMsgFieldByPath(
        &desc, "\\TBP_Datapart\\" + FieldNameToXmlName(group) + "\\" + FieldNameToXmlName(name), -1, &field);
    return static_cast<CTbpFieldBase*>(field);
}

// The test's values are exact binary fractions and positive integers: every node type shows them alike.
std::string ExpectedText(const Value& v, const CTbpFieldBase& node)
{
    if (v.kind == Value::Text)
        return v.text;
    // %G prints six significant digits and drops trailing zeros, so 81.5 appears as "81.5". Half
    // steps on small field ids stay well within that.
    if (v.kind == Value::Real)
        return platform::FormatC("%G", {v.real});
    // At least four upper-case digits: a hex node holding 150 shows 0x0096.
    if (node.IsHex())
        return platform::FormatC("0x%04X", {v.integer});
    return std::to_string(v.integer);
}

// For each variant and section, a blank answer first shows where the nodes lie. The same values
// then go into an answer frame at those places and into a command record. The answer must show
// them in its tree and decode them, and a command built from the record must carry the same
// section bytes as the answer, so packing and decoding are both held to the layout.
TEST(TbpCommands, EverySectionPacksAndDecodesAtItsLayoutNodes)
{
    for (int variant : {1, 2})
    {
        for (const Section& section : Sections())
        {
            const bool first = variant == 1;
            if (!first && section.secondWords == 0)
                continue;
            SCOPED_TRACE(testing::Message() << "variant " << variant << ", " << section.group);

            // An answer of the section's size; its header names the section.
            const std::size_t words = first ? 59 : section.secondWords;
            // Starts out all zero, so a byte that no key writes is expected to be zero in the
            // built command too.
            Bytes data(2 * words, 0);
            // Stores a word low byte first, the order of the data part before it is turned into a
            // wire frame.
            auto put16 = [&data](std::size_t byte, std::uint16_t v)
            {
                data[byte] = static_cast<std::uint8_t>(v);
                data[byte + 1] = static_cast<std::uint8_t>(v >> 8);
            };
            // The variants order their header words differently: the section number is word 1,
            // after the class, in the first and word 0 in the second.
            put16(first ? 2 : 0, section.number);
            // Byte 6 is word 3. The 59 data words less the 4 header words leave 55 for the
            // section.
            if (first)
                put16(6, 55); // section size in words: every first-variant section is shown
            // Used only to find node positions. Its frame is already built here, so the values
            // written into data further down do not reach it.
            auto blank = Received(variant, 0x0207, data);
            auto blankDesc = Describe(*blank);

            // Each key's value goes where the same-named node lies, and into the command record.
            CFieldRecord record;
            // The class must be one whose command carries the whole section. In the command table
            // a first-variant version query has 59 words and a version set only 4, while a
            // second-variant version query stops after 5 words.
            record.GetField(FieldId::CommandClass)->SetWord(first ? 100 : 101);
            // Plain numbers such as 8 work as first-variant codes because that variant passes
            // unknown codes through unchanged.
            record.GetField(FieldId::Command)->SetWord(first ? section.firstCode : section.secondCode);
            std::vector<std::pair<const Key*, Value>> values;
            for (const Key& key : section.keys)
            {
                const char* name = first ? key.firstNode : key.secondNode;
                if (name == nullptr)
                    continue;
                SCOPED_TRACE(name);
                CTbpFieldBase* node = FindNode(*blankDesc, section.group, name);
                ASSERT_NE(node, nullptr);
                std::uint32_t offset = 0;
                std::uint32_t width = 0;
                ASSERT_TRUE(node->GetByteRange(offset, width));
                // Byte ranges count from the start of the frame, while data begins behind the
                // header.
                const std::size_t at = offset - tbp::kHeaderBytes;
                Value v = ValueFor(key, *node, width);
                if (key.fieldId == FieldId::OutputMasks)
                {
                    // Only mask[0] is looked up as a node, so the value to compare is the first
                    // mask; the second goes into the word right after it.
                    v.integer = kMasks[0];
                    put16(at, kMasks[0]);
                    put16(at + 2, kMasks[1]);
                    record.GetField(FieldId::OutputMaskCount)->SetInt(2);
                    record.GetField(FieldId::OutputMasks)->SetWordArray(kMasks, 2);
                }
                else if (key.code != 0)
                {
                    // Frame and record differ on purpose here: the frame gets the variant's word
                    // and the record the abstract code. Keeping the word in v lets the tree check
                    // expect what was sent.
                    v.integer = first ? key.firstWire : key.secondWire;
                    put16(at, static_cast<std::uint16_t>(v.integer));
                    record.GetField(key.fieldId)->SetWord(key.code);
                }
                else if (v.kind == Value::Real)
                {
                    tbp::EncodeFloat48(std::span<std::uint8_t>(data).subspan(at, 6), v.real);
                    record.GetField(key.fieldId)->SetDouble(v.real);
                }
                else if (v.kind == Value::Text)
                {
                    // No terminator is copied; the zero bytes already in data follow the text if
                    // its field is longer.
                    std::memcpy(data.data() + at, v.text.data(), v.text.size());
                    record.GetField(key.fieldId)->SetString(v.text);
                }
                else
                {
                    // Low byte first, and only as many bytes as the node covers.
                    for (std::uint32_t i = 0; i < width; ++i)
                        data[at + i] = static_cast<std::uint8_t>(v.integer >> (8 * i));
                    record.GetField(key.fieldId)->SetUInt(v.integer);
                }
                // The key pointer stays valid because the section list is static; the value is
                // kept by copy.
                values.emplace_back(&key, v);
            }

            // The answer shows the values in its tree and decodes them back into the record.
            auto answer = Received(variant, 0x0207, data);
            auto desc = Describe(*answer);
            CFieldRecord decoded;
            // The return value does not report success: it is false here although the record is
            // filled, so the checks below look at the record itself.
            EXPECT_FALSE(answer->DecodeToParams(&decoded));
            // The section number comes back as the abstract code where there is one, such as 302
            // for section 9. Otherwise the first variant keeps the number and the second gives 0.
            EXPECT_EQ(decoded.GetField(FieldId::Command)->AsWord(),
                      first ? tbp::FirstFromTbpCode(section.number, 300)
                            : tbp::SecondFromTbpCode(section.number, 300));
            for (const auto& [key, v] : values)
            {
                const char* name = first ? key->firstNode : key->secondNode;
                SCOPED_TRACE(name);
                CTbpFieldBase* node = FindNode(*desc, section.group, name);
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(node->GetValueText(), ExpectedText(v, *node));
                // Coded keys come back as abstract codes, except the output protocol, which keeps
                // the frame's word: 0x0101 and not 201. Real values can be compared exactly
                // because a whole number plus 0.5 has no rounding error in binary.
                CFieldValue* got = decoded.GetField(key->fieldId);
                if (key->fieldId == FieldId::OutputMasks)
                {
                    // Decoding reports all 50 mask places, not the 2 that were filled, and the
                    // unused ones are 0.
                    EXPECT_EQ(decoded.GetField(FieldId::OutputMaskCount)->AsInt(), 50);
                    ASSERT_EQ(got->GetCount(), 50);
                    EXPECT_EQ(got->GetWordArray()[0], kMasks[0]);
                    EXPECT_EQ(got->GetWordArray()[1], kMasks[1]);
                    EXPECT_EQ(got->GetWordArray()[2], 0);
                }
                else if (key->code != 0)
                    EXPECT_EQ(got->AsWord(), key->fieldId == FieldId::OutputProtocol ? v.integer : key->code);
                else if (v.kind == Value::Real)
                    EXPECT_EQ(got->AsDouble(), v.real);
                else if (v.kind == Value::Text)
                    EXPECT_STREQ(got->GetText(), v.text.c_str());
                else
                    EXPECT_EQ(got->AsUInt(), v.integer);
            }

            // A command built from the record carries the same section bytes.
            const std::uint16_t code = first ? section.firstCode : section.secondCode;
            // The second variant can show some sections that it has no code to address; for those,
            // decoding is all there is to check.
            if (code == 0)
                continue;
            auto command = NewCommand(variant);
            ASSERT_TRUE(command->BuildFromParams(&record));
            CMsgField* group = nullptr;
            // The group's range is taken from the answer and used on both frames, since a section
            // lies at the same bytes in an answer and a command of one variant. Header words
            // outside it, such as the class, may differ.
            ASSERT_TRUE(FindMsgFieldByPath(desc.get(), "\\TBP_Datapart\\" + FieldNameToXmlName(section.group),
                                           -1, &group));
            std::uint32_t offset = 0;
            std::uint32_t length = 0;
            ASSERT_TRUE(group->GetByteRange(offset, length));
            // Must be a fatal check: the next comparison reads the command's buffer up to this
            // end, and a shorter command would be read past its data.
            ASSERT_LE(offset + length, command->GetSize(true));
            EXPECT_EQ(Bytes(command->GetData(true) + offset, command->GetData(true) + offset + length),
                      Bytes(answer->GetData(true) + offset, answer->GetData(true) + offset + length));
        }
    }
}

// ---- Decoding rules -----------------------------------------------------------------------------------

TEST(TbpCommands, DecodingHeaderFieldsLengthRulesAndVersion)
{
    // First variant: FieldId 4 is twice word 3; the output section always gives 50 masks.
    auto output = Received(1, 0x0207, tbpgen::WordsToData({1, 0, 0, 3}));
    CFieldRecord record;
    record.GetField(999)->SetWord(1);
    EXPECT_FALSE(output->DecodeToParams(&record));
    EXPECT_TRUE(record.GetField(999)->IsEmpty()); // the record was emptied first
    EXPECT_EQ(record.GetField(FieldId::CommandClass)->AsWord(), 101);
    EXPECT_EQ(record.GetField(FieldId::Command)->AsWord(), 300);
    // Word 3 holds 3, and twice that is 6.
    EXPECT_EQ(record.GetField(FieldId::DataLength)->AsWord(), 6);
    // The frame ends after its 4 header words and holds no mask at all, yet the record gets the
    // full 50.
    EXPECT_EQ(record.GetField(FieldId::OutputMaskCount)->AsInt(), 50);
    EXPECT_EQ(record.GetField(FieldId::OutputMasks)->GetCount(), 50);

    // Second variant: a version answer of 41 payload words sets only FieldIds 1 to 4.
    std::vector<std::uint16_t> words(44, 0x4141);
    // Of the 44 words the first 3 are header, which leaves the 41 payload words. That is one short
    // of the 45-word answer below, whose values are decoded.
    words[0] = 9;
    words[1] = 1;
    words[2] = 0;
    auto version = Received(2, 0x0207, tbpgen::WordsToData(words));
    CFieldRecord few;
    version->DecodeToParams(&few);
    // Taken before the GetField calls, since Record() relies on GetField giving a usable field
    // even for an id that was not set.
    EXPECT_EQ(few.GetCount(), 4u);
    EXPECT_EQ(few.GetField(FieldId::Command)->AsWord(), 302);
    EXPECT_EQ(few.GetField(FieldId::DataLength)->AsWord(), 24);

    // A second-variant version answer teaches the receiver clock (TCXO_frq, data words 39 and 40).
    words.resize(45, 0);
    // The low word comes first: 0x0000 and 0x0100 make 0x01000000 = 16777216.
    words[39] = 0x0000;
    words[40] = 0x0100;
    auto whole = Received(2, 0x0207, tbpgen::WordsToData(words));
    // The clock belongs to the variant object that all tests share. Clearing it before the decode
    // proves that the value found afterwards came from this answer, and clearing it again below
    // keeps it out of other tests.
    tbp::SecondVariant().setClock(0);
    CFieldRecord full;
    whole->DecodeToParams(&full);
    EXPECT_EQ(full.GetField(FieldId::VersionTcxoFreq)->AsInt(), 16777216);
    EXPECT_EQ(tbp::SecondVariant().getClock(), 16777216);
    // The words around still hold 0x4141, so the text has no terminator and would run on if the
    // field's 48 bytes did not end it.
    EXPECT_EQ(full.GetField(FieldId::VersionProduct)->GetCount(), 48); // the text stops at its field
    tbp::SecondVariant().setClock(0);

    // First-variant version: the clock words are the MCLK key; 31, 32 and 34 are reported as 0.
    std::vector<std::uint16_t> first(34, 0);
    first[1] = 9;
    // Words 32 and 33 are the last of the 34, again low word first: 0x5678 and 0x0001 give
    // 0x15678.
    first[32] = 0x5678;
    first[33] = 0x0001;
    auto firstVersion = Received(1, 0x0207, tbpgen::WordsToData(first));
    CFieldRecord firstRecord;
    firstVersion->DecodeToParams(&firstRecord);
    EXPECT_EQ(firstRecord.GetField(FieldId::VersionNominalMclk)->AsUInt(), 0x15678u);
    for (int id : {FieldId::VersionTcxoPpb, FieldId::VersionTcxoFreq, FieldId::VersionNominalMclkFraction})
        EXPECT_EQ(firstRecord.GetField(id)->AsInt(), 0) << id;
    // Returns the shared first-variant clock to 0, so that nothing from this decode carries over
    // to other tests.
    tbp::FirstVariant().setClock(0);

    // Datum answers: FieldId 4 is fixed per variant.
    std::vector<std::uint16_t> datumWords(23, 0);
    datumWords[0] = 13;
    CFieldRecord datumRecord;
    Received(2, 0x030F, tbpgen::WordsToData(datumWords))->DecodeToParams(&datumRecord);
    // Apart from the section number the data words are zero, so 40 cannot have been read from the
    // frame; it is the size in bytes of the 20 words after the 3 header words.
    EXPECT_EQ(datumRecord.GetField(FieldId::DataLength)->AsWord(), 40);

    // Only answers and group-3 messages are decoded; a short second-variant answer leaves the record
    // empty.
    CFieldRecord untouched;
    untouched.GetField(5)->SetWord(1);
    // 0x0206 is the id that the command vectors carry. The message is turned away before the
    // record is cleared, so the old value survives.
    EXPECT_FALSE(Received(2, 0x0206, tbpgen::WordsToData({9, 0, 0}))->DecodeToParams(&untouched));
    EXPECT_EQ(untouched.GetField(5)->AsWord(), 1);
    CFieldRecord emptied;
    emptied.GetField(5)->SetWord(1);
    // Two words are fewer than the second variant's 3 header words. An answer id is accepted, so
    // the record is cleared first and then nothing is filled in.
    Received(2, 0x0207, tbpgen::WordsToData({9, 0}))->DecodeToParams(&emptied);
    EXPECT_TRUE(emptied.GetField(5)->IsEmpty());
    EXPECT_FALSE(emptied.Contains(FieldId::CommandClass));
    // The same message decoded above, so the false comes from the missing record.
    EXPECT_FALSE(output->DecodeToParams(nullptr));
}

} // namespace
