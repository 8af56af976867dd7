// The whole recording road: capture bytes through a receiver's NMEA protocol into one running
// recording, up to the last byte of the log file. One benchmark per log type, named by its log-type
// name; the rate is in bytes of input per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchCaptures.h"
#include "datafiles/RecordingServices.h"
#include "platform/Numbers.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "recording/HeadlessRecording.h"
#include "recording/LogWriter.h"

namespace
{

// Every real capture, one after the other, repeated to about 8 MB.
const std::string& Capture()
{
    static const std::string capture = [] {
        std::string once;
        for (const auto& file : RealNmeaCaptures())
        {
            std::ifstream in(file, std::ios::binary);
            once.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::string all;
        while (!once.empty() && all.size() < 8u * 1024 * 1024)
        {
            all += once;
        }
        return all;
    }();
    return capture;
}

void BM_Record(benchmark::State& state, const char* typeName)
{
    const LogType type = LogTypeFromName(typeName);
    const std::string& capture = Capture();
    if (type == LT_UNDEFINED || capture.empty())
    {
        state.SkipWithError("unknown log type or no captures");
        return;
    }
    InstallRecordingServices();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / platform::FormatC("sarlo-bench-record-%d", {::getpid()});
    std::filesystem::create_directories(folder);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(capture.data());
    std::uintmax_t written = 0;
    for (auto _ : state)
    {
        CHeadlessRecording recording(new CNmeaProtocol(), "bench");
        if (!recording.Start(type, folder, "bench"))
        {
            state.SkipWithError("the recording cannot be started");
            break;
        }
        // Blocks as a device delivers them.
        for (std::size_t at = 0; at < capture.size(); at += 4096)
        {
            recording.Feed(bytes + at, std::min<std::size_t>(4096, capture.size() - at));
        }
        recording.Stop();
        state.PauseTiming();
        std::error_code ec;
        written = std::filesystem::file_size(recording.GetFiles().front(), ec);
        std::filesystem::remove(recording.GetFiles().front(), ec);
        state.ResumeTiming();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(capture.size()));
    state.counters["log_MB"] = static_cast<double>(written) / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(BM_Record, ascii, "ASCII")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, gpx_nmea, "GPX (NMEA)")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, xml, "XML")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
