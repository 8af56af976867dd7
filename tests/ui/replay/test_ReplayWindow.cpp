// The replay windows: the slider and timeline arithmetic as tables, the marker and entry dialogs, and
// the replay window driven by clicks on a real replayer over a kept history (a clock the test holds).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "recording/LogMarkerList.h"
#include "tests/replay/ReplayTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/replay/MarkerListAdapter.h"
#include "ui/replay/ReplayHelpers.h"
#include "ui/replay/ReplayWindow.h"
#include "ui/replay/TimelineDialogs.h"

namespace
{

using namespace replaytest;
using replayui::Box;

// ---------------------------------------------------------------- helpers as tables

TEST(ReplayHelpers, SliderPositionsAndSpeeds)
{
    // The slider's scale has two straight halves that meet at 50. Up to there the expected values
    // follow 0.1 + 0.9 * position / 50, so 25 gives 0.55; above it they follow 1 + 9 * (position -
    // 50) / 50, so 75 gives 5.5. A step to the right of the middle therefore changes the speed ten
    // times as much as one to the left.
    const struct
    {
        int position;
        float speed;
    } speeds[] = {{1, 0.118F}, {25, 0.55F}, {49, 0.982F}, {50, 1.0F}, {51, 1.18F}, {75, 5.5F}, {100, 10.0F}};
    for (const auto& c : speeds)
    {
        EXPECT_NEAR(replayui::SliderSpeed(c.position), c.speed, 1e-5) << c.position;
    }
    // Compared exactly, unlike the table with its tolerance: position 50 must give 1.0 itself,
    // with no rounding error left over.
    EXPECT_EQ(replayui::SliderSpeed(50), 1.0F) << "the middle plays exactly in real time";

    // The way back from speed to position rounds differently in each half. On the slow side the
    // expected value is one more than the truncated one: 0.5 lies at 22.2 and gives 23. On the
    // fast side it is just truncated: 2.0 lies at 55.6 and gives 55. A speed above the scale, such
    // as 12, stays at 100.
    const struct
    {
        float speed;
        int position;
    } positions[] = {{0.1F, 1}, {0.5F, 23}, {1.0F, 50}, {2.0F, 55}, {5.5F, 75}, {10.0F, 100}, {12.0F, 100}};
    for (const auto& c : positions)
    {
        EXPECT_EQ(replayui::SliderPosition(c.speed), c.position) << c.speed;
    }
    // Not exact inverses.
    EXPECT_EQ(replayui::SliderPosition(replayui::SliderSpeed(25)), 26);
    // An exact inverse would give 51 here. 1.18 has no exact float value, and the nearest one lies
    // slightly below it, so a truncated result falls back to 50.
    EXPECT_EQ(replayui::SliderPosition(replayui::SliderSpeed(51)), 50);
}

// The two formats differ in how they treat days. The timeline text leaves the day part out below
// 24 hours and writes "1 days" without a singular form, while the marker text carries the day
// count even when it is 0. 86399 is the last second before the days begin to count.
TEST(ReplayHelpers, SpanTexts)
{
    const struct
    {
        std::int64_t seconds;
        const char* timeline;
        const char* marker;
    } cases[] = {
        {0, "00:00:00", "0d 00:00:00"},
        {90, "00:01:30", "0d 00:01:30"},
        {600, "00:10:00", "0d 00:10:00"},
        {86399, "23:59:59", "0d 23:59:59"},
        {26 * 3600, "1 days, 02:00:00", "1d 02:00:00"},
        {3 * 86400 + 61, "3 days, 00:01:01", "3d 00:01:01"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(replayui::TimelineSpanText(c.seconds), c.timeline) << c.seconds;
        EXPECT_EQ(replayui::MarkerSpanText(c.seconds), c.marker) << c.seconds;
    }
    // A negative span, as for a marker before the reference point, has no text at all rather than
    // one with a minus sign.
    EXPECT_EQ(replayui::MarkerSpanText(-1), "");
    // The bar text is the length of the whole range followed by the distance of the position from
    // the start: 133000 ms is 133 s, thus 00:02:13 of 00:10:00.
    EXPECT_EQ(replayui::TimelineBarText(At(0), At(600000), At(133000)), "00:10:00 (00:02:13)");
    EXPECT_EQ(replayui::TimelineBarText(At(0), At(600000), At(600000)), "00:10:00 (00:10:00)");
}

// Both conversions return an optional, empty when the input lies outside the range. The value_or
// fallbacks, -1 and At(9), equal none of the expected results, so an empty optional shows up as a
// failed comparison.
TEST(ReplayHelpers, TimeAndFractionOfTheTimeline)
{
    const platform::FileTime start = At(0);
    const platform::FileTime end = At(4000);
    EXPECT_FALSE(replayui::TimeToFraction(start, start, start)) << "an empty range has no fraction";
    EXPECT_FALSE(replayui::TimeToFraction(start, end, At(4001)));
    // The moment lies one millisecond before the start of the range, the counterpart of the line
    // above, which is one past the end.
    EXPECT_FALSE(replayui::TimeToFraction(At(1), end, start));
    EXPECT_EQ(replayui::TimeToFraction(start, end, At(1000)).value_or(-1), 0.25F);
    EXPECT_EQ(replayui::TimeToFraction(start, end, end).value_or(-1), 1.0F);

    // An empty range is treated differently in this direction: any fraction within 0..1 maps to
    // its only moment, while TimeToFraction above has no answer for it.
    EXPECT_EQ(replayui::FractionToTime(start, start, 0.7F).value_or(At(9)), start);
    EXPECT_EQ(replayui::FractionToTime(start, end, 0.5F).value_or(At(9)), At(2000));
    EXPECT_EQ(replayui::FractionToTime(start, end, 1.0F).value_or(At(9)), end);
    EXPECT_FALSE(replayui::FractionToTime(start, end, 1.01F));
    EXPECT_FALSE(replayui::FractionToTime(start, end, -0.01F));

    // A span entered beyond the end stops at the end.
    EXPECT_EQ(replayui::EnteredTime(start, end, 3), At(3000));
    EXPECT_EQ(replayui::EnteredTime(start, end, 5), end);
    // The largest possible count of seconds would overflow if it were simply converted to ticks
    // and added to the start, so this checks that the limit holds there too and the result does
    // not wrap to an early time.
    EXPECT_EQ(replayui::EnteredTime(start, end, ~0ULL), end);
    // With the later moment given first the distance is 0. The result is unsigned, so a plain
    // subtraction would wrap to a huge number.
    EXPECT_EQ(replayui::WholeSecondsBetween(end, start), 0U);
}

TEST(ReplayHelpers, TimelineLayoutAndHits)
{
    // The bar is the lower half, 4 pixels in; the marker strip of the same height sits above it.
    const replayui::TimelineLayout layout = replayui::LayoutTimeline(200, 40);
    // Boxes are left, top, right, bottom. A height of 40 gives a bar of 20 pixels that ends 4
    // above the lower edge, so it runs from 16 to 36.
    EXPECT_EQ(layout.bar, (Box{4, 16, 196, 36}));
    // The strip repeats the bar's height directly above it, which puts its top at 16 - 20 = -4,
    // outside the widget. Code that draws or hit-tests in the strip has to cope with a negative
    // top.
    EXPECT_EQ(layout.markers, (Box{4, -4, 196, 16}));
    // Half of 9 is 4 in whole pixels and half of 10 is 5, so these two widget heights sit on
    // either side of the limit for a usable strip.
    EXPECT_FALSE(replayui::MarkerStripUsable(replayui::LayoutTimeline(200, 9).markers));
    EXPECT_TRUE(replayui::MarkerStripUsable(replayui::LayoutTimeline(200, 10).markers));
    // Painting puts fraction f at this x of the inner bar; a click there reads (about) f back.
    for (const float f : {0.0F, 0.25F, 0.5F, 1.0F})
    {
        const int x = replayui::FractionToX(layout.bar, f);
        // Pixels are whole numbers, so the fraction read back may be off by up to two of them: 2 /
        // 192, about 0.01 on this bar.
        EXPECT_NEAR(replayui::XToFraction(layout.bar, x), f, 2.0 / layout.bar.Width()) << f;
    }
    // The negative result stands for "no position"; FractionToTime refuses a negative fraction, so
    // such a click leads to no time. It also means that the width is not used as a divisor when it
    // is 0.
    EXPECT_LT(replayui::XToFraction(Box{5, 0, 5, 10}, 5), 0.0F) << "a bar without width takes no click";
}

// MarkerRange takes the two texts typed into the window, looks each one up as an index into the
// list and returns the pair in time order. An empty text stands for the start or the end of the
// timeline, but two empty texts give no range, and neither do two equal ones.
TEST(ReplayHelpers, PlayFromMarkerRanges)
{
    // Entry 0 (the reference point) at 0 s, markers 1, 2, 3 at 10, 20, 30 s; the timeline 0..60 s.
    const std::list<std::uint64_t> markers{At(0).ticks, At(10000).ticks, At(20000).ticks, At(30000).ticks,
                                           kLogMarkerOffsetBit | 500};
    // The last argument turns the offset of an offset marker into a time. This version knows none,
    // so entry 4 cannot bound a range.
    const auto noTime = [](std::uint64_t) { return std::optional<platform::FileTime>(); };
    using Range = std::optional<std::pair<platform::FileTime, platform::FileTime>>;
    const struct
    {
        const char* from;
        const char* to;
        Range expected;
    } cases[] = {
        {"1", "", std::make_pair(At(10000), At(60000))},
        {"", "2", std::make_pair(At(0), At(20000))},
        {"3", "1", std::make_pair(At(10000), At(30000))},
        {"0", "1", std::make_pair(At(0), At(10000))},
        {"", "", std::nullopt},
        {"2", "2", std::nullopt},
        {"7", "1", std::nullopt},   // names no entry
        {"4", "1", std::nullopt},   // an offset marker without a time
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        EXPECT_EQ(replayui::MarkerRange(markers, c.from, c.to, At(0), At(60000), noTime), c.expected);
    }
    // The lookup gets the offset without the marker bit, here 500, and answers with 500 ms. Entry
    // 4 then lies before marker 1 at 10 s, and the range runs from 500 ms to 10 s.
    const auto atOffset = [](std::uint64_t offset) { return std::optional<platform::FileTime>(At(offset)); };
    EXPECT_EQ(replayui::MarkerRange(markers, "4", "1", At(0), At(60000), atOffset),
              Range(std::make_pair(At(500), At(10000))));
}

// ---------------------------------------------------------------- dialogs

// Runs f on the modal dialog that opens next, once it is shown.
template <typename Dialog, typename F> void OnNextModal(F f)
{
    // Call this before the action that opens the dialog, since that action blocks until the dialog
    // is closed. The timer cannot fire until an event loop runs, and the next one to run is the
    // dialog's own. A failed ASSERT leaves just this lambda, not the test, and f must close the
    // dialog or the blocked call does not return.
    QTimer::singleShot(0, [f] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        f(*dialog);
    });
}

TEST(TimelineDialogs, MarkerListShowsDistancesAndRemovesTheSelectedRows)
{
    // The process id in the name keeps test runs that share the temporary folder from writing to
    // each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("sarlo-markers-" + std::to_string(::getpid()) + ".lmf");
    CLogMarkerList markers;
    markers.SetPath(file.string());
    for (const std::uint64_t entry :
         {At(0).ticks, At(90000).ticks, kLogMarkerOffsetBit | 77, At(26 * 3600 * 1000ULL).ticks})
    {
        ASSERT_TRUE(markers.Add(entry));
    }
    const auto noTime = [](std::uint64_t) { return std::optional<platform::FileTime>(); };
    {
        CTimelineMarkerDialog dialog(&markers, noTime, nullptr);
        QTreeWidget* list = dialog.List();
        ASSERT_EQ(list->topLevelItemCount(), 3) << "the reference point is not listed";
        // The row number is the entry's index in the list, so the offset marker keeps number 2
        // although it has no distance to show. The others are measured from entry 0: 90000 ms is 1
        // min 30 s, and 26 hours are 1 day and 2 hours.
        const char* expected[][2] = {{"1", "0d 00:01:30"}, {"2", ""}, {"3", "1d 02:00:00"}};
        for (int row = 0; row < 3; ++row)
        {
            EXPECT_EQ(list->topLevelItem(row)->text(0).toStdString(), expected[row][0]);
            EXPECT_EQ(list->topLevelItem(row)->text(1).toStdString(), expected[row][1]);
        }
        EXPECT_EQ(markers.GetList(), (std::list<std::uint64_t>{At(0).ticks, At(90000).ticks,
                                                               kLogMarkerOffsetBit | 77, At(26 * 3600 * 1000ULL).ticks}))
            << "showing the list changes no entry";
        // Rows start at 0 but entries at 1, because the reference point is not listed: these two
        // rows are entries 1 and 2, the marker at 90 s and the offset. Removal has to allow for
        // that shift and for the second index moving once the first entry is gone.
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(1)->setSelected(true);
        // Deleted just before OK, so the file that is loaded below can only have been written by
        // the removal itself and not by an earlier step.
        std::filesystem::remove(file);
        dialog.accept();
    }
    EXPECT_EQ(markers.GetList(), (std::list<std::uint64_t>{At(0).ticks, At(26 * 3600 * 1000ULL).ticks}));
    CLogMarkerList saved;
    ASSERT_TRUE(saved.Load(file.string())) << "the removal saved the file";
    // The count includes the reference point: one entry for it and one for the marker at 26 hours.
    EXPECT_EQ(saved.GetCount(), 2);

    // Cancel removes nothing; with only the reference point the list is empty and OK changes nothing.
    CLogMarkerList alone;
    ASSERT_TRUE(alone.Add(At(0).ticks));
    CTimelineMarkerDialog dialog(&alone, noTime, nullptr);
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    dialog.accept();
    EXPECT_EQ(alone.GetCount(), 1);
    // A null marker list is accepted and reported as nothing removed.
    EXPECT_FALSE(RemoveSelectedMarkers(nullptr, dialog.List()));
    std::filesystem::remove(file);
}

TEST(TimelineDialogs, TimeEntryCountsDaysAndTimeOfDayAndByteEntryIsClamped)
{
    QWidget anchor;
    anchor.setGeometry(200, 400, 400, 40);
    {
        CManualTime entry(&anchor);
        entry.SetMaximum(3 * 86400);
        // One day plus 7205 s: the value is split into 1 for the days box and 2 h 0 min 5 s for
        // the time box.
        entry.SetValue(86400 + 7205);
        entry.SetTitle("Enter Position");
        entry.show();
        EXPECT_EQ(entry.windowTitle(), "Enter Position");
        EXPECT_EQ(entry.DaysBox()->value(), 1);
        EXPECT_EQ(entry.TimeBox()->time(), QTime(2, 0, 5));
        EXPECT_TRUE(entry.DaysBox()->isEnabled());
        entry.DaysBox()->setValue(2);
        entry.TimeBox()->setTime(QTime(0, 1, 30));
        entry.accept();
        // The result is put together from both boxes once accept() has run: 2 * 86400 + 90 =
        // 172890 s, which is below the maximum of three days.
        EXPECT_EQ(entry.GetResult(), 2U * 86400 + 90);
        // The days stay within 0..1000.
        entry.DaysBox()->setValue(1000);
        // The days box keeps its own limits, whatever the maximum of the entry: 1000 can be set
        // here although SetMaximum allowed three days. Stepping past either end stays there and
        // does not wrap round.
        entry.DaysBox()->stepUp();
        EXPECT_EQ(entry.DaysBox()->value(), 1000);
        entry.DaysBox()->setValue(0);
        entry.DaysBox()->stepDown();
        EXPECT_EQ(entry.DaysBox()->value(), 0);
    }
    {
        CManualTime entry(&anchor);
        // 86399 s is one second short of a day, the largest maximum for which a day count would be
        // pointless.
        entry.SetMaximum(86399);
        entry.show();
        EXPECT_FALSE(entry.DaysBox()->isEnabled()) << "below one day only the time of day is entered";
    }
    {
        CManualByte entry(&anchor);
        entry.SetMaximum(5000);
        entry.SetValue(12);
        entry.show();
        EXPECT_EQ(entry.OffsetBox()->text(), "12");
        entry.OffsetBox()->clear();
        // Thirteen nines and a letter are typed; the box keeps twelve digits. That number is still
        // far above the maximum, and it is accept() that brings it down to 5000, so the text on
        // screen may show more than the value returned.
        QTest::keyClicks(entry.OffsetBox(), "9999999999999x");
        EXPECT_EQ(entry.OffsetBox()->text(), "999999999999") << "twelve digits at most";
        entry.accept();
        EXPECT_EQ(entry.GetValue(), 5000U);
    }
    // Above the anchor, centred on it.
    EXPECT_EQ(PlaceAbove(QRect(200, 400, 400, 40), QSize(100, 60)), QRect(350, 340, 100, 60));
}

// ---------------------------------------------------------------- the replay window

class ReplayWindowTest : public ::testing::Test
{
protected:
    ReplayWindowTest()
    {
        // The view factory is global, so it is installed for each test and taken out again in the
        // destructor. Replayers are locals of the test bodies and are gone by then, while the
        // windows in area_ are destroyed afterwards with the members.
        InstallReplayWindows();
        area_.resize(900, 500);
        area_.show();
    }
    ~ReplayWindowTest() override { SetReplayViewFactory(nullptr); }

    // A replayer on the history, its window shown in a child frame as a receiver makes it.
    CReplayerDialog* Open(CReplayer& replayer, const History& history, FakeSink& sink, CLogMarkerList* markers)
    {
        // History, marker list, timeline mode and sink are all set before Open(), which creates
        // the window from them. The replayer only gets pointers here, so the history, the sink and
        // the markers must outlive it; in the tests they are declared before it or are members of
        // the fixture.
        replayer.SetHistorySource(history.First(), history.Last());
        replayer.SetMarkerList(markers);
        replayer.SetTimelineMode(true);
        replayer.SetSink(&sink);
        auto* window = dynamic_cast<CReplayerDialog*>(static_cast<QWidget*>(replayer.Open()));
        if (window == nullptr)
        {
            return nullptr;
        }
        // The area takes ownership of the child frame and the frame that of the window, so the
        // tests must not delete the returned pointer.
        QMdiSubWindow* frame = area_.addSubWindow(window);
        // Without this attribute a closed frame would only be hidden, and WaitGone would run into
        // its time limit.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->resize(window->sizeHint() + QSize(40, 40));
        frame->show();
        // Laid out, and the first (rewind) step has put the cursor on the first message.
        if (!uitest::WaitUntil([&] {
                // Both conditions matter. Clicks are computed from the timeline's width, so it
                // must have its final layout, and a rewind step still pending could move the
                // cursor back after a test's first click.
                return window->Timeline()->width() > 100 && window->Timeline()->GetPosition() == history.First()->GetTimeStamp();
            }))
        {
            // ASSERT_ macros need a function that returns void, so the failure is recorded and the
            // window returned all the same; the test goes on and is reported as failed.
            ADD_FAILURE() << "the window did not settle";
        }
        return window;
    }
    // A left click at fraction f of the timeline's bar.
    static void ClickTimeline(CReplayerDialog& window, float f)
    {
        CTimeLineCtrl* timeline = window.Timeline();
        const Box bar = replayui::LayoutTimeline(timeline->width(), timeline->height()).bar;
        // Truncated, so the time lies at or just before f: a seek then stops on the message there.
        const int x = bar.left + static_cast<int>(static_cast<float>(bar.Width()) * f);
        QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(x, (bar.top + bar.bottom) / 2));
    }
    // Windows closed or destroyed go at the next turn of the event loop.
    static bool WaitGone(const QPointer<QMdiSubWindow>& frame)
    {
        return uitest::WaitUntil([&] {
            // Qt holds back deleteLater() requests while no event loop of a suitable level is
            // running, so they are sent here explicitly, for all objects. The QPointer turns null
            // as soon as the frame is really destroyed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return frame.isNull();
        });
    }
    static bool WaitTimelineAt(CReplayerDialog& window, platform::FileTime t)
    {
        // Exact equality works because a seek puts the cursor on the time stamp of a message, not
        // on the time under the mouse. The cursor moves some time after the click, hence the wait.
        return uitest::WaitUntil([&] { return window.Timeline()->GetPosition() == t; });
    }

    // Declared first, so it is destroyed last. No test here moves it forward; those that count
    // played messages switch on "max", which plays without the pauses between messages.
    FakeClock clock_;
    QMdiArea area_;
    // Messages 1..5 at 0, 1, 2, 3 and 4 s.
    History history_{0, 1000, 2000, 3000, 4000};
    FakeSink sink_;
};

TEST_F(ReplayWindowTest, AClickOnTheTimelineSeeksAndStepsMoveItsCursor)
{
    CReplayer replayer;
    CReplayerDialog* window = Open(replayer, history_, sink_, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area_));
    EXPECT_EQ(window->FileNameBox()->text(), "AUTOMATIC LOG");
    EXPECT_EQ(window->Progress(), nullptr) << "the timeline replaces the progress bar";
    platform::FileTime start;
    platform::FileTime end;
    window->Timeline()->GetRange(&start, &end);
    EXPECT_EQ(start, At(0));
    EXPECT_EQ(end, At(4000));

    // The middle of the bar is 2 s: the replayer pauses on message 3 and delivers nothing.
    ClickTimeline(*window, 0.5F);
    // The one event is the "reset" that a seek sends to the sink. Waiting for the pause as well
    // makes sure that the seek has finished before Step is pressed.
    ASSERT_TRUE(uitest::WaitUntil([&] { return sink_.Count() == 1 && replayer.GetState() == kReplayPause; }));
    EXPECT_EQ(sink_.Events(), std::vector<std::string>{"reset"});
    ASSERT_TRUE(WaitTimelineAt(*window, At(2000)));

    // Step delivers message 4 and the cursor follows it.
    QTest::mouseClick(window->StepButton(), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitUntil([&] { return sink_.Injections() == Injected({4}); }));
    ASSERT_TRUE(WaitTimelineAt(*window, At(3000)));
    EXPECT_TRUE(uitest::WaitUntil([&] { return replayer.GetState() == kReplayPause; }));
    // The range is 4 s long and message 4 stands at 3 s, so the text must contain both spans.
    EXPECT_NE(window->Timeline()->GetBarText().indexOf("00:00:04 (00:00:03)"), -1);

    // Rewind then Play under "max": all five in order, back to Rewind at the end.
    QTest::mouseClick(window->RewindButton(), Qt::LeftButton);
    // Play is pressed only once the cursor is back at the start; otherwise it could go on from
    // message 4.
    ASSERT_TRUE(WaitTimelineAt(*window, At(0)));
    QTest::mouseClick(window->MaxButton(), Qt::LeftButton);
    QTest::mouseClick(window->PlayButton(), Qt::LeftButton);
    // The sink keeps what it received before: one message from the step and five from the full run
    // make six.
    ASSERT_TRUE(uitest::WaitUntil([&] { return sink_.Injections().size() == 6; })) << ::testing::PrintToString(sink_.Events());
    EXPECT_EQ(sink_.Injections(), Injected({4, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(uitest::WaitUntil([&] { return replayer.GetState() == kReplayRewind; }));
}

TEST_F(ReplayWindowTest, SliderAndMaxDriveTheSpeedAndEnterOrEscapeDoNothing)
{
    CReplayer replayer;
    // Set before the window exists, so the slider has to take its first position from the
    // replayer: 0.5 is position 23, as in the table of SliderPosition.
    ASSERT_TRUE(replayer.SetProperty(2, "Speed", {"0.5"}));
    CReplayerDialog* window = Open(replayer, history_, sink_, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->SpeedSlider()->value(), 23);

    window->SpeedSlider()->setFocus();
    // End moves the slider to its maximum of 100, which is speed 10. This goes through the
    // keyboard, while the next change sets the value directly; both must reach the replayer.
    QTest::keyClick(window->SpeedSlider(), Qt::Key_End);
    EXPECT_EQ(replayer.GetSpeed(), 10.0F);
    window->SpeedSlider()->setValue(75);
    EXPECT_FLOAT_EQ(replayer.GetSpeed(), 5.5F);

    QTest::mouseClick(window->MaxButton(), Qt::LeftButton);
    EXPECT_FALSE(window->SpeedSlider()->isEnabled());
    EXPECT_TRUE(replayer.GetUseMaxSpeed());
    QTest::mouseClick(window->MaxButton(), Qt::LeftButton);
    EXPECT_TRUE(window->SpeedSlider()->isEnabled());
    EXPECT_FALSE(replayer.GetUseMaxSpeed());
    // Play takes the speed the slider shows.
    replayer.SetSpeed(2.0F);
    // The speed was changed to 2.0 behind the window's back and the slider still stands at 75, so
    // pressing Play overwrites it with 5.5.
    QTest::mouseClick(window->PlayButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(replayer.GetSpeed(), 5.5F);
    QTest::mouseClick(window->PauseButton(), Qt::LeftButton);

    // These keys end an ordinary Qt dialog. Here that would leave an empty frame behind, so the
    // window has to stay visible and the replayer open.
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(replayer.IsOpen());
}

TEST_F(ReplayWindowTest, MarkersAreInsertedPlayedBetweenAndRemoved)
{
    CLogMarkerList markers;
    CReplayer replayer;
    CReplayerDialog* window = Open(replayer, history_, sink_, &markers);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->PlayFromMarkerBox()->isEnabled()) << "no marker yet";

    // The first marker also adds the timeline's start as the reference point.
    ClickTimeline(*window, 0.25F);
    ASSERT_TRUE(WaitTimelineAt(*window, At(1000)));
    QTest::mouseClick(window->InsertMarkerButton(), Qt::LeftButton);
    EXPECT_EQ(markers.GetList(), (std::list<std::uint64_t>{At(0).ticks, At(1000).ticks}));
    // The timeline counts markers without the reference point, so its count is one lower than that
    // of the list.
    EXPECT_EQ(window->Timeline()->GetMarkerCount(), 1);
    EXPECT_TRUE(window->PlayFromMarkerBox()->isEnabled());
    EXPECT_FALSE(window->FromMarkerBox()->isEnabled());
    ClickTimeline(*window, 0.75F);
    ASSERT_TRUE(WaitTimelineAt(*window, At(3000)));
    QTest::mouseClick(window->InsertMarkerButton(), Qt::LeftButton);
    // Both markers must be there, as the numbers typed below are looked up as entries 1 and 2.
    ASSERT_EQ(markers.GetCount(), 3);

    // From marker 1 to marker 2 without pauses: the messages after 1 s up to the one at 3 s.
    QTest::mouseClick(window->MaxButton(), Qt::LeftButton);
    QTest::mouseClick(window->PlayFromMarkerBox(), Qt::LeftButton);
    ASSERT_TRUE(window->FromMarkerBox()->isEnabled());
    // Typed the wrong way round on purpose: the range is put in order, from 1 s to 3 s. Its start
    // is excluded and its end included, so message 2 at 1 s is not delivered, but messages 3 and 4
    // are.
    QTest::keyClicks(window->FromMarkerBox(), "2");
    QTest::keyClicks(window->ToMarkerBox(), "1");
    QTest::mouseClick(window->PlayButton(), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitUntil([&] { return sink_.Injections().size() == 2; }));
    EXPECT_TRUE(uitest::WaitUntil([&] { return replayer.GetState() == kReplayPause; }));
    EXPECT_EQ(sink_.Injections(), Injected({3, 4}));

    // Removing both markers leaves the reference point: "Play from marker" is off and emptied.
    OnNextModal<CTimelineMarkerDialog>([](CTimelineMarkerDialog& dialog) {
        uitest::ExpectOnTheScreen(dialog);
        dialog.List()->selectAll();
        dialog.accept();
    });
    // The click returns only after the dialog has been closed by the callback above, so the checks
    // that follow need no waiting.
    QTest::mouseClick(window->RemoveMarkerButton(), Qt::LeftButton);
    EXPECT_EQ(markers.GetList(), std::list<std::uint64_t>{At(0).ticks});
    EXPECT_EQ(window->Timeline()->GetMarkerCount(), 0);
    EXPECT_FALSE(window->PlayFromMarkerBox()->isEnabled());
    EXPECT_FALSE(window->PlayFromMarkerBox()->isChecked());
    EXPECT_TRUE(window->FromMarkerBox()->text().isEmpty());
    EXPECT_TRUE(window->ToMarkerBox()->text().isEmpty());
}

TEST_F(ReplayWindowTest, TimelineMenuEntriesSeekAndAddMarkersOrDoNothingWhenCancelled)
{
    CLogMarkerList markers;
    CReplayer replayer;
    CReplayerDialog* window = Open(replayer, history_, sink_, &markers);
    ASSERT_NE(window, nullptr);
    // Position -> Time beyond the end seeks to the end.
    OnNextModal<CManualTime>([](CManualTime& entry) {
        // 9 s is past the 4 s of the history; the entry or the seek limits it, and the cursor ends
        // on the last message.
        entry.TimeBox()->setTime(QTime(0, 0, 9));
        entry.accept();
    });
    window->Timeline()->RunMenuCommand(CTimeLineCtrl::kMenuPositionTime);
    ASSERT_TRUE(uitest::WaitUntil([&] { return sink_.Count() == 1 && replayer.GetState() == kReplayPause; }));
    ASSERT_TRUE(WaitTimelineAt(*window, At(4000)));
    // Marker -> Time at 2 s.
    OnNextModal<CManualTime>([](CManualTime& entry) {
        entry.TimeBox()->setTime(QTime(0, 0, 2));
        entry.accept();
    });
    window->Timeline()->RunMenuCommand(CTimeLineCtrl::kMenuMarkerTime);
    // Adding a marker by time also adds the reference point first, just as the Insert button does.
    // The cursor is at 4 s at this point, so the marker's time comes from the entry and not from
    // the cursor.
    EXPECT_EQ(markers.GetList(), (std::list<std::uint64_t>{At(0).ticks, At(2000).ticks}));
    // A cancelled entry sends nothing.
    const std::size_t events = sink_.Count();
    OnNextModal<CManualTime>([](CManualTime& entry) {
        uitest::ExpectOnTheScreen(entry);
        entry.reject();
    });
    window->Timeline()->RunMenuCommand(CTimeLineCtrl::kMenuPositionTime);
    OnNextModal<CManualByte>([](CManualByte& entry) {
        uitest::ExpectOnTheScreen(entry);
        entry.reject();
    });
    window->Timeline()->RunMenuCommand(CTimeLineCtrl::kMenuMarkerByte);
    EXPECT_EQ(markers.GetCount(), 2);
    // A kept history has no bytes: a typed byte offset is refused with a message, not moved to 0.
    bool told = false;
    OnNextModal<CManualByte>([&told](CManualByte& entry) {
        QTest::keyClicks(entry.OffsetBox(), "1234");
        // accept() only asks the entry's event loop to end, which happens after this lambda
        // returns. The handler for the message box can therefore still be armed on the next line,
        // before the box opens. Capturing told by reference is fine, since RunMenuCommand returns
        // after both dialogs are closed.
        entry.accept();
        OnNextModal<QMessageBox>([&told](QMessageBox& box) {
            told = box.text().contains("no place on the timeline");
            box.accept();
        });
    });
    window->Timeline()->RunMenuCommand(CTimeLineCtrl::kMenuMarkerByte);
    EXPECT_TRUE(told);
    EXPECT_EQ(markers.GetCount(), 2);
    EXPECT_EQ(window->Timeline()->GetMarkerCount(), 1);
    // Gives a late event time to reach the sink; comparing at once could pass although a seek was
    // still on its way.
    QTest::qWait(50);
    EXPECT_EQ(sink_.Count(), events);
}

// A marker without a time (an offset in a list kept from a file) keeps its number: the marker at
// 3 s, entry 2 of the list, is the timeline's second marker (drawn "2"), as in the Remove dialog.
TEST_F(ReplayWindowTest, MarkersWithoutATimeKeepTheNumbersOfTheOnesAfterThem)
{
    CLogMarkerList markers;
    ASSERT_TRUE(markers.Add(At(0).ticks));
    ASSERT_TRUE(markers.AddOffset(77));
    ASSERT_TRUE(markers.Add(At(3000).ticks));
    CReplayer replayer;
    CReplayerDialog* window = Open(replayer, history_, sink_, &markers);
    ASSERT_NE(window, nullptr);
    window->LoadMarkers(markers.GetList());
    CTimeLineCtrl* timeline = window->Timeline();
    // The offset counts as a marker even though it cannot be drawn, so index 1 here is entry 2 of
    // the list.
    ASSERT_EQ(timeline->GetMarkerCount(), 2);
    EXPECT_TRUE(timeline->GetMarkerLabel(0).isEmpty()) << "the offset has no place";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area_));
    ASSERT_TRUE(uitest::WaitUntil([&] { return !timeline->GetMarkerLabel(1).isEmpty(); }));
    const QRect label = timeline->GetMarkerLabel(1);
    const Box strip = replayui::LayoutTimeline(timeline->width(), timeline->height()).markers.Shrunk(1);
    // 3 s of 4 s is three quarters of the strip's inner width; two pixels are allowed for rounding
    // and for centring the number.
    EXPECT_NEAR(label.center().x(), strip.left + strip.Width() * 3 / 4, 2);
    uitest::Screenshot(*window, "timeline-mixed-markers.png");
    // A click on its number seeks to 3 s.
    QTest::mouseClick(timeline, Qt::LeftButton, {}, label.center());
    ASSERT_TRUE(WaitTimelineAt(*window, At(3000)));
}

TEST_F(ReplayWindowTest, SynchronisedWindowsFollowOneTimelineAndGiveUpMax)
{
    // Each replayer gets its own history and sink, so the second window can only move because of
    // the synchronisation and not through shared data.
    History other{0, 1000, 2000, 3000, 4000};
    FakeSink otherSink;
    CReplayer a;
    CReplayer b;
    CReplayerDialog* first = Open(a, history_, sink_, nullptr);
    CReplayerDialog* second = Open(b, other, otherSink, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // "Max" is switched on first so that joining the group has something to undo: the button is
    // released and disabled and the replayer returns to the slider's speed.
    QTest::mouseClick(first->MaxButton(), Qt::LeftButton);
    ASSERT_TRUE(a.GetUseMaxSpeed());
    QTest::mouseClick(first->SynchronizeBox(), Qt::LeftButton);
    EXPECT_TRUE(a.IsSynchronized());
    EXPECT_FALSE(first->MaxButton()->isChecked());
    EXPECT_FALSE(first->MaxButton()->isEnabled());
    EXPECT_FALSE(a.GetUseMaxSpeed());
    QTest::mouseClick(second->SynchronizeBox(), Qt::LeftButton);
    ASSERT_TRUE(b.IsSynchronized());

    ClickTimeline(*first, 0.5F);
    EXPECT_TRUE(WaitTimelineAt(*first, At(2000)));
    EXPECT_TRUE(WaitTimelineAt(*second, At(2000)));
    // The slider of one moves the other's.
    first->SpeedSlider()->setValue(100);
    // The other replayer has the new speed at once, but its slider follows later through the event
    // loop, so only the slider is waited for.
    EXPECT_EQ(b.GetSpeed(), 10.0F);
    EXPECT_TRUE(uitest::WaitUntil([&] { return second->SpeedSlider()->value() == 100; }));

    QTest::mouseClick(first->SynchronizeBox(), Qt::LeftButton);
    EXPECT_FALSE(a.IsSynchronized());
    EXPECT_TRUE(first->MaxButton()->isEnabled());
    b.Stop();
    EXPECT_FALSE(second->SynchronizeBox()->isChecked()) << "a stopping replayer leaves the group";
    EXPECT_FALSE(b.IsSynchronized());
}

TEST_F(ReplayWindowTest, ClosingTheFrameTellsTheReceiverAndClosingTheReplayerTakesTheFrame)
{
    {
        CReplayer replayer;
        CReplayerDialog* window = Open(replayer, history_, sink_, nullptr);
        ASSERT_NE(window, nullptr);
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        ASSERT_TRUE(frame);
        frame->close();
        // Closing the frame is the user's action and must be reported to the sink exactly once,
        // with the replayer already closed when close() returns; only the frame's destruction
        // comes later.
        EXPECT_EQ(sink_.Closed(), 1);
        EXPECT_FALSE(replayer.IsOpen());
        EXPECT_TRUE(WaitGone(frame));
    }
    CReplayer replayer;
    CReplayerDialog* window = Open(replayer, history_, sink_, nullptr);
    ASSERT_NE(window, nullptr);
    QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    // The opposite direction: the replayer closes its window and the frame goes with it. sink_ is
    // shared with the block above, so an unchanged count of 1 shows that nothing was reported this
    // time.
    replayer.Close();
    EXPECT_TRUE(WaitGone(frame));
    EXPECT_EQ(sink_.Closed(), 1) << "the replayer's own closing is not reported back";
}

TEST(ReplayPanel, WithoutTimelineItShowsTheFileAndItsProgress)
{
    // This test does without the fixture, so it installs the factory itself and must take it out
    // again at the end.
    InstallReplayWindows();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("sarlo-panel-" + std::to_string(::getpid()) + ".log");
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(4800, 'x');
    }
    FakeSink sink;
    CReplayer replayer;
    replayer.SetFilePath(file.string());
    replayer.SetSink(&sink);
    ASSERT_NE(replayer.Open(), nullptr);
    // A log file is always shown with the timeline; the bare panel is made by the factory on request.
    auto* panel = dynamic_cast<CControlDialog*>(GetReplayViewFactory()->CreateView(&replayer, false));
    ASSERT_NE(panel, nullptr);
    panel->SetFileName(file.string());
    panel->SetProgressRange(replayer.GetLength());
    EXPECT_EQ(panel->FileNameBox()->text().toStdString(), file.string());
    ASSERT_NE(panel->Progress(), nullptr);
    // The update is posted and handled in a later turn of the event loop, hence the wait. Nothing
    // has been played, so the position is 0.
    panel->PostProgress();
    EXPECT_TRUE(uitest::WaitUntil([&] { return panel->Progress()->value() == 0; }));
    // The panel was created with a pointer to the replayer, so it is destroyed while the replayer
    // is still open. The file is deleted last, once the replayer has closed.
    panel->Destroy();
    replayer.Close();
    SetReplayViewFactory(nullptr);
    std::filesystem::remove(file);
}

} // namespace
