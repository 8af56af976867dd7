// The XML-to-text table, the tag split and the converter's values in "defaults.xml".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "converters/XmlToText.h"
#include "core/DefaultConfiguration.h"
#include "tests/recording/FilesTestUtil.h"
#include "xml/XmlNode.h"

using rectest::TempFolder;

namespace
{

std::string Table(const std::string& xml, const std::string& tags)
{
    CXmlNode root;
    EXPECT_NE(root.LoadFromString(xml), nullptr);
    return XmlToTable(&root, SplitXmlTags(tags));
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(XmlToText, Tables)
{
    struct Case
    {
        const char* what;
        std::string xml;
        std::string tags;
        std::string table;
    };
    const std::vector<Case> cases{
        {"rows start when a cell would not move right", "<r><a>1</a><b>2</b><a>3</a><b>4</b></r>", "a b",
         "1\t2\n3\t4"},
        {"a skipped column stays empty", "<r><a>1</a><c>3</c></r>", "a b c", "1\t\t3"},
        {"the same tag again starts a row", "<r><a>1</a><a>2</a></r>", "a", "1\n2"},
        {"an empty element is no cell and starts no row", "<r><a>1</a><b/><b><c/></b><a>2</a></r>", "a b", "1\n2"},
        {"a matched element's children are not searched", "<r><a>1</a><b><a>9</a></b><a>2</a></r>", "a b",
         "1\t9\n2"},
        {"a cell holds the descendants' texts", "<r><a>x<k>1</k><k>2</k></a></r>", "a", "x\t1\t2"},
        {"an empty descendant still adds its TAB", "<r><a>x<k/><k>2</k></a></r>", "a", "x\t\t2"},
        // (A text keeps one blank at its end when it ended with blanks, as the XML reader reads it.)
        {"layout blanks between elements are no text", "<r>\r\n  <a>x\r\n    <k>1</k>\r\n  </a>\r\n</r>", "a",
         "x \t1"},
        {"matching ignores case", "<r><a>1</a></r>", "A", "1"},
        {"the root matches: the document is one cell", "<r><a>1</a><b>2</b></r>", "r a", "1\t2"},
        {"elements are found at any depth", "<r><g><h><a>1</a></h></g><g><b>2</b></g></r>", "a b", "1\t2"},
        {"no tag found: nothing", "<r><a>1</a></r>", "z", ""},
        {"two blanks make an empty column that matches nothing", "<r><a>1</a><b>2</b></r>", "a  b", "1\t\t2"},
        {"the first matching tag wins", "<r><a>1</a></r>", "b a a", "\t1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Table(c.xml, c.tags), c.table) << c.what;
    }
}

TEST(XmlToText, TagSplit)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"a b c", {"a", "b", "c"}},
        {"a  b", {"a", "", "b"}},
        {"a ", {"a"}},
        {"", {}},
        // A text that starts with a blank is one tag as a whole (and matches nothing).
        {" a b", {" a b"}},
    };
    for (const auto& [text, tags] : cases)
    {
        EXPECT_EQ(SplitXmlTags(text), tags) << "\"" << text << "\"";
    }
}

// Saved values are replaced in place: the file never grows, the next run reads the last values, and
// paths with characters XML must escape come back as they were.
TEST(XmlToText, ValuesAreKeptInPlaceInTheDefaultsFile)
{
    TempFolder folder;
    const std::string path = folder / "defaults.xml";
    rectest::WriteWhole(path, BuiltInDefaultConfiguration());
    const XmlConverterValues first{"a b", "/d/in & \"out\".xml", "/d/<out>.txt"};
    ASSERT_TRUE(SaveXmlConverterValues(path, first));
    const std::size_t size = std::filesystem::file_size(path);
    const XmlConverterValues second{"x y z", "/d/log.xml", "/d/log.txt"};
    ASSERT_TRUE(SaveXmlConverterValues(path, second));
    ASSERT_TRUE(SaveXmlConverterValues(path, first));
    EXPECT_EQ(std::filesystem::file_size(path), size);
    const std::string text = rectest::ReadWhole(path);
    EXPECT_EQ(CountOf(text, "<Tags "), 1);
    EXPECT_EQ(CountOf(text, "<File_Converter>"), 1);
    EXPECT_TRUE(rectest::XmllintAccepts(path));
    XmlConverterValues read;
    ASSERT_TRUE(LoadXmlConverterValues(path, &read));
    EXPECT_EQ(read, first);

    // A file grown by older saves holds several of each: the last one counts, and a save leaves one.
    rectest::WriteWhole(path, "<Sarlo_Workbench_Default_Settings><File_Converter>"
                              "<Tags Value=\"1\"/><Input_File Value=\"i1\"/><Tags Value=\"2\"/>"
                              "<Output_File Value=\"o\"/><tags Value=\"other case\"/>"
                              "</File_Converter></Sarlo_Workbench_Default_Settings>");
    read = {};
    ASSERT_TRUE(LoadXmlConverterValues(path, &read));
    EXPECT_EQ(read, (XmlConverterValues{"2", "i1", "o"}));
    ASSERT_TRUE(SaveXmlConverterValues(path, second));
    EXPECT_EQ(CountOf(rectest::ReadWhole(path), "Tags "), 1);

    // A missing file or another root is neither made nor written.
    EXPECT_FALSE(SaveXmlConverterValues(folder / "none.xml", first));
    EXPECT_FALSE(std::filesystem::exists(folder / "none.xml"));
    rectest::WriteWhole(folder / "other.xml", "<Other/>");
    EXPECT_FALSE(SaveXmlConverterValues(folder / "other.xml", first));
    EXPECT_EQ(rectest::ReadWhole(folder / "other.xml"), "<Other/>");
    read = second;
    EXPECT_FALSE(LoadXmlConverterValues(folder / "none.xml", &read));
    EXPECT_EQ(read, second);
}

// The converter reads only regular files: a named pipe or a device is no XML input (and would hold or
// never end the read).
TEST(XmlToText, OnlyRegularFilesAreRead)
{
    rectest::TempFolder folder;
    const std::string fifo = folder / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& input : {fifo, std::string("/dev/zero")})
    {
        SCOPED_TRACE(input);
        const XmlConvertResult result = ConvertXmlFile(input, folder / "out.txt", "a");
        EXPECT_EQ(result.status, XmlConvertStatus::NotXml);
        EXPECT_EQ(rectest::ReadWhole(folder / "out.txt"), "");
    }
}
