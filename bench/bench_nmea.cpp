// Bytes and messages per second through the NMEA protocol on a mix of real captures.
#include "messages/MsgBase.h"
#include "protocols/nmea/NmeaProtocol.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Every real capture of the shared data, one after the other.
const std::vector<std::uint8_t>& Captures()
{
    // The lambda runs on the first call only and later calls return the same vector, so the timed
    // loop reads memory, not disk.
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> all;
        const std::filesystem::path folder = std::filesystem::path(SARLO_SHARED_DATA) / "nmea-real";
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        // With the error code passed, a folder that cannot be opened gives an empty range instead
        // of an exception; the result is then empty, which callers must check.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".log")
                files.push_back(entry.path());
        // Directory order is unspecified, so sorting keeps the byte stream the same from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
        {
            std::ifstream in(f, std::ios::binary);
            all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }();
    return data;
}

// gpsdecode's rate in bytes per second on the same captures (at least 20 MB of them), measured once per
// run; 0 when the tool is not installed.
double GpsdecodeRate()
{
    static const double rate = [] {
        // The empty check also protects the fill loop below, which would never end if each pass
        // added zero bytes.
        if (Captures().empty() || std::system("command -v gpsdecode > /dev/null 2>&1") != 0)
            return 0.0;
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("sarlo-bench-" + std::to_string(::getpid()) + ".nmea");
        // Counts whole passes, so it can exceed the target: captures of 3 MB are written 7 times,
        // giving 21 MB.
        std::size_t size = 0;
        {
            // The inner scope closes and flushes the stream before the command reads the file.
            std::ofstream out(file, std::ios::binary);
            while (size < 20'000'000)
            {
                out.write(reinterpret_cast<const char*>(Captures().data()),
                          static_cast<std::streamsize>(Captures().size()));
                size += Captures().size();
            }
        }
        const std::string command = "gpsdecode -j < '" + file.string() + "' > /dev/null";
        const auto start = std::chrono::steady_clock::now();
        const int result = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::filesystem::remove(file);
        // A failed command gives 0, as a missing tool does, and the caller then leaves the ratio
        // out.
        return result == 0 && seconds > 0 ? static_cast<double>(size) / seconds : 0.0;
    }();
    return rate;
}

// The context must point to the std::int64_t given to SetMsgCallback.
void CountMessage(void* context, CMsgBase*)
{
    ++*static_cast<std::int64_t*>(context);
}

void BM_NmeaFeed(benchmark::State& state)
{
    const auto& data = Captures();
    if (data.empty())
    {
        state.SkipWithError("no captures found");
        return;
    }
    const auto block = static_cast<std::size_t>(state.range(0));
    CNmeaProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind); // recorded data: no version requests
    std::int64_t messages = 0;
    protocol.SetMsgCallback(&CountMessage, &messages);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // The last block is cut to what remains: 10,000 bytes in blocks of 4096 go in as 4096,
        // 4096 and 1808. The protocol object is kept from pass to pass.
        for (std::size_t pos = 0; pos < data.size(); pos += block)
            protocol.Feed(data.data() + pos, static_cast<unsigned>(std::min(block, data.size() - pos)));
    }
    // Taken before GpsdecodeRate is called, so the tool's own run does not count in our time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
    state.SetItemsProcessed(messages);
    // The counter sums over all iterations, hence the division.
    state.counters["messages_per_pass"] =
        benchmark::Counter(static_cast<double>(messages) / static_cast<double>(state.iterations()));
    // Our rate over gpsdecode's (-j, same captures).
    if (const double theirs = GpsdecodeRate(); theirs > 0 && seconds > 0)
        state.counters["x_gpsdecode"] =
            static_cast<double>(state.iterations()) * static_cast<double>(data.size()) / seconds / theirs;
}
// Block sizes in bytes; 1 makes a Feed call for every byte.
BENCHMARK(BM_NmeaFeed)->Arg(1)->Arg(64)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
