// The navigation console: its row texts and column titles as tables, and a TBP receiver on a
// pseudo-terminal fed generated fix frames: one row per fix, newest first, rows that follow the
// receiver's history, and the time-format switch that rewrites every row.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QTabWidget>
#include <QTreeView>

#include <QHeaderView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "core/RecordingServices.h"
#include "messages/MsgBase.h"
#include "protocols/nmea/NmeaSentence.h"
#include "protocols/tbp/TbpFrame.h"
#include "protocols/tbp/TbpProtocol.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "tools/tbpgen/TbpGen.h"
#include "ui/frame/ConsoleQueue.h"
#include "ui/frame/NavigationConsole.h"
#include "ui/frame/WorkbenchUi.h"

namespace
{

TEST(NavigationRows, TextsOfEachColumn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        NavFix fix;
        bool utc;
        bool imperial;
        std::array<std::string, 8> texts;
    };
    NavFix full;
    full.towMs = 987.6;
    full.satellites = 7;
    full.latitude = 50.8402101;
    full.longitude = -4.3470469;
    full.altitude = 100.0;
    full.velocity = std::array<double, 3>{1.0, -0.5, 0.004};
    NavFix utcFix = full;
    utcFix.utc = platform::SystemTime{2024, 3, 0, 12, 9, 5, 3, 7};
    NavFix bare;
    bare.latitude = 1.5;
    NavFix negative = bare;
    negative.towMs = -1.0;
    NavFix notANumber = bare;
    notANumber.towMs = nan;
    NavFix weekEnd = bare;
    weekEnd.towMs = 604799999.9;
    const Case cases[] = {
        {"truncated time of week",
         full,
         false,
         false,
         {"0.987", "7", "50.840210", "-4.347047", "100.0", "1.00", "-0.50", "0.00"}},
        {"imperial: feet, never the angles",
         full,
         false,
         true,
         {"0.987", "7", "50.840210", "-4.347047", "328.1", "3.28", "-1.64", "0.01"}},
        {"UTC time of day",
         utcFix,
         true,
         false,
         {"09:05:03.007", "7", "50.840210", "-4.347047", "100.0", "1.00", "-0.50", "0.00"}},
        {"UTC asked, none given",
         full,
         true,
         false,
         {"N/A", "7", "50.840210", "-4.347047", "100.0", "1.00", "-0.50", "0.00"}},
        {"no getter answered",
         bare,
         false,
         false,
         {"N/A", "N/A", "1.500000", "0.000000", "N/A", "N/A", "N/A", "N/A"}},
        {"negative time of week",
         negative,
         false,
         false,
         {"N/A", "N/A", "1.500000", "0.000000", "N/A", "N/A", "N/A", "N/A"}},
        {"time of week not a number",
         notANumber,
         false,
         false,
         {"N/A", "N/A", "1.500000", "0.000000", "N/A", "N/A", "N/A", "N/A"}},
        {"end of the week",
         weekEnd,
         false,
         false,
         {"604799.999", "N/A", "1.500000", "0.000000", "N/A", "N/A", "N/A", "N/A"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FormatNavFix(c.fix, c.utc, c.imperial), c.texts) << c.what;
    }
}

// The heights of an NMEA fix are those its GGA gives: above sea level the altitude, above the
// ellipsoid the altitude plus the separation (1102.7 - 20.5 = 1082.2 m). A height the sentence does
// not give has no text, never 0.0.
TEST(NavigationRows, NmeaHeightsAreThoseTheSentenceGives)
{
    struct Case
    {
        const char* body;
        const char* msl;
        const char* hae;
    };
    const Case cases[] = {
        {"GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,1102.7,M,-20.5,M,,", "1102.7", "1082.2"},
        {"GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,1102.7,M,,M,,", "1102.7", "N/A"},
        {"GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,,M,-20.5,M,,", "N/A", "N/A"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        const std::string text = nmeatest::Sentence(c.body);
        nmeatest::NmeaMsgPtr message(CNmeaMsg::Create());
        message->SetText(text, CheckNmeaSentence(text));
        for (const bool ellipsoid : {false, true})
        {
            NavFix fix;
            ASSERT_TRUE(ReadNavFix(*message, true, ellipsoid, &fix));
            EXPECT_EQ(FormatNavFix(fix, true, false)[4], ellipsoid ? c.hae : c.msl)
                << "ellipsoid " << ellipsoid;
        }
    }
}

TEST(NavigationRows, ColumnTitlesCarryTheUnits)
{
    EXPECT_EQ(NavColumnTitles(false, false, false),
              QStringList({"Index", "Time (TOW)", "SVs", "Lat [\u00b0]", "Lon [\u00b0]", "Alt [m] (MSL)",
                           "North [m/s]", "East [m/s]", "Up [m/s]"}));
    EXPECT_EQ(NavColumnTitles(true, true, true),
              QStringList({"Index", "Time (UTC)", "SVs", "Lat [\u00b0]", "Lon [\u00b0]", "Alt [ft] (HAE)",
                           "North [ft/s]", "East [ft/s]", "Up [ft/s]"}));
}

// The data words of a TBP message under construction.
struct Words
{
    explicit Words(std::size_t n) : w(n, 0) {}
    void F48(std::size_t k, double v)
    {
        std::uint16_t f[3];
        tbp::EncodeFloat48(f, v);
        for (std::size_t i = 0; i < 3; ++i)
        {
            w.at(k + i) = f[i];
        }
    }
    std::vector<std::uint16_t> w;
};

// A first-variant fix frame: time of week (100 s + second unless given), position, UTC time of day
// second + 1 past 10:20.
std::string FixFrame(int second, std::optional<std::uint32_t> givenTowMs = std::nullopt)
{
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    Words words(102);
    const std::uint32_t towMs = givenTowMs.value_or(100000U + static_cast<std::uint32_t>(second) * 1000U);
    words.w[3] = static_cast<std::uint16_t>(towMs & 0xFFFF);
    words.w[4] = static_cast<std::uint16_t>(towMs >> 16);
    words.F48(17, 48.5 * kRadiansPerDegree);
    words.F48(20, 11.25 * kRadiansPerDegree);
    words.w[85] = 3; // 3D fix
    words.w[86] = static_cast<std::uint16_t>((24 << 9) | (3 << 5) | 12);
    words.w[87] = static_cast<std::uint16_t>((10 << 6) | 20);
    words.w[88] = static_cast<std::uint16_t>((second + 1) * 1000);
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0203;
    spec.data = tbpgen::WordsToData(words.w);
    const std::vector<std::uint8_t> frame = tbpgen::BuildWireFrame(spec);
    return std::string(frame.begin(), frame.end());
}

std::string OtherFrame()
{
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0601;
    const std::vector<std::uint8_t> frame = tbpgen::BuildWireFrame(spec);
    return std::string(frame.begin(), frame.end());
}

// The messages the TBP protocol makes of the bytes, one reference each for the caller.
std::vector<CMsgBase*> Messages(const std::string& wire)
{
    CTbpProtocol protocol;
    std::vector<CMsgBase*> messages;
    protocol.SetMsgCallback(
        [](void* context, CMsgBase* message)
        {
            message->AddRef();
            static_cast<std::vector<CMsgBase*>*>(context)->push_back(message);
        },
        &messages);
    for (std::size_t at = 0; at < wire.size(); at += CProtocol::kMaxFeedBlock)
    {
        const std::size_t length = std::min<std::size_t>(CProtocol::kMaxFeedBlock, wire.size() - at);
        protocol.Feed(reinterpret_cast<const std::uint8_t*>(wire.data() + at), static_cast<unsigned>(length));
    }
    return messages;
}

// A flood while the GUI thread is busy: only fixes wait, no more than the row limit of them, the
// older ones are let go at once, and the next batch shows one row across the list telling how many
// were skipped.
TEST(NavigationConsole, AFloodKeepsTheNewestRowLimitWaitingAndSaysOnceHowManyWereSkipped)
{
    GetLoggingSettings()->SetMaxMsgAmount(20);
    CNavigationConsole console;
    std::string wire;
    constexpr int kFixes = 500;
    for (int i = 0; i < kFixes; ++i)
    {
        wire += OtherFrame() + FixFrame(i % 50);
    }
    const std::vector<CMsgBase*> messages = Messages(wire);
    ASSERT_EQ(messages.size(), 2U * kFixes);
    std::thread deliverer(
        [&]
        {
            for (CMsgBase* message : messages)
            {
                console.OnMessage(message);
            }
        });
    deliverer.join();
    EXPECT_EQ(console.GetQueue()->GetWaitingCount(), 19U);
    // The skipped ones are held by nobody but the test any more; the newest 19 fixes wait.
    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        const bool waits = i % 2 == 1 && i >= messages.size() - 2 * 19;
        EXPECT_EQ(messages[i]->GetRefCount(), waits ? 2 : 1) << i;
    }
    console.Drain();
    CNavListModel& model = *console.GetModel();
    ASSERT_EQ(model.Count(), 20);
    EXPECT_EQ(model.GetRow(0).texts[0], QStringLiteral("18"));
    EXPECT_EQ(model.GetRow(19).texts[0],
              QStringLiteral("*** %1 older message(s) skipped ***").arg(kFixes - 19));
    EXPECT_TRUE(console.GetView()->isFirstColumnSpanned(19, QModelIndex()));
    EXPECT_FALSE(console.GetView()->isFirstColumnSpanned(0, QModelIndex()));
    for (CMsgBase* message : messages)
    {
        EXPECT_EQ(message->GetRefCount(), 1);
        message->Release();
    }
    GetLoggingSettings()->SetMaxMsgAmount(CLoggingSettings::kDefaultMaxMsgAmount);
}

class NavigationConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetLoggingSettings()->SetMaxMsgAmount(20);
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, folder_.Root());
        ASSERT_TRUE(frame_->Create());
        frame_->resize(1100, 700);
        frame_->show();
    }
    void TearDown() override
    {
        frame_->close();
        frame_.reset();
        GetLoggingSettings()->SetMaxMsgAmount(CLoggingSettings::kDefaultMaxMsgAmount);
    }
    QString Text(CNavigationConsole* console, int row, int column)
    {
        return console->GetModel()->index(row, column).data().toString();
    }

    uitest::CProgramFolder folder_;
    uitest::CFakeOwner owner_;
    uitest::CRecordingPrompts prompts_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(NavigationConsoleTest, OneRowPerFixThatFollowsTheHistoryAndTheTimeFormat)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenReceiver(frame_->GetCore(), pty.Path(), "TBP 1", 2);
    ASSERT_NE(receiver, nullptr);
    const std::vector<CNavigationConsole*> consoles = frame_->GetUi().GetNavigationConsoles();
    ASSERT_EQ(consoles.size(), 1U);
    CNavigationConsole* console = consoles[0];
    CNavListModel* model = console->GetModel();

    // Ten fixes among other messages: one row each, the newest on top, indexes from 0.
    std::string feed;
    for (int i = 0; i < 10; ++i)
    {
        feed += OtherFrame() + FixFrame(i);
    }
    pty.Send(feed);
    ASSERT_TRUE(uitest::WaitUntil([&] { return model->Count() == 10; })) << model->Count();
    EXPECT_EQ(Text(console, 0, 0), QStringLiteral("9"));
    EXPECT_EQ(Text(console, 9, 0), QStringLiteral("0"));
    EXPECT_EQ(Text(console, 0, 1), QStringLiteral("109.000"));
    EXPECT_EQ(Text(console, 0, 3), QStringLiteral("48.500000"));
    EXPECT_EQ(Text(console, 0, 4), QStringLiteral("11.250000"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Time (TOW)"));

    // UTC for every console: the title and every row whose message is kept; the indexes stay.
    CNavigationConsole::ChooseTimeFormat(true);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Time (UTC)"));
    EXPECT_EQ(Text(console, 0, 1), QStringLiteral("10:20:10.000"));
    EXPECT_EQ(Text(console, 9, 1), QStringLiteral("10:20:01.000"));
    EXPECT_EQ(Text(console, 0, 0), QStringLiteral("9"));
    CNavigationConsole::ChooseTimeFormat(false);
    frame_->GetConsoleBar()->findChild<QTabWidget*>()->setCurrentWidget(console);
    EXPECT_TRUE(
        frame_->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/navigation-console.png")));

    // Enough other messages that the history lets the ten fixes go (it keeps 20 + 50): their rows
    // leave with the next fix, although the list is below its limit.
    std::string others;
    for (int i = 0; i < 70; ++i)
    {
        others += OtherFrame();
    }
    pty.Send(others);
    ASSERT_TRUE(uitest::WaitUntil(
        [&]
        {
            CMsgBase* oldest = receiver->GetHistoryMessage(0, 1);
            const bool gone = oldest != nullptr && oldest->GetSerial() > model->GetRow(0).serial;
            if (oldest != nullptr)
            {
                oldest->Release();
            }
            return gone;
        }));
    EXPECT_EQ(model->Count(), 10);
    pty.Send(FixFrame(30));
    ASSERT_TRUE(uitest::WaitUntil([&] { return Text(console, 0, 0) == QStringLiteral("10"); }));
    EXPECT_EQ(model->Count(), 1);

    // Beyond the kept amount each new fix drops one row from the bottom. (Sent in bursts shorter
    // than the limit: a longer one would skip its oldest fixes.)
    for (int burst = 0; burst < 5; ++burst)
    {
        feed.clear();
        for (int i = 0; i < 5; ++i)
        {
            feed += FixFrame(31 + burst * 5 + i);
        }
        pty.Send(feed);
        const QString top = QString::number(15 + burst * 5);
        ASSERT_TRUE(uitest::WaitUntil([&] { return Text(console, 0, 0) == top; }));
    }
    EXPECT_EQ(model->Count(), 20);
    EXPECT_EQ(Text(console, 19, 0), QStringLiteral("16"));

    console->Reset();
    EXPECT_EQ(model->Count(), 0);
    pty.Send(FixFrame(59));
    ASSERT_TRUE(uitest::WaitUntil([&] { return model->Count() == 1; }));
    EXPECT_EQ(Text(console, 0, 0), QStringLiteral("0"));
    receiver->Destroy();
    EXPECT_TRUE(frame_->GetUi().GetNavigationConsoles().empty());
}

// Every column is at least as wide as its title and as the texts it shows need (as the view's own
// measure says), in both time formats, also for a time of week far beyond the usual texts.
TEST_F(NavigationConsoleTest, ColumnsFitTheirTexts)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenReceiver(frame_->GetCore(), pty.Path(), "TBP 1", 2);
    ASSERT_NE(receiver, nullptr);
    CNavigationConsole* console = frame_->GetUi().GetNavigationConsoles().at(0);
    frame_->GetConsoleBar()->findChild<QTabWidget*>()->setCurrentWidget(console);
    QTreeView* view = console->GetView();
    const auto expectFit = [&](const char* what)
    {
        for (int column = 0; column < CNavListModel::kColumns; ++column)
        {
            SCOPED_TRACE(std::string(what) + " column " + std::to_string(column));
            // The view's measure of the texts it shows (public on the base class only).
            const int texts = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
            EXPECT_GE(view->header()->sectionSize(column), texts);
            EXPECT_GE(view->header()->sectionSize(column), view->header()->sectionSizeHint(column));
        }
    };
    CNavigationConsole::ChooseTimeFormat(true);
    std::string feed;
    for (int i = 0; i < 5; ++i)
    {
        feed += FixFrame(i * 11);
    }
    pty.Send(feed);
    ASSERT_TRUE(uitest::WaitUntil([&] { return console->GetModel()->Count() == 5; }));
    EXPECT_EQ(Text(console, 0, 1), QStringLiteral("10:20:45.000"));
    expectFit("UTC");
    EXPECT_TRUE(frame_->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) +
                                    QStringLiteral("/navigation-console-utc.png")));

    CNavigationConsole::ChooseTimeFormat(false);
    pty.Send(FixFrame(1, 4294967295U));
    ASSERT_TRUE(uitest::WaitUntil([&] { return console->GetModel()->Count() == 6; }));
    EXPECT_EQ(Text(console, 0, 1), QStringLiteral("4294967.295"));
    expectFit("TOW");
    receiver->Destroy();
}

} // namespace
