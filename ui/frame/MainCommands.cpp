// The main window's command surface: menus, toolbar and accelerators from one table, the enabling
// rules in UpdateActions, the modeless-dialog slots, Help, the MDI window commands and the tag
// hotkeys.
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <chrono>

#include "core/Core.h"
#include "core/Receiver.h"
#include "core/RecordingServices.h"
#include "platform/Numbers.h"
#include "platform/Time.h"
#include "resources/Strings.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/WindowArrange.h"
#include "ui/frame/WorkbenchUi.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"
#include "ui/messages/HexEdit.h"

namespace
{

// How often the toolbar's buttons are brought up to date while the program runs.
constexpr int kIdleUpdateMs = 250;

// Set-1 scan codes of the keys a tag may use, for platforms that give no native scan code.
struct KeyScan
{
    int key;
    std::uint32_t scan;
};
// Read in both directions: HotkeyCode looks up the key, HotkeyName the scan code. Keep each key
// and each scan code in it once, because the first lookup takes the last match and the second the
// first.
constexpr KeyScan kScanCodes[] = {
    {Qt::Key_Escape, 0x01},    {Qt::Key_1, 0x02},           {Qt::Key_2, 0x03},
    {Qt::Key_3, 0x04},         {Qt::Key_4, 0x05},           {Qt::Key_5, 0x06},
    {Qt::Key_6, 0x07},         {Qt::Key_7, 0x08},           {Qt::Key_8, 0x09},
    {Qt::Key_9, 0x0A},         {Qt::Key_0, 0x0B},           {Qt::Key_Minus, 0x0C},
    {Qt::Key_Equal, 0x0D},     {Qt::Key_Backspace, 0x0E},   {Qt::Key_Tab, 0x0F},
    {Qt::Key_Q, 0x10},         {Qt::Key_W, 0x11},           {Qt::Key_E, 0x12},
    {Qt::Key_R, 0x13},         {Qt::Key_T, 0x14},           {Qt::Key_Y, 0x15},
    {Qt::Key_U, 0x16},         {Qt::Key_I, 0x17},           {Qt::Key_O, 0x18},
    {Qt::Key_P, 0x19},         {Qt::Key_Return, 0x1C},      {Qt::Key_A, 0x1E},
    {Qt::Key_S, 0x1F},         {Qt::Key_D, 0x20},           {Qt::Key_F, 0x21},
    {Qt::Key_G, 0x22},         {Qt::Key_H, 0x23},           {Qt::Key_J, 0x24},
    {Qt::Key_K, 0x25},         {Qt::Key_L, 0x26},           {Qt::Key_Z, 0x2C},
    {Qt::Key_X, 0x2D},         {Qt::Key_C, 0x2E},           {Qt::Key_V, 0x2F},
    {Qt::Key_B, 0x30},         {Qt::Key_N, 0x31},           {Qt::Key_M, 0x32},
    {Qt::Key_Space, 0x39},     {Qt::Key_F1, 0x3B},          {Qt::Key_F2, 0x3C},
    {Qt::Key_F3, 0x3D},        {Qt::Key_F4, 0x3E},          {Qt::Key_F5, 0x3F},
    {Qt::Key_F6, 0x40},        {Qt::Key_F7, 0x41},          {Qt::Key_F8, 0x42},
    {Qt::Key_F9, 0x43},        {Qt::Key_F10, 0x44},         {Qt::Key_F11, 0x57},
    {Qt::Key_F12, 0x58},       {Qt::Key_BracketLeft, 0x1A}, {Qt::Key_BracketRight, 0x1B},
    {Qt::Key_Semicolon, 0x27}, {Qt::Key_Apostrophe, 0x28},  {Qt::Key_QuoteLeft, 0x29},
    {Qt::Key_Backslash, 0x2B}, {Qt::Key_Comma, 0x33},       {Qt::Key_Period, 0x34},
    {Qt::Key_Slash, 0x35},
};

// Keys of the separate block and the right-hand modifiers: never tag keys.
bool IsExtendedKey(const QKeyEvent& event)
{
    // Qt gives the keypad's Enter a key of its own (Key_Enter, the main one is Key_Return), but
    // both slashes share Key_Slash, so only the keypad modifier tells them apart.
    switch (event.key())
    {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_AltGr:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Slash:
        return (event.modifiers() & Qt::KeypadModifier) != 0;
    default:
        return false;
    }
}

// A command without its own handler here: a later dialog plugs in through SetCommandHandler.
bool IsPluggedCommand(unsigned id)
{
    // UpdateActions greys the commands listed here until they have a handler. A command that gets
    // its only implementation through SetCommandHandler belongs in this list, or its menu entry
    // stays enabled and does nothing.
    switch (id)
    {
    case res::ID_NEW_CONNECTION:
    case res::ID_EDIT_CONNECTION:
    case res::ID_DISCONNECT:
    case res::ID_FILE_PRINT:
    case res::ID_FILE_PRINT_PREVIEW:
    case res::ID_FILE_PRINT_SETUP:
    case res::ID_OPEN_VIEWERS:
    case res::ID_PROGRAM_FIRMWARE:
    case res::ID_CONVERT_TBP_NMEA:
    case res::ID_CONVERT_TBP_GML:
    case res::ID_CONVERT_TBP_TRACE:
    case res::ID_CONVERT_TBP_GPX:
    case res::ID_CONVERT_NMEA_GPX:
    case res::ID_XML_CONVERTER:
    case res::ID_SETTINGS:
    case res::ID_DATA_FILES:
    case res::ID_RECORD_START:
    case res::ID_RECORD_STOP:
    case res::ID_EDIT_UNDO:
    case res::ID_EDIT_CUT:
    case res::ID_EDIT_COPY:
    case res::ID_EDIT_PASTE:
    case res::ID_NEXT_PANE:
    case res::ID_PREV_PANE:
        return true;
    default:
        return false;
    }
}

std::size_t SlotIndex(CMainFrame::Modeless slot)
{
    // The same index serves factories_ and modeless_, so a slot's factory and its open dialog sit
    // at the same place in both.
    return static_cast<std::size_t>(slot);
}

// Whether keys pressed in the widget enter text (a name, a number, a command, bytes): they are the
// user's text there and never tag.
bool EntersText(const QWidget* widget)
{
    if (widget == nullptr)
    {
        return false;
    }
    // Asked before the type checks, so a widget of a kind not known here can claim its keys; an
    // unset property reads as false.
    if (widget->property(CMainFrame::kOwnsTagKeysProperty).toBool())
    {
        return true;
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
    {
        // A read-only field takes no text, so keys pressed in it may still tag. The same holds for
        // the read-only and non-editable cases below.
        return !line->isReadOnly();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
    {
        return !spin->isReadOnly();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
    {
        return combo->isEditable();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
    {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
    {
        return !plain->isReadOnly();
    }
    if (const auto* hex = qobject_cast<const CHexEdit*>(widget))
    {
        return hex->Model().editable;
    }
    return false;
}

// A command's prompt: the status tip, then after a line break the tool tip (none without one).
void SetPrompt(QAction* action, std::string_view text)
{
    const QString prompt = ToQString(text);
    const qsizetype lineBreak = prompt.indexOf(QLatin1Char('\n'));
    // "Opens a file\nOpen" gives the status tip "Opens a file" and the tool tip "Open". Without a
    // line break the position is -1, for which left() returns the whole text.
    action->setStatusTip(prompt.left(lineBreak));
    action->setToolTip(lineBreak >= 0 ? prompt.mid(lineBreak + 1) : QString());
}

std::string_view CommandPrompt(unsigned id)
{
    for (const res::MainCommand& command : res::kMainCommands)
    {
        if (command.id == id)
        {
            return command.prompt;
        }
    }
    return {};
}

} // namespace

void CMainFrame::BuildMenus()
{
    std::map<QString, QMenu*> popups;
    auto popupFor = [&](std::string_view path) -> QMenu*
    {
        const QString full = ToQString(path);
        // Popups are kept by their full path, so rows of the table that name the same popup share
        // one menu even when they are not next to each other.
        if (auto it = popups.find(full); it != popups.end())
        {
            return it->second;
        }
        const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
        // For "A/B/C" the menu "C" is added to the popup stored as "A/B". That parent must already
        // exist, so the table has to name a parent popup before its children; at() throws
        // otherwise.
        QMenu* menu =
            slash < 0 ? menuBar()->addMenu(full) : popups.at(full.left(slash))->addMenu(full.mid(slash + 1));
        popups.emplace(full, menu);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateActions);
        return menu;
    };
    auto makeAction = [this](const res::MainCommand& command)
    {
        auto* action = new QAction(ToQString(command.text), this);
        SetPrompt(action, command.prompt);
        QList<QKeySequence> keys;
        // Keys are separated by a semicolon and a space: "Ctrl+Z; Alt+Backspace" gives two
        // shortcuts. The first is the primary one, which shortcut() returns and keyPressEvent
        // compares for Save.
        for (const QString& key : ToQString(command.keys).split(QStringLiteral("; "), Qt::SkipEmptyParts))
        {
            keys.push_back(QKeySequence(key, QKeySequence::PortableText));
        }
        action->setShortcuts(keys);
        // The shortcut works in the program's other windows too, such as an open modeless dialog,
        // not only while the main window is active.
        action->setShortcutContext(Qt::ApplicationShortcut);
        if (!command.toolbar.empty())
        {
            action->setIconText(ToQString(command.toolbar));
        }
        const unsigned id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        return action;
    };
    for (const res::MainCommand& command : res::kMainCommands)
    {
        // Done before the row is examined, so a separator or the recent-files row can also be the
        // first to create its popup.
        QMenu* menu = popupFor(command.popup);
        if (command.id == res::kSeparator)
        {
            menu->addSeparator();
            continue;
        }
        if (command.id == res::ID_FILE_MRU_FILE1)
        {
            // The recent configurations are listed in its place when the menu opens.
            recentMenu_ = menu;
            // The marker stays in the menu for good and FillRecentMenu finds its place by it. This
            // row gets no entry in actions_, so it must not be fetched there with at().
            recentMarker_ = menu->addSeparator();
            continue;
        }
        QAction* action = makeAction(command);
        menu->addAction(action);
        // emplace keeps the first action of an id. A second row with the same id would show a menu
        // entry that UpdateActions does not reach.
        actions_.emplace(command.id, action);
        // A menu highlights no greyed entry, so its status tip never shows: the tool tip tells why Save
        // is greyed.
        if (command.id == res::ID_FILE_SAVE)
        {
            menu->setToolTipsVisible(true);
        }
    }
    for (const res::MainCommand& command : res::kHiddenAccelerators)
    {
        // These commands have no menu entry; a shortcut is live only while its action belongs to
        // some widget, so the window itself takes them.
        QAction* action = makeAction(command);
        addAction(action);
        actions_.emplace(command.id, action);
    }
    for (unsigned id :
         {res::ID_VIEW_TOOLBAR, res::ID_VIEW_STATUS_BAR, res::ID_VIEW_OUTPUT_CONSOLE, res::ID_TAGGING})
    {
        // Must come before the first UpdateActions, since setChecked has no effect on an action
        // that is not checkable.
        actions_.at(id)->setCheckable(true);
    }
    // Relies on the table holding the ID_FILE_MRU_FILE1 row, which is what sets recentMenu_.
    connect(recentMenu_, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);

    toolBar_ = new QToolBar(ToQString(res::kToolbarTitle), this);
    // QMainWindow's saveState and restoreState recognise a toolbar by its object name, so a
    // changed name no longer matches a saved layout.
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (unsigned id : res::kToolbarButtons)
    {
        if (id == res::kSeparator)
        {
            toolBar_->addSeparator();
        }
        else
        {
            // A toolbar button shares the action of its menu entry, so enabling and check marks
            // are kept in one place. Each id in kToolbarButtons needs a row in one of the command
            // tables, or at() throws.
            toolBar_->addAction(actions_.at(id));
        }
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);

    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &CMainFrame::UpdateActions);
    // The states UpdateActions reads, such as the recording count and the file connections, are
    // polled here. A menu does not wait for the timer: it brings them up to date when it opens.
    idle->start(kIdleUpdateMs);
    // Installed on the application, the filter also sees keys pressed in dialogs and other
    // windows, which is how tag keys work outside the main window.
    qApp->installEventFilter(this);
    UpdateActions();
}

void CMainFrame::FillRecentMenu()
{
    // Everything between the marker and the next separator is the recent list of the last time.
    const QList<QAction*> all = recentMenu_->actions();
    // The loop walks a copy of the action list, so removing entries from the menu does not shift
    // the index.
    for (qsizetype i = all.indexOf(recentMarker_) + 1; i < all.size() && !all[i]->isSeparator(); ++i)
    {
        recentMenu_->removeAction(all[i]);
        all[i]->deleteLater();
    }
    const QList<QAction*> after = recentMenu_->actions();
    // The new entries go in front of whatever follows the marker now, normally the closing
    // separator. If the marker is last this is null, and insertAction then appends.
    QAction* before = after.value(after.indexOf(recentMarker_) + 1, nullptr);
    const std::vector<std::string> recent = owner_->GetRecentFiles();
    for (std::size_t i = 0; i < recent.size(); ++i)
    {
        const int index = static_cast<int>(i);
        // The shown number starts at 1 while OpenRecentFile takes the position from 0: the entry
        // numbered 1 opens index 0.
        const std::string text = platform::FormatC(res::kRecentEntryFormat, {index + 1, recent[i]});
        auto* entry = new QAction(ToQString(text), recentMenu_);
        connect(entry, &QAction::triggered, this, [this, index] { owner_->OpenRecentFile(index); });
        recentMenu_->insertAction(before, entry);
    }
}

QAction* CMainFrame::GetAction(unsigned id) const
{
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::SetCommandHandler(unsigned id, std::function<void()> handler)
{
    // An empty function counts as no handler: UpdateActions and RunCommand both test it, so
    // passing one takes a plugged command back to greyed.
    handlers_[id] = std::move(handler);
    UpdateActions();
}

void CMainFrame::SetModelessFactory(Modeless slot, DialogFactory factory)
{
    factories_[SlotIndex(slot)] = std::move(factory);
    UpdateActions();
}

QWidget* CMainFrame::GetModeless(Modeless slot) const
{
    // Null when the slot was never opened or its dialog has been deleted, since the slot holds a
    // QPointer.
    return modeless_[SlotIndex(slot)].data();
}

int CMainFrame::GetRecordingCount() const
{
    return GetRunningRecordingCount();
}

void CMainFrame::UpdateActions()
{
    // Handlers and factories may be set before BuildMenus has made the actions; they are stored
    // then, and the call that ends BuildMenus applies them.
    if (actions_.empty() || shutDown_)
    {
        return;
    }
    auto has = [this](unsigned id) { return handlers_.count(id) != 0 && handlers_.at(id); };
    for (const auto& [id, action] : actions_)
    {
        // Stop also needs a running recording (below): enabling it here first would change it twice
        // each time, and every change lays the toolbar and the menus out again.
        if (IsPluggedCommand(id) && id != res::ID_RECORD_STOP)
        {
            action->setEnabled(has(id));
        }
    }
    // A configuration holding a log player would not open again: saving waits until it is gone, and
    // the greyed commands say so.
    const bool noFileConnections = ui_->GetFileConnections() == 0;
    for (const unsigned id : {res::ID_FILE_SAVE, res::ID_FILE_SAVE_AS})
    {
        QAction* save = actions_.at(id);
        // Enabled state and prompt change together, so a matching state means the prompt is right
        // too. Leaving early keeps the timer from setting the same texts four times a second.
        if (save->isEnabled() == noFileConnections)
        {
            continue;
        }
        save->setEnabled(noFileConnections);
        if (noFileConnections)
        {
            SetPrompt(save, CommandPrompt(id));
        }
        else
        {
            save->setStatusTip(ToQString(res::kSaveNotWithLogPlayer));
            save->setToolTip(ToQString(res::kSaveNotWithLogPlayer));
        }
    }
    actions_.at(res::ID_RECORD_STOP)->setEnabled(has(res::ID_RECORD_STOP) && GetRecordingCount() != 0);
    // True when the slot has a factory and no open dialog, so the two command dialogs grey their
    // own menu entries while they are open.
    auto slotFree = [this](Modeless slot)
    { return factories_[SlotIndex(slot)] && modeless_[SlotIndex(slot)].isNull(); };
    actions_.at(res::ID_TBP_COMMAND)->setEnabled(slotFree(Modeless::TbpCommand));
    actions_.at(res::ID_NMEA_COMMAND)->setEnabled(slotFree(Modeless::NmeaCommand));
    // A second Pause brings the open dialog back.
    actions_.at(res::ID_PAUSE)->setEnabled(static_cast<bool>(factories_[SlotIndex(Modeless::Pause)]));
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // main window is not shown, and would clear the check mark. setChecked does not emit
    // triggered, so this runs no command.
    actions_.at(res::ID_VIEW_TOOLBAR)->setChecked(!toolBar_->isHidden());
    actions_.at(res::ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
    actions_.at(res::ID_VIEW_OUTPUT_CONSOLE)->setChecked(consoleBar_ != nullptr && !consoleBar_->isHidden());
    actions_.at(res::ID_TAGGING)->setChecked(core_->GetSettings().IsTaggingEnabled());
}

void CMainFrame::RunCommand(unsigned id)
{
    // The actions may be a timer period old, so they are refreshed before the enabled state is
    // trusted. This also undoes the check mark Qt flipped on the click; the call after the command
    // sets it from the real state.
    UpdateActions();
    QAction* action = GetAction(id);
    if (action != nullptr && !action->isEnabled())
    {
        return;
    }
    // A handler takes precedence over the built-in case below, also for commands IsPluggedCommand
    // does not list.
    if (auto it = handlers_.find(id); it != handlers_.end() && it->second)
    {
        it->second();
        UpdateActions();
        return;
    }
    switch (id)
    {
    case res::ID_FILE_OPEN:
        OpenConfiguration();
        break;
    case res::ID_FILE_SAVE:
        SaveSettings(true);
        break;
    case res::ID_FILE_SAVE_AS:
        SaveSettings(false);
        break;
    case res::ID_APP_EXIT:
        close();
        break;
    case res::ID_VIEW_TOOLBAR:
        toolBar_->setVisible(toolBar_->isHidden());
        break;
    case res::ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(statusBar()->isHidden());
        break;
    case res::ID_VIEW_OUTPUT_CONSOLE:
        consoleBar_->setVisible(consoleBar_->isHidden());
        break;
    case res::ID_TBP_COMMAND:
        OpenModeless(Modeless::TbpCommand);
        break;
    case res::ID_NMEA_COMMAND:
        OpenModeless(Modeless::NmeaCommand);
        break;
    case res::ID_PAUSE:
        OpenModeless(Modeless::Pause);
        break;
    case res::ID_TAGGING:
        core_->GetSettings().SetTaggingEnabled(!core_->GetSettings().IsTaggingEnabled());
        break;
    case res::ID_WINDOW_CASCADE:
    case res::ID_WINDOW_TILE_HORZ:
    case res::ID_WINDOW_TILE_VERT:
    {
        // Minimised children keep their place and only limit the area through their rectangles;
        // hidden ones are left out altogether.
        QList<QMdiSubWindow*> children;
        std::vector<QRect> icons;
        for (QMdiSubWindow* child : mdiArea_->subWindowList())
        {
            if (child->isMinimized() && child->isVisible())
            {
                icons.push_back(child->geometry());
            }
            else if (child->isVisible())
            {
                children.push_back(child);
            }
        }
        const QRect area = AreaAboveIcons(mdiArea_->viewport()->rect(), icons);
        const int count = static_cast<int>(children.size());
        const std::vector<QRect> places =
            id == res::ID_WINDOW_CASCADE
                ? CascadeRects(area, count, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this))
                : TileRects(area, count, id == res::ID_WINDOW_TILE_VERT);
        for (int i = 0; i < count; ++i)
        {
            // A maximised child has to return to its normal state first, so that the rectangle set
            // next is the one it shows.
            children[i]->showNormal();
            children[i]->setGeometry(places[static_cast<std::size_t>(i)]);
            // Raising them in list order puts the last child on top, so the stacking follows the
            // order of the cascade.
            if (id == res::ID_WINDOW_CASCADE)
            {
                children[i]->raise();
            }
        }
        break;
    }
    case res::ID_WINDOW_CLOSE_ALL:
        CloseAllChildFrames();
        break;
    case res::ID_HELP:
        OpenHelp();
        break;
    case res::ID_APP_ABOUT:
        owner_->ShowAbout();
        break;
    default:
        break;
    }
    UpdateActions();
}

void CMainFrame::OpenModeless(Modeless slot)
{
    // A reference to the slot, not a copy: the assignment further down is what records the new
    // dialog as open.
    QPointer<QWidget>& open = modeless_[SlotIndex(slot)];
    if (open)
    {
        // In RunCommand only Pause comes this way, because the other two commands are greyed while
        // their dialog is open. showNormal also brings back a minimised dialog.
        open->showNormal();
        open->raise();
        open->activateWindow();
        open->setFocus();
        return;
    }
    const DialogFactory& factory = factories_[SlotIndex(slot)];
    QWidget* dialog = factory ? factory(this) : nullptr;
    if (dialog == nullptr)
    {
        return;
    }
    // Closing has to delete the dialog, not just hide it: the slot's QPointer becomes null only on
    // deletion, and until then UpdateActions would keep the command greyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The slot empties when the dialog goes, whichever side ends it.
    connect(dialog, &QObject::destroyed, this, &CMainFrame::UpdateActions, Qt::QueuedConnection);
    open = dialog;
    dialog->show();
}

void CMainFrame::DestroyCommandDialogs()
{
    for (Modeless slot : {Modeless::TbpCommand, Modeless::NmeaCommand})
    {
        // Deletes at once without a close event, so the dialog cannot refuse. An empty slot gives
        // null, which delete ignores. The Pause dialog is left open.
        delete modeless_[SlotIndex(slot)].data();
    }
}

void CMainFrame::RefreshReceiverDialogs()
{
    for (const QPointer<QWidget>& dialog : modeless_)
    {
        // The cast gives null both for an empty slot and for a dialog that holds no receiver list,
        // so those are passed over.
        if (auto* lists = dynamic_cast<IReceiverListHolder*>(dialog.data()))
        {
            lists->RefreshReceivers();
        }
    }
}

void CMainFrame::OpenConfiguration()
{
    // No value means no file was chosen, and the running configuration is left alone.
    const std::optional<std::string> path = prompts_->AskOpenFile(this, core_->GetStatePath());
    if (path.has_value())
    {
        owner_->OpenConfigurationFile(*path);
    }
}

void CMainFrame::OpenHelp()
{
    prompts_->Show(this, std::string(res::kHelpText), CPrompts::Icon::Information);
}

std::optional<std::uint32_t> CMainFrame::HotkeyCode(const QKeyEvent& event)
{
    // Keys held with Alt are the system's (menu mnemonics), never tag keys.
    if (IsExtendedKey(event) || (event.modifiers() & Qt::AltModifier) != 0)
    {
        return std::nullopt;
    }
    std::uint32_t scan = 0;
    // X11 key codes are the evdev codes plus 8, and evdev codes are the set-1 scan codes of the
    // main block.
    if (event.nativeScanCode() > 8 && event.nativeScanCode() < 8 + 0x80 &&
        QGuiApplication::platformName() == QLatin1String("xcb"))
    {
        // Codes 9 to 135 give 1 to 127. Q has X11 key code 24, so 24 - 8 = 16 = 0x10, as in the
        // table. This goes by the key's position, whatever letter the keyboard layout puts there.
        scan = event.nativeScanCode() - 8;
    }
    else
    {
        // Without a usable native code the key's meaning decides. A shifted symbol such as "!" is
        // a Qt key of its own that the table lacks, so it gives no tag code here.
        for (const KeyScan& entry : kScanCodes)
        {
            if (entry.key == event.key())
            {
                scan = entry.scan;
            }
        }
    }
    if (scan == 0)
    {
        return std::nullopt;
    }
    // The scan code sits in bits 16 to 23: Q gives 0x10 << 16, and with the fixed bit 0x02100000.
    // HotkeyName takes the same layout apart, and CAppSettings::FindTag is asked with this value,
    // so all of them must change together.
    return (scan << 16) | 0x02000000U;
}

QString CMainFrame::HotkeyName(std::uint32_t code)
{
    // Everything outside the scan byte must equal the fixed bit exactly: 0x02100000 passes and
    // names Q, 0x00100000 gives an empty name.
    if ((code & ~0x00FF0000U) != 0x02000000U)
    {
        return {};
    }
    const std::uint32_t scan = (code >> 16) & 0xFFU;
    for (const KeyScan& entry : kScanCodes)
    {
        if (entry.scan == scan)
        {
            return QKeySequence(entry.key).toString(QKeySequence::NativeText);
        }
    }
    // A code from HotkeyCode can end here as well: on X11 it accepts scan codes the table does not
    // list, such as 0x56, and those have no name.
    return {};
}

int CMainFrame::TagRecordings(std::uint32_t code)
{
    CAppSettings& settings = core_->GetSettings();
    std::string text;
    const int number = settings.FindTag(code, &text);
    // -1 says that the key has no tag, as opposed to 0, a known tag that reached no log.
    if (number < 0)
    {
        return -1;
    }
    int tagged = 0;
    // Receiver indexes run from 1 to 8 and may have gaps; an index without a receiver is skipped.
    for (int index = 1; index <= 8; ++index)
    {
        if (CVXReceiver* receiver = CVXReceiver::FindByIndex(index))
        {
            tagged += receiver->TagLogs(text, number);
        }
    }
    const platform::SystemTime now =
        platform::ToLocalSystemTime(platform::FromTimePoint(std::chrono::system_clock::now()));
    // The line is printed even when nothing was tagged, so the user sees that the key was
    // recognised. The use is counted only when at least one log took the tag.
    core_->Print(res::kTagLineFormat, {now.hour, now.minute, now.second, tagged, number, text});
    if (tagged != 0)
    {
        settings.CountTagUse(code);
    }
    return tagged;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter only watches: it returns false on every path, so a tag key still does its normal
    // work in the widget that has the focus.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::Shortcut) ||
        shutDown_ || !core_->GetSettings().IsTaggingEnabled())
    {
        return false;
    }
    // Every key press is first offered to the shortcuts (as a shortcut override at the focus widget).
    // A press that matches an accelerator never arrives as a key press: its shortcut event tags with
    // the key remembered here, before the command runs, so the key acts as both.
    if (type == QEvent::ShortcutOverride)
    {
        // 0 means that there is nothing to tag. The override may pass here several times as it
        // travels up from the focus widget; it only stores the key, so the repeats do no harm.
        shortcutKey_ = EntersText(QApplication::focusWidget())
                           ? 0
                           : HotkeyCode(*static_cast<QKeyEvent*>(event)).value_or(0);
        return false;
    }
    if (type == QEvent::Shortcut)
    {
        if (shortcutKey_ != 0)
        {
            TagRecordings(shortcutKey_);
        }
        // Cleared after use, so that a further shortcut event without a key press of its own does
        // not tag again.
        shortcutKey_ = 0;
        return false;
    }
    // A key press reaches the program's window first and then travels through its widgets: it is
    // looked at once, at the window.
    shortcutKey_ = 0;
    // isWindowType is true for a QWindow, not for a top-level QWidget. The later deliveries of the
    // same press to widgets are dropped here, so one press tags once.
    if (!watched->isWindowType())
    {
        return false;
    }
    if (EntersText(QApplication::focusWidget()))
    {
        return false;
    }
    if (const std::optional<std::uint32_t> code = HotkeyCode(*static_cast<QKeyEvent*>(event)))
    {
        TagRecordings(*code);
    }
    return false;
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    // A disabled action takes no shortcut, so its key arrives here unanswered: the user who pressed
    // Ctrl+S while Save is greyed learns why (its status tip holds the reason then).
    const QAction* save = actions_.at(res::ID_FILE_SAVE);
    // Only the primary shortcut is compared; any other key goes on to the base class. A Save
    // without a shortcut is ruled out first.
    if (!save->isEnabled() && !save->shortcut().isEmpty() &&
        QKeySequence(event->keyCombination()) == save->shortcut())
    {
        // Shown without a time limit, so the reason stays until another message replaces it or the
        // status bar is cleared.
        statusBar()->showMessage(save->statusTip());
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

QRect CMainFrame::GetFreeClientRect() const
{
    const int menuHeight = menuBar()->isVisible() ? menuBar()->height() : 0;
    // In screen coordinates, as FitViewerFrame expects its area. It starts as the whole width
    // below the menu bar; only the top and bottom edges are moved afterwards.
    QRect free(mapToGlobal(QPoint(0, menuHeight)), QSize(width(), height() - menuHeight));
    if (consoleBar_ != nullptr && consoleBar_->isVisible() && !consoleBar_->isFloating())
    {
        // QRect's bottom edge is the last row inside it: a console that starts at y 700 leaves 699
        // as the last free row. A floating console takes no room, so the status bar decides then.
        free.setBottom(consoleBar_->mapToGlobal(QPoint(0, 0)).y() - 1);
    }
    else if (statusBar() != nullptr && statusBar()->isVisible())
    {
        free.setBottom(statusBar()->mapToGlobal(QPoint(0, 0)).y() - 1);
    }
    if (toolBar_ != nullptr && toolBar_->isVisible())
    {
        // The point at the toolbar's height is the first row below it. setTop moves only that edge
        // and leaves the bottom found above.
        free.setTop(toolBar_->mapToGlobal(QPoint(0, toolBar_->height())).y());
    }
    return free;
}
