// A recording under a source faster than its writer: the queue keeps its bound and the delivering
// thread waits for room, Stop returns while the writer hangs in a write and the drain still writes
// everything queued, and a recording whose file is removed fails with one line and leaves the list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Receiver.h"
#include "core/RecordingServices.h"
#include "datafiles/RecordingServices.h"
#include "recording/HeadlessRecording.h"
#include "recording/LogFormatWriter.h"
#include "recording/LogWriter.h"
#include "tests/messages/StubMsg.h"
#include "tests/recording/GatedDisk.h"
#include "tests/recording/RecordingTestUtil.h"

using namespace std::chrono_literals;

namespace
{

// Generous: only a hang reaches it.
constexpr auto kDeadline = 60s;

template <class Condition>
bool WaitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

using rectest::Gate;
using rectest::GatedServices;

// Feeds sentences, one block each, on a thread of its own, as a device does.
class Feeder
{
public:
    Feeder(CHeadlessRecording& recording, int count)
        : thread_([this, &recording, count] {
              for (int n = 0; n < count; ++n)
              {
                  const std::string text = coretest::NumberedSentence(n);
                  recording.Feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
                  fed.store(n + 1);
              }
              done.store(true);
          })
    {
    }
    ~Feeder() { thread_.join(); }
    std::atomic<int> fed{0};
    std::atomic<bool> done{false};

private:
    std::thread thread_;
};

class RecordingBound : public ::testing::Test
{
protected:
    void SetUp() override { SetRecordingServices(&services_); }
    void TearDown() override
    {
        services_.gate.Open();
        FinishStoppedRecordings();
        SetRecordingServices(nullptr);
    }
    // Lines of the recording's file that are records.
    static int Records(const std::filesystem::path& file)
    {
        return rectest::CountOf(rectest::ReadFile(file), "m\n");
    }

    GatedServices services_;
    rectest::TempFolder folder_;
};

constexpr int kMessages = 3 * static_cast<int>(CVXMsgLogWriter::kMaxQueuedMessages);

} // namespace

TEST_F(RecordingBound, TheQueueKeepsItsBoundAndTheSourceWaitsSoNothingIsLost)
{
    CHeadlessRecording recording(new CNmeaProtocol(), "bound");
    ASSERT_TRUE(recording.Start(LT_GPX, folder_.Path(), "bound"));
    CRecordingRoom* room = services_.writer->GetRoom();
    ASSERT_NE(room, nullptr);
    {
        Feeder feeder(recording, kMessages);
        // Without a bound the whole input would be queued at once; with one the feeder waits.
        ASSERT_TRUE(WaitUntil([&] { return feeder.done.load() || room->GetWaiting() > 0; }));
        EXPECT_FALSE(feeder.done.load());
        EXPECT_EQ(room->GetWaiting(), 1);
        // One block (one sentence) may go beyond the bound, no more.
        EXPECT_LE(room->GetMessages(), CVXMsgLogWriter::kMaxQueuedMessages + 1);
        EXPECT_LT(feeder.fed.load(), kMessages);
        services_.gate.Open();
    }
    EXPECT_TRUE(recording.Stop());
    ASSERT_EQ(recording.GetFiles().size(), 1u);
    EXPECT_EQ(Records(recording.GetFiles().front()), kMessages);
}

TEST_F(RecordingBound, StopReturnsWhileTheWriterHangsAndTheDrainWritesEverythingQueued)
{
    rectest::LineCapture console;
    CHeadlessRecording recording(new CNmeaProtocol(), "hung");
    ASSERT_TRUE(recording.Start(LT_GPX, folder_.Path(), "hung"));
    CVXMsgLogWriter* writer = services_.writer;
    CRecordingRoom* room = writer->GetRoom();
    Feeder feeder(recording, kMessages);
    ASSERT_TRUE(WaitUntil([&] { return feeder.done.load() || room->GetWaiting() > 0; }));
    ASSERT_FALSE(feeder.done.load());
    const std::filesystem::path file = recording.GetFiles().front();
    // The feeder waits for room and nothing more comes in: what is queued now is what is to be written.
    const std::uint64_t queued = writer->GetQueuedCount();

    // The Stop dialog's call, while the writer hangs in a write.
    auto stop = std::async(std::launch::async, [&] { return recording.GetReceiver()->StopLog(LT_GPX, 0); });
    // On a failed assertion the disk comes back before the call above is waited for.
    const std::shared_ptr<void> openAtEnd(nullptr, [this](void*) { services_.gate.Open(); });
    ASSERT_EQ(stop.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(stop.get());
    EXPECT_EQ(recording.GetReceiver()->GetLogCount(), 0);
    // A stopping recording holds up no delivering thread.
    EXPECT_TRUE(WaitUntil([&] { return feeder.done.load(); }));

    services_.gate.Open();
    FinishStoppedRecordings();
    EXPECT_EQ(Records(file), static_cast<int>(queued));
    EXPECT_NE(rectest::ReadFile(file).find("end\n"), std::string::npos);
    const std::vector<std::string> lines = console.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], platform::FormatC("Recording into %s finished.", {file.filename().string()}));
}

// A serial device's thread hands its bytes straight to the receiver and may not wait for a stalled
// disk: it waits a short time for room, then the recording leaves its messages out, counts them and
// says once how many it could not keep. What was queued is still written.
TEST_F(RecordingBound, ASourceThatCannotWaitLeavesMessagesOutWhileTheDiskStalls)
{
    rectest::LineCapture console;
    CHeadlessRecording recording(new CNmeaProtocol(), "stalled");
    ASSERT_TRUE(recording.Start(LT_GPX, folder_.Path(), "stalled"));
    CVXMsgLogWriter* writer = services_.writer;
    CVXReceiver* receiver = recording.GetReceiver();
    std::atomic<bool> done{false};
    std::thread device([&] {
        for (int n = 0; n < kMessages; ++n)
        {
            const std::string text = coretest::NumberedSentence(n);
            receiver->OnData(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint16_t>(text.size()));
        }
        done.store(true);
    });
    {
        // On a failed assertion the disk comes back before the thread is joined.
        const std::shared_ptr<void> openAtEnd(nullptr, [this](void*) { services_.gate.Open(); });
        // The whole input goes through while the writer still hangs in its first record.
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        EXPECT_EQ(writer->GetHandledCount(), 0u);
        EXPECT_LE(writer->GetQueuedCount(), CVXMsgLogWriter::kMaxQueuedMessages + 1);
    }
    device.join();
    const std::uint64_t queued = writer->GetQueuedCount();
    EXPECT_TRUE(recording.Stop());
    const std::filesystem::path file = recording.GetFiles().front();
    EXPECT_EQ(Records(file), static_cast<int>(queued));
    const std::vector<std::string> lines = console.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], platform::FormatC("Recording into %s could not keep %llu messages: the disk did not take them "
                                          "in time.",
                                          {file.filename().string(), static_cast<unsigned long long>(kMessages - queued)}));
}

// Ending a recording whose writer hangs in a write waits at most 2 s, then says which file is
// incomplete; the writer is kept aside and goes once the disk answers.
TEST_F(RecordingBound, EndingARecordingWaitsForAHungWriterOnlySoLong)
{
    rectest::LineCapture console;
    CHeadlessRecording recording(new CNmeaProtocol(), "hung");
    ASSERT_TRUE(recording.Start(LT_GPX, folder_.Path(), "hung"));
    const std::filesystem::path file = recording.GetFiles().front();
    const std::string text = coretest::NumberedSentence(1);
    recording.Feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ASSERT_TRUE(WaitUntil([&] { return services_.gate.arrived.load() > 0; }));
    const std::shared_ptr<void> openAtEnd(nullptr, [this](void*) { services_.gate.Open(); });
    auto stop = std::async(std::launch::async, [&] { return recording.Stop(); });
    ASSERT_EQ(stop.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(stop.get());
    const std::vector<std::string> lines = console.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], platform::FormatC("Recording into %s is incomplete: the disk did not take its last records "
                                          "within 2 s.",
                                          {file.string()}));
    // Kept aside, and named as not written whole (the program's exit status says so).
    EXPECT_EQ(IncompleteRecordingFiles(), std::vector<std::string>{file.string()});
    // The disk answers: the writer ends its file and is deleted.
    services_.gate.Open();
    EXPECT_TRUE(WaitUntil([] { return FinishStoppedRecordings() == 0; }));
    EXPECT_EQ(rectest::ReadFile(file), "m\nend\n");
    EXPECT_TRUE(IncompleteRecordingFiles().empty());
}

// A stall that lasts until the recording ends (the program's exit): the writer thread never gets to
// say what was left out, so the Stop that gives up on it says it, before the file is named
// incomplete.
TEST_F(RecordingBound, AStallThatLastsToTheEndStillSaysWhatWasLeftOut)
{
    rectest::LineCapture console;
    CHeadlessRecording recording(new CNmeaProtocol(), "stalled");
    ASSERT_TRUE(recording.Start(LT_GPX, folder_.Path(), "stalled"));
    CVXMsgLogWriter* writer = services_.writer;
    CVXReceiver* receiver = recording.GetReceiver();
    const std::shared_ptr<void> openAtEnd(nullptr, [this](void*) { services_.gate.Open(); });
    std::thread device([&] {
        for (int n = 0; n < kMessages; ++n)
        {
            const std::string text = coretest::NumberedSentence(n);
            receiver->OnData(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint16_t>(text.size()));
        }
    });
    device.join();
    const std::uint64_t queued = writer->GetQueuedCount();
    ASSERT_LT(queued, static_cast<std::uint64_t>(kMessages));
    const std::filesystem::path file = recording.GetFiles().front();
    auto stop = std::async(std::launch::async, [&] { return recording.Stop(); });
    ASSERT_EQ(stop.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(stop.get());
    const std::vector<std::string> lines = console.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], platform::FormatC("Recording into %s could not keep %llu messages: the disk did not take them "
                                          "in time.",
                                          {file.filename().string(), static_cast<unsigned long long>(kMessages - queued)}));
    EXPECT_EQ(lines[1], platform::FormatC("Recording into %s is incomplete: the disk did not take its last records "
                                          "within 2 s.",
                                          {file.string()}));
    // Said once: the writer thread, once the disk answers, has nothing more to tell.
    services_.gate.Open();
    EXPECT_TRUE(WaitUntil([] { return FinishStoppedRecordings() == 0; }));
    EXPECT_TRUE(console.Take().empty());
}

// A header that waits at the gate: the writer thread hangs in its first write, holding the file.
class GatedHeader : public CLogFormatWriter
{
public:
    explicit GatedHeader(Gate& gate) : gate_(gate) {}
    char* GetHeader() override
    {
        gate_.Pass();
        return nullptr;
    }
    char* GetFooter() override { return nullptr; }
    char* FormatMessage(CMsgBase*) override { return nullptr; }

private:
    Gate& gate_;
};

// A tag key pressed while the writer hangs in a write: the GUI thread waits only a short time, the
// tag is left out and counted with the stall.
TEST_F(RecordingBound, ATagWaitsOnlyBrieflyForAHungWriter)
{
    rectest::LineCapture console;
    GatedHeader header(services_.gate);
    CVXMsgLogWriter writer(LT_ASCII, 0, &header, nullptr);
    ASSERT_TRUE(writer.Open(folder_.Path().string(), std::string(), "tagged.x"));
    ASSERT_TRUE(WaitUntil([&] { return services_.gate.arrived.load() > 0; }));
    {
        const std::shared_ptr<void> openAtEnd(nullptr, [this](void*) { services_.gate.Open(); });
        auto tag = std::async(std::launch::async, [&] { return writer.WriteTag("hello", 7); });
        ASSERT_EQ(tag.wait_for(kDeadline), std::future_status::ready);
        EXPECT_FALSE(tag.get());
    }
    EXPECT_TRUE(writer.Stop());
    EXPECT_EQ(rectest::ReadFile(folder_.Path() / "tagged.nmea.log"), "");
    const std::vector<std::string> lines = console.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Recording into tagged.nmea.log could not keep 1 messages: the disk did not take them in time.");
}

// A record that keeps the processor for a second: the writer thread writes nothing meanwhile but
// stays runnable, as one starved by busier threads does.
class BusyFormat : public CLogFormatWriter
{
public:
    char* GetHeader() override { return nullptr; }
    char* GetFooter() override { return NewCHeapText("end\n"); }
    char* FormatMessage(CMsgBase*) override
    {
        const auto end = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < end)
        {
        }
        return NewCHeapText("m\n");
    }
};

// Only a writer that is blocked counts as hung: one that is runnable waits for a processor, not for
// the disk, and ending the recording waits for it (a low-priority conversion on a busy machine).
TEST_F(RecordingBound, EndingARecordingWaitsForARunnableWriter)
{
    rectest::LineCapture console;
    BusyFormat format;
    CVXMsgLogWriter writer(LT_GPX, 0, &format, nullptr);
    ASSERT_TRUE(writer.Open(folder_.Path().string(), std::string(), "busy.x"));
    auto* message = new StubMsg();
    message->SetProtocolType(0);
    writer.Write(message, 0);
    message->Release();
    EXPECT_TRUE(writer.Stop(200ms));
    std::string file;
    ASSERT_TRUE(writer.GetFileName(&file));
    EXPECT_EQ(rectest::ReadFile(folder_.Path() / file), "m\nend\n");
    EXPECT_TRUE(console.Take().empty());
}

TEST(RecordingFailure, ARemovedFolderFailsTheRecordingWhichLeavesTheList)
{
    CRecordingServices services;
    SetRecordingServices(&services);
    rectest::TempFolder folder;
    const std::filesystem::path sub = folder.Path() / "out";
    std::filesystem::create_directory(sub);
    rectest::LineCapture console;
    {
        CHeadlessRecording recording(new CNmeaProtocol(), "gone");
        ASSERT_TRUE(recording.Start(LT_ASCII, sub, "gone"));
        CVXReceiver* receiver = recording.GetReceiver();
        const std::string first = coretest::NumberedSentence(1);
        recording.Feed(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
        std::filesystem::remove_all(sub);
        int n = 2;
        EXPECT_TRUE(WaitUntil([&] {
            const std::string text = coretest::NumberedSentence(n++);
            recording.Feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            return receiver->GetLogCount() == 0;
        }));
        EXPECT_FALSE(recording.Stop());
    }
    FinishStoppedRecordings();
    SetRecordingServices(nullptr);
    const std::vector<std::string> lines = console.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("stopped: the file was removed"), std::string::npos);
}

// The folder renamed under a recording: the file lives on under another path, but the one the
// recording names is gone, even when no block is written after the rename.
TEST(RecordingFailure, ARenamedFolderFailsTheRecordingAtItsEnd)
{
    CRecordingServices services;
    SetRecordingServices(&services);
    rectest::TempFolder folder;
    const std::filesystem::path sub = folder.Path() / "out";
    std::filesystem::create_directory(sub);
    rectest::LineCapture console;
    {
        CHeadlessRecording recording(new CNmeaProtocol(), "moved");
        ASSERT_TRUE(recording.Start(LT_ASCII, sub, "moved"));
        const std::string first = coretest::NumberedSentence(1);
        recording.Feed(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
        // Written out before the rename, so that nothing is left to write afterwards.
        const std::filesystem::path file = recording.GetFiles().front();
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::file_size(file) == first.size(); }));
        std::filesystem::rename(sub, folder.Path() / "elsewhere");
        EXPECT_FALSE(recording.Stop());
    }
    FinishStoppedRecordings();
    SetRecordingServices(nullptr);
    const std::vector<std::string> lines = console.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("stopped: the file was removed or moved"), std::string::npos) << lines[0];
}
