// Command-line arguments and the conversion request.
#include "app/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/ExitSignals.h"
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
        std::fprintf(err, "%.*s\n", static_cast<int>(res::kCommandLineUsage.size()), res::kCommandLineUsage.data());
        return 1;
    }
    const ConvertKind* kind = FindConvertKindByCommand(res::ID_CONVERT_TBP_GML);
    // SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, `timeout`) stop the conversion after its block: its
    // partial file is removed, the reason is said, and the program then ends by that signal. The pipe
    // wakes this thread for a signal (its number) and for the conversion's end (a zero).
    int wake[2] = {-1, -1};
    const bool watched = ::pipe2(wake, O_CLOEXEC) == 0 && CExitSignals::InstallHandlers(wake[1]);
    CLogConversion conversion(*kind, request.input, request.output);
    const int doneFd = watched ? wake[1] : -1;
    const auto done = [doneFd] {
        if (doneFd >= 0)
        {
            const char end = 0;
            (void)::write(doneFd, &end, 1);
        }
    };
    if (conversion.Start({}, done, false))
    {
        for (bool ended = !watched; !ended;)
        {
            // Waits in poll, then reads what is there: a signal that comes during a read restarted
            // by SA_RESTART would, under a sanitizer that runs handlers only at its own points, wait
            // for the conversion's end.
            pollfd ready{wake[0], POLLIN, 0};
            if (::poll(&ready, 1, -1) < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                break;
            }
            char byte = 0;
            const ssize_t got = ::read(wake[0], &byte, 1);
            if (got == 1)
            {
                if (byte == 0)
                {
                    ended = true;
                }
                else
                {
                    conversion.RequestAbandon();
                }
            }
            else if (got == 0 || errno != EINTR)
            {
                break;
            }
        }
        conversion.Wait();
    }
    const CLogConversion::Result& result = conversion.GetResult();
    const int signal = watched ? CExitSignals::FirstSignal() : 0;
    const bool signalled = signal != 0 && !result.complete;
    if (signalled)
    {
        const std::string name = std::string("SIG") + ::sigabbrev_np(signal);
        const std::string line = platform::FormatC(
            res::kCommandLineStoppedBySignal, {name, static_cast<unsigned long long>(result.bytesRead),
                                               static_cast<unsigned long long>(conversion.GetInputSize()), request.input});
        std::fprintf(err, "sarlo-workbench: %s\n", line.c_str());
    }
    if (!result.error.empty())
    {
        std::fprintf(err, "sarlo-workbench: %s\n", result.error.c_str());
    }
    int status = 1;
    if (result.complete)
    {
        const std::string line = platform::FormatC(
            res::kConvertDone, {request.input, static_cast<unsigned long long>(result.bytesRead), result.output.string()});
        std::fprintf(out, "%s\n", line.c_str());
        status = std::fflush(out) == 0 ? 0 : 1;
    }
    std::fflush(err);
    if (watched)
    {
        CExitSignals::RemoveHandlers();
        ::close(wake[0]);
        ::close(wake[1]);
    }
    if (signalled)
    {
        // Ended by the signal, as its sender (a shell running a loop of conversions) expects: its
        // default action, which the removed handlers no longer stand in for.
        std::fflush(out);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}
