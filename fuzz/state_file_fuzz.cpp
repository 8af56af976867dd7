// libFuzzer target: any bytes loaded as a state file (settings, tool bars, console bar, window
// settings, receivers and viewers) into a headless core whose program folder holds a fake device and
// a fake viewer plug-in. The workbench is emptied after each input.
#include "core/Core.h"
#include "core/UiServices.h"
#include "messages/CoreHooks.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{

class QuietPrinter : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

struct Harness
{
    QuietPrinter quiet;
    CHeadlessUi ui{false, false};
    CVXCore core{SARLO_FUZZ_PROGRAM_DIR};
    Harness()
    {
        hooks::SetLinePrinter(&quiet);
        if (!core.Init(&ui))
            __builtin_trap(); // the fake plug-ins were not built beside the target
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept for the whole run (never destroyed: the process ends with it).
    static Harness* harness = new Harness;
    // A state file of eight receivers and their viewers stays well below this.
    if (size > 65536)
        return 0;
    harness->core.LoadStateFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    // Each input starts from an empty workbench, and nothing of it outlives the run for the leak check.
    harness->core.CloseAllReceivers();
    harness->core.CloseAllViewers();
    return 0;
}
