// sarlo-flash-runner LIBRARY IMAGE BOARD PORT-NUMBER PORT-PATH
//
// Loads the flashing library, makes its folder the current directory, registers the callbacks and runs
// Program on this thread. Every callback becomes one line on standard output (see FlashRun.h); a
// question waits for "1" or "0" on standard input. The dialog that started us may end us at any moment:
// nothing here holds anything the kernel does not release.
#include "flashing/FlashLibrary.h"
#include "flashing/FlashRun.h"
#include "platform/Numbers.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

using flashing::LineKind;

// Runs one flashing job in its own process and turns the library's C callbacks into lines for the
// parent. main checks the arguments, loads the library and looks up its exports before it
// registers callbacks and calls Program, so a failed load or a missing required export is reported
// before Program runs. During Program the callbacks format their data and hand it to Emit, which
// writes unbuffered and ends the process with status 4 once output fails.
void Emit(LineKind kind, std::string_view payload)
{
    const std::string line = flashing::EncodeLine(kind, payload);
    std::size_t done = 0;
    // write may take part of a line: if 60 of 100 bytes go out, done is 60 and the next pass sends
    // the last 40.
    while (done < line.size())
    {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n <= 0)
        {
            // The dialog went away: nobody reads the results any more.
            std::_Exit(4);
        }
        done += static_cast<std::size_t>(n);
    }
}

void EmitNumber(LineKind kind, std::int64_t value)
{
    Emit(kind, platform::FormatC("%lld", {static_cast<long long>(value)}));
}

extern "C" void TextOut(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::string text = flashing::FormatText(format, args);
    va_end(args);
    Emit(LineKind::Text, text);
}

// Text sent through the second channel is discarded here and does not reach the parent.
extern "C" void TextOut2(const char*, ...) {}

flashing::CRateLimiter g_limiter;

extern "C" void TextOutLimited(const char* format, ...)
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    // The limiter is asked before any formatting, so a dropped call costs little more than a clock
    // read. DeviceLine prints a fixed line in place of the caller's text.
    switch (g_limiter.Offer(now))
    {
    case flashing::CRateLimiter::Action::Drop:
        return;
    case flashing::CRateLimiter::Action::DeviceLine:
        Emit(LineKind::Text, flashing::kDeviceSendsLine);
        return;
    case flashing::CRateLimiter::Action::Print:
        break;
    }
    std::va_list args;
    va_start(args, format);
    const std::string text = flashing::FormatText(format, args);
    va_end(args);
    Emit(LineKind::Text, text);
}

extern "C" void SizeOut(std::int32_t size)
{
    EmitNumber(LineKind::Size, size);
}

extern "C" void OffsetOut(std::int32_t increment)
{
    EmitNumber(LineKind::Offset, increment);
}

extern "C" std::int32_t AnswerOkOrCancel(const char* text, const char* caption)
{
    Emit(LineKind::Ask, flashing::JoinQuestion(text != nullptr ? text : "", caption != nullptr ? caption : ""));
    std::string answer;
    char c = 0;
    // Reading single bytes leaves whatever follows the newline unread for the next question. End
    // of input or a read error also ends the loop.
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
    {
        answer.push_back(c);
    }
    // Only an exact "1" agrees; an empty answer, "0" or "10" gives 0.
    return answer == "1" ? 1 : 0;
}

template <typename T> T Find(void* library, const char* name)
{
    // Gives null when the export is absent. T is not checked against the library, so it must match
    // the function's real signature.
    return reinterpret_cast<T>(::dlsym(library, name));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s LIBRARY IMAGE BOARD PORT-NUMBER PORT-PATH\n", argv[0]);
        return 2;
    }
    const std::filesystem::path library = argv[1];
    std::int32_t board = 0;
    std::int32_t port = 0;
    if (!platform::ParseIntExact(argv[3], board) || board < 0 || board > 2 || !platform::ParseIntExact(argv[4], port))
    {
        std::fprintf(stderr, "%s: bad board or port number\n", argv[0]);
        return 2;
    }
    const flashing::ProgramArguments a = flashing::MakeProgramArguments(board, argv[2], port, argv[5]);

    // RTLD_NOW resolves undefined symbols at load, so an unmet dependency fails here and not in
    // the middle of Program.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = ::dlerror();
        Emit(LineKind::LoadFailed, why != nullptr ? why : library.string());
        return 3;
    }
    const auto program = Find<SarloFlashProgram>(handle, "Program");
    const auto clean = Find<void (*)()>(handle, "Clean");
    const auto setText = Find<void (*)(SarloFlashTextOut)>(handle, "SetTextOutCallback");
    const auto setSize = Find<void (*)(SarloFlashSizeOut)>(handle, "SetFlashSizeCallback");
    const auto setOffset = Find<void (*)(SarloFlashOffsetOut)>(handle, "SetFlashOffsetCallback");
    const struct
    {
        const char* name;
        bool found;
    } required[] = {{"Program", program != nullptr},
                    {"SetTextOutCallback", setText != nullptr},
                    {"SetFlashSizeCallback", setSize != nullptr},
                    {"Clean", clean != nullptr},
                    {"SetFlashOffsetCallback", setOffset != nullptr}};
    // Stops at the first gap, so one name is reported even when several are absent.
    for (const auto& r : required)
    {
        if (!r.found)
        {
            Emit(LineKind::MissingExport, r.name);
            return 3;
        }
    }
    setText(&TextOut);
    // This setter, SetTextOutCallback3 and SetFlashAnswerOkOrCancel are optional: a library
    // without them still runs.
    if (const auto set2 = Find<void (*)(SarloFlashTextOut)>(handle, "SetTextOutCallback2"))
    {
        set2(&TextOut2);
    }
    if (const auto set3 = Find<void (*)(SarloFlashTextOut)>(handle, "SetTextOutCallback3"))
    {
        set3(&TextOutLimited);
    }
    setSize(&SizeOut);
    setOffset(&OffsetOut);
    if (const auto setAnswer = Find<void (*)(SarloFlashAnswer)>(handle, "SetFlashAnswerOkOrCancel"))
    {
        setAnswer(&AnswerOkOrCancel);
    }

    // The library may read files beside itself; only this process changes its directory.
    std::error_code ec;
    // With an error code a failed change does not throw, and the run goes on in the old directory.
    std::filesystem::current_path(library.parent_path(), ec);
    // The arguments are positional. The fifth UART slot takes a text pointer or null, which is why
    // uart[4] is not passed.
    const std::int32_t result =
        program(a.image.c_str(), a.boardCode, a.arg3, a.arg4, a.arg5, a.arg6, a.arg7, a.arg8, a.arg9, a.arg10,
                a.arg11, a.uart[0], a.uart[1], a.uart[2], a.uart[3], a.uartBaudText ? flashing::kUartBaudText : nullptr,
                a.uart[5], a.uart[6], a.uart[7], a.arg20, a.arg21, a.arg22, a.arg23, a.hosted, a.arg25,
                a.portPath.c_str());
    // The exit status is 0 whatever Program returned, so the parent must take the outcome from
    // this line.
    EmitNumber(LineKind::Result, result);
    return 0;
}
