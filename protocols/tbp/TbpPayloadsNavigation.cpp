// Payload layouts of TBP navigation data and the visibility list.
#include "protocols/tbp/TbpPayloads.h"

#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpLayout.h"
#include "protocols/tbp/TbpMsg.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace tbp
{
namespace
{

using K = LayoutKind;
using Row = LayoutRow;

// What a layout line adds: one leaf, an array of leaves named "name[i]", or an array of groups named
// "name[i]" whose children are `element` rows placed relative to the element start.
enum class Kind : std::uint8_t
{
    // Build places it straight at row.byte; count, stride, element and counter play no part here,
    // while shape is looked at for this kind alone.
    Leaf,
    // The row repeats count times, stride bytes apart. Build does not consult counter for this
    // kind, so the number of elements is fixed by the table.
    LeafArray,
    // Of the row, Build takes just the name and the first byte. The K::U16, hex flag and comment
    // written in such rows are filler that has no effect on the tree.
    GroupArray
};

// Number of elements of a counted array, from the message being described (at most the line's count).
using Counter = std::uint32_t (*)(const CTbpMsgBase& message);

// The tables fill this aggregate by position and leave out trailing members, which then take their
// defaults. A new member therefore belongs at the end with a default; put in the middle, it would
// shift the values of the brace-written lines.
struct Line
{
    // Chooses the branch in Build, and with it which of the members below have a meaning.
    Kind kind;
    Row row; // Leaf, LeafArray: the leaf (its first element); GroupArray: group name and first element byte
    // For a counted array this is also the cap: Build never goes beyond it, whatever number the
    // message announces.
    std::uint16_t count = 0;  // arrays: number of elements (the largest number for counted arrays)
    // Has to equal the size of one element, including bytes that no row shows. The second
    // satellite layout has 44 although its rows cover 38 bytes, because +34 to +39 have no row.
    std::uint16_t stride = 0; // arrays: bytes from one element to the next
    // A view of a row table, not a copy, so the table must outlive the line. The tables used here
    // are constexpr arrays at namespace scope and meet that.
    std::span<const Row> element = {};
    // Null means that the array has a fixed size and Build tries count elements.
    Counter counter = nullptr; // counted arrays only
    // Set for a number that decides how many groups follow, such as nmbr_of_sats in the first
    // visibility list. Without it an edit of the number would leave the old set of groups in
    // place.
    bool shape = false;        // Leaf: the tree depends on its value (an edit rebuilds it)
};

// Makes a single-leaf line and leaves the array members at their defaults. Array lines, and the
// one leaf with shape set, are written out in braces because this helper has no parameter for
// those members.
constexpr Line Leaf(const char* name, std::uint16_t byte, K kind, const char* comment = nullptr,
                    bool hex = false)
{
    return Line{Kind::Leaf, Row{name, byte, kind, 0, hex, comment}};
}

// Same as Leaf with the hex flag set; used for masks, flags and packed words, whose bits are
// easier to read that way.
constexpr Line Hex(const char* name, std::uint16_t byte, K kind, const char* comment = nullptr)
{
    return Leaf(name, byte, kind, comment, true);
}

// The row at dataByte; index >= 0 marks it as that array element.
CTbpFieldBase* AddRow(CTbpMsgDescBase& desc, CMsgField* parent, const Row& row, std::uint32_t dataByte,
                      int index)
{
    // The position comes from dataByte and not from row.byte, so one row can serve all elements of
    // an array.
    CTbpFieldBase* leaf = AddLayoutRow(desc, parent, row, dataByte, row.name, row.comment);
    // AddLayoutRow may give back null, and then there is nothing to mark. Index 0 is a real array
    // index, which is why single leaves pass -1 and not 0.
    if (leaf != nullptr && index >= 0)
        leaf->SetArrayIndex(index);
    return leaf;
}

// Walks the lines in table order and hangs their nodes under payload in that order. Table order is
// thus the order of the tree, and it need not be byte order. The message must already be set in
// desc, since counters read from it.
bool Build(CTbpMsgDescBase& desc, CMsgField& payload, std::span<const Line> lines)
{
    for (const Line& line : lines)
    {
        // The cases cover the whole enumeration and there is no default; a new Kind needs its own
        // case here or its lines add nothing.
        switch (line.kind)
        {
        case Kind::Leaf:
            // The role is set after the leaf exists and just for lines marked as shape; a leaf
            // that was not created is skipped.
            if (CTbpFieldBase* leaf = AddRow(desc, &payload, line.row, line.row.byte, -1); leaf && line.shape)
                leaf->SetRole(CTbpFieldBase::Role::Shape);
            break;
        case Kind::LeafArray:
            // The offset is worked out in 32 bits, so a large index cannot wrap at 65535. With the
            // first subframe layout, word[3] lies at 12 + 3 * 4 = 24.
            for (int i = 0; i < line.count; ++i)
                AddRow(desc, &payload, line.row, line.row.byte + static_cast<std::uint32_t>(i) * line.stride,
                       i);
            break;
        case Kind::GroupArray:
        {
            // Starts from the table's number; a counter can lower it but not raise it.
            std::uint32_t count = line.count;
            if (line.counter != nullptr)
            {
                // The message pointer is dereferenced without a test, so a description without a
                // message must not get here.
                const std::uint32_t counted = line.counter(*desc.GetTbpMessage());
                // Takes the smaller of the two. A visibility list that announces 40 entries gets
                // 32 groups, one that announces 3 gets 3, and one that announces 0 gets none.
                count = counted < count ? counted : count;
            }
            // An element is shown with the leaves that lie inside the data part, and not at all without.
            for (std::uint32_t i = 0; i < count; ++i)
            {
                // The group is owned locally until it is adopted, so it is released by itself if
                // anything in between throws.
                std::unique_ptr<CTbpFieldBase> group = desc.NewGroup(line.row.name);
                // Indices count from 0 and follow the position in the data.
                group->SetArrayIndex(static_cast<std::int32_t>(i));
                // First byte of this element. For channel 2 of the second track layout that is 6 +
                // 2 * 36 = 78.
                const std::uint32_t start = line.row.byte + i * line.stride;
                // Adds the element's rows relative to start: with start 78, carr_freq at +28 is
                // read at data byte 106. The children are put in before the group is handed over,
                // so the adopting call sees the finished group.
                AddLayoutRows(desc, group.get(), line.element, start);
                // Ownership passes to desc here; group is empty afterwards and must not be used
                // again in this round.
                desc.AdoptGroup(&payload, std::move(group));
            }
            break;
        }
        }
    }
    // A message that is too short is no failure: its tree merely has fewer nodes, so the result is
    // true in all cases.
    return true;
}

// Comments shared by several layouts.
constexpr const char* kPrnFlags = "0x01 = Phantom, 0x02 = Cross Correlation";
// The unit text of angles in the fix, satellite and visibility layouts; a change shows up in all
// three.
constexpr const char* kRad = "rad";
// Shared by wQuality of the first satellite layout and quality of the second.
constexpr const char* kQualityComment = "1 = sig available, not available for use in naviagation";
constexpr const char* kExtrap =
    "Extrapolation time from the last code loop iteration to measurement epoch in milliseconds.";
// This and the texts around it are shared by the two track layouts, which hold the same quantities
// at different bytes.
constexpr const char* kTow = "GPS TOW at reference time (in msec).";
constexpr const char* kCarrFreq = "Carrier frequency (Fs = MCLK/64).";
constexpr const char* kDeltaPhase = "Phase changed observed during meas period.";
constexpr const char* kStatus = "Channel status word";

// ---- 0x0201 track ----

constexpr Row kTrackChannelFirst[] = {
    {"Prn", 0, K::U16, 0, false, "PRN code tracked in this channel"},
    {"Status1", 2, K::U16, 0, true, kStatus},
    {"Status2", 4, K::U16, 0, true, kStatus},
    {"mean_cn0", 6, K::U16, 0, false, "Signal mean C/N0 during meas. interval."},
    {"min_cn0", 8, K::U16, 0, false, "Signal min. C/N0 during meas. interval."},
    {"loop_coh_int_ms", 10, K::U16, 0, false, "Loop update iteration time in ms."},
    {"num_coh_rounds", 12, K::U16, 0, false, "Number of loop updates since last meas."},
    {"prn_phase", 14, K::U16, 0, false, "Fractional code phase (16b Q16, in chips)."},
    {"prn_chip", 16, K::U16, 0, false, "Code chip (in chips)."},
    {"prn_cycles", 18, K::U16, 0, false, "Code count since reference time (in msec)."},
    {"prn_bits", 20, K::U16, 0, true, "No. of data bits since last start of subf."},
    {"tow", 22, K::U32, 0, false, kTow},
    {"carr_freq", 26, K::U32, 0, false, kCarrFreq},
    {"delta_phase", 30, K::U32, 0, false, kDeltaPhase},
    {"extrap_ms", 34, K::U16, 0, false, kExtrap},
};

// Differs from the first record in two places. The leading word is split into an 8-bit prn and an
// 8-bit flags byte, and extrap_ms moves up to byte 22, which pushes tow, carr_freq and delta_phase
// back by 2 bytes each. The record stays 36 bytes long.
constexpr Row kTrackChannelSecond[] = {
    {"prn", 0, K::U8, 0, false, "PRN code tracked in this channel"},
    {"Prn_flags", 1, K::U8, 0, true, kPrnFlags},
    {"Status1", 2, K::U16, 0, true, kStatus},
    {"Status2", 4, K::U16, 0, true, kStatus},
    {"mean_cn0", 6, K::U16, 0, false, "Signal mean C/N0 during meas. interval."},
    {"min_cn0", 8, K::U16, 0, false, "Signal min. C/N0 during meas. interval."},
    {"loop_coh_int_ms", 10, K::U16, 0, false, "Loop update iteration time in ms."},
    {"num_coh_rounds", 12, K::U16, 0, false, "Number of loop updates since last meas."},
    {"prn_phase", 14, K::U16, 0, false, "Fractional code phase (16b Q16, in chips)."},
    {"prn_chip", 16, K::U16, 0, false, "Code chip (in chips)."},
    {"prn_cycles", 18, K::U16, 0, false, "Code count since reference time (in msec)."},
    {"prn_bits", 20, K::U16, 0, true, "No. of data bits since last start of subf."},
    {"extrap_ms", 22, K::U16, 0, false, kExtrap},
    {"tow", 24, K::U32, 0, false, kTow},
    {"carr_freq", 28, K::U32, 0, false, kCarrFreq},
    {"delta_phase", 32, K::U32, 0, false, kDeltaPhase},
};

// No counter is given, so Build tries all 12 channels and the data length decides what appears.
// The records fill bytes 4 to 435: 4 + 12 * 36 = 436.
constexpr Line kTrackFirst[] = {
    Leaf("dwSamplingTime", 0, K::U32),
    {Kind::GroupArray, {"channel", 4, K::U16, 0, false, nullptr}, 12, 36, kTrackChannelFirst},
};

// The second variant shows as many channels as whole 18-word records follow its 3 leading words.
std::uint32_t ChannelCountSecond(const CTbpMsgBase& message)
{
    // The arguments are in 16-bit words and must agree with the byte numbers in kTrackSecond: 3
    // words are the 6 bytes before the first channel, and 18 words are the stride of 36. Data of
    // 40 words leaves 37 after the leading ones, which holds 2 whole channels; the 1 word left
    // over is not shown as a third.
    return message.WholeRecords(3, 18, 12);
}

// Data bytes 0 and 1 of the second variant are not shown.
constexpr Line kTrackSecond[] = {
    Leaf("dwSamplingTime", 2, K::U32),
    {Kind::GroupArray,
     {"channel", 6, K::U16, 0, false, nullptr},
     12,
     36,
     kTrackChannelSecond,
     ChannelCountSecond},
};

// ---- 0x0202 subframe ----

constexpr const char* kSubframeWord = "The collected data for a subframe.";

// The ten 32-bit words take bytes 12 to 51, so min_cn0 follows directly at 52. The layout ends at
// byte 57.
constexpr Line kSubframeFirst[] = {
    Leaf("prn", 0, K::U16, "PRN number for transmitting satellite."),
    Hex("sid", 2, K::U16, "Subframe ID (1-5)."),
    Leaf("tow", 4, K::U32, "TOW count (1.5s)."),
    Leaf("tow_time", 8, K::U32, "Timestamp of the last bit of this subframe."),
    {Kind::LeafArray, {"word", 12, K::U32, 0, true, kSubframeWord}, 10, 4},
    Leaf("min_cn0", 52, K::U16, "Minimum observed C/N0 during subframe."),
    Hex("qw", 54, K::U32, "Quality."),
};

// Here min_cn0 stands before the TOW fields, which moves tow, tow_time and the words back by 2
// bytes. The words then end at 14 + 40 = 54, so qw has the same place as in the first variant and
// the total is again 58 bytes.
constexpr Line kSubframeSecond[] = {
    Leaf("prn", 0, K::U8, "PRN number for transmitting satellite."),
    Hex("Prn_flags", 1, K::U8, kPrnFlags),
    Hex("sid", 2, K::U16, "Subframe ID (1-5)."),
    Leaf("min_cn0", 4, K::U16, "Minimum observed C/N0 during subframe."),
    Leaf("tow", 6, K::U32, "TOW count (1.5s)."),
    Leaf("tow_time", 10, K::U32, "Timestamp of the last bit of this subframe."),
    {Kind::LeafArray, {"word", 14, K::U32, 0, true, kSubframeWord}, 10, 4},
    Hex("qw", 54, K::U32, "Quality."),
};

// ---- 0x0203 navigation fix ----

constexpr const char* kMsec = "receiver msec counter";
// Week, msec and TOWms stay outside the shared macro: week and msec trade places between the
// variants, with week at 4 in the first and at 0 in the second.
constexpr const char* kWeek = "GPS week of fix";
constexpr const char* kTowMs = "tow of the fix (ms)";

// The part both variants hold at the same bytes (10 to 147): TOWfms to gdop.
#define SARLO_TBP_FIX_MIDDLE                                                                                 \
    Leaf("TOWfms", 10, K::F48, "tow of the fix (ms), fractional part"),                                      \
        Leaf("x", 16, K::F48, "WGS84 X coordinate (m)"), Leaf("y", 22, K::F48, "WGS84 Y coordinate (m)"),    \
        Leaf("z", 28, K::F48, "WGS84 Z coordinate (m)"), Leaf("lat", 34, K::F48, "WGS84 latitude (rad)"),    \
        Leaf("lon", 40, K::F48, "WGS84 longitude (rad)"),                                                    \
        Leaf("alt", 46, K::F48, "Height from WGS84 ellipsoid (m)"),                                          \
        Leaf("vx", 52, K::F48, "Velocity in WGS84 X direction (m/s)"),                                       \
        Leaf("vy", 58, K::F48, "Velocity in WGS84 Y direction (m/s)"),                                       \
        Leaf("vz", 64, K::F48, "Velocity in WGS84 Z direction (m/s)"),                                       \
        Leaf("vn", 70, K::F48, "Velocity in North (m/s)"), Leaf("ve", 76, K::F48, "Velocity in East (m/s)"), \
        Leaf("vu", 82, K::F48, "Velocity in Up (m/s)"), Leaf("speed", 88, K::F48, "Horizontal velocity"),    \
        Leaf("heading", 94, K::F48, "degrees"), Leaf("clkOffset", 100, K::F48, "Clock offset (m)"),          \
        Leaf("clkDrift", 106, K::F48, "Clock drift (m/s)"), Leaf("FOM", 112, K::F48, "Figure of merit"),     \
        Leaf("pdop", 118, K::F48, "PDOP"), Leaf("vdop", 124, K::F48, "VDOP"),                                \
        Leaf("hdop", 130, K::F48, "HDOP"), Leaf("tdop", 136, K::F48, "TDOP"),                                \
        Leaf("gdop", 142, K::F48, "GDOP")

// The part from "alg" to "undulation" (bytes 166 to 183), also the same in both variants.
#define SARLO_TBP_FIX_UTC                                                                                    \
    Leaf("alg", 166, K::U16, "used algorithm"), Leaf("quality", 168, K::U16),                                \
        Leaf("mode_indicator", 170, K::U16, "0=nofix 1=1D 2=2D 3=3D"),                                       \
        Hex("UTCyymmdd", 172, K::U16, "year bits 15-9, month bits 8-5, day bits 4-0"),                       \
        Hex("UTChhmm", 174, K::U16, "hex: hour bits 11-6, minute bits 5-0"),                                 \
        Leaf("UTCms", 176, K::U16, "ms (seconds included)"), Leaf("undulation", 178, K::F48, "geoid height")

// These texts are named constants because their fields sit at different bytes in the two fix
// layouts and so are listed twice; one constant keeps the wording equal.
constexpr const char* kPrnMap = "PRN bitmap";
constexpr const char* kSbasMap = "PRN bitmap for SBAS satellites";
constexpr const char* kSvCount = "Number of SV's used in fix";
// Belongs to the flag word, while the text after it belongs to the F48 value that the flag refers
// to. The two fields are neighbours in both variants, but in opposite order.
constexpr const char* kAltAided = "Altitude aiding used (0= not aided, 1 = aided)";
constexpr const char* kAidedAlt = "The actual altitude value for aiding (m)";
constexpr const char* kDatum = "datum used, 0 for WGS84";

// Between the shared parts, bytes 148 to 165 hold the two maps, the count, the aiding flag and the
// aiding altitude: 4 + 4 + 2 + 2 + 6 = 18 bytes. The datum then comes before the three offsets,
// and the layout ends at byte 203.
constexpr Line kNavFixFirst[] = {
    Leaf("msec", 0, K::U32, kMsec),
    Leaf("week", 4, K::U16, kWeek),
    Leaf("TOWms", 6, K::U32, kTowMs),
    SARLO_TBP_FIX_MIDDLE,
    Hex("prnMap", 148, K::U32, kPrnMap),
    Hex("sbasMap", 152, K::U32, kSbasMap),
    Leaf("svCountUsed", 156, K::U16, kSvCount),
    Leaf("AltAided", 158, K::U16, kAltAided),
    Leaf("AidedAlt", 160, K::F48, kAidedAlt),
    SARLO_TBP_FIX_UTC,
    Leaf("datumID", 184, K::U16, kDatum),
    Leaf("lat_Offset", 186, K::F48, kRad),
    Leaf("lon_Offset", 192, K::F48, kRad),
    Leaf("alt_Offset", 198, K::F48, "m"),
};

// Bytes 148 to 165 hold the same five fields as in the first variant in reverse order, so
// svCountUsed, the middle one, stays at 156. The datum follows the offsets here, and the total is
// again 204 bytes. A shared macro can be changed just where both variants really agree.
constexpr Line kNavFixSecond[] = {
    Leaf("week", 0, K::U16, kWeek),
    Leaf("msec", 2, K::U32, kMsec),
    Leaf("TOWms", 6, K::U32, kTowMs),
    SARLO_TBP_FIX_MIDDLE,
    Leaf("AidedAlt", 148, K::F48, kAidedAlt),
    Leaf("AltAided", 154, K::U16, kAltAided),
    Leaf("svCountUsed", 156, K::U16, kSvCount),
    Hex("prnMap", 158, K::U32, kPrnMap),
    Hex("sbasMap", 162, K::U32, kSbasMap),
    SARLO_TBP_FIX_UTC,
    Leaf("lat_Offset", 184, K::F48, kRad),
    Leaf("lon_Offset", 190, K::F48, kRad),
    Leaf("alt_Offset", 196, K::F48, "m"),
    Leaf("datumID", 202, K::U16, kDatum),
};

#undef SARLO_TBP_FIX_MIDDLE
#undef SARLO_TBP_FIX_UTC

// ---- 0x0204 satellite info ----

constexpr Row kSatelliteFirst[] = {
    {"wPrn", 0, K::U16, 0, false, nullptr},
    {"fLatitude", 2, K::F48, 0, false, kRad},
    {"fLongitude", 8, K::F48, 0, false, kRad},
    {"fAzimuth", 14, K::F48, 0, false, kRad},
    {"fElevation", 20, K::F48, 0, false, kRad},
    {"fRange", 26, K::F48, 0, false, "(real)"},
    {"wStrength", 32, K::U16, 0, false, "dB-Hz"},
    {"wUsage", 34, K::U16, 0, false, nullptr},
    {"wQuality", 36, K::U16, 0, false, kQualityComment},
};

// Element bytes +34 to +39 are not shown.
constexpr Row kSatelliteSecond[] = {
    {"prn", 0, K::U8, 0, false, nullptr},
    {"Prn_flags", 1, K::U8, 0, true, kPrnFlags},
    {"quality", 2, K::U16, 0, false, kQualityComment},
    {"lat", 4, K::F48, 0, false, kRad},
    {"lon", 10, K::F48, 0, false, kRad},
    {"azi", 16, K::F48, 0, false, kRad},
    {"ele", 22, K::F48, 0, false, kRad},
    {"r_usr", 28, K::F48, 0, false, "real distance to user"},
    {"snr", 40, K::U16, 0, false, "dB-Hz"},
    {"usage", 42, K::U16, 0, false, nullptr},
};

// The second variant shows as many satellites as whole 22-word records follow its 3 leading words (at
// most 12), as the satellite getters count them.
std::uint32_t SatelliteCountSecond(const CTbpMsgBase& message)
{
    // Again in 16-bit words: 3 words are the 6 bytes up to the first satellite and 22 words are
    // the stride of 44. A change to either byte number in kSatInfoSecond needs the matching change
    // here, or the count no longer fits the positions.
    return message.WholeRecords(3, 22, 12);
}

// The stride of 38 is the end of wQuality, 36 + 2. With no counter, all 12 satellites are tried,
// up to byte 6 + 12 * 38 = 462.
constexpr Line kSatInfoFirst[] = {
    Leaf("week", 0, K::U16),
    Leaf("tow", 2, K::U32, "ms"),
    {Kind::GroupArray, {"satellite", 6, K::U16, 0, false, nullptr}, 12, 38, kSatelliteFirst},
};

// The satellites start at the same byte as in the first variant but are 44 bytes apart, so
// satellite 1 is at 50 here and at 44 there. The number shown comes from the message length and
// not from a field.
constexpr Line kSatInfoSecond[] = {
    Leaf("week", 0, K::U16),
    Leaf("tow", 2, K::U32, "ms"),
    {Kind::GroupArray,
     {"satellite", 6, K::U16, 0, false, nullptr},
     12,
     44,
     kSatelliteSecond,
     SatelliteCountSecond},
};

// ---- 0x020C ephemeris ----

constexpr const char* kToeRad = "Inclination at reference time toe (rad)";
// The orbit and clock texts from here down to kAf1 serve the ephemeris and the almanac alike, so a
// wording that fits one of them alone would be wrong in the other.
constexpr const char* kOmegaDot = "Rate of right ascension (rad/s)";
constexpr const char* kSqrtA = "Square root of the semimajor axis (m^1/2)";
constexpr const char* kOmega0 = "Right ascension at reference time toe (rad)";
constexpr const char* kOmega = "Argument of perigee (rad)";
constexpr const char* kM0 = "Mean anomaly at reference time toe (rad)";
constexpr const char* kAf0 = "SV Clock Correction: (sec)";
constexpr const char* kAf1 = "SV Clock Correction: (sec/sec)";

// Toe to TocWeek: the same bytes (6 to 83) in both variants.
#define SARLO_TBP_EPH_MIDDLE                                                                                 \
    Leaf("ToeWeek", 4, K::U16, "GPS week of time of ephemeris"),                                             \
        Leaf("Toe", 6, K::F48, "Reference time for ephemeris (seconds)"),                                    \
        Leaf("Ecc", 12, K::F48, "Eccentricity"), Leaf("I0", 18, K::F48, kToeRad),                            \
        Leaf("OmegaDot", 24, K::F48, kOmegaDot), Leaf("Sqrta", 30, K::F48, kSqrtA),                          \
        Leaf("Omega0", 36, K::F48, kOmega0), Leaf("Omega", 42, K::F48, kOmega), Leaf("M0", 48, K::F48, kM0), \
        Leaf("Af0", 54, K::F48, kAf0), Leaf("Af1", 60, K::F48, kAf1),                                        \
        Leaf("Af2", 66, K::F48, "SV Clock Correction: (sec/sec^2)"),                                         \
        Leaf("GroupDelay", 72, K::F48, "Group delay (seconds)"),                                             \
        Hex("IODC", 78, K::U16, "Issue Of Data Clock"), Hex("IODE", 80, K::U16, "Issue Of Data Ephemeris"),  \
        Leaf("TocWeek", 82, K::U16, "GPS week of time of corrections")

// Toc to Idot, starting at data byte `b`.
#define SARLO_TBP_EPH_CLOCK(b)                                                                               \
    Leaf("Toc", (b), K::F48, "Reference time for clock corrections (seconds)"),                              \
        Leaf("DeltaN", (b) + 6, K::F48, "Mean motion difference (rad/s)"),                                   \
        Leaf("Crs", (b) + 12, K::F48, "Amplitude of the sin harmonic correction to the orbit radius (m)"),   \
        Leaf("Crc", (b) + 18, K::F48, "Amplitude of the cos harmonic correction to the orbit radius (m)"),   \
        Leaf("Cus", (b) + 24, K::F48,                                                                        \
             "Amplitude of the sin harmonic correction to the argument of latitude (rad)"),                  \
        Leaf("Cuc", (b) + 30, K::F48,                                                                        \
             "Amplitude of the cos harmonic correction to the argument of latitude (rad)"),                  \
        Leaf("Cis", (b) + 36, K::F48, "Amplitude of the sin harmonic correction to inclination (rad)"),      \
        Leaf("Cic", (b) + 42, K::F48, "Amplitude of the cos harmonic correction to inclination (rad)"),      \
        Leaf("Idot", (b) + 48, K::F48, "Rate of inclination (rad/s)")

// Two values share this word, hence the hex display: 0x3005 reads as 3 in the top four bits and 5
// in the low twelve.
constexpr const char* kEphHealth = "Almanac identifier (0xF000) and SV health (12 LSBs)";
// The field is the last one in the first variant, at 138, and stands before the clock block in the
// second, at 84.
constexpr const char* kFit = "Curve fit interval (coded)";

// The clock block is nine F48 values of 6 bytes, so from 84 it reaches 84 + 54 = 138, which is
// where Fit has to stand.
constexpr Line kEphemerisFirst[] = {
    Leaf("Prn", 0, K::U16, "PRN number"),
    Hex("Health", 2, K::U16, kEphHealth),
    SARLO_TBP_EPH_MIDDLE,
    SARLO_TBP_EPH_CLOCK(84),
    Leaf("Fit", 138, K::U16, kFit),
};

// Fit comes first here and takes bytes 84 and 85, so the clock block starts at 86 and Idot is at
// 86 + 48 = 134. Both variants end after 140 bytes.
constexpr Line kEphemerisSecond[] = {
    Leaf("prn", 0, K::U8, "PRN number"),  Hex("Prn_flags", 1, K::U8, kPrnFlags),
    Hex("Health", 2, K::U16, kEphHealth), SARLO_TBP_EPH_MIDDLE,
    Leaf("Fit", 84, K::U16, kFit),        SARLO_TBP_EPH_CLOCK(86),
};

#undef SARLO_TBP_EPH_MIDDLE
#undef SARLO_TBP_EPH_CLOCK

// ---- 0x020D almanac ----

#define SARLO_TBP_ALM_BODY                                                                                   \
    Hex("Health", 2, K::U16, "SV health"), Leaf("WNa", 4, K::U16, "Almanac week"),                           \
        Leaf("Toa", 6, K::U32, "Reference time for almanac (seconds)"),                                      \
        Leaf("Ecc", 10, K::F48, "Eccentricity"), Leaf("I0", 16, K::F48, kToeRad),                            \
        Leaf("OmegaDot", 22, K::F48, kOmegaDot), Leaf("Sqrta", 28, K::F48, kSqrtA),                          \
        Leaf("Omega0", 34, K::F48, kOmega0), Leaf("Omega", 40, K::F48, kOmega), Leaf("M0", 46, K::F48, kM0), \
        Leaf("Af0", 52, K::F48, kAf0), Leaf("Af1", 58, K::F48, kAf1)

// The variants differ in the first word alone; from byte 2 on they share the macro body, which
// ends at byte 63.
constexpr Line kAlmanacFirst[] = {
    Leaf("Prn", 0, K::U16, "PRN number"),
    SARLO_TBP_ALM_BODY,
};

// The 16-bit number of the first variant is split here into a number byte and a flags byte. The
// body keeps its place since both forms take 2 bytes.
constexpr Line kAlmanacSecond[] = {
    Leaf("prn", 0, K::U8, "PRN number"),
    Hex("Prn_flags", 1, K::U8, kPrnFlags),
    SARLO_TBP_ALM_BODY,
};

#undef SARLO_TBP_ALM_BODY

// ---- 0x020E UTC and ionosphere ----

constexpr const char* kUtcTow = "If lTow = -1 , The UTC_IONO is not valid";
// The rows that use these two texts are unsigned, so -1 is held as all ones: 0xFFFFFFFF in the
// 32-bit Tow and 0xFFFF in the 16-bit GPSweek.
constexpr const char* kUtcWeek = "If iGPSweek = -1 , we haven't got reliable GPS week (yet)";
constexpr const char* kA0 = "Constant term for GPS/UTC difference (seconds)";
constexpr const char* kA1 = "First order term for GPS/UTC difference (sec/sec)";
constexpr const char* kDtLs = "Delta time due to leap seconds (seconds)";
constexpr const char* kTot = "Reference time for UTC data (seconds)";
constexpr const char* kWnt = "UTC reference week number (weeks)";
constexpr const char* kWnLsf = "UTC week number for future leap second (weeks)";
constexpr const char* kDn = "Day number for future leap second (days)";
constexpr const char* kDtLsf = "Delta time due to future leap second (seconds)";
// One text for all four Alpha coefficients, as the next one is for all four Beta coefficients; the
// leaf name tells them apart.
constexpr const char* kAlpha = "Coefficients for vertical delay calculation";
constexpr const char* kBeta = "Coefficients for model period calculation";

// The leap second and reference fields lie between A1 and the coefficients, in bytes 18 to 31. The
// coefficients then run without a gap from 32 to the end at 80.
constexpr Line kUtcIonoFirst[] = {
    Leaf("Tow", 0, K::U32, kUtcTow),    Leaf("GPSweek", 4, K::U16, kUtcWeek),
    Leaf("A0", 6, K::F48, kA0),         Leaf("A1", 12, K::F48, kA1),
    Leaf("DtLS", 18, K::U16, kDtLs),    Leaf("tot", 20, K::U32, kTot),
    Leaf("WNt", 24, K::U16, kWnt),      Leaf("WNLSF", 26, K::U16, kWnLsf),
    Leaf("DN", 28, K::U16, kDn),        Leaf("DtLSF", 30, K::U16, kDtLsf),
    Leaf("Alpha0", 32, K::F48, kAlpha), Leaf("Alpha1", 38, K::F48, kAlpha),
    Leaf("Alpha2", 44, K::F48, kAlpha), Leaf("Alpha3", 50, K::F48, kAlpha),
    Leaf("Beta0", 56, K::F48, kBeta),   Leaf("Beta1", 62, K::F48, kBeta),
    Leaf("Beta2", 68, K::F48, kBeta),   Leaf("Beta3", 74, K::F48, kBeta),
};

// The coefficients follow A1 directly, and the 14 bytes of leap second and reference fields close
// the layout from 66 on, with tot now before DtLS. A0 and A1 are the fields that keep their bytes,
// 6 and 12; the total is 80 bytes in both variants.
constexpr Line kUtcIonoSecond[] = {
    Leaf("GPSweek", 0, K::U16, kUtcWeek), Leaf("Tow", 2, K::U32, kUtcTow),
    Leaf("A0", 6, K::F48, kA0),           Leaf("A1", 12, K::F48, kA1),
    Leaf("Alpha0", 18, K::F48, kAlpha),   Leaf("Alpha1", 24, K::F48, kAlpha),
    Leaf("Alpha2", 30, K::F48, kAlpha),   Leaf("Alpha3", 36, K::F48, kAlpha),
    Leaf("Beta0", 42, K::F48, kBeta),     Leaf("Beta1", 48, K::F48, kBeta),
    Leaf("Beta2", 54, K::F48, kBeta),     Leaf("Beta3", 60, K::F48, kBeta),
    Leaf("tot", 66, K::U32, kTot),        Leaf("DtLS", 70, K::U16, kDtLs),
    Leaf("WNt", 72, K::U16, kWnt),        Leaf("WNLSF", 74, K::U16, kWnLsf),
    Leaf("DN", 76, K::U16, kDn),          Leaf("DtLSF", 78, K::U16, kDtLsf),
};

// ---- 0x0801 visibility list ----

constexpr const char* kListTow = "TOW list was generated";
// This and its neighbours describe header fields of both list variants, which hold them at
// different bytes.
constexpr const char* kListTl = "TOW for which the list was generated";
constexpr const char* kListTu = "list update interval";
// Used for x, y and z in both variants, though they are 6-byte F48 values in the first and 32-bit
// integers in the second.
constexpr const char* kUserCoordinates = "user coordinates (m)";

// One entry ends with ele at 48 + 6 = 54, which must stay equal to the stride in kVisListFirst.
// The bytes match those of kPrnEnableFirstRows in the registration layouts.
constexpr Row kVisEntry[] = {
    {"prn", 0, K::U16, 0, false, nullptr},
    {"pri", 2, K::U16, 0, false, nullptr},
    {"flags", 4, K::U16, 0, false, nullptr},
    {"doppler", 6, K::F48, 0, false, nullptr},
    {"doppler_unc", 12, K::U16, 0, false, nullptr},
    {"doppler_drift", 14, K::F48, 0, false, nullptr},
    {"code_phase", 20, K::U32, 0, false, "Estimated code phase."},
    {"code_phase_unc", 24, K::U32, 0, false, "Estimated code phase uncertainty."},
    {"strength", 28, K::U16, 0, false, "Signal strength estimate [dBm]"},
    {"bit_sync", 30, K::U32, 0, false, "Time to next data bit boundary"},
    {"timeout", 34, K::U32, 0, false, "Wait period between tries"},
    {"ref_time", 38, K::U32, 0, false, "Reference time when frequencies and code phases were valid."},
    {"azi", 42, K::F48, 0, false, kRad},
    {"ele", 48, K::F48, 0, false, kRad},
};

// The entries the list's own "nmbr_of_sats" word (data word 17) announces, at most 32.
std::uint32_t VisibilityCount(const CTbpMsgBase& message)
{
    // FrameWord counts words from the start of the frame, so the header's words are added first.
    // Data word 17 is data byte 34, where kVisListFirst shows nmbr_of_sats; moving the field means
    // changing both. The number comes back as the message has it, and Build applies the limit of
    // 32.
    return message.FrameWord(kHeaderBytes / 2 + 17);
}

// The list header takes 36 bytes and the entries follow at once: entry 2 begins at 36 + 2 * 54 =
// 144, and 32 entries would reach byte 1764. Marking nmbr_of_sats as shape ties it to
// VisibilityCount, which reads the same word whenever the tree is built.
constexpr Line kVisListFirst[] = {
    Leaf("SV_list_issue", 0, K::U16),
    Leaf("week", 2, K::U16),
    Leaf("tow", 4, K::U32, kListTow),
    Leaf("tl", 8, K::U32, kListTl),
    Leaf("tu", 12, K::U32, kListTu),
    Leaf("x", 16, K::F48, kUserCoordinates),
    Leaf("y", 22, K::F48, kUserCoordinates),
    Leaf("z", 28, K::F48, kUserCoordinates),
    // The entries follow it: message XML sets it before them, and the rebuilt tree then has their nodes.
    {Kind::Leaf, {"nmbr_of_sats", 34, K::U16, 0, false, nullptr}, 0, 0, {}, nullptr, true},
    {Kind::GroupArray, {"sat_list", 36, K::U16, 0, false, nullptr}, 32, 54, kVisEntry, VisibilityCount},
};

// The second variant shows the list's header only.
constexpr Line kVisListSecond[] = {
    Leaf("week", 0, K::U16),
    Leaf("tow", 2, K::U32, kListTow),
    Leaf("tl", 6, K::U32, kListTl),
    Leaf("tu", 10, K::U32, kListTu),
    Leaf("x", 14, K::I32, kUserCoordinates),
    Leaf("y", 18, K::I32, kUserCoordinates),
    Leaf("z", 22, K::I32, kUserCoordinates),
    Leaf("SV_list_issue", 26, K::U16),
    Leaf("nmbr_of_sats", 28, K::U16),
};

// Turns a table into a plain function with the signature that TbpPayloadRow stores, one instance
// per table. The table is a template argument by reference, so it must have static storage, and
// its length goes along in the type; lines can be added without giving a size anywhere.
template <const auto& Lines> bool Builder(CTbpMsgDescBase& desc, CMsgField& payload)
{
    return Build(desc, payload, Lines);
}

// Message number, then the builder of the first variant and that of the second. All numbers here
// have both; an entry with the two swapped would still compile, because the builders have the same
// type.
constexpr TbpPayloadRow kRows[] = {
    {0x0201, &Builder<kTrackFirst>, &Builder<kTrackSecond>},
    {0x0202, &Builder<kSubframeFirst>, &Builder<kSubframeSecond>},
    {0x0203, &Builder<kNavFixFirst>, &Builder<kNavFixSecond>},
    {0x0204, &Builder<kSatInfoFirst>, &Builder<kSatInfoSecond>},
    {0x020C, &Builder<kEphemerisFirst>, &Builder<kEphemerisSecond>},
    {0x020D, &Builder<kAlmanacFirst>, &Builder<kAlmanacSecond>},
    {0x020E, &Builder<kUtcIonoFirst>, &Builder<kUtcIonoSecond>},
    {0x0801, &Builder<kVisListFirst>, &Builder<kVisListSecond>},
};

} // namespace

// The one function of this file that is visible outside. The span refers to a constexpr array with
// static storage, so it stays valid for the whole run and the caller has nothing to free.
std::span<const TbpPayloadRow> NavigationPayloadRows()
{
    return kRows;
}

} // namespace tbp
