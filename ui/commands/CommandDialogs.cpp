// The command dialogs' place in the main window.
#include "ui/CommandDialogs.h"

#include "ui/CommandNmeaDlg.h"
#include "ui/CommandTbpDlg.h"
#include "ui/MainFrame.h"

void InstallCommandDialogs(CMainFrame& frame)
{
    frame.SetModelessFactory(CMainFrame::Modeless::TbpCommand,
                             [](QWidget* parent) -> QWidget* { return new CCommandTbpDlg(parent); });
    frame.SetModelessFactory(CMainFrame::Modeless::NmeaCommand,
                             [](QWidget* parent) -> QWidget* { return new CCommandNmeaDlg(parent); });
}
