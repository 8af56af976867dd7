// "ComLink.so" over a pseudo-terminal pair: bytes written into the other end reach the receiver's
// history and listeners in order, and what the receiver sends comes out of the other end unchanged.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "core/PluginDll.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "tests/core/CoreTestUtil.h"

using namespace coretest;
using namespace std::chrono_literals;

namespace
{

// The controlling side of a pseudo-terminal; the receiver opens the other side by its path.
class CPseudoTerminal
{
public:
    CPseudoTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
        {
            char name[128] = {};
            if (::ptsname_r(master_, name, sizeof(name)) == 0)
            {
                slavePath_ = name;
            }
            termios settings{};
            ::tcgetattr(master_, &settings);
            ::cfmakeraw(&settings);
            ::tcsetattr(master_, TCSANOW, &settings);
        }
    }
    ~CPseudoTerminal()
    {
        if (master_ >= 0)
        {
            ::close(master_);
        }
    }
    bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& SlavePath() const { return slavePath_; }
    void Send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
            {
                done += static_cast<std::size_t>(n);
            }
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
            {
                return;
            }
        }
    }
    // Reads until want bytes arrived or the timeout passed.
    std::string Receive(std::size_t want, std::chrono::milliseconds timeout = 5s)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (got.size() < want && std::chrono::steady_clock::now() < end)
        {
            pollfd in{master_, POLLIN, 0};
            if (::poll(&in, 1, 50) > 0)
            {
                char buffer[512];
                const ssize_t n = ::read(master_, buffer, sizeof(buffer));
                if (n > 0)
                {
                    got.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        return got;
    }
    // Everything that arrives within the time.
    std::string Drain(std::chrono::milliseconds time) { return Receive(1u << 20, time); }

private:
    int master_ = -1;
    std::string slavePath_;
};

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
    CVXReceiver* receiver = MakeReceiver(pty.SlavePath());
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

TEST_F(ComLinkTest, RefusesPathsThatAreNoSerialPort)
{
    for (const std::string& path :
         {std::string("/etc/hostname"), std::string("/dev/null"), std::string("/nonexistent/ttyUSB0")})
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
    std::string name;
    std::vector<std::string> values;
    ASSERT_TRUE(device->GetProperty(1, &name, &values));
    EXPECT_EQ(values, std::vector<std::string>{"9600"});
    comLink_->ReleaseInstance(device);
}
