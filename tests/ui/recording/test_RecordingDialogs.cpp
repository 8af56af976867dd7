// The recording dialogs over real receivers on pseudo-terminals and the real recording services:
// "Record ..." starts recordings of every type, "Stop recording ..." stops a chosen one, the running
// count follows the receivers, "Data Files" writes the store, and the RINEX setup.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QScreen>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <set>

#include "core/RecordingServices.h"
#include "datafiles/AlmanacEphemerisStore.h"
#include "datafiles/RecordingServices.h"
#include "recording/LogWriter.h"
#include "resources/Strings.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/HungDisk.h"
#include "tests/recording/NavTestMsg.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/frame/OutputConsole.h"
#include "ui/kit/SmallControls.h"
#include "ui/kit/UserProfile.h"
#include "ui/recording/RecordingDialogs.h"
#include "ui/recording/RinexSetup.h"

namespace
{

// With SARLO_SCREENSHOT_DIR set (a run under a real X server), the dialog as shown goes to a file.
void Screenshot(QWidget& window, const char* name)
{
    if (const char* dir = std::getenv("SARLO_SCREENSHOT_DIR"))
    {
        window.show();
        QTest::qWait(100);
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(dir) + "/" + name));
    }
}

void Click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// The main window with the real recording services and two receivers: NMEA and TBP.
class RecordingDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRecordingServices(&services_);
        ASSERT_TRUE(frame_.Create());
        SetUserProfilePath(profile_ / "profile.ini");
        InstallRecordingDialogs(frame_, &prompts_);
    }
    void TearDown() override
    {
        for (CVXReceiver* receiver : {nmea_, tbp_})
            if (receiver != nullptr)
                receiver->Destroy();
        frame_.close();
        CAlmanacEphemerisStore::SetFileChooser(nullptr);
        SetRecordingServices(nullptr);
    }
    void OpenReceivers()
    {
        nmea_ = uitest::OpenReceiver(frame_.GetCore(), nmeaPort_.Path(), "NMEA rx", 1);
        tbp_ = uitest::OpenReceiver(frame_.GetCore(), tbpPort_.Path(), "TBP rx", 2);
        ASSERT_NE(nmea_, nullptr);
        ASSERT_NE(tbp_, nullptr);
    }
    // The row of the receiver in the record dialog's receiver list.
    static int RowOf(CReceiverComboBox* box, CVXReceiver* receiver)
    {
        return box->findData(receiver->GetIndex());
    }
    std::set<LogType> TypesOf(CVXReceiver* receiver)
    {
        std::set<LogType> types;
        for (const auto& [type, protocol] : receiver->GetRecordings())
            types.insert(type);
        return types;
    }
    bool StopEnabled()
    {
        frame_.UpdateActions();
        return frame_.GetAction(res::ID_RECORD_STOP)->isEnabled();
    }

    CRecordingServices services_;
    uitest::CProgramFolder folder_;
    uitest::CFakeOwner owner_;
    uitest::CRecordingPrompts prompts_;
    rectest::TempFolder profile_;
    CMainFrame frame_{&owner_, &prompts_, folder_.Root()};
    uitest::CPseudoTerminal nmeaPort_;
    uitest::CPseudoTerminal tbpPort_;
    CVXReceiver* nmea_ = nullptr;
    CVXReceiver* tbp_ = nullptr;
};

} // namespace

TEST_F(RecordingDialogs, WithoutReceiversTheCommandsSaySo)
{
    RunRecordDialog(&frame_, &prompts_);
    RunLogFilesDialog(&frame_, &prompts_);
    EXPECT_EQ(prompts_.shown,
              (std::vector<std::string>{"No receivers available.", "No receivers available."}));
    EXPECT_FALSE(StopEnabled());
    EXPECT_TRUE(frame_.GetAction(res::ID_RECORD_START)->isEnabled());
    EXPECT_TRUE(frame_.GetAction(res::ID_DATA_FILES)->isEnabled());
}

TEST_F(RecordingDialogs, RecordEveryTypeOnTwoReceiversThenStopAChosenOne)
{
    OpenReceivers();
    rectest::TempFolder logs;
    // Three levels that do not exist yet: made after one Yes.
    const std::string session = logs / "a/b/c";
    prompts_.yes = true;
    std::map<CVXReceiver*, std::set<LogType>> offered;
    for (CVXReceiver* receiver : {nmea_, tbp_})
    {
        for (int row = 0;; ++row)
        {
            CLogRecordDlg dialog(&prompts_, session, &frame_);
            dialog.show();
            dialog.ReceiverBox()->setCurrentIndex(RowOf(dialog.ReceiverBox(), receiver));
            if (row >= dialog.LogTypeBox()->count())
                break;
            dialog.LogTypeBox()->setCurrentIndex(row);
            const auto type = static_cast<LogType>(dialog.LogTypeBox()->currentData().toInt());
            EXPECT_EQ(dialog.SetupButton()->isEnabled(), type == LT_RINEX) << LogTypeName(type);
            offered[receiver].insert(type);
            Click(dialog.StartButton());
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << LogTypeName(type);
        }
    }
    EXPECT_EQ(offered[nmea_], (std::set<LogType>{LT_ASCII, LT_XML, LT_GPX_NMEA}));
    EXPECT_EQ(offered[tbp_], (std::set<LogType>{LT_TBP_RAW, LT_XML, LT_NMEA_ASCII, LT_TRACE, LT_GPX,
                                                LT_GPX_NMEA, LT_RINEX}));
    EXPECT_EQ(TypesOf(nmea_), offered[nmea_]);
    EXPECT_EQ(TypesOf(tbp_), offered[tbp_]);
    EXPECT_EQ(GetRunningRecordingCount(), 10);
    EXPECT_EQ(frame_.GetRecordingCount(), 10);
    EXPECT_TRUE(StopEnabled());
    EXPECT_EQ(std::count(prompts_.shown.begin(), prompts_.shown.end(),
                         "Log session path \"" + session + "\"does not exist. Create it?"),
              1);
    // The files are made by the recordings' writer threads.
    const auto files = [&]
    {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(session))
            count += entry.path().extension() != ".lmf" ? 1u : 0u;
        return count;
    };
    EXPECT_TRUE(uitest::WaitUntil([&] { return files() == 10u; })) << files();

    // A recording of a temporary receiver, as a conversion makes one, counts while it runs and is
    // gone with its receiver; the user's recordings still count.
    auto* temporary = new CVXReceiver();
    ASSERT_TRUE(temporary->StartLog(LT_ASCII, session, "temporary", 0, {}, nullptr, nullptr));
    EXPECT_EQ(GetRunningRecordingCount(), 11);
    temporary->Destroy();
    EXPECT_EQ(GetRunningRecordingCount(), 10);

    CLogRecordStopDlg stop(&frame_);
    stop.show();
    QTreeWidget* list = stop.List();
    ASSERT_EQ(list->topLevelItemCount(), 10);
    EXPECT_FALSE(stop.StopButton()->isEnabled());
    QTreeWidgetItem* rinex = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == "TBP rx" && list->topLevelItem(i)->text(2) == "Rinex v2.11")
            rinex = list->topLevelItem(i);
    ASSERT_NE(rinex, nullptr);
    EXPECT_EQ(rinex->text(1), "TBP");
    list->scrollToItem(rinex);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rinex).center());
    EXPECT_TRUE(stop.StopButton()->isEnabled());
    Screenshot(stop, "stop-recording.png");
    Click(stop.StopButton());
    EXPECT_EQ(stop.result(), QDialog::Accepted);
    EXPECT_EQ(GetRunningRecordingCount(), 9);
    EXPECT_EQ(TypesOf(tbp_).count(LT_RINEX), 0u);
    EXPECT_EQ(TypesOf(tbp_).size(), 6u);
    EXPECT_EQ(TypesOf(nmea_), offered[nmea_]);

    // Closing a receiver ends its recordings and the count follows.
    nmea_->Destroy();
    nmea_ = nullptr;
    EXPECT_EQ(GetRunningRecordingCount(), 6);
    tbp_->StopAllLogs();
    EXPECT_EQ(GetRunningRecordingCount(), 0);
    EXPECT_FALSE(StopEnabled());
}

// The session folder on a disk that stops answering: Start closes the dialog while the file is still
// being made, the event console says so and nothing of it as started; once the disk answers the
// recording starts and says so.
TEST_F(RecordingDialogs, StartNeverWaitsForTheDiskAndSaysTheFileIsBeingOpened)
{
    OpenReceivers();
    rectest::TempFolder logs;
    const std::string session = logs / "session";
    std::filesystem::create_directories(session);
    rectest::CHungDisk disk(session);
    disk.Hang();
    rectest::CAnswerLater answer(disk);
    CLogRecordDlg dialog(&prompts_, session, &frame_);
    dialog.show();
    dialog.ReceiverBox()->setCurrentIndex(RowOf(dialog.ReceiverBox(), nmea_));
    dialog.LogTypeBox()->setCurrentIndex(dialog.LogTypeBox()->findData(static_cast<int>(LT_ASCII)));
    Click(dialog.StartButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(uitest::WaitUntil([&] { return disk.OpensWaiting() == 1 || answer.Fired(); }));
    EXPECT_FALSE(answer.Fired()) << "Start waited for the disk";
    EXPECT_EQ(GetRunningRecordingCount(), 1);
    COutputConsole* events = frame_.GetEventConsole();
    const QString opening = QString::fromStdString("Recording into " + session + "/Log_");
    const QString started = QStringLiteral("Recording into Log_");
    ASSERT_TRUE(uitest::WaitUntil([&] { return events->GetShownText().contains(opening); }));
    EXPECT_TRUE(events->GetShownText().contains(QStringLiteral(".log: the file is being opened.")));
    EXPECT_FALSE(events->GetShownText().contains(started));

    disk.Answer();
    ASSERT_TRUE(uitest::WaitUntil([&] { return events->GetShownText().contains(started); }));
    EXPECT_TRUE(events->GetShownText().contains(QStringLiteral("_Nmea_(Connection - NMEA rx).log started.")))
        << events->GetShownText().toStdString();
    EXPECT_EQ(GetRunningRecordingCount(), 1);
}

TEST_F(RecordingDialogs, StartReportsWhatIsMissing)
{
    OpenReceivers();
    CLogRecordDlg dialog(&prompts_, "", &frame_);
    dialog.show();
    // "Not connected": nothing to start.
    dialog.ReceiverBox()->setCurrentIndex(0);
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    EXPECT_FALSE(dialog.LogTypeBox()->isEnabled());
    EXPECT_EQ(dialog.LogTypeBox()->count(), 0);

    dialog.ReceiverBox()->setCurrentIndex(RowOf(dialog.ReceiverBox(), tbp_));
    dialog.LogTypeBox()->setCurrentIndex(dialog.LogTypeBox()->findText("Rinex v2.11"));
    // A custom name emptied and then cancelled: the radio button's refresh had read it already.
    CRinexSetup& setup = dialog.GetRinexSetup();
    setup.show();
    Click(setup.CustomNameBox());
    setup.FileNameEdit()->clear();
    Click(setup.HourlyButton());
    setup.reject();
    Screenshot(dialog, "record.png");
    Click(dialog.StartButton());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_FALSE(prompts_.shown.empty());
    EXPECT_EQ(prompts_.shown.back(), "Recording not started due the following errors:\n"
                                     " - invalid session path\n"
                                     " - The file name must not be empty.\n");
    EXPECT_EQ(GetRunningRecordingCount(), 0);
}

// A session folder that takes no new file (even from root): the file is made on the recording's own
// thread, so the failure is told when it comes, in the event console, with the file and the system's
// reason; no box waits for a person, and nothing is recorded.
TEST_F(RecordingDialogs, AStartWhoseFileCannotBeMadeNamesTheFileAndTheReason)
{
    OpenReceivers();
    CLogRecordDlg dialog(&prompts_, "/proc", &frame_);
    dialog.show();
    dialog.ReceiverBox()->setCurrentIndex(RowOf(dialog.ReceiverBox(), nmea_));
    dialog.LogTypeBox()->setCurrentIndex(dialog.LogTypeBox()->findData(static_cast<int>(LT_ASCII)));
    prompts_.shown.clear();
    Click(dialog.StartButton());
    EXPECT_TRUE(prompts_.shown.empty());
    COutputConsole* events = frame_.GetEventConsole();
    const QRegularExpression failed(
        QStringLiteral("Recording into /proc/Log_[^\n]*\\.log could not start: No such file or directory\\."));
    ASSERT_TRUE(uitest::WaitUntil([&] { return events->GetShownText().contains(failed); }))
        << events->GetShownText().toStdString();
    EXPECT_TRUE(uitest::WaitUntil([] { return GetRunningRecordingCount() == 0; }));
    EXPECT_FALSE(events->GetShownText().contains(QStringLiteral("Recording into Log_")));
}

// A receiver with a very long name: the dialog still fits the screen with Start on it.
TEST_F(RecordingDialogs, TheRecordDialogFitsTheScreenForALongReceiverName)
{
    const std::string name(240, 'W');
    nmea_ = uitest::OpenReceiver(frame_.GetCore(), nmeaPort_.Path(), name, 1);
    ASSERT_NE(nmea_, nullptr);
    CLogRecordDlg dialog(&prompts_, "", &frame_);
    dialog.ReceiverBox()->setCurrentIndex(RowOf(dialog.ReceiverBox(), nmea_));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.frameGeometry().width(), screen.width());
    EXPECT_LT(dialog.ReceiverBox()->sizeHint().width(),
              dialog.fontMetrics().horizontalAdvance(QString::fromStdString(name)) / 4)
        << "the name widens the dialog";
    EXPECT_TRUE(dialog.rect().contains(QRect(dialog.StartButton()->mapTo(&dialog, QPoint(0, 0)),
                                             dialog.StartButton()->size())));
    Screenshot(dialog, "record-long-name.png");
}

// Two receivers whose long names differ only at their end: the Data Files origin box shows each with its
// end in sight (elided in the middle) and whole in the tool tip, and keeps the dialog's width.
TEST_F(RecordingDialogs, DataFilesShowsLongOriginNamesWithTheirEnd)
{
    const std::string stem(120, 'W');
    nmea_ = uitest::OpenReceiver(frame_.GetCore(), nmeaPort_.Path(), stem + " north", 1);
    tbp_ = uitest::OpenReceiver(frame_.GetCore(), tbpPort_.Path(), stem + " south", 2);
    ASSERT_NE(nmea_, nullptr);
    ASSERT_NE(tbp_, nullptr);
    CLogFilesDlg dialog(&prompts_, &frame_);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    uitest::ExpectOnTheScreen(dialog);
    CNameComboBox* origin = dialog.ReceiverBox();
    QStringList shown;
    for (const char* end : {" north", " south"})
    {
        const QString name = QString::fromStdString(stem + end);
        origin->setCurrentIndex(origin->findText(name));
        uitest::ExpectElidedName(*origin, name);
        shown.push_back(origin->ShownText());
    }
    EXPECT_NE(shown[0], shown[1]);
    Screenshot(dialog, "data-files-long-names.png");
}

// Recordings of two receivers whose long names differ only at their end: Stop recording shows each
// name with its end in sight (elided in the middle) and whole in the tool tip.
TEST_F(RecordingDialogs, StopRecordingShowsLongNamesWithTheirEnd)
{
    const std::string stem(120, 'W');
    nmea_ = uitest::OpenReceiver(frame_.GetCore(), nmeaPort_.Path(), stem + " north", 1);
    tbp_ = uitest::OpenReceiver(frame_.GetCore(), tbpPort_.Path(), stem + " south", 2);
    ASSERT_NE(nmea_, nullptr);
    ASSERT_NE(tbp_, nullptr);
    const std::string session = (folder_.Root() / "stop-names").string();
    std::filesystem::create_directories(session);
    ASSERT_TRUE(nmea_->StartLog(LT_ASCII, session, "north", 0, {}, nullptr, nullptr));
    ASSERT_TRUE(tbp_->StartLog(LT_ASCII, session, "south", 0, {}, nullptr, nullptr));
    CLogRecordStopDlg stop(&frame_);
    stop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stop));
    uitest::ExpectOnTheScreen(stop);
    QTreeWidget* list = stop.List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    for (int row = 0; row < 2; ++row)
    {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->toolTip(0), item->text(0));
        EXPECT_TRUE(item->text(0).endsWith(QStringLiteral(" north")) || item->text(0).endsWith(QStringLiteral(" south")));
        // The name is wider than its column: the view elides it.
        EXPECT_GT(list->fontMetrics().horizontalAdvance(item->text(0)), list->columnWidth(0));
    }
    Screenshot(stop, "stop-long-names.png");
    nmea_->StopAllLogs();
    tbp_->StopAllLogs();
}

TEST_F(RecordingDialogs, TheProfileKeepsTheSessionPathTheUserChose)
{
    OpenReceivers();
    const std::filesystem::path profile = profile_ / "profile.ini";
    {
        QSettings settings(QString::fromStdString(profile.string()), QSettings::IniFormat);
        settings.setValue("Options/LogSarloPathAndName", "/no/such/folder");
    }
    rectest::TempFolder logs;
    std::string shown;
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dialog = qobject_cast<CLogRecordDlg*>(QApplication::activeModalWidget());
                           ASSERT_NE(dialog, nullptr);
                           shown = dialog->GetSessionPath();
                           dialog->SessionEdit()->setText(QString::fromStdString(logs.String()));
                           dialog->ReceiverBox()->setCurrentIndex(RowOf(dialog->ReceiverBox(), nmea_));
                           Click(dialog->StartButton());
                       });
    EXPECT_TRUE(RunRecordDialog(&frame_, &prompts_));
    EXPECT_EQ(shown, (folder_.Root() / "logs").string() + "/");
    QSettings settings(QString::fromStdString(profile.string()), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Options/LogSarloPathAndName").toString().toStdString(), logs.String());
    EXPECT_EQ(GetRunningRecordingCount(), 1);
}

TEST_F(RecordingDialogs, DataFilesWritesTheStoreAndReportsAFailedFile)
{
    OpenReceivers();
    auto* msg = new NavTestMsg();
    msg->ephemeris = EphemerisFields(12, 2100, 0, 0);
    tbp_->InjectMessage(msg);
    msg->Release();
    rectest::TempFolder files;
    std::string chosen = files / "eph.dat";
    CAlmanacEphemerisStore::SetFileChooser(
        [&chosen](int kind, bool save, const std::string&, std::string* path)
        {
            EXPECT_EQ(kind, 1);
            EXPECT_TRUE(save);
            *path = chosen;
            return true;
        });
    for (const bool fails : {false, true})
    {
        if (fails)
            chosen = files / "missing/eph.dat";
        prompts_.shown.clear();
        CLogFilesDlg dialog(&prompts_, &frame_);
        dialog.show();
        EXPECT_EQ(dialog.TypeBox()->currentText(), "Ephemeris");
        dialog.ReceiverBox()->setCurrentIndex(dialog.ReceiverBox()->findText("TBP rx"));
        if (!fails)
            Screenshot(dialog, "data-files.png");
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(std::filesystem::exists(chosen), !fails);
        EXPECT_EQ(prompts_.shown, fails ? std::vector<std::string>{"The data file could not be written."}
                                        : std::vector<std::string>{});
    }
}

TEST_F(RecordingDialogs, RinexSetupShowsTheNamePatternAndRefusesAnEmptyName)
{
    CRinexSetup setup(&prompts_, &frame_);
    setup.show();
    EXPECT_TRUE(setup.DailyButton()->isChecked());
    EXPECT_FALSE(setup.CustomNameBox()->isChecked());
    EXPECT_EQ(setup.StationEdit()->text(), "user");
    EXPECT_EQ(setup.UserEdit()->text(), "User");
    EXPECT_FALSE(setup.FileNameEdit()->isEnabled());
    EXPECT_EQ(setup.FileNameEdit()->text(), "userddd0.yyN");
    Screenshot(setup, "rinex-setup.png");
    Click(setup.HourlyButton());
    EXPECT_EQ(setup.FileNameEdit()->text(), "userdddh.yyN");
    setup.StationEdit()->clear();
    QTest::keyClicks(setup.StationEdit(), "abcde");
    EXPECT_EQ(setup.StationEdit()->text(), "abcd");
    EXPECT_EQ(setup.FileNameEdit()->text(), "abcddddh.yyN");

    Click(setup.CustomNameBox());
    EXPECT_TRUE(setup.FileNameEdit()->isEnabled());
    EXPECT_FALSE(setup.StationEdit()->isEnabled());
    EXPECT_EQ(setup.FileNameEdit()->selectedText(), "abcddddh.yyN");
    setup.FileNameEdit()->clear();
    setup.accept();
    EXPECT_TRUE(setup.isVisible()) << "an empty custom name is refused";
    ASSERT_EQ(prompts_.shown.size(), 1u);
    // A name leading into another folder is refused, and the box says why.
    QTest::keyClicks(setup.FileNameEdit(), "../log.nav");
    setup.accept();
    EXPECT_TRUE(setup.isVisible()) << "a name with a folder part is refused";
    ASSERT_EQ(prompts_.shown.size(), 2u);
    EXPECT_NE(prompts_.shown[1].find("must not contain '/'"), std::string::npos) << prompts_.shown[1];
    setup.FileNameEdit()->clear();
    QTest::keyClicks(setup.FileNameEdit(), "log.nav");
    setup.accept();
    EXPECT_EQ(setup.result(), QDialog::Accepted);
    EXPECT_TRUE(setup.GetSettings()->customName);
    EXPECT_EQ(setup.GetSettings()->fileName, "log.nav");
    EXPECT_EQ(setup.GetSettings()->period, CRinexSettings::kHourly);

    Click(setup.CustomNameBox());
    EXPECT_EQ(setup.FileNameEdit()->text(), "abcddddh.yyN");
}

// The header of a RINEX file is ASCII and its name begins with the station: a user or station name
// that cannot be written so is refused with the reason, and the dialog stays open.
TEST_F(RecordingDialogs, RinexSetupRefusesNamesThatAreNotAscii)
{
    CRinexSetup setup(&prompts_, &frame_);
    setup.show();
    // Key events with the typed text (QTest::keyClicks takes ASCII only).
    const auto type = [](QLineEdit* edit, const char* utf8)
    {
        edit->clear();
        edit->setFocus();
        for (const QChar c : QString::fromUtf8(utf8))
        {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
    };
    const struct
    {
        const char* user;
        const char* station;
        const char* told; // "" when accepted
    } cases[] = {
        {"Ärger über Öl-Müßige", "user", "user name can hold only ASCII"},
        {"José", "user", "user name can hold only ASCII"},
        {"User", "Hütt", "station name can hold only ASCII"},
        {"User", "a b", "station name can hold only ASCII"},
        {"User", "  ", "station name can hold only ASCII"},
        {"Aerger ueber Oel-Mue", "ab_1", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user + std::string(" / ") + c.station);
        prompts_.shown.clear();
        type(setup.UserEdit(), c.user);
        type(setup.StationEdit(), c.station);
        setup.accept();
        if (*c.told != '\0')
        {
            EXPECT_TRUE(setup.isVisible());
            ASSERT_EQ(prompts_.shown.size(), 1u);
            EXPECT_NE(prompts_.shown[0].find(c.told), std::string::npos) << prompts_.shown[0];
            continue;
        }
        EXPECT_EQ(setup.result(), QDialog::Accepted);
        EXPECT_TRUE(prompts_.shown.empty());
        EXPECT_EQ(setup.GetSettings()->user, c.user);
        EXPECT_EQ(setup.GetSettings()->station, c.station);
    }
}
