// libFuzzer target: any bytes as a QAVL and an ephemeris XML file. Whatever a reader takes is written
// in the same format, reads back, and writing that again gives the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "datafiles/AlmanacEphemerisStore.h"
#include "fuzz/FuzzFiles.h"

namespace
{

using fuzzfiles::Check;

using Reader = bool (CAlmanacEphemerisStore::*)(const std::string&);
using Writer = bool (CAlmanacEphemerisStore::*)(const std::string&) const;

struct Format
{
    const char* extension;
    Reader read;
    Writer write;
};

const Format kFormats[] = {
    {"dat", &CAlmanacEphemerisStore::ReadQavl, &CAlmanacEphemerisStore::WriteQavl},
    {"xml", &CAlmanacEphemerisStore::ReadEphemerisXml, &CAlmanacEphemerisStore::WriteEphemerisXml},
};

// True when the store holds at least one satellite: every read that succeeds gives one (a file
// without one fails, so it cannot empty the store).
bool HoldsAny(const CAlmanacEphemerisStore& store)
{
    std::vector<std::uint16_t> prns;
    store.GetEphemerisPrnList(&prns);
    return std::any_of(prns.begin(), prns.end(), [](std::uint16_t prn) { return prn != 0; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = fuzzfiles::Folder();
    for (const Format& format : kFormats)
    {
        const std::string in = folder + "in." + format.extension;
        const std::string once = folder + "once." + format.extension;
        const std::string twice = folder + "twice." + format.extension;
        fuzzfiles::Write(in, data, size);
        CAlmanacEphemerisStore read;
        if (!(read.*format.read)(in))
        {
            continue;
        }
        Check(HoldsAny(read));
        // Empty slots are not written: a store without a satellite writes a file no reader takes.
        Check((read.*format.write)(once));
        CAlmanacEphemerisStore back;
        Check((back.*format.read)(once));
        std::vector<std::uint16_t> prnsA, prnsB;
        read.GetEphemerisPrnList(&prnsA);
        back.GetEphemerisPrnList(&prnsB);
        Check(prnsA == prnsB);
        Check((back.*format.write)(twice));
        Check(fuzzfiles::Read(once) == fuzzfiles::Read(twice));
    }
    return 0;
}
