// libFuzzer target: any bytes as a YUMA, a SEM and an almanac XML file. Whatever a reader takes is
// written in the same format and must read back the same: the same satellites with the same week,
// time and health; YUMA and XML write the same bytes again; SEM (whose angles are semicircles in the
// file and radians in the store) gives the same values to within its 15 digits.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "datafiles/AlmanacEphemerisStore.h"
#include "fuzz/FuzzFiles.h"
#include "messages/CoreHooks.h"

namespace
{

using fuzzfiles::Check;

// The readers' event-console lines (a skipped YUMA block) are not looked at.
class QuietPrinter : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

using Reader = bool (CAlmanacEphemerisStore::*)(const std::string&);
using Writer = bool (CAlmanacEphemerisStore::*)(const std::string&) const;

struct Format
{
    const char* extension;
    Reader read;
    Writer write;
    bool exact; // written bytes are a fixed point of write and read
};

const Format kFormats[] = {
    {"alm", &CAlmanacEphemerisStore::ReadYuma, &CAlmanacEphemerisStore::WriteYuma, true},
    {"al3", &CAlmanacEphemerisStore::ReadSem, &CAlmanacEphemerisStore::WriteSem, false},
    {"xml", &CAlmanacEphemerisStore::ReadAlmanacXml, &CAlmanacEphemerisStore::WriteAlmanacXml, true},
};

// True when the store holds at least one satellite: every read that succeeds gives one (a file
// without one fails, so it cannot empty the store).
bool HoldsAny(const CAlmanacEphemerisStore& store)
{
    std::vector<std::uint16_t> prns;
    store.GetAlmanacPrnList(&prns);
    return std::any_of(prns.begin(), prns.end(), [](std::uint16_t prn) { return prn != 0; });
}

bool Close(double a, double b)
{
    return std::fabs(a - b) <= 1e-13 * std::fabs(a) + 1e-15;
}

// The same satellites, weeks, times and health; with reals, the same orbit values to within the
// digits SEM writes (YUMA and XML round to their fields, and are checked by writing again instead).
void ExpectSame(const CAlmanacEphemerisStore& a, const CAlmanacEphemerisStore& b, bool reals)
{
    std::vector<std::uint16_t> prnsA, prnsB;
    a.GetAlmanacPrnList(&prnsA);
    b.GetAlmanacPrnList(&prnsB);
    Check(prnsA == prnsB);
    for (std::uint16_t prn : prnsA)
    {
        AlmanacRecord x, y;
        if (prn == 0 || !a.GetAlmanac(prn, &x))
        {
            continue;
        }
        Check(b.GetAlmanac(prn, &y));
        Check(x.Prn == y.Prn && x.Health == y.Health && x.WNa == y.WNa && x.Toa == y.Toa);
        Check(!reals || Close(x.Ecc, y.Ecc) && Close(x.I0, y.I0) && Close(x.OmegaDot, y.OmegaDot) &&
              Close(x.Sqrta, y.Sqrta) && Close(x.Omega0, y.Omega0) && Close(x.Omega, y.Omega) &&
              Close(x.M0, y.M0) && Close(x.Af0, y.Af0) && Close(x.Af1, y.Af1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietPrinter quiet;
    hooks::SetLinePrinter(&quiet);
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
        Check((read.*format.write)(once));
        CAlmanacEphemerisStore back;
        Check((back.*format.read)(once));
        ExpectSame(read, back, !format.exact);
        if (format.exact)
        {
            Check((back.*format.write)(twice));
            Check(fuzzfiles::Read(once) == fuzzfiles::Read(twice));
        }
    }
    return 0;
}
