// Fuzz target: random bytes through the AGPS host-link frame reader (via the 3GPP protocol) in
// random blocks; every message handed out is read back; the bytes are also checked and decoded as
// one frame by every response, and sent as a raw packet.
#include "messages/CoreHooks.h"
#include "messages/FieldValue.h"
#include "protocols/agps/AgpsHostMsg.h"
#include "protocols/agps/AgpsMsg.h"
#include "protocols/agps/AgpsProtocol.h"
#include "protocols/agps/AgpsWrap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

class Silent : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

void Exercise(void*, CMsgBase* message)
{
    auto* agps = dynamic_cast<CAgpsMsg*>(message);
    if (agps == nullptr)
        __builtin_trap();
    std::string text(agps->GetPacketText());
    double a = 0, b = 0;
    message->GetLatLon(&a, &b);
    CFieldRecord record;
    message->GetAltitude(&record);
    int mode = 0, dim = 0;
    message->GetFixMode(&mode, &dim);
    const std::uint8_t* data = message->GetData(false);
    const unsigned size = message->GetSize(false);
    unsigned sum = 0;
    for (unsigned i = 0; data != nullptr && i < size; ++i)
        sum += data[i];
    (void)sum;
}

bool Discard(void*, const std::uint8_t*, unsigned)
{
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Silent silent;
    hooks::SetLinePrinter(&silent);

    CAgps3gppProtocol protocol;
    protocol.SetMsgCallback(&Exercise, nullptr);
    protocol.SetRawSendCallback(&Discard, nullptr);
    std::uint32_t state = static_cast<std::uint32_t>(size) * 2654435761u + 1;
    std::size_t pos = 0;
    while (pos < size)
    {
        state = state * 1103515245u + 12345u;
        const std::size_t block = 1 + (state >> 16) % 64;
        const std::size_t n = block < size - pos ? block : size - pos;
        protocol.Feed(data + pos, static_cast<unsigned>(n));
        pos += n;
    }

    // The whole input as one frame.
    const std::span<const std::uint8_t> bytes(data, size);
    agps::CheckFrame(bytes);
    for (int id : {1, 2, 6, 7, 11, 14, 19})
    {
        auto response = agps::MakeResponse(id);
        response->Decode(data, size);
        response->ToString();
    }

    // The input as a packet to send, without pauses (they would only sleep).
    std::vector<std::uint8_t> packet(data, data + size);
    if (packet.size() >= agps::kSendPauseOffset + 2)
    {
        packet[agps::kSendPauseOffset] = 0;
        packet[agps::kSendPauseOffset + 1] = 0;
    }
    AGPSWrap wrap;
    wrap.Send(packet);
    agps::PacketText(packet);
    return 0;
}
