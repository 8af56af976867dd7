// A receiver of the workbench window, fed a real capture on a pseudo-terminal, switches to replay: the
// kept history is stored in the chosen folder, the replay window opens in a child frame, a click on
// its timeline seeks, and closing it asks whether to go back online.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/RecordingServices.h"
#include "datafiles/RecordingServices.h"
#include "replay/Replayer.h"
#include "tests/replay/ReplayTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/replay/ReplayHelpers.h"
#include "ui/replay/ReplayWindow.h"

namespace
{

// Answers the folder question with a folder of its own and every Yes/No question with Yes.
class CReplayPrompts : public uitest::CRecordingPrompts
{
public:
    std::optional<std::string> AskFolder(QWidget*, const std::string& title, const std::string&) override
    {
        shown.push_back(title);
        return folder;
    }
    std::string folder;
};

TEST(ReceiverReplayWindow, ReplayOpensInAFrameSeeksByTheTimelineAndGoesBackOnline)
{
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    CReplayPrompts prompts;
    prompts.yes = true;
    prompts.folder = (folder.Root() / "history").string();
    std::filesystem::create_directories(prompts.folder);
    InstallRecordingServices();
    auto frame = std::make_unique<CMainFrame>(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame->Create());
    frame->resize(1100, 760);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));

    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(frame->GetCore(), pty.Path(), "Rover");
    ASSERT_NE(receiver, nullptr);
    // A few seconds of traffic in a short time: the sentences come in small bursts.
    const std::vector<std::string> capture = replaytest::CaptureSentences("mtk-3301.log", 48);
    ASSERT_EQ(capture.size(), 48U);
    for (std::size_t i = 0; i < capture.size(); ++i)
    {
        pty.Send(capture[i]);
        if (i % 6 == 5)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    ASSERT_TRUE(uitest::WaitUntil([&] { return receiver->GetHistoryCount() >= 36; }));

    ASSERT_TRUE(receiver->SetState(kStateReplay));
    EXPECT_EQ(receiver->GetState(), kStateReplay);
    // The kept messages were stored with their (empty) marker list beside them.
    bool log = false;
    bool markers = false;
    for (const auto& entry : std::filesystem::directory_iterator(prompts.folder))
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

} // namespace
