// Payload layouts of TBP message types: one table of builders per family of messages.
#pragma once

#include <cstdint>
#include <span>

class CMsgField;
class CTbpMsgDescBase;

namespace tbp
{

// Adds the nodes of one message type below `payload` (a group that becomes "TBP Datapart"). Returns
// false when it adds no payload group at all (name and description only).
using PayloadBuilder = bool (*)(CTbpMsgDescBase& desc, CMsgField& payload);

struct TbpPayloadRow
{
    std::uint16_t id;
    PayloadBuilder first;  // null: no layout in the first variant
    PayloadBuilder second; // null: no layout in the second variant
};

// The layouts by family, each in its own file. A message ID without a row in any of them is shown
// as generic words.
std::span<const TbpPayloadRow> NavigationPayloadRows();   // navigation data and the visibility list
std::span<const TbpPayloadRow> ConfigurationPayloadRows(); // configuration commands and answers
std::span<const TbpPayloadRow> RegistrationPayloadRows();  // registration, acquisition, satellites, SBAS
std::span<const TbpPayloadRow> DebuggingPayloadRows();     // debugging, NMEA and timing

} // namespace tbp
