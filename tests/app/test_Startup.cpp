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
#include <sstream>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ExitSignals.h"
#include "app/VexlarApp.h"
#include "core/Core.h"
#include "core/DefaultConfiguration.h"
#include "core/Receiver.h"
#include "platform/Numbers.h"
#include "platform/Time.h"
#include "protocols/framework/Protocol.h"
#include "resources/Strings.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/frame/OutputConsole.h"

namespace
{

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh program folder (with our plug-ins) and a fresh per-user profile for each test.
class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        root_ = std::filesystem::temp_directory_path() /
                ("sarlo-app-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(Program() / "plugins");
        // Every plug-in the build made.
        for (const auto& entry : std::filesystem::directory_iterator(SARLO_PLUGIN_DIR))
        {
            if (entry.path().extension() == ".so")
            {
                plugins_.push_back(entry.path().filename().string());
                std::filesystem::copy_file(entry.path(), Program() / "plugins" / entry.path().filename());
            }
        }
        options_.programFolder = Program();
        options_.profilePath = root_ / "profile" / "Sarlo Analyzer.ini";
        options_.prompts = &prompts_;
        options_.showWindow = false;
        // The built-in configuration's serial receiver finds no port (the test programs list none):
        // its open is not retried for seconds.
        CVXReceiver::SetOpenRetryDelay(std::chrono::milliseconds(1));
    }
    void TearDown() override
    {
        CVXReceiver::SetOpenRetryDelay(std::chrono::milliseconds(200));
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path Program() const { return root_ / "program"; }
    std::filesystem::path EventLog() const { return Program() / "logs" / "eventconsole.log"; }
    void SetRecent(const std::vector<std::string>& entries)
    {
        QSettings profile(QString::fromStdString(options_.profilePath.string()), QSettings::IniFormat);
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            profile.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1),
                             QString::fromStdString(entries[i]));
        }
    }
    // The application with these program arguments (after the program name).
    std::unique_ptr<CVexlarApp> MakeApp(const std::vector<std::string>& arguments = {})
    {
        args_ = {"sarlo-workbench"};
        args_.insert(args_.end(), arguments.begin(), arguments.end());
        argv_.clear();
        for (std::string& arg : args_)
        {
            argv_.push_back(arg.data());
        }
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(args_.size());
        return std::make_unique<CVexlarApp>(argc_, argv_.data(), options_);
    }
    static QString Shown(CVexlarApp& app)
    {
        COutputConsole* console = app.GetMainFrame()->GetEventConsole();
        return console != nullptr ? console->GetShownText() : QString();
    }

    std::filesystem::path root_;
    std::vector<std::string> plugins_;
    uitest::CRecordingPrompts prompts_;
    AppOptions options_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    int argc_ = 0;
};

using AppWindow = AppTest;

} // namespace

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
        std::fflush(stderr);
        const int savedErr = ::dup(2);
        const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(errFd, 0);
        ::dup2(errFd, 2);
        ::close(errFd);
        const bool started = app->InitInstance();
        std::fflush(stderr);
        ::dup2(savedErr, 2);
        ::close(savedErr);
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

// An NMEA sentence with its checksum worked out here.
std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (const char c : body)
    {
        sum ^= static_cast<unsigned char>(c);
    }
    const char* hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[(sum >> 4) & 0xF] + hex[sum & 0xF] + "\r\n";
}

} // namespace

// SIGTERM (a logout, a shutdown) while recordings of every text format run from a source at full
// speed: the program ends as File > Exit does, each file is whole and the event log says goodbye.
TEST_F(AppTest, ATerminationSignalEndsTheProgramAsExitDoesAndEveryFileIsWhole)
{
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(app->GetMainFrame()->GetCore(), pty.Path(), "Signalled");
    ASSERT_NE(receiver, nullptr);
    const std::filesystem::path folder = root_ / "recordings";
    std::filesystem::create_directories(folder);
    const platform::FileTime start = platform::FromTimePoint(std::chrono::system_clock::now());
    for (const LogType type : {LT_ASCII, LT_XML, LT_GPX_NMEA})
    {
        ASSERT_TRUE(receiver->StartLog(type, folder.string(), "Signalled", PROTOCOL_NMEA, start, "run.x", nullptr));
    }
    // Fixes a second apart, written as fast as the terminal takes them, never blocking.
    std::atomic<bool> stop{false};
    ASSERT_EQ(::fcntl(pty.Fd(), F_SETFL, ::fcntl(pty.Fd(), F_GETFL) | O_NONBLOCK), 0);
    std::thread feeder([&pty, &stop] {
        for (unsigned n = 0; !stop.load(); ++n)
        {
            const unsigned s = n % 86400;
            const std::string time = platform::FormatC("%02u%02u%02u", {s / 3600, s / 60 % 60, s % 60});
            const std::string block =
                Sentence("GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") +
                Sentence("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
            std::size_t done = 0;
            while (done < block.size() && !stop.load())
            {
                pollfd out{pty.Fd(), POLLOUT, 0};
                if (::poll(&out, 1, 20) > 0)
                {
                    const ssize_t wrote = ::write(pty.Fd(), block.data() + done, block.size() - done);
                    done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
                }
            }
        }
    });
    const std::filesystem::path ascii = folder / "run.nmea.log";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(ascii, ec);
            return !ec && size > 256 * 1024;
        },
        30000));

    bool timedOut = false;
    QTimer::singleShot(60000, app.get(), [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    CVexlarApp::exec();
    stop.store(true);
    feeder.join();
    EXPECT_FALSE(timedOut);
    app->ExitInstance();

    const std::string text = ReadFile(ascii);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.ends_with("\r\n"));
    // Every line is a whole sentence as it was fed.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        // Sentences fed, and the commands the workbench sent itself.
        ASSERT_TRUE(line.starts_with("$") && line.size() > 5 && line[line.size() - 3] == '*') << line;
        EXPECT_EQ(Sentence(line.substr(1, line.size() - 4)), line + "\r\n");
        at = end + 2;
        ++lines;
    }
    EXPECT_GT(lines, 1000u);
    const std::string xml = ReadFile(folder / "run.xml");
    EXPECT_TRUE(xml.ends_with("</log>")) << xml.substr(xml.size() > 60 ? xml.size() - 60 : 0);
    EXPECT_TRUE(rectest::XmllintAccepts(folder / "run.xml"));
    const std::string gpx = ReadFile(folder / "run.gpx");
    EXPECT_NE(gpx.find("<trkpt"), std::string::npos);
    EXPECT_TRUE(gpx.ends_with("</gpx>\r\n") || gpx.ends_with("</gpx>\n") || gpx.ends_with("</gpx>"));
    EXPECT_TRUE(rectest::XmllintAccepts(folder / "run.gpx", std::string(SARLO_SHARED_DATA) + "/schemas/gpx10.xsd"));
    const std::string log = ReadFile(EventLog());
    EXPECT_TRUE(log.ends_with("*** Bye, bye ***\r\n")) << log.substr(log.size() > 200 ? log.size() - 200 : 0);
}

// The first exit signal only asks (one byte for the event loop); a second one ends the process at
// once, by that signal. Run in a child of its own.
TEST(ExitSignals, TheFirstSignalIsPassedOnAndASecondEndsTheProcess)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        int pipe[2] = {-1, -1};
        if (::pipe(pipe) != 0 || !CExitSignals::InstallHandlers(pipe[1]))
        {
            ::_exit(2);
        }
        ::kill(::getpid(), SIGHUP);
        char byte = 0;
        if (::read(pipe[0], &byte, 1) != 1)
        {
            ::_exit(3);
        }
        ::kill(::getpid(), SIGINT);
        ::_exit(4); // still alive: the second signal did not end it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}
