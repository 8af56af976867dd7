// The built-in default configuration: the state file the program starts from when it has no
// configuration of its own. Kept as text in the core, so the headless core has it too, and parsed
// from memory (never through a file).
#include "core/DefaultConfiguration.h"

#include "xml/XmlNode.h"

namespace
{

// The configuration as written by hand; BuiltInDefaultConfiguration gives it in the form the state
// file writer uses (declaration, CR LF line ends).
constexpr const char* kDefaultConfiguration = R"xml(<?xml version="1.0" encoding="utf-8"?>
<Sarlo_Workbench_State_File>
  <Settings>
    <Measurement_Unit System="0"/>
    <Date Format="%Y-%m-%d"/>
    <Height_Unit System="0"/>
    <Protocols NMEA="0" TBP="1"/>
    <Tagging>
      <Tag Index="0" Key="37289984" String="TAG"/>
      <Tag Index="1" Key="37683200" String="ENTRY"/>
      <Tag Index="2" Key="37748736" String="EXIT"/>
      <Tag Index="3" Key="37814272" String="MARK"/>
    </Tagging>
  </Settings>
  <Output_Console Visible="1" Docked="1" NavConTimeInUTC="0">
    <DockWindow>
      <WindowSettings>
        <Position Left="0" Right="1028" Top="0" Bottom="131"/>
        <MaxPosition X="-1" Y="-1"/>
        <MinPosition X="-1" Y="-1"/>
        <Configuration Flags="0" ShowCmd="1"/>
      </WindowSettings>
    </DockWindow>
  </Output_Console>
  <GUI_Bars Toolbar_Visible="1" Statusbar_Visible="1"/>
  <Receiver_List Count="1">
    <Receiver Name="NMEA 1" DLL="ComLink.dll" Index="1">
      <Property_List PropertyCount="2">
        <Property Index="0" Name="DeviceNumber" Value_0="1"/>
        <Property Index="1" Name="Baudrate" Value_0="4800"/>
      </Property_List>
      <Protocol_List ProtocolCount="1">
        <Protocol Name="NMEA"/>
      </Protocol_List>
    </Receiver>
  </Receiver_List>
  <Viewer_List Count="5">
    <Viewer DLL="FixTable.dll">
      <WindowSettings>
        <Position Left="0" Right="458" Top="0" Bottom="219"/>
        <MaxPosition X="-1" Y="-1"/>
        <MinPosition X="-1" Y="-1"/>
        <Configuration Flags="0" ShowCmd="1"/>
      </WindowSettings>
      <Receiver_List ReceiverCount="1">
        <Receiver Name="NMEA 1"/>
      </Receiver_List>
      <Property_List PropertyCount="1">
        <Property Index="0" Name="Protocol" Value_0="0"/>
      </Property_List>
    </Viewer>
    <Viewer DLL="CarrierBars.dll">
      <WindowSettings>
        <Position Left="458" Right="1022" Top="1" Bottom="219"/>
        <MaxPosition X="-1" Y="-1"/>
        <MinPosition X="-1" Y="-1"/>
        <Configuration Flags="0" ShowCmd="1"/>
      </WindowSettings>
      <Receiver_List ReceiverCount="1">
        <Receiver Name="NMEA 1"/>
      </Receiver_List>
      <Property_List PropertyCount="3">
        <Property Index="0" Name="ShowAllPRNs" Value_0="1"/>
        <Property Index="1" Name="ScaleMin" Value_0="10"/>
        <Property Index="2" Name="ScaleMax" Value_0="60"/>
      </Property_List>
    </Viewer>
    <Viewer DLL="SatDome.dll">
      <WindowSettings>
        <Position Left="-2" Right="231" Top="219" Bottom="474"/>
        <MaxPosition X="-6" Y="-32"/>
        <MinPosition X="-1" Y="-1"/>
        <Configuration Flags="0" ShowCmd="1"/>
      </WindowSettings>
      <Receiver_List ReceiverCount="1">
        <Receiver Name="NMEA 1"/>
      </Receiver_List>
      <Property_List PropertyCount="1">
        <Property Index="0" Name="ElevationMask" Value_0="5"/>
      </Property_List>
    </Viewer>
    <Viewer DLL="TrackMap.dll">
      <WindowSettings>
        <Position Left="232" Right="621" Top="219" Bottom="473"/>
        <MaxPosition X="-6" Y="-32"/>
        <MinPosition X="-1" Y="-1"/>
        <Configuration Flags="0" ShowCmd="1"/>
      </WindowSettings>
      <Receiver_List ReceiverCount="1">
        <Receiver Name="NMEA 1"/>
      </Receiver_List>
      <Property_List PropertyCount="10">
        <Property Index="1" Name="Bilinear" Value_0="0"/>
        <Property Index="2" Name="North_Arrow" Value_0="0"/>
        <Property Index="3" Name="ShowMarkers" Value_0="1"/>
        <Property Index="4" Name="MapBorder" Value_0="0"/>
        <Property Index="5" Name="ShowGrid" Value_0="1"/>
        <Property Index="6" Name="XYRatio" Value_0="0" Value_1="1" Value_2="1"/>
        <Property Index="7" Name="MapMode" Value_0="1"/>
        <Property Index="8" Name="ShowLocationPoints" Value_0="0"/>
        <Property Index="9" Name="Receiver" Value_0="NMEA 1" Value_1="10000" Value_2="0" Value_3="32512"/>
      </Property_List>
    </Viewer>
    <Viewer DLL="TrendChart.dll">
      <WindowSettings>
        <Position Left="621" Right="1021" Top="219" Bottom="474"/>
        <MaxPosition X="-1" Y="-1"/>
        <MinPosition X="-1" Y="-1"/>
        <Configuration Flags="0" ShowCmd="1"/>
      </WindowSettings>
      <Receiver_List ReceiverCount="1">
        <Receiver Name="NMEA 1"/>
      </Receiver_List>
      <Property_List PropertyCount="12">
        <Property Index="0" Name="UsedDataItem" Value_0="2"/>
        <Property Index="1" Name="SelectedPRNumbers" Value_0="1"/>
        <Property Index="2" Name="RangeAutoScale" Value_0="1"/>
        <Property Index="3" Name="RangeValueMinMax" Value_0="88.209999" Value_1="89.040001"/>
        <Property Index="4" Name="TimeAutoScale" Value_0="1"/>
        <Property Index="5" Name="TimeMin" Value_0="2005" Value_1="7" Value_2="17" Value_3="18" Value_4="36" Value_5="17"/>
        <Property Index="6" Name="TimeMax" Value_0="2005" Value_1="7" Value_2="17" Value_3="18" Value_4="37" Value_5="4"/>
        <Property Index="7" Name="ZoomActivate" Value_0="0"/>
        <Property Index="8" Name="ZoomRangeMinMax" Value_0="0.000000" Value_1="0.000000"/>
        <Property Index="9" Name="ZoomTimeMin" Value_0="2005" Value_1="7" Value_2="17" Value_3="11" Value_4="48" Value_5="57"/>
        <Property Index="10" Name="ZoomTimeMax" Value_0="2005" Value_1="7" Value_2="17" Value_3="11" Value_4="48" Value_5="57"/>
        <Property Index="11" Name="ShowTimeStamps" Value_0="0"/>
      </Property_List>
    </Viewer>
  </Viewer_List>
</Sarlo_Workbench_State_File>)xml";

} // namespace

// Gives the literal itself, without a parse or a copy. The view points into static storage, so it
// stays valid for the whole run and may be kept. Its bytes differ from those of
// BuiltInDefaultConfiguration, so the two must not be compared or swapped where the exact file
// content matters.
std::string_view BuiltInDefaultConfigurationSource()
{
    // The length is found by scanning to the terminating NUL, so the view ends right after the
    // closing root tag, with no newline behind it. The raw literal opens directly before the XML
    // declaration because a declaration is only allowed at the very start of a document; a line
    // break put there would make the text malformed.
    return kDefaultConfiguration;
}

// Parses the literal and writes it out again on the first call, then returns the same string on
// each later call. The result is empty when the literal does not parse, so a caller has to check
// for that before it writes or loads the text.
const std::string& BuiltInDefaultConfiguration()
{
    // A function-local static is initialised once, on the first call and not at program start.
    // When several threads make the first call together, one runs the lambda and the others wait
    // for it, so no lock is needed here. The string is const from then on and can be read from any
    // thread.
    static const std::string text = []
    {
        // The tree lives only inside the lambda; after the first call just the written string
        // remains in memory.
        CXmlNode document;
        // The input is compiled in, so whether this fails depends on the literal and not on the
        // user's disk. A tag left open while editing the literal still builds and shows up only
        // here, at run time. The returned pointer is only tested, because the writing below starts
        // from the document itself.
        if (document.LoadFromString(kDefaultConfiguration) == nullptr)
        {
            // The empty string is stored in the static like a good result: later calls return it
            // again without another attempt to parse, and nothing is reported from here.
            return std::string();
        }
        // The layout comes from the XML writer and not from the literal, so spacing changed by
        // hand in the literal does not have to match a written file. The header passed here is the
        // one SaveDefaults in core/PluginDll.cpp gives to Save.
        return document.WriteToString(kXmlHeader);
    }();
    // A reference to the static, so repeated calls copy nothing; a caller that wants to change the
    // text needs its own copy.
    return text;
}
