// The exit that an exit signal starts (a logout: SIGTERM and 5 ms later SIGHUP; `timeout`: SIGTERM
// twice) waits for nobody: no box, no file dialog, open dialogs end without asking; and the exit status
// with standard error tell everything that did not end whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Core.h"
#include "core/Receiver.h"
#include "platform/Numbers.h"
#include "platform/Time.h"
#include "protocols/framework/Protocol.h"
#include "resources/Strings.h"
#include "tests/app/AppTestUtil.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/FullDisk.h"
#include "tests/ui/WindowFixture.h"
#include "ui/connections/EditConnectionForm.h"

using namespace apptest;

namespace
{

using namespace std::chrono_literals;

// Prompts that also count the file dialogs asked for.
class CCountingPrompts : public uitest::CRecordingPrompts
{
public:
    std::optional<std::string> AskSaveFile(QWidget*, const std::string& proposed) override
    {
        shown.push_back("save file dialog at " + proposed);
        return std::nullopt;
    }
};

// Sends the signals from a thread of its own, as another process would, and runs the event loop
// until the exit ends it (or 60 s pass: then everything modal is closed and the loop ended, and the
// test fails). exec's result.
int SignalAndRun(CVexlarApp& app, const ExitSignals& sent, bool* timedOut)
{
    QTimer::singleShot(60000, &app, [timedOut] {
        *timedOut = true;
        while (QWidget* modal = QApplication::activeModalWidget())
        {
            modal->close();
            modal->hide();
        }
        QCoreApplication::exit(7);
    });
    std::thread sender([sent] { SendExitSignals(sent); });
    const int code = CVexlarApp::exec();
    sender.join();
    return code;
}

// The exit by those signals (see SignalAndRun) with standard error in errFile: exec's result in *code,
// the instance exited.
void ExitBySignals(CVexlarApp& app, const ExitSignals& sent, const std::filesystem::path& errFile, int* code,
                   bool* timedOut)
{
    CStderrToFile toFile(errFile);
    ASSERT_TRUE(toFile.Ok());
    *code = SignalAndRun(app, sent, timedOut);
    app.ExitInstance();
    toFile.Restore();
}

// An NMEA receiver on a terminal fed at full speed, recording into folder as XML and GPX.
struct RecordingReceiver
{
    RecordingReceiver(CVXCore& core, const std::filesystem::path& folder)
    {
        receiver = uitest::OpenNmeaReceiver(core, pty.Path(), "Recorded");
        if (receiver == nullptr)
        {
            return;
        }
        std::filesystem::create_directories(folder);
        const platform::FileTime start = platform::FromTimePoint(std::chrono::system_clock::now());
        for (const LogType type : {LT_XML, LT_GPX_NMEA})
        {
            started = receiver->StartLog(type, folder.string(), "Recorded", PROTOCOL_NMEA, start, "run.x", nullptr) &&
                      (type == LT_XML || started);
        }
        feeder = std::make_unique<CTerminalFeeder>(pty.Fd(), [](unsigned n) {
            const unsigned s = n % 86400;
            const std::string time = platform::FormatC("%02u%02u%02u", {s / 3600, s / 60 % 60, s % 60});
            return Sentence("GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") +
                   Sentence("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
        });
    }
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = nullptr;
    bool started = false;
    std::unique_ptr<CTerminalFeeder> feeder;
};

bool Grows(const std::filesystem::path& file, std::uintmax_t beyond)
{
    return QTest::qWaitFor(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(file, ec) > beyond && !ec;
        },
        30000);
}

std::string Tail(const std::string& text)
{
    return text.substr(text.size() > 300 ? text.size() - 300 : 0);
}

// Questions in real boxes, as the person's are (they run an event loop of their own); the open one is
// known while it waits.
class CRealQuestionPrompts : public uitest::CRecordingPrompts
{
public:
    bool AskYesNo(QWidget* parent, const std::string& text) override
    {
        shown.push_back(text);
        QTimer find;
        QObject::connect(&find, &QTimer::timeout, [this, &find] {
            if ((questionOpen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr)
            {
                find.stop();
            }
        });
        find.start(5);
        const bool answer = CPrompts::AskYesNo(parent, text);
        questionOpen = nullptr;
        return answer;
    }
    QPointer<QMessageBox> questionOpen;
};

} // namespace

// The configuration cannot be saved at a signal's exit: nobody is asked, the recordings were finished
// whole before the save was tried, and the event log and standard error say what could not be saved
// and why; the status is 1. Nothing but a regular file is ever opened for the save: a named pipe in
// place of the file does not hold the exit (a watchdog reads the pipe after 15 s, so that a save that
// waits for it fails the test instead of hanging it), and is still there untouched afterwards.
TEST_F(AppTest, ASignalsExitAsksNobodyAndSaysWhyTheConfigurationCouldNotBeSaved)
{
    const bool root = ::geteuid() == 0;
    enum class Blocker
    {
        Directory,
        NamedPipe,
        ReadOnly
    };
    struct Case
    {
        const char* name;
        Blocker blocker;
        ExitSignals sent;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder in place of defaults.xml", Blocker::Directory, kLogout, "it is not a regular file"},
        {"a named pipe in place of defaults.xml", Blocker::NamedPipe, kTimeout, "it is not a regular file"},
        {"a read-only defaults.xml in a read-only folder", Blocker::ReadOnly, kLogout, "Permission denied"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.blocker == Blocker::ReadOnly && root)
        {
            // Permissions do not hold for root; the other cases stand for it.
            continue;
        }
        CCountingPrompts prompts;
        options_.prompts = &prompts;
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        const std::filesystem::path defaults = Program() / "defaults.xml";
        ASSERT_EQ(app->GetConfigurationPath(), defaults.string());
        const std::filesystem::path folder = root_ / "recordings" / std::to_string(&c - cases);
        RecordingReceiver recorded(app->GetMainFrame()->GetCore(), folder);
        ASSERT_TRUE(recorded.started);
        ASSERT_TRUE(Grows(folder / "run.xml", 64 * 1024));

        const std::string saved = ReadFile(defaults);
        std::atomic<bool> done{false};
        std::atomic<bool> pipeWaitedFor{false};
        std::thread watchdog;
        switch (c.blocker)
        {
        case Blocker::Directory:
            std::filesystem::remove(defaults);
            std::filesystem::create_directory(defaults);
            break;
        case Blocker::NamedPipe:
            std::filesystem::remove(defaults);
            ASSERT_EQ(::mkfifo(defaults.c_str(), 0600), 0);
            watchdog = std::thread([&] {
                for (int i = 0; i < 1500 && !done.load(); ++i)
                {
                    std::this_thread::sleep_for(10ms);
                }
                if (done.load())
                {
                    return;
                }
                pipeWaitedFor.store(true);
                const int fd = ::open(defaults.c_str(), O_RDONLY | O_NONBLOCK);
                char bytes[4096];
                while (!done.load())
                {
                    if (::read(fd, bytes, sizeof(bytes)) <= 0)
                    {
                        std::this_thread::sleep_for(10ms);
                    }
                }
                ::close(fd);
            });
            break;
        case Blocker::ReadOnly:
            std::filesystem::permissions(defaults, std::filesystem::perms::owner_read);
            std::filesystem::permissions(Program(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            break;
        }

        const std::filesystem::path errFile = root_ / "stderr.txt";
        bool timedOut = false;
        int code = -1;
        ASSERT_NO_FATAL_FAILURE(ExitBySignals(*app, c.sent, errFile, &code, &timedOut));
        done.store(true);
        if (watchdog.joinable())
        {
            watchdog.join();
        }
        std::filesystem::permissions(Program(), std::filesystem::perms::owner_all);

        EXPECT_FALSE(timedOut);
        EXPECT_FALSE(pipeWaitedFor.load()) << "the save waited for a reader of the pipe";
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front();
        EXPECT_EQ(app->GetExitCode(), 1);
        const std::string line = "The configuration could not be saved to " + defaults.string() + ": " + c.reason + ".";
        const std::string errors = ReadFile(errFile);
        EXPECT_NE(errors.find("sarlo-workbench: " + line + "\n"), std::string::npos) << errors;
        const std::string log = ReadFile(EventLog());
        EXPECT_NE(log.find("Recording into run.xml finished."), std::string::npos) << Tail(log);
        EXPECT_NE(log.find(line), std::string::npos) << Tail(log);
        EXPECT_TRUE(log.ends_with("*** Bye, bye ***\r\n")) << Tail(log);
        const std::string xml = ReadFile(folder / "run.xml");
        EXPECT_TRUE(xml.ends_with("</log>")) << Tail(xml);
        EXPECT_TRUE(rectest::XmllintAccepts(folder / "run.xml"));
        // What stood in the file's place is still there, untouched.
        switch (c.blocker)
        {
        case Blocker::Directory:
            EXPECT_TRUE(std::filesystem::is_directory(defaults));
            break;
        case Blocker::NamedPipe:
            EXPECT_TRUE(std::filesystem::is_fifo(defaults));
            break;
        case Blocker::ReadOnly:
            EXPECT_EQ(ReadFile(defaults), saved);
            std::filesystem::permissions(defaults, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            break;
        }
        // The next start finds the configuration it saved.
        std::filesystem::remove(defaults);
        std::ofstream(defaults, std::ios::binary) << saved;
        app.reset();
        options_.prompts = &prompts_;
    }
}

// Edit Connection is open when the signals come: the dialog ends without its question ("Discard
// changes in receiver settings?"), unapplied changes are dropped with one event line, and the program
// ends as File > Exit does, with status 0 (the configuration saved).
TEST_F(AppTest, ASignalWhileEditConnectionIsOpenEndsItWithoutAskingAndDropsItsEdits)
{
    struct Case
    {
        const char* name;
        const char* typedName; // typed into the name field; null: nothing changed
        bool closedFirst;      // the person pressed Close: the question box is open when the signals come
        ExitSignals sent;
    };
    const Case cases[] = {
        {"nothing changed", nullptr, false, kLogout},
        {"the name changed", "Renamed", false, kTimeout},
        {"the name changed and its question open", "Renamed", true, kLogout},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRealQuestionPrompts prompts;
        options_.prompts = &prompts;
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        CMainFrame* frame = app->GetMainFrame();
        uitest::CPseudoTerminal pty;
        ASSERT_NE(uitest::OpenNmeaReceiver(frame->GetCore(), pty.Path(), "Edited"), nullptr);
        frame->UpdateActions();
        QAction* edit = frame->GetAction(res::ID_EDIT_CONNECTION);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isEnabled());

        // The dialog runs its own event loop, as the user's does; the signals come once it shows.
        bool signalled = false;
        bool timedOut = false;
        int code = -1;
        bool closePressed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CEditConnectionForm*>(QApplication::activeModalWidget());
            if (c.closedFirst && closePressed && !signalled && prompts.questionOpen)
            {
                // Over the box the person left open.
                dialog = qobject_cast<CEditConnectionForm*>(prompts.questionOpen->parentWidget());
            }
            else if (dialog == nullptr || signalled || closePressed)
            {
                return;
            }
            if (c.typedName != nullptr && !closePressed)
            {
                dialog->GetNameEdit()->selectAll();
                QTest::keyClicks(dialog->GetNameEdit(), QString::fromLatin1(c.typedName));
                EXPECT_FALSE(dialog->IsUnchanged(dialog->GetCurrentRow()));
            }
            if (c.closedFirst && !closePressed)
            {
                // The click returns only once the box is answered: it runs after this tick.
                closePressed = true;
                QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("Close")), &QPushButton::click);
                return;
            }
            signalled = true;
            std::thread([sent = c.sent] { SendExitSignals(sent); }).detach();
        });
        poll.start(10);
        QTimer::singleShot(0, edit, &QAction::trigger);
        QTimer::singleShot(30000, app.get(), [&timedOut] {
            timedOut = true;
            while (QWidget* modal = QApplication::activeModalWidget())
            {
                modal->hide();
            }
            QCoreApplication::exit(7);
        });
        code = CVexlarApp::exec();
        poll.stop();
        app->ExitInstance();

        EXPECT_TRUE(signalled);
        EXPECT_FALSE(timedOut);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(app->GetExitCode(), 0);
        // Only the question the person brought up before the signals.
        EXPECT_EQ(prompts.shown, c.closedFirst ? std::vector<std::string>{"Discard changes in receiver settings?"}
                                               : std::vector<std::string>{});
        const std::string log = ReadFile(EventLog());
        const std::string dropped =
            "The program is ending: the unapplied changes to receiver Edited in Edit Connection were dropped.";
        std::size_t lines = 0;
        for (std::size_t at = log.find(dropped); at != std::string::npos; at = log.find(dropped, at + 1))
        {
            ++lines;
        }
        EXPECT_EQ(lines, c.typedName != nullptr ? 1u : 0u) << Tail(log);
        EXPECT_TRUE(log.ends_with("*** Bye, bye ***\r\n")) << Tail(log);
        app.reset();
        options_.prompts = &prompts_;
    }
}

// Whatever recording or log did not end whole, for whatever reason and whenever: a disk that filled
// before the exit or at it, a recordings folder removed, the event log deleted. Each is named on
// standard error (and in the event log, where that can still be written), and the status is 1.
TEST_F(AppTest, EveryRecordingOrLogThatDidNotEndWholeIsNamedAndTheStatusIsOne)
{
    enum class Loss
    {
        DiskFullBefore,
        DiskFullAtExit,
        FolderRemoved,
        EventLogDeleted
    };
    struct Case
    {
        const char* name;
        Loss loss;
        ExitSignals sent;
    };
    const Case cases[] = {
        {"the disk filled before the exit", Loss::DiskFullBefore, kLogout},
        {"the disk filled at the exit", Loss::DiskFullAtExit, kTimeout},
        {"the recordings folder was removed", Loss::FolderRemoved, kLogout},
        {"the event log was deleted", Loss::EventLogDeleted, kTimeout},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        rectest::CFullDisk disk("full-disk");
        const std::filesystem::path folder = root_ / "full-disk" / std::to_string(&c - cases);
        RecordingReceiver recorded(app->GetMainFrame()->GetCore(), folder);
        ASSERT_TRUE(recorded.started);
        ASSERT_TRUE(Grows(folder / "run.xml", 16 * 1024));
        ASSERT_TRUE(Grows(folder / "run.gpx", 1024));

        std::vector<std::string> expected; // the lines standard error must hold
        const auto recordingLine = [&folder](const char* file, const char* why) {
            return "Recording into " + (folder / file).string() + " stopped: " + why + ".";
        };
        switch (c.loss)
        {
        case Loss::DiskFullBefore:
        case Loss::DiskFullAtExit:
            disk.Fill();
            for (const char* file : {"run.xml", "run.gpx"})
            {
                expected.push_back(recordingLine(file, "the file could not be written"));
            }
            if (c.loss == Loss::DiskFullBefore)
            {
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        const QString shown = Shown(*app);
                        return shown.contains(QString::fromStdString(expected[0])) &&
                               shown.contains(QString::fromStdString(expected[1]));
                    },
                    30000));
            }
            break;
        case Loss::FolderRemoved:
            std::filesystem::remove_all(folder);
            for (const char* file : {"run.xml", "run.gpx"})
            {
                expected.push_back(recordingLine(file, "the file was removed or moved"));
            }
            break;
        case Loss::EventLogDeleted:
            std::filesystem::remove(EventLog());
            expected.push_back("Console log " + EventLog().string() + " stopped: the file was removed.");
            break;
        }

        const std::filesystem::path errFile = root_ / "stderr.txt";
        bool timedOut = false;
        int code = -1;
        ASSERT_NO_FATAL_FAILURE(ExitBySignals(*app, c.sent, errFile, &code, &timedOut));

        EXPECT_FALSE(timedOut);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(app->GetExitCode(), 1);
        const std::string errors = ReadFile(errFile);
        const std::string log = c.loss == Loss::EventLogDeleted ? std::string() : ReadFile(EventLog());
        for (const std::string& line : expected)
        {
            EXPECT_NE(errors.find("sarlo-workbench: " + line + "\n"), std::string::npos) << line << "\n" << errors;
            if (c.loss != Loss::EventLogDeleted)
            {
                EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << Tail(log);
            }
        }
        if (c.loss != Loss::EventLogDeleted)
        {
            EXPECT_TRUE(log.ends_with("*** Bye, bye ***\r\n")) << Tail(log);
        }
        app.reset();
    }
}

namespace
{

// At each box, whether the recording's file had its end by then.
class CRecordingEndAtBoxPrompts : public CCountingPrompts
{
public:
    void Show(QWidget* parent, const std::string& text, Icon icon) override
    {
        CCountingPrompts::Show(parent, text, icon);
        endedAtBox.push_back(ReadFile(xml).ends_with("</log>"));
    }
    std::filesystem::path xml;
    std::vector<bool> endedAtBox;
};

} // namespace

// File > Exit by a person may still ask about a configuration that cannot be saved, but the
// recordings are finished before the question, so that they do not grow while it waits and are
// whole even if the program is then killed.
TEST_F(AppTest, FileExitByAPersonStillAsksButOnlyOnceTheRecordingsAreFinished)
{
    CRecordingEndAtBoxPrompts prompts;
    options_.prompts = &prompts;
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    const std::filesystem::path folder = root_ / "recordings";
    RecordingReceiver recorded(app->GetMainFrame()->GetCore(), folder);
    ASSERT_TRUE(recorded.started);
    prompts.xml = folder / "run.xml";
    ASSERT_TRUE(Grows(prompts.xml, 16 * 1024));
    const std::filesystem::path defaults = Program() / "defaults.xml";
    const std::string saved = ReadFile(defaults);
    std::filesystem::remove(defaults);
    std::filesystem::create_directory(defaults);

    app->GetMainFrame()->GetAction(res::ID_APP_EXIT)->trigger();
    EXPECT_FALSE(app->GetMainFrame()->isVisible());
    app->ExitInstance();

    // The box that the file cannot be written, then the file dialog (which the person cancels).
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0], LoadResString(res::IDS_SETTINGS_NOT_WRITABLE));
    EXPECT_EQ(prompts.shown[1], "save file dialog at " + defaults.string());
    EXPECT_EQ(prompts.endedAtBox, std::vector<bool>{true});
    EXPECT_EQ(app->GetExitCode(), 0);
    std::filesystem::remove(defaults);
    std::ofstream(defaults, std::ios::binary) << saved;
    options_.prompts = &prompts_;
}

// A receiver replays its kept messages when the signals come: the exit closes the replay window
// without asking whether to take the receiver back online.
TEST_F(AppTest, ASignalWhileAReceiverReplaysAsksNothing)
{
    CCountingPrompts prompts;
    options_.prompts = &prompts;
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    RecordingReceiver recorded(app->GetMainFrame()->GetCore(), root_ / "recordings");
    ASSERT_NE(recorded.receiver, nullptr);
    ASSERT_TRUE(recorded.receiver->SetState(kStateReplay));

    const std::filesystem::path errFile = root_ / "stderr.txt";
    bool timedOut = false;
    int code = -1;
    ASSERT_NO_FATAL_FAILURE(ExitBySignals(*app, kLogout, errFile, &code, &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front();
    EXPECT_TRUE(ReadFile(EventLog()).ends_with("*** Bye, bye ***\r\n"));
    app.reset();
    options_.prompts = &prompts_;
}
