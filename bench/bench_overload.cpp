// Eight log-player receivers at the player's default pace (as fast as it reads) on big NMEA logs, each
// with an XML and a GPX recording, in the headless core: the recordings' bounded queues hold the
// players back to the writers' speed. Prints the peak memory of the process (limit 300 MB) and, per
// recording, the messages its writer wrote against the messages delivered; exit 1 when either is off.
// Usage: bench_overload [MB per log, default 1024] [receivers, default 8] [output folder, default temp]
// Built by the test command, not run by it. XML is about 9 times the NMEA it records: a 1 GB run
// needs some 80 GB of disk, so pass a smaller size where there is less (the outputs are removed).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCaptures.h"
#include "bench/BenchListener.h"
#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "core/UiServices.h"
#include "datafiles/RecordingServices.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "recording/LogWriter.h"

namespace
{

// The recording services, keeping the writers they made so that their counts can be read.
class CCountedServices : public CRecordingServices
{
public:
    IMsgLogWriter* CreateLogWriter(LogType type, int protocolType, const CRinexSettings* rinex) override
    {
        auto* writer = new CVXMsgLogWriter(type, protocolType, nullptr, rinex);
        writers.push_back(writer);
        return writer;
    }
    std::vector<CVXMsgLogWriter*> writers; // GUI thread only; valid until their recordings stop
};

void Count(void* context, CMsgBase*)
{
    ++*static_cast<std::uint64_t*>(context);
}

// Messages the NMEA protocol makes of the file, read in device-sized blocks.
std::uint64_t MessagesIn(const std::filesystem::path& file)
{
    CNmeaProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    std::uint64_t messages = 0;
    protocol.SetMsgCallback(&Count, &messages);
    std::FILE* in = std::fopen(file.c_str(), "rb");
    std::vector<std::uint8_t> block(4096);
    for (std::size_t got = 0; in != nullptr && (got = std::fread(block.data(), 1, block.size(), in)) > 0;)
    {
        protocol.Feed(block.data(), static_cast<unsigned>(got));
    }
    if (in != nullptr)
    {
        std::fclose(in);
    }
    return messages;
}

double PeakMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uintmax_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int receiverCount = argc > 2 ? std::atoi(argv[2]) : 8;
    const std::filesystem::path folder =
        argc > 3 ? std::filesystem::path(argv[3])
                 : std::filesystem::temp_directory_path() / platform::FormatC("sarlo-bench-overload-%d", {::getpid()});
    std::filesystem::create_directories(folder);
    const std::filesystem::path log = folder / "big.nmea.log";
    const std::uintmax_t logBytes = MakeBigNmeaLog(log, megabytes * 1024 * 1024);
    if (logBytes == 0 || receiverCount < 1 || receiverCount > CVXReceiver::kMaxReceivers)
    {
        std::fprintf(stderr, "bench_overload: no captures in %s, or a receiver count outside 1..8\n", SARLO_SHARED_DATA);
        return 2;
    }
    const std::uint64_t expected = MessagesIn(log);
    std::printf("log: %.1f MB, %llu messages; %d receivers, each with an XML and a GPX recording\n",
                static_cast<double>(logBytes) / 1e6, static_cast<unsigned long long>(expected), receiverCount);

    CCountedServices services;
    SetRecordingServices(&services);
    CHeadlessUi ui(false);
    int status = 0;
    {
        CVXCore core(std::filesystem::path(SARLO_PLUGIN_DIR).parent_path());
        CVXPluginDll* player = core.Init(&ui) ? core.FindDeviceDll("LogPlayer.so") : nullptr;
        if (player == nullptr)
        {
            std::fprintf(stderr, "bench_overload: LogPlayer.so not found in %s\n", SARLO_PLUGIN_DIR);
            return 2;
        }
        std::vector<CVXReceiver*> receivers;
        std::vector<std::unique_ptr<CCountingListener>> listeners;
        for (int i = 0; i < receiverCount; ++i)
        {
            auto* receiver = new CVXReceiver();
            receiver->SetName("Player " + std::to_string(i + 1));
            receiver->Create(player, 0, true);
            receiver->GetDevice()->SetProperty(0, "FileName", {log.string()});
            receiver->AddProtocol(core.GetProtocol(1, false)); // kind 1: NMEA
            listeners.push_back(std::make_unique<CCountingListener>());
            receiver->AddListener(listeners.back().get());
            for (LogType type : {LT_XML, LT_GPX_NMEA})
            {
                if (!receiver->StartLog(type, folder.string(), *receiver->GetName(), PROTOCOL_NMEA, platform::FileTime{},
                                        nullptr, nullptr))
                {
                    std::fprintf(stderr, "bench_overload: a recording could not be started in %s\n", folder.c_str());
                    return 2;
                }
            }
            receivers.push_back(receiver);
        }
        const auto start = std::chrono::steady_clock::now();
        for (CVXReceiver* receiver : receivers)
        {
            if (!receiver->Open())
            {
                std::fprintf(stderr, "bench_overload: a log player did not open %s\n", log.c_str());
                return 2;
            }
        }
        for (std::size_t i = 0; i < listeners.size(); ++i)
        {
            while (static_cast<std::uint64_t>(listeners[i]->count.load()) < expected)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // No delivery after the devices closed: each writer's count is final once it stopped.
        for (CVXReceiver* receiver : receivers)
        {
            receiver->CloseDevice();
        }
        std::uintmax_t written = 0;
        for (CVXMsgLogWriter* writer : services.writers)
        {
            writer->Stop();
            std::string name;
            writer->GetFileName(&name);
            std::error_code ec;
            written += std::filesystem::file_size(folder / name, ec);
            const bool whole = writer->GetHandledCount() == expected && writer->GetQueuedCount() == expected &&
                               !writer->HasFailed();
            // XML holds one record per message; GPX a track point per fix, so it counts what its writer took.
            std::printf("  %-60s %s: %llu messages in, %llu written%s\n", name.c_str(),
                        LogTypeName(writer->GetLogType()), static_cast<unsigned long long>(expected),
                        static_cast<unsigned long long>(writer->GetHandledCount()), whole ? "" : "  <-- OFF");
            status = whole ? status : 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (CVXReceiver* receiver : receivers)
        {
            if (!receiver->StopAllLogsChecked())
            {
                status = 1;
            }
            receiver->Destroy();
        }
        core.Shutdown();
        const double peak = PeakMegabytes();
        std::printf("played in %.1f s, written in %.1f s: %.1f MB of logs in, %.1f MB of recordings out "
                    "(%.1f MB/s per receiver)\n",
                    played, seconds, static_cast<double>(logBytes) * receiverCount / 1e6,
                    static_cast<double>(written) / 1e6, static_cast<double>(logBytes) / 1e6 / seconds);
        std::printf("peak memory (RSS): %.1f MB (limit 300 MB)%s\n", peak, peak < 300 ? "" : "  <-- OFF");
        status = peak < 300 ? status : 1;
    }
    SetRecordingServices(nullptr);
    std::error_code ec;
    if (argc <= 3)
    {
        std::filesystem::remove_all(folder, ec);
    }
    else
    {
        std::filesystem::remove(log, ec);
    }
    return status;
}
