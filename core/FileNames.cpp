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
