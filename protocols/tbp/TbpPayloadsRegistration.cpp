// Payload layouts of TBP registration, acquisition, satellite-handling and SBAS messages.
#include "protocols/tbp/TbpPayloads.h"

#include "platform/Numbers.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpLayout.h"
#include "protocols/tbp/TbpMsg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace tbp
{
namespace
{

using K = LayoutKind;
using Row = LayoutRow;
using Item = LayoutItem;

// ---- Registration ---------------------------------------------------------------------------------

constexpr std::uint16_t kModuleIdSlot = 64; // the module name lies before the subscription words
// The fixed number of subscription words in the first variant. Behind the name slot they take
// bytes 64 to 163.
constexpr int kRegistrationWords = 50;

// The two module name rows differ in the comment text alone. Their length is left at 0 here
// because AddModuleId works it out from the message.
constexpr Row kModuleIdFirst{"ModuleId", 0, K::Text, 0, false, "string"};
constexpr Row kModuleIdSecond{"ModuleId", 0, K::Text, 0, false, nullptr};
// The byte in this row and the next is 0 as a placeholder: AddRegistrationWords passes the real
// position of each word.
constexpr Row kSubsId{"SubsID", 0, K::U16, 0, true, nullptr};
constexpr Row kSubId{"SubID", 0, K::U16, 0, true, nullptr};

// The module name: the text found at data byte 0 (up to its zero byte, at most to the end of the data
// part). The node also spans the whole name slot in front of the subscription words.
void AddModuleId(CTbpMsgDescBase& desc, CMsgField& payload, const Row& row)
{
    // Desc must already have its message here; the pointer is not tested.
    const CTbpMsgBase& msg = *desc.GetTbpMessage();
    // The length is counted in 16-bit words, while the search and the slot size work in bytes.
    const std::size_t dataBytes = 2u * msg.FramedDataWords();
    const std::uint8_t* text = msg.Frame().data() + kHeaderBytes;
    // The search is bounded by the data part, so a name without a zero byte does not lead past its
    // end.
    const void* nul = std::memchr(text, '\0', dataBytes);
    const std::size_t textLength =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text) : dataBytes;
    // Works on a copy, since the shared row is a constant and the length differs from message to
    // message.
    Row sized = row;
    // The node covers the slot or the text, whichever is longer, but no more than the data part.
    // With 120 data bytes, a name of 3 characters gives max(3, 64) = 64, and one with no zero byte
    // gives 120; with 20 data bytes the 3 characters give max(3, 20) = 20.
    sized.length =
        static_cast<std::uint16_t>(std::max(textLength, std::min<std::size_t>(kModuleIdSlot, dataBytes)));
    // Message XML may hold a name that ran on into the subscription words (no zero byte in its slot):
    // it is read over the whole data part, and the words behind it are read after it.
    if (desc.IsReadingXml())
        sized.length = static_cast<std::uint16_t>(dataBytes);
    // Called after the length is final. The name is placed at data byte 0 in both variants.
    AddLayoutRow(desc, &payload, sized, 0, sized.name, sized.comment);
}

// `count` words "name"[i] from data byte `base`; with `decimalComment` each carries "Decimal = %d" of
// its value at build time. Every word gets its node, zero or not, so that the tree, and with it the
// message XML, has the same shape whatever the words hold: XML is read into a fresh message whose words
// are all zero, and finds each word by its position among its siblings, so a tree that left out zero
// words would find neither the words nor, after a gap, their positions.
void AddRegistrationWords(CTbpMsgDescBase& desc, CMsgField& payload, const Row& row, std::uint32_t base,
                          int count, bool decimalComment)
{
    for (int i = 0; i < count; ++i)
    {
        // Byte position of word i. With base 64, word 5 is at 64 + 10 = 74.
        const std::uint32_t at = base + 2u * static_cast<std::uint32_t>(i);
        // DataWord takes a word index, so the byte position is halved: byte 74 is data word 37.
        // This works because the bases in use, 0 and 64, are even. Without decimalComment the text
        // is empty and the word is not read.
        const std::string comment =
            decimalComment ? platform::FormatC("Decimal = %d", {DataWord(desc, at / 2)}) : std::string();
        // A word for which no leaf comes back gets no index, and the loop goes on with the next
        // one.
        if (CTbpFieldBase* leaf = AddLayoutRow(desc, &payload, row, at, row.name, comment.c_str()))
            leaf->SetArrayIndex(i);
    }
}

// Always asks for the name and then 50 words, however long the message is. The name has to be
// added first: message XML is read in tree order, and a long name is read over the words behind
// it, which must then be read after it.
bool BuildRegisterFirst(CTbpMsgDescBase& desc, CMsgField& payload)
{
    AddModuleId(desc, payload, kModuleIdFirst);
    AddRegistrationWords(desc, payload, kSubsId, kModuleIdSlot, kRegistrationWords, false);
    return true;
}

// No name slot here, so the words start at data byte 0.
bool BuildSubscribeFirst(CTbpMsgDescBase& desc, CMsgField& payload)
{
    AddRegistrationWords(desc, payload, kSubId, 0, kRegistrationWords, false);
    return true;
}

// Unlike the first variant, the number of words follows the message length, and each word carries
// its decimal value as a comment.
bool BuildRegisterSecond(CTbpMsgDescBase& desc, CMsgField& payload)
{
    AddModuleId(desc, payload, kModuleIdSecond);
    const std::uint32_t words = desc.GetTbpMessage()->FramedDataWords();
    // The name slot of 64 bytes is 32 words, and what lies behind it is subscriptions: 40 data
    // words give 8. The comparison comes first because the subtraction is unsigned and would wrap
    // to a huge number for a shorter message. The 32 must follow kModuleIdSlot.
    const int count = words > 32 ? static_cast<int>(words - 32) : 0;
    AddRegistrationWords(desc, payload, kSubsId, kModuleIdSlot, count, true);
    return true;
}

// Number of subscription words when they start at data byte 0: the whole data part, but at most
// 50. A message of 10 words gives 10 nodes, one of 70 gives 50.
int SubscriptionCount(const CTbpMsgDescBase& desc)
{
    return static_cast<int>(std::min<std::uint32_t>(desc.GetTbpMessage()->FramedDataWords(), 50));
}

// Same words as in BuildUnsubscribeSecond; this one adds the decimal value of each as a comment.
bool BuildSubscribeSecond(CTbpMsgDescBase& desc, CMsgField& payload)
{
    AddRegistrationWords(desc, payload, kSubId, 0, SubscriptionCount(desc), true);
    return true;
}

// Serves 0x0104, whose first variant shares its builder with 0x0103. The second variant has its
// own because it leaves out the decimal comments.
bool BuildUnsubscribeSecond(CTbpMsgDescBase& desc, CMsgField& payload)
{
    AddRegistrationWords(desc, payload, kSubId, 0, SubscriptionCount(desc), false);
    return true;
}

// ---- Acquisition ----------------------------------------------------------------------------------

constexpr const char* kPrnFlagsComment = "0x01 = Phantom, 0x02 = Cross Correlation";

// The array type takes its size from the rows, so a row can be added without a count to keep in
// step. The layout covers 22 bytes.
constexpr std::array kAcqFirstRows{
    Row{"prn", 0, K::U16, 0, false, "PRN code number"},
    Row{"carr_freq", 2, K::U32, 0, false, "Carrier frequency"},
    Row{"carr_freq_unc", 6, K::U32, 0, false, "Carrier frequency uncertainty"},
    Row{"code_phase", 10, K::U32, 0, false, "Code phase"},
    Row{"ref_time", 14, K::U32, 0, false, "Reference time"},
    Row{"cn0", 18, K::U16, 0, false, "SNR [C/N0] estimate in dB-Hz"},
    Row{"reliability", 20, K::U16, 0, false, nullptr},
};
// The first word is split into an 8-bit number and a flags byte; from carr_freq on, the bytes
// equal those of the first variant.
constexpr std::array kAcqSecondRows{
    Row{"prn", 0, K::U8, 0, false, "PRN code number"},
    Row{"Prn_flags", 1, K::U8, 0, true, kPrnFlagsComment},
    Row{"carr_freq", 2, K::U32, 0, false, "Carrier frequency"},
    Row{"carr_freq_unc", 6, K::U32, 0, false, "Carrier frequency uncertainty"},
    Row{"code_phase", 10, K::U32, 0, false, "Code phase"},
    Row{"ref_time", 14, K::U32, 0, false, "Reference time"},
    Row{"cn0", 18, K::U16, 0, false, "SNR [C/N0] estimate in dB-Hz"},
    Row{"reliability", 20, K::U16, 0, false, nullptr},
};

// A mask group is two 32-bit words, 8 bytes in all, which is why the groups below start 8 bytes
// apart. Positions in these rows are relative to the group.
constexpr std::array kMaskSearchRows{
    Row{"gps_prn", 0, K::U32, 0, true, "PRN 1-32"},
    Row{"sbas_prn", 4, K::U32, 0, true, "PRN 120-137"},
};
// Shared by the groups after mask_search in both variants, so a change reaches all of them.
constexpr std::array kMaskRows{
    Row{"gps_prn", 0, K::U32, 0, true, "PRN 1-31"},
    Row{"sbas_prn", 4, K::U32, 0, true, "PRN 120-137"},
};
// The last number is the group's first data byte, to which the row's byte is added: sbas_prn of
// mask_done is at 16 + 4 = 20. The second variant starts its groups 2 bytes later and has
// mask_failed in the place of mask_done.
constexpr std::array kAcqMasksFirst{
    Item{"mask_search", kMaskSearchRows, 0, 0}, Item{"mask_found", kMaskRows, 0, 8},
    Item{"mask_done", kMaskRows, 0, 16},        Item{"mask_wait", kMaskRows, 0, 24},
    Item{"mask_idle", kMaskRows, 0, 32},
};
// Data bytes 0 and 1 are not shown.
constexpr std::array kAcqMasksSecond{
    Item{"mask_search", kMaskSearchRows, 0, 2}, Item{"mask_found", kMaskRows, 0, 10},
    Item{"mask_failed", kMaskRows, 0, 18},      Item{"mask_wait", kMaskRows, 0, 26},
    Item{"mask_idle", kMaskRows, 0, 34},
};

// Twelve bytes in both variants; the second splits the number word and leaves the other fields
// where they are.
constexpr std::array kRawDataFirstRows{
    Row{"prn", 0, K::U16, 0, false, "PRN number for transmitting satellite"},
    Row{"data_time", 2, K::U32, 0, false, "Timestamp for the last bit of the data word"},
    Row{"data_w", 6, K::U32, 0, true, "The collected raw data word (32 bits)"},
    Row{"cn0", 10, K::U16, 0, false, "Minimum C/N0 during word collection in dB-Hz"},
};
// The number and its flags share the first 2 bytes, so data_time can stay at byte 2.
constexpr std::array kRawDataSecondRows{
    Row{"prn", 0, K::U8, 0, false, "PRN number for transmitting satellite"},
    Row{"Prn_flags", 1, K::U8, 0, true, kPrnFlagsComment},
    Row{"data_time", 2, K::U32, 0, false, "Timestamp for the last bit of the data word"},
    Row{"data_w", 6, K::U32, 0, true, "The collected raw data word (32 bits)"},
    Row{"cn0", 10, K::U16, 0, false, "Minimum C/N0 during word collection in dB-Hz"},
};

// ---- Satellite handling ---------------------------------------------------------------------------

constexpr const char* kPrnComment = "GPS:1...32, SBAS: 12x";

// One request of 54 bytes. The 32-bit and F48 fields start on even bytes that need not be
// multiples of 4, so this cannot be overlaid with an ordinary padded struct.
constexpr std::array kPrnEnableFirstRows{
    Row{"prn", 0, K::U16, 0, false, kPrnComment},
    Row{"pri", 2, K::U16, 0, false, "priority, decimal, range 0 (lowest)....128(highest)"},
    Row{"flags", 4, K::U16, 0, true, "bit-mapped"},
    Row{"doppler", 6, K::F48, 0, false, "range -4500...4500 Hz"},
    Row{"doppler_unc", 12, K::U16, 0, false, "range 0...4500 Hz"},
    Row{"doppler_drift", 14, K::F48, 0, false, nullptr},
    Row{"code_phase", 20, K::U32, 0, false, "Estimated code phase"},
    Row{"code_phase_unc", 24, K::U32, 0, false, "Estimated code phase uncertainty"},
    Row{"strength", 28, K::U16, 0, false, "Signal strength estimate [dBm]"},
    Row{"bit_sync", 30, K::U32, 0, false, "Time to next data bit boundary"},
    Row{"timeout", 34, K::U32, 0, false, "Wait period between tries"},
    Row{"ref_time", 38, K::U32, 0, false, "Reference time when frequencies and code phases were valid"},
    Row{"azi", 42, K::F48, 0, false, "(degrees)"},
    Row{"ele", 48, K::F48, 0, false, "(degrees)"},
};
// The first variant of 0x0803 carries just the number. Its second variant uses
// kPrnEnableSecondRows, the table that 0x0802 uses too, so an edit of that table changes both
// messages.
constexpr std::array kPrnDisableFirstRows{Row{"prn", 0, K::U16, 0, false, kPrnComment}};
// Data bytes 0 and 1 are not shown.
constexpr std::array kPrnEnableSecondRows{
    Row{"GPS_disable_mask", 2, K::U32, 0, false, nullptr},
    Row{"SBAS_disable_mask", 6, K::U32, 0, false, nullptr},
    Row{"prn", 10, K::U8, 0, false, kPrnComment},
    Row{"Prn_flags", 11, K::U8, 0, true, kPrnFlagsComment},
    Row{"flags", 12, K::I16, 0, true, nullptr},
    Row{"priority", 14, K::I16, 0, true, "(0 (lowest)....128(highest))"},
    Row{"sensitivity", 16, K::I16, 0, false, nullptr},
    Row{"doppler", 18, K::I32, 0, false, "mHz"},
    Row{"doppler_drift", 22, K::I32, 0, false, "mHz"},
    Row{"doppler_unc", 26, K::I16, 0, false, "range 0...4500 Hz"},
    Row{"strength", 28, K::I16, 0, false, "Signal strength estimate [dBm]"},
    Row{"code_phase", 30, K::I32, 0, false, "Estimated code phase."},
    Row{"code_phase_unc", 34, K::I32, 0, false, "Estimated code phase uncertainty."},
    Row{"bit_sync", 38, K::U32, 0, false, "Time to next data bit boundary"},
    Row{"timeout", 42, K::U32, 0, false, "Wait period between tries"},
    Row{"ref_time", 46, K::U32, 0, false, "Reference time when frequencies and code phases were valid."},
};

// Both variants of 0x0804 use this table.
constexpr std::array kSensitivityRows{Row{"sensitivity", 0, K::U16, 0, false, nullptr}};

// The clock offset (data word 0, signed) and its uncertainty (data word 1, unsigned); their comments
// add the offset in hertz once the receiver's clock value has been learnt.
bool BuildClockOffset(CTbpMsgDescBase& desc, CMsgField& payload)
{
    // The variants share the rows but not the conversion: number 1 takes TbpClockOffsetToHz, any
    // other number takes TbpTransferClockOffsetToHz.
    const bool first = desc.Variant().number == 1;
    const auto toHz = first ? &TbpClockOffsetToHz : &TbpTransferClockOffsetToHz;
    // Pairs each row with its value in hertz, so that the loop below treats both words alike. The
    // offset goes through int16_t to keep its sign: a word of 0xFFFE is converted as -2, while the
    // same bits in the uncertainty are converted as 65534.
    const struct
    {
        Row row;
        std::int32_t hz;
    } rows[] = {
        {Row{"TCXO_offset", 0, K::U16, 0, true, "TCXO offset in ppb"},
         toHz(static_cast<std::int16_t>(DataWord(desc, 0)))},
        {Row{"TCXO_offset_unc", 2, K::U16, 0, true, "TCXO offset uncertainty"}, toHz(DataWord(desc, 1))},
    };
    for (const auto& r : rows)
    {
        // A result of 0 leaves the plain text, so a comment without hertz can also mean that the
        // converted value itself is 0. With 25 the first comment reads "TCXO offset in ppb (25
        // Hz)".
        const std::string comment =
            r.hz != 0 ? platform::FormatC("%s (%d Hz)", {r.row.comment, r.hz}) : std::string(r.row.comment);
        AddLayoutRow(desc, &payload, r.row, r.row.byte, r.row.name, comment.c_str());
    }
    return true;
}

// Message 0x080C has a builder for the second variant alone. The rows cover 30 bytes without a
// gap; the two leading bytes share one word.
constexpr std::array kSatControlRows{
    Row{"Prn number", 0, K::U8, 0, false, "Prn number, 255 = All"},
    Row{"Priority", 1, K::U8, 0, false, nullptr},
    Row{"doppler", 2, K::I16, 0, false, "mHz"},
    Row{"doppler_unc", 4, K::I16, 0, false, "range 0...4500 Hz"},
    Row{"doppler_drift", 6, K::I16, 0, false, "mHz"},
    Row{"codephase", 8, K::I16, 0, false, "Estimated codephase."},
    Row{"codephase_unc", 10, K::U16, 0, false, "Estimated codephase uncertainty."},
    Row{"strength", 12, K::I16, 0, false, "Signal strength estimate [dBm]"},
    Row{"sensitivity", 14, K::I16, 0, false, nullptr},
    Row{"usageFlags", 16, K::U16, 0, true, nullptr},
    Row{"reftime", 18, K::U32, 0, false, nullptr},
    Row{"GPS_DisableMask", 22, K::U32, 0, true, nullptr},
    Row{"SBAS_DisableMask", 26, K::U32, 0, true, nullptr},
};

// ---- SBAS -----------------------------------------------------------------------------------------

constexpr int kSbasElements = 51;

// The 8 bytes before the lists. SatelliteCount is shown as a value, and the layouts below do not
// refer to it for the length of the list.
constexpr std::array kIntegrityRows{
    Row{"Week", 0, K::U16, 0, false, "Timeout week number"},
    Row{"TOWms", 2, K::U32, 0, false, "Timeout time of week in milliseconds"},
    Row{"SatelliteCount", 6, K::U16, 0, false, "Number of prns in the message"},
};
// Differs from the next table in the name of the leaf alone; type and position are the same.
constexpr std::array kBlockedFirstRows{Row{"wPrn", 0, K::U16, 0, false, nullptr}};
// Also used by kIonoFirst, so renaming this leaf changes the first variant of 0x0902 as well.
constexpr std::array kBlockedSecondRows{Row{"prn", 0, K::U16, 0, false, nullptr}};
// An item without a name puts its rows at the top level. The list has 51 elements from byte 8, 2
// bytes apart, and thus ends at 8 + 51 * 2 = 110.
constexpr std::array kIntegrityFirst{
    Item{nullptr, kIntegrityRows},
    Item{"List of blocked prns", kBlockedFirstRows, kSbasElements, 8, 2},
};
constexpr std::array kIntegritySecond{
    Item{nullptr, kIntegrityRows},
    Item{"List of blocked prns", kBlockedSecondRows, kSbasElements, 8, 2},
};

// Same positions as in kIntegrityRows; the third field has its own name and text.
constexpr std::array kIonoRows{
    Row{"Week", 0, K::U16, 0, false, "Timeout week number"},
    Row{"TOWms", 2, K::U32, 0, false, "Timeout time of week in milliseconds"},
    Row{"Correction_count", 6, K::U16, 0, false, "Number of corrections in the message"},
};
// One 6-byte F48 per element, hence the stride of 6 in kIonoFirst.
constexpr std::array kIonoCorrectionFirstRows{Row{"Correction", 0, K::F48, 0, false, nullptr}};
// The second variant keeps number and correction together in one 4-byte element, with the
// correction as a 16-bit word.
constexpr std::array kIonoSecondRows{
    Row{"Prn", 0, K::U16, 0, false, "Corrected prn signal"},
    Row{"Correction", 2, K::U16, 0, false, "correction"},
};
// Two parallel lists: element i of the corrections stands at 110 + 6 * i, so correction 2 is at
// 122 and its number at 8 + 4 = 12. The 110 is the end of the first list, 8 + 51 * 2, and has to
// be worked out anew if kSbasElements changes.
constexpr std::array kIonoFirst{
    Item{nullptr, kIonoRows},
    Item{"List of blocked prns", kBlockedSecondRows, kSbasElements, 8, 2},
    Item{"list of corrections", kIonoCorrectionFirstRows, kSbasElements, 110, 6},
};
// Data bytes 8 and 9 are not shown.
constexpr std::array kIonoSecond{
    Item{nullptr, kIonoRows},
    Item{"List of IONO corrections", kIonoSecondRows, kSbasElements, 10, 4},
};

// ---- Rows -----------------------------------------------------------------------------------------

constexpr TbpPayloadRow kRows[] = {
    {0x0101, &BuildRegisterFirst, &BuildRegisterSecond},
    {0x0102, &BuildRegisterFirst, &BuildRegisterSecond},
    {0x0103, &BuildSubscribeFirst, &BuildSubscribeSecond},
    {0x0104, &BuildSubscribeFirst, &BuildUnsubscribeSecond},
    {0x0105, nullptr, &BuildNameOnly},
    {0x0211, &BuildRows<kAcqFirstRows>, &BuildRows<kAcqSecondRows>},
    {0x0212, &BuildLayout<kAcqMasksFirst>, &BuildLayout<kAcqMasksSecond>},
    {0x0213, &BuildRows<kRawDataFirstRows>, &BuildRows<kRawDataSecondRows>},
    {0x0802, &BuildRows<kPrnEnableFirstRows>, &BuildRows<kPrnEnableSecondRows>},
    {0x0803, &BuildRows<kPrnDisableFirstRows>, &BuildRows<kPrnEnableSecondRows>},
    {0x0804, &BuildRows<kSensitivityRows>, &BuildRows<kSensitivityRows>},
    {0x0806, &BuildClockOffset, &BuildClockOffset},
    {0x080C, nullptr, &BuildRows<kSatControlRows>},
    {0x0901, &BuildLayout<kIntegrityFirst>, &BuildLayout<kIntegritySecond>},
    {0x0902, &BuildLayout<kIonoFirst>, &BuildLayout<kIonoSecond>},
};

} // namespace

// The array is constant and static, so the span stays valid. Entries 0x0105 and 0x080C have a null
// builder for the first variant; a caller must test the pointer before calling through it. The
// name kRows also occurs in the navigation file, without a clash, since both are in unnamed
// namespaces.
std::span<const TbpPayloadRow> RegistrationPayloadRows()
{
    return kRows;
}

} // namespace tbp
