// The command dialogs' place in the main window.
#include "ui/commands/CommandDialogs.h"

#include "ui/commands/CommandNmeaDlg.h"
#include "ui/commands/CommandTbpDlg.h"
#include "ui/frame/MainFrame.h"

// Registers one factory per command with the main frame. Each lambda only builds its dialog under
// the parent it is handed, so this call itself creates no dialog.
void InstallCommandDialogs(CMainFrame& frame)
{
    frame.SetModelessFactory(CMainFrame::Modeless::TbpCommand,
                             [](QWidget* parent) -> QWidget* { return new CCommandTbpDlg(parent); });
    frame.SetModelessFactory(CMainFrame::Modeless::NmeaCommand,
                             [](QWidget* parent) -> QWidget* { return new CCommandNmeaDlg(parent); });
}
