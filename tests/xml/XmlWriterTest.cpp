// Tests of the XML writer and of saving files: exact output, escaping, xmllint, failed saves.
#include "tests/xml/XmlDump.h"
#include "xml/XmlTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Checks the exact bytes the XML writer produces, that they read back to the same values, and that
// a save either replaces its target completely or leaves it alone. The string tests build a tree
// by parsing or by setting attributes, write it and often parse the result again. The file tests
// work in a folder that the fixture creates and removes, and use ReadAll, WriteAll and FilesIn to
// look at the disk independently of the XML code. Two of them also hand the saved file to xmllint
// as a second opinion on its form.
std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps every CR LF as stored, which the exact comparisons depend on. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed when the function returns, so the content is on disk before the code under
// test opens the file.
void WriteAll(const fs::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A fresh folder per test, removed afterwards.
class XmlFileTest : public ::testing::Test
{
protected:
    // The test name and process ID in the folder name keep tests apart when several run at once. A
    // folder left by an earlier process with the same ID is removed first, since the tests count
    // files.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("sarlo-xml-") + info->name() + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        // One test takes away write permission on the folder, and its files could not be deleted
        // until that is given back. The error_code overloads keep a failed cleanup from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    // Counts direct entries, folders included, without descending. Tests use it to notice a
    // temporary file left beside the target.
    std::size_t FilesIn(const fs::path& folder) const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path dir_;
};

// Smallest full picture of the format: two blanks per level by default, CR LF after each line
// including the last, a childless element closed in its own tag, and no header line when the
// header is empty.
TEST(XmlWriter, ElementWithTwoAttributesAndOneEmptyChild)
{
    XmlNode* doc = XmlParseString("<a x=\"1\" y=\"2\"><b/></a>");
    EXPECT_EQ(XmlWriteToString(0, 0, doc, {}), "<a x=\"1\" y=\"2\">\r\n  <b/>\r\n</a>\r\n");
    XmlFreeNode(doc);
}

// Indentation needs both a character and a count: with either one zero the writer falls back to
// two blanks, as the last two rows show. With '.' and 3, the b at depth two gets 2 * 3 = 6 dots.
TEST(XmlWriter, HeaderIndentationAndSiblings)
{
    XmlNode* doc = XmlParseString("<r><a><b/></a></r><s/>");
    const struct
    {
        char indentChar;
        int indentCount;
        const char* expected;
    } cases[] = {
        {0, 0, "H\r\n<r>\r\n  <a>\r\n    <b/>\r\n  </a>\r\n</r>\r\n<s/>\r\n"},
        {'\t', 1, "H\r\n<r>\r\n\t<a>\r\n\t\t<b/>\r\n\t</a>\r\n</r>\r\n<s/>\r\n"},
        {'.', 3, "H\r\n<r>\r\n...<a>\r\n......<b/>\r\n...</a>\r\n</r>\r\n<s/>\r\n"},
        {'.', 0, "H\r\n<r>\r\n  <a>\r\n    <b/>\r\n  </a>\r\n</r>\r\n<s/>\r\n"},
        {0, 4, "H\r\n<r>\r\n  <a>\r\n    <b/>\r\n  </a>\r\n</r>\r\n<s/>\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(1, c.indentChar) + " x" + std::to_string(c.indentCount));
        EXPECT_EQ(XmlWriteToString(c.indentChar, c.indentCount, doc, "H"), c.expected);
    }
    XmlFreeNode(doc);
}

// An element that held only text still gets separate start and end tags, because it has a child
// even though that child is not written. Reading the output back therefore gives a and b without
// children.
TEST(XmlWriter, TextsAndUnnamedNodesAreNotWritten)
{
    XmlNode* doc = XmlParseString("<r>lead<a>inner text</a>tail<b x=\"1\">more</b></r>");
    const std::string written = XmlWriteToString(0, 0, doc, {});
    EXPECT_EQ(written, "<r>\r\n  <a>\r\n  </a>\r\n  <b x=\"1\">\r\n  </b>\r\n</r>\r\n");
    XmlNode* again = XmlParseString(written);
    EXPECT_EQ(DumpXml(again), "r(a b[x=1])");
    XmlFreeNode(again);
    XmlFreeNode(doc);

    // A node without a name produces no line of its own, so only the header and its line end
    // remain.
    XmlNode* unnamed = XmlNewNode();
    EXPECT_EQ(XmlWriteToString(0, 0, unnamed, kXmlHeader), std::string(kXmlHeader) + "\r\n");
    XmlFreeNode(unnamed);
}

TEST(XmlWriter, FileWithoutSpecialCharactersIsRewrittenByteForByte)
{
    for (const char* name : {"state.xml", "message.xml"})
    {
        SCOPED_TRACE(name);
        const std::string original = ReadAll(fs::path(SARLO_TEST_DATA) / "xml" / name);
        // ReadAll gives an empty string for a missing fixture, so this stops the test before it
        // compares nothing with nothing.
        ASSERT_FALSE(original.empty());
        // Searching backwards from position 0 can match only at the very start. The tree does not
        // give the declaration back, so the writer is handed kXmlHeader, which must equal the
        // fixture's own first line for the bytes to agree.
        const bool hasHeader = original.rfind("<?xml", 0) == 0;
        XmlNode* doc = XmlParseString(original);
        EXPECT_EQ(XmlWriteToString(0, 0, doc, hasHeader ? kXmlHeader : std::string_view()), original);
        XmlFreeNode(doc);
    }
}

TEST(XmlWriter, SpecialCharactersAreEscapedAndRoundTrip)
{
    // Holds text that already looks like an entity: its & must be escaped again, giving
    // a&amp;amp;b, or reading would turn it into a plain a&b. Apostrophes stay as they are because
    // values are written between double quotes.
    const std::string value = "say \"hi\" <b> & a&amp;b 'q' \xC3\xA9";
    XmlNode* doc = XmlNewNode();
    XmlSetName(doc, "Value_List");
    XmlSetAttribute(doc, "Text", value);
    XmlSetAttribute(doc, "Plain", "abc");
    EXPECT_EQ(XmlWriteToString(0, 0, doc, {}), "<Value_List Text=\"say &quot;hi&quot; &lt;b&gt; &amp; "
                                               "a&amp;amp;b 'q' \xC3\xA9\" Plain=\"abc\"/>\r\n");
    XmlNode* back = XmlParseString(XmlWriteToString(0, 0, doc, kXmlHeader));
    // The lookups use a different case from the names that were set, so they also show that
    // attribute names are matched without case.
    EXPECT_EQ(XmlGetAttribute(back, "text"), value);
    EXPECT_EQ(XmlGetAttribute(back, "PLAIN"), "abc");
    XmlFreeNode(back);
    XmlFreeNode(doc);
}

// A receiver's text may hold any byte. Line ends and TABs are written as character references; a byte
// XML 1.0 cannot hold (NUL, the other control bytes, a byte outside a well-formed UTF-8 sequence or one
// of U+FFFE and U+FFFF) is written as a reference to U+E000 plus the byte, which reading turns back
// into the byte. Well-formed UTF-8 passes as it is.
TEST(XmlWriter, EveryByteIsWrittenWellFormedAndReadsBack)
{
    // The byte 0xC3 with no continuation byte becomes 0xE000 + 0xC3 = 0xE0C3. Each byte of a bad
    // sequence is escaped separately, so the three bytes of a surrogate give three references. The
    // last row holds the character U+E001 as real UTF-8: it is written unchanged and must not be
    // folded into the byte 1 on reading, so only the reference form is turned back.
    const struct
    {
        std::string value;
        std::string written;
    } cases[] = {
        {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {std::string("x\0y", 3), "x&#xE000;y"},
        {"\x01\x08\x0B\x0C\x0E\x1F\x7F", "&#xE001;&#xE008;&#xE00B;&#xE00C;&#xE00E;&#xE01F;\x7F"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}, // e-acute, euro, emoji
        {"\xC3", "&#xE0C3;"},                     // cut short
        {"\xC3(", "&#xE0C3;("},
        {"\x80\xFF\xFE", "&#xE080;&#xE0FF;&#xE0FE;"},
        {"\xC0\xAF", "&#xE0C0;&#xE0AF;"},                                     // overlong
        {"\xED\xA0\x80", "&#xE0ED;&#xE0A0;&#xE080;"},                         // a surrogate
        {"\xF4\x90\x80\x80", "&#xE0F4;&#xE090;&#xE080;&#xE080;"},             // above U+10FFFF
        {"\xEF\xBF\xBF\xEF\xBF\xBD", "&#xE0EF;&#xE0BF;&#xE0BF;\xEF\xBF\xBD"}, // U+FFFF, U+FFFD
        {"\xEE\x80\x81", "\xEE\x80\x81"},                                     // U+E001 itself
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.written);
        XmlNode* doc = XmlNewNode();
        XmlSetName(doc, "R");
        XmlSetAttribute(doc, "V", c.value);
        const std::string text = XmlWriteToString(0, 0, doc, {});
        EXPECT_EQ(text, "<R V=\"" + c.written + "\"/>\r\n");
        XmlNode* back = XmlParseString(text);
        EXPECT_EQ(XmlGetAttribute(back, "V"), c.value);
        XmlFreeNode(back);
        XmlFreeNode(doc);
    }

    // A reference to the block that stands for no escaped byte is the character itself.
    XmlNode* foreign = XmlParseString("<R V=\"&#xE041;&#xE001;\"/>");
    // 0x41 is a plain letter that the writer never escapes, so its reference stays the three-byte
    // character U+E041. 0x01 is a byte it does escape, so that reference becomes the single byte.
    EXPECT_EQ(XmlGetAttribute(foreign, "V"), "\xEE\x81\x81\x01");
    XmlFreeNode(foreign);
}

TEST_F(XmlFileTest, FileWithEveryByteValuePassesXmllintAndReadsBack)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
    {
        all += static_cast<char>(b);
        // The letter after each byte keeps lead and continuation bytes apart, so no two neighbours
        // form a valid UTF-8 sequence by chance and every byte from 0x80 up has to be escaped.
        all += "a";
    }
    XmlNode* doc = XmlNewNode();
    XmlSetName(doc, "Receiver");
    XmlSetAttribute(doc, "Name", all);
    // Ends with a complete euro sign followed by its first two bytes only, so a sequence cut off
    // by the end of the value is covered too.
    XmlSetAttribute(doc, "Bytes", all + "\xE2\x82\xAC\xE2\x82");
    const fs::path file = dir_ / "bytes.xml";
    ASSERT_TRUE(XmlSaveFile(0, 0, doc, file.string(), kXmlHeader));
    XmlFreeNode(doc);

    XmlNode* back = XmlLoadFile(file.string());
    EXPECT_EQ(XmlGetAttribute(back, "Name"), all);
    EXPECT_EQ(XmlGetAttribute(back, "Bytes"), all + "\xE2\x82\xAC\xE2\x82");
    XmlFreeNode(back);

    // Placed after the read-back checks, so those still count on a machine without the tool.
    if (!fs::exists("/usr/bin/xmllint"))
    {
        GTEST_SKIP() << "xmllint is not installed";
    }
    const std::string command = "/usr/bin/xmllint --noout '" + file.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(XmlFileTest, WrittenFilePassesXmllint)
{
    // The test command installs xmllint: a missing tool fails.
    ASSERT_TRUE(fs::exists("/usr/bin/xmllint")) << "xmllint is not installed (Debian package libxml2-utils)";
    // Combines escaped markup characters, non-ASCII names, an empty list and a text node that the
    // writer leaves out, in the shape of a state file.
    XmlNode* doc = XmlParseString("<Sarlo_Workbench_State_File><Receiver_List><Receiver Name=\"A &amp; B\" "
                                  "Tag=\"&lt;x&gt; &quot;q&quot;\"><Property_List/></Receiver>"
                                  "<Receiver Name=\"\xC3\xA9t\xC3\xA9\"/></Receiver_List>text"
                                  "</Sarlo_Workbench_State_File>");
    const fs::path file = dir_ / "state.xml";
    ASSERT_TRUE(XmlSaveFile(0, 0, doc, file.string(), kXmlHeader));
    XmlFreeNode(doc);
    const std::string command = "/usr/bin/xmllint --noout '" + file.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(file);
}

TEST_F(XmlFileTest, SaveReplacesTheFileAndLeavesNoTemporaryFile)
{
    const fs::path file = dir_ / "defaults.xml";
    WriteAll(file, "old content");
    // Owner-only access is narrower than what a new file usually gets, so a save that puts a new
    // file in place without copying the mode is caught below.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    XmlNode* doc = XmlParseString("<r><a x=\"1\">text</a></r>");
    ASSERT_TRUE(XmlSaveFile(0, 0, doc, file.string(), kXmlHeader));
    XmlFreeNode(doc);
    EXPECT_EQ(ReadAll(file), std::string(kXmlHeader) + "\r\n<r>\r\n  <a x=\"1\">\r\n  </a>\r\n</r>\r\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(FilesIn(dir_), 1u);

    XmlNode* back = XmlLoadFile(file.string());
    EXPECT_EQ(DumpXml(back), "r(a[x=1])");
    XmlFreeNode(back);
}

// Each failure must be reported by the return value and leave the disk as it was: a missing parent
// folder is not created, and an empty path is refused.
TEST_F(XmlFileTest, FailedSavesReportFailureAndKeepTheOldContent)
{
    XmlNode* doc = XmlParseString("<r><a x=\"1\"/></r>");

    EXPECT_FALSE(XmlSaveFile(0, 0, doc, (dir_ / "missing" / "file.xml").string(), kXmlHeader));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_FALSE(XmlSaveFile(0, 0, doc, "", kXmlHeader));

    // A target that is a folder is not replaced, and nothing is left behind.
    const fs::path folder = dir_ / "target.xml";
    fs::create_directory(folder);
    // Content inside the folder shows whether a failed save removed or emptied it.
    WriteAll(folder / "inside.txt", "kept");
    EXPECT_FALSE(XmlSaveFile(0, 0, doc, folder.string(), kXmlHeader));
    EXPECT_EQ(ReadAll(folder / "inside.txt"), "kept");
    // The one entry is the folder itself, so no temporary file stays beside it.
    EXPECT_EQ(FilesIn(dir_), 1u);
    XmlFreeNode(doc);
}

TEST_F(XmlFileTest, SaveIntoReadOnlyFolderFailsAndKeepsTheOldFile)
{
    if (::geteuid() == 0)
    {
        GTEST_SKIP() << "root writes into read-only folders; the write-limit test covers this case";
    }
    const fs::path file = dir_ / "state.xml";
    WriteAll(file, "old content");
    // Execute permission stays so that the file can still be reached and read back; only adding or
    // replacing entries is forbidden. The file itself remains writable, so a save that wrote into
    // it directly would succeed and fail this test.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    XmlNode* doc = XmlParseString("<r/>");
    EXPECT_FALSE(XmlSaveFile(0, 0, doc, file.string(), kXmlHeader));
    XmlFreeNode(doc);
    EXPECT_EQ(ReadAll(file), "old content");
}

TEST_F(XmlFileTest, WriteFailureMidwayKeepsTheOldFile)
{
    // A file-size limit makes the write fail for every user, root included: the disk-full case.
    const fs::path file = dir_ / "state.xml";
    const std::string old = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<old/>\r\n";
    WriteAll(file, old);

    XmlNode* doc = XmlNewNode();
    XmlSetName(doc, "Big");
    // Far larger than the 4096-byte limit set below, so the write starts normally and then breaks
    // off.
    XmlSetAttribute(doc, "Value", std::string(20000, 'x'));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Starts from the current limits so that only the soft one changes. The hard limit stays,
    // which lets an ordinary user raise the soft one again.
    rlimit small = saved;
    small.rlim_cur = 4096;
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write call return an error instead, so this must come before the limit is set.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Only stored here and checked after the limit is lifted, because the limit holds for the
    // whole process and would also cut off a test report being written to a file.
    const bool saved_ok = XmlSaveFile(0, 0, doc, file.string(), kXmlHeader);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so that no moment exists with the small limit and the default
    // action together.
    std::signal(SIGXFSZ, previous);
    XmlFreeNode(doc);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_EQ(FilesIn(dir_), 1u);
}

} // namespace
