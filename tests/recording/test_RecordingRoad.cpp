// Recordings on the receiver's road: real captures played by the log player into running recordings,
// the automatic raw log, the history saved before a replay, and stopping eight busy receivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "core/RecordingServices.h"
#include "datafiles/RecordingServices.h"
#include "pluginapi/PluginObject.h"
#include "recording/HeadlessRecording.h"
#include "recording/LogWriter.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/recording/RecordingTestUtil.h"
#include "tests/TestInput.h"
#include "xml/XmlNode.h"

using namespace std::chrono_literals;

namespace
{

const std::filesystem::path kCaptures = std::filesystem::path(SARLO_SHARED_DATA) / "nmea-real";

// The sentence lines of a capture (comment lines and blank lines dropped), without line ends.
std::vector<std::string> SentenceLines(const std::string& capture)
{
    std::vector<std::string> lines;
    for (const std::string& line : rectest::SplitLines(capture))
    {
        if (!line.empty() && (line[0] == '$' || line[0] == '!'))
        {
            lines.push_back(line);
        }
    }
    return lines;
}

// The XML log's message elements, each read back through the NMEA protocol, give the messages the
// protocol decodes from the capture itself: the same sentences, in the same order, one per <ms>.
void ExpectXmlLogReadsBack(const std::filesystem::path& xml, const std::string& capture)
{
    CNmeaProtocol decoder;
    std::vector<CMsgBase*> decoded = rectest::Decode(decoder, capture);
    CXmlNode root;
    ASSERT_NE(root.Load(xml.string()), nullptr);
    ASSERT_EQ(root.GetName(), "log");
    CNmeaProtocol reader;
    std::size_t i = 0;
    int stamps = 0;
    for (CXmlNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        if (child->GetName().empty())
        {
            continue;
        }
        if (child->IsNamed("ms"))
        {
            ++stamps;
            continue;
        }
        ASSERT_LT(i, decoded.size());
        CMsgBase* back = reader.CreateMsgFromXml(child);
        ASSERT_NE(back, nullptr) << "element " << i << " of type " << child->GetAttribute("Type");
        // (A message made from XML is ready to send: its sentence ends with CR LF.)
        const auto sentence = [](CMsgBase* m) {
            std::string text(reinterpret_cast<const char*>(m->GetData(true)), m->GetSize(true));
            if (text.ends_with("\r\n"))
            {
                text.resize(text.size() - 2);
            }
            return text;
        };
        EXPECT_EQ(sentence(back), sentence(decoded[i])) << "element " << i;
        EXPECT_EQ(back->GetName(), decoded[i]->GetName()) << "element " << i;
        back->Release();
        ++i;
    }
    EXPECT_EQ(i, decoded.size());
    EXPECT_EQ(stamps, static_cast<int>(decoded.size()));
    rectest::ReleaseAll(decoded);
}

class RecordingRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRecordingServices(&services_);
        folder_ = std::make_unique<coretest::CTempProgramFolder>(
            std::vector<std::filesystem::path>{coretest::kOurPlugins / "LogPlayer.so"});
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
        GetLoggingSettings()->SetDebugMode(false);
        SetRecordingServices(nullptr);
    }

    // A receiver on the log player that plays the file as fast as it can.
    CVXReceiver* MakeReceiver(const std::filesystem::path& file)
    {
        auto* receiver = new CVXReceiver();
        receiver->SetName("Player");
        EXPECT_TRUE(receiver->Create(player_, 0, true));
        receiver->AddProtocol(core_->GetProtocol(1, false));
        EXPECT_TRUE(receiver->GetDevice()->SetProperty(0, "FileName", {file.string()}));
        EXPECT_TRUE(receiver->GetDevice()->SetProperty(1, "BytesPerSecond", {"100000000"}));
        return receiver;
    }

    // Opens the receiver and waits until every message of the capture went down its road.
    void PlayWhole(CVXReceiver* receiver, const std::string& capture)
    {
        coretest::CTestListener listener;
        receiver->AddListener(&listener);
        CNmeaProtocol counter;
        std::vector<CMsgBase*> decoded = rectest::Decode(counter, capture);
        ASSERT_TRUE(receiver->Open());
        EXPECT_TRUE(listener.WaitFor(static_cast<int>(decoded.size())));
        rectest::ReleaseAll(decoded);
        receiver->RemoveListener(&listener);
    }

    CRecordingServices services_;
    std::unique_ptr<coretest::CTempProgramFolder> folder_;
    coretest::CTestUi ui_;
    std::unique_ptr<CVXCore> core_;
    CVXPluginDll* player_ = nullptr;
};

} // namespace

// Every sentence of the capture reaches the text log in order, byte for byte, and the XML log holds one
// element per message. (mtk-3301 and saab-r4 also hold sentences without a checksum and AIS
// sentences, which the NMEA protocol makes no message of; they are left out here.)
TEST_F(RecordingRoadTest, RealCapturesPlayedIntoTextAndXmlLogs)
{
    const rectest::TempFolder out;
    for (const char* name : {"neo-m8n.log", "skytraq-dgps.log", "GPSmap-76S.log", "nmea-fuzzy-cases.log"})
    {
        SCOPED_TRACE(name);
        const std::string capture = testinput::Read(kCaptures / name);
        ASSERT_FALSE(capture.empty());
        CVXReceiver* receiver = MakeReceiver(kCaptures / name);
        const std::string stem = std::filesystem::path(name).stem().string();
        ASSERT_TRUE(receiver->StartLog(LT_ASCII, out.String(), "", 0, platform::FileTime{}, (stem + ".x").c_str(), nullptr));
        ASSERT_TRUE(receiver->StartLog(LT_XML, out.String(), "", 0, platform::FileTime{}, (stem + ".x").c_str(), nullptr));
        ASSERT_TRUE(receiver->StartLog(LT_GPX_NMEA, out.String(), "", 0, platform::FileTime{}, (stem + ".x").c_str(), nullptr));
        PlayWhole(receiver, capture);
        receiver->CloseDevice();
        receiver->StopAllLogs();
        receiver->Destroy();
        // Stopped recordings finish in the background.
        FinishStoppedRecordings();

        const std::filesystem::path nmea = out.Path() / (stem + ".nmea.log");
        EXPECT_EQ(rectest::SplitLines(rectest::ReadFile(nmea)), SentenceLines(capture));
        EXPECT_TRUE(rectest::OutsideCheckAccepts(nmea));
        const std::filesystem::path xml = out.Path() / (stem + ".xml");
        EXPECT_TRUE(rectest::OutsideCheckAccepts(xml));
        ExpectXmlLogReadsBack(xml, capture);
        // The track of the same road is valid GPX 1.0 with a point per fix (the points themselves are
        // compared with an outside reader in the track writer's tests).
        const std::filesystem::path gpx = out.Path() / (stem + ".gpx");
        EXPECT_TRUE(rectest::OutsideCheckAccepts(gpx));
        // (neo-m8n sends only "GN" sentences, which give no NMEA message a position.)
        if (std::string_view(name) != "neo-m8n.log")
        {
            EXPECT_GT(rectest::CountOf(rectest::ReadFile(gpx), "<trkpt "), 0);
        }
    }
}

TEST_F(RecordingRoadTest, TheAutomaticRawLogHoldsTheDeviceBytes)
{
    const std::filesystem::path capture = kCaptures / "neo-m8n.log";
    const std::string bytes = testinput::Read(capture);
    GetLoggingSettings()->SetDebugMode(true);
    CVXReceiver* receiver = MakeReceiver(capture);
    // Played over about a second, so the log, which opens just after the device, cannot miss all of
    // it on a loaded machine.
    EXPECT_TRUE(receiver->GetDevice()->SetProperty(1, "BytesPerSecond", {std::to_string(bytes.size())}));
    PlayWhole(receiver, bytes);
    std::this_thread::sleep_for(50ms);
    receiver->Destroy();

    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder_->Root() / "logs"))
    {
        if (entry.path().filename().string().starts_with("Log_"))
        {
            logs.push_back(entry.path());
        }
    }
    ASSERT_EQ(logs.size(), 1u);
    const std::string name = logs[0].filename().string();
    EXPECT_TRUE(name.ends_with("_Nmea.log")) << name;
    // The log starts when the device has opened, so the player's first blocks may come before it
    // (how many depends on the scheduler); from then on every byte is there, in order.
    const std::string raw = rectest::ReadFile(logs[0]);
    EXPECT_FALSE(raw.empty());
    EXPECT_TRUE(bytes.ends_with(raw));
    EXPECT_TRUE(rectest::GpsbabelReadsNmea(logs[0]));
    EXPECT_TRUE(ui_.HasLine("Automatic log file created by name " + name + "."));
    EXPECT_TRUE(ui_.HasLine("Automatic log file " + name + " closed."));
}

TEST_F(RecordingRoadTest, TheHistoryIsSavedBeforeAReplay)
{
    const std::filesystem::path capture = kCaptures / "garmin17n.log";
    const std::string bytes = testinput::Read(capture);
    const rectest::TempFolder out;
    ui_.folderAnswer = out.String();
    CVXReceiver* receiver = MakeReceiver(capture);
    PlayWhole(receiver, bytes);
    receiver->SetState(3); // no replayer in this build: only the history is stored
    receiver->Destroy();

    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
    {
        if (entry.path().extension() == ".log")
        {
            logs.push_back(entry.path());
        }
    }
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(rectest::SplitLines(rectest::ReadFile(logs[0])), SentenceLines(bytes));
    EXPECT_TRUE(rectest::GpsbabelReadsNmea(logs[0]));
}

// ---- Stopping under load ----------------------------------------------------------------------------

namespace
{

struct WriterCounts
{
    std::string file;
    std::uint64_t queued = 0;
    std::uint64_t handled = 0;
    std::uint64_t backlog = 0; // still queued when the stop began
};

struct CountJournal
{
    std::mutex mutex;
    std::vector<WriterCounts> writers;
};

// A recording that reports, when it is stopped, how many messages it took in and wrote.
class CCountingWriter : public CVXMsgLogWriter
{
public:
    CCountingWriter(LogType type, int protocol, CountJournal* journal)
        : CVXMsgLogWriter(type, protocol, nullptr, nullptr), journal_(journal)
    {
    }
    // The receiver stops its recordings before it deletes them: the backlog is taken at the first stop.
    bool Stop(std::chrono::milliseconds wait = kHungWriterWait) override
    {
        if (!stopped_)
        {
            stopped_ = true;
            backlog_ = GetQueuedCount() - GetHandledCount();
        }
        return CVXMsgLogWriter::Stop(wait);
    }
    ~CCountingWriter() override
    {
        Stop();
        WriterCounts counts;
        counts.backlog = backlog_;
        (void)GetFileName(&counts.file);
        counts.queued = GetQueuedCount();
        counts.handled = GetHandledCount();
        std::lock_guard<std::mutex> lock(journal_->mutex);
        journal_->writers.push_back(counts);
    }

private:
    CountJournal* journal_;
    bool stopped_ = false;
    std::uint64_t backlog_ = 0;
};

class CCountingServices : public CRecordingServices
{
public:
    IMsgLogWriter* CreateLogWriter(LogType type, int protocolType, const CRinexSettings*) override
    {
        return new CCountingWriter(type, protocolType, &journal);
    }
    CountJournal journal;
};

} // namespace

TEST(RecordingUnderLoad, StoppingBusyRecordingsWritesEveryMessageTakenIn)
{
    CCountingServices services;
    SetRecordingServices(&services);
    const rectest::TempFolder out;
    std::string capture;
    capture = testinput::Read(kCaptures / "skytraq-dgps.log");
    constexpr int kReceivers = 8;
    std::vector<std::unique_ptr<CHeadlessRecording>> receivers;
    for (int i = 0; i < kReceivers; ++i)
    {
        receivers.push_back(std::make_unique<CHeadlessRecording>(new CNmeaProtocol(), platform::FormatC("rx%d", {i})));
        ASSERT_TRUE(receivers.back()->Start(LT_ASCII, out.Path(), platform::FormatC("rx%d", {i})));
        ASSERT_TRUE(receivers.back()->Start(LT_XML, out.Path(), platform::FormatC("rx%d", {i})));
    }
    std::atomic<bool> stopFeeding{false};
    // Blocks fed to each receiver: the stop waits until every one of them has had a capture's worth,
    // so a feeder the scheduler starved still has something in its recordings.
    std::vector<std::atomic<int>> fedBlocks(kReceivers);
    std::vector<std::thread> feeders;
    for (int i = 0; i < kReceivers; ++i)
    {
        feeders.emplace_back([&, i] {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(capture.data());
            while (!stopFeeding.load())
            {
                for (std::size_t at = 0; at < capture.size() && !stopFeeding.load(); at += 4096)
                {
                    receivers[static_cast<std::size_t>(i)]->Feed(bytes + at, std::min<std::size_t>(4096, capture.size() - at));
                    fedBlocks[static_cast<std::size_t>(i)].fetch_add(1);
                }
            }
        });
    }
    // A capture's worth for each receiver, then the stop.
    const auto blocks = static_cast<int>(capture.size() / 4096 + 1);
    for (const std::atomic<int>& fed : fedBlocks)
    {
        while (fed.load() < blocks)
        {
            std::this_thread::sleep_for(1ms);
        }
    }
    // Stopped while the feeders still run and the queues are full.
    std::vector<std::thread> stoppers;
    for (auto& receiver : receivers)
    {
        stoppers.emplace_back([&receiver] { receiver->Stop(); });
    }
    for (std::thread& stopper : stoppers)
    {
        stopper.join();
    }
    stopFeeding.store(true);
    for (std::thread& feeder : feeders)
    {
        feeder.join();
    }
    receivers.clear();
    SetRecordingServices(nullptr);

    ASSERT_EQ(services.journal.writers.size(), 2u * kReceivers);
    std::uint64_t backlog = 0;
    for (const WriterCounts& counts : services.journal.writers)
    {
        SCOPED_TRACE(counts.file);
        EXPECT_GT(counts.queued, 0u);
        EXPECT_EQ(counts.handled, counts.queued);
        backlog += counts.backlog;
        // Every message of these captures gives one record, and every record is whole.
        const std::string file = rectest::ReadFile(out.Path() / counts.file);
        EXPECT_TRUE(rectest::OutsideCheckAccepts(out.Path() / counts.file));
        if (counts.file.ends_with(".xml"))
        {
            EXPECT_EQ(static_cast<std::uint64_t>(rectest::CountOf(file, "<ms>")), counts.queued);
            EXPECT_TRUE(file.ends_with("</log>"));
        }
        else
        {
            EXPECT_EQ(static_cast<std::uint64_t>(rectest::CountOf(file, "\r\n")), counts.queued);
            EXPECT_TRUE(file.ends_with("\r\n"));
        }
    }
    // The stop found messages waiting.
    EXPECT_GT(backlog, 0u);
}

// Recordings started and stopped while a receiver is being fed: each file holds the fed sentences in
// order without a repeat, and none is missing from the moment the recording had started. A
// recording that starts just after a batch entered the history gets that batch once, from the
// history, not a second time live. (Earlier kept messages can be missing: the trim passes over
// messages the previous recording still held while it drained, and releases newer ones.)
TEST(RecordingUnderLoad, ARecordingStartedMidStreamGetsEachMessageOnce)
{
    CRecordingServices services;
    SetRecordingServices(&services);
    const rectest::TempFolder out;
    CHeadlessRecording recording(new CNmeaProtocol(), "cut");
    // Sentence n carries n in its time of day, in hundredths of a second.
    const auto sentence = [](int n) {
        return coretest::Sentence(platform::FormatC("GPGGA,%02d%02d%02d.%02d,4916.45,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,",
                                                    {n / 360000, n / 6000 % 60, n / 100 % 60, n % 100}));
    };
    std::atomic<bool> stopFeeding{false};
    std::atomic<int> fed{0};
    std::thread feeder([&] {
        for (int n = 0; !stopFeeding.load() && n < 8000000; ++n)
        {
            const std::string text = sentence(n);
            recording.Feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            fed.store(n + 1);
        }
    });
    constexpr int kStarts = 60;
    std::vector<int> startedAt; // every sentence fed from here on comes after the start
    for (int i = 0; i < kStarts; ++i)
    {
        ASSERT_TRUE(recording.Start(LT_ASCII, out.Path(), "cut"));
        startedAt.push_back(fed.load());
        while (fed.load() < startedAt.back() + 50 + i * 7)
        {
            std::this_thread::yield();
        }
        ASSERT_TRUE(recording.Stop());
    }
    stopFeeding.store(true);
    feeder.join();
    SetRecordingServices(nullptr);

    ASSERT_EQ(recording.GetFiles().size(), static_cast<std::size_t>(kStarts));
    for (std::size_t f = 0; f < recording.GetFiles().size(); ++f)
    {
        const std::filesystem::path& file = recording.GetFiles()[f];
        SCOPED_TRACE(file.filename().string());
        const std::vector<std::string> lines = rectest::SplitLines(rectest::ReadFile(file));
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(rectest::OutsideCheckAccepts(file));
        int previous = -1;
        for (const std::string& line : lines)
        {
            const int hh = std::stoi(line.substr(7, 2));
            const int mm = std::stoi(line.substr(9, 2));
            const int ss = std::stoi(line.substr(11, 2));
            const int cs = std::stoi(line.substr(14, 2));
            const int n = ((hh * 60 + mm) * 60 + ss) * 100 + cs;
            ASSERT_EQ(line + "\r\n", sentence(n));
            ASSERT_GT(n, previous) << "repeated or out of order";
            if (n > startedAt[f])
            {
                ASSERT_EQ(n, previous + 1) << "missing after the start";
            }
            previous = n;
        }
        EXPECT_GE(previous, startedAt[f] + 49) << "the recording ended early";
    }
}
