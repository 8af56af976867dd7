// AGPS host-link messages: frame encoding and decoding around the payload, and the seven responses.
#include "protocols/agps/AgpsHostMsg.h"

#include "platform/Numbers.h"

namespace
{

// Keeps the bit pattern. Fields narrower than 32 bits are not sign-extended: -1 written in 8 bits
// reads back as 255.
std::int32_t AsInt(std::uint32_t bits)
{
    return static_cast<std::int32_t>(bits);
}

// A taken field of fewer than 32 bits keeps its all-ones "missing" value as -1.
std::int32_t TakeInt(CBitStream& stream, int bits)
{
    return AsInt(stream.Take(bits));
}

std::uint32_t AsBits(std::int32_t value)
{
    return static_cast<std::uint32_t>(value);
}

} // namespace

// The payload is found by position, from the frame's total size; the length field inside the frame
// is not consulted. A null or short frame still reaches DecodePayload, with an empty stream, so
// its fields get their missing values instead of keeping old ones.
void CAgpsHostMsg::Decode(const std::uint8_t* frame, std::size_t count)
{
    CBitStream payload;
    if (frame != nullptr && count >= agps::kFrameOverhead)
        payload.AppendBytes(frame + agps::kFrameHead, count - agps::kFrameOverhead);
    DecodePayload(payload);
}

// Builds the payload first because its byte count goes in front of it. An empty result means
// failure: a payload that is not whole bytes, or a frame that outgrows the bit string.
std::vector<std::uint8_t> CAgpsHostMsg::Encode() const
{
    CBitStream payload;
    EncodePayload(payload);
    if (payload.GetCount() % 8 != 0)
        return {};
    const std::vector<std::uint8_t> payloadBytes = payload.FlushToBytes();
    CBitStream frame;
    // Only the low byte of headerFlag_ counts, so 0x100 selects the CDMA header just as 0 does.
    const char* header = (headerFlag_ & 0xFFu) != 0 ? agps::kFrameHeader : agps::kFrameHeaderCdma;
    bool ok = true;
    for (std::size_t i = 0; i < agps::kHeaderSize; ++i)
        ok = ok && frame.Append(static_cast<unsigned char>(header[i]), 8);
    ok = ok && frame.Append(id_ & 0xFFu, 8);
    // Append writes the high bits first, so a length of 300 goes out as 0x01, 0x2C.
    ok = ok && payloadBytes.size() <= 0xFFFF &&
         frame.Append(static_cast<std::uint32_t>(payloadBytes.size()), 16);
    // An empty vector may give a null pointer here; AppendBytes accepts a zero count before it
    // looks at the pointer.
    ok = ok && frame.AppendBytes(payloadBytes.data(), payloadBytes.size());
    ok = ok && frame.Append(agps::kFrameStar, 8);
    // The sum is computed before its own byte is appended, so it covers everything from the header
    // through the star.
    ok = ok && frame.Append(Checksum(frame), 8);
    ok = ok && frame.Append(agps::kFrameEnd, 8);
    if (!ok)
        return {};
    return frame.FlushToBytes();
}

// A message that keeps this default encodes as a frame with payload length 0.
void CAgpsHostMsg::EncodePayload(CBitStream&) const {}

void CAgpsHostMsg::DecodePayload(CBitStream&) {}

std::string CAgpsHostMsg::ToString() const
{
    return {};
}

// One placeholder field, whose name and value are "N/A" whatever index is asked for.
int CAgpsHostMsg::GetFieldCount() const
{
    return 1;
}

std::string CAgpsHostMsg::GetFieldName(int) const
{
    return "N/A";
}

std::string CAgpsHostMsg::GetFieldValue(int) const
{
    return "N/A";
}

// Byte sum modulo 256: 0xF0 and 0x20 give 0x10. Take empties the stream it reads, hence the copy;
// reading from the end does not alter a sum.
std::uint8_t CAgpsHostMsg::Checksum(const CBitStream& stream)
{
    CBitStream copy = stream;
    std::uint32_t sum = 0;
    while (copy.GetCount() >= 8)
        sum += copy.Take(8);
    if (copy.GetCount() > 0)
        sum += copy.Take(copy.GetCount());
    return static_cast<std::uint8_t>(sum & 0xFFu);
}

// ---- GPSInitilizedMsg ----

void GPSInitilizedMsg::EncodePayload(CBitStream& stream) const
{
    stream.AppendSigned(values_.parameter, 8);
}

void GPSInitilizedMsg::DecodePayload(CBitStream& stream)
{
    values_.parameter = TakeInt(stream, 8);
}

std::string GPSInitilizedMsg::ToString() const
{
    return platform::FormatC("GPSInitilizedMsg - parameter: %d", {values_.parameter});
}

// ---- GPSReadyMsg ----

std::string GPSReadyMsg::ToString() const
{
    return "GPSReadyMsg";
}

// ---- GPSMeasurementsResponseMsg ----

void GPSMeasurementsResponseMsg::EncodePayload(CBitStream& stream) const
{
    stream.AppendSigned(values_.timeOfWeek, 32);
    // Written from satelliteCount, not from records.size(), so whoever fills the values must keep
    // the two in step. Four bits hold 0 to 15.
    stream.AppendSigned(values_.satelliteCount, 4);
    for (const Record& record : values_.records)
        for (std::size_t i = 0; i < record.size(); ++i)
            stream.Append(record[i], kRecordWidths[i]);
    stream.Append(0, 4);
}

void GPSMeasurementsResponseMsg::DecodePayload(CBitStream& stream)
{
    stream.Take(4);
    // Whole records between the leading 36 bits and the closing 4.
    const int recordBits = stream.GetCount() - 36;
    // The number of records comes from the payload size, because the satellite count lies in front
    // of them and can be taken only afterwards. With 30 bits left, recordBits is -6 and no record
    // is read.
    const int count = recordBits > 0 ? recordBits / kRecordBits : 0;
    values_.records.assign(static_cast<std::size_t>(count), Record{});
    for (int r = count - 1; r >= 0; --r)
    {
        Record& record = values_.records[static_cast<std::size_t>(r)];
        // Records and their fields are both filled last to first, which leaves them in wire order.
        for (std::size_t i = record.size(); i-- > 0;)
            record[i] = stream.Take(kRecordWidths[i]);
    }
    values_.satelliteCount = TakeInt(stream, 4);
    values_.timeOfWeek = TakeInt(stream, 32);
}

std::string GPSMeasurementsResponseMsg::ToString() const
{
    return platform::FormatC("GPSMeasurementsResponseMsg - tow: %d, number of satellites:%d",
                             {values_.timeOfWeek, values_.satelliteCount});
}

// ---- LocationResponse ----

namespace
{

// The 23 bits span 90 degrees, so 4194304 units are 45 degrees; the 24 bits below span a full
// circle, so 8388608 units are 180.
constexpr double kLatitudeScale = 90.0 / 8388608.0;    // degrees per unit of the 23-bit field
constexpr double kLongitudeScale = 360.0 / 16777216.0; // degrees per unit of the 24-bit field

} // namespace

void LocationResponse::EncodePayload(CBitStream& stream) const
{
    stream.AppendSigned(values_.value32, 32);
    stream.AppendSigned(values_.flag, 1);
    stream.AppendSigned(values_.value4a, 4);
    stream.AppendSigned(values_.value4b, 4);
    const double latitude = values_.latitudeDeg;
    // Latitude travels as a sign bit and a magnitude, not in two's complement: -45 degrees gives
    // 1, then 4194304. The cast drops any fraction of a unit.
    stream.Append(latitude < 0.0 ? 1u : 0u, 1);
    stream.Append(static_cast<std::uint32_t>((latitude < 0.0 ? -latitude : latitude) / kLatitudeScale), 23);
    stream.Append(static_cast<std::uint32_t>(values_.longitudeDeg / kLongitudeScale), 24);
    stream.AppendSigned(values_.value16, 16);
    // The fields add up to 105 bits; these seven make 112, the whole bytes that Encode insists on.
    stream.Append(0, 7);
}

void LocationResponse::DecodePayload(CBitStream& stream)
{
    stream.Take(7);
    values_.value16 = TakeInt(stream, 16);
    values_.longitudeDeg = stream.Take(24) * kLongitudeScale;
    const double latitude = stream.Take(23) * kLatitudeScale;
    // The sign bit precedes the magnitude on the wire, so it comes out after it here.
    values_.latitudeDeg = stream.Take(1) == 1u ? -latitude : latitude;
    values_.value4b = TakeInt(stream, 4);
    values_.value4a = TakeInt(stream, 4);
    values_.flag = TakeInt(stream, 1);
    values_.value32 = TakeInt(stream, 32);
}

std::string LocationResponse::ToString() const
{
    return platform::FormatC("LocationResponse - %d, %d, %d, %d, %f, %f, %d",
                             {values_.value32, values_.flag, values_.value4a, values_.value4b,
                              values_.latitudeDeg, values_.longitudeDeg, values_.value16});
}

// ---- ProvideHeartbeat ----

void ProvideHeartbeat::EncodePayload(CBitStream& stream) const
{
    // Only the low 8 bits go out, so sequence number 256 is sent as 0.
    stream.AppendSigned(values_.sequenceNumber, 8);
    stream.AppendSigned(values_.gpsReceiverHealth, 32);
}

void ProvideHeartbeat::DecodePayload(CBitStream& stream)
{
    values_.gpsReceiverHealth = TakeInt(stream, 32);
    values_.sequenceNumber = TakeInt(stream, 8);
}

std::string ProvideHeartbeat::ToString() const
{
    return platform::FormatC("ProvideHeartbeat - sequenceNumber: %d gpsReceiverHealth: %d",
                             {values_.sequenceNumber, values_.gpsReceiverHealth});
}

// ---- FirmwareVersionResponse ----

void FirmwareVersionResponse::EncodePayload(CBitStream& stream) const
{
    for (std::int32_t word : values_.words)
        stream.AppendSigned(word, 16);
    // The bytes sent are rawText; a change to text alone does not reach the frame.
    stream.AppendBytes(values_.rawText.data(), values_.rawText.size());
}

void FirmwareVersionResponse::DecodePayload(CBitStream& stream)
{
    for (std::size_t i = kTextBytes; i-- > 0;)
        values_.rawText[i] = static_cast<std::uint8_t>(stream.Take(8));
    for (std::size_t i = values_.words.size(); i-- > 0;)
        values_.words[i] = TakeInt(stream, 16);
    // The receiver sends the text as 16-bit words in the other byte order.
    std::string characters;
    // Zero bytes are dropped before pairing, so the swap below works on neighbouring non-zero
    // characters.
    for (std::uint8_t byte : values_.rawText)
        if (byte != 0)
            characters.push_back(static_cast<char>(byte));
    values_.text.clear();
    // "BADC" becomes "ABCD". A last character without a partner is not copied to text.
    for (std::size_t i = 0; i + 1 < characters.size(); i += 2)
    {
        values_.text.push_back(characters[i + 1]);
        values_.text.push_back(characters[i]);
    }
}

std::string FirmwareVersionResponse::ToString() const
{
    const auto& w = values_.words;
    // Joins two 16-bit words into one number: 1 and 2 give 65538. Unsigned arithmetic avoids
    // signed overflow when the high word is 32768 or more; the result then prints as negative.
    const auto pair = [](std::int32_t high, std::int32_t low)
    { return AsInt(AsBits(high) * 65536u + AsBits(low)); };
    return platform::FormatC(
        "FirmwareVersionResponse - %d, %d, %d, %d, %d, %d, %d, %d, %s",
        {pair(w[0], w[1]), w[2], w[3], w[4], w[5], w[6], w[7], pair(w[8], w[9]), values_.text});
}

// ---- TestabilityMsg ----

void TestabilityMsg::EncodePayload(CBitStream& stream) const
{
    stream.AppendSigned(values_.ttff, 32);
    // Eight zero words follow the value, for a payload of 36 bytes.
    for (int i = 0; i < 8; ++i)
        stream.Append(0, 32);
}

void TestabilityMsg::DecodePayload(CBitStream& stream)
{
    // One Take yields at most 32 bits, so the trailing words are removed singly to reach ttff.
    for (int i = 0; i < 8; ++i)
        stream.Take(32);
    values_.ttff = TakeInt(stream, 32);
}

std::string TestabilityMsg::ToString() const
{
    return platform::FormatC("Testability message - TTFF: %d", {values_.ttff});
}

// ---- Response table ----

namespace agps
{

namespace
{

struct ResponseRow
{
    int id;
    std::unique_ptr<CAgpsHostMsg> (*make)();
};

// Gives each message type a plain function with the same signature, whose address can stand in the
// constant table.
template <typename T> std::unique_ptr<CAgpsHostMsg> Make()
{
    return std::make_unique<T>();
}

// A new response type needs a row here, or MakeResponse will not find it.
constexpr ResponseRow kResponses[] = {
    {GPSInitilizedMsg::kId, &Make<GPSInitilizedMsg>},
    {GPSReadyMsg::kId, &Make<GPSReadyMsg>},
    {GPSMeasurementsResponseMsg::kId, &Make<GPSMeasurementsResponseMsg>},
    {LocationResponse::kId, &Make<LocationResponse>},
    {ProvideHeartbeat::kId, &Make<ProvideHeartbeat>},
    {FirmwareVersionResponse::kId, &Make<FirmwareVersionResponse>},
    {TestabilityMsg::kId, &Make<TestabilityMsg>},
};

} // namespace

// Returns a new message owned by the caller, with Decode still to be called, or null when no row
// has the id.
std::unique_ptr<CAgpsHostMsg> MakeResponse(int id)
{
    for (const ResponseRow& row : kResponses)
        if (row.id == id)
            return row.make();
    return nullptr;
}

} // namespace agps
