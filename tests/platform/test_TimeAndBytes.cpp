// FileTime/SystemTime conversions, Guid text, byte reader and writers, events, libraries, program folder.
#include "platform/ByteIO.h"
#include "platform/DynamicLibrary.h"
#include "platform/Event.h"
#include "platform/Guid.h"
#include "platform/ProgramFolder.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace platform;

// Each row is checked in both directions, so a wrong weekday or leap day shows up even when the
// way back would hide it.
TEST(Time, KnownInstants)
{
    struct Case
    {
        std::uint64_t ticks;
        // The fields run year, month, weekday with Sunday as 0, day, hour, minute, second,
        // milliseconds. A tick is 100 ns, so the 1234 * 10000 ticks added in the 2000 row are 1234
        // ms and read back as 1 s and 234 ms. The 2100 row is the last second of 28 February; the
        // next one is 1 March, as 2100 is no leap year.
        SystemTime t;
    };
    const Case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {kUnixEpochTicks, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {kUnixEpochTicks + 315964800ULL * kTicksPerSecond, {1980, 1, 0, 6, 0, 0, 0, 0}},   // GPS epoch
        {kUnixEpochTicks + 951782400ULL * kTicksPerSecond + 1234 * 10000ULL, {2000, 2, 2, 29, 0, 0, 1, 234}},
        {kUnixEpochTicks + 4107542399ULL * kTicksPerSecond, {2100, 2, 0, 28, 23, 59, 59, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(ToSystemTime(FileTime{c.ticks}), c.t);
        FileTime back;
        ASSERT_TRUE(ToFileTime(c.t, back));
        EXPECT_EQ(back.ticks, c.ticks);
    }
}

TEST(Time, RefusesImpossibleFields)
{
    // One field is out of range in each row: 29 February in a common year, month 13, day 0, hour
    // 24, minute 60, a year before the first tick in 1601, and 1000 milliseconds.
    const SystemTime bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0},
                              {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 1, 0, 60, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},
                              {2024, 1, 0, 1, 0, 0, 0, 1000}};
    for (const auto& t : bad)
    {
        // The 77 is a marker: a refused conversion must leave the output as it was.
        FileTime out{77};
        EXPECT_FALSE(ToFileTime(t, out));
        EXPECT_EQ(out.ticks, 77u);
    }
}

TEST(Time, LocalAndChronoRoundTrip)
{
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    FileTime utc;
    // The weekday is given as 0 although 1 July 2024 is a Monday, and the conversion must still
    // succeed: it does not check that field.
    ASSERT_TRUE(ToFileTime({2024, 7, 0, 1, 10, 30, 0, 500}, utc));
    // The zone string puts July on summer time, two hours ahead of UTC, so 10:30 becomes 12:30.
    const SystemTime local = ToLocalSystemTime(utc);
    EXPECT_EQ(local.hour, 12);
    EXPECT_EQ(local.milliseconds, 500);
    FileTime back;
    ASSERT_TRUE(LocalToFileTime(local, back));
    EXPECT_EQ(back.ticks, utc.ticks);
    ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(FromTimePoint(ToTimePoint(utc)).ticks, utc.ticks);
    const auto now = FileTime::Now();
    // The bound lies in November 2023, so the machine's clock must be set later than that.
    EXPECT_GT(now.ticks, kUnixEpochTicks + 1700000000ULL * kTicksPerSecond);
}

TEST(Guid, TextAndBytes)
{
    const auto g = Guid::Parse("{BB2D2C75-2BE3-466D-BB1E-0323D96A2561}");
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->data1, 0xBB2D2C75u);
    EXPECT_EQ(g->data4[7], 0x61);
    EXPECT_EQ(g->ToString(), "{BB2D2C75-2BE3-466D-BB1E-0323D96A2561}");
    EXPECT_EQ(Guid::Parse("bb2d2c75-2be3-466d-bb1e-0323d96a2561"), g);
    EXPECT_EQ(Guid::FromBytes(g->ToBytes()), *g);
    // The first field is stored low byte first: 0xBB2D2C75 begins with 0x75.
    EXPECT_EQ(g->ToBytes()[0], 0x75);
    // In order: empty, one digit short, a wrong separator, a letter beyond F, and a minus sign in
    // a digit's place, which a general number parser could take.
    for (const char* bad : {"", "{BB2D2C75-2BE3-466D-BB1E-0323D96A256}", "{BB2D2C75+2BE3-466D-BB1E-0323D96A2561}",
                            "{BB2D2C75-2BE3-466D-BB1E-0323D96A256G}", "{-B2D2C75-2BE3-466D-BB1E-0323D96A2561}"})
        EXPECT_FALSE(Guid::Parse(bad).has_value()) << bad;
    EXPECT_TRUE(Guid{}.IsNull());
}

TEST(ByteIO, ReadsEachOrderAndStopsAtTheEnd)
{
    const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ByteReader r(bytes);
    EXPECT_EQ(r.U16(ByteOrder::Big), 0x0102);
    EXPECT_EQ(r.U16(ByteOrder::Little), 0x0403);
    EXPECT_EQ(r.Remaining(), 3u);
    EXPECT_EQ(r.U32(ByteOrder::Little), 0u);   // only three bytes left
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.U8(), 0);                      // failure is sticky

    ByteReader words(bytes);
    // Low word 0x0201, high word 0x0403 (words little-endian): 0x04030201.
    EXPECT_EQ(words.U32WordsLowFirst(ByteOrder::Little), 0x04030201u);
    ByteReader wordsBig(bytes);
    // The words are 0x0102 and 0x0304; the first is the low half, giving 0x03040102.
    EXPECT_EQ(wordsBig.U32WordsLowFirst(ByteOrder::Big), 0x03040102u);

    EXPECT_EQ(ReadU16At(bytes, 5, ByteOrder::Big), 0x0607);
    EXPECT_FALSE(ReadU16At(bytes, 6, ByteOrder::Big).has_value());
    // Adding the four bytes to this offset wraps round to 2, so a plain end-of-range sum would
    // wrongly pass.
    EXPECT_FALSE(ReadU32At(bytes, SIZE_MAX - 1, ByteOrder::Big).has_value());
    EXPECT_EQ(ReadU32WordsLowFirstAt(bytes, 0, ByteOrder::Little), 0x04030201u);
    ByteReader seek(bytes);
    EXPECT_FALSE(seek.Seek(8));
    EXPECT_TRUE(ByteReader(bytes).Bytes(7).size() == 7);
}

TEST(ByteIO, WritersRoundTrip)
{
    // Ten bytes hold exactly the 2 + 4 + 4 written below.
    std::uint8_t buf[10] = {};
    ByteWriter w(buf);
    w.U16(0xA1B2, ByteOrder::Big);
    // The low word 0x3344 goes first as 44 33, then 22 11, hence 0x44 at index 2 and 0x11 at index
    // 5.
    w.U32WordsLowFirst(0x11223344, ByteOrder::Little);
    w.F32(1.5f, ByteOrder::Little);
    EXPECT_TRUE(w.Ok());
    w.U8(1);   // full
    EXPECT_FALSE(w.Ok());
    EXPECT_EQ(buf[0], 0xA1);
    EXPECT_EQ(buf[2], 0x44);
    EXPECT_EQ(buf[5], 0x11);
    ByteReader r(buf);
    r.Skip(6);
    EXPECT_EQ(r.F32(ByteOrder::Little), 1.5f);

    std::vector<std::uint8_t> grow;
    ByteAppender a(grow);
    a.F64(-2.25, ByteOrder::Big);
    a.Text("ok");
    ByteReader g(grow);
    EXPECT_EQ(g.F64(ByteOrder::Big), -2.25);
    // The text follows the eight bytes of the double directly, with no length before it.
    EXPECT_EQ(g.U8(), 'o');
}

TEST(Event, AutoAndManualReset)
{
    Event autoEvent;
    EXPECT_FALSE(autoEvent.Wait(std::chrono::milliseconds(1)));
    std::thread t([&] { autoEvent.Set(); });
    // The event stays set until a wait takes it, so it does not matter whether the thread sets it
    // before or after this wait begins.
    EXPECT_TRUE(autoEvent.Wait(std::chrono::milliseconds(5000)));
    t.join();
    EXPECT_FALSE(autoEvent.IsSet());   // a successful wait consumed it

    Event manual(Event::ResetMode::Manual, true);
    EXPECT_TRUE(manual.Wait(std::chrono::milliseconds(0)));
    EXPECT_TRUE(manual.Wait(std::chrono::milliseconds(0)));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(std::chrono::milliseconds(1)));
}

TEST(DynamicLibrary, ReportsTheLoaderError)
{
    DynamicLibrary missing;
    EXPECT_FALSE(missing.Open("./no-such-library.so"));
    EXPECT_NE(missing.Error().find("no-such-library"), std::string::npos);
    EXPECT_EQ(missing.Symbol("x"), nullptr);

    DynamicLibrary libc;
    ASSERT_TRUE(libc.Open("libc.so.6")) << libc.Error();
    EXPECT_NE(libc.Symbol("strlen"), nullptr);
    EXPECT_EQ(libc.Symbol("no_such_symbol_here"), nullptr);
    EXPECT_FALSE(libc.Error().empty());
}

TEST(ProgramFolder, IsTheTestsOwnFolder)
{
    const auto folder = ProgramFolder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The test program must be built under this name, or the check fails.
    EXPECT_TRUE(std::filesystem::exists(folder / "test_platform"));
}
