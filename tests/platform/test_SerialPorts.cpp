// Serial-port enumeration over a fake sysfs tree, the completion of port names, and the test switch
// that lists pseudo-terminals in place of the machine's ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/SerialPorts.h"
#include "tests/platform/SerialTestUtil.h"

using platform::SerialPort;
using PortInfo = platform::SerialPort;
using namespace platform;
using namespace serialtest;

namespace
{

// A fresh folder under the system's temporary folder, removed at the end.
class CTempFolder
{
public:
    CTempFolder()
        : root_(std::filesystem::temp_directory_path() / ("sarlo-serial-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~CTempFolder() { std::filesystem::remove_all(root_); }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

std::vector<std::string> Paths(const std::vector<SerialPort>& ports)
{
    std::vector<std::string> paths;
    for (const SerialPort& port : ports)
    {
        paths.push_back(port.devicePath);
    }
    return paths;
}

} // namespace

TEST(SerialPorts, CompletingNames)
{
    struct Case
    {
        const char* friendly;
        const char* portName;
        const char* wantFriendly;
        const char* wantDescription;
    };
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
    CTempFolder root;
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
        if (*tty.type != '\0')
        {
            std::ofstream(sys / tty.name / "type") << tty.type << "\n";
        }
    }
    std::filesystem::create_symlink("../../ttyUSB0", byId / "usb-Maker_GPS_123-if00-port0");

    std::vector<PortInfo> ports;
    EnumSerialPortsIn(ports, false, sys, "/dev", byId);
    std::vector<std::string> names;
    for (const auto& port : ports)
    {
        names.push_back(port.portName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyS2", "ttyS10", "ttyUSB0"}));
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[3].devicePath, "/dev/ttyUSB0");
    EXPECT_EQ(ports[3].friendlyName, "usb-Maker_GPS_123-if00-port0 (ttyUSB0)");
    EXPECT_EQ(ports[3].description, "usb-Maker_GPS_123-if00-port0");
    EXPECT_EQ(ports[3].usb, 1);
    EXPECT_EQ(ports[2].portNumber, 10);
    EXPECT_EQ(ports[1].usb, 0);
    EXPECT_EQ(ports[1].friendlyName, "ttyS2");

    // With the probe, none of these paths opens.
    EnumSerialPortsIn(ports, true, sys, root.Root() / "nodev", byId);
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

TEST(SerialPorts, TheTestSwitchListsOnlyPseudoTerminals)
{
    CPseudoTerminal first;
    CPseudoTerminal second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    CTempFolder root;
    const auto link = root.Root() / "link-to-pty";
    std::filesystem::create_symlink(second.Path(), link);
    std::vector<SerialPort> ports{SerialPort{}};
    {
        // Other terminals, devices and files named in the list are left out; a link counts as its target.
        CFakeSerialPorts fake("/dev/tty:" + first.Path() + "::/dev/null:/etc/hostname:/dev/pts/ptmx:" +
                              link.string() + ":/dev/ttyS0:/nonexistent");
        EnumSerialPorts(ports, true);
        EXPECT_EQ(Paths(ports), (std::vector<std::string>{first.Path(), second.Path()}));
        ASSERT_EQ(ports.size(), 2u);
        EXPECT_EQ(ports[0].portName, first.Path().substr(5));
        EXPECT_EQ(ports[0].friendlyName, ports[0].portName);
        EXPECT_EQ(ports[0].portNumber, std::stoi(first.Path().substr(9)));
    }
    // Set but empty, as every test program starts: no port at all.
    EnumSerialPorts(ports, false);
    EXPECT_TRUE(ports.empty());
}

// What an open() or lock failure says to the user: held by another opener, not permitted, or failing.
// Driven by errno values, so that the permission case is covered also where the tests run as root.
TEST(SerialPorts, OpenFailuresAreToldApart)
{
    const struct
    {
        int error;
        SerialPortState state;
        const char* label;
    } cases[] = {
        {0, SerialPortState::Free, ""},
        {EBUSY, SerialPortState::Busy, "in use"},
        {EWOULDBLOCK, SerialPortState::Busy, "in use"},
        {EACCES, SerialPortState::NoPermission, "no permission"},
        {EPERM, SerialPortState::NoPermission, "no permission"},
        {EIO, SerialPortState::Broken, "cannot be opened"},
        {ENOENT, SerialPortState::Broken, "cannot be opened"},
        {ENXIO, SerialPortState::Broken, "cannot be opened"},
        {ENODEV, SerialPortState::Broken, "cannot be opened"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ClassifySerialOpenError(c.error), c.state);
        EXPECT_EQ(SerialPortLabel(c.state), c.label);
    }
    EXPECT_EQ(SerialPortProblem({SerialPortState::Busy, EWOULDBLOCK}, "/dev/ttyUSB0"),
              "/dev/ttyUSB0 is in use by another program");
    EXPECT_EQ(SerialPortProblem({SerialPortState::Broken, EIO}, "/dev/ttyUSB0"),
              "Cannot open /dev/ttyUSB0: Input/output error");
    EXPECT_EQ(SerialPortProblem({}, "/dev/ttyUSB0"), "");
}

// "No permission" names the device's group where joining it would help, and only there.
TEST(SerialPorts, NoPermissionNamesTheGroupToJoin)
{
    const ::group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr)
    {
        GTEST_SKIP() << "no dialout group here";
    }
    const gid_t dialoutGid = dialout->gr_gid;
    std::vector<gid_t> mine(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    ::getgroups(static_cast<int>(mine.size()), mine.data());
    if (::getegid() == dialoutGid || std::find(mine.begin(), mine.end(), dialoutGid) != mine.end())
    {
        GTEST_SKIP() << "this user is in the dialout group";
    }
    CTempFolder root;
    const std::string device = (root.Root() / "ttyUSB0").string();
    std::ofstream(device).put('x');
    if (::chown(device.c_str(), static_cast<uid_t>(-1), dialoutGid) != 0)
    {
        GTEST_SKIP() << "cannot give the file to the dialout group";
    }
    const SerialPortCheck refused{SerialPortState::NoPermission, EACCES};
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    EXPECT_EQ(MissingDeviceGroup(device), "dialout");
    EXPECT_EQ(SerialPortProblem(refused, device),
              "Cannot open " + device + ": no permission: add the user to the dialout group");
    // A group without read and write access would not help.
    ASSERT_EQ(::chmod(device.c_str(), 0640), 0);
    EXPECT_EQ(MissingDeviceGroup(device), "");
    EXPECT_EQ(SerialPortProblem(refused, device), "Cannot open " + device + ": no permission");
    // Nor would a group the process is in already.
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    ASSERT_EQ(::chown(device.c_str(), static_cast<uid_t>(-1), ::getegid()), 0);
    EXPECT_EQ(MissingDeviceGroup(device), "");
}

// The probe of a real terminal: free, held by another open's lock, missing, and (not as root, whom
// modes do not bind) not permitted.
TEST(SerialPorts, CheckingAPortOpensItAndLetsItGo)
{
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    EXPECT_EQ(CheckSerialPort(pty.Path()).state, SerialPortState::Free);
    const int holder = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_TRUE(LockSerialPort(holder));
    EXPECT_EQ(CheckSerialPort(pty.Path()).state, SerialPortState::Busy);
    EXPECT_TRUE(IsSerialPortBusy(pty.Path()));
    ::close(holder);
    EXPECT_EQ(CheckSerialPort(pty.Path()).state, SerialPortState::Free);
    EXPECT_FALSE(IsSerialPortBusy(pty.Path()));

    const SerialPortCheck missing = CheckSerialPort("/dev/pts/nonexistent");
    EXPECT_EQ(missing.state, SerialPortState::Broken);
    EXPECT_EQ(missing.error, ENOENT);

    if (::geteuid() != 0)
    {
        ASSERT_EQ(::chmod(pty.Path().c_str(), 0), 0);
        const SerialPortCheck refused = CheckSerialPort(pty.Path());
        EXPECT_EQ(refused.state, SerialPortState::NoPermission);
        EXPECT_EQ(refused.error, EACCES);
        ::chmod(pty.Path().c_str(), 0620);
    }
}
