// Letter case of ASCII text, whatever the process locale (Qt sets it): names of protocols, log types,
// message types, plug-in files and XML elements compare through these.
#pragma once

#include <algorithm>
#include <string_view>

namespace platform
{

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when a and b differ at most in the case of ASCII letters.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Orders as if both were written in lower case.
constexpr bool LessNoCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
}

} // namespace platform
