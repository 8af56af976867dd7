// Small value types shared by the host and the plug-ins: window handles, the port record, log types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SerialPorts.h"

// An opaque window of the user interface: in the GUI build exactly a QWidget* converted to void*
// (ui/kit/PluginWindow.h converts both ways); null for none. The core never looks inside it: it only
// hands it between plug-ins and the user-interface services. Settings pages: pluginapi/SettingsPage.h.
using WindowHandle = void*;

// One serial port of the machine. Every plug-in object carries one (VXPluginObject::GetPortInfo), so
// that the host can list and compare the ports its device plug-ins use.
using PortInfo = platform::SerialPort;

// The log types of recordings (the writers themselves belong to recording and replay). Receivers use
// LT_TBP_RAW for TBP and LT_ASCII for NMEA and pass any other value through.
enum LogType : std::int32_t
{
    LT_UNDEFINED = 0, // a writer without a file
    LT_XML = 1,
    LT_TBP_RAW = 2,
    LT_ASCII = 3,
    LT_GML = 4,
    LT_NMEA_ASCII = 5,
    LT_TRACE = 6,
    LT_GPX = 7,
    LT_GPX_NMEA = 8,
    LT_RINEX = 9
};

// Display name of a log type: "XML", "TBP-raw", "ASCII", "GML Log", "NMEA ASCII", "Trace Log", "GPX",
// "GPX (NMEA)", "Rinex v2.11"; "Undefined" for any other value. A literal (static storage).
inline const char* LogTypeName(LogType type)
{
    switch (type)
    {
    case LT_XML:
        return "XML";
    case LT_TBP_RAW:
        return "TBP-raw";
    case LT_ASCII:
        return "ASCII";
    case LT_GML:
        return "GML Log";
    case LT_NMEA_ASCII:
        return "NMEA ASCII";
    case LT_TRACE:
        return "Trace Log";
    case LT_GPX:
        return "GPX";
    case LT_GPX_NMEA:
        return "GPX (NMEA)";
    case LT_RINEX:
        return "Rinex v2.11";
    case LT_UNDEFINED:
        break;
    }
    return "Undefined";
}

// Settings record of RINEX logging; receivers only pass a pointer to it on to the log writer.
struct CRinexSettings;

// Saved placement of a window (the state file's WindowSettings element). The user interface gives
// the numbers their meaning; the core only stores and hands them on. Pixels.
struct WindowPlacement
{
    // The window's rectangle in its normal (neither minimised nor maximised) state.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    // Position of the maximised and of the minimised window.
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::uint32_t flags = 0;
    // 1 normal, 2 minimised, 3 maximised.
    std::uint32_t showCmd = 0;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// What a viewer is told of the settings. Made for one call of VXViewer::SetDisplaySettings: the viewer
// copies what it keeps.
struct DisplaySettings
{
    bool imperialUnits = false;
    // Heights above the ellipsoid (else above mean sea level).
    bool heightAboveEllipsoid = false;
    // strftime-style format of dates.
    std::string dateFormat;
    // The texts of the four tags, tag 0 first.
    std::vector<std::string> tagTexts;
};
