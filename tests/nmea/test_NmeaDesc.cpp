// Tests of the NMEA field trees: tree shapes on templates and real captures, edits, XML round trips.
#include "protocols/nmea/NmeaDesc.h"

#include "messages/MsgXml.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "xml/XmlNode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using nmeatest::QuietConsole;
using nmeatest::ReadLines;
using nmeatest::Sentence;
using MsgPtr = nmeatest::NmeaMsgPtr;

// Trees are reference counted, so the pointer gives its reference back instead of deleting the
// object. unique_ptr does not call the deleter for null, which covers a message that made no tree.
struct ReleaseDesc
{
    void operator()(CMsgDesc* desc) const { desc->Release(); }
};
using DescPtr = std::unique_ptr<CMsgDesc, ReleaseDesc>;

// The check's verdict on the text is passed along with the text, as it would be for a line from a
// receiver. The messages made here refuse edits, unlike those from Template. EXPECT is used
// because the function returns a value.
MsgPtr Received(const std::string& text)
{
    MsgPtr msg(CNmeaMsg::Create());
    EXPECT_TRUE(msg->SetText(text, CheckNmeaSentence(text)));
    return msg;
}

// A template is a sentence the system builds itself: it carries a checksum and CR LF and can be
// edited. The edit and round-trip tests depend on both.
MsgPtr Template(const char* name)
{
    MsgPtr msg(CNmeaMsg::Create());
    EXPECT_TRUE(msg->CreateEmpty(name, nullptr));
    return msg;
}

// Callers declare the message before the tree, so at the end of a scope the tree's reference is
// dropped first. A null tree is only recorded as a failure here, and the caller still gets the
// null.
DescPtr DescOf(CNmeaMsg& msg)
{
    DescPtr desc(msg.CreateDesc());
    EXPECT_NE(desc, nullptr);
    return desc;
}

// A copy is needed: tests keep the text from before an edit and compare it with the text
// afterwards.
std::string TextOf(CNmeaMsg& msg)
{
    return std::string(msg.GetText());
}

// The node at a path of element names ("\data\latitude"); position as FindMsgFieldByPath takes it.
CNmeaField* Node(CMsgDesc& desc, const std::string& path, int position = -1)
{
    CMsgField* field = nullptr;
    // Null means that no field has this path at this position. The position tells siblings of the
    // same name apart: in a GGA sentence the hemisphere of the latitude is child 2 of the data
    // group and that of the longitude child 4.
    if (!FindMsgFieldByPath(&desc, path, position, &field))
        return nullptr;
    return dynamic_cast<CNmeaField*>(field);
}

// Only direct children are listed, in tree order. DataLeafNames is the counterpart that goes down
// to the leaves.
std::vector<std::string> ChildNames(const CMsgField* node)
{
    std::vector<std::string> names;
    for (int i = 0; i < node->GetChildCount(); ++i)
        names.push_back(node->GetChild(i)->GetName());
    return names;
}

// Every leaf below node, depth first, with its path of names joined by '/'.
void CollectLeaves(CMsgField* node, const std::string& prefix,
                   std::vector<std::pair<std::string, CNmeaField*>>& out)
{
    // Names may repeat among siblings, so the result is an ordered list of pairs. A map keyed by
    // path would lose the second "hemisphere".
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        CMsgField* child = node->GetChild(i);
        const std::string path = prefix.empty() ? child->GetName() : prefix + "/" + child->GetName();
        // Having no children is not enough to be a leaf: a group can be empty too. Such a group
        // takes the other branch, where the recursion finds nothing and adds nothing. The casts
        // rely on every node below being a CNmeaField.
        if (child->GetChildCount() == 0 &&
            dynamic_cast<CNmeaField*>(child)->GetKind() != NmeaFieldKind::Group)
            out.emplace_back(path, dynamic_cast<CNmeaField*>(child));
        else
            CollectLeaves(child, path, out);
    }
}

std::vector<std::pair<std::string, CNmeaField*>> DataLeaves(CMsgDesc& desc)
{
    std::vector<std::pair<std::string, CNmeaField*>> leaves;
    // A tree without a data group gives an empty list here, not a failure, so the callers'
    // comparison of names reports it.
    CMsgField* data = Node(desc, "\\data");
    if (data != nullptr)
        CollectLeaves(data, "", leaves);
    return leaves;
}

std::vector<std::string> DataLeafNames(CMsgDesc& desc)
{
    std::vector<std::string> names;
    for (const auto& [path, leaf] : DataLeaves(desc))
        names.push_back(path);
    return names;
}

// The address and data fields of a sentence (index 0 the address with its '$').
std::vector<std::string> SplitFields(std::string_view sentence)
{
    // The checksum part is cut off first, otherwise it would stick to the last field. Without a
    // '*' the whole text is kept.
    sentence = sentence.substr(0, sentence.find('*'));
    std::vector<std::string> fields;
    std::size_t start = 0;
    // There is one entry more than there are commas, so empty fields count, also a last one after
    // a closing comma. "$GPGLL,4916.45,N*hh" gives "$GPGLL", "4916.45" and "N". Each index equals
    // the field number of the tree's leaves, and size() - 1 is the number of data fields.
    while (true)
    {
        const std::size_t comma = sentence.find(',', start);
        fields.emplace_back(sentence.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return fields;
}

// A sentence the system built: "*hh" CR LF with the right checksum.
void ExpectBuiltSentence(const std::string& text)
{
    // The assertion guards the substr calls below: for a text shorter than two characters size() -
    // 2 would wrap around and substr would throw.
    ASSERT_GE(text.size(), 7u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The parser gets the sentence without its line end. It is asked twice, once with a record to
    // fill and once with none, and the two answers are compared with different codes.
    const std::string bare = text.substr(0, text.size() - 2);
    NmeaSentenceRecord scratch;
    EXPECT_NE(ParseNmeaSentence(bare, &scratch), NmeaParseBadChecksum) << bare;
    EXPECT_EQ(ParseNmeaSentence(bare, nullptr), NmeaParseOther) << bare;
}

// Three leading fields and four for each block: two blocks make 11 names, four blocks 19. The
// order within a block is the order of the tree, so "elevation" names the third field of its
// block.
std::vector<std::string> GsvNames(int blocks)
{
    std::vector<std::string> names{"msgCount", "msgNbr", "satCount"};
    for (int i = 0; i < blocks; ++i)
        for (const char* leaf : {"prn", "azimuth", "elevation", "snr"})
            names.push_back("satellite[" + std::to_string(i) + "]/" + leaf);
    return names;
}

// The data leaves of each sentence type with all its fields present.
const std::map<std::int32_t, std::vector<std::string>>& ExpectedNames()
{
    // Built once, at the first call, by a lambda that runs immediately, because the repeated names
    // are easier to add in loops than to list.
    static const std::map<std::int32_t, std::vector<std::string>> names = []
    {
        std::map<std::int32_t, std::vector<std::string>> n;
        // The place in the list matters: entry i describes field number i + 1, as field 0 is the
        // address. "GPSQuality" at index 5 is field 6. Tests for shorter sentences compare with
        // the first entries of a list, so the order must follow the sentence.
        n[NmeaTypeGga] = {"utcTime",    "latitude",    "hemisphere",   "longitude",   "hemisphere",
                          "GPSQuality", "satellites",  "hdop",         "altitude",    "altUnit",
                          "altDiff",    "altDiffUnit", "ageOfGPSData", "GPSStationId"};
        n[NmeaTypeGll] = {"latitude", "hemisphere", "longitude", "hemisphere", "utcTime", "status", "mode"};
        n[NmeaTypeGsa] = {"selMode", "mode"};
        // Two mode fields, twelve PRNs and three DOPs add up to 17 fields. The PRNs sit in a group
        // of their own, hence the "satellites/" in front.
        for (int i = 0; i < 12; ++i)
            n[NmeaTypeGsa].push_back("satellites/prn[" + std::to_string(i) + "]");
        for (const char* dop : {"pdop", "hdop", "vdop"})
            n[NmeaTypeGsa].push_back(dop);
        n[NmeaTypeGsv] = GsvNames(4);
        n[NmeaTypeRmc] = {"utcTime", "status",  "latitude", "hemisphere",        "longitude",  "hemisphere",
                          "speed",   "heading", "utcDate",  "magneticVariation", "hemisphere", "mode"};
        n[NmeaTypeVtg] = {"heading", "headingUnit", "magneticHeading", "magneticHeadingUnit",
                          "speed",   "speedUnit",   "speed",           "speedUnit",
                          "mode"};
        n[NmeaTypeZda] = {"utcTime", "utcDay", "utcMonth", "utcYear", "localHours", "localMinutes"};
        n[NmeaTypeDtm] = {"localDatumCode",  "localDatumSubcode", "latitudeOffset", "hemisphere",
                          "longitudeOffset", "hemisphere",        "AltitudeOffset", "datumName"};
        n[NmeaTypePtrk] = {"field[0]", "field[1]", "field[2]", "field[3]", "field[4]"};
        return n;
    }();
    return names;
}

// Every "$" line of every capture of the shared NMEA data.
const std::vector<std::string>& RealSentences()
{
    // The captures are read once for the whole program run; several tests go through this list.
    static const std::vector<std::string> sentences = []
    {
        std::vector<std::string> all;
        const std::filesystem::path folder = std::filesystem::path(SARLO_SHARED_DATA) / "nmea-real";
        std::vector<std::filesystem::path> files;
        // Other files in the folder are ignored by their extension, so notes can lie beside the
        // captures.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".log" || entry.path().extension() == ".nmea")
                files.push_back(entry.path());
        // A directory is listed in no particular order. Sorting gives the same sequence on each
        // machine, and with it the same choice wherever a test takes the first sentence of a type
        // or shape.
        std::sort(files.begin(), files.end());
        // Lines that do not start with '$' and lines of kTextCapacity characters or more are
        // dropped here, because Received expects SetText to accept what it is given.
        for (const auto& file : files)
            for (std::string& line : ReadLines(file.string()))
                if (!line.empty() && line[0] == '$' && line.size() < CNmeaMsg::kTextCapacity)
                    all.push_back(std::move(line));
        return all;
    }();
    return sentences;
}

// xmllint's verdict on a written XML text (the test command installs the tool: missing, it fails).
void ExpectWellFormed(const std::string& xml)
{
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/xmllint")) << "xmllint is not installed";
    // One file per process: ctest runs the tests of this program side by side.
    const std::string path = testing::TempDir() + "nmeadesc_roundtrip_" + std::to_string(::getpid()) + ".xml";
    {
        // The inner block ends the stream's life, which flushes and closes the file before xmllint
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out << xml;
    }
    // With --noout the tool prints no document, only errors. The quotes keep a temporary folder
    // with blanks in its name together as one argument.
    const std::string command = "/usr/bin/xmllint --noout '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << xml;
    std::filesystem::remove(path);
}

// When made is false, secondXml and sentence are still empty. Tests therefore assert made before
// they compare the other members.
struct RoundTrip
{
    bool made = false;
    std::string firstXml;
    std::string secondXml;
    std::string sentence; // of the message made from the XML
};

// The message's XML, a new message made from it by the protocol, and that message's XML.
RoundTrip XmlRoundTrip(CNmeaMsg& msg)
{
    RoundTrip result;
    EXPECT_TRUE(msg.WriteXml(&result.firstXml));
    // The document holds the parsed nodes and root points into it, so it has to live until the
    // protocol has finished reading.
    CXmlNode document;
    CXmlNode* root = document.LoadFromString(result.firstXml);
    EXPECT_NE(root, nullptr) << result.firstXml;
    if (root == nullptr)
        return result;
    // One protocol object serves all calls, since the loops over the captures come here many
    // times.
    static CNmeaProtocol protocol;
    // The new message arrives with a reference that belongs to this function. Null means the
    // protocol refused the XML; that is no failure here, the caller decides through made.
    CMsgBase* made = protocol.CreateMsgFromXml(root);
    if (made == nullptr)
        return result;
    result.made = true;
    auto* nmea = dynamic_cast<CNmeaMsg*>(made);
    EXPECT_TRUE(made->WriteXml(&result.secondXml));
    // The text is copied into the result before the message is released, so nothing in RoundTrip
    // refers to the message.
    result.sentence = TextOf(*nmea);
    made->Release();
    return result;
}

// Only the part between '$' and '*' stands here; Sentence adds the rest. It has the full 14 data
// fields, the last two of them empty, and its time has no thousandths.
const char* const kGga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

} // namespace

// ---- Tree shapes ----------------------------------------------------------------------------

TEST(NmeaDesc, GgaTemplateTree)
{
    MsgPtr msg = Template("GPGGA");
    DescPtr desc = DescOf(*msg);
    EXPECT_EQ(desc->GetName(), "GPGGA");
    EXPECT_EQ(desc->GetDescription(), "NMEA - GPGGA (Global Positioning System Fix Data)");
    EXPECT_EQ(desc->GetStatusText(), "Template");

    CMsgField* root = desc->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"sName", "data", "crc"}));
    EXPECT_EQ(DataLeafNames(*desc), ExpectedNames().at(NmeaTypeGga));
    // In a fresh template the leaves exist although their fields are empty, and editable is the
    // only flag set: an empty field is not an invalid one.
    for (const auto& [path, leaf] : DataLeaves(*desc))
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(leaf->GetValueText(), "");
        EXPECT_EQ(leaf->GetFlags(), CMsgField::kEditable);
    }

    // The address is shown but not editable; the checksum digits are the sentence's.
    const std::string text = TextOf(*msg);
    CNmeaField* name = Node(*desc, "\\sName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValueText(), "GPGGA");
    EXPECT_EQ(name->GetFlags(), 0);
    CNmeaField* crc = Node(*desc, "\\crc");
    ASSERT_NE(crc, nullptr);
    // The text ends with '*', two digits, CR and LF, so the digits start 4 from the end and the
    // '*' stands 5 from the end. An empty GGA template has 6 + 14 + 5 = 25 characters, which puts
    // the '*' at 20 and the digits at 21.
    EXPECT_EQ(crc->GetValueText(), text.substr(text.size() - 4, 2));
    EXPECT_EQ(crc->GetFlags(), 0);

    // Byte ranges for the hex view: the address, the checksum digits and the data group's span.
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    ASSERT_TRUE(name->GetByteRange(offset, length));
    // The '$' at offset 0 is not part of the address, so the range starts at 1 and covers the five
    // letters.
    EXPECT_EQ(offset, 1u);
    EXPECT_EQ(length, 5u);
    ASSERT_TRUE(crc->GetByteRange(offset, length));
    EXPECT_EQ(offset, text.size() - 4);
    EXPECT_EQ(length, 2u);
    ASSERT_TRUE(Node(*desc, "\\data")->GetByteRange(offset, length));
    EXPECT_EQ(offset, 7u);                       // behind "$GPGGA,"
    EXPECT_EQ(offset + length, text.size() - 5); // up to the '*'
}

TEST(NmeaDesc, ReceivedSentenceHasNoChecksumNodeAndShowsItsFields)
{
    const std::string text = Sentence(kGga);
    MsgPtr msg = Received(text);
    DescPtr desc = DescOf(*msg);
    EXPECT_EQ(desc->GetStatusText(), "Ok");
    // The crc node belongs to sentences the system builds. A received one has just the address and
    // the data group, even when its checksum is right.
    EXPECT_EQ(ChildNames(desc->GetRoot()), (std::vector<std::string>{"sName", "data"}));
    EXPECT_EQ(Node(*desc, "\\data\\latitude")->GetValueText(), "4807.038");
    EXPECT_EQ(Node(*desc, "\\data\\hemisphere", 4)->GetValueText(), "E");
    EXPECT_EQ(Node(*desc, "\\data\\ageOfGPSData")->GetValueText(), "");
    CNmeaField* quality = Node(*desc, "\\data\\GPSQuality");
    EXPECT_EQ(quality->GetComment(), "0=no fix, 1=GPS fix, 2=differential GPS fix, 6=estimated (dead reckoning)");
    // Field numbers count from 1 for data fields, while child positions count from 0: GPSQuality
    // is child 5 and field 6.
    EXPECT_EQ(quality->GetFieldNumber(), 6);
}

// The leaves of malformed fields are marked invalid and say so; their text is shown as it came.
TEST(NmeaDesc, MalformedFieldsAreShownInvalid)
{
    MsgPtr msg = Received("$GPGGA,12|3519,|4807.|038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*3B");
    DescPtr desc = DescOf(*msg);
    for (const char* path : {"\\data\\utcTime", "\\data\\latitude"})
    {
        SCOPED_TRACE(path);
        CNmeaField* leaf = Node(*desc, path);
        // An invalid leaf stays marked editable. The two flags are independent, so a comparison
        // has to name both.
        EXPECT_EQ(leaf->GetFlags(), CMsgField::kEditable | CMsgField::kInvalid);
        EXPECT_NE(leaf->GetComment().find("invalid"), std::string::npos);
    }
    EXPECT_EQ(Node(*desc, "\\data\\utcTime")->GetValueText(), "12|3519");
    // One bad field does not spoil its neighbours. The empty ageOfGPSData is included to show that
    // a field without text is not taken for a malformed one.
    for (const char* path : {"\\data\\longitude", "\\data\\altitude", "\\data\\ageOfGPSData"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(Node(*desc, path)->GetFlags(), CMsgField::kEditable);
    }
    EXPECT_EQ(Node(*desc, "\\data\\longitude")->GetComment(), "dddmm.(m)");
}

// Fields whose characters are no value of their kind are shown invalid too: a position beyond the
// globe or with minutes of 60, a hemisphere that is not one, a day that is not in the calendar, a date
// of the wrong length, a course outside 0-360, a negative speed. Empty fields are shown as they are.
TEST(NmeaDesc, FieldsWithoutValueAreShownInvalid)
{
    struct Case
    {
        std::string sentence;
        // The numbers stand in the order in which the leaves are collected, depth first, and the
        // comparison below depends on that order.
        std::vector<std::int32_t> invalid; // field numbers of the invalid leaves
    };
    // Some fields are judged together. In the ZDA case 31 April is no calendar day, so day, month
    // and year (fields 2, 3 and 4) are all marked although each number is possible by itself. In
    // the GLL case 'N' is a hemisphere letter, but field 4 belongs to the longitude and needs E or
    // W. In the RMC cases "300294" fails as 30 February and "23031994" for its eight digits.
    const Case cases[] = {
        {Sentence("GPGGA,123519,4807.038,N,18100.000,W,1,08,0.9,545.4,M,,M,,"), {4}},
        {Sentence("GPGGA,123519,4860.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), {2}},
        {Sentence("GPGGA,123519,9107.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), {2}},
        {Sentence("GPGGA,123519,4807.038,X,01131.000,,1,08,0.9,545.4,M,46.9,M,,"), {3, 5}},
        {Sentence("GPGGA,,,,,,,,,,,,,,"), {}},
        {Sentence("GPGLL,4916.45,S,12311.12,N,225444,A,A"), {4}},
        {Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,-022.4,360.1,300294,003.1,W"), {7, 8, 9}},
        {Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,23031994,003.1,W"), {9}},
        {Sentence("GPVTG,361.0,T,-1.0,M,-005.5,N,010.2,K"), {1, 3, 5}},
        {Sentence("GPZDA,201530.00,31,04,2024,00,00"), {2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sentence);
        MsgPtr msg = Received(c.sentence);
        DescPtr desc = DescOf(*msg);
        std::vector<std::pair<std::string, CNmeaField*>> leaves;
        // The walk starts at the root and not at the data group, so a wrongly marked address leaf
        // would show up in the list as well.
        CollectLeaves(desc->GetRoot(), "", leaves);
        std::vector<std::int32_t> invalid;
        for (const auto& [path, leaf] : leaves)
            if ((leaf->GetFlags() & CMsgField::kInvalid) != 0)
                invalid.push_back(leaf->GetFieldNumber());
        EXPECT_EQ(invalid, c.invalid);
    }
}

// Every tree of every supported sentence of the real captures shows the sentence's own fields, each
// leaf covering exactly its field's characters.
TEST(NmeaDesc, RealCapturesShowTheirFields)
{
    QuietConsole console;
    // seen counts the sentences of a type that were checked at all, complete those whose list of
    // leaf names was compared too.
    std::map<std::int32_t, int> seen;
    std::map<std::int32_t, int> complete;
    for (const std::string& sentence : RealSentences())
    {
        MsgPtr msg = Received(sentence);
        // The range test uses the order of the type values from GGA to DTM, and the loop at the
        // end steps through the same range. A type added inside this range needs captures and an
        // entry in ExpectedNames.
        const std::int32_t type = msg->GetRecord().type;
        if (msg->GetStatus() != MsgStatus::Ok || type < NmeaTypeGga || type > NmeaTypeDtm)
            continue;
        SCOPED_TRACE(sentence);
        ++seen[type];
        DescPtr desc = DescOf(*msg);
        ASSERT_NE(desc->GetRoot(), nullptr);
        EXPECT_EQ(ChildNames(desc->GetRoot()), (std::vector<std::string>{"sName", "data"}));
        EXPECT_EQ(Node(*desc, "\\sName")->GetValueText(), sentence.substr(1, sentence.find(',') - 1));

        const std::vector<std::string> fields = SplitFields(sentence);
        for (const auto& [path, leaf] : DataLeaves(*desc))
        {
            SCOPED_TRACE(path);
            // The leaf's own field number, not its place in the tree, picks the text to compare.
            // The assertion keeps a wrong number from reading past the end of the list.
            const auto n = static_cast<std::size_t>(leaf->GetFieldNumber());
            ASSERT_LT(n, fields.size());
            EXPECT_EQ(leaf->GetValueText(), fields[n]);
            std::uint32_t offset = 0;
            std::uint32_t length = 0;
            ASSERT_TRUE(leaf->GetByteRange(offset, length));
            // The range is applied to the sentence as received, so an offset that is off by one
            // would take in a comma or lose a character. Empty fields must have a range of length
            // 0.
            EXPECT_EQ(sentence.substr(offset, length), fields[n]);
        }

        // With no more fields than its type has, the leaves are the first ones of the type's list.
        const auto fieldCount = static_cast<std::size_t>(FindNmeaSentenceByType(type)->fieldCount);
        const std::size_t present = fields.size() - 1;
        const std::vector<std::string> names = DataLeafNames(*desc);
        // The leaves of a GSV depend on its number of satellite blocks, so its names are compared
        // only when all fields are there, which means four blocks.
        if (type == NmeaTypeGsv && present == fieldCount)
        {
            EXPECT_EQ(names, GsvNames(4));
            ++complete[type];
        }
        else if (type != NmeaTypeGsv && present <= fieldCount)
        {
            const std::vector<std::string>& all = ExpectedNames().at(type);
            // A sentence may stop early, as older receivers leave out the mode field. A GLL with 6
            // of its 7 fields must then show the first six names and nothing for the seventh.
            EXPECT_EQ(names, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(present)));
            ++complete[type];
        }
    }
    // Without these counts the test would pass on an empty data folder, or when the filters above
    // had skipped a whole type.
    for (std::int32_t type = NmeaTypeGga; type <= NmeaTypeDtm; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_GT(seen[type], 0);
        EXPECT_GT(complete[type], 0);
    }
}

TEST(NmeaDesc, RepeatedFieldsAreNamedByTheirPlace)
{
    // Two satellite blocks (2 of 2, 6 in view).
    MsgPtr gsv = Received(Sentence("GPGSV,2,2,06,01,40,083,46,02,17,308,41"));
    DescPtr gsvDesc = DescOf(*gsv);
    EXPECT_EQ(DataLeafNames(*gsvDesc), GsvNames(2));
    // Paths use the names as they appear in XML: the node "satellite[1]" is asked for as
    // "satellite_1_".
    CNmeaField* elevation = Node(*gsvDesc, "\\data\\satellite_1_\\elevation");
    ASSERT_NE(elevation, nullptr);
    EXPECT_EQ(elevation->GetValueText(), "308"); // the block's third field
    EXPECT_TRUE(Node(*gsvDesc, "\\data\\satellite_1_")->IsArrayElement());
    EXPECT_EQ(Node(*gsvDesc, "\\data\\satellite_1_")->GetArrayIndex(), 1);

    // The last of 3 sentences with 10 in view announces 2 blocks but carries 4: all are shown.
    MsgPtr full = Received("$GPGSV,3,3,10,14,09,319,,11,03,016,,136,27,157,,124,28,162,*71");
    // Two earlier sentences of four satellites leave 10 - 8 = 2 for this one, and that is what the
    // record says. The tree goes by the fields that are present, so it shows four blocks.
    ASSERT_EQ(full->GetRecord().Get<NmeaGsvRecord>()->blockCount, 2);
    DescPtr fullDesc = DescOf(*full);
    EXPECT_EQ(DataLeafNames(*fullDesc), GsvNames(4));
    EXPECT_EQ(Node(*fullDesc, "\\data\\satellite_3_\\prn")->GetValueText(), "124");

    // All twelve PRN fields present, whatever their values.
    MsgPtr gsa = Received(Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
    DescPtr gsaDesc = DescOf(*gsa);
    EXPECT_EQ(DataLeafNames(*gsaDesc), ExpectedNames().at(NmeaTypeGsa));
    // Empty PRN fields keep their place. In "04,05,,09" the 09 has index 3, not 2.
    EXPECT_EQ(Node(*gsaDesc, "\\data\\satellites\\prn_3_")->GetValueText(), "09");
    EXPECT_EQ(Node(*gsaDesc, "\\data\\vdop")->GetValueText(), "2.1");

    // More or fewer PRN fields: a leaf for each, the DOPs where they stand, and a field the parse
    // could not place (the system ID, a field of a sentence whose DOPs cannot be told) in the list.
    const auto gsaNames = [](int prns, bool dops, std::vector<std::string> list)
    {
        // Names come in three parts: the two modes with the numbered PRNs, the DOPs if they could
        // be found, and finally the fields left over.
        std::vector<std::string> names = {"selMode", "mode"};
        for (int i = 0; i < prns; ++i)
            names.push_back("satellites/prn[" + std::to_string(i) + "]");
        if (dops)
            names.insert(names.end(), {"pdop", "hdop", "vdop"});
        names.insert(names.end(), list.begin(), list.end());
        return names;
    };
    // In "field[n]" n counts data fields from zero. With 16 PRNs the PRNs are fields 3 to 18, the
    // DOPs 19 to 21, and the last value is field 22, so it is called "field[21]". With 12 PRNs it
    // is field 18 and "field[17]". In the last shape only two values follow four PRNs, so there
    // are no DOP leaves, and fields 7 and 8 appear as "field[6]" and "field[7]".
    const struct
    {
        const char* body;
        std::vector<std::string> names;
        const char* vdop; // the VDOP leaf's text, null for none
    } shapes[] = {
        {"GPGSA,A,3,04,05,09,12,2.5,1.3,2.1", gsaNames(4, true, {}), "2.1"},
        {"GPGSA,A,3,04,05,,09,12,,,24,,,,,29,31,02,06,2.5,1.3,2.1,1", gsaNames(16, true, {"field[21]"}), "2.1"},
        {"GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1,1", gsaNames(12, true, {"field[17]"}), "2.1"},
        {"GPGSA,A,3,04,05,09,12,2.5,1.3", gsaNames(4, false, {"field[6]", "field[7]"}), nullptr},
    };
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(shape.body);
        MsgPtr msg = Received(Sentence(shape.body));
        DescPtr desc = DescOf(*msg);
        EXPECT_EQ(DataLeafNames(*desc), shape.names);
        if (shape.vdop != nullptr)
        {
            EXPECT_EQ(Node(*desc, "\\data\\vdop")->GetValueText(), shape.vdop);
        }
    }

    // A short sentence: missing fields give no leaves, the later ones keep their own numbers.
    MsgPtr shortGsa = Received(Sentence("GPGSA,A,3,04,05"));
    DescPtr shortDesc = DescOf(*shortGsa);
    EXPECT_EQ(DataLeafNames(*shortDesc),
              (std::vector<std::string>{"selMode", "mode", "satellites/prn[0]", "satellites/prn[1]"}));
}

TEST(NmeaDesc, ProprietaryAndCustomTrees)
{
    MsgPtr ptrk = Template("PTRK");
    DescPtr ptrkDesc = DescOf(*ptrk);
    EXPECT_EQ(ptrkDesc->GetName(), "PTRK");
    EXPECT_EQ(ptrkDesc->GetDescription(), "NMEA - PTRK (Command Message)");
    EXPECT_EQ(DataLeafNames(*ptrkDesc), ExpectedNames().at(NmeaTypePtrk));
    EXPECT_FALSE(dynamic_cast<CNmeaMsgDesc&>(*ptrkDesc).IsWholeSentence());

    MsgPtr received = Received(Sentence("PTRK,CFG_R,09,00,TBP_1.0"));
    DescPtr receivedDesc = DescOf(*received);
    // The template has five fields, but a received sentence shows as many as it brings, here four.
    EXPECT_EQ(DataLeafNames(*receivedDesc),
              (std::vector<std::string>{"field[0]", "field[1]", "field[2]", "field[3]"}));
    EXPECT_EQ(Node(*receivedDesc, "\\data\\field_3_")->GetValueText(), "TBP_1.0");

    MsgPtr custom = Template("CUSTOM");
    DescPtr customDesc = DescOf(*custom);
    EXPECT_EQ(customDesc->GetName(), "CUSTOM");
    EXPECT_EQ(customDesc->GetDescription(), "NMEA - CUSTOM (Custom Message)");
    // For a custom message the whole sentence is open to change, so its address is editable as
    // well. The address of a known type has no flags at all.
    EXPECT_TRUE(dynamic_cast<CNmeaMsgDesc&>(*customDesc).IsWholeSentence());
    EXPECT_EQ(Node(*customDesc, "\\sName")->GetFlags(), CMsgField::kEditable);
    EXPECT_EQ(DataLeafNames(*customDesc), (std::vector<std::string>{"field[0]"}));

    // A type without a tree of its own shows only its address and checksum.
    MsgPtr source = Template("NMEA_SOURCE");
    DescPtr sourceDesc = DescOf(*source);
    EXPECT_EQ(sourceDesc->GetName(), "");
    EXPECT_EQ(ChildNames(sourceDesc->GetRoot()), (std::vector<std::string>{"sName", "crc"}));
}

TEST(NmeaDesc, FieldFormats)
{
    // A null owner is enough for this test, as the format asked for here comes from the field's
    // kind and width alone.
    struct Case
    {
        NmeaFieldKind kind;
        CMsgFieldFormat format;
    };
    // The members are minimum and maximum length, numbers only, decimal point, free text, and time
    // or date digits. All fields get the width 3 to 10, but only Text passes on the minimum of 3.
    // Date, Letter, Byte and Word report their own maximum of 6, 1, 4 and 6 in place of the 10.
    const Case cases[] = {
        {NmeaFieldKind::Time, {0, 10, true, false, false, true}},
        {NmeaFieldKind::Date, {0, 6, true, false, false, true}},
        {NmeaFieldKind::LatLon, {0, 10, true, true, false, false}},
        {NmeaFieldKind::Letter, {0, 1, false, false, true, false}},
        {NmeaFieldKind::Byte, {0, 4, true, false, false, false}},
        {NmeaFieldKind::Word, {0, 6, true, false, false, false}},
        {NmeaFieldKind::Free, {0, 10, true, true, false, false}},
        {NmeaFieldKind::Text, {3, 10, false, false, true, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        CNmeaField field(nullptr, c.kind);
        field.SetWidth(3, 10);
        CMsgFieldFormat format{};
        EXPECT_TRUE(field.GetFormat(format));
        EXPECT_EQ(format.minLength, c.format.minLength);
        EXPECT_EQ(format.maxLength, c.format.maxLength);
        EXPECT_EQ(format.numbersOnly, c.format.numbersOnly);
        EXPECT_EQ(format.decimalPoint, c.format.decimalPoint);
        EXPECT_EQ(format.freeText, c.format.freeText);
        EXPECT_EQ(format.timeOrDateDigits, c.format.timeOrDateDigits);
    }
    CNmeaField group(nullptr, NmeaFieldKind::Group);
    // The structure starts with values that differ from the defaults, to show what a refusing call
    // still changes. The minimum goes from 7 to 0 and the switches are reset to numbers only,
    // while the maximum of 99 is left alone.
    CMsgFieldFormat format{7, 99, false, true, true, true};
    EXPECT_FALSE(group.GetFormat(format));
    EXPECT_EQ(format.minLength, 0);
    EXPECT_EQ(format.maxLength, 99);
    EXPECT_TRUE(format.numbersOnly);
    EXPECT_FALSE(format.decimalPoint || format.freeText || format.timeOrDateDigits);
}

// ---- Edits -----------------------------------------------------------------------------------

// Each edit on a fresh template: accepted ones change exactly their field (as written) and leave a
// sound sentence with a new checksum; refused ones change nothing.
TEST(NmeaDesc, LeafEditsOnTemplates)
{
    struct Case
    {
        const char* type;
        const char* path;
        int position;
        const char* text;
        // The text as it must stand in the sentence afterwards, which can differ from the input: a
        // decimal comma becomes a point, and "0x10" becomes "16".
        const char* written; // null: refused
    };
    // The rows sit on both sides of each limit. A position may go up to 18000, so 18000.5 is
    // refused. A time needs all ten characters, so "123519" is refused and "123519.000" taken. A
    // word ends at 65535. "0x100000010" would pass as 16 if it were cut to 32 bits, so it must be
    // refused before that. A PTRK field takes 30 characters but not 31. Characters with a meaning
    // in the sentence (',', '*', '$' and line ends) are refused in any of these fields, except
    // where a comma serves as decimal point.
    const Case cases[] = {
        {"GPGGA", "\\data\\latitude", -1, "4807.038", "4807.038"},
        {"GPGGA", "\\data\\latitude", -1, "18000", "18000"},
        {"GPGGA", "\\data\\latitude", -1, "18000.5", nullptr},
        {"GPGGA", "\\data\\latitude", -1, "4807,038", "4807.038"}, // decimal comma
        {"GPGGA", "\\data\\latitude", -1, "48a7", nullptr},
        {"GPGGA", "\\data\\latitude", -1, "-10", nullptr},
        {"GPGGA", "\\data\\latitude", -1, "1.2.3", nullptr},
        {"GPGGA", "\\data\\utcTime", -1, "123519", nullptr},
        {"GPGGA", "\\data\\utcTime", -1, "123519.000", "123519.000"},
        {"GPGGA", "\\data\\utcTime", -1, "235959.999", "235959.999"},
        {"GPGGA", "\\data\\utcTime", -1, "240000.000", nullptr},
        {"GPGGA", "\\data\\utcTime", -1, "126000.000", nullptr},
        {"GPGGA", "\\data\\utcTime", -1, "123560.000", nullptr},
        {"GPGGA", "\\data\\utcTime", -1, "1235190000", nullptr},
        {"GPGGA", "\\data\\utcTime", -1, "12351a.000", nullptr},
        {"GPGGA", "\\data\\GPSQuality", -1, "0x10", "16"},
        {"GPGGA", "\\data\\GPSQuality", -1, "0x10000", nullptr},
        {"GPGGA", "\\data\\GPSQuality", -1, "65535", "65535"},
        {"GPGGA", "\\data\\GPSQuality", -1, "65536", nullptr},
        {"GPGGA", "\\data\\GPSQuality", -1, "0xZZ", nullptr},
        {"GPGGA", "\\data\\GPSQuality", -1, "0x100000010", nullptr}, // more than 32 bits
        {"GPGGA", "\\data\\GPSQuality", -1, "1a", nullptr},
        {"GPGGA", "\\data\\GPSQuality", -1, "-1", nullptr},
        {"GPGGA", "\\data\\GPSQuality", -1, "99999999999", nullptr},
        {"GPGGA", "\\data\\hemisphere", 2, "S", "S"},
        {"GPGGA", "\\data\\hemisphere", 2, "NS", nullptr},
        {"GPGGA", "\\data\\hemisphere", 2, ",", nullptr},
        {"GPGGA", "\\data\\hemisphere", 2, "*", nullptr},
        {"GPGGA", "\\data\\hemisphere", 2, "$", nullptr},
        {"GPGGA", "\\data\\hdop", -1, "0,9", "0.9"},
        {"GPGGA", "\\data\\hdop", -1, "abc", "abc"},
        {"GPGGA", "\\data\\hdop", -1, "1*2", nullptr},
        {"GPGGA", "\\data\\hdop", -1, "1\r\n", nullptr},
        {"GPGGA", "\\data\\altitude", -1, "", ""},
        {"GPRMC", "\\data\\utcDate", -1, "230394", "230394"},
        {"GPRMC", "\\data\\utcDate", -1, "311299", "311299"},
        {"GPRMC", "\\data\\utcDate", -1, "320394", nullptr},
        {"GPRMC", "\\data\\utcDate", -1, "231394", nullptr},
        {"GPRMC", "\\data\\utcDate", -1, "2303", nullptr},
        {"GPRMC", "\\data\\utcDate", -1, "23.394", nullptr},
        {"GPDTM", "\\data\\AltitudeOffset", -1, "-1.5", "-1.5"},
        {"GPDTM", "\\data\\localDatumCode", -1, "W84", "W84"},
        {"GPDTM", "\\data\\localDatumCode", -1, "999", "999"},
        {"GPZDA", "\\data\\utcYear", -1, "2024", "2024"},
        {"PTRK", "\\data\\field_0_", -1, "GETCONFIG", "GETCONFIG"},
        {"PTRK", "\\data\\field_0_", -1, "123456789012345678901234567890", "123456789012345678901234567890"},
        {"PTRK", "\\data\\field_0_", -1, "1234567890123456789012345678901", nullptr},
        {"PTRK", "\\data\\field_0_", -1, "a,b", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.path + " '" + c.text + "'");
        MsgPtr msg = Template(c.type);
        DescPtr desc = DescOf(*msg);
        CNmeaField* leaf = Node(*desc, c.path, c.position);
        ASSERT_NE(leaf, nullptr);
        // Taken before the edit, because an accepted edit replaces the tree and leaf then belongs
        // to the old one.
        const std::int32_t fieldNumber = leaf->GetFieldNumber();
        const std::string before = TextOf(*msg);
        CMsgField* rootBefore = desc->GetRoot();

        // The flag starts as true so that a refusal has to clear it; with false a forgotten
        // assignment would go unnoticed.
        bool written = true;
        const bool accepted = leaf->SetValueText(c.text, &written);
        const std::string after = TextOf(*msg);
        if (c.written == nullptr)
        {
            EXPECT_FALSE(accepted);
            EXPECT_FALSE(written);
            EXPECT_EQ(after, before);
            // The same root pointer shows that a refused edit did not even rebuild the tree, so
            // nodes a caller holds stay current.
            EXPECT_EQ(desc->GetRoot(), rootBefore);
            continue;
        }
        ASSERT_TRUE(accepted);
        EXPECT_TRUE(written);
        ExpectBuiltSentence(after);
        std::vector<std::string> expected = SplitFields(before);
        // Just the edited field is replaced in the expected list. Comparing whole lists then
        // proves that neighbours and the number of fields are unchanged.
        expected[static_cast<std::size_t>(fieldNumber)] = c.written;
        EXPECT_EQ(SplitFields(after), expected);
        // The field was empty before, so the checksum changes by the exclusive or of the new
        // characters. A row whose characters cancel out, such as "11", would keep the old checksum
        // and does not suit this check.
        if (std::string(c.written) != "")
        {
            EXPECT_NE(after.substr(after.size() - 4, 2), before.substr(before.size() - 4, 2));
        }
        // The rebuilt tree shows the new text.
        CNmeaField* rebuilt = Node(*desc, c.path, c.position);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(rebuilt->GetValueText(), c.written);
        EXPECT_EQ(Node(*desc, "\\crc")->GetValueText(), after.substr(after.size() - 4, 2));
    }
}

TEST(NmeaDesc, ChecksumLeafTakesAByteAndIsRecomputed)
{
    MsgPtr msg = Template("GPGLL");
    DescPtr desc = DescOf(*msg);
    CNmeaField* crc = Node(*desc, "\\crc");
    ASSERT_NE(crc, nullptr);
    // ParseValue rewrites its argument to the normal decimal form. 0xFF is 255, the largest value
    // of a byte, and 256 is refused.
    std::string text = "0xFF";
    EXPECT_TRUE(crc->ParseValue(text));
    EXPECT_EQ(text, "255");
    text = "256";
    EXPECT_FALSE(crc->ParseValue(text));

    const std::string before = TextOf(*msg);
    bool written = false;
    // The edit is reported as accepted, yet the sentence stays the same: the digits are worked out
    // again from the text, so a wrong checksum cannot be entered this way.
    EXPECT_TRUE(crc->SetValueText("00", &written));
    EXPECT_EQ(TextOf(*msg), before); // the checksum is written anew
}

TEST(NmeaDesc, AddressEdits)
{
    // A template of a known type keeps its address.
    MsgPtr ptrk = Template("PTRK");
    DescPtr ptrkDesc = DescOf(*ptrk);
    const std::string before = TextOf(*ptrk);
    bool written = false;
    // Here true does not mean a change. The address of a known type is kept, and the caller sees
    // that only by comparing the text.
    EXPECT_TRUE(Node(*ptrkDesc, "\\sName")->SetValueText("GPGGA", &written));
    EXPECT_EQ(TextOf(*ptrk), before);

    // The custom template takes the whole sentence and becomes what its address says.
    MsgPtr custom = Template("UNKNOWN");
    DescPtr customDesc = DescOf(*custom);
    EXPECT_FALSE(Node(*customDesc, "\\sName")->SetValueText("GP", &written)); // below 3 characters
    EXPECT_FALSE(Node(*customDesc, "\\sName")->SetValueText("$GPGGA", &written));
    ASSERT_TRUE(Node(*customDesc, "\\sName")->SetValueText("GPGGA", &written));
    EXPECT_EQ(custom->GetRecord().type, NmeaTypeGga);
    EXPECT_EQ(custom->GetName(), "GPGGA");
    EXPECT_EQ(customDesc->GetName(), "GPGGA");
    // The sentence was custom with one empty field, and changing the address does not add others.
    // The tree takes the GGA names but shows only the first, as for a short sentence.
    EXPECT_EQ(DataLeafNames(*customDesc), (std::vector<std::string>{"utcTime"}));
    // Once the address has made the sentence a known type, it is locked like that of any GGA
    // template.
    EXPECT_EQ(Node(*customDesc, "\\sName")->GetFlags(), 0);
    ExpectBuiltSentence(TextOf(*custom));
    EXPECT_EQ(TextOf(*custom).substr(0, 8), "$GPGGA,*");

    // An unknown address stays a custom sentence, now with that address.
    MsgPtr other = Template("UNKNOWN");
    DescPtr otherDesc = DescOf(*other);
    ASSERT_TRUE(Node(*otherDesc, "\\sName")->SetValueText("GPXYZ", &written));
    EXPECT_EQ(otherDesc->GetName(), "CUSTOM");
    EXPECT_EQ(Node(*otherDesc, "\\sName")->GetValueText(), "GPXYZ");
    // The nodes are looked up again for each edit, since the edit before it has put a new tree in
    // place.
    ASSERT_TRUE(Node(*otherDesc, "\\data\\field_0_")->SetValueText("1", &written));
    EXPECT_EQ(TextOf(*other).substr(0, 9), "$GPXYZ,1*");
}

TEST(NmeaDesc, EditsOnlyChangeTemplates)
{
    const std::string text = Sentence(kGga);
    MsgPtr msg = Received(text);
    DescPtr desc = DescOf(*msg);
    // As in the template edits, the flag starts as true to prove that the refusal clears it.
    bool written = true;
    EXPECT_FALSE(Node(*desc, "\\data\\latitude")->SetValueText("1234.5", &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(TextOf(*msg), text);
    const std::string other = Sentence("GPGGA,1,2,N");
    // The rule holds for the message and not just for the leaves: replacing all bytes at once is
    // refused too, and the text stays as received.
    EXPECT_FALSE(desc->SetBytes(reinterpret_cast<const std::uint8_t*>(other.data()),
                                static_cast<unsigned>(other.size())));
    EXPECT_EQ(TextOf(*msg), text);
}

TEST(NmeaDesc, EditsThatWouldOverflowTheSentenceAreRefused)
{
    // A custom sentence of 240 characters: a field can no longer grow by 30.
    std::string body = "GPXYZ";
    // The body starts with 5 characters and grows by 10 each time, so the loop ends at 235.
    while (body.size() < 230)
        body += ",123456789";
    MsgPtr msg = Template("UNKNOWN");
    ASSERT_TRUE(msg->SetNmeaSentence(Sentence(body).c_str()));
    DescPtr desc = DescOf(*msg);
    const std::string before = TextOf(*msg);
    CNmeaField* field = Node(*desc, "\\data\\field_0_");
    ASSERT_NE(field, nullptr);
    bool written = true;
    // The field has 9 characters and would get 30, which adds 21. A single field of 30 is accepted
    // in LeafEditsOnTemplates, so the refusal here is due to the length of the whole sentence.
    EXPECT_FALSE(field->SetValueText("123456789012345678901234567890", &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(TextOf(*msg), before);
    // A field that does not exist cannot be replaced.
    EXPECT_FALSE(desc->ReplaceField(99, "1"));
    EXPECT_FALSE(desc->ReplaceField(CNmeaField::kNoField, "1"));
}

TEST(NmeaDesc, NodesOfAnEarlierTreeStayReadableButRefuseEdits)
{
    MsgPtr msg = Template("GPGGA");
    DescPtr desc = DescOf(*msg);
    // Plain pointers into the first tree are kept on purpose. The tree object must hold on to
    // earlier trees after an edit, or the reads below would touch freed nodes.
    CMsgField* oldRoot = desc->GetRoot();
    CNmeaField* latitude = Node(*desc, "\\data\\latitude");
    bool written = false;
    ASSERT_TRUE(latitude->SetValueText("4807.038", &written));
    EXPECT_NE(desc->GetRoot(), oldRoot);

    // The old node still holds the text of its own tree, but is out of date.
    EXPECT_FALSE(latitude->IsCurrent());
    // The old node answers with the text from its own time, the empty field, and not with the new
    // latitude. To see or change the present value, the node has to be looked up again.
    EXPECT_EQ(latitude->GetValueText(), "");
    EXPECT_EQ(oldRoot->GetChildCount(), 3);
    EXPECT_FALSE(latitude->SetValueText("1111.1", &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(Node(*desc, "\\data\\latitude")->GetValueText(), "4807.038");
    EXPECT_TRUE(Node(*desc, "\\data\\latitude")->IsCurrent());
}

TEST(NmeaDesc, FindFieldPositions)
{
    MsgPtr msg = Received(Sentence("GPGLL,4916.45,N,12311.12,W,225444,A"));
    DescPtr desc = DescOf(*msg);
    struct Case
    {
        int field;
        bool found;
        int position;
        int length;
    };
    // Field 0 is the address behind the '$', at offset 1. Field 1 follows the comma at 6 and
    // starts at 7. Field 4 is the 'W' at 26, and field 6, the last, is the 'A' at 35. Number 7 is
    // one past the end, and negative numbers are never found.
    const Case cases[] = {
        {0, true, 1, 5},   {1, true, 7, 7},    {4, true, 26, 1},    {6, true, 35, 1},
        {7, false, -1, 0}, {-1, false, -1, 0}, {-10, false, -1, 0}, {-2, false, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        // The outputs start at 99 to show that a failed search sets them to -1 and 0 and does not
        // leave them as they were.
        int position = 99;
        int length = 99;
        EXPECT_EQ(desc->FindField(c.field, &position, &length), c.found);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(length, c.length);
    }
}

// ---- New messages ----------------------------------------------------------------------------

namespace
{

// Stands in for the program part that receives new messages, and keeps them for the test to look
// at.
class CollectingOwner : public IMsgOwner
{
public:
    ~CollectingOwner() override
    {
        for (CMsgBase* msg : messages)
            msg->Release();
    }
    bool OnNewMessage(CMsgBase* message) override
    {
        // The maker gives up its own reference after the call, so the list needs one of its own.
        // The destructor gives these back.
        message->AddRef();
        messages.push_back(message);
        // The message is kept whatever the answer is; the answer only decides what MakeNewMessage
        // reports.
        return answer;
    }
    bool answer = true;
    std::vector<CMsgBase*> messages;
};

} // namespace

TEST(NmeaDesc, MakeNewMessageHandsACopyToTheOwner)
{
    MsgPtr msg = Template("GPGGA");
    msg->SetReceiverIndex(3);
    DescPtr desc = DescOf(*msg);
    EXPECT_FALSE(desc->MakeNewMessage()); // no owner

    bool written = false;
    // Editing first makes the copy distinguishable from a fresh template, so the comparison of
    // texts below proves that the edited state is handed over.
    ASSERT_TRUE(Node(*desc, "\\data\\latitude")->SetValueText("4807.038", &written));
    CollectingOwner owner;
    desc->SetOwner(&owner);
    ASSERT_TRUE(desc->MakeNewMessage());
    ASSERT_EQ(owner.messages.size(), 1u);
    auto* made = dynamic_cast<CNmeaMsg*>(owner.messages[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, msg.get());
    EXPECT_EQ(TextOf(*made), TextOf(*msg));
    EXPECT_EQ(made->GetStatus(), MsgStatus::SentMessage);
    EXPECT_EQ(made->GetReceiverIndex(), 3);
    EXPECT_EQ(made->GetName(), "GPGGA");
    // A count of 2 would mean that MakeNewMessage kept the reference it created, and the message
    // would never be freed.
    EXPECT_EQ(made->GetRefCount(), 1); // only the owner's reference is left

    owner.answer = false;
    // Refusal by the owner comes back as the result, so the caller can tell it from success just
    // as when there is no owner.
    EXPECT_FALSE(desc->MakeNewMessage());
}

// ---- Message XML -----------------------------------------------------------------------------

TEST(NmeaDesc, EveryTemplateRoundTripsThroughXml)
{
    QuietConsole console;
    for (const char* name :
         {"GPDTM", "GPGGA", "GPGLL", "GPGSA", "GPGSV", "GPRMC", "GPVTG", "GPZDA", "PTRK", "UNKNOWN"})
    {
        SCOPED_TRACE(name);
        MsgPtr msg = Template(name);
        const RoundTrip trip = XmlRoundTrip(*msg);
        ASSERT_TRUE(trip.made) << trip.firstXml;
        // The second XML is written by the message made from the first. Equality shows that names,
        // order and values, including the crc element, survive the way through the text.
        EXPECT_EQ(trip.secondXml, trip.firstXml);
        EXPECT_EQ(trip.sentence, TextOf(*msg));
        ExpectWellFormed(trip.firstXml);
    }
    // The console object not only hides output here; its empty list proves that building from
    // these documents printed no message.
    EXPECT_TRUE(console.lines.empty());
}

TEST(NmeaDesc, XmlShape)
{
    MsgPtr msg = Received(Sentence("GPGSV,2,2,06,01,40,083,46,02,17,308,41"));
    std::string xml;
    ASSERT_TRUE(msg->WriteXml(&xml));
    // The groups have no Value attribute, and the leaves have nothing but one. Values are copied
    // as text, so the leading zeros of "06" and "083" stay. There is no crc element because the
    // sentence was received.
    EXPECT_EQ(xml, "<Nmea Type=\"GPGSV\">\r\n"
                   "  <sName Value=\"GPGSV\"/>\r\n"
                   "  <data>\r\n"
                   "    <msgCount Value=\"2\"/>\r\n"
                   "    <msgNbr Value=\"2\"/>\r\n"
                   "    <satCount Value=\"06\"/>\r\n"
                   "    <satellite_0_>\r\n"
                   "      <prn Value=\"01\"/>\r\n"
                   "      <azimuth Value=\"40\"/>\r\n"
                   "      <elevation Value=\"083\"/>\r\n"
                   "      <snr Value=\"46\"/>\r\n"
                   "    </satellite_0_>\r\n"
                   "    <satellite_1_>\r\n"
                   "      <prn Value=\"02\"/>\r\n"
                   "      <azimuth Value=\"17\"/>\r\n"
                   "      <elevation Value=\"308\"/>\r\n"
                   "      <snr Value=\"41\"/>\r\n"
                   "    </satellite_1_>\r\n"
                   "  </data>\r\n"
                   "</Nmea>\r\n");
}

// A received sentence's XML (which has no checksum element) makes a template with the same fields.
TEST(NmeaDesc, ReceivedSentenceRoundTripsThroughXml)
{
    const std::string text = Sentence("GPGGA,123519.000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    MsgPtr msg = Received(text);
    const RoundTrip trip = XmlRoundTrip(*msg);
    ASSERT_TRUE(trip.made) << trip.firstXml;
    EXPECT_EQ(trip.sentence, text + "\r\n");
    // The received text has no line end, so its last two characters are the checksum digits. Their
    // element is the one permitted difference between the two documents.
    const std::string crcLine = "  <crc Value=\"" + text.substr(text.size() - 2) + "\"/>\r\n";
    std::string withoutCrc = trip.secondXml;
    // The line is looked for in the second document and cut out. What is left must equal the first
    // document exactly, including line ends.
    const std::size_t at = withoutCrc.find(crcLine);
    ASSERT_NE(at, std::string::npos) << trip.secondXml;
    withoutCrc.erase(at, crcLine.size());
    EXPECT_EQ(withoutCrc, trip.firstXml);
}

// Received sentences need not follow the edit rules: their XML still makes the same sentence. A
// time without thousandths, fewer fields than the type has, and fields beyond the type's (shown as
// "field[n]") all come back; a value that would split the sentence is refused from XML as in an edit.
TEST(NmeaDesc, XmlOfReceivedSentencesMakesTheSameSentence)
{
    QuietConsole console;
    // The order matters for the check of "field_12_" below, which takes entry 3. In the strings
    // with \x escapes, the character after an escape must not be a hexadecimal digit, because C++
    // would read it as part of the same escape. The last byte 0xC3 begins a UTF-8 character that
    // never ends, so it cannot go into XML as it is.
    const std::string sentences[] = {
        Sentence("GPRMC,125106,A,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,A"),
        Sentence("GPGGA,105025.80,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
        Sentence("GPVTG,0.0,T,10.5,M,0.0,N,0.0,K"),
        Sentence("GPRMC,125106.5,A,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,A,V"),
        // A GSA with more or fewer PRN fields than the template's 12, or whose DOPs cannot be told.
        Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,29,31,02,06,2.5,1.3,2.1,1"),
        Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,29,2.5,1.3,2.1"),
        Sentence("GPGSA,A,3,04,05,09,12,2.5,1.3,2.1"),
        Sentence("GPGSA,A,3,04,05,09,12,2.5,1.3"),
        Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,,1.3,2.1,"),
        // Whatever bytes a receiver sends: control bytes, markup characters, bytes outside UTF-8.
        Sentence("PXYZ,\x01\x1F\x7F,\xFF\xFE<&\"'>\t,\xC3\xA9\xC3"),
        Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,\x02<0.9>,545.4,M,46.9,M,,"),
    };
    for (const std::string& sentence : sentences)
    {
        SCOPED_TRACE(sentence);
        MsgPtr received = Received(sentence);
        const RoundTrip trip = XmlRoundTrip(*received);
        ASSERT_TRUE(trip.made) << trip.firstXml;
        // The message made from XML is built by the system and therefore ends with CR LF. The
        // checksum is covered too, as Sentence wrote the right one on its own.
        EXPECT_EQ(trip.sentence, sentence + "\r\n") << trip.firstXml;
        ExpectWellFormed(trip.firstXml);
    }
    MsgPtr extra = Received(sentences[3]);
    std::string xml;
    ASSERT_TRUE(extra->WriteXml(&xml));
    // An RMC sentence has 12 data fields. The extra "V" is the thirteenth, so its zero-based name
    // is "field[12]", written as "field_12_", and it must be the last element of the data group.
    EXPECT_NE(xml.find("    <field_12_ Value=\"V\"/>\r\n  </data>"), std::string::npos) << xml;

    CXmlNode document;
    // The comma would turn one field into two, "12" and "34", and shift the fields behind it. The
    // protocol must return null and not a message with other contents.
    CXmlNode* root =
        document.LoadFromString("<Nmea Type=\"GPGGA\"><data><utcTime Value=\"12,34\"/></data></Nmea>");
    ASSERT_NE(root, nullptr);
    CNmeaProtocol protocol;
    EXPECT_EQ(protocol.CreateMsgFromXml(root), nullptr);
}

// Every received sentence of the captures, of any type and address, is written as XML that makes a
// message of the same sentence, whatever the width of its time and other fields and whatever number
// of fields it has. One sentence of each shape (type and field widths) is enough.
TEST(NmeaDesc, ReceivedRealSentencesRoundTripThroughXml)
{
    QuietConsole console;
    std::map<std::int32_t, int> tripped;
    // Sentences with equal type and equal field lengths take the same way through the code, so one
    // of them stands for all. This keeps the run short on large captures.
    std::set<std::vector<std::size_t>> shapes;
    for (const std::string& sentence : RealSentences())
    {
        MsgPtr received = Received(sentence);
        const std::int32_t type = received->GetRecord().type;
        // A sentence without a checksum or with a wrong one comes back with the right one.
        if (received->GetStatus() == MsgStatus::ChecksumError || received->GetStatus() == MsgStatus::Invalid)
            continue;
        // The key begins with the type and goes on with the length of each field, the address
        // included. Two sentences with a different number of fields thus never share a key.
        std::vector<std::size_t> shape{static_cast<std::size_t>(type)};
        for (const std::string& field : SplitFields(sentence))
            shape.push_back(field.size());
        // insert reports false when the shape was already there; the sentence is then passed over.
        if (!shapes.insert(shape).second)
            continue;
        SCOPED_TRACE(sentence);
        const RoundTrip trip = XmlRoundTrip(*received);
        ASSERT_TRUE(trip.made) << trip.firstXml;
        EXPECT_EQ(trip.sentence, sentence + "\r\n") << trip.firstXml;
        // The count is read before it goes up, so xmllint, which needs a new process each time,
        // runs once for each type.
        if (tripped[type]++ == 0)
            ExpectWellFormed(trip.firstXml);
    }
    for (std::int32_t type = NmeaTypeGga; type <= NmeaTypeDtm; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_GT(tripped[type], 0);
    }
}

// Real sentences put into templates round-trip through their XML: every sentence of the captures
// whose fields all fit the tree of its type (no more fields than its type has, times of hhmmss.sss).
// A sentence with fewer fields goes in padded with empty ones, as a template made from its XML is.
TEST(NmeaDesc, RealSentencesRoundTripThroughXml)
{
    QuietConsole console;
    std::map<std::int32_t, int> tripped;
    for (const std::string& sentence : RealSentences())
    {
        MsgPtr received = Received(sentence);
        const std::int32_t type = received->GetRecord().type;
        if (received->GetStatus() != MsgStatus::Ok || type < NmeaTypeGga || type > NmeaTypeDtm)
            continue;
        const NmeaSentenceEntry* row = FindNmeaSentenceByType(type);
        // The address is taken off, leaving the number of data fields, which is what fieldCount
        // counts.
        const std::size_t present = SplitFields(sentence).size() - 1;
        const auto fieldCount = static_cast<std::size_t>(row->fieldCount);
        if (present > fieldCount)
            continue;
        DescPtr receivedDesc = DescOf(*received);
        // The received tree is used to find the time fields by their kind, so the test need not
        // know where they stand in each type. An empty time fits; any other needs the ten
        // characters of hhmmss.sss.
        bool timesFit = true;
        for (const auto& [path, leaf] : DataLeaves(*receivedDesc))
            if (leaf->GetKind() == NmeaFieldKind::Time && !leaf->GetValueText().empty() &&
                leaf->GetValueText().size() != 10)
                timesFit = false;
        if (!timesFit)
            continue;

        SCOPED_TRACE(sentence);
        // A sentence with 12 of 14 fields gets two more commas, that is two empty fields. The "00"
        // is only a filler: the message writes its own checksum, as the comparison of unpadded
        // sentences below confirms.
        const std::string padded =
            sentence.substr(0, sentence.find('*')) + std::string(fieldCount - present, ',') + "*00";
        // The table's name is copied into a std::string first, because Template needs text that
        // ends with a zero character.
        MsgPtr msg = Template(std::string(row->name).c_str());
        ASSERT_TRUE(msg->SetNmeaSentence(padded.c_str()));
        // A padded sentence has more commas than the original and so another text; only a complete
        // one can be compared directly.
        if (present == fieldCount)
        {
            EXPECT_EQ(TextOf(*msg), sentence + "\r\n");
        }
        const RoundTrip trip = XmlRoundTrip(*msg);
        ASSERT_TRUE(trip.made) << trip.firstXml;
        // Both messages are templates here, so the documents must agree in full, without the crc
        // element being taken out as for a received sentence.
        EXPECT_EQ(trip.secondXml, trip.firstXml);
        EXPECT_EQ(trip.sentence, TextOf(*msg));
        if (tripped[type]++ == 0)
            ExpectWellFormed(trip.firstXml);
    }
    // Each type needs at least one sentence that passed all the filters, otherwise the test would
    // prove nothing for it.
    for (std::int32_t type = NmeaTypeGga; type <= NmeaTypeDtm; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_GT(tripped[type], 0);
    }
    // And a proprietary answer of the template's five fields.
    MsgPtr ptrk = Template("PTRK");
    // The answer has exactly five data fields, as many as the template, so each "field[n]" of the
    // tree is filled.
    ASSERT_TRUE(ptrk->SetNmeaSentence(Sentence("PTRK,CFG_R,09,00,TBP_1.0,1").c_str()));
    const RoundTrip trip = XmlRoundTrip(*ptrk);
    ASSERT_TRUE(trip.made);
    EXPECT_EQ(trip.secondXml, trip.firstXml);
    EXPECT_EQ(trip.sentence, TextOf(*ptrk));
}
