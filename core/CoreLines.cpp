// Printable event-console text and the summarising of bursts of alike lines.
#include "core/CoreLines.h"

#include <algorithm>

#include "platform/Numbers.h"
#include "platform/Utf8.h"

namespace
{

// The length of the printable UTF-8 character at the start of text (2 to 4 bytes), or 0 when the
// bytes there are no well-formed character or a C1 control (U+0080 to U+009F).
std::size_t PrintableUtf8Length(std::string_view text)
{
    const std::size_t length = platform::Utf8SequenceLength(text, 0);
    if (length == 2 && static_cast<unsigned char>(text[0]) == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F)
        return 0;
    return length;
}

bool IsAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Longest kind kept: lines that differ only further on are of one kind.
constexpr std::size_t kKindLength = 96;

} // namespace

std::string PrintableText(std::string_view text, bool keepLineEnds)
{
    std::size_t end = text.size();
    if (!keepLineEnds)
    {
        while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        {
            --end;
        }
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < end;)
    {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte < 0x7F) || (keepLineEnds && (c == '\r' || c == '\n')))
        {
            out.push_back(c);
            ++i;
            continue;
        }
        if (const std::size_t length = byte >= 0x80 ? PrintableUtf8Length(text.substr(i, end - i)) : 0)
        {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        platform::AppendFormatC(out, "\\x%02X", {byte});
        ++i;
    }
    out.append(text.substr(end));
    return out;
}

std::string CLineBursts::KindOf(std::string_view line)
{
    std::string kind;
    for (std::size_t i = 0; i < line.size() && kind.size() < kKindLength;)
    {
        const char c = line[i];
        if (IsAlphanumeric(c))
        {
            std::size_t end = i;
            bool digit = false;
            while (end < line.size() && IsAlphanumeric(line[end]))
            {
                digit = digit || (line[end] >= '0' && line[end] <= '9');
                ++end;
            }
            if (digit)
            {
                kind.push_back('#');
            }
            else
            {
                kind.append(line.substr(i, end - i));
            }
            i = end;
        }
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
        {
            if (kind.empty() || kind.back() != '?')
            {
                kind.push_back('?');
            }
            ++i;
        }
        else
        {
            kind.push_back(c);
            ++i;
        }
    }
    return kind;
}

void CLineBursts::Summarise(Burst& burst, std::vector<std::string>* out)
{
    if (burst.unshown > 0)
    {
        out->push_back(platform::FormatC("... %d more like: ", {burst.unshown}) + burst.latest);
        burst.unshown = 0;
    }
}

void CLineBursts::Expire(Clock::time_point now, std::vector<std::string>* out)
{
    const auto ended = [&](Burst& burst)
    {
        if (now - burst.lastSeen < kQuiet)
        {
            return false;
        }
        Summarise(burst, out);
        return true;
    };
    bursts_.erase(std::remove_if(bursts_.begin(), bursts_.end(), ended), bursts_.end());
}

void CLineBursts::Flush(std::vector<std::string>* out)
{
    for (Burst& burst : bursts_)
    {
        Summarise(burst, out);
    }
    bursts_.clear();
}

void CLineBursts::Add(std::string_view line, Clock::time_point now, std::vector<std::string>* out)
{
    Expire(now, out);
    std::string kind = KindOf(line);
    auto burst = std::find_if(bursts_.begin(), bursts_.end(), [&](const Burst& b) { return b.kind == kind; });
    if (burst == bursts_.end())
    {
        if (bursts_.size() >= kKinds)
        {
            const auto oldest = std::min_element(bursts_.begin(), bursts_.end(), [](const Burst& a, const Burst& b)
                                                 { return a.lastSeen < b.lastSeen; });
            Summarise(*oldest, out);
            bursts_.erase(oldest);
        }
        bursts_.push_back(Burst{std::move(kind), 0, 0, {}, now, now});
        burst = bursts_.end() - 1;
    }
    burst->lastSeen = now;
    if (burst->shown < kShownPerBurst)
    {
        ++burst->shown;
        burst->lastSummary = now;
        out->emplace_back(line);
        return;
    }
    ++burst->unshown;
    burst->latest.assign(line);
    if (now - burst->lastSummary >= kSummaryEvery)
    {
        Summarise(*burst, out);
        burst->lastSummary = now;
    }
}
