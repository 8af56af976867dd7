// TBP message catalogues of both frame variants as constant tables, checked and indexed at compile time.
#include "protocols/tbp/catalog/TbpCatalog.h"

#include <array>
#include <atomic>
#include <string_view>

#include "platform/AsciiCase.h"

namespace tbp
{
namespace
{

// First frame variant (TBP_msg_t). Row numbers are part of the contract: keep the order.
constexpr TbpCatalogEntry kTbpMsgRows[] = {
    {"TBPMSG_UNKNOWN", 0x0000, "Custom or Unknown Message"},
    {"Registration Messages", 0x0000, ""},
    {"TBPMSG_REGISTER_MA", 0x0101, "Registration Message"},
    {"TBPMSG_REGISTER_UNREGISTER_MA", 0x0102, "Unregister Message"},
    {"TBPMSG_REGISTER_SUBSCRIBE", 0x0103, "Subscribe Message"},
    {"TBPMSG_REGISTER_UNSUBSCRIBE", 0x0104, "Unsubscribe Message"},
    {"Data Messages", 0x0000, ""},
    {"TBPMSG_DATA_TRACK", 0x0201, "Track Message"},
    {"TBPMSG_DATA_SUBFRAME", 0x0202, "Subframe Message"},
    {"TBPMSG_DATA_NAV_FIX", 0x0203, "Navigation Message"},
    {"TBPMSG_DATA_SAT_INFO", 0x0204, "Satellite Info Message"},
    {"TBPMSG_DATA_NMEA", 0x0205, "NMEA message inside TBP packet"},
    {"TBPMSG_DATA_APP_PROF_COMMAND", 0x0206, "Application Profile Command Message"},
    {"TBPMSG_DATA_APP_PROF_DATA", 0x0207, "Configuration Reply Message"},
    {"TBPMSG_DATA_CONFIG_REQUEST", 0x0208, "Configuration Command Message"},
    {"TBPMSG_DATA_SA_CMD", 0x0209, "Non-Volatile Memory Command Message"},
    {"TBPMSG_DATA_SA_DATA", 0x020A, "Non-Volatile Memory Reply Message"},
    {"TBPMSG_DATA_AGPS", 0x020B, "Assisted GPS Information Message"},
    {"TBPMSG_DATA_EPHEMERIS", 0x020C, "Ephemeris Message"},
    {"TBPMSG_DATA_ALMANAC", 0x020D, "Almanac Message"},
    {"TBPMSG_DATA_UTC_IONO", 0x020E, "UTC and Ionosphere Coefficient Message"},
    {"TBPMSG_DATA_SA_GET_FILES", 0x020F, "Non-Volatile Memory Command Message"},
    {"TBPMSG_DATA_SA_ERASE_FILES", 0x0210, "Non-Volatile Memory Command Message"},
    {"TBPMSG_DATA_ACQ", 0x0211, "Acquisition Data Message"},
    {"TBPMSG_DATA_ACQ_MASKS", 0x0212, "Acquisition Mask Message"},
    {"TBPMSG_DATA_TRACK_RAWDATA", 0x0213, ""},
    {"Configuration Messages", 0x0000, ""},
    {"TBPMSG_CONFIG_OUTPUT", 0x0301, "Output Configuration Message"},
    {"TBPMSG_CONFIG_DYNAMICS", 0x0302, "Dynamics Configuration Message"},
    {"TBPMSG_CONFIG_PROFILER", 0x0303, ""},
    {"TBPMSG_CONFIG_USER", 0x0304, "User Configuration Message"},
    {"TBPMSG_CONFIG_DEBUGGER", 0x0305, "Debugger Configuration Message"},
    {"TBPMSG_CONFIG_UTCIONO", 0x0306, "UTC/IONO Configuration Message"},
    {"TBPMSG_CONFIG_EPHEMERIS", 0x0307, "Ephemeris Configuration Message"},
    {"TBPMSG_CONFIG_ALMANAC", 0x0308, "Almanac Configuration Message"},
    {"TBPMSG_CONFIG_NAV", 0x0309, "Navigation Configuration Message"},
    {"TBPMSG_CONFIG_CONTROL", 0x030A, "Control Configuration Message"},
    {"TBPMSG_CONFIG_VERSION", 0x030B, "Version Configuration Message"},
    {"TBPMSG_CONFIG_ALGORITHM", 0x030C, "Algorithm Configuration Message"},
    {"TBPMSG_CONFIG_ANTENNA", 0x030D, "Antenna Configuration Message"},
    {"TBPMSG_CONFIG_STORE", 0x030E, ""},
    {"TBPMSG_CONFIG_DATUM", 0x030F, "Datum Configuration Message"},
    {"TBPMSG_CONFIG_POSITION_PINNING", 0x0310, ""},
    {"Error Messages", 0x0000, ""},
    {"TBPMSG_ERROR_MESSAGE", 0x0601, "Standard Error Message"},
    {"Debugger Messages", 0x0000, ""},
    {"TBPMSG_DEBUG_MEM_READ", 0x0701, "Memory Read Message"},
    {"TBPMSG_DEBUG_MEM_DATA", 0x0702, "Memory Data Message"},
    {"TBPMSG_DEBUG_MEM_WRITE", 0x0703, "Memory Write Message"},
    {"TBPMSG_DEBUG_ERROR", 0x0704, "Debug Error Message"},
    {"TBPMSG_DEBUG_PROF_READ", 0x0705, "Profiler Data Request Message"},
    {"TBPMSG_DEBUG_PROF_DATA", 0x0706, "Profiler Data Message"},
    {"TBPMSG_DEBUG_TRACE", 0x0707, "Debug Trace Message"},
    {"SV Handling Messages", 0x0000, ""},
    {"TBPMSG_CM_PRN_VIS_LIST", 0x0801, "Visibility List Message"},
    {"TBPMSG_CM_PRN_ENABLE", 0x0802, "SV Enabling Message"},
    {"TBPMSG_CM_PRN_DISABLE", 0x0803, "SV Disabling Message"},
    {"TBPMSG_CM_SENSITIVITY", 0x0804, "Sensitivity Controlling Message"},
    {"TBPMSG_CM_MEASUREMENT_RATE", 0x0805, "Measurement Rate Controlling Message"},
    {"TBPMSG_CM_CLK_OFFSET", 0x0806, "Clock Offset Message"},
    {"TBPMSG_CM_MEAS_PHASE", 0x0807, "Measurement Phase Controlling Message"},
    {"SBAS Messages", 0x0000, ""},
    {"TBPMSG_SBAS_INTEGRITY", 0x0901, "Integrity Information Message"},
    {"TBPMSG_SBAS_IONO", 0x0902, "Ionospheric Correction Message"},
    {"Signaling Messages", 0x0000, ""},
    {"TBPMSG_INFO_RF_INITIALIZED", 0x0A01, ""},
    {"TBPMSG_INFO_NO_VISLIST", 0x0A02, ""},
    {"TBPMSG_INFO_STOP_GML_WRAPPER", 0x0A03, ""},
    {"TBPMSG_INFO_STOP_NAV", 0x0A04, ""},
    {"TBPMSG_INFO_STOP_NMEA", 0x0A05, ""},
    {"SDK Messages", 0x0000, ""},
    {"TBPMSG_USER_MESSAGE_1", 0x0B01, ""},
    {"TBPMSG_USER_MESSAGE_2", 0x0B02, ""},
    {"TBPMSG_USER_MESSAGE_3", 0x0B03, ""},
    {"TBPMSG_USER_MESSAGE_4", 0x0B04, ""},
    {"TBPMSG_USER_MESSAGE_5", 0x0B05, ""},
    {"TBPMSG_USER_MESSAGE_6", 0x0B06, ""},
    {"TBPMSG_USER_MESSAGE_7", 0x0B07, ""},
    {"TBPMSG_USER_MESSAGE_8", 0x0B08, ""},
    {"TBPMSG_USER_MESSAGE_9", 0x0B09, ""},
    {"TBPMSG_USER_MESSAGE_10", 0x0B0A, ""},
    {"TBPMSG_SDK_DATA_REQUEST", 0x0B0B, ""},
    {"TBPMSG_SDK_DATA_CONTENT", 0x0B0C, ""},
    {"Special Messages", 0x0000, ""},
    {"TBPMSG_MANUAL", 0x0001, ""},
    {"TBPMSG_RESET", 0x0002, ""},
    {"Request Messages", 0x0000, ""},
    {"TBPMSG_REQUEST_DATA", 0x0401, ""},
    {"TBPMSG_REQUEST_ERROR", 0x0402, ""},
    {"Reroute Messages", 0x0000, ""},
    {"TBPMSG_REROUTE_REQUEST", 0x0501, ""},
    {"TBPMSG_REROUTE_SEND", 0x0502, ""},
    {"", 0x0000, ""}, // end row
};

// Second frame variant (TBP_transfer_message_t). Row numbers are part of the contract: keep the order.
constexpr TbpCatalogEntry kTbpTransferMsgRows[] = {
    {"TBPMSG_UNKNOWN", 0x0000, "Custom or Unknown Message"},
    {"Registration Messages", 0x0000, ""},
    {"TBPMSG_REGISTER_MA", 0x0101, "Registration Message"},
    {"TBPMSG_REGISTER_UNREGISTER_MA", 0x0102, "Unregister Message"},
    {"TBPMSG_REGISTER_SUBSCRIBE", 0x0103, "Subscribe Message"},
    {"TBPMSG_REGISTER_UNSUBSCRIBE", 0x0104, "Unsubscribe Message"},
    {"TBPMSG_REGISTER_SUBSCRIBE_SYNCHRONIZE", 0x0105, "Synchronize MA Message"},
    {"Data Messages", 0x0000, ""},
    {"TBPMSG_DATA_TRACK", 0x0201, "Track Message"},
    {"TBPMSG_DATA_SUBFRAME", 0x0202, "Subframe Message"},
    {"TBPMSG_DATA_NAV_FIX", 0x0203, "Navigation Message"},
    {"TBPMSG_DATA_SAT_INFO", 0x0204, "Satellite Info Message"},
    {"TBPMSG_DATA_NMEA", 0x0205, "NMEA message inside TBP packet"},
    {"TBPMSG_DATA_APP_PROF_COMMAND", 0x0206, "Application Profile Command Message"},
    {"TBPMSG_DATA_APP_PROF_DATA", 0x0207, "Configuration Reply Message"},
    {"TBPMSG_DATA_RESERVED_1", 0x0208, "Reserved"},
    {"TBPMSG_DATA_SA_CMD", 0x0209, "Non-Volatile Memory Command Message"},
    {"TBPMSG_DATA_SA_DATA", 0x020A, "Non-Volatile Memory Reply Message"},
    {"TBPMSG_DATA_AGPS", 0x020B, "Assisted GPS Information Message"},
    {"TBPMSG_DATA_EPHEMERIS", 0x020C, "Ephemeris Message"},
    {"TBPMSG_DATA_ALMANAC", 0x020D, "Almanac Message"},
    {"TBPMSG_DATA_UTC_IONO", 0x020E, "UTC and Ionosphere Coefficient Message"},
    {"TBPMSG_DATA_RESERVED_2", 0x020F, "Reserved"},
    {"TBPMSG_DATA_RESERVED_3", 0x0210, "Reserved"},
    {"TBPMSG_DATA_ACQ", 0x0211, "Acquisition Data Message"},
    {"TBPMSG_DATA_ACQ_MASKS", 0x0212, "Acquisition Mask Message"},
    {"TBPMSG_DATA_TRACK_RAWDATA", 0x0213, ""},
    {"TBPMSG_DATA_TIMEBASE", 0x0214, "Timestamp of the Latest Pulse"},
    {"TBPMSG_DATA_RTC_READ", 0x0215, "RTC Read Message"},
    {"TBPMSG_DATA_RTC_WRITE", 0x0216, "RTC Write Message"},
    {"Configuration Messages", 0x0000, ""},
    {"TBPMSG_CONFIG_OUTPUT", 0x0301, "Output Configuration Message"},
    {"TBPMSG_CONFIG_DYNAMICS", 0x0302, "Dynamics Configuration Message"},
    {"TBPMSG_CONFIG_PROFILER", 0x0303, ""},
    {"TBPMSG_CONFIG_USER", 0x0304, "User Configuration Message"},
    {"TBPMSG_CONFIG_DEBUGGER", 0x0305, "Debugger Configuration Message"},
    {"TBPMSG_CONFIG_UTCIONO", 0x0306, "UTC/IONO Configuration Message"},
    {"TBPMSG_CONFIG_EPHEMERIS", 0x0307, "Ephemeris Configuration Message"},
    {"TBPMSG_CONFIG_ALMANAC", 0x0308, "Almanac Configuration Message"},
    {"TBPMSG_CONFIG_NAV", 0x0309, "Navigation Configuration Message (Last Good Fix)"},
    {"TBPMSG_CONFIG_CONTROL", 0x030A, "Control Configuration Message"},
    {"TBPMSG_CONFIG_VERSION", 0x030B, "Version Configuration Message"},
    {"TBPMSG_CONFIG_ALGORITHM", 0x030C, "Algorithm Configuration Message"},
    {"TBPMSG_CONFIG_ANTENNA", 0x030D, "Antenna Configuration Message"},
    {"TBPMSG_CONFIG_STORE", 0x030E, ""},
    {"TBPMSG_CONFIG_DATUM", 0x030F, "Datum Configuration Message"},
    {"TBPMSG_CONFIG_HW", 0x0310, ""},
    {"TBPMSG_CONFIG_POSITION_PINNING", 0x0311, ""},
    {"Error Messages", 0x0000, ""},
    {"TBPMSG_ERROR_MESSAGE", 0x0601, "Standard Error Message"},
    {"Debugger Messages", 0x0000, ""},
    {"TBPMSG_DEBUG_MEM_READ", 0x0701, "Memory Read Message"},
    {"TBPMSG_DEBUG_MEM_DATA", 0x0702, "Memory Data Message"},
    {"TBPMSG_DEBUG_MEM_WRITE", 0x0703, "Memory Write Message"},
    {"TBPMSG_DEBUG_ERROR", 0x0704, "Debug Error Message"},
    {"TBPMSG_DEBUG_PROF_READ", 0x0705, "Profiler Data Request Message"},
    {"TBPMSG_DEBUG_PROF_DATA", 0x0706, "Profiler Data Message"},
    {"TBPMSG_DEBUG_TRACE", 0x0707, "Debug Trace Message"},
    {"TBPMSG_DEBUG_NAVIGATION", 0x0709, "Debug Navigation Message"},
    {"TBPMSG_DEBUG_AGC", 0x070A, "Debug AGC Gain Message"},
    {"SV Handling Messages", 0x0000, ""},
    {"TBPMSG_CM_PRN_VIS_LIST", 0x0801, "Visibility List Message"},
    {"TBPMSG_CM_PRN_ENABLE", 0x0802, "SV Enabling Message"},
    {"TBPMSG_CM_PRN_DISABLE", 0x0803, "SV Disabling Message"},
    {"TBPMSG_CM_SENSITIVITY", 0x0804, "Sensitivity Controlling Message"},
    {"TBPMSG_CM_MEASUREMENT_RATE", 0x0805, "Measurement Rate Controlling Message"},
    {"TBPMSG_CM_CLK_OFFSET", 0x0806, "Clock Offset Message"},
    {"TBPMSG_CM_MEAS_PHASE", 0x0807, "Measurement Phase Controlling Message"},
    {"TBPMSG_HW_COMMAND", 0x0808, ""},
    {"TBPMSG_HW_STATUS", 0x0809, ""},
    {"TBPMSG_HW_TRACK", 0x080A, ""},
    {"TBPMSG_HW_SUBFRAME", 0x080B, ""},
    {"TBPMSG_HW_SATCONTROL", 0x080C, "PRN Controlling Message"},
    {"SBAS Messages", 0x0000, ""},
    {"TBPMSG_SBAS_INTEGRITY", 0x0901, "Integrity Information Message"},
    {"TBPMSG_SBAS_IONO", 0x0902, "Ionospheric Correction Message"},
    {"Signaling Messages", 0x0000, ""},
    {"TBPMSG_INFO_RESERVED", 0x0A01, ""},
    {"TBPMSG_INFO_START_GML", 0x0A02, ""},
    {"TBPMSG_INFO_STOP_GML_WRAPPER", 0x0A03, ""},
    {"TBPMSG_INFO_STOP_NAV", 0x0A04, ""},
    {"TBPMSG_INFO_STOP_NMEA", 0x0A05, ""},
    {"TBPMSG_INFO_STARTUP_GML_WRAPPER", 0x0A06, ""},
    {"SDK Messages", 0x0000, ""},
    {"TBPMSG_USER_MESSAGE_1", 0x0B01, ""},
    {"TBPMSG_USER_MESSAGE_2", 0x0B02, ""},
    {"TBPMSG_USER_MESSAGE_3", 0x0B03, ""},
    {"TBPMSG_USER_MESSAGE_4", 0x0B04, ""},
    {"TBPMSG_USER_MESSAGE_5", 0x0B05, ""},
    {"TBPMSG_USER_MESSAGE_6", 0x0B06, ""},
    {"TBPMSG_USER_MESSAGE_7", 0x0B07, ""},
    {"TBPMSG_USER_MESSAGE_8", 0x0B08, ""},
    {"TBPMSG_USER_MESSAGE_9", 0x0B09, ""},
    {"TBPMSG_USER_MESSAGE_10", 0x0B0A, ""},
    {"TBPMSG_SDK_DATA_REQUEST", 0x0B0B, ""},
    {"TBPMSG_SDK_DATA_CONTENT", 0x0B0C, ""},
    {"Special Messages", 0x0000, ""},
    {"TBPMSG_MANUAL", 0x0001, ""},
    {"TBPMSG_RESET", 0x0002, ""},
    {"Request Messages", 0x0000, ""},
    {"TBPMSG_REQUEST_DATA", 0x0401, ""},
    {"TBPMSG_REQUEST_ERROR", 0x0402, ""},
    {"Reroute Messages", 0x0000, ""},
    {"TBPMSG_REROUTE_REQUEST", 0x0501, ""},
    {"TBPMSG_REROUTE_SEND", 0x0502, ""},
    {"", 0x0000, ""}, // end row
};

// The group titles in catalogue order, with the high byte of the IDs of their message rows.
struct GroupTitle
{
    // Compared exactly, including case, with the name column of a title row.
    std::string_view title;
    // Message rows below the title must carry this value in the high byte of their ID, so 0x0203
    // belongs to group 0x02.
    std::uint16_t group;
};
// The order is that of the tables, not of the group numbers: 0x06 follows 0x03, while 0x00, 0x04
// and 0x05 come last. Both catalogues are checked against this one list, so a new, renamed or
// moved group has to change here and in both tables together.
constexpr GroupTitle kGroups[] = {
    {"Registration Messages", 0x01}, {"Data Messages", 0x02},      {"Configuration Messages", 0x03},
    {"Error Messages", 0x06},        {"Debugger Messages", 0x07},  {"SV Handling Messages", 0x08},
    {"SBAS Messages", 0x09},         {"Signaling Messages", 0x0A}, {"SDK Messages", 0x0B},
    {"Special Messages", 0x00},      {"Request Messages", 0x04},   {"Reroute Messages", 0x05},
};

using IdIndex = std::array<std::uint16_t, kTbpIdIndexSize>;

// Both tests are needed, because row 0 and the group titles also have ID 0 and only their names
// tell them apart from the end row.
constexpr bool IsEndRow(const TbpCatalogEntry& row)
{
    return row.id == 0 && row.name[0] == '\0';
}

// Checks every rule that readers of a catalogue rely on; evaluated by the compiler only.
template <std::size_t N> constexpr bool IsSoundCatalog(const TbpCatalogEntry (&rows)[N])
{
    // Row 0 is the fallback for unlisted IDs and the end row stops every walk, so their contents
    // are fixed first.
    if (std::string_view(rows[0].name) != "TBPMSG_UNKNOWN" || rows[0].id != 0 ||
        std::string_view(rows[0].description) != "Custom or Unknown Message" || !IsEndRow(rows[N - 1]) ||
        rows[N - 1].description[0] != '\0')
    {
        return false;
    }
    std::size_t groupCount = 0;
    // No ID has a high byte of -1, so a message row placed ahead of the first title fails the
    // group test below.
    int currentGroup = -1;
    // Starts behind row 0 and stops ahead of the end row, since both were checked above.
    for (std::size_t i = 1; i + 1 < N; ++i)
    {
        const TbpCatalogEntry& row = rows[i];
        const std::string_view name(row.name);
        // A walk that stops at an empty name would not reach the rows behind this one.
        if (name.empty())
        {
            return false; // only the last row may end the walk
        }
        if (row.id == 0)
        {
            // The count is tested first so that a surplus title fails before kGroups is read past
            // its end. Titles are matched strictly in sequence, so a swapped or misspelt one fails
            // as well.
            if (groupCount >= std::size(kGroups) || name != kGroups[groupCount].title ||
                row.description[0] != '\0')
            {
                return false;
            }
            currentGroup = kGroups[groupCount].group;
            ++groupCount;
            continue;
        }
        // The size limit protects the write in MakeIdIndex, which uses the ID as a subscript.
        // Under "Data Messages", 0x0203 passes because its high byte is 2, while 0x0301 is
        // refused.
        if (row.id >= kTbpIdIndexSize || (row.id >> 8) != currentGroup || !name.starts_with("TBPMSG_"))
        {
            return false;
        }
    }
    // Catches titles missing from the end of the table, which the loop cannot notice by itself.
    if (groupCount != std::size(kGroups))
    {
        return false;
    }
    // Compares every pair of rows except the end row, 5460 pairs for the second catalogue. The
    // cost falls on the build alone.
    for (std::size_t i = 0; i + 1 < N; ++i)
    {
        for (std::size_t j = i + 1; j + 1 < N; ++j)
        {
            // Two rows with one ID would make the later row hide the earlier in the index, and two
            // equal names would make the later unreachable by name. ID 0 is exempt because row 0
            // and all titles share it.
            if (std::string_view(rows[i].name) == std::string_view(rows[j].name) ||
                (rows[i].id != 0 && rows[i].id == rows[j].id))
            {
                return false;
            }
        }
    }
    return true;
}

// Entry [ID] holds the row number of the message row with that ID, 0 (row 0) for every other ID.
template <std::size_t N> constexpr IdIndex MakeIdIndex(const TbpCatalogEntry (&rows)[N])
{
    // The braces set every entry to 0, which is what sends an unlisted ID to row 0.
    IdIndex index{};
    // Has no bound of its own: it relies on the end row that IsSoundCatalog demands.
    for (std::size_t row = 0; !IsEndRow(rows[row]); ++row)
    {
        // Titles must be left out, or each would overwrite entry 0 and unlisted IDs would end up
        // with the name "Reroute Messages".
        if (rows[row].id != 0)
        {
            index[rows[row].id] = static_cast<std::uint16_t>(row);
        }
    }
    return index;
}

// Adding or removing a row shifts the number of every row behind it, so the build stops until the
// new count is written here on purpose.
static_assert(std::size(kTbpMsgRows) == 93, "first catalogue: row 0, 12 groups, 79 messages, end row");
static_assert(std::size(kTbpTransferMsgRows) == 106,
              "second catalogue: row 0, 12 groups, 92 messages, end row");
// A table that breaks a rule does not compile, which is why the lookups below can use rows without
// checking them.
static_assert(IsSoundCatalog(kTbpMsgRows));
static_assert(IsSoundCatalog(kTbpTransferMsgRows));

// Built by the compiler, so the index is complete before any code runs and needs no lock.
constexpr IdIndex kTbpMsgIndex = MakeIdIndex(kTbpMsgRows);
// Each variant needs its own index because the same ID can sit in different rows: 0x0201 is row 7
// of the first catalogue and row 8 of the second.
constexpr IdIndex kTbpTransferMsgIndex = MakeIdIndex(kTbpTransferMsgRows);

// Single aligned words written by the message classes and read by the descriptions on other threads.
std::atomic<std::int32_t> g_tbpClockValue{0};
// Kept apart from the first variant's value, so setting one does not change conversions for the
// other. Both start at 0, for which the conversion yields 0.
std::atomic<std::int32_t> g_tbpTransferClockValue{0};

// An ID can be as large as 65535, so it is tested before it is used as a subscript. One beyond the
// index is treated like an unlisted one and gives row 0.
constexpr std::size_t RowIndex(const IdIndex& index, std::uint16_t id)
{
    return id < kTbpIdIndexSize ? index[id] : 0;
}

// Walks the table from the top and returns the first match, ignoring case. Row 0 and the group
// titles take part, so "data messages" finds a row whose ID is 0; a caller that wants a message
// must check the ID. An empty name matches nothing and gives null, because the walk stops ahead of
// the end row.
const TbpCatalogEntry* FindRowByName(const TbpCatalogEntry* rows, std::string_view name)
{
    for (const TbpCatalogEntry* row = rows; !IsEndRow(*row); ++row)
    {
        if (platform::EqualsNoCase(row->name, name))
        {
            return row;
        }
    }
    return nullptr;
}

// Computes (offset >> 8) * clockValue / 2^30, the divisor being 64 times 16777216. The low eight
// bits of the offset are dropped before scaling.
std::int32_t ClockOffsetToHz(std::int32_t clockValue, std::int32_t offset)
{
    // Covers the time before a clock value has been set as well as negative values; the result 0
    // then does not mean that the offset itself was 0.
    if (clockValue <= 0)
    {
        return 0;
    }
    // offset >> 8 of a negative value rounds toward minus infinity; the cast truncates toward zero.
    // |offset >> 8| <= 2^23 and the factor is below 2, so the product always fits.
    const double factor = static_cast<double>(clockValue) / 64.0 / 16777216.0;
    // With a clock value of 16777216 the factor is 1/64: offset 25600 shifts to 100 and gives
    // 1.5625, returned as 1, and offset -25600 gives -1. An offset of -1 shifts to -1 but still
    // returns 0 after truncation.
    return static_cast<std::int32_t>(static_cast<double>(offset >> 8) * factor);
}

} // namespace

// The result can be used directly as a subscript into GetTbpMsgCatalog(). Since row 0 is not a
// message row, 0 means that the ID is not listed.
std::size_t GetTbpMsgRowIndex(std::uint16_t id)
{
    return RowIndex(kTbpMsgIndex, id);
}

// Use the result with GetTbpTransferMsgCatalog() only; from the first inserted row onwards, the
// two catalogues number their rows differently.
std::size_t GetTbpTransferMsgRowIndex(std::uint16_t id)
{
    return RowIndex(kTbpTransferMsgIndex, id);
}

// The pointer is never null and refers to constant data that lives as long as the program. An
// unlisted ID gives "TBPMSG_UNKNOWN".
const char* GetTbpMsgName(std::uint16_t id)
{
    return kTbpMsgRows[RowIndex(kTbpMsgIndex, id)].name;
}

// The two variants can name one ID differently: 0x0310 is TBPMSG_CONFIG_HW here but
// TBPMSG_CONFIG_POSITION_PINNING in the first catalogue, so the function must match the variant of
// the frame.
const char* GetTbpTransferMsgName(std::uint16_t id)
{
    return kTbpTransferMsgRows[RowIndex(kTbpTransferMsgIndex, id)].name;
}

// An empty text means a listed message without a description, such as 0x0213. An unlisted ID gives
// "Custom or Unknown Message" instead.
const char* GetTbpMsgDescription(std::uint16_t id)
{
    return kTbpMsgRows[RowIndex(kTbpMsgIndex, id)].description;
}

// Texts differ between the variants too: 0x0208 is "Reserved" here and "Configuration Command
// Message" in the first catalogue.
const char* GetTbpTransferMsgDescription(std::uint16_t id)
{
    return kTbpTransferMsgRows[RowIndex(kTbpTransferMsgIndex, id)].description;
}

// No row count comes with the pointer, so a walk has to stop at the row with an empty name.
// Stopping at ID 0 would end it at row 0 or at the first group title.
const TbpCatalogEntry* GetTbpMsgCatalog()
{
    return kTbpMsgRows;
}

// Rows 0 to 104 hold entries and row 105 is the end row; the rules for walking the table are those
// of the first catalogue.
const TbpCatalogEntry* GetTbpTransferMsgCatalog()
{
    return kTbpTransferMsgRows;
}

// Unlike the lookups by ID, which fall back to row 0, an unknown name gives null, and the caller
// must test for it.
const TbpCatalogEntry* FindTbpMsgRowByName(std::string_view name)
{
    return FindRowByName(kTbpMsgRows, name);
}

// A name can carry another ID here: TBPMSG_CONFIG_POSITION_PINNING is 0x0311, against 0x0310 in
// the first catalogue. A name found in one catalogue may also be absent from the other.
const TbpCatalogEntry* FindTbpTransferMsgRowByName(std::string_view name)
{
    return FindRowByName(kTbpTransferMsgRows, name);
}

// Relaxed order suffices because the value is used by itself; a reader must not conclude from it
// that other data written by the same thread is visible.
std::int32_t GetTbpClockValue()
{
    return g_tbpClockValue.load(std::memory_order_relaxed);
}

// Returns 0 until SetTbpTransferClockValue has been called with another value.
std::int32_t GetTbpTransferClockValue()
{
    return g_tbpTransferClockValue.load(std::memory_order_relaxed);
}

// Stores the value unchecked. Zero or a negative number is accepted and makes later conversions of
// this variant return 0.
void SetTbpClockValue(std::int32_t value)
{
    g_tbpClockValue.store(value, std::memory_order_relaxed);
}

// Takes effect for conversions that load the value afterwards; results already returned are not
// recomputed.
void SetTbpTransferClockValue(std::int32_t value)
{
    g_tbpTransferClockValue.store(value, std::memory_order_relaxed);
}

// Loads the clock value once and passes it down as a plain number, so a store from another thread
// cannot change it halfway through a conversion.
std::int32_t TbpClockOffsetToHz(std::int32_t offset)
{
    return ClockOffsetToHz(GetTbpClockValue(), offset);
}

// The same offset can give another result than in TbpClockOffsetToHz, because the clock value
// differs; choose the function by the variant that the offset came from.
std::int32_t TbpTransferClockOffsetToHz(std::int32_t offset)
{
    return ClockOffsetToHz(GetTbpTransferClockValue(), offset);
}

} // namespace tbp
