// Safe file-name parts made from names that come from outside.
#include "core/FileNames.h"

#include <algorithm>

std::string SafeFileName(std::string_view name)
{
    std::string safe(name);
    for (char& c : safe)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F)
        {
            c = '_';
        }
    }
    if (!safe.empty() && std::all_of(safe.begin(), safe.end(), [](char c) { return c == '.'; }))
    {
        safe = "_";
    }
    return safe;
}

std::string CutToBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
    {
        return std::string(text);
    }
    std::size_t end = maxBytes;
    // Back over continuation bytes (10xxxxxx) to the lead byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    {
        --end;
    }
    return std::string(text.substr(0, end));
}

std::string FitNamePart(std::string_view namePart, std::size_t fixedBytes)
{
    return CutToBytes(namePart, fixedBytes >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - fixedBytes);
}
