// Real receiver captures through the NMEA message path, compared with an outside decoder's results.
#include "protocols/nmea/NmeaMsg.h"

#include "platform/Numbers.h"
#include "tests/nmea/NmeaTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using nmeatest::QuietConsole;
using nmeatest::ReadLines;

// The captures and, beside each, the outside decoder's output (".chk"): every input sentence in
// order, each followed by the JSON reports made after it.
const char* const kCaptures[] = {
    "garmin17n.log",     "GPSmap-76S.log",   "mtk-3301.log", "eXplorist210.log",   "blumax-gps009.log",
    "saab-r4.log",       "skytraq-dgps.log", "hemi.log",     "telit-he910.log",    "nmea-fuzzy-cases.log",
    "bu353-glonass.log", "beidou-gb.log",    "neo-m8n.log",  "humminbird-M37.log", "ublox-neo-m9n-nmea.log",
};

std::string DataPath(const std::string& name)
{
    return std::string(SARLO_SHARED_DATA) + "/nmea-real/" + name;
}

// The number after "key": in a JSON line, if any.
bool JsonNumber(const std::string& json, const std::string& key, double& value)
{
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos)
        return false;
    value = platform::ParseDoublePrefix(std::string_view(json).substr(at + key.size() + 3));
    return true;
}

// Sentences go through the same two steps as on the receiving road: the check without a record,
// then the message's own validation.
nmeatest::NmeaMsgPtr Receive(const std::string& sentence)
{
    nmeatest::NmeaMsgPtr msg(CNmeaMsg::Create());
    msg->SetText(sentence, ParseNmeaSentence(sentence, nullptr));
    return msg;
}

} // namespace

// Every sentence of every capture is taken without harm; the GPS sentences of the nine supported
// types validate, and other talkers and proprietary sentences are "Not supported".
TEST(NmeaRealLogs, EverySentenceValidates)
{
    QuietConsole console;
    int supported = 0;
    for (const char* capture : kCaptures)
    {
        SCOPED_TRACE(capture);
        const auto lines = ReadLines(DataPath(capture));
        ASSERT_FALSE(lines.empty()) << "missing capture " << DataPath(capture);
        for (const std::string& line : lines)
        {
            if (line.empty() || line[0] != '$' || line.size() >= CNmeaMsg::kTextCapacity)
                continue;
            SCOPED_TRACE(line);
            auto msg = Receive(line);
            const std::string address = line.substr(0, line.find_first_of(",*"));
            bool known = false;
            for (const NmeaSentenceEntry& row : NmeaSentenceTable())
                known = known || (!row.address.empty() && row.address == address);
            if (msg->GetStatus() == MsgStatus::ChecksumError || msg->GetStatus() == MsgStatus::Invalid)
                continue; // damaged lines exist in real captures
            if (known)
            {
                EXPECT_EQ(msg->GetStatus(), MsgStatus::Ok);
                EXPECT_EQ(msg->GetName(), address.substr(1));
                ++supported;
            }
            else
            {
                EXPECT_EQ(msg->GetStatus(), MsgStatus::NotSupported);
                EXPECT_EQ(msg->GetMsgId(), 65535);
            }
        }
    }
    EXPECT_GT(supported, 1000);
}

// Positions and times of GGA, RMC and GLL sentences agree with the outside decoder's report that
// followed them.
TEST(NmeaRealLogs, PositionsMatchOutsideDecoder)
{
    QuietConsole console;
    int compared = 0;
    int timed = 0;
    for (const char* capture : kCaptures)
    {
        SCOPED_TRACE(capture);
        const auto lines = ReadLines(DataPath(std::string(capture) + ".chk"));
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        {
            const std::string& line = lines[i];
            const std::string& report = lines[i + 1];
            if (line.rfind("$GPGGA", 0) != 0 && line.rfind("$GPRMC", 0) != 0 && line.rfind("$GPGLL", 0) != 0)
                continue;
            if (report.rfind("{\"class\":\"TPV\"", 0) != 0)
                continue;
            auto msg = Receive(line);
            double latitude = 0;
            double longitude = 0;
            double expectedLatitude = 0;
            double expectedLongitude = 0;
            if (!msg->GetLatLon(&latitude, &longitude) || !JsonNumber(report, "lat", expectedLatitude) ||
                !JsonNumber(report, "lon", expectedLongitude))
                continue;
            SCOPED_TRACE(line);
            // Positions are kept in units of 1e-7 degree, truncated.
            EXPECT_NEAR(latitude, expectedLatitude, 2e-7);
            EXPECT_NEAR(longitude, expectedLongitude, 2e-7);

            platform::SystemTime utc{};
            bool dateValid = false;
            ASSERT_TRUE(msg->GetUtcTime(&utc, &dateValid));
            const std::size_t timeKey = report.find("\"time\":\"");
            ++compared;
            if (timeKey == std::string::npos)
                continue; // a report without time (no date known yet)
            const std::size_t t = report.find('T', timeKey);
            ASSERT_NE(t, std::string::npos);
            EXPECT_EQ(platform::ParseIntPrefix(report.substr(t + 1, 2)), utc.hour);
            EXPECT_EQ(platform::ParseIntPrefix(report.substr(t + 4, 2)), utc.minute);
            EXPECT_EQ(platform::ParseIntPrefix(report.substr(t + 7, 2)), utc.second);
            ++timed;
        }
    }
    EXPECT_GT(compared, 200);
    EXPECT_GT(timed, 100);
}
