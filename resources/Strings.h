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
inline constexpr std::string_view kCommandLineHelp = "Command line support:\nplease provide a command line "
                                                     "in the format:\n\n\"Sarlo Workbench\" -i input.tbp -o "
                                                     "output.gml";
inline constexpr std::string_view kConverterMissing = "The log converter is not part of this build: %s -> %s";
inline constexpr std::string_view kDefaultsMissing =
    "The built-in default configuration is not available yet.";
inline constexpr std::string_view kDefaultsNotWritten = "The default configuration could not be written: %s";

// ---- Main window ----
inline constexpr std::string_view kTitleFormat = "%s [%s]";
inline constexpr std::string_view kConsoleBarTitle = "Output console";
inline constexpr std::string_view kFileConnectionsWarning =
    "Next time this configuration will not be loaded because file connection was set up!";
inline constexpr std::string_view kMenuFile = "&File";
inline constexpr std::string_view kMenuExit = "E&xit";
inline constexpr std::string_view kMenuHelp = "&Help";
inline constexpr std::string_view kMenuAbout = "&About Sarlo Workbench...";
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

// ---- Status bar ----
inline constexpr std::string_view kTipRx = "RX";
inline constexpr std::string_view kTipTx = "TX";
inline constexpr std::string_view kTipError = "ERROR";
inline constexpr std::string_view kTipProtocolsOpen = " (";
inline constexpr std::string_view kTipProtocolsSeparator = ", ";
inline constexpr std::string_view kTipProtocolsClose = ")";
inline constexpr std::string_view kTipRecord = " (Record)";
inline constexpr std::string_view kTipOnline = " (Online)";
inline constexpr std::string_view kTipReplay = " (Replay)";

// ---- Sky view ----
inline constexpr std::string_view kSkyNotUsed = "Not Used";
inline constexpr std::string_view kSkyUsed = "Used";
inline constexpr std::string_view kSkyTipFormat = "PRN: %d, Azimuth: %.2f, Elevation: %.2f, S/N: %d";

// ---- Viewer frames ----
inline constexpr std::string_view kNotConnected = "(not connected)";
inline constexpr std::string_view kFrameTitleSeparator = " - ";

} // namespace res

// The string-table text of id, or an empty string when the table has none.
std::string LoadResString(unsigned id);
