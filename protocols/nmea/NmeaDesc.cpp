// The field trees of NMEA sentences: building them, checking edits and writing edits back.
#include "protocols/nmea/NmeaDesc.h"

#include "messages/Helpers.h"
#include "messages/MsgXml.h"
#include "platform/Numbers.h"
#include "protocols/nmea/NmeaMsg.h"
#include "xml/XmlNode.h"
#include "xml/XmlTree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

namespace
{

// Longest sentence text the message holds, without its NUL.
constexpr std::size_t kMaxSentence = CNmeaMsg::kTextCapacity - 1;

constexpr const char* kCustomName = "CUSTOM";
constexpr const char* kCustomDescription = "NMEA - CUSTOM (Custom Message)";

// One leaf of a fixed sentence layout; the leaves take field numbers 1, 2, 3, ... in order.
struct LeafRow
{
    NmeaFieldKind kind;
    const char* name;
    const char* comment; // null for none
};

using K = NmeaFieldKind;

// The comment of a field that holds no well-formed value, before the field's own comment.
constexpr const char* kInvalidComment = "invalid value";
constexpr const char* kTimeComment = "hhmmss.ddd";
constexpr const char* kLatComment = "ddmm.mm(m)";
constexpr const char* kLonComment = "dddmm.(m)";
constexpr const char* kNorthSouth = "N=north, S=south";
constexpr const char* kWestEast = "W=west, E=east";
constexpr const char* kModeComment = "A=autonomous, E=estimated (dead reckoning), N=data not valid";
constexpr const char* kDatumComment = "(W84, W74, S85, P90, ..)";

constexpr LeafRow kGgaLeaves[] = {
    {K::Time, "utcTime", kTimeComment},
    {K::LatLon, "latitude", kLatComment},
    {K::Letter, "hemisphere", kNorthSouth},
    {K::LatLon, "longitude", kLonComment},
    {K::Letter, "hemisphere", kWestEast},
    {K::Word, "GPSQuality", "0=no fix, 1=GPS fix, 2=differential GPS fix, 6=estimated (dead reckoning)"},
    {K::Word, "satellites", "count"},
    {K::Free, "hdop", nullptr},
    {K::Free, "altitude", "(mean-sea-level, geoid)"},
    {K::Letter, "altUnit", nullptr},
    {K::Free, "altDiff", "(difference to WGS84 ellipsoid)"},
    {K::Letter, "altDiffUnit", nullptr},
    {K::Free, "ageOfGPSData", "sec"},
    {K::Word, "GPSStationId", nullptr},
};

constexpr LeafRow kGllLeaves[] = {
    {K::LatLon, "latitude", kLatComment},  {K::Letter, "hemisphere", kNorthSouth},
    {K::LatLon, "longitude", kLonComment}, {K::Letter, "hemisphere", kWestEast},
    {K::Time, "utcTime", kTimeComment},    {K::Letter, "status", "A=valid, V=receiver warning"},
    {K::Letter, "mode", kModeComment},
};

constexpr LeafRow kGsaHeadLeaves[] = {
    {K::Letter, "selMode", "M=manual, A=automatic"},
    {K::Word, "mode", "1=N/A, 2=2D, 3=3D"},
};
constexpr LeafRow kGsaTailLeaves[] = {
    {K::Free, "pdop", nullptr},
    {K::Free, "hdop", nullptr},
    {K::Free, "vdop", nullptr},
};

constexpr std::int32_t kGsvMaxBlocks = 4;
constexpr std::int32_t kGsvFirstField = 4; // of the first satellite block
constexpr std::int32_t kGsvBlockFields = 4;
constexpr LeafRow kGsvHeadLeaves[] = {
    {K::Word, "msgCount", nullptr},
    {K::Word, "msgNbr", nullptr},
    {K::Word, "satCount", nullptr},
};
// The block's second field is named "azimuth" and its third "elevation", although the parser and the
// satellite getters read them the other way round: stored message XML files carry these names.
constexpr LeafRow kGsvBlockLeaves[] = {
    {K::Word, "prn", nullptr},
    {K::Free, "azimuth", "deg"},
    {K::Free, "elevation", nullptr},
    {K::Word, "snr", "dB-Hz"},
};

constexpr LeafRow kRmcLeaves[] = {
    {K::Time, "utcTime", kTimeComment},    {K::Letter, "status", "A=valid, V=invalid"},
    {K::LatLon, "latitude", kLatComment},  {K::Letter, "hemisphere", kNorthSouth},
    {K::LatLon, "longitude", kLonComment}, {K::Letter, "hemisphere", kWestEast},
    {K::Free, "speed", "knots"},           {K::Free, "heading", "deg"},
    {K::Date, "utcDate", "ddmmyy"},        {K::Free, "magneticVariation", "deg"},
    {K::Letter, "hemisphere", kWestEast},  {K::Letter, "mode", kModeComment},
};

constexpr LeafRow kVtgLeaves[] = {
    {K::Free, "heading", "deg"},           {K::Letter, "headingUnit", nullptr},
    {K::Free, "magneticHeading", nullptr}, {K::Letter, "magneticHeadingUnit", nullptr},
    {K::Free, "speed", nullptr},           {K::Letter, "speedUnit", nullptr},
    {K::Free, "speed", nullptr},           {K::Letter, "speedUnit", nullptr},
    {K::Letter, "mode", kModeComment},
};

constexpr LeafRow kZdaLeaves[] = {
    {K::Time, "utcTime", kTimeComment}, {K::Word, "utcDay", nullptr},     {K::Word, "utcMonth", nullptr},
    {K::Word, "utcYear", nullptr},      {K::Word, "localHours", nullptr}, {K::Word, "localMinutes", nullptr},
};

constexpr LeafRow kDtmLeaves[] = {
    {K::Text, "localDatumCode", kDatumComment}, {K::Letter, "localDatumSubcode", nullptr},
    {K::Free, "latitudeOffset", "minutes"},     {K::Letter, "hemisphere", kNorthSouth},
    {K::Free, "longitudeOffset", "minutes"},    {K::Letter, "hemisphere", kWestEast},
    {K::Free, "AltitudeOffset", "meters"},      {K::Text, "datumName", kDatumComment},
};

// Adds the leaves of rows with consecutive field numbers from fieldNumber on; a missing field uses up
// its number all the same.
void AddLeaves(CNmeaField& parent, std::span<const LeafRow> rows, std::int32_t& fieldNumber)
{
    for (const LeafRow& row : rows)
        parent.AddField(row.kind, row.name, fieldNumber++, row.comment);
}

// The tree builders return the first field number they leave to the list of further fields.
template <const auto& Rows>
std::int32_t BuildFixed(CNmeaMsgDesc&, CNmeaField& root, const NmeaSentenceRecord&)
{
    std::int32_t fieldNumber = 1;
    AddLeaves(root, Rows, fieldNumber);
    return fieldNumber;
}

std::int32_t BuildGsa(CNmeaMsgDesc&, CNmeaField& root, const NmeaSentenceRecord& record)
{
    // The PRN fields and the DOPs where the parse found them; fields it could not place are left to
    // the list, so that none is missing from the tree and from the message XML.
    const NmeaGsaRecord* gsa = record.Get<NmeaGsaRecord>();
    const std::int32_t prnCount = gsa != nullptr ? gsa->prnFields : NmeaGsaRecord::kStandardPrnFields;
    const bool dops = gsa == nullptr || gsa->pdopField != 0;
    std::int32_t fieldNumber = 1;
    AddLeaves(root, kGsaHeadLeaves, fieldNumber);
    CNmeaField* satellites = root.AddGroup("satellites");
    // Each PRN is named by its place in the sentence, whatever number of them is present.
    for (std::int32_t i = 0; i < prnCount; ++i)
        if (CNmeaField* prn = satellites->AddField(K::Word, "prn", fieldNumber++, nullptr))
            prn->SetArrayIndex(i);
    if (dops)
        AddLeaves(root, kGsaTailLeaves, fieldNumber);
    return fieldNumber;
}

std::int32_t BuildGsv(CNmeaMsgDesc& desc, CNmeaField& root, const NmeaSentenceRecord& record)
{
    std::int32_t fieldNumber = 1;
    AddLeaves(root, kGsvHeadLeaves, fieldNumber);
    // As many blocks as the parse holds for this sentence of the cycle (0 to 4); blocks that the
    // sentence carries beyond the number its header announces are shown too, so that none of its
    // fields is missing from the tree and from the message XML.
    const NmeaGsvRecord* gsv = record.Get<NmeaGsvRecord>();
    std::int32_t blocks = gsv != nullptr ? gsv->blockCount : 0;
    const auto firstFieldOfBlock = [](std::int32_t block)
    { return kGsvFirstField + kGsvBlockFields * block; };
    while (blocks < kGsvMaxBlocks && desc.FindField(firstFieldOfBlock(blocks), nullptr, nullptr))
        ++blocks;
    for (std::int32_t i = 0; i < blocks; ++i)
    {
        CNmeaField* satellite = root.AddGroup("satellite");
        satellite->SetArrayIndex(i);
        AddLeaves(*satellite, kGsvBlockLeaves, fieldNumber);
    }
    return kGsvFirstField + kGsvMaxBlocks * kGsvBlockFields;
}

// One text leaf per field that exists from firstField on, named "field[n - 1]" for field n.
constexpr const char* kListFieldName = "field";

void AddFieldList(CNmeaField& root, std::int32_t firstField)
{
    for (std::int32_t fieldNumber = firstField;; ++fieldNumber)
    {
        CNmeaField* field = root.AddField(K::Text, kListFieldName, fieldNumber, nullptr);
        if (field == nullptr)
            break;
        field->SetWidth(0, 30);
        field->SetArrayIndex(fieldNumber - 1);
    }
}

// Proprietary and custom sentences: a leaf for every field.
std::int32_t BuildFieldList(CNmeaMsgDesc&, CNmeaField& root, const NmeaSentenceRecord&)
{
    AddFieldList(root, 1);
    return 0;
}

// The field number n of an element named "field_<n - 1>_" (a list leaf's XML name), else 0.
std::int32_t ListFieldNumber(const std::string& elementName)
{
    const std::string_view prefix = kListFieldName;
    if (elementName.size() < prefix.size() + 3 || elementName.back() != '_' ||
        !XmlEqualNoCase(std::string_view(elementName).substr(0, prefix.size()), prefix) ||
        elementName[prefix.size()] != '_')
        return 0;
    std::uint32_t index = 0;
    const std::string_view digits =
        std::string_view(elementName).substr(prefix.size() + 1, elementName.size() - prefix.size() - 2);
    if (!platform::ParseUIntExact(digits, index) || index >= CNmeaMsg::kTextCapacity)
        return 0;
    return static_cast<std::int32_t>(index) + 1;
}

using TreeBuilder = std::int32_t (*)(CNmeaMsgDesc& desc, CNmeaField& root, const NmeaSentenceRecord& record);

struct TreeRow
{
    std::int32_t type;
    TreeBuilder build;
};

// The sentence types that have a tree. Names and description texts come from the sentence table,
// except for the custom sentence, which has no row there.
constexpr TreeRow kTreeRows[] = {
    {NmeaTypeGga, &BuildFixed<kGgaLeaves>},
    {NmeaTypeGll, &BuildFixed<kGllLeaves>},
    {NmeaTypeGsa, &BuildGsa},
    {NmeaTypeGsv, &BuildGsv},
    {NmeaTypeRmc, &BuildFixed<kRmcLeaves>},
    {NmeaTypeVtg, &BuildFixed<kVtgLeaves>},
    {NmeaTypeZda, &BuildFixed<kZdaLeaves>},
    {NmeaTypeDtm, &BuildFixed<kDtmLeaves>},
    {NmeaTypePtrk, &BuildFieldList},
    {NmeaTypeUnknown, &BuildFieldList},
};

const TreeRow* FindTreeRow(std::int32_t type)
{
    for (const TreeRow& row : kTreeRows)
        if (row.type == type)
            return &row;
    return nullptr;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text)
{
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

// Characters that would split the field or end the sentence.
bool BreaksSentence(char c)
{
    return c == ',' || c == '*' || c == '$' || c == '\r' || c == '\n';
}

int TwoDigits(std::string_view text, std::size_t at)
{
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Digits with at most one decimal point, at least one digit.
bool IsUnsignedDecimal(std::string_view text)
{
    bool point = false;
    bool digit = false;
    for (char c : text)
    {
        if (IsDigit(c))
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// A "0x" text of at most eight hexadecimal digits rewritten in decimal; other texts stay as they are.
// False for a "0x" text that is not a hexadecimal number of 32 bits.
bool HexToDecimal(std::string& text)
{
    if (text.size() <= 2 || text.compare(0, 2, "0x") != 0)
        return true;
    std::uint32_t value = 0;
    // More than eight digits would push the first ones out of the 32 bits.
    if (text.size() > 10 || !ParseHex(text, value))
        return false;
    text = platform::FormatC("%u", {value});
    return true;
}

} // namespace

// ---- CNmeaField ---------------------------------------------------------------------------

CNmeaField::CNmeaField(CNmeaMsgDesc* owner, NmeaFieldKind kind)
    : CMsgField(owner), desc_(owner), kind_(kind), generation_(owner != nullptr ? owner->GetGeneration() : 0)
{
}

bool CNmeaField::IsCurrent() const
{
    return desc_ != nullptr && generation_ == desc_->GetGeneration();
}

bool CNmeaField::GetFormat(CMsgFieldFormat& format) const
{
    auto set = [&format](int minLength, int maxLength, bool numbers, bool point, bool text, bool timeDate)
    {
        format.minLength = minLength;
        format.maxLength = maxLength;
        format.numbersOnly = numbers;
        format.decimalPoint = point;
        format.freeText = text;
        format.timeOrDateDigits = timeDate;
    };
    switch (kind_)
    {
    case K::Time:
        set(0, 10, true, false, false, true);
        return true;
    case K::Date:
        set(0, 6, true, false, false, true);
        return true;
    case K::LatLon:
        set(0, 10, true, true, false, false);
        return true;
    case K::Letter:
        set(0, 1, false, false, true, false);
        return true;
    case K::Byte:
        set(0, 4, true, false, false, false);
        return true;
    case K::Word:
        set(0, 6, true, false, false, false);
        return true;
    case K::Free:
        set(0, 10, true, true, false, false);
        return true;
    case K::Text:
        set(minWidth_, maxWidth_, false, false, true, false);
        return true;
    case K::Group:
        break;
    }
    // A group has no editor: the maximum length is left as the caller set it.
    format.minLength = 0;
    format.numbersOnly = true;
    format.decimalPoint = false;
    format.freeText = false;
    format.timeOrDateDigits = false;
    return false;
}

const std::string& CNmeaField::GetValueText()
{
    return fieldText_;
}

bool CNmeaField::ParseValue(std::string& text) const
{
    // A decimal comma in a number is written as a point, never as a separator.
    if (kind_ == K::LatLon || kind_ == K::Free)
        for (char& c : text)
            if (c == ',')
                c = '.';
    for (char c : text)
        if (BreaksSentence(c))
            return false;

    const auto length = static_cast<std::int32_t>(text.size());
    if (kind_ == K::Text)
        return length >= minWidth_ && length <= maxWidth_;
    // An empty field is a sound NMEA field of every other kind (templates are all empty fields).
    if (text.empty())
        return kind_ != K::Group;

    switch (kind_)
    {
    case K::Time:
        if (text.size() != 10 || text[6] != '.' || !AllDigits(std::string_view(text).substr(0, 6)) ||
            !AllDigits(std::string_view(text).substr(7)))
            return false;
        // Three digits of thousandths are always below 1000.
        return TwoDigits(text, 0) < 24 && TwoDigits(text, 2) < 60 && TwoDigits(text, 4) < 60;
    case K::Date:
        // The year digits are free.
        return text.size() == 6 && AllDigits(text) && TwoDigits(text, 0) < 32 && TwoDigits(text, 2) < 13;
    case K::LatLon:
        return IsUnsignedDecimal(text) && StringToDouble(text) <= 18000.0;
    case K::Letter:
        return text.size() == 1;
    case K::Byte:
    case K::Word:
    {
        if (!HexToDecimal(text) || !AllDigits(text))
            return false;
        std::uint32_t value = 0;
        const std::uint32_t limit = kind_ == K::Byte ? 256u : 65536u;
        return platform::ParseUIntExact(text, value) && value < limit;
    }
    case K::Free:
        return true;
    case K::Text:
    case K::Group:
        break;
    }
    return false;
}

bool CNmeaField::SetValueText(const char* text, bool* written)
{
    if (written != nullptr)
        *written = false;
    if (text == nullptr || kind_ == K::Group || !IsCurrent())
        return false;
    std::string value(text);
    // Stored XML may hold any text a received sentence had; only what would break it is refused.
    const bool fromXml = desc_->IsReadingXml();
    if (fromXml ? std::any_of(value.begin(), value.end(), BreaksSentence) : !ParseValue(value))
        return false;
    // The edit rebuilds the tree; this node stays alive (out of date) but is not touched afterwards.
    CNmeaMsgDesc* desc = desc_;
    const std::int32_t fieldNumber = fieldNumber_;
    const bool replaced = desc->ReplaceField(fieldNumber, value.c_str());
    if (replaced && fromXml)
        desc->NoteXmlField(fieldNumber);
    if (replaced && written != nullptr)
        *written = true;
    return replaced;
}

CNmeaField* CNmeaField::AddField(NmeaFieldKind kind, std::string name, std::int32_t fieldNumber,
                                 const char* comment)
{
    int position = 0;
    int length = 0;
    if (desc_ == nullptr || !desc_->FindField(fieldNumber, &position, &length))
        return nullptr;
    auto leaf = std::make_unique<CNmeaField>(desc_, kind);
    leaf->fieldText_ = std::string(
        desc_->GetSentence().substr(static_cast<std::size_t>(position), static_cast<std::size_t>(length)));
    leaf->fieldNumber_ = fieldNumber;
    if (desc_->IsFieldMalformed(fieldNumber))
    {
        leaf->SetComment(comment != nullptr ? std::string(kInvalidComment) + " (" + comment + ")"
                                            : std::string(kInvalidComment));
        leaf->SetFlags(kEditable | kInvalid);
    }
    else
    {
        if (comment != nullptr)
            leaf->SetComment(comment);
        leaf->SetFlags(kEditable);
    }
    leaf->SetByteRange(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(length));
    return AddNamedChild(std::move(name), std::move(leaf));
}

CNmeaField* CNmeaField::AddGroup(std::string name)
{
    return AddNamedChild(std::move(name), std::make_unique<CNmeaField>(desc_, K::Group));
}

CNmeaField* CNmeaField::AddNamedChild(std::string name, std::unique_ptr<CNmeaField> node)
{
    if (!node)
        return nullptr;
    node->SetName(std::move(name));
    CNmeaField* added = node.get();
    AddChild(std::move(node));
    return added;
}

void CNmeaField::SetArrayIndex(std::int32_t index)
{
    isArray_ = true;
    arrayIndex_ = index;
    SetName(platform::FormatC("%s[%d]", {GetName(), index}));
}

void CNmeaField::SetWidth(std::int32_t minWidth, std::int32_t maxWidth)
{
    minWidth_ = minWidth;
    maxWidth_ = maxWidth;
}

// ---- CNmeaMsgDesc -------------------------------------------------------------------------

CNmeaMsgDesc::CNmeaMsgDesc(CNmeaMsg* message) : CMsgDesc(message), nmea_(message) {}

CNmeaMsgDesc::~CNmeaMsgDesc() = default;

CMsgField* CNmeaMsgDesc::GetRoot() const
{
    return root_.get();
}

std::string_view CNmeaMsgDesc::GetSentence() const
{
    if (text_ == nullptr)
        return {};
    const void* nul = std::memchr(text_, '\0', kMaxSentence);
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text_) : kMaxSentence;
    return std::string_view(text_, length);
}

bool CNmeaMsgDesc::IsFieldMalformed(std::int32_t fieldNumber) const
{
    return nmea_ != nullptr && nmea_->GetRecord().IsMalformed(fieldNumber);
}

void CNmeaMsgDesc::SetText(const char* text)
{
    text_ = text;
}

void CNmeaMsgDesc::SetStatusText(MsgStatus status)
{
    SetStatusText(std::string(MsgStatusText(status)));
}

void CNmeaMsgDesc::RetireRoot()
{
    if (root_)
        retired_.push_back(std::move(root_));
}

CNmeaField* CNmeaMsgDesc::NewRoot()
{
    RetireRoot();
    root_ = std::make_unique<CNmeaField>(this, K::Group);
    return root_.get();
}

void CNmeaMsgDesc::PushRoot(std::string name, std::unique_ptr<CNmeaField> node)
{
    if (!node)
        return;
    if (root_ && !name.empty())
        node->AddNamedChild(std::move(name), std::move(root_));
    RetireRoot();
    root_ = std::move(node);
}

void CNmeaMsgDesc::Build()
{
    // Nodes of earlier builds stay alive but become out of date.
    RetireRoot();
    ++generation_;
    wholeSentence_ = false;
    if (nmea_ == nullptr)
        return;
    SetText(reinterpret_cast<const char*>(nmea_->GetData(true)));
    SetStatusText(nmea_->GetStatus());

    const NmeaSentenceRecord& record = nmea_->GetRecord();
    if (const TreeRow* row = FindTreeRow(record.type))
    {
        if (record.type == NmeaTypeUnknown)
        {
            SetName(kCustomName);
            SetDescription(kCustomDescription);
            // A custom sentence may change its address: edits hand over the whole sentence.
            SetWholeSentence();
        }
        else if (const NmeaSentenceEntry* entry = FindNmeaSentenceByType(record.type))
        {
            SetName(std::string(entry->name));
            SetDescription(std::string(entry->description));
        }
        CNmeaField& root = *NewRoot();
        const std::int32_t further = row->build(*this, root, record);
        // Fields a sentence has beyond those of its type (a newer receiver's additions) are shown
        // too, so that none is missing from the tree and from the message XML.
        if (row->build != &BuildFieldList)
            AddFieldList(root, further);
    }
    else
    {
        // No tree of its own, and no "data" left over from an earlier build either.
        SetName(std::string());
        SetDescription(std::string());
    }
    BuildCommonFields(record.type);
}

void CNmeaMsgDesc::BuildCommonFields(std::int32_t sentenceType)
{
    auto top = std::make_unique<CNmeaField>(this, K::Group);
    if (CNmeaField* name = top->AddField(K::Text, "sName", CNmeaField::kAddressField, nullptr))
    {
        // Only a custom sentence may change its address.
        name->SetFlags(sentenceType == NmeaTypeUnknown ? CMsgField::kEditable : 0);
        name->SetWidth(3, 10);
    }
    PushRoot("data", std::move(top));
    if (CNmeaField* crc = root_->AddField(K::Byte, "crc", CNmeaField::kChecksumField, nullptr))
        crc->SetFlags(0);
}

bool CNmeaMsgDesc::FindField(int fieldNumber, int* position, int* length)
{
    if (position != nullptr)
        *position = -1;
    if (length != nullptr)
        *length = 0;
    const std::string_view text = GetSentence();
    if (fieldNumber == CNmeaField::kNoField || text_ == nullptr || fieldNumber < CNmeaField::kChecksumField)
        return false;

    std::size_t start = 0;
    std::size_t count = 0;
    if (fieldNumber == CNmeaField::kChecksumField)
    {
        // Only a built sentence ends in "*hh" CR LF; a received one ends right after the digits.
        if (text.size() < 6 || text[text.size() - 5] != '*')
            return false;
        start = text.size() - 4;
        count = 2;
    }
    else
    {
        if (fieldNumber == CNmeaField::kAddressField)
        {
            if (text.size() < 1)
                return false;
            start = 1;
        }
        else
        {
            // Every ',' opens the next field; the data end at the '*' of the checksum field.
            int remaining = fieldNumber;
            std::size_t i = 0;
            for (; i < text.size() && text[i] != '*'; ++i)
                if (text[i] == ',' && --remaining == 0)
                    break;
            if (i >= text.size() || text[i] != ',')
                return false;
            start = i + 1;
        }
        std::size_t end = start;
        while (end < text.size() && text[end] != ',' && text[end] != '*')
            ++end;
        count = end - start;
    }
    if (position != nullptr)
        *position = static_cast<int>(start);
    if (length != nullptr)
        *length = static_cast<int>(count);
    return true;
}

bool CNmeaMsgDesc::ReplaceField(int fieldNumber, const char* text)
{
    if (fieldNumber == CNmeaField::kNoField || text_ == nullptr || text == nullptr)
        return false;
    const std::string_view sentence = GetSentence();
    const std::size_t added = std::strlen(text);
    if (sentence.size() + 1 + added > CNmeaMsg::kTextCapacity)
        return false;
    int position = 0;
    int length = 0;
    if (!FindField(fieldNumber, &position, &length))
        return false;
    const auto start = static_cast<std::size_t>(position);
    std::string edited(sentence.substr(0, start));
    edited.append(text, added);
    edited.append(sentence.substr(start + static_cast<std::size_t>(length)));
    return SetBytes(reinterpret_cast<const std::uint8_t*>(edited.data()),
                    static_cast<unsigned>(edited.size()));
}

bool CNmeaMsgDesc::SetBytes(const std::uint8_t* bytes, unsigned length)
{
    if (nmea_ == nullptr || bytes == nullptr)
        return false;
    bool accepted = false;
    if (wholeSentence_)
        accepted = nmea_->SetData(bytes, length, true);
    else
    {
        // The data part: behind the first ',' (or from the start) up to the last '*'.
        const std::string_view input(reinterpret_cast<const char*>(bytes), length);
        const std::size_t comma = input.find(',');
        const std::size_t start = comma == std::string_view::npos ? 0 : comma + 1;
        const std::size_t star = input.rfind('*');
        if (star == std::string_view::npos || star < start)
            return false;
        accepted = nmea_->SetData(bytes + start, static_cast<unsigned>(star - start), false);
    }
    if (accepted)
        Build();
    return accepted;
}

void CNmeaMsgDesc::NoteXmlField(std::int32_t fieldNumber)
{
    lastXmlField_ = std::max(lastXmlField_, fieldNumber);
}

bool CNmeaMsgDesc::ApplyGsaXml(CXmlNode* root)
{
    CXmlNode* data = root != nullptr ? root->FindChild("data") : nullptr;
    if (data == nullptr)
        return XmlToMsgDesc(this, root);
    const auto named = [](const std::string& name, std::string_view base)
    { return XmlEqualNoCase(name, base); };
    // Field texts in field order from field 1 on; false for an element no GSA has or a text that
    // would split the sentence.
    std::vector<std::string> fields;
    const auto take = [&fields](CXmlNode* element)
    {
        std::string value = element->GetAttribute("Value");
        if (std::any_of(value.begin(), value.end(), BreaksSentence))
            return false;
        fields.push_back(std::move(value));
        return true;
    };
    for (CXmlNode* element = data->GetFirstChild(); element != nullptr; element = element->GetNextSibling())
    {
        const std::string& name = element->GetName();
        if (name.empty())
            continue;
        if (const std::int32_t number = ListFieldNumber(name); number > 0)
        {
            if (static_cast<std::size_t>(number) <= fields.size())
                return false;
            fields.resize(static_cast<std::size_t>(number) - 1);
            if (!take(element))
                return false;
        }
        else if (named(name, "satellites"))
        {
            for (CXmlNode* prn = element->GetFirstChild(); prn != nullptr; prn = prn->GetNextSibling())
                if (!prn->GetName().empty() &&
                    (!named(prn->GetName(), "prn_" + std::to_string(fields.size() - 2) + "_") || !take(prn)))
                    return false;
        }
        else if (!(named(name, "selMode") || named(name, "mode") || named(name, "pdop") ||
                   named(name, "hdop") || named(name, "vdop")) ||
                 !take(element))
            return false;
    }
    if (fields.empty())
        return true;
    std::string sentence = "$GPGSA,";
    for (std::size_t i = 0; i < fields.size(); ++i)
        sentence += (i == 0 ? "" : ",") + fields[i];
    sentence += '*';
    return SetBytes(reinterpret_cast<const std::uint8_t*>(sentence.data()),
                    static_cast<unsigned>(sentence.size()));
}

bool CNmeaMsgDesc::ApplyXml(CMsgDesc* desc, CXmlNode* root)
{
    auto* nmea = dynamic_cast<CNmeaMsgDesc*>(desc);
    if (nmea == nullptr)
        return XmlToMsgDesc(desc, root);
    if (nmea->nmea_ != nullptr && nmea->nmea_->GetRecord().type == NmeaTypeGsa)
        return nmea->ApplyGsaXml(root);
    // Fields beyond those of the type get room first, so that their elements find their leaves.
    std::int32_t listed = 0;
    if (CXmlNode* data = root != nullptr ? root->FindChild("data") : nullptr)
        for (CXmlNode* element = data->GetFirstChild(); element != nullptr;
             element = element->GetNextSibling())
            listed = std::max(listed, ListFieldNumber(element->GetName()));
    const std::string_view sentence = nmea->GetSentence();
    const auto present = static_cast<std::int32_t>(std::count(sentence.begin(), sentence.end(), ','));
    if (listed > present)
    {
        std::string padded(sentence.substr(0, sentence.rfind('*')));
        padded.append(static_cast<std::size_t>(listed - present), ',');
        padded += '*';
        if (!nmea->SetBytes(reinterpret_cast<const std::uint8_t*>(padded.data()),
                            static_cast<unsigned>(padded.size())))
            return false;
    }
    nmea->readingXml_ = true;
    nmea->lastXmlField_ = -1;
    const bool ok = XmlToMsgDesc(desc, root);
    nmea->readingXml_ = false;
    // A sentence with fewer fields than its type has (a received one) is written with the fields it
    // had: the fields after the last one named were not in it. Only a sentence that hands over its
    // address (a custom one) can lose the separator behind it.
    const std::int32_t last = nmea->lastXmlField_;
    if (!ok || last < 0 || (last == 0 && !nmea->IsWholeSentence()))
        return ok;
    int position = 0;
    if (!nmea->FindField(last + 1, &position, nullptr))
        return true;
    const std::string_view filled = nmea->GetSentence();
    const std::string shortened = std::string(filled.substr(0, static_cast<std::size_t>(position) - 1)) + "*";
    return nmea->SetBytes(reinterpret_cast<const std::uint8_t*>(shortened.data()),
                          static_cast<unsigned>(shortened.size()));
}

bool CNmeaMsgDesc::MakeNewMessage()
{
    IMsgOwner* owner = GetOwner();
    if (owner == nullptr || nmea_ == nullptr)
        return false;
    CNmeaMsg* message = CNmeaMsg::Create();
    if (message == nullptr)
        return false;
    bool taken = message->CreateEmpty(nmea_->GetName().c_str(), nmea_);
    if (taken)
    {
        message->SetReceiverIndex(nmea_->GetReceiverIndex());
        message->SetStatus(MsgStatus::SentMessage);
        taken = owner->OnNewMessage(message);
    }
    // The owner took its own reference if it keeps the message.
    message->Release();
    return taken;
}

// ---- CNmeaMsg -----------------------------------------------------------------------------

CMsgDesc* CNmeaMsg::CreateDesc()
{
    auto* desc = new (std::nothrow) CNmeaMsgDesc(this);
    if (desc == nullptr)
        return nullptr;
    try
    {
        desc->Build();
    }
    catch (const std::bad_alloc&)
    {
        desc->Release();
        return nullptr;
    }
    return desc;
}
