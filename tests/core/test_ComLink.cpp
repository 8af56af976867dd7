// "ComLink.so" over a pseudo-terminal pair: bytes written into the other end reach the receiver's
// history and listeners in order, and what the receiver sends comes out of the other end unchanged.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "core/PluginDll.h"
#include "core/ReceiverList.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/platform/SerialTestUtil.h"

using namespace coretest;
using namespace serialtest;
using namespace std::chrono_literals;

namespace
{

class ComLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NmeaLearnedTbpVariant().store(0);
        folder_ = std::make_unique<CTempProgramFolder>(
            std::vector<std::filesystem::path>{kOurPlugins / "ComLink.so"});
        core_ = std::make_unique<CVXCore>(folder_->Root());
        ASSERT_TRUE(core_->Init(&ui_));
        comLink_ = core_->FindDeviceDll("ComLink.dll");
        ASSERT_NE(comLink_, nullptr);
        CVXReceiver::SetOpenRetryDelay(1ms);
    }
    void TearDown() override
    {
        core_->Shutdown();
        core_.reset();
        CVXReceiver::SetOpenRetryDelay(200ms);
    }

    // A receiver on ComLink with one NMEA protocol and the device path set; not opened yet.
    CVXReceiver* MakeReceiver(const std::string& devicePath)
    {
        auto* receiver = new CVXReceiver();
        receiver->SetName("NMEA 1");
        EXPECT_TRUE(receiver->Create(comLink_, 0, false));
        receiver->AddProtocol(core_->GetProtocol(1, false));
        std::string name;
        std::vector<std::string> values;
        EXPECT_TRUE(receiver->GetDevice()->GetProperty(2, &name, &values));
        EXPECT_EQ(name, "DevicePath");
        EXPECT_TRUE(receiver->GetDevice()->SetProperty(2, name, {devicePath}));
        return receiver;
    }

    std::unique_ptr<CTempProgramFolder> folder_;
    CTestUi ui_;
    std::unique_ptr<CVXCore> core_;
    CVXPluginDll* comLink_ = nullptr;
};

} // namespace

TEST_F(ComLinkTest, SerialBytesReachHistoryAndListenersAndSentBytesComeOut)
{
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    CFakeSerialPorts ports(pty.Path());
    CVXReceiver* receiver = MakeReceiver(pty.Path());
    CTestListener listener;
    receiver->AddListener(&listener);
    ASSERT_TRUE(receiver->Open());
    EXPECT_EQ(comLink_->GetFirstInstance()->GetKindGuid(), kSerialDeviceKind);
    EXPECT_EQ(CVXReceiver::GetAppMode(), 1);

    // The version request of the open.
    const std::string request = pty.Receive(1);
    EXPECT_EQ(request.rfind("$PTRK", 0), 0u) << request;
    pty.Drain(50ms);

    // 60 sentences in odd pieces: the 50th makes the protocol ask again from the reader thread.
    std::string stream;
    for (int i = 0; i < 60; ++i)
    {
        stream += NumberedSentence(i);
    }
    for (std::size_t at = 0; at < stream.size(); at += 37)
    {
        pty.Send(stream.substr(at, 37));
    }
    ASSERT_TRUE(listener.WaitFor(1 + 60 + 1)); // open request, 60 sentences, the probe request
    const auto texts = listener.Texts();
    const auto serials = listener.Serials();
    std::vector<std::string> received;
    for (const auto& text : texts)
    {
        if (text.rfind("$PTRK", 0) != 0)
        {
            received.push_back(text + "\r\n");
        }
    }
    ASSERT_EQ(received.size(), 60u);
    for (int i = 0; i < 60; ++i)
    {
        EXPECT_EQ(received[static_cast<std::size_t>(i)], NumberedSentence(i));
    }
    EXPECT_TRUE(std::is_sorted(serials.begin(), serials.end()));
    EXPECT_NE(serials.front(), 0u);
    EXPECT_EQ(receiver->GetHistoryCount(), 1 + 60 + 1);
    EXPECT_EQ(pty.Receive(1).rfind("$PTRK", 0), 0u); // written from inside the reader thread's delivery
    pty.Drain(50ms);

    // A command comes out byte for byte.
    CMsgBase* command = nullptr;
    ASSERT_TRUE(receiver->CreateMsgByName(PROTOCOL_NMEA, "GPGLL", &command));
    ASSERT_TRUE(command->SetNmeaSentence(NumberedSentence(77).c_str()));
    ASSERT_TRUE(receiver->SendMsg(command));
    command->Release();
    EXPECT_EQ(pty.Receive(NumberedSentence(77).size()), NumberedSentence(77));

    // Closing joins the reader: bytes sent afterwards reach nobody.
    receiver->CloseDevice();
    EXPECT_FALSE(receiver->IsDeviceOpen());
    const int before = listener.count.load();
    pty.Send(NumberedSentence(99));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.count.load(), before);
    receiver->Destroy();
}

TEST_F(ComLinkTest, OpensOnlyPortsTheEnumerationLists)
{
    CPseudoTerminal listed;
    CPseudoTerminal unlisted;
    ASSERT_TRUE(listed.Ok() && unlisted.Ok());
    CFakeSerialPorts ports(listed.Path());
    // A path from a configuration: files, devices and terminals that are not listed are refused.
    for (const std::string& path :
         {std::string("/etc/hostname"), std::string("/dev/null"), std::string("/dev/tty"),
          std::string("/nonexistent/ttyUSB0"), unlisted.Path()})
    {
        SCOPED_TRACE(path);
        ui_.ClearLines();
        CVXReceiver* receiver = MakeReceiver(path);
        EXPECT_FALSE(receiver->Open());
        const auto lines = ui_.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("open failed"), std::string::npos) << lines.back();
        receiver->Destroy();
    }
    // The listed one, by its path and as port number 1 (the built-in configuration's way); number 2
    // does not exist.
    for (const auto& [path, number, opens] :
         {std::tuple{listed.Path(), "1", true}, std::tuple{std::string(), "1", true},
          std::tuple{std::string(), "2", false}})
    {
        SCOPED_TRACE(path + " #" + number);
        CVXReceiver* receiver = MakeReceiver(path);
        ASSERT_TRUE(receiver->GetDevice()->SetProperty(0, "DeviceNumber", {number}));
        EXPECT_EQ(receiver->Open(), opens);
        if (opens)
        {
            EXPECT_EQ(receiver->GetDevice()->GetPortInfo()->devicePath, listed.Path());
            const termios settings = listed.Settings();
            EXPECT_EQ(cfgetospeed(&settings), B4800);
        }
        receiver->Destroy();
    }
}

TEST_F(ComLinkTest, PropertiesCopyFromTheFirstInstanceAndBaudRateIsChecked)
{
    VXPluginObject* first = comLink_->GetFirstInstance();
    ASSERT_EQ(first->GetPropertyCount(), 3);
    EXPECT_TRUE(first->SetProperty(1, "Baudrate", {"115200"}));
    EXPECT_FALSE(first->SetProperty(1, "Speed", {"9600"})); // name must match
    auto* device = static_cast<VXDevice*>(comLink_->CreateInstance());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetBaudField(), 115200u);
    EXPECT_FALSE(device->SetBaudRate(0));
    EXPECT_FALSE(device->SetBaudRate(256001));
    EXPECT_TRUE(device->SetBaudRate(9600));
    auto baudProperty = [&]
    {
        std::string name;
        std::vector<std::string> values;
        EXPECT_TRUE(device->GetProperty(1, &name, &values));
        return values;
    };
    EXPECT_EQ(baudProperty(), std::vector<std::string>{"9600"});
    // Rates the port cannot run at are refused, by call or by property, and the old rate stays.
    EXPECT_FALSE(device->SetBaudRate(250000));
    EXPECT_FALSE(device->SetProperty(1, "Baudrate", {"250000"}));
    EXPECT_FALSE(device->SetProperty(1, "Baudrate", {"fast"}));
    EXPECT_EQ(device->GetBaudField(), 9600u);
    EXPECT_EQ(baudProperty(), std::vector<std::string>{"9600"});
    comLink_->ReleaseInstance(device);

    // On an open port as well, where the port itself keeps its speed.
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    CFakeSerialPorts ports(pty.Path());
    CVXReceiver* receiver = MakeReceiver(pty.Path());
    ASSERT_TRUE(receiver->Open());
    EXPECT_TRUE(receiver->GetDevice()->SetBaudRate(19200));
    EXPECT_FALSE(receiver->GetDevice()->SetBaudRate(250000));
    EXPECT_EQ(receiver->GetDevice()->GetBaudField(), 19200u);
    const termios settings = pty.Settings();
    EXPECT_EQ(cfgetospeed(&settings), B19200);
    receiver->Destroy();
}

// A fast line hands over a few bytes at a time: the reader lets them gather after each read instead of
// waking for every piece, and nothing is lost or reordered.
TEST_F(ComLinkTest, BytesInManySmallPiecesArriveWholeInFewBlocks)
{
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    CFakeSerialPorts ports(pty.Path());
    CVXReceiver* receiver = MakeReceiver(pty.Path());
    CTestListener listener;
    receiver->AddListener(&listener);
    ASSERT_TRUE(receiver->Open());
    EXPECT_EQ(pty.Receive(1).rfind("$PTRK", 0), 0u);
    pty.Drain(50ms);
    CTestIndicator* indicator = ui_.LastIndicator();
    ASSERT_NE(indicator, nullptr);
    indicator->Clear();

    std::string stream;
    for (int i = 0; i < 40; ++i)
    {
        stream += NumberedSentence(i);
    }
    constexpr std::size_t kPiece = 16;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < stream.size(); at += kPiece)
    {
        pty.Send(stream.substr(at, kPiece));
        std::this_thread::sleep_for(2ms);
    }
    const auto sending = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(listener.WaitFor(1 + 40));
    std::string received;
    for (const auto& text : listener.Texts())
    {
        if (text.rfind("$PTRK", 0) != 0)
        {
            received += text + "\r\n";
        }
    }
    EXPECT_EQ(received, stream);
    const auto flashes = indicator->Flashes();
    const auto blocks = std::count_if(flashes.begin(), flashes.end(),
                                      [](const std::string& flash) { return flash.rfind("rx", 0) == 0; });
    // Every block but the last is followed by a pause of 20 ms: no more blocks than pauses fit into
    // the time the pieces took to send (one block per piece, over 100, without the pause).
    EXPECT_LE(blocks, sending / 20ms + 2) << "pieces: " << (stream.size() + kPiece - 1) / kPiece;
    receiver->CloseDevice();
    receiver->Destroy();
}

namespace
{

// Whether this process holds a descriptor of the file at path (also one whose name is gone).
bool HoldsFile(const std::string& path)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
    {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (!linkError && (target == path || target.rfind(path + " ", 0) == 0))
        {
            return true;
        }
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The lines of the event console that hold the text.
std::vector<std::string> LinesWith(CTestUi& ui, const std::string& text)
{
    std::vector<std::string> found;
    for (const std::string& line : ui.Lines())
    {
        if (line.find(text) != std::string::npos)
        {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace

// A port whose other end closes under a running receiver (as a receiver pulled out): everything read
// before was delivered, the failure is said once and held on the error light, the port is let go at
// once, the receiver stays listed, and pause and resume open it again as soon as a terminal is found
// under its path, without the cut-off sentence joining the first bytes of the new connection.
TEST_F(ComLinkTest, APortWhoseOtherEndClosesIsReportedOnceLetGoAndOpenedAgainOnResume)
{
    auto first = std::make_unique<CPseudoTerminal>();
    ASSERT_TRUE(first->Ok());
    const std::string firstPath = first->Path();
    CTempProgramFolder scratch({}); // a folder for the link, removed at the end
    const std::string link = (scratch.Root() / "gps").string();
    std::filesystem::create_symlink(firstPath, link);
    CFakeSerialPorts ports(link);
    CVXReceiver* receiver = MakeReceiver(link);
    CTestListener listener;
    receiver->AddListener(&listener);
    ASSERT_TRUE(receiver->Open());
    EXPECT_EQ(first->Receive(1).rfind("$PTRK", 0), 0u);
    first->Drain(50ms);
    CTestIndicator* indicator = ui_.LastIndicator();
    ASSERT_NE(indicator, nullptr);

    // Five sentences and the beginning of a sixth, read before the other end closes.
    const std::string cut = NumberedSentence(5);
    std::string before;
    for (int i = 0; i < 5; ++i)
    {
        before += NumberedSentence(i);
    }
    first->Send(before + cut.substr(0, 12));
    ASSERT_TRUE(listener.WaitFor(1 + 5));
    std::this_thread::sleep_for(150ms); // the reader has taken the piece of the sixth as well
    first.reset();
    // Its node is gone, as a pulled-out receiver's is: the freed terminal number may meanwhile be
    // another program's.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(scratch.Root() / "unplugged", link);

    const std::string lost = "Receiver \"NMEA 1\" lost its device: " + firstPath +
                             " went away (hang-up). Its recordings stay open; pause and resume it, or apply "
                             "Edit connection, once the device is back.";
    ASSERT_TRUE(WaitUntil([&] { return !LinesWith(ui_, "lost its device").empty(); }));
    std::this_thread::sleep_for(300ms); // said once, not again
    EXPECT_EQ(LinesWith(ui_, "lost its device"), std::vector<std::string>{lost});
    auto holds = [&]
    {
        std::vector<std::string> found;
        for (const std::string& flash : indicator->Flashes())
        {
            if (flash.rfind("hold", 0) == 0)
            {
                found.push_back(flash);
            }
        }
        return found;
    };
    EXPECT_EQ(holds(), std::vector<std::string>{"hold1"});
    EXPECT_EQ(listener.count.load(), 1 + 5);
    EXPECT_FALSE(receiver->IsDeviceOpen());
    EXPECT_TRUE(receiver->IsDeviceLost());
    EXPECT_EQ(receiver->GetState(), kStateOnline);
    EXPECT_FALSE(HoldsFile(firstPath)) << "the port was not let go";
    // Every view words the state alike: what went away, until the device is open again.
    const std::string lostText = "Device lost: " + firstPath + " went away (hang-up)";
    EXPECT_EQ(receiver->GetStateText(), lostText);
    const std::vector<ConnectionRow> rows = GetConnectionRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].receiver, receiver);

    // Resumed before the device is back: the open fails, the line names the receiver, its port and
    // the cause, and the receiver stays listed and lost.
    ASSERT_TRUE(receiver->SetState(kStatePaused));
    EXPECT_EQ(receiver->GetStateText(), "Paused; device lost: " + firstPath + " went away (hang-up)");
    EXPECT_FALSE(receiver->SetState(kStateOnline));
    EXPECT_EQ(receiver->GetState(), kStateFailed);
    EXPECT_TRUE(ui_.HasLine("Couldn't open device " + firstPath + " of receiver \"NMEA 1\": " + link +
                            " is not a serial port of this machine"))
        << ::testing::PrintToString(LinesWith(ui_, "Couldn't open device"));
    EXPECT_TRUE(receiver->IsDeviceLost());
    EXPECT_EQ(receiver->GetStateText(), lostText);
    EXPECT_EQ(GetConnectionRows().size(), 1u);

    // Back under the same path: pause and resume open it; the light is let go.
    CPseudoTerminal second;
    ASSERT_TRUE(second.Ok());
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second.Path(), link);
    ASSERT_TRUE(receiver->SetState(kStatePaused));
    ASSERT_TRUE(receiver->SetState(kStateOnline));
    EXPECT_TRUE(receiver->IsDeviceOpen());
    EXPECT_FALSE(receiver->IsDeviceLost());
    EXPECT_EQ(receiver->GetStateText(), "Online");
    EXPECT_EQ(holds(), (std::vector<std::string>{"hold1", "hold0"}));
    EXPECT_EQ(receiver->GetDevice()->GetPortInfo()->devicePath, second.Path());

    // The rest of the cut-off sentence is not taken as its end; the next whole one arrives.
    second.Send(cut.substr(12) + NumberedSentence(6));
    ASSERT_TRUE(listener.WaitFor(1 + 5 + 1));
    std::this_thread::sleep_for(100ms);
    const std::vector<std::string> texts = listener.Texts();
    ASSERT_EQ(texts.size(), 1u + 5 + 1);
    EXPECT_EQ(texts.back() + "\r\n", NumberedSentence(6));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), cut.substr(0, cut.size() - 2)), 0);
    receiver->Destroy();
}
