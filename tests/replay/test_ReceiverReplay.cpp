// A receiver fed a real capture switches to replay with the real replayer: its kept messages come
// again, in order, on the receiver's own message road.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReplayTestUtil.h"
#include "core/RecordingServices.h"
#include "replay/Replayer.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/plugins/FakeDevice.h"

namespace
{

using namespace coretest;
using namespace replaytest;

// Only the replayer of the recording and replay services.
class ReplayOnlyServices : public IRecordingServices
{
public:
    ReplayOnlyServices() { SetRecordingServices(this); }
    ~ReplayOnlyServices() override { SetRecordingServices(nullptr); }
    IMsgLogWriter* CreateLogWriter(LogType, int, const CRinexSettings*) override { return nullptr; }
    IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() override { return nullptr; }
    ILogMarkerList* CreateMarkerList() override { return nullptr; }
    IReplayer* CreateReplayer() override
    {
        made = new CReplayer;
        return made;
    }

    CReplayer* made = nullptr;
};

std::vector<std::string> CaptureSentences(const std::string& file, std::size_t count)
{
    std::ifstream in(std::string(SARLO_SHARED_DATA) + "/nmea-real/" + file, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (out.size() < count && std::getline(in, line))
    {
        if (!line.empty() && line[0] == '$')
        {
            if (line.back() != '\r')
            {
                line += '\r';
            }
            out.push_back(line + "\n");
        }
    }
    return out;
}

TEST(ReceiverReplay, KeptMessagesOfARealCaptureComeAgainInOrder)
{
    CTempProgramFolder folder(std::vector<std::filesystem::path>{kFakePlugins / "AlphaDevice.so"});
    ReplayOnlyServices services;
    FakeViewFactory views;
    CTestUi ui;
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));
    CVXPluginDll* alpha = core.FindDeviceDll("AlphaDevice.so");
    ASSERT_NE(alpha, nullptr);

    auto* receiver = new CVXReceiver();
    receiver->SetName("NMEA 1");
    ASSERT_TRUE(receiver->Create(alpha, 0, false));
    receiver->AddProtocol(core.GetProtocol(1, false));
    ASSERT_TRUE(receiver->Open());
    CTestListener listener;
    ASSERT_TRUE(receiver->AddListener(&listener));
    const std::vector<std::string> capture = CaptureSentences("mtk-3301.log", 40);
    ASSERT_EQ(capture.size(), 40U);
    for (const std::string& sentence : capture)
    {
        static_cast<CFakeDevice*>(receiver->GetDevice())->Deliver(sentence);
    }
    const std::vector<std::string> live = listener.Texts();
    ASSERT_GE(live.size(), 30U);  // a few sentences of the capture do not decode

    ASSERT_TRUE(receiver->SetState(kStateReplay));
    EXPECT_EQ(receiver->GetState(), kStateReplay);
    ASSERT_NE(services.made, nullptr);
    CReplayer& replayer = *services.made;
    EXPECT_EQ(views.Last()->fileName, "AUTOMATIC LOG");
    const auto kept = static_cast<std::size_t>(receiver->GetHistoryCount());
    ASSERT_GE(kept, live.size());

    replayer.SetUseMaxSpeed(true);
    replayer.Command(kReplayPlay);
    ASSERT_TRUE(FakeClock::WaitUntil([&] { return listener.Texts().size() == live.size() + kept; }));
    ASSERT_TRUE(FakeClock::WaitUntil([&] { return replayer.GetState() == kReplayRewind; }));
    const std::vector<std::string> all = listener.Texts();
    const std::vector<std::string> replayed(all.end() - static_cast<std::ptrdiff_t>(live.size()), all.end());
    EXPECT_EQ(replayed, live);
    EXPECT_EQ(receiver->GetHistoryCount(), static_cast<int>(kept)) << "replayed messages are not kept again";

    // Back online: the receiver closes and deletes its replayer.
    EXPECT_TRUE(receiver->SetState(kStateOnline));
    receiver->RemoveListener(&listener);
    receiver->Destroy();
    core.Shutdown();
}

} // namespace
