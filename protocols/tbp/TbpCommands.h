// Code maps of TBP configuration commands: protocol-neutral command-record codes to TBP values and back.
#pragma once

#include "protocols/tbp/TbpFrame.h"

#include <cstdint>

// Command records (CFieldRecord with the command keys of messages/FieldId.h) carry abstract codes:
// command class 100 query, 101 set, 102 control; protocol 200 NMEA, 201 TBP; section 300 output, 301
// control, 302 version, 303 datum, 304 datum select, 305 position pinning; control mode 400 to 408,
// window mode 500 to 503, sleep 600 to 602. These functions translate them to the words the receiver
// reads and back. All are pure and thread-safe.
namespace tbp
{

// Kinds of FromTbpCode: the abstract code range the TBP value is read back into.
inline constexpr std::uint16_t kCodeKindClass = 100;
inline constexpr std::uint16_t kCodeKindProtocol = 200;
inline constexpr std::uint16_t kCodeKindSection = 300;
inline constexpr std::uint16_t kCodeKindMode = 400;
inline constexpr std::uint16_t kCodeKindWinMode = 500;
inline constexpr std::uint16_t kCodeKindSleep = 600;

// First frame variant (the same mapping as the NMEA "$PTRK" items): a code the table does not know
// comes back unchanged, so plain section numbers pass through.
std::uint16_t FirstToTbpCode(std::uint16_t code);
// The inverse per kind; a value without a code of that kind, and any value of another kind, comes
// back unchanged.
std::uint16_t FirstFromTbpCode(std::uint16_t value, std::uint16_t kind);

// Second frame variant: a code the table does not know gives 0, and so do the codes the variant has
// no value of its own for (section 305, modes 406 to 408). SecondHasTbpCode tells those apart.
std::uint16_t SecondToTbpCode(std::uint16_t code);
// True when the second variant has a value of its own for the code: 100-102, 200-201, 300-304,
// 400-405, 500-503, 600-602.
bool SecondHasTbpCode(std::uint16_t code);
// The inverse per kind (query comes back from 0 and from 0x1100); anything else gives 0.
std::uint16_t SecondFromTbpCode(std::uint16_t value, std::uint16_t kind);

// The mapping of the given variant.
std::uint16_t ToTbpCode(const TbpVariant& variant, std::uint16_t code);
std::uint16_t FromTbpCode(const TbpVariant& variant, std::uint16_t value, std::uint16_t kind);

} // namespace tbp
