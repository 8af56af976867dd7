// What the firmware dialog and the flashing runner share: the values handed to the flashing library,
// the rate limit of its chatty text callback, the text formatting, the line protocol between the
// runner process and the dialog, the image-path rule and the busy probe of a serial port.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace flashing
{

inline constexpr const char* kLibraryFolder = "VSFlash";
inline constexpr const char* kLibraryName = "libvsdsp.so";
inline constexpr const char* kRunnerName = "sarlo-flash-runner";

// The line the rate-limited callback prints instead of a text when the device chatters.
inline constexpr const char* kDeviceSendsLine =
    "Device sends some data... Please prepare it for flashing and press RST button ...";

// The arguments of the library's Program for one run (see FlashLibrary.h for their values).
struct ProgramArguments
{
    std::string image;
    std::int32_t boardCode = 0;
    std::int32_t arg3 = 0;
    std::uint16_t arg4 = 0;
    std::int32_t arg5 = 0;
    std::int32_t arg6 = 0;
    std::int32_t arg7 = 0;
    std::int32_t arg8 = 0;
    std::int32_t arg9 = 0;
    std::int32_t arg10 = 0;
    std::int32_t arg11 = 0;
    std::int32_t uart[8] = {};
    bool uartBaudText = false; // word 4: "19200" when set, else no text
    std::uint16_t arg20 = 0;
    std::uint16_t arg21 = 0;
    std::uint16_t arg22 = 0;
    std::int32_t arg23 = 0;
    std::int32_t hosted = 0;
    std::int32_t arg25 = 0;
    std::string portPath;
};

inline constexpr const char* kUartBaudText = "19200";

// board: 0 "Tk5024 (BB Tk2260)", 1 "Tk1140", 2 "Tk1140 hosted". portNumber: the port's number.
ProgramArguments MakeProgramArguments(int board, const std::string& image, int portNumber,
                                      const std::string& portPath);

// The rate limit of the library's third text callback: at most one text a second; a device that
// made the library call more than 8 times within the last second gets kDeviceSendsLine instead.
class CRateLimiter
{
public:
    enum class Action
    {
        Drop,      // within a second of the last print: nothing
        Print,     // print the text
        DeviceLine // print kDeviceSendsLine
    };
    // nowMs: a monotonic clock in milliseconds.
    Action Offer(std::int64_t nowMs);

private:
    int calls_ = 0;
    std::int64_t lastPrint_ = 0;
    bool printed_ = false;
};

// The library's printf-style text: line feeds are dropped from the format (carriage returns stay),
// then it is formatted at whatever length it takes.
std::string FormatText(const char* format, std::va_list args);

// The runner writes one line per event on its standard output; the dialog answers questions with "1"
// (OK) or "0" on the runner's standard input.
enum class LineKind
{
    Text,          // payload: the text
    Size,          // payload: the total, decimal
    Offset,        // payload: the increment, decimal
    Ask,           // payload: question and caption, each escaped, joined by a tab
    Result,        // payload: Program's result, decimal
    LoadFailed,    // payload: why the library could not be loaded
    MissingExport, // payload: the name of a required export the library lacks
};

// One line with its line feed; backslash, line feed, carriage return and tab in the payload escaped.
std::string EncodeLine(LineKind kind, std::string_view payload);
// A line without its line feed; false for a line of no known kind.
bool DecodeLine(std::string_view line, LineKind& kind, std::string& payload);
std::string Escape(std::string_view text);
std::string Unescape(std::string_view text);
// The payload of a question line, and its parts again.
std::string JoinQuestion(std::string_view text, std::string_view caption);
void SplitQuestion(std::string_view payload, std::string& text, std::string& caption);

// An image path names a file when it holds a folder separator and its last '.' stands exactly four
// characters before its end ("/x/fw.bin"); folder and file are the parts around the last separator.
bool SplitFirmwarePath(const std::string& path, std::string* folder, std::string* file);

} // namespace flashing
