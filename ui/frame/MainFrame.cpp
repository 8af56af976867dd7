// The main window: creation, title, saving the configuration and the close sequence.
#include "ui/frame/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Core.h"
#include "core/Receiver.h"
#include "core/RecordingServices.h"
#include "platform/Numbers.h"
#include "resources/Strings.h"
#include "ui/frame/CoreState.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/StatusIndicators.h"
#include "ui/frame/WorkbenchUi.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"
#include "ui/replay/ReplayWindow.h"

namespace
{

// Room for the receivers' indicator groups, pixels.
constexpr int kStatusBarMinHeight = 40;

// Why a save cannot go to the file, or empty when it can. Never waits and never changes or makes the
// file: only a regular file takes a configuration (a named pipe in its place would hold the save for
// ever, a device would take it for nobody). A missing file needs a folder that takes new files.
std::string WhyNotWritable(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
        {
            return std::generic_category().message(errno);
        }
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        {
            return std::generic_category().message(errno);
        }
        return {};
    }
    if (!S_ISREG(info.st_mode))
    {
        return std::string(res::kConfigurationNotRegular);
    }
    // Opened without waiting, and looked at again once open: it may have been swapped meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        return std::generic_category().message(errno);
    }
    struct stat opened = {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    return regular ? std::string() : std::string(res::kConfigurationNotRegular);
}

} // namespace

CMainFrame::CMainFrame(IFrameOwner* owner, CPrompts* prompts, const std::filesystem::path& programFolder)
    : owner_(owner), prompts_(prompts)
{
    mdiArea_ = new QMdiArea(this);
    setCentralWidget(mdiArea_);
    statusBar_ = new CVXStatusBar(this);
    statusBar_->setMinimumHeight(kStatusBarMinHeight);
    setStatusBar(statusBar_);
    consoleBar_ = new QDockWidget(ToQString(res::kConsoleBarTitle), this);
    consoleBar_->setObjectName(QStringLiteral("OutputConsole"));
    consoleBar_->setAllowedAreas(Qt::BottomDockWidgetArea);
    consoleTabs_ = new QTabWidget(consoleBar_);
    consoleTabs_->setTabPosition(QTabWidget::South);
    consoleBar_->setWidget(consoleTabs_);
    ui_ = std::make_unique<CWorkbenchUi>(this, mdiArea_, consoleBar_, consoleTabs_, statusBar_, prompts_);
    ui_->SetRefreshReceiverDialogs([this] { RefreshReceiverDialogs(); });
    // A receiver's device went away or is back: the pause dialog's rows say so.
    connect(statusBar_, &CVXStatusBar::ErrorHoldChanged, this,
            [this]
            {
                if (auto* lists = dynamic_cast<IReceiverListHolder*>(GetModeless(Modeless::Pause)))
                {
                    lists->RefreshReceivers();
                }
            });
    core_ = std::make_unique<CVXCore>(programFolder);
}

CMainFrame::~CMainFrame()
{
    qApp->removeEventFilter(this);
    if (!shutDown_)
    {
        core_->Shutdown();
        shutDown_ = true;
    }
    // The console bar goes first, while the user interface it reports to still exists: the event
    // console writes its farewell and tells the user interface that it has gone.
    delete consoleBar_;
    consoleBar_ = nullptr;
    core_.reset();
    ui_.reset();
}

bool CMainFrame::Create()
{
    addDockWidget(Qt::BottomDockWidgetArea, consoleBar_);
    BuildMenus();
    ui_->SetToolBar(toolBar_);
    InstallReplayWindows();
    if (!core_->Init(ui_.get()))
    {
        prompts_->Show(this, std::string(res::kCoreInitFailed), CPrompts::Icon::None);
        return false;
    }
    UpdateTitle();
    return true;
}

void CMainFrame::UpdateTitle()
{
    const std::string name = owner_->GetConfigurationName();
    title_ = name.empty() ? ToQString(res::kAppName)
                          : ToQString(platform::FormatC(res::kTitleFormat, {res::kAppName, name}));
    setWindowTitle(title_);
}

COutputConsole* CMainFrame::GetEventConsole()
{
    return ui_->GetEventConsole();
}

bool CMainFrame::SaveSettings(bool useCurrentFile)
{
    bool retry = true;
    bool done = false;
    std::string path = useCurrentFile ? owner_->GetConfigurationPath() : std::string();
    if (unattendedExit_)
    {
        // Nobody is there to choose a file or to read a box.
        return !path.empty() && SaveUnattended(path).empty();
    }
    bool answer = !path.empty();
    while (retry && !done)
    {
        retry = false;
        if (!answer)
        {
            const std::optional<std::string> chosen = prompts_->AskSaveFile(this, core_->GetStatePath());
            answer = chosen.has_value();
            path = chosen.value_or(std::string());
        }
        if (!answer)
        {
            // The user gave up.
            return true;
        }
        if (!WhyNotWritable(path).empty())
        {
            if (ui_->GetFileConnections() == 0)
            {
                prompts_->Show(this, LoadResString(res::IDS_SETTINGS_NOT_WRITABLE),
                               CPrompts::Icon::Exclamation);
                retry = true;
                answer = false;
                path.clear();
                continue;
            }
            // Nothing was written: not reported as a success.
            return false;
        }
        if (ui_->GetFileConnections() > 0)
        {
            prompts_->Show(this, std::string(res::kFileConnectionsWarning), CPrompts::Icon::Information);
        }
        if (!SaveConfigurationFile(*core_, path))
        {
            // The old file stays as it was; the user is told, never left believing it was saved.
            prompts_->Show(this, platform::FormatC(res::kSaveFailed, {path}), CPrompts::Icon::Exclamation);
            return false;
        }
        if (useCurrentFile)
        {
            core_->SetStatePath(path);
        }
        done = true;
    }
    return done;
}

std::string CMainFrame::SaveUnattended(const std::string& path)
{
    std::string reason = WhyNotWritable(path);
    if (reason.empty() && ui_->GetFileConnections() > 0)
    {
        core_->PrintString(res::kFileConnectionsWarning);
    }
    if (reason.empty() && !SaveConfigurationFile(*core_, path))
    {
        reason = res::kSaveNotWritten;
    }
    if (reason.empty())
    {
        core_->SetStatePath(path);
        return {};
    }
    std::string line = platform::FormatC(res::kExitSaveFailed, {path, reason});
    core_->PrintString(line);
    return line;
}

void CMainFrame::SetUnattendedExit()
{
    unattendedExit_ = true;
    ui_->SetUnattendedExit();
}

int CMainFrame::EndDialogsForExit()
{
    // An open menu runs an event loop of its own too.
    for (int i = 0; i < 8 && QApplication::activePopupWidget() != nullptr; ++i)
    {
        QApplication::activePopupWidget()->close();
    }
    // Ending one dialog may delete other windows: they are held by guarded pointers.
    std::vector<QPointer<QDialog>> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible() && dialog->isModal())
        {
            dialogs.emplace_back(dialog);
        }
    }
    int ended = 0;
    for (const QPointer<QDialog>& dialog : dialogs)
    {
        if (dialog.isNull() || !dialog->isVisible())
        {
            continue;
        }
        if (auto* edits = dynamic_cast<IUnattendedClose*>(dialog.data()))
        {
            if (const std::string line = edits->DropEditsForExit(); !line.empty())
            {
                core_->PrintString(line);
            }
            // Not reject(): that would ask.
            dialog->done(QDialog::Rejected);
            ++ended;
        }
        else if (std::find(endingForExit_.begin(), endingForExit_.end(), dialog) == endingForExit_.end())
        {
            // Its own way out, once: one that runs a worker stops it and ends at its end.
            endingForExit_.push_back(dialog);
            dialog->reject();
            ++ended;
        }
    }
    return ended;
}

bool CMainFrame::CloseConfiguration()
{
    if (!SaveSettings(true) && !prompts_->AskYesNo(this, std::string(res::kSaveFailedClose)))
    {
        return false;
    }
    CloseAllChildFrames();
    ui_->DecFileConnections();
    return true;
}

void CMainFrame::CloseAllChildFrames()
{
    // Each child gets one close request; one that refuses is destroyed and reported, so this always
    // ends.
    // Closing one may delete others (a receiver that goes takes its views along): all are guarded.
    std::vector<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow* child : mdiArea_->subWindowList())
    {
        children.emplace_back(child);
    }
    for (const QPointer<QMdiSubWindow>& alive : children)
    {
        QMdiSubWindow* child = alive.data();
        if (child == nullptr)
        {
            continue;
        }
        if (!child->close() && alive)
        {
            core_->Print(res::kChildWouldNotClose, {child->windowTitle().toStdString()});
            delete child;
        }
    }
    DestroyCommandDialogs();
    UpdateActions();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!shutDown_)
    {
        DestroyCommandDialogs();
        // The recordings end first, whole: nothing the save may wait for (a person's answer, a slow
        // disk) keeps them growing, and an exit cut short after it leaves them readable.
        CVXReceiver::ForEach([](CVXReceiver* receiver) { receiver->StopAllLogs(); });
        (void)FinishStoppedRecordings();
        const std::string path = owner_->GetConfigurationPath();
        if (!path.empty() && std::filesystem::path(path).filename() == res::kDefaultsFileName)
        {
            if (unattendedExit_)
            {
                exitSaveError_ = SaveUnattended(path);
            }
            else if (!SaveSettings(true))
            {
                exitSaveError_ = platform::FormatC(res::kSaveFailed, {path});
            }
        }
        delete modeless_[static_cast<std::size_t>(Modeless::Pause)].data();
        CloseAllChildFrames();
        core_->Shutdown();
        shutDown_ = true;
    }
    event->accept();
}
