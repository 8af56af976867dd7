// Texts of the TBP and NMEA command dialogs: captions, status lines and answer formats.
#pragma once

#include <string_view>

namespace res
{

// ---- Captions ----
inline constexpr std::string_view kTbpCommandTitle = "TBP Command";
inline constexpr std::string_view kNmeaCommandTitle = "NMEA Command";
inline constexpr std::string_view kCmdReceivers = "Receivers : ";
inline constexpr std::string_view kCmdVersionInfo = "Version Info";
inline constexpr std::string_view kCmdGetVersion = "Get Version";
inline constexpr std::string_view kCmdStartModes = "Start modes";
inline constexpr std::string_view kCmdStartModeNames[] = {"Cold", "Warm", "Hot", "Fast", "Auto"};
inline constexpr std::string_view kCmdStart = "Start";
inline constexpr std::string_view kCmdStopModes = "Stop Modes";
inline constexpr std::string_view kCmdStop = "Stop";
inline constexpr std::string_view kCmdSleep = "Sleep";
inline constexpr std::string_view kCmdDatum = "Datum";
inline constexpr std::string_view kCmdSend = "&Send";
inline constexpr std::string_view kCmdClose = "Close";
inline constexpr std::string_view kCmdPortSettings = "Port Settings";
inline constexpr std::string_view kCmdBaudRate = "Baud Rate";
// TBP dialog.
inline constexpr std::string_view kCmdTbpMask = "TBP message mask";
inline constexpr std::string_view kCmdPortTbp = "TBP";
inline constexpr std::string_view kCmdSwitchToNmea = "Switch to NMEA Protocol";
// NMEA dialog.
inline constexpr std::string_view kCmdOutputConfig = "Output Configuration";
inline constexpr std::string_view kCmdNmeaMask = "NMEA message mask";
inline constexpr std::string_view kCmdSentenceNames[] = {"GGA", "GLL", "GSA", "GSV", "RMC", "VTG", "ZDA", "DTM"};
inline constexpr std::string_view kCmdPortNmea = "NMEA";
inline constexpr std::string_view kCmdSwitchToTbp = "Switch to TBP Protocol";
inline constexpr std::string_view kCmdNmeaCommand = "NMEA command : ";
inline constexpr std::string_view kCmdAgpsMode = "AGPS mode";
inline constexpr std::string_view kCmdInputProtocol = "Input Protocol";
inline constexpr std::string_view kCmdOutputProtocol = "Output Protocol";

// ---- Status field ----
inline constexpr std::string_view kStatusErrorAnswer = " ERROR! The Embedded Sarlo sent error message:\n";
inline constexpr std::string_view kStatusNoAnswer =
    " ERROR! The request has not been received...\n Please check the board and cable.";
inline constexpr std::string_view kStatusNotSent =
    " ERROR! The message has not been sent.\n Please check connection settings, the board and cable.";
// A receiver that is not online takes no commands: the reason instead of the cable.
// %s: the title of the receiver's replay window, whose closing offers to take it back online.
inline constexpr std::string_view kStatusNotSentReplay =
    " ERROR! The message has not been sent.\n The receiver is replaying: close its window \"%s\" and answer"
    " Yes to take it back online.";
inline constexpr std::string_view kStatusNotSentLogPlayer =
    " ERROR! The message has not been sent.\n The receiver is replaying a recorded log: it takes no "
    "commands.";
inline constexpr std::string_view kStatusNotSentPaused =
    " ERROR! The message has not been sent.\n The receiver is paused: resume it in File > Pause.";
// The receiver's state text (what went away) follows the first line.
inline constexpr std::string_view kStatusNotSentDeviceLost =
    " ERROR! The message has not been sent.\n %s.\n Once it is plugged in again: Pause, then Resume in"
    " File > Pause, or Apply in File > Edit Connection.";
// A command the receiver's protocol could not build is not sent.
inline constexpr std::string_view kStatusNotBuilt =
    " ERROR! The message has not been sent.\n The command could not be built for this receiver.";
inline constexpr std::string_view kStatusSent = " The message has been sent.";
inline constexpr std::string_view kStatusWaiting = " Waiting answer...";
inline constexpr std::string_view kStatusSelectReceiver = " Please select receiver.";
inline constexpr std::string_view kStatusSelectTbpReceiver = " Please select TBP receiver.";
inline constexpr std::string_view kStatusNoConnection =
    " Establish an connection before trying to send. Close this dialog and press the Connect icon.";
inline constexpr std::string_view kStatusSelectConnection =
    " Select a connection from the \"Receivers\" dropdown list.";
// The receiver the dialog commanded was closed: the dialog names it and the one it chose instead.
inline constexpr std::string_view kStatusReceiverClosedOther =
    " The receiver \"%s\" was closed: commands now go to \"%s\".";
inline constexpr std::string_view kStatusReceiverClosedNone = " The receiver \"%s\" was closed.";
// The receiver the dialog commanded is still there but has no protocol the dialog commands any more.
inline constexpr std::string_view kStatusReceiverUnlistedOther =
    " The receiver \"%s\" has no NMEA or TBP protocol any more: commands now go to \"%s\".";
inline constexpr std::string_view kStatusReceiverUnlistedNone =
    " The receiver \"%s\" has no NMEA or TBP protocol any more.";
inline constexpr std::string_view kStatusNeedDollar = " NMEA message must begin with '$'.";
// Typed text is one sentence: a line break inside it would put a second sentence on the wire.
inline constexpr std::string_view kStatusNoLineBreaks =
    " The NMEA message must be one line: remove the line breaks from it.";
inline constexpr std::string_view kStatusSwitchToTbp =
    " Warning!\n This will command the reciever to switch the port protocol to TBP.\n After sending this "
    "command, close the dialog and check that the currect protocol\n now is changed to TBP.";
inline constexpr std::string_view kStatusSwitchToNmea =
    " Warning!\n This will command the reciever to switch the port protocol to NMEA.\n After sending this "
    "command, close the dialog and check that the currect protocol\n now is changed to NMEA.";
// Start with no start mode chosen would send a stop: nothing is sent.
inline constexpr std::string_view kStatusChooseStartMode =
    " The message has not been sent.\n Choose a start mode (Cold, Warm, Hot, Fast or Auto) first.";
inline constexpr std::string_view kStatusAnswerReceived = "\nAnswer has been received.";
inline constexpr std::string_view kStatusAnswer = "\nAnswer:\n";

// ---- Version answer ----
inline constexpr std::string_view kTbpVersionFormat = "TBP_%02u.%02u";
inline constexpr std::string_view kVersionFormatFirst =
    "S/W Version:\t%s\nBaseBand Type:\t%u\nFlash Type:\t%u\nTBP Version:\t%s\nRFIC: %u\tRF Mode: %u\tRF CS: "
    "%u\nMCLK: %u";
inline constexpr std::string_view kVersionFormatSecond =
    "S/W Version:\t%s\nBaseBand Type:\t%u\nFlash Type:\t%u\nTBP Version:\t%s\nRFIC: %u, RF Mode: %u, RF CS: "
    "%u, TCXO PPB: %u, TCXO FRQ: %u\nNOMINAL MCLK: %u, NOMINAL MCLK FRACTION: %u";

// ---- NMEA dialog ----
// The receiver's UART configuration: input|output protocol (hexadecimal) and the baud rate.
inline constexpr std::string_view kUartConfigFormat = "$PTRK,CONFIG,00,%x,0,1000,%d,0*cc";
// Per-user profile section and key prefix of the command history.
inline constexpr std::string_view kNmeaHistorySection = "NmeaCommandHistory";
inline constexpr std::string_view kNmeaHistoryKey = "CmdHistItem";

} // namespace res
