// The almanac and ephemeris store: slots fed from messages, the ascending-sweep rule, getters,
// clearing, and use from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <thread>
#include <tuple>

#include "core/Receiver.h"
#include "datafiles/AlmanacEphemerisStore.h"
#include "protocols/tbp/TbpFrame.h"
#include "protocols/tbp/TbpProtocol.h"
#include "recording/HeadlessRecording.h"
#include "tests/TestInput.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/RinexTestUtil.h"
#include "tests/recording/NavTestMsg.h"
#include "tests/tbp/TbpTestUtil.h"

namespace
{

// The list has one entry for each of the 32 slots, PRN n at index n - 1, and 0 where a slot is
// empty. Tests therefore look at prns[prn - 1] and compare it with the PRN itself.
std::vector<std::uint16_t> EphemerisPrns(const CAlmanacEphemerisStore& store)
{
    std::vector<std::uint16_t> prns;
    EXPECT_TRUE(store.GetEphemerisPrnList(&prns));
    return prns;
}

// The fed records differ in nothing but the PRN: week 2100, toe 7200 s, IODE 10. A test can so
// tell a record from here from one with another IODE. The result is that of Store, which most
// callers leave unused.
bool FeedEphemeris(CAlmanacEphemerisStore& store, std::uint16_t prn)
{
    NavTestMsg msg;
    msg.ephemeris = EphemerisFields(prn, 2100, 7200, 10);
    return store.Store(&msg);
}

} // namespace

// The checks run while compiling, so a moved field breaks the build and not a test run; SUCCEED
// just gives the test a body.
TEST(AlmanacEphemerisStore, RecordLayoutIsTheOneGivenToPlugins)
{
    static_assert(offsetof(AlmanacRecord, WNa) == 4 && offsetof(AlmanacRecord, M0) == 64);
    static_assert(offsetof(EphemerisRecord, GroupDelay) == 96 && offsetof(EphemerisRecord, TocWeek) == 108);
    // 176 - 120 = 56 bytes, room for seven eight-byte values from DeltaN up to Idot. A field added
    // or resized between them would shift Idot for code built against the old layout.
    static_assert(offsetof(EphemerisRecord, DeltaN) == 120 && offsetof(EphemerisRecord, Idot) == 176);
    SUCCEED();
}

// When a PRN arrives that is higher than the one before it, the slots between the two are emptied.
// A lower PRN starts a new sweep and empties nothing.
TEST(AlmanacEphemerisStore, SkippedPrnsOfAnAscendingSweepAreEmptied)
{
    CAlmanacEphemerisStore store;
    // Consecutive PRNs leave no gap between them, so all 32 slots are full after this loop.
    for (std::uint16_t prn = 1; prn <= 32; ++prn)
        FeedEphemeris(store, prn);
    // A fresh sweep starts again below: PRN 3 after 32 clears nothing.
    FeedEphemeris(store, 3);
    // Had the step from 32 to 3 been taken for a gap, slot 1 would be empty now.
    EXPECT_EQ(EphemerisPrns(store)[0], 1);
    // The sweep goes 3, 5, 9: the step to 5 empties slot 4, the step to 9 empties slots 6, 7 and
    // 8.
    FeedEphemeris(store, 5);
    FeedEphemeris(store, 9);
    std::vector<std::uint16_t> prns = EphemerisPrns(store);
    for (std::size_t prn : {4u, 6u, 7u, 8u})
        EXPECT_EQ(prns[prn - 1], 0) << prn;
    // 1 and 2 lie below the start of this sweep, 10 and 32 above its last PRN. The sweep has not
    // passed over them, so their records from the first round stay.
    for (std::size_t prn : {1u, 2u, 3u, 5u, 9u, 10u, 32u})
        EXPECT_EQ(prns[prn - 1], prn) << prn;
    // 2 after 9 starts another sweep, so PRN 1 must survive it.
    FeedEphemeris(store, 2);
    EXPECT_EQ(EphemerisPrns(store)[0], 1);

    EphemerisRecord record;
    // An emptied slot answers false, just as the 0 in the list says.
    EXPECT_FALSE(store.GetEphemeris(4, &record));
    ASSERT_TRUE(store.GetEphemeris(9, &record));
    EXPECT_EQ(record.Prn, 9);
    EXPECT_EQ(record.ToeWeek, 2100);
    EXPECT_EQ(record.Toe, 7200);
    EXPECT_EQ(record.IODE, 10);

    // Clear empties the slots but not the shape of the list: with PRN 3 fed again, the entries for
    // 1 and 2 are there and hold 0.
    store.Clear();
    FeedEphemeris(store, 3);
    prns = EphemerisPrns(store);
    EXPECT_EQ(prns[0], 0);
    EXPECT_EQ(prns[1], 0);
    EXPECT_EQ(prns[2], 3);
}

// A refused record still counts as sent in the sweep: the satellite's earlier record is not emptied
// by the next PRN, and nothing refused makes the store present.
TEST(AlmanacEphemerisStore, ARefusedRecordKeepsTheEarlierOneThroughTheSweep)
{
    CAlmanacEphemerisStore store;
    store.SetReceiverName("Base");
    // The capture has to exist before the first refused record, because Take returns the lines
    // written since then.
    tbptest::LineCapture console;
    NavTestMsg damaged;
    // IODE 99 marks the damaged record; the good ones from FeedEphemeris have 10. The check on
    // IODE further down tells which of the two the slot holds.
    damaged.ephemeris = EphemerisFields(3, 2100, 7200, 99);
    // 0.7 is refused although it is below 1, so the limit for a broadcast satellite is stricter
    // than that of a closed orbit.
    damaged.ephemeris->GetField(FieldId::EphEcc)->SetDouble(0.7);
    // True says that the message carried something for the store, not that the record was kept;
    // HasEphemeris on the next line is still false.
    EXPECT_TRUE(store.Store(&damaged));
    EXPECT_FALSE(store.HasEphemeris());
    for (std::uint16_t prn = 1; prn <= 5; ++prn)
        FeedEphemeris(store, prn);
    // A second sweep runs 1, 2, the refused 3, then 4, over slots that the loop above has filled.
    FeedEphemeris(store, 1);
    FeedEphemeris(store, 2);
    store.Store(&damaged);
    // If the refused 3 did not count, the sweep would step from 2 to 4 and empty slot 3, losing
    // the good record.
    FeedEphemeris(store, 4);
    const std::vector<std::uint16_t> prns = EphemerisPrns(store);
    // PRN 5 is still there because this sweep stopped at 4. PRN 6 was not fed at all.
    EXPECT_EQ(std::vector<std::uint16_t>(prns.begin(), prns.begin() + 6),
              (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 0}));
    EphemerisRecord record;
    ASSERT_TRUE(store.GetEphemeris(3, &record));
    EXPECT_EQ(record.IODE, 10);
    // Said again: a good record of the PRN came between.
    EXPECT_EQ(console.Take(), std::vector<std::string>(
                                  2, "Receiver \"Base\": the ephemeris of PRN 3 is not kept: its Ecc 0.7 is "
                                     "no value a satellite can have."));
}

// Store answers false for a message with neither record and for null. A record with a PRN outside
// 1 to 32 is taken, answered with true, and put in no slot.
TEST(AlmanacEphemerisStore, OutOfRangePrnsAndOtherMessages)
{
    CAlmanacEphemerisStore store;
    NavTestMsg nothing;
    EXPECT_FALSE(store.Store(&nothing));
    EXPECT_FALSE(store.Store(nullptr));
    EXPECT_FALSE(store.HasAlmanac());

    // The two values just outside the range 1 to 32. With index PRN - 1, PRN 0 would fall before
    // the first slot and PRN 33 behind the last.
    for (std::uint16_t prn : {std::uint16_t{0}, std::uint16_t{33}})
    {
        NavTestMsg msg;
        msg.almanac = AlmanacFields(prn, 100, 61440);
        EXPECT_TRUE(store.Store(&msg)) << prn;
    }
    // A PRN outside the range still marks the almanac as present, unlike a record refused for its
    // values. Presence therefore does not promise that a slot is filled.
    EXPECT_TRUE(store.HasAlmanac());
    EXPECT_FALSE(store.HasEphemeris());
    std::vector<std::uint16_t> prns;
    ASSERT_TRUE(store.GetAlmanacPrnList(&prns));
    EXPECT_EQ(prns, std::vector<std::uint16_t>(32, 0));
    AlmanacRecord record;
    EXPECT_FALSE(store.GetAlmanac(0, &record));

    NavTestMsg msg;
    msg.almanac = AlmanacFields(7, 100, 61440);
    ASSERT_TRUE(store.Store(&msg));
    // The same getter also fills a field record, the form that viewers get, in place of the plain
    // struct.
    CFieldRecord fields;
    ASSERT_TRUE(store.GetAlmanac(7, &fields));
    EXPECT_EQ(fields.GetField(FieldId::AlmPrn)->AsWord(), 7);
    EXPECT_EQ(fields.GetField(FieldId::AlmToa)->AsUInt(), 61440u);
    EXPECT_DOUBLE_EQ(fields.GetField(FieldId::AlmEcc)->AsDouble(), 0.005);

    // Clear takes back both the presence mark and the records.
    store.Clear();
    EXPECT_FALSE(store.HasAlmanac());
    EXPECT_FALSE(store.GetAlmanac(7, &fields));
}

// The chooser gets the kind of file, whether it is for saving, a suggested name and the place for
// the path, and returns false when the user cancels. A cancelled export counts as success and a
// failed one does not.
TEST(AlmanacEphemerisStore, ExportAndImportFlowsFollowTheChosenExtension)
{
    CAlmanacEphemerisStore store;
    NavTestMsg msg;
    msg.almanac = AlmanacFields(7, 100, 61440);
    store.Store(&msg);

    // Without a dialog, and with a cancelled one, nothing happens.
    EXPECT_TRUE(store.ExportAlmanac());
    CAlmanacEphemerisStore::SetFileChooser([](int, bool, const std::string&, std::string*) { return false; });
    EXPECT_TRUE(store.ExportAlmanac());
    EXPECT_TRUE(store.GetDefaultPath().empty());
    // A folder that does not exist fails and keeps the path.
    CAlmanacEphemerisStore::SetFileChooser(
        [](int kind, bool save, const std::string& initial, std::string* path)
        {
            EXPECT_EQ(kind, 0);
            EXPECT_TRUE(save);
            // No path has been kept yet, so the suggested name is the plain word. A path kept from
            // the failed export would show up in GetDefaultPath below.
            EXPECT_EQ(initial, "almanac");
            *path = "/nonexistent-folder/x.al3";
            return true;
        });
    EXPECT_FALSE(store.ExportAlmanac());
    EXPECT_TRUE(store.GetDefaultPath().empty());
    // The chooser is shared by all stores, so a chooser left behind would answer for the tests
    // that run later.
    CAlmanacEphemerisStore::SetFileChooser(nullptr);
}

// One thread stores both kinds of record without pause while this one reads, lists and clears. The
// test asks for whole records, not for a certain number of them.
TEST(AlmanacEphemerisStore, MessagesAndReadersOnOtherThreads)
{
    CAlmanacEphemerisStore store;
    std::atomic<bool> stop{false};
    std::thread feeder(
        [&]
        {
            std::uint16_t prn = 1;
            while (!stop.load())
            {
                NavTestMsg msg;
                msg.ephemeris = EphemerisFields(prn, 2100, 7200, 1);
                msg.almanac = AlmanacFields(prn, 100, 61440);
                store.Store(&msg);
                // Runs 1 to 32 and round again: 31 gives 32, and 32 % 32 + 1 gives 1.
                prn = static_cast<std::uint16_t>(prn % 32 + 1);
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        EphemerisRecord record;
        // False is a normal answer here: the feeder may not have reached this PRN yet, or Clear
        // has just emptied the slot.
        if (store.GetEphemeris(static_cast<std::uint16_t>(i % 32 + 1), &record))
        {
            // A record read while another is half written could carry a foreign PRN. EXPECT is
            // used and not ASSERT, because returning from the test with the thread still joinable
            // would end the program.
            EXPECT_EQ(record.Prn, i % 32 + 1);
        }
        if (i % 100 == 0)
            store.Clear();
        std::vector<std::uint16_t> prns;
        store.GetAlmanacPrnList(&prns);
    }
    stop = true;
    // The feeder uses the store and the flag by reference, so it has to end before they are
    // destroyed.
    feeder.join();
}

namespace
{

// Recording services that give each receiver one of our stores and nothing else.
class StoreServices : public IRecordingServices
{
public:
    // The object registers itself for as long as it lives. It must be made before the receivers
    // that are to use it and outlive them, which declaring it first in a test ensures.
    StoreServices() { SetRecordingServices(this); }
    ~StoreServices() override { SetRecordingServices(nullptr); }
    StoreServices(const StoreServices&) = delete;
    StoreServices& operator=(const StoreServices&) = delete;
    IMsgLogWriter* CreateLogWriter(LogType, int, const CRinexSettings*) override { return nullptr; }
    // No pointer is kept here, so the store belongs to whoever asked for it.
    IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() override { return new CAlmanacEphemerisStore(); }
    ILogMarkerList* CreateMarkerList() override { return nullptr; }
    IReplayer* CreateReplayer() override { return nullptr; }
};

} // namespace

TEST(AlmanacEphemerisStore, AReceiverKeepsItsMessagesAndAnswersViewersFromIt)
{
    // Declared before the receiver and so destroyed after it.
    StoreServices services;
    std::unique_ptr<CVXReceiver> receiver(new CVXReceiver());
    auto* msg = new NavTestMsg();
    msg->ephemeris = EphemerisFields(12, 2100, 0, 0);
    receiver->InjectMessage(msg);
    // The message is counted by references: this gives up the creator's one, and msg must not be
    // used afterwards.
    msg->Release();
    std::vector<std::uint16_t> prns;
    ASSERT_TRUE(CVXReceiver::GetEphemerisPrns(receiver->GetIndex(), &prns));
    // Index 11 is the slot of PRN 12.
    EXPECT_EQ(prns[11], 12);
    CFieldRecord record;
    ASSERT_TRUE(CVXReceiver::GetEphemeris(receiver->GetIndex(), 12, &record));
    EXPECT_EQ(record.GetField(FieldId::EphToeWeek)->AsWord(), 2100);
    // The data-file command: a file that cannot be written is reported to the caller.
    std::string chosen = "/nonexistent-folder/eph.dat";
    // The lambda holds chosen by reference. Changing the string below changes the next answer
    // without registering again, and the chooser must be removed before the string goes.
    CAlmanacEphemerisStore::SetFileChooser(
        [&chosen](int, bool, const std::string&, std::string* path)
        {
            *path = chosen;
            return true;
        });
    // 1 asks for the ephemeris file and 0 for the almanac. The folder does not exist, so the write
    // fails and the result says so.
    EXPECT_FALSE(receiver->WriteNavDataFile(1));
    rectest::TempFolder folder;
    chosen = folder / "eph.dat";
    EXPECT_TRUE(receiver->WriteNavDataFile(1));
    EXPECT_TRUE(std::filesystem::exists(chosen));
    CAlmanacEphemerisStore::SetFileChooser(nullptr);
    // A reset receiver also forgets its stored records.
    receiver->Reset();
    EXPECT_FALSE(CVXReceiver::GetEphemeris(receiver->GetIndex(), 12, &record));
}

using tbptest::PutF48;

namespace
{

const std::string kRealFiles = std::string(SARLO_SHARED_DATA) + "/gnss-files/";

// The values of a published YUMA file, block by block: the 13 values in line order.
std::vector<std::vector<double>> ReadYumaValues(const std::string& path)
{
    std::ifstream in(testinput::Checked(path));
    std::vector<std::vector<double>> blocks;
    std::string line;
    // Lines before the first header are passed over. std::stod skips the padding before a number
    // and stops at the carriage return, so "ID:   01" gives 1.
    while (std::getline(in, line))
    {
        if (line.find("almanac for PRN-") != std::string::npos)
            blocks.emplace_back();
        else if (const std::size_t colon = line.find(':'); colon != std::string::npos && !blocks.empty())
            blocks.back().push_back(std::stod(line.substr(colon + 1)));
    }
    return blocks;
}

// The words become the frame's data bytes, and the variant picks the framing around them.
std::vector<std::uint8_t> Wire(int variant, std::uint16_t id, const std::vector<std::uint16_t>& words)
{
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = id;
    spec.data = tbpgen::WordsToData(words);
    return tbpgen::BuildWireFrame(spec);
}

// The almanac message (0x020D, the same words in both variants) of a YUMA block's values: ID, health,
// eccentricity, toa, i0, OmegaDot, sqrt(A), Omega0, omega, M0, af0, af1, week.
std::vector<std::uint8_t> AlmanacWire(const std::vector<double>& y, int variant)
{
    // Five words of whole numbers and nine values of three words: 5 + 3 * 9 = 32.
    std::vector<std::uint16_t> w(32, 0);
    w[0] = static_cast<std::uint16_t>(y[0]);
    w[1] = static_cast<std::uint16_t>(y[1]);
    w[2] = static_cast<std::uint16_t>(y[12]);
    // The time takes two words, the low one first: 319488 is 0x4E000, so w[3] is 0xE000 and w[4]
    // is 4.
    const auto toa = static_cast<std::uint32_t>(y[3]);
    w[3] = static_cast<std::uint16_t>(toa & 0xFFFF);
    w[4] = static_cast<std::uint16_t>(toa >> 16);
    // The places in the YUMA block of the nine real values, in message order. 0, 1, 3 and 12 are
    // left out because they went into the first five words.
    const std::size_t order[] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (std::size_t i = 0; i < std::size(order); ++i)
        PutF48(w, 5 + 3 * i, y[order[i]]);
    return Wire(variant, 0x020D, w);
}

// The ephemeris message (0x020C) of a RINEX record's values in the variant's layout.
// r: 0 PRN, 1 af0, 2 af1, 3 af2, 4 IODE, 5 Crs, 6 dn, 7 M0, 8 Cuc, 9 e, 10 Cus, 11 sqrtA, 12 toe, 13 Cic,
// 14 Omega0, 15 Cis, 16 i0, 17 Crc, 18 omega, 19 OmegaDot, 20 idot, 21 L2 codes, 22 week, 23 L2P,
// 24 accuracy, 25 health, 26 TGD, 27 IODC.
std::vector<std::uint8_t> EphemerisWire(const std::vector<double>& r, int variant)
{
    rectest::NavRecord record;
    record.prn = static_cast<int>(r[0]);
    // The PRN stands apart in a NavRecord, so r[k] becomes values[k - 1]: the IODC, r[27], lands
    // in values[26].
    record.values.assign(r.begin() + 1, r.end());
    return tbpgen::BuildWireFrame(rectest::EphemerisFrame(record, variant));
}

} // namespace

// A receiver's live stream of real almanacs and ephemerides with damaged copies among them (TBP
// frames carry no checksum: one damaged word is enough). A damaged record is not kept and is named
// once; the PRN's earlier record stays. Every file the receiver then writes reads back whole in our
// readers: every good satellite, none of the damaged ones.
TEST(AlmanacEphemerisStore, DamagedRecordsOfALiveStreamReachNoFile)
{
    const std::vector<std::vector<double>> almanacs = ReadYumaValues(kRealFiles + "current.alm");
    // The first ephemeris of each PRN of a day's file, in PRN order.
    std::map<int, std::vector<double>> firstOfPrn;
    for (const rectest::NavRecord& read :
         rectest::ReadNav(testinput::Checked(kRealFiles + "07590920.05n").string()))
    {
        // The PRN goes in front, so that the positions are those of the table above EphemerisWire.
        std::vector<double> r{static_cast<double>(read.prn)};
        r.insert(r.end(), read.values.begin(), read.values.end());
        // emplace leaves an existing entry alone, which keeps the first record of a PRN.
        firstOfPrn.emplace(read.prn, r);
    }
    // A std::map is walked in ascending order of its keys. The order matters: the store empties
    // the PRNs that an ascending sweep skips.
    std::vector<std::vector<double>> inPrnOrder;
    for (const auto& [prn, r] : firstOfPrn)
        inPrnOrder.push_back(r);
    const std::vector<std::vector<double>>& ephemerides = inPrnOrder;
    // The damage tables below name records by index, so they rest on these being the expected
    // files.
    ASSERT_EQ(almanacs.size(), 31u);
    ASSERT_EQ(ephemerides.size(), 28u);

    const double inf = std::numeric_limits<double>::infinity();
    struct Damage
    {
        std::size_t record; // index into the real records
        bool alsoGood;      // the real record is sent first
        std::size_t value;
        double bad;
        const char* told;
    };
    // The almanac file holds no PRN 4: its fourth block is PRN 5.
    const Damage almanacDamage[] = {
        {0, true, 10, inf, "almanac of PRN 1 is not kept: its Af0 inf is no value"},
        {1, true, 9, 5e300, "almanac of PRN 2 is not kept: its M0 4.99"},
        {2, false, 3, 700000, "almanac of PRN 3 is not kept: its Toa 700000 is no value"},
        {3, false, 6, -inf, "almanac of PRN 5 is not kept: its Sqrta -inf is no value"},
    };
    // Records 0 and 1 are sent good and then damaged, records 2 and 3 damaged only. 5e300 is
    // looked for as "4.99" because three 16-bit words hold fewer digits than a double. An IODC has
    // ten bits, 1023 at most, so 2000 is refused.
    const Damage ephemerisDamage[] = {
        {0, true, 1, inf, "ephemeris of PRN 1 is not kept: its Af0 inf is no value"},
        {1, true, 7, 5e300, "ephemeris of PRN 2 is not kept: its M0 4.99"},
        {2, false, 9, 1.5, "ephemeris of PRN 3 is not kept: its Ecc 1.5 is no value"},
        {3, false, 27, 2000, "ephemeris of PRN 4 is not kept: its IODC 2000 is no value"},
    };

    // A stream in PRN order, sent twice as a receiver repeats it, both frame variants.
    std::vector<std::uint8_t> stream;
    const auto append = [&stream](const std::vector<std::uint8_t>& frame)
    { stream.insert(stream.end(), frame.begin(), frame.end()); };
    // The second round sends the damaged frames again too, yet the count below allows one console
    // line for each.
    for (int round = 0; round < 2; ++round)
    {
        for (std::size_t i = 0; i < std::max(almanacs.size(), ephemerides.size()); ++i)
        {
            const int variant = 1 + static_cast<int>(i % 2);
            // Both kinds go through the same steps. The two tuples must have one type to stand in
            // a braced list, which is why the builders share a signature and the tables are passed
            // as spans.
            for (const auto& [real, damage, frame] :
                 {std::tuple{&almanacs, std::span<const Damage>(almanacDamage), &AlmanacWire},
                  std::tuple{&ephemerides, std::span<const Damage>(ephemerisDamage), &EphemerisWire}})
            {
                // There are 31 almanacs and 28 ephemerides, so the last three rounds of i send
                // almanacs alone.
                if (i >= real->size())
                    continue;
                const auto d = std::find_if(damage.begin(), damage.end(),
                                            [i](const Damage& x) { return x.record == i; });
                // The good record goes out unless the table says that the satellite is heard only
                // damaged.
                if (d == damage.end() || d->alsoGood)
                    append(frame((*real)[i], variant));
                if (d != damage.end())
                {
                    std::vector<double> bad = (*real)[i];
                    bad[d->value] = d->bad;
                    // The damaged copy travels in the other frame variant: 3 - 1 = 2 and 3 - 2 =
                    // 1.
                    append(frame(bad, 3 - variant));
                }
            }
        }
    }

    StoreServices services;
    tbptest::LineCapture console;
    CHeadlessRecording receiver(new CTbpProtocol(), "Rover 7");
    // Pieces of 1000 bytes cut through frames, so the receiver has to put a frame together from
    // two calls.
    for (std::size_t at = 0; at < stream.size(); at += 1000)
        receiver.Feed(stream.data() + at, std::min<std::size_t>(1000, stream.size() - at));
    std::vector<std::string> lines = console.Take();
    std::vector<std::string> told;
    for (const auto& damage :
         {std::span<const Damage>(almanacDamage), std::span<const Damage>(ephemerisDamage)})
        for (const Damage& d : damage)
            told.push_back(std::string("Receiver \"Rover 7\": the ") + d.told);
    // With the same number of lines as expected texts, and each text found once below, no other
    // line can have been written.
    EXPECT_EQ(lines.size(), told.size()) << ::testing::PrintToString(lines);
    for (const std::string& expected : told)
    {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(expected) == 0; }),
                  1)
            << expected << "\n"
            << ::testing::PrintToString(lines);
    }

    rectest::TempFolder folder;
    std::string chosen;
    CAlmanacEphemerisStore::SetFileChooser(
        [&chosen](int, bool, const std::string&, std::string* path)
        {
            *path = chosen;
            return true;
        });
    // A shared_ptr runs its deleter even for a null pointer, so the chooser is removed however the
    // test ends, also when an ASSERT returns early. It is declared after chosen and so runs while
    // that string still exists.
    const std::shared_ptr<void> noChooserAtEnd(nullptr, [](void*)
                                               { CAlmanacEphemerisStore::SetFileChooser(nullptr); });
    // The good records, by PRN: the almanac values in YUMA order, the ephemeris values in RINEX order.
    std::map<int, const std::vector<double>*> goodAlmanacs, goodEphemerides;
    // The maps point into the lists, which must not change from here on.
    for (const auto& a : almanacs)
        goodAlmanacs[static_cast<int>(a[0])] = &a;
    for (const auto& e : ephemerides)
        goodEphemerides[static_cast<int>(e[0])] = &e;
    // A satellite whose good record was also sent stays expected: 31 - 2 = 29 almanacs and 28 - 2
    // = 26 ephemerides.
    for (const Damage& d : almanacDamage)
        if (!d.alsoGood)
            goodAlmanacs.erase(static_cast<int>(almanacs[d.record][0]));
    for (const Damage& d : ephemerisDamage)
        if (!d.alsoGood)
            goodEphemerides.erase(static_cast<int>(ephemerides[d.record][0]));
    ASSERT_EQ(goodAlmanacs.size(), 29u);
    ASSERT_EQ(goodEphemerides.size(), 26u);
    // The relative part allows for the digits lost in the message and in the text; the small fixed
    // part keeps a sent zero comparable.
    const auto near = [](double read, double sent)
    { return std::abs(read - sent) <= 1e-9 * std::abs(sent) + 1e-15; };
    // The first letter tells the kind of data and the extension the format to write.
    for (const char* name : {"a.dat", "a.al3", "a.xml", "e.dat", "e.xml"})
    {
        SCOPED_TRACE(name);
        const bool almanac = name[0] == 'a';
        chosen = folder / name;
        ASSERT_TRUE(receiver.GetReceiver()->WriteNavDataFile(almanac ? 0 : 1));
        const std::string text = rectest::ReadWhole(chosen);
        for (const char* nonFinite : {"inf", "INF", "nan", "NAN", "IFE"})
            EXPECT_EQ(text.find(nonFinite), std::string::npos) << nonFinite;
        // A new store for each file, so nothing read from the one before can hide a missing
        // satellite.
        CAlmanacEphemerisStore back;
        ASSERT_TRUE(almanac ? back.LoadAlmanacFile(chosen) : back.LoadEphemerisFile(chosen));
        std::vector<std::uint16_t> prns;
        almanac ? back.GetAlmanacPrnList(&prns) : back.GetEphemerisPrnList(&prns);
        std::set<int> present;
        for (std::uint16_t prn : prns)
            if (prn != 0)
                present.insert(prn);
        std::set<int> expected;
        for (const auto& [prn, values] : almanac ? goodAlmanacs : goodEphemerides)
            expected.insert(prn);
        // Comparing the sets catches both a lost good satellite and a damaged one that got
        // through.
        EXPECT_EQ(present, expected);
        for (int prn : expected)
        {
            if (almanac)
            {
                const std::vector<double>& y = *goodAlmanacs[prn];
                AlmanacRecord r;
                ASSERT_TRUE(back.GetAlmanac(static_cast<std::uint16_t>(prn), &r));
                const double read[] = {r.Ecc,   r.I0, r.OmegaDot, r.Sqrta, r.Omega0,
                                       r.Omega, r.M0, r.Af0,      r.Af1};
                // Pairs each value of read with its place in the YUMA block; the two arrays must
                // be kept in step.
                const std::size_t order[] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
                for (std::size_t i = 0; i < std::size(order); ++i)
                    EXPECT_PRED2(near, read[i], y[order[i]]) << "PRN " << prn << " value " << order[i];
                EXPECT_EQ(r.Toa, static_cast<std::int32_t>(y[3])) << prn;
            }
            else
            {
                const std::vector<double>& e = *goodEphemerides[prn];
                EphemerisRecord r;
                ASSERT_TRUE(back.GetEphemeris(static_cast<std::uint16_t>(prn), &r));
                // A selection of the record's values, paired by position with the RINEX places in
                // order below.
                const double read[] = {r.Af0, r.M0, r.Ecc, r.Sqrta, r.Toe, r.I0, r.Idot};
                const std::size_t order[] = {1, 7, 9, 11, 12, 16, 20};
                for (std::size_t i = 0; i < std::size(order); ++i)
                    EXPECT_PRED2(near, read[i], e[order[i]]) << "PRN " << prn << " value " << order[i];
                EXPECT_EQ(r.IODC, e[27]) << prn;
            }
        }
    }
    // Writing and reading said nothing more: no record was left out or skipped.
    EXPECT_EQ(console.Take(), std::vector<std::string>{});
}
