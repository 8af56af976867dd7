// Proprietary "$PTRK" commands and answers of CNmeaMsg.
#include "protocols/nmea/NmeaMsg.h"

bool CNmeaMsg::IsErrorReply() const
{
    return false;
}
bool CNmeaMsg::IsConfigReply() const
{
    return false;
}
bool CNmeaMsg::BuildFromParams(CFieldRecord*)
{
    return false;
}
bool CNmeaMsg::DecodeToParams(CFieldRecord*) const
{
    return false;
}
bool CNmeaMsg::ParseTagHeader(std::string*, std::uint32_t*, platform::SystemTime*) const
{
    return false;
}
void CNmeaMsg::LearnVersion() {}
bool CNmeaMsg::IsVersionKnown() const
{
    return false;
}
void CNmeaMsg::ResetVersion() {}
void CNmeaMsg::AssumeLatestVersion() {}
std::uint16_t CNmeaMsg::ToPtrkItem(std::uint16_t code)
{
    return code;
}
std::uint16_t CNmeaMsg::FromPtrkItem(std::uint16_t number, std::uint16_t)
{
    return number;
}
