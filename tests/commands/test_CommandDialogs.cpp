// The TBP and NMEA command dialogs with receivers on the answering test device: answers shown, the
// wait and its time-out, error answers, receiver choice, the free-text box and its history.
#include "tests/commands/CommandFixture.h"

#include <QLineEdit>
#include <QSettings>
#include <QTreeWidget>

#include <cstdlib>

#include "core/AppSettings.h"
#include "datafiles/RecordingServices.h"
#include "resources/CommandTexts.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/nmea/PtrkCases.h"
#include "ui/commands/DatumTable.h"
#include "ui/commands/HistoryCombo.h"
#include "ui/frame/OutputConsole.h"
#include "ui/kit/SmallControls.h"

namespace
{

using cmdtest::CommandDialogTest;
using cmdtest::Q;
using cmdtest::ReceiverSpec;

const QColor kGreen(0, 127, 0);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// The version texts of the device's answers, in the two formats of the dialogs.
const QString kFirstVersionText = QStringLiteral(
    "S/W Version:\tV1.2.3\nBaseBand Type:\t1\nFlash Type:\t2\nTBP Version:\tTBP_00.09\nRFIC: 3\tRF Mode: 4\tRF "
    "CS: 5\nMCLK: 6");

TEST_F(CommandDialogTest, VersionAnswersAreShownForNmeaAndBothTbpVariants)
{
    struct Case
    {
        const char* label;
        ReceiverSpec receiver;
        QString expected;
    };
    const Case cases[] = {
        {"NMEA, first version format", {1, 1}, kFirstVersionText},
        // The NMEA answer of the second format carries no nominal clock.
        {"NMEA, second version format",
         {1, 2},
         "S/W Version:\tV2.0.1\nBaseBand Type:\t7\nFlash Type:\t8\nTBP Version:\tTBP_01.00\nRFIC: 1, RF Mode: "
         "2, RF CS: 3, TCXO PPB: 4, TCXO FRQ: 26000000\nNOMINAL MCLK: 0, NOMINAL MCLK FRACTION: 0"},
        {"TBP, first variant", {2, 1}, kFirstVersionText},
        {"TBP, second variant",
         {2, 2},
         "S/W Version:\tV2.0.1\nBaseBand Type:\t7\nFlash Type:\t8\nTBP Version:\tTBP_01.00\nRFIC: 1, RF Mode: "
         "2, RF CS: 3, TCXO PPB: 4, TCXO FRQ: 26000000\nNOMINAL MCLK: 16, NOMINAL MCLK FRACTION: 5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CVXReceiver* receiver = OpenReceiver(c.receiver);
        ASSERT_NE(receiver, nullptr);
        CCommandBaseDlg* dialog = OpenDialogFor(c.receiver);
        ASSERT_NE(dialog, nullptr);
        Click(dialog, Q(res::kCmdGetVersion));
        EXPECT_TRUE(dialog->IsWaitingAnswer());
        EXPECT_TRUE(dialog->IsAnswerTimerRunning());
        EXPECT_TRUE(cmdtest::WaitFor([&] { return dialog->GetStatusFieldText() == c.expected; }))
            << dialog->GetStatusFieldText().toStdString();
        EXPECT_EQ(dialog->GetStatusFieldColor(), kGreen);
        EXPECT_FALSE(dialog->IsWaitingAnswer());
        EXPECT_FALSE(dialog->IsAnswerTimerRunning());
        CloseBoth(dialog, receiver);
    }
}

TEST_F(CommandDialogTest, DatumQuerySelectsTheAnsweredDatumAndADatumSetIsConfirmed)
{
    struct Case
    {
        const char* label;
        ReceiverSpec receiver;
        // What the status shows after the confirmation of the set.
        QString confirmation;
    };
    const Case cases[] = {
        {"NMEA", {1, 2}, "\nAnswer:\n" + QString::fromStdString(nmeatest::Sentence("PTRK,CFG_S,16"))},
        {"TBP, first variant", {2, 1}, Q(res::kStatusAnswerReceived)},
        {"TBP, second variant", {2, 2}, Q(res::kStatusAnswerReceived)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CVXReceiver* receiver = OpenReceiver(c.receiver);
        ASSERT_NE(receiver, nullptr);
        CCommandBaseDlg* dialog = OpenDialogFor(c.receiver);
        ASSERT_NE(dialog, nullptr);

        // The datum option builds the query; Send sends it and the answer (datum 221) is selected.
        // The protocol's own version request goes out just before it: its answer arrives first,
        // during the wait, and is not taken for the datum.
        Click(dialog, Q(res::kCmdDatum));
        receiver->GetProtocol(0)->SendVersionRequest();
        Click(dialog, QStringLiteral("&Send"));
        ASSERT_TRUE(cmdtest::WaitFor([&] { return dialog->GetDatumList()->currentIndex() >= 0; }));
        EXPECT_EQ(dialog->GetDatumList()->currentText(), QStringLiteral("KKJ     (221)"));
        EXPECT_EQ(dialog->GetStatusFieldColor(), kGreen);
        EXPECT_FALSE(dialog->IsWaitingAnswer());

        // Choosing datum 5 sends nothing by itself; Send sets it and the confirmation is shown.
        Device(receiver).ClearWritten();
        cmdtest::CommandDialogTest::PickRow(dialog->GetDatumList(), 5);
        QTest::qWait(50);
        EXPECT_TRUE(Device(receiver).Written().empty());
        Click(dialog, QStringLiteral("&Send"));
        EXPECT_TRUE(WaitStatus(dialog, c.confirmation)) << dialog->GetStatusFieldText().toStdString();
        CloseBoth(dialog, receiver);
    }
}

// A receiver that is not online, or whose device went away, takes no command: the status names its
// state and the way back, not the board and cable, and nothing is awaited.
TEST_F(CommandDialogTest, ACommandToAReceiverThatReplaysIsPausedOrLostItsDeviceSaysSo)
{
    struct Case
    {
        const char* label;
        int state;
        // The device lets its port go and tells the receiver, as one pulled out does (paused or not).
        bool lost;
        std::string status;
        const char* screenshot;
    };
    const std::string lost =
        " ERROR! The message has not been sent.\n Device lost: /dev/ttyUSB0 went away "
        "(hang-up).\n Once it is plugged in again: Pause, then Resume in File > Pause, or "
        "Apply in File > Edit Connection.";
    const std::string pausedLost =
        " ERROR! The message has not been sent.\n Paused; device lost: /dev/ttyUSB0 "
        "went away (hang-up).\n Once it is plugged in again: Pause, then Resume in "
        "File > Pause, or Apply in File > Edit Connection.";
    const Case cases[] = {
        {"replay", kStateReplay, false,
         " ERROR! The message has not been sent.\n The receiver is replaying: close its window \"Automatic log "
         "player for Receiver\" and answer Yes to take it back online.",
         "command-replay.png"},
        {"paused", kStatePaused, false, std::string(res::kStatusNotSentPaused), "command-paused.png"},
        {"lost", kStateOnline, true, lost, "command-device-lost.png"},
        {"paused and lost", kStatePaused, true, pausedLost, nullptr},
    };
    // Replay plays the kept messages through the replayer the recording services make.
    InstallRecordingServices();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const ReceiverSpec spec{1, 2};
        CVXReceiver* receiver = OpenReceiver(spec);
        ASSERT_NE(receiver, nullptr);
        CCommandBaseDlg* dialog = OpenDialogFor(spec);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(receiver->SetState(c.state) || receiver->GetState() == c.state);
        ASSERT_EQ(receiver->GetState(), c.state);
        if (c.lost)
        {
            receiver->CloseDevice();
            receiver->OnDeviceFailed("/dev/ttyUSB0 went away (hang-up)");
        }
        Click(dialog, Q(res::kCmdGetVersion));
        EXPECT_EQ(dialog->GetStatusFieldText(), Q(c.status));
        EXPECT_FALSE(Q(c.status).contains(QStringLiteral("cable")));
        EXPECT_EQ(dialog->GetStatusFieldColor(), kRed);
        EXPECT_FALSE(dialog->IsWaitingAnswer());
        if (c.screenshot != nullptr)
        {
            uitest::Screenshot(*dialog, c.screenshot);
        }
        CloseBoth(dialog, receiver);
    }
}

TEST_F(CommandDialogTest, ASilentReceiverEndsTheWaitWithTheTimeOut)
{
    CCommandBaseDlg::SetAnswerTimeout(std::chrono::milliseconds(200));
    CVXReceiver* receiver = OpenReceiver({2, 2, true});
    ASSERT_NE(receiver, nullptr);
    CCommandTbpDlg* dialog = OpenDialog<CCommandTbpDlg>();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, Q(res::kCmdGetVersion));
    EXPECT_TRUE(dialog->GetStatusFieldText().contains(Q(res::kStatusWaiting)));
    EXPECT_TRUE(WaitStatus(dialog, Q(res::kStatusNoAnswer)));
    EXPECT_EQ(dialog->GetStatusFieldText(), Q(res::kStatusNoAnswer));
    EXPECT_EQ(dialog->GetStatusFieldColor(), kRed);
    EXPECT_FALSE(dialog->IsWaitingAnswer());
    EXPECT_FALSE(dialog->IsAnswerTimerRunning());
}

TEST_F(CommandDialogTest, AnErrorAnswerIsShownInRedAndAnAnswerNobodyAwaitsIsIgnored)
{
    CVXReceiver* receiver = OpenReceiver({1, 2, false, true});
    ASSERT_NE(receiver, nullptr);
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, Q(res::kCmdGetVersion));
    const QString error = Q(res::kStatusErrorAnswer) + QString::fromStdString(nmeatest::Sentence("PTRK,ERR,01"));
    EXPECT_TRUE(WaitStatus(dialog, error)) << dialog->GetStatusFieldText().toStdString();
    EXPECT_EQ(dialog->GetStatusFieldColor(), kRed);
    EXPECT_FALSE(dialog->IsWaitingAnswer());

    // Stop waits for nothing: answers that come now change nothing, error answers included.
    Click(dialog, Q(res::kCmdStop));
    const QString shown = dialog->GetStatusFieldText();
    for (const char* body : {"PTRK,ERR,02", "PTRK,CFG_R,09,V1,1,2,TBP_00.09,3,4,5,6"})
    {
        const std::string answer = nmeatest::Sentence(body) + "\r\n";
        receiver->OnData(reinterpret_cast<const std::uint8_t*>(answer.data()), static_cast<std::uint16_t>(answer.size()));
    }
    QTest::qWait(100);
    EXPECT_EQ(dialog->GetStatusFieldText(), shown);
}

TEST_F(CommandDialogTest, ReceiverChoiceEnablesOnlyTheDialogsOwnProtocol)
{
    // No receiver at all.
    CCommandTbpDlg* tbp = OpenDialog<CCommandTbpDlg>();
    ASSERT_NE(tbp, nullptr);
    EXPECT_EQ(tbp->GetStatusFieldText(), Q(res::kStatusSelectReceiver));
    EXPECT_FALSE(Button(tbp, Q(res::kCmdGetVersion))->isEnabled());
    tbp->close();

    // An NMEA receiver in the TBP dialog, then in the NMEA dialog.
    CVXReceiver* receiver = OpenReceiver({1, 2});
    ASSERT_NE(receiver, nullptr);
    ASSERT_TRUE(cmdtest::WaitFor([&] { return frame_->GetAction(res::ID_TBP_COMMAND)->isEnabled(); }));
    tbp = OpenDialog<CCommandTbpDlg>();
    ASSERT_NE(tbp, nullptr);
    PickRow(tbp->GetReceiverList(), 1);
    EXPECT_EQ(tbp->GetStatusFieldText(), Q(res::kStatusSelectTbpReceiver));
    EXPECT_EQ(tbp->GetStatusFieldColor(), kBlue);
    for (const auto& caption : {res::kCmdGetVersion, res::kCmdStop, res::kCmdTbpMask, res::kCmdSwitchToNmea})
    {
        EXPECT_FALSE(Button(tbp, Q(caption))->isEnabled()) << caption;
    }
    CCommandNmeaDlg* nmea = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(nmea, nullptr);
    EXPECT_TRUE(Button(nmea, Q(res::kCmdGetVersion))->isEnabled());
    // "Not connected" disables the commands again.
    PickRow(nmea->GetReceiverList(), 0);
    EXPECT_EQ(nmea->GetStatusFieldText(), Q(res::kStatusSelectReceiver));
    EXPECT_FALSE(Button(nmea, Q(res::kCmdGetVersion))->isEnabled());
}

TEST_F(CommandDialogTest, TheStartModeIsSharedAndStartOnlyFollowsAChosenMode)
{
    CVXReceiver* receiver = OpenReceiver({1, 2});
    ASSERT_NE(receiver, nullptr);
    CCommandNmeaDlg* nmea = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(nmea, nullptr);
    EXPECT_FALSE(Button(nmea, Q(res::kCmdStart))->isEnabled());
    Click(nmea, Q(res::kCmdStartModeNames[2]));
    EXPECT_TRUE(Button(nmea, Q(res::kCmdStart))->isEnabled());
    // Built, not sent: the box shows the command.
    EXPECT_EQ(nmea->GetCommandBox()->currentText(), QStringLiteral("$PTRK,START,HOT"));
    QTest::qWait(50);
    EXPECT_TRUE(Device(receiver).Written().empty());
    nmea->close();
    ASSERT_TRUE(cmdtest::WaitFor([&] { return frame_->GetAction(res::ID_NMEA_COMMAND)->isEnabled(); }));
    // The mode outlives the dialog and shows in the other one.
    nmea = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(nmea, nullptr);
    EXPECT_TRUE(Button(nmea, Q(res::kCmdStartModeNames[2]))->isChecked());
    CCommandTbpDlg* tbp = OpenDialog<CCommandTbpDlg>();
    ASSERT_NE(tbp, nullptr);
    EXPECT_TRUE(Button(tbp, Q(res::kCmdStartModeNames[2]))->isChecked());
}

// Start without a start mode would send a stop: it is disabled in both dialogs, with the NMEA output
// configuration ticked as well; once a mode is chosen Start sends it and promises no answer.
TEST_F(CommandDialogTest, StartWithoutAStartModeSendsNothing)
{
    struct Case
    {
        const char* label;
        ReceiverSpec receiver;
        std::size_t frames; // written by Start with a mode: TBP stops first
    };
    const Case cases[] = {{"NMEA", {1, 2}, 1}, {"TBP", {2, 2}, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ResetCommandValues();
        CVXReceiver* receiver = OpenReceiver(c.receiver);
        ASSERT_NE(receiver, nullptr);
        CCommandBaseDlg* dialog = OpenDialogFor(c.receiver);
        ASSERT_NE(dialog, nullptr);
        QAbstractButton* start = Button(dialog, Q(res::kCmdStart));
        ASSERT_NE(start, nullptr);
        EXPECT_FALSE(start->isEnabled());
        if (c.receiver.protocolKind == 1)
        {
            Click(dialog, Q(res::kCmdOutputConfig));
            EXPECT_FALSE(start->isEnabled());
        }
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(Device(receiver).Written().empty());
        EXPECT_FALSE(dialog->GetStatusFieldText().contains(Q(res::kStatusSent)));

        Click(dialog, Q(res::kCmdStartModeNames[1]));
        Click(dialog, Q(res::kCmdStart));
        const std::vector<std::string> written = WaitWritten(receiver, c.frames);
        EXPECT_EQ(written.size(), c.frames);
        if (c.receiver.protocolKind == 1 && !written.empty())
        {
            EXPECT_EQ(written.back(), nmeatest::Sentence("PTRK,START,WARM") + "\r\n");
        }
        EXPECT_TRUE(dialog->GetStatusFieldText().contains(Q(res::kStatusSent)));
        EXPECT_FALSE(dialog->GetStatusFieldText().contains(Q(res::kStatusWaiting)));
        EXPECT_FALSE(dialog->IsWaitingAnswer());
        CloseBoth(dialog, receiver);
    }
}

// The answer wait lasts ten seconds from the moment its question was written, for a command and for
// typed text alike, on a clock the test moves: the typed text goes out 300 ms after the command, and
// each wait ends exactly ten seconds after its own question.
TEST_F(CommandDialogTest, TheAnswerWaitLastsTenSecondsFromItsQuestionForCommandsAndTypedText)
{
    using namespace std::chrono_literals;
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
    CCommandBaseDlg::SetAnswerClock([now] { return *now; });
    CCommandBaseDlg::SetAnswerTimeout(CCommandBaseDlg::kDefaultAnswerTimeout);
    CVXReceiver* tbpReceiver = OpenReceiver({2, 2, true, false, "TBP"});
    CVXReceiver* nmeaReceiver = OpenReceiver({1, 2, true, false, "NMEA"});
    ASSERT_NE(tbpReceiver, nullptr);
    ASSERT_NE(nmeaReceiver, nullptr);
    CCommandTbpDlg* tbp = OpenDialog<CCommandTbpDlg>();
    CCommandNmeaDlg* nmea = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(tbp, nullptr);
    ASSERT_NE(nmea, nullptr);
    const auto sent = *now;
    Click(tbp, Q(res::kCmdGetVersion));
    *now += 300ms;
    CHistoryCombo* box = nmea->GetCommandBox();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("$PTRK,GETCONFIG,00"));
    Click(nmea, QStringLiteral("&Send"));
    for (CCommandBaseDlg* dialog : std::initializer_list<CCommandBaseDlg*>{tbp, nmea})
    {
        EXPECT_TRUE(dialog->IsWaitingAnswer());
        EXPECT_TRUE(dialog->IsAnswerTimerRunning());
        EXPECT_TRUE(dialog->GetStatusFieldText().contains(Q(res::kStatusWaiting)));
    }
    struct Step
    {
        std::chrono::milliseconds after; // since the command was written
        bool tbpWaits;
        bool nmeaWaits;
    };
    const Step steps[] = {{9999ms, true, true}, {10000ms, false, true}, {10299ms, false, true}, {10300ms, false, false}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.after.count());
        *now = sent + step.after;
        tbp->CheckAnswerWait();
        nmea->CheckAnswerWait();
        EXPECT_EQ(tbp->IsWaitingAnswer(), step.tbpWaits);
        EXPECT_EQ(nmea->IsWaitingAnswer(), step.nmeaWaits);
        EXPECT_EQ(tbp->IsAnswerTimerRunning(), step.tbpWaits);
        EXPECT_EQ(nmea->IsAnswerTimerRunning(), step.nmeaWaits);
    }
    for (CCommandBaseDlg* dialog : std::initializer_list<CCommandBaseDlg*>{tbp, nmea})
    {
        EXPECT_EQ(dialog->GetStatusFieldText(), Q(res::kStatusNoAnswer));
    }
    CCommandBaseDlg::SetAnswerClock({});
}

// Receivers with very long names: both dialogs stay on the screen with every button on them, the
// chosen receiver elided in the middle (its protocol still shown) and whole in the tool tip.
TEST_F(CommandDialogTest, LongReceiverNamesAreElidedAndBothDialogsStayOnTheScreen)
{
    const std::string nmeaName(240, 'W');
    const std::string tbpName = "T" + std::string(239, 'M');
    CVXReceiver* nmeaReceiver = OpenReceiver({1, 2, false, false, nmeaName});
    CVXReceiver* tbpReceiver = OpenReceiver({2, 2, false, false, tbpName});
    ASSERT_NE(nmeaReceiver, nullptr);
    ASSERT_NE(tbpReceiver, nullptr);
    CCommandNmeaDlg* nmea = OpenDialog<CCommandNmeaDlg>();
    CCommandTbpDlg* tbp = OpenDialog<CCommandTbpDlg>();
    ASSERT_NE(nmea, nullptr);
    ASSERT_NE(tbp, nullptr);
    const std::pair<CCommandBaseDlg*, QString> cases[] = {
        {nmea, Q(nmeaName) + QStringLiteral(" (Protocol: NMEA)")},
        {tbp, Q(tbpName) + QStringLiteral(" (Protocol: TBP)")},
    };
    for (const auto& [dialog, row] : cases)
    {
        SCOPED_TRACE(row.left(1).toStdString());
        uitest::ExpectOnTheScreen(*dialog);
        uitest::ExpectElidedName(*dialog->GetReceiverList(), row);
        EXPECT_TRUE(dialog->GetReceiverList()->ShownText().endsWith(row.right(10)));
        // The whole row stays what the dialog works with.
        EXPECT_EQ(dialog->GetReceiverList()->GetSelectedText(), row.toStdString());
    }
    uitest::Screenshot(*nmea, "nmea-command-long-name.png");
    uitest::Screenshot(*tbp, "tbp-command-long-name.png");
}

TEST_F(CommandDialogTest, TypedTextGoesOutWithAFreshChecksumAndJoinsTheHistory)
{
    CVXReceiver* receiver = OpenReceiver({1, 2});
    ASSERT_NE(receiver, nullptr);
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    CHistoryCombo* box = dialog->GetCommandBox();
    struct Case
    {
        const char* typed;
        std::string body; // what goes out between "$" and "*"
    };
    const Case cases[] = {
        {"$PTRK,GETCONFIG,00*FF", "PTRK,GETCONFIG,00"}, // a wrong checksum is replaced
        {"  $PTRK,STOP  ", "PTRK,STOP"},                // no checksum: one is appended
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        Device(receiver).ClearWritten();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(c.typed));
        Click(dialog, QStringLiteral("&Send"));
        const std::vector<std::string> written = WaitWritten(receiver, 1);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0], nmeatest::Sentence(c.body) + "\r\n");
        EXPECT_EQ(box->itemText(0), QString::fromStdString("$" + c.body));
    }
    // A wait for the answer to typed text always has its timer.
    EXPECT_EQ(dialog->IsWaitingAnswer(), dialog->IsAnswerTimerRunning());

    // Text without '$', and text with a line break, go nowhere and stay out of the history.
    const int entries = box->count();
    Device(receiver).ClearWritten();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("PTRK,STOP"));
    Click(dialog, QStringLiteral("&Send"));
    EXPECT_EQ(dialog->GetStatusFieldText(), Q(res::kStatusNeedDollar));
    box->setEditText(QStringLiteral("$PTRK,STOP\r\n$PTRK,SLEEP"));
    emit box->lineEdit()->textEdited(box->currentText());
    Click(dialog, QStringLiteral("&Send"));
    EXPECT_EQ(dialog->GetStatusFieldText(), Q(res::kStatusNoLineBreaks));
    EXPECT_EQ(dialog->GetStatusFieldColor(), kRed);
    QTest::qWait(50);
    EXPECT_TRUE(Device(receiver).Written().empty());
    EXPECT_EQ(box->count(), entries);
}

// Spaces typed into the command box are text, not the Space tag key; the same key tags on a button.
TEST_F(CommandDialogTest, TheCommandBoxTakesTagKeysAsText)
{
    CVXReceiver* receiver = OpenReceiver({1, 2});
    ASSERT_NE(receiver, nullptr);
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    CAppSettings& settings = frame_->GetCore().GetSettings();
    settings.SetTag(0, "BOX", (0x39U << 16) | 0x02000000U, true); // Space
    frame_->GetAction(res::ID_TAGGING)->trigger();
    ASSERT_TRUE(settings.IsTaggingEnabled());
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    CHistoryCombo* box = dialog->GetCommandBox();
    box->setFocus();
    box->lineEdit()->selectAll();
    for (const char c : std::string("$PTRK,GET VERSION"))
        QTest::keyClick(dialog->windowHandle(), c);
    EXPECT_EQ(box->currentText(), QStringLiteral("$PTRK,GET VERSION"));
    QAbstractButton* stop = Button(dialog, Q(res::kCmdStop));
    ASSERT_NE(stop, nullptr);
    stop->setFocus();
    QTest::keyClick(dialog->windowHandle(), ' ');
    const auto tagLines = [&] { return frame_->GetEventConsole()->GetShownText().count(QStringLiteral("tag: BOX")); };
    EXPECT_TRUE(cmdtest::WaitFor([&] { return tagLines() >= 1; }));
    QTest::qWait(50);
    EXPECT_EQ(tagLines(), 1);
}

TEST_F(CommandDialogTest, TheHistoryKeepsTwentyFiveEntriesWithoutRepeatsAcrossARestart)
{
    {
        std::unique_ptr<QSettings> profile = OpenUserProfile();
        for (int i = 0; i < 25; ++i)
            profile->setValue(QStringLiteral("NmeaCommandHistory/CmdHistItem%1").arg(i),
                              QStringLiteral("$PTRK,A%1").arg(24 - i, 2, 10, QLatin1Char('0')));
    }
    CVXReceiver* receiver = OpenReceiver({1, 2});
    ASSERT_NE(receiver, nullptr);
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    CHistoryCombo* box = dialog->GetCommandBox();
    // Loaded in alphabetical order.
    ASSERT_EQ(box->count(), 25);
    EXPECT_EQ(box->itemText(0), QStringLiteral("$PTRK,A00"));
    EXPECT_EQ(box->itemText(24), QStringLiteral("$PTRK,A24"));
    for (const char* typed : {"$PTRK,A05", "$PTRK,NEW"})
    {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(typed));
        Click(dialog, QStringLiteral("&Send"));
    }
    // Sent texts on top, most recent first; the repeat moved; the oldest bottom entry dropped.
    QStringList expected{QStringLiteral("$PTRK,NEW"), QStringLiteral("$PTRK,A05")};
    for (int i = 0; i <= 23; ++i)
        if (i != 5)
            expected.append(QStringLiteral("$PTRK,A%1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(box->GetEntries(), expected);

    dialog->close();
    ASSERT_TRUE(cmdtest::WaitFor([&] { return frame_->GetAction(res::ID_NMEA_COMMAND)->isEnabled(); }));
    {
        std::unique_ptr<QSettings> profile = OpenUserProfile();
        EXPECT_EQ(profile->value(QStringLiteral("NmeaCommandHistory/CmdHistItem0")).toString(),
                  QStringLiteral("$PTRK,NEW"));
        EXPECT_FALSE(profile->contains(QStringLiteral("NmeaCommandHistory/CmdHistItem25")));
    }
    dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    expected.sort();
    EXPECT_EQ(dialog->GetCommandBox()->GetEntries(), expected);
}

TEST(DatumTable, RowsFollowTheDatumListOfTheReceiver)
{
    const std::vector<DatumRow>& rows = GetDatumTable();
    ASSERT_EQ(rows.size(), 252u);
    const struct
    {
        std::size_t row;
        const char* text;
        std::uint32_t code;
    } expected[] = {
        {0, "(000)", 0},          {1, "WGS84 (001)", 1},   {9, "AFG   (009)", 9},     {62, "EUR-I (062)", 62},
        {89, "INH-A1 (089)", 89}, {177, "EUR-I (177)", 177}, {218, "YAC   (218)", 218}, {219, "ZAN   (219)", 219},
        {220, "INVALID (220)", 220}, {221, "KKJ     (221)", 221}, {222, "INVALID (221)", 221},
        {251, "INVALID (250)", 250},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(rows[e.row].text, e.text);
        EXPECT_EQ(rows[e.row].code, e.code);
    }
}

} // namespace

namespace
{

// With SARLO_SCREENSHOT_DIR set (a run under a real X server), both dialogs as a user sees them after
// a version answer and with the TBP message mask on go to files.
TEST_F(CommandDialogTest, ScreenshotsOfBothDialogs)
{
    const char* folder = std::getenv("SARLO_SCREENSHOT_DIR");
    if (folder == nullptr)
    {
        GTEST_SKIP() << "SARLO_SCREENSHOT_DIR is not set";
    }
    ASSERT_NE(OpenReceiver({1, 2, false, false, "NMEA 1"}), nullptr);
    ASSERT_NE(OpenReceiver({2, 2, false, false, "TBP 2"}), nullptr);
    CCommandNmeaDlg* nmea = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(nmea, nullptr);
    Click(nmea, Q(res::kCmdGetVersion));
    ASSERT_TRUE(cmdtest::WaitFor([&] { return !nmea->IsWaitingAnswer(); }));
    Click(nmea, Q(res::kCmdOutputConfig));
    CCommandTbpDlg* tbp = OpenDialog<CCommandTbpDlg>();
    ASSERT_NE(tbp, nullptr);
    Click(tbp, Q(res::kCmdGetVersion));
    ASSERT_TRUE(cmdtest::WaitFor([&] { return !tbp->IsWaitingAnswer(); }));
    Click(tbp, Q(res::kCmdTbpMask));
    tbp->GetMessageTree()->expandAll();
    for (auto [dialog, name] : {std::pair<QWidget*, const char*>{nmea, "nmea-command.png"}, {tbp, "tbp-command.png"}})
    {
        dialog->raise();
        QTest::qWait(200);
        EXPECT_TRUE(dialog->grab().save(QString::fromLocal8Bit(folder) + "/" + name));
    }
}

} // namespace
