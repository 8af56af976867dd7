// Every dialog the menus open fits a small screen: opened through its command with receivers on
// pseudo-terminals (so that the dialogs that need one open), it lies on its screen whole, could be
// made as small as 800x600 less a caption whatever the test screen, and shows every button outside a
// scrolled body. Under a real X server of 800x600 (SARLO_SCREENSHOT_DIR set) the screenshots show it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QAbstractScrollArea>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/Receiver.h"
#include "datafiles/AlmanacEphemerisStore.h"
#include "datafiles/RecordingServices.h"
#include "pluginapi/Receiver.h"
#include "resources/Strings.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/commands/CommandDialogs.h"
#include "ui/commands/CommandNmeaDlg.h"
#include "ui/commands/HistoryCombo.h"
#include "ui/connections/ConnectionCommands.h"
#include "ui/connections/ConnectionForm.h"
#include "ui/firmware/ProgramFirmwareDialog.h"
#include "ui/frame/MainTools.h"
#include "ui/kit/UserProfile.h"
#include "ui/recording/ConverterDialogs.h"
#include "ui/recording/RecordingDialogs.h"
#include "ui/recording/RinexSetup.h"

namespace
{

// A window shown under test, its name in the failure messages and the screenshots.
void ExpectFits(QWidget& window, const std::string& name)
{
    // Tags a failure below, also one inside the uitest helpers, with the dialog's name, since many
    // dialogs go through this one function.
    SCOPED_TRACE(name);
    // Size and place are judged only after the window system has shown the window. A failure here
    // returns from this function alone, so the caller still gets to close the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    uitest::ExpectOnTheScreen(window);
    uitest::Screenshot(window, (name + ".png").c_str());
}

// A shown main frame with the menu commands installed, an open NMEA and an open TBP receiver, and
// an ASCII recording running on the NMEA one. Tests reach the dialogs through the frame's actions,
// as the menus do.
class MenuDialogsFitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the frame is made and withdrawn after it is gone, because the pointer handed
        // over is to a member of this fixture.
        SetRecordingServices(&services_);
        // A profile in a temporary folder keeps the test apart from the settings of whoever runs
        // it.
        SetUserProfilePath(profile_ / "profile.ini");
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, folder_.Root());
        ASSERT_TRUE(frame_->Create());
        InstallConverterCommands(*frame_, prompts_);
        InstallFirmwareCommand(*frame_, prompts_);
        InstallRecordingDialogs(*frame_, &prompts_);
        InstallSettingsViewsAndPrinting(*frame_);
        InstallConnectionCommands(*frame_, prompts_);
        InstallCommandDialogs(*frame_);
        frame_->setGeometry(frame_->screen()->availableGeometry());
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        // The last argument picks the protocol: 1 opens an NMEA receiver, 2 a TBP one.
        nmea_ = uitest::OpenReceiver(frame_->GetCore(), nmeaPort_.Path(), "NMEA rx", 1);
        tbp_ = uitest::OpenReceiver(frame_->GetCore(), tbpPort_.Path(), "TBP rx", 2);
        ASSERT_NE(nmea_, nullptr);
        ASSERT_NE(tbp_, nullptr);
        // Stop recording opens only while a recording runs.
        ASSERT_TRUE(nmea_->StartLog(LT_ASCII, logs_.Path().string(), "fit", 0, {}, nullptr, nullptr));
        // Comes last, when both receivers and the recording exist for it to take into account.
        frame_->RefreshReceiverDialogs();
    }
    void TearDown() override
    {
        for (CVXReceiver* receiver : {nmea_, tbp_})
        {
            // A fatal failure in SetUp skips the test body but still runs TearDown, so either
            // receiver may be null here.
            if (receiver != nullptr)
            {
                receiver->Destroy();
            }
        }
        frame_->close();
        frame_.reset();
        // These three settings are program-wide and would outlast the fixture. They are put back
        // only after the frame is destroyed, so that it still has them while closing.
        CAlmanacEphemerisStore::SetFileChooser(nullptr);
        SetUserProfilePath({});
        SetRecordingServices(nullptr);
    }

    // Runs the command; the modal dialog it opens is handed to act, then closed.
    void WithModal(unsigned command, const std::function<void(QDialog&)>& act)
    {
        bool reached = false;
        // Queued before the command runs: trigger() below does not return while the modal dialog
        // is open, so this has to fire from the dialog's own event loop. Without it the test would
        // wait for a user.
        QTimer::singleShot(0,
                           [&]
                           {
                               auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                               ASSERT_NE(dialog, nullptr);
                               reached = true;
                               act(*dialog);
                               // Ends the dialog's event loop, which lets trigger() return.
                               // Rejecting acts as Cancel, so Disconnect or Stop recording leaves
                               // the receivers and the recording in place for the dialogs that
                               // follow.
                               dialog->reject();
                           });
        QAction* action = frame_->GetAction(command);
        // Triggering a disabled action does nothing, so this tells a command that was disabled
        // from one that opened no dialog.
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
        EXPECT_TRUE(reached) << action->text().toStdString();
    }

    CRecordingServices services_;
    rectest::TempFolder profile_;
    rectest::TempFolder logs_;
    uitest::CProgramFolder folder_{"FixTable.so"};
    uitest::CFakeOwner owner_;
    uitest::CRecordingPrompts prompts_;
    // Declared after the owner, prompts and folder it is built with. TearDown destroys it by hand
    // while the pseudo-terminals declared below still exist.
    std::unique_ptr<CMainFrame> frame_;
    uitest::CPseudoTerminal nmeaPort_;
    uitest::CPseudoTerminal tbpPort_;
    // The fixture ends these through Destroy() in TearDown; null until SetUp has opened them.
    CVXReceiver* nmea_ = nullptr;
    CVXReceiver* tbp_ = nullptr;
};

} // namespace

TEST_F(MenuDialogsFitTest, EveryDialogOfTheMenusFitsTheScreen)
{
    const struct
    {
        unsigned command;
        const char* name;
    } modal[] = {
        {res::ID_NEW_CONNECTION, "fit-new-connection"},
        {res::ID_EDIT_CONNECTION, "fit-edit-connection"},
        {res::ID_DISCONNECT, "fit-disconnect"},
        {res::ID_PROGRAM_FIRMWARE, "fit-program-firmware"},
        {res::ID_OPEN_VIEWERS, "fit-view"},
        {res::ID_CONVERT_TBP_NMEA, "fit-convert-tbp-nmea"},
        {res::ID_CONVERT_TBP_GML, "fit-convert-tbp-gml"},
        {res::ID_CONVERT_TBP_TRACE, "fit-convert-tbp-trace"},
        {res::ID_CONVERT_TBP_GPX, "fit-convert-tbp-gpx"},
        {res::ID_CONVERT_NMEA_GPX, "fit-convert-nmea-gpx"},
        {res::ID_XML_CONVERTER, "fit-xml-converter"},
        {res::ID_SETTINGS, "fit-settings"},
        {res::ID_DATA_FILES, "fit-data-files"},
        {res::ID_RECORD_START, "fit-record"},
        {res::ID_RECORD_STOP, "fit-stop-recording"},
    };
    for (const auto& c : modal)
    {
        WithModal(c.command, [&](QDialog& dialog) { ExpectFits(dialog, c.name); });
    }
    // New connection's other page: the log player's.
    WithModal(res::ID_NEW_CONNECTION,
              [&](QDialog& dialog)
              {
                  // Rows count from 0, so this is the second device. The cast is to a reference
                  // and throws if the command opened some other dialog.
                  dynamic_cast<CConnectionForm&>(dialog).GetDeviceList()->setCurrentRow(1);
                  ExpectFits(dialog, "fit-new-connection-log-player");
              });

    const struct
    {
        unsigned command;
        CMainFrame::Modeless slot;
        const char* name;
    } modeless[] = {
        {res::ID_NMEA_COMMAND, CMainFrame::Modeless::NmeaCommand, "fit-nmea-command"},
        {res::ID_TBP_COMMAND, CMainFrame::Modeless::TbpCommand, "fit-tbp-command"},
        {res::ID_PAUSE, CMainFrame::Modeless::Pause, "fit-pause"},
    };
    for (const auto& c : modeless)
    {
        // A modeless dialog does not block, so trigger() returns with it open and the frame's slot
        // gives it directly, with no timer.
        frame_->GetAction(c.command)->trigger();
        QWidget* dialog = frame_->GetModeless(c.slot);
        ASSERT_NE(dialog, nullptr) << c.name;
        ExpectFits(*dialog, c.name);
        dialog->close();
    }

    // The RINEX setup opens from Record with a TBP receiver and the RINEX type chosen.
    WithModal(res::ID_RECORD_START,
              [&](QDialog& dialog)
              {
                  auto& record = dynamic_cast<CLogRecordDlg&>(dialog);
                  // Items are found by their data, here the receiver's index, not by their
                  // position or text. The receiver is chosen before the log type is looked up.
                  record.ReceiverBox()->setCurrentIndex(record.ReceiverBox()->findData(tbp_->GetIndex()));
                  QComboBox* types = record.LogTypeBox();
                  types->setCurrentIndex(types->findData(LT_RINEX));
                  ASSERT_TRUE(record.SetupButton()->isEnabled());
                  bool reached = false;
                  // The same device one level deeper: Record's event loop is already running, and
                  // the click below starts the setup's loop inside it. By then the active modal
                  // widget is the setup; if Record were still on top, the cast would give null.
                  QTimer::singleShot(0,
                                     [&]
                                     {
                                         auto* setup = qobject_cast<CRinexSetup*>(QApplication::activeModalWidget());
                                         ASSERT_NE(setup, nullptr);
                                         reached = true;
                                         ExpectFits(*setup, "fit-rinex-setup");
                                         setup->reject();
                                     });
                  QTest::mouseClick(record.SetupButton(), Qt::LeftButton);
                  EXPECT_TRUE(reached);
              });
}

// A command typed and sent as a user does: the answer shows in a field that stays in sight below the
// controls that scroll, beside Send and Close.
TEST_F(MenuDialogsFitTest, TheNmeaCommandsAnswerStaysInSight)
{
    frame_->GetAction(res::ID_NMEA_COMMAND)->trigger();
    auto* dialog = dynamic_cast<CCommandNmeaDlg*>(frame_->GetModeless(CMainFrame::Modeless::NmeaCommand));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Emptied so that the bytes read after the click on Send start with the typed command.
    nmeaPort_.Drain(std::chrono::milliseconds(200)); // the version question every opening asks
    QLineEdit* line = dialog->GetCommandBox()->lineEdit();
    QTest::mouseClick(line, Qt::LeftButton);
    QTest::keyClicks(line, QStringLiteral("$PTRK,GETCONFIG,00"));
    QPushButton* send = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
    {
        // The ampersand marks the shortcut letter and is part of the text a button returns.
        if (button->text() == QStringLiteral("&Send"))
        {
            send = button;
        }
    }
    ASSERT_NE(send, nullptr);
    QTest::mouseClick(send, Qt::LeftButton);
    // The command was typed without a checksum, but the port must get the whole sentence: checksum
    // (the XOR of the characters between $ and *, here hex 41) and CR LF.
    const std::string question = nmeatest::Sentence("PTRK,GETCONFIG,00") + "\r\n";
    EXPECT_EQ(nmeaPort_.Receive(question.size()), question);
    nmeaPort_.Send(nmeatest::Sentence("PTRK,CFG_R,00,0000,00,1000,4800,1D,0") + "\r\n");
    EXPECT_TRUE(uitest::WaitUntil([&] { return !dialog->IsWaitingAnswer(); }));
    // 4800 occurs in the answer but not in the question, so finding it shows that the field holds
    // what came back.
    EXPECT_TRUE(dialog->GetStatusFieldText().contains(QStringLiteral("4800"))) << dialog->GetStatusFieldText().toStdString();

    auto* answer = dialog->findChild<CColorStatic*>();
    ASSERT_NE(answer, nullptr);
    for (QWidget* shown : {static_cast<QWidget*>(answer), static_cast<QWidget*>(send)})
    {
        // Climbs from the widget to the dialog. A scroll area on the way would mean that the
        // widget moves with the scrolled controls.
        for (QWidget* up = shown->parentWidget(); up != dialog; up = up->parentWidget())
        {
            EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(up), nullptr) << "scrolls out of sight";
        }
        // A widget's position is relative to its parent, so it is mapped to the dialog first. The
        // whole rectangle must lie inside: a button 30 high at y 580 ends at 609 and fails in a
        // dialog 600 high.
        EXPECT_TRUE(dialog->rect().contains(QRect(shown->mapTo(dialog, QPoint(0, 0)), shown->size())));
        // Checked in screen coordinates too, since a dialog partly off the screen could hide a
        // widget that lies well inside it.
        EXPECT_TRUE(dialog->screen()->availableGeometry().contains(
            QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size())));
    }
    uitest::Screenshot(*dialog, "fit-nmea-command-answer.png");
    dialog->close();
}
