// NMEA protocol object: the sentence framer, sending, the type list and tag messages.
#include "protocols/nmea/NmeaProtocol.h"

#include "platform/Numbers.h"
#include "platform/Time.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaSentence.h"

#include <cstring>

namespace
{

// One row of the type list. The pointers refer to string literals, so a row owns nothing and can
// be constexpr.
struct TypeRow
{
    const char* name;
    std::int32_t kind;
    const char* description;
};

// GetMsgTypeList copies the rows in this order.
constexpr TypeRow kTypeRows[] = {
    {"GPDTM", 0, "NMEA - GPDTM (Datum Reference)"},
    {"GPGGA", 0, "NMEA - GPGGA (Global Positioning System Fix Data)"},
    {"GPGLL", 0, "NMEA - GPGLL (Geographic Position - Latitude/Longitude)"},
    {"GPGSA", 0, "NMEA - GPGSA (GPS DOP And Active Satellites)"},
    {"GPGSV", 0, "NMEA - GPGSV (Satellites In View)"},
    {"GPRMC", 0, "NMEA - GPRMC (Recommended Minimum Navigation Information)"},
    {"GPVTG", 0, "NMEA - GPVTG (Track Made Good and Ground Speed)"},
    {"GPZDA", 0, "NMEA - GPGZDA (Time and Date)"},
    {"PTRK", 2, "NMEA - PTRK (Command Message)"},
    {"UNKNOWN", 2, "NMEA - CUSTOM (Custom Message)"},
};

// The first of '$', CR or LF at or after p, or end. Eight bytes are tested at a time for any byte
// below 0x25 (which all three are); only such candidates are looked at one by one.
const std::uint8_t* SkipOrdinary(const std::uint8_t* p, const std::uint8_t* end)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    for (;;)
    {
        // Fewer than eight bytes left skip this loop, so memcpy never reads past end.
        while (end - p >= 8)
        {
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            // A byte below 0x25 borrows into its high bit, and ~word rules out bytes from 0x80 up.
            // '$' (0x24) gives 0xFF and is flagged, 'A' (0x41) gives 0x1C and is not. A borrow can
            // also flag a neighbouring byte, and a space (0x20) counts as a candidate, so a hit
            // only means that the bytes need a closer look.
            if (((word - kOnes * 0x25) & ~word & kHigh) != 0)
                break;
            p += 8;
        }
        // A candidate lies in the next eight bytes (or the block ends): look at them one by one.
        const std::uint8_t* const stop = end - p > 8 ? p + 8 : end;
        for (; p < stop; ++p)
            if (*p == '$' || *p == '\r' || *p == '\n')
                return p;
        // After a false candidate p has moved on by eight bytes, so the outer loop goes back to
        // the fast test.
        if (p >= end)
            return end;
    }
}

} // namespace

CNmeaProtocol::CNmeaProtocol()
{
    SetName("NMEA");
    SetKeyName("NMEA");
    SetDescription("NMEA Protocol");
    SetType(PROTOCOL_NMEA);
    SetVariant(2);
}

CNmeaProtocol::~CNmeaProtocol() = default;

void CNmeaProtocol::InitFromPrototype(const CProtocol*) {}

// The object must come from new, and the caller must not touch it afterwards.
void CNmeaProtocol::Destroy()
{
    delete this;
}

// The framing state lives in members, so a sentence may be split over several calls at any byte.
// The result is true even for null or discarded input.
bool CNmeaProtocol::Feed(const std::uint8_t* bytes, unsigned length)
{
    if (bytes == nullptr)
        return true;
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + length;
    while (p < end)
    {
        if (!inSentence_)
        {
            // Outside a sentence only a "$" matters.
            const void* dollar = std::memchr(p, '$', static_cast<std::size_t>(end - p));
            if (dollar == nullptr)
                return true;
            p = static_cast<const std::uint8_t*>(dollar);
        }
        const std::uint8_t c = *p;
        if (c == '$')
        {
            // A "$" inside an unfinished sentence drops what was collected and starts again.
            inSentence_ = true;
            receive_[0] = '$';
            length_ = 1;
            ++p;
            continue;
        }
        if (c == '\r' || c == '\n')
        {
            // A sentence of kMaxSentence + 1 characters still fits the buffer but is dropped here,
            // which leaves room for the NUL that ProcessSentence writes.
            if (length_ > 0 && length_ <= kMaxSentence)
                ProcessSentence();
            // With CR LF the CR ends the sentence; the LF is then passed over in the search for
            // the next "$".
            inSentence_ = false;
            length_ = 0;
            ++p;
            continue;
        }
        // A run of ordinary characters up to the next "$", CR or LF.
        const std::uint8_t* run = SkipOrdinary(p, end);
        const auto count = static_cast<int>(run - p);
        // Characters are kept while the sentence has at most 1021; the next one gives it up.
        const int room = kMaxSentence + 1 - length_;
        if (count <= room)
        {
            std::memcpy(receive_.data() + length_, p, static_cast<std::size_t>(count));
            length_ += count;
        }
        else
        {
            // The rest of the overlong sentence is ignored up to the next "$".
            inSentence_ = false;
            length_ = 0;
        }
        p = run;
    }
    return true;
}

void CNmeaProtocol::ProcessSentence()
{
    receive_[static_cast<std::size_t>(length_)] = '\0';
    const std::string_view sentence(receive_.data(), static_cast<std::size_t>(length_));
    const NmeaSentenceCheck check = CheckNmeaSentence(sentence);
    if (check.result == NmeaParseNoChecksum)
        return; // no checksum field: not a sentence at all
    CNmeaMsg* message = CNmeaMsg::Create();
    // The framer accepts longer sentences than a message can hold: SetText refuses 256 characters
    // or more. Other check results are kept in the message's status, and the message is still
    // handed over.
    if (!message->SetText(sentence, check))
    {
        message->Release();
        return;
    }
    MarkMsgTypeSeen(message->GetMsgId());
    // The version an answer teaches is written into it before anybody else can hold it.
    ProbeVersion(message);
    HandOverMessage(message);
}

// The ID is ignored and the name is always empty. The reference is to the shared scratch string,
// so later use of that string can change it.
const std::string& CNmeaProtocol::GetMsgNameById(std::uint16_t)
{
    ScratchName().clear();
    return ScratchName();
}

// The caller receives the reference that Create counted; on failure it is released here and the
// result is null.
CMsgBase* CNmeaProtocol::CreateMsgFromXml(CXmlNode* element)
{
    CNmeaMsg* message = CNmeaMsg::Create();
    if (!message->CreateFromXml(element))
    {
        message->Release();
        return nullptr;
    }
    return message;
}

CMsgBase* CNmeaProtocol::CreateMsgByName(const char* typeName, const CMsgBase* source)
{
    CNmeaMsg* message = CNmeaMsg::Create();
    if (!message->CreateEmpty(typeName, source))
    {
        message->Release();
        return nullptr;
    }
    return message;
}

bool CNmeaProtocol::SendMsg(CMsgBase* message, bool echo)
{
    if (message == nullptr || !HasRawSendCallback())
        return false;
    const unsigned size = message->GetSize(true);
    if (size > kSendBufferSize)
        return false;
    const std::uint8_t* data = message->GetData(true);
    if (data == nullptr && size > 0)
        return false;
    // The bytes are copied before the echo, so whatever the callback does with the message cannot
    // change what is written.
    if (size > 0)
        std::memcpy(send_.data(), data, size);
    if (HasMsgCallback() && echo)
    {
        // The echo comes before the write, so it is delivered even if WriteRaw then fails.
        message->SetEchoFlag(1);
        DeliverMessage(message);
    }
    return WriteRaw(send_.data(), size);
}

void CNmeaProtocol::GetMsgTypeList(MsgTypeList* list)
{
    if (list == nullptr)
        return;
    list->rows.clear();
    list->protocolName = GetName();
    for (const auto& row : kTypeRows)
        list->rows.push_back({row.name, row.description, row.kind});
}

bool CNmeaProtocol::IsMsgTypeSeen(int type)
{
    // The mask keeps the shift below 32: the unknown ID 65535 tests bit 31, which MarkMsgTypeSeen
    // never sets, so the answer is false.
    return (seenMask_.load(std::memory_order_relaxed) >> (static_cast<unsigned>(type) & 31u) & 1u) != 0;
}

void CNmeaProtocol::ClearSeenMsgTypes()
{
    seenMask_.store(0, std::memory_order_relaxed);
}

// Drops a partly received sentence; the next Feed waits for a "$". The record of seen types stays.
void CNmeaProtocol::ResetParser()
{
    inSentence_ = false;
    length_ = 0;
}

void CNmeaProtocol::MarkMsgTypeSeen(int type)
{
    // Only types 0 to 7 are recorded; others, such as 65535, are ignored.
    if (type < 0 || type > 7)
        return;
    // An atomic OR keeps marks set at the same time by other threads.
    seenMask_.fetch_or(1u << static_cast<unsigned>(type), std::memory_order_relaxed);
}

CNmeaMsg* CNmeaProtocol::BuildTagMsg(std::uint32_t number, const char* text)
{
    CNmeaMsg* message = CNmeaMsg::Create();
    // The template must exist first: SetData works on templates only and, with whole = false,
    // keeps their address field.
    if (!message->CreateEmpty("PTRK", nullptr))
    {
        message->Release();
        return nullptr;
    }
    const platform::SystemTime now = platform::ToLocalSystemTime(platform::FileTime::Now());
    // Number 7 with text "start" on 5 March 2024 at 09:07:03 gives "TAG,start,0007,050324,090703",
    // in local time. A null text leaves its field empty.
    const std::string data = platform::FormatC(
        "TAG,%s,%0.4d,%0.2d%0.2d%0.2d,%0.2d%0.2d%0.2d",
        {MakeNmeaFieldText(text != nullptr ? text : ""), number, now.day, now.month, now.year % 100, now.hour,
         now.minute, now.second});
    if (!message->SetData(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<unsigned>(data.size()),
                          false))
    {
        message->Release();
        return nullptr;
    }
    return message;
}
