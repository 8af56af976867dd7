// libFuzzer target: any bytes as the input log of a log conversion (TBP raw log into NMEA, GML, trace
// or GPX; NMEA log into GPX), into a folder of this process. A conversion ends with the whole input
// read, and either a finished output or (nothing of the output's kind in the log) none.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "converters/LogConverter.h"
#include "datafiles/RecordingServices.h"
#include "fuzz/FuzzFiles.h"
#include "messages/CoreHooks.h"

namespace
{

// The protocols' complaints about bad frames are expected here.
class QuietPrinter : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

void Setup()
{
    static const bool done = [] {
        static QuietPrinter quiet;
        hooks::SetLinePrinter(&quiet);
        InstallRecordingServices();
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup();
    using fuzzfiles::Check;
    // The first byte chooses the conversion, the rest is the log: one conversion an input (each
    // starts a worker and a recording thread and makes a file) instead of all five.
    if (size == 0)
    {
        return 0;
    }
    const ConvertKind* kind = FindConvertKind(1 + data[0] % 5);
    Check(kind != nullptr);
    const std::string input = fuzzfiles::Folder() + "in.log";
    fuzzfiles::Write(input, data + 1, size - 1);
    const std::string out = fuzzfiles::Folder() + "out";
    std::filesystem::create_directory(out);
    const CLogConversion::Result result = RunLogConversion(*kind, input, out);
    Check(result.error.empty() == result.complete);
    Check(result.bytesRead == size - 1);
    Check(!result.stopped);
    std::error_code ec;
    Check(std::filesystem::exists(result.output, ec) == result.complete);
    std::filesystem::remove_all(out, ec);
    return 0;
}
