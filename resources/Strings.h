// The program's own texts, kept in one place: the numbered string table and the named texts of the
// windows, boxes and logs. Standard library only, so any layer may use it.
#pragma once

#include <string>
#include <string_view>

namespace res
{

// ---- Numbered texts (looked up with LoadResString) ----
inline constexpr unsigned IDS_EVENT_TAB = 11151;
inline constexpr unsigned IDS_SETTINGS_NOT_WRITABLE = 11248;

// ---- Application ----
inline constexpr std::string_view kAppName = "Sarlo Analyzer";
inline constexpr std::string_view kVersion = "Version 3.1.0";
// About box version line: application name and version text.
inline constexpr std::string_view kAboutLineFormat = "%s %s";
// Company part of the per-user profile's path.
inline constexpr std::string_view kProfileCompany = "Sarlo";
inline constexpr std::string_view kDefaultsFileName = "defaults.xml";

// ---- Start-up and command line ----
inline constexpr std::string_view kCoreInitFailed = "Fatal error: core initialization failed -> exit.";
inline constexpr std::string_view kConfigurationNotLoaded =
    "The saved configuration could not be loaded, loading the default configuration.";
// A configuration named on the command line that did not load: its path and why (one of the three
// texts below, or the system's reason it cannot be read).
inline constexpr std::string_view kArgumentConfigurationNotLoaded =
    "The configuration %s named on the command line could not be loaded: %s. Loading the default configuration.";
inline constexpr std::string_view kConfigurationMissing = "the file does not exist";
inline constexpr std::string_view kConfigurationNotRegular = "it is not a regular file";
inline constexpr std::string_view kConfigurationDamaged =
    "it is damaged (cut off, unbalanced or nested too deeply) or is not a configuration of this program";
// Follows kConfigurationNotLoaded when the file was set aside.
inline constexpr std::string_view kConfigurationKeptAs = " The file was kept as %s.";
inline constexpr std::string_view kDefaultsMissing =
    "The built-in default configuration is not available yet.";
inline constexpr std::string_view kDefaultsNotWritten = "The default configuration could not be written: %s";

// ---- Main window ----
inline constexpr std::string_view kTitleFormat = "%s [%s]";
inline constexpr std::string_view kConsoleBarTitle = "Output console";
inline constexpr std::string_view kFileConnectionsWarning =
    "Next time this configuration will not be loaded because file connection was set up!";
inline constexpr std::string_view kRecentEntryFormat = "&%d %s";
inline constexpr std::string_view kXmlFileFilter = "XML File (*.xml)";

// ---- Event console ----
inline constexpr std::string_view kLogStarted = "*** Logging Started ***\r\n";
inline constexpr std::string_view kLogBye = "*** Bye, bye ***\r\n";
inline constexpr std::string_view kEventLogBaseName = "eventconsole";
inline constexpr std::string_view kLogExtension = ".log";
inline constexpr std::string_view kLogFolderName = "logs";
// Time stamp in front of every logged line: "%d.%m.%Y, %H:%M:%S> ".
inline constexpr std::string_view kStampFormat = "%02u.%02u.%04u, %02u:%02u:%02u> ";
// The line that tells, once, that a console's log file (%s: its path) is not or no longer written.
inline constexpr std::string_view kConsoleLogNotMade =
    "Console log %s could not be made (%s); this console is not logged.";
inline constexpr std::string_view kConsoleLogWriteFailed =
    "Console log %s stopped: the file could not be written.";
inline constexpr std::string_view kConsoleLogGone = "Console log %s stopped: the file was removed.";
// A stalled disk: the lines a console log (%s: its file name) could not keep from a thread that cannot
// wait, and a log whose last lines the disk did not take when it was closed.
inline constexpr std::string_view kConsoleLogLeftOutLines =
    "Console log %s could not keep %llu lines: the disk did not take them in time.";
inline constexpr std::string_view kConsoleLogIncomplete =
    "Console log %s is incomplete: the disk did not take its last lines within 2 s.";
// The line of event-console lines let go unshown and unlogged because more came from other threads
// than the console keeps waiting.
inline constexpr std::string_view kEventLinesSkippedFormat = "*** %llu older line(s) skipped ***";

// ---- Main commands ----
// One command of the main menu: its id, where it sits (popup path, "/" between levels), its text
// (after a tab: the key text), its toolbar text (empty: no button), its keys (Qt's portable key
// text, "; " between several) and its prompt (status-bar text, after a line break the tool tip).
struct MainCommand
{
    unsigned id;
    std::string_view popup;
    std::string_view text;
    std::string_view toolbar;
    std::string_view keys;
    std::string_view prompt;
};
inline constexpr unsigned ID_NEW_CONNECTION = 57600;
inline constexpr unsigned ID_EDIT_CONNECTION = 12785;
inline constexpr unsigned ID_PAUSE = 12878;
inline constexpr unsigned ID_DISCONNECT = 12786;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_SAVE_AS = 57604;
inline constexpr unsigned ID_FILE_PRINT = 57607;
inline constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
inline constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_VIEW_TOOLBAR = 59392;
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393;
inline constexpr unsigned ID_VIEW_OUTPUT_CONSOLE = 12771;
inline constexpr unsigned ID_OPEN_VIEWERS = 12860;
inline constexpr unsigned ID_PROGRAM_FIRMWARE = 13003;
inline constexpr unsigned ID_NMEA_COMMAND = 12862;
inline constexpr unsigned ID_TBP_COMMAND = 12863;
inline constexpr unsigned ID_TAGGING = 12879;
inline constexpr unsigned ID_CONVERT_TBP_NMEA = 12870;
inline constexpr unsigned ID_CONVERT_TBP_GML = 12871;
inline constexpr unsigned ID_CONVERT_TBP_TRACE = 12872;
inline constexpr unsigned ID_CONVERT_TBP_GPX = 12873;
inline constexpr unsigned ID_CONVERT_NMEA_GPX = 12877;
inline constexpr unsigned ID_XML_CONVERTER = 12804;
inline constexpr unsigned ID_SETTINGS = 12803;
inline constexpr unsigned ID_DATA_FILES = 12797;
inline constexpr unsigned ID_RECORD_START = 12810;
inline constexpr unsigned ID_RECORD_STOP = 12806;
inline constexpr unsigned ID_WINDOW_CASCADE = 12793;
inline constexpr unsigned ID_WINDOW_TILE_HORZ = 12794;
inline constexpr unsigned ID_WINDOW_TILE_VERT = 12795;
inline constexpr unsigned ID_WINDOW_CLOSE_ALL = 12796;
inline constexpr unsigned ID_HELP = 12792;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_PREV_PANE = 57681;
// A separator in the menu after the command.
inline constexpr unsigned kSeparator = 0;

inline constexpr MainCommand kMainCommands[] = {
    {ID_NEW_CONNECTION, "&File", "&New Connection...", "Connect", "Ctrl+N",
     "Open new connection\nOpen new connection"},
    {ID_EDIT_CONNECTION, "&File", "&Edit Connection...", "Edit", "Ctrl+E",
     "Edit existing connection\nEdit existing connection"},
    {ID_PAUSE, "&File", "P&ause...", "Pause", "Ctrl+Shift+A", "Pause connection\nPause connection"},
    {ID_DISCONNECT, "&File", "&Disconnect...", "Disconnect", "Ctrl+D", "Disconnect\nDisconnect"},
    {kSeparator, "&File", "", "", "", ""},
    {ID_FILE_OPEN, "&File", "&Open Settings...", "", "Ctrl+O",
     "Open an existing settings\nOpen an existing settings"},
    {ID_FILE_SAVE, "&File", "&Save Settings...", "", "Ctrl+S",
     "Save the active settings\nSave the active settings"},
    {ID_FILE_SAVE_AS, "&File", "Sa&ve Settings As...", "", "",
     "Save the active document with a new name\nSave As"},
    {kSeparator, "&File", "", "", "", ""},
    {ID_FILE_PRINT, "&File", "&Print", "", "Ctrl+P", "Print the active document\nPrint"},
    {ID_FILE_PRINT_PREVIEW, "&File", "Print P&review...", "", "", "Display full pages\nPrint Preview"},
    {ID_FILE_PRINT_SETUP, "&File", "Print Se&tup...", "", "",
     "Change the printer and printing options\nPrint Setup"},
    {kSeparator, "&File", "", "", "", ""},
    {ID_FILE_MRU_FILE1, "&File", "Recent File", "", "", "Open this document"},
    {kSeparator, "&File", "", "", "", ""},
    {ID_APP_EXIT, "&File", "E&xit", "", "", "Quit the application; prompts to save documents\nExit"},
    {ID_EDIT_UNDO, "&Edit", "&Undo", "", "Ctrl+Z; Alt+Backspace", "Undo the last action\nUndo"},
    {ID_EDIT_CUT, "&Edit", "Cu&t", "", "Ctrl+X; Shift+Del",
     "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_COPY, "&Edit", "&Copy", "", "Ctrl+C; Ctrl+Ins",
     "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_PASTE, "&Edit", "&Paste", "", "Ctrl+V; Shift+Ins", "Insert Clipboard contents\nPaste"},
    {ID_VIEW_TOOLBAR, "&View", "&Toolbar", "", "", "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "&View", "&Status Bar", "", "", "Show or hide the status bar\nToggle StatusBar"},
    {ID_VIEW_OUTPUT_CONSOLE, "&View", "&Output Console", "", "", ""},
    {ID_OPEN_VIEWERS, "&Tools", "Open &viewer(s)", "Views", "Ctrl+Shift+V",
     "Open a new view\nOpen a new view"},
    {ID_PROGRAM_FIRMWARE, "&Tools", "&Program Firmware ...", "Flash", "Ctrl+Shift+F",
     "Program Firmware\nProgram Firmware"},
    {ID_NMEA_COMMAND, "&Tools", "&NMEA Command ...", "NMEA", "Ctrl+Shift+N", "NMEA Command\nNMEA Command"},
    {ID_TBP_COMMAND, "&Tools", "&TBP Command ...", "TBP", "Ctrl+Shift+U", "TBP Command\nTBP Command"},
    {ID_TAGGING, "&Tools", "&Tagging", "Tagging", "Ctrl+Shift+T", "Toggle Tagging\nToggle Tagging"},
    {kSeparator, "&Tools", "", "", "", ""},
    {ID_CONVERT_TBP_NMEA, "&Tools/&Converters", "TBP-log to NMEA-log ...", "", "", ""},
    {ID_CONVERT_TBP_GML, "&Tools/&Converters", "TBP-log to GML-log ...", "", "", ""},
    {ID_CONVERT_TBP_TRACE, "&Tools/&Converters", "TBP-log to TRACE-log ...", "", "", ""},
    {ID_CONVERT_TBP_GPX, "&Tools/&Converters", "TBP-log to GPX ...", "", "", ""},
    {ID_CONVERT_NMEA_GPX, "&Tools/&Converters", "NMEA-log to GPX ...", "", "", ""},
    {ID_XML_CONVERTER, "&Tools", "&XML Converter", "", "", ""},
    {kSeparator, "&Tools", "", "", "", ""},
    {ID_SETTINGS, "&Tools", "&Settings ...", "", "", ""},
    {ID_DATA_FILES, "&Tools", "&Data Files ...", "", "", ""},
    {ID_RECORD_START, "&Tools/&Record", "&Start ...", "Record", "",
     "Record the received data to a file.\nRecord the received data to a file."},
    {ID_RECORD_STOP, "&Tools/&Record", "St&op ...", "Stop", "",
     "Stop recording of the received data to a file.\nStop recording of the received data to a file."},
    {ID_WINDOW_CASCADE, "&Windows", "&Cascade", "", "", ""},
    {ID_WINDOW_TILE_HORZ, "&Windows", "Tile &Horizontally", "", "", ""},
    {ID_WINDOW_TILE_VERT, "&Windows", "Tile &Vertically", "", "", ""},
    {kSeparator, "&Windows", "", "", "", ""},
    {ID_WINDOW_CLOSE_ALL, "&Windows", "C&lose all", "", "", ""},
    {ID_HELP, "&Help", "&Help", "", "", ""},
    {ID_APP_ABOUT, "&Help", "&About Sarlo Workbench...", "", "", ""},
};
// Keys without a menu entry: next and previous pane, which no command of the window handles.
inline constexpr MainCommand kHiddenAccelerators[] = {
    {ID_NEXT_PANE, "", "", "", "F6", ""},
    {ID_PREV_PANE, "", "", "", "Shift+F6", ""},
};
// The toolbar's buttons in order; kSeparator between groups.
inline constexpr unsigned kToolbarButtons[] = {
    ID_NEW_CONNECTION, ID_EDIT_CONNECTION, ID_PAUSE,   ID_DISCONNECT,   kSeparator,     ID_PROGRAM_FIRMWARE,
    kSeparator,        ID_OPEN_VIEWERS,    kSeparator, ID_RECORD_START, ID_RECORD_STOP, kSeparator,
    ID_NMEA_COMMAND,   ID_TBP_COMMAND,     kSeparator, ID_TAGGING};
inline constexpr std::string_view kToolbarTitle = "Toolbar";
// Help > Help: no help file ships with the program; its guide is the README of its sources.
inline constexpr std::string_view kHelpText =
    "No help file comes with Sarlo Workbench: its guide is README.md in the folder of its sources "
    "(the folder of scripts/start.sh).";
// The event-console line of a tag hotkey: time, tagged recordings, the tag's use count, its text.
inline constexpr std::string_view kTagLineFormat =
    "*** %0.2d:%0.2d:%0.2d *** %d log(s) tagged - index: %0.4d tag: %.10s";
inline constexpr std::string_view kSaveFailed = "The configuration could not be saved to %s.";
// The status and tool tip of Save and Save As while they are disabled.
inline constexpr std::string_view kSaveNotWithLogPlayer =
    "Disabled while a log-player receiver is connected: a configuration holding it would not open next time. "
    "Disconnect it to save.";
inline constexpr std::string_view kSaveFailedClose =
    "The configuration could not be saved. Close it anyway and lose its changes?";
inline constexpr std::string_view kChildWouldNotClose = "A window did not close and was removed: %s";
// An exit started by a signal asks nobody: what it could not save, and why.
inline constexpr std::string_view kExitSaveFailed = "The configuration could not be saved to %s: %s.";
inline constexpr std::string_view kSaveNotWritten = "writing it failed";

// ---- Message console ----
inline constexpr std::string_view kMessageLogBaseName = "messageconsole";
inline constexpr std::string_view kLogEnd = "*** End ***\r\n";
inline constexpr std::string_view kColumnIndex = "Index";
inline constexpr std::string_view kColumnMessage = "Message";
inline constexpr std::string_view kSerialFormat = "%u";
inline constexpr std::string_view kSerialOutFormat = "%u (out)";
inline constexpr std::string_view kCopyRowFormat = "ID = %s, Msg = %s";
inline constexpr std::string_view kMenuPause = "Pause";
inline constexpr std::string_view kMenuCopySelected = "Copy selected message(s)";
inline constexpr std::string_view kMenuResetList = "Reset list";
// The row of a burst whose older messages a console let go unshown because more arrived than its
// row limit before it could show them (its log has them all).
inline constexpr std::string_view kConsoleSkippedFormat = "*** %llu older message(s) skipped ***";

// ---- Navigation console ----
inline constexpr std::string_view kNavTime = "Time";
inline constexpr std::string_view kNavTimeUtc = " (UTC)";
inline constexpr std::string_view kNavTimeTow = " (TOW)";
inline constexpr std::string_view kNavSats = "SVs";
inline constexpr std::string_view kNavLat = "Lat";
inline constexpr std::string_view kNavLon = "Lon";
inline constexpr std::string_view kNavAlt = "Alt";
inline constexpr std::string_view kNavNorth = "North";
inline constexpr std::string_view kNavEast = "East";
inline constexpr std::string_view kNavUp = "Up";
inline constexpr std::string_view kNavAngleUnit = "[\u00b0]";
inline constexpr std::string_view kNavMetres = "[m]";
inline constexpr std::string_view kNavFeet = "[ft]";
inline constexpr std::string_view kNavMetresPerSecond = "[m/s]";
inline constexpr std::string_view kNavFeetPerSecond = "[ft/s]";
inline constexpr std::string_view kNavMsl = "(MSL)";
inline constexpr std::string_view kNavHae = "(HAE)";
inline constexpr std::string_view kNotAvailable = "N/A";
inline constexpr std::string_view kNavUtcFormat = "%.2d:%.2d:%.2d.%.3d";
inline constexpr std::string_view kNavTowFormat = "%u.%03u";
inline constexpr std::string_view kNavMenuTimeFormatting = "Time &Formatting";
inline constexpr std::string_view kNavMenuTow = "&TOW";
inline constexpr std::string_view kNavMenuUtc = "&UTC";
inline constexpr std::string_view kNavRefreshTitle = "Updating data, please wait...";
inline constexpr std::string_view kNavRefreshLine1 = "Populating message list...";
inline constexpr std::string_view kNavRefreshLine2 = "%lu of %lu completed.";

// ---- Settings dialog ----
inline constexpr std::string_view kSettingsCaption = "Settings";
inline constexpr std::string_view kSettingsUnitsTab = "Units";
inline constexpr std::string_view kSettingsLoggingTab = "Automatic Logging";
inline constexpr std::string_view kSettingsTaggingTab = "Tagging";
inline constexpr std::string_view kSettingsMeasurementUnits = "Measurement units";
inline constexpr std::string_view kSettingsMetric = "Metric";
inline constexpr std::string_view kSettingsFeet = "Feet";
inline constexpr std::string_view kSettingsDate = "Date";
inline constexpr std::string_view kSettingsYearFirst = "YYYY-MM-DD";
inline constexpr std::string_view kSettingsMonthFirst = "MM/DD YYYY";
inline constexpr std::string_view kSettingsHeightUnit = "Height unit";
inline constexpr std::string_view kSettingsMsl = "MSL (Height above mean sea level)";
inline constexpr std::string_view kSettingsHae = "HAE (Height above WGS-84-Ellipsoid)";
inline constexpr std::string_view kDateYearFirst = "%Y-%m-%d";
inline constexpr std::string_view kDateMonthFirst = "%m/%d %Y";
inline constexpr std::string_view kSettingsLoggingLimits = "Logging limits";
inline constexpr std::string_view kSettingsMaxMessages = "Maximum amount of messages";
inline constexpr std::string_view kSettingsAvailableMemory = "Total available memory";
inline constexpr std::string_view kSettingsPhysicalMemory = "Total physical memory";
inline constexpr std::string_view kSettingsProcessMemory = "Sarlo Workbench memory usage";
inline constexpr std::string_view kSettingsMegabytes = "MB";
inline constexpr std::string_view kSettingsRefresh = "Refresh";
inline constexpr std::string_view kSettingsAutomaticLogging =
    "Automatic logging data for all connections (Console tabs included)";
inline constexpr std::string_view kSettingsTagging = "Tagging";
inline constexpr std::string_view kSettingsKey = "Key";
inline constexpr std::string_view kSettingsTagName = "Tag Name";
inline constexpr std::string_view kSettingsResetIndices = "Reset Indices";
inline constexpr std::string_view kSettingsDefaults = "Defaults";
inline constexpr std::string_view kSettingsErrorsHeading =
    "Could not store dialog data due to following errors:\n";
inline constexpr std::string_view kSettingsOverLimit = "- Amount of messages over max limit (%d)\n";
inline constexpr std::string_view kSettingsZero = "- Amount of messages cannot be zero\n";
inline constexpr std::string_view kSettingsNegative = "- Amount of messages cannot be below 1\n";
inline constexpr std::string_view kSettingsTagEmpty = "- Tag string is empty\n";
inline constexpr std::string_view kSettingsHotkeyEmpty = "- Tag hotkey is empty\n";
// The Program Firmware dialog's box around the run's buttons, log and progress.
inline constexpr std::string_view kFirmwareRunGroup = "Flashing : ";
// Names of recordable keys the key tables do not name: the keypad's keys, and any other key by its code.
inline constexpr std::string_view kSettingsKeypadKey = "Num %s";
inline constexpr std::string_view kSettingsIsoKey = "< >";
inline constexpr std::string_view kSettingsKeyCode = "Key %02X";
inline constexpr std::string_view kSettingsTagDuplicate = "- Tag hotkey or string duplicate\n";
inline constexpr int kTagNameLength = 10;

// ---- View dialog ----
inline constexpr std::string_view kViewCaption = "Create New View";
inline constexpr std::string_view kViewConnectTo = "Connect to receiver";
inline constexpr std::string_view kViewName = "Name";
inline constexpr std::string_view kViewViewerType = "Viewer Type";
inline constexpr std::string_view kViewDescription = "Description";
inline constexpr std::string_view kViewVersion = "Version";
inline constexpr std::string_view kViewFilename = "Filename";
inline constexpr std::string_view kViewFailed = "Failed to create VXViewer: %s";
inline constexpr std::string_view kViewNoDll = "(NULL)";

// ---- Recordings (event-console lines) ----
inline constexpr std::string_view kRecordingFinished = "Recording into %s finished.";
// A whole-file write on the background thread failed: what, the file, the system's cause.
inline constexpr std::string_view kFileWriteFailed = "%s could not be written to %s: %s.";
// Storing a receiver's kept messages at the switch to replay, and where its markers go.
inline constexpr std::string_view kReplayHistoryStored =
    "Kept messages of %s stored in %s; markers set in its replay are saved beside it in %s.";
inline constexpr std::string_view kReplayHistoryNotStored =
    "Kept messages of %s not stored: markers set in its replay are not saved.";
inline constexpr std::string_view kReplayMarkersRead = "Markers of %s read from %s.";
inline constexpr std::string_view kReplayHistoryStoreFailed =
    "Kept messages of %s could not be stored in %s: markers set in its replay are not saved.";
// A recording's file is made by its writer thread: the line when it is asked for (%s: the full path
// wanted), the line once it is there (%s: its file name), and the line when it could not be made
// (the full path and the system's reason).
inline constexpr std::string_view kRecordingOpening = "Recording into %s: the file is being opened.";
inline constexpr std::string_view kRecordingStarted = "Recording into %s started.";
inline constexpr std::string_view kRecordingOpenFailed = "Recording into %s could not start: %s.";
inline constexpr std::string_view kRecordingWriteFailed = "Recording into %s stopped: the file could not be written.";
// A stalled disk: what the recording could not keep from a source that cannot wait.
inline constexpr std::string_view kRecordingLeftOutMessages =
    "Recording into %s could not keep %llu messages: the disk did not take them in time.";
inline constexpr std::string_view kRecordingLeftOutBytes =
    "Recording into %s could not keep %llu bytes: the disk did not take them in time.";
inline constexpr std::string_view kRecordingIncomplete =
    "Recording into %s is incomplete: the disk did not take its last records within 2 s.";
inline constexpr std::string_view kRecordingFileGone = "Recording into %s stopped: the file was removed or moved.";

// ---- Printing ----
inline constexpr std::string_view kPreviewTitle = "Print preview";
inline constexpr std::string_view kPrintNothingToCapture =
    "There is nothing to print: the window shows no area (is it minimised?).";
inline constexpr std::string_view kPrintFailed = "The page could not be printed.";

// ---- Status bar ----
inline constexpr std::string_view kTipRx = "RX";
inline constexpr std::string_view kTipTx = "TX";
inline constexpr std::string_view kTipError = "ERROR";
inline constexpr std::string_view kTipProtocolsOpen = " (";
inline constexpr std::string_view kTipProtocolsSeparator = ", ";
inline constexpr std::string_view kTipProtocolsClose = ")";
inline constexpr std::string_view kTipRecord = " (Record)";
// The receiver's state text (CVXReceiver::GetStateText).
inline constexpr std::string_view kTipStateFormat = " (%s)";
inline constexpr std::string_view kTipErrorStateFormat = "ERROR: %s";

// ---- Sky view ----
inline constexpr std::string_view kSkyNotUsed = "Not Used";
inline constexpr std::string_view kSkyUsed = "Used";
inline constexpr std::string_view kSkyTipFormat = "PRN: %d, Azimuth: %.2f, Elevation: %.2f, S/N: %d";

// ---- Viewer frames ----
inline constexpr std::string_view kNotConnected = "(not connected)";

// ---- Small controls ----
inline constexpr std::string_view kReceiverNotConnected = "Not connected";
inline constexpr std::string_view kReceiverRowFormat = "%s (Protocol: %s)";
inline constexpr int kBaudRates[] = {2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200};
inline constexpr std::string_view kFrameTitleSeparator = " - ";

// ---- Message windows ----
inline constexpr std::string_view kMsgViewHex = "Hex";
inline constexpr std::string_view kMsgViewStruct = "Struct";
inline constexpr std::string_view kMsgSend = "Send";
inline constexpr std::string_view kMsgRenew = "Renew message automatically";
inline constexpr std::string_view kMsgStatusFormat = "Status: %s";
// Age of the shown message: whole days, then hours, minutes and seconds.
inline constexpr std::string_view kMsgAgeFormat = "%d Days, %.2d:%.2d:%.2d";
inline constexpr std::string_view kMsgUpdateFailed =
    "Message data update failed. OK to discard changes, CANCEL to continue data editing.";
inline constexpr std::string_view kMsgSendFailed = "Message sending failed!";

} // namespace res

// The string-table text of id, or an empty string when the table has none.
std::string LoadResString(unsigned id);
