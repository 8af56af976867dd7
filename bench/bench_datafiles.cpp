// Reading almanac and ephemeris files: an ephemeris XML file of 1 to 8 MB, with today's element names
// and with the older ones that are renamed before parsing. The time must grow with the size, not its
// square.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "datafiles/AlmanacEphemerisStore.h"
#include "platform/Numbers.h"

namespace
{

// The older spelling of a few element names (brackets and slashes), as our earlier files had them.
void UseOlderNames(std::string& text)
{
    const std::pair<const char*, const char*> names[] = {
        {"Reference_time_for_ephemeris_seconds", "Reference_time_for_ephemeris_(seconds)"},
        {"Rate_of_right_ascension_rad_per_s", "Rate_of_right_ascension_(rad/s)"},
        {"Group_delay_seconds", "Group_delay_(seconds)"},
        {"Curve_fit_interval_coded", "Curve_fit_interval_(coded)"},
    };
    for (const auto& [from, to] : names)
    {
        std::string out;
        std::size_t start = 0;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start))
        {
            out.append(text, start, at - start);
            out += to;
            start = at + std::string_view(from).size();
        }
        out.append(text, start);
        text = std::move(out);
    }
}

// An ephemeris XML file of about megabytes MB: the 32 satellites of our writer, repeated.
std::string MakeFile(const std::filesystem::path& folder, int megabytes, bool older)
{
    const std::string once = (folder / "once.xml").string();
    CAlmanacEphemerisStore().WriteEphemerisXml(once);
    std::ifstream in(once, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const std::size_t first = text.find("<Satellite");
    const std::size_t end = text.rfind("</Ephemeris>");
    const std::string satellites = text.substr(first, end - first);
    std::string big = text.substr(0, first);
    while (big.size() < static_cast<std::size_t>(megabytes) * 1024 * 1024)
    {
        big += satellites;
    }
    big += text.substr(end);
    if (older)
    {
        UseOlderNames(big);
    }
    const std::filesystem::path path = folder / platform::FormatC("e%d%s.xml", {megabytes, older ? "old" : ""});
    std::ofstream(path, std::ios::binary) << big;
    return path.string();
}

void BM_ReadEphemerisXml(benchmark::State& state)
{
    const int megabytes = static_cast<int>(state.range(0));
    const bool older = state.range(1) != 0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / platform::FormatC("sarlo-bench-files-%d", {::getpid()});
    std::filesystem::create_directories(folder);
    const std::string path = MakeFile(folder, megabytes, older);
    for (auto _ : state)
    {
        CAlmanacEphemerisStore store;
        if (!store.ReadEphemerisXml(path))
        {
            state.SkipWithError("the file was not read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_ReadEphemerisXml)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"MB", "older"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
