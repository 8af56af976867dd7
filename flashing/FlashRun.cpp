/*
 * Builds the flashing library's argument set for a board, thins out and formats its text
 * callbacks, and turns events into single lines of text and back. EncodeLine and DecodeLine share
 * one table of names and rely on Escape and Unescape to keep a payload on its line. A question
 * goes through JoinQuestion before EncodeLine and through SplitQuestion after DecodeLine, because
 * its separating tab must stay raw. Only the rate limiter keeps state between calls.
 */
#include "flashing/FlashRun.h"

#include "platform/Numbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace flashing
{

// A board number other than 0 or 2 gets the values of board 1. arg20 to arg23 keep their zero
// defaults.
ProgramArguments MakeProgramArguments(int board, const std::string& image, int portNumber,
                                      const std::string& portPath)
{
    const bool first = board == 0;
    ProgramArguments a;
    a.image = image;
    a.boardCode = first ? 4 : 5;
    a.arg3 = first ? 3 : 0;
    a.arg4 = 15;
    a.arg5 = 0;
    a.arg6 = 1024;
    a.arg7 = first ? 0x300000 : -1;
    a.arg8 = -1;
    a.arg9 = -1;
    a.arg10 = -1;
    a.arg11 = 0;
    // The UART block as prepared for every board, then what boards 1 and 2 change.
    const std::int32_t uart[8] = {85, 1, portNumber, 0, 0, 0, 32735, 115200};
    std::copy(std::begin(uart), std::end(uart), a.uart);
    if (!first)
    {
        a.uart[0] = -1;
        a.uart[6] = 19200;
        a.uartBaudText = true;
    }
    a.hosted = board == 2 ? 1 : 0;
    a.arg25 = -1;
    a.portPath = portPath;
    return a;
}

// Dropped calls count too, and so does the call being judged. After a print at 0 ms, seven drops
// and a call at 1000 ms make 8, which prints; eight drops and that call make 9, which gives the
// device line.
CRateLimiter::Action CRateLimiter::Offer(std::int64_t nowMs)
{
    ++calls_;
    if (printed_ && nowMs - lastPrint_ < 1000)
    {
        return Action::Drop;
    }
    const bool chatty = calls_ > 8;
    calls_ = 0;
    if (chatty)
    {
        // The last print time stays: the next call after this one may print its own text.
        return Action::DeviceLine;
    }
    lastPrint_ = nowMs;
    printed_ = true;
    return Action::Print;
}

// The format is the flashing library's own, handed over with its arguments; only its line breaks
// are taken out, so clang's check for a literal format cannot apply.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#endif
// Only line feeds in the format go; one that arrives through a string argument stays in the
// result. A null format or a formatting error gives an empty string.
std::string FormatText(const char* format, std::va_list args)
{
    if (format == nullptr)
    {
        return {};
    }
    std::string cleaned;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '\n')
        {
            cleaned.push_back(*p);
        }
    }
    std::va_list copy;
    // The first vsnprintf uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, cleaned.c_str(), copy);
    va_end(copy);
    if (needed < 0)
    {
        return {};
    }
    // needed leaves out the terminating zero: 255 characters still fit the small buffer, 256 take
    // the second pass.
    if (static_cast<std::size_t>(needed) < sizeof small)
    {
        return std::string(small, static_cast<std::size_t>(needed));
    }
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), cleaned.c_str(), args);
    return std::string(buffer.data(), static_cast<std::size_t>(needed));
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace
{

struct KindName
{
    LineKind kind;
    std::string_view name;
};

// A kind needs an entry here, or EncodeLine returns an empty string for it. Names must not contain
// a space, since DecodeLine ends the name at the first one.
constexpr KindName kKinds[] = {
    {LineKind::Text, "text"},         {LineKind::Size, "size"},
    {LineKind::Offset, "offset"},     {LineKind::Ask, "ask"},
    {LineKind::Result, "result"},     {LineKind::LoadFailed, "load-failed"},
    {LineKind::MissingExport, "missing-export"},
};

} // namespace

// Doubling the backslash keeps a literal backslash followed by n distinct from an escaped line
// feed.
std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out.push_back(text[i]);
            continue;
        }
        switch (text[++i])
        {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        // Turns a doubled backslash into one; an unknown escape just loses its backslash.
        default:
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string JoinQuestion(std::string_view text, std::string_view caption)
{
    return Escape(text) + '\t' + Escape(caption);
}

// Escaping has removed tabs from both parts, so the first raw tab is the separator. Without one,
// the whole payload is the text and the caption is empty.
void SplitQuestion(std::string_view payload, std::string& text, std::string& caption)
{
    const std::size_t tab = payload.find('\t');
    text = Unescape(payload.substr(0, tab));
    caption = tab == std::string_view::npos ? std::string() : Unescape(payload.substr(tab + 1));
}

std::string EncodeLine(LineKind kind, std::string_view payload)
{
    for (const KindName& k : kKinds)
    {
        if (k.kind == kind)
        {
            std::string line(k.name);
            line.push_back(' ');
            // A question's two parts are escaped one by one; the tab between them stays.
            line += kind == LineKind::Ask ? std::string(payload) : Escape(payload);
            line.push_back('\n');
            return line;
        }
    }
    return {};
}

// A line without a space is taken as a bare name with an empty payload. On false, kind and payload
// are left untouched.
bool DecodeLine(std::string_view line, LineKind& kind, std::string& payload)
{
    const std::size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    for (const KindName& k : kKinds)
    {
        if (k.name == name)
        {
            kind = k.kind;
            const std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
            payload = kind == LineKind::Ask ? std::string(rest) : Unescape(rest);
            return true;
        }
    }
    return false;
}

bool SplitFirmwarePath(const std::string& path, std::string* folder, std::string* file)
{
    const std::size_t separator = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    // The length test keeps size() - 4 from wrapping below zero. The last test rejects a dot in a
    // folder name: in "/x.a/b" the dot is four from the end but before the last separator.
    if (separator == std::string::npos || dot == std::string::npos || path.size() < 4 ||
        dot != path.size() - 4 || dot < separator)
    {
        return false;
    }
    if (folder != nullptr)
    {
        *folder = path.substr(0, separator);
    }
    if (file != nullptr)
    {
        *file = path.substr(separator + 1);
    }
    return true;
}

} // namespace flashing
