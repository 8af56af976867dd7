// The datum list of the command dialogs.
#include "ui/commands/DatumTable.h"

#include "platform/Numbers.h"

#include <string_view>

namespace
{

// Datum codes 1 to 219, in code order (EUR-I stands at 62 and at 177).
constexpr std::string_view kAbbreviations[] = {
    "WGS84", "ADI-M", "ADI-E", "ADI-F", "ADI-A", "ADI-C", "ADI-D", "ADI-B", "AFG",   "AIN-A",  "AIN-B", "AMA",
    "ANO",   "AIA",   "ARF-A", "ARF-H", "ARF-B", "ARF-C", "ARF-M", "ARF-D", "ARF-E", "ARF-F",  "ARF-G", "ARS-M",
    "ARS-A", "ARS-B", "ASC",   "ATF",   "SHB",   "TRN",   "ASQ",   "AUA",   "AUG",   "PHA",    "IBE",   "BER",
    "BID",   "BOO",   "BUR",   "CAZ",   "CAI",   "CAO",   "CAP",   "CAC",   "CGE",   "CHI",    "CHU",   "COA",
    "DAL",   "DID",   "BAT",   "GIZ",   "EAS",   "EST",   "EUR-E", "EUR-F", "EUR-G", "EUR-K",  "EUR-C", "EUR-B",
    "EUR-H", "EUR-I", "EUR-J", "EUR-L", "EUR-M", "EUR-A", "EUR-S", "EUR-D", "EUR-T", "EUS",    "FOT",   "GAA",
    "GEO",   "GRA",   "GUA",   "GSE",   "DOB",   "HEN",   "HER",   "HJO",   "HKD",   "HTN",    "IND-B", "IND-I",
    "IND-P", "INF-A", "ING-B", "ING-A", "INH-A1", "IDN",  "IRL",   "ISG",   "IST",   "JOH",    "KAN",   "KEG",
    "KEA",   "KUS",   "KGS",   "LCF",   "LEH",   "LIB",   "LUZ-A", "LUZ-B", "MPO",   "MIK",    "MAS",   "MER",
    "MID",   "MIN-A", "MIN-B", "ASM",   "NAH-A", "NAH-C", "NAH-B", "NAP",   "NAS-D", "NAS-V",  "NAS-W", "NAS-Q",
    "NAS-R", "NAS-F", "NAS-H", "NAS-G", "NAS-I", "NAS-J", "NAS-O", "NAS-T", "NAS-U", "NAS-P",  "NAS-N", "NAS-E",
    "NAS-C", "NAS-A", "NAS-B", "NAS-L", "NAR-A", "NAR-E", "NAR-B", "NAR-C", "NAR-H", "NAR-D",  "NSD",   "FLO",
    "OEG",   "OHA-A", "OHA-B", "OHA-C", "OHA-M", "OHA-D", "FAH",   "OGB-A", "OGB-B", "OGB-M",  "OGB-C", "OGB-D",
    "PLN",   "PIT",   "PTB",   "PTN",   "POS",   "PRP-A", "PRP-B", "PRP-C", "PRP-D", "PRP-E",  "PRP-F", "PRP-M",
    "PRP-G", "PRP-H", "HIT",   "PUR",   "PUK",   "QAT",   "QUO",   "REU",   "EUR-I", "SPK-A",  "SPK-B", "SPK-C",
    "SPK-D", "SPK-E", "SPK-F", "SPK-G", "CCD",   "SAE",   "SAO",   "SAP",   "SCK",   "SGM",    "SRL",   "SAN-A",
    "SAN-B", "SAN-C", "SAN-D", "SAN-E", "SAN-F", "SAN-J", "SAN-G", "SAN-M", "SAN-H", "SAN-I",  "SAN-K", "SAN-L",
    "SOA",   "TAN",   "TIL",   "TOY-A", "TOY-M", "TOY-C", "TOY-B", "TDC",   "MVS",   "VOR",    "WAK",   "ENW",
    "WGS72", "YAC",   "ZAN",
};
// The position in the list gives the code, so an entry left out or added would shift the codes
// after it. This check catches a wrong count, but not two entries in the wrong order.
static_assert(std::size(kAbbreviations) == 219);

// "(nnn)" with the code in three digits.
std::string CodeText(std::uint32_t code)
{
    return platform::FormatC("(%03u)", {code});
}

// Builds the rows in list order. Up to row 221 the row number equals the code; from row 222 on it
// is one higher, because code 221 is listed again. Code that needs the datum must therefore read
// the row's code and not its position.
std::vector<DatumRow> BuildTable()
{
    std::vector<DatumRow> rows;
    // 1 row for code 0, 219 datums, 2 single rows and 30 from the last loop make 252.
    rows.reserve(252);
    rows.push_back({CodeText(0), 0});
    std::uint32_t code = 1;
    for (std::string_view abbreviation : kAbbreviations)
    {
        std::string text(abbreviation);
        // Pads short names so that the codes line up: "AFG" becomes five characters and the row
        // reads "AFG   (009)". Longer names are not cut, so "INH-A1 (089)" stands one column
        // further right.
        if (text.size() < 5)
        {
            text.resize(5, ' ');
        }
        rows.push_back({text + ' ' + CodeText(code), code});
        ++code;
    }
    rows.push_back({"INVALID " + CodeText(220), 220});
    rows.push_back({"KKJ     " + CodeText(221), 221});
    // Starts at 221 again, not at 222, and so adds the second row with that code.
    for (code = 221; code <= 250; ++code)
    {
        rows.push_back({"INVALID " + CodeText(code), code});
    }
    return rows;
}

} // namespace

const std::vector<DatumRow>& GetDatumTable()
{
    // A local static is initialised once even when several threads make the first call together.
    // The returned reference stays valid after the call, so callers need no copy.
    static const std::vector<DatumRow> table = BuildTable();
    return table;
}
