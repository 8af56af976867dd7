// The field trees of NMEA sentences.
#include "protocols/nmea/NmeaMsg.h"

CMsgDesc* CNmeaMsg::CreateDesc()
{
    return nullptr;
}
