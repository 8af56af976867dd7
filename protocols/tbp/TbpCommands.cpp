// TBP commands from command records and configuration answers decoded back, with the code maps of both
// variants.
#include "protocols/tbp/TbpCommands.h"

#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "protocols/tbp/TbpMsg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>

namespace tbp
{
namespace
{

struct CodePair
{
    std::uint16_t code;
    std::uint16_t value;
};

// Abstract code -> TBP value. A code missing from a table keeps its value (first variant, so 404 and
// plain section numbers pass through) or gives 0 (second variant).
constexpr CodePair kFirstCodes[] = {
    {100, 0},  {101, 1},  {102, 2}, {200, 0}, {201, 0x0101}, {300, 0}, {301, 10}, {302, 9}, {303, 13},
    {304, 16}, {305, 17}, {400, 0}, {401, 1}, {402, 2},      {403, 3}, {405, 4},  {406, 5}, {407, 6},
    {408, 7},  {500, 0},  {501, 1}, {502, 2}, {503, 3},      {600, 0}, {601, 1},  {602, 2},
};

// The second variant's own values; 305 and 406 to 408 have none (they give 0 like any unknown code).
constexpr CodePair kSecondCodes[] = {
    {100, 0},  {101, 1},  {102, 0x0201}, {200, 0}, {201, 0x0101}, {300, 0}, {301, 10}, {302, 9},
    {303, 13}, {304, 16}, {400, 0},      {401, 1}, {402, 5},      {403, 2}, {404, 3},  {405, 4},
    {500, 0},  {501, 1},  {502, 2},      {503, 3}, {600, 0},      {601, 1}, {602, 2},
};

// TBP value -> abstract code, per kind.
struct ReverseRow
{
    std::uint16_t kind;
    std::uint16_t value;
    std::uint16_t code;
};

constexpr ReverseRow kFirstReverse[] = {
    {100, 0, 100}, {100, 1, 101},  {100, 2, 102},  {200, 0, 200},  {200, 0x0101, 201}, {300, 0, 300},
    {300, 9, 302}, {300, 10, 301}, {300, 13, 303}, {300, 16, 304}, {300, 17, 305},     {400, 0, 400},
    {400, 1, 401}, {400, 2, 402},  {400, 3, 403},  {400, 4, 405},  {400, 5, 406},      {400, 6, 407},
    {400, 7, 408}, {500, 0, 500},  {500, 1, 501},  {500, 2, 502},  {500, 3, 503},      {600, 0, 600},
    {600, 1, 601}, {600, 2, 602},
};

constexpr ReverseRow kSecondReverse[] = {
    {100, 0, 100}, {100, 1, 101}, {100, 0x0201, 102}, {100, 0x1100, 102}, {200, 0, 200},  {200, 0x0101, 201},
    {300, 0, 300}, {300, 9, 302}, {300, 10, 301},     {300, 13, 303},     {300, 16, 304}, {400, 0, 400},
    {400, 1, 401}, {400, 2, 403}, {400, 3, 404},      {400, 4, 405},      {400, 5, 402},  {500, 0, 500},
    {500, 1, 501}, {500, 2, 502}, {500, 3, 503},      {600, 0, 600},      {600, 1, 601},  {600, 2, 602},
};

// ---- Section tables ----------------------------------------------------------------------------------

// How one value stands in a data part.
enum class Pack : std::uint8_t
{
    Absent,  // not in this variant
    Word,    // unsigned 16-bit
    Short,   // signed 16-bit
    Dword,   // 32-bit unsigned, low word first
    Long,    // 32-bit signed, low word first
    Float48, // three words
    Text,    // characters, two a word (limit: characters packed; text: bytes a decoded text may cover)
    Code     // a word through the variant's code map (codeKind: the kind decoding reads it back with)
};

struct Slot
{
    std::uint16_t word = 0; // data word
    Pack pack = Pack::Absent;
    std::uint16_t limit = 0;     // Text: characters packed at most
    std::uint16_t fieldSize = 0; // Text: bytes of the text field a decoded text is read from at most
    std::uint16_t codeKind = 0;  // Code: kind of FromTbpCode
};

constexpr Slot W(std::uint16_t word)
{
    return {word, Pack::Word, 0, 0, 0};
}
constexpr Slot S(std::uint16_t word)
{
    return {word, Pack::Short, 0, 0, 0};
}
constexpr Slot D(std::uint16_t word)
{
    return {word, Pack::Dword, 0, 0, 0};
}
constexpr Slot L(std::uint16_t word)
{
    return {word, Pack::Long, 0, 0, 0};
}
constexpr Slot F(std::uint16_t word)
{
    return {word, Pack::Float48, 0, 0, 0};
}
constexpr Slot T(std::uint16_t word, std::uint16_t limit, std::uint16_t fieldSize)
{
    return {word, Pack::Text, limit, fieldSize, 0};
}
constexpr Slot C(std::uint16_t word, std::uint16_t kind)
{
    return {word, Pack::Code, 0, 0, kind};
}
constexpr Slot None{};

// One key of a section: where it stands in the first and in the second variant's data part.
struct ValueRow
{
    int fieldId;
    Slot first;
    Slot second;
};

constexpr ValueRow kOutput[] = {
    // The protocol word is decoded as it stands (no code of the 200 kind comes back).
    {FieldId::OutputProtocol, C(4, 0), C(3, 0)},
    {FieldId::OutputPort, W(5), W(4)},
    {FieldId::OutputInterval, W(6), W(5)},
    {FieldId::OutputSpeed, D(7), D(7)},
};

constexpr ValueRow kDynamics[] = {
    {FieldId::DynMinSpeed, F(4), W(3)},
    {FieldId::DynMaxSpeed, F(7), W(4)},
    {FieldId::DynMinClimb, F(10), W(5)},
    {FieldId::DynMaxClimb, F(13), W(6)},
    {FieldId::DynMaxVelocity, F(16), W(7)},
    {FieldId::DynMaxAcceleration, F(19), W(8)},
    {FieldId::DynMaxAltitude, F(22), W(9)},
    {FieldId::DynMinAltitude, F(25), S(10)},
    {FieldId::DynLgfPosChangeLimit, F(28), D(11)},
    {FieldId::DynLgfSaveInterval, D(31), D(13)},
    {FieldId::DynSignalStrength, S(33), S(15)},
    {FieldId::DynTEff, W(34), W(16)},
    {FieldId::DynCcCn0Diff, S(35), S(17)},
};

constexpr ValueRow kUser[] = {
    {FieldId::UserHourZone, S(4), S(3)},
    {FieldId::UserMinZone, W(5), W(4)},
};

constexpr ValueRow kDebugger[] = {
    {FieldId::DebugInterval, D(4), W(3)},
    {FieldId::DebugGpioLed, W(6), W(4)},
};

constexpr ValueRow kNavigation[] = {
    {FieldId::NavWeek, W(4), W(13)}, {FieldId::NavTow, D(5), D(11)},  {FieldId::NavLgfX, F(7), L(3)},
    {FieldId::NavLgfY, F(10), L(5)}, {FieldId::NavLgfZ, F(13), L(7)}, {FieldId::NavMclkOffset, F(16), L(9)},
    {FieldId::NavA0, S(19), S(15)},  {FieldId::NavA1, S(20), S(16)},  {FieldId::NavA2, S(21), S(17)},
    {FieldId::NavA3, S(22), S(18)},  {FieldId::NavB0, S(23), S(19)},  {FieldId::NavB1, S(24), S(20)},
    {FieldId::NavB2, S(25), S(21)},  {FieldId::NavB3, S(26), S(22)},
};

// The first variant's one clock value (RF_mclk) is carried as the MCLK key (33), the key the
// version display shows as "MCLK" for that variant; its decoder reports 31, 32 and 34 as 0.
constexpr ValueRow kVersion[] = {
    {FieldId::VersionProduct, T(6, 20, 40), T(7, 24, 48)},
    {FieldId::VersionBaseband, W(26), W(4)},
    {FieldId::VersionFlash, W(27), W(31)},
    {FieldId::VersionTcxoFreq25C, None, L(33)},
    {FieldId::VersionSerial, D(4), D(5)},
    {FieldId::VersionTbp, W(28), W(3)},
    {FieldId::VersionRfIc, S(29), S(35)},
    {FieldId::VersionRfMode, S(30), S(36)},
    {FieldId::VersionRfXcs, S(31), S(37)},
    {FieldId::VersionTcxoPpb, None, W(38)},
    {FieldId::VersionTcxoFreq, None, L(39)},
    {FieldId::VersionNominalMclk, D(32), L(41)},
    {FieldId::VersionNominalMclkFraction, None, S(43)},
};

constexpr ValueRow kControl[] = {
    {FieldId::ControlMode, C(4, kCodeKindMode), C(3, kCodeKindMode)},
    {FieldId::ControlSleep, C(5, kCodeKindSleep), C(4, kCodeKindSleep)},
    {FieldId::ControlWinMode, C(6, kCodeKindWinMode), C(5, kCodeKindWinMode)},
};

constexpr ValueRow kAlgorithm[] = {
    {FieldId::AlgoSbas, W(4), W(3)},
    {FieldId::AlgoPrefilter, W(5), W(4)},
    {FieldId::AlgoRaimMode, W(6), W(5)},
    {FieldId::AlgoNavMode, W(7), W(6)},
    {FieldId::AlgoPostfilter, W(8), W(7)},
    {FieldId::AlgoEleHard, S(9), S(9)},
    {FieldId::AlgoEleSoft, S(10), S(8)},
    {FieldId::AlgoAltAiding, W(11), W(10)},
    {FieldId::AlgoAltAidingValue, F(12), W(11)},
    {FieldId::AlgoEnvironment, W(15), W(12)},
    {FieldId::AlgoIntervalEphe, W(16), W(13)},
    {FieldId::AlgoIntervalAlm, W(17), W(14)},
    {FieldId::AlgoIntervalIono, W(18), W(15)},
    {FieldId::AlgoMeasPseVar, F(19), F(16)},
    {FieldId::AlgoMeasDopVar, F(22), F(19)},
    {FieldId::AlgoProcessSpVar, F(25), F(22)},
    {FieldId::AlgoProcessSgVar, F(28), F(25)},
    {FieldId::AlgoProcessSfVar, F(31), F(28)},
};

constexpr ValueRow kAntenna[] = {
    {FieldId::AntennaCableLength, W(4), W(3)},
};

constexpr ValueRow kDatum[] = {
    {FieldId::DatumDx, F(4), S(3)},    {FieldId::DatumDy, F(7), S(4)},
    {FieldId::DatumDz, F(10), S(5)},   {FieldId::DatumDa, F(13), F(7)},
    {FieldId::DatumDf, F(16), F(10)},  {FieldId::DatumName, T(19, 8, 16), T(13, 8, 16)},
    {FieldId::DatumSet, W(27), W(21)},
};

constexpr ValueRow kDatumSelect[] = {
    {FieldId::DatumSelectSet, W(4), W(3)},
};

constexpr ValueRow kPinning[] = {
    {FieldId::PinPositionThreshold, F(4), None},
    {FieldId::PinVelocityThreshold, F(7), None},
};

struct SectionRow
{
    std::uint16_t section;
    std::span<const ValueRow> values;
    std::uint16_t firstSetBytes;  // first variant: payload bytes a set command carries (0: none)
    std::uint16_t secondBytes;    // second variant: payload bytes of the section (0: packs nothing)
    std::uint16_t secondMinWords; // second variant: payload words an answer needs to be decoded
};

constexpr SectionRow kSections[] = {
    {0, kOutput, 110, 112, 56}, {1, kDynamics, 0, 32, 16},   {3, kUser, 0, 4, 2},
    {4, kDebugger, 0, 4, 2},    {8, kNavigation, 0, 40, 20}, {9, kVersion, 0, 84, 42},
    {10, kControl, 0, 12, 6},   {11, kAlgorithm, 0, 56, 28}, {12, kAntenna, 0, 4, 2},
    {13, kDatum, 48, 40, 20},   {16, kDatumSelect, 2, 4, 2}, {17, kPinning, 12, 0, 0},
};

const SectionRow* FindSection(std::uint16_t section)
{
    for (const SectionRow& row : kSections)
        if (row.section == section)
            return &row;
    return nullptr;
}

constexpr std::uint16_t kOutputSection = 0;
constexpr std::uint16_t kVersionSection = 9;
constexpr std::uint16_t kDatumSection = 13;
constexpr std::uint16_t kDatumSelectSection = 16;
constexpr std::uint16_t kMaskWord = 9; // first output mask, both variants
constexpr int kMaxMasks = 50;

// ---- Packing ----------------------------------------------------------------------------------------

// The data words of a command being built (host order); writes outside it are dropped.
class WordBuffer
{
public:
    explicit WordBuffer(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    void Word(std::size_t word, std::uint16_t value)
    {
        const std::size_t at = 2 * word;
        if (at + 2 > bytes_.size())
            return;
        bytes_[at] = static_cast<std::uint8_t>(value & 0xFF);
        bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    std::uint16_t Word(std::size_t word) const { return LoadWord(bytes_, word); }
    void Dword(std::size_t word, std::uint32_t value)
    {
        Word(word, static_cast<std::uint16_t>(value & 0xFFFF));
        Word(word + 1, static_cast<std::uint16_t>(value >> 16));
    }
    void Float(std::size_t word, double value)
    {
        if (2 * word + 6 <= bytes_.size())
            EncodeFloat48(bytes_.subspan(2 * word, 6), value);
    }
    void Text(std::size_t word, const char* text, std::size_t limit)
    {
        const std::size_t at = 2 * word;
        if (at >= bytes_.size())
            return;
        const std::size_t n = std::min({std::strlen(text), limit, bytes_.size() - at});
        std::memcpy(bytes_.data() + at, text, n);
    }

private:
    std::span<std::uint8_t> bytes_;
};

void PackValue(const TbpVariant& variant, WordBuffer& out, const Slot& slot, CFieldRecord& record, int id)
{
    if (slot.pack == Pack::Absent || !record.Contains(id))
        return;
    const CFieldValue* value = record.GetField(id);
    switch (slot.pack)
    {
    case Pack::Absent:
        break;
    case Pack::Word:
    case Pack::Short:
        out.Word(slot.word, value->AsWord());
        break;
    case Pack::Dword:
        out.Dword(slot.word, value->AsUInt());
        break;
    case Pack::Long:
        out.Dword(slot.word, static_cast<std::uint32_t>(value->AsInt()));
        break;
    case Pack::Float48:
        out.Float(slot.word, value->AsDouble());
        break;
    case Pack::Text:
        out.Text(slot.word, value->GetText(), slot.limit);
        break;
    case Pack::Code:
        out.Word(slot.word, ToTbpCode(variant, value->AsWord()));
        break;
    }
}

// The output masks: the first FieldId 9 elements of FieldId 10, stopping before the first 0. False
// when the count is negative or more than the array holds or 50: it does not fit, and a command that
// silently carried fewer masks than asked would change the receiver's output.
bool PackMasks(WordBuffer& out, CFieldRecord& record)
{
    const int count =
        record.Contains(FieldId::OutputMaskCount) ? record.GetField(FieldId::OutputMaskCount)->AsInt() : 0;
    if (count == 0)
        return true;
    if (count < 0 || count > kMaxMasks || !record.Contains(FieldId::OutputMasks))
        return false;
    const CFieldValue* masks = record.GetField(FieldId::OutputMasks);
    const std::uint16_t* words = masks->GetWordArray();
    if (words == nullptr || masks->GetCount() < count)
        return false;
    for (int i = 0; i < count && words[i] != 0; ++i)
        out.Word(kMaskWord + static_cast<std::size_t>(i), words[i]);
    return true;
}

// Packs the section's values; false when a value does not fit.
bool PackSection(const TbpVariant& variant, WordBuffer& out, const SectionRow& section, CFieldRecord& record)
{
    const bool first = variant.number == 1;
    for (const ValueRow& row : section.values)
        PackValue(variant, out, first ? row.first : row.second, record, row.fieldId);
    if (section.section == kOutputSection)
        return PackMasks(out, record);
    return true;
}

// ---- Decoding ---------------------------------------------------------------------------------------

std::uint32_t DataDword(const CTbpMsgBase& msg, std::size_t word)
{
    return static_cast<std::uint32_t>(msg.DataWord(word)) |
           (static_cast<std::uint32_t>(msg.DataWord(word + 1)) << 16);
}

// A text from data word `word`: its bytes up to the first zero byte, within the text field and the
// data part.
std::string DataTextAt(const CTbpMsgBase& msg, std::size_t word, std::size_t fieldSize)
{
    const std::size_t dataBytes = 2u * msg.BoundedDataWords();
    const std::size_t at = 2 * word;
    if (at >= dataBytes)
        return {};
    const std::size_t size = std::min(fieldSize, dataBytes - at);
    const auto* text = reinterpret_cast<const char*>(msg.Frame().data() + kHeaderBytes + at);
    const void* nul = std::memchr(text, '\0', size);
    return std::string(text, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                                            : size);
}

void DecodeValue(const CTbpMsgBase& msg, const Slot& slot, CFieldRecord& record, int id)
{
    if (slot.pack == Pack::Absent)
        return;
    CFieldValue* value = record.GetField(id);
    switch (slot.pack)
    {
    case Pack::Absent:
        break;
    case Pack::Word:
        value->SetWord(msg.DataWord(slot.word));
        break;
    case Pack::Short:
        value->SetShort(static_cast<std::int16_t>(msg.DataWord(slot.word)));
        break;
    case Pack::Dword:
        value->SetDword(DataDword(msg, slot.word));
        break;
    case Pack::Long:
        value->SetInt(static_cast<std::int32_t>(DataDword(msg, slot.word)));
        break;
    case Pack::Float48:
    {
        std::array<std::uint16_t, 3> words{msg.DataWord(slot.word), msg.DataWord(slot.word + 1u),
                                           msg.DataWord(slot.word + 2u)};
        value->SetDouble(DecodeFloat48(words.data()));
        break;
    }
    case Pack::Text:
        value->SetString(DataTextAt(msg, slot.word, slot.fieldSize));
        break;
    case Pack::Code:
        value->SetWord(slot.codeKind == 0
                           ? msg.DataWord(slot.word)
                           : FromTbpCode(msg.Variant(), msg.DataWord(slot.word), slot.codeKind));
        break;
    }
}

void DecodeSection(const CTbpMsgBase& msg, const SectionRow& section, CFieldRecord& record)
{
    const bool first = msg.Variant().number == 1;
    if (section.section == kVersionSection)
    {
        // Learning the version touches only the variant's program-wide clock, not this message.
        const_cast<CTbpMsgBase&>(msg).LearnVersion();
    }
    for (const ValueRow& row : section.values)
        DecodeValue(msg, first ? row.first : row.second, record, row.fieldId);
    if (section.section == kOutputSection)
    {
        std::array<std::uint16_t, kMaxMasks> masks{};
        for (std::size_t i = 0; i < masks.size(); ++i)
            masks[i] = msg.DataWord(kMaskWord + i);
        record.GetField(FieldId::OutputMaskCount)->SetInt(kMaxMasks);
        record.GetField(FieldId::OutputMasks)->SetWordArray(masks.data(), kMaxMasks);
    }
    if (first && section.section == kVersionSection)
    {
        record.GetField(FieldId::VersionTcxoPpb)->SetInt(0);
        record.GetField(FieldId::VersionTcxoFreq)->SetInt(0);
        record.GetField(FieldId::VersionNominalMclkFraction)->SetInt(0);
    }
    if (section.section == kDatumSection)
        record.GetField(FieldId::DataLength)->SetWord(first ? 2 : 40);
    else if (section.section == kDatumSelectSection)
        record.GetField(FieldId::DataLength)->SetWord(first ? 2 : 4);
}

// Data part bytes of a first-variant command, and of a second-variant one behind its three ignored
// header words.
constexpr std::size_t kFirstCommandBytes = 118;
constexpr std::size_t kSecondPrefixBytes = 6;
constexpr std::size_t kSecondCommandBytes = kSecondPrefixBytes + 118;
constexpr std::uint16_t kSecondQueryClass = 0x1100;
constexpr std::uint16_t kSecondControlClass = 0x0201;

} // namespace

// ---- Code maps ----------------------------------------------------------------------------------------

std::uint16_t FirstToTbpCode(std::uint16_t code)
{
    for (const CodePair& pair : kFirstCodes)
        if (pair.code == code)
            return pair.value;
    return code;
}

std::uint16_t FirstFromTbpCode(std::uint16_t value, std::uint16_t kind)
{
    for (const ReverseRow& row : kFirstReverse)
        if (row.kind == kind && row.value == value)
            return row.code;
    return value;
}

bool SecondHasTbpCode(std::uint16_t code)
{
    for (const CodePair& pair : kSecondCodes)
        if (pair.code == code)
            return true;
    return false;
}

std::uint16_t SecondToTbpCode(std::uint16_t code)
{
    for (const CodePair& pair : kSecondCodes)
        if (pair.code == code)
            return pair.value;
    return 0;
}

std::uint16_t SecondFromTbpCode(std::uint16_t value, std::uint16_t kind)
{
    for (const ReverseRow& row : kSecondReverse)
        if (row.kind == kind && row.value == value)
            return row.code;
    return 0;
}

std::uint16_t ToTbpCode(const TbpVariant& variant, std::uint16_t code)
{
    return variant.number == 1 ? FirstToTbpCode(code) : SecondToTbpCode(code);
}

std::uint16_t FromTbpCode(const TbpVariant& variant, std::uint16_t value, std::uint16_t kind)
{
    return variant.number == 1 ? FirstFromTbpCode(value, kind) : SecondFromTbpCode(value, kind);
}

} // namespace tbp

// ---- Commands -----------------------------------------------------------------------------------------

bool CTbpMsgBase::BuildFromParams(CFieldRecord* params)
{
    if (params == nullptr)
        return false;
    const tbp::TbpVariant& variant = Variant();
    const auto key = [params](int id) -> std::uint16_t
    { return params->Contains(id) ? params->GetField(id)->AsWord() : 0; };

    if (variant.number == 1)
    {
        std::array<std::uint8_t, tbp::kFirstCommandBytes> buffer{};
        tbp::WordBuffer words(buffer);
        words.Word(0, tbp::FirstToTbpCode(key(FieldId::CommandClass)));
        words.Word(1, tbp::FirstToTbpCode(key(FieldId::Command)));
        if (const tbp::SectionRow* section = tbp::FindSection(words.Word(1)))
        {
            if (!tbp::PackSection(variant, words, *section, *params))
                return false;
            words.Word(3, section->firstSetBytes);
        }
        std::size_t length = 8;
        switch (words.Word(0))
        {
        case 0: // query: the whole buffer, packed values included
            words.Word(3, 0);
            length = buffer.size();
            break;
        case 1: // set: the header words and the section's payload
            length = 8u + words.Word(3);
            break;
        case 2: // control: words 0 to 6
            length = 14;
            break;
        default:
            break;
        }
        return SetData(buffer.data(), static_cast<unsigned>(length), false);
    }

    // The second variant has no value for some codes; sending such a command as section 0 or as a
    // query would change or read what nobody asked for (a "set" of section 0 zeroes the receiver's
    // output settings), so it is not built at all.
    const std::uint16_t classCode = key(FieldId::CommandClass);
    const std::uint16_t sectionCode = key(FieldId::Command);
    if (!tbp::SecondHasTbpCode(classCode) || classCode / 100 != 1 || !tbp::SecondHasTbpCode(sectionCode) ||
        sectionCode / 100 != 3)
        return false;
    std::array<std::uint8_t, tbp::kSecondCommandBytes> buffer{};
    tbp::WordBuffer words(std::span<std::uint8_t>(buffer).subspan(tbp::kSecondPrefixBytes));
    words.Word(1, tbp::SecondToTbpCode(classCode));
    words.Word(0, tbp::SecondToTbpCode(sectionCode));
    std::size_t payloadBytes = 0;
    if (const tbp::SectionRow* section = tbp::FindSection(words.Word(0)))
    {
        if (!tbp::PackSection(variant, words, *section, *params))
            return false;
        payloadBytes = section->secondBytes;
    }
    std::size_t length = payloadBytes;
    switch (words.Word(1))
    {
    case 0: // query: the section and its payload length in words
        words.Word(1, tbp::kSecondQueryClass);
        words.Word(3, static_cast<std::uint16_t>(payloadBytes / 2));
        length = 16;
        break;
    case 1:
    case tbp::kSecondControlClass:
        length = payloadBytes + 12;
        break;
    default:
        break;
    }
    if (length == 0)
        return false;
    return SetData(buffer.data(), static_cast<unsigned>(length), false);
}

bool CTbpMsgBase::DecodeToParams(CFieldRecord* params) const
{
    const std::uint16_t id = FrameMsgId();
    if (params == nullptr || (id != tbp::kIdConfigReply && (id >> 8) != 3))
        return false;
    params->ClearAll();
    if (Variant().number == 1)
    {
        params->GetField(FieldId::CommandClass)
            ->SetWord(tbp::FirstFromTbpCode(DataWord(0), tbp::kCodeKindClass));
        params->GetField(FieldId::Subsection)->SetWord(DataWord(2));
        params->GetField(FieldId::Command)
            ->SetWord(tbp::FirstFromTbpCode(DataWord(1), tbp::kCodeKindSection));
        params->GetField(FieldId::DataLength)->SetWord(static_cast<std::uint16_t>(2u * DataWord(3)));
        if (const tbp::SectionRow* section = tbp::FindSection(DataWord(1)))
            tbp::DecodeSection(*this, *section, *params);
        return false;
    }
    if (FrameDataLength() < 3)
        return false;
    params->GetField(FieldId::CommandClass)
        ->SetWord(tbp::SecondFromTbpCode(DataWord(1), tbp::kCodeKindClass));
    params->GetField(FieldId::Subsection)->SetWord(DataWord(2));
    params->GetField(FieldId::Command)->SetWord(tbp::SecondFromTbpCode(DataWord(0), tbp::kCodeKindSection));
    params->GetField(FieldId::DataLength)->SetWord(24);
    const tbp::SectionRow* section = tbp::FindSection(DataWord(0));
    const std::uint32_t payloadWords = BoundedDataWords() - 3u;
    if (section != nullptr && section->secondMinWords > 0 && payloadWords >= section->secondMinWords)
        tbp::DecodeSection(*this, *section, *params);
    return false;
}
