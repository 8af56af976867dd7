// The GUI thread's display tick: a delivering thread wakes the GUI thread only when nothing is armed,
// never once per message, and while data keeps flowing the tick keeps its pace without wake-ups. The
// tests run the tick by hand (Tick) as its timer would, and count every wake-up of the GUI thread.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/RecordingServices.h"
#include "protocols/nmea/NmeaMsg.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/frame/MessageConsole.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/StatusIndicators.h"
#include "ui/kit/DisplayTick.h"
#include "ui/kit/GuiWakeup.h"

namespace
{

// Runs ticks until one finds nothing, so that the tick is idle (no drain armed) whatever ran before.
void Settle(CDisplayTick& tick)
{
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i)
    {
        tick.Tick();
    }
}

CNmeaMsg* Sentence(std::uint32_t serial)
{
    CNmeaMsg* message = CNmeaMsg::Create();
    message->CreateEmpty("GPGLL", nullptr);
    message->SetNmeaSentence("$GPGLL,4916.45,N,12311.12,W,225444,A*00");
    message->SetStatus(MsgStatus::Ok);
    message->SetSerial(serial);
    return message;
}

} // namespace

TEST(DisplayTick, OnlyTheFirstRequestOfAnIdleTickWakesAndFlowingDataKeepsThePace)
{
    CDisplayTick& tick = CDisplayTick::Instance();
    int key = 0;
    bool found = false;
    int drains = 0;
    tick.Add(&key,
             [&]
             {
                 ++drains;
                 return std::exchange(found, false);
             });
    Settle(tick);
    ASSERT_FALSE(tick.IsRunning());
    const std::uint64_t before = CGuiWakeup::GetWakeCount();

    std::thread requests(
        [&]
        {
            for (int i = 0; i < 1000; ++i)
            {
                tick.Request();
            }
        });
    requests.join();
    EXPECT_EQ(CGuiWakeup::GetWakeCount() - before, 1U);

    // A tick that found something stays armed and running: the next requests wake nobody.
    found = true;
    drains = 0;
    tick.Tick();
    EXPECT_EQ(drains, 1);
    EXPECT_TRUE(tick.IsRunning());
    std::thread more([&] { tick.Request(); });
    more.join();
    EXPECT_EQ(CGuiWakeup::GetWakeCount() - before, 1U);

    // A tick that found nothing stops; the next request wakes the GUI thread again, which starts it.
    tick.Tick();
    EXPECT_FALSE(tick.IsRunning());
    std::thread again([&] { tick.Request(); });
    again.join();
    EXPECT_EQ(CGuiWakeup::GetWakeCount() - before, 2U);
    EXPECT_TRUE(uitest::WaitUntil([&] { return tick.IsRunning() || drains > 2; }));

    tick.Remove(&key);
    drains = 0;
    tick.Tick();
    EXPECT_EQ(drains, 0);
}

// Bursts of messages into several message consoles, lines into the event console and flashes of a
// status light: one wake-up for the first burst, none while the tick keeps draining, and every
// message and line is shown.
TEST(DisplayTick, BurstsAcrossSeveralConsolesWakeTheGuiThreadOnceNotOncePerMessage)
{
    const std::uint32_t maxRows = GetLoggingSettings()->GetMaxMsgAmount();
    GetLoggingSettings()->SetMaxMsgAmount(1000);
    constexpr int kConsoles = 4;
    std::vector<std::unique_ptr<CMessageConsole>> consoles;
    for (int i = 0; i < kConsoles; ++i)
    {
        consoles.push_back(std::make_unique<CMessageConsole>());
    }
    qint64 lightClock = 0;
    CLedIndicator::SetClock([&lightClock] { return lightClock; });
    COutputConsole events;
    CVXStatusBar bar;
    ASSERT_TRUE(bar.AddGroup(1, "NMEA 1"));
    CReceiverIndicator light(1, bar.GetPost());
    CDisplayTick& tick = CDisplayTick::Instance();
    Settle(tick);
    const std::uint64_t before = CGuiWakeup::GetWakeCount();

    constexpr int kRounds = 20;
    constexpr int kPerRound = 25;
    std::uint32_t serial = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        std::thread deliverer(
            [&]
            {
                for (int i = 0; i < kPerRound; ++i)
                {
                    for (auto& console : consoles)
                    {
                        CNmeaMsg* message = Sentence(++serial);
                        console->OnMessage(message);
                        message->Release();
                    }
                    events.Write("line " + std::to_string(serial));
                    EXPECT_TRUE(light.FlashRx(1000));
                }
            });
        deliverer.join();
        tick.Tick();
    }
    EXPECT_EQ(CGuiWakeup::GetWakeCount() - before, 1U);
    for (auto& console : consoles)
    {
        EXPECT_EQ(console->GetModel()->rowCount(), kRounds * kPerRound);
    }
    EXPECT_EQ(events.GetShownText().count(QLatin1Char('\n')), kRounds * kPerRound);
    EXPECT_TRUE(bar.GetLed(1, LedKind::Rx)->IsLit());

    // Once idle (the light out), the next burst wakes the GUI thread once more, and the timer shows it.
    lightClock += 1000;
    Settle(tick);
    std::thread late(
        [&]
        {
            for (auto& console : consoles)
            {
                CNmeaMsg* message = Sentence(++serial);
                console->OnMessage(message);
                message->Release();
            }
        });
    late.join();
    EXPECT_EQ(CGuiWakeup::GetWakeCount() - before, 2U);
    EXPECT_TRUE(uitest::WaitUntil(
        [&]
        {
            for (auto& console : consoles)
            {
                if (console->GetModel()->rowCount() != kRounds * kPerRound + 1)
                {
                    return false;
                }
            }
            return true;
        }));
    GetLoggingSettings()->SetMaxMsgAmount(maxRows);
    CLedIndicator::SetClock({});
}
