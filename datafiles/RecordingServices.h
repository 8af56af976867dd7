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
    // A replayer from the installed maker; null without one, so a receiver stays online when asked
    // to replay.
    IReplayer* CreateReplayer() override;
};

// The replayer lives in the replay library, above this one, and shows a window: whoever offers the
// replay windows installs the maker of replayers with them. nullptr: none. Any thread.
using ReplayerMaker = IReplayer* (*)();
void SetReplayerMaker(ReplayerMaker maker);

// Installs the program-wide instance (SetRecordingServices). GUI thread, before receivers are made.
void InstallRecordingServices();
