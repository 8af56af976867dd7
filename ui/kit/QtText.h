// The program's own texts (UTF-8 in std::string and string literals) as Qt strings.
#pragma once

#include <QString>

#include <string_view>

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
