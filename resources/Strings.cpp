// The numbered string table.
#include "resources/Strings.h"

#include <array>
#include <utility>

namespace
{

struct StringRow
{
    unsigned id;
    std::string_view text;
};

// The element type and row count are deduced from the initialisers, so a new row needs no size
// change.
constexpr std::array kStringTable = {
    StringRow{res::IDS_EVENT_TAB, "Event"},
    StringRow{
        res::IDS_SETTINGS_NOT_WRITABLE,
        "The settings file can't be opened for writing.\r\nPlease save settings with different file name."},
};

} // namespace

std::string LoadResString(unsigned id)
{
    // Rows are tried in table order, so with a duplicate id the first one wins.
    for (const StringRow& row : kStringTable)
    {
        if (row.id == id)
        {
            return std::string(row.text);
        }
    }
    return {};
}
