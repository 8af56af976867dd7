// Plugs the connection commands into the main window: New Connection, Edit Connection and Disconnect
// (modal dialogs) and the Pause dialog (the frame's modeless pause slot).
#pragma once

class CMainFrame;
class CPrompts;

// prompts answers the dialogs' questions; it and the frame outlive the commands.
void InstallConnectionCommands(CMainFrame& frame, CPrompts& prompts);
