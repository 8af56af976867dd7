// TBP navigation getters: which message answers which question.
#include "protocols/tbp/TbpMsg.h"

bool CTbpMsgBase::GetUtcTime(platform::SystemTime*, bool*) const
{
    return false;
}

bool CTbpMsgBase::GetWeekTow(std::uint16_t*, double*) const
{
    return false;
}

bool CTbpMsgBase::GetEcefPosition(double*, double*, double*) const
{
    return false;
}

bool CTbpMsgBase::GetLatLon(double*, double*) const
{
    return false;
}

bool CTbpMsgBase::GetAltitude(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetEcefVelocity(double*, double*, double*) const
{
    return false;
}

bool CTbpMsgBase::GetEnuVelocity(double*, double*, double*) const
{
    return false;
}

bool CTbpMsgBase::GetSpeedHeading(double*, double*) const
{
    return false;
}

bool CTbpMsgBase::GetSatsUsedCount(std::uint16_t*) const
{
    return false;
}

bool CTbpMsgBase::GetDops(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetFixMode(int*, int*) const
{
    return false;
}

bool CTbpMsgBase::GetFigureOfMerit(double*) const
{
    return false;
}

bool CTbpMsgBase::GetReceiverSeconds(std::uint32_t*) const
{
    return false;
}

bool CTbpMsgBase::GetDatumId(std::uint16_t*) const
{
    return false;
}

bool CTbpMsgBase::GetUtcIono(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetSatInfo(CFieldRecordArray&) const
{
    return false;
}

bool CTbpMsgBase::UpdateSatInView(CFieldRecordArray&) const
{
    return false;
}

bool CTbpMsgBase::GetVisibilityList(CFieldRecordArray&) const
{
    return false;
}

bool CTbpMsgBase::GetVisListPosition(double*, double*, double*) const
{
    return false;
}

bool CTbpMsgBase::UpdateSatUsage(CFieldRecordArray&) const
{
    return false;
}

bool CTbpMsgBase::GetEphemeris(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetAlmanac(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetPrnControl(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetEphemerisPrn(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetAlmanacPrn(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetAcqMasks(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetAcqData(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetSamplingTime(std::uint32_t*, CFieldRecordArray&) const
{
    return false;
}

bool CTbpMsgBase::GetTrackData(CFieldRecordArray&) const
{
    return false;
}

bool CTbpMsgBase::GetSubframe(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetTimebase(CFieldRecord*) const
{
    return false;
}

bool CTbpMsgBase::GetProfilerData(CFieldRecord*, std::vector<std::string>&, std::vector<std::string>&) const
{
    return false;
}

bool CTbpMsgBase::SetMemoryData(CFieldRecord*)
{
    return false;
}

bool CTbpMsgBase::SetMemoryRequest(CFieldRecord*)
{
    return false;
}

bool CTbpMsgBase::GetMemoryData(CFieldRecord*) const
{
    return false;
}

