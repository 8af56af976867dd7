// The settings, view and printing commands of the main window.
#pragma once

class CMainFrame;

// Plugs Settings, Open viewer(s), Print, Print Preview and Print Setup into the frame's commands.
void InstallSettingsViewsAndPrinting(CMainFrame& frame);
