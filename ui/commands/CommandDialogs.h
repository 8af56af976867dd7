// Plugs the TBP and NMEA command dialogs into the main window's commands.
#pragma once

class CMainFrame;

// The "TBP Command" and "NMEA Command" commands open their dialog, at most one of each; the main
// window closes them when it closes and tells them when the receivers change. GUI thread.
void InstallCommandDialogs(CMainFrame& frame);
