// Recordings on the receiver's road: real captures played by the log player into running recordings,
// the automatic raw log, the history saved before a replay, and stopping eight busy receivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "core/RecordingServices.h"
#include "datafiles/RecordingServices.h"
#include "pluginapi/PluginObject.h"
#include "recording/HeadlessRecording.h"
#include "recording/LogWriter.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/platform/SerialTestUtil.h"
#include "tests/recording/HungDisk.h"
#include "tests/recording/RecordingTestUtil.h"
#include "tests/TestInput.h"
#include "xml/XmlNode.h"

using namespace std::chrono_literals;

namespace
{

const std::filesystem::path kCaptures = std::filesystem::path(SARLO_SHARED_DATA) / "nmea-real";

// Waits for the state; the limit is generous, only a hang reaches it.
template <class Condition>
bool WaitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
        folder_ = std::make_unique<coretest::CTempProgramFolder>(std::vector<std::filesystem::path>{
            coretest::kOurPlugins / "LogPlayer.so", coretest::kOurPlugins / "ComLink.so"});
        core_ = std::make_unique<CVXCore>(folder_->Root());
        ASSERT_TRUE(core_->Init(&ui_));
        player_ = core_->FindDeviceDll("LogPlayer.so");
        ASSERT_NE(player_, nullptr);
        comLink_ = core_->FindDeviceDll("ComLink.dll");
        ASSERT_NE(comLink_, nullptr);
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

    // A receiver on the serial port at path with one NMEA protocol; not opened yet.
    CVXReceiver* MakePortReceiver(const std::string& path)
    {
        auto* receiver = new CVXReceiver();
        receiver->SetName("Port");
        EXPECT_TRUE(receiver->Create(comLink_, 0, false));
        receiver->AddProtocol(core_->GetProtocol(1, false));
        std::string property;
        std::vector<std::string> values;
        EXPECT_TRUE(receiver->GetDevice()->GetProperty(2, &property, &values));
        EXPECT_TRUE(receiver->GetDevice()->SetProperty(2, property, {path}));
        return receiver;
    }

    // The automatic raw logs in the program's logs folder.
    std::set<std::filesystem::path> RawLogs() const
    {
        std::set<std::filesystem::path> logs;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder_->Root() / "logs", ec))
        {
            if (entry.path().filename().string().starts_with("Log_"))
            {
                logs.insert(entry.path());
            }
        }
        return logs;
    }

    // Whether a line of the event console starts with the text.
    bool HasLineStarting(const std::string& start)
    {
        const std::vector<std::string> lines = ui_.Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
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
    CVXPluginDll* comLink_ = nullptr;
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
    // Played over about a second, as a receiver streams.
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
    // The log is in place before the device reads: every byte is there, in order, from the first.
    const std::string raw = rectest::ReadFile(logs[0]);
    EXPECT_EQ(raw.size(), bytes.size());
    EXPECT_TRUE(raw == bytes);
    EXPECT_TRUE(rectest::GpsbabelReadsNmea(logs[0]));
    EXPECT_TRUE(ui_.HasLine("Automatic log file created by name " + name + "."));
    EXPECT_TRUE(ui_.HasLine("Automatic log file " + name + " closed."));
}

// A receiver streams before its port is opened: in debug mode the raw log of every fresh start holds
// the port's bytes from the first one the port held, never beginning somewhere after it, even when
// the logs folder is slow to make files (here it answers only once the first bytes went down the
// receiver's road).
TEST_F(RecordingRoadTest, EveryFreshStartsRawLogBeginsAtThePortsFirstByte)
{
    GetLoggingSettings()->SetDebugMode(true);
    rectest::CHungDisk disk((folder_->Root() / "logs").string());
    for (int start = 0; start < 20; ++start)
    {
        serialtest::CPseudoTerminal pty;
        ASSERT_TRUE(pty.Ok());
        serialtest::CFakeSerialPorts ports(pty.Path());
        // Waiting in the terminal before the port opens (within what a terminal holds), then more.
        std::string before;
        for (int i = 0; i < 40; ++i)
        {
            before += coretest::NumberedSentence(start * 100 + i);
        }
        std::string after;
        for (int i = 40; i < 60; ++i)
        {
            after += coretest::NumberedSentence(start * 100 + i);
        }
        pty.Send(before);
        const std::set<std::filesystem::path> earlier = RawLogs();
        CVXReceiver* receiver = MakePortReceiver(pty.Path());
        coretest::CTestListener listener;
        receiver->AddListener(&listener);
        disk.Hang();
        std::thread slowDisk(
            [&]
            {
                (void)listener.WaitFor(40);
                disk.Answer();
            });
        const bool opened = receiver->Open();
        slowDisk.join();
        ASSERT_TRUE(opened);
        pty.Send(after);
        ASSERT_TRUE(listener.WaitFor(60)) << "start " << start;
        receiver->RemoveListener(&listener);
        receiver->Destroy();

        std::vector<std::filesystem::path> made;
        for (const std::filesystem::path& log : RawLogs())
        {
            if (earlier.count(log) == 0)
            {
                made.push_back(log);
            }
        }
        ASSERT_EQ(made.size(), 1u) << "start " << start;
        const std::string raw = rectest::ReadFile(made[0]);
        EXPECT_TRUE(raw == before + after) << "start " << start << ": the log holds " << raw.size() << " of "
                                           << (before + after).size() << " bytes";
    }
}

// The logs folder on a disk that stops answering: opening a receiver in debug mode and starting a
// recording return while the files' opens still wait, saying that the files are being opened and
// nothing of them as started; what comes meanwhile waits in the queues, so once the disk answers the
// raw log holds every byte from the first.
TEST_F(RecordingRoadTest, OpensOnAHungDiskNeverHoldTheCallerAndLoseNothing)
{
    const std::filesystem::path capture = kCaptures / "neo-m8n.log";
    const std::string bytes = testinput::Read(capture);
    const std::filesystem::path logs = folder_->Root() / "logs";
    rectest::CHungDisk disk(logs.string());
    GetLoggingSettings()->SetDebugMode(true);
    disk.Hang();
    rectest::CAnswerLater answer(disk);
    CVXReceiver* receiver = MakeReceiver(capture);
    PlayWhole(receiver, bytes);
    ASSERT_TRUE(receiver->StartLog(LT_ASCII, logs.string() + "/", "rec", PROTOCOL_NMEA, {}, nullptr, nullptr));
    EXPECT_EQ(receiver->GetLogCount(), 1);
    // Both calls came back while the disk still held both opens.
    ASSERT_TRUE(WaitUntil([&] { return disk.OpensWaiting() == 2 || answer.Fired(); }));
    EXPECT_FALSE(answer.Fired()) << "a call waited for the hung disk";
    EXPECT_TRUE(RawLogs().empty());
    EXPECT_TRUE(HasLineStarting("Recording into " + logs.string() + "/Log_"));
    EXPECT_FALSE(HasLineStarting("Automatic log file created"));
    EXPECT_FALSE(HasLineStarting("Recording into Log_"));

    disk.Answer();
    ASSERT_TRUE(WaitUntil([&] { return RawLogs().size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return HasLineStarting("Automatic log file created by name Log_"); }));
    ASSERT_TRUE(WaitUntil([&] { return HasLineStarting("Recording into Log_") ; }));
    receiver->Destroy();
    EXPECT_EQ(FinishStoppedRecordings(), 0u);
    std::string raw;
    std::string recorded;
    for (const std::filesystem::path& log : RawLogs())
    {
        (log.filename().string().ends_with("_Nmea.log") ? raw : recorded) = rectest::ReadFile(log);
    }
    EXPECT_TRUE(raw == bytes) << "the raw log holds " << raw.size() << " of " << bytes.size() << " bytes";
    EXPECT_TRUE(recorded.starts_with("$")) << recorded.substr(0, 80);
}

// A recording stopped while its file's open still hangs is kept aside and named as not written whole
// under the path it asked for (the exit names it and its status says so); once the disk answers,
// the file is made and finished.
TEST_F(RecordingRoadTest, ARecordingStoppedWhileItsOpenHangsIsNamedAsNotWhole)
{
    const std::filesystem::path logs = folder_->Root() / "logs";
    rectest::CHungDisk disk(logs.string());
    disk.Hang();
    auto* writer = new CVXMsgLogWriter(LT_ASCII, 0, nullptr, nullptr);
    ASSERT_TRUE(writer->OpenInBackground(logs.string() + "/", "", "run", true, {}));
    ASSERT_TRUE(WaitUntil([&] { return disk.OpensWaiting() == 1; }));
    EXPECT_FALSE(writer->Stop(std::chrono::milliseconds(100)));
    DeleteStoppedWriter(writer, false);
    const std::vector<std::string> incomplete = IncompleteRecordingFiles();
    ASSERT_EQ(incomplete.size(), 1u);
    EXPECT_EQ(std::filesystem::path(incomplete[0]).parent_path(), logs);
    EXPECT_TRUE(std::filesystem::path(incomplete[0]).filename().string().starts_with("run")) << incomplete[0];
    disk.Answer();
    EXPECT_TRUE(WaitUntil([] { return FinishStoppedRecordings() == 0; }));
    EXPECT_TRUE(IncompleteRecordingFiles().empty());
}

// A recording whose file cannot be made is told when the open fails, with the file and the system's
// reason, and is dropped as a failed start is: it is not counted, and nothing says it started.
TEST_F(RecordingRoadTest, AFailedOpenIsToldWithItsCauseAndTheRecordingDropped)
{
    const rectest::TempFolder out;
    const std::filesystem::path plainFile = out.Path() / "plain";
    std::ofstream(plainFile) << "x";
    const struct
    {
        std::filesystem::path folder;
        std::string reason;
    } cases[] = {
        {out.Path() / "missing", "No such file or directory"},
        {plainFile, "Not a directory"},
    };
    const std::filesystem::path capture = kCaptures / "neo-m8n.log";
    CVXReceiver* receiver = MakeReceiver(capture);
    PlayWhole(receiver, testinput::Read(capture));
    for (const auto& c : cases)
    {
        ui_.ClearLines();
        ASSERT_TRUE(receiver->StartLog(LT_ASCII, c.folder.string() + "/", "rec", PROTOCOL_NMEA, {}, nullptr, nullptr));
        const std::string start = "Recording into " + c.folder.string() + "/Log_";
        const std::string end = "_Nmea_rec.log could not start: " + c.reason + ".";
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                const std::vector<std::string> lines = ui_.Lines();
                return std::any_of(lines.begin(), lines.end(), [&](const std::string& line)
                                   { return line.starts_with(start) && line.ends_with(end); });
            }))
            << c.folder;
        EXPECT_EQ(receiver->GetLogCount(), 0);
        EXPECT_TRUE(receiver->GetRecordings().empty());
        EXPECT_FALSE(HasLineStarting("Recording into Log_"));
    }
    receiver->Destroy();

    // A folder the writer must make but may not (even as root): the reason is the one the making met,
    // not the missing folder the open met after it.
    ui_.ClearLines();
    CVXMsgLogWriter writer(LT_ASCII, 0, nullptr, nullptr);
    ASSERT_TRUE(writer.OpenInBackground("/sys/sarlo-no-folder/", "", "run", true, {}));
    EXPECT_FALSE(writer.WaitUntilOpen(std::chrono::seconds(60)));
    const std::vector<std::string> lines = ui_.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line)
                            { return line.ends_with("could not start: Operation not permitted."); }))
        << ::testing::PrintToString(lines);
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
