// The settings, view and printing commands of the main window.
#include "ui/frame/MainTools.h"

#include "resources/Strings.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/Printing.h"
#include "ui/frame/SettingsDialog.h"
#include "ui/frame/ViewDialog.h"

// Connects five menu commands of the main window to their actions. Settings and the viewer dialog
// are built anew on the stack for each call and run modally, so nothing of them outlives the
// command, while the printing commands go to one longer-lived object.
void InstallSettingsViewsAndPrinting(CMainFrame& frame)
{
    frame.SetCommandHandler(res::ID_SETTINGS,
                            [&frame]
                            {
                                CSettingsForm dialog(frame.GetCore(), frame.GetPrompts(), &frame);
                                dialog.exec();
                            });
    frame.SetCommandHandler(res::ID_OPEN_VIEWERS,
                            [&frame]
                            {
                                CViewDialog dialog(frame.GetCore(), &frame);
                                dialog.exec();
                            });
    // The three handlers share this object through a plain pointer, so it has to outlive this
    // function.
    auto* printing = new CPrintCommands(frame, frame.GetPrompts());
    frame.SetCommandHandler(res::ID_FILE_PRINT, [printing] { printing->Print(); });
    frame.SetCommandHandler(res::ID_FILE_PRINT_PREVIEW, [printing] { printing->Preview(); });
    frame.SetCommandHandler(res::ID_FILE_PRINT_SETUP, [printing] { printing->PrintSetup(); });
}
