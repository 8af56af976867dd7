// CRecordingServices: what the core's receivers get from the recording library.
#include "recording/RecordingServices.h"

#include "recording/LogMarkerList.h"
#include "recording/LogWriter.h"

namespace
{

// A receiver's marker list, behind the core's interface.
class CReceiverMarkers : public ILogMarkerList
{
public:
    bool Save(const std::string& path) override { return markers_.Save(path); }

private:
    CLogMarkerList markers_;
};

} // namespace

IMsgLogWriter* CRecordingServices::CreateLogWriter(LogType type, int protocolType, const CRinexSettings* rinex)
{
    return new CVXMsgLogWriter(type, protocolType, nullptr, rinex);
}

ILogMarkerList* CRecordingServices::CreateMarkerList()
{
    return new CReceiverMarkers();
}

void InstallRecordingServices()
{
    static CRecordingServices services;
    SetRecordingServices(&services);
}
