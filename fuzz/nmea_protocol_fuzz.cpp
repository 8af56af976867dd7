// Fuzz target: random bytes through the NMEA protocol in random blocks; every message handed out
// is read through its getters, copied and written as XML.
#include "messages/CoreHooks.h"
#include "messages/FieldValue.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

// Drives CNmeaProtocol with arbitrary bytes to find crashes in framing, parsing and the message
// getters. Feed receives the input in pieces, so sentences get split at varying places, and each
// message the protocol completes goes to Exercise. Results are ignored, since only a crash or
// sanitizer report counts. The protocol is new for each input, so no partial sentence carries
// over.
class Silent : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

void Exercise(void*, CMsgBase* message)
{
    platform::SystemTime utc{};
    bool dateValid = false;
    message->GetUtcTime(&utc, &dateValid);
    double a = 0, b = 0;
    message->GetLatLon(&a, &b);
    message->GetSpeedHeading(&a, &b);
    CFieldRecord record;
    message->GetAltitude(&record);
    message->GetDops(&record);
    CFieldRecordArray sats;
    message->GetSatInfo(sats);
    message->UpdateSatInView(sats);
    message->UpdateSatUsage(sats);
    int mode = 0, dim = 0;
    message->GetFixMode(&mode, &dim);
    std::uint16_t used = 0;
    message->GetSatsUsedCount(&used);
    message->IsErrorReply();
    message->IsConfigReply();
    // GetAltitude and GetDops were given this record too, so it is emptied before being reused.
    record.RemoveAll();
    message->DecodeToParams(&record);
    std::string text;
    std::uint32_t number = 0;
    message->ParseTagHeader(&text, &number, &utc);
    std::string xml;
    message->WriteXml(&xml);
    CNmeaMsg* copy = CNmeaMsg::Create();
    copy->CreateEmpty(nullptr, message);
    // Only the copy made here is released; the message stays with the protocol.
    copy->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Silent silent;
    hooks::SetLinePrinter(&silent);
    if (size < 1)
        return 0;
    // The first byte seeds the block sizes.
    std::uint32_t state = data[0] * 2654435761u + 1;
    ++data;
    --size;
    CNmeaProtocol protocol;
    protocol.SetMsgCallback(&Exercise, nullptr);
    std::size_t pos = 0;
    while (pos < size)
    {
        state = state * 1103515245u + 12345u;
        // Blocks are 1 to 300 bytes, never 0, so the loop always advances. A first byte of 0 gives
        // state 1, then 1103527590, and a first block of 39.
        const std::size_t block = 1 + (state >> 16) % 300;
        const std::size_t n = block < size - pos ? block : size - pos;
        protocol.Feed(data + pos, static_cast<unsigned>(n));
        pos += n;
    }
    return 0;
}
