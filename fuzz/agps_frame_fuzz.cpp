// Fuzz target: random bytes through the AGPS host-link frame reader (via the 3GPP protocol) in
// random blocks; every message handed out is read back, its field tree walked; the bytes are also
// checked and decoded as one frame by every response and every request layout (whose field names
// and values are read and which are encoded again), taken as a raw payload and as a packet's data,
// resized, and sent as a raw packet.
#include "messages/CoreHooks.h"
#include "messages/FieldValue.h"
#include "messages/MsgDesc.h"
#include "platform/GpsTime.h"
#include "protocols/agps/AgpsHostMsg.h"
#include "protocols/agps/AgpsLayouts.h"
#include "protocols/agps/AgpsMsg.h"
#include "protocols/agps/AgpsProtocol.h"
#include "protocols/agps/AgpsWrap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

class Silent : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

void WalkTree(CMsgField* node, std::size_t payloadSize)
{
    if (node == nullptr)
        return;
    node->GetValueText();
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    if (node->GetByteRange(offset, length) && std::size_t{offset} + length > payloadSize)
        __builtin_trap(); // a node must never cover bytes outside the payload
    for (int i = 0; i < node->GetChildCount(); ++i)
        WalkTree(node->GetChild(i), payloadSize);
}

void WalkDescription(CMsgBase* message)
{
    CMsgDesc* desc = message->CreateDesc();
    if (desc == nullptr)
        return;
    WalkTree(desc->GetRoot(), message->GetSize(true));
    desc->Release();
}

void ReadFields(CAgpsHostMsg& message)
{
    // Every field of a short list; a sample of a long one (formatting hundreds of values per input
    // would only slow the search down).
    const int count = message.GetFieldCount();
    const int step = count > 32 ? count / 16 : 1;
    for (int i = -1; i <= count; i = i < count - 1 && i + step > count - 1 ? count - 1 : i + step)
    {
        message.GetFieldName(i);
        message.GetFieldValue(i);
    }
    message.Encode();
}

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
    WalkDescription(message);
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

    // The whole input as one frame of every request and assistance layout.
    const std::unique_ptr<CAgpsHostMsg> layouts[] = {
        std::make_unique<PositionRequestMsg>(1),
        std::make_unique<IonosphereMsg>(2),
        std::make_unique<OneByteRequestMsg>(3),
        std::make_unique<RequestWithFlagsMsg>(4),
        std::make_unique<TenWordsMsg>(5),
        std::make_unique<ApproximateLocationMsg>(6),
        std::make_unique<TimeAssistanceMsg>(7),
        std::make_unique<NavigationModelMsg>(8, NavigationModelMsg::Layout::Plain),
        std::make_unique<NavigationModelMsg>(9, NavigationModelMsg::Layout::WithIonosphere),
    };
    for (const auto& layout : layouts)
    {
        layout->Decode(data, size);
        ReadFields(*layout);
    }

    // The input as a received payload, as a packet's data, and resized at positions it names.
    CAgps3gppMsg raw;
    if (raw.SetRawBytes(data, static_cast<unsigned>(size)))
        WalkDescription(&raw);
    if (size >= 2)
    {
        const std::uint16_t type = agps::PacketType(bytes);
        if (CMsgBase* made = protocol.CreateMsgFromPacket(type, bytes.subspan(2)))
        {
            WalkDescription(made);
            made->Release();
        }
        CAgps3gppMsg resized;
        if (resized.SetPacket(data, size))
        {
            for (std::size_t i = 2; i + 1 < size && i < 16; i += 2)
                resized.ResizeAt(data[i], static_cast<std::int8_t>(data[i + 1]));
            WalkDescription(&resized);
        }
        platform::SystemTime date{};
        platform::gps::GpsTimeToSystemTime(&date, type, static_cast<std::uint32_t>(size) * 2654435761u);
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
