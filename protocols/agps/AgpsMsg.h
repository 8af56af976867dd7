// CAgps3gppMsg and CAgps3gpp2Msg: the AGPS messages, one payload whose first word is the message type.
#pragma once

#include "messages/MsgBase.h"
#include "messages/MsgDesc.h"
#include "platform/GpsTime.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// One row of the AGPS message-type table.
struct AgpsMsgTypeEntry
{
    std::uint16_t type;
    // Payload size in bytes, the type word included.
    std::uint32_t size;
    const char* name;
    // The status a received payload of this type gets; NotSupported types become no message.
    MsgStatus receivedStatus;
};

// One row of the type list the protocols offer the user interface.
struct AgpsMsgTypeListEntry
{
    const char* name;
    // 1 sent to the receiver, 0 received from it, 2 the catch-all.
    std::int32_t kind;
    const char* description;
};

namespace agps
{

// The twelve message types both protocols know (types 0x5B and 0x83 carry the wrapper's packets).
std::span<const AgpsMsgTypeEntry> MsgTypeTable();
// The row of a type, or null.
const AgpsMsgTypeEntry* FindMsgType(std::uint16_t type);
// The fifteen rows of the protocols' type list (it names types without a table row, and leaves out
// "msg_ControlFirmwareDownload").
std::span<const AgpsMsgTypeListEntry> MsgTypeList();

inline constexpr std::uint16_t kTypeSend = 0x5B;    // "AGPS-3GPP TX"
inline constexpr std::uint16_t kTypeReceive = 0x83; // "AGPS-3GPP RX"
inline constexpr std::uint16_t kTypeMeasurementLocation = 0x84;

} // namespace agps

// The message of the AGPS protocols: one payload (host byte order) whose first 16-bit word is the
// AGPS message type, sized by the type table. Payload of "msg_MeasurementLocation" (0x84, 22 bytes):
//   0 type; 2 fix mode (0 = 2-D, 1 = 3-D); 4 latitude, double, degrees; 12 longitude, double, degrees;
//   20 altitude in hundredths of the unit, signed 16 bits.
// Other payloads are bytes without interpretation; "AGPS-3GPP RX" carries the decoded text of one
// host-link response (see PacketText).
//
// Not pooled: created with new (count 1 for the creator), deleted by the last Release.
// Threads: a received message is filled on the feeding thread before it is shared; a template is
// filled on the thread of the command tool; afterwards only read.
class CAgpsMsg : public CMsgBase
{
public:
    ~CAgpsMsg() override;

    // ---- Operations of CMsgBase ----
    // A description with no fields.
    CMsgDesc* CreateDesc() override;
    // Payload and status of another AGPS message of the same protocol type; false for any other
    // message or when the payload cannot be allocated.
    bool CopyFrom(const CMsgBase* source) override;
    // A whole payload as received: accepted when its type has a table row and the bytes are exactly
    // that row's size; the status is then the row's received status. False (nothing changed) for
    // null bytes, a type without a row, another size, or a payload that cannot be allocated.
    bool SetRawBytes(const std::uint8_t* bytes, unsigned length) override;
    // AGPS messages have no XML form: false.
    bool CreateFromXml(CXmlNode* element) override;
    // With a source of the same protocol type: a copy of it with status 7. Otherwise the table row
    // whose name equals typeName without regard to case: a zero payload of the row's size with the
    // type word, status 7, true. Any other name: false, with ID 0, name "UNKNOWN_MSG" and status 5.
    bool CreateEmpty(const char* typeName, const CMsgBase* source) override;
    CMsgDialog* OpenDialog(IMsgOwner* owner, bool autoRenew) override;
    // The table name of the payload's type; "UNKNOWN_MSG" without a payload or for a type without a row.
    const std::string& GetName() const override;
    // Templates only (status 7) whose payload has the table size of its type: bytes of an even size
    // of at least 2 that is that size (whole) or that size less 2 (data part, behind the type word).
    // False otherwise, with nothing changed.
    bool SetData(const std::uint8_t* bytes, unsigned length, bool whole) override;
    // whole: the payload size; data part: the size less the type word. 0 for a payload shorter than 2.
    unsigned GetSize(bool whole) const override;
    // whole: the payload; data part: behind the type word. Null for a payload shorter than 2.
    std::uint8_t* GetData(bool whole) override;
    const std::uint8_t* GetWireFrame() override;
    // Empties the text; false.
    bool WriteXml(std::string* out) override;
    bool IsErrorReply() const override;
    std::string GetTraceText() const override;
    bool SetNmeaSentence(const char* sentence) override;
    std::string GetNmeaSentence() const override;
    // Zeroes the outputs; false.
    bool GetUtcTime(platform::SystemTime* utc, bool* dateValid) const override;
    bool GetWeekTow(std::uint16_t* week, double* timeOfWeekMs) const override;
    bool GetEcefPosition(double* xM, double* yM, double* zM) const override;
    // Type 0x84 only: the latitude and longitude doubles; otherwise false with the outputs untouched.
    bool GetLatLon(double* latitudeDeg, double* longitudeDeg) const override;
    // Type 0x84 only: FieldId::FixAltitudeEllipsoid = altitude word / 100.0.
    bool GetAltitude(CFieldRecord* record) const override;
    // Type 0x84 only: mode 1 (a fix), dimension 2 for fix-mode word 0, 3 for 1, 0 for anything else.
    bool GetFixMode(int* mode, int* dimension) const override;

    // ---- AGPS operations ----
    // The payload becomes a copy of size bytes (at least the type word); the status is the table's
    // received status of its type (NotSupported for a type without a row). False for null bytes, fewer
    // than 2 bytes or a payload that cannot be allocated (the old payload then stays).
    bool SetPacket(const std::uint8_t* bytes, std::size_t size);
    // False for the types a received packet may become a message of (every row but 0x5E).
    static bool IsUnknownType(std::uint16_t type);
    // The table size of a type, 0 without a row.
    static std::uint32_t GetTypeSize(std::uint16_t type);
    // True when size is not the table size of the type (a type without a row has size 0).
    static bool IsTypeSizeMismatch(std::uint16_t type, std::size_t size);
    // Changes the payload length at a position behind the type word: change > 0 inserts that many
    // zero bytes before position, change < 0 removes -change bytes from position on. A change of 0
    // touches nothing and succeeds. False, with the payload unchanged, for a position inside the
    // type word or past the end, a removal past the end, or a payload that cannot be allocated.
    bool ResizeAt(std::size_t position, std::ptrdiff_t change);

    // GPS time helpers of the AGPS classes (platform/GpsTime.h): a calendar time to the full week
    // and seconds of week; a week (a week below 1024 read in the era of the computer's clock) and
    // milliseconds of week to a calendar time.
    static bool SystemTimeToGpsTime(std::uint16_t* week, std::uint32_t* secondsOfWeek,
                                    const platform::SystemTime* time)
    {
        return platform::gps::SystemTimeToGpsTime(week, secondsOfWeek, time);
    }
    static platform::SystemTime* GpsTimeToSystemTime(platform::SystemTime* out, std::uint16_t week,
                                                     std::uint32_t msOfWeek)
    {
        return platform::gps::GpsTimeToSystemTime(out, week, msOfWeek);
    }
    // The text an "AGPS-3GPP RX" message carries; empty for any other message.
    std::string_view GetPacketText() const;

protected:
    // protocolName must live as long as the program.
    CAgpsMsg(const std::string* protocolName, std::int32_t protocolType);

private:
    // The payload's type word, or 0 without one.
    std::uint16_t PayloadType() const;
    // A payload of size bytes: the old array when it is big enough (contents kept), else a new one
    // (contents not kept). False, with the old payload in place, when size is 0 or allocation fails.
    bool Resize(std::size_t size);
    bool HasMeasurementLocation() const;

    std::unique_ptr<std::uint8_t[]> payload_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The message of the AGPS 3GPP protocol: protocol name "AGPS3GPP", protocol type 2.
class CAgps3gppMsg final : public CAgpsMsg
{
public:
    CAgps3gppMsg();
    static const std::string& ProtocolName();
};

// The message of the AGPS 3GPP2 protocol: protocol name "AGPS3GPP2", protocol type 3.
class CAgps3gpp2Msg final : public CAgpsMsg
{
public:
    CAgps3gpp2Msg();
    static const std::string& ProtocolName();
};

// A read-only node of an AGPS description: a group, or a value inside the message's payload, read
// afresh at every GetValueText. Its byte range is counted from the payload's first byte. Used by one
// thread at a time, like its description.
class CAgpsField final : public CMsgField
{
public:
    enum Kind : std::int32_t
    {
        kGroup = 0,
        kByte = 1,       // unsigned 8 bits
        kWord = 2,       // unsigned 16 bits, host order
        kSignedWord = 3, // signed 16 bits, host order
        kDword = 4,      // unsigned 32 bits, host order
        kText = 5,       // a NUL-terminated text of at most width bytes
        kDouble = 6      // a double, host order
    };

    // A group.
    CAgpsField(CMsgDesc* owner, std::string name);
    // A value of the kind at offset in payload (which must hold offset + width bytes as long as the
    // description lives); hex shows bytes and words as "0x..".
    CAgpsField(CMsgDesc* owner, std::string name, Kind kind, std::uint8_t* payload, std::uint32_t offset,
               std::uint32_t width, bool hex = false);

    Kind GetKind() const { return kind_; }
    bool IsHex() const { return hex_; }
    // Bytes "%d" (or "0x%02X"), words "%u" (or "0x%04X"), signed words and double words in decimal,
    // doubles to 10 significant digits, texts up to their NUL; a group reads "ei_arvoa".
    const std::string& GetValueText() override;
    // AGPS fields are shown, not edited: false.
    bool SetValueText(const char* text, bool* written) override;

private:
    Kind kind_ = kGroup;
    std::uint32_t width_ = 0;
    bool hex_ = false;
};

// The protocols' names for the node class; both protocols share it.
using CAgps3gppField = CAgpsField;
using CAgps3gpp2Field = CAgpsField;

// The description of an AGPS message: names, status text and a read-only field tree of the payload
// (type word; for "msg_MeasurementLocation" fix mode, latitude, longitude and altitude; for
// "AGPS-3GPP RX" the text and its length; for "AGPS-3GPP TX" the count, the pause and the bytes to
// send; for every other type its bytes). It makes no messages and edits nothing.
class CAgpsMsgDesc final : public CMsgDesc
{
public:
    explicit CAgpsMsgDesc(CAgpsMsg* message);
    bool MakeNewMessage() override;
    void SetText(const char* text) override;
    bool FindField(int fieldNumber, int* position, int* length) override;
    bool ReplaceField(int fieldNumber, const char* text) override;
    bool SetBytes(const std::uint8_t* bytes, unsigned length) override;
};
