// The main window: creation, title, saving the configuration and the close sequence.
#include "ui/frame/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>

#include <fstream>

#include "core/Core.h"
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

// Whether the file can be written, without emptying an existing one.
bool CanWrite(const std::string& path)
{
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    return probe.is_open();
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
        if (!CanWrite(path))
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
    for (QMdiSubWindow* child : mdiArea_->subWindowList())
    {
        QPointer<QMdiSubWindow> alive(child);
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
        const std::string path = owner_->GetConfigurationPath();
        if (!path.empty() && std::filesystem::path(path).filename() == res::kDefaultsFileName)
        {
            SaveSettings(true);
        }
        delete modeless_[static_cast<std::size_t>(Modeless::Pause)].data();
        CloseAllChildFrames();
        core_->Shutdown();
        shutDown_ = true;
    }
    event->accept();
}
