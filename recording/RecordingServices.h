// The recording library's implementation of the core's recording services: log writers and marker
// lists. The application and the headless tools install it at start-up.
#pragma once

#include "core/RecordingServices.h"

class CRecordingServices : public IRecordingServices
{
public:
    IMsgLogWriter* CreateLogWriter(LogType type, int protocolType, const CRinexSettings* rinex) override;
    // Not part of this library (yet): null, so receivers run without a store and a replayer.
    IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() override { return nullptr; }
    ILogMarkerList* CreateMarkerList() override;
    IReplayer* CreateReplayer() override { return nullptr; }
};

// Installs the program-wide instance (SetRecordingServices). GUI thread, before receivers are made.
void InstallRecordingServices();
