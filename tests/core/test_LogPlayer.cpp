// "LogPlayer.so": a recorded raw log played into a receiver at a pace, and receivers that end while
// their device threads are still delivering.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "core/PluginDll.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "tests/core/CoreTestUtil.h"

using namespace coretest;
using namespace std::chrono_literals;

namespace
{

const std::filesystem::path kCapture = std::filesystem::path(SARLO_TEST_DATA) / "nmea" / "gga-rmc.bin";

void CountMessage(void* context, CMsgBase*)
{
    ++*static_cast<int*>(context);
}

int MessagesIn(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CNmeaProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    int count = 0;
    protocol.SetMsgCallback(&CountMessage, &count);
    protocol.Feed(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<unsigned>(data.size()));
    return count;
}

class LogPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<CTempProgramFolder>(
            std::vector<std::filesystem::path>{kOurPlugins / "LogPlayer.so"});
        core_ = std::make_unique<CVXCore>(folder_->Root());
        ASSERT_TRUE(core_->Init(&ui_));
        player_ = core_->FindDeviceDll("LogPlayer.so");
        ASSERT_NE(player_, nullptr);
        CVXReceiver::SetOpenRetryDelay(1ms);
    }
    void TearDown() override
    {
        core_->Shutdown();
        core_.reset();
        CVXReceiver::SetOpenRetryDelay(200ms);
    }

    CVXReceiver* MakeReceiver(const std::string& file, const std::string& pace,
                              const std::string& name = "Log")
    {
        auto* receiver = new CVXReceiver();
        receiver->SetName(name);
        EXPECT_TRUE(receiver->Create(player_, 0, true));
        receiver->AddProtocol(core_->GetProtocol(1, false));
        EXPECT_TRUE(receiver->GetDevice()->SetProperty(0, "FileName", {file}));
        EXPECT_TRUE(receiver->GetDevice()->SetProperty(1, "BytesPerSecond", {pace}));
        return receiver;
    }

    std::unique_ptr<CTempProgramFolder> folder_;
    CTestUi ui_;
    std::unique_ptr<CVXCore> core_;
    CVXPluginDll* player_ = nullptr;
};

} // namespace

TEST_F(LogPlayerTest, PlaysTheWholeLogAtItsPace)
{
    const int expected = MessagesIn(kCapture);
    ASSERT_GT(expected, 0);
    const auto size = static_cast<double>(std::filesystem::file_size(kCapture));
    // A pace that makes the file last about a quarter of a second.
    const int pace = static_cast<int>(size / 0.25);
    CVXReceiver* receiver = MakeReceiver(kCapture.string(), std::to_string(pace));
    CTestListener listener;
    receiver->AddListener(&listener);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(receiver->Open());
    ASSERT_TRUE(listener.WaitFor(expected));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.count.load(), expected); // once, and no version request
    EXPECT_EQ(receiver->GetHistoryCount(), expected);
    receiver->Destroy();
}

// At one byte a second the capture plays for over two minutes: closing stops the play instead of
// waiting for its end, so it ends far within the deadline, however late the scheduler runs it.
TEST_F(LogPlayerTest, ClosingStopsASlowPlay)
{
    const auto playSeconds = std::chrono::seconds(std::filesystem::file_size(kCapture));
    ASSERT_GT(playSeconds, 120s);
    CVXReceiver* receiver = MakeReceiver(kCapture.string(), "1");
    ASSERT_TRUE(receiver->Open());
    std::this_thread::sleep_for(20ms);
    auto closed = std::async(std::launch::async, [receiver] { receiver->Destroy(); });
    EXPECT_EQ(closed.wait_for(30s), std::future_status::ready) << "closing waits for the play to end";
}

TEST_F(LogPlayerTest, AMissingFileFailsTheOpenWithItsName)
{
    CVXReceiver* receiver = MakeReceiver("/nonexistent/log.bin", "0", "Missing");
    EXPECT_FALSE(receiver->Open());
    EXPECT_TRUE(ui_.HasLine("Receiver \"Missing\" open failed: Cannot open log file /nonexistent/log.bin."));
    receiver->Destroy();
}

// Only regular files play: a named pipe (whose open would wait for a writer for good), a folder or a
// device is refused at once with a message; a link to a log plays.
TEST_F(LogPlayerTest, OnlyRegularFilesAreOpened)
{
    const std::filesystem::path pipe = folder_->Root() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe.string(), folder_->Root().string(), std::string("/dev/zero")})
    {
        SCOPED_TRACE(path);
        auto opened = std::async(std::launch::async,
                                 [&]
                                 {
                                     CVXReceiver* receiver = MakeReceiver(path, "0", "Odd");
                                     const bool result = receiver->Open();
                                     receiver->Destroy();
                                     return result;
                                 });
        if (opened.wait_for(5s) != std::future_status::ready)
        {
            // Let the blocked open go on (a writer end makes it return) before failing.
            ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
            FAIL() << "the open blocks";
        }
        EXPECT_FALSE(opened.get());
        EXPECT_TRUE(ui_.HasLine("Receiver \"Odd\" open failed: " + path +
                                " is not a log file (only regular files are played)."));
    }
    const std::filesystem::path link = folder_->Root() / "link.bin";
    std::filesystem::create_symlink(kCapture, link);
    CVXReceiver* receiver = MakeReceiver(link.string(), "0");
    CTestListener listener;
    receiver->AddListener(&listener);
    ASSERT_TRUE(receiver->Open());
    EXPECT_TRUE(listener.WaitFor(MessagesIn(kCapture)));
    receiver->Destroy();
}

// A listener that looks messages up across all receivers on the device thread, while the GUI thread
// ends every receiver: ending them must not wait for a device thread that waits for the registry.
TEST_F(LogPlayerTest, ReleaseAllWhileDeviceThreadsSearchTheRegistry)
{
    // A long log: the capture many times over.
    const auto longLog = folder_->Root() / "long.bin";
    {
        std::ifstream in(kCapture, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(longLog, std::ios::binary);
        for (int i = 0; i < 2000; ++i)
        {
            out << data;
        }
    }
    std::vector<std::unique_ptr<CTestListener>> listeners;
    for (int i = 0; i < 3; ++i)
    {
        CVXReceiver* receiver = MakeReceiver(longLog.string(), "0", "R" + std::to_string(i));
        listeners.push_back(std::make_unique<CTestListener>());
        listeners.back()->onMessage = [](CMsgBase* message)
        {
            if (CMsgBase* found = CVXReceiver::FindHistoryMessageAll(message->GetSerial()))
            {
                found->Release();
            }
        };
        receiver->AddListener(listeners.back().get());
        ASSERT_TRUE(receiver->Open());
    }
    ASSERT_TRUE(listeners.back()->WaitFor(100));
    auto done = std::async(std::launch::async, [&] { core_->CloseAllReceivers(); });
    if (done.wait_for(10s) != std::future_status::ready)
    {
        ADD_FAILURE() << "ending the receivers deadlocked";
        std::quick_exit(1);
    }
    EXPECT_EQ(CVXReceiver::GetCount(), 0);
}
