// The status bar's receiver groups and, with the real core and "ComLink.so" on a pseudo-terminal, the
// device thread's console lines and indicator flashes reaching the window only through its queues.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "protocols/framework/Protocol.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/StatusIndicators.h"
#include "ui/frame/WorkbenchUi.h"
#include "ui/kit/DisplayTick.h"

using namespace std::chrono_literals;

TEST(StatusBar, GroupsAreCappedAndFlashesFromAnyThreadArriveQueued)
{
    CVXStatusBar bar;
    for (int id = 1; id <= CVXStatusBar::kMaxGroups; ++id)
    {
        EXPECT_TRUE(bar.AddGroup(id, "NMEA " + std::to_string(id)));
    }
    EXPECT_FALSE(bar.AddGroup(99, "ninth"));

    CReceiverIndicator indicator(3, bar.GetPost());
    std::thread device([&] { EXPECT_TRUE(indicator.FlashRx(400)); });
    device.join();
    EXPECT_FALSE(bar.GetLed(3, LedKind::Rx)->IsLit()); // not before the GUI thread runs
    EXPECT_TRUE(uitest::WaitUntil([&] { return bar.GetLed(3, LedKind::Rx)->IsLit(); }));
    EXPECT_FALSE(bar.GetLed(3, LedKind::Error)->IsLit());
    EXPECT_TRUE(uitest::WaitUntil([&] { return !bar.GetLed(3, LedKind::Rx)->IsLit(); }, 2s));

    EXPECT_TRUE(indicator.SetName("Renamed"));
    bar.RemoveGroup(3);
    indicator.MarkRemoved();
    EXPECT_FALSE(indicator.FlashTx(100));
    EXPECT_FALSE(indicator.SetName("gone"));
}

// A name longer than its group's room is drawn elided in the middle, so that two names that differ only
// at their end still look different; the tool tip holds it whole; a short name and a rename show whole.
TEST(StatusBar, ALongNameIsElidedInTheMiddleAndWholeInTheToolTip)
{
    CVXStatusBar bar;
    const std::string stem(60, 'W');
    ASSERT_TRUE(bar.AddGroup(1, stem + " north"));
    ASSERT_TRUE(bar.AddGroup(2, stem + " south"));
    ASSERT_TRUE(bar.AddGroup(3, "NMEA 3"));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (const auto& [id, end] :
         {std::pair{1, QStringLiteral("north")}, std::pair{2, QStringLiteral("south")}})
    {
        const QString shown = bar.GetShownName(id);
        EXPECT_TRUE(shown.startsWith(QLatin1Char('W')) && shown.endsWith(end.right(3)) &&
                    shown.contains(QChar(0x2026)))
            << shown.toStdString();
        EXPECT_EQ(bar.GetNameTip(id), QString::fromStdString(stem) + QLatin1Char(' ') + end);
    }
    EXPECT_NE(bar.GetShownName(1), bar.GetShownName(2));
    EXPECT_EQ(bar.GetShownName(3), QStringLiteral("NMEA 3"));
    uitest::Screenshot(bar, "status-bar-long-names.png");
    bar.SetGroupName(1, "Rover");
    EXPECT_EQ(bar.GetShownName(1), QStringLiteral("Rover"));
    EXPECT_EQ(bar.GetNameTip(1), QStringLiteral("Rover"));
    bar.SetGroupName(3, stem + " east");
    EXPECT_TRUE(bar.GetShownName(3).endsWith(QStringLiteral("st")));
    EXPECT_TRUE(bar.GetShownName(3).contains(QChar(0x2026)));
}

// Groups sit two to a pane in order; a removal moves later groups forward and drops an emptied pane;
// no ninth pane is made and a refused group changes nothing.
TEST(StatusBar, PanesHoldTwoGroupsAndCompactAfterRemoval)
{
    using Panes = std::vector<std::vector<int>>;
    CVXStatusBar bar;
    const CStatusPaneModel& model = bar.GetPaneModel();
    for (int id : {1, 2, 3})
    {
        ASSERT_TRUE(bar.AddGroup(id, "NMEA " + std::to_string(id)));
    }
    EXPECT_EQ(model.GetPanes(), (Panes{{1, 2}, {3}}));
    ASSERT_EQ(bar.GetPaneWidgets().size(), 2U);
    EXPECT_EQ(bar.GetLed(3, LedKind::Rx)->parentWidget()->parentWidget(), bar.GetPaneWidgets()[1]);

    bar.RemoveGroup(1); // the third group moves up, the second pane goes
    EXPECT_EQ(model.GetPanes(), (Panes{{2, 3}}));
    ASSERT_EQ(bar.GetPaneWidgets().size(), 1U);
    EXPECT_EQ(bar.GetLed(3, LedKind::Rx)->parentWidget()->parentWidget(), bar.GetPaneWidgets()[0]);

    ASSERT_TRUE(bar.AddGroup(4, "NMEA 4"));
    bar.RemoveGroup(4); // the only group of the last pane: that pane goes, the first stays
    EXPECT_EQ(model.GetPanes(), (Panes{{2, 3}}));
    EXPECT_FALSE(bar.AddGroup(2, "twice"));
    EXPECT_EQ(bar.GetGroupCount(), 2);

    for (int id = 10; bar.GetGroupCount() < CVXStatusBar::kMaxGroups; ++id)
    {
        ASSERT_TRUE(bar.AddGroup(id, "more"));
    }
    EXPECT_EQ(model.GetPanes().size(), 8U);
    EXPECT_EQ(model.GetPanes().back().size(), 1U);
    EXPECT_FALSE(bar.AddGroup(99, "no ninth pane, not even the free slot"));
    EXPECT_EQ(bar.GetPaneWidgets().size(), 8U);
    EXPECT_EQ(bar.GetGroupCount(), CVXStatusBar::kMaxGroups);
}

// A later flash sets when the light goes dark, longer or shorter; no duration means 50 ms.
TEST(StatusBar, LightsStayLitUntilTheLatestFlashEnds)
{
    qint64 now = 1000;
    CLedIndicator::SetClock([&now] { return now; });
    CLedIndicator led(Qt::green, QStringLiteral("RX"));
    struct Step
    {
        qint64 at;
        int flashMs; // 0: no flash at this step
        bool lit;
    };
    const Step steps[] = {
        {1000, 50, true},  {1030, 400, true}, {1060, 0, true},  {1429, 0, true},
        {1430, 0, false},  {2000, -1, true},  {2049, 0, true},  {2050, 0, false},
        {3000, 400, true}, {3010, 20, true},  {3030, 0, false},
    };
    for (const Step& step : steps)
    {
        now = step.at;
        if (step.flashMs != 0)
        {
            led.Flash(step.flashMs);
        }
        EXPECT_EQ(led.IsLit(), step.lit) << "at " << step.at;
    }
    CLedIndicator::SetClock({});
}

// A held light stays lit whatever the flashes and needs no display tick; let go, it follows the
// latest flash (dark at once when that one is over). Holds posted from another thread arrive queued.
TEST(StatusBar, AHeldLightStaysLitUntilLetGo)
{
    qint64 now = 1000;
    CLedIndicator::SetClock([&now] { return now; });
    CDisplayTick& tick = CDisplayTick::Instance();
    tick.Tick(); // an idle tick stops
    tick.Tick();
    ASSERT_FALSE(tick.IsRunning());
    {
        CLedIndicator led(Qt::red, QStringLiteral("Error"));
        led.SetHeld(true);
        EXPECT_TRUE(led.IsLit());
        EXPECT_FALSE(tick.IsRunning());
        led.Flash(400); // until 1400
        EXPECT_FALSE(tick.IsRunning());
        now = 5000;
        EXPECT_TRUE(led.IsLit());
        led.Flash(400); // until 5400
        now = 5100;
        led.SetHeld(false);
        EXPECT_TRUE(led.IsLit());
        EXPECT_TRUE(tick.IsRunning());
        now = 5400;
        tick.Tick();
        EXPECT_FALSE(led.IsLit());
        led.SetHeld(true);
        now = 9000;
        led.SetHeld(false);
        EXPECT_FALSE(led.IsLit());
        tick.Tick();
        EXPECT_FALSE(tick.IsRunning());
    }
    CLedIndicator::SetClock({});

    CVXStatusBar bar;
    ASSERT_TRUE(bar.AddGroup(2, "NMEA 2"));
    CReceiverIndicator indicator(2, bar.GetPost());
    std::thread device([&] { EXPECT_TRUE(indicator.HoldError(true)); });
    device.join();
    CLedIndicator* error = bar.GetLed(2, LedKind::Error);
    EXPECT_FALSE(error->IsHeld()); // not before the GUI thread runs
    EXPECT_TRUE(uitest::WaitUntil([&] { return error->IsHeld(); }));
    EXPECT_FALSE(bar.GetLed(2, LedKind::Rx)->IsLit());
    EXPECT_TRUE(indicator.HoldError(false));
    EXPECT_TRUE(uitest::WaitUntil([&] { return !error->IsLit(); }));
    bar.RemoveGroup(2);
    indicator.MarkRemoved();
    EXPECT_FALSE(indicator.HoldError(true));
}

namespace
{

class CPaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

// A receiver flashes its light on every block it reads: the light repaints when it goes on and when it
// goes out, not for each flash in between; a timer that ends before the light's time does not put it
// out early.
TEST(StatusBar, ALitLightRepaintsOnlyWhenItGoesOnAndOut)
{
    qint64 now = 1000;
    CLedIndicator::SetClock([&now] { return now; });
    CLedIndicator led(Qt::green, QStringLiteral("RX"));
    CPaintCounter counter;
    led.installEventFilter(&counter);
    led.show();
    EXPECT_TRUE(uitest::WaitUntil([&] { return counter.paints > 0; }));
    QCoreApplication::processEvents();
    counter.paints = 0;

    led.Flash(50);
    EXPECT_TRUE(uitest::WaitUntil([&] { return counter.paints == 1; }));
    for (qint64 at : {1010, 1020, 1030, 1040})
    {
        now = at;
        led.Flash(50); // lit until 1090 at the end
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 1);
    // The timer (50 ms of real time) ends while the light's clock says 10 ms are left.
    now = 1080;
    QTest::qWait(150);
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(led.IsLit());
    now = 1090;
    EXPECT_TRUE(uitest::WaitUntil([&] { return counter.paints == 2; }));
    EXPECT_FALSE(led.IsLit());
    CLedIndicator::SetClock({});
}

// A timer that fires before the light's time is up (seen at 97 of 100 ms) must not leave the light
// painted lit: it is painted dark once its time is up, without any other repaint.
TEST(StatusBar, ALightWhoseTimerFiresEarlyStillGoesDark)
{
    std::atomic<qint64> now{1000};
    CLedIndicator::SetClock([&now] { return now.load(); });
    CLedIndicator led(Qt::green, QStringLiteral("TX"));
    led.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&led));
    std::vector<bool> painted; // IsLit at each paint
    struct PaintSpy : QObject
    {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
            {
                seen();
            }
            return false;
        }
    } spy;
    spy.seen = [&] { painted.push_back(led.IsLit()); };
    led.installEventFilter(&spy);
    led.Flash(100);
    // The clock stands at 97 ms when the timer fires (after 100 ms of the real clock).
    now = 1097;
    ASSERT_TRUE(uitest::WaitUntil([&] { return !painted.empty() && painted.back(); }));
    QTest::qWait(150);
    now = 1100;
    EXPECT_TRUE(uitest::WaitUntil([&] { return !painted.empty() && !painted.back(); }))
        << "the light stayed painted lit";
    led.removeEventFilter(&spy);
    CLedIndicator::SetClock({});
}

// The display tick puts the lights out: it keeps running while any light is lit (else a light would
// stay painted lit) and stops after the last one went out; a light that goes while lit leaves nothing
// on the tick.
TEST(StatusBar, TheDisplayTickRunsUntilTheLastLightIsOut)
{
    qint64 now = 1000;
    CLedIndicator::SetClock([&now] { return now; });
    CDisplayTick& tick = CDisplayTick::Instance();
    CLedIndicator shortLight(Qt::green, QStringLiteral("RX"));
    CLedIndicator longLight(Qt::red, QStringLiteral("Error"));
    auto goneLight = std::make_unique<CLedIndicator>(Qt::yellow, QStringLiteral("TX"));
    shortLight.Flash(50);
    longLight.Flash(400);
    goneLight->Flash(400);
    EXPECT_TRUE(tick.IsRunning());
    goneLight.reset();
    now = 1100;
    tick.Tick();
    EXPECT_FALSE(shortLight.IsLit());
    EXPECT_TRUE(tick.IsRunning());
    now = 1399;
    tick.Tick();
    EXPECT_TRUE(tick.IsRunning());
    now = 1400;
    tick.Tick();
    EXPECT_FALSE(longLight.IsLit());
    tick.Tick();
    EXPECT_FALSE(tick.IsRunning());
    CLedIndicator::SetClock({});
}

TEST(StatusBar, AnIndicatorOutlivingItsBarAnswersFalse)
{
    auto bar = std::make_unique<CVXStatusBar>();
    ASSERT_TRUE(bar->AddGroup(1, "NMEA 1"));
    CReceiverIndicator indicator(1, bar->GetPost());
    bar.reset();
    EXPECT_FALSE(indicator.FlashError(400));
    QCoreApplication::processEvents();
}

// The receiver's device thread decodes bytes from the pseudo-terminal; its NMEA error lines and its
// receive flashes must reach the event console and the status bar only through the GUI thread.
TEST(ReceiverOnPty, DeviceThreadLinesAndFlashesReachTheWindowThroughItsQueues)
{
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    auto frame = std::make_unique<CMainFrame>(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame->Create());
    CVXCore& core = frame->GetCore();
    uitest::CPseudoTerminal pty;
    ASSERT_FALSE(pty.Path().empty());
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(core, pty.Path(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    ASSERT_EQ(frame->GetStatusBar()->GetGroupCount(), 1);
    EXPECT_EQ(frame->GetStatusBar()->GetNameTip(1), QStringLiteral("NMEA 1 (NMEA) (Online)"));

    // Sentences with a wrong checksum make the protocol report from the device thread (the first
    // reports of a burst of alike ones are shown as they are).
    for (int i = 0; i < 20; ++i)
    {
        pty.Send("$GPGLL,4916.45,N,12311.12,W,225444,A*00\r\n");
    }
    COutputConsole* console = frame->GetEventConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(uitest::WaitUntil([&] {
        return console->GetShownText().count(QStringLiteral("NMEA error")) >= CLineBursts::kShownPerBurst;
    }));

    // The receive light of the receiver's group (the first group made) was lit from the device thread.
    CLedIndicator* rx = frame->GetStatusBar()->GetLed(1, LedKind::Rx);
    ASSERT_NE(rx, nullptr);
    pty.Send("$GPGLL,4916.45,N,12311.12,W,225444,A*00\r\n");
    EXPECT_TRUE(uitest::WaitUntil([&] { return rx->IsLit(); }));

    // While the window's thread does not run, the device thread's lines only wait in the queue (a
    // report of another kind than the burst above: a sentence too long to keep).
    const QString before = console->GetShownText();
    pty.Send("$" + std::string(300, 'A') + "*00\r\n");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(console->GetShownText(), before);
    EXPECT_TRUE(uitest::WaitUntil([&] { return console->GetShownText() != before; }));

    receiver->Destroy();
    EXPECT_EQ(frame->GetStatusBar()->GetGroupCount(), 0);
    frame->close();
    frame.reset();
}
