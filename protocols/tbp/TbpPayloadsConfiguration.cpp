// Payload layouts of TBP configuration commands and answers.
#include "protocols/tbp/TbpPayloads.h"

namespace tbp
{

std::span<const TbpPayloadRow> ConfigurationPayloadRows()
{
    return {};
}

} // namespace tbp
