// Tests of the TBP message catalogues: row layout, lookups by ID and by name, clock conversion.
#include "protocols/tbp/catalog/TbpCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using tbp::TbpCatalogEntry;

// The functions of one frame variant, so every test runs on both catalogues.
struct Variant
{
    const char* label;
    const TbpCatalogEntry* (*catalog)();
    const char* (*name)(std::uint16_t);
    const char* (*description)(std::uint16_t);
    std::size_t (*rowIndex)(std::uint16_t);
    const TbpCatalogEntry* (*findByName)(std::string_view);
    void (*setClock)(std::int32_t);
    std::int32_t (*getClock)();
    std::int32_t (*offsetToHz)(std::int32_t);
};

const Variant kFirst{"first",
                     tbp::GetTbpMsgCatalog,
                     tbp::GetTbpMsgName,
                     tbp::GetTbpMsgDescription,
                     tbp::GetTbpMsgRowIndex,
                     tbp::FindTbpMsgRowByName,
                     tbp::SetTbpClockValue,
                     tbp::GetTbpClockValue,
                     tbp::TbpClockOffsetToHz};
const Variant kSecond{"second",
                      tbp::GetTbpTransferMsgCatalog,
                      tbp::GetTbpTransferMsgName,
                      tbp::GetTbpTransferMsgDescription,
                      tbp::GetTbpTransferMsgRowIndex,
                      tbp::FindTbpTransferMsgRowByName,
                      tbp::SetTbpTransferClockValue,
                      tbp::GetTbpTransferClockValue,
                      tbp::TbpTransferClockOffsetToHz};

// The rows from row 0 up to and including the end row, found the way every reader walks them.
std::vector<TbpCatalogEntry> Rows(const Variant& v)
{
    std::vector<TbpCatalogEntry> rows;
    const TbpCatalogEntry* row = v.catalog();
    for (;; ++row)
    {
        rows.push_back(*row);
        if (row->id == 0 && std::string_view(row->name).empty())
        {
            return rows;
        }
    }
}

// Independent answer to "which name has this ID": the first message row with it, else row 0.
std::string LinearName(const std::vector<TbpCatalogEntry>& rows, std::uint32_t id)
{
    for (const TbpCatalogEntry& row : rows)
    {
        if (row.id != 0 && row.id == id)
        {
            return row.name;
        }
    }
    return rows[0].name;
}

TEST(TbpCatalog, RowLayoutOfBothCatalogues)
{
    const std::vector<std::string> groups = {
        "Registration Messages", "Data Messages",        "Configuration Messages", "Error Messages",
        "Debugger Messages",     "SV Handling Messages", "SBAS Messages",          "Signaling Messages",
        "SDK Messages",          "Special Messages",     "Request Messages",       "Reroute Messages"};
    struct Case
    {
        const Variant* v;
        std::size_t rows;
        std::size_t messages;
    };
    for (const Case& c : {Case{&kFirst, 93, 79}, Case{&kSecond, 106, 92}})
    {
        SCOPED_TRACE(c.v->label);
        const std::vector<TbpCatalogEntry> rows = Rows(*c.v);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_STREQ(rows[0].name, "TBPMSG_UNKNOWN");
        EXPECT_EQ(rows[0].id, 0);
        EXPECT_STREQ(rows[0].description, "Custom or Unknown Message");
        EXPECT_STREQ(rows.back().description, "");

        std::vector<std::string> titles;
        std::size_t messages = 0;
        std::set<std::uint16_t> ids;
        std::set<std::string> names;
        for (std::size_t i = 1; i + 1 < rows.size(); ++i)
        {
            const TbpCatalogEntry& row = rows[i];
            SCOPED_TRACE(row.name);
            EXPECT_TRUE(names.insert(row.name).second) << "name twice";
            if (row.id == 0)
            {
                titles.emplace_back(row.name);
                EXPECT_STREQ(row.description, "");
                continue;
            }
            ++messages;
            EXPECT_TRUE(ids.insert(row.id).second) << "ID twice";
            EXPECT_EQ(std::string_view(row.name).substr(0, 7), "TBPMSG_");
            EXPECT_LT(row.id, tbp::kTbpIdIndexSize);
        }
        EXPECT_EQ(titles, groups);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(names.count("TBPMSG_UNKNOWN"), 0u);
    }
}

TEST(TbpCatalog, LookupByIdInBothVariants)
{
    struct Case
    {
        const Variant* v;
        std::uint16_t id;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        // ID 0 is never indexed although row 0, the group rows and the end row all carry it.
        {&kFirst, 0x0000, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kSecond, 0x0000, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        // At and beyond the end of the index.
        {&kFirst, 0x0C00, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kSecond, 0x0C01, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kFirst, 0xFFFF, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kSecond, 0xFFFF, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        // Inside a group but without a row.
        {&kFirst, 0x0708, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kSecond, 0x0BFF, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        // IDs whose rows differ between the variants.
        {&kFirst, 0x0208, "TBPMSG_DATA_CONFIG_REQUEST", "Configuration Command Message"},
        {&kSecond, 0x0208, "TBPMSG_DATA_RESERVED_1", "Reserved"},
        {&kFirst, 0x0210, "TBPMSG_DATA_SA_ERASE_FILES", "Non-Volatile Memory Command Message"},
        {&kSecond, 0x0210, "TBPMSG_DATA_RESERVED_3", "Reserved"},
        {&kFirst, 0x0309, "TBPMSG_CONFIG_NAV", "Navigation Configuration Message"},
        {&kSecond, 0x0309, "TBPMSG_CONFIG_NAV", "Navigation Configuration Message (Last Good Fix)"},
        {&kFirst, 0x0310, "TBPMSG_CONFIG_POSITION_PINNING", ""},
        {&kSecond, 0x0310, "TBPMSG_CONFIG_HW", ""},
        {&kFirst, 0x0311, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kSecond, 0x0311, "TBPMSG_CONFIG_POSITION_PINNING", ""},
        {&kFirst, 0x0A02, "TBPMSG_INFO_NO_VISLIST", ""},
        {&kSecond, 0x0A02, "TBPMSG_INFO_START_GML", ""},
        // Rows of the second variant only.
        {&kFirst, 0x0105, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kSecond, 0x0105, "TBPMSG_REGISTER_SUBSCRIBE_SYNCHRONIZE", "Synchronize MA Message"},
        {&kFirst, 0x0214, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kSecond, 0x0214, "TBPMSG_DATA_TIMEBASE", "Timestamp of the Latest Pulse"},
        {&kFirst, 0x080C, "TBPMSG_UNKNOWN", "Custom or Unknown Message"},
        {&kSecond, 0x080C, "TBPMSG_HW_SATCONTROL", "PRN Controlling Message"},
        // A message row with an empty description keeps it empty.
        {&kFirst, 0x0213, "TBPMSG_DATA_TRACK_RAWDATA", ""},
        {&kSecond, 0x0213, "TBPMSG_DATA_TRACK_RAWDATA", ""},
        // Rows the system names by ID, and rows at the edges of the tables.
        {&kFirst, 0x0205, "TBPMSG_DATA_NMEA", "NMEA message inside TBP packet"},
        {&kSecond, 0x0206, "TBPMSG_DATA_APP_PROF_COMMAND", "Application Profile Command Message"},
        {&kSecond, 0x0707, "TBPMSG_DEBUG_TRACE", "Debug Trace Message"},
        {&kFirst, 0x0001, "TBPMSG_MANUAL", ""},
        {&kSecond, 0x0B0A, "TBPMSG_USER_MESSAGE_10", ""},
        {&kFirst, 0x0502, "TBPMSG_REROUTE_SEND", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.v->label) + " " + std::to_string(c.id));
        const char* name = c.v->name(c.id);
        const char* description = c.v->description(c.id);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(description, c.description);
        // The strings handed out are the row's own, so callers may keep the pointers.
        const TbpCatalogEntry& row = c.v->catalog()[c.v->rowIndex(c.id)];
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(description, row.description);
    }
}

TEST(TbpCatalog, RowNumbersBelongToTheirOwnCatalogue)
{
    EXPECT_EQ(tbp::GetTbpMsgRowIndex(0x0201), 7u);
    EXPECT_EQ(tbp::GetTbpTransferMsgRowIndex(0x0201), 8u);
    EXPECT_EQ(tbp::GetTbpMsgRowIndex(0x0311), 0u);
    EXPECT_EQ(tbp::GetTbpTransferMsgRowIndex(0xFFFF), 0u);
}

// Every ID, against a plain walk of the rows: the index agrees everywhere, maps each message row back to
// itself, and never yields a group title.
TEST(TbpCatalog, IndexAgreesWithTheRowsForEveryId)
{
    for (const Variant* v : {&kFirst, &kSecond})
    {
        SCOPED_TRACE(v->label);
        const std::vector<TbpCatalogEntry> rows = Rows(*v);
        for (std::uint32_t id = 0; id <= 0xFFFF; ++id)
        {
            const auto id16 = static_cast<std::uint16_t>(id);
            const std::size_t row = v->rowIndex(id16);
            ASSERT_LT(row, rows.size() - 1) << id;
            ASSERT_TRUE(row == 0 || rows[row].id == id) << id;
            ASSERT_EQ(v->name(id16), LinearName(rows, id)) << id;
        }
        for (std::size_t i = 1; i + 1 < rows.size(); ++i)
        {
            if (rows[i].id != 0)
            {
                EXPECT_EQ(v->rowIndex(rows[i].id), i) << rows[i].name;
            }
        }
    }
}

TEST(TbpCatalog, FindRowByNameIgnoresCase)
{
    struct Case
    {
        const Variant* v;
        const char* name;
        bool found;
        std::uint16_t id;
        const char* rowName;
    };
    const Case cases[] = {
        {&kFirst, "TBPMSG_DATA_NAV_FIX", true, 0x0203, "TBPMSG_DATA_NAV_FIX"},
        {&kSecond, "tbpmsg_data_nav_fix", true, 0x0203, "TBPMSG_DATA_NAV_FIX"},
        {&kFirst, "TbpMsg_Config_Position_Pinning", true, 0x0310, "TBPMSG_CONFIG_POSITION_PINNING"},
        {&kSecond, "TBPMSG_CONFIG_POSITION_PINNING", true, 0x0311, "TBPMSG_CONFIG_POSITION_PINNING"},
        {&kSecond, "TBPMSG_DATA_TIMEBASE", true, 0x0214, "TBPMSG_DATA_TIMEBASE"},
        {&kFirst, "TBPMSG_DATA_TIMEBASE", false, 0, nullptr},
        {&kSecond, "TBPMSG_DATA_CONFIG_REQUEST", false, 0, nullptr},
        // Row 0 and group rows are part of the walk; both carry ID 0.
        {&kFirst, "tbpmsg_unknown", true, 0, "TBPMSG_UNKNOWN"},
        {&kSecond, "data messages", true, 0, "Data Messages"},
        // The end row never matches, and a prefix is not a match.
        {&kFirst, "", false, 0, nullptr},
        {&kSecond, "TBPMSG_DATA_NAV_FI", false, 0, nullptr},
        {&kFirst, "TBPMSG_DATA_NAV_FIXX", false, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.v->label) + " '" + c.name + "'");
        const TbpCatalogEntry* row = c.v->findByName(c.name);
        if (!c.found)
        {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, c.id);
        EXPECT_STREQ(row->name, c.rowName);
        EXPECT_GE(row, c.v->catalog());
    }
}

TEST(TbpCatalog, ClockOffsetToHertz)
{
    struct Case
    {
        std::int32_t clock;
        std::int32_t offset;
        std::int32_t hz;
    };
    const Case cases[] = {
        {1 << 30, 256, 1}, // factor exactly 1
        {1 << 30, 255, 0},
        {1 << 30, -1, -1}, // the shift rounds toward minus infinity
        {1 << 30, -257, -2},
        {1 << 28, -256, 0}, // -0.25 truncated toward zero
        {1 << 28, 1024, 1},
        {1 << 28, -1024, -1},
        {0, 1 << 20, 0},                    // not learnt
        {-5, 1 << 20, 0},                   // not learnt
        {0x7FFFFFFF, 0x7FFFFFFF, 16777213}, // largest values stay in range
        {0x7FFFFFFF, INT32_MIN, -16777215}, // -2^23 * (2 - 2^-30), truncated toward zero
        {26000000, 65535, 6},
    };
    for (const Variant* v : {&kFirst, &kSecond})
    {
        const Variant* other = v == &kFirst ? &kSecond : &kFirst;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(v->label) + " clock " + std::to_string(c.clock) + " offset " +
                         std::to_string(c.offset));
            v->setClock(c.clock);
            EXPECT_EQ(v->getClock(), c.clock);
            EXPECT_EQ(v->offsetToHz(c.offset), c.hz);
            // The other variant keeps its own clock value.
            EXPECT_EQ(other->getClock(), 0);
            EXPECT_EQ(other->offsetToHz(c.offset), 0);
        }
        v->setClock(0);
    }
}

} // namespace
