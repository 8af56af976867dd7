// Command-line arguments and the conversion request.
#include "app/CommandLine.h"

#include <algorithm>

#include "converters/LogConverter.h"
#include "platform/Numbers.h"
#include "resources/ConverterStrings.h"
#include "resources/Strings.h"

namespace
{

// The options Qt's application objects take for themselves (with one or two dashes).
bool IsQtOption(std::string_view option)
{
    static constexpr std::string_view kQtOptions[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle", "reverse", "session", "display", "geometry", "style", "stylesheet",
        "widgetcount", "nograb", "dograb", "sync", "title", "visual", "name"};
    option.remove_prefix(std::min(option.find_first_not_of('-'), option.size()));
    if (const std::size_t equals = option.find('='); equals != std::string_view::npos)
    {
        option = option.substr(0, equals);
    }
    return std::find(std::begin(kQtOptions), std::end(kQtOptions), option) != std::end(kQtOptions);
}

} // namespace

void SplitArguments(const std::vector<std::string>& arguments, std::vector<std::string>& switches,
                    std::vector<std::string>& values)
{
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        if (!arguments[i].empty() && arguments[i].front() == '-')
        {
            switches.push_back(arguments[i]);
            values.push_back(i + 1 < arguments.size() ? arguments[i + 1] : std::string());
            ++i;
        }
    }
}

CommandLineRequest ReadCommandLine(const std::vector<std::string>& switches,
                                   const std::vector<std::string>& values)
{
    CommandLineRequest request;
    const std::size_t pairs = std::min(switches.size(), values.size());
    for (std::size_t i = 0; i < pairs; ++i)
    {
        if (switches[i] == "-i" || switches[i] == "-I")
        {
            request.input = values[i];
        }
        else if (switches[i] == "-o" || switches[i] == "-O")
        {
            request.output = values[i];
        }
    }
    return request;
}

bool IsCommandLineMode(const std::vector<std::string>& arguments)
{
    std::vector<std::string> switches;
    std::vector<std::string> values;
    SplitArguments(arguments, switches, values);
    return std::any_of(switches.begin(), switches.end(), [](const std::string& s) { return !IsQtOption(s); });
}

int RunCommandLineMode(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    std::vector<std::string> switches;
    std::vector<std::string> values;
    SplitArguments(arguments, switches, values);
    const CommandLineRequest request = ReadCommandLine(switches, values);
    if (!request.Convert())
    {
        std::fprintf(err, "%.*s\n\n%.*s\n", static_cast<int>(res::kCommandLineHelp.size()), res::kCommandLineHelp.data(),
                     static_cast<int>(res::kCommandLineUsage.size()), res::kCommandLineUsage.data());
        return 1;
    }
    const ConvertKind* kind = FindConvertKindByCommand(res::ID_CONVERT_TBP_GML);
    const CLogConversion::Result result = RunLogConversion(*kind, request.input, request.output);
    if (!result.error.empty())
    {
        std::fprintf(err, "sarlo-workbench: %s\n", result.error.c_str());
    }
    if (!result.complete)
    {
        return 1;
    }
    const std::string line = platform::FormatC(
        res::kConvertDone, {request.input, static_cast<unsigned long long>(result.bytesRead), result.output.string()});
    std::fprintf(out, "%s\n", line.c_str());
    return std::fflush(out) == 0 ? 0 : 1;
}
