// The connection commands of the main window.
#include "ui/connections/ConnectionCommands.h"

#include "resources/Strings.h"
#include "ui/connections/ConnectionForm.h"
#include "ui/connections/DisconnectForms.h"
#include "ui/connections/EditConnectionForm.h"
#include "ui/frame/MainFrame.h"

// Ties menu commands of the main window to the connection dialogs. Each handler builds its dialog
// on the stack, runs it modally and then has the window refresh its receiver dialogs; for a new
// connection or a disconnect this happens only when the dialog was accepted. The pause dialog is
// different: the frame gets a factory and creates it when needed.
void InstallConnectionCommands(CMainFrame& frame, CPrompts& prompts)
{
    // The handlers run long after this function returns, so they capture these pointers by value.
    CMainFrame* window = &frame;
    CPrompts* questions = &prompts;
    frame.SetCommandHandler(res::ID_NEW_CONNECTION,
                            [window, questions]
                            {
                                CConnectionForm dialog(window->GetCore(), *questions, window);
                                if (dialog.exec() == QDialog::Accepted)
                                {
                                    window->RefreshReceiverDialogs();
                                }
                            });
    frame.SetCommandHandler(res::ID_EDIT_CONNECTION,
                            [window, questions]
                            {
                                CEditConnectionForm dialog(window->GetCore(), *questions, window);
                                dialog.exec();
                                // Names may have changed.
                                window->RefreshReceiverDialogs();
                            });
    frame.SetCommandHandler(res::ID_DISCONNECT,
                            [window]
                            {
                                CDisconnectForm dialog(window);
                                if (dialog.exec() == QDialog::Accepted)
                                {
                                    window->RefreshReceiverDialogs();
                                }
                            });
    // Made with new and given a parent, since a modeless dialog must outlive the call that opens
    // it.
    frame.SetModelessFactory(CMainFrame::Modeless::Pause, [](QWidget* parent) { return new CPauseForm(parent); });
}
