// libFuzzer target: any bytes as the input log of every log conversion (TBP raw log into NMEA, GML,
// trace and GPX; NMEA log into GPX), each into a folder of this process. A conversion ends with the
// whole input read, and either a finished output or (nothing of the output's kind in the log) none.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "converters/LogConverter.h"
#include "datafiles/RecordingServices.h"
#include "messages/CoreHooks.h"

namespace
{

// The protocols' complaints about bad frames are expected here.
class QuietPrinter : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

const std::string& Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/sarlo-convert-fuzz-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
        {
            std::abort();
        }
        static QuietPrinter quiet;
        hooks::SetLinePrinter(&quiet);
        InstallRecordingServices();
        return std::string(made);
    }();
    return folder;
}

void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = Folder() + "/in.log";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::string out = Folder() + "/out";
    for (int number = 1; number <= 5; ++number)
    {
        std::filesystem::create_directory(out);
        const CLogConversion::Result result = RunLogConversion(*FindConvertKind(number), input, out);
        Check(result.error.empty() == result.complete);
        Check(result.bytesRead == size);
        Check(!result.stopped);
        std::error_code ec;
        Check(std::filesystem::exists(result.output, ec) == result.complete);
        std::filesystem::remove_all(out, ec);
    }
    return 0;
}
