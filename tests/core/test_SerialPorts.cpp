// Serial-port enumeration over a fake sysfs tree, the completion of port names, and safe file names.
#include <gtest/gtest.h>

#include <fstream>

#include "core/FileNames.h"
#include "core/SerialPorts.h"
#include "tests/core/CoreTestUtil.h"

using namespace coretest;

// Runs CompletePortNames, EnumSerialPortsIn and SafeFileName against known input. The naming tests
// go through tables and put the input in the trace of a failure. The enumeration tests pass in the
// folders to walk, built on disk or deliberately absent. No state passes from one test to the
// next.
TEST(SerialPorts, CompletingNames)
{
    struct Case
    {
        const char* friendly;
        const char* portName;
        const char* wantFriendly;
        const char* wantDescription;
    };
    // Only a port name in brackets at the very end is cut off: "USB Serial (ttyUSB0)" gives "USB
    // Serial", but "Foo (ttyS1) x" stays whole. " (ttyS2)" stays whole too, as cutting would leave
    // nothing. An empty friendly name is filled from the port name.
    for (const Case& c :
         {Case{"USB Serial (ttyUSB0)", "ttyUSB0", "USB Serial (ttyUSB0)", "USB Serial"},
          Case{"Foo (ttyS1) x", "ttyS1", "Foo (ttyS1) x", "Foo (ttyS1) x"},
          Case{" (ttyS2)", "ttyS2", " (ttyS2)", " (ttyS2)"}, Case{"", "ttyACM0", "ttyACM0", "ttyACM0"}})
    {
        SCOPED_TRACE(c.friendly);
        PortInfo port;
        port.friendlyName = c.friendly;
        port.portName = c.portName;
        CompletePortNames(port);
        EXPECT_EQ(port.friendlyName, c.wantFriendly);
        EXPECT_EQ(port.description, c.wantDescription);
    }
}

TEST(SerialPorts, WalksTheTtyClassInNaturalOrder)
{
    CTempProgramFolder root({});
    const auto sys = root.Root() / "sys";
    const auto devices = root.Root() / "devices";
    const auto byId = root.Root() / "by-id";
    std::filesystem::create_directories(devices / "usb1" / "1-1");
    std::filesystem::create_directories(devices / "platform" / "serial8250");
    std::filesystem::create_directories(byId);
    // name, device folder (empty: no device link), UART type file ("" for none)
    struct Tty
    {
        const char* name;
        const char* device;
        const char* type;
    };
    for (const Tty& tty :
         {Tty{"ttyS10", "platform/serial8250", "4"}, Tty{"ttyS2", "platform/serial8250", "4"},
          Tty{"ttyS3", "platform/serial8250", "0"}, Tty{"ttyUSB0", "usb1/1-1", ""}, Tty{"tty1", "", ""},
          Tty{"ttyACM0", "usb1/1-1", ""}, Tty{"console", "", ""}})
    {
        std::filesystem::create_directories(sys / tty.name);
        if (*tty.device != '\0')
        {
            std::filesystem::create_directory_symlink(devices / tty.device, sys / tty.name / "device");
        }
        // ttyS3 has type 0 and is left out of the result, while ttyS2 and ttyS10 with type 4 are
        // in it. ttyUSB0 has no type file and is still listed.
        if (*tty.type != '\0')
        {
            std::ofstream(sys / tty.name / "type") << tty.type << "\n";
        }
    }
    // The test creates no node for this link to reach; the name of the link alone supplies the
    // friendly name of ttyUSB0.
    std::filesystem::create_symlink("../../ttyUSB0", byId / "usb-Maker_GPS_123-if00-port0");

    std::vector<PortInfo> ports;
    EnumSerialPortsIn(ports, false, sys, "/dev", byId);
    std::vector<std::string> names;
    for (const auto& port : ports)
    {
        names.push_back(port.portName);
    }
    // tty1 and console have no device link and are missing. Numbers compare by value, so ttyS2
    // comes before ttyS10.
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyS2", "ttyS10", "ttyUSB0"}));
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[3].devicePath, "/dev/ttyUSB0");
    EXPECT_EQ(ports[3].friendlyName, "usb-Maker_GPS_123-if00-port0 (ttyUSB0)");
    EXPECT_EQ(ports[3].description, "usb-Maker_GPS_123-if00-port0");
    EXPECT_EQ(ports[3].usb, 1);
    EXPECT_EQ(ports[1].usb, 0);
    EXPECT_EQ(ports[1].friendlyName, "ttyS2");

    // With the probe, none of these paths opens.
    EnumSerialPortsIn(ports, true, sys, root.Root() / "nodev", byId);
    // The list held four ports before this call, so old entries have to be dropped as well.
    EXPECT_TRUE(ports.empty());
}

TEST(SerialPorts, AnUnreadableClassFolderIsThrownAsText)
{
    std::vector<PortInfo> ports{PortInfo{}};
    try
    {
        EnumSerialPortsIn(ports, false, "/nonexistent/sarlo/tty", "/dev", "/nonexistent");
        FAIL() << "no failure thrown";
    }
    catch (const std::string& message)
    {
        EXPECT_EQ(message.rfind("Could not read /nonexistent/sarlo/tty.", 0), 0u) << message;
    }
    EXPECT_TRUE(ports.empty());
}

TEST(FileNames, NamesFromOutsideStayInsideTheirFolder)
{
    struct Case
    {
        const char* name;
        const char* safe;
    };
    // Slash, backslash, colon and tab each become one underscore. Dots stay unless they are the
    // whole name, and an empty name stays empty.
    for (const Case& c : {Case{"NMEA 1", "NMEA 1"}, Case{"../../etc/passwd", ".._.._etc_passwd"},
                          Case{"..", "_"}, Case{".", "_"}, Case{"a\\b:c", "a_b_c"},
                          Case{"tab\there", "tab_here"}, Case{"", ""}, Case{"x.log", "x.log"}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileName(c.name), c.safe);
    }
}
