// Helpers of the NMEA tests: sentences with their checksum, message handles, a silent console and the
// lines of a capture file.
#pragma once

#include "messages/CoreHooks.h"
#include "protocols/nmea/NmeaMsg.h"

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nmeatest
{

// "$" + body + "*HH" with the right checksum, written independently of the code under test.
inline std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    const char* const hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 0x0F];
}

// Releases a message reference at the end of a scope.
struct ReleaseMsg
{
    void operator()(CMsgBase* msg) const { msg->Release(); }
};
using NmeaMsgPtr = std::unique_ptr<CNmeaMsg, ReleaseMsg>;

// Keeps the console lines printed while it is installed off the test output, in `lines`.
class QuietConsole : public hooks::ILinePrinter
{
public:
    QuietConsole() { hooks::SetLinePrinter(this); }
    ~QuietConsole() override { hooks::SetLinePrinter(nullptr); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;
    void PrintLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// The lines of a file without their line ends (none for a file that cannot be read).
inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace nmeatest
