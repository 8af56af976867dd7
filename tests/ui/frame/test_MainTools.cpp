// The settings dialog, the view dialog and printing, opened from the main window's commands and
// driven as a user would: the settings validation table and what OK stores, a hotkey recorded in the
// dialog tagging recordings from the main window, our five viewers opened and cascaded, and the
// window printed on one page of a PDF file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cmath>
#include <limits>

#include "core/AppSettings.h"
#include "core/RecordingServices.h"
#include "core/ViewerRecord.h"
#include "resources/Strings.h"
#include "tests/core/FakeRecording.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/frame/MainTools.h"
#include "ui/frame/MessageConsole.h"
#include "ui/frame/WorkbenchUi.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/Printing.h"
#include "ui/frame/SettingsDialog.h"
#include "ui/frame/ViewDialog.h"

namespace
{

// Runs the real main window over a temporary program folder, with recorded prompts standing in for
// message boxes. Commands are triggered through the window's actions. A modal dialog is worked by
// a callback queued just before the trigger, because the trigger does not return until the dialog
// has ended. The tests then read back what the dialog left behind: application settings, logging
// settings, viewer records, tag events or a PDF file. Logging settings, viewer records and the
// receiver remembered by the view dialog are reached without going through the window, so tests
// restore, close or forget them.
constexpr std::uint32_t Code(std::uint32_t scan)
{
    // Puts the scan code in bits 16 to 23 beside a fixed bit: 0x39 gives 0x02390000. A scan above
    // 0xFF would run into the upper byte, so callers pass one byte.
    return (scan << 16) | 0x02000000U;
}

// Saves what the widget shows into the build folder.
void Screenshot(QWidget* widget, const char* name)
{
    // QPixmap::save takes the image format from the extension, so the name must end in one Qt can
    // write. A picture of the same name from an earlier run is overwritten.
    const QString path = QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/") + QString::fromUtf8(name);
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// Member order matters: the window is built with pointers to owner_ and prompts_ and with the path
// of folder_, so frame_ is declared after them and would be destroyed before them.
class MainToolsTest : public ::testing::Test
{
protected:
    // The tests count on these five plug-ins: five rows in the viewer list, ten with two
    // protocols, five windows opened. Adding or removing one changes those numbers. The names are
    // not in alphabetical order, which lets a test see that the dialog does not simply keep this
    // order.
    MainToolsTest() : folder_({"FixTable.so", "CarrierBars.so", "SatDome.so", "TrackMap.so", "TrendChart.so"})
    {
    }

    void SetUp() override
    {
        // Read before the window and its core exist, so that TearDown puts back the values from
        // before this test, whatever the core or the test sets meanwhile.
        maxMessages_ = GetLoggingSettings()->GetMaxMsgAmount();
        debugMode_ = GetLoggingSettings()->GetDebugMode();
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, folder_.Root());
        ASSERT_TRUE(frame_->Create());
        // Must follow Create and precede the first command: the tests look up the settings, view
        // and print actions on the window and find the CPrintCommands object among its children.
        InstallSettingsViewsAndPrinting(*frame_);
        frame_->resize(1100, 760);
        frame_->show();
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    }
    void TearDown() override
    {
        // The window is closed and destroyed before the logging settings are put back, so nothing
        // done while it shuts down can overwrite the restored values.
        frame_->close();
        frame_.reset();
        GetLoggingSettings()->SetMaxMsgAmount(maxMessages_);
        GetLoggingSettings()->SetDebugMode(debugMode_);
    }

    // Runs the command; act works the modal dialog it opens and must end it.
    template <class Dialog> void WithDialog(unsigned command, const std::function<void(Dialog&)>& act)
    {
        bool reached = false;
        // Queued before the trigger because trigger() blocks in the dialog's own event loop, and
        // that loop is what fires the timer. Capturing locals by reference works for the same
        // reason: this function is still running when the callback does.
        QTimer::singleShot(0,
                           [&]
                           {
                               auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
                               // An ASSERT here leaves only the callback, not the test. With no
                               // dialog of the expected type, reached stays false and the check
                               // after the trigger fails as well.
                               ASSERT_NE(dialog, nullptr);
                               reached = true;
                               act(*dialog);
                               // A dialog that is still open, because OK was refused or act
                               // stopped early at an ASSERT, is cancelled here. Otherwise
                               // trigger() would never return and the test would hang.
                               if (dialog->isVisible())
                               {
                                   dialog->reject();
                               }
                           });
        ASSERT_TRUE(frame_->GetAction(command)->isEnabled());
        frame_->GetAction(command)->trigger();
        EXPECT_TRUE(reached);
    }

    static void ClickOk(QDialog& dialog)
    {
        // A real mouse click rather than accept(), so the button's enabled state and the dialog's
        // own validation take part. The dialog may therefore still be open afterwards.
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }

    uitest::CProgramFolder folder_;
    uitest::CFakeOwner owner_;
    uitest::CRecordingPrompts prompts_;
    std::unique_ptr<CMainFrame> frame_;
    std::uint32_t maxMessages_ = 0;
    bool debugMode_ = false;
};

// ---------------------------------------------------------------- settings

TEST_F(MainToolsTest, SettingsValidationRefusesBadAmountsAndTagRows)
{
    struct Case
    {
        const char* amount;
        int row;           // -1: no tag row changed
        const char* name;  // the row's new name (null: keep)
        std::uint32_t key; // the row's new key (0: keep)
        std::string errors;
    };
    // The tag rows start from the built-in table, where row 0 is TAG on scan code 0x39. Naming row
    // 1 TAG or giving row 2 that key therefore collides with row 0, while a lower-case tag does
    // not, since names are compared with regard to case. Errors add up, with the amount before the
    // tags.
    const Case cases[] = {
        {"4000", -1, nullptr, 0, ""},
        {"1", -1, nullptr, 0, ""},
        {"4001", -1, nullptr, 0, "- Amount of messages over max limit (4000)\n"},
        {"0", -1, nullptr, 0, "- Amount of messages cannot be zero\n"},
        {"", -1, nullptr, 0, "- Amount of messages cannot be zero\n"},
        {"-5", -1, nullptr, 0, "- Amount of messages cannot be below 1\n"},
        {"800", 1, "tag", 0, ""}, // the same name in another case
        {"800", 1, "TAG", 0, "- Tag hotkey or string duplicate\n"},
        {"800", 2, nullptr, Code(0x39), "- Tag hotkey or string duplicate\n"},
        {"0", 3, "", 0, "- Amount of messages cannot be zero\n- Tag string is empty\n"},
    };
    CAppSettings& settings = frame_->GetCore().GetSettings();
    settings.LoadDefaultTags();
    for (const Case& c : cases)
    {
        // A new form for each case reads the settings afresh. Validate only reports and the form
        // is never accepted, so one case's edits do not reach the next.
        CSettingsForm form(frame_->GetCore(), &prompts_, frame_.get());
        form.GetMaxMessages()->setText(QString::fromUtf8(c.amount));
        if (c.row >= 0 && c.name != nullptr)
        {
            form.GetNameField(c.row)->setText(QString::fromUtf8(c.name));
        }
        if (c.row >= 0 && c.key != 0)
        {
            form.GetKeyField(c.row)->SetHotkey(c.key);
        }
        EXPECT_EQ(form.Validate(), c.errors) << c.amount << " " << c.row;
    }

    // OK with errors: one box under the heading, nothing stored, the dialog stays.
    GetLoggingSettings()->SetMaxMsgAmount(800);
    // Emptied so that the count below covers just the box this OK brings up.
    prompts_.shown.clear();
    WithDialog<CSettingsForm>(res::ID_SETTINGS,
                              [&](CSettingsForm& form)
                              {
                                  form.GetMaxMessages()->setText(QStringLiteral("4001"));
                                  form.GetFeet()->setChecked(true);
                                  ClickOk(form);
                                  EXPECT_TRUE(form.isVisible());
                              });
    ASSERT_EQ(prompts_.shown.size(), 1U);
    EXPECT_EQ(prompts_.shown[0], "Could not store dialog data due to following errors:\n"
                                 "- Amount of messages over max limit (4000)\n");
    EXPECT_EQ(GetLoggingSettings()->GetMaxMsgAmount(), 800U);
    // The unit was a valid change, yet it is not stored either: one error anywhere holds back the
    // whole dialog, not just the faulty field.
    EXPECT_EQ(settings.GetMeasurementUnit(), 0);
}

// Goes through the dialog twice, first cancelling and then accepting, and compares the settings
// after each. The same kind of edit, Feet, is made both times, so the difference comes from Cancel
// and OK alone.
TEST_F(MainToolsTest, SettingsOkStoresEveryPageAndCancelOnlyResetsIndices)
{
    CAppSettings& settings = frame_->GetCore().GetSettings();
    settings.LoadDefaultTags();
    settings.SetDateFormat("%d.%m.%Y"); // neither of the two offered
    GetLoggingSettings()->SetDebugMode(true);
    // Gives tag 0 a use count of 1, so that the reset further down has something to clear.
    settings.CountTagUse(Code(0x39));
    ASSERT_EQ(settings.GetTag(0)->useCount, 1);

    // Opening keeps automatic logging as it was; Cancel keeps everything but the reset counters.
    WithDialog<CSettingsForm>(
        res::ID_SETTINGS,
        [&](CSettingsForm& form)
        {
            EXPECT_TRUE(form.GetAutomaticLogging()->isChecked());
            EXPECT_TRUE(GetLoggingSettings()->GetDebugMode());
            // The stored format matches neither choice, so the month-first button stays off. OK
            // later writes %Y-%m-%d in its place: an unoffered format does not survive an accepted
            // dialog.
            EXPECT_FALSE(form.GetMonthFirst()->isChecked());
            EXPECT_FALSE(form.GetTotalMemory()->text().isEmpty());
            EXPECT_GT(form.GetProcessMemory()->text().toInt(), 0);
            form.GetTabs()->setCurrentIndex(2);
            // This button acts on the settings at once instead of waiting for OK, which is why the
            // count is 0 after the dialog is cancelled while the unit keeps its old value.
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ResetIndices")), Qt::LeftButton);
            form.GetFeet()->setChecked(true);
            form.reject();
        });
    EXPECT_TRUE(GetLoggingSettings()->GetDebugMode());
    EXPECT_EQ(settings.GetMeasurementUnit(), 0);
    EXPECT_EQ(settings.GetTag(0)->useCount, 0);

    WithDialog<CSettingsForm>(res::ID_SETTINGS,
                              [&](CSettingsForm& form)
                              {
                                  form.GetFeet()->setChecked(true);
                                  form.GetEllipsoid()->setChecked(true);
                                  form.GetMaxMessages()->setText(QStringLiteral("1200"));
                                  form.GetAutomaticLogging()->setChecked(false);
                                  form.GetNameField(1)->setText(QStringLiteral("ARRIVAL-GATE-7"));
                                  // The field holds ten characters, so the fourteen of
                                  // ARRIVAL-GATE-7 are cut while being entered, and the cut text
                                  // is what OK stores.
                                  EXPECT_EQ(form.GetNameField(1)->text(), QStringLiteral("ARRIVAL-GA"));
                                  ClickOk(form);
                                  EXPECT_FALSE(form.isVisible());
                              });
    EXPECT_EQ(settings.GetMeasurementUnit(), 1);
    EXPECT_EQ(settings.GetHeightUnit(), 1);
    EXPECT_EQ(settings.GetDateFormat(), "%Y-%m-%d");
    EXPECT_EQ(GetLoggingSettings()->GetMaxMsgAmount(), 1200U);
    EXPECT_FALSE(GetLoggingSettings()->GetDebugMode());
    EXPECT_EQ(settings.GetTag(1)->text, "ARRIVAL-GA");
    // Only the name of row 1 was edited; storing a row must not disturb the half that was left
    // alone.
    EXPECT_EQ(settings.GetTag(1)->key, Code(0x3F)); // F5 kept

    // A configuration whose first tag has no text shows the built-in tags; Defaults brings them back.
    settings.SetTag(0, "", 0, true);
    CSettingsForm form(frame_->GetCore(), &prompts_, frame_.get());
    EXPECT_EQ(form.GetNameField(0)->text(), QStringLiteral("TAG"));
    // Row 1 was stored as ARRIVAL-GA above but shows ENTRY, so the built-in table replaces every
    // row's display, not just that of the first tag.
    EXPECT_EQ(form.GetNameField(1)->text(), QStringLiteral("ENTRY"));
    form.GetNameField(3)->setText(QStringLiteral("X"));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Defaults")), Qt::LeftButton);
    EXPECT_EQ(form.GetNameField(3)->text(), QStringLiteral("MARK"));
    EXPECT_EQ(form.GetKeyField(3)->GetHotkey(), Code(0x41));
}

// Keys an X server reports that the main key table does not name (the keypad, the ISO key beside the
// left Shift, any other code) show again on reopening, and OK stores them unchanged.
TEST_F(MainToolsTest, EveryRecordableTagKeyShowsAgainAndIsSavedUnchanged)
{
    CAppSettings& settings = frame_->GetCore().GetSettings();
    settings.LoadDefaultTags();
    // The first three scan codes have names of their own. The last has none and falls back to its
    // value in hexadecimal, so 0x70 reads Key 70.
    const struct
    {
        std::uint32_t scan;
        const char* name;
    } keys[] = {{0x4F, "Num 1"}, {0x56, "< >"}, {0x37, "Num *"}, {0x70, "Key 70"}};
    int row = 0;
    for (const auto& key : keys)
    {
        // Names T0 to T3 and four different keys keep the rows clear of the duplicate check, which
        // would otherwise make OK refuse.
        settings.SetTag(row, "T" + std::to_string(row), Code(key.scan), false);
        ++row;
    }
    prompts_.shown.clear();
    WithDialog<CSettingsForm>(res::ID_SETTINGS,
                              [&](CSettingsForm& form)
                              {
                                  form.GetTabs()->setCurrentIndex(2);
                                  for (int i = 0; i < row; ++i)
                                  {
                                      EXPECT_EQ(form.GetKeyField(i)->text().toStdString(), keys[i].name);
                                  }
                                  Screenshot(&form, "settings-keypad-tag-key.png");
                                  // Unchanged keys would look the same if OK had stored nothing.
                                  // Changing the unit as well gives the later check proof that the
                                  // dialog really wrote its data.
                                  form.GetFeet()->setChecked(true);
                                  ClickOk(form);
                                  EXPECT_FALSE(form.isVisible());
                              });
    // front() is evaluated only when the expectation fails, that is when a box was shown, so it is
    // not called on an empty list.
    EXPECT_TRUE(prompts_.shown.empty()) << prompts_.shown.front();
    EXPECT_EQ(settings.GetMeasurementUnit(), 1);
    for (int i = 0; i < row; ++i)
    {
        EXPECT_EQ(settings.GetTag(i)->key, Code(keys[i].scan));
    }
}

// Records a key in the dialog, then presses it in the main window, with a log running on a
// receiver throughout. Tagging is switched on before the dialog opens, so a key press leaking out
// of the field would show up in the journal.
TEST_F(MainToolsTest, AHotkeyRecordedInTheSettingsTagsRecordingsFromTheMainWindow)
{
    coretest::CFakeRecordingServices services;
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(frame_->GetCore(), pty.Path(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    const platform::FileTime start = platform::FromTimePoint(std::chrono::system_clock::now());
    // A tag needs a running log to land in; the console line expected at the end counts this one.
    ASSERT_TRUE(receiver->StartLog(LT_ASCII, folder_.Root().string(), "NMEA 1", 0, start, nullptr, nullptr));
    CAppSettings& settings = frame_->GetCore().GetSettings();
    settings.LoadDefaultTags();
    settings.SetTaggingEnabled(true);

    WithDialog<CSettingsForm>(res::ID_SETTINGS,
                              [&](CSettingsForm& form)
                              {
                                  form.GetTabs()->setCurrentIndex(2);
                                  form.activateWindow();
                                  // A widget gets the keyboard focus only in an active window, so
                                  // the key presses must wait for this.
                                  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
                                  CHotkeyInput* key = form.GetKeyField(3);
                                  key->setFocus();
                                  // Keys that are no tag keys leave the field as it was, and do
                                  // not tag while the field has the focus.
                                  QTest::keyClick(key, Qt::Key_Shift);
                                  QTest::keyClick(key, Qt::Key_Left);
                                  // Unlike the two keys before it, F6 is taken: the field goes
                                  // from the built-in 0x41 to 0x40. It must win over the main
                                  // window's shortcut on the same key.
                                  QTest::keyClick(key, Qt::Key_F6); // also the next-pane key
                                  EXPECT_EQ(key->GetHotkey(), Code(0x40));
                                  EXPECT_EQ(key->text(), QStringLiteral("F6"));
                                  // G with the scan code an X server reports for it.
                                  QKeyEvent press(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, 0x22 + 8, 0x67,
                                                  0, QStringLiteral("g"));
                                  // QTest key clicks carry no native scan code, so this event is
                                  // built by hand. X key codes lie 8 above the scan codes: 0x2A
                                  // arrives, 0x22 is kept, and the hotkey becomes 0x02220000.
                                  QApplication::sendEvent(key, &press);
                                  EXPECT_EQ(key->GetHotkey(), Code(0x22));
                                  EXPECT_EQ(key->text(), QStringLiteral("G"));
                                  form.GetNameField(3)->setText(QStringLiteral("GATE"));
                                  QTest::keyClick(key, Qt::Key_Tab);
                                  EXPECT_EQ(key->GetHotkey(), Code(0x22)); // Tab is never a tag key
                                  // Tab keeps its usual job and moves the focus, here to the name
                                  // field of the same row.
                                  EXPECT_EQ(form.focusWidget(), form.GetNameField(3));
                                  Screenshot(&form, "settings-dialog.png");
                                  ClickOk(form);
                              });
    for (const std::string& event : services.journal.Events())
    {
        // rfind with position 0 looks only at the start of the text, so the result is 0 exactly
        // when the event begins with the tag prefix.
        EXPECT_NE(event.rfind("tag ", 0), 0U) << "a key in the field tagged: " << event;
    }
    ASSERT_EQ(settings.GetTag(3)->key, Code(0x22));

    // Sent to the native window instead of a widget, so Qt routes it as it would real input. This
    // click has no native scan code, so the key itself must lead to the same 0x22 that was
    // recorded.
    QTest::keyClick(frame_->windowHandle(), Qt::Key_G);
    EXPECT_TRUE(services.journal.Has("tag GATE 0"));
    EXPECT_TRUE(uitest::WaitUntil(
        [&] {
            return frame_->GetEventConsole()->GetShownText().contains(
                "1 log(s) tagged - index: 0000 tag: GATE");
        }));
    settings.SetTaggingEnabled(false);
    receiver->Destroy();
}

// ---------------------------------------------------------------- view dialog

TEST_F(MainToolsTest, TheViewDialogOpensOurFiveViewersOnAReceiverCascaded)
{
    // The last chosen receiver outlives the dialog object, so a choice made by an earlier test
    // would decide which one is preselected here.
    CViewDialog::ForgetReceiver();
    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    CVXReceiver* a = uitest::OpenNmeaReceiver(frame_->GetCore(), first.Path(), "NMEA 1");
    CVXReceiver* b = uitest::OpenNmeaReceiver(frame_->GetCore(), second.Path(), "NMEA 2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Nothing chosen: OK stays disabled and a double click does nothing.
    WithDialog<CViewDialog>(res::ID_OPEN_VIEWERS,
                            [&](CViewDialog& dialog)
                            {
                                ASSERT_EQ(dialog.GetReceivers()->count(), 2);
                                EXPECT_EQ(dialog.GetReceivers()->currentText(), QStringLiteral("NMEA 1"));
                                ASSERT_EQ(dialog.GetViewers()->topLevelItemCount(), 5);
                                EXPECT_FALSE(dialog.GetOk()->isEnabled());
                                QTreeWidget* list = dialog.GetViewers();
                                // The bottom right corner of the list lies below its five rows, so
                                // the double click hits no viewer.
                                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                                                   list->viewport()->rect().bottomRight() - QPoint(4, 4));
                                EXPECT_TRUE(dialog.isVisible());
                                // Changed just before cancelling: the next dialog must open on
                                // NMEA 2, which shows that the choice is remembered without OK.
                                dialog.GetReceivers()->setCurrentIndex(1);
                                dialog.reject();
                            });
    EXPECT_EQ(CVXViewerRecord::GetCount(), 0);

    WithDialog<CViewDialog>(res::ID_OPEN_VIEWERS,
                            [&](CViewDialog& dialog)
                            {
                                // The receiver chosen last time.
                                EXPECT_EQ(dialog.GetReceivers()->currentText(), QStringLiteral("NMEA 2"));
                                QTreeWidget* list = dialog.GetViewers();
                                // CarrierBars.so comes first although the folder was set up with
                                // FixTable.so first. Column 2 holds the file name.
                                EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("CarrierBars.so"));
                                list->selectAll();
                                EXPECT_TRUE(dialog.GetOk()->isEnabled());
                                Screenshot(&dialog, "view-dialog.png");
                                ClickOk(dialog);
                                EXPECT_FALSE(dialog.isVisible());
                            });
    ASSERT_EQ(CVXViewerRecord::GetCount(), 5);
    // The cascade step follows the style's metrics, so the expected places are computed instead of
    // fixed. With an edge of 4 and a caption of 20, the window at n = 2 sits at (16, 56).
    const int edge = frame_->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int caption = frame_->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    for (int n = 0; n < 5; ++n)
    {
        CVXViewerRecord* record = CVXViewerRecord::GetAt(n);
        EXPECT_EQ(record->GetSubscribedReceivers(), std::vector<VXReceiver*>{b});
        // The view is a child of its MDI subwindow, and it is the subwindow that the cascade
        // places.
        const QWidget* window = static_cast<QWidget*>(record->GetViewWindow())->parentWidget();
        EXPECT_EQ(window->pos(), QPoint(n * 2 * edge, n * (caption + 2 * edge))) << n;
    }
    Screenshot(frame_.get(), "view-dialog-viewers.png");

    // The remembered receiver moves down to the last one when receivers have gone.
    frame_->GetCore().CloseAllViewers();
    // The remembered position is now 1 with a single receiver left, so the dialog has to fall back
    // to position 0. The callback below leaves the dialog open and WithDialog cancels it.
    b->Destroy();
    WithDialog<CViewDialog>(res::ID_OPEN_VIEWERS, [&](CViewDialog& dialog)
                            { EXPECT_EQ(dialog.GetReceivers()->currentText(), QStringLiteral("NMEA 1")); });
    a->Destroy();
}

// Builds the dialog directly, without showing it, since only the filled lists matter. A viewer is
// listed once per protocol of the receiver: five viewers times two protocols make ten rows.
TEST_F(MainToolsTest, AReceiverWithTwoProtocolsListsEachViewerTwiceAndUnnamedReceiversAreLeftOut)
{
    CViewDialog::ForgetReceiver();
    uitest::CPseudoTerminal pty;
    CVXReceiver* both = uitest::OpenNmeaReceiver(frame_->GetCore(), pty.Path(), "Both");
    ASSERT_NE(both, nullptr);
    both->AddProtocol(frame_->GetCore().GetProtocol(2, false));
    uitest::CPseudoTerminal other;
    CVXReceiver* unnamed = uitest::OpenNmeaReceiver(frame_->GetCore(), other.Path(), "");
    ASSERT_NE(unnamed, nullptr);
    CViewDialog dialog(frame_->GetCore(), frame_.get());
    EXPECT_EQ(dialog.GetReceivers()->count(), 1);
    EXPECT_EQ(dialog.GetViewers()->topLevelItemCount(), 10);
    both->Destroy();
    unnamed->Destroy();
}

// A receiver with a very long name: the view dialog keeps its width with the name elided and whole in
// the tool tip, and the receiver's console tab is one tab among others with the name in its tool tip.
TEST_F(MainToolsTest, ALongReceiverNameIsElidedInTheViewDialogAndTheConsoleTab)
{
    CViewDialog::ForgetReceiver();
    const QString name(240, QLatin1Char('W'));
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(frame_->GetCore(), pty.Path(), name.toStdString());
    ASSERT_NE(receiver, nullptr);
    WithDialog<CViewDialog>(res::ID_OPEN_VIEWERS,
                            [&](CViewDialog& dialog)
                            {
                                // The elision depends on the final widths, so the dialog must be
                                // laid out and on screen before it is measured.
                                ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
                                uitest::ExpectOnTheScreen(dialog);
                                auto* box = qobject_cast<CNameComboBox*>(dialog.GetReceivers());
                                ASSERT_NE(box, nullptr);
                                uitest::ExpectElidedName(*box, name);
                                uitest::Screenshot(dialog, "view-long-name.png");
                            });

    const std::vector<CMessageConsole*> consoles = frame_->GetUi().GetMessageConsoles();
    ASSERT_EQ(consoles.size(), 1U);
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is two parents up
    // from the console.
    auto* tabs = qobject_cast<QTabWidget*>(consoles[0]->parentWidget()->parentWidget());
    ASSERT_NE(tabs, nullptr);
    const int tab = tabs->indexOf(consoles[0]);
    EXPECT_EQ(tabs->tabToolTip(tab), name);
    // U+2026 is the ellipsis character that marks the shortened name.
    EXPECT_TRUE(tabs->tabText(tab).contains(QChar(0x2026)));
    // Room for the event console's tab and more beside it.
    EXPECT_LT(tabs->tabBar()->tabRect(tab).width(), tabs->width() / 2);
    uitest::Screenshot(*frame_, "console-tab-long-name.png");
    receiver->Destroy();
}

// ---------------------------------------------------------------- printing

TEST(PrintFit, TheLargestRectangleOfTheRatioAtTheOrigin)
{
    // NaN compares false with everything, so a plain test for a ratio of zero or less would let it
    // through; it needs a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        QRect area;
        float ratio;
        QRect fitted;
    };
    // The ratio is width over height. For 800 by 600, a width of 1000 needs a height of 750, which
    // fits into 1400. With only 500 of height the width is 666.67, cut to 666.
    const Case cases[] = {
        {QRect(0, 0, 1000, 1400), 800.0F / 600.0F, QRect(0, 0, 1000, 750)}, // width-bound
        {QRect(0, 0, 1000, 500), 800.0F / 600.0F, QRect(0, 0, 666, 500)},   // height-bound, truncated
        {QRect(50, 70, 300, 300), 1.0F, QRect(0, 0, 300, 300)},             // the area's corner is not used
        {QRect(0, 0, 1000, 1000), 0.0F, QRect()},                           // an empty capture
        {QRect(0, 0, 1000, 1000), nan, QRect()},
        {QRect(0, 0, 1000, 1000), inf, QRect()},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FitRectToAspect(c.area, c.ratio), c.fitted) << c.area.width() << "x" << c.area.height();
    }
}

// Prints through the keyboard shortcut into a PDF, then has outside tools count its pages and
// render it, so the page is judged by its pixels and not by what the program reports.
TEST_F(MainToolsTest, PrintingToAFileGivesOnePageHoldingTheWindow)
{
    auto* printing = frame_->findChild<CPrintCommands*>();
    ASSERT_NE(printing, nullptr);
    const QString pdf = QString::fromStdString((folder_.Root() / "window.pdf").string());
    // Replaces the question for a printer, which would open a dialog and wait for the user.
    // Returning true lets the printing go on; the hook stays in place for the minimised case
    // below.
    printing->askPrinter = [&](QPrinter& printer, QWidget*)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    QTest::keyClick(frame_->windowHandle(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(prompts_.shown.empty());

#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the outside tools are not started from a ThreadSanitizer build (no fork there)";
#endif
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // GTEST_SKIP returns from the test, so on this path the checks below, including the one with
    // the minimised window, are not run.
    if (pdfinfo.isEmpty() || pdftoppm.isEmpty())
    {
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) are not installed";
    }
    QProcess info;
    info.start(pdfinfo, {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString output = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << output.toStdString();
    const QString page = QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/print-page");
    QProcess render;
    // With -singlefile the tool adds no page number to the output name, so the picture is found at
    // exactly the given path plus .png.
    render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                            QStringLiteral("-singlefile"), pdf, page});
    ASSERT_TRUE(render.waitForFinished(20000));
    QImage image(page + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    // The window's picture fills the page's width from the top-left; below it the page stays white.
    EXPECT_NE(image.pixelColor(image.width() / 4, image.height() / 8), QColor(Qt::white));
    // The window is about 1100 by 760, so its picture is roughly 0.69 times as high as it is wide
    // and ends well above the foot of an upright page.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 5), QColor(Qt::white));

    // A minimised window has nothing to print: the user is told and no page is made.
    QFile::remove(pdf);
    frame_->showMinimized();
    frame_->GetAction(res::ID_FILE_PRINT)->trigger();
    // The old file was removed and the hook still names the same path, so a page printed by
    // mistake would show up here.
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_EQ(prompts_.shown.size(), 1U);
    EXPECT_NE(prompts_.shown[0].find("nothing to print"), std::string::npos);
}

// The preview does not block: the trigger returns with it open, so the test works on it directly
// through GetPreview instead of WithDialog.
TEST_F(MainToolsTest, ThePreviewShowsThePageOfThePictureTakenForIt)
{
    auto* printing = frame_->findChild<CPrintCommands*>();
    ASSERT_NE(printing, nullptr);
    frame_->GetAction(res::ID_FILE_PRINT_PREVIEW)->trigger();
    QPrintPreviewDialog* preview = printing->GetPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Print preview"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    // Exposure only means that the window is up; the pause gives the preview time to draw its page
    // before the picture is taken.
    QTest::qWait(200);
    Screenshot(preview, "print-preview.png");
    // A second preview command while one is open opens no other.
    frame_->GetAction(res::ID_FILE_PRINT_PREVIEW)->trigger();
    EXPECT_EQ(printing->GetPreview(), preview);
    preview->close();
    // The pointer may be cleared only after the event loop has run, so it is waited for, not
    // checked right after close().
    EXPECT_TRUE(uitest::WaitUntil([&] { return printing->GetPreview() == nullptr; }));
}

} // namespace
