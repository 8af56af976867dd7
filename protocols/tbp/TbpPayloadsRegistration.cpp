// Payload layouts of TBP registration, acquisition, satellite-handling and SBAS messages.
#include "protocols/tbp/TbpPayloads.h"

namespace tbp
{

std::span<const TbpPayloadRow> RegistrationPayloadRows()
{
    return {};
}

} // namespace tbp
