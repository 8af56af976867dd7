// CRecordingServices: what the core's receivers get from the recording and data-file libraries.
#include "datafiles/RecordingServices.h"

#include "datafiles/AlmanacEphemerisStore.h"
#include "recording/LogMarkerList.h"
#include "recording/LogWriter.h"

#include <atomic>

namespace
{
// Atomic because the maker may be replaced on one thread while another creates a replayer.
std::atomic<ReplayerMaker> g_replayerMaker{nullptr};
}

void SetReplayerMaker(ReplayerMaker maker)
{
    g_replayerMaker.store(maker);
}

IReplayer* CRecordingServices::CreateReplayer()
{
    // One load into a local, so the null test and the call see the same pointer even if the maker
    // is swapped in between.
    const ReplayerMaker maker = g_replayerMaker.load();
    return maker != nullptr ? maker() : nullptr;
}

IMsgLogWriter* CRecordingServices::CreateLogWriter(LogType type, int protocolType, const CRinexSettings* rinex)
{
    return new CVXMsgLogWriter(type, protocolType, nullptr, rinex);
}

IAlmanacEphemerisStore* CRecordingServices::CreateAlmanacEphemerisStore()
{
    return new CAlmanacEphemerisStore();
}

ILogMarkerList* CRecordingServices::CreateMarkerList()
{
    return new CLogMarkerList();
}

void InstallRecordingServices()
{
    // Function-local, so it is built on the first call and lasts until the program ends; later
    // calls register the same object again.
    static CRecordingServices services;
    SetRecordingServices(&services);
}
