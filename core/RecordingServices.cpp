// The program-wide logging settings and the installed recording-services factory.
#include "core/RecordingServices.h"

#include "core/Receiver.h"

namespace
{
std::atomic<IRecordingServices*> g_services{nullptr};
} // namespace

CLoggingSettings* GetLoggingSettings()
{
    static CLoggingSettings settings;
    return &settings;
}

void SetRecordingServices(IRecordingServices* services)
{
    g_services.store(services);
}

IRecordingServices* GetRecordingServices()
{
    return g_services.load();
}

int GetRunningRecordingCount()
{
    int count = 0;
    CVXReceiver::ForEach([&count](CVXReceiver* receiver) { count += receiver->GetLogCount(); });
    return count;
}
