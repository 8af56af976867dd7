// Real receiver captures through the NMEA message path, compared with an outside decoder's results.
#include "protocols/nmea/NmeaMsg.h"

#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "platform/Numbers.h"
#include "tests/nmea/NmeaTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
    msg->SetText(sentence, CheckNmeaSentence(sentence));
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

namespace
{

// The fields of a sentence up to its checksum, split here independently of the parser under test.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    const std::string body = line.substr(0, line.find('*'));
    std::size_t from = 0;
    while (true)
    {
        const std::size_t comma = body.find(',', from);
        fields.push_back(body.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            return fields;
        from = comma + 1;
    }
}

// The time-of-day field of a GGA, RMC, GLL or ZDA sentence of any talker; nullptr for other lines.
const std::string* TimeField(const std::vector<std::string>& fields)
{
    const std::string& address = fields[0];
    if (address.size() != 6 || address[0] != '$')
        return nullptr;
    const std::string type = address.substr(3);
    const std::size_t index = type == "GLL" ? 5 : (type == "GGA" || type == "RMC" || type == "ZDA") ? 1 : 0;
    return index != 0 && index < fields.size() ? &fields[index] : nullptr;
}

// True when a sentence says it carries a fix: GGA with a quality above 0, RMC and GLL with status A.
bool ClaimsFix(const std::vector<std::string>& fields)
{
    const std::string& type = fields[0];
    if (type == "$GPGGA")
        return fields.size() > 6 && !fields[6].empty() && fields[6] != "0";
    if (type == "$GPRMC")
        return fields.size() > 2 && fields[2] == "A";
    if (type == "$GPGLL")
        return fields.size() > 6 && fields[6] == "A";
    return false;
}

// The outside decoder reports once per cycle, merging the cycle's sentences: the report of a sentence
// is the first position report after it, unless a sentence of another time of day comes first.
const std::string* ReportOf(const std::vector<std::string>& lines, std::size_t at, const std::string& time)
{
    for (std::size_t i = at + 1; i < lines.size(); ++i)
    {
        if (lines[i].rfind("{\"class\":\"TPV\"", 0) == 0 && lines[i].find("\"lat\":") != std::string::npos)
            return &lines[i];
        if (lines[i].empty() || lines[i][0] != '$')
            continue;
        const auto fields = Fields(lines[i]);
        const std::string* other = TimeField(fields);
        if (other != nullptr && *other != time)
            return nullptr;
    }
    return nullptr;
}

// Calls check for every GP sentence of the captures' decodes that claims a fix and that the outside
// decoder reported, with the sentence's fields, the report and the received message. Sentences damaged
// on the way are left out: their report comes from the cycle's other sentences.
void ForEachReportedFix(const std::function<void(const std::vector<std::string>& fields,
                                                 const std::string& report, CNmeaMsg& msg)>& check)
{
    for (const char* capture : kCaptures)
    {
        SCOPED_TRACE(capture);
        const auto lines = ReadLines(DataPath(std::string(capture) + ".chk"));
        ASSERT_FALSE(lines.empty()) << "missing decodes of " << capture;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const std::string& line = lines[i];
            if (line.rfind("$GP", 0) != 0)
                continue;
            const auto fields = Fields(line);
            if (!ClaimsFix(fields))
                continue;
            const std::string* report = ReportOf(lines, i, *TimeField(fields));
            if (report == nullptr)
                continue; // the outside decoder made nothing of it
            auto msg = Receive(line);
            if (msg->GetStatus() == MsgStatus::ChecksumError)
                continue;
            SCOPED_TRACE(line);
            SCOPED_TRACE(*report);
            check(fields, *report, *msg);
        }
    }
}

} // namespace

// Every GGA, RMC and GLL sentence that claims a fix and that the outside decoder reported is answered by
// the getters with the reported position and time of day, to the millisecond.
TEST(NmeaRealLogs, FixesMatchOutsideDecoder)
{
    QuietConsole console;
    int compared = 0;
    int timed = 0;
    int fractional = 0;
    ForEachReportedFix(
        [&](const std::vector<std::string>&, const std::string& report, CNmeaMsg& msg)
        {
            double latitude = 0;
            double longitude = 0;
            double expectedLatitude = 0;
            double expectedLongitude = 0;
            ASSERT_TRUE(JsonNumber(report, "lat", expectedLatitude));
            ASSERT_TRUE(JsonNumber(report, "lon", expectedLongitude));
            EXPECT_TRUE(msg.GetLatLon(&latitude, &longitude));
            // Positions are kept in units of 1e-7 degree, truncated.
            EXPECT_NEAR(latitude, expectedLatitude, 2e-7);
            EXPECT_NEAR(longitude, expectedLongitude, 2e-7);
            ++compared;

            platform::SystemTime utc{};
            bool dateValid = false;
            EXPECT_TRUE(msg.GetUtcTime(&utc, &dateValid));
            const std::size_t timeKey = report.find("\"time\":\"");
            if (timeKey == std::string::npos)
                return; // a report without time (no date known yet)
            const std::size_t t = report.find('T', timeKey);
            ASSERT_NE(t, std::string::npos);
            const std::string clock = report.substr(t + 1, 12); // hh:mm:ss.sss
            ASSERT_EQ(clock[8], '.');
            EXPECT_EQ(platform::ParseIntPrefix(clock.substr(0, 2)), utc.hour);
            EXPECT_EQ(platform::ParseIntPrefix(clock.substr(3, 2)), utc.minute);
            EXPECT_EQ(platform::ParseIntPrefix(clock.substr(6, 2)), utc.second);
            EXPECT_EQ(platform::ParseIntPrefix(clock.substr(9, 3)), utc.milliseconds);
            ++timed;
            if (clock.substr(9, 3) != "000")
                ++fractional;
        });
    EXPECT_GT(compared, 900);
    EXPECT_GT(timed, 900);
    EXPECT_GT(fractional, 500);
}

// The heights of every GGA fix with an altitude, against the outside decoder's report of the same epoch:
// height above mean sea level = altitude; height above the ellipsoid = altitude + separation where the
// sentence has a separation, and none where it has not (the outside decoder then fills one from its
// own geoid model, which is no value of the sentence).
TEST(NmeaRealLogs, AltitudesMatchOutsideDecoder)
{
    QuietConsole console;
    int withSeparation = 0;
    int withoutSeparation = 0;
    ForEachReportedFix(
        [&](const std::vector<std::string>& fields, const std::string& report, CNmeaMsg& msg)
        {
            if (fields[0] != "$GPGGA" || fields.size() < 12 || fields[9].empty())
                return;
            double msl = 0;
            if (!JsonNumber(report, "altMSL", msl))
                return;
            CFieldRecord altitude;
            ASSERT_TRUE(msg.GetAltitude(&altitude));
            if (fields[11].empty())
            {
                EXPECT_NEAR(altitude.GetField(FieldId::FixAltitudeMsl)->AsDouble(), msl, 2e-3);
                EXPECT_FALSE(altitude.Contains(FieldId::FixAltitudeEllipsoid));
                ++withoutSeparation;
                return;
            }
            // Only a report whose separation is this sentence's took its heights from it.
            double hae = 0;
            double separation = 0;
            if (!JsonNumber(report, "altHAE", hae) || !JsonNumber(report, "geoidSep", separation) ||
                std::abs(separation - platform::ParseDoublePrefix(fields[11])) > 1e-3)
                return;
            // Single-precision fields, reported with four decimals.
            EXPECT_NEAR(altitude.GetField(FieldId::FixAltitudeMsl)->AsDouble(), msl, 2e-3);
            EXPECT_NEAR(altitude.GetField(FieldId::FixAltitudeEllipsoid)->AsDouble(), hae, 2e-3);
            ++withSeparation;
        });
    EXPECT_GT(withSeparation, 100);
    EXPECT_GT(withoutSeparation, 100);
}
