// GPX track writer: track points from NMEA messages, the writers of each log type, file names, and
// whole tracks of real captures checked by the GPX 1.0 schema and by an outside GPX/NMEA reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/nmea/NmeaSentence.h"
#include "recording/GpxTrackWriter.h"
#include "recording/LogTextFile.h"
#include "tests/TestInput.h"
#include "tests/messages/StubMsg.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/recording/GpxTestUtil.h"

using nmeatest::NmeaMsgPtr;
using nmeatest::Sentence;
using rectest::Fix;
using rectest::SamePlace;
using rectest::TempFolder;
using rectest::UnicsvFixes;

namespace
{

NmeaMsgPtr Message(const std::string& sentence)
{
    NmeaMsgPtr msg(CNmeaMsg::Create());
    msg->SetText(sentence, CheckNmeaSentence(sentence));
    return msg;
}

// The writer's text for the message ("(none)" for null).
std::string Point(CLogFormatWriter& writer, CMsgBase* message)
{
    CHeapText text(writer.FormatMessage(message));
    return text ? std::string(text.get()) : std::string("(none)");
}

// The time field of a sentence that carries its fix's time (GGA, RMC, GLL), read from the text;
// "" for the others.
std::string FixTime(const std::string& sentence)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    const std::string body = sentence.substr(0, sentence.find('*'));
    for (std::size_t comma; (comma = body.find(',', from)) != std::string::npos; from = comma + 1)
        fields.push_back(body.substr(from, comma - from));
    fields.push_back(body.substr(from));
    const std::string type = fields[0].size() >= 6 ? fields[0].substr(3, 3) : std::string();
    if ((type == "GGA" || type == "RMC") && fields.size() > 1)
        return fields[1];
    if (type == "GLL" && fields.size() > 5)
        return fields[5];
    return {};
}

// What a recording of the capture wrote.
struct Recorded
{
    int points = 0;
    // For each point, the time of the fix its message belongs to (a VTG belongs to the fix before it).
    std::vector<std::string> fixTimes;
};

// Writes every message of the capture through the protocol into a GPX file.
Recorded RecordCapture(const std::string& capture, const std::string& gpxPath)
{
    struct Sink
    {
        CGpxTrackWriter writer;
        CLogTextFile file;
        Recorded recorded;
        std::string fixTime;
        bool ok = true;
        static void OnMessage(void* context, CMsgBase* message)
        {
            auto* self = static_cast<Sink*>(context);
            const std::string time = FixTime(message->GetNmeaSentence());
            if (!time.empty())
                self->fixTime = time;
            CHeapText text(self->writer.FormatMessage(message));
            if (text)
            {
                ++self->recorded.points;
                self->recorded.fixTimes.push_back(self->fixTime);
                self->ok = self->file.WriteBytes(text.get(), std::strlen(text.get())) && self->ok;
            }
        }
    } sink;
    sink.file.SetFullPath(gpxPath);
    EXPECT_TRUE(sink.file.OpenWriteNew());
    CHeapText header(sink.writer.GetHeader());
    EXPECT_TRUE(sink.file.WriteBytes(header.get(), std::strlen(header.get())));

    CNmeaProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    protocol.SetMsgCallback(&Sink::OnMessage, &sink);
    const std::string bytes = testinput::Read(capture);
    EXPECT_FALSE(bytes.empty()) << "missing capture " << capture;
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
    {
        const std::size_t length = std::min<std::size_t>(4096, bytes.size() - at);
        protocol.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at),
                      static_cast<unsigned>(length));
    }
    CHeapText footer(sink.writer.GetFooter());
    EXPECT_TRUE(sink.file.WriteBytes(footer.get(), std::strlen(footer.get())));
    EXPECT_TRUE(sink.ok);
    return sink.recorded;
}

} // namespace

// One line per message with a position or a speed; nothing for the others.
TEST(GpxTrackWriter, TrackPointsFromMessages)
{
    nmeatest::QuietConsole console;
    CGpxTrackWriter writer;
    // 4807.038 N = 48.117300, 01131.000 E = 11.516667 (rounded from 11.5166666...); 022.4 kn =
    // 11.523556 m/s; 5.4 km/h = 1.5 m/s.
    const std::string speedBeforeFix = Sentence("GPVTG,054.7,T,034.4,M,002.9,N,005.4,K");
    const std::string gga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const std::string rmc = Sentence("GPRMC,123520,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W");
    const std::string rmcStill = Sentence("GPRMC,123521,A,4807.038,N,01131.000,E,000.0,084.4,230394,003.1,W");
    const std::string gsv = Sentence("GPGSV,1,1,01,01,40,083,46");
    const std::string noFix = Sentence("GPGGA,123522,,,,,0,00,,,M,,M,,");
    // Stray bytes from a damaged link, under a right checksum: no position, so no track point.
    const std::string damaged = "$GPGGA,12|3519,|4807.|038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*3B";
    struct Step
    {
        const std::string& sentence;
        const char* position; // the start tag's attributes, or null for no track point
        double course;        // with the speed, when the speed is not 0
        double speed;
    };
    const Step steps[] = {
        {speedBeforeFix, nullptr, 0, 0}, // no place is known yet
        {gga, R"(lat="48.117300" lon="11.516667")", 0, 0},
        {speedBeforeFix, R"(lat="48.117300" lon="11.516667")", 54.7, 1.5},
        {rmc, R"(lat="-48.117300" lon="-11.516667")", 84.4, 11.523556},
        {rmcStill, R"(lat="48.117300" lon="11.516667")", 0, 0},
        {gsv, nullptr, 0, 0},
        {noFix, nullptr, 0, 0},
        {damaged, nullptr, 0, 0},
    };
    // Course and speed are compared as numbers: the NMEA record keeps them in single precision.
    const std::regex line(R"(  <trkpt (lat="-?\d+\.\d{6}" lon="-?\d+\.\d{6}")>)"
                          R"((?:<course>(\d+\.\d{6})</course><speed>(\d+\.\d{6})</speed>)?</trkpt>\n)");
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.sentence);
        auto msg = Message(step.sentence);
        ASSERT_EQ(msg->GetStatus(), MsgStatus::Ok);
        const std::string point = Point(writer, msg.get());
        if (step.position == nullptr)
        {
            EXPECT_EQ(point, "(none)");
            continue;
        }
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(point, parts, line)) << point;
        EXPECT_EQ(parts[1].str(), step.position);
        EXPECT_EQ(parts[2].matched, step.speed != 0) << point;
        if (parts[2].matched)
        {
            EXPECT_NEAR(platform::ParseDoublePrefix(parts[2].str()), step.course, 1e-5);
            EXPECT_NEAR(platform::ParseDoublePrefix(parts[3].str()), step.speed, 1e-5);
        }
    }
    EXPECT_EQ(Point(writer, nullptr), "(none)");
}

// Sentences with right checksums but values outside GPX's ranges: such a value never enters the file,
// which stays valid GPX 1.0. A place outside the globe gives no point (the last place stays); a course
// outside 0..360 is no course, and with it goes the sentence's speed.
TEST(GpxTrackWriter, ValuesOutsideTheGpxRangesStayOutOfTheFile)
{
    nmeatest::QuietConsole console;
    TempFolder folder;
    CGpxTrackWriter writer;
    struct Step
    {
        std::string sentence;
        const char* point; // the whole line, or null for none
    };
    const Step steps[] = {
        {Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         "  <trkpt lat=\"48.117300\" lon=\"11.516667\"></trkpt>\n"},
        {Sentence("GPGGA,123520,9100.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), nullptr},
        {Sentence("GPRMC,123521,A,9100.000,S,01131.000,E,010.0,090.0,230394,003.1,W"), nullptr},
        {Sentence("GPRMC,123523,A,4807.038,N,01131.000,E,010.0,400.0,230394,003.1,W"),
         "  <trkpt lat=\"48.117300\" lon=\"11.516667\"></trkpt>\n"},
        {Sentence("GPVTG,400.0,T,034.4,M,002.9,N,005.4,K"), nullptr},
        // The edges of the ranges are inside them.
        {Sentence("GPRMC,123524,A,9000.000,S,18000.000,W,010.0,360.0,230394,003.1,W"),
         "  <trkpt lat=\"-90.000000\" lon=\"-180.000000\"><course>360.000000</course>"
         "<speed>5.144444</speed></trkpt>\n"},
    };
    CHeapText header(writer.GetHeader());
    std::string file = header.get();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.sentence);
        auto msg = Message(step.sentence);
        ASSERT_EQ(msg->GetStatus(), MsgStatus::Ok);
        const std::string point = Point(writer, msg.get());
        EXPECT_EQ(point, step.point != nullptr ? step.point : "(none)");
        if (point != "(none)")
            file += point;
    }
    CHeapText footer(writer.GetFooter());
    file += footer.get();
    const std::string path = folder / "ranges.gpx";
    rectest::WriteWhole(path, file);
    EXPECT_TRUE(rectest::OutsideCheckAccepts(path));
}

// A message that answers with whatever the test hands it, as a damaged frame of a protocol without a
// checksum may.
class HandedFix : public StubMsg
{
public:
    std::optional<std::pair<double, double>> place;
    std::optional<std::pair<double, double>> speedHeading;

    bool GetLatLon(double* latitude, double* longitude) const override
    {
        if (!place)
            return false;
        *latitude = place->first;
        *longitude = place->second;
        return true;
    }
    bool GetSpeedHeading(double* speed, double* heading) const override
    {
        if (!speedHeading)
            return false;
        *speed = speedHeading->first;
        *heading = speedHeading->second;
        return true;
    }
};

// Whatever a message hands the writer, the file passes the GPX 1.0 schema and holds only values a
// receiver can have: no speed written out in 300 digits, no negative or infinite one, no course
// outside 0..360, no place outside the globe.
TEST(GpxTrackWriter, AnyValueHandedGivesValidGpx)
{
    TempFolder folder;
    CGpxTrackWriter writer;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Pair = std::optional<std::pair<double, double>>;
    const struct
    {
        Pair place, speedHeading;
        const char* point; // the whole line, or null for none
    } steps[] = {
        {std::pair(48.5, 11.25), Pair(), "  <trkpt lat=\"48.500000\" lon=\"11.250000\"></trkpt>\n"},
        {Pair(), std::pair(5e300, 10.0), nullptr},
        {Pair(), std::pair(-5.0, 10.0), nullptr},
        {Pair(), std::pair(inf, 10.0), nullptr},
        {Pair(), std::pair(nan, 10.0), nullptr},
        {Pair(), std::pair(13000.0, 10.0), nullptr},
        {std::pair(48.5, 11.25), std::pair(5e300, 10.0),
         "  <trkpt lat=\"48.500000\" lon=\"11.250000\"></trkpt>\n"},
        {Pair(), std::pair(2.5, 400.0),
         "  <trkpt lat=\"48.500000\" lon=\"11.250000\"><speed>2.500000</speed></trkpt>\n"},
        {Pair(), std::pair(2.5, -inf),
         "  <trkpt lat=\"48.500000\" lon=\"11.250000\"><speed>2.500000</speed></trkpt>\n"},
        {std::pair(nan, 11.25), Pair(), nullptr},
        {std::pair(48.5, inf), std::pair(2.5, 90.0), nullptr},
        {std::pair(-90.0, 180.0), std::pair(7800.0, 360.0),
         "  <trkpt lat=\"-90.000000\" lon=\"180.000000\"><course>360.000000</course>"
         "<speed>7800.000000</speed></trkpt>\n"},
    };
    CHeapText header(writer.GetHeader());
    std::string file = header.get();
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        HandedFix message;
        message.place = steps[i].place;
        message.speedHeading = steps[i].speedHeading;
        const std::string point = Point(writer, &message);
        EXPECT_EQ(point, steps[i].point != nullptr ? steps[i].point : "(none)");
        if (point != "(none)")
            file += point;
    }
    CHeapText footer(writer.GetFooter());
    file += footer.get();
    const std::string path = folder / "handed.gpx";
    rectest::WriteWhole(path, file);
    EXPECT_TRUE(rectest::OutsideCheckAccepts(path));
}

// Fields that say no position, no speed or no course give no point and no element: never a point at
// 0,0 nor one that a later speed reuses; a speed without a course keeps its speed. Expected points
// worked by hand (48 + 7.038 / 60 = 48.1173, 48 + 7.038123456 / 60 = 48.1173021,
// 11 + 31.000123456 / 60 = 11.5166687; knots x 1852 / 3600; 18.5 km/h = 5.138889 m/s).
TEST(GpxTrackWriter, FieldsThatSayNoneGiveNoPoint)
{
    nmeatest::QuietConsole console;
    TempFolder folder;
    CGpxTrackWriter writer;
    struct Step
    {
        std::string sentence;
        const char* point; // the whole line, or null for none
    };
    const Step steps[] = {
        {Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         "  <trkpt lat=\"48.117300\" lon=\"11.516667\"></trkpt>\n"},
        {Sentence("GPGGA,123520,,,,,1,08,0.9,545.4,M,46.9,M,,"), nullptr},
        {Sentence("GPRMC,123520,A,,,,,010.0,090.0,230394,003.1,W"), nullptr},
        {Sentence("GPRMC,123520,A,4807.038,N,,,010.0,090.0,230394,003.1,W"), nullptr},
        // A speed after them stands at the last place that was one.
        {Sentence("GPVTG,090.0,T,,M,010.0,N,,K"),
         "  <trkpt lat=\"48.117300\" lon=\"11.516667\"><course>90.000000</course>"
         "<speed>5.144444</speed></trkpt>\n"},
        {Sentence("GPRMC,123521,V,4807.038,N,01131.000,E,010.0,090.0,230394,003.1,W"), nullptr},
        {Sentence("GPGGA,123522,4807.038,N,18100.000,W,1,08,0.9,545.4,M,46.9,M,,"), nullptr},
        {Sentence("GPGGA,123523,4860.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), nullptr},
        {Sentence("GPGGA,123524,9107.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), nullptr},
        {Sentence("GPGGA,123525,4807.038,X,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), nullptr},
        {Sentence("GPGLL,4807.038,N,01131.000,,123526,A,A"), nullptr},
        {Sentence("GPRMC,123527,A,4807.038,N,01131.000,E,-010.0,090.0,230394,003.1,W"),
         "  <trkpt lat=\"48.117300\" lon=\"11.516667\"></trkpt>\n"},
        // A speed without a course keeps its speed and has no course.
        {Sentence("GPRMC,123528,A,4807.038,N,01131.000,E,010.0,,230394,003.1,W"),
         "  <trkpt lat=\"48.117300\" lon=\"11.516667\"><speed>5.144444</speed></trkpt>\n"},
        // Mode indicator N (not valid): no fix and no speed; a VTG flagged N neither. E (estimated,
        // dead reckoning) is a fix, and the track goes on through it.
        {Sentence("GPRMC,123528,A,4807.038,N,01131.000,E,010.0,090.0,230394,003.1,W,N"), nullptr},
        {Sentence("GPRMC,123528,A,4807.040,N,01131.000,E,010.0,090.0,230394,003.1,W,E"),
         "  <trkpt lat=\"48.117333\" lon=\"11.516667\"><course>90.000000</course>"
         "<speed>5.144444</speed></trkpt>\n"},
        {Sentence("GPRMC,123528,V,4807.041,N,01131.000,E,010.0,090.0,230394,003.1,W,E"), nullptr},
        {Sentence("GPGLL,4807.038,N,01131.000,E,123528,A,N"), nullptr},
        {Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,N"), nullptr},
        // A sentence that ends early: its checksum is no field (this VTG form carries no knots field).
        {Sentence("GPVTG,054.7,034.4,005.5,010.2"), nullptr},
        {Sentence("GPVTG,,T,,M,010.0,N,018.5,K"),
         "  <trkpt lat=\"48.117333\" lon=\"11.516667\"><speed>5.138889</speed></trkpt>\n"},
        {Sentence("GPRMC,123529,A,4807.038123456,S,01131.000123456,W,010.0,090.0,230394,003.1,W"),
         "  <trkpt lat=\"-48.117302\" lon=\"-11.516669\"><course>90.000000</course>"
         "<speed>5.144444</speed></trkpt>\n"},
    };
    CHeapText header(writer.GetHeader());
    std::string file = header.get();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.sentence);
        auto msg = Message(step.sentence);
        ASSERT_EQ(msg->GetStatus(), MsgStatus::Ok);
        const std::string point = Point(writer, msg.get());
        EXPECT_EQ(point, step.point != nullptr ? step.point : "(none)");
        if (point != "(none)")
            file += point;
    }
    CHeapText footer(writer.GetFooter());
    file += footer.get();
    const std::string path = folder / "none.gpx";
    rectest::WriteWhole(path, file);
    EXPECT_TRUE(rectest::OutsideCheckAccepts(path));
}

// Receivers leave the course empty when they hardly move: every RMC of this capture has a speed
// and no course, and each of its points keeps the speed (0.013 kn = 0.006688 m/s first).
TEST(GpxTrackWriter, SpeedsWithoutCourseStayInTheTrack)
{
    nmeatest::QuietConsole console;
    TempFolder folder;
    const std::string capture = testinput::Shared("nmea-real/nmeadatetime.nmea").string();
    const std::string gpx = folder / "nmeadatetime.gpx";
    RecordCapture(capture, gpx);
    const std::string text = testinput::Read(gpx);
    std::size_t speeds = 0;
    for (std::size_t at = 0; (at = text.find("<speed>", at)) != std::string::npos; ++at)
        ++speeds;
    EXPECT_EQ(speeds, 19u);
    EXPECT_EQ(text.find("<course>"), std::string::npos);
    EXPECT_NE(text.find("<speed>0.006688</speed>"), std::string::npos);
    EXPECT_TRUE(rectest::OutsideCheckAccepts(gpx));
}

// A desktop whose locale writes decimal commas still gets GPX numbers with points.
TEST(GpxTrackWriter, NumbersIgnoreTheProcessLocale)
{
    nmeatest::QuietConsole console;
    rectest::CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with decimal commas";
    CGpxTrackWriter writer;
    auto rmc = Message(Sentence("GPRMC,123520,A,4807.038,N,01131.000,E,010.0,090.0,230394,003.1,W"));
    EXPECT_EQ(Point(writer, rmc.get()),
              "  <trkpt lat=\"48.117300\" lon=\"11.516667\"><course>90.000000</course>"
              "<speed>5.144444</speed></trkpt>\n");
}

TEST(GpxTrackWriter, WriterOfEachLogTypeAndFileNames)
{
    struct Case
    {
        LogType type;
        bool gpx;
    };
    for (const Case& c : {Case{LT_XML, false}, Case{LT_GPX, true}, Case{LT_GPX_NMEA, true},
                          Case{LT_NMEA_ASCII, false}, Case{static_cast<LogType>(42), false}})
    {
        SCOPED_TRACE(LogTypeName(c.type));
        bool owns = !c.gpx;
        std::unique_ptr<CLogFormatWriter> writer(CreateLogFormatWriter(c.type, &owns, nullptr));
        EXPECT_EQ(owns, c.gpx);
        EXPECT_EQ(dynamic_cast<CGpxTrackWriter*>(writer.get()) != nullptr, c.gpx);
        EXPECT_EQ(writer != nullptr, c.gpx);
    }

    CGpxTrackWriter gpx;
    EXPECT_EQ(gpx.GetFileName(), nullptr);
    for (const auto& [base, name] : std::vector<std::pair<std::string, std::string>>{
             {"Log_A.B", "Log_A.GPX"}, {"run.nmea.log", "run.GPX"}, {"plain", "plain.GPX"}, {"", ".GPX"}})
    {
        EXPECT_STREQ(gpx.MakeFileName(base.c_str()), name.c_str());
        EXPECT_STREQ(gpx.GetFileName(), name.c_str());
    }

    // A writer without an extension makes no name and keeps none.
    struct Bare : CLogFormatWriter
    {
        char* GetHeader() override { return nullptr; }
        char* GetFooter() override { return nullptr; }
        char* FormatMessage(CMsgBase*) override { return nullptr; }
    } bare;
    EXPECT_EQ(bare.MakeFileName("Log_A.B"), nullptr);
    EXPECT_EQ(bare.GetFileName(), nullptr);
}

// An empty recording is an empty track segment: valid GPX that the outside reader takes.
TEST(GpxTrackWriter, EmptyTrackIsValidGpx)
{
    if (!rectest::HaveTool("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is needed (scripts/test.sh installs it)";
    TempFolder folder;
    CGpxTrackWriter writer;
    CHeapText header(writer.GetHeader());
    CHeapText footer(writer.GetFooter());
    ASSERT_TRUE(header && footer);
    EXPECT_EQ(std::string(footer.get()), " </trkseg>\n </trk>\n</gpx>");
    const std::string path = folder / "empty.gpx";
    rectest::WriteWhole(path, std::string(header.get()) + footer.get());
    EXPECT_TRUE(rectest::OutsideCheckAccepts(path));
    int status = 0;
    const std::string csv =
        rectest::RunCommand("gpsbabel -t -i gpx -f '" + path + "' -o unicsv -F - 2>&1", &status);
    EXPECT_EQ(status, 0) << csv;
    EXPECT_TRUE(UnicsvFixes(csv).empty()) << csv;
}

// Real captures through the NMEA protocol into GPX: the file is valid GPX 1.0, the outside reader
// reads every point back, and they are the places the outside NMEA reader finds in the capture.
//
// The difference between the two: the outside NMEA reader merges the sentences of one fix (GGA, RMC,
// GLL, VTG of one time) into one point, while a recording writes one point per message that has a
// position or a speed that is not 0 (a VTG's speed at the last position). So one fix gives up to four
// points, all at the fix's place; grouped by fix they give the outside reader's points in order.
// Captures with other talkers than GP are left out: our NMEA messages decode GPS sentences only.
TEST(GpxTrackWriter, RealCapturesMatchOutsideReaders)
{
    if (!rectest::HaveTool("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is needed (scripts/test.sh installs it)";
    nmeatest::QuietConsole console;
    TempFolder folder;
    for (const char* name :
         {"nmea", "telit-he910.log", "skytraq-dgps.log", "hemi.log", "mtk-3301.log", "backfilldate.nmea"})
    {
        SCOPED_TRACE(name);
        const std::string capture = std::string(SARLO_SHARED_DATA) + "/nmea-real/" + name;
        const std::string gpx = folder / (std::string(name) + ".gpx");
        const Recorded recorded = RecordCapture(capture, gpx);
        EXPECT_TRUE(rectest::OutsideCheckAccepts(gpx));

        int status = 0;
        const std::string ours =
            rectest::RunCommand("gpsbabel -t -i gpx -f '" + gpx + "' -o unicsv -F - 2>&1", &status);
        ASSERT_EQ(status, 0) << ours;
        const std::string theirs =
            rectest::RunCommand("gpsbabel -t -i nmea -f '" + capture + "' -o unicsv -F - 2>&1", &status);
        ASSERT_EQ(status, 0) << theirs;
        const std::vector<Fix> ourPoints = UnicsvFixes(ours);
        const std::vector<Fix> theirFixes = UnicsvFixes(theirs);
        ASSERT_EQ(static_cast<int>(ourPoints.size()), recorded.points);
        ASSERT_FALSE(theirFixes.empty());

        // One group of points per fix, all at one place.
        std::vector<Fix> ourFixes;
        for (std::size_t i = 0; i < ourPoints.size(); ++i)
        {
            if (i > 0 && recorded.fixTimes[i] == recorded.fixTimes[i - 1])
            {
                EXPECT_TRUE(SamePlace(ourPoints[i], ourFixes.back())) << "point " << i;
                continue;
            }
            ourFixes.push_back(ourPoints[i]);
        }
        ASSERT_EQ(ourFixes.size(), theirFixes.size());
        for (std::size_t i = 0; i < ourFixes.size(); ++i)
        {
            EXPECT_TRUE(SamePlace(ourFixes[i], theirFixes[i]))
                << "fix " << i << ": " << ourFixes[i].latitude << "," << ourFixes[i].longitude << " vs "
                << theirFixes[i].latitude << "," << theirFixes[i].longitude;
        }
    }
}
