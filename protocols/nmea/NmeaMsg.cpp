// CNmeaMsg: one NMEA 0183 sentence with its parse, validation, templates and navigation getters.
#include "protocols/nmea/NmeaMsg.h"

#include "messages/CoreHooks.h"
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/FixRanges.h"
#include "messages/MsgDesc.h"
#include "messages/MsgXml.h"
#include "protocols/nmea/NmeaDesc.h"
#include "xml/XmlNode.h"

#include <cstring>
#include <limits>

namespace
{

constexpr double kKnotsToMps = 0.5144444444444445; // 1852 m / 3600 s
constexpr double kKmhToMps = 0.2777777777777778;   // 1000 m / 3600 s
constexpr std::size_t kSatelliteRecords = 32;
// The heading of a speed that comes without a course.
constexpr double kNoHeading = std::numeric_limits<double>::quiet_NaN();

// Usage states written into FieldId::SatUsage.
constexpr std::uint16_t kUsageInViewNoPosition = 1;
constexpr std::uint16_t kUsageInView = 2;
constexpr std::uint16_t kUsedIn3dFix = 3;
constexpr std::uint16_t kUsedIn2dFix = 5;

// The fields each getter needs, by sentence type (NmeaSentenceRecord::malformed and empty): a getter
// does not answer when one of them held no value.
constexpr std::uint32_t kGgaTime = NmeaFieldBits({1});
constexpr std::uint32_t kGgaPosition = NmeaFieldRange(2, 6);
constexpr std::uint32_t kGgaHdop = NmeaFieldBits({8});
constexpr std::uint32_t kGgaAltitude = NmeaFieldBits({9});
constexpr std::uint32_t kGgaSeparation = NmeaFieldBits({11});
constexpr std::uint32_t kGgaStation = NmeaFieldBits({14});
constexpr std::uint32_t kGllPosition = NmeaFieldRange(1, 4);
constexpr std::uint32_t kGllTime = NmeaFieldBits({5});
constexpr std::uint32_t kGsaFixType = NmeaFieldBits({2});

// The PRN fields of a GSA, wherever its parse placed them.
std::uint32_t GsaPrnFields(const NmeaGsaRecord& gsa)
{
    return NmeaFieldRange(NmeaGsaRecord::kFirstPrnField, NmeaGsaRecord::kFirstPrnField + gsa.prnFields - 1);
}

constexpr std::uint32_t kGsvHeader = NmeaFieldRange(1, 3);
constexpr std::uint32_t kRmcTime = NmeaFieldBits({1});
constexpr std::uint32_t kRmcDate = NmeaFieldBits({9});
constexpr std::uint32_t kRmcPosition = NmeaFieldRange(3, 6);
constexpr std::uint32_t kRmcSpeed = NmeaFieldBits({7});
constexpr std::uint32_t kRmcCourse = NmeaFieldBits({8});
constexpr std::uint32_t kVtgCourse = NmeaFieldBits({1});
constexpr std::uint32_t kVtgKnots = NmeaFieldBits({5});
constexpr std::uint32_t kVtgKmh = NmeaFieldBits({7});
constexpr std::uint32_t kZdaTime = NmeaFieldBits({1});
constexpr std::uint32_t kZdaDate = NmeaFieldRange(2, 4);

// The four fields of GSV satellite block i (0 to 3).
constexpr std::uint32_t GsvBlockFields(std::size_t i)
{
    return NmeaFieldRange(4 + 4 * static_cast<int>(i), 7 + 4 * static_cast<int>(i));
}

void PrintError(std::string_view format, const std::string& typeName)
{
    hooks::PrintFormatted(format, {typeName});
}

// The text up to its first NUL.
std::string_view UpToNul(const char* bytes, std::size_t length)
{
    const void* nul = std::memchr(bytes, '\0', length);
    return std::string_view(
        bytes, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : length);
}

// Copies a sentence in 16-byte steps (the last one overlapping the one before): the compiler makes a
// block-move instruction of a plain copy of this size, whose start-up costs more than the copy.
void CopyShort(char* to, const char* from, std::size_t length)
{
    if (length >= 16)
    {
        for (std::size_t i = 0; i + 16 < length; i += 16)
            std::memcpy(to + i, from + i, 16);
        std::memcpy(to + length - 16, from + length - 16, 16);
    }
    else if (length >= 8)
    {
        std::memcpy(to, from, 8);
        std::memcpy(to + length - 8, from + length - 8, 8);
    }
    else
    {
        for (std::size_t i = 0; i < length; ++i)
            to[i] = from[i];
    }
}

// A GLL, RMC or VTG status or mode 'A': the data are valid.
bool IsValidStatus(char status)
{
    return status == 'A' || status == 'a';
}

// The mode indicator of GLL, RMC and VTG (NMEA 2.3 and later): 'N' says the data are not valid.
// Older sentences have none (' '), which says nothing against them.
bool IsNotValidMode(char mode)
{
    return mode == 'N';
}

// An estimated fix (dead reckoning, which goes on without satellites through tunnels) is a fix,
// flagged as such: mode indicator 'E', GGA quality 6. Only 'N' and quality 0 say there is none.
constexpr char kEstimatedMode = 'E';
constexpr std::uint16_t kGgaNoFix = 0;
constexpr std::uint16_t kGgaEstimated = 6;

bool IsGgaFix(const NmeaGgaRecord& gga)
{
    return gga.gpsQuality != kGgaNoFix;
}

bool IsGpsPrn(std::uint16_t prn)
{
    return prn >= 1 && static_cast<std::size_t>(prn) <= kSatelliteRecords;
}

void ResizeSatellites(CFieldRecordArray& satellites)
{
    if (satellites.size() != kSatelliteRecords)
        satellites.resize(kSatelliteRecords);
}

// Elevation and azimuth of a GSV block; both 0 when the azimuth is missing (negative).
void SetAngles(CFieldRecord& record, const NmeaGsvSatellite& sat)
{
    const bool noAzimuth = sat.azimuthDeg < 0.0;
    record.GetField(FieldId::SatAzimuthDeg)->SetDouble(noAzimuth ? 0.0 : sat.azimuthDeg);
    record.GetField(FieldId::SatElevationDeg)->SetDouble(noAzimuth ? 0.0 : sat.elevationDeg);
}

} // namespace

std::atomic<std::int32_t>& NmeaLearnedTbpVariant()
{
    static std::atomic<std::int32_t> variant{0};
    return variant;
}

// ---- Construction and pool ------------------------------------------------------------------

CNmeaMsg::CNmeaMsg() noexcept
{
    SetProtocolName(&NmeaProtocolName());
    SetProtocolType(0);
    SetStatus(MsgStatus::Unknown);
    SetTbpVariant(NmeaLearnedTbpVariant().load(std::memory_order_relaxed));
}

void CNmeaMsg::ReuseFromPool() noexcept
{
    // What the constructor gives, field by field: the base's fresh state (protocol name and type
    // stay), the learned TBP variant of now, an empty text and record.
    CMsgBase::Reset();
    SetTbpVariant(NmeaLearnedTbpVariant().load(std::memory_order_relaxed));
    // Only the bytes the message wrote can be non-zero: clearing them clears the whole buffer,
    // without a fixed-size clear of all of it for every received sentence.
    std::memset(text_.data(), 0, written_);
    written_ = 0;
    record_.type = 0;
    record_.checksum = 0;
    record_.malformed = 0;
    record_.empty = 0;
    record_.body.emplace<std::monostate>();
}

CMsgPool<CNmeaMsg>& CNmeaMsg::Pool()
{
    static CMsgPool<CNmeaMsg> pool(256);
    return pool;
}

CNmeaMsg* CNmeaMsg::Create()
{
    return Pool().Alloc();
}

void CNmeaMsg::Recycle()
{
    Pool().Release(this);
}

std::size_t CNmeaMsg::GetObjectSize() const
{
    return sizeof(CNmeaMsg);
}

// ---- Text and record ------------------------------------------------------------------------

std::string_view CNmeaMsg::GetText() const
{
    return UpToNul(text_.data(), text_.size());
}

void CNmeaMsg::StoreText(std::string_view text)
{
    // Everything from written_ on is zero already: clearing what the old text left beyond the new
    // one keeps the whole buffer clean without writing all of it every time.
    const std::size_t length = text.size() < kTextCapacity ? text.size() : kTextCapacity - 1;
    CopyShort(text_.data(), text.data(), length);
    if (written_ > length)
        std::memset(text_.data() + length, 0, written_ - length);
    text_[length] = '\0';
    written_ = length;
}

void CNmeaMsg::SetRecordType(std::int32_t type)
{
    record_.type = type;
    record_.malformed = 0;
    record_.empty = 0;
    record_.body = std::monostate{};
}

int CNmeaMsg::ParseText()
{
    return ParseNmeaSentence(GetText(), &record_);
}

bool CNmeaMsg::SetText(std::string_view text, const NmeaSentenceCheck& check)
{
    if (text.size() >= kTextCapacity)
    {
        PrintError("*** NMEA error: too long %s message.", GetName());
        return false;
    }
    StoreText(text);
    SetRecordType(NmeaTypeUnknown);

    int result = check.result;
    if (result == NmeaParseOther)
    {
        result = DecodeCheckedNmeaSentence(text, check, record_);
        UpdateId();
    }
    else if (result == NmeaParseUnsupported)
    {
        record_.checksum = check.checksum;
        UpdateId();
    }

    switch (result)
    {
    case NmeaParsePosition:
    case NmeaParseSatellites:
    case NmeaParseOther:
        SetStatus(MsgStatus::Ok);
        break;
    case NmeaParseBadChecksum:
        SetStatus(MsgStatus::ChecksumError);
        PrintError("*** NMEA error: incorrect %s message checksum.", GetName());
        break;
    case NmeaParseNoChecksum:
        SetStatus(MsgStatus::Invalid);
        break;
    case NmeaParseUnsupported:
        SetStatus(MsgStatus::NotSupported);
        break;
    default:
        SetStatus(MsgStatus::Error);
        PrintError("*** NMEA error: incorrect %s message data.", GetName());
        break;
    }
    return true;
}

void CNmeaMsg::UpdateId()
{
    const auto id = static_cast<std::uint16_t>(record_.type);
    SetMsgId(id);
    // The ID is unsigned, so the negative table rows never match.
    const std::string* name = NmeaSentenceNameString(static_cast<std::int32_t>(id));
    SetName(name != nullptr ? name : &NmeaNameNotAvailable());
}

bool CNmeaMsg::CopyFrom(const CMsgBase* source)
{
    // Only another NMEA message has a sentence and a record to copy.
    const auto* other = dynamic_cast<const CNmeaMsg*>(source);
    if (other == nullptr)
        return false;
    if (other != this)
    {
        text_ = other->text_;
        written_ = other->written_;
        record_ = other->record_;
    }
    UpdateId();
    return true;
}

bool CNmeaMsg::CreateEmpty(const char* typeName, const CMsgBase* source)
{
    if (source != nullptr && source->GetProtocolType() == GetProtocolType())
    {
        const bool copied = CopyFrom(source);
        SetStatus(MsgStatus::Template);
        if (!copied)
            PrintError("*** NMEA error: empty %s message creation failed.", GetName());
        return copied;
    }

    std::int32_t type = NmeaTypeUnknown;
    std::int32_t fieldCount = 1;
    const std::string* name = &NmeaNameUnknown();
    SetMsgId(0);
    SetName(name);
    SetStatus(MsgStatus::Template);

    if (const NmeaSentenceEntry* row = FindNmeaSentenceByName(typeName != nullptr ? typeName : ""))
    {
        type = row->type;
        fieldCount = row->fieldCount;
        name = NmeaSentenceNameString(row->type);
        SetName(name);
        SetMsgId(static_cast<std::uint16_t>(type));
    }

    // "$", the name, one comma per field and "*hh\r\n" must fit the sentence text.
    const std::size_t length = 1 + name->size() + static_cast<std::size_t>(fieldCount);
    if (name->size() >= 251 || length + 6 > kTextCapacity)
    {
        PrintError("*** NMEA error: empty %s message creation failed.", GetName());
        return false;
    }
    text_.fill('\0');
    text_[0] = '$';
    std::memcpy(text_.data() + 1, name->data(), name->size());
    std::memset(text_.data() + 1 + name->size(), ',', static_cast<std::size_t>(fieldCount));
    written_ = AppendNmeaChecksum(text_.data(), length, kTextCapacity);

    // The custom and the source templates have addresses the parser does not take: the type set
    // here then stays.
    SetRecordType(type);
    ParseText();
    UpdateId();
    return true;
}

bool CNmeaMsg::SetData(const std::uint8_t* bytes, unsigned length, bool whole)
{
    if (GetStatus() != MsgStatus::Template || (bytes == nullptr && length != 0))
        return false;
    const std::string_view input =
        length == 0 ? std::string_view() : UpToNul(reinterpret_cast<const char*>(bytes), length);

    std::array<char, kTextCapacity> work{};
    std::size_t workLength = 0;
    if (!whole)
    {
        // Keep the template's address field and its comma; replace everything after it.
        const std::string_view own = GetText();
        const std::size_t comma = own.find(',');
        if (comma == std::string_view::npos || input.size() >= kTextCapacity - (comma + 6))
            return false;
        own.copy(work.data(), comma + 1);
        input.copy(work.data() + comma + 1, input.size());
        workLength = AppendNmeaChecksum(work.data(), comma + 1 + input.size(), work.size());
    }
    else
    {
        if (input.size() >= 251)
            return false;
        // The last '*' after the first character opens the checksum, which is written anew.
        const std::size_t star = input.size() > 1 ? input.find_last_of('*') : std::string_view::npos;
        if (star == std::string_view::npos || star == 0)
            return false;
        input.copy(work.data(), star);
        workLength = AppendNmeaChecksum(work.data(), star, work.size());
    }
    if (workLength == 0)
        return false;

    const std::string_view sentence(work.data(), workLength);
    NmeaSentenceRecord scratch;
    const int check = ParseNmeaSentence(sentence, &scratch);
    if (check == NmeaParseBadChecksum || check == NmeaParseNoText)
        return false;

    // The sentence's type replaces the template's. An address the parser does not take leaves the
    // record's type alone, which is right only for the template's own address (the source template).
    const auto address = [](std::string_view text) { return text.substr(0, text.find_first_of(",*")); };
    SetRecordType(address(sentence) == address(GetText()) ? record_.type : NmeaTypeUnknown);
    StoreText(sentence);
    ParseText();
    UpdateId();
    return true;
}

bool CNmeaMsg::SetNmeaSentence(const char* sentence)
{
    if (sentence == nullptr)
        return false;
    const std::size_t length = std::strlen(sentence);
    if (length >= 251)
        return false;
    return SetData(reinterpret_cast<const std::uint8_t*>(sentence), static_cast<unsigned>(length), true);
}

std::string CNmeaMsg::GetNmeaSentence() const
{
    return std::string(GetText());
}

unsigned CNmeaMsg::GetSize(bool /*whole*/) const
{
    return static_cast<unsigned>(GetText().size());
}

std::uint8_t* CNmeaMsg::GetData(bool /*whole*/)
{
    return reinterpret_cast<std::uint8_t*>(text_.data());
}

const std::uint8_t* CNmeaMsg::GetWireFrame()
{
    return GetData(true);
}

// ---- Descriptions, XML and windows ----------------------------------------------------------

CMsgDialog* CNmeaMsg::OpenDialog(IMsgOwner* owner, bool autoRenew)
{
    return hooks::OpenMessageDialog(*this, owner, autoRenew);
}

void CNmeaMsg::PublishToWindows()
{
    hooks::PublishToMessageWindows(*this);
}

bool CNmeaMsg::WriteXml(std::string* out)
{
    // The XML form is written from the message's field tree.
    return WriteMessageXml(*this, out, kNmeaXmlTag);
}

bool CNmeaMsg::CreateFromXml(CXmlNode* element)
{
    // A template of the element's type whose field values are then read through its description.
    const bool ok = CreateMessageFromXml(*this, element, &CNmeaMsgDesc::ApplyXml);
    if (!ok)
        PrintError("*** NMEA error: %s message creation from XML data failed.", GetName());
    return ok;
}

std::string CNmeaMsg::GetTraceText() const
{
    return std::string();
}

// ---- Navigation getters ---------------------------------------------------------------------

bool CNmeaMsg::GetUtcTime(platform::SystemTime* utc, bool* dateValid) const
{
    if (utc != nullptr)
        *utc = platform::SystemTime{};
    if (dateValid != nullptr)
        *dateValid = false;

    platform::SystemTime time{};
    const platform::SystemTime* date = nullptr;
    // A date that is empty leaves the time of day alone; a malformed one casts doubt on the sentence.
    const auto takeDate = [this, &date](const platform::SystemTime& value, std::uint32_t fields)
    {
        if (record_.HaveValues(fields))
            date = &value;
        return record_.AreSound(fields);
    };
    if (const auto* gga = record_.Get<NmeaGgaRecord>(); gga != nullptr && record_.HaveValues(kGgaTime))
        time = gga->time;
    else if (const auto* gll = record_.Get<NmeaGllRecord>(); gll != nullptr && record_.HaveValues(kGllTime))
        time = gll->time;
    else if (const auto* rmc = record_.Get<NmeaRmcRecord>();
             rmc != nullptr && record_.HaveValues(kRmcTime) && takeDate(rmc->date, kRmcDate))
        time = rmc->time;
    else if (const auto* zda = record_.Get<NmeaZdaRecord>();
             zda != nullptr && record_.HaveValues(kZdaTime) && takeDate(zda->date, kZdaDate))
        time = zda->time;
    else
        return false;

    if (date != nullptr)
    {
        time.year = date->year;
        time.month = date->month;
        time.day = date->day;
    }
    if (utc != nullptr)
        *utc = time;
    if (dateValid != nullptr)
        *dateValid = date != nullptr;
    return true;
}

bool CNmeaMsg::GetLatLon(double* latitudeDeg, double* longitudeDeg) const
{
    double latitude = 0.0;
    double longitude = 0.0;
    if (const auto* gga = record_.Get<NmeaGgaRecord>();
        gga != nullptr && IsGgaFix(*gga) && record_.HaveValues(kGgaPosition))
    {
        latitude = gga->latitudeDeg;
        longitude = gga->longitudeDeg;
    }
    else if (const auto* gll = record_.Get<NmeaGllRecord>(); gll != nullptr && IsValidStatus(gll->status) &&
                                                             !IsNotValidMode(gll->mode) &&
                                                             record_.HaveValues(kGllPosition))
    {
        latitude = gll->latitudeDeg;
        longitude = gll->longitudeDeg;
    }
    else if (const auto* rmc = record_.Get<NmeaRmcRecord>(); rmc != nullptr && IsValidStatus(rmc->status) &&
                                                             !IsNotValidMode(rmc->mode) &&
                                                             record_.HaveValues(kRmcPosition))
    {
        latitude = rmc->latitudeDeg;
        longitude = rmc->longitudeDeg;
    }
    else
        return false;

    if (latitudeDeg != nullptr)
        *latitudeDeg = latitude;
    if (longitudeDeg != nullptr)
        *longitudeDeg = longitude;
    return true;
}

bool CNmeaMsg::GetAltitude(CFieldRecord* record) const
{
    // A height belongs to a fix: a GGA without one carries a placeholder at most.
    const auto* gga = record_.Get<NmeaGgaRecord>();
    if (gga == nullptr || record == nullptr || !IsGgaFix(*gga) || !record_.HaveValues(kGgaAltitude))
        return false;
    // An altitude too long for single precision is infinite, and one beyond the Moon no place's.
    if (!fixranges::IsHeight(gga->altitude))
        return false;
    // The altitude is above mean sea level; the separation is the geoid's height above the ellipsoid.
    // Without a separation that a geoid can have there is no height above the ellipsoid.
    const double ellipsoidHeight = gga->altitude + gga->geoidSeparation;
    if (record_.HaveValues(kGgaSeparation) && fixranges::IsUndulation(gga->geoidSeparation) &&
        fixranges::IsHeight(ellipsoidHeight))
        record->GetField(FieldId::FixAltitudeEllipsoid)->SetDouble(ellipsoidHeight);
    record->GetField(FieldId::FixAltitudeMsl)->SetDouble(gga->altitude);
    return true;
}

bool CNmeaMsg::GetSpeedHeading(double* speedMps, double* headingDeg) const
{
    double speed = 0.0;
    double heading = 0.0;
    // A speed stands without a course (receivers leave the course empty when they hardly move): the
    // heading is then NaN. A malformed course casts doubt on the sentence and gives neither. An
    // RMC's speed belongs to its fix: a void one, one flagged not valid, or one without a position
    // says none.
    if (const auto* rmc = record_.Get<NmeaRmcRecord>();
        rmc != nullptr && IsValidStatus(rmc->status) && !IsNotValidMode(rmc->mode) &&
        record_.HaveValues(kRmcPosition | kRmcSpeed) && record_.AreSound(kRmcCourse))
    {
        speed = rmc->speedKnots * kKnotsToMps;
        heading = record_.HaveValues(kRmcCourse) ? rmc->courseDeg : kNoHeading;
    }
    else if (const auto* vtg = record_.Get<NmeaVtgRecord>();
             vtg != nullptr && !IsNotValidMode(vtg->mode) &&
             record_.AreSound(kVtgCourse | kVtgKnots | kVtgKmh))
    {
        // km/h unless it is 0 and the knots say more; either alone when the other is empty.
        const bool kmh = record_.HaveValues(kVtgKmh);
        const bool knots = record_.HaveValues(kVtgKnots);
        if (kmh && (vtg->speedKmh != 0.0 || !knots))
            speed = vtg->speedKmh * kKmhToMps;
        else if (knots)
            speed = vtg->speedKnots * kKnotsToMps;
        else
            return false;
        heading = record_.HaveValues(kVtgCourse) ? vtg->trueCourseDeg : kNoHeading;
    }
    else
        return false;
    // A number field too long for single precision is infinite; no receiver moves that fast.
    if (!fixranges::IsSpeed(speed))
        return false;

    if (speedMps != nullptr)
        *speedMps = speed;
    if (headingDeg != nullptr)
        *headingDeg = heading;
    return true;
}

bool CNmeaMsg::GetSatsUsedCount(std::uint16_t* count) const
{
    const auto* gsa = record_.Get<NmeaGsaRecord>();
    if (gsa == nullptr || !record_.AreSound(GsaPrnFields(*gsa)))
        return false;
    std::uint16_t used = 0;
    for (std::uint16_t prn : gsa->Prns())
        if (prn != 0)
            ++used;
    if (count != nullptr)
        *count = used;
    return true;
}

bool CNmeaMsg::GetDops(CFieldRecord* record) const
{
    if (record == nullptr)
        return false;
    if (const auto* gsa = record_.Get<NmeaGsaRecord>();
        gsa != nullptr && gsa->pdopField != 0 &&
        record_.AreSound(NmeaFieldRange(gsa->pdopField, gsa->pdopField + 2)))
    {
        // The DOPs the sentence gives; a GSA without a fix leaves them empty.
        const int pdopField = gsa->pdopField;
        const struct
        {
            int field;
            int id;
            double value;
        } dops[] = {{pdopField, FieldId::Pdop, gsa->pdop},
                    {pdopField + 1, FieldId::Hdop, gsa->hdop},
                    {pdopField + 2, FieldId::Vdop, gsa->vdop}};
        // A DOP of 0 or one too long for single precision (infinite) is none.
        bool any = false;
        for (const auto& dop : dops)
            if (record_.HaveValues(NmeaFieldBits({dop.field})) && fixranges::IsDop(dop.value))
            {
                record->GetField(dop.id)->SetDouble(dop.value);
                any = true;
            }
        return any;
    }
    if (const auto* gga = record_.Get<NmeaGgaRecord>();
        gga != nullptr && record_.HaveValues(kGgaHdop) && fixranges::IsDop(gga->hdop))
    {
        record->GetField(FieldId::Hdop)->SetDouble(gga->hdop);
        return true;
    }
    return false;
}

bool CNmeaMsg::GetFixMode(int* mode, int* dimension) const
{
    if (mode == nullptr)
        return false;
    const auto* gsa = record_.Get<NmeaGsaRecord>();
    if (gsa == nullptr)
    {
        // The fixes of GGA, GLL and RMC say only whether they are estimated; the views show it.
        if (!IsEstimatedFix() || !GetLatLon(nullptr, nullptr))
            return false;
        *mode = kFixModeEstimated;
        return true;
    }
    if (!record_.AreSound(kGsaFixType))
        return false;
    if (gsa->selectionMode == 'M')
        *mode = 1;
    else if (gsa->selectionMode == 'A')
        *mode = 0;
    if (*mode != 0 && *mode != 1)
        return false;

    int fixDimension = 0;
    switch (gsa->fixType)
    {
    case 1:
        fixDimension = 0;
        break;
    case 2:
        fixDimension = 2;
        break;
    case 3:
        fixDimension = 3;
        break;
    default:
        return false;
    }
    if (dimension != nullptr)
        *dimension = fixDimension;
    return true;
}

bool CNmeaMsg::IsEstimatedFix() const
{
    if (const auto* gga = record_.Get<NmeaGgaRecord>())
        return gga->gpsQuality == kGgaEstimated;
    if (const auto* gll = record_.Get<NmeaGllRecord>())
        return gll->mode == kEstimatedMode;
    if (const auto* rmc = record_.Get<NmeaRmcRecord>())
        return rmc->mode == kEstimatedMode;
    return false;
}

bool CNmeaMsg::GetDatumId(std::uint16_t* datum) const
{
    const auto* gga = record_.Get<NmeaGgaRecord>();
    if (gga == nullptr || !record_.HaveValues(kGgaStation))
        return false;
    if (datum != nullptr)
        *datum = gga->differentialStationId;
    return true;
}

bool CNmeaMsg::GetSatInfo(CFieldRecordArray& satellites) const
{
    ResizeSatellites(satellites);
    const auto* gsv = record_.Get<NmeaGsvRecord>();
    if (gsv == nullptr || !record_.AreSound(kGsvHeader))
        return false;
    // The first sentence of a cycle starts the list of satellites in view afresh.
    if (gsv->sentenceNumber == 1)
        for (CFieldRecord& record : satellites)
            record.GetField(FieldId::SatPrn)->Clear();

    for (std::size_t i = 0; i < static_cast<std::size_t>(gsv->blockCount) && i < gsv->satellites.size(); ++i)
    {
        const NmeaGsvSatellite& sat = gsv->satellites[i];
        if (!IsGpsPrn(sat.prn) || !record_.AreSound(GsvBlockFields(i)))
            continue;
        CFieldRecord& record = satellites[sat.prn - 1u];
        record.GetField(FieldId::SatPrn)->SetWord(sat.prn);
        record.GetField(FieldId::SatSnrDbHz)->SetWord(sat.snrDbHz);
        SetAngles(record, sat);
    }
    return true;
}

bool CNmeaMsg::UpdateSatInView(CFieldRecordArray& satellites) const
{
    ResizeSatellites(satellites);
    const auto* gsv = record_.Get<NmeaGsvRecord>();
    if (gsv == nullptr || !record_.AreSound(kGsvHeader))
        return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(gsv->blockCount) && i < gsv->satellites.size(); ++i)
    {
        const NmeaGsvSatellite& sat = gsv->satellites[i];
        if (!IsGpsPrn(sat.prn) || !record_.AreSound(GsvBlockFields(i)))
            continue;
        CFieldRecord& record = satellites[sat.prn - 1u];
        record.GetField(FieldId::SatPrn)->SetWord(sat.prn);
        record.GetField(FieldId::SatSnrDbHz)->SetWord(sat.snrDbHz);
        CFieldValue* usage = record.GetField(FieldId::SatUsage);
        if (usage->AsInt() == 0)
            usage->SetWord(kUsageInView);
        if (sat.azimuthDeg < 0.0)
            usage->SetWord(kUsageInViewNoPosition);
        SetAngles(record, sat);
    }
    return true;
}

bool CNmeaMsg::UpdateSatUsage(CFieldRecordArray& satellites) const
{
    const auto* gsa = record_.Get<NmeaGsaRecord>();
    if (gsa == nullptr || !record_.AreSound(kGsaFixType))
        return false;
    // A malformed PRN field reads as 0, which marks no satellite.
    std::uint16_t usage = kUsageInView;
    if (gsa->fixType == 2)
        usage = kUsedIn2dFix;
    else if (gsa->fixType == 3)
        usage = kUsedIn3dFix;
    for (std::uint16_t prn : gsa->Prns())
    {
        if (!IsGpsPrn(prn) || static_cast<std::size_t>(prn) > satellites.size())
            continue;
        CFieldRecord& record = satellites[prn - 1u];
        record.GetField(FieldId::SatPrn)->SetWord(prn);
        record.GetField(FieldId::SatUsage)->SetWord(usage);
    }
    return true;
}
