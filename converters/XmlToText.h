// The XML-to-text converter's work: XML element names chosen by the user become the columns of a
// tab-separated table, and the converter's last values are remembered in "defaults.xml".
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CXmlNode;

// The tag text cut at blanks: each blank ends a tag (two blanks in a row give an empty tag, which
// matches nothing); a text that starts with a blank is one tag as a whole.
std::vector<std::string> SplitXmlTags(std::string_view text);

// The table of the document from root on (the root and its following siblings): each element whose
// name equals a tag (without regard to case; the first tag that does) is one cell in the tag's
// column, holding its own text and the texts of its descendants in document order joined by TABs
// (its descendants are not searched further). A cell that would not stand right of the row's last
// one starts a new row. Cells are separated by TABs, rows by one LF, without a line end after the
// last row; an element without any text gives no cell. Empty when no cell was written.
std::string XmlToTable(const CXmlNode* root, const std::vector<std::string>& tags);

// The outcome of converting one file.
enum class XmlConvertStatus
{
    Converted,     // at least one cell was written
    NothingFound,  // no cell: the output is empty
    OutputFailed,  // the output could not be created (error: the system's reason)
    NotXml,        // the input holds no XML element (the output is left empty)
    WriteFailed    // writing the output failed (error: the system's reason)
};
struct XmlConvertResult
{
    XmlConvertStatus status;
    std::string error;
};
// Creates (or empties) the output, reads the input as XML and writes the table of the tag text into
// the output. The caller has made sure that the input can be read and may be overwritten.
XmlConvertResult ConvertXmlFile(const std::string& input, const std::string& output, std::string_view tags);

// The converter's last values.
struct XmlConverterValues
{
    std::string tags;
    std::string input;
    std::string output;
    bool operator==(const XmlConverterValues&) const = default;
};

// The values stored in the "defaults.xml" at path (File_Converter's Tags, Input_File and Output_File,
// the last of each name when there are several); values the file does not hold keep what *values
// held. False when the file cannot be read or is not a settings or state file.
bool LoadXmlConverterValues(const std::string& path, XmlConverterValues* values);
// Stores the values in that file in place: File_Converter (made when missing) then holds exactly one
// Tags, Input_File and Output_File element. The file is neither made nor written when it cannot be
// read or is not a settings or state file; false then, and when writing failed.
bool SaveXmlConverterValues(const std::string& path, const XmlConverterValues& values);

// The values remembered for the run of the program (the dialog's start values), and whether
// "defaults.xml" was read for them already.
struct RememberedXmlConverterValues
{
    XmlConverterValues values;
    bool loaded = false;
};
RememberedXmlConverterValues& XmlConverterMemory();
