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

// Letters, digits and the underscore: the characters of a word (a number, a name, a message name
// such as TBPMSG_DATA_TRACK).
bool IsWordCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A name: two or more capitals, or capitals, digits and underscores with at least one underscore,
// beginning with a capital (GPGGA, TBPMSG_DATA_NAV_FIX, TBPMSG_DATA_RESERVED_1). A word of capitals
// and digits alone is a number (a hex value such as ED34).
bool IsName(std::string_view word)
{
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'Z')
    {
        return false;
    }
    bool digit = false;
    bool underscore = false;
    for (char c : word)
    {
        if (c >= '0' && c <= '9')
        {
            digit = true;
        }
        else if (c == '_')
        {
            underscore = true;
        }
        else if (c < 'A' || c > 'Z')
        {
            return false;
        }
    }
    return underscore || !digit;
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

std::string CLineBursts::KindOf(std::string_view line, std::string* names)
{
    std::string kind;
    for (std::size_t i = 0; i < line.size() && kind.size() < kKindLength;)
    {
        const char c = line[i];
        if (IsWordCharacter(c))
        {
            std::size_t end = i;
            bool digit = false;
            while (end < line.size() && IsWordCharacter(line[end]))
            {
                digit = digit || (line[end] >= '0' && line[end] <= '9');
                ++end;
            }
            const std::string_view word = line.substr(i, end - i);
            if (IsName(word))
            {
                kind.push_back('@');
                if (names != nullptr)
                {
                    names->append(word);
                    names->push_back(' ');
                }
            }
            else if (digit)
            {
                kind.push_back('#');
            }
            else
            {
                kind.append(word);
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
        std::string line =
            burst.others ? platform::FormatC("... %d more of other kinds, the latest: ", {burst.unshown})
                         : platform::FormatC("... %d more like: ", {burst.unshown});
        line += burst.latest;
        if (burst.names.size() >= kNamesCounted)
        {
            platform::AppendFormatC(line, " (at least %u different names)", {burst.names.size()});
        }
        else if (burst.names.size() > 1)
        {
            platform::AppendFormatC(line, " (%u different names)", {burst.names.size()});
        }
        out->push_back(std::move(line));
        burst.unshown = 0;
        burst.names.clear();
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
    if (othersActive_ && ended(others_))
    {
        othersActive_ = false;
    }
}

void CLineBursts::Flush(std::vector<std::string>* out)
{
    for (Burst& burst : bursts_)
    {
        Summarise(burst, out);
    }
    bursts_.clear();
    if (othersActive_)
    {
        Summarise(others_, out);
        othersActive_ = false;
    }
}

void CLineBursts::Count(Burst& burst, std::string_view line, std::string names, Clock::time_point now,
                        std::vector<std::string>* out)
{
    burst.lastSeen = now;
    if (burst.shown < kShownPerBurst)
    {
        ++burst.shown;
        burst.lastSummary = now;
        out->emplace_back(line);
        return;
    }
    ++burst.unshown;
    burst.latest.assign(line);
    if (!names.empty() && burst.names.size() < kNamesCounted)
    {
        burst.names.insert(std::move(names));
    }
    if (now - burst.lastSummary >= kSummaryEvery)
    {
        Summarise(burst, out);
        burst.lastSummary = now;
    }
}

void CLineBursts::Add(std::string_view line, Clock::time_point now, std::vector<std::string>* out)
{
    Expire(now, out);
    std::string names;
    std::string kind = KindOf(line, &names);
    auto burst = std::find_if(bursts_.begin(), bursts_.end(), [&](const Burst& b) { return b.kind == kind; });
    if (burst != bursts_.end())
    {
        Count(*burst, line, std::move(names), now, out);
        return;
    }
    if (bursts_.size() >= kKinds)
    {
        // Every followed kind is still busy: the line joins the burst of the other kinds, which ends
        // and is summarised like any other.
        if (!othersActive_)
        {
            others_ = Burst{};
            others_.others = true;
            others_.lastSummary = now;
            othersActive_ = true;
        }
        Count(others_, line, std::move(names), now, out);
        return;
    }
    bursts_.push_back(Burst{std::move(kind), 0, 0, {}, {}, false, now, now});
    Count(bursts_.back(), line, std::move(names), now, out);
}
