// Whom the command dialogs command while receivers come and go through the main window's connection
// commands: the receiver the user picked stays picked; only when it is gone does the dialog pick
// another, and it says so. And the way back online from a replay that a refused command names.
#include "tests/commands/CommandFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include "datafiles/RecordingServices.h"
#include "resources/CommandTexts.h"
#include "ui/connections/ConnectionCommands.h"
#include "ui/connections/ConnectionForm.h"
#include "ui/connections/DisconnectForms.h"
#include "ui/connections/EditConnectionForm.h"
#include "ui/kit/SmallControls.h"

namespace
{

using cmdtest::Q;
using cmdtest::ReceiverSpec;

class CommandReceiverChoiceTest : public cmdtest::CommandDialogTest
{
protected:
    void SetUp() override
    {
        CommandDialogTest::SetUp();
        InstallConnectionCommands(*frame_, prompts_);
        // Replay plays the kept messages through the replayer the recording services make.
        InstallRecordingServices();
    }

    // Runs the main-window command whose modal dialog the function drives; the function must end
    // the dialog.
    template <class Dialog> void RunModal(unsigned command, const std::function<void(Dialog&)>& drive)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
            {
                ADD_FAILURE() << "the command's dialog did not come";
                if (QWidget* other = QApplication::activeModalWidget())
                {
                    other->close();
                }
                return;
            }
            seen = true;
            drive(*dialog);
            if (dialog->isVisible())
            {
                ADD_FAILURE() << "the dialog was left open";
                dialog->reject();
            }
        });
        frame_->UpdateActions();
        QAction* action = frame_->GetAction(command);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_TRUE(seen);
    }

    // File > New Connection...: the answering device, the name and the protocol, Create.
    void NewConnection(const std::string& name, bool tbp)
    {
        RunModal<CConnectionForm>(res::ID_NEW_CONNECTION, [&](CConnectionForm& dialog) {
            QListWidget* devices = dialog.GetDeviceList();
            const QList<QListWidgetItem*> rows = devices->findItems(QStringLiteral("answering test device"), Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, devices->visualItemRect(rows[0]).center());
            QRadioButton* protocol = dialog.GetOutRadio(tbp ? 1 : 0);
            QTest::mouseClick(protocol, Qt::LeftButton, {}, QPoint(6, protocol->height() / 2));
            dialog.GetNameEdit()->selectAll();
            QTest::keyClicks(dialog.GetNameEdit(), Q(name));
            QTest::mouseClick(dialog.GetCreateButton(), Qt::LeftButton);
        });
    }

    // File > Edit Connection...: the receiver renamed, Apply, Close.
    void Rename(const std::string& from, const std::string& to)
    {
        RunModal<CEditConnectionForm>(res::ID_EDIT_CONNECTION, [&](CEditConnectionForm& dialog) {
            QTreeWidget* list = dialog.GetList();
            const QList<QTreeWidgetItem*> rows = list->findItems(Q(from), Qt::MatchExactly, 0);
            ASSERT_EQ(rows.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
            dialog.GetNameEdit()->selectAll();
            QTest::keyClicks(dialog.GetNameEdit(), Q(to));
            QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Close")), Qt::LeftButton);
        });
    }

    // File > Disconnect...: the receiver's row, then the button.
    void Disconnect(const std::string& name, bool replayOnline)
    {
        RunModal<CDisconnectForm>(res::ID_DISCONNECT, [&](CDisconnectForm& dialog) {
            QTreeWidget* list = dialog.GetList();
            const QList<QTreeWidgetItem*> rows = list->findItems(Q(name), Qt::MatchExactly, 0);
            ASSERT_EQ(rows.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
            QTest::mouseClick(replayOnline ? dialog.GetReplayOnlineButton() : dialog.GetDisconnectButton(),
                              Qt::LeftButton);
        });
    }

    // The replay window of the receiver, by its title; null when there is none.
    QMdiSubWindow* ReplayWindow(const std::string& name)
    {
        for (QMdiSubWindow* window : frame_->GetMdiArea()->subWindowList())
        {
            if (window->windowTitle() == QStringLiteral("Automatic log player for ") + Q(name))
            {
                return window;
            }
        }
        return nullptr;
    }

    // Get Version goes to the named receiver and to no other.
    void ExpectCommandsGoTo(CCommandBaseDlg* dialog, const std::string& name)
    {
        std::vector<CVXReceiver*> others;
        for (const char* other : {"First", "Quiet", "Hushed", "Third"})
        {
            if (other != name && CVXReceiver::FindByName(other) != nullptr)
            {
                others.push_back(CVXReceiver::FindByName(other));
                Device(others.back()).ClearWritten();
            }
        }
        CVXReceiver* target = CVXReceiver::FindByName(name);
        ASSERT_NE(target, nullptr);
        Device(target).ClearWritten();
        Click(dialog, Q(res::kCmdGetVersion));
        WaitWritten(target, 1);
        EXPECT_TRUE(cmdtest::WaitFor([&] { return !dialog->IsWaitingAnswer(); }));
        for (CVXReceiver* other : others)
        {
            EXPECT_TRUE(Device(other).Written().empty()) << "written to " << *other->GetName();
        }
    }

    static std::string SelectedName(CCommandBaseDlg* dialog)
    {
        CVXReceiver* receiver = dialog->GetReceiverList()->GetSelectedReceiver();
        return receiver != nullptr ? *receiver->GetName() : std::string();
    }
};

// In both dialogs the user picks "Quiet", not the first receiver of the dialog's protocol; every
// refresh of the receiver lists keeps it, and its commands go to it alone. Once it is disconnected
// the dialog picks the first and says so.
TEST_F(CommandReceiverChoiceTest, TheChosenReceiverStaysChosenUntilItIsGone)
{
    for (const bool tbp : {false, true})
    {
        SCOPED_TRACE(tbp ? "TBP" : "NMEA");
        const int kind = tbp ? 2 : 1;
        ASSERT_NE(OpenReceiver({kind, 2, false, false, "First"}), nullptr);
        CVXReceiver* quiet = OpenReceiver({kind, 2, false, false, "Quiet"});
        ASSERT_NE(quiet, nullptr);
        CCommandBaseDlg* dialog =
            tbp ? static_cast<CCommandBaseDlg*>(OpenDialog<CCommandTbpDlg>()) : OpenDialog<CCommandNmeaDlg>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(SelectedName(dialog), "First");
        PickRow(dialog->GetReceiverList(), 2);
        ASSERT_EQ(SelectedName(dialog), "Quiet");

        struct Step
        {
            const char* cause;
            std::function<void()> run;
        };
        const Step steps[] = {
            {"new connection", [&] { NewConnection("Third", tbp); }},
            {"edit connection", [&] { Rename("Quiet", "Hushed"); }},
            {"switch to replay", [&] { Disconnect("First", true); }},
            {"end of replay",
             [&] {
                 QMdiSubWindow* replay = ReplayWindow("First");
                 ASSERT_NE(replay, nullptr);
                 prompts_.yes = true;
                 replay->close();
                 ASSERT_EQ(CVXReceiver::FindByName("First")->GetState(), kStateOnline);
             }},
            {"removal of another", [&] { Disconnect("Third", false); }},
        };
        std::string expected = "Quiet";
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.cause);
            step.run();
            if (std::string(step.cause) == "edit connection")
            {
                expected = "Hushed";
            }
            EXPECT_EQ(SelectedName(dialog), expected);
            EXPECT_TRUE(dialog->GetStatusFieldText().isEmpty()) << dialog->GetStatusFieldText().toStdString();
            ExpectCommandsGoTo(dialog, expected);
        }

        // The chosen receiver goes: the first one takes its place, and the status field names both.
        Disconnect("Hushed", false);
        EXPECT_EQ(SelectedName(dialog), "First");
        EXPECT_EQ(dialog->GetStatusFieldText(),
                  QStringLiteral(" The receiver \"Hushed\" was closed: commands now go to \"First\"."));
        EXPECT_EQ(dialog->GetStatusFieldColor(), QColor(255, 0, 0));
        uitest::Screenshot(*dialog, tbp ? "tbp-command-receiver-closed.png" : "nmea-command-receiver-closed.png");
        ExpectCommandsGoTo(dialog, "First");
        // With no receiver left the field says that the chosen one was closed.
        Disconnect("First", false);
        EXPECT_TRUE(dialog->GetReceiverList()->IsNoneSelected());
        EXPECT_TRUE(dialog->GetStatusFieldText().endsWith(QStringLiteral("\n The receiver \"First\" was closed.")))
            << dialog->GetStatusFieldText().toStdString();
        dialog->close();
        ASSERT_TRUE(cmdtest::WaitFor([&] { return frame_->GetAction(res::ID_NMEA_COMMAND)->isEnabled() &&
                                                  frame_->GetAction(res::ID_TBP_COMMAND)->isEnabled(); }));
    }
}

// A chosen receiver that is still there but lost its protocols (their restart failed) is not listed
// any more: the dialog picks another and says why, without calling it closed.
TEST_F(CommandReceiverChoiceTest, AChosenReceiverWithoutProtocolsIsNotCalledClosed)
{
    ASSERT_NE(OpenReceiver({1, 2, false, false, "First"}), nullptr);
    CVXReceiver* quiet = OpenReceiver({1, 2, false, false, "Quiet"});
    ASSERT_NE(quiet, nullptr);
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    PickRow(dialog->GetReceiverList(), 2);
    ASSERT_EQ(SelectedName(dialog), "Quiet");

    quiet->RemoveAllProtocols();
    dialog->RefreshReceivers();
    EXPECT_EQ(SelectedName(dialog), "First");
    EXPECT_EQ(dialog->GetStatusFieldText(),
              QStringLiteral(" The receiver \"Quiet\" has no NMEA or TBP protocol any more: commands now go to "
                             "\"First\"."));
    ExpectCommandsGoTo(dialog, "First");
}

// "Not connected" picked by the user stays picked when a receiver comes; a dialog that had none to
// offer picks the new one as on opening.
TEST_F(CommandReceiverChoiceTest, NotConnectedPickedByTheUserStaysAndAnEmptyDialogTakesTheNewReceiver)
{
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->GetReceiverList()->HasNoReceivers());
    NewConnection("First", false);
    EXPECT_EQ(SelectedName(dialog), "First");

    PickRow(dialog->GetReceiverList(), 0);
    NewConnection("Third", false);
    EXPECT_TRUE(dialog->GetReceiverList()->IsNoneSelected());
    EXPECT_EQ(dialog->GetReceiverList()->GetReceiverCount(), 2);
    EXPECT_FALSE(Button(dialog, Q(res::kCmdGetVersion))->isEnabled());
}

// A command to a replaying receiver names its replay window; closing that window and answering Yes
// brings the receiver back online, and the next command goes out.
TEST_F(CommandReceiverChoiceTest, TheRefusedCommandNamesTheReplayWindowThatLeadsBackOnline)
{
    CVXReceiver* receiver = OpenReceiver({1, 2, false, false, "Rover"});
    ASSERT_NE(receiver, nullptr);
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    Disconnect("Rover", true);
    ASSERT_EQ(receiver->GetState(), kStateReplay);

    Click(dialog, Q(res::kCmdGetVersion));
    EXPECT_EQ(dialog->GetStatusFieldText(),
              QStringLiteral(" ERROR! The message has not been sent.\n The receiver is replaying: close its window "
                             "\"Automatic log player for Rover\" and answer Yes to take it back online."));
    uitest::Screenshot(*dialog, "nmea-command-replay-way-back.png");
    // The Disconnect dialog does not offer it: its device is closed.
    RunModal<CDisconnectForm>(res::ID_DISCONNECT, [](CDisconnectForm& disconnect) {
        EXPECT_EQ(disconnect.GetList()->topLevelItemCount(), 0);
        QTest::mouseClick(disconnect.GetCancelButton(), Qt::LeftButton);
    });

    QMdiSubWindow* replay = ReplayWindow("Rover");
    ASSERT_NE(replay, nullptr);
    prompts_.yes = true;
    prompts_.shown.clear();
    replay->close();
    EXPECT_EQ(prompts_.shown,
              std::vector<std::string>{"Replayer of receiver \"Rover\" was closed. Do you want to switch to online mode?"});
    EXPECT_EQ(receiver->GetState(), kStateOnline);
    EXPECT_TRUE(receiver->IsDeviceOpen());
    ExpectCommandsGoTo(dialog, "Rover");
    EXPECT_FALSE(dialog->GetStatusFieldText().contains(QStringLiteral("ERROR")));
}

} // namespace
