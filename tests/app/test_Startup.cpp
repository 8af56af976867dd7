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
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/GatedDisk.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "tools/tbpgen/TbpGen.h"
#include "ui/frame/OutputConsole.h"

namespace
{

// Standard error goes into a file from construction to Restore (or the end of the scope).
class CStderrToFile
{
public:
    explicit CStderrToFile(const std::filesystem::path& file)
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ok_ = saved_ >= 0 && fd >= 0;
        if (fd >= 0)
        {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~CStderrToFile() { Restore(); }
    CStderrToFile(const CStderrToFile&) = delete;
    CStderrToFile& operator=(const CStderrToFile&) = delete;
    bool Ok() const { return ok_; }
    void Restore()
    {
        if (saved_ >= 0)
        {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }

private:
    int saved_ = -1;
    bool ok_ = false;
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// Writes the blocks over and over into the terminal as fast as it takes them, never blocking,
// until stopped.
class CTerminalFeeder
{
public:
    CTerminalFeeder(int fd, std::function<std::string(unsigned)> block)
        : thread_([this, fd, block = std::move(block)] {
              for (unsigned n = 0; !stop_.load(); ++n)
              {
                  const std::string bytes = block(n);
                  std::size_t done = 0;
                  while (done < bytes.size() && !stop_.load())
                  {
                      pollfd out{fd, POLLOUT, 0};
                      if (::poll(&out, 1, 20) > 0)
                      {
                          const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
                          done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
                      }
                  }
              }
          })
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~CTerminalFeeder()
    {
        stop_.store(true);
        thread_.join();
    }
    CTerminalFeeder(const CTerminalFeeder&) = delete;
    CTerminalFeeder& operator=(const CTerminalFeeder&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Every line of an NMEA text log is a whole sentence with its right checksum; the count of lines.
std::size_t WholeSentenceLines(const std::string& text)
{
    EXPECT_TRUE(text.ends_with("\r\n"));
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
        {
            ADD_FAILURE() << "a cut line at the end";
            break;
        }
        const std::string line = text.substr(at, end - at);
        if (!(line.starts_with("$") && line.size() > 5 && line[line.size() - 3] == '*') ||
            Sentence(line.substr(1, line.size() - 4)) != line + "\r\n")
        {
            ADD_FAILURE() << "not a whole sentence: " << line;
        }
        at = end + 2;
        ++lines;
    }
    return lines;
}

} // namespace

// Exit signals as they are really sent (a logout: SIGTERM and 5 ms later SIGHUP; `timeout`: SIGTERM
// twice at once), while recordings of every text format run from sources at full speed: the program
// ends as File > Exit does, with status 0, each file whole and the event log closed.
TEST_F(AppTest, ExitSignalsAsReallySentEndTheProgramAsExitDoesAndEveryFileIsWhole)
{
    using namespace std::chrono_literals;
    struct Case
    {
        const char* name;
        int first;
        int second;
        std::chrono::microseconds apart;
    };
    for (const Case& c : {Case{"logout", SIGTERM, SIGHUP, 5000us}, Case{"timeout", SIGTERM, SIGTERM, 100us}})
    {
        SCOPED_TRACE(c.name);
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        CVXCore& core = app->GetMainFrame()->GetCore();
        uitest::CPseudoTerminal nmeaPty;
        uitest::CPseudoTerminal tbpPty;
        CVXReceiver* nmea = uitest::OpenNmeaReceiver(core, nmeaPty.Path(), "Signalled");
        CVXReceiver* tbp = uitest::OpenReceiver(core, tbpPty.Path(), "SignalledTbp", 2);
        ASSERT_NE(nmea, nullptr);
        ASSERT_NE(tbp, nullptr);
        const std::filesystem::path folder = root_ / c.name;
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
        std::thread sender([&c] {
            ::kill(::getpid(), c.first);
            std::this_thread::sleep_for(c.apart);
            ::kill(::getpid(), c.second);
        });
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
// signal once the exit has outlasted its bound, ends the process at once, by that signal.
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
    };
    const Case cases[] = {
        {"logout: SIGTERM then SIGHUP", {SIGTERM, SIGHUP}, 5ms, 0ms, 0},
        {"timeout: SIGTERM twice", {SIGTERM, SIGTERM}, 0ms, 0ms, 0},
        {"SIGHUP, SIGTERM, SIGHUP", {SIGHUP, SIGTERM, SIGHUP}, 1ms, 0ms, 0},
        {"Ctrl+C pressed twice at once", {SIGINT, SIGINT}, 5ms, 0ms, 0},
        {"SIGTERM, then a second Ctrl+C a second later", {SIGTERM, SIGINT}, 1100ms, 0ms, SIGINT},
        {"Ctrl+C, then again a second later", {SIGINT, SIGINT}, 1100ms, 0ms, SIGINT},
        {"SIGTERM, then SIGHUP after the exit's bound", {SIGTERM, SIGHUP}, 100ms, 20ms, SIGHUP},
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
