// Payload layouts of TBP navigation data and the visibility list.
#include "protocols/tbp/TbpPayloads.h"

namespace tbp
{

std::span<const TbpPayloadRow> NavigationPayloadRows()
{
    return {};
}

} // namespace tbp
