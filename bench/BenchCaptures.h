// The real NMEA captures beside the clone that the benchmarks play.
#pragma once

#include <algorithm>
#include <filesystem>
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
