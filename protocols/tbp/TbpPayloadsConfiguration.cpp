// Payload layouts of TBP configuration commands and answers: the "AppCmd" header and one section group.
#include "protocols/tbp/TbpPayloads.h"

#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpLayout.h"
#include "protocols/tbp/TbpMsg.h"

#include <memory>
#include <span>

namespace tbp
{
namespace
{

using K = LayoutKind;
using Row = LayoutRow;

// Both output layouts attach this one text to their "protocol" row, so an edit here changes the
// note in both variants.
constexpr const char* kProtocolComment = "iioo : i - input, o - output : 0 = NMEA, 1 = TBP, 2 = AGPS";

// ---- Command header ("AppCmd"), data bytes ----

constexpr Row kAppCmdFirst[] = {
    {"cmd", 0, K::U16, 0, false, nullptr},
    {"section", 2, K::U16, 0, false, nullptr},
    {"subsection", 4, K::U16, 0, false, nullptr},
    {"data_length", 6, K::U16, 0, false, nullptr},
};
// This header has three words and no length of its own, so the section's size has to be worked out
// from the frame's data length. "section" also comes first here, at byte 0 instead of byte 2,
// which is why the two builders read different frame words.
constexpr Row kAppCmdSecond[] = {
    {"section", 0, K::U16, 0, false, nullptr},
    {"command", 2, K::U16, 0, false, nullptr},
    {"subsection", 4, K::U16, 0, false, nullptr},
};
// Where the section's data begin.
constexpr std::uint16_t kSectionStartFirst = 8;
// Three header words of two bytes each. BuildConfigSecond subtracts the same 6 as a literal, so a
// change to the header must be made in both places.
constexpr std::uint16_t kSectionStartSecond = 6;

// ---- Sections, positions relative to the section's start, rows in node order ----

constexpr Row kOutputFirst[] = {
    {"protocol", 0, K::U16, 0, false, kProtocolComment},
    {"outputport", 2, K::U16, 0, false, nullptr},
    {"interval", 4, K::U16, 0, false, nullptr},
    {"speed", 6, K::U32, 0, false, nullptr},
};
// "Padding_" takes bytes 6 and 7 and moves "speed" to byte 8. The rows therefore end at byte 12,
// where the masks of this variant start.
constexpr Row kOutputSecond[] = {
    {"protocol", 0, K::U16, 0, true, kProtocolComment},
    {"outputport", 2, K::U16, 0, false, nullptr},
    {"interval", 4, K::U16, 0, false, nullptr},
    {"Padding_", 6, K::U16, 0, false, nullptr},
    {"speed", 8, K::U32, 0, false, nullptr},
};
// The output masks: 50 words "mask[i]" behind the output rows.
constexpr Row kMaskFirst[] = {{"mask", 10, K::U16, 0, true, nullptr}};
// The masks start right behind the 4-byte "speed" at 8, two bytes later than in the first variant.
constexpr Row kMaskSecond[] = {{"mask", 12, K::U16, 0, true, nullptr}};
// The count is tied to the minimum sizes in the section tables: 10 + 50 * 2 = 110 bytes for the
// first variant and 12 + 50 * 2 = 112 for the second. Changing it means changing those sizes too.
constexpr std::uint16_t kMaskCount = 50;
// Unlike the plain rows, a mask item carries the section's start itself, because AddSection passes
// no start along with it. Word i lies at data byte 8 + 10 + 2 * i, so the last one, i = 49, is at
// 116.
constexpr LayoutItem kMasksFirst{nullptr, kMaskFirst, kMaskCount, kSectionStartFirst, 2};
constexpr LayoutItem kMasksSecond{nullptr, kMaskSecond, kMaskCount, kSectionStartSecond, 2};

// An F48 value takes six bytes, hence the steps of 6 up to byte 54. The last row ends at 62 + 2 =
// 64, the minimum size of this section.
constexpr Row kDynamicsFirst[] = {
    {"min_speed", 0, K::F48, 0, false, "horizontal speed"},
    {"max_speed", 6, K::F48, 0, false, "horizontal speed"},
    {"min_climb", 12, K::F48, 0, false, "vertical speed"},
    {"max_climb", 18, K::F48, 0, false, "vertical speed"},
    {"max_velocity", 24, K::F48, 0, false, nullptr},
    {"max_acceleration", 30, K::F48, 0, false, nullptr},
    {"max_altitude", 36, K::F48, 0, false, nullptr},
    {"min_altitude", 42, K::F48, 0, false, nullptr},
    {"LGF_pos_change_lim", 48, K::F48, 0, false, "meters"},
    {"LGF_save_interval", 54, K::U32, 0, false, "ms"},
    {"signal_strength", 58, K::U16, 0, false, nullptr},
    {"T_eff", 60, K::U16, 0, false, nullptr},
    {"cc_CN0_diff", 62, K::U16, 0, false, nullptr},
};
// The node names and their order match the first variant, but the values are 16-bit and 32-bit
// integers, so every position after the first differs. Three of them are signed: "min_altitude",
// "signal_strength" and "cc_CN0_diff". The rows end at byte 30, while the section table asks for
// 32.
constexpr Row kDynamicsSecond[] = {
    {"min_speed", 0, K::U16, 0, false, "horizontal speed"},
    {"max_speed", 2, K::U16, 0, false, "horizontal speed"},
    {"min_climb", 4, K::U16, 0, false, "vertical speed"},
    {"max_climb", 6, K::U16, 0, false, "vertical speed"},
    {"max_velocity", 8, K::U16, 0, false, nullptr},
    {"max_acceleration", 10, K::U16, 0, false, nullptr},
    {"max_altitude", 12, K::U16, 0, false, nullptr},
    {"min_altitude", 14, K::I16, 0, false, nullptr},
    {"LGF_pos_change_lim", 16, K::U32, 0, false, "meters"},
    {"LGF_save_interval", 20, K::U32, 0, false, "ms"},
    {"signal_strength", 24, K::I16, 0, false, nullptr},
    {"T_eff", 26, K::U16, 0, false, nullptr},
    {"cc_CN0_diff", 28, K::I16, 0, false, nullptr},
};

constexpr Row kUserFirst[] = {
    {"hour_zone", 0, K::U16, 0, false, "-11 ... 12"},
    {"min_zone", 2, K::U16, 0, false, "0, 15, 30, 45"},
};
// "hour_zone" is signed here, so the word 0xFFF5 reads as -11.
constexpr Row kUserSecond[] = {
    {"hour_zone", 0, K::I16, 0, false, "-11 ... 12"},
    {"min_zone", 2, K::U16, 0, false, "0, 15, 30, 45"},
};

constexpr Row kDebuggerFirst[] = {
    {"interval", 0, K::U32, 0, false, nullptr},
    {"gpio_led", 4, K::U16, 0, false, nullptr},
};
// "interval" is one word here instead of two, which moves "gpio_led" to byte 2 and makes the whole
// section 4 bytes instead of 6.
constexpr Row kDebuggerSecond[] = {
    {"interval", 0, K::U16, 0, false, nullptr},
    {"gpio_led", 2, K::U16, 0, false, nullptr},
};

constexpr Row kNavigationFirst[] = {
    {"LGF_week", 0, K::U16, 0, false, nullptr},
    {"LGF_tow", 2, K::U32, 0, false, nullptr},
    {"LGF_x", 6, K::F48, 0, false, nullptr},
    {"LGF_y", 12, K::F48, 0, false, nullptr},
    {"LGF_z", 18, K::F48, 0, false, nullptr},
    {"meas_mclk", 24, K::F48, 0, false, "measured MCLK frequency"},
    {"a0", 30, K::U16, 0, false, nullptr},
    {"a1", 32, K::U16, 0, false, nullptr},
    {"a2", 34, K::U16, 0, false, nullptr},
    {"a3", 36, K::U16, 0, false, nullptr},
    {"b0", 38, K::U16, 0, false, nullptr},
    {"b1", 40, K::U16, 0, false, nullptr},
    {"b2", 42, K::U16, 0, false, nullptr},
    {"b3", 44, K::U16, 0, false, nullptr},
};
// No row covers bytes 22 and 23: "week" ends at 22 and "a0" starts at 24. Closing that gap would
// shift all eight coefficients away from their words.
constexpr Row kNavigationSecond[] = {
    {"LGF_x", 0, K::I32, 0, false, nullptr}, {"LGF_y", 4, K::I32, 0, false, nullptr},
    {"LGF_z", 8, K::I32, 0, false, nullptr}, {"mclk_offset", 12, K::I32, 0, false, "measured MCLK frequency"},
    {"tow", 16, K::U32, 0, false, nullptr},  {"week", 20, K::U16, 0, false, nullptr},
    {"a0", 24, K::I16, 0, false, nullptr},   {"a1", 26, K::I16, 0, false, nullptr},
    {"a2", 28, K::I16, 0, false, nullptr},   {"a3", 30, K::I16, 0, false, nullptr},
    {"b0", 32, K::I16, 0, false, nullptr},   {"b1", 34, K::I16, 0, false, nullptr},
    {"b2", 36, K::I16, 0, false, nullptr},   {"b3", 38, K::I16, 0, false, nullptr},
};

constexpr Row kVersionFirst[] = {
    {"serial", 0, K::U32, 0, false, nullptr},     {"Sarlo", 4, K::Text, 40, false, nullptr},
    {"BB", 44, K::U16, 0, false, "Baseband ID"},  {"flash", 46, K::U16, 0, false, "Flash device ID"},
    {"tbp", 48, K::U16, 0, false, "TBP version"}, {"RF_IC", 50, K::U16, 0, false, nullptr},
    {"RF_mode", 52, K::U16, 0, false, nullptr},   {"RF_xCs", 54, K::U16, 0, false, nullptr},
    {"RF_mclk", 56, K::U32, 0, false, nullptr},
};
// Section number 9 has two forms in this variant, and this is the 4-byte one. Its "data_length"
// sits in the section group, not in "AppCmd", so it does not get the Shape role and editing it
// does not rebuild the tree through that role.
constexpr Row kHeaderExtensionSecond[] = {
    {"data_length", 0, K::U16, 0, false, nullptr},
};
// Rows follow the node order, not the byte order: "TCXO_frq_25C" at 60 stands before "reserved" at
// 58. Sorting them by position would reorder the tree. The last row ends at byte 82, and the
// section is recognised only at exactly 84 bytes.
constexpr Row kVersionSecond[] = {
    {"tbp", 0, K::U16, 0, false, "TBP version"},
    {"BB", 2, K::U16, 0, false, "Baseband ID"},
    {"serial", 4, K::U32, 0, false, nullptr},
    {"Sarlo", 8, K::Text, 48, false, nullptr},
    {"flash", 56, K::U16, 0, false, "Flash device ID"},
    {"TCXO_frq_25C", 60, K::I32, 0, false, nullptr},
    {"reserved", 58, K::U16, 0, false, nullptr},
    {"RF_IC", 64, K::I16, 0, false, nullptr},
    {"RF_mode", 66, K::I16, 0, false, nullptr},
    {"RF_xCs", 68, K::I16, 0, false, nullptr},
    {"TCXO_ppb", 70, K::U16, 0, false, nullptr},
    {"TCXO_frq", 72, K::I32, 0, false, nullptr},
    {"nominal_mclk", 76, K::I32, 0, false, nullptr},
    {"nominal_mclk_fraction", 80, K::I16, 0, false, nullptr},
};

constexpr Row kControlFirst[] = {
    {"mode", 0, K::U16, 0, false, nullptr},
    {"sleep", 2, K::U16, 0, false, nullptr},
    {"winmode", 4, K::U16, 0, false, nullptr},
};
// The rows equal those of the first variant and cover 6 bytes, yet the section table requires 12
// for this variant. The remaining bytes have no nodes.
constexpr Row kControlSecond[] = {
    {"mode", 0, K::U16, 0, false, nullptr},
    {"sleep", 2, K::U16, 0, false, nullptr},
    {"winmode", 4, K::U16, 0, false, nullptr},
};

// The 6-byte "alt_aiding_value" at 16 puts "environment" at 22. In the second variant that value
// is a single word, so everything after it lies four bytes earlier.
constexpr Row kAlgorithmFirst[] = {
    {"sbas", 0, K::U16, 0, false, nullptr},
    {"prefilter", 2, K::U16, 0, false, nullptr},
    {"raim_mode", 4, K::U16, 0, false, nullptr},
    {"nav_mode", 6, K::U16, 0, false, nullptr},
    {"postfilter", 8, K::U16, 0, false, nullptr},
    {"ele_hard", 10, K::U16, 0, false, nullptr},
    {"ele_soft", 12, K::U16, 0, false, nullptr},
    {"alt_aiding", 14, K::U16, 0, false, nullptr},
    {"alt_aiding_value", 16, K::F48, 0, false, nullptr},
    {"environment", 22, K::U16, 0, false, nullptr},
    {"interval_ephe", 24, K::U16, 0, false, nullptr},
    {"interval_alm", 26, K::U16, 0, false, nullptr},
    {"interval_iono", 28, K::U16, 0, false, nullptr},
    {"meas_pse_var", 30, K::F48, 0, false, nullptr},
    {"meas_dop_var", 36, K::F48, 0, false, nullptr},
    {"process_sp_var", 42, K::F48, 0, false, nullptr},
    {"process_sg_var", 48, K::F48, 0, false, nullptr},
    {"process_sf_var", 54, K::F48, 0, false, nullptr},
};
// "ele_hard" lies after "ele_soft" in the frame but comes first in the tree.
constexpr Row kAlgorithmSecond[] = {
    {"sbas", 0, K::U16, 0, false, nullptr},
    {"prefilter", 2, K::U16, 0, false, nullptr},
    {"raim_mode", 4, K::U16, 0, false, nullptr},
    {"nav_mode", 6, K::U16, 0, false, nullptr},
    {"postfilter", 8, K::U16, 0, false, nullptr},
    {"ele_hard", 12, K::U16, 0, false, nullptr},
    {"ele_soft", 10, K::U16, 0, false, nullptr},
    {"alt_aiding", 14, K::U16, 0, false, nullptr},
    {"alt_aiding_value", 16, K::U16, 0, false, nullptr},
    {"environment", 18, K::U16, 0, false, nullptr},
    {"interval_ephe", 20, K::U16, 0, false, nullptr},
    {"interval_alm", 22, K::U16, 0, false, nullptr},
    {"interval_iono", 24, K::U16, 0, false, nullptr},
    {"meas_pse_var", 26, K::F48, 0, false, nullptr},
    {"meas_dop_var", 32, K::F48, 0, false, nullptr},
    {"process_sp_var", 38, K::F48, 0, false, nullptr},
    {"process_sg_var", 44, K::F48, 0, false, nullptr},
    {"process_sf_var", 50, K::F48, 0, false, nullptr},
};

constexpr Row kAntennaFirst[] = {{"cable_length", 0, K::U16, 0, false, nullptr}};
constexpr Row kAntennaSecond[] = {{"cable_length", 0, K::U16, 0, false, nullptr}};

constexpr Row kDatumFirst[] = {
    {"DX", 0, K::F48, 0, false, nullptr},   {"DY", 6, K::F48, 0, false, nullptr},
    {"DZ", 12, K::F48, 0, false, nullptr},  {"DA", 18, K::F48, 0, false, nullptr},
    {"DF", 24, K::F48, 0, false, nullptr},  {"Name", 30, K::Text, 16, false, nullptr},
    {"Set", 46, K::U16, 0, false, nullptr},
};
// "DA" and "DF" come first in the tree although they lie behind "DX", "DY" and "DZ" in the frame.
// Bytes 6 and 7 have no row.
constexpr Row kDatumSecond[] = {
    {"DA", 8, K::F48, 0, false, nullptr},   {"DF", 14, K::F48, 0, false, nullptr},
    {"DX", 0, K::U16, 0, false, nullptr},   {"DY", 2, K::U16, 0, false, nullptr},
    {"DZ", 4, K::U16, 0, false, nullptr},   {"Name", 20, K::Text, 16, false, nullptr},
    {"Set", 36, K::U16, 0, false, nullptr},
};

constexpr Row kStartupCounterFirst[] = {
    {"counter", 0, K::U16, 0, false, nullptr},
    {"max_counter", 2, K::U16, 0, false, nullptr},
};
constexpr Row kStartupCounterSecond[] = {
    {"counter", 0, K::U16, 0, false, nullptr},
    {"max_counter", 2, K::U16, 0, false, nullptr},
};

constexpr Row kDatumSelectFirst[] = {{"Set", 0, K::U16, 0, false, nullptr}};
constexpr Row kDatumSelectSecond[] = {{"Set", 0, K::U16, 0, false, nullptr}};

constexpr Row kPinningFirst[] = {
    {"position_treshold", 0, K::F48, 0, false, nullptr},
    {"velocity_treshold", 6, K::F48, 0, false, nullptr},
};
constexpr Row kPinningSecond[] = {
    {"position_treshold", 0, K::F48, 0, false, nullptr},
    {"velocity_treshold", 6, K::F48, 0, false, nullptr},
};

// One section group: shown when the section size L reaches minBytes (or equals it, when exact).
struct SectionLayout
{
    // The number is compared with the header's "section" word. It need not be unique in a table:
    // section 9 of the second variant has two entries.
    std::uint16_t section;
    const char* group;
    // Counted in bytes from the section's start, without the command header. It must not be less
    // than the end of the last row or mask, otherwise a short section would be accepted with some
    // of its fields missing.
    std::uint16_t minBytes;
    // Needed where one section number has several forms. With a plain minimum, an 84-byte version
    // section would already match the 4-byte header extension listed before it.
    bool exact;
    std::span<const Row> rows;
    const LayoutItem* masks; // the output masks, or null
};

// Each minimum here is exactly the end of the group's last field, for example 46 + 2 = 48 for the
// datum section. A section number without an entry, such as 2, shows the command header alone.
constexpr SectionLayout kSectionsFirst[] = {
    {0, "Output section", 110, false, kOutputFirst, &kMasksFirst},
    {1, "Dynamics section", 64, false, kDynamicsFirst, nullptr},
    {3, "User section", 4, false, kUserFirst, nullptr},
    {4, "Debugger section", 6, false, kDebuggerFirst, nullptr},
    {8, "Navigation section", 46, false, kNavigationFirst, nullptr},
    {9, "Version section", 60, false, kVersionFirst, nullptr},
    {10, "Control section", 6, false, kControlFirst, nullptr},
    {11, "Algorithm section", 60, false, kAlgorithmFirst, nullptr},
    {12, "Antenna section", 2, false, kAntennaFirst, nullptr},
    {13, "Datum section", 48, false, kDatumFirst, nullptr},
    {14, "Startup Counter section", 4, false, kStartupCounterFirst, nullptr},
    {16, "Datum Select section", 2, false, kDatumSelectFirst, nullptr},
    {17, "Section position pinning", 12, false, kPinningFirst, nullptr},
};

// The minimum may exceed the end of the last row here: position pinning has rows up to byte 12 but
// needs 16. Copying a row end into this column would therefore accept shorter sections than now.
constexpr SectionLayout kSectionsSecond[] = {
    {0, "Output section", 112, false, kOutputSecond, &kMasksSecond},
    {1, "Dynamics section", 32, false, kDynamicsSecond, nullptr},
    {3, "User section", 4, false, kUserSecond, nullptr},
    {4, "Debugger section", 4, false, kDebuggerSecond, nullptr},
    {8, "Navigation section", 40, false, kNavigationSecond, nullptr},
    {9, "Header Extension section", 4, true, kHeaderExtensionSecond, nullptr},
    {9, "Version section", 84, true, kVersionSecond, nullptr},
    {10, "Control section", 12, false, kControlSecond, nullptr},
    {11, "Algorithm section", 56, false, kAlgorithmSecond, nullptr},
    {12, "Antenna section", 4, false, kAntennaSecond, nullptr},
    {13, "Datum section", 40, false, kDatumSecond, nullptr},
    {14, "Startup Counter section", 4, false, kStartupCounterSecond, nullptr},
    {16, "Datum Select section", 4, false, kDatumSelectSecond, nullptr},
    {17, "Section position pinning", 16, false, kPinningSecond, nullptr},
};

// Returns the first entry that fits both number and size. A section longer than its minimum still
// matches unless the entry is exact, and the surplus bytes get no nodes.
const SectionLayout* FindLayout(std::span<const SectionLayout> layouts, std::uint16_t section,
                                std::uint16_t sizeBytes)
{
    for (const SectionLayout& layout : layouts)
        if (layout.section == section &&
            (layout.exact ? sizeBytes == layout.minBytes : sizeBytes >= layout.minBytes))
            return &layout;
    // An ordinary result, not an error: the section is unknown or too short. A first-variant
    // command with data_length 0 always ends here, since the smallest minimum is 2.
    return nullptr;
}

// Turns the chosen layout into one named group under the payload. Both builders pass the result of
// FindLayout straight in, so a null layout has to be accepted.
void AddSection(CTbpMsgDescBase& desc, CMsgField& payload, const SectionLayout* layout, std::uint32_t start)
{
    if (layout == nullptr)
        return;
    // The group is owned locally while it is being filled and changes owner only at the end, so it
    // joins the payload complete.
    std::unique_ptr<CTbpFieldBase> group = desc.NewGroup(layout->group);
    // The start turns section positions into data bytes: "speed" of the second output layout
    // becomes 6 + 8 = 14.
    AddLayoutRows(desc, group.get(), layout->rows, start);
    // The masks go in after the rows so that they follow them in the tree. Only the two output
    // sections have any.
    if (layout->masks != nullptr)
        AddLayoutItems(desc, *group, {layout->masks, 1});
    desc.AdoptGroup(&payload, std::move(group));
}

// The command header. The section number and (first variant) the header's own size word decide which
// section group follows, so editing them rebuilds the tree: message XML sets them before the section's
// values, which then find their nodes.
void AddAppCmd(CTbpMsgDescBase& desc, CMsgField& payload, std::span<const Row> rows)
{
    std::unique_ptr<CTbpFieldBase> group = desc.NewGroup("AppCmd");
    AddLayoutRows(desc, group.get(), rows);
    // The loop goes by the leaves that exist and by their names, not by row numbers, because a
    // data part too short for the header leaves some of them out.
    for (int i = 0; i < group->GetChildCount(); ++i)
    {
        // The cast relies on the group holding nothing but the leaves that AddLayoutRows has just
        // put there.
        auto* leaf = static_cast<CTbpFieldBase*>(group->GetChild(i));
        // The second variant has no "data_length" row, so only "section" gets the role there. The
        // other header words do not influence which section is chosen.
        if (leaf->GetName() == "section" || leaf->GetName() == "data_length")
            leaf->SetRole(CTbpFieldBase::Role::Shape);
    }
    desc.AdoptGroup(&payload, std::move(group));
}

// The section size L is computed in 16-bit unsigned arithmetic, as the receiver does: a second-variant
// data_length below 3 wraps to a large L, and every leaf still lies inside the data part (AddLeaf
// leaves out anything beyond it).
bool BuildConfigFirst(CTbpMsgDescBase& desc, CMsgField& payload)
{
    const CTbpMsgBase& msg = *desc.GetTbpMessage();
    // The header goes in first so that "AppCmd" precedes the section group and stays available for
    // editing even when no section matches.
    AddAppCmd(desc, payload, kAppCmdFirst);
    // Frame words are counted from the start of the frame, and the data part begins at word 5.
    // Word 5 + 1 is thus data byte 2, the position of "section" in kAppCmdFirst.
    const std::uint16_t section = msg.FrameWord(5 + 1);
    // "data_length" counts words, so 55 gives 110 bytes, just enough for the output section. The
    // cast keeps 16 bits: 0x8000 words give 0, and no section is shown.
    const auto size = static_cast<std::uint16_t>(2u * msg.FrameWord(5 + 3));
    AddSection(desc, payload, FindLayout(kSectionsFirst, section, size), kSectionStartFirst);
    // The build succeeds without a section group as well; the tree then holds only the header.
    return true;
}

bool BuildConfigSecond(CTbpMsgDescBase& desc, CMsgField& payload)
{
    const CTbpMsgBase& msg = *desc.GetTbpMessage();
    AddAppCmd(desc, payload, kAppCmdSecond);
    const std::uint16_t section = msg.FrameWord(5 + 0);
    // The frame's data length includes the three header words, so 6 bytes are taken off. 59 words
    // give 112 bytes, the output section; for section 9, 5 words give 4 and select the header
    // extension, while 45 give 84 and select the version. A wrapped size such as 65534 passes the
    // minimum tests but not the exact ones.
    const auto size = static_cast<std::uint16_t>(2u * msg.FrameDataLength() - 6u);
    AddSection(desc, payload, FindLayout(kSectionsSecond, section, size), kSectionStartSecond);
    return true;
}

// All these messages share the same two builders, because the layout depends on the section number
// inside the data and not on the message number. 0x0311 has a builder for the second variant only.
constexpr TbpPayloadRow kRows[] = {
    {0x0206, BuildConfigFirst, BuildConfigSecond}, {0x0207, BuildConfigFirst, BuildConfigSecond},
    {0x0301, BuildConfigFirst, BuildConfigSecond}, {0x0302, BuildConfigFirst, BuildConfigSecond},
    {0x0303, BuildConfigFirst, BuildConfigSecond}, {0x0304, BuildConfigFirst, BuildConfigSecond},
    {0x0305, BuildConfigFirst, BuildConfigSecond}, {0x0309, BuildConfigFirst, BuildConfigSecond},
    {0x030A, BuildConfigFirst, BuildConfigSecond}, {0x030B, BuildConfigFirst, BuildConfigSecond},
    {0x030C, BuildConfigFirst, BuildConfigSecond}, {0x030D, BuildConfigFirst, BuildConfigSecond},
    {0x030E, BuildConfigFirst, BuildConfigSecond}, {0x030F, BuildConfigFirst, BuildConfigSecond},
    {0x0310, BuildConfigFirst, BuildConfigSecond}, {0x0311, nullptr, BuildConfigSecond},
};

} // namespace

// The span refers to a constant table with static storage, so it stays valid for the whole run and
// the caller owns nothing.
std::span<const TbpPayloadRow> ConfigurationPayloadRows()
{
    return kRows;
}

} // namespace tbp
