// The whole headless road with 8 receivers at once (and with 1, for comparison): log-player device threads
// play real captures into their receivers, through the NMEA protocol into the histories and on to listeners.
// Reports messages per second, the peak memory of the process and the largest history seen.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCaptures.h"
#include "bench/BenchListener.h"
#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "core/RecordingServices.h"
#include "messages/MsgBase.h"
#include "protocols/nmea/NmeaProtocol.h"

namespace
{

// Every real capture, one after the other, ten times over, written once into a file the players read.
const std::filesystem::path& CaptureFile()
{
    static const std::filesystem::path file = []
    {
        const std::vector<std::filesystem::path> files = RealNmeaCaptures();
        const auto target = std::filesystem::temp_directory_path() / "sarlo-bench-road.log";
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        for (int pass = 0; pass < 10; ++pass)
        {
            for (const auto& f : files)
            {
                std::ifstream in(f, std::ios::binary);
                out << in.rdbuf();
            }
        }
        return files.empty() ? std::filesystem::path() : target;
    }();
    return file;
}

void Count(void* context, CMsgBase*)
{
    ++*static_cast<std::int64_t*>(context);
}

// Messages the NMEA protocol makes of the capture file.
std::int64_t ExpectedMessages()
{
    std::ifstream in(CaptureFile(), std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    CNmeaProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    std::int64_t messages = 0;
    protocol.SetMsgCallback(&Count, &messages);
    for (std::size_t pos = 0; pos < data.size(); pos += 4096)
    {
        protocol.Feed(data.data() + pos,
                      static_cast<unsigned>(std::min<std::size_t>(4096, data.size() - pos)));
    }
    return messages;
}

// Counts what reaches it and the largest history of its receiver.
class CCountingListener : public CBenchCountingListener
{
public:
    explicit CCountingListener(CVXReceiver* receiver) : receiver_(receiver) {}
    void OnMessage(CMsgBase* message) override
    {
        CBenchCountingListener::OnMessage(message);
        const int history = receiver_->GetHistoryCount();
        if (history > maxHistory)
        {
            maxHistory = history;
        }
    }

    int maxHistory = 0; // written on the delivering thread only, read after it stopped

private:
    CVXReceiver* receiver_;
};

// Argument: the number of receivers playing at once (the issue asks for 8; 1 shows the scaling).
void BM_RoadReceivers(benchmark::State& state)
{
    const auto receiverCount = static_cast<int>(state.range(0));
    if (CaptureFile().empty())
    {
        state.SkipWithError("no captures found");
        return;
    }
    const std::int64_t expected = ExpectedMessages();
    CHeadlessUi ui(false);
    // The program folder of the build: the plug-ins are built into its "plugins" folder.
    CVXCore core(std::filesystem::path(SARLO_PLUGIN_DIR).parent_path());
    if (!core.Init(&ui) || core.FindDeviceDll("LogPlayer.so") == nullptr)
    {
        state.SkipWithError("LogPlayer.so not found in " SARLO_PLUGIN_DIR);
        return;
    }
    CVXPluginDll* player = core.FindDeviceDll("LogPlayer.so");
    std::int64_t total = 0;
    int maxHistory = 0;
    for (auto _ : state)
    {
        std::vector<CVXReceiver*> receivers;
        std::vector<std::unique_ptr<CCountingListener>> listeners;
        for (int i = 0; i < receiverCount; ++i)
        {
            auto* receiver = new CVXReceiver();
            receiver->SetName("Player " + std::to_string(i + 1));
            receiver->Create(player, 0, true);
            receiver->GetDevice()->SetProperty(0, "FileName", {CaptureFile().string()});
            receiver->AddProtocol(core.GetProtocol(1, false));
            listeners.push_back(std::make_unique<CCountingListener>(receiver));
            receiver->AddListener(listeners.back().get());
            receivers.push_back(receiver);
        }
        const auto start = std::chrono::steady_clock::now();
        for (CVXReceiver* receiver : receivers)
        {
            receiver->Open();
        }
        for (const auto& listener : listeners)
        {
            while (listener->count.load() < expected)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        for (std::size_t i = 0; i < receivers.size(); ++i)
        {
            receivers[i]->CloseDevice();
            maxHistory = std::max(maxHistory, listeners[i]->maxHistory);
            total += listeners[i]->count.load();
            receivers[i]->Destroy();
        }
    }
    const auto historyLimit =
        static_cast<int>(GetLoggingSettings()->GetMaxMsgAmount()) + CVXReceiver::kTrimBatch;
    if (maxHistory > historyLimit)
    {
        state.SkipWithError("a history grew beyond MaxMsgAmount + 50");
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["max_history"] = maxHistory;
    state.counters["history_limit"] = historyLimit;
    core.Shutdown();
}

} // namespace

BENCHMARK(BM_RoadReceivers)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
