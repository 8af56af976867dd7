// The connection dialogs (new, edit, disconnect, pause) and the protocol switch, driven as a user
// would, with the real core, our ComLink and LogPlayer plug-ins and pseudo-terminals as ports.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "datafiles/RecordingServices.h"
#include "platform/SerialPorts.h"
#include "protocols/framework/Protocol.h"
#include "resources/Strings.h"
#include "tests/core/plugins/FakeDevice.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "tests/TestInput.h"
#include "xml/XmlNode.h"
#include "ui/commands/ProtocolSwitch.h"
#include "ui/connections/ConnectionCommands.h"
#include "ui/connections/ConnectionForm.h"
#include "ui/connections/DisconnectForms.h"
#include "ui/connections/EditConnectionForm.h"
#include "ui/frame/CoreState.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MessageConsole.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/StatusIndicators.h"
#include "ui/frame/WorkbenchUi.h"
#include "ui/kit/PluginWindow.h"

using namespace std::chrono_literals;

namespace
{

const char* const kCapture = SARLO_SHARED_DATA "/nmea-real/garmin17n.log";

// The sentences of the capture (its comment lines left out).
std::string CaptureSentences()
{
    std::istringstream lines(testinput::Read(kCapture));
    std::string line;
    std::string sentences;
    while (std::getline(lines, line))
    {
        if (!line.empty() && line.front() == '$')
        {
            sentences += line + "\n";
        }
    }
    return sentences;
}

// With SARLO_SCREENSHOT_DIR set (a run under a real X server), the dialog as shown goes to a file.
void Screenshot(QWidget& window, const char* name)
{
    if (const char* dir = std::getenv("SARLO_SCREENSHOT_DIR"))
    {
        window.adjustSize();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(dir) + "/" + name));
    }
}

// The same for a combo box's open list, a window of its own.
void PopupScreenshot(QComboBox* box, const char* name)
{
    if (const char* dir = std::getenv("SARLO_SCREENSHOT_DIR"))
    {
        box->showPopup();
        QCoreApplication::processEvents();
        EXPECT_TRUE(box->view()->window()->grab().save(QString::fromLocal8Bit(dir) + "/" + name));
        box->hidePopup();
    }
}

// The property of a plug-in object by index, read through the plug-in interface.
std::string Property(VXPluginObject* object, int index)
{
    std::string name;
    std::vector<std::string> values;
    return object != nullptr && object->GetProperty(index, &name, &values) && !values.empty() ? values.front()
                                                                                             : std::string();
}

// A click where a user clicks a radio button: on its round mark, not in the middle of its row.
void ClickRadio(QRadioButton* radio)
{
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

template <class T> T* Find(QWidget* parent, const char* name)
{
    return parent != nullptr ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

std::vector<std::string> ProtocolNames(CVXReceiver* receiver)
{
    std::vector<std::string> names;
    for (int i = 0; i < receiver->GetProtocolCount(); ++i)
    {
        names.push_back(receiver->GetProtocol(i)->GetKeyName());
    }
    return names;
}

class ConnectionsTest : public ::testing::Test
{
protected:
    void SetUp() override { CVXReceiver::SetOpenRetryDelay(1ms); }
    void TearDown() override
    {
        if (frame_)
        {
            frame_->close();
            frame_.reset();
        }
        CVXReceiver::SetOpenRetryDelay(200ms);
    }
    // The window with our plug-ins and the test plug-ins named, and the connection commands.
    void Start(std::initializer_list<const char*> testPlugins = {})
    {
        for (const char* name : testPlugins)
        {
            std::filesystem::copy_file(std::filesystem::path(SARLO_FAKE_PLUGIN_DIR) / name,
                                       folder_.Root() / "plugins" / name);
        }
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, folder_.Root());
        ASSERT_TRUE(frame_->Create());
        InstallConnectionCommands(*frame_, prompts_);
    }
    CVXCore& Core() { return frame_->GetCore(); }
    QString EventText() { return frame_->GetEventConsole()->GetShownText(); }
    int MessageRows()
    {
        int rows = 0;
        for (CMessageConsole* console : frame_->GetUi().GetMessageConsoles())
        {
            rows += console->GetModel()->rowCount();
        }
        return rows;
    }

    uitest::CProgramFolder folder_;
    uitest::CFakeOwner owner_;
    uitest::CRecordingPrompts prompts_;
    std::unique_ptr<CMainFrame> frame_;
};

// ---------------------------------------------------------------- new connection

// A ComLink receiver on a pseudo-terminal, created from the dialog alone: the plug-in's page lists the
// port, the protocol radios propose names and baud rates, and the new receiver shows a real capture.
TEST_F(ConnectionsTest, NewConnectionCreatesAComLinkReceiverThatShowsACapture)
{
    uitest::CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    Start();
    CConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    QListWidget* devices = dialog.GetDeviceList();
    ASSERT_EQ(devices->count(), 2);
    // Sorted by description, descending.
    EXPECT_EQ(devices->item(0)->text(), QStringLiteral("Serial port connection"));
    EXPECT_EQ(devices->item(1)->text(), QStringLiteral("Recorded log player"));
    EXPECT_EQ(dialog.GetNameEdit()->text(), QStringLiteral("NMEA 1"));
    EXPECT_TRUE(dialog.GetOutRadio(0)->isChecked());
    EXPECT_FALSE(dialog.GetOutRadio(2)->isVisible());

    VXPluginObject* comLink = Core().FindDeviceDll("ComLink.so")->GetFirstInstance();
    QPointer<QWidget> page = WidgetFromHandle(dialog.GetShownPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), dialog.GetSettingsFrame());
    auto* port = Find<QComboBox>(page, "Port");
    auto* baud = Find<QComboBox>(page, "Baudrate");
    ASSERT_NE(port, nullptr);
    ASSERT_NE(baud, nullptr);
    ASSERT_EQ(port->count(), 1);
    EXPECT_EQ(port->currentData().toString().toStdString(), pty.Path());
    EXPECT_EQ(baud->currentText(), QStringLiteral("4800"));
    EXPECT_EQ(Property(comLink, 1), "4800");

    // TBP proposes its name and 115200 baud, on the page as well; back to NMEA gives 4800 again.
    ClickRadio(dialog.GetOutRadio(1));
    EXPECT_EQ(dialog.GetNameEdit()->text(), QStringLiteral("TBP 1"));
    EXPECT_EQ(Property(comLink, 1), "115200");
    EXPECT_EQ(baud->currentText(), QStringLiteral("115200"));
    Screenshot(dialog, "new-connection.png");
    ClickRadio(dialog.GetOutRadio(0));
    EXPECT_EQ(dialog.GetNameEdit()->text(), QStringLiteral("NMEA 1"));
    EXPECT_EQ(baud->currentText(), QStringLiteral("4800"));

    ASSERT_TRUE(dialog.GetCreateButton()->isEnabled());
    QTest::mouseClick(dialog.GetCreateButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(page, nullptr) << "the page of the plug-in that made the receiver is destroyed";
    CVXReceiver* receiver = CVXReceiver::FindByName("NMEA 1");
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->GetIndex(), 1);
    EXPECT_EQ(ProtocolNames(receiver), std::vector<std::string>{"NMEA"});
    EXPECT_EQ(Property(receiver->GetDevice(), 2), pty.Path());
    EXPECT_EQ(frame_->GetStatusBar()->GetGroupCount(), 1);
    int flags[4] = {};
    Core().GetSettings().GetProtocolFlags(&flags[0], &flags[1], &flags[2], &flags[3]);
    EXPECT_EQ(std::vector<int>(flags, flags + 4), (std::vector<int>{1, 0, 0, 0}));

    pty.Send(CaptureSentences());
    EXPECT_TRUE(uitest::WaitUntil([&] { return MessageRows() >= 10; }));
    EXPECT_GE(receiver->GetHistoryCount(), 10);
    const termios line = pty.Settings();
    EXPECT_EQ(cfgetospeed(&line), B4800);
}

// The error list: one line per fault under the heading; a name taken in another letter case is free.
TEST_F(ConnectionsTest, NewConnectionListsNameErrorsAndAcceptsACaseVariant)
{
    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    Start();
    ASSERT_NE(uitest::OpenNmeaReceiver(Core(), first.Path(), "Rover"), nullptr);
    CConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    EXPECT_EQ(dialog.GetNameEdit()->text(), QStringLiteral("NMEA 2"));
    // Rover holds the first port: the new receiver goes on the second.
    auto* port = Find<QComboBox>(WidgetFromHandle(dialog.GetShownPage()), "Port");
    ASSERT_NE(port, nullptr);
    port->setCurrentIndex(port->findData(QString::fromStdString(second.Path())));
    struct Case
    {
        const char* name;
        const char* box; // nullptr: created
    };
    const Case cases[] = {
        {"", "Receiver can't be created due the following errors:\n - receiver name is missing\n"},
        {"Rover", "Receiver can't be created due the following errors:\n - receiver with this name already exists\n"},
        {"rover", nullptr},
    };
    for (const Case& c : cases)
    {
        prompts_.shown.clear();
        dialog.GetNameEdit()->setText(QString::fromLatin1(c.name));
        QTest::mouseClick(dialog.GetCreateButton(), Qt::LeftButton);
        if (c.box != nullptr)
        {
            EXPECT_EQ(prompts_.shown, std::vector<std::string>{c.box}) << c.name;
            EXPECT_TRUE(dialog.isVisible());
        }
        else
        {
            EXPECT_TRUE(prompts_.shown.empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
    EXPECT_NE(CVXReceiver::FindByName("rover"), nullptr);
    EXPECT_EQ(CVXReceiver::GetCount(), 2);
}

// The log player: "File NMEA"/"File TBP" names, "Create" only with a file to play; closing the dialog
// destroys every page it made.
TEST_F(ConnectionsTest, NewConnectionOnTheLogPlayerAndPagesGoWithTheDialog)
{
    Start();
    auto dialog = std::make_unique<CConnectionForm>(Core(), prompts_, frame_.get());
    dialog->show();
    QPointer<QWidget> serialPage = WidgetFromHandle(dialog->GetShownPage());
    dialog->GetDeviceList()->setCurrentRow(1);
    QPointer<QWidget> playerPage = WidgetFromHandle(dialog->GetShownPage());
    ASSERT_NE(playerPage, nullptr);
    EXPECT_TRUE(serialPage->isHidden());
    EXPECT_EQ(dialog->GetNameEdit()->text(), QStringLiteral("File NMEA 1"));
    ClickRadio(dialog->GetOutRadio(1));
    EXPECT_EQ(dialog->GetNameEdit()->text(), QStringLiteral("File TBP 1"));
    ClickRadio(dialog->GetOutRadio(0));
    EXPECT_TRUE(uitest::WaitUntil([&] { return !dialog->GetCreateButton()->isEnabled(); }));

    auto* file = Find<QLineEdit>(playerPage, "FileName");
    ASSERT_NE(file, nullptr);
    QTest::keyClicks(file, QString::fromStdString(testinput::Checked(kCapture).string()));
    EXPECT_TRUE(uitest::WaitUntil([&] { return dialog->GetCreateButton()->isEnabled(); }));
    Screenshot(*dialog, "new-connection-logplayer.png");
    // Every label of the page shows its whole text.
    for (const QLabel* label : playerPage->findChildren<QLabel*>())
    {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }

    // Switching back shows the first page again, not a new one.
    dialog->GetDeviceList()->setCurrentRow(0);
    EXPECT_EQ(WidgetFromHandle(dialog->GetShownPage()), serialPage.data());
    dialog->GetDeviceList()->setCurrentRow(1);
    QTest::mouseClick(dialog->GetCreateButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    CVXReceiver* player = CVXReceiver::FindByName("File NMEA 1");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Property(player->GetDevice(), 0), kCapture);
    EXPECT_EQ(frame_->GetUi().GetFileConnections(), 1);
    EXPECT_TRUE(uitest::WaitUntil([&] { return player->GetHistoryCount() >= 10; }));

    // The serial page still existed; ending the dialog destroyed it.
    EXPECT_EQ(serialPage, nullptr);
    EXPECT_EQ(playerPage, nullptr);
    player->Destroy();
    EXPECT_EQ(frame_->GetUi().GetFileConnections(), 0);
}

// A TBP-only device offers TBP alone, named "WinSarlo", at 115200 baud; without any device plug-in the
// list is empty and nothing can be created.
TEST_F(ConnectionsTest, NewConnectionFollowsTheDeviceKind)
{
    Start({"TbpOnlyDevice.so"});
    CConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    QListWidget* devices = dialog.GetDeviceList();
    ASSERT_EQ(devices->count(), 3);
    const QList<QListWidgetItem*> fake = devices->findItems(QStringLiteral("fake plug-in"), Qt::MatchExactly);
    ASSERT_EQ(fake.size(), 1);
    devices->setCurrentItem(fake.front());
    EXPECT_FALSE(dialog.GetOutRadio(0)->isEnabled());
    EXPECT_TRUE(dialog.GetOutRadio(1)->isChecked());
    EXPECT_EQ(dialog.GetNameEdit()->text(), QStringLiteral("WinSarlo 1"));
    auto* device = static_cast<CFakeDevice*>(Core().FindDeviceDll("TbpOnlyDevice.so")->GetFirstInstance());
    EXPECT_EQ(device->LastDefaultBaud(), 115200);
    // Back on a serial device NMEA is offered again.
    devices->setCurrentItem(devices->findItems(QStringLiteral("Serial port connection"), Qt::MatchExactly).value(0));
    EXPECT_TRUE(dialog.GetOutRadio(0)->isEnabled());
}

// An open ComLink holds its port against every other opener, root included: a second receiver on the
// port does not open, the busy probe (the firmware dialog's) sees it taken, and the New connection
// port list marks it with the receiver that holds it, and a port another program holds as in use. The
// dialog proposes a free port; Create on a held one says why in a message, at the first refusal, and
// the dialog stays.
TEST_F(ConnectionsTest, AnOpenPortIsHeldAndANewConnectionOnItSaysWhy)
{
    uitest::CPseudoTerminal held;
    uitest::CPseudoTerminal other;
    uitest::CPseudoTerminal free;
    Start();
    EXPECT_FALSE(platform::IsSerialPortBusy(held.Path()));
    CVXReceiver* owner = uitest::OpenNmeaReceiver(Core(), held.Path(), "Owner");
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(platform::IsSerialPortBusy(held.Path()));
    EXPECT_FALSE(platform::IsSerialPortBusy(free.Path()));
    EXPECT_EQ(uitest::OpenNmeaReceiver(Core(), held.Path(), "Second"), nullptr);
    // Another program's hold: an open of its own with the lock.
    const int otherProgram = ::open(other.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(otherProgram, 0);
    ASSERT_TRUE(platform::LockSerialPort(otherProgram));

    CConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    QWidget* page = WidgetFromHandle(dialog.GetShownPage());
    auto* port = Find<QComboBox>(page, "Port");
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->count(), 3);
    const int heldRow = port->findData(QString::fromStdString(held.Path()));
    const int otherRow = port->findData(QString::fromStdString(other.Path()));
    const int freeRow = port->findData(QString::fromStdString(free.Path()));
    ASSERT_EQ(heldRow, 0);
    ASSERT_EQ(otherRow, 1);
    ASSERT_EQ(freeRow, 2);
    EXPECT_EQ(port->itemText(heldRow), QString::fromStdString(held.Path().substr(5) + " (in use by Owner)"));
    EXPECT_EQ(port->itemText(otherRow), QString::fromStdString(other.Path().substr(5) + " (in use)"));
    EXPECT_EQ(port->itemText(freeRow), QString::fromStdString(free.Path().substr(5)));
    EXPECT_EQ(port->currentIndex(), freeRow);
    EXPECT_TRUE(dialog.GetCreateButton()->isEnabled());
    Screenshot(dialog, "new-connection-ports.png");
    PopupScreenshot(port, "new-connection-port-list.png");

    const struct
    {
        int row;
        std::string reason;
    } refusals[] = {
        {heldRow, held.Path() + " is in use by receiver \"Owner\""},
        {otherRow, other.Path() + " is in use by another program"},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.reason);
        port->setCurrentIndex(refusal.row);
        prompts_.shown.clear();
        const qsizetype before = EventText().size();
        QTest::mouseClick(dialog.GetCreateButton(), Qt::LeftButton);
        ASSERT_EQ(prompts_.shown.size(), 1u);
        const std::string expected = "Receiver \"NMEA 2\" can't be opened:\n" + refusal.reason;
        EXPECT_EQ(prompts_.shown[0], expected);
        EXPECT_EQ(prompts_.icons.back(), CPrompts::Icon::Error);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(CVXReceiver::FindByName("NMEA 2"), nullptr);
        // A hold is not waited out: one attempt, no retries.
        const QString events = EventText().mid(before);
        EXPECT_TRUE(events.contains(QStringLiteral("Attempt = 0"))) << events.toStdString();
        EXPECT_FALSE(events.contains(QStringLiteral("Attempt = 1"))) << events.toStdString();
        // The box as a user sees it, under a real X server.
        if (std::getenv("SARLO_SCREENSHOT_DIR") != nullptr)
        {
            CPrompts real;
            QTimer::singleShot(200, [] {
                if (QWidget* box = QApplication::activeModalWidget())
                {
                    Screenshot(*box, "new-connection-open-failed.png");
                    box->close();
                }
            });
            real.Show(&dialog, expected, CPrompts::Icon::Error);
        }
    }
    ::close(otherProgram);

    owner->Destroy();
    EXPECT_FALSE(platform::IsSerialPortBusy(held.Path()));
}

// A receiver with a long name holds a port: New and Edit connection show the port's label elided in the
// middle (the port and the name's end in sight), whole in the tool tip, and keep their width; Edit's
// receiver list elides the name in the middle too.
TEST_F(ConnectionsTest, ALongReceiverNameInAPortLabelIsElidedInTheMiddle)
{
    uitest::CPseudoTerminal held;
    uitest::CPseudoTerminal free;
    Start();
    const std::string name = std::string(200, 'W') + " receiver on the roof";
    CVXReceiver* owner = uitest::OpenNmeaReceiver(Core(), held.Path(), name);
    ASSERT_NE(owner, nullptr);
    const QString label = QString::fromStdString(held.Path().substr(5) + " (in use by " + name + ")");

    CConnectionForm create(Core(), prompts_, frame_.get());
    create.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&create));
    auto* port = Find<QComboBox>(WidgetFromHandle(create.GetShownPage()), "Port");
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->itemText(0), label);
    port->setCurrentIndex(0);
    uitest::ExpectElidedName(*port, label);
    uitest::ExpectOnTheScreen(create);
    Screenshot(create, "new-connection-long-name.png");
    PopupScreenshot(port, "new-connection-long-name-list.png");
    create.close();

    ASSERT_NE(uitest::OpenNmeaReceiver(Core(), free.Path(), "NMEA 2"), nullptr);
    CEditConnectionForm edit(Core(), prompts_, frame_.get());
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QTreeWidget* list = edit.GetList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(list->topLevelItem(0)->toolTip(0), QString::fromStdString(name));
    // The second receiver's page lists the first one's port by the long name.
    list->setCurrentItem(list->topLevelItem(1));
    port = Find<QComboBox>(Find<QWidget>(edit.GetSettingsFrame(), "ComLinkPage"), "Port");
    ASSERT_NE(port, nullptr);
    const int heldRow = port->findData(QString::fromStdString(held.Path()));
    ASSERT_GE(heldRow, 0);
    port->setCurrentIndex(heldRow);
    uitest::ExpectElidedName(*port, label);
    uitest::ExpectOnTheScreen(edit);
    Screenshot(edit, "edit-connection-long-name.png");
}

// A port this user may not open reads as such, not as in use, in the list and in Create's message.
// Modes do not bind root, so this runs only as another user.
TEST_F(ConnectionsTest, APortWithoutPermissionIsToldFromABusyOne)
{
    if (::geteuid() == 0)
    {
        GTEST_SKIP() << "modes do not bind root";
    }
    uitest::CPseudoTerminal barred;
    ASSERT_EQ(::chmod(barred.Path().c_str(), 0), 0);
    Start();
    CConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    auto* port = Find<QComboBox>(WidgetFromHandle(dialog.GetShownPage()), "Port");
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->count(), 1);
    EXPECT_EQ(port->itemText(0), QString::fromStdString(barred.Path().substr(5) + " (no permission)"));
    prompts_.shown.clear();
    QTest::mouseClick(dialog.GetCreateButton(), Qt::LeftButton);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(prompts_.shown[0])
                    .startsWith(QString::fromStdString("Receiver \"NMEA 1\" can't be opened:\nCannot open " +
                                                       barred.Path() + ": no permission")))
        << prompts_.shown[0];
    EXPECT_FALSE(EventText().contains(QStringLiteral("Attempt = 1")));
}

TEST(NewConnectionWithoutPlugins, ListIsEmptyAndCreateStaysDisabled)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("sarlo-noplugins-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "plugins");
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    {
        CMainFrame frame(&owner, &prompts, root);
        ASSERT_TRUE(frame.Create());
        CConnectionForm dialog(frame.GetCore(), prompts, &frame);
        dialog.show();
        EXPECT_EQ(dialog.GetDeviceList()->count(), 0);
        EXPECT_EQ(dialog.GetShownPage(), nullptr);
        EXPECT_FALSE(dialog.GetCreateButton()->isEnabled());
        EXPECT_EQ(dialog.GetNameEdit()->text(), QStringLiteral(" 1"));
        frame.close();
    }
    std::filesystem::remove_all(root);
}

// ---------------------------------------------------------------- edit connection

// Rename through "Apply": a duplicate is refused, a case-only rename is taken; "Apply" follows the
// name field only; leaving a receiver with unapplied page changes asks first.
TEST_F(ConnectionsTest, EditConnectionRenamesAndGuardsUnappliedChanges)
{
    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    Start();
    CVXReceiver* one = uitest::OpenNmeaReceiver(Core(), first.Path(), "NMEA 1");
    CVXReceiver* two = uitest::OpenNmeaReceiver(Core(), second.Path(), "NMEA 2");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    CEditConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    QTreeWidget* list = dialog.GetList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "pts/" + first.Path().substr(9) + " - ComLink");
    EXPECT_EQ(dialog.GetCurrentRow(), 0);
    EXPECT_EQ(dialog.GetNameEdit()->text(), QStringLiteral("NMEA 1"));
    EXPECT_FALSE(dialog.GetApplyButton()->isEnabled());
    QPointer<QWidget> page = Find<QWidget>(dialog.GetSettingsFrame(), "ComLinkPage");
    ASSERT_NE(page, nullptr);
    auto* baud = Find<QComboBox>(page, "Baudrate");
    EXPECT_EQ(baud->currentText(), QStringLiteral("4800"));

    // A change on the device's page (a baud rate chosen with the keyboard) enables "Apply" and counts
    // as a change when leaving the receiver.
    baud->setFocus();
    QTest::keyClick(baud, Qt::Key_Down);
    ASSERT_EQ(baud->currentText(), QStringLiteral("9600"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.GetApplyButton()->isEnabled(); }, 3000));
    EXPECT_FALSE(dialog.IsUnchanged(0));
    prompts_.yes = false;
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(prompts_.shown, std::vector<std::string>{"Discard changes in receiver settings?"});
    EXPECT_EQ(dialog.GetCurrentRow(), 0);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_NE(page, nullptr);
    // Clicking the current row again asks nothing.
    prompts_.shown.clear();
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(prompts_.shown.empty());
    Screenshot(dialog, "edit-connection.png");

    // A duplicate name is refused and changes nothing.
    dialog.GetNameEdit()->clear();
    QTest::keyClicks(dialog.GetNameEdit(), QStringLiteral("NMEA 2"));
    EXPECT_TRUE(dialog.GetApplyButton()->isEnabled());
    QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0],
              "Receiver can't be created due the following errors:\n - receiver with this name already exists\n");
    EXPECT_EQ(*one->GetName(), "NMEA 1");

    // A case-only rename is taken, with the page's baud rate; the receiver is open again.
    dialog.GetNameEdit()->setText(QStringLiteral("nmea 1"));
    QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
    EXPECT_EQ(*one->GetName(), "nmea 1");
    EXPECT_TRUE(one->IsDeviceOpen());
    EXPECT_EQ(Property(one->GetDevice(), 1), "9600");
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("nmea 1"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("ComLink"));
    EXPECT_FALSE(dialog.GetApplyButton()->isEnabled());
    EXPECT_TRUE(EventText().contains(QStringLiteral("New settings successfully set (nmea 1)")));
    EXPECT_TRUE(dialog.IsUnchanged(0));

    // Now the other receiver is chosen without a question, and its page replaces the first one.
    prompts_.shown.clear();
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(prompts_.shown.empty());
    EXPECT_EQ(dialog.GetCurrentRow(), 1);
    EXPECT_EQ(page, nullptr);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// A receiver with two protocols (as a configuration may load it) keeps both through "Apply", and is
// not taken for changed when nothing changed.
TEST_F(ConnectionsTest, EditConnectionKeepsEveryProtocol)
{
    uitest::CPseudoTerminal pty;
    Start();
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(Core(), pty.Path(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    receiver->AddProtocol(Core().GetProtocol(3, false));
    const std::vector<std::string> before = ProtocolNames(receiver);
    ASSERT_EQ(before, (std::vector<std::string>{"NMEA", "AGPS3GPP"}));
    CEditConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    EXPECT_TRUE(dialog.IsUnchanged(0));
    dialog.GetNameEdit()->setText(QStringLiteral("Base"));
    QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
    EXPECT_EQ(ProtocolNames(receiver), before);
    EXPECT_TRUE(receiver->IsDeviceOpen());
    EXPECT_TRUE(dialog.IsUnchanged(0));
    // Closing with nothing unapplied asks nothing.
    prompts_.shown.clear();
    dialog.reject();
    EXPECT_TRUE(prompts_.shown.empty());
}

// Moving a working receiver to a port that cannot be opened is refused before its port is let go:
// the dialog says why, naming the receiver that holds the port, the receiver goes on receiving on its
// port and "Apply" stays enabled. A free port is then taken at once.
TEST_F(ConnectionsTest, EditConnectionRefusesAPortItCannotOpenAndKeepsTheWorkingOne)
{
    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    uitest::CPseudoTerminal other;
    uitest::CPseudoTerminal spare;
    Start();
    CVXReceiver* one = uitest::OpenNmeaReceiver(Core(), first.Path(), "NMEA 1");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(uitest::OpenNmeaReceiver(Core(), second.Path(), "NMEA 2"), nullptr);
    // As the default configuration names it: by its number in the list of ports, without a path.
    ASSERT_TRUE(one->GetDevice()->SetProperty(2, "DevicePath", {""}));
    ASSERT_TRUE(one->GetDevice()->SetProperty(0, "DeviceNumber", {"1"}));
    const int otherProgram = ::open(other.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(otherProgram, 0);
    ASSERT_TRUE(platform::LockSerialPort(otherProgram));

    CEditConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    ASSERT_EQ(dialog.GetNameEdit()->text(), QStringLiteral("NMEA 1"));
    QWidget* page = Find<QWidget>(dialog.GetSettingsFrame(), "ComLinkPage");
    auto* port = Find<QComboBox>(page, "Port");
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->count(), 4);
    // The receiver's own port is not marked, nor proposed away from.
    EXPECT_EQ(port->currentIndex(), 0);
    EXPECT_EQ(port->itemText(0), QString::fromStdString(first.Path().substr(5)));
    EXPECT_EQ(port->itemText(1), QString::fromStdString(second.Path().substr(5) + " (in use by NMEA 2)"));
    EXPECT_EQ(port->itemText(2), QString::fromStdString(other.Path().substr(5) + " (in use)"));
    Screenshot(dialog, "edit-connection-ports.png");
    PopupScreenshot(port, "edit-connection-port-list.png");

    const std::string sentences = CaptureSentences().substr(0, 2000);
    const struct
    {
        int row;
        std::string reason;
    } refusals[] = {
        {1, second.Path() + " is in use by receiver \"NMEA 2\""},
        {2, other.Path() + " is in use by another program"},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.reason);
        port->setCurrentIndex(refusal.row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.GetApplyButton()->isEnabled(); }, 3000));
        prompts_.shown.clear();
        const qsizetype before = EventText().size();
        QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
        ASSERT_EQ(prompts_.shown.size(), 1u);
        EXPECT_EQ(prompts_.shown[0], "Receiver \"NMEA 1\" keeps its connection: the new settings can't be "
                                     "used.\n" +
                                         refusal.reason);
        EXPECT_EQ(prompts_.icons.back(), CPrompts::Icon::Error);
        EXPECT_TRUE(one->IsDeviceOpen());
        EXPECT_EQ(Property(one->GetDevice(), 2), "");
        EXPECT_FALSE(EventText().mid(before).contains(QStringLiteral("re-open"))) << EventText().toStdString();
        // Still on its port: what the receiver sends arrives.
        const int history = one->GetHistoryCount();
        first.Send(sentences);
        EXPECT_TRUE(uitest::WaitUntil([&] { return one->GetHistoryCount() > history; }));
        // The change is not in effect, so "Apply" stays, also past the dialog's next look at the page.
        QTest::qWait(600);
        EXPECT_TRUE(dialog.GetApplyButton()->isEnabled());
        EXPECT_FALSE(dialog.IsUnchanged(0));
        if (std::getenv("SARLO_SCREENSHOT_DIR") != nullptr && refusal.row == 1)
        {
            CPrompts real;
            QTimer::singleShot(200, [] {
                if (QWidget* box = QApplication::activeModalWidget())
                {
                    Screenshot(*box, "edit-connection-refused.png");
                    box->close();
                }
            });
            real.Show(&dialog, prompts_.shown.front(), CPrompts::Icon::Error);
        }
    }
    ::close(otherProgram);

    // A free port is taken, and the old one let go.
    port->setCurrentIndex(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.GetApplyButton()->isEnabled(); }, 3000));
    prompts_.shown.clear();
    QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts_.shown.empty());
    EXPECT_TRUE(one->IsDeviceOpen());
    EXPECT_EQ(Property(one->GetDevice(), 2), spare.Path());
    EXPECT_FALSE(dialog.GetApplyButton()->isEnabled());
    EXPECT_FALSE(platform::IsSerialPortBusy(first.Path()));
    EXPECT_TRUE(platform::IsSerialPortBusy(spare.Path()));
}

// A receiver whose port went away does not open again on "Apply": the dialog says why, as New
// connection does, and "Apply" stays enabled while the receiver is closed.
TEST_F(ConnectionsTest, EditConnectionThatCannotReopenSaysWhyAndKeepsApply)
{
    auto gone = std::make_unique<uitest::CPseudoTerminal>();
    const std::string path = gone->Path();
    Start();
    CVXReceiver* one = uitest::OpenNmeaReceiver(Core(), path, "NMEA 1");
    ASSERT_NE(one, nullptr);
    CEditConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    gone.reset();
    // The receiver has let the lost port go (its reader noticed the hang-up) before the user applies.
    ASSERT_TRUE(uitest::WaitUntil([&] { return EventText().contains(QStringLiteral("lost its device")); }));
    dialog.GetNameEdit()->setText(QStringLiteral("Rover"));
    prompts_.shown.clear();
    QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0], "Receiver \"Rover\" can't be opened:\n" + path +
                                     " is not a serial port of this machine");
    EXPECT_FALSE(one->IsDeviceOpen());
    EXPECT_TRUE(EventText().contains(QStringLiteral("ERROR: Could not re-open receiver! (Rover)")));
    QTest::qWait(600);
    EXPECT_TRUE(dialog.GetApplyButton()->isEnabled());
}

// A receiver whose port goes away under it (the other end of its terminal closes, as a receiver
// pulled out) says so once and holds its error light; its recordings go on, whole, with everything
// read before. Pause and Resume open it again once a terminal is back under its path, and after a
// second loss so does Apply in Edit connection.
TEST_F(ConnectionsTest, APortThatGoesAwayIsSaidOnceKeepsTheRecordingsAndOpensAgainFromPauseAndEdit)
{
    InstallRecordingServices();
    std::vector<std::string> sentences;
    {
        std::istringstream lines(CaptureSentences());
        std::string line;
        while (std::getline(lines, line))
        {
            while (!line.empty() && line.back() == '\r')
            {
                line.pop_back();
            }
            sentences.push_back(line);
        }
    }
    ASSERT_EQ(sentences.size(), 22u); // the whole capture
    auto terminal = std::make_unique<serialtest::CPseudoTerminal>();
    ASSERT_TRUE(terminal->Ok());
    const std::filesystem::path link = folder_.Root() / "gps";
    std::filesystem::create_symlink(terminal->Path(), link);
    serialtest::CFakeSerialPorts ports(link.string());
    Start();
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(Core(), link.string(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    const std::filesystem::path logs = folder_.Root() / "recordings";
    std::filesystem::create_directories(logs);
    const platform::FileTime start = platform::FromTimePoint(std::chrono::system_clock::now());
    ASSERT_TRUE(receiver->StartLog(LT_ASCII, logs.string(), "NMEA 1", PROTOCOL_NMEA, start, nullptr, nullptr));
    ASSERT_TRUE(receiver->StartLog(LT_XML, logs.string(), "NMEA 1", PROTOCOL_NMEA, start, nullptr, nullptr));

    // Sentences [from, to) into the terminal; true once the receiver kept them all.
    const auto feed = [&](std::size_t from, std::size_t to)
    {
        const int kept = receiver->GetHistoryCount();
        std::string bytes;
        for (std::size_t i = from; i < to; ++i)
        {
            bytes += sentences[i] + "\r\n";
        }
        terminal->Send(bytes);
        return uitest::WaitUntil([&] { return receiver->GetHistoryCount() >= kept + static_cast<int>(to - from); });
    };
    // Ends the terminal; true once the loss was said count times in all and the error light is held.
    CLedIndicator* error = frame_->GetStatusBar()->GetLed(1, LedKind::Error);
    ASSERT_NE(error, nullptr);
    const auto pullOut = [&](int count)
    {
        terminal.reset();
        const bool said = uitest::WaitUntil(
            [&] { return EventText().count(QStringLiteral("lost its device")) >= count && error->IsHeld(); });
        QTest::qWait(600); // once only, and the light stays lit
        return said && EventText().count(QStringLiteral("lost its device")) == count && error->IsLit();
    };
    // A new terminal under the receiver's path.
    const auto plugIn = [&]
    {
        terminal = std::make_unique<serialtest::CPseudoTerminal>();
        std::filesystem::remove(link);
        std::filesystem::create_symlink(terminal->Path(), link);
    };

    ASSERT_TRUE(feed(0, 10));
    ASSERT_TRUE(pullOut(1));
    EXPECT_FALSE(receiver->IsDeviceOpen());
    EXPECT_EQ(receiver->GetLogCount(), 2);

    // Pause and Resume in the pause dialog, which still lists the receiver.
    plugIn();
    frame_->GetAction(res::ID_PAUSE)->trigger();
    auto* pause = dynamic_cast<CPauseForm*>(frame_->GetModeless(CMainFrame::Modeless::Pause));
    ASSERT_NE(pause, nullptr);
    QTreeWidget* list = pause->GetList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    ASSERT_EQ(receiver->GetState(), kStatePaused);
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    EXPECT_EQ(receiver->GetState(), kStateOnline);
    EXPECT_TRUE(receiver->IsDeviceOpen());
    EXPECT_TRUE(uitest::WaitUntil([&] { return !error->IsHeld(); }));
    pause->close();
    ASSERT_TRUE(feed(10, 16));

    // Lost again: Apply in Edit connection opens it once it is back.
    ASSERT_TRUE(pullOut(2));
    plugIn();
    CEditConnectionForm dialog(Core(), prompts_, frame_.get());
    dialog.show();
    EXPECT_TRUE(dialog.GetApplyButton()->isEnabled());
    prompts_.shown.clear();
    QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts_.shown.empty());
    EXPECT_TRUE(receiver->IsDeviceOpen());
    EXPECT_TRUE(uitest::WaitUntil([&] { return !error->IsHeld(); }));
    dialog.close();
    ASSERT_TRUE(feed(16, 22));

    // Both recordings end whole: the text log holds every sentence in order (and the version request
    // of the reopen), the XML log one element per record of the text log.
    std::vector<std::string> files;
    EXPECT_TRUE(receiver->StopAllLogsChecked(&files));
    ASSERT_EQ(files.size(), 2u);
    std::ifstream text(files[0], std::ios::binary);
    std::vector<std::string> records;
    std::vector<std::string> received;
    for (std::string line; std::getline(text, line);)
    {
        while (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line.empty())
        {
            continue;
        }
        records.push_back(line);
        if (line.rfind("$PTRK", 0) != 0)
        {
            received.push_back(line);
        }
    }
    EXPECT_EQ(received, sentences);
    CXmlNode root;
    ASSERT_NE(root.Load(files[1]), nullptr) << files[1];
    EXPECT_EQ(root.GetName(), "log");
    std::size_t elements = 0;
    for (CXmlNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        elements += !child->GetName().empty() && !child->IsNamed("ms") ? 1U : 0U;
    }
    EXPECT_EQ(elements, records.size());
    receiver->Destroy();
}

namespace
{

// The tool tip a widget shows when the pointer rests on it, as shown (empty when none shows); with a
// screenshot name, a picture of it.
QString ShownToolTip(QWidget* widget, const char* screenshot = nullptr)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &help);
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        if (top->objectName() == QStringLiteral("qtooltip_label") && top->isVisible())
        {
            if (auto* label = qobject_cast<QLabel*>(top))
            {
                if (screenshot != nullptr)
                {
                    uitest::Screenshot(*label, screenshot);
                }
                return label->text();
            }
        }
    }
    return {};
}

} // namespace

// A receiver whose device went away says so in every view until the device is open again: the
// status bar's tips, the pause dialog's row (paused or not), and a resume before the device is back
// names the receiver, its port and why it did not open.
TEST_F(ConnectionsTest, AReceiverWhoseDeviceWentAwaySaysSoInEveryViewUntilItIsOpenAgain)
{
    InstallRecordingServices();
    auto terminal = std::make_unique<serialtest::CPseudoTerminal>();
    ASSERT_TRUE(terminal->Ok());
    const std::string port = terminal->Path();
    const std::filesystem::path link = folder_.Root() / "gps";
    std::filesystem::create_symlink(port, link);
    serialtest::CFakeSerialPorts ports(link.string());
    Start();
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(Core(), link.string(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    CVXStatusBar* bar = frame_->GetStatusBar();
    CLedIndicator* error = bar->GetLed(1, LedKind::Error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(bar->GetNameTip(1), QStringLiteral("NMEA 1 (NMEA) (Online)"));
    EXPECT_EQ(ShownToolTip(error), QStringLiteral("ERROR"));
    frame_->GetAction(res::ID_PAUSE)->trigger();
    auto* pause = dynamic_cast<CPauseForm*>(frame_->GetModeless(CMainFrame::Modeless::Pause));
    ASSERT_NE(pause, nullptr);
    QTreeWidget* list = pause->GetList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Online"));

    terminal.reset();
    // Its node is gone, as a pulled-out receiver's is: the freed terminal number may meanwhile be
    // another program's.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(folder_.Root() / "unplugged", link);
    ASSERT_TRUE(uitest::WaitUntil([&] { return error->IsHeld(); }));
    const QString lost = QString::fromStdString("Device lost: " + port + " went away (hang-up)");
    const QString pausedLost =
        QString::fromStdString("Paused; device lost: " + port + " went away (hang-up)");
    EXPECT_EQ(bar->GetNameTip(1), QStringLiteral("NMEA 1 (NMEA) (") + lost + QLatin1Char(')'));
    EXPECT_EQ(ShownToolTip(error, "error-light-tip-device-lost.png"), QStringLiteral("ERROR: ") + lost);
    // The open pause dialog's row follows by itself.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), lost);
    EXPECT_EQ(list->topLevelItem(0)->toolTip(2), lost);

    // Pause, then Resume before the device is back: the reopen fails, said with its cause.
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    ASSERT_EQ(receiver->GetState(), kStatePaused);
    EXPECT_EQ(list->topLevelItem(0)->text(2), pausedLost);
    EXPECT_EQ(bar->GetNameTip(1), QStringLiteral("NMEA 1 (NMEA) (") + pausedLost + QLatin1Char(')'));
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    EXPECT_NE(receiver->GetState(), kStateOnline);
    EXPECT_EQ(list->topLevelItem(0)->text(2), lost);
    const QString failed =
        QString::fromStdString("Couldn't open device " + port + " of receiver \"NMEA 1\": " + link.string() +
                               " is not a serial port of this machine");
    EXPECT_TRUE(EventText().contains(failed)) << EventText().toStdString();
    EXPECT_EQ(bar->GetNameTip(1), QStringLiteral("NMEA 1 (NMEA) (") + lost + QLatin1Char(')'));
    EXPECT_TRUE(error->IsHeld());
    // The whole state shows, within the screen.
    const QRect cell = list->visualItemRect(list->topLevelItem(0));
    EXPECT_GE(list->header()->sectionSize(2), list->fontMetrics().horizontalAdvance(lost)) << cell.width();
    uitest::ExpectOnTheScreen(*pause);
    uitest::Screenshot(*pause, "pause-device-lost.png");

    // Back under its path: Pause and Resume open it, and every view says so.
    terminal = std::make_unique<serialtest::CPseudoTerminal>();
    std::filesystem::remove(link);
    std::filesystem::create_symlink(terminal->Path(), link);
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    EXPECT_EQ(receiver->GetState(), kStateOnline);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Online"));
    EXPECT_EQ(bar->GetNameTip(1), QStringLiteral("NMEA 1 (NMEA) (Online)"));
    EXPECT_TRUE(uitest::WaitUntil([&] { return !error->IsHeld(); }));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Online"));
    EXPECT_EQ(ShownToolTip(error), QStringLiteral("ERROR"));
    pause->close();
    receiver->Destroy();
}

// A second program started with the configuration of one that holds every port: its receivers are
// refused at the first attempt, not after retries that a hold cannot pass, and the event console
// names each busy port.
TEST_F(ConnectionsTest, AConfigurationOnHeldPortsLoadsAtOnceAndNamesTheBusyPorts)
{
    uitest::CPseudoTerminal ports[3];
    Start();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(uitest::OpenNmeaReceiver(Core(), ports[i].Path(), "NMEA " + std::to_string(i + 1)), nullptr);
    }
    const std::string path = (folder_.Root() / "held.xml").string();
    ASSERT_TRUE(SaveConfigurationFile(Core(), path));
    Core().CloseAllReceivers();
    std::vector<int> holds;
    for (const auto& pty : ports)
    {
        holds.push_back(::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_GE(holds.back(), 0);
        ASSERT_TRUE(platform::LockSerialPort(holds.back()));
    }
    const qsizetype before = EventText().size();
    ASSERT_TRUE(LoadConfigurationFile(Core(), path));
    const QString events = EventText().mid(before);
    EXPECT_EQ(events.count(QStringLiteral("Attempt = 0")), 3) << events.toStdString();
    EXPECT_FALSE(events.contains(QStringLiteral("Attempt = 1"))) << events.toStdString();
    for (const auto& pty : ports)
    {
        EXPECT_TRUE(events.contains(QString::fromStdString(pty.Path() + " is in use by another program")))
            << events.toStdString();
    }
    for (int fd : holds)
    {
        ::close(fd);
    }
    Core().CloseAllReceivers();
}

// ---------------------------------------------------------------- pause and disconnect

// Pause and Resume per selected row (two rows swap), the message road stops and goes on, the list
// keeps a single selection, "Close" only hides and the command brings the same dialog back.
TEST_F(ConnectionsTest, PauseDialogPausesAndResumes)
{
    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    Start();
    CVXReceiver* one = uitest::OpenNmeaReceiver(Core(), first.Path(), "NMEA 1");
    CVXReceiver* two = uitest::OpenNmeaReceiver(Core(), second.Path(), "NMEA 2");
    ASSERT_NE(two, nullptr);
    frame_->GetAction(res::ID_PAUSE)->trigger();
    auto* pause = dynamic_cast<CPauseForm*>(frame_->GetModeless(CMainFrame::Modeless::Pause));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->windowTitle(), QStringLiteral("Pause"));
    QTreeWidget* list = pause->GetList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Online"));
    EXPECT_FALSE(pause->GetPauseButton()->isEnabled());

    // The message count stops while paused and goes on after Resume.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(pause->GetPauseButton()->text(), QStringLiteral("Pause"));
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    EXPECT_EQ(one->GetState(), kStatePaused);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Paused"));
    EXPECT_EQ(pause->GetPauseButton()->text(), QStringLiteral("Resume"));
    Screenshot(*pause, "pause.png");
    const int kept = one->GetHistoryCount();
    first.Send(CaptureSentences());
    second.Send(CaptureSentences());
    EXPECT_TRUE(uitest::WaitUntil([&] { return two->GetHistoryCount() >= 10; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(one->GetHistoryCount(), kept);
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    EXPECT_EQ(one->GetState(), kStateOnline);
    first.Send(CaptureSentences());
    EXPECT_TRUE(uitest::WaitUntil([&] { return one->GetHistoryCount() >= kept + 10; }));

    // Two selected rows, one online and one paused, swap; the button follows the last row.
    two->SetState(kStatePaused);
    pause->RefreshList();
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    QTest::mouseClick(pause->GetPauseButton(), Qt::LeftButton);
    EXPECT_EQ(one->GetState(), kStatePaused);
    EXPECT_EQ(two->GetState(), kStateOnline);
    EXPECT_EQ(pause->GetPauseButton()->text(), QStringLiteral("Pause"));

    // A refresh with two rows selected leaves none selected; with one it keeps it, or the last row
    // when the list got shorter.
    pause->RefreshList();
    EXPECT_TRUE(list->selectedItems().isEmpty());
    list->setCurrentItem(list->topLevelItem(1));
    two->Destroy();
    frame_->RefreshReceiverDialogs();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(pause->GetPauseButton()->text(), QStringLiteral("Resume"));

    QTest::mouseClick(pause->GetCloseButton(), Qt::LeftButton);
    EXPECT_TRUE(pause->isHidden());
    frame_->GetAction(res::ID_PAUSE)->trigger();
    EXPECT_EQ(frame_->GetModeless(CMainFrame::Modeless::Pause), pause);
    EXPECT_TRUE(pause->isVisible());
    pause->close();
    EXPECT_EQ(frame_->GetModeless(CMainFrame::Modeless::Pause), pause);
}

// Disconnect: "Replay/Online" is off for a paused receiver; several selected rows are each destroyed
// once with their console tab and status-bar group, and the dialog closes.
TEST_F(ConnectionsTest, DisconnectClosesTheSelectedReceivers)
{
    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    uitest::CPseudoTerminal third;
    Start();
    CVXReceiver* one = uitest::OpenNmeaReceiver(Core(), first.Path(), "NMEA 1");
    CVXReceiver* two = uitest::OpenNmeaReceiver(Core(), second.Path(), "NMEA 2");
    ASSERT_NE(uitest::OpenNmeaReceiver(Core(), third.Path(), "NMEA 3"), nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(frame_->GetStatusBar()->GetGroupCount(), 3);
    ASSERT_EQ(frame_->GetUi().GetMessageConsoles().size(), 3u);
    two->SetState(kStatePaused);

    CDisconnectForm dialog(frame_.get());
    dialog.show();
    QTreeWidget* list = dialog.GetList();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_FALSE(dialog.GetDisconnectButton()->isEnabled());
    EXPECT_FALSE(dialog.GetReplayOnlineButton()->isEnabled());
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(dialog.GetDisconnectButton()->isEnabled());
    EXPECT_FALSE(dialog.GetReplayOnlineButton()->isEnabled());
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(dialog.GetReplayOnlineButton()->isEnabled());
    Screenshot(dialog, "disconnect.png");

    list->topLevelItem(1)->setSelected(true);
    QTest::mouseClick(dialog.GetDisconnectButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(CVXReceiver::GetCount(), 1);
    EXPECT_EQ(CVXReceiver::FindByName("NMEA 1"), nullptr);
    EXPECT_EQ(CVXReceiver::FindByName("NMEA 2"), nullptr);
    EXPECT_NE(CVXReceiver::FindByName("NMEA 3"), nullptr);
    EXPECT_EQ(frame_->GetStatusBar()->GetGroupCount(), 1);
    EXPECT_EQ(frame_->GetUi().GetMessageConsoles().size(), 1u);
    (void)one;
}

// The menu command runs the modal dialog; "Cancel" ends it as accepted and nothing is destroyed.
TEST_F(ConnectionsTest, CommandsAreEnabledAndRunTheirDialogs)
{
    Start();
    for (unsigned id : {res::ID_NEW_CONNECTION, res::ID_EDIT_CONNECTION, res::ID_DISCONNECT, res::ID_PAUSE})
    {
        frame_->UpdateActions();
        EXPECT_TRUE(frame_->GetAction(id)->isEnabled()) << id;
    }
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDisconnectForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        QTest::mouseClick(dialog->GetCancelButton(), Qt::LeftButton);
    });
    frame_->GetAction(res::ID_DISCONNECT)->trigger();
    EXPECT_TRUE(seen);
}

// ---------------------------------------------------------------- protocol switch

// "NMEA 1" becomes "TBP 1" on the same index and port at 115200 baud; the settings name only TBP; a
// configuration saved afterwards loads the same receivers.
TEST_F(ConnectionsTest, ProtocolSwitchReplacesTheReceiverOnItsIndexAndPort)
{
    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    Start();
    CVXReceiver* old = uitest::OpenNmeaReceiver(Core(), first.Path(), "NMEA 1");
    ASSERT_NE(uitest::OpenNmeaReceiver(Core(), second.Path(), "NMEA 2"), nullptr);
    ASSERT_NE(old, nullptr);
    int detached = 0;
    CVXReceiver* receiver = SwitchReceiverProtocol(Core(), old, kSwitchToTbp, [&] { ++detached; });
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(detached, 1);
    EXPECT_EQ(*receiver->GetName(), "TBP 1");
    EXPECT_EQ(receiver->GetIndex(), 1);
    EXPECT_EQ(ProtocolNames(receiver), std::vector<std::string>{"TBP"});
    EXPECT_EQ(Property(receiver->GetDevice(), 2), first.Path());
    EXPECT_EQ(Property(receiver->GetDevice(), 1), "115200");
    EXPECT_TRUE(receiver->IsDeviceOpen());
    EXPECT_EQ(CVXReceiver::FindByName("NMEA 1"), nullptr);
    termios line = first.Settings();
    EXPECT_EQ(cfgetospeed(&line), B115200);
    int flags[4] = {};
    Core().GetSettings().GetProtocolFlags(&flags[0], &flags[1], &flags[2], &flags[3]);
    EXPECT_EQ(std::vector<int>(flags, flags + 4), (std::vector<int>{0, 1, 0, 0}));
    // The new receiver asks for its version right away (a TBP frame on the port).
    EXPECT_FALSE(first.Receive(4, 2s).empty());

    // Back to NMEA at 4800.
    receiver = SwitchReceiverProtocol(Core(), receiver, kSwitchToNmea);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(*receiver->GetName(), "NMEA 1");
    EXPECT_EQ(Property(receiver->GetDevice(), 1), "4800");

    std::vector<ReceiverEntry> before;
    CVXReceiver::GetNamesAndIndices(&before);
    const std::string path = (folder_.Root() / "switched.xml").string();
    ASSERT_TRUE(Core().SaveState(path));
    ASSERT_TRUE(Core().LoadState(path));
    std::vector<ReceiverEntry> after;
    CVXReceiver::GetNamesAndIndices(&after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(CVXReceiver::FindByName("NMEA 1")->IsDeviceOpen());
}

// When the new receiver cannot open, the old one comes back with its plug-in, protocol and
// properties, still working, and the event console says what happened.
TEST_F(ConnectionsTest, ProtocolSwitchThatCannotOpenBringsTheOldReceiverBack)
{
    uitest::CPseudoTerminal pty;
    // The test plug-in is a serial kind and comes first in the list; its device will not open.
    Start({"AlphaDevice.so"});
    VXPluginObject* alpha = Core().FindDeviceDll("AlphaDevice.so")->GetFirstInstance();
    ASSERT_TRUE(alpha->SetProperty(0, "Mode", {"unplugged"}));
    CVXReceiver* old = uitest::OpenNmeaReceiver(Core(), pty.Path(), "NMEA 1");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(SwitchReceiverProtocol(Core(), old, kSwitchToTbp), nullptr);
    CVXReceiver* back = CVXReceiver::FindByName("NMEA 1");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CVXReceiver::GetCount(), 1);
    EXPECT_EQ(back->GetIndex(), 1);
    EXPECT_EQ(back->GetDevice()->GetObjectName(), "ComLink");
    EXPECT_EQ(ProtocolNames(back), std::vector<std::string>{"NMEA"});
    EXPECT_EQ(Property(back->GetDevice(), 2), pty.Path());
    EXPECT_TRUE(back->IsDeviceOpen());
    EXPECT_TRUE(uitest::WaitUntil([&] {
        return EventText().contains(QStringLiteral(
            "Protocol switch failed: \"TBP 1\" could not be opened; receiver \"NMEA 1\" is back as it was."));
    }));
    pty.Send(CaptureSentences());
    EXPECT_TRUE(uitest::WaitUntil([&] { return back->GetHistoryCount() >= 10; }));
}

} // namespace
