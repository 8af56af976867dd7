// Payload layouts of TBP debugging, NMEA and timing messages.
#include "protocols/tbp/TbpPayloads.h"

namespace tbp
{

std::span<const TbpPayloadRow> DebuggingPayloadRows()
{
    return {};
}

} // namespace tbp
