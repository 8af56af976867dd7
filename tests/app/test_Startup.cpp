// The application's start-up and shut-down with the real core and our plug-ins, under the offscreen
// platform: the default configuration, the recent configurations, the command line, the event log's
// last line, and the window on a real X server (the AppWindow tests also run under Xvfb).
#include <gtest/gtest.h>

#include <QAction>
#include <QSettings>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <sstream>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ExitSignals.h"
#include "app/VexlarApp.h"
#include "core/Core.h"
#include "core/RecordingServices.h"
#include "core/DefaultConfiguration.h"
#include "core/Receiver.h"
#include "platform/Numbers.h"
#include "platform/Time.h"
#include "protocols/framework/Protocol.h"
#include "resources/Strings.h"
#include "tests/app/AppTestUtil.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/GatedDisk.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "tools/tbpgen/TbpGen.h"
#include "ui/frame/OutputConsole.h"

using namespace apptest;

TEST_F(AppTest, FreshProfileWritesAndLoadsTheDefaultConfigurationAndCloseSaysGoodbye)
{
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    const std::filesystem::path defaults = Program() / "defaults.xml";
    ASSERT_TRUE(std::filesystem::exists(defaults));
    EXPECT_EQ(ReadFile(defaults), BuiltInDefaultConfiguration());
    EXPECT_EQ(app->GetConfigurationPath(), defaults.string());
    EXPECT_EQ(app->GetRecentFileList().Get(0), defaults.string());
    EXPECT_EQ(app->GetMainFrame()->GetTitle(), QStringLiteral("Sarlo Analyzer [defaults.xml]"));
    EXPECT_TRUE(prompts_.shown.empty());
    // The recording dialogs are plugged in; Stop waits for a running recording.
    app->GetMainFrame()->UpdateActions();
    EXPECT_TRUE(app->GetMainFrame()->GetAction(res::ID_RECORD_START)->isEnabled());
    EXPECT_TRUE(app->GetMainFrame()->GetAction(res::ID_DATA_FILES)->isEnabled());
    EXPECT_FALSE(app->GetMainFrame()->GetAction(res::ID_RECORD_STOP)->isEnabled());

    const QString shown = Shown(*app);
    EXPECT_TRUE(shown.contains(QStringLiteral("VX Core Initialized."))) << shown.toStdString();
    ASSERT_GE(plugins_.size(), 2u); // at least ComLink.so and LogPlayer.so
    for (const std::string& plugin : plugins_)
    {
        SCOPED_TRACE(plugin);
        EXPECT_TRUE(shown.contains(QString::fromStdString("DLL " + plugin + " loaded successfully.")))
            << shown.toStdString();
    }

    // A look at the window, kept in the build folder.
    CMainFrame* frame = app->GetMainFrame();
    frame->resize(1024, 640);
    frame->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/workbench-main-window.png"));

    app->ExitInstance();
    const std::string log = ReadFile(EventLog());
    EXPECT_NE(log.find("> *** Logging Started ***\r\n"), std::string::npos);
    ASSERT_GE(log.size(), 18u);
    EXPECT_EQ(log.substr(log.size() - 18), "*** Bye, bye ***\r\n");
    // The profile keeps the list for the next start.
    QSettings profile(QString::fromStdString(options_.profilePath.string()), QSettings::IniFormat);
    EXPECT_EQ(profile.value(QStringLiteral("Recent File List/File1")).toString().toStdString(),
              defaults.string());
}

TEST_F(AppTest, ARecentEntryWhoseFileIsGoneIsDroppedAndTheDefaultIsLoaded)
{
    const std::string gone = (root_ / "gone.xml").string();
    const std::string other = (root_ / "other.xml").string();
    SetRecent({gone, other});
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0], res::kConfigurationNotLoaded);
    EXPECT_EQ(prompts_.icons[0], CPrompts::Icon::Information);
    const std::vector<std::string> expected = {(Program() / "defaults.xml").string(), other};
    EXPECT_EQ(app->GetRecentFileList().Entries(), expected);
    EXPECT_EQ(app->GetConfigurationName(), "defaults.xml");
}

// The start-up's own road: a damaged configuration at the head of the recent list is dropped from the
// list, the default configuration is loaded in its place, and the damaged file is kept whole beside it
// under a name that says so.
TEST_F(AppTest, ADamagedRecentConfigurationGivesTheDefaultAndIsKeptWhole)
{
    const std::string good = BuiltInDefaultConfiguration();
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"cut off", good.substr(0, good.size() / 2)},
        {"cut in the root's end tag", good.substr(0, good.size() - 10)},
        {"an element closed twice",
         good.substr(0, good.find("</Settings>")) + "</Tagging>" + good.substr(good.find("</Settings>"))},
        {"not XML at all", std::string("\x01\x02 garbage")},
        {"empty", std::string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Program() / "defaults.xml");
        std::filesystem::remove(root_ / "damaged.not-loaded.xml");
        prompts_.shown.clear();
        const std::filesystem::path damaged = root_ / "damaged.xml";
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << c.text;
        const std::string other = (root_ / "other.xml").string();
        SetRecent({damaged.string(), other});
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        const std::filesystem::path aside = root_ / "damaged.not-loaded.xml";
        ASSERT_EQ(prompts_.shown.size(), 1u);
        EXPECT_EQ(prompts_.shown[0],
                  std::string(res::kConfigurationNotLoaded) + " The file was kept as " + aside.string() + ".");
        EXPECT_EQ(app->GetConfigurationName(), "defaults.xml");
        const std::vector<std::string> expected = {(Program() / "defaults.xml").string(), other};
        EXPECT_EQ(app->GetRecentFileList().Entries(), expected);
        EXPECT_EQ(app->GetMainFrame()->GetCore().GetSettings().GetTag(1)->text, "ENTRY");
        EXPECT_EQ(ReadFile(aside), c.text);
    }
}

// A configuration named on the command line that cannot be loaded: the reason in a box, on standard
// error and in the event console, then the default configuration; the file stays untouched and
// never enters the recent-file list.
TEST_F(AppTest, AFileArgumentThatCannotBeLoadedIsExplainedAndTheDefaultFollows)
{
    const std::filesystem::path damaged = root_ / "damaged.xml";
    const std::string cut = "<Sarlo_Workbench_State_File><Settings>";
    std::ofstream(damaged, std::ios::binary) << cut;
    const std::filesystem::path deep = root_ / "deep.xml";
    {
        std::ofstream out(deep, std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            out << "<a>";
        for (int i = 0; i < 5000; ++i)
            out << "</a>";
    }
    const std::filesystem::path folder = root_ / "a-folder.xml";
    std::filesystem::create_directories(folder);
    struct Case
    {
        std::filesystem::path path;
        std::string_view why;
    };
    for (const Case& c : {Case{root_ / "missing.xml", res::kConfigurationMissing}, Case{damaged, res::kConfigurationDamaged},
                          Case{deep, res::kConfigurationDamaged}, Case{folder, res::kConfigurationNotRegular}})
    {
        SCOPED_TRACE(c.path.string());
        std::filesystem::remove(Program() / "defaults.xml");
        prompts_.shown.clear();
        const std::string before = std::filesystem::is_regular_file(c.path) ? ReadFile(c.path) : std::string();
        auto app = MakeApp({c.path.string()});
        // Standard error into a file while the start-up runs.
        const std::filesystem::path errFile = root_ / "stderr.txt";
        CStderrToFile toFile(errFile);
        ASSERT_TRUE(toFile.Ok());
        const bool started = app->InitInstance();
        toFile.Restore();
        ASSERT_TRUE(started);
        const std::string expected = "The configuration " + c.path.string() +
                                     " named on the command line could not be loaded: " + std::string(c.why) +
                                     ". Loading the default configuration.";
        ASSERT_EQ(prompts_.shown.size(), 1u);
        EXPECT_EQ(prompts_.shown[0], expected);
        EXPECT_NE(ReadFile(errFile).find(expected), std::string::npos) << ReadFile(errFile);
        EXPECT_TRUE(Shown(*app).contains(QString::fromStdString(expected)));
        EXPECT_EQ(app->GetConfigurationPath(), (Program() / "defaults.xml").string());
        EXPECT_EQ(app->GetRecentFileList().Entries(), std::vector<std::string>{(Program() / "defaults.xml").string()});
        if (!before.empty())
        {
            EXPECT_EQ(ReadFile(c.path), before);
        }
    }
    // A file that loads is opened, and no box is shown.
    prompts_.shown.clear();
    const std::filesystem::path mine = root_ / "mine.xml";
    std::ofstream(mine, std::ios::binary) << BuiltInDefaultConfiguration();
    SetRecent({(root_ / "older.xml").string()});
    auto app = MakeApp({mine.string()});
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->GetConfigurationPath(), mine.string());
    EXPECT_EQ(app->GetMainFrame()->GetTitle(), QStringLiteral("Sarlo Analyzer [mine.xml]"));
    EXPECT_TRUE(prompts_.shown.empty());
}

// A configuration named on the command line is loaded once: each receiver's automatic raw log (debug
// logging) is one file from the first byte, not two with what came between them lost.
TEST_F(AppTest, AConfigurationNamedOnTheCommandLineIsLoadedOnce)
{
    uitest::CPseudoTerminal pty; // the configuration's port 1
    std::string text = BuiltInDefaultConfiguration();
    const std::size_t settings = text.find("<Settings>");
    ASSERT_NE(settings, std::string::npos);
    text.insert(settings + std::string("<Settings>").size(), "\r\n    <Logging DebugMode=\"1\"/>");
    const std::filesystem::path mine = root_ / "debug.xml";
    std::ofstream(mine, std::ios::binary) << text;
    const std::shared_ptr<void> debugOff(nullptr, [](void*) { GetLoggingSettings()->SetDebugMode(false); });
    auto app = MakeApp({mine.string()});
    ASSERT_TRUE(app->InitInstance());
    ASSERT_TRUE(GetLoggingSettings()->GetDebugMode());
    EXPECT_EQ(app->GetConfigurationPath(), mine.string());
    int receivers = 0;
    CVXReceiver::ForEach([&receivers](CVXReceiver*) { ++receivers; });
    EXPECT_EQ(receivers, 1);
    // One automatic raw log, holding the bytes from the first; it was never closed before the exit.
    const auto rawLogs = [this] {
        std::vector<std::filesystem::path> raw;
        for (const auto& entry : std::filesystem::directory_iterator(Program() / "logs"))
        {
            if (entry.path().filename().string().starts_with("Log_"))
            {
                raw.push_back(entry.path());
            }
        }
        return raw;
    };
    ASSERT_EQ(rawLogs().size(), 1u);
    const std::string first = Sentence("GPTXT,01,01,02,first");
    pty.Send(first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFile(rawLogs().front()) == first; }, 10000));
    app->ExitInstance();
    ASSERT_EQ(rawLogs().size(), 1u);
    EXPECT_EQ(ReadFile(rawLogs().front()), first);
    const std::string log = ReadFile(EventLog());
    const std::size_t created = log.find("Automatic log file created");
    EXPECT_NE(created, std::string::npos) << log;
    EXPECT_EQ(log.find("Automatic log file created", created + 1), std::string::npos) << log;
}

namespace
{

// Prompts whose boxes are real (they run the event loop, as the user's do), and at the first box a
// logout's SIGTERM and SIGHUP come.
class CSignalDuringBoxPrompts : public uitest::CRecordingPrompts
{
public:
    void Show(QWidget* parent, const std::string& text, Icon icon) override
    {
        CRecordingPrompts::Show(parent, text, icon);
        if (shown.size() == 1)
        {
            ::kill(::getpid(), SIGTERM);
            ::kill(::getpid(), SIGHUP);
        }
        // Nobody would close it otherwise.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [this] {
            timedOut = true;
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        safety.start(20000);
        CPrompts::Show(parent, text, icon);
    }
    bool timedOut = false;
};

} // namespace

// A logout while the start-up shows a box (a damaged configuration): the signal is kept, the box
// goes, the core is not shut down under it (the default configuration still loads with its
// plug-ins), and the program ends cleanly once the start-up is over.
TEST_F(AppTest, AnExitSignalDuringAStartUpBoxEndsTheProgramOnceTheStartUpIsOver)
{
    CSignalDuringBoxPrompts prompts;
    options_.prompts = &prompts;
    const std::filesystem::path damaged = root_ / "damaged.xml";
    std::ofstream(damaged, std::ios::binary) << BuiltInDefaultConfiguration().substr(0, 200);
    SetRecent({damaged.string()});
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_FALSE(prompts.timedOut);
    EXPECT_EQ(prompts.shown.size(), 1u);
    // The default configuration was loaded after the box, with its serial receiver and viewers.
    EXPECT_EQ(app->GetConfigurationName(), "defaults.xml");
    int receivers = 0;
    CVXReceiver::ForEach([&receivers](CVXReceiver*) { ++receivers; });
    EXPECT_EQ(receivers, 1);
    EXPECT_NE(app->GetMainFrame()->GetCore().FindDeviceDll("ComLink.dll"), nullptr);

    bool timedOut = false;
    QTimer::singleShot(30000, app.get(), [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    EXPECT_EQ(CVexlarApp::exec(), 0);
    EXPECT_FALSE(timedOut);
    app->ExitInstance();
    EXPECT_EQ(app->GetExitCode(), 0);
    const std::string log = ReadFile(EventLog());
    EXPECT_TRUE(log.ends_with("*** Bye, bye ***\r\n")) << log.substr(log.size() > 200 ? log.size() - 200 : 0);
}

// A damaged "defaults.xml" at the head of the list: the built-in configuration takes its place,
// but the damaged file is kept under a name that says so, and the message says where.
TEST_F(AppTest, AConfigurationThatCannotBeLoadedIsKeptAsideNotOverwritten)
{
    const std::filesystem::path defaults = Program() / "defaults.xml";
    const std::string damaged = BuiltInDefaultConfiguration().substr(0, 300);
    std::ofstream(defaults, std::ios::binary) << damaged;
    SetRecent({defaults.string()});
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    const std::filesystem::path aside = Program() / "defaults.not-loaded.xml";
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0],
              std::string(res::kConfigurationNotLoaded) + " The file was kept as " + aside.string() + ".");
    EXPECT_EQ(ReadFile(aside), damaged);
    EXPECT_EQ(ReadFile(defaults), BuiltInDefaultConfiguration());
    EXPECT_EQ(app->GetRecentFileList().Entries(), std::vector<std::string>{defaults.string()});
    EXPECT_EQ(app->GetConfigurationPath(), defaults.string());
}

TEST_F(AppTest, ChoosingTheThirdRecentEntrySavesTheCurrentOneAndLoadsItAtTheHead)
{
    std::vector<std::string> paths;
    for (const char* name : {"a.xml", "b.xml", "c.xml"})
    {
        paths.push_back((root_ / name).string());
        std::ofstream(paths.back(), std::ios::binary) << BuiltInDefaultConfiguration();
    }
    SetRecent(paths);
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->GetConfigurationName(), "a.xml");
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(paths[0], old);

    app->OnOpenRecentFile(CVexlarApp::kFirstRecentCommand + 2);
    EXPECT_GT(std::filesystem::last_write_time(paths[0]), old); // saved before it was closed
    EXPECT_EQ(app->GetConfigurationPath(), paths[2]);
    EXPECT_EQ(app->GetRecentFileList().Entries(), (std::vector<std::string>{paths[2], paths[0], paths[1]}));
    EXPECT_EQ(app->GetMainFrame()->GetTitle(), QStringLiteral("Sarlo Analyzer [c.xml]"));
    // Ids outside the list's commands do nothing.
    app->OnOpenRecentFile(CVexlarApp::kFirstRecentCommand + 9);
    EXPECT_EQ(app->GetConfigurationPath(), paths[2]);
}

TEST_F(AppTest, OnlyAConfigurationNamedExactlyDefaultsXmlIsSavedAtClose)
{
    const std::filesystem::path other = root_ / "Defaults.xml";
    std::ofstream(other, std::ios::binary) << BuiltInDefaultConfiguration();
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(other, old);
    SetRecent({other.string()});
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        EXPECT_EQ(app->GetConfigurationName(), "Defaults.xml");
        app->ExitInstance();
    }
    EXPECT_EQ(std::filesystem::last_write_time(other), old);

    // Opening the default configuration writes it; closing saves it again.
    SetRecent({});
    QSettings(QString::fromStdString(options_.profilePath.string()), QSettings::IniFormat).clear();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    const std::filesystem::path defaults = Program() / "defaults.xml";
    std::filesystem::last_write_time(defaults, old);
    app->ExitInstance();
    EXPECT_GT(std::filesystem::last_write_time(defaults), old);
}

// Switches make the command-line mode: no window is made, and without both paths nothing is converted.
TEST_F(AppTest, SwitchesWithoutBothPathsMakeNoWindowAndFail)
{
    auto app = MakeApp({"-i", "input.tbp"});
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(prompts_.shown.empty());
    EXPECT_EQ(app->GetMainFrame(), nullptr);
    EXPECT_EQ(app->GetExitCode(), 1);
}

TEST_F(AppWindow, StartsShowsItsWindowAndClosesCleanly)
{
    options_.showWindow = true;
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_TRUE(frame->isVisible());
    // Maximised or not, the window's normal size fills most of the screen.
    const QRect free = frame->screen()->availableGeometry();
    EXPECT_GE(frame->normalGeometry().width(), free.width() * 4 / 5);
    EXPECT_GE(frame->normalGeometry().height(), free.height() * 4 / 5);
    QTimer::singleShot(100, frame, &QWidget::close);
    EXPECT_EQ(CVexlarApp::exec(), 0);
    EXPECT_FALSE(frame->isVisible());
    app->ExitInstance();
    const std::string log = ReadFile(EventLog());
    ASSERT_GE(log.size(), 18u);
    EXPECT_EQ(log.substr(log.size() - 18), "*** Bye, bye ***\r\n");
}

namespace
{

// Notes, at the main window's first paint, how many receivers exist.
class CFirstPaintWatch : public QObject
{
public:
    int receiversAtFirstPaint = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && receiversAtFirstPaint < 0 &&
            qobject_cast<CMainFrame*>(watched) != nullptr)
        {
            receiversAtFirstPaint = CVXReceiver::GetCount();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Eight receivers whose ports do not answer (each is tried twenty times, 200 ms apart): the window is
// drawn before they open, and a SIGTERM while the first one is being tried again ends the tries at
// once; every later receiver is tried once, and the program ends as File > Exit does.
TEST_F(AppWindow, WithPortsThatDoNotAnswerTheWindowComesFirstAndASignalEndsTheRetriesAtOnce)
{
    CVXReceiver::SetOpenRetryDelay(std::chrono::milliseconds(200));
    std::string text = BuiltInDefaultConfiguration();
    const std::size_t from = text.find("<Receiver_List");
    const std::size_t to = text.find("</Receiver_List>");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string receivers = "<Receiver_List Count=\"8\">\r\n";
    for (int i = 1; i <= 8; ++i)
    {
        // Port 1 does not exist here: the test programs list no serial port.
        receivers += platform::FormatC(
            "<Receiver Name=\"NMEA %d\" DLL=\"ComLink.dll\" Index=\"%d\"><Property_List PropertyCount=\"1\">"
            "<Property Index=\"0\" Name=\"DeviceNumber\" Value_0=\"1\"/></Property_List><Protocol_List "
            "ProtocolCount=\"1\"><Protocol Name=\"NMEA\"/></Protocol_List></Receiver>\r\n",
            {i, i});
    }
    text.replace(from, to - from, receivers);
    const std::filesystem::path eight = root_ / "eight.xml";
    std::ofstream(eight, std::ios::binary) << text;

    options_.showWindow = true;
    auto app = MakeApp({eight.string()});
    CFirstPaintWatch paint;
    app->installEventFilter(&paint);
    // The signal comes once the first receiver is being tried again.
    std::atomic<bool> done{false};
    std::thread sender(
        [&]
        {
            while (!done.load())
            {
                if (ReadFile(EventLog()).find("Attempt = 1") != std::string::npos)
                {
                    ::kill(::getpid(), SIGTERM);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(app->InitInstance());
    bool timedOut = false;
    QTimer::singleShot(60000, app.get(),
                       [&timedOut]
                       {
                           timedOut = true;
                           QCoreApplication::quit();
                       });
    const int status = CVexlarApp::exec();
    done.store(true);
    sender.join();
    const auto took = std::chrono::steady_clock::now() - start;
    app->ExitInstance();
    app->removeEventFilter(&paint);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app->GetExitCode(), 0);
    EXPECT_EQ(paint.receiversAtFirstPaint, 0);
    // All eight tried twenty times would take 32 s.
    EXPECT_LT(took, std::chrono::seconds(20));
    const std::string log = ReadFile(EventLog());
    std::size_t failed = 0;
    std::size_t retried = 0;
    for (std::size_t at = log.find("open failed: Serial port 1 not found"); at != std::string::npos;
         at = log.find("open failed: Serial port 1 not found", at + 1))
    {
        ++failed;
    }
    for (std::size_t at = log.find("Attempt = 1\r\n"); at != std::string::npos;
         at = log.find("Attempt = 1\r\n", at + 1))
    {
        ++retried;
    }
    EXPECT_EQ(failed, 8u) << log;
    EXPECT_EQ(retried, 1u) << log; // the first receiver only
    EXPECT_TRUE(log.ends_with("*** Bye, bye ***\r\n")) << log.substr(log.size() > 300 ? log.size() - 300 : 0);
}


// Exit signals as they are really sent (a logout: SIGTERM and 5 ms later SIGHUP; `timeout`: SIGTERM
// twice at once), while recordings of every text format run from sources at full speed: the program
// ends as File > Exit does, with status 0, each file whole and the event log closed.
TEST_F(AppTest, ExitSignalsAsReallySentEndTheProgramAsExitDoesAndEveryFileIsWhole)
{
    for (const ExitSignals& c : {kLogout, kTimeout})
    {
        SCOPED_TRACE(c.sender);
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        CVXCore& core = app->GetMainFrame()->GetCore();
        uitest::CPseudoTerminal nmeaPty;
        uitest::CPseudoTerminal tbpPty;
        CVXReceiver* nmea = uitest::OpenNmeaReceiver(core, nmeaPty.Path(), "Signalled");
        CVXReceiver* tbp = uitest::OpenReceiver(core, tbpPty.Path(), "SignalledTbp", 2);
        ASSERT_NE(nmea, nullptr);
        ASSERT_NE(tbp, nullptr);
        const std::filesystem::path folder = root_ / c.sender;
        std::filesystem::create_directories(folder);
        const platform::FileTime start = platform::FromTimePoint(std::chrono::system_clock::now());
        for (const LogType type : {LT_ASCII, LT_XML, LT_GPX_NMEA})
        {
            ASSERT_TRUE(nmea->StartLog(type, folder.string(), "Signalled", PROTOCOL_NMEA, start, "run.x", nullptr));
        }
        for (const LogType type : {LT_XML, LT_NMEA_ASCII, LT_TRACE})
        {
            ASSERT_TRUE(tbp->StartLog(type, folder.string(), "SignalledTbp", PROTOCOL_TBP, start, "tbp.x", nullptr));
        }
        // Fixes a second apart; TBP frames carrying traces and sentences.
        CTerminalFeeder nmeaFeeder(nmeaPty.Fd(), [](unsigned n) {
            const unsigned s = n % 86400;
            const std::string time = platform::FormatC("%02u%02u%02u", {s / 3600, s / 60 % 60, s % 60});
            return Sentence("GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") +
                   Sentence("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
        });
        CTerminalFeeder tbpFeeder(tbpPty.Fd(), [](unsigned n) {
            const auto trace =
                tbpgen::BuildWireFrame({.variant = 2, .id = 0x707, .data = tbpgen::TextToData(platform::FormatC("trace %u", {n}))});
            const auto nmeaInTbp = tbpgen::BuildWireFrame(
                {.variant = 2, .id = 0x205, .data = tbpgen::TextToData(Sentence(platform::FormatC("GPTXT,01,01,02,n%u", {n})))});
            return std::string(trace.begin(), trace.end()) + std::string(nmeaInTbp.begin(), nmeaInTbp.end());
        });
        const std::filesystem::path ascii = folder / "run.nmea.log";
        const std::filesystem::path trace = folder / "tbp.txt";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                std::error_code ec;
                const std::uintmax_t size = std::filesystem::file_size(ascii, ec);
                const std::uintmax_t traced = std::filesystem::file_size(trace, ec);
                return !ec && size > 256 * 1024 && traced > 16 * 1024;
            },
            30000));

        bool timedOut = false;
        QTimer::singleShot(60000, app.get(), [&timedOut] {
            timedOut = true;
            QCoreApplication::quit();
        });
        // The second signal comes while the exit runs.
        std::thread sender([&c] { SendExitSignals(c); });
        const int code = CVexlarApp::exec();
        sender.join();
        EXPECT_FALSE(timedOut);
        app->ExitInstance();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(app->GetExitCode(), 0);

        EXPECT_GT(WholeSentenceLines(ReadFile(ascii)), 1000u);
        EXPECT_GT(WholeSentenceLines(ReadFile(folder / "tbp.nmea.log")), 10u);
        for (const char* xml : {"run.xml", "tbp.xml"})
        {
            SCOPED_TRACE(xml);
            const std::string text = ReadFile(folder / xml);
            EXPECT_TRUE(text.ends_with("</log>")) << text.substr(text.size() > 60 ? text.size() - 60 : 0);
            EXPECT_TRUE(rectest::XmllintAccepts(folder / xml));
        }
        const std::string gpx = ReadFile(folder / "run.gpx");
        EXPECT_NE(gpx.find("<trkpt"), std::string::npos);
        EXPECT_TRUE(gpx.ends_with("</gpx>\r\n") || gpx.ends_with("</gpx>\n") || gpx.ends_with("</gpx>"));
        EXPECT_TRUE(rectest::XmllintAccepts(folder / "run.gpx", std::string(SARLO_SHARED_DATA) + "/schemas/gpx10.xsd"));
        // Every trace line whole.
        const std::string traced = ReadFile(trace);
        EXPECT_TRUE(traced.ends_with("\n")) << traced.substr(traced.size() > 60 ? traced.size() - 60 : 0);
        const std::string log = ReadFile(EventLog());
        EXPECT_TRUE(log.ends_with("*** Bye, bye ***\r\n")) << log.substr(log.size() > 200 ? log.size() - 200 : 0);
    }
}

// Exit while a recording's disk hangs (and has hung long enough for the serial source to leave
// messages out): the exit gives up on the recording after its bounded wait, the event log says what
// was left out and that the file is incomplete, above its closing line; standard error names the file
// too, and the exit status is not 0.
TEST_F(AppTest, AnExitThatGivesUpOnAHungRecordingSaysSoAndEndsWithStatusOne)
{
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    rectest::GatedServices gated;
    IRecordingServices* installed = GetRecordingServices();
    SetRecordingServices(&gated);
    const std::shared_ptr<void> restore(nullptr, [&gated, installed](void*) {
        gated.gate.Open();
        FinishStoppedRecordings();
        SetRecordingServices(installed);
    });
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(app->GetMainFrame()->GetCore(), pty.Path(), "Hung");
    ASSERT_NE(receiver, nullptr);
    const std::filesystem::path folder = root_ / "recordings";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(receiver->StartLog(LT_GPX, folder.string(), "Hung", PROTOCOL_NMEA,
                                   platform::FromTimePoint(std::chrono::system_clock::now()), "hung.x", nullptr));
    ASSERT_NE(gated.writer, nullptr);
    // The file is made by the recording's writer thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gated.writer->GetFiles().empty(); }, 30000));
    const std::string file = gated.writer->GetFiles().front();
    CRecordingRoom* room = gated.writer->GetRoom();
    CTerminalFeeder feeder(pty.Fd(), [](unsigned n) { return Sentence(platform::FormatC("GPTXT,01,01,02,n%u", {n})); });
    // The disk hangs in the first record; the queue fills and the serial source leaves messages out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return room->IsStalled(); }, 30000));
    QTest::qWait(200);

    const std::filesystem::path errFile = root_ / "stderr.txt";
    CStderrToFile toFile(errFile);
    ASSERT_TRUE(toFile.Ok());
    QTimer::singleShot(60000, app.get(), [] { QCoreApplication::quit(); });
    ::kill(::getpid(), SIGTERM);
    const int code = CVexlarApp::exec();
    app->ExitInstance();
    toFile.Restore();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(app->GetExitCode(), 1);
    const std::string incomplete = platform::FormatC(
        "Recording into %s is incomplete: the disk did not take its last records within 2 s.", {file});
    EXPECT_NE(ReadFile(errFile).find("sarlo-workbench: " + incomplete), std::string::npos) << ReadFile(errFile);
    const std::string log = ReadFile(EventLog());
    const std::size_t leftOut = log.find("Recording into " + std::filesystem::path(file).filename().string() +
                                         " could not keep ");
    const std::size_t named = log.find(incomplete);
    const std::size_t bye = log.rfind("*** Bye, bye ***\r\n");
    EXPECT_NE(leftOut, std::string::npos) << log << "\nSTDERR:\n" << ReadFile(errFile);
    EXPECT_NE(named, std::string::npos) << log;
    EXPECT_LT(leftOut, named);
    EXPECT_LT(named, bye);
    EXPECT_TRUE(log.ends_with("*** Bye, bye ***\r\n"));
}

// Signals as senders really send them, each case in a child of its own: the first exit signal only
// asks (one byte, its number, for the event loop); a logout's SIGTERM and SIGHUP, `timeout`'s two
// SIGTERMs and a doubled Ctrl+C are the same request. A second Ctrl+C a second or more later, or any
// signal once the exit has outlasted its bound, ends the process at once, by that signal; but once
// the exit has decided the status (the handlers removed), no signal ends the process any more.
TEST(ExitSignals, FurtherSignalsAreTheSameRequestUnlessAPersonInsistsOrTheExitHangs)
{
    using namespace std::chrono_literals;
    struct Case
    {
        const char* name;
        std::vector<int> sent;
        std::chrono::milliseconds apart;
        std::chrono::milliseconds bound; // the exit's bound once the first signal came; 0: none set
        int endsBy;                      // 0: the process lives on
        bool decided = false;            // the exit has ended right after the first signal
    };
    const Case cases[] = {
        {"logout: SIGTERM then SIGHUP", {SIGTERM, SIGHUP}, 5ms, 0ms, 0},
        {"timeout: SIGTERM twice", {SIGTERM, SIGTERM}, 0ms, 0ms, 0},
        {"SIGHUP, SIGTERM, SIGHUP", {SIGHUP, SIGTERM, SIGHUP}, 1ms, 0ms, 0},
        {"Ctrl+C pressed twice at once", {SIGINT, SIGINT}, 5ms, 0ms, 0},
        {"SIGTERM, then a second Ctrl+C a second later", {SIGTERM, SIGINT}, 1100ms, 0ms, SIGINT},
        {"Ctrl+C, then again a second later", {SIGINT, SIGINT}, 1100ms, 0ms, SIGINT},
        {"SIGTERM, then SIGHUP after the exit's bound", {SIGTERM, SIGHUP}, 100ms, 20ms, SIGHUP},
        {"logout whose SIGHUP comes once the exit has decided", {SIGTERM, SIGHUP}, 5ms, 0ms, 0, true},
        {"a second Ctrl+C a second later, once the exit has decided", {SIGINT, SIGINT}, 1100ms, 0ms, 0, true},
        {"SIGHUP past the bound, once the exit has decided", {SIGTERM, SIGHUP}, 100ms, 20ms, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            int pipe[2] = {-1, -1};
            if (::pipe(pipe) != 0 || !CExitSignals::InstallHandlers(pipe[1]))
            {
                ::_exit(2);
            }
            for (std::size_t i = 0; i < c.sent.size(); ++i)
            {
                ::kill(::getpid(), c.sent[i]);
                if (i == 0)
                {
                    char byte = 0;
                    if (::read(pipe[0], &byte, 1) != 1 || byte != c.sent[0] || CExitSignals::FirstSignal() != byte)
                    {
                        ::_exit(3);
                    }
                    if (c.bound.count() > 0)
                    {
                        CExitSignals::SetExitBound(c.bound);
                    }
                    if (c.decided)
                    {
                        CExitSignals::RemoveHandlers();
                    }
                }
                std::this_thread::sleep_for(c.apart);
            }
            // Still alive: exactly one byte was written for all of them.
            ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
            char more = 0;
            ::_exit(::read(pipe[0], &more, 1) == -1 ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.endsBy == 0)
        {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        else
        {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            EXPECT_EQ(WTERMSIG(status), c.endsBy);
        }
    }
}
