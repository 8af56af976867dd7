// The main window: its title, a core that fails to start, saving the configuration with its
// questions, the file-connection count, and an event console that goes before the core.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMdiArea>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <limits>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "core/Core.h"
#include "resources/Strings.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/WorkbenchUi.h"

namespace
{

class COwner : public IFrameOwner
{
public:
    std::string GetConfigurationPath() const override { return path; }
    std::string GetConfigurationName() const override { return name; }
    std::vector<std::string> GetRecentFiles() const override { return {}; }
    void OpenRecentFile(int) override {}
    void ShowAbout() override {}
    std::string path;
    std::string name;
};

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = std::filesystem::temp_directory_path() /
                ("sarlo-frame-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "plugins");
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, root_);
        ASSERT_TRUE(frame_->Create());
    }
    void TearDown() override
    {
        frame_.reset();
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path root_;
    COwner owner_;
    uitest::CRecordingPrompts prompts_;
    std::unique_ptr<CMainFrame> frame_;
};

} // namespace

TEST_F(MainFrameTest, TitleShowsTheConfigurationNameInBrackets)
{
    EXPECT_EQ(frame_->GetTitle(), QStringLiteral("Sarlo Analyzer"));
    owner_.name = "x.xml";
    frame_->UpdateTitle();
    EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Sarlo Analyzer [x.xml]"));
}

TEST_F(MainFrameTest, ACoreThatDoesNotStartGivesTheFatalMessage)
{
    // The core starts once; a second start fails like a core that cannot start at all.
    EXPECT_FALSE(frame_->Create());
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0], res::kCoreInitFailed);
}

TEST_F(MainFrameTest, SavingAsksForANameRetriesUnwritableFilesAndNeverReportsAFailureAsSuccess)
{
    // No current file and the user cancels the file dialog: given up, nothing written.
    EXPECT_TRUE(frame_->SaveSettings(true));
    EXPECT_TRUE(prompts_.shown.empty());

    // A file that cannot be written: the message, then the file dialog again (cancelled here).
    owner_.path = (root_ / "no-such-folder" / "x.xml").string();
    EXPECT_TRUE(frame_->SaveSettings(true));
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0], LoadResString(res::IDS_SETTINGS_NOT_WRITABLE));

    // With a log-player connection the unwritable file is given up, and reported as not saved.
    CWorkbenchUi& ui = frame_->GetUi();
    ui.IncFileConnections();
    EXPECT_FALSE(frame_->SaveSettings(true));
    EXPECT_EQ(prompts_.shown.size(), 1u);

    // A writable file: the warning about the connection comes first, then the file is written.
    owner_.path = (root_ / "saved.xml").string();
    EXPECT_TRUE(frame_->SaveSettings(true));
    ASSERT_EQ(prompts_.shown.size(), 2u);
    EXPECT_EQ(prompts_.shown[1], res::kFileConnectionsWarning);
    EXPECT_TRUE(std::filesystem::exists(owner_.path));
    EXPECT_EQ(frame_->GetCore().GetStatePath(), owner_.path);

    // Two decrements after one increment leave the count at 0.
    ui.DecFileConnections();
    ui.DecFileConnections();
    EXPECT_EQ(ui.GetFileConnections(), 0);
}

// Window rectangles far outside any screen, from a file or from a plug-in, are refused whole: their
// sizes would not even fit an int.
TEST_F(MainFrameTest, WindowCoordinatesOutOfRangeAreRefused)
{
    ASSERT_TRUE(frame_->GetCore().LoadStateFromText(R"(<Sarlo_Workbench_State_File>
  <Output_Console Visible="1" Docked="0"><FloatWindow><WindowSettings>
    <Position Left="-99999999999" Right="99999999999" Top="-99999999999" Bottom="99999999999"/>
  </WindowSettings></FloatWindow></Output_Console>
</Sarlo_Workbench_State_File>)"));
    CWorkbenchUi& ui = frame_->GetUi();
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
    for (const WindowPlacement& placement : {WindowPlacement{kLow, 0, kHigh, 10, 0, 0, 0, 0, 0, 1},
                                             WindowPlacement{0, kLow, 10, kHigh, 0, 0, 0, 0, 0, 1},
                                             WindowPlacement{5, 0, 4, 10, 0, 0, 0, 0, 0, 1}})
    {
        EXPECT_FALSE(ui.SetWindowPlacement(&window, placement));
        ui.SetConsoleBarPlacement(false, placement);
    }
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
    EXPECT_TRUE(ui.SetWindowPlacement(&window, WindowPlacement{-1048576, 0, 1048576, 100, 0, 0, 0, 0, 0, 1}));
}

// A console placement saved on a larger screen: floating, it opens wholly on this screen (moved, and
// shrunk where it is larger); docked, it leaves the workspace at least half the window.
TEST_F(MainFrameTest, TheConsoleFromALargerScreenFitsThisOne)
{
    // The window as the program shows it: filling the screen.
    const QRect screen = frame_->screen()->availableGeometry();
    frame_->setGeometry(screen);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    CWorkbenchUi& ui = frame_->GetUi();
    QDockWidget* console = frame_->GetConsoleBar();
    struct Case
    {
        const char* label;
        WindowPlacement placement;
    };
    const Case cases[] = {
        {"beyond the screen's corner", WindowPlacement{1400, 900, 1900, 1200, 0, 0, 0, 0, 0, 1}},
        {"over its right edge", WindowPlacement{screen.right() - 100, 40, screen.right() + 400, 300, 0, 0, 0, 0, 0, 1}},
        {"larger than the screen", WindowPlacement{-50, -50, 2500, 1800, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ui.SetConsoleBarPlacement(false, c.placement);
        ASSERT_TRUE(uitest::WaitUntil([&] { return console->isFloating(); }));
        EXPECT_TRUE(screen.contains(console->geometry())) << console->geometry().x() << "," << console->geometry().y()
                                                          << " " << console->width() << "x" << console->height();
    }
    const QRect inside(screen.left() + 20, screen.top() + 30, 300, 200);
    ui.SetConsoleBarPlacement(false, WindowPlacement{inside.left(), inside.top(), inside.right() + 1,
                                                     inside.bottom() + 1, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(console->geometry(), inside) << "a place on this screen is kept";

    ui.SetConsoleBarPlacement(true, WindowPlacement{0, 0, 1600, 1100, 0, 0, 0, 0, 0, 1});
    ASSERT_TRUE(uitest::WaitUntil([&] { return !console->isFloating(); }));
    EXPECT_TRUE(uitest::WaitUntil([&] { return frame_->GetMdiArea()->height() >= frame_->height() / 2; },
                                  std::chrono::seconds(2)))
        << frame_->GetMdiArea()->height() << " of " << frame_->height();
    EXPECT_LE(console->height(), frame_->height() / 2);
    uitest::Screenshot(*frame_, "docked-console-from-larger-screen.png");
}

TEST_F(MainFrameTest, LinesAfterTheEventConsoleHasGoneAreDroppedSafely)
{
    COutputConsole* console = frame_->GetEventConsole();
    ASSERT_NE(console, nullptr);
    delete console;
    EXPECT_EQ(frame_->GetEventConsole(), nullptr);
    std::thread device(
        [this]
        {
            for (int i = 0; i < 100; ++i)
            {
                frame_->GetCore().PrintString("late line");
            }
        });
    device.join();
    QCoreApplication::processEvents();
    const std::filesystem::path log = root_ / "logs" / "eventconsole.log";
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("late line"), std::string::npos);
    EXPECT_NE(text.find("*** Bye, bye ***"), std::string::npos);
}
