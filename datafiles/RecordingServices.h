// The implementation of the core's recording services by the recording and data-file libraries: log
// writers, marker lists and the almanac and ephemeris store. The application and the headless tools
// install it at start-up.
#pragma once

#include "core/RecordingServices.h"

class CRecordingServices : public IRecordingServices
{
public:
    IMsgLogWriter* CreateLogWriter(LogType type, int protocolType, const CRinexSettings* rinex) override;
    IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() override;
    ILogMarkerList* CreateMarkerList() override;
    // The replayer needs its window, which the user interface does not offer yet: null, so a receiver
    // stays online when asked to replay.
    IReplayer* CreateReplayer() override { return nullptr; }
};

// Installs the program-wide instance (SetRecordingServices). GUI thread, before receivers are made.
void InstallRecordingServices();
