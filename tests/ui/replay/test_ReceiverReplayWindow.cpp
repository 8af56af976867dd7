// A receiver of the workbench window, fed a real capture on a pseudo-terminal, switches to replay: the
// kept history is stored in the chosen folder, the replay window opens in a child frame, a click on
// its timeline seeks, and closing it asks whether to go back online.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/RecordingServices.h"
#include "datafiles/RecordingServices.h"
#include "replay/Replayer.h"
#include "tests/replay/ReplayTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "recording/LogMarkerList.h"
#include "ui/frame/OutputConsole.h"
#include "ui/replay/ReplayHelpers.h"
#include "ui/replay/ReplayWindow.h"
#include "ui/replay/TimelineDialogs.h"

namespace
{

// Answers the folder question with a folder of its own (none: Cancel) and every Yes/No question with
// Yes.
class CReplayPrompts : public uitest::CRecordingPrompts
{
public:
    std::optional<std::string> AskFolder(QWidget*, const std::string& title, const std::string&) override
    {
        shown.push_back(title);
        return folder;
    }
    std::optional<std::string> folder;
};

// Sends 48 sentences of a real capture in bursts of six, 300 ms apart (a few seconds of traffic in a
// short time), and waits until the receiver keeps most of them.
bool FeedCapture(uitest::CPseudoTerminal& pty, CVXReceiver& receiver)
{
    const std::vector<std::string> capture = replaytest::CaptureSentences("mtk-3301.log", 48);
    if (capture.size() != 48U)
    {
        return false;
    }
    for (std::size_t i = 0; i < capture.size(); ++i)
    {
        pty.Send(capture[i]);
        if (i % 6 == 5)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    return uitest::WaitUntil([&] { return receiver.GetHistoryCount() >= 36; });
}

// The replay window in the frame's child window with that title, or null.
CReplayerDialog* ReplayWindowTitled(CMainFrame& frame, const std::string& title, QMdiSubWindow** child = nullptr)
{
    for (QMdiSubWindow* window : frame.GetMdiArea()->subWindowList())
    {
        if (window->windowTitle().toStdString() == title)
        {
            if (child != nullptr)
            {
                *child = window;
            }
            return qobject_cast<CReplayerDialog*>(window->widget());
        }
    }
    return nullptr;
}

// Runs f on the marker list dialog once it is shown (modal).
template <typename F> void OnModalMarkerList(F f)
{
    QTimer::singleShot(0, [f] {
        auto* dialog = qobject_cast<CTimelineMarkerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        f(*dialog);
    });
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The "Time" texts of a marker file, in file order.
std::vector<std::string> MarkerTimes(const std::string& text)
{
    std::vector<std::string> times;
    const std::string key = "Time=\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    {
        const std::size_t from = at + key.size();
        times.push_back(text.substr(from, text.find('"', from) - from));
    }
    return times;
}

// "yyyy.mm.dd hh:mm:ss.mmm" of a moment, in UTC.
std::string TimeText(platform::FileTime t)
{
    const platform::SystemTime s = platform::ToSystemTime(t);
    char text[96];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d.%03d", s.year, s.month, s.day, s.hour, s.minute,
                  s.second, s.milliseconds);
    return text;
}

// The workbench window shown, its store folder answered with "history" under its program folder, and
// an NMEA receiver "Rover" on a pseudo-terminal, fed the capture.
struct CReplayBench
{
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    CReplayPrompts prompts;
    std::unique_ptr<CMainFrame> frame;
    std::optional<uitest::CPseudoTerminal> pty;
    CVXReceiver* receiver = nullptr;

    void Open()
    {
        prompts.yes = true;
        prompts.folder = (folder.Root() / "history").string();
        std::filesystem::create_directories(*prompts.folder);
        InstallRecordingServices();
        frame = std::make_unique<CMainFrame>(&owner, &prompts, folder.Root());
        ASSERT_TRUE(frame->Create());
        frame->resize(1100, 760);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));

        pty.emplace();
        receiver = uitest::OpenNmeaReceiver(frame->GetCore(), pty->Path(), "Rover");
        ASSERT_NE(receiver, nullptr);
        ASSERT_TRUE(FeedCapture(*pty, *receiver));
    }
};

TEST(ReceiverReplayWindow, ReplayOpensInAFrameSeeksByTheTimelineAndGoesBackOnline)
{
    CReplayBench bench;
    ASSERT_NO_FATAL_FAILURE(bench.Open());
    CReplayPrompts& prompts = bench.prompts;
    std::unique_ptr<CMainFrame>& frame = bench.frame;
    CVXReceiver* receiver = bench.receiver;

    ASSERT_TRUE(receiver->SetState(kStateReplay));
    EXPECT_EQ(receiver->GetState(), kStateReplay);
    // The kept messages were stored with their (empty) marker list beside them.
    ASSERT_EQ(FinishStoppedRecordings(), 0U);
    bool log = false;
    bool markers = false;
    for (const auto& entry : std::filesystem::directory_iterator(*prompts.folder))
    {
        log = log || entry.path().extension() == ".log";
        markers = markers || entry.path().extension() == ".lmf";
    }
    EXPECT_TRUE(log);
    EXPECT_TRUE(markers);

    QMdiSubWindow* replayFrame = frame->GetMdiArea()->subWindowList().value(0);
    ASSERT_NE(replayFrame, nullptr);
    EXPECT_EQ(replayFrame->windowTitle().toStdString(), "Automatic log player for Rover");
    auto* window = qobject_cast<CReplayerDialog*>(replayFrame->widget());
    ASSERT_NE(window, nullptr);
    frame->GetMdiArea()->setActiveSubWindow(replayFrame);
    CTimeLineCtrl* timeline = window->Timeline();
    platform::FileTime start;
    platform::FileTime end;
    timeline->GetRange(&start, &end);
    ASSERT_LT(start, end);
    ASSERT_TRUE(uitest::WaitUntil([&] { return timeline->GetPosition() == start; }));

    // A click in the middle of the bar seeks there: the cursor moves onto a kept message near it.
    const replayui::Box bar = replayui::LayoutTimeline(timeline->width(), timeline->height()).bar;
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(bar.left + bar.Width() / 2, (bar.top + bar.bottom) / 2));
    ASSERT_TRUE(uitest::WaitUntil([&] { return timeline->GetPosition() > start; }));
    const platform::FileTime middle{start.ticks + (end.ticks - start.ticks) / 2};
    EXPECT_GE(timeline->GetPosition().ticks + platform::kTicksPerSecond / 100, middle.ticks);
    EXPECT_LT(timeline->GetPosition(), end);
    QTest::mouseClick(window->InsertMarkerButton(), Qt::LeftButton);
    QTest::qWait(100);
    if (const char* dir = std::getenv("SARLO_SCREENSHOT_DIR"))
    {
        EXPECT_TRUE(frame->grab().save(QString::fromLocal8Bit(dir) + "/replay-window.png"));
    }

    // Closing the window asks; Yes puts the receiver back online with its device open.
    prompts.shown.clear();
    replayFrame->close();
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.shown[0], "Replayer of receiver \"Rover\" was closed. Do you want to switch to online mode?");
    EXPECT_EQ(receiver->GetState(), kStateOnline);
    EXPECT_TRUE(receiver->IsDeviceOpen());

    receiver->Destroy();
    frame->close();
    frame.reset();
    SetRecordingServices(nullptr);
}

// Markers inserted and removed on the timeline of a stored replay reach the marker file beside the
// stored log as they change; a log player of that log, switched to replay, shows them again (at
// their distance from the reference point, in whole seconds), and its own store, cancelled, is said
// to keep no markers.
TEST(ReceiverReplayWindow, MarkersOfAStoredReplayAreWrittenAndReadBackWhenTheLogIsReplayed)
{
    CReplayBench bench;
    ASSERT_NO_FATAL_FAILURE(bench.Open());
    CReplayPrompts& prompts = bench.prompts;
    std::unique_ptr<CMainFrame>& frame = bench.frame;
    CVXReceiver* receiver = bench.receiver;
    ASSERT_TRUE(receiver->SetState(kStateReplay));
    std::filesystem::path log;
    for (const auto& entry : std::filesystem::directory_iterator(*prompts.folder))
    {
        if (entry.path().extension() == ".log")
        {
            log = entry.path();
        }
    }
    ASSERT_FALSE(log.empty());
    std::filesystem::path lmf = log;
    lmf.replace_extension(".lmf");
    EXPECT_TRUE(uitest::WaitUntil([&] {
        return frame->GetEventConsole()->GetShownText().contains(
            QString::fromStdString("Kept messages of Rover stored in " + log.string() +
                                   "; markers set in its replay are saved beside it in " +
                                   lmf.filename().string() + "."));
    }));

    QMdiSubWindow* child = nullptr;
    CReplayerDialog* window = ReplayWindowTitled(*frame, "Automatic log player for Rover", &child);
    ASSERT_NE(window, nullptr);
    frame->GetMdiArea()->setActiveSubWindow(child);
    CTimeLineCtrl* timeline = window->Timeline();
    platform::FileTime start;
    platform::FileTime end;
    timeline->GetRange(&start, &end);
    ASSERT_LT(start, end);
    ASSERT_TRUE(uitest::WaitUntil([&] { return timeline->GetPosition() == start; }));

    // Two markers (the first also sets the reference point at the start), then the first removed.
    const replayui::Box bar = replayui::LayoutTimeline(timeline->width(), timeline->height()).bar;
    std::vector<platform::FileTime> set;
    for (const int quarter : {1, 3})
    {
        const platform::FileTime before = timeline->GetPosition();
        QTest::mouseClick(timeline, Qt::LeftButton, {},
                          QPoint(bar.left + bar.Width() * quarter / 4, (bar.top + bar.bottom) / 2));
        ASSERT_TRUE(uitest::WaitUntil([&] { return timeline->GetPosition() > before; }));
        set.push_back(timeline->GetPosition());
        QTest::mouseClick(window->InsertMarkerButton(), Qt::LeftButton);
    }
    const std::vector<std::string> three = {TimeText(start), TimeText(set[0]), TimeText(set[1])};
    EXPECT_TRUE(uitest::WaitUntil([&] { return MarkerTimes(ReadText(lmf)) == three; }))
        << ReadText(lmf);
    OnModalMarkerList([](CTimelineMarkerDialog& dialog) {
        QTreeWidget* list = dialog.List();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
        dialog.accept();
    });
    QTest::mouseClick(window->RemoveMarkerButton(), Qt::LeftButton);
    const std::vector<std::string> two = {TimeText(start), TimeText(set[1])};
    EXPECT_TRUE(uitest::WaitUntil([&] { return MarkerTimes(ReadText(lmf)) == two; })) << ReadText(lmf);

    // The replay ends: back online; the marker file holds what the timeline showed last, whole.
    child->close();
    ASSERT_EQ(receiver->GetState(), kStateOnline);
    ASSERT_EQ(FinishStoppedRecordings(), 0U);
    EXPECT_EQ(MarkerTimes(ReadText(lmf)), two);
    EXPECT_TRUE(ReadText(lmf).starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << ReadText(lmf);
    receiver->Destroy();

    // The stored log played again, and its kept messages replayed without storing them.
    CVXPluginDll* logPlayer = frame->GetCore().FindDeviceDll("LogPlayer.dll");
    ASSERT_NE(logPlayer, nullptr);
    auto* again = new CVXReceiver();
    again->SetName("Again");
    ASSERT_TRUE(again->Create(logPlayer, 0, true)); // as New Connection makes it
    again->AddProtocol(frame->GetCore().GetProtocol(1, false));
    std::string property;
    std::vector<std::string> values;
    ASSERT_TRUE(again->GetDevice()->GetProperty(0, &property, &values));
    ASSERT_EQ(property, "FileName");
    ASSERT_TRUE(again->GetDevice()->SetProperty(0, property, {log.string()}));
    ASSERT_TRUE(again->Open());
    ASSERT_TRUE(uitest::WaitUntil([&] { return again->GetHistoryCount() >= 36; }));
    prompts.folder.reset();
    ASSERT_TRUE(again->SetState(kStateReplay));
    EXPECT_TRUE(uitest::WaitUntil([&] {
        return frame->GetEventConsole()->GetShownText().contains(
            QStringLiteral("Kept messages of Again not stored: markers set in its replay are not saved."));
    }));
    EXPECT_TRUE(frame->GetEventConsole()->GetShownText().contains(
        QString::fromStdString("Markers of Again read from " + lmf.string() + ".")));
    CReplayerDialog* replayed = ReplayWindowTitled(*frame, "Automatic log player for Again");
    ASSERT_NE(replayed, nullptr);
    if (const char* dir = std::getenv("SARLO_SCREENSHOT_DIR"))
    {
        EXPECT_TRUE(frame->grab().save(QString::fromLocal8Bit(dir) + "/replay-markers-console.png"));
    }
    // The marker list shows the one marker kept, at its distance from the reference point.
    const std::int64_t distance = static_cast<std::int64_t>(set[1].ticks / platform::kTicksPerSecond) -
                                  static_cast<std::int64_t>(start.ticks / platform::kTicksPerSecond);
    ASSERT_GE(distance, 1);
    QStringList rows;
    OnModalMarkerList([&rows](CTimelineMarkerDialog& dialog) {
        for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
        {
            rows << dialog.List()->topLevelItem(i)->text(0) + " " + dialog.List()->topLevelItem(i)->text(1);
        }
        dialog.reject();
    });
    QTest::mouseClick(replayed->RemoveMarkerButton(), Qt::LeftButton);
    EXPECT_EQ(rows, QStringList{QString::asprintf("1 0d 00:00:%02lld", static_cast<long long>(distance))});
    EXPECT_EQ(MarkerTimes(ReadText(lmf)), two) << "a replay that stored nothing leaves the file alone";

    again->Destroy();
    frame->close();
    frame.reset();
    SetRecordingServices(nullptr);
}

} // namespace
