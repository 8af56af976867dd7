// The almanac and ephemeris store: slots fed from messages, the ascending-sweep rule, getters,
// clearing, and use from several threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "core/Receiver.h"
#include "datafiles/AlmanacEphemerisStore.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/NavTestMsg.h"

namespace
{

std::vector<std::uint16_t> EphemerisPrns(const CAlmanacEphemerisStore& store)
{
    std::vector<std::uint16_t> prns;
    EXPECT_TRUE(store.GetEphemerisPrnList(&prns));
    return prns;
}

bool FeedEphemeris(CAlmanacEphemerisStore& store, std::uint16_t prn)
{
    NavTestMsg msg;
    msg.ephemeris = EphemerisFields(prn, 2100, 7200, 10);
    return store.Store(&msg);
}

} // namespace

TEST(AlmanacEphemerisStore, RecordLayoutIsTheOneGivenToPlugins)
{
    static_assert(offsetof(AlmanacRecord, WNa) == 4 && offsetof(AlmanacRecord, M0) == 64);
    static_assert(offsetof(EphemerisRecord, GroupDelay) == 96 && offsetof(EphemerisRecord, TocWeek) == 108);
    static_assert(offsetof(EphemerisRecord, DeltaN) == 120 && offsetof(EphemerisRecord, Idot) == 176);
    SUCCEED();
}

TEST(AlmanacEphemerisStore, SkippedPrnsOfAnAscendingSweepAreEmptied)
{
    CAlmanacEphemerisStore store;
    for (std::uint16_t prn = 1; prn <= 32; ++prn)
        FeedEphemeris(store, prn);
    // A fresh sweep starts again below: PRN 3 after 32 clears nothing.
    FeedEphemeris(store, 3);
    EXPECT_EQ(EphemerisPrns(store)[0], 1);
    FeedEphemeris(store, 5);
    FeedEphemeris(store, 9);
    std::vector<std::uint16_t> prns = EphemerisPrns(store);
    for (std::size_t prn : {4u, 6u, 7u, 8u})
        EXPECT_EQ(prns[prn - 1], 0) << prn;
    for (std::size_t prn : {1u, 2u, 3u, 5u, 9u, 10u, 32u})
        EXPECT_EQ(prns[prn - 1], prn) << prn;
    FeedEphemeris(store, 2);
    EXPECT_EQ(EphemerisPrns(store)[0], 1);

    EphemerisRecord record;
    EXPECT_FALSE(store.GetEphemeris(4, &record));
    ASSERT_TRUE(store.GetEphemeris(9, &record));
    EXPECT_EQ(record.Prn, 9);
    EXPECT_EQ(record.ToeWeek, 2100);
    EXPECT_EQ(record.Toe, 7200);
    EXPECT_EQ(record.IODE, 10);

    store.Clear();
    FeedEphemeris(store, 3);
    prns = EphemerisPrns(store);
    EXPECT_EQ(prns[0], 0);
    EXPECT_EQ(prns[1], 0);
    EXPECT_EQ(prns[2], 3);
}

TEST(AlmanacEphemerisStore, OutOfRangePrnsAndOtherMessages)
{
    CAlmanacEphemerisStore store;
    NavTestMsg nothing;
    EXPECT_FALSE(store.Store(&nothing));
    EXPECT_FALSE(store.Store(nullptr));
    EXPECT_FALSE(store.HasAlmanac());

    for (std::uint16_t prn : {std::uint16_t{0}, std::uint16_t{33}})
    {
        NavTestMsg msg;
        msg.almanac = AlmanacFields(prn, 100, 61440);
        EXPECT_TRUE(store.Store(&msg)) << prn;
    }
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
    CFieldRecord fields;
    ASSERT_TRUE(store.GetAlmanac(7, &fields));
    EXPECT_EQ(fields.GetField(FieldId::AlmPrn)->AsWord(), 7);
    EXPECT_EQ(fields.GetField(FieldId::AlmToa)->AsUInt(), 61440u);
    EXPECT_DOUBLE_EQ(fields.GetField(FieldId::AlmEcc)->AsDouble(), 0.005);

    store.Clear();
    EXPECT_FALSE(store.HasAlmanac());
    EXPECT_FALSE(store.GetAlmanac(7, &fields));
}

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
            EXPECT_EQ(initial, "almanac");
            *path = "/nonexistent-folder/x.al3";
            return true;
        });
    EXPECT_FALSE(store.ExportAlmanac());
    EXPECT_TRUE(store.GetDefaultPath().empty());
    CAlmanacEphemerisStore::SetFileChooser(nullptr);
}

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
                prn = static_cast<std::uint16_t>(prn % 32 + 1);
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        EphemerisRecord record;
        if (store.GetEphemeris(static_cast<std::uint16_t>(i % 32 + 1), &record))
        {
            EXPECT_EQ(record.Prn, i % 32 + 1);
        }
        if (i % 100 == 0)
            store.Clear();
        std::vector<std::uint16_t> prns;
        store.GetAlmanacPrnList(&prns);
    }
    stop = true;
    feeder.join();
}

namespace
{

// Recording services that give each receiver one of our stores and nothing else.
class StoreServices : public IRecordingServices
{
public:
    StoreServices() { SetRecordingServices(this); }
    ~StoreServices() override { SetRecordingServices(nullptr); }
    StoreServices(const StoreServices&) = delete;
    StoreServices& operator=(const StoreServices&) = delete;
    IMsgLogWriter* CreateLogWriter(LogType, int, const CRinexSettings*) override { return nullptr; }
    IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() override { return new CAlmanacEphemerisStore(); }
    ILogMarkerList* CreateMarkerList() override { return nullptr; }
    IReplayer* CreateReplayer() override { return nullptr; }
};

} // namespace

TEST(AlmanacEphemerisStore, AReceiverKeepsItsMessagesAndAnswersViewersFromIt)
{
    StoreServices services;
    std::unique_ptr<CVXReceiver> receiver(new CVXReceiver());
    auto* msg = new NavTestMsg();
    msg->ephemeris = EphemerisFields(12, 2100, 0, 0);
    receiver->InjectMessage(msg);
    msg->Release();
    std::vector<std::uint16_t> prns;
    ASSERT_TRUE(CVXReceiver::GetEphemerisPrns(receiver->GetIndex(), &prns));
    EXPECT_EQ(prns[11], 12);
    CFieldRecord record;
    ASSERT_TRUE(CVXReceiver::GetEphemeris(receiver->GetIndex(), 12, &record));
    EXPECT_EQ(record.GetField(FieldId::EphToeWeek)->AsWord(), 2100);
    // The data-file command: a file that cannot be written is reported to the caller.
    std::string chosen = "/nonexistent-folder/eph.dat";
    CAlmanacEphemerisStore::SetFileChooser(
        [&chosen](int, bool, const std::string&, std::string* path)
        {
            *path = chosen;
            return true;
        });
    EXPECT_FALSE(receiver->WriteNavDataFile(1));
    rectest::TempFolder folder;
    chosen = folder / "eph.dat";
    EXPECT_TRUE(receiver->WriteNavDataFile(1));
    EXPECT_TRUE(std::filesystem::exists(chosen));
    CAlmanacEphemerisStore::SetFileChooser(nullptr);
    receiver->Reset();
    EXPECT_FALSE(CVXReceiver::GetEphemeris(receiver->GetIndex(), 12, &record));
}
