// Tests of the XML reader: tokens, skipping, text collapsing, end-tag matching, entities, limits.
#include "tests/xml/XmlDump.h"
#include "xml/XmlTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Feeds XML text to the parser as a string, through a byte callback and from files, then checks
// the node tree it gets back. The table rows compare a text dump in which a(b) is a child, a[x=1]
// an attribute, quoted parts are text, and {Begin} or {End} marks a tag that found no partner. The
// limit tests build very large inputs and walk the child and next links directly, since a dump
// would be unwieldy there. A tree obtained directly from a parse or load call belongs to the test,
// which releases it with XmlFreeNode.
struct ParseCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold
    // letters, digits or underscores, as GoogleTest demands.
    const char* label;
    // A std::string rather than a char pointer, because one row carries a zero byte in the middle
    // and needs its explicit length of 9.
    std::string input;
    std::string expected;
};

class XmlParseCases : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(XmlParseCases, BuildsTheExpectedTree)
{
    EXPECT_EQ(ParseAndDump(GetParam().input), GetParam().expected);
}

// Rows pin down lenient behaviour that callers may rely on, so a changed dump is a changed
// contract. An end tag closes the nearest open element of its name, ignoring case: in
// <a><b><c/></a> the end tag closes a, so b keeps {Begin} and c becomes its sibling. An end tag
// with no match is put in front as a node of its own and stops the parse: <a/><b/></z><c/> gives
// z{End} a b, and c is not read.
const ParseCase kParseCases[] = {
    {"EmptyInput", "", "<null>"},
    {"OnlyBlanksAndLineEnds", " \r\n\t \n", "<null>"},
    {"CommentBeforeDeclarationIsSkipped", "<!-- c -->\r\n<?xml version=\"1.0\"?>\r\n<a/>", "a"},
    {"CommentAfterDeclarationIsText", "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<a/>", "\"<!-- c --> \" a"},
    {"CommentBeforeAnyItemIsSkipped", "<a><!-- x --><b/></a>", "a(b)"},
    {"EndTagMatchesWithoutCase", "<A><b/></a>", "A(b)"},
    {"BlanksInsideTags", "<a  x = \"1\"\n y=\"2\" >\n</a >", "a[x=1;y=2]"},
    {"TabAndCrDroppedInValue", "<a v=\"x\ty\rz\"/>", "a[v=xyz]"},
    {"QuoteEndsTheValue", "<a v=\"x\"y=\"z\"/>", "a[v=x;y=z]"},
    {"AttributeWithoutEqualsOrValue", "<a x \"v\" y/>", "a[x=v;y=]"},
    {"AttributeWithNameAsValue", "<a x=y/>", "a[x=;y=]"},
    {"BytesAbove127PassInValues", "<a v=\"\xC3\xA9\xFF\"/>", "a[v=\xC3\xA9\xFF]"},
    {"TextCollapsedWithOneTrailingBlank", "<a>  one   \ntwo  </a>", "a(\"one two \")"},
    {"TextWithoutTrailingBlank", "<a>one</a>", "a(\"one\")"},
    {"TextAroundElements", "<a>x<b/>y</a>", "a(\"x\" b \"y\")"},
    {"QuotesOfAStringInTextAreDropped", "<a>say \"hi there\"</a>", "a(\"say hi there\")"},
    {"DoctypeIsText", "<!DOCTYPE a><a/>", "\"<!DOCTYPE a>\" a"},
    {"TwoTopLevelElements", "<a/><b/>", "a b"},
    {"UnclosedElementKeepsBegin", "<a><b/>", "a{Begin} b"},
    {"UnclosedInnerElementBecomesLeaf", "<a><b><c/></a>", "a(b{Begin} c)"},
    {"EndTagClosesNearestOfItsName", "<a><a><b/></a></a>", "a(a(b))"},
    {"UnmatchedEndTagStopsTheParse", "<a/><b/></z><c/>", "z{End} a b"},
    {"UnmatchedEndTagInsideOpenElement", "<x><a/></z></x>", "z{End} x{Begin} a"},
    {"EndTagAfterEmptyElementDoesNotMatchIt", "<x><a/></a></x>", "a{End} x{Begin} a"},
    {"StartTagWithoutNameEndsTheParse", "<a/>< 1><b/>", "a"},
    {"BadTagEndEndsTheParse", "<a/><b x=\"1\" 5/>", "a"},
    {"BadEndTagEndsTheParse", "<a><b/></a x>", "a{Begin} b"},
    {"InputEndsInsideTag", "<a x=\"1\"", "<null>"},
    {"ByteZeroEndsTheInput", std::string("<a/>\0<b/>", 9), "a"},
    {"LongNumberSplitsIntoTokens", "<a>12345678901234567890</a>", "a(\"12345678901234567890\")"},
    {"EntitiesInValues", "<a v=\"&amp;&lt;&gt;&quot;&apos;\"/>", "a[v=&<>\"']"},
    {"NumericReferencesAsUtf8", "<a v=\"&#65;&#x42;&#xe9;&#x20AC;&#x1F600;\"/>",
     "a[v=AB\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80]"},
    {"UnknownOrMalformedEntitiesStay",
     "<a v=\"&nbsp; &#0; &#xD800; &#x110000; &#12345678901; &#X41; &#; &amp &AMP;\"/>",
     "a[v=&nbsp; &#0; &#xD800; &#x110000; &#12345678901; &#X41; &#; &amp &AMP;]"},
    {"EntityAfterLoneAmpersand", "<a v=\"&a&amp;\"/>", "a[v=&a&]"},
    {"EntitiesInText", "<a>x &lt; y &amp;&#32;</a>", "a(\"x < y & \")"},
};

// The lambda replaces the default index in the test name with the row's label, so a failure names
// its case and one row can be run by filter.
INSTANTIATE_TEST_SUITE_P(Reader, XmlParseCases, ::testing::ValuesIn(kParseCases),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// Reserves the full size first, so that even 300000 pieces are appended without regrowing the
// string. A count of 0 gives an empty string.
std::string Repeat(std::string_view piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
    {
        out += piece;
    }
    return out;
}

// Both inputs are refused, so depth is judged on what is open at one time, and closing every
// element later does not help. The test needs kXmlMaxDepth to be below 100000.
TEST(XmlReaderLimits, VeryDeepNestingGivesNoTree)
{
    EXPECT_EQ(XmlParseString(Repeat("<a>", 100000)), nullptr);
    EXPECT_EQ(XmlParseString(Repeat("<a>", 100000) + Repeat("</a>", 100000)), nullptr);
}

// Exactly kXmlMaxDepth open elements are accepted. The <b/> inside them closes itself and so does
// not count as one more open level.
TEST(XmlReaderLimits, NestingUpToTheLimitIsRead)
{
    XmlNode* doc = XmlParseString(Repeat("<a>", kXmlMaxDepth) + "<b/>" + Repeat("</a>", kXmlMaxDepth));
    ASSERT_NE(doc, nullptr);
    std::size_t depth = 0;
    // Declared outside the loop because the node that ends the walk is checked afterwards: it must
    // be the b at the bottom.
    const XmlNode* n = doc;
    for (; n != nullptr && n->name == "a"; n = n->child)
    {
        EXPECT_TRUE(n->text.empty());
        ++depth;
    }
    EXPECT_EQ(depth, kXmlMaxDepth);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->name, "b");
    XmlFreeNode(doc);
}

// Freeing with one nested call per sibling would need 300000 stack frames here, so the next chain
// has to be walked in a loop.
TEST(XmlReaderLimits, LongSiblingListIsReadAndFreedWithoutRecursion)
{
    constexpr std::size_t kCount = 300000;
    XmlNode* doc = XmlParseString("<r>" + Repeat("<a/>", kCount) + "</r>");
    ASSERT_NE(doc, nullptr);
    std::size_t count = 0;
    for (const XmlNode* n = doc->child; n != nullptr; n = n->next)
    {
        ++count;
    }
    EXPECT_EQ(count, kCount);
    XmlFreeNode(doc);
}

TEST(XmlReaderLimits, ManyUnclosedElementsBeyondTheLimitGiveNoTree)
{
    // Elements that are never closed stay open until the end, so they count against the limit.
    EXPECT_EQ(XmlParseString(Repeat("<br>", kXmlMaxDepth + 1)), nullptr);
    // The same input one element shorter is read, which fixes the boundary from both sides.
    XmlNode* doc = XmlParseString(Repeat("<br>", kXmlMaxDepth));
    ASSERT_NE(doc, nullptr);
    XmlFreeNode(doc);
}

// Byte source for XmlParse: returns 1 with a byte stored, or 0 at the end with the byte left
// untouched. The context is the caller's string_view, which is shortened in place, so it must stay
// alive during the parse and is used up afterwards.
int ReadFromString(char* byte, void* context)
{
    auto* rest = static_cast<std::string_view*>(context);
    if (rest->empty())
    {
        return 0;
    }
    *byte = rest->front();
    rest->remove_prefix(1);
    return 1;
}

// One expected dump serves both sources. It covers a TAB dropped from a value (a, TAB, b gives
// ab), attributes with no blank between them, and </ROOT> closing Root while Open is still open,
// which leaves Closed and Next as siblings of Open.
TEST(XmlReaderSources, ReaderCallbackAndFileGiveTheSameTree)
{
    const std::string path = std::string(SARLO_TEST_DATA) + "/xml/quirks.xml";
    XmlNode* fromFile = XmlLoadFile(path);
    ASSERT_NE(fromFile, nullptr);
    const std::string expected =
        "Root(Item[Name=first;Value=ab](\"some text here \") Open{Begin} Closed Next)";
    EXPECT_EQ(DumpXml(fromFile), expected);
    XmlFreeNode(fromFile);

    std::string_view rest = "<Root><Item Name=\"first\"Value=\"a\tb\">  some   text\n  here  </item>"
                            "<Open><Closed/><Next/></ROOT>";
    XmlNode* fromReader = XmlParse(ReadFromString, &rest);
    EXPECT_EQ(DumpXml(fromReader), expected);
    XmlFreeNode(fromReader);
}

TEST(XmlReaderSources, FileFixtures)
{
    const struct
    {
        const char* file;
        const char* expected;
    } cases[] = {
        {"unmatched.xml", "z{End} a{Begin} b[x=1]"},
        {"entities.xml", "Values[Quote=say \"hi\";Less=a < b && c > "
                         "d;Apos=it's;Numeric=AB\xC3\xA9;Unknown=&nbsp; &#0; &amp]"},
        {"message.xml", "Nmea[Type=GPGGA](sName[Value=$GPGGA] data(utcTime[Value=123519] "
                        "Latitude[Value=4807.038] Prn_number[Value=08]))"},
    };
    for (const auto& c : cases)
    {
        // Adds the file name to any failure inside the loop, which would otherwise point at the
        // same line for every fixture.
        SCOPED_TRACE(c.file);
        XmlNode* doc = XmlLoadFile(std::string(SARLO_TEST_DATA) + "/xml/" + c.file);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(DumpXml(doc), c.expected);
        XmlFreeNode(doc);
    }
}

// The folder is a case of its own because on Linux opening one for reading can succeed, with the
// error appearing only at the first read.
TEST(XmlReaderSources, UnreadableFilesGiveNull)
{
    EXPECT_EQ(XmlLoadFile(std::string(SARLO_TEST_DATA) + "/xml/no-such-file.xml"), nullptr);
    EXPECT_EQ(XmlLoadFile(std::string(SARLO_TEST_DATA) + "/xml"), nullptr); // a folder
    EXPECT_EQ(XmlLoadFile(""), nullptr);
}

} // namespace
