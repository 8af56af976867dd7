// libFuzzer target: the XML-to-text converter. The input's first line is the tag text, the rest an
// XML file; it is converted into a table, and, as a "defaults.xml", its saved values are read,
// written back with the tag text and read again: what was written must come back unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "converters/XmlToText.h"

namespace
{

const std::string& Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/sarlo-xmltotext-fuzz-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
        {
            std::abort();
        }
        return std::string(made) + "/";
    }();
    return folder;
}

void Write(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = bytes.find('\n');
    const std::string_view tags = bytes.substr(0, newline);
    const std::string_view xml = newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);

    const std::string input = Folder() + "in.xml";
    const std::string output = Folder() + "out.txt";
    Write(input, xml);
    const XmlConvertResult result = ConvertXmlFile(input, output, tags);
    const std::string table = ReadWhole(output);
    Check(result.status != XmlConvertStatus::OutputFailed && result.status != XmlConvertStatus::WriteFailed);
    Check((result.status == XmlConvertStatus::Converted) == !table.empty());

    const std::string defaults = Folder() + "defaults.xml";
    Write(defaults, xml);
    XmlConverterValues values;
    if (!LoadXmlConverterValues(defaults, &values))
    {
        return 0;
    }
    const XmlConverterValues saved{std::string(tags), values.output, values.input};
    if (SaveXmlConverterValues(defaults, saved))
    {
        XmlConverterValues back;
        Check(LoadXmlConverterValues(defaults, &back));
        Check(back == saved);
    }
    return 0;
}
