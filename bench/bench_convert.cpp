// The log converter's NMEA-to-GPX kind on a capture of about 50 MB (the real NMEA captures repeated),
// through its worker, the temporary receiver and the GPX recording, to the last byte of the GPX file;
// and, in the same run on the same file, `gpsbabel -i nmea -f IN -o gpx -F OUT`. The whole process is
// held on one core, so both are measured on one core. The rate is in bytes of input per second;
// x_gpsbabel is ours over gpsbabel's (0 when gpsbabel is not installed).
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/BenchCaptures.h"
#include "converters/LogConverter.h"
#include "platform/Numbers.h"
#include "datafiles/RecordingServices.h"

namespace
{

constexpr std::uintmax_t kCaptureBytes = 50'000'000;

// Holds the process on the core it runs on now.
void StayOnOneCore()
{
    const int cpu = ::sched_getcpu();
    if (cpu >= 0)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(static_cast<unsigned>(cpu), &set);
        (void)::sched_setaffinity(0, sizeof set, &set);
    }
}

struct Work
{
    std::filesystem::path folder;
    std::filesystem::path capture;
    std::uintmax_t size = 0;
    Work()
    {
        folder = std::filesystem::temp_directory_path() / platform::FormatC("sarlo-bench-convert-%d", {::getpid()});
        std::filesystem::create_directories(folder / "out");
        capture = folder / "big.nmea";
        std::string once;
        for (const auto& file : RealNmeaCaptures())
        {
            std::ifstream in(file, std::ios::binary);
            once.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::ofstream out(capture, std::ios::binary);
        while (!once.empty() && size < kCaptureBytes)
        {
            out.write(once.data(), static_cast<std::streamsize>(once.size()));
            size += once.size();
        }
    }
    ~Work()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Work& TheWork()
{
    static Work work;
    return work;
}

// gpsbabel's rate on the same file, measured once per run; 0 without gpsbabel.
double GpsbabelRate()
{
    static const double rate = [] {
        Work& work = TheWork();
        if (std::system("command -v gpsbabel > /dev/null 2>&1") != 0)
            return 0.0;
        const std::string command = "gpsbabel -i nmea -f '" + work.capture.string() + "' -o gpx -F '" +
                                    (work.folder / "gpsbabel.gpx").string() + "' > /dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const int result = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result == 0 && seconds > 0 ? static_cast<double>(work.size) / seconds : 0.0;
    }();
    return rate;
}

void BM_ConvertNmeaToGpx(benchmark::State& state)
{
    StayOnOneCore();
    InstallRecordingServices();
    Work& work = TheWork();
    if (work.size == 0)
    {
        state.SkipWithError("no captures found");
        return;
    }
    const ConvertKind& kind = *FindConvertKind(5);
    std::uintmax_t written = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const CLogConversion::Result result = RunLogConversion(kind, work.capture.string(), (work.folder / "out").string());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result.complete)
        {
            state.SkipWithError(result.error.c_str());
            break;
        }
        state.PauseTiming();
        std::error_code ec;
        written = std::filesystem::file_size(result.output, ec);
        std::filesystem::remove(result.output, ec);
        state.ResumeTiming();
    }
    const auto bytes = static_cast<double>(state.iterations()) * static_cast<double>(work.size);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["input_MB"] = static_cast<double>(work.size) / 1e6;
    state.counters["gpx_MB"] = static_cast<double>(written) / 1e6;
    if (const double theirs = GpsbabelRate(); theirs > 0 && seconds > 0)
    {
        state.counters["gpsbabel_MBps"] = theirs / 1e6;
        state.counters["x_gpsbabel"] = bytes / seconds / theirs;
    }
}

} // namespace

BENCHMARK(BM_ConvertNmeaToGpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
