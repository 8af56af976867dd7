// Helpers of the recording tests: a scratch folder, file reading, console-line capture and messages.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "messages/CoreHooks.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpProtocol.h"

namespace rectest
{

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder
{
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                platform::FormatC("sarlo-rec-%d-%d", {::getpid(), counter.fetch_add(1)});
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string String() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    {
        ++n;
    }
    return n;
}

// Collects the event-console lines printed while it is installed.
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
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Every message a protocol makes of the bytes, each with one reference the caller releases.
inline std::vector<CMsgBase*> Decode(CProtocol& protocol, const std::string& bytes)
{
    std::vector<CMsgBase*> messages;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    protocol.SetMsgCallback(
        [](void* context, CMsgBase* message) {
            message->AddRef();
            static_cast<std::vector<CMsgBase*>*>(context)->push_back(message);
        },
        &messages);
    protocol.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    protocol.SetMsgCallback(nullptr, nullptr);
    return messages;
}

inline void ReleaseAll(std::vector<CMsgBase*>& messages)
{
    for (CMsgBase* message : messages)
    {
        message->Release();
    }
    messages.clear();
}

} // namespace rectest
