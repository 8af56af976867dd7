// The main window's commands with real key presses: enabling rules, the modeless-dialog slots,
// saving and opening configurations, closing child windows, Help, the free client area and the tag
// hotkeys with two recording receivers on pseudo-terminals.
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QHelpEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "core/AppSettings.h"
#include "core/ViewerRecord.h"
#include "pluginapi/Receiver.h"
#include "protocols/framework/Protocol.h"
#include "resources/Strings.h"
#include "tests/core/FakeRecording.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/connections/ConnectionForm.h"
#include "ui/firmware/ProgramFirmwareDialog.h"
#include "ui/frame/CoreState.h"
#include "ui/frame/FrameFit.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/StatusIndicators.h"
#include "ui/frame/WindowArrange.h"
#include "ui/frame/WorkbenchUi.h"
#include "ui/kit/PluginWindow.h"
#include "ui/messages/FieldGrid.h"
#include "ui/messages/HexEdit.h"
#include "ui/messages/MsgDialog.h"

namespace
{

class MainCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, folder_.Root());
        ASSERT_TRUE(frame_->Create());
        frame_->resize(1000, 700);
        frame_->show();
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }
    void TearDown() override
    {
        frame_->close();
        frame_.reset();
    }
    QAction* Action(unsigned id) { return frame_->GetAction(id); }

    uitest::CProgramFolder folder_;
    uitest::CFakeOwner owner_;
    uitest::CRecordingPrompts prompts_;
    std::unique_ptr<CMainFrame> frame_;
};

// A child window that will not close.
class CStubbornWidget : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

TEST_F(MainCommandsTest, CommandsWithoutTheirToolAreDisabledAndSavingWaitsForFileConnections)
{
    for (unsigned id : {res::ID_NEW_CONNECTION, res::ID_OPEN_VIEWERS, res::ID_SETTINGS, res::ID_RECORD_START,
                        res::ID_RECORD_STOP, res::ID_EDIT_COPY, res::ID_TBP_COMMAND, res::ID_PAUSE})
    {
        EXPECT_FALSE(Action(id)->isEnabled()) << id;
    }
    EXPECT_EQ(Action(res::ID_NEW_CONNECTION)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Action(res::ID_NEW_CONNECTION)->statusTip(), QStringLiteral("Open new connection"));
    EXPECT_EQ(frame_->GetToolBar()->actions().size(), 16);

    EXPECT_TRUE(Action(res::ID_FILE_SAVE)->isEnabled());
    frame_->GetUi().IncFileConnections();
    frame_->UpdateActions();
    EXPECT_FALSE(Action(res::ID_FILE_SAVE)->isEnabled());
    EXPECT_FALSE(Action(res::ID_FILE_SAVE_AS)->isEnabled());
    frame_->statusBar()->clearMessage();
    QTest::keyClick(frame_.get(), Qt::Key_S, Qt::ControlModifier); // nothing is asked: the status bar says why
    EXPECT_TRUE(prompts_.shown.empty());
    EXPECT_EQ(frame_->statusBar()->currentMessage().toStdString(), res::kSaveNotWithLogPlayer);
    // The greyed commands say why: in the status tip, and in the tool tip as the pointer rests on them in
    // the menu.
    const QString reason = QString::fromUtf8(res::kSaveNotWithLogPlayer.data(),
                                             static_cast<qsizetype>(res::kSaveNotWithLogPlayer.size()));
    for (unsigned id : {res::ID_FILE_SAVE, res::ID_FILE_SAVE_AS})
    {
        EXPECT_EQ(Action(id)->statusTip(), reason) << id;
        EXPECT_EQ(Action(id)->toolTip(), reason) << id;
    }
    QMenu* file = Action(res::ID_FILE_SAVE)->associatedObjects().isEmpty()
                      ? nullptr
                      : qobject_cast<QMenu*>(Action(res::ID_FILE_SAVE)->associatedObjects().front());
    ASSERT_NE(file, nullptr);
    file->popup(frame_->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    const QPoint over = file->actionGeometry(Action(res::ID_FILE_SAVE)).center();
    QTest::mouseMove(file, over);
    QHelpEvent rest(QEvent::ToolTip, over, file->mapToGlobal(over));
    QApplication::sendEvent(file, &rest);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), reason);
    if (const char* dir = std::getenv("SARLO_SCREENSHOT_DIR"))
    {
        // The tool tip is a window of its own: the screen shows it with the menu once it is drawn.
        QTest::qWait(500);
        EXPECT_TRUE(file->screen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/save-greyed-reason.png"));
    }
    QToolTip::hideText();
    file->hide();
    frame_->GetUi().DecFileConnections();
    frame_->UpdateActions();
    EXPECT_TRUE(Action(res::ID_FILE_SAVE)->isEnabled());
    EXPECT_EQ(Action(res::ID_FILE_SAVE)->statusTip(), QStringLiteral("Save the active settings"));
    EXPECT_EQ(Action(res::ID_FILE_SAVE_AS)->toolTip(), QStringLiteral("Save As"));

    // View commands check what is visible.
    Action(res::ID_VIEW_TOOLBAR)->trigger();
    EXPECT_TRUE(frame_->GetToolBar()->isHidden());
    EXPECT_FALSE(Action(res::ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_FALSE(frame_->GetUi().IsToolBarVisible());
    Action(res::ID_VIEW_OUTPUT_CONSOLE)->trigger();
    EXPECT_TRUE(frame_->GetConsoleBar()->isHidden());
    EXPECT_FALSE(Action(res::ID_VIEW_OUTPUT_CONSOLE)->isChecked());
}

TEST_F(MainCommandsTest, AModelessCommandIsDisabledWhileItsDialogIsOpenAndPauseBringsItsDialogBack)
{
    int made = 0;
    auto factory = [&made](QWidget* parent)
    {
        ++made;
        return new QDialog(parent);
    };
    frame_->SetModelessFactory(CMainFrame::Modeless::TbpCommand, factory);
    frame_->SetModelessFactory(CMainFrame::Modeless::Pause, factory);
    ASSERT_TRUE(Action(res::ID_TBP_COMMAND)->isEnabled());

    QTest::keyClick(frame_.get(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget* tbp = frame_->GetModeless(CMainFrame::Modeless::TbpCommand);
    ASSERT_NE(tbp, nullptr);
    EXPECT_FALSE(Action(res::ID_TBP_COMMAND)->isEnabled());
    tbp->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Action(res::ID_TBP_COMMAND)->isEnabled(); }));
    EXPECT_EQ(frame_->GetModeless(CMainFrame::Modeless::TbpCommand), nullptr);

    Action(res::ID_PAUSE)->trigger();
    QWidget* pause = frame_->GetModeless(CMainFrame::Modeless::Pause);
    ASSERT_NE(pause, nullptr);
    pause->showMinimized();
    Action(res::ID_PAUSE)->trigger(); // the same dialog, restored
    EXPECT_EQ(frame_->GetModeless(CMainFrame::Modeless::Pause), pause);
    EXPECT_FALSE(pause->isMinimized());
    EXPECT_EQ(made, 2);
}

TEST_F(MainCommandsTest, StopRecordingIsEnabledOnlyWhileARecordingRunsAndTagKeysTagEveryRecording)
{
    coretest::CFakeRecordingServices services;
    int stops = 0;
    frame_->SetCommandHandler(res::ID_RECORD_STOP, [&stops] { ++stops; });
    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    CVXReceiver* a = uitest::OpenNmeaReceiver(frame_->GetCore(), first.Path(), "NMEA 1");
    CVXReceiver* b = uitest::OpenNmeaReceiver(frame_->GetCore(), second.Path(), "NMEA 2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    frame_->UpdateActions();
    EXPECT_FALSE(Action(res::ID_RECORD_STOP)->isEnabled());
    // The regular update leaves an unchanged state alone: each change lays the toolbar out again.
    int changes = 0;
    const QObject counting; // the count's connection ends with the test
    QObject::connect(Action(res::ID_RECORD_STOP), &QAction::changed, &counting, [&changes] { ++changes; });
    frame_->UpdateActions();
    EXPECT_EQ(changes, 0);

    const platform::FileTime start = platform::FromTimePoint(std::chrono::system_clock::now());
    ASSERT_TRUE(a->StartLog(LT_ASCII, folder_.Root().string(), "NMEA 1", 0, start, nullptr, nullptr));
    ASSERT_TRUE(b->StartLog(LT_ASCII, folder_.Root().string(), "NMEA 2", 0, start, nullptr, nullptr));
    frame_->UpdateActions();
    EXPECT_TRUE(Action(res::ID_RECORD_STOP)->isEnabled());
    EXPECT_EQ(frame_->GetStatusBar()->GetNameTip(1), QStringLiteral("NMEA 1 (NMEA) (Record)"));
    Action(res::ID_RECORD_STOP)->trigger();
    EXPECT_EQ(stops, 1);

    // A long tag text shows with its first ten characters only.
    CAppSettings& settings = frame_->GetCore().GetSettings();
    const std::uint32_t space = (0x39U << 16) | 0x02000000U;
    settings.SetTag(0, "CROSSROADS-NORTH", space, true);
    COutputConsole* console = frame_->GetEventConsole();
    const QString before = console->GetShownText();
    QWindow* window = frame_->windowHandle();
    QTest::keyClick(window, Qt::Key_Space); // tagging is off: nothing
    EXPECT_FALSE(services.journal.Has("tag CROSSROADS-NORTH 0"));

    Action(res::ID_TAGGING)->trigger();
    ASSERT_TRUE(settings.IsTaggingEnabled());
    EXPECT_TRUE(Action(res::ID_TAGGING)->isChecked());
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Left); // an arrow key never tags
    const std::vector<std::string> events = services.journal.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "tag CROSSROADS-NORTH 0"), 2);
    EXPECT_TRUE(uitest::WaitUntil([&] { return console->GetShownText() != before; }));
    const QString shown = console->GetShownText().mid(before.size());
    EXPECT_EQ(shown.count(QStringLiteral("log(s) tagged")), 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("*** 2 log(s) tagged - index: 0000 tag: CROSSROADS")));
    EXPECT_FALSE(shown.contains(QStringLiteral("CROSSROADS-")));
    std::string text;
    EXPECT_EQ(settings.FindTag(space, &text), 1); // counted once

    a->Destroy();
    b->Destroy();
}

// A tag key that is also an accelerator tags first and then runs its command.
TEST_F(MainCommandsTest, ATagKeyThatIsAlsoAnAcceleratorActsAsBoth)
{
    CAppSettings& settings = frame_->GetCore().GetSettings();
    settings.LoadDefaultTags(); // "EXIT" on F6, which is also the next-pane key
    const std::uint32_t t = (0x14U << 16) | 0x02000000U;
    settings.SetTag(3, "TOGGLE", t, true);
    ASSERT_EQ(Action(res::ID_NEXT_PANE)->shortcut(), QKeySequence(Qt::Key_F6));
    ASSERT_EQ(Action(res::ID_PREV_PANE)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
    COutputConsole* console = frame_->GetEventConsole();
    const QString before = console->GetShownText();
    Action(res::ID_TAGGING)->trigger();
    QWindow* window = frame_->windowHandle();
    QTest::keyClick(window, Qt::Key_F6);
    QTest::keyClick(window, Qt::Key_F6, Qt::ShiftModifier);
    // Ctrl+Shift+T tags with "TOGGLE" and then switches tagging off.
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(settings.IsTaggingEnabled());
    QTest::keyClick(window, Qt::Key_F6); // tagging is off now
    ASSERT_TRUE(
        uitest::WaitUntil([&] { return console->GetShownText().count(QStringLiteral("tagged")) >= 3; }));
    QCoreApplication::processEvents();
    const QString shown = console->GetShownText().mid(before.size());
    EXPECT_EQ(shown.count(QStringLiteral("log(s) tagged")), 3) << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("tag: EXIT")), 2);
    EXPECT_EQ(shown.count(QStringLiteral("tag: TOGGLE")), 1);
}

// Keys typed into a control that takes text are the user's text and never tag, in a dialog or in a
// message window; the same key tags once the focus is where no text is entered.
TEST_F(MainCommandsTest, KeysTypedIntoTextControlsNeverTag)
{
    coretest::CFakeRecordingServices services;
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(frame_->GetCore(), pty.Path(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    const platform::FileTime start = platform::FromTimePoint(std::chrono::system_clock::now());
    ASSERT_TRUE(receiver->StartLog(LT_ASCII, folder_.Root().string(), "NMEA 1", 0, start, nullptr, nullptr));
    CAppSettings& settings = frame_->GetCore().GetSettings();
    settings.SetTag(0, "ANTENNA", (0x39U << 16) | 0x02000000U, true); // Space
    Action(res::ID_TAGGING)->trigger();
    ASSERT_TRUE(settings.IsTaggingEnabled());
    const auto tags = [&] {
        const std::vector<std::string> events = services.journal.Events();
        return std::count_if(events.begin(), events.end(),
                             [](const std::string& event) { return event.rfind("tag ANTENNA ", 0) == 0; });
    };
    // Keys as the keyboard delivers them: to the window, which hands them to its focus widget.
    const auto type = [](QWidget* window, const char* text) {
        for (const char* c = text; *c != 0; ++c)
            QTest::keyClick(window->window()->windowHandle(), *c);
    };

    {
        CConnectionForm dialog(frame_->GetCore(), prompts_, frame_.get());
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* name = dialog.GetNameEdit();
        name->setFocus();
        name->selectAll();
        type(name, "Rover left antenna");
        EXPECT_EQ(name->text(), QStringLiteral("Rover left antenna"));
        EXPECT_EQ(tags(), 0);
        // The log player's pace is a spin box.
        dialog.GetDeviceList()->setCurrentRow(1);
        QWidget* page = WidgetFromHandle(dialog.GetShownPage());
        ASSERT_NE(page, nullptr);
        auto* pace = page->findChild<QSpinBox*>();
        ASSERT_NE(pace, nullptr);
        pace->setFocus();
        type(pace, " 2 ");
        EXPECT_EQ(tags(), 0);
        // The list of devices takes no text.
        dialog.GetDeviceList()->setFocus();
        type(&dialog, " ");
        EXPECT_EQ(tags(), 1);
        dialog.reject();
    }

    // The firmware dialog's file field is read-only (the file is chosen with "..."); it looks it, and
    // keys typed into it do not tag either.
    {
        CProgramFirmwareDialog dialog(prompts_, {}, frame_.get());
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto* file = dialog.findChild<QLineEdit*>();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->isReadOnly());
        file->setFocus();
        type(file, " ");
        EXPECT_EQ(tags(), 1);
        // Its face is the dialog's own colour, not the white of a field that takes text.
        const QImage face = file->grab().toImage();
        EXPECT_EQ(face.pixelColor(face.width() - 5, face.height() / 2), dialog.palette().color(QPalette::Window));
        dialog.reject();
    }

    // The edit window of a template: the grid's cell editor and the hex editor.
    CMsgBase* templ = nullptr;
    ASSERT_TRUE(receiver->CreateMsgByName(receiver->GetProtocol(0)->GetType(), "GPGGA", &templ));
    auto* edit = dynamic_cast<CEditMsgDialog*>(templ->OpenDialog(nullptr, true));
    templ->Release();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(frame_->GetUi().FrameMessageWindow(edit));
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    CMsgFieldGrid* grid = edit->GetGrid();
    CFieldTreeModel* model = grid->FieldModel();
    std::function<QModelIndex(const QModelIndex&)> editable = [&](const QModelIndex& parent) -> QModelIndex {
        for (int row = 0; row < model->rowCount(parent); ++row)
        {
            const QModelIndex index = model->index(row, 0, parent);
            const QModelIndex value = index.siblingAtColumn(CFieldTreeModel::kValue);
            if (model->rowCount(index) == 0 && (model->flags(value) & Qt::ItemIsEditable) != 0)
                return value;
            if (const QModelIndex below = editable(index); below.isValid())
            {
                grid->expand(index);
                return below;
            }
        }
        return {};
    };
    const QModelIndex cell = editable({});
    ASSERT_TRUE(cell.isValid());
    ASSERT_TRUE(grid->RequestEdit(cell));
    auto* editor = grid->viewport()->findChild<CMsgCellEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    type(editor, "1 2");
    EXPECT_EQ(tags(), 1);
    QTest::keyClick(frame_->windowHandle(), Qt::Key_Escape);
    QTest::mouseClick(edit->GetViewButton(), Qt::LeftButton);
    CHexEdit* hex = edit->GetHexView();
    QTest::mouseClick(hex->viewport(), Qt::LeftButton, {}, hex->CellCentre(1, hexedit::CaretMode::High));
    ASSERT_EQ(QApplication::focusWidget(), hex);
    type(hex, " ");
    EXPECT_EQ(tags(), 1);
    // The same window's view button takes no text.
    edit->GetViewButton()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit->GetViewButton());
    type(edit, " ");
    EXPECT_EQ(tags(), 2);
    receiver->Destroy();
}

TEST_F(MainCommandsTest, HotkeyCodesFollowTheScanCodesAndSkipTheExtendedBlock)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t code; // 0: none
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, 0x02390000U},  {Qt::Key_F5, Qt::NoModifier, 0x023F0000U},
        {Qt::Key_F7, Qt::ShiftModifier, 0x02410000U}, // modifiers do not change the code
        {Qt::Key_A, Qt::ControlModifier, 0x021E0000U}, {Qt::Key_Left, Qt::NoModifier, 0},
        {Qt::Key_Delete, Qt::NoModifier, 0},           {Qt::Key_Enter, Qt::KeypadModifier, 0},
        {Qt::Key_Slash, Qt::KeypadModifier, 0},        {Qt::Key_F, Qt::AltModifier, 0}, // a menu key
    };
    for (const Case& c : cases)
    {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        const std::optional<std::uint32_t> code = CMainFrame::HotkeyCode(event);
        EXPECT_EQ(code.value_or(0), c.code) << c.key;
    }
}

TEST_F(MainCommandsTest, ASavedConfigurationOpensAgainWithItsReceiversViewersAndLayout)
{
    // A program folder that also holds a viewer plug-in.
    frame_->close();
    frame_.reset();
    const uitest::CProgramFolder folder({"FixTable.so"});
    frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, folder.Root());
    ASSERT_TRUE(frame_->Create());
    frame_->resize(1000, 700);
    frame_->show();
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(frame_->GetCore(), pty.Path(), "Rover");
    ASSERT_NE(receiver, nullptr);
    auto* viewer = new CVXViewerRecord();
    ASSERT_TRUE(viewer->Attach(frame_->GetCore().FindViewerDll("FixTable.so"), receiver));
    ASSERT_TRUE(viewer->Open(nullptr));
    auto viewerFrame = []
    { return static_cast<QWidget*>(CVXViewerRecord::GetAt(0)->GetViewWindow())->parentWidget(); };
    viewerFrame()->setGeometry(40, 30, 420, 310);
    const QRect viewerGeometry = viewerFrame()->geometry();
    const std::string path = (folder.Root() / "layout.xml").string();
    owner_.path = path;
    frame_->GetUi().ShowToolBar(false);
    WindowPlacement docked{};
    docked.right = 800;
    docked.bottom = 150;
    frame_->GetUi().SetConsoleBarPlacement(true, docked);
    ASSERT_TRUE(uitest::WaitUntil([&] { return frame_->GetConsoleBar()->height() == 150; }));
    // Shortcuts reach only the active window (under a real X server too).
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    QTest::keyClick(frame_.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(std::filesystem::exists(path));
    WindowPlacement savedDock{};
    ASSERT_TRUE(frame_->GetUi().GetConsoleBarPlacement(true, &savedDock));

    frame_->GetCore().CloseAllViewers();
    frame_->GetCore().CloseAllReceivers();
    ASSERT_EQ(CVXViewerRecord::GetCount(), 0);
    frame_->GetUi().ShowToolBar(true);
    WindowPlacement other{};
    other.right = 800;
    other.bottom = 200;
    frame_->GetUi().SetConsoleBarPlacement(true, other);
    ASSERT_TRUE(uitest::WaitUntil([&] { return frame_->GetConsoleBar()->height() == 200; }));
    ASSERT_EQ(CVXReceiver::FindByName("Rover"), nullptr);

    prompts_.openAnswer = path;
    QTest::keyClick(frame_.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(owner_.opened, std::vector<std::string>{path});
    ASSERT_TRUE(LoadConfigurationFile(frame_->GetCore(), path));
    CVXReceiver* loaded = CVXReceiver::FindByName("Rover");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(CVXViewerRecord::GetCount(), 1);
    EXPECT_EQ(CVXViewerRecord::GetAt(0)->GetSubscribedReceivers(), std::vector<VXReceiver*>{loaded});
    ASSERT_TRUE(CVXViewerRecord::GetAt(0)->IsOpened());
    EXPECT_FALSE(frame_->GetUi().IsToolBarVisible());
    EXPECT_TRUE(uitest::WaitUntil([&] { return frame_->GetConsoleBar()->height() == 150; }));
    // Kept inside the workspace while the configuration's bars come back, then at its saved place.
    EXPECT_TRUE(uitest::WaitUntil([&] { return viewerFrame()->geometry() == viewerGeometry; }, std::chrono::seconds(2)))
        << viewerFrame()->geometry().height() << " " << viewerGeometry.height();
    WindowPlacement loadedDock{};
    ASSERT_TRUE(frame_->GetUi().GetConsoleBarPlacement(true, &loadedDock));
    EXPECT_EQ(loadedDock.bottom - loadedDock.top, savedDock.bottom - savedDock.top);
    frame_->GetCore().CloseAllViewers();
    frame_->GetCore().CloseAllReceivers();
}

// A save that cannot be carried out is said so, and the file on disk keeps its old contents.
TEST_F(MainCommandsTest, AFailedSaveIsReportedAndLeavesTheOldFileWhole)
{
    // The name is as long as a file name may be less a few characters: the file itself can be
    // opened, the temporary file beside it cannot.
    const std::filesystem::path path = folder_.Root() / (std::string(250, 'c') + ".xml");
    {
        std::ofstream old(path, std::ios::binary);
        old << "<old/>";
    }
    owner_.path = path.string();
    QTest::keyClick(frame_.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(prompts_.shown.size(), 1U);
    EXPECT_NE(prompts_.shown[0].find("could not be saved"), std::string::npos);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "<old/>");
}

TEST_F(MainCommandsTest, ClosingAConfigurationStopsWhenItsSaveFailedAndTheUserKeepsIt)
{
    owner_.path = (folder_.Root() / "missing-folder" / "setup.xml").string();
    frame_->GetUi().IncFileConnections(); // an unwritable file is then given up without a dialog
    auto* child = frame_->GetMdiArea()->addSubWindow(new QWidget());
    child->show();
    prompts_.yes = false;
    EXPECT_FALSE(frame_->CloseConfiguration());
    EXPECT_EQ(frame_->GetMdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame_->GetUi().GetFileConnections(), 1);
    prompts_.yes = true;
    EXPECT_TRUE(frame_->CloseConfiguration());
    EXPECT_TRUE(frame_->GetMdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(frame_->GetUi().GetFileConnections(), 0);
}

TEST_F(MainCommandsTest, CloseAllEndsEvenWithAChildThatRefusesAndWindowCommandsArrangeChildren)
{
    QMdiArea* area = frame_->GetMdiArea();
    for (int i = 0; i < 3; ++i)
    {
        area->addSubWindow(new QWidget())->show();
    }
    Action(res::ID_WINDOW_TILE_VERT)->trigger();
    const QList<QMdiSubWindow*> children = area->subWindowList();
    EXPECT_EQ(children[0]->geometry().top(), children[1]->geometry().top());
    EXPECT_LT(children[0]->geometry().right(), children[1]->geometry().left());
    Action(res::ID_WINDOW_TILE_HORZ)->trigger();
    EXPECT_EQ(children[0]->geometry().left(), children[1]->geometry().left());
    EXPECT_LT(children[0]->geometry().bottom(), children[1]->geometry().top());

    auto* stubborn = area->addSubWindow(new CStubbornWidget());
    stubborn->setWindowTitle(QStringLiteral("Stubborn"));
    stubborn->show();
    Action(res::ID_WINDOW_CLOSE_ALL)->trigger();
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_TRUE(uitest::WaitUntil(
        [&] { return frame_->GetEventConsole()->GetShownText().contains(QStringLiteral("Stubborn")); }));
}

// Five or more windows tile into a grid, not into one thin row or column; Cascade after a tile gives
// each window a usable size again.
TEST_F(MainCommandsTest, TileMakesAGridAndCascadeGivesUsableSizes)
{
    // Stacked: floor(sqrt(n)) columns, the last columns taking the windows left over.
    const QRect area(0, 0, 900, 600);
    const std::vector<QRect> five = TileRects(area, 5, false);
    const std::vector<QRect> expected = {QRect(0, 0, 450, 300), QRect(0, 300, 450, 300), QRect(450, 0, 450, 200),
                                         QRect(450, 200, 450, 200), QRect(450, 400, 450, 200)};
    EXPECT_EQ(five, expected);
    const std::vector<QRect> beside = TileRects(area, 5, true);
    EXPECT_EQ(beside[0], QRect(0, 0, 450, 300));
    EXPECT_EQ(beside[4], QRect(600, 300, 300, 300));
    EXPECT_EQ(TileRects(area, 3, true).back(), QRect(600, 0, 300, 600)) << "three stay side by side";
    EXPECT_EQ(TileRects(area, 9, false).size(), 9U);
    EXPECT_EQ(TileRects(area, 9, false)[4], QRect(300, 200, 300, 200));
    EXPECT_TRUE(TileRects(area, 0, false).empty());

    QMdiArea* mdi = frame_->GetMdiArea();
    for (int i = 0; i < 6; ++i)
    {
        auto* label = new QLabel(QStringLiteral("Window %1").arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        mdi->addSubWindow(label)->show();
    }
    const QRect client = mdi->viewport()->rect();
    Action(res::ID_WINDOW_TILE_HORZ)->trigger();
    for (QMdiSubWindow* child : mdi->subWindowList())
    {
        EXPECT_NEAR(child->width(), client.width() / 2, 1);
        EXPECT_NEAR(child->height(), client.height() / 3, 1);
    }
    uitest::Screenshot(*frame_, "tiled-windows.png");
    Action(res::ID_WINDOW_CASCADE)->trigger();
    for (QMdiSubWindow* child : mdi->subWindowList())
    {
        EXPECT_EQ(child->size(), mdi->subWindowList()[0]->size());
        EXPECT_GE(child->width(), client.width() / 3);
        EXPECT_GE(child->height(), client.height() / 3);
        EXPECT_LE(child->width(), client.width() * 3 / 4);
    }
    EXPECT_GT(mdi->subWindowList()[1]->x(), mdi->subWindowList()[0]->x());
}

// Cascade leaves every window's caption in sight: whole where the windows fit on one diagonal (ten
// windows in the workspace of a 1024x768 or an 800x600 screen), else its left part (icon and the start
// of the title), and every window inside the area.
TEST(CascadeRects, EveryCaptionStaysInSight)
{
    struct Case
    {
        QRect area;
        int count;
        bool whole; // every caption wholly in sight
    };
    constexpr int kStep = 25;
    const Case cases[] = {{QRect(0, 0, 1024, 600), 10, true}, {QRect(10, 20, 800, 430), 10, true},
                          {QRect(0, 0, 800, 430), 1, true},   {QRect(0, 0, 800, 430), 20, false},
                          {QRect(0, 0, 1024, 600), 25, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        SCOPED_TRACE(c.area.height());
        const std::vector<QRect> places = CascadeRects(c.area, c.count, kStep);
        ASSERT_EQ(places.size(), static_cast<std::size_t>(c.count));
        for (std::size_t i = 0; i < places.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_TRUE(c.area.contains(places[i]));
            EXPECT_GE(places[i].width(), c.area.width() / 3);
            EXPECT_GE(places[i].height(), c.area.height() / 3);
            // Later windows lie above earlier ones.
            const QRect caption(places[i].topLeft(), QSize(c.whole ? places[i].width() : 4 * kStep, kStep));
            for (std::size_t j = i + 1; j < places.size(); ++j)
            {
                EXPECT_FALSE(caption.intersects(places[j])) << "window " << j << " hides it";
            }
        }
    }
    EXPECT_TRUE(CascadeRects(QRect(0, 0, 800, 430), 0, kStep).empty());
}

// Tile and Cascade leave the icons of minimised windows, along the foot of the area, in sight.
TEST_F(MainCommandsTest, TileAndCascadeLeaveTheIconsOfMinimisedWindowsFree)
{
    const QRect area(0, 0, 900, 600);
    struct Case
    {
        const char* label;
        std::vector<QRect> icons;
        QRect expected;
    };
    const Case cases[] = {
        {"no icons", {}, area},
        {"one row", {QRect(0, 570, 160, 30), QRect(160, 570, 160, 30)}, QRect(0, 0, 900, 570)},
        {"two rows", {QRect(0, 570, 160, 30), QRect(0, 540, 160, 30)}, QRect(0, 0, 900, 540)},
        {"an icon moved up high", {QRect(300, 10, 160, 30)}, area},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AreaAboveIcons(area, c.icons), c.expected) << c.label;
    }

    QMdiArea* mdi = frame_->GetMdiArea();
    std::vector<QMdiSubWindow*> windows;
    for (int i = 0; i < 6; ++i)
    {
        auto* label = new QLabel(QStringLiteral("Window %1").arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        windows.push_back(mdi->addSubWindow(label));
        windows.back()->show();
    }
    windows[4]->showMinimized();
    windows[5]->showMinimized();
    const int iconTop = std::min(windows[4]->y(), windows[5]->y());
    ASSERT_GT(iconTop, mdi->viewport()->height() / 2) << "the icons sit along the foot";
    for (unsigned id : {res::ID_WINDOW_TILE_HORZ, res::ID_WINDOW_TILE_VERT, res::ID_WINDOW_CASCADE})
    {
        SCOPED_TRACE(id);
        Action(id)->trigger();
        int lowest = 0;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FALSE(windows[static_cast<std::size_t>(i)]->geometry().intersects(windows[4]->geometry()));
            EXPECT_FALSE(windows[static_cast<std::size_t>(i)]->geometry().intersects(windows[5]->geometry()));
            lowest = std::max(lowest, windows[static_cast<std::size_t>(i)]->geometry().bottom());
        }
        EXPECT_TRUE(windows[4]->isMinimized());
        if (id != res::ID_WINDOW_CASCADE)
        {
            EXPECT_EQ(lowest, iconTop - 1) << "the tiles reach down to the icons";
        }
        if (id == res::ID_WINDOW_TILE_HORZ)
        {
            uitest::Screenshot(*frame_, "tiled-above-icons.png");
        }
    }
}

TEST_F(MainCommandsTest, HelpPointsAtTheReadme)
{
    Action(res::ID_HELP)->trigger();
    ASSERT_EQ(prompts_.shown.size(), 1U);
    EXPECT_NE(prompts_.shown[0].find("README.md"), std::string::npos) << prompts_.shown[0];
    EXPECT_EQ(prompts_.shown[0].find(".chm"), std::string::npos) << prompts_.shown[0];
}

TEST_F(MainCommandsTest, TheFreeClientAreaEndsAtTheDockedConsoleElseAtTheStatusBar)
{
    const QRect docked = frame_->GetFreeClientRect();
    const int consoleTop = frame_->GetConsoleBar()->mapToGlobal(QPoint(0, 0)).y();
    const int toolBarBottom =
        frame_->GetToolBar()->mapToGlobal(QPoint(0, frame_->GetToolBar()->height())).y();
    EXPECT_EQ(docked.bottom(), consoleTop - 1);
    EXPECT_EQ(docked.top(), toolBarBottom);
    frame_->GetConsoleBar()->setFloating(true);
    const int statusTop = frame_->statusBar()->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_EQ(frame_->GetFreeClientRect().bottom(), statusTop - 1);
    frame_->statusBar()->hide();
    EXPECT_EQ(frame_->GetFreeClientRect().bottom(), frame_->mapToGlobal(QPoint(0, frame_->height())).y() - 1);
}

// New child frames keep inside the free area: cut to its height less 10, moved up above its bottom
// less 5, and put at the edge when they start outside it.
TEST(FrameFit, FramesAreCutMovedAndPlacedInsideTheFreeArea)
{
    const QRect area(100, 50, 800, 600); // screen coordinates
    struct Case
    {
        QRect frame;
        QRect placed; // relative to the area
    };
    const Case cases[] = {
        {QRect(150, 80, 300, 200), QRect(50, 30, 300, 200)},   // fits as it is
        {QRect(150, 80, 300, 700), QRect(50, 5, 300, 590)},    // too tall: 590, then moved up to end at 645
        {QRect(150, 500, 300, 200), QRect(50, 395, 300, 200)}, // ends below 645: moved up by 55
        {QRect(20, 10, 300, 200), QRect(0, 0, 300, 200)},      // starts left of and above the area
        {QRect(700, 80, 300, 200), QRect(0, 30, 300, 200)},    // would not fit beside its left edge
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FitViewerFrame(c.frame, area), c.placed) << c.frame.y() << " " << c.frame.height();
    }
}

// A frame placed by a configuration is kept inside the workspace: a small overrun is cut off at the far
// edge (neighbours stay neighbours), a larger one or a start outside moves the frame, which is shrunk to
// the workspace where it is larger, never below its minimum (then its top-left corner, with the
// title, stays inside).
TEST(FrameFit, RestoredFramesAreMovedAndShrunkIntoTheWorkspace)
{
    const QSize workspace(1000, 450);
    const QSize none(0, 0);
    struct Case
    {
        QRect frame;
        QSize minimum;
        QRect fitted;
    };
    const Case cases[] = {
        {QRect(10, 20, 300, 200), none, QRect(10, 20, 300, 200)},          // inside: stays
        {QRect(458, 1, 564, 218), none, QRect(458, 1, 542, 218)},          // 22 over the right edge: cut
        {QRect(621, 219, 400, 255), none, QRect(621, 219, 379, 231)},      // over the right edge and the foot
        {QRect(621, 219, 400, 255), QSize(390, 240), QRect(600, 195, 400, 255)}, // cut below the minimum: moved
        {QRect(700, 100, 400, 100), none, QRect(600, 100, 400, 100)},      // a quarter over: moved
        {QRect(-30, -5, 300, 200), none, QRect(0, 0, 300, 200)},           // starts left of and above it
        {QRect(1400, 900, 300, 200), none, QRect(700, 250, 300, 200)},     // saved on a larger screen
        {QRect(0, 0, 1500, 600), none, QRect(0, 0, 1000, 450)},            // larger than the workspace
        {QRect(100, 50, 1500, 600), QSize(1200, 100), QRect(0, 50, 1200, 400)}, // minimum wider
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame.x());
        EXPECT_EQ(FitIntoWorkspace(c.frame, workspace, c.minimum), c.fitted);
    }
}
