// Helpers of the AGPS tests: frame building, console-line capture and a message collector.
#pragma once

#include "messages/CoreHooks.h"
#include "messages/MsgBase.h"
#include "protocols/agps/AgpsMsg.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace agpstest
{

using Bytes = std::vector<std::uint8_t>;

// The heartbeat of the worked example: ID 11, sequence number 7, health 0 (sum 0xAD, 17 bytes).
inline const Bytes kHeartbeat = {'#',  '!',  'G',  'S',  'M',  'A', 0x0B, 0x00, 0x05,
                                 0x07, 0x00, 0x00, 0x00, 0x00, '*', 0xAD, '\r'};
inline constexpr std::string_view kHeartbeatText =
    "ProvideHeartbeat - sequenceNumber: 7 gpsReceiverHealth: 0";

// A frame around payload, with the length field and sum computed here.
inline Bytes Frame(std::uint8_t id, const Bytes& payload, const char* header = "#!GSMA")
{
    Bytes frame(header, header + 6);
    frame.push_back(id);
    frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back('*');
    unsigned sum = 0;
    for (std::uint8_t b : frame)
        sum += b;
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    frame.push_back('\r');
    return frame;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Captures console lines while it lives.
class LineCapture : public hooks::ILinePrinter
{
public:
    LineCapture() { hooks::SetLinePrinter(this); }
    ~LineCapture() override { hooks::SetLinePrinter(nullptr); }
    void PrintLine(std::string_view line) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// What a protocol's message callback received: name, status and carried text of each message.
struct Received
{
    std::string name;
    MsgStatus status = MsgStatus::Unknown;
    std::string text;
    std::int32_t protocolType = -1;
    std::int32_t echo = 0;
};

inline void Collect(void* context, CMsgBase* message)
{
    auto* out = static_cast<std::vector<Received>*>(context);
    const auto* agps = dynamic_cast<const CAgpsMsg*>(message);
    out->push_back({message->GetName(), message->GetStatus(),
                    agps != nullptr ? std::string(agps->GetPacketText()) : std::string(),
                    message->GetProtocolType(), message->GetEchoFlag()});
}

} // namespace agpstest
