// libFuzzer target: any bytes as a marker file. What loads is saved and loads again to the same
// markers (those the saved time text cannot hold, beyond the year 9999, left out).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzFiles.h"
#include "platform/Time.h"
#include "recording/LogMarkerList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = fuzzfiles::Folder();
    const std::string in = folder + "in.lmf";
    const std::string saved = folder + "saved.lmf";
    fuzzfiles::Write(in, data, size);
    // 2024-06-01 09:00:00 UTC: the same base time for both loads.
    const platform::FileTime base{133617060000000000ULL};
    CLogMarkerList first;
    first.SetBaseTime(&base);
    if (!first.Load(in))
    {
        return 0;
    }
    std::vector<std::uint64_t> kept;
    for (const std::uint64_t marker : first.GetList())
    {
        if ((marker & kLogMarkerOffsetBit) != 0 || platform::ToSystemTime(platform::FileTime{marker}).year <= 9999)
        {
            kept.push_back(marker);
        }
    }
    fuzzfiles::Check(first.Save(saved));
    CLogMarkerList second;
    second.SetBaseTime(&base);
    fuzzfiles::Check(second.Load(saved));
    const std::vector<std::uint64_t> again(second.GetList().begin(), second.GetList().end());
    fuzzfiles::Check(again == kept);
    return 0;
}
