// TBP commands from command records and configuration answers decoded back.
#include "protocols/tbp/TbpMsg.h"

bool CTbpMsgBase::BuildFromParams(CFieldRecord*)
{
    return false;
}

bool CTbpMsgBase::DecodeToParams(CFieldRecord*) const
{
    return false;
}
