// The log writer: log types and names, opening, the protocol filter, every record format, tags, GML
// records and write failures.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "messages/FieldId.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/tbp/TbpMsg.h"
#include "recording/LogWriter.h"
#include "tests/messages/StubMsg.h"
#include "tests/recording/RecordingTestUtil.h"
#include "tools/tbpgen/TbpGen.h"
#include "xml/XmlNode.h"

using namespace rectest;

namespace
{

// A TBP message of the variant built from the generator's wire frame.
CMsgBase* TbpMessage(int variant, std::uint16_t id, const std::vector<std::uint8_t>& data)
{
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = id;
    spec.data = data;
    std::vector<std::uint8_t> host = tbpgen::BuildWireFrame(spec);
    for (std::size_t i = 0; i + 1 < host.size(); i += 2)
    {
        std::swap(host[i], host[i + 1]);
    }
    CTbpMsgBase* message = variant == 1 ? static_cast<CTbpMsgBase*>(CTbpMsg::Create()) : CTbpTransferMsg::Create();
    EXPECT_TRUE(message->SetRawBytes(host.data(), static_cast<unsigned>(host.size())));
    message->SetTbpVariant(variant);
    return message;
}

std::vector<std::uint8_t> WireFrame(int variant, std::uint16_t id, const std::vector<std::uint8_t>& data)
{
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = id;
    spec.data = data;
    return tbpgen::BuildWireFrame(spec);
}

platform::SystemTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    platform::SystemTime t;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint16_t>(month);
    t.day = static_cast<std::uint16_t>(day);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
    t.milliseconds = static_cast<std::uint16_t>(ms);
    return t;
}

std::string WithChecksum(const std::string& body)
{
    std::uint8_t sum = 0;
    for (char c : body.substr(1))
    {
        sum ^= static_cast<std::uint8_t>(c);
    }
    return body + platform::FormatC("*%02X\r\n", {sum});
}

// The NMEA messages of the sentences (one reference each).
std::vector<CMsgBase*> NmeaMessages(const std::string& sentences)
{
    CNmeaProtocol protocol;
    return Decode(protocol, sentences);
}

// A writer opened in the folder under an explicit name; its file's path.
struct OpenWriter
{
    OpenWriter(const TempFolder& folder, LogType type, int protocol, const char* name = "run")
        : writer(std::make_unique<CVXMsgLogWriter>(type, protocol, nullptr, nullptr))
    {
        EXPECT_TRUE(writer->Open(folder.String(), "", name));
        std::string file;
        EXPECT_TRUE(writer->GetFileName(&file));
        path = folder.Path() / file;
    }
    // Stops the writer (everything queued is written) and gives the file's bytes; the file passes the
    // outside check of its kind unless the test wrote what is no such file on purpose.
    std::string Finish(bool outsideCheck = true)
    {
        writer.reset();
        if (outsideCheck)
        {
            EXPECT_TRUE(OutsideCheckAccepts(path)) << path;
        }
        return ReadFile(path);
    }
    std::unique_ptr<CVXMsgLogWriter> writer;
    std::filesystem::path path;
};

void Offer(CVXMsgLogWriter& writer, std::vector<CMsgBase*>& messages)
{
    for (CMsgBase* message : messages)
    {
        writer.Write(message, 0);
    }
    ReleaseAll(messages);
}

} // namespace

// ---- Log types and names --------------------------------------------------------------------------------

TEST(LogTypes, NamesReadBackAndTheListsPerProtocol)
{
    const std::vector<std::pair<LogType, std::string>> names{
        {LT_XML, "XML"},          {LT_TBP_RAW, "TBP-raw"},  {LT_ASCII, "ASCII"},
        {LT_GML, "GML Log"},      {LT_NMEA_ASCII, "NMEA ASCII"}, {LT_TRACE, "Trace Log"},
        {LT_GPX, "GPX"},          {LT_GPX_NMEA, "GPX (NMEA)"}, {LT_RINEX, "Rinex v2.11"}};
    for (const auto& [type, name] : names)
    {
        EXPECT_EQ(LogTypeName(type), name);
        EXPECT_EQ(LogTypeFromName(name), type) << name;
    }
    EXPECT_EQ(LogTypeFromName("gpx (nmea)"), LT_GPX_NMEA);
    EXPECT_EQ(LogTypeFromName("Undefined"), LT_UNDEFINED);
    EXPECT_EQ(LogTypeFromName("GPX "), LT_UNDEFINED);

    auto names_of = [](int protocol) {
        std::vector<std::string> out;
        for (const LogTypeRow& row : GetLogTypeRows(protocol))
        {
            out.emplace_back(row.name);
            EXPECT_EQ(LogTypeName(row.type), std::string(row.name));
        }
        return out;
    };
    EXPECT_EQ(names_of(1), (std::vector<std::string>{"TBP-raw", "XML", "NMEA ASCII", "Trace Log", "GPX",
                                                     "GPX (NMEA)", "Rinex v2.11"}));
    EXPECT_EQ(names_of(0), (std::vector<std::string>{"ASCII", "XML", "GPX (NMEA)"}));
    EXPECT_EQ(names_of(3), names_of(0));
    EXPECT_TRUE(names_of(2).empty());
    EXPECT_TRUE(names_of(-1).empty());
}

TEST(LogTypes, AutomaticAndExplicitFileNames)
{
    const platform::SystemTime t = At(2007, 3, 5, 14, 2, 9);
    const std::vector<std::tuple<LogType, int, std::string>> cases{
        {LT_XML, 1, "Log_2007_03_05-14_02_09_Tbp_X.xml"},
        {LT_XML, 0, "Log_2007_03_05-14_02_09_Nmea_X.xml"},
        {LT_XML, 3, "Log_2007_03_05-14_02_09_Xml_X.xml"},
        {LT_TBP_RAW, 1, "Log_2007_03_05-14_02_09_TbpRaw_X.log"},
        {LT_ASCII, 0, "Log_2007_03_05-14_02_09_Nmea_X.log"},
        {LT_NMEA_ASCII, 1, "Log_2007_03_05-14_02_09_Nmea_X.log"},
        {LT_GML, 1, "Log_2007_03_05-14_02_09_Gml_X.gml"},
        {LT_TRACE, 1, "Log_2007_03_05-14_02_09_Trace_X.txt"},
        {LT_GPX, 1, "Log_2007_03_05-14_02_09_Trace_X.gpx"},
        {LT_GPX_NMEA, 0, "Log_2007_03_05-14_02_09_Trace_X.gpx"},
        {LT_RINEX, 1, ""},
    };
    for (const auto& [type, protocol, expected] : cases)
    {
        EXPECT_EQ(AutomaticLogFileName(type, protocol, t, "X"), expected) << LogTypeName(type);
    }
    // Without a name (a receiver's stored messages, its automatic raw log) the kind ends the name.
    EXPECT_EQ(AutomaticLogFileName(LT_ASCII, 0, t, ""), "Log_2007_03_05-14_02_09_Nmea.log");
    EXPECT_EQ(AutomaticLogFileName(LT_TBP_RAW, 1, t, ""), "Log_2007_03_05-14_02_09_TbpRaw.log");
    EXPECT_EQ(AutomaticLogFileName(LT_XML, 1, t, ""), "Log_2007_03_05-14_02_09_Tbp.xml");
    EXPECT_EQ(ExplicitLogFileName(LT_TBP_RAW, "/elsewhere/run1.dat"), "run1.tbp.log");
    EXPECT_EQ(ExplicitLogFileName(LT_ASCII, "run1.dat"), "run1.nmea.log");
    EXPECT_EQ(ExplicitLogFileName(LT_RINEX, "run1"), "run1.log");
}

TEST(LogWriterOpen, ExplicitNameGoesIntoTheGivenFolderWithItsMarkerFile)
{
    TempFolder folder;
    CVXMsgLogWriter writer(LT_TBP_RAW, 1, nullptr, nullptr);
    ASSERT_TRUE(writer.Open(folder.String(), "", "/elsewhere/run1.dat"));
    std::string name;
    ASSERT_TRUE(writer.GetFileName(&name));
    EXPECT_EQ(name, "run1.tbp.log");
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "run1.tbp.log"));
    EXPECT_EQ(writer.GetMarkerList().GetPath(), (folder.Path() / "run1.tbp.lmf").string());
    EXPECT_EQ(writer.GetLogType(), LT_TBP_RAW);

    CVXMsgLogWriter automatic(LT_ASCII, 0, nullptr, nullptr);
    ASSERT_TRUE(automatic.Open(folder.String(), "X", nullptr));
    ASSERT_TRUE(automatic.GetFileName(&name));
    EXPECT_EQ(name.rfind("Log_", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 11), "_Nmea_X.log");
    EXPECT_EQ(writer.GetMarkerCount(), 0);
}

TEST(LogWriterOpen, AReceiverNameOfEightyFiveCjkCharactersStillGivesFilesOfEveryType)
{
    TempFolder folder;
    std::string name;
    for (int i = 0; i < 85; ++i)
    {
        name += "\xE6\xBC\xA2"; // 3 bytes each: 255 bytes
    }
    for (LogType type : {LT_XML, LT_TBP_RAW, LT_ASCII, LT_GML, LT_TRACE, LT_GPX, LT_GPX_NMEA})
    {
        SCOPED_TRACE(LogTypeName(type));
        for (const char* explicitName : {static_cast<const char*>(nullptr), name.c_str()})
        {
            CVXMsgLogWriter writer(type, type == LT_ASCII || type == LT_GPX_NMEA ? 0 : 1, nullptr, nullptr);
            ASSERT_TRUE(writer.Open(folder.String(), name, explicitName));
            std::string file;
            ASSERT_TRUE(writer.GetFileName(&file));
            EXPECT_TRUE(std::filesystem::exists(folder.Path() / file));
            // A name taken as it is leaves room for a free variant ("_999"); no character is split.
            EXPECT_LE(file.size(), file.find("_2.") == std::string::npos ? 251u : 255u);
            const auto high = std::count_if(file.begin(), file.end(),
                                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            EXPECT_GT(high, 150);
            EXPECT_EQ(high, 3 * rectest::CountOf(file, "\xE6\xBC\xA2")) << file;
        }
    }
}

TEST(LogWriterOpen, FailuresLeaveAnUndefinedWriter)
{
    TempFolder folder;
    CVXMsgLogWriter badProtocol(LT_ASCII, 4, nullptr, nullptr);
    EXPECT_FALSE(badProtocol.Open(folder.String(), "", "run"));
    EXPECT_EQ(badProtocol.GetLogType(), LT_UNDEFINED);

    CVXMsgLogWriter noFolder(LT_ASCII, 0, nullptr, nullptr);
    EXPECT_FALSE(noFolder.Open((folder.Path() / "missing").string(), "", "run"));
    EXPECT_EQ(noFolder.GetLogType(), LT_UNDEFINED);

    // RINEX names its files through its format writer; without one there is no name.
    CVXMsgLogWriter rinex(LT_RINEX, 1, nullptr, nullptr);
    if (rinex.GetFormatWriter() == nullptr)
    {
        EXPECT_FALSE(rinex.Open(folder.String(), "", nullptr));
        EXPECT_EQ(rinex.GetLogType(), LT_UNDEFINED);
    }
}

TEST(LogWriterOpen, AnExistingFileIsNeverEmptied)
{
    TempFolder folder;
    {
        std::ofstream(folder.Path() / "run1.nmea.log") << "keep";
        std::ofstream(folder.Path() / "run1_2.nmea.log") << "keep too";
    }
    LineCapture console;
    CVXMsgLogWriter writer(LT_ASCII, 0, nullptr, nullptr);
    ASSERT_TRUE(writer.Open(folder.String(), "", "run1.dat"));
    std::string name;
    ASSERT_TRUE(writer.GetFileName(&name));
    EXPECT_EQ(name, "run1_3.nmea.log");
    EXPECT_EQ(writer.GetMarkerList().GetPath(), (folder.Path() / "run1_3.nmea.lmf").string());
    EXPECT_EQ(ReadFile(folder.Path() / "run1.nmea.log"), "keep");
    EXPECT_EQ(ReadFile(folder.Path() / "run1_2.nmea.log"), "keep too");
    const auto lines = console.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("run1.nmea.log"), std::string::npos);
    EXPECT_NE(lines[0].find("run1_3.nmea.log"), std::string::npos);
}

// ---- Queueing -----------------------------------------------------------------------------------------

TEST(LogWriterQueue, TheProtocolFilterAndTheAllProtocolsFlag)
{
    TempFolder folder;
    const std::string gga = WithChecksum("$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const std::string wrapped = WithChecksum("$GPTXT,01,01,02,inside TBP");
    for (bool all : {false, true})
    {
        SCOPED_TRACE(all);
        OpenWriter log(folder, LT_ASCII, 0, all ? "all" : "one");
        log.writer->SetAllProtocols(all);
        std::vector<CMsgBase*> messages = NmeaMessages(gga);
        messages.push_back(TbpMessage(1, 0x205, tbpgen::TextToData(wrapped)));
        Offer(*log.writer, messages);
        EXPECT_EQ(log.Finish(), all ? gga + wrapped : gga);
    }
}

TEST(LogWriterQueue, HistoryBatchIsWrittenBeforeLaterMessages)
{
    TempFolder folder;
    std::string text;
    for (int i = 0; i < 6; ++i)
    {
        text += WithChecksum(platform::FormatC("$GPTXT,01,01,02,message %d", {i}));
    }
    std::vector<CMsgBase*> messages = NmeaMessages(text);
    ASSERT_EQ(messages.size(), 6u);
    // The first three form a history chain.
    messages[0]->SetNext(messages[1]);
    messages[1]->SetNext(messages[2]);
    OpenWriter log(folder, LT_ASCII, 0);
    // Live messages may already wait when the batch is queued behind them.
    log.writer->Write(messages[3], 0);
    log.writer->SetPriorityMode(true);
    log.writer->QueueHistory(messages[0], messages[1]);
    log.writer->Write(messages[4], 0);
    log.writer->Write(messages[5], 0);
    messages[0]->SetNext(nullptr);
    messages[1]->SetNext(nullptr);
    ReleaseAll(messages);
    const std::vector<std::string> lines = SplitLines(log.Finish());
    ASSERT_EQ(lines.size(), 5u);
    // Within each queue the order of arrival holds; the two history messages may come first only if
    // the thread had not yet taken message 3.
    EXPECT_NE(lines[0].find("message 0") == std::string::npos, lines[0].find("message 3") == std::string::npos);
    const auto at = [&](const char* what) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; }) -
               lines.begin();
    };
    EXPECT_LT(at("message 0"), at("message 1"));
    EXPECT_LT(at("message 1"), at("message 4"));
    EXPECT_LT(at("message 3"), at("message 4"));
    EXPECT_LT(at("message 4"), at("message 5"));
    EXPECT_EQ(at("message 2"), 5); // not in the batch
}

// The writer thread writes once per batch: messages and raw blocks offered one at a time, with pauses
// in which a thread woken per message or block would write each, wait for the rest of their batch
// (the batch delay is an hour here, so only a whole batch or the end can close it), and a whole batch
// goes to the file at once.
TEST(LogWriterQueue, TheWriterThreadWritesPerBatchNotPerMessageOrBlock)
{
    using namespace std::chrono_literals;
    CVXMsgLogWriter::SetBatchDelay(1h);
    const std::shared_ptr<void> restore(nullptr, [](void*) { CVXMsgLogWriter::SetBatchDelay(0ms); });
    const auto waitForSize = [](const std::filesystem::path& path, std::uintmax_t size)
    {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::filesystem::file_size(path) < size && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(1ms);
        }
        return std::filesystem::file_size(path);
    };
    TempFolder folder;
    const std::string sentence = WithChecksum("$GPTXT,01,01,02,one of a batch");
    for (const bool raw : {false, true})
    {
        SCOPED_TRACE(raw ? "raw blocks" : "messages");
        OpenWriter log(folder, LT_ASCII, 0, raw ? "raw" : "messages");
        const auto offer = [&](std::size_t count)
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                if (raw)
                {
                    log.writer->WriteRaw(reinterpret_cast<const std::uint8_t*>(sentence.data()),
                                         static_cast<unsigned>(sentence.size()));
                }
                else
                {
                    std::vector<CMsgBase*> one = NmeaMessages(sentence);
                    Offer(*log.writer, one);
                }
            }
        };
        // One short of a whole batch.
        const std::size_t batch = raw ? (CVXMsgLogWriter::kWakeRawBytes + sentence.size() - 1) / sentence.size()
                                      : CVXMsgLogWriter::kWakeMessages;
        for (int i = 0; i < 10; ++i)
        {
            offer(1);
            std::this_thread::sleep_for(10ms);
        }
        offer(batch - 11);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(std::filesystem::file_size(log.path), 0u);
        // The whole batch is written in one go, long before the delay ends.
        offer(1);
        EXPECT_EQ(waitForSize(log.path, batch * sentence.size()), batch * sentence.size());
        // What follows waits for its batch again, here the end of the recording.
        offer(3);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(std::filesystem::file_size(log.path), batch * sentence.size());
        std::string all;
        for (std::size_t i = 0; i < batch + 3; ++i)
        {
            all += sentence;
        }
        EXPECT_EQ(log.Finish(), all);
    }
}

TEST(LogWriterQueue, WriteHistoryNowWritesRawAndTextWhateverTheType)
{
    TempFolder folder;
    const std::string gga = WithChecksum("$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    std::vector<CMsgBase*> messages = NmeaMessages(gga);
    const std::vector<std::uint8_t> data = tbpgen::PatternData(5, 7);
    messages.push_back(TbpMessage(2, 0x203, data));
    messages[0]->SetNext(messages[1]);
    OpenWriter log(folder, LT_XML, 0);
    log.writer->WriteHistoryNow(messages[0]);
    messages[0]->SetNext(nullptr);
    ReleaseAll(messages);
    const std::vector<std::uint8_t> frame = WireFrame(2, 0x203, data);
    // Nothing of the XML type: no record reached the queue, so the closing tag comes with its own header.
    // (Raw history in an XML log is no XML file: no outside check.)
    EXPECT_EQ(log.Finish(false), gga + std::string(frame.begin(), frame.end()) +
                                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<log>\r\n</log>");
}

// ---- Records ------------------------------------------------------------------------------------------

TEST(LogRecords, SentenceTextGetsALineEndOnlyWithoutAnyCrLf)
{
    TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"$GPGGA,1*5A\r\n", "$GPGGA,1*5A\r\n"},
        {"$GPGGA,1", "$GPGGA,1\r\n"},
        {"$A\r\nB", "$A\r\nB"},
    };
    OpenWriter log(folder, LT_NMEA_ASCII, 1);
    std::string expected;
    std::vector<CMsgBase*> messages;
    for (const auto& [text, record] : cases)
    {
        messages.push_back(TbpMessage(1, 0x205, tbpgen::TextToData(text)));
        expected += record;
    }
    // The NMEA ASCII log holds the sentences of TBP messages only.
    log.writer->SetAllProtocols(true);
    std::vector<CMsgBase*> nmea = NmeaMessages(WithChecksum("$GPTXT,01,01,02,plain NMEA"));
    Offer(*log.writer, nmea);
    Offer(*log.writer, messages);
    // (Texts made to show the line-end rule, not sentences: no outside check.)
    EXPECT_EQ(log.Finish(false), expected);
}

TEST(LogRecords, TbpRawHoldsEveryFrameTheProtocolTakesWholeInWireOrder)
{
    TempFolder folder;
    OpenWriter log(folder, LT_TBP_RAW, 1);
    // The largest frame of each variant (2164 and 1228 bytes) and the second variant's sizes just below.
    struct Frame
    {
        int variant;
        std::size_t words;
        std::size_t size;
    };
    const Frame frames[] = {{1, tbpgen::kMaxDataWordsFirst, 2164},
                            {2, 606, 1224},
                            {2, 607, 1226},
                            {2, tbpgen::kMaxDataWordsSecond, 1228}};
    std::vector<CMsgBase*> messages;
    std::string expected;
    std::vector<std::string> wire;
    for (const Frame& f : frames)
    {
        const std::vector<std::uint8_t> data =
            tbpgen::PatternData(f.words, static_cast<std::uint32_t>(f.size));
        const std::vector<std::uint8_t> frame = WireFrame(f.variant, 0x201, data);
        ASSERT_EQ(frame.size(), f.size);
        wire.emplace_back(frame.begin(), frame.end());
        expected += wire.back();
        messages.push_back(TbpMessage(f.variant, 0x201, data));
        ASSERT_EQ(messages.back()->GetSize(true), f.size);
    }
    // A frame marked as of the second variant but longer than any it takes gives no record.
    CMsgBase* over = TbpMessage(1, 0x201, tbpgen::PatternData(tbpgen::kMaxDataWordsSecond + 2, 9));
    ASSERT_GT(over->GetSize(true), 1228u);
    over->SetTbpVariant(2);
    messages.push_back(over);
    Offer(*log.writer, messages);
    const std::string file = log.Finish();
    EXPECT_EQ(file, expected);

    // The log fed back through a TBP protocol gives the same frames.
    CTbpProtocol protocol;
    std::vector<CMsgBase*> back = Decode(protocol, file);
    ASSERT_EQ(back.size(), wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i)
    {
        ASSERT_EQ(back[i]->GetSize(true), wire[i].size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back[i]->GetWireFrame()), wire[i].size()),
                  wire[i])
            << i;
    }
    ReleaseAll(back);
}

TEST(LogRecords, AnOddTbpFrameGetsOneZeroByteBeforeTheSwap)
{
    TempFolder folder;
    OpenWriter log(folder, LT_TBP_RAW, 1);
    auto* odd = new StubMsg();
    odd->SetProtocolType(1);
    odd->SetTbpVariant(1);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(odd->SetData(bytes, sizeof bytes, true));
    std::vector<CMsgBase*> one{odd};
    Offer(*log.writer, one);
    EXPECT_EQ(log.Finish(), std::string("\x02\x01\x04\x03\x00\x05", 6));
}

TEST(LogRecords, XmlLogHoldsMillisecondsSinceTheFirstRecordAndReadsBack)
{
    TempFolder folder;
    const platform::SystemTime start = At(2007, 3, 5, 14, 2, 9, 123);
    platform::FileTime t0;
    ASSERT_TRUE(platform::ToFileTime(start, t0));
    // Text that XML must escape travels in a field value.
    const std::string sentences = WithChecksum("$GPTXT,01,01,02,a&b<c>\"d'") +
                                  WithChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                                  WithChecksum("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    std::vector<CMsgBase*> messages = NmeaMessages(sentences);
    ASSERT_EQ(messages.size(), 3u);
    std::vector<std::pair<std::string, std::string>> sent; // name and sentence of each message
    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        messages[i]->SetTimeStamp(platform::FileTime{t0.ticks + i * 15000000ULL});
        sent.emplace_back(messages[i]->GetName(), std::string(reinterpret_cast<const char*>(messages[i]->GetData(true)),
                                                              messages[i]->GetSize(true)));
    }
    OpenWriter log(folder, LT_XML, 0);
    Offer(*log.writer, messages);
    const std::string file = log.Finish();
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<log StartTime=\"03/05/2007 14:02:09,123\">\r\n"
                         "<ms>0</ms>\r\n",
                         0),
              0u);
    EXPECT_EQ(CountOf(file, "<?xml"), 1);
    EXPECT_EQ(CountOf(file, "<log "), 1);
    EXPECT_NE(file.find("<ms>1500</ms>\r\n"), std::string::npos);
    EXPECT_NE(file.find("<ms>3000</ms>\r\n"), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 6), "</log>");

    // Read back through the protocol, the log's elements give the same messages, in order: the text
    // that had to be escaped comes back as it was sent.
    CXmlNode root;
    ASSERT_NE(root.LoadFromString(file), nullptr);
    CNmeaProtocol reader;
    std::size_t i = 0;
    for (CXmlNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        if (child->GetName().empty() || child->IsNamed("ms"))
        {
            continue;
        }
        ASSERT_LT(i, sent.size());
        CMsgBase* back = reader.CreateMsgFromXml(child);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetName(), sent[i].first);
        // (A message made from XML is ready to send: its sentence ends with CR LF.)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->GetData(true)), back->GetSize(true)),
                  sent[i].second + "\r\n");
        back->Release();
        ++i;
    }
    EXPECT_EQ(i, sent.size());

    // A log that received no message is an empty log, well formed.
    OpenWriter empty(folder, LT_XML, 0, "empty");
    EXPECT_EQ(empty.Finish(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<log>\r\n</log>");
}

TEST(LogRecords, TraceLinesOfTbpDebugMessages)
{
    TempFolder folder;
    OpenWriter log(folder, LT_TRACE, 1);
    std::vector<CMsgBase*> messages{CTbpProtocol::BuildTagMsg(12, "first"), CTbpProtocol::BuildTagMsg(13, "second")};
    const std::string expected = messages[0]->GetTraceText() + "\r\n" + messages[1]->GetTraceText() + "\r\n";
    EXPECT_NE(expected.find("first#0012 "), std::string::npos);
    Offer(*log.writer, messages);
    EXPECT_EQ(log.Finish(), expected);
}

// ---- Tags ---------------------------------------------------------------------------------------------

TEST(LogTags, EachTypeGetsItsTagRecordOrNone)
{
    TempFolder folder;
    for (LogType type : {LT_XML, LT_GML, LT_GPX, LT_GPX_NMEA})
    {
        OpenWriter log(folder, type, 1, LogTypeName(type));
        EXPECT_FALSE(log.writer->WriteTag("hello", 7)) << LogTypeName(type);
        const std::string file = log.Finish();
        EXPECT_EQ(file.find("hello"), std::string::npos) << LogTypeName(type);
    }
    {
        OpenWriter log(folder, LT_ASCII, 0);
        EXPECT_TRUE(log.writer->WriteTag("hello", 7));
        const std::string file = log.Finish();
        EXPECT_EQ(file.rfind("$PTRK,TAG,hello,0007,", 0), 0u) << file;
        EXPECT_EQ(CountOf(file, "\r\n"), 1);
        EXPECT_EQ(file.substr(file.size() - 5, 1), "*");
    }
    {
        // A first-variant raw log receives its tag as a second-variant trace frame in wire order.
        OpenWriter log(folder, LT_TBP_RAW, 1);
        EXPECT_TRUE(log.writer->WriteTag("hello", 7));
        const std::string file = log.Finish();
        ASSERT_GE(file.size(), 2u);
        EXPECT_EQ(file.substr(0, 2), "TK");
        CTbpProtocol protocol;
        std::vector<CMsgBase*> back = Decode(protocol, file);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0]->GetMsgId(), 0x707);
        EXPECT_EQ(back[0]->GetTraceText().rfind("hello#0007 ", 0), 0u);
        ReleaseAll(back);
    }
    {
        OpenWriter log(folder, LT_TRACE, 1);
        EXPECT_TRUE(log.writer->WriteTag("hello", 7));
        const std::string file = log.Finish();
        // "hello#0007 YYYYMMDD HHMMSS" and the line end.
        EXPECT_EQ(file.rfind("hello#0007 ", 0), 0u);
        EXPECT_EQ(file.size(), 11u + 8u + 1u + 6u + 2u);
    }
}

// A tag counts only when it went into the file: not into a file that was removed, nor into one whose
// open on the writer thread failed.
TEST(LogTags, ATagThatReachesNoFileIsNotCounted)
{
    TempFolder folder;
    {
        OpenWriter log(folder, LT_ASCII, 0);
        ASSERT_TRUE(log.writer->WriteTag("before", 1));
        std::filesystem::remove(log.path);
        EXPECT_FALSE(log.writer->WriteTag("gone", 2));
        EXPECT_FALSE(log.writer->WriteTag("after", 3));
        EXPECT_TRUE(log.writer->HasFailed());
    }
    CVXMsgLogWriter writer(LT_ASCII, 0, nullptr, nullptr);
    ASSERT_TRUE(writer.OpenInBackground((folder.Path() / "missing").string() + "/", "", "run", false, {}));
    EXPECT_FALSE(writer.WaitUntilOpen(std::chrono::seconds(60)));
    EXPECT_FALSE(writer.WriteTag("never", 4));
}

TEST(LogTags, TagsNeverLandInsideARecord)
{
    TempFolder folder;
    OpenWriter log(folder, LT_ASCII, 0);
    std::string sentences;
    for (int i = 0; i < 500; ++i)
    {
        sentences += WithChecksum(platform::FormatC("$GPTXT,01,01,02,record %04d with some length to it", {i}));
    }
    std::thread tagger([&] {
        for (int i = 0; i < 200; ++i)
        {
            EXPECT_TRUE(log.writer->WriteTag("mark", i));
        }
    });
    for (int round = 0; round < 4; ++round)
    {
        std::vector<CMsgBase*> messages = NmeaMessages(sentences);
        Offer(*log.writer, messages);
    }
    tagger.join();
    int records = 0;
    int tags = 0;
    const std::vector<std::string> fed = SplitLines(sentences);
    for (const std::string& line : SplitLines(log.Finish()))
    {
        if (line.rfind("$PTRK,TAG,mark,", 0) == 0 && line.size() == 36 && line[33] == '*')
        {
            ++tags;
        }
        else if (std::find(fed.begin(), fed.end(), line) != fed.end())
        {
            ++records;
        }
        else
        {
            ADD_FAILURE() << "a record was cut: " << line;
        }
    }
    EXPECT_EQ(records, 2000);
    EXPECT_EQ(tags, 200);
}

namespace
{

// A message whose sentence takes 5 ms to make: a writer thread busy with a queue of them holds the
// file lock for a group of records far longer than a tag may wait.
class SlowSentenceMsg : public StubMsg
{
public:
    SlowSentenceMsg(int number, std::atomic<int>& made) : number_(number), made_(made) { SetProtocolType(1); }
    std::string GetNmeaSentence() const override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        made_.fetch_add(1);
        return WithChecksum(platform::FormatC("$GPTXT,01,01,02,slow %02d", {number_}));
    }

private:
    int number_;
    std::atomic<int>& made_;
};

} // namespace

// A tag pressed while the writer works through a long queue goes in after the record being written:
// the writer steps aside for it instead of keeping the lock for its whole group.
TEST(LogTags, ATagWaitsForOneRecordNotForTheQueue)
{
    TempFolder folder;
    OpenWriter log(folder, LT_ASCII, 1);
    std::atomic<int> made{0};
    constexpr int kQueued = 48;
    for (int i = 0; i < kQueued; ++i)
    {
        CMsgBase* message = new SlowSentenceMsg(i, made);
        log.writer->Write(message, 0);
        message->Release();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (made.load() == 0 && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(made.load(), 0);
    EXPECT_TRUE(log.writer->WriteTag("mark", 1));
    const std::vector<std::string> lines = SplitLines(log.Finish(false));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kQueued + 1));
    const auto tag = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.rfind("$PTRK,TAG,mark,", 0) == 0; });
    ASSERT_NE(tag, lines.end());
    // Well before the end of the first group of records.
    EXPECT_LT(tag - lines.begin(), 16);
}

// ---- GML ----------------------------------------------------------------------------------------------

namespace
{

std::string Marker(char letter)
{
    return std::string("\r\n**") + letter;
}

// The GML bytes a message gives in a recording of its own.
std::string GmlOf(const TempFolder& folder, CMsgBase* message)
{
    static int n = 0;
    OpenWriter log(folder, LT_GML, 1, platform::FormatC("gml%d", {n++}).c_str());
    std::vector<CMsgBase*> one{message};
    Offer(*log.writer, one);
    return log.Finish();
}

std::string Bytes(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t count)
{
    return std::string(v.begin() + static_cast<std::ptrdiff_t>(from),
                       v.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// A message whose subframe getter claims more words than the record holds.
class WideSubframeMsg : public StubMsg
{
public:
    WideSubframeMsg()
    {
        SetProtocolType(1);
        SetTbpVariant(1);
    }
    bool GetSubframe(CFieldRecord* record) const override
    {
        std::array<std::uint32_t, 12> words{};
        for (std::size_t i = 0; i < words.size(); ++i)
        {
            words[i] = 0xAA000000u + static_cast<std::uint32_t>(i);
        }
        record->GetField(FieldId::SfWordCount)->SetInt(12);
        record->GetField(FieldId::SfWords)->SetDwordArray(words.data(), 12);
        record->GetField(FieldId::SfMinCn0)->SetWord(0x1234);
        record->GetField(FieldId::SfQuality)->SetDword(0x55667788u);
        return true;
    }
};

} // namespace

TEST(GmlRecords, TrackRecordsOfBothVariants)
{
    TempFolder folder;
    // First variant: the body repeats the data part from the sampling time on.
    const std::vector<std::uint8_t> data1 = tbpgen::PatternData(2 + 12 * 18, 11);
    const std::string t1 = GmlOf(folder, TbpMessage(1, 0x201, data1));
    ASSERT_EQ(t1.size(), 441u);
    EXPECT_EQ(t1.substr(0, 5), Marker('T'));
    EXPECT_EQ(t1.substr(5), Bytes(data1, 0, 436));

    const std::vector<std::uint8_t> data2 = tbpgen::PatternData(3 + 12 * 18, 12);
    const std::string t2 = GmlOf(folder, TbpMessage(2, 0x201, data2));
    ASSERT_EQ(t2.size(), 441u);
    EXPECT_EQ(t2.substr(0, 5), Marker('T'));
    // The second variant's sampling time is its second and third data word.
    EXPECT_EQ(t2.substr(5, 4), Bytes(data2, 2, 4));
}

TEST(GmlRecords, SubframeRecordsCountZeroToElevenProgramWide)
{
    TempFolder folder;
    const std::vector<std::uint8_t> data = tbpgen::PatternData(29, 21);
    std::vector<int> numbers;
    for (int i = 0; i < 13; ++i)
    {
        const std::string d = GmlOf(folder, TbpMessage(1, 0x202, data));
        ASSERT_EQ(d.size(), 65u);
        EXPECT_EQ(d.substr(0, 5), Marker('D'));
        numbers.push_back(static_cast<std::uint8_t>(d[5]) | static_cast<std::uint8_t>(d[6]) << 8);
        // prn, sid, tow, tow_time, the ten words, min_cn0 and quality stand as in the data part.
        EXPECT_EQ(d.substr(7), Bytes(data, 0, 58));
    }
    for (int i = 1; i < 13; ++i)
    {
        EXPECT_EQ(numbers[static_cast<std::size_t>(i)], (numbers[0] + i) % 12);
    }
}

TEST(GmlRecords, TimebaseAndAcquisitionRecordsOnlyFromTheSecondVariant)
{
    TempFolder folder;
    const std::vector<std::uint8_t> data = tbpgen::PatternData(40, 31);
    struct Case
    {
        std::uint16_t id;
        char letter;
        std::size_t body;
        std::size_t zeroHead; // leading body bytes that stay zero (the ID word and the words before)
        std::size_t zeroTail;
    };
    for (const Case& c : {Case{0x214, 'B', 32, 6, 2}, Case{0x212, 'E', 48, 8, 0}, Case{0x211, 'F', 28, 6, 0}})
    {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(GmlOf(folder, TbpMessage(1, c.id, data)), "");
        const std::string record = GmlOf(folder, TbpMessage(2, c.id, data));
        ASSERT_EQ(record.size(), 5 + c.body);
        EXPECT_EQ(record.substr(0, 5), Marker(c.letter));
        // The fields stand where they stand in the frame counted from the ID word (host order), whose
        // data part begins 6 bytes after it.
        EXPECT_EQ(record.substr(5, c.zeroHead), std::string(c.zeroHead, '\0'));
        const std::size_t used = c.body - c.zeroHead - c.zeroTail;
        EXPECT_EQ(record.substr(5 + c.zeroHead, used), Bytes(data, c.zeroHead - 6, used));
        EXPECT_EQ(record.substr(5 + c.body - c.zeroTail), std::string(c.zeroTail, '\0'));
    }
    // A navigation fix gives no GML record.
    EXPECT_EQ(GmlOf(folder, TbpMessage(2, 0x203, data)), "");
}

TEST(GmlRecords, ASubframeWordCountAboveTenIsCutAtTheRecord)
{
    TempFolder folder;
    const std::string d = GmlOf(folder, new WideSubframeMsg());
    ASSERT_EQ(d.size(), 65u);
    const std::string body = d.substr(7);
    // Word 9 is the last one written; min_cn0 and quality keep their places.
    EXPECT_EQ(body.substr(48, 4), std::string("\x09\x00\x00\xAA", 4));
    EXPECT_EQ(body.substr(52, 6), std::string("\x34\x12\x88\x77\x66\x55", 6));
}

// ---- Failures -----------------------------------------------------------------------------------------

TEST(LogWriterFailure, AFailedWriteStopsTheRecordingWithOneLine)
{
    TempFolder folder;
    LineCapture console;
    std::string sentences;
    for (int i = 0; i < 400; ++i)
    {
        sentences += WithChecksum(platform::FormatC("$GPTXT,01,01,02,line %04d of a log that is too long", {i}));
    }
    // The file may grow to 4096 bytes only.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string file;
    bool failed = false;
    {
        OpenWriter log(folder, LT_ASCII, 0);
        std::vector<CMsgBase*> messages = NmeaMessages(sentences);
        Offer(*log.writer, messages);
        log.writer->Stop();
        failed = log.writer->HasFailed();
        file = log.Finish();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
    EXPECT_EQ(file, sentences.substr(0, 4096));
    const auto lines = console.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not be written"), std::string::npos);
}
