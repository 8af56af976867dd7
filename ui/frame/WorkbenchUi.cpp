// The core's user-interface services over the main window.
#include "ui/frame/WorkbenchUi.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "core/Receiver.h"
#include "core/WindowSettings.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "resources/Strings.h"
#include "ui/frame/FrameFit.h"
#include "ui/frame/MessageConsole.h"
#include "ui/frame/NavigationConsole.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/StatusIndicators.h"
#include "ui/kit/HostObjects.h"
#include "ui/kit/PluginWindow.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SmallControls.h"
#include "ui/messages/MsgDialog.h"

namespace
{

// The window that carries a plug-in window's placement: its child frame when it has one.
QWidget* PlacedWindow(QWidget* widget)
{
    // Starts at the widget itself, so a handle that already is a child frame gives that frame
    // back. A widget outside the workspace stands for itself.
    for (QWidget* up = widget; up != nullptr; up = up->parentWidget())
    {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(up))
        {
            return frame;
        }
    }
    return widget;
}

} // namespace

// Puts together the name, the protocols in their list order and one closing remark on the
// receiver's state. AddStatusPane hands it to the status bar as a function, so the text is built
// when the tip is asked for and shows the state of that moment.
std::string ReceiverTip(CVXReceiver& receiver)
{
    std::string tip = *receiver.GetName();
    const int count = receiver.GetProtocolCount();
    if (count > 0)
    {
        tip += res::kTipProtocolsOpen;
        for (int i = 0; i < count; ++i)
        {
            CProtocol* protocol = receiver.GetProtocol(i);
            if (i > 0)
            {
                tip += res::kTipProtocolsSeparator;
            }
            // A null protocol adds no name but keeps its separator, so the places of the others
            // still show.
            tip += protocol != nullptr ? protocol->GetName() : std::string();
        }
        tip += res::kTipProtocolsClose;
    }
    const int state = receiver.GetState();
    const bool lost = receiver.IsDeviceLost();
    // The record remark needs an online receiver with its device present and at least one log. A
    // lost device shows the state text whatever the logs say, and so do online without logs and
    // replay; in other states nothing is added.
    if (state == kStateOnline && !lost && receiver.GetLogCount() > 0)
    {
        tip += res::kTipRecord;
    }
    else if (lost || state == kStateOnline || state == kStateReplay)
    {
        tip += platform::FormatC(res::kTipStateFormat, {receiver.GetStateText()});
    }
    return tip;
}

// The state text explains a light held for a lost device; otherwise the tip is the fixed one.
std::string ReceiverErrorTip(CVXReceiver& receiver)
{
    return receiver.IsDeviceLost() ? platform::FormatC(res::kTipErrorStateFormat, {receiver.GetStateText()})
                                   : std::string(res::kTipError);
}

CWorkbenchUi::CWorkbenchUi(QMainWindow* mainWindow, QMdiArea* mdiArea, QDockWidget* consoleBar,
                           QTabWidget* consoleTabs, CVXStatusBar* statusBar, CPrompts* prompts)
    : mainWindow_(mainWindow), mdiArea_(mdiArea), consoleBar_(consoleBar), consoleTabs_(consoleTabs),
      statusBar_(statusBar), prompts_(prompts), msgWindows_(std::make_unique<CMsgWindows>(mainWindow, prompts))
{
    // Message windows get their child frame through FrameMessageWindow, so this object has to be
    // there whenever the framer is called.
    msgWindows_->SetFramer([this](CMsgDialog* window) { return FrameMessageWindow(window); });
    // Without a workspace there is no keeper, which is why SetWindowPlacement tests for it.
    if (mdiArea != nullptr)
    {
        keeper_ = new CWorkspaceKeeper(mdiArea);
    }
}

// The console belongs to the tab widget and may live longer than this object. Its callback
// captures this, so it is taken away here; otherwise a console ending later would call into a
// destroyed object.
CWorkbenchUi::~CWorkbenchUi()
{
    std::lock_guard<std::mutex> lock(consoleMutex_);
    if (console_ != nullptr)
    {
        console_->SetGoneCallback({});
        console_ = nullptr;
    }
}

// The lock covers reading the pointer only, not what the caller then does with the console.
COutputConsole* CWorkbenchUi::GetEventConsole()
{
    std::lock_guard<std::mutex> lock(consoleMutex_);
    return console_;
}

// At most one event console exists at a time: a second call answers false until the first console
// has gone and OnConsoleGone has cleared the pointer.
bool CWorkbenchUi::CreateEventConsole(const std::string& title, const std::filesystem::path& logFolder)
{
    if (!consoleTabs_)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(consoleMutex_);
    if (console_ != nullptr)
    {
        return false;
    }
    auto* console = new COutputConsole();
    // Set before the console goes into the tabs, so that its end is reported from the start and
    // console_ never points to a window that has gone.
    console->SetGoneCallback([this] { OnConsoleGone(); });
    consoleTabs_->addTab(console, ToQString(title));
    console->StartLog(logFolder);
    // Published last. Writers on other threads wait for the same mutex, so they find either no
    // console or one whose log has been started.
    console_ = console;
    return true;
}

// consoleMutex_ is not recursive: this must not run on a thread that already holds it, so nothing
// done under the lock may end the console.
void CWorkbenchUi::OnConsoleGone()
{
    std::lock_guard<std::mutex> lock(consoleMutex_);
    console_ = nullptr;
}

// The lock is held for the whole write, so a console that is going waits in OnConsoleGone until
// the write is done. Without a console the text is dropped.
void CWorkbenchUi::WriteEventLine(std::string_view text)
{
    std::lock_guard<std::mutex> lock(consoleMutex_);
    if (console_ != nullptr)
    {
        console_->Write(text);
    }
}

void CWorkbenchUi::WriteEventText(std::string_view text)
{
    std::lock_guard<std::mutex> lock(consoleMutex_);
    if (console_ != nullptr)
    {
        console_->WriteText(text);
    }
}

IConsoleWindow* CWorkbenchUi::AddConsoleTab(const std::string& title, ConsoleKind kind)
{
    if (!consoleTabs_)
    {
        return nullptr;
    }
    // Both pointers name the same object: the tabs need it as a widget, the core as a console.
    // consoles_ keeps the pair, so that either can be found from the other.
    QWidget* window = nullptr;
    IConsoleWindow* console = nullptr;
    if (kind == ConsoleKind::Message)
    {
        auto* messages = new CMessageConsole();
        window = messages;
        console = messages;
    }
    else
    {
        auto* navigation = new CNavigationConsole();
        window = navigation;
        console = navigation;
    }
    // The inner addTab runs first and yields the index; the title then goes through the same
    // helper that SetConsoleTabTitle uses for later changes.
    SetNameTabTitle(consoleTabs_, consoleTabs_->addTab(window, QString()), ToQString(title));
    consoles_.emplace_back(window, console);
    return console;
}

// Picks the consoles of one class out of the common list, in order of creation. Entries whose
// window has been destroyed hold a null pointer, fail the cast and are passed over.
template <class Console> std::vector<Console*> CWorkbenchUi::GetConsoles() const
{
    std::vector<Console*> live;
    for (const auto& [window, console] : consoles_)
    {
        if (auto* found = qobject_cast<Console*>(window.data()))
        {
            live.push_back(found);
        }
    }
    return live;
}

std::vector<CMessageConsole*> CWorkbenchUi::GetMessageConsoles() const
{
    return GetConsoles<CMessageConsole>();
}

std::vector<CNavigationConsole*> CWorkbenchUi::GetNavigationConsoles() const
{
    return GetConsoles<CNavigationConsole>();
}

// A console that is not in the list, or whose window has gone already, is ignored. After a match
// the caller's pointer is dead.
void CWorkbenchUi::RemoveConsoleTab(IConsoleWindow* console)
{
    for (auto it = consoles_.begin(); it != consoles_.end(); ++it)
    {
        if (it->first && it->second == console)
        {
            // Copied out first, because erase invalidates the iterator and the entry with it.
            QWidget* window = it->first.data();
            consoles_.erase(it);
            if (consoleTabs_)
            {
                consoleTabs_->removeTab(consoleTabs_->indexOf(window));
            }
            // removeTab only takes the page out of the tabs and does not delete it, so the window
            // is deleted here.
            delete window;
            return;
        }
    }
}

void CWorkbenchUi::SetConsoleTabTitle(IConsoleWindow* console, const std::string& title)
{
    for (const auto& [window, shown] : consoles_)
    {
        if (window && shown == console && consoleTabs_)
        {
            SetNameTabTitle(consoleTabs_, consoleTabs_->indexOf(window.data()), ToQString(title));
        }
    }
}

void CWorkbenchUi::ActivateConsoleTab(int index)
{
    // An index outside the present tabs, such as one remembered from a run with more consoles,
    // changes nothing.
    if (consoleTabs_ && index >= 0 && index < consoleTabs_->count())
    {
        consoleTabs_->setCurrentIndex(index);
    }
}

IReceiverIndicator* CWorkbenchUi::AddStatusPane(CVXReceiver* receiver)
{
    if (!statusBar_ || receiver == nullptr)
    {
        return nullptr;
    }
    // Each call uses up a number, even one that fails below, and none is given out again. A flash
    // still queued for a removed group therefore finds no group instead of lighting a newer one.
    const int id = nextIndicatorId_++;
    // The receiver outlives its group: it gives the group back before it ends.
    auto tip = [receiver] { return ReceiverTip(*receiver); };
    auto errorTip = [receiver] { return ReceiverErrorTip(*receiver); };
    // Null goes back when the bar has no room left, so a receiver may have to do without an
    // indicator.
    if (!statusBar_->AddGroup(id, *receiver->GetName(), tip, errorTip))
    {
        return nullptr;
    }
    // Held by unique_ptr, so the raw pointer given to the core stays valid when the vector grows.
    indicators_.push_back(std::make_unique<CReceiverIndicator>(id, statusBar_->GetPost()));
    return indicators_.back().get();
}

void CWorkbenchUi::RemoveStatusPane(IReceiverIndicator* indicator)
{
    for (const auto& own : indicators_)
    {
        // Marked before the group goes, so calls from device threads answer false from then on. A
        // second removal of the same indicator finds the mark and does nothing.
        if (own.get() == indicator && !own->IsRemoved())
        {
            // The object stays until the user interface ends: a device thread may still hold it.
            own->MarkRemoved();
            if (statusBar_)
            {
                statusBar_->RemoveGroup(own->GetId());
            }
        }
    }
}

void CWorkbenchUi::IncFileConnections()
{
    fileConnections_.fetch_add(1);
}

void CWorkbenchUi::DecFileConnections()
{
    // fetch_sub returns the value before the subtraction: from 1 the new count is 0 and stands,
    // while an unmatched call at 0 gives -1 and is put back to 0.
    if (fileConnections_.fetch_sub(1) - 1 < 0)
    {
        fileConnections_.store(0);
    }
}

// Hosts a live window in a new child frame and returns the frame's handle; null when the window
// has gone or there is no workspace.
WindowHandle CWorkbenchUi::CreateViewerFrame(WindowHandle window)
{
    QWidget* widget = LiveWidget(window);
    if (widget == nullptr || !mdiArea_)
    {
        return nullptr;
    }
    // The frame takes the hosted window's place and size, fitted into the free area.
    const QRect hosted(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // Gives the widget a new parent and place, so its old rectangle had to be measured before
    // this, in screen coordinates.
    QMdiSubWindow* frame = mdiArea_->addSubWindow(widget);
    // Closing the frame deletes it together with the hosted window, which is then its child.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // What the frame adds around its contents. With 8 by 28 of it, a hosted window of 640 by 480
    // asks for a frame of 648 by 508 and keeps its own size.
    const QSize decoration = frame->size() - frame->contentsRect().size();
    const QRect wanted(hosted.topLeft(), hosted.size() + decoration);
    QWidget* viewport = mdiArea_->viewport();
    const QRect area(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    // Both rectangles go in as screen coordinates, but the result is used as a place within the
    // viewport, the frame's parent.
    frame->setGeometry(FitViewerFrame(wanted, area));
    frame->show();
    return static_cast<QWidget*>(frame);
}

bool CWorkbenchUi::IsWindow(WindowHandle window)
{
    return LiveWidget(window) != nullptr;
}

void CWorkbenchUi::SetWindowTitle(WindowHandle window, const std::string& title)
{
    if (QWidget* widget = LiveWidget(window))
    {
        widget->setWindowTitle(ToQString(title));
    }
}

void CWorkbenchUi::CloseWindow(WindowHandle window)
{
    if (QWidget* widget = LiveWidget(window))
    {
        // Closes the frame when there is one, so that no empty frame stays behind. The window may
        // still refuse in its close event.
        PlacedWindow(widget)->close();
    }
}

VXHostObject* CWorkbenchUi::CreateHostService(const platform::Guid& kind)
{
    return CreateHostObject(kind);
}

WindowHandle CWorkbenchUi::GetMainWindow()
{
    return static_cast<QWidget*>(mainWindow_.data());
}

bool CWorkbenchUi::GetWindowPlacement(WindowHandle window, WindowPlacement* out)
{
    QWidget* widget = LiveWidget(window);
    if (widget == nullptr || out == nullptr)
    {
        return false;
    }
    QWidget* placed = PlacedWindow(widget);
    // For a maximised or minimised window the place it returns to is reported, not the one it
    // fills now.
    const QRect normal =
        placed->isMaximized() || placed->isMinimized() ? placed->normalGeometry() : placed->geometry();
    *out = WindowPlacement{};
    out->left = normal.left();
    out->top = normal.top();
    // One past the last pixel, unlike QRect::right(): left 10 and width 200 give 210, not 209.
    // SetWindowPlacement subtracts the two again, so a saved window keeps its size.
    out->right = normal.left() + normal.width();
    out->bottom = normal.top() + normal.height();
    out->maxX = -1;
    out->maxY = -1;
    out->minX = -1;
    out->minY = -1;
    // 3 is maximised, 2 minimised and 1 normal; SetWindowPlacement reads the same numbers.
    out->showCmd = placed->isMaximized() ? 3U : (placed->isMinimized() ? 2U : 1U);
    return true;
}

// Answers false and moves nothing when the window has gone or the rectangle is not usable.
bool CWorkbenchUi::SetWindowPlacement(WindowHandle window, const WindowPlacement& placement)
{
    QWidget* widget = LiveWidget(window);
    if (widget == nullptr || !IsUsableRectangle(placement))
    {
        return false;
    }
    QWidget* placed = PlacedWindow(widget);
    // The geometry goes first, so that it becomes the normal place a window maximised or minimised
    // below returns to.
    placed->setGeometry(placement.left, placement.top, placement.right - placement.left,
                        placement.bottom - placement.top);
    // A place saved on a larger screen (or the default configuration's on a small one) may lie partly
    // outside this workspace: the frame's title bar and buttons are kept inside it.
    if (keeper_ && qobject_cast<QMdiSubWindow*>(placed) != nullptr && placed->parentWidget() != nullptr)
    {
        keeper_->Keep(placed);
    }
    // Other values leave the window state alone: 1 does not restore a maximised window.
    if (placement.showCmd == 3)
    {
        placed->showMaximized();
    }
    else if (placement.showCmd == 2)
    {
        placed->showMinimized();
    }
    return true;
}

void CWorkbenchUi::BringWindowToTop(WindowHandle window)
{
    if (QWidget* widget = LiveWidget(window))
    {
        QWidget* placed = PlacedWindow(widget);
        // raise only changes the stacking; a child frame must also be made the active one to take
        // the input.
        placed->raise();
        if (auto* frame = qobject_cast<QMdiSubWindow*>(placed); frame != nullptr && mdiArea_)
        {
            mdiArea_->setActiveSubWindow(frame);
        }
    }
}

bool CWorkbenchUi::FrameMessageWindow(CMsgDialog* window)
{
    // Opening frames a window already; framing it again keeps that frame.
    if (window != nullptr && qobject_cast<QMdiSubWindow*>(window->parentWidget()) != nullptr)
    {
        return true;
    }
    if (window == nullptr || CreateViewerFrame(static_cast<QWidget*>(window)) == nullptr)
    {
        return false;
    }
    // After CreateViewerFrame the window's parent is its new frame, so the parent cannot be null
    // here.
    window->parentWidget()->setWindowTitle(window->windowTitle());
    // Showing the frame does not show a child that was hidden explicitly, so the dialog is shown
    // itself.
    window->show();
    return true;
}

void CWorkbenchUi::CloseAllMessageDialogs()
{
    COpenMsgDialogList::Instance().CloseAll();
}

void CWorkbenchUi::RefreshReceiverDialogs()
{
    // The callback is optional; until one is set the request does nothing.
    if (refreshDialogs_)
    {
        refreshDialogs_();
    }
}

void CWorkbenchUi::SetToolBar(QToolBar* toolBar)
{
    toolBar_ = toolBar;
    if (toolBar_)
    {
        // Carries out what ShowToolBar was told while there was no tool bar yet.
        toolBar_->setVisible(toolBarVisible_);
    }
}

bool CWorkbenchUi::IsToolBarVisible()
{
    // isHidden, not isVisible: before the main window is shown its bars are not visible, though
    // none has been switched off. The status bar and the console bar are asked in the same way.
    return toolBar_ ? !toolBar_->isHidden() : toolBarVisible_;
}

void CWorkbenchUi::ShowToolBar(bool visible)
{
    toolBarVisible_ = visible;
    if (toolBar_)
    {
        toolBar_->setVisible(visible);
    }
}

bool CWorkbenchUi::IsStatusBarVisible()
{
    return statusBar_ && !statusBar_->isHidden();
}

void CWorkbenchUi::ShowStatusBar(bool visible)
{
    if (statusBar_)
    {
        statusBar_->setVisible(visible);
    }
}

bool CWorkbenchUi::HasConsoleBar()
{
    return !consoleBar_.isNull();
}

bool CWorkbenchUi::IsConsoleBarVisible()
{
    return consoleBar_ && !consoleBar_->isHidden();
}

void CWorkbenchUi::ShowConsoleBar(bool visible)
{
    if (consoleBar_)
    {
        consoleBar_->setVisible(visible);
    }
}

bool CWorkbenchUi::IsConsoleBarDocked()
{
    return consoleBar_ && !consoleBar_->isFloating();
}

// Starts from the placement last set for the mode asked about; the live geometry replaces its
// rectangle only when the bar is in that mode now. A floating bar thus still reports its last set
// docked size, and the other way round.
bool CWorkbenchUi::GetConsoleBarPlacement(bool docked, WindowPlacement* out)
{
    if (!consoleBar_ || out == nullptr)
    {
        return false;
    }
    *out = docked ? dockedPlacement_ : floatingPlacement_;
    const QRect geometry = consoleBar_->geometry();
    if (docked && !consoleBar_->isFloating())
    {
        // Only the size counts for a docked bar, as the main window decides its place.
        out->left = 0;
        out->top = 0;
        out->right = geometry.width();
        out->bottom = geometry.height();
    }
    else if (!docked && consoleBar_->isFloating())
    {
        out->left = geometry.left();
        out->top = geometry.top();
        out->right = geometry.left() + geometry.width();
        out->bottom = geometry.top() + geometry.height();
    }
    out->showCmd = 1;
    return true;
}

// Remembers the placement and also switches the bar to that mode, so when both are restored the
// later call decides whether the bar ends up docked or floating.
void CWorkbenchUi::SetConsoleBarPlacement(bool docked, const WindowPlacement& placement)
{
    if (!consoleBar_ || !IsUsableRectangle(placement))
    {
        return;
    }
    const int width = placement.right - placement.left;
    const int height = placement.bottom - placement.top;
    if (docked)
    {
        dockedPlacement_ = placement;
        consoleBar_->setFloating(false);
        if (mainWindow_ && height > 0)
        {
            // The height is limited so that the workspace keeps its share of the window; the width
            // is left to the dock layout.
            mainWindow_->resizeDocks({consoleBar_.data()}, {std::min(height, MostDockedConsoleHeight())}, Qt::Vertical);
            // Once laid out, the workspace is measured rather than reckoned from the bars.
            QTimer::singleShot(0, consoleBar_.data(),
                               [this]
                               {
                                   // Pixels the workspace lacks to half the window: a window of
                                   // 900 and a workspace of 400 give 50, and a console of 300
                                   // shrinks to 250, though not below its minimum. Nothing is done
                                   // when the bar has been floated meanwhile.
                                   const int short_ = mainWindow_->height() / 2 - mdiArea_->height();
                                   if (mainWindow_->isVisible() && !consoleBar_->isFloating() && short_ > 0)
                                   {
                                       mainWindow_->resizeDocks({consoleBar_.data()},
                                                                {std::max(consoleBar_->minimumSizeHint().height(),
                                                                          consoleBar_->height() - short_)},
                                                                Qt::Vertical);
                                   }
                               });
        }
    }
    else
    {
        floatingPlacement_ = placement;
        consoleBar_->setFloating(true);
        if (width > 0 && height > 0)
        {
            // Only a rectangle with a real size is applied; otherwise the bar floats where Qt puts
            // it.
            consoleBar_->setGeometry(FitFloatingConsole(QRect(placement.left, placement.top, width, height)));
        }
    }
}

// The greatest console height that leaves the workspace half the window: 1000 high with 80 of bars
// and splitter allows 420, and 500 remain. Needs the main window to exist.
int CWorkbenchUi::MostDockedConsoleHeight() const
{
    // The window is shown maximised: before it is, its screen tells its height.
    const QScreen* screen = mainWindow_->screen();
    const int window = mainWindow_->isVisible() || screen == nullptr ? mainWindow_->height()
                                                                      : screen->availableGeometry().height();
    // What else takes the window's height: its bars and the splitter above the console.
    int bars = mainWindow_->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, mainWindow_);
    for (const QWidget* bar : {static_cast<QWidget*>(mainWindow_->menuBar()), static_cast<QWidget*>(toolBar_.data()),
                               static_cast<QWidget*>(statusBar_.data())})
    {
        // A bar switched off takes no room, while one merely waiting for the window to be shown
        // does.
        if (bar != nullptr && !bar->isHidden())
        {
            // Before it is shown a bar has no laid-out height yet, so its hint or minimum stands
            // in.
            bars += bar->isVisible() ? bar->height() : std::max(bar->sizeHint().height(), bar->minimumHeight());
        }
    }
    // The console's own minimum wins, even where the workspace then gets less than half.
    return std::max(consoleBar_->minimumSizeHint().height(), window / 2 - bars);
}

QRect CWorkbenchUi::FitFloatingConsole(const QRect& saved) const
{
    // The screen it was saved on, or where none is there now (a larger or a second screen), the
    // window's own.
    const QScreen* screen = QGuiApplication::screenAt(saved.center());
    if (screen == nullptr && mainWindow_)
    {
        screen = mainWindow_->screen();
    }
    if (screen == nullptr)
    {
        // With no screen to fit into, the saved rectangle is used as it is.
        return saved;
    }
    // The window manager's frame (its caption above all) must fit, too.
    QMargins frame;
    if (mainWindow_ && mainWindow_->isVisible())
    {
        const QRect outer = mainWindow_->frameGeometry();
        const QRect inner = mainWindow_->geometry();
        // The main window's frame serves as the measure for the floating bar's: an inner top 30
        // below the outer one reserves 30 pixels for the caption. Until the window is visible the
        // margins stay zero.
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QRect area = screen->availableGeometry().marginsRemoved(frame);
    // FitIntoWorkspace takes only a size, so the rectangle is moved to an origin of 0, 0 and back
    // afterwards: on an area starting at x 1920, a saved 2000 is fitted as 80.
    const QRect fitted = FitIntoWorkspace(saved.translated(-area.topLeft()), area.size(),
                                          consoleBar_->minimumSizeHint());
    return fitted.translated(area.topLeft());
}

void CWorkbenchUi::ShowMessage(const std::string& text)
{
    // No box is opened during an unattended exit, as it would hold up the end of the program; the
    // text goes to the event console, if there is one.
    if (unattendedExit_)
    {
        WriteEventLine(text);
        return;
    }
    prompts_->Show(mainWindow_.data(), text, CPrompts::Icon::Information);
}

bool CWorkbenchUi::AskYesNo(const std::string& text)
{
    // No: nothing more is started while the program ends (a replayer closed by the exit does not
    // take its receiver back online).
    return !unattendedExit_ && prompts_->AskYesNo(mainWindow_.data(), text);
}

std::optional<std::string> CWorkbenchUi::AskFolder(const std::string& title, const std::string& prompt)
{
    // Answers at once without a folder, so callers must be ready for an empty result.
    if (unattendedExit_)
    {
        return std::nullopt;
    }
    return prompts_->AskFolder(mainWindow_.data(), title, prompt);
}
