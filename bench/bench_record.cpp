// The whole recording road: capture bytes through a receiver's NMEA or TBP protocol into one running
// recording, up to the last byte of the log file. One benchmark per log type, named by its log-type
// name; the rate is in bytes of input per second (the writer's speed, which a serial line of 921,600
// baud, 92,160 bytes/s, feeds far below).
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
#include "protocols/tbp/TbpProtocol.h"
#include "protocols/tbp/catalog/TbpCatalog.h"
#include "tools/tbpgen/TbpGen.h"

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

// Generated frames of the first variant, every catalogued ID in turn with a spread of sizes, to about
// 8 MB.
const std::string& TbpCapture()
{
    static const std::string capture = [] {
        std::string stream;
        while (stream.size() < 8u * 1024 * 1024)
        {
            for (const tbp::TbpCatalogEntry* row = tbp::GetTbpMsgCatalog(); row->name[0] != '\0'; ++row)
            {
                if (row->id == 0)
                {
                    continue;
                }
                tbpgen::FrameSpec spec;
                spec.variant = 1;
                spec.id = row->id;
                spec.data = tbpgen::PatternData((row->id * 37u + stream.size()) % 64, row->id);
                const auto frame = tbpgen::BuildWireFrame(spec);
                stream.append(frame.begin(), frame.end());
            }
        }
        return stream;
    }();
    return capture;
}

void BM_Record(benchmark::State& state, const char* typeName, bool tbp)
{
    const LogType type = LogTypeFromName(typeName);
    const std::string& capture = tbp ? TbpCapture() : Capture();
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
        CHeadlessRecording recording(tbp ? static_cast<CProtocol*>(new CTbpProtocol())
                                         : static_cast<CProtocol*>(new CNmeaProtocol()),
                                     "bench");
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

BENCHMARK_CAPTURE(BM_Record, ascii, "ASCII", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, gpx_nmea, "GPX (NMEA)", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, xml, "XML", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, tbp_raw, "TBP-raw", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, tbp_xml, "XML", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, tbp_nmea_ascii, "NMEA ASCII", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, tbp_trace, "Trace Log", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, tbp_gml, "GML Log", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Record, tbp_gpx, "GPX", true)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
