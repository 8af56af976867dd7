// The texts of the connection dialogs (new, edit, disconnect, pause) and of the protocol switch.
// Standard library only.
#pragma once

#include <string_view>

namespace res
{

// ---- Shared by the connection dialogs ----
inline constexpr std::string_view kColumnName = "Name";
inline constexpr std::string_view kColumnDeviceName = "Device Name";
inline constexpr std::string_view kActiveConnections = "Active connections";
inline constexpr std::string_view kNameLabel = "Name";
inline constexpr std::string_view kErrorNameMissing = " - receiver name is missing\n";
inline constexpr std::string_view kErrorNameTaken = " - receiver with this name already exists\n";
inline constexpr std::string_view kErrorNoProtocol = " - no protocol given\n";
inline constexpr std::string_view kErrorsHeading = "Receiver can't be created due the following errors:\n";

// ---- New connection ----
inline constexpr std::string_view kNewConnectionTitle = "New Connection";
inline constexpr std::string_view kConnectionGroup = "Connection: ";
inline constexpr std::string_view kDeviceTypeLabel = "Device type";
inline constexpr std::string_view kReceiverOutGroup = "Receiver Out: ";
inline constexpr std::string_view kReceiverInGroup = "Receiver In: ";
inline constexpr std::string_view kProtocolChoices[] = {"NMEA", "TBP", "AGPS 3GPP", "AGPS 3GPP2"};
inline constexpr std::string_view kSettingsGroupNew = "Settings: ";
inline constexpr std::string_view kCreateButton = "Create";
inline constexpr std::string_view kCloseButton = "Close";
// The default name: the protocol text (or a device kind's own) and the free index.
inline constexpr std::string_view kDefaultNameFormat = "%s %d";
inline constexpr std::string_view kProtocolTexts[] = {"NMEA", "TBP"};
inline constexpr std::string_view kFileProtocolFormat = "File %s";
inline constexpr std::string_view kTbpOnlyProtocolText = "WinSarlo";
inline constexpr std::string_view kDeviceCreateFailed = "Failed to create VXDevice: %s";
inline constexpr std::string_view kProtocolInitFailedNew = "Protocol initialization failed for receiver: %s";
// The device's reason follows, or kOpenFailedUnknown when it gave none.
inline constexpr std::string_view kOpenFailedNew = "Receiver \"%s\" can't be opened:\n%s";
inline constexpr std::string_view kOpenFailedUnknown = "the device gave no reason";

// ---- Edit connection ----
inline constexpr std::string_view kEditConnectionTitle = "Edit Connection";
inline constexpr std::string_view kApplyButton = "Apply";
inline constexpr std::string_view kSettingsGroupEdit = "Settings";
inline constexpr std::string_view kDiscardQuestion = "Discard changes in receiver settings?";
// The same changes when the program was ended by a signal while the dialog was open.
inline constexpr std::string_view kEditsDroppedAtExit =
    "The program is ending: the unapplied changes to receiver %s in Edit Connection were dropped.";
inline constexpr std::string_view kProtocolInitFailedEdit = "Protocol initialization failed for receiver: %s.";
inline constexpr std::string_view kNewSettingsSet = "New settings successfully set (%s)";
inline constexpr std::string_view kReopenFailed = "ERROR: Could not re-open receiver! (%s)";
// Settings the device refused while it was still open; the device's reason follows.
inline constexpr std::string_view kApplyRefused =
    "Receiver \"%s\" keeps its connection: the new settings can't be used.\n%s";

// ---- Disconnect and pause ----
inline constexpr std::string_view kDisconnectTitle = "Disconnect";
inline constexpr std::string_view kCancelButton = "Cancel";
inline constexpr std::string_view kDisconnectButton = "Disconnect";
inline constexpr std::string_view kReplayOnlineButton = "Replay/Online";
inline constexpr std::string_view kPauseTitle = "Pause";
inline constexpr std::string_view kColumnStatus = "Status";
inline constexpr std::string_view kPauseButton = "Pause";
inline constexpr std::string_view kResumeButton = "Resume";
// A receiver's state as every view words it (CVXReceiver::GetStateText).
inline constexpr std::string_view kStatusOnline = "Online";
inline constexpr std::string_view kStatusPaused = "Paused";
inline constexpr std::string_view kStatusReplay = "Replay";
inline constexpr std::string_view kStatusNotOpen = "Not open";
// The device's own words for what went away follow ("/dev/ttyUSB0 went away (hang-up)").
inline constexpr std::string_view kStatusDeviceLost = "Device lost: %s";
inline constexpr std::string_view kStatusPausedDeviceLost = "Paused; device lost: %s";
// A reopen that failed (Pause and Resume, the end of a replay): receiver, port, the device's reason.
inline constexpr std::string_view kReopenDeviceFailed = "Couldn't open device %s of receiver \"%s\": %s";

// ---- Protocol switch ----
inline constexpr std::string_view kSwitchedNmeaName = "NMEA %d";
inline constexpr std::string_view kSwitchedTbpName = "TBP %d";
inline constexpr std::string_view kSwitchFailedRestored =
    "Protocol switch failed: \"%s\" could not be opened; receiver \"%s\" is back as it was.";
inline constexpr std::string_view kSwitchFailedLost =
    "Protocol switch failed: \"%s\" could not be opened, and receiver \"%s\" could not be brought back.";

} // namespace res
