// "ComLink.so" over a pseudo-terminal pair: bytes written into the other end reach the receiver's
// history and listeners in order, and what the receiver sends comes out of the other end unchanged.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/PluginDll.h"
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
