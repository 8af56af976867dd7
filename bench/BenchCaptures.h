// The real NMEA captures beside the clone that the benchmarks play.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Every "*.log" capture of the shared "nmea-real" folder, in name order; empty when there is none.
inline std::vector<std::filesystem::path> RealNmeaCaptures()
{
    const std::filesystem::path folder = std::filesystem::path(SARLO_SHARED_DATA) / "nmea-real";
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    {
        if (entry.path().extension() == ".log")
        {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Writes a big NMEA log: every real capture, one after the other, repeated until the file holds at
// least `bytes` bytes (whole captures only). Made at run time, so nothing big is kept in the
// repository. The size written; 0 when there are no captures or the file cannot be written.
inline std::uintmax_t MakeBigNmeaLog(const std::filesystem::path& file, std::uintmax_t bytes)
{
    std::string once;
    for (const auto& capture : RealNmeaCaptures())
    {
        std::ifstream in(capture, std::ios::binary);
        once.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (once.empty())
    {
        return 0;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::uintmax_t written = 0;
    while (out && written < bytes)
    {
        out.write(once.data(), static_cast<std::streamsize>(once.size()));
        written += once.size();
    }
    out.close();
    return out ? written : 0;
}
