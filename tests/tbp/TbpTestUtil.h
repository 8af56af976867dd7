// Helpers of the TBP tests: console-line capture, host-order frames from the generator, message handles.
#pragma once

#include "messages/CoreHooks.h"
#include "messages/MsgBase.h"
#include "tools/tbpgen/TbpGen.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tbptest
{

// Collects the console lines printed while it is installed.
class LineCapture : public hooks::ILinePrinter
{
public:
    LineCapture() { hooks::SetLinePrinter(this); }
    ~LineCapture() override { hooks::SetLinePrinter(nullptr); }
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    void PrintLine(std::string_view line) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(line);
    }
    // The lines so far, with the time of day of "*** hh:mm:ss ***" replaced by "TIME"; then forgets them.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (std::string line : lines_)
        {
            if (line.size() > 16 && line.compare(0, 4, "*** ") == 0 && line.compare(12, 4, " ***") == 0)
                line.replace(4, 8, "TIME");
            out.push_back(line);
        }
        lines_.clear();
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A wire frame turned into the host word order the message classes hold.
inline std::vector<std::uint8_t> ToHost(std::vector<std::uint8_t> wire)
{
    for (std::size_t i = 0; i + 1 < wire.size(); i += 2)
        std::swap(wire[i], wire[i + 1]);
    return wire;
}

inline std::vector<std::uint8_t> HostFrame(const tbpgen::FrameSpec& spec)
{
    return ToHost(tbpgen::BuildWireFrame(spec));
}

// Releases a message reference at the end of a scope.
struct MsgRelease
{
    void operator()(CMsgBase* message) const
    {
        if (message != nullptr)
            message->Release();
    }
};
template <class T> using MsgPtr = std::unique_ptr<T, MsgRelease>;

} // namespace tbptest
