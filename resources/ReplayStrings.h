// The texts of the replay windows: the control panel, the replay window with its timeline, and the
// marker and manual entry dialogs.
#pragma once

#include <string_view>

namespace res
{

// ---- Replay panel ----
inline constexpr std::string_view kReplayFilename = "Filename";
inline constexpr std::string_view kReplaySpeed = "Speed";
inline constexpr std::string_view kReplaySlowest = "0.1x";
inline constexpr std::string_view kReplayRealTime = "1x";
inline constexpr std::string_view kReplayFastest = "10x";
inline constexpr std::string_view kReplayMax = "max";
inline constexpr std::string_view kReplayRewind = "Rewind";
inline constexpr std::string_view kReplayPause = "Pause";
inline constexpr std::string_view kReplayPlay = "Play";
inline constexpr std::string_view kReplayStep = "Step";
// What the panel shows as the file name while it plays a receiver's kept messages.
inline constexpr std::string_view kReplayAutomaticLog = "AUTOMATIC LOG";

// ---- Replay window ----
inline constexpr std::string_view kReplayControls = "Controls";
inline constexpr std::string_view kReplaySynchronize = "Synchronize";
inline constexpr std::string_view kReplayInsertMarker = "Insert marker";
inline constexpr std::string_view kReplayRemoveMarker = "Remove marker";
inline constexpr std::string_view kReplayPlayFromMarker = "Play from marker";
inline constexpr std::string_view kReplayTo = "to";

// ---- Timeline menu ----
inline constexpr std::string_view kTimelinePosition = "Position";
inline constexpr std::string_view kTimelineMarker = "Marker";
inline constexpr std::string_view kTimelineByte = "Byte";
inline constexpr std::string_view kTimelineTime = "Time";
inline constexpr std::string_view kTimelineEnterMarker = "Enter Marker";
inline constexpr std::string_view kTimelineEnterPosition = "Enter Position";
inline constexpr std::string_view kTimelineOffsetNotPlaced =
    "No message of this log starts at that byte offset, so the marker has no place on the timeline and was not added.";

// ---- Marker and entry dialogs ----
inline constexpr std::string_view kMarkerDialogTitle = "Remove timeline markers";
inline constexpr std::string_view kMarkerColumnIndex = "Index";
inline constexpr std::string_view kMarkerColumnTime = "Time";
inline constexpr std::string_view kEntryDays = "Days";
inline constexpr std::string_view kEntryTimeOfDay = "hh:mm:ss";
inline constexpr std::string_view kEntryByteOffset = "Byte Offset";

} // namespace res
