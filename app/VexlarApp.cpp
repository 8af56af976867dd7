// The application object: start-up, recent and default configurations, command line, shut-down.
#include "app/VexlarApp.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <system_error>
#include <unistd.h>

#include "app/CommandLine.h"
#include "app/ExitSignals.h"
#include "core/Core.h"
#include "core/Receiver.h"
#include "core/RecordingServices.h"
#include "datafiles/RecordingServices.h"
#include "platform/Numbers.h"
#include "platform/ProgramFolder.h"
#include "platform/ReplaceFile.h"
#include "resources/Strings.h"
#include "ui/commands/CommandDialogs.h"
#include "ui/connections/ConnectionCommands.h"
#include "ui/firmware/ProgramFirmwareDialog.h"
#include "ui/frame/CoreState.h"
#include "ui/frame/MainTools.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/UserProfile.h"
#include "ui/recording/ConverterDialogs.h"
#include "ui/recording/RecordingDialogs.h"

namespace
{

constexpr const char* kRecentGroup = "Recent File List";
constexpr const char* kRecentKeyFormat = "File%d";
// The recent-file step ends after this many passes even when no pass loads anything.
constexpr int kMaxConfigurationPasses = 3;
// The longest the start-up waits for the window system to show the window.
constexpr std::chrono::milliseconds kShowWindowWait{2000};

// Calls a function for every event of one type that reaches the watched object, before the object
// handles it, while the watch exists.
class CEventWatch : public QObject
{
public:
    CEventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : type_(type), seen_(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == type_)
        {
            seen_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

// An exit signal's exit waits this long at most for the event loops of the dialogs it ended to
// return, looking again at this interval.
constexpr std::chrono::milliseconds kDialogsEndWait{5000};
constexpr std::chrono::milliseconds kDialogsEndPoll{10};

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Why a configuration file given by name did not load, for a message.
std::string WhyNotLoaded(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
    {
        return std::string(res::kConfigurationMissing);
    }
    if (!std::filesystem::is_regular_file(status))
    {
        return std::string(res::kConfigurationNotRegular);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        return std::generic_category().message(errno);
    }
    ::close(fd);
    return std::string(res::kConfigurationDamaged);
}

} // namespace

CVexlarApp::CVexlarApp(int& argc, char** argv, AppOptions options)
    : QApplication(argc, argv), options_(std::move(options))
{
    setApplicationName(ToQString(res::kAppName));
    setOrganizationName(ToQString(res::kProfileCompany));
    if (options_.prompts == nullptr)
    {
        ownPrompts_ = std::make_unique<CPrompts>();
        prompts_ = ownPrompts_.get();
    }
    else
    {
        prompts_ = options_.prompts;
    }
    if (options_.programFolder.empty())
    {
        options_.programFolder = platform::ProgramFolder();
    }
    profilePath_ = options_.profilePath.empty() ? DefaultUserProfilePath() : options_.profilePath;
    // The windows keep their values in the same profile.
    SetUserProfilePath(profilePath_);
}

CVexlarApp::~CVexlarApp()
{
    ExitInstance();
}

bool CVexlarApp::InitInstance()
{
    // Receivers record through the recording library.
    InstallRecordingServices();
    std::vector<std::string> arguments;
    const QStringList given = QApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
    {
        arguments.push_back(given[i].toStdString());
    }
    if (IsCommandLineMode(arguments))
    {
        // The command-line mode converts without a window and ends the program (the exit code).
        exitCode_ = RunCommandLineMode(arguments, stdout, stderr);
        return true;
    }
    LoadProfile();
    // What an earlier run in this process noted (tests run many) is not this run's.
    (void)TakeRecordingsNotWhole();
    starting_ = true;
    exitPending_ = false;
    endingDialogsSince_.reset();
    exitSignals_ = std::make_unique<CExitSignals>([this] { OnExitSignal(); });
    // A port that does not answer is tried again for seconds: an exit signal ends those tries at once.
    CVXReceiver::SetOpenRetryWait([exitSignals = exitSignals_.get()](std::chrono::milliseconds delay)
                                  { return exitSignals->WaitForSignal(delay); });
    frame_ = std::make_unique<CMainFrame>(this, prompts_, options_.programFolder);
    if (!frame_->Create())
    {
        starting_ = false;
        return false;
    }
    InstallConverterCommands(*frame_, *prompts_);
    InstallFirmwareCommand(*frame_, *prompts_);
    InstallRecordingDialogs(*frame_, prompts_);
    InstallSettingsViewsAndPrinting(*frame_);
    InstallConnectionCommands(*frame_, *prompts_);
    InstallCommandDialogs(*frame_);
    // The window shows before the configuration opens its receivers, which may take seconds.
    if (options_.showWindow)
    {
        ShowMainWindow();
    }

    // A plain argument names a configuration to open; it is loaded once (each receiver's automatic
    // log then holds every byte from the first). One that cannot be loaded is explained (box,
    // standard error, event console) and the start-up goes on with the default configuration; the
    // file itself stays as it is and is never written over.
    if (arguments.empty())
    {
        OnOpenRecentFile(kFirstRecentCommand);
    }
    else if (const std::string& path = arguments.front(); OpenDocumentFile(path))
    {
        AdoptConfiguration(path);
    }
    else
    {
        const std::string message =
            platform::FormatC(res::kArgumentConfigurationNotLoaded, {path, WhyNotLoaded(path)});
        std::fprintf(stderr, "sarlo-workbench: %s\n", message.c_str());
        std::fflush(stderr);
        PrintLine(message);
        ShowMessage(message);
        std::error_code ec;
        LoadConfiguration(0, true, std::filesystem::exists(path, ec) ? std::filesystem::path(path)
                                                                     : std::filesystem::path());
    }
    starting_ = false;
    if (exitPending_)
    {
        // The signal that came during the start-up: the exit runs as soon as the event loop does.
        QMetaObject::invokeMethod(this, &CVexlarApp::ExitOnceDialogsEnded, Qt::QueuedConnection);
    }
    return true;
}

void CVexlarApp::ShowMainWindow()
{
    // Where no window manager maximises the window, it still opens over most of the screen.
    if (const QScreen* screen = frame_->screen())
    {
        const QRect free = screen->availableGeometry();
        frame_->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, free.size() * 0.9, free));
    }
    frame_->showMaximized();
    // Drawn before the start-up goes on: the window system's answer is waited for (not for long, and
    // not for a person: input waits for the end of the start-up), so that the window is not left
    // blank while the receivers open.
    QWindow* window = frame_->windowHandle();
    if (window == nullptr || window->isExposed())
    {
        return;
    }
    QEventLoop shown;
    const auto onExposed = [window, &shown]
    {
        if (window->isExposed())
        {
            shown.quit();
        }
    };
    CEventWatch watch(window, QEvent::Expose, onExposed);
    QTimer::singleShot(kShowWindowWait, &shown, &QEventLoop::quit);
    shown.exec(QEventLoop::ExcludeUserInputEvents);
}

void CVexlarApp::OnExitSignal()
{
    // A logout or `timeout`: nobody may be there to answer a box or choose a file.
    if (frame_)
    {
        frame_->SetUnattendedExit();
    }
    if (!starting_)
    {
        ExitOnceDialogsEnded();
        return;
    }
    // A box of the start-up runs the event loop: the core stays as it is under it. The box is for
    // nobody now; the start-up goes on without further boxes and the exit follows it.
    exitPending_ = true;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
    {
        box->done(QMessageBox::Ok);
    }
}

void CVexlarApp::ExitOnceDialogsEnded()
{
    const auto now = std::chrono::steady_clock::now();
    if (!endingDialogsSince_)
    {
        endingDialogsSince_ = now;
    }
    // Also a dialog or box that the code after an ended one opened meanwhile.
    if (frame_)
    {
        (void)frame_->EndDialogsForExit();
    }
    if (QThread::currentThread()->loopLevel() <= 1 || now - *endingDialogsSince_ >= kDialogsEndWait)
    {
        RunExit();
        return;
    }
    QTimer::singleShot(kDialogsEndPoll, this, &CVexlarApp::ExitOnceDialogsEnded);
}

void CVexlarApp::RunExit()
{
    // The exit's own bounded waits: the configuration's save, the devices' closes, and for each
    // recording at most kHungWriterWait for a writer that hangs in a write.
    int recordings = 0;
    CVXReceiver::ForEach([&recordings](CVXReceiver* receiver) { recordings += receiver->GetLogCount() + 1; });
    CExitSignals::SetExitBound(std::chrono::duration_cast<std::chrono::milliseconds>(CExitSignals::kDefaultExitBound) +
                               kHungWriterWait * recordings);
    // File > Exit, then the end of the event loop even when the window was never shown. Not quit():
    // that asks every window to close, and a window may ask a question first.
    if (frame_)
    {
        frame_->close();
    }
    QCoreApplication::exit(0);
}

void CVexlarApp::ExitInstance()
{
    if (frame_)
    {
        frame_->close();
        std::vector<std::string> notWhole;
        if (const std::string& saveError = frame_->GetExitSaveError(); !saveError.empty())
        {
            notWhole.push_back(saveError);
        }
        frame_.reset();
        // What did not end whole: said on standard error too (the event log has it above its closing
        // line, unless the event log itself is what failed), and the exit status says so. A
        // recording whose disk hung at the exit, then every file whose writes failed or that was
        // removed, whenever that was.
        (void)FinishStoppedRecordings();
        for (const bool consoleLog : {false, true})
        {
            for (const std::string& file : IncompleteRecordingFiles(consoleLog))
            {
                notWhole.push_back(
                    platform::FormatC(consoleLog ? res::kConsoleLogIncomplete : res::kRecordingIncomplete, {file}));
            }
        }
        for (std::string& line : TakeRecordingsNotWhole())
        {
            notWhole.push_back(std::move(line));
        }
        for (const std::string& line : notWhole)
        {
            std::fprintf(stderr, "sarlo-workbench: %s\n", line.c_str());
            exitCode_ = 1;
        }
        std::fflush(stderr);
    }
    // The status is decided: a signal that comes while the process unwinds changes nothing. The open
    // retries' wait watches the exit signals: it goes first.
    if (exitSignals_)
    {
        CVXReceiver::SetOpenRetryWait({});
    }
    exitSignals_.reset();
    SaveProfile();
}

void CVexlarApp::LoadProfile()
{
    QSettings profile(QString::fromStdString(profilePath_.string()), QSettings::IniFormat);
    profile.beginGroup(QString::fromLatin1(kRecentGroup));
    std::vector<std::string> entries;
    for (int i = 1; i <= static_cast<int>(CRecentFileList::kCapacity); ++i)
    {
        const QString key = ToQString(platform::FormatC(kRecentKeyFormat, {i}));
        entries.push_back(profile.value(key).toString().toStdString());
    }
    profile.endGroup();
    recent_.Assign(entries);
}

void CVexlarApp::SaveProfile()
{
    QSettings profile(QString::fromStdString(profilePath_.string()), QSettings::IniFormat);
    profile.remove(QString::fromLatin1(kRecentGroup));
    profile.beginGroup(QString::fromLatin1(kRecentGroup));
    for (std::size_t i = 0; i < recent_.Size(); ++i)
    {
        const QString key = ToQString(platform::FormatC(kRecentKeyFormat, {static_cast<int>(i) + 1}));
        profile.setValue(key, QString::fromStdString(recent_.Get(i)));
    }
    profile.endGroup();
    profile.sync();
}

void CVexlarApp::PrintLine(const std::string& line)
{
    if (frame_)
    {
        frame_->GetCore().PrintString(line);
    }
}

void CVexlarApp::ShowMessage(const std::string& text)
{
    if (!exitPending_)
    {
        prompts_->Show(frame_.get(), text, CPrompts::Icon::Information);
    }
}

void CVexlarApp::AdoptConfiguration(const std::string& path)
{
    configurationPath_ = path;
    configurationName_ = std::filesystem::path(configurationPath_).filename().string();
    frame_->UpdateTitle();
}

void CVexlarApp::AddToRecentFileList(const std::string& path)
{
    recent_.Add(path);
    SaveProfile();
}

const std::string& CVexlarApp::GetSettingsFolder()
{
    settingsFolder_.clear();
    workingPath_.clear();
    const std::filesystem::path folder = options_.programFolder;
    std::error_code ec;
    if (!folder.empty() && (std::filesystem::create_directories(folder, ec) || !ec))
    {
        settingsFolder_ = folder.string();
    }
    return settingsFolder_;
}

std::string CVexlarApp::WriteDefaultConfiguration(const std::filesystem::path& folder,
                                                  const std::filesystem::path& keep)
{
    const std::string& text = DefaultConfigurationText();
    if (text.empty())
    {
        PrintLine(std::string(res::kDefaultsMissing));
        return {};
    }
    const std::filesystem::path target = folder / std::string(res::kDefaultsFileName);
    std::error_code sameError;
    if (!keep.empty() && std::filesystem::equivalent(target, keep, sameError))
    {
        return {};
    }
    // Written beside the target and renamed over it, so a failed or cut write never leaves a half
    // file; what an earlier program cut off in the middle goes first.
    (void)platform::RemoveStaleReplacements(target.string());
    if (!platform::ReplaceFileContents(target.string(), text))
    {
        PrintLine(platform::FormatC(res::kDefaultsNotWritten, {target.string()}));
        return {};
    }
    return target.string();
}

void CVexlarApp::OnOpenRecentFile(unsigned id)
{
    if (id < kFirstRecentCommand || id >= kFirstRecentCommand + CRecentFileList::kCapacity || !frame_)
    {
        return;
    }
    std::size_t chosen = id - kFirstRecentCommand;
    if (chosen >= recent_.Size())
    {
        chosen = 0;
    }
    if (!configurationPath_.empty())
    {
        if (!frame_->CloseConfiguration())
        {
            return;
        }
        configurationPath_.clear();
    }
    configurationPath_.clear();
    LoadConfiguration(chosen, false, {});
}

void CVexlarApp::LoadConfiguration(std::size_t chosen, bool useDefault, std::filesystem::path unloadable)
{
    for (int pass = 0; pass < kMaxConfigurationPasses; ++pass)
    {
        bool lastPass = false;
        std::string path = useDefault ? std::string() : recent_.Get(chosen);
        if (path.empty())
        {
            const std::string folder = GetSettingsFolder();
            if (!folder.empty())
            {
                lastPass = true;
                path = WriteDefaultConfiguration(folder, unloadable);
                if (path.empty())
                {
                    // The program folder cannot take it: the user's own configuration folder, never a
                    // shared temporary folder.
                    std::error_code ec;
                    std::filesystem::create_directories(profilePath_.parent_path(), ec);
                    path = WriteDefaultConfiguration(profilePath_.parent_path(), unloadable);
                }
            }
        }
        if (path.empty())
        {
            if (lastPass)
            {
                break;
            }
            continue;
        }
        // The list takes the file only once it loaded (OpenDocumentFile), so that a file that stops
        // the program during its loading is not the first one tried at the next start.
        if (!OpenDocumentFile(path))
        {
            workingPath_.clear();
            recent_.RemovePath(path);
            SaveProfile();
            configurationName_.clear();
            const std::string keptAs = CVXCore::SetAsideConfiguration(path);
            std::error_code ec;
            if (keptAs.empty() && std::filesystem::exists(path, ec))
            {
                unloadable = path;
            }
            const std::string message = CVXCore::ConfigurationNotLoadedMessage(keptAs);
            PrintLine(message);
            ShowMessage(message);
            useDefault = true;
            chosen = 0;
            if (lastPass)
            {
                break;
            }
            continue;
        }
        AdoptConfiguration(path);
        return;
    }
    frame_->UpdateTitle();
}

void CVexlarApp::OpenRecentFile(int index)
{
    if (index >= 0)
    {
        OnOpenRecentFile(kFirstRecentCommand + static_cast<unsigned>(index));
    }
}

void CVexlarApp::OpenConfigurationFile(const std::string& path)
{
    AddToRecentFileList(path);
    OnOpenRecentFile(kFirstRecentCommand);
}

bool CVexlarApp::OpenDocumentFile(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || !frame_)
    {
        return false;
    }
    workingPath_ = path;
    // A save of this configuration that an earlier program could not finish left its temporary file.
    (void)platform::RemoveStaleReplacements(path);
    if (!LoadConfigurationFile(frame_->GetCore(), path))
    {
        return false;
    }
    AddToRecentFileList(path);
    frame_->GetCore().SetStatePath(path);
    return true;
}

void CVexlarApp::SplitCommandLine(const std::vector<std::string>& arguments, std::vector<std::string>& switches,
                                  std::vector<std::string>& values)
{
    SplitArguments(arguments, switches, values);
}

void CVexlarApp::OnAppAbout()
{
    QMessageBox::about(frame_.get(), ToQString(res::kAppName),
                       ToQString(platform::FormatC(res::kAboutLineFormat, {res::kAppName, res::kVersion})));
}
