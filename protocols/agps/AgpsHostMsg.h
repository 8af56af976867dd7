// CAgpsHostMsg and the seven receiver responses that travel inside AGPS host-link frames.
#pragma once

#include "protocols/agps/AgpsBitStream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace agps
{

// Host-link frame, byte by byte (L = payload length):
//   0  "#!GSMA" (an encoder with header flag 0 writes "#!CDMA", which no reader accepts)
//   6  message ID
//   7  L, 16 bits, most significant byte first
//   9  payload, L bytes: the message's fields as one bit string, each field most significant bit first
//   9+L '*', then the low 8 bits of the sum of all bytes from the '#' through the '*', then CR.
inline constexpr char kFrameHeader[] = "#!GSMA";
inline constexpr char kFrameHeaderCdma[] = "#!CDMA";
inline constexpr std::size_t kHeaderSize = 6;
// Header, ID and length.
inline constexpr std::size_t kFrameHead = 9;
// Bytes around the payload: head, '*', sum and CR.
inline constexpr std::size_t kFrameOverhead = 12;
inline constexpr std::uint8_t kFrameStar = '*';
inline constexpr std::uint8_t kFrameEnd = '\r';

} // namespace agps

// One message of the host link: its ID, its declared payload length and the bit layout of its
// payload. It encodes itself into a whole frame and decodes itself from one. Objects are short-lived
// and used by one thread.
class CAgpsHostMsg
{
public:
    CAgpsHostMsg(std::uint32_t id, std::uint32_t declaredLength) : id_(id), declaredLength_(declaredLength) {}
    CAgpsHostMsg(const CAgpsHostMsg&) = delete;
    CAgpsHostMsg& operator=(const CAgpsHostMsg&) = delete;
    virtual ~CAgpsHostMsg() = default;

    // Fills the fields from a whole frame that the frame check has passed. The fields are taken from
    // the end of the payload backwards, last field first; a field beyond the payload's start reads
    // as all bits set (-1). Never fails; a payload of another shape yields meaningless values.
    void Decode(const std::uint8_t* frame, std::size_t count);
    // Writes the whole frame: header, ID, payload length (the number of bytes the payload fields
    // produce), payload, '*', sum and CR. Empty when the payload is not a whole number of bytes or
    // does not fit a frame.
    std::vector<std::uint8_t> Encode() const;

    virtual void EncodePayload(CBitStream& stream) const;
    virtual void DecodePayload(CBitStream& stream);
    // The one-line text of a decoded response.
    virtual std::string ToString() const;

    // The named fields of the payload: their number, and each one's name and value as text. Base:
    // one field, whose name and value read "N/A"; an index outside the fields reads "N/A" too.
    virtual int GetFieldCount() const;
    virtual std::string GetFieldName(int index) const;
    virtual std::string GetFieldValue(int index) const;

    std::uint32_t GetId() const { return id_; }
    // The payload length the message type declares (0 for the types of variable length).
    std::uint32_t GetDeclaredLength() const { return declaredLength_; }
    // Low byte 0 makes the encoder write "#!CDMA"; 1 after construction.
    void SetHeaderFlag(std::uint32_t flag) { headerFlag_ = flag; }

protected:
    void SetDeclaredLength(std::uint32_t length) { declaredLength_ = length; }

public:
    // The frame sum of the bytes in the stream: the low 8 bits of the sum of its bytes, taken 8 bits
    // at a time from the most recent end (a leading group of fewer bits counts as its value).
    static std::uint8_t Checksum(const CBitStream& stream);

private:
    std::uint32_t id_;
    std::uint32_t declaredLength_;
    std::uint32_t headerFlag_ = 1;
};

// ID 1: the receiver has initialised. Payload: parameter (8 bits).
class GPSInitilizedMsg final : public CAgpsHostMsg
{
public:
    static constexpr std::uint32_t kId = 1;
    struct Values
    {
        std::int32_t parameter = 0;
    };
    GPSInitilizedMsg() : CAgpsHostMsg(kId, 1) {}
    void SetValues(const Values& values) { values_ = values; }
    const Values& GetValues() const { return values_; }
    void EncodePayload(CBitStream& stream) const override;
    void DecodePayload(CBitStream& stream) override;
    // "GPSInitilizedMsg - parameter: <parameter>"
    std::string ToString() const override;

private:
    Values values_;
};

// ID 2: the receiver is ready. No payload.
class GPSReadyMsg final : public CAgpsHostMsg
{
public:
    static constexpr std::uint32_t kId = 2;
    GPSReadyMsg() : CAgpsHostMsg(kId, 0) {}
    // "GPSReadyMsg"
    std::string ToString() const override;
};

// ID 6: code-phase measurements. Payload: time of week (32 bits), satellite count (4 bits), one
// 56-bit record per satellite, 4 zero bits. The records are found from the payload length, not from
// the count field.
class GPSMeasurementsResponseMsg final : public CAgpsHostMsg
{
public:
    static constexpr std::uint32_t kId = 6;
    // The fields of one satellite record in wire order; their widths in bits are kRecordWidths.
    static constexpr std::array<int, 7> kRecordWidths{6, 6, 16, 10, 10, 2, 6};
    static constexpr int kRecordBits = 56;
    using Record = std::array<std::uint32_t, 7>;
    struct Values
    {
        std::int32_t timeOfWeek = 0;
        std::int32_t satelliteCount = 0;
        std::vector<Record> records;
    };
    GPSMeasurementsResponseMsg() : CAgpsHostMsg(kId, 0) {}
    void SetValues(const Values& values) { values_ = values; }
    const Values& GetValues() const { return values_; }
    void EncodePayload(CBitStream& stream) const override;
    void DecodePayload(CBitStream& stream) override;
    // "GPSMeasurementsResponseMsg - tow: <tow>, number of satellites:<count field>"
    std::string ToString() const override;

private:
    Values values_;
};

// ID 7: a position. Payload (14 bytes): value 32; flag 1; value 4; value 4; latitude sign 1;
// latitude 23 (degrees * 2^23 / 90); longitude 24 (degrees * 2^24 / 360, 0 to below 360); value 16;
// 7 zero bits.
class LocationResponse final : public CAgpsHostMsg
{
public:
    static constexpr std::uint32_t kId = 7;
    struct Values
    {
        std::int32_t value32 = 0;
        std::int32_t flag = 0;
        std::int32_t value4a = 0;
        std::int32_t value4b = 0;
        double latitudeDeg = 0.0;
        double longitudeDeg = 0.0;
        std::int32_t value16 = 0;
    };
    LocationResponse() : CAgpsHostMsg(kId, 0) {}
    void SetValues(const Values& values) { values_ = values; }
    const Values& GetValues() const { return values_; }
    void EncodePayload(CBitStream& stream) const override;
    void DecodePayload(CBitStream& stream) override;
    // "LocationResponse - " and the seven values separated by ", " (latitude and longitude "%f").
    std::string ToString() const override;

private:
    Values values_;
};

// ID 11: heartbeat. Payload: sequenceNumber 8; gpsReceiverHealth 32.
class ProvideHeartbeat final : public CAgpsHostMsg
{
public:
    static constexpr std::uint32_t kId = 11;
    struct Values
    {
        std::int32_t sequenceNumber = 0;
        std::int32_t gpsReceiverHealth = 0;
    };
    ProvideHeartbeat() : CAgpsHostMsg(kId, 5) {}
    void SetValues(const Values& values) { values_ = values; }
    const Values& GetValues() const { return values_; }
    void EncodePayload(CBitStream& stream) const override;
    void DecodePayload(CBitStream& stream) override;
    // "ProvideHeartbeat - sequenceNumber: <n> gpsReceiverHealth: <h>"
    std::string ToString() const override;

private:
    Values values_;
};

// ID 14: firmware version. Payload (68 bytes): ten 16-bit words w0..w9 and 48 text bytes. The text
// drops the zero bytes and swaps the remaining characters in pairs; an odd last character has no
// partner and is not part of the text.
class FirmwareVersionResponse final : public CAgpsHostMsg
{
public:
    static constexpr std::uint32_t kId = 14;
    static constexpr std::size_t kTextBytes = 48;
    struct Values
    {
        std::array<std::int32_t, 10> words{};
        // Encoding writes these bytes as they stand; decoding fills the text formed from them.
        std::array<std::uint8_t, kTextBytes> rawText{};
        std::string text;
    };
    FirmwareVersionResponse() : CAgpsHostMsg(kId, 40) {}
    void SetValues(const Values& values) { values_ = values; }
    const Values& GetValues() const { return values_; }
    // A copy of the version record.
    Values GetVersion() const { return values_; }
    void EncodePayload(CBitStream& stream) const override;
    void DecodePayload(CBitStream& stream) override;
    // "FirmwareVersionResponse - " then w0*65536+w1, w2 .. w7, w8*65536+w9 and the text, by ", ".
    std::string ToString() const override;

private:
    Values values_;
};

// ID 19: testability. Payload: TTFF 32; eight further 32-bit words that are not kept.
class TestabilityMsg final : public CAgpsHostMsg
{
public:
    static constexpr std::uint32_t kId = 19;
    struct Values
    {
        std::int32_t ttff = 0;
    };
    TestabilityMsg() : CAgpsHostMsg(kId, 36) {}
    void SetValues(const Values& values) { values_ = values; }
    const Values& GetValues() const { return values_; }
    void EncodePayload(CBitStream& stream) const override;
    void DecodePayload(CBitStream& stream) override;
    // "Testability message - TTFF: <ttff>"
    std::string ToString() const override;

private:
    Values values_;
};

namespace agps
{

// A new response object of the message ID (1, 2, 6, 7, 11, 14, 19), or null for any other ID.
std::unique_ptr<CAgpsHostMsg> MakeResponse(int id);

} // namespace agps
