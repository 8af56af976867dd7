// The event console under a receiver that sends garbage: text reaches the console and its log
// printable, and bursts of alike error lines are summarised instead of filling the disk.
#include <gtest/gtest.h>

#include "core/CoreLines.h"
#include "core/PluginDll.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/plugins/FakeDevice.h"

using namespace coretest;
using namespace std::chrono_literals;

namespace
{

TEST(PrintableText, UnprintableBytesBecomeHex)
{
    struct Case
    {
        std::string text;
        bool keepLineEnds;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text, 100% ASCII ~", false, "plain text, 100% ASCII ~"},
        {std::string("a\x1B[2Jb\0c\x7F", 9), false, "a\\x1B[2Jb\\x00c\\x7F"},
        // A line end inside a line would forge a line of its own; the one at the end stays.
        {"one\rtwo\nthree\tfour\r\n", false, "one\\x0Dtwo\\x0Athree\\x09four\r\n"},
        {"one\rtwo\r\n", true, "one\rtwo\r\n"},
        // UTF-8 stays; bytes that form no character, overlong forms, surrogates and C1 controls not.
        {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9B\xB0", false, "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9B\xB0"},
        {"\xFC\xC3", false, "\\xFC\\xC3"},
        {"\xC0\xAF \xE0\x80\xAF \xED\xA0\x80", false, "\\xC0\\xAF \\xE0\\x80\\xAF \\xED\\xA0\\x80"},
        {"\xC2\x9B"
         "31m",
         false, "\\xC2\\x9B31m"},
        {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PrintableText(c.text, c.keepLineEnds), c.shown) << c.text;
    }
}

TEST(LineBursts, AlikeLinesAreOneKind)
{
    EXPECT_EQ(CLineBursts::KindOf("*** 10:50:25 *** TBP: byte = 0x1B, at 17"),
              CLineBursts::KindOf("*** 23:01:09 *** TBP: byte = 0xFF, at 4"));
    EXPECT_EQ(CLineBursts::KindOf("bad \x01\x02 here"), CLineBursts::KindOf("bad \x1B here"));
    // Names (capitals and underscores) are masked: an error is one kind whatever message it names.
    std::string names;
    EXPECT_EQ(CLineBursts::KindOf("*** NMEA error: incorrect GPGGA message checksum.", &names),
              CLineBursts::KindOf("*** NMEA error: incorrect GPGSV message checksum."));
    EXPECT_EQ(names, "NMEA GPGGA ");
    EXPECT_EQ(CLineBursts::KindOf("(msgID = TBPMSG_DATA_TRACK): bad"),
              CLineBursts::KindOf("(msgID = TBPMSG_DATA_RESERVED_1): bad", &names));
    EXPECT_EQ(names, "NMEA GPGGA TBPMSG_DATA_RESERVED_1 ");
    // Hex values stay numbers, also without their 0x.
    EXPECT_EQ(CLineBursts::KindOf("CRC = ED34, 0x1B"), CLineBursts::KindOf("CRC = 12AB, 0xFF"));
    EXPECT_NE(CLineBursts::KindOf("incorrect GPGGA message checksum."),
              CLineBursts::KindOf("incorrect GPGGA message length."));
    EXPECT_NE(CLineBursts::KindOf("Receiver \"A\" opened."), CLineBursts::KindOf("Receiver \"B\" opened."));
}

// Lines at given seconds; what is printed, in order.
TEST(LineBursts, BurstsShowTheirFirstLinesAndCountTheRest)
{
    using Clock = CLineBursts::Clock;
    const Clock::time_point start{};
    const auto at = [&](int seconds) { return start + std::chrono::seconds(seconds); };
    std::vector<std::string> out;
    CLineBursts bursts;

    // Twelve alike lines at once, another kind between them: ten of the first kind are shown, the
    // rest is reported when the burst has been quiet for five seconds.
    for (int i = 0; i < 12; ++i)
    {
        bursts.Add(platform::FormatC("error %d", {i}), at(0), &out);
        if (i == 5)
        {
            bursts.Add("other", at(0), &out);
        }
    }
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[0], "error 0");
    EXPECT_EQ(out[6], "other");
    EXPECT_EQ(out[10], "error 9");
    out.clear();
    bursts.Expire(at(4), &out);
    EXPECT_TRUE(out.empty());
    bursts.Expire(at(5), &out);
    EXPECT_EQ(out, std::vector<std::string>{"... 2 more like: error 11"});

    // A new burst of the same kind shows its first lines again.
    out.clear();
    bursts.Add("error 99", at(6), &out);
    EXPECT_EQ(out, std::vector<std::string>{"error 99"});

    // A burst that goes on (a line a second) is counted every ten seconds and at its end.
    CLineBursts steady;
    out.clear();
    for (int t = 0; t < 25; ++t)
    {
        steady.Add(platform::FormatC("garbage %d", {t}), at(t), &out);
    }
    steady.Expire(at(40), &out);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[9], "garbage 9");
    EXPECT_EQ(out[10], "... 10 more like: garbage 19");
    EXPECT_EQ(out[11], "... 5 more like: garbage 24");

    // Flush reports what is left at once.
    CLineBursts flushed;
    out.clear();
    for (int i = 0; i < 11; ++i)
    {
        flushed.Add("same", at(0), &out);
    }
    flushed.Flush(&out);
    EXPECT_EQ(out.back(), "... 1 more like: same");
}

// Two receivers sending frames with bad checksums, cycling through 69 message names, for two
// minutes at 500 lines a second each: one kind of error, shown ten times and then summarised every
// ten seconds with the names counted.
TEST(LineBursts, AnErrorAboutManyMessagesIsOneKindWithItsNamesCounted)
{
    using Clock = CLineBursts::Clock;
    CLineBursts bursts;
    std::vector<std::string> out;
    const Clock::time_point start{};
    // 69 names of capitals: TBPMSG_AA, TBPMSG_AB, ...
    const auto name = [](int i)
    { return std::string("TBPMSG_") + static_cast<char>('A' + i / 26) + static_cast<char>('A' + i % 26); };
    long long lines = 0;
    for (int ms = 0; ms < 120000; ++ms)
    {
        const Clock::time_point now = start + std::chrono::milliseconds(ms);
        bursts.Add("*** 10:50:25 *** TBP Message Validation (msgID = " + name(ms % 69) + "): checksum error.",
                   now, &out);
        ++lines;
    }
    bursts.Flush(&out);
    // Ten lines, a summary every ten seconds (eleven in two minutes) and the last one at the end.
    ASSERT_EQ(out.size(), 10u + 12u);
    long long counted = 0;
    for (std::size_t i = 10; i < out.size(); ++i)
    {
        ASSERT_TRUE(out[i].starts_with("... ")) << out[i];
        EXPECT_TRUE(out[i].ends_with("): checksum error. (69 different names)")) << out[i];
        counted += std::stoll(out[i].substr(4));
    }
    EXPECT_EQ(counted + 10, lines);
}

// Any number of kinds: beyond the kinds followed one by one, the rest is one more burst, so lines
// of 100 kinds in turn without end are shown a bounded number of times and all counted.
TEST(LineBursts, KindsBeyondTheFollowedOnesShareOneBurst)
{
    using Clock = CLineBursts::Clock;
    CLineBursts bursts;
    std::vector<std::string> out;
    const Clock::time_point start{};
    // Kinds without names or numbers: "fault aa", "fault ab", ...
    const auto line = [](int i)
    { return std::string("fault ") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26); };
    constexpr int kKindsSent = 100;
    constexpr int kLines = 60000;
    for (int i = 0; i < kLines; ++i)
    {
        bursts.Add(line(i % kKindsSent), start + std::chrono::milliseconds(i), &out);
    }
    const std::size_t whileFlooding = out.size();
    const Clock::time_point quietAgain = start + std::chrono::milliseconds(kLines) + CLineBursts::kQuiet;
    bursts.Expire(quietAgain, &out);
    // 33 bursts (32 kinds and the others) of ten lines each, one summary each per ten seconds.
    constexpr std::size_t kBursts = CLineBursts::kKinds + 1;
    EXPECT_LE(whileFlooding, kBursts * (CLineBursts::kShownPerBurst + 6));
    long long shown = 0;
    long long counted = 0;
    for (const std::string& printed : out)
    {
        if (printed.starts_with("... "))
        {
            counted += std::stoll(printed.substr(4));
        }
        else
        {
            ++shown;
        }
    }
    EXPECT_EQ(shown, static_cast<long long>(kBursts * CLineBursts::kShownPerBurst));
    EXPECT_EQ(shown + counted, kLines);
    EXPECT_NE(std::find_if(out.begin(), out.end(),
                           [](const std::string& printed)
                           {
                               return printed.starts_with("... ") &&
                                      printed.find("more of other kinds, the latest: fault ") !=
                                          std::string::npos;
                           }),
              out.end());

    // Once the flood has ended the followed kinds are forgotten: a new kind is shown as itself again.
    out.clear();
    bursts.Add("fault zz", quietAgain, &out);
    EXPECT_EQ(out, std::vector<std::string>{"fault zz"});
}

// 20,000 sentences with a wrong checksum and raw bytes from a device, through a receiver into the
// event console's log file.
TEST(EventConsoleFlood, GarbageOnAPortIsSummarisedAndPrintable)
{
    CTempProgramFolder folder({kFakePlugins / "AlphaDevice.so"});
    CHeadlessUi ui(false, false);
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));
    CVXReceiver::SetOpenRetryDelay(1ms);
    auto* receiver = new CVXReceiver();
    receiver->SetName("flooded");
    ASSERT_TRUE(receiver->Create(core.FindDeviceDll("AlphaDevice.so"), 0, false));
    receiver->AddProtocol(core.GetProtocol(1, false));
    ASSERT_TRUE(receiver->Open());
    CVXReceiver::SetOpenRetryDelay(200ms);

    constexpr int kBad = 20000;
    const std::string bad = "$GPGLL,4916.45,N,12311.12,W,225444,A*00\r\n";
    std::string block;
    for (int i = 0; i < kBad; ++i)
    {
        block += bad;
        if (block.size() > 60000 || i == kBad - 1)
        {
            static_cast<CFakeDevice*>(receiver->GetDevice())->Deliver(block);
            block.clear();
        }
    }
    static constexpr char kRaw[] = "port said \x1B[2J\0 and \r\nFAKE LINE";
    receiver->LogLine(std::string_view(kRaw, sizeof(kRaw) - 1));
    core.PrintString("Receiver \"ESC\x1B\" done.");
    receiver->Destroy();
    core.Shutdown();

    const std::string log = ReadFile(folder.Root() / "logs" / "eventconsole.log");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < log.size();)
    {
        const std::size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    const std::string error = "*** NMEA error: incorrect N/A message checksum.";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), error), CLineBursts::kShownPerBurst);
    const std::string summary =
        platform::FormatC("... %d more like: %s", {kBad - CLineBursts::kShownPerBurst, error});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), summary), 1) << log;
    EXPECT_LT(lines.size(), 40u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "port said \\x1B[2J\\x00 and \\x0D\\x0AFAKE LINE"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Receiver \"ESC\\x1B\" done."), lines.end());
    for (const std::string& line : lines)
    {
        for (char c : line)
        {
            ASSERT_GE(static_cast<unsigned char>(c), 0x20u) << line;
        }
    }
}

} // namespace
