// Proprietary "$PTRK" commands and answers of CNmeaMsg: building commands, decoding answers, tags and
// learning the receiver's TBP frame variant.
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "platform/Numbers.h"
#include "protocols/nmea/NmeaMsg.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Command classes and configuration sections of a command record (FieldId::CommandClass, ::Command).
constexpr std::uint16_t kClassQuery = 100;
constexpr std::uint16_t kClassSetting = 101;
constexpr std::uint16_t kClassAction = 102;
constexpr std::uint16_t kSectionOutput = 300;
constexpr std::uint16_t kSectionControl = 301;
constexpr std::uint16_t kSectionVersion = 302;
constexpr std::uint16_t kSectionDatum = 303;
constexpr std::uint16_t kSectionDatumSelect = 304;

constexpr std::uint16_t kStartStop = 400;
constexpr std::uint16_t kSleepOn = 601;

// Receiver item numbers of the sections that commands address.
constexpr int kItemOutput = 0;
constexpr int kItemControl = 10;
constexpr int kItemDatumSelect = 16;

// Most message-mask entries an output answer carries.
constexpr int kMaxMaskEntries = 50;

// Abstract record codes and the receiver's numbers for them. A code's group is its hundreds.
struct PtrkCode
{
    std::uint16_t code;
    std::uint16_t number;
};

constexpr PtrkCode kPtrkCodes[] = {
    // command class
    {100, 0},
    {101, 1},
    {102, 2},
    // protocol selection: input and output protocol byte, both TBP
    {200, 0},
    {201, 0x0101},
    // sections
    {300, 0},
    {301, 10},
    {302, 9},
    {303, 13},
    {304, 16},
    {305, 17},
    // start modes; 404 (fast start) has no number of its own
    {400, 0},
    {401, 1},
    {402, 2},
    {403, 3},
    {405, 4},
    {406, 5},
    {407, 6},
    {408, 7},
    // window modes
    {500, 0},
    {501, 1},
    {502, 2},
    {503, 3},
    // sleep
    {600, 0},
    {601, 1},
    {602, 2},
};

// Mode words of a start action, by start-mode code.
struct StartWord
{
    std::uint16_t code;
    const char* word;
};

constexpr StartWord kStartWords[] = {
    {401, "COLD"}, {402, "WARM"}, {403, "HOT"}, {404, "FAST"}, {405, "AUTO"},
};

// The value of a record key, or 0 when the record does not hold the key. Reading never adds keys to
// the caller's record.
std::uint16_t KeyWord(CFieldRecord& record, int id)
{
    return record.Contains(id) ? record.GetField(id)->AsWord() : 0;
}

std::int32_t KeyInt(CFieldRecord& record, int id)
{
    return record.Contains(id) ? record.GetField(id)->AsInt() : 0;
}

std::uint32_t KeyUInt(CFieldRecord& record, int id)
{
    return record.Contains(id) ? record.GetField(id)->AsUInt() : 0;
}

// major x 256 + minor of the first "<marker><major>.<minor>" in text; 0 without the marker. The minor
// number is read after the first '.' anywhere behind the marker (0 when there is none).
std::int64_t TbpVersionAfter(std::string_view text, std::string_view marker)
{
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos)
        return 0;
    const std::string_view behind = text.substr(at + marker.size());
    const std::int64_t major = platform::ParseIntPrefix(behind);
    std::int64_t minor = 0;
    const std::size_t dot = behind.find('.');
    if (dot != std::string_view::npos)
        minor = platform::ParseIntPrefix(behind.substr(dot + 1));
    return major * 256 + minor;
}

// The TBP frame variant a configuration answer announces: 1 for protocol version 0.9, 2 for 1.0,
// 0 for any other version or none.
std::int32_t VariantOfAnswer(std::string_view sentence)
{
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = sentence.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return 0;
    sentence = sentence.substr(first, sentence.find_last_not_of(kBlanks) - first + 1);
    const std::int64_t version = TbpVersionAfter(sentence, ",TBP_");
    if (version == 0x0009)
        return 1;
    if (version == 0x0100)
        return 2;
    return 0;
}

// Sequential reader of the comma-separated fields of a sentence. The checksum field is not data: the
// fields end at the first '*', and reading past the last field gives 0 or an empty text.
class PtrkFieldReader
{
public:
    explicit PtrkFieldReader(std::string_view sentence)
        : fields_(sentence.substr(0, std::min(sentence.find('*'), sentence.size())))
    {
    }

    // Moves to the start of the field after the current one.
    void Skip(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            const std::size_t comma = fields_.find(',', pos_);
            pos_ = comma == std::string_view::npos ? fields_.size() : comma + 1;
        }
    }

    // The current field's text (without its separator); moves on.
    std::string_view Text()
    {
        const std::string_view rest = fields_.substr(std::min(pos_, fields_.size()));
        const std::string_view field = rest.substr(0, std::min(rest.find(','), rest.size()));
        Skip();
        return field;
    }

    // atoi/atol-like value of the current field (32-bit, saturating); moves on.
    std::int32_t Int() { return platform::ParseIntPrefix(Text()); }
    std::int64_t Int64() { return platform::ParseInt64Prefix(Text()); }

    // The current field's leading hexadecimal digits as a number (0 when it starts with none, the
    // largest 32-bit value when they overflow); moves on.
    std::uint32_t Hex()
    {
        std::uint64_t value = 0;
        for (const char c : Text())
        {
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                break;
            value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit), 0xFFFFFFFFu);
        }
        return static_cast<std::uint32_t>(value);
    }

private:
    std::string_view fields_;
    std::size_t pos_ = 0;
};

// Two-character piece of a DDMMYY or HHMMSS field as a number in 0..99 (0 when missing or negative).
std::uint16_t PairAt(std::string_view field, std::size_t index)
{
    if (index >= field.size())
        return 0;
    const std::int32_t value = platform::ParseIntPrefix(field.substr(index, 2));
    return static_cast<std::uint16_t>(std::clamp(value, 0, 99));
}

// The data part of a control-section setting, or an empty text when a mode does not fit the
// receiver's one-byte field (a code without a receiver number, such as the fast start 404).
std::string BuildControlSetting(CFieldRecord& params)
{
    const std::uint16_t mode = CNmeaMsg::ToPtrkItem(KeyWord(params, FieldId::ControlMode));
    const std::uint16_t sleep = CNmeaMsg::ToPtrkItem(KeyWord(params, FieldId::ControlSleep));
    const std::uint16_t window = CNmeaMsg::ToPtrkItem(KeyWord(params, FieldId::ControlWinMode));
    if (mode > 0xFF || sleep > 0xFF || window > 0xFF)
        return {};
    return platform::FormatC("CONFIG,%02i,%02X,%02X,%02X", {kItemControl, mode, sleep, window});
}

// The data part of an output-section setting.
std::string BuildOutputSetting(CFieldRecord& params)
{
    std::string masks;
    if (params.Contains(FieldId::OutputMasks))
    {
        const CFieldValue* list = params.GetField(FieldId::OutputMasks);
        const std::uint16_t* entries = list->GetWordArray();
        const int count = entries == nullptr
                              ? 0
                              : std::clamp(KeyInt(params, FieldId::OutputMaskCount), 0, list->GetCount());
        for (int i = 0; i < count; ++i)
        {
            const std::uint16_t entry = entries[i];
            if (entry == 0)
                continue;
            if (!masks.empty())
                masks += ',';
            platform::AppendFormatC(masks, "%02X", {entry});
        }
    }
    const std::uint16_t protocols = CNmeaMsg::ToPtrkItem(KeyWord(params, FieldId::OutputProtocol));
    return platform::FormatC("CONFIG,%02i,%02X%02X,%02i,%u,%u,%s",
                             {kItemOutput, protocols & 0xFFu, protocols >> 8,
                              KeyWord(params, FieldId::OutputPort), KeyWord(params, FieldId::OutputInterval),
                              KeyUInt(params, FieldId::OutputSpeed), masks});
}

// The data part of a control action ("STOP", "SLEEP", "START,<mode>"), or an empty text.
std::string BuildControlAction(CFieldRecord& params)
{
    if (KeyWord(params, FieldId::Command) != kSectionControl)
        return {};
    const std::uint16_t mode = KeyWord(params, FieldId::ControlMode);
    if (mode == kStartStop)
        return "STOP";
    if (KeyWord(params, FieldId::ControlSleep) == kSleepOn)
        return "SLEEP";
    for (const StartWord& row : kStartWords)
        if (row.code == mode)
            return std::string("START,") + row.word;
    return {};
}

} // namespace

// ---- Answers ------------------------------------------------------------------------------------

bool CNmeaMsg::IsErrorReply() const
{
    const auto* ptrk = record_.Get<NmeaPtrkRecord>();
    return GetMsgId() == NmeaTypePtrk && GetProtocolType() == 0 && ptrk != nullptr &&
           ptrk->Command() == "ERR";
}

bool CNmeaMsg::IsConfigReply() const
{
    const auto* ptrk = record_.Get<NmeaPtrkRecord>();
    return GetMsgId() == NmeaTypePtrk && GetProtocolType() == 0 && ptrk != nullptr &&
           (ptrk->Command() == "CFG_R" || ptrk->Command() == "CFG_S");
}

bool CNmeaMsg::DecodeToParams(CFieldRecord* params) const
{
    if (params == nullptr || !IsConfigReply())
        return false;
    const auto& ptrk = *record_.Get<NmeaPtrkRecord>();
    // An item number outside the receiver's range names no section; clamping it would read the
    // answer as another one (a negative number as the output section).
    if (ptrk.item < 0 || ptrk.item > 0xFFFF)
        return false;
    params->ClearAll();

    const bool isSetting = ptrk.Command() == "CFG_S";
    const auto item = static_cast<std::uint16_t>(ptrk.item);
    const std::uint16_t section = FromPtrkItem(item, kSectionOutput);
    params->GetField(FieldId::CommandClass)->SetWord(isSetting ? kClassSetting : kClassQuery);
    params->GetField(FieldId::Subsection)->SetWord(0);
    params->GetField(FieldId::Command)->SetWord(section);
    if (isSetting)
        return false;

    PtrkFieldReader read(GetText());
    read.Skip(3); // address, command word, item number
    const auto word = [](std::int64_t value) { return static_cast<std::uint16_t>(value); };

    switch (section)
    {
    case kSectionOutput:
    {
        params->GetField(FieldId::OutputProtocol)->SetWord(word(read.Hex()));
        params->GetField(FieldId::OutputPort)->SetWord(word(read.Int()));
        params->GetField(FieldId::OutputInterval)->SetWord(word(read.Int()));
        params->GetField(FieldId::OutputSpeed)->SetDword(static_cast<std::uint32_t>(read.Int()));
        std::vector<std::uint16_t> masks;
        while (static_cast<int>(masks.size()) < kMaxMaskEntries)
        {
            masks.push_back(word(read.Hex()));
            if (masks.back() == 0)
                break;
        }
        const auto count = static_cast<int>(masks.size());
        params->GetField(FieldId::OutputMaskCount)->SetWord(static_cast<std::uint16_t>(count));
        params->GetField(FieldId::OutputMasks)->SetWordArray(masks.data(), count);
        break;
    }
    case kSectionControl:
        params->GetField(FieldId::ControlMode)->SetWord(FromPtrkItem(word(read.Int()), 400));
        params->GetField(FieldId::ControlSleep)->SetWord(FromPtrkItem(word(read.Int()), 600));
        params->GetField(FieldId::ControlWinMode)->SetWord(FromPtrkItem(word(read.Int()), 500));
        break;
    case kSectionVersion:
    {
        // The same learning as LearnVersion. The message itself is shared read-only once received,
        // so its own sender variant is left to LearnVersion, which the protocol calls on arrival.
        const std::int32_t variant = VariantOfAnswer(GetText());
        NmeaLearnedTbpVariant().store(variant, std::memory_order_relaxed);
        if (variant == 1)
        {
            params->GetField(FieldId::VersionProduct)->SetString(std::string(read.Text()));
            params->GetField(FieldId::VersionBaseband)->SetWord(word(read.Int()));
            params->GetField(FieldId::VersionFlash)->SetWord(word(read.Int()));
            params->GetField(FieldId::VersionTbp)->SetWord(word(TbpVersionAfter(read.Text(), "TBP_")));
            params->GetField(FieldId::VersionRfIc)->SetInt(read.Int());
            params->GetField(FieldId::VersionRfMode)->SetInt(read.Int());
            params->GetField(FieldId::VersionRfXcs)->SetInt(read.Int());
            params->GetField(FieldId::VersionNominalMclk)->SetLong(read.Int());
        }
        else if (variant == 2)
        {
            params->GetField(FieldId::VersionProduct)->SetString(std::string(read.Text()));
            params->GetField(FieldId::VersionTbp)->SetWord(word(TbpVersionAfter(read.Text(), "TBP_")));
            params->GetField(FieldId::VersionBaseband)->SetWord(word(read.Int()));
            params->GetField(FieldId::VersionFlash)->SetWord(word(read.Int()));
            params->GetField(FieldId::VersionRfIc)->SetInt(read.Int());
            params->GetField(FieldId::VersionRfMode)->SetInt(read.Int());
            params->GetField(FieldId::VersionRfXcs)->SetInt(read.Int());
            params->GetField(FieldId::VersionTcxoPpb)->SetInt(read.Int());
            params->GetField(FieldId::VersionTcxoFreq)->SetInt(read.Int());
        }
        break;
    }
    case kSectionDatum:
    case kSectionDatumSelect:
        read.Skip(5);
        params->GetField(FieldId::DatumName)->SetString(std::string(read.Text()));
        params->GetField(FieldId::DatumSet)->SetWord(word(read.Int()));
        break;
    default:
        break;
    }
    return true;
}

bool CNmeaMsg::ParseTagHeader(std::string* text, std::uint32_t* number, platform::SystemTime* time) const
{
    const auto* ptrk = record_.Get<NmeaPtrkRecord>();
    if (GetMsgId() != NmeaTypePtrk || GetProtocolType() != 0 || ptrk == nullptr || ptrk->Command() != "TAG")
        return false;

    PtrkFieldReader read(GetText());
    read.Skip(2); // address, "TAG"
    const std::string_view tagText = read.Text();
    // The number is written as an unsigned 32-bit value; read it back in that range.
    const auto tagNumber = static_cast<std::uint32_t>(std::clamp<std::int64_t>(read.Int64(), 0, 0xFFFFFFFF));
    const std::string_view date = read.Text();
    const std::string_view clock = read.Text();

    platform::SystemTime local{};
    local.day = PairAt(date, 0);
    local.month = PairAt(date, 2);
    int year = PairAt(date, 4);
    while (year + 1000 < 3000)
        year += 1000;
    local.year = static_cast<std::uint16_t>(year);
    local.hour = PairAt(clock, 0);
    local.minute = PairAt(clock, 2);
    local.second = PairAt(clock, 4);

    if (text != nullptr)
        *text = std::string(tagText);
    if (number != nullptr)
        *number = tagNumber;
    if (time != nullptr)
        *time = local;
    return true;
}

// ---- Commands -----------------------------------------------------------------------------------

bool CNmeaMsg::BuildFromParams(CFieldRecord* params)
{
    if (params == nullptr)
        return false;
    std::string data;
    switch (KeyWord(*params, FieldId::CommandClass))
    {
    case kClassQuery:
        data = platform::FormatC("GETCONFIG,%02i", {ToPtrkItem(KeyWord(*params, FieldId::Command))});
        break;
    case kClassSetting:
        switch (KeyWord(*params, FieldId::Command))
        {
        case kSectionOutput:
            data = BuildOutputSetting(*params);
            break;
        case kSectionControl:
            data = BuildControlSetting(*params);
            break;
        case kSectionDatumSelect:
            data = platform::FormatC("CONFIG,%02i,%02i",
                                     {kItemDatumSelect, KeyWord(*params, FieldId::DatumSelectSet)});
            break;
        default:
            break;
        }
        break;
    case kClassAction:
        data = BuildControlAction(*params);
        break;
    default:
        break;
    }
    // A record that names no command this sentence can carry, or a value that does not fit its
    // field, builds nothing: sending an empty "$PTRK," would only look like success.
    if (data.empty())
        return false;
    return SetData(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<unsigned>(data.size()),
                   false);
}

std::uint16_t CNmeaMsg::ToPtrkItem(std::uint16_t code)
{
    for (const PtrkCode& row : kPtrkCodes)
        if (row.code == code)
            return row.number;
    return code;
}

std::uint16_t CNmeaMsg::FromPtrkItem(std::uint16_t number, std::uint16_t group)
{
    if (group < 100 || group > 600 || group % 100 != 0)
        return number;
    for (const PtrkCode& row : kPtrkCodes)
        if (row.code / 100 == group / 100 && row.number == number)
            return row.code;
    return number;
}

// ---- Learning the TBP frame variant --------------------------------------------------------------

void CNmeaMsg::LearnVersion()
{
    if (!IsConfigReply())
        return;
    const std::int32_t variant = VariantOfAnswer(GetText());
    NmeaLearnedTbpVariant().store(variant, std::memory_order_relaxed);
    SetTbpVariant(variant);
}

bool CNmeaMsg::IsVersionKnown() const
{
    const std::int32_t variant = NmeaLearnedTbpVariant().load(std::memory_order_relaxed);
    return variant == 1 || variant == 2;
}

void CNmeaMsg::ResetVersion()
{
    NmeaLearnedTbpVariant().store(0, std::memory_order_relaxed);
    SetTbpVariant(0);
}

void CNmeaMsg::AssumeLatestVersion()
{
    NmeaLearnedTbpVariant().store(2, std::memory_order_relaxed);
}
