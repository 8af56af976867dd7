// AGPS messages: the type table, payload handling, templates and the position getters of type 0x84.
#include "protocols/agps/AgpsMsg.h"

#include "messages/CoreHooks.h"
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "platform/AsciiCase.h"
#include "platform/ByteIO.h"
#include "platform/Numbers.h"
#include "protocols/agps/AgpsWrap.h"
#include "protocols/framework/Protocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace
{

// Keeps one AGPS message as a byte array whose first 16-bit word picks a row in this table, and
// the row gives the size, name and received status. SetRawBytes checks incoming bytes against the
// row and hands them to SetPacket, which copies them and then derives ID, name and status;
// CreateEmpty builds a zeroed template that SetData fills. The getters read straight from the
// payload once its type and length fit. A description walks the same bytes through BuildTree, and
// its fields point into the payload, so the payload must stay in place while a description is in
// use.
constexpr AgpsMsgTypeEntry kTypeTable[] = {
    {0x10, 186, "msg_AssistanceEphemeris", MsgStatus::Ok},
    {0x12, 102, "msg_AssistanceUtcIono", MsgStatus::Ok},
    {0x23, 60, "msg_AssistanceLocation", MsgStatus::Ok},
    {0x59, 2, "msg_ControlReboot", MsgStatus::Ok},
    {0x5E, 4, "msg_ControlFirmwareDownload", MsgStatus::NotSupported},
    {0x5A, 4, "msg_ControlComParams", MsgStatus::Ok},
    {0x5F, 4, "msg_ControlSleep", MsgStatus::Ok},
    {0x5B, 5010, "AGPS-3GPP TX", MsgStatus::Ok},
    {0x5C, 4, "msg_ControlSendCodePhase", MsgStatus::Ok},
    {0x81, 4, "msg_Ok", MsgStatus::Ok},
    {0x83, 5254, "AGPS-3GPP RX", MsgStatus::Ok},
    {0x84, 22, "msg_MeasurementLocation", MsgStatus::Ok},
};
constexpr std::size_t kTypeCount = std::size(kTypeTable);

// Separate from kTypeTable: the description constructor finds its text here by exact name, so a
// name in both tables must be spelled alike. Names found only here, such as "msg_ControlReset",
// have no size, and CreateEmpty returns false for them.
constexpr AgpsMsgTypeListEntry kTypeList[] = {
    {"msg_AssistanceEphemeris", 1, "AGPS - EPHE_ASST (Ephemeris Assistance Message)"},
    {"msg_AssistanceUtcIono", 1, "AGPS - UTCIONO_ASSIST (UtcIono Assistance Message)"},
    {"msg_AssistanceAcquisition", 1, "AGPS - ACQ_ASSIST (Satellite Acquisition Assistance Message)"},
    {"msg_AssistanceLocation", 1, "AGPS - LOCATION_ASSIST (Location Assistance Message)"},
    {"msg_AssistanceTimeGPS", 1, "AGPS - GPSTIME_ASSIST (GpsTime Assistance Message)"},
    {"msg_ControlReset", 1, "AGPS - RESET_CTRL (Reset Control Message)"},
    {"msg_ControlReboot", 1, "AGPS - REBOOT_CTRL (Reboot Control Message)"},
    {"msg_ControlComParams", 1, "AGPS - COMPARAMS_CTRL (Serial Communication Parameters Message)"},
    {"msg_ControlSleep", 1, "AGPS - SLEEP_CTRL (Sleep control Message)"},
    {"AGPS-3GPP TX", 1, "AGPS - SENDLOC_CTRL (Send Location Control Message)"},
    {"msg_ControlSendCodePhase", 1, "AGPS - SENDPHASE_CTRL (Send Code Phase Control Message)"},
    {"msg_Ok", 0, "AGPS - OK (Ok Message)"},
    {"AGPS-3GPP RX", 0, "AGPS - PHASE_MEAS (Code Phase Measurement Message)"},
    {"msg_MeasurementLocation", 0, "AGPS - LOCATION_MEAS (Location Measurement Message)"},
    {"UNKNOWN_MSG", 2, "AGPS - UNKNOWN (Custom/Unknown Message)"},
};

// The type names as program-wide strings, in table order (CMsgBase::SetName keeps a pointer).
const std::array<std::string, kTypeCount>& TypeNames()
{
    // Built on the first call and kept until the program ends, so the pointers given to SetName
    // and the references returned by GetName outlive the messages that use them.
    static const std::array<std::string, kTypeCount> names = []
    {
        std::array<std::string, kTypeCount> out;
        // Entry i belongs to row i of kTypeTable; RowIndex relies on this, so row 0 (0x10) gives
        // "msg_AssistanceEphemeris".
        for (std::size_t i = 0; i < kTypeCount; ++i)
            out[i] = kTypeTable[i].name;
        return out;
    }();
    return names;
}

const std::string& UnknownName()
{
    static const std::string name = "UNKNOWN_MSG";
    return name;
}

// The row must point into kTypeTable itself, as the pointers from FindMsgType do; with a copy of a
// row the pointer difference has no meaning.
std::size_t RowIndex(const AgpsMsgTypeEntry* row)
{
    return static_cast<std::size_t>(row - kTypeTable);
}

// Offsets in the payload of "msg_MeasurementLocation".
constexpr std::size_t kFixModeOffset = 2;
constexpr std::size_t kLatitudeOffset = 4;
constexpr std::size_t kLongitudeOffset = 12;
constexpr std::size_t kAltitudeOffset = 20;
// The altitude word is the last field, so 20 + 2 = 22 bytes cover all the reads; this must agree
// with the size of row 0x84 in kTypeTable.
constexpr std::size_t kMeasurementLocationSize = 22;

double ReadDouble(const std::uint8_t* payload, std::size_t offset)
{
    double value = 0.0;
    // Copied rather than read through a double pointer, because offsets 4 and 12 are not multiples
    // of 8 and the value may be misaligned. The caller must make sure that 8 bytes are there.
    std::memcpy(&value, payload + offset, sizeof value);
    return value;
}

} // namespace

namespace agps
{

std::span<const AgpsMsgTypeEntry> MsgTypeTable()
{
    return kTypeTable;
}

const AgpsMsgTypeEntry* FindMsgType(std::uint16_t type)
{
    for (const AgpsMsgTypeEntry& row : kTypeTable)
        if (row.type == type)
            return &row;
    return nullptr;
}

std::span<const AgpsMsgTypeListEntry> MsgTypeList()
{
    return kTypeList;
}

} // namespace agps

// ---- CAgpsMsg ----

CAgpsMsg::CAgpsMsg(const std::string* protocolName, std::int32_t protocolType)
{
    SetProtocolName(protocolName);
    SetProtocolType(protocolType);
}

CAgpsMsg::~CAgpsMsg() = default;

CMsgDesc* CAgpsMsg::CreateDesc()
{
    // The description's fields point into this message's payload. The result is null when the
    // object cannot be allocated.
    return new (std::nothrow) CAgpsMsgDesc(this);
}

bool CAgpsMsg::CopyFrom(const CMsgBase* source)
{
    // The cast also turns a null source into null, so one test refuses both null and foreign
    // messages; the protocol type then keeps 3GPP and 3GPP2 messages apart.
    const auto* other = dynamic_cast<const CAgpsMsg*>(source);
    if (other == nullptr || other->GetProtocolType() != GetProtocolType())
        return false;
    if (other == this)
        return true;
    // Resize refuses a size of 0, so an empty source is handled here; the array and its capacity
    // stay for later use.
    if (other->size_ == 0)
    {
        size_ = 0;
    }
    else
    {
        if (!Resize(other->size_))
            return false;
        std::memcpy(payload_.get(), other->payload_.get(), other->size_);
    }
    // The name is not copied, since GetName works it out from the payload's type word.
    SetMsgId(other->GetMsgId());
    SetStatus(other->GetStatus());
    return true;
}

bool CAgpsMsg::SetRawBytes(const std::uint8_t* bytes, unsigned length)
{
    if (bytes == nullptr || length < 2)
        return false;
    // Type and size are checked before anything is stored, so a refused packet leaves the old
    // message whole. For type 0x84 only exactly 22 bytes pass. A 4-byte 0x5E packet passes too,
    // but ends up with status NotSupported.
    const std::uint16_t type = agps::PacketType(std::span(bytes, length));
    if (agps::FindMsgType(type) == nullptr || IsTypeSizeMismatch(type, length))
        return false;
    return SetPacket(bytes, length);
}

bool CAgpsMsg::CreateFromXml(CXmlNode*)
{
    return false;
}

bool CAgpsMsg::CreateEmpty(const char* typeName, const CMsgBase* source)
{
    if (source != nullptr && source->GetProtocolType() == GetProtocolType())
    {
        const bool copied = CopyFrom(source);
        // Must follow CopyFrom, which takes over the source's status; SetData accepts only
        // messages with status Template. On this path typeName is not looked at.
        SetStatus(MsgStatus::Template);
        return copied;
    }
    // The unknown state is set before the search, so the failing exits below, for a null or
    // unmatched name or a failed allocation, all leave the same ID, name and status.
    SetMsgId(0);
    SetName(&UnknownName());
    SetStatus(MsgStatus::NotSupported);
    if (typeName == nullptr)
        return false;
    for (const AgpsMsgTypeEntry& row : kTypeTable)
    {
        if (!platform::EqualsNoCase(row.name, typeName))
            continue;
        if (!Resize(row.size))
            return false;
        // Resize may hand back the old array with its old bytes, or a new one that is not
        // initialised, so the template has to be cleared here. "msg_ControlSleep" then becomes the
        // 4 bytes 5F 00 00 00.
        std::memset(payload_.get(), 0, row.size);
        platform::ByteWriter(std::span(payload_.get(), size_)).U16(row.type, platform::ByteOrder::Little);
        SetMsgId(row.type);
        SetName(&TypeNames()[RowIndex(&row)]);
        SetStatus(MsgStatus::Template);
        return true;
    }
    return false;
}

CMsgDialog* CAgpsMsg::OpenDialog(IMsgOwner* owner, bool autoRenew)
{
    return hooks::OpenMessageDialog(*this, owner, autoRenew);
}

const std::string& CAgpsMsg::GetName() const
{
    if (size_ < 2)
        return UnknownName();
    // Looked up from the payload on every call, so the name follows the type word even when the
    // payload was written through the pointer from GetData.
    const AgpsMsgTypeEntry* row = agps::FindMsgType(PayloadType());
    return row != nullptr ? TypeNames()[RowIndex(row)] : UnknownName();
}

bool CAgpsMsg::SetData(const std::uint8_t* bytes, unsigned length, bool whole)
{
    if (GetStatus() != MsgStatus::Template || bytes == nullptr || length < 2 || length % 2 != 0 || size_ < 2)
        return false;
    const std::uint32_t tableSize = GetTypeSize(PayloadType());
    // Type 0x84 expects 22 bytes whole or 20 for the data part. For a type without a row tableSize
    // is 0 and the subtraction wraps, but the tableSize < 2 test refuses it first. A 2-byte type
    // such as 0x59 has no data part to set, since length must be at least 2.
    const std::size_t expected = whole ? tableSize : tableSize - 2;
    // A template's payload has its table size; a copied one of another size is not written.
    if (tableSize < 2 || length != expected || size_ != tableSize)
        return false;
    std::memcpy(payload_.get() + (whole ? 0 : 2), bytes, length);
    return true;
}

unsigned CAgpsMsg::GetSize(bool whole) const
{
    if (size_ < 2)
        return 0;
    return static_cast<unsigned>(whole ? size_ : size_ - 2);
}

// The pointer belongs to the message and goes stale when SetPacket, CopyFrom, CreateEmpty or
// ResizeAt needs a larger array. For a payload of just the type word, the data pointer is one past
// the end and GetSize(false) is 0, so it must not be read.
std::uint8_t* CAgpsMsg::GetData(bool whole)
{
    if (size_ < 2)
        return nullptr;
    return whole ? payload_.get() : payload_.get() + 2;
}

const std::uint8_t* CAgpsMsg::GetWireFrame()
{
    return GetData(true);
}

bool CAgpsMsg::WriteXml(std::string* out)
{
    if (out != nullptr)
        out->clear();
    return false;
}

bool CAgpsMsg::IsErrorReply() const
{
    return false;
}

std::string CAgpsMsg::GetTraceText() const
{
    return {};
}

bool CAgpsMsg::SetNmeaSentence(const char*)
{
    return false;
}

std::string CAgpsMsg::GetNmeaSentence() const
{
    return {};
}

// Not even a 0x84 payload has a time: it holds only fix mode, latitude, longitude and altitude.
// Each output may be null.
bool CAgpsMsg::GetUtcTime(platform::SystemTime* utc, bool* dateValid) const
{
    if (utc != nullptr)
        *utc = platform::SystemTime{};
    if (dateValid != nullptr)
        *dateValid = false;
    return false;
}

bool CAgpsMsg::GetWeekTow(std::uint16_t* week, double* timeOfWeekMs) const
{
    if (week != nullptr)
        *week = 0;
    if (timeOfWeekMs != nullptr)
        *timeOfWeekMs = 0.0;
    return false;
}

bool CAgpsMsg::GetEcefPosition(double* xM, double* yM, double* zM) const
{
    for (double* out : {xM, yM, zM})
        if (out != nullptr)
            *out = 0.0;
    return false;
}

bool CAgpsMsg::HasMeasurementLocation() const
{
    // The length is tested as well as the type because SetPacket takes a payload of any size from
    // 2 up, so a 0x84 type word alone does not prove that the position fields are there.
    return size_ >= kMeasurementLocationSize && PayloadType() == agps::kTypeMeasurementLocation;
}

bool CAgpsMsg::GetLatLon(double* latitudeDeg, double* longitudeDeg) const
{
    if (!HasMeasurementLocation())
        return false;
    if (latitudeDeg != nullptr)
        *latitudeDeg = ReadDouble(payload_.get(), kLatitudeOffset);
    if (longitudeDeg != nullptr)
        *longitudeDeg = ReadDouble(payload_.get(), kLongitudeOffset);
    return true;
}

bool CAgpsMsg::GetAltitude(CFieldRecord* record) const
{
    if (!HasMeasurementLocation() || record == nullptr)
        return false;
    // The cast restores the sign: the word 0xFF9C reads as 65436, becomes -100 and is stored as
    // -1.0. The range is -327.68 to 327.67.
    const auto altitude = static_cast<std::int16_t>(
        platform::ReadU16At(std::span(payload_.get(), size_), kAltitudeOffset, platform::ByteOrder::Little)
            .value_or(0));
    record->GetField(FieldId::FixAltitudeEllipsoid)->SetDouble(altitude / 100.0);
    return true;
}

bool CAgpsMsg::GetFixMode(int* mode, int* dimension) const
{
    if (!HasMeasurementLocation())
        return false;
    // The fallback 0xFFFF matches neither known fix mode, so a missing word would give dimension 0
    // rather than pass for the 2-D value 0.
    const std::uint16_t fixMode =
        platform::ReadU16At(std::span(payload_.get(), size_), kFixModeOffset, platform::ByteOrder::Little)
            .value_or(0xFFFF);
    if (mode != nullptr)
        *mode = 1;
    if (dimension != nullptr)
        *dimension = fixMode == 0 ? 2 : fixMode == 1 ? 3 : 0;
    return true;
}

bool CAgpsMsg::SetPacket(const std::uint8_t* bytes, std::size_t size)
{
    // Unlike SetRawBytes, this does not compare the size with the table. The bytes must not lie in
    // this message's own payload, because Resize may free that array before the copy.
    if (bytes == nullptr || size < 2 || !Resize(size))
        return false;
    std::memcpy(payload_.get(), bytes, size);
    const AgpsMsgTypeEntry* row = agps::FindMsgType(PayloadType());
    // ID, name and status all come from the type word just copied, so the copy has to come first.
    SetMsgId(PayloadType());
    SetName(row != nullptr ? &TypeNames()[RowIndex(row)] : &UnknownName());
    SetStatus(row != nullptr ? row->receivedStatus : MsgStatus::NotSupported);
    return true;
}

bool CAgpsMsg::IsUnknownType(std::uint16_t type)
{
    const AgpsMsgTypeEntry* row = agps::FindMsgType(type);
    // A row alone is not enough: 0x5E has one, but its status is NotSupported, so it counts as
    // unknown.
    return row == nullptr || row->receivedStatus != MsgStatus::Ok;
}

std::uint32_t CAgpsMsg::GetTypeSize(std::uint16_t type)
{
    const AgpsMsgTypeEntry* row = agps::FindMsgType(type);
    // The result 0 cannot be mistaken for a real size, since the smallest row has 2 bytes.
    return row != nullptr ? row->size : 0;
}

bool CAgpsMsg::IsTypeSizeMismatch(std::uint16_t type, std::size_t size)
{
    return GetTypeSize(type) != size;
}

bool CAgpsMsg::ResizeAt(std::size_t position, std::ptrdiff_t change)
{
    if (change == 0)
        return true;
    // A position equal to size_ is allowed and appends zero bytes at the end. An empty payload is
    // refused here, because no position of at least 2 fits in it.
    if (position < 2 || position > size_)
        return false;
    const std::size_t oldSize = size_;
    if (change < 0)
    {
        const auto removed = static_cast<std::size_t>(-change);
        if (removed > oldSize - position)
            return false;
        // Closes the gap by moving the tail down; memmove is needed as the ranges can overlap.
        // With 10 bytes, position 4 and change -2, the 4 bytes from offset 6 move to offset 4 and
        // the size becomes 8. The capacity stays, so later growth can reuse the space.
        std::memmove(payload_.get() + position, payload_.get() + position + removed,
                     oldSize - position - removed);
        size_ = oldSize - removed;
        return true;
    }
    const auto added = static_cast<std::size_t>(change);
    const std::size_t newSize = oldSize + added;
    if (newSize <= capacity_)
    {
        // Opens the gap inside the existing array. With 10 bytes, position 4 and change 2, the 6
        // bytes from offset 4 move to offset 6, and offsets 4 and 5 are cleared below.
        std::memmove(payload_.get() + position + added, payload_.get() + position, oldSize - position);
    }
    else
    {
        // The new array is filled on both sides of the gap before it replaces the old one, so a
        // failed allocation leaves the payload as it was. After the swap, earlier pointers from
        // GetData and those held by description fields are stale.
        std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[newSize]);
        if (!fresh)
            return false;
        std::memcpy(fresh.get(), payload_.get(), position);
        std::memcpy(fresh.get() + position + added, payload_.get() + position, oldSize - position);
        payload_ = std::move(fresh);
        capacity_ = newSize;
    }
    // Needed on both paths: the gap holds old payload bytes after the move, or uninitialised ones
    // in a new array.
    std::memset(payload_.get() + position, 0, added);
    size_ = newSize;
    return true;
}

std::string_view CAgpsMsg::GetPacketText() const
{
    return agps::PacketText(std::span<const std::uint8_t>(payload_.get(), size_));
}

std::uint16_t CAgpsMsg::PayloadType() const
{
    return agps::PacketType(std::span<const std::uint8_t>(payload_.get(), size_));
}

// Callers must write all size bytes afterwards, since neither path clears them. The array only
// grows here: after a 5254-byte packet, a 22-byte one reuses the same memory and capacity_ stays
// 5254.
bool CAgpsMsg::Resize(std::size_t size)
{
    if (size == 0)
        return false;
    if (size <= capacity_)
    {
        size_ = size;
        return true;
    }
    std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[size]);
    if (!fresh)
        return false;
    payload_ = std::move(fresh);
    size_ = size;
    capacity_ = size;
    return true;
}

// ---- The two protocols' classes ----

CAgps3gppMsg::CAgps3gppMsg() : CAgpsMsg(&ProtocolName(), PROTOCOL_AGPS3GPP) {}

const std::string& CAgps3gppMsg::ProtocolName()
{
    // The base constructor receives the address of this string, so it has to be a static that
    // outlives the messages.
    static const std::string name = "AGPS3GPP";
    return name;
}

CAgps3gpp2Msg::CAgps3gpp2Msg() : CAgpsMsg(&ProtocolName(), PROTOCOL_AGPS3GPP2) {}

const std::string& CAgps3gpp2Msg::ProtocolName()
{
    static const std::string name = "AGPS3GPP2";
    return name;
}

// ---- CAgpsMsgDesc ----

// ---- CAgpsField ----

CAgpsField::CAgpsField(CMsgDesc* owner, std::string name) : CMsgField(owner)
{
    SetName(std::move(name));
}

CAgpsField::CAgpsField(CMsgDesc* owner, std::string name, Kind kind, std::uint8_t* payload,
                       std::uint32_t offset, std::uint32_t width, bool hex)
    : CMsgField(owner), kind_(kind), width_(width), hex_(hex)
{
    SetName(std::move(name));
    // The field keeps a raw pointer, not a copy, so it shows the payload's current bytes. A null
    // payload leaves the pointer null, and GetValueText then answers as for a group.
    SetValuePtr(payload != nullptr ? payload + offset : nullptr);
    SetByteRange(offset, width);
}

const std::string& CAgpsField::GetValueText()
{
    const std::uint8_t* value = GetValuePtr();
    const std::span<const std::uint8_t> bytes(value, value != nullptr ? width_ : 0);
    constexpr auto kLittle = platform::ByteOrder::Little;
    // A null value is sent to the group case, so the cases that read bytes run only with a real
    // pointer. The returned reference is to valueText_, which the next call overwrites.
    switch (value != nullptr ? kind_ : kGroup)
    {
    case kByte:
        valueText_ = platform::FormatC(hex_ ? "0x%02X" : "%d", {bytes[0]});
        break;
    case kWord:
        valueText_ =
            platform::FormatC(hex_ ? "0x%04X" : "%u", {platform::ReadU16At(bytes, 0, kLittle).value_or(0)});
        break;
    case kSignedWord:
        valueText_ = platform::FormatC(
            "%d", {static_cast<std::int16_t>(platform::ReadU16At(bytes, 0, kLittle).value_or(0))});
        break;
    case kDword:
        valueText_ = platform::FormatC("%u", {platform::ReadU32At(bytes, 0, kLittle).value_or(0)});
        break;
    case kDouble:
        // Reads 8 bytes whatever width_ says, so a kDouble field must be created with width 8, as
        // BuildTree does.
        valueText_ = platform::FormatC("%.10g", {ReadDouble(value, 0)});
        break;
    case kText:
    {
        const auto* text = reinterpret_cast<const char*>(value);
        // The search stops at width_, so a text without a NUL is shown in full width and nothing
        // behind the field is read.
        const auto* nul = static_cast<const char*>(std::memchr(text, 0, width_));
        valueText_.assign(text, nul != nullptr ? static_cast<std::size_t>(nul - text) : width_);
        break;
    }
    default:
        valueText_ = "ei_arvoa";
        break;
    }
    return valueText_;
}

bool CAgpsField::SetValueText(const char*, bool* written)
{
    if (written != nullptr)
        *written = false;
    return false;
}

// ---- CAgpsMsgDesc ----

namespace
{

// The tree of a payload of size bytes (at least the type word).
std::unique_ptr<CMsgField> BuildTree(CMsgDesc* desc, const std::string& typeName, std::uint8_t* payload,
                                     std::size_t size)
{
    using Kind = CAgpsField::Kind;
    auto root = std::make_unique<CAgpsField>(desc, typeName);
    const auto add = [&](CMsgField* parent, const char* name, Kind kind, std::size_t offset,
                         std::size_t width, bool hex = false) -> CMsgField*
    {
        // A field that does not fit whole is left out, which keeps short payloads from SetPacket
        // within bounds. A 12-byte 0x84 payload shows fixMode and latitude (4 + 8 = 12) but
        // neither longitude nor altitude.
        if (offset + width > size)
            return nullptr;
        return parent->AddChild(std::make_unique<CAgpsField>(desc, name, kind, payload,
                                                             static_cast<std::uint32_t>(offset),
                                                             static_cast<std::uint32_t>(width), hex));
    };
    const auto addBytes = [&](std::size_t offset, std::size_t count)
    {
        // The group is added even when no bytes follow. The loop also stops at the payload's end,
        // whatever count was asked for.
        CMsgField* data = root->AddChild(std::make_unique<CAgpsField>(desc, "data"));
        for (std::size_t i = 0; i < count && offset + i < size; ++i)
            add(data, platform::FormatC("data[%d]", {i}).c_str(), Kind::kByte, offset + i, 1, true);
    };
    add(root.get(), "type", Kind::kWord, 0, 2, true);
    switch (agps::PacketType(std::span<const std::uint8_t>(payload, size)))
    {
    case agps::kTypeMeasurementLocation:
        add(root.get(), "fixMode", Kind::kWord, kFixModeOffset, 2);
        add(root.get(), "latitude", Kind::kDouble, kLatitudeOffset, 8);
        add(root.get(), "longitude", Kind::kDouble, kLongitudeOffset, 8);
        add(root.get(), "altitude", Kind::kSignedWord, kAltitudeOffset, 2);
        break;
    case agps::kTypeReceive:
    {
        const std::string_view text = agps::PacketText(std::span<const std::uint8_t>(payload, size));
        // The width is the length of the text found, not the room reserved for it. An empty text
        // has width 0 and reads as an empty string.
        add(root.get(), "text", Kind::kText, agps::kTextOffset, text.size());
        add(root.get(), "textLength", Kind::kDword, agps::kTextLengthOffset, 4);
        break;
    }
    case agps::kTypeSend:
    {
        add(root.get(), "byteCount", Kind::kDword, agps::kSendCountOffset, 4);
        add(root.get(), "pauseMs", Kind::kWord, agps::kSendPauseOffset, 2);
        const std::uint32_t count = platform::ReadU32At(std::span<const std::uint8_t>(payload, size),
                                                        agps::kSendCountOffset, platform::ByteOrder::Little)
                                        .value_or(0);
        // The count comes from the payload and may be larger than the data it describes, so it is
        // held to kSendDataCapacity here and to the payload's end in addBytes.
        addBytes(agps::kSendDataOffset, std::min<std::size_t>(count, agps::kSendDataCapacity));
        break;
    }
    default:
        // The subtraction cannot wrap, because the constructor calls BuildTree only for at least 2
        // bytes.
        addBytes(2, size - 2);
        break;
    }
    return root;
}

} // namespace

CAgpsMsgDesc::CAgpsMsgDesc(CAgpsMsg* message) : CMsgDesc(message)
{
    if (message == nullptr)
        return;
    const std::string& name = message->GetName();
    SetName(name);
    // The name stands in as the description until a list row matches.
    // "msg_ControlFirmwareDownload" has no such row and keeps its name, while a type without a
    // table row finds the "UNKNOWN_MSG" row.
    SetDescription(name);
    for (const AgpsMsgTypeListEntry& row : agps::MsgTypeList())
        if (name == row.name)
            SetDescription(row.description);
    SetStatusText(std::string(MsgStatusText(message->GetStatus())));
    std::uint8_t* payload = message->GetData(true);
    const unsigned size = message->GetSize(true);
    // Without a type word there is nothing to show, so the description keeps its names and status
    // text but gets no root.
    if (payload != nullptr && size >= 2)
        SetRoot(BuildTree(this, name, payload, size));
}

bool CAgpsMsgDesc::MakeNewMessage()
{
    return false;
}

void CAgpsMsgDesc::SetText(const char*) {}

bool CAgpsMsgDesc::FindField(int, int*, int*)
{
    // The outputs are left untouched, so callers must test the result before using them.
    return false;
}

bool CAgpsMsgDesc::ReplaceField(int, const char*)
{
    return false;
}

bool CAgpsMsgDesc::SetBytes(const std::uint8_t*, unsigned)
{
    return false;
}
