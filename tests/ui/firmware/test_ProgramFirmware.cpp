// The firmware dialog driven as a user drives it, with the scripted fake flashing library run by the
// real runner program: progress, texts and the rate-limit line, a question, Abort of a hanging run,
// the receiver on the port released and reopened, failures, path and port validation.
#include <gtest/gtest.h>

#include "tests/flashing/FlashTestUtil.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QGroupBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Receiver.h"
#include "flashing/FlashRun.h"
#include "resources/Strings.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/firmware/ProgramFirmwareDialog.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/UserProfile.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CFlashPrompts : public uitest::CRecordingPrompts
{
public:
    bool AskOkCancel(QWidget*, const std::string& text, const std::string& caption = {}) override
    {
        questions.push_back(text + " | " + caption);
        return ok;
    }
    std::vector<std::string> questions;
};

struct Scratch
{
    fs::path root = fs::temp_directory_path() / ("sarlo-firmware-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(root); }
    ~Scratch() { fs::remove_all(root); }
    fs::path Script(const std::string& name, const std::string& text) const
    {
        std::ofstream(root / name) << text;
        return root / name;
    }
};

CProgramFirmwareDialog::Options FakeLibrary(const std::string& variant, const fs::path& profile)
{
    SetUserProfilePath(profile);
    CProgramFirmwareDialog::Options options;
    options.programFolder = fs::path(SARLO_FAKE_FLASH_DIR) / variant;
    options.runner = SARLO_FLASH_RUNNER;
    options.reopenPauseMs = 20;
    return options;
}

// Picks the port whose entry names `name` with the keyboard, as a user does.
bool ChoosePort(CProgramFirmwareDialog& dialog, const std::string& name)
{
    QComboBox* box = dialog.PortBox();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count(); ++i)
    {
        if (box->currentText().contains(QString::fromStdString(name)))
            return true;
        QTest::keyClick(box, Qt::Key_Down);
    }
    return box->currentText().contains(QString::fromStdString(name));
}

// A window with one NMEA receiver on a pseudo-terminal, which the dialog lists as a port.
struct ReceiverOnPort
{
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    CFlashPrompts prompts;
    std::unique_ptr<CMainFrame> frame;
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = nullptr;

    ReceiverOnPort()
    {
        frame = std::make_unique<CMainFrame>(&owner, &prompts, folder.Root());
        EXPECT_TRUE(frame->Create());
        receiver = uitest::OpenNmeaReceiver(frame->GetCore(), pty.Path(), "NMEA 1");
        EXPECT_NE(receiver, nullptr);
    }
    ~ReceiverOnPort()
    {
        if (receiver != nullptr)
            receiver->Destroy();
        frame->close();
        frame.reset();
    }
    std::string PortName() const { return fs::path(pty.Path()).filename().string(); }
    bool DeviceOpen() const { return receiver->GetDevice()->IsOpen(); }
};

TEST(ProgramFirmware, AFullRunShowsProgressTextsAndAnswersAndReleasesTheReceiversPort)
{
    if (flashtest::kCannotFork)
    {
        GTEST_SKIP() << "the runner is a child process";
    }
    Scratch scratch;
    ReceiverOnPort window;
    ASSERT_NE(window.receiver, nullptr);
    const fs::path args = scratch.root / "args.txt";
    const fs::path image = scratch.Script("image.bin", "wait 300\nsize 1000\noffset 250\noffset 250\noffset 500\n"
                                                      "text Writing flash\nask Erase the chip?\nburst 12\nwait 1100\n"
                                                      "burst 1\nargs " +
                                                          args.string() + "\nreturn 0\n");
    CProgramFirmwareDialog dialog(window.prompts, FakeLibrary("full", scratch.root / "profile.ini"));
    dialog.show();
    dialog.SetFirmwarePath(image.string());
    EXPECT_FALSE(dialog.StartButton()->isEnabled()); // "Not connected"
    ASSERT_TRUE(ChoosePort(dialog, window.PortName()));
    QRadioButton* hosted = dialog.BoardRadio(2);
    QTest::mouseClick(hosted, Qt::LeftButton, {}, QPoint(hosted->height() / 2, hosted->height() / 2));
    EXPECT_EQ(dialog.GetBoard(), 2);
    ASSERT_TRUE(dialog.StartButton()->isEnabled());
    uitest::Screenshot(dialog, "program-firmware-idle.png");

    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.IsFlashing());
    EXPECT_FALSE(window.DeviceOpen()); // the receiver's port is free for the library
    EXPECT_TRUE(dialog.AbortButton()->isEnabled());
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    EXPECT_FALSE(dialog.PortBox()->isEnabled());
    ASSERT_TRUE(uitest::WaitUntil([&] { return !dialog.IsFlashing(); }, 20s));
    uitest::Screenshot(dialog, "program-firmware-done.png");

    EXPECT_EQ(dialog.Progress()->maximum(), 1000);
    EXPECT_EQ(dialog.Progress()->value(), 1000);
    const QString log = dialog.LogBox()->toPlainText();
    for (const char* text : {"Please check that the boot switch on the board is set to SER before flashing.",
                             "Writing flash", "answer 1", "chatter 1", flashing::kDeviceSendsLine,
                             "Set the BOOT switch on the board to the ROM position.",
                             "Re-establish a connection to the serial port using Connect dialog."})
        EXPECT_TRUE(log.contains(QString::fromLatin1(text))) << text << "\nin:\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("chatter 2")));
    EXPECT_EQ(window.prompts.questions, std::vector<std::string>{"Erase the chip? | Question"});
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(uitest::WaitUntil([&] { return window.DeviceOpen(); }));

    // Board 2 passes the hosted flag and the port the user chose.
    std::ifstream in(args);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), 26u);
    EXPECT_EQ(got[1], "5");
    EXPECT_EQ(got[23], "1");
    EXPECT_EQ(got[25], window.pty.Path());

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    QSettings profile(QString::fromStdString((scratch.root / "profile.ini").string()), QSettings::IniFormat);
    EXPECT_EQ(profile.value(QStringLiteral("Options/BinSarloPathAndName")).toString().toStdString(), image.string());
}

// The live runner processes this test program started (a killed one that is not yet reaped has no
// program any more and does not count).
std::vector<pid_t> LiveRunners()
{
    std::vector<pid_t> found;
    std::error_code error;
    const fs::path runner = fs::canonical(SARLO_FLASH_RUNNER, error);
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
        {
            continue;
        }
        std::ifstream status(entry.path() / "status");
        std::string line;
        bool ours = false;
        while (std::getline(status, line))
        {
            if (line.rfind("PPid:", 0) == 0)
            {
                ours = std::stol(line.substr(5)) == ::getpid();
                break;
            }
        }
        std::error_code linkError;
        if (ours && fs::read_symlink(entry.path() / "exe", linkError) == runner)
        {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// Abort kills a run that would hang for ever: the click leaves the dialog idle, and the runner
// process ends (a hanging one never would, so the deadline only bounds how late the scheduler lets
// us see it). The device on the port is reopened.
TEST(ProgramFirmware, AbortKillsAHangingRunAndReopensTheDevice)
{
    if (flashtest::kCannotFork)
    {
        GTEST_SKIP() << "the runner is a child process";
    }
    Scratch scratch;
    ReceiverOnPort window;
    ASSERT_NE(window.receiver, nullptr);
    const fs::path image = scratch.Script("hang.bin", "text started\nhang\n");
    CProgramFirmwareDialog dialog(window.prompts, FakeLibrary("full", scratch.root / "profile.ini"));
    dialog.show();
    dialog.SetFirmwarePath(image.string());
    ASSERT_TRUE(ChoosePort(dialog, window.PortName()));
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitUntil([&] { return dialog.LogBox()->toPlainText().contains(QStringLiteral("started")); }));
    EXPECT_FALSE(window.DeviceOpen());
    ASSERT_EQ(LiveRunners().size(), 1U);

    QTest::mouseClick(dialog.AbortButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.IsFlashing());
    EXPECT_TRUE(uitest::WaitUntil([] { return LiveRunners().empty(); }, 30s)) << "the hanging runner lives on";
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(uitest::WaitUntil([&] { return window.DeviceOpen(); }));

    // Cancel during a run ends it the same way and closes the dialog.
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.IsFlashing());
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.IsFlashing());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(uitest::WaitUntil([] { return LiveRunners().empty(); }, 30s)) << "the hanging runner lives on";
    EXPECT_TRUE(uitest::WaitUntil([&] { return window.DeviceOpen(); }));
}

// Another open of a port that holds its lock, as a program that has not let go of the port yet: the
// receiver's device cannot open it until Release.
class CPortLock
{
public:
    CPortLock() = default;
    ~CPortLock() { Release(); }
    CPortLock(const CPortLock&) = delete;
    CPortLock& operator=(const CPortLock&) = delete;

    bool Take(const std::string& path)
    {
        Release();
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    void Release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Cancel during a run closes the dialog at once; the receiver's port, still held elsewhere, is tried
// again and again from the main window until it comes free. A port that never comes free ends the
// tries after their budget, and so does a receiver removed meanwhile, at its next try.
TEST(ProgramFirmware, AfterCancelDuringARunTheReceiverIsReopenedOnceItsPortIsFree)
{
    if (flashtest::kCannotFork)
    {
        GTEST_SKIP() << "the runner is a child process";
    }
    Scratch scratch;
    ReceiverOnPort window;
    ASSERT_NE(window.receiver, nullptr);
    const fs::path image = scratch.Script("hang.bin", "text started\nhang\n");
    CPortLock lock;
    // Starts a hanging run, locks the port the run freed, presses Cancel and deletes the dialog as the
    // command does once its dialog is closed. Returns what keeps trying to reopen the device.
    const auto cancelARun = [&](int pauseMs) -> QPointer<CReceiverReopener>
    {
        auto options = FakeLibrary("full", scratch.root / "profile.ini");
        options.reopenPauseMs = pauseMs;
        auto* dialog = new CProgramFirmwareDialog(window.prompts, std::move(options), window.frame.get());
        dialog->show();
        dialog->SetFirmwarePath(image.string());
        EXPECT_TRUE(ChoosePort(*dialog, window.PortName()));
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
        EXPECT_TRUE(uitest::WaitUntil(
            [&] { return dialog->LogBox()->toPlainText().contains(QStringLiteral("started")); }, 30s));
        EXPECT_FALSE(window.DeviceOpen());
        EXPECT_TRUE(lock.Take(window.pty.Path()));
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        delete dialog;
        QList<CReceiverReopener*> reopeners = window.frame->findChildren<CReceiverReopener*>();
        reopeners.removeIf([](const CReceiverReopener* reopener) { return reopener->GetReceiverIndex() < 0; });
        EXPECT_EQ(reopeners.size(), 1);
        return reopeners.empty() ? nullptr : reopeners.front();
    };
    // The tries seen while waiting for the reopener to end; -1 when it never ended.
    const auto triesUntilEnd = [](const QPointer<CReceiverReopener>& reopener)
    {
        int seen = 0;
        const bool ended = uitest::WaitUntil(
            [&]
            {
                if (!reopener.isNull())
                    seen = reopener->GetFailedAttempts();
                return reopener.isNull();
            },
            60s);
        return ended ? seen : -1;
    };

    {
        SCOPED_TRACE("the port comes free");
        QPointer<CReceiverReopener> reopener = cancelARun(20);
        ASSERT_FALSE(reopener.isNull());
        EXPECT_TRUE(uitest::WaitUntil([&] { return reopener.isNull() || reopener->GetFailedAttempts() >= 3; }, 30s));
        ASSERT_FALSE(reopener.isNull());
        EXPECT_FALSE(window.DeviceOpen());
        lock.Release();
        EXPECT_TRUE(uitest::WaitUntil([&] { return window.DeviceOpen(); }, 30s));
        EXPECT_GE(triesUntilEnd(reopener), 0) << "the tries go on after the device opened";
    }
    {
        SCOPED_TRACE("the port never comes free");
        QPointer<CReceiverReopener> reopener = cancelARun(1);
        ASSERT_FALSE(reopener.isNull());
        EXPECT_GE(triesUntilEnd(reopener), 0) << "the tries never end";
        EXPECT_FALSE(window.DeviceOpen());
        lock.Release();
    }
    {
        SCOPED_TRACE("the receiver is removed");
        QPointer<CReceiverReopener> reopener = cancelARun(20);
        ASSERT_FALSE(reopener.isNull());
        EXPECT_TRUE(uitest::WaitUntil([&] { return reopener.isNull() || reopener->GetFailedAttempts() >= 1; }, 30s));
        ASSERT_FALSE(reopener.isNull());
        const int failed = reopener->GetFailedAttempts();
        window.receiver->Destroy();
        window.receiver = nullptr;
        EXPECT_EQ(triesUntilEnd(reopener), failed);
    }
}

TEST(ProgramFirmware, FailuresAreShownAndTheDialogReturnsToIdle)
{
    if (flashtest::kCannotFork)
    {
        GTEST_SKIP() << "the runner is a child process";
    }
    Scratch scratch;
    ReceiverOnPort window;
    ASSERT_NE(window.receiver, nullptr);
    const fs::path image = scratch.Script("fail.bin", "text trying\nreturn 3\n");
    struct Case
    {
        const char* label;
        std::string variant;
        std::string message; // the start of the box shown; empty: none
    };
    const Case cases[] = {
        {"a required export missing", "clean-missing", "The flashing library "},
        {"no library", "no-such-variant", "The following files are missing:\n"},
        {"Program fails", "full", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        window.prompts.shown.clear();
        CProgramFirmwareDialog dialog(window.prompts, FakeLibrary(c.variant, scratch.root / "profile.ini"));
        dialog.show();
        dialog.SetFirmwarePath(image.string());
        ASSERT_TRUE(ChoosePort(dialog, window.PortName()));
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        ASSERT_TRUE(uitest::WaitUntil([&] { return !dialog.IsFlashing(); }, 10s));
        if (c.message.empty())
        {
            EXPECT_TRUE(window.prompts.shown.empty());
            EXPECT_TRUE(dialog.LogBox()->toPlainText().contains(QStringLiteral("trying")));
        }
        else
        {
            ASSERT_EQ(window.prompts.shown.size(), 1u);
            EXPECT_EQ(window.prompts.shown[0].rfind(c.message, 0), 0u) << window.prompts.shown[0];
        }
        EXPECT_FALSE(dialog.LogBox()->toPlainText().contains(QStringLiteral("Set the BOOT switch")));
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        EXPECT_TRUE(dialog.StartButton()->isEnabled());
        EXPECT_TRUE(uitest::WaitUntil([&] { return window.DeviceOpen(); }));
    }
}

TEST(ProgramFirmware, StartNeedsAnImageNameAndAnExistingFile)
{
    Scratch scratch;
    ReceiverOnPort window;
    ASSERT_NE(window.receiver, nullptr);
    CProgramFirmwareDialog dialog(window.prompts, FakeLibrary("full", scratch.root / "profile.ini"));
    dialog.show();
    // Idle: an empty bar, not the moving stripes of a bar with no range, in a titled box.
    EXPECT_GT(dialog.Progress()->maximum(), dialog.Progress()->minimum());
    EXPECT_EQ(dialog.Progress()->value(), dialog.Progress()->minimum());
    auto* box = qobject_cast<QGroupBox*>(dialog.Progress()->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Flashing : "));
    if (std::getenv("SARLO_SCREENSHOT_DIR") != nullptr)
    {
        EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(std::getenv("SARLO_SCREENSHOT_DIR")) + "/firmware-idle.png"));
    }
    ASSERT_TRUE(ChoosePort(dialog, window.PortName()));
    for (const fs::path& path : {scratch.root, scratch.root / "Sarlo", scratch.root / "image.bins"})
    {
        dialog.SetFirmwarePath(path.string());
        EXPECT_FALSE(dialog.StartButton()->isEnabled()) << path;
    }
    dialog.SetFirmwarePath((scratch.root / "missing.bin").string());
    ASSERT_TRUE(dialog.StartButton()->isEnabled());
    window.prompts.shown.clear();
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.IsFlashing());
    EXPECT_EQ(window.prompts.shown,
              std::vector<std::string>{"Binary Sarlo file does not exist. Please select the file first."});
    EXPECT_TRUE(window.DeviceOpen());
}

// A port that cannot be taken is listed with the cause and refused with the serial layer's sentence:
// held by another process, not permitted to this user (modes do not bind root: only as another
// user), or failing to open. Refresh shows a port that came free again as usable.
TEST(ProgramFirmware, APortThatCannotBeOpenedIsListedWithItsCauseAndRefused)
{
    if (flashtest::kCannotFork)
    {
        GTEST_SKIP() << "the lock holder is a child process";
    }
    Scratch scratch;
    // A fake sysfs with USB serial ports whose device nodes are plain files (ttyUSB2 a folder).
    const fs::path sys = scratch.root / "sys";
    const fs::path dev = scratch.root / "dev";
    fs::create_directories(scratch.root / "devices" / "usb1");
    fs::create_directories(dev);
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3"})
    {
        fs::create_directories(sys / name);
        fs::create_directory_symlink(scratch.root / "devices" / "usb1", sys / name / "device");
        if (std::string(name) == "ttyUSB2")
            fs::create_directory(dev / name);
        else
            std::ofstream(dev / name).put('\0');
    }
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod((dev / "ttyUSB3").c_str(), 0), 0);
    flashtest::CLockHolder holder(dev / "ttyUSB1");
    auto options = FakeLibrary("full", scratch.root / "profile.ini");
    options.ports = [&]
    {
        std::vector<platform::SerialPort> ports;
        platform::EnumSerialPortsIn(ports, false, sys, dev, scratch.root / "by-id");
        return ports;
    };
    CFlashPrompts prompts;
    CProgramFirmwareDialog dialog(prompts, std::move(options));
    dialog.show();
    dialog.SetFirmwarePath(scratch.Script("image.bin", "return 0\n").string());
    ASSERT_EQ(dialog.PortBox()->count(), 5);

    const std::string pick = "\nPlease select other COM port for flashing.";
    const struct
    {
        const char* port;
        const char* entry;
        std::string prompt; // empty: usable
        bool onlyAsUser;
    } cases[] = {
        {"ttyUSB0", "Communication Port (ttyUSB0)", "", false},
        {"ttyUSB1", "Communication Port (ttyUSB1) (in use)",
         (dev / "ttyUSB1").string() + " is in use by another program." + pick, false},
        {"ttyUSB2", "Communication Port (ttyUSB2) (cannot be opened)",
         "Cannot open " + (dev / "ttyUSB2").string() + ": Is a directory." + pick, false},
        {"ttyUSB3", "Communication Port (ttyUSB3) (no permission)",
         "Cannot open " + (dev / "ttyUSB3").string() + ": no permission." + pick, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.port);
        if (c.onlyAsUser && root)
            continue;
        prompts.shown.clear();
        ASSERT_TRUE(ChoosePort(dialog, c.port));
        EXPECT_EQ(dialog.PortBox()->currentText(), QString::fromLatin1(c.entry));
        EXPECT_EQ(dialog.StartButton()->isEnabled(), c.prompt.empty());
        // The keys pass the ports above on the way, each refused one with its box: the last box is
        // this port's.
        if (c.prompt.empty())
        {
            EXPECT_TRUE(prompts.shown.empty());
        }
        else
        {
            ASSERT_FALSE(prompts.shown.empty());
            EXPECT_EQ(prompts.shown.back(), c.prompt);
            // The other ports are not probed: they carry no note.
            for (int i = 1; i < dialog.PortBox()->count(); ++i)
            {
                if (i != dialog.PortBox()->currentIndex())
                {
                    EXPECT_EQ(dialog.PortBox()->itemText(i).count(QLatin1Char('(')), 1)
                        << dialog.PortBox()->itemText(i).toStdString();
                }
            }
        }
        const std::string shot = std::string("program-firmware-") + c.port + ".png";
        uitest::Screenshot(dialog, shot.c_str());
    }

    ASSERT_TRUE(ChoosePort(dialog, "ttyUSB1"));
    holder.Release();
    QTest::mouseClick(dialog.RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.PortBox()->currentText(), QStringLiteral("Communication Port (ttyUSB1)"));
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
}

} // namespace

namespace
{

TEST(ProgramFirmware, TheCommandIsOfferedOnceInstalled)
{
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    CFlashPrompts prompts;
    CMainFrame frame(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame.Create());
    QAction* action = frame.GetAction(res::ID_PROGRAM_FIRMWARE);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    SetUserProfilePath(folder.Root() / "profile.ini");
    InstallFirmwareCommand(frame, prompts);
    EXPECT_TRUE(action->isEnabled());
    frame.close();
}

// The log box keeps the newest lines: the oldest go when a text would not fit, and a text longer than
// the box holds is not shown at all.
TEST(ProgramFirmware, TheLogBoxDropsItsOldestLinesWhenFull)
{
    Scratch scratch;
    CFlashPrompts prompts;
    CProgramFirmwareDialog dialog(prompts, FakeLibrary("full", scratch.root / "profile.ini"));
    const QString line(999, QLatin1Char('x'));
    for (int i = 0; i < 40; ++i)
        dialog.AppendLogLine(QString::number(i) + line);
    const QString text = dialog.LogBox()->toPlainText();
    EXPECT_LE(text.size(), 27000);
    EXPECT_FALSE(text.startsWith(QStringLiteral("0x")));
    EXPECT_TRUE(text.contains(QStringLiteral("39x")));
    dialog.AppendLogLine(QString(27000, QLatin1Char('y')));
    EXPECT_FALSE(dialog.LogBox()->toPlainText().contains(QLatin1Char('y')));
    EXPECT_TRUE(dialog.LogBox()->toPlainText().contains(QStringLiteral("39x")));
}

} // namespace
