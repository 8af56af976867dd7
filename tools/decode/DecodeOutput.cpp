// JSON form of a decoded message for sarlo-decode (golden tests, comparisons with other decoders).
#include "tools/decode/DecodeOutput.h"

#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/agps/AgpsMsg.h"

#include <cmath>
#include <string_view>

namespace decode
{

namespace
{

void AppendNumber(std::string& out, double value)
{
    if (!std::isfinite(value))
    {
        out += "null";
        return;
    }
    out += platform::ShortestDouble(value);
}

void Key(std::string& out, const char* key)
{
    out += ",\"";
    out += key;
    out += "\":";
}

void AppendTime(std::string& out, const platform::SystemTime& t, bool withDate)
{
    if (withDate)
        platform::AppendFormatC(out, "\"%04u-%02u-%02uT%02u:%02u:%02u.%03uZ\"",
                                {t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds});
    else
        platform::AppendFormatC(out, "\"%02u:%02u:%02u.%03u\"", {t.hour, t.minute, t.second, t.milliseconds});
}

struct DopName
{
    int id;
    const char* name;
};
constexpr DopName kDops[] = {{FieldId::Pdop, "pdop"}, {FieldId::Vdop, "vdop"}, {FieldId::Hdop, "hdop"},
                             {FieldId::Tdop, "tdop"}, {FieldId::Gdop, "gdop"}};

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20 || u >= 0x7F)
            platform::AppendFormatC(out, "\\u%04x", {static_cast<unsigned>(u)});
        else
            out += c;
    }
    out += '"';
}

void AppendMessageJson(std::string& out, const CMsgBase& message)
{
    out += "{\"status\":";
    AppendJsonString(out, MsgStatusText(message.GetStatus()));
    out += ",\"name\":";
    AppendJsonString(out, message.GetName());
    Key(out, "id");
    platform::AppendFormatC(out, "%u", {message.GetMsgId()});
    Key(out, "size");
    platform::AppendFormatC(out, "%u", {message.GetSize(true)});

    // AGPS responses arrive as decoded text.
    if (const auto* agps = dynamic_cast<const CAgpsMsg*>(&message))
    {
        Key(out, "text");
        AppendJsonString(out, agps->GetPacketText());
    }

    platform::SystemTime utc{};
    bool dateValid = false;
    if (message.GetUtcTime(&utc, &dateValid))
    {
        Key(out, dateValid ? "utc" : "utc_time");
        AppendTime(out, utc, dateValid);
    }
    double lat = 0;
    double lon = 0;
    if (message.GetLatLon(&lat, &lon))
    {
        Key(out, "lat");
        AppendNumber(out, lat);
        Key(out, "lon");
        AppendNumber(out, lon);
    }
    CFieldRecord record;
    if (message.GetAltitude(&record))
    {
        // NMEA gives the altitude above mean sea level in 174; TBP the ellipsoid height in 146.
        const int id = message.GetProtocolType() == 0 ? FieldId::FixAltitudeMsl : FieldId::FixAltitudeEllipsoid;
        Key(out, "alt");
        AppendNumber(out, record.GetField(id)->AsDouble());
    }
    double speed = 0;
    double heading = 0;
    if (message.GetSpeedHeading(&speed, &heading))
    {
        Key(out, "speed");
        AppendNumber(out, speed);
        Key(out, "heading");
        AppendNumber(out, heading);
    }
    std::uint16_t used = 0;
    if (message.GetSatsUsedCount(&used))
    {
        Key(out, "sats_used");
        platform::AppendFormatC(out, "%u", {used});
    }
    int mode = -1;
    int dimension = -1;
    if (message.GetFixMode(&mode, &dimension))
    {
        Key(out, "fix_mode");
        platform::AppendFormatC(out, "%d", {mode});
        Key(out, "fix_dim");
        platform::AppendFormatC(out, "%d", {dimension});
    }
    record.RemoveAll();
    if (message.GetDops(&record))
    {
        Key(out, "dops");
        out += '[';
        bool first = true;
        for (const auto& dop : kDops)
        {
            if (!record.Contains(dop.id) || record.GetField(dop.id)->GetType() == 0)
                continue;
            out += first ? "{\"" : ",{\"";
            first = false;
            out += dop.name;
            out += "\":";
            AppendNumber(out, record.GetField(dop.id)->AsDouble());
            out += '}';
        }
        out += ']';
    }
    CFieldRecordArray sats;
    const bool inView = message.GetSatInfo(sats);
    if (!inView)
        sats.assign(32, CFieldRecord());
    if (inView || message.UpdateSatUsage(sats))
    {
        Key(out, "sats");
        out += '[';
        bool first = true;
        for (auto& sat : sats)
        {
            const int prn = sat.GetField(FieldId::SatPrn)->AsInt();
            if (prn == 0)
                continue;
            out += first ? "{" : ",{";
            first = false;
            platform::AppendFormatC(out, "\"prn\":%d", {prn});
            if (inView)
            {
                out += ",\"az\":";
                AppendNumber(out, sat.GetField(FieldId::SatAzimuthDeg)->AsDouble());
                out += ",\"el\":";
                AppendNumber(out, sat.GetField(FieldId::SatElevationDeg)->AsDouble());
                platform::AppendFormatC(out, ",\"snr\":%d}", {sat.GetField(FieldId::SatSnrDbHz)->AsInt()});
            }
            else
                platform::AppendFormatC(out, ",\"usage\":%d}", {sat.GetField(FieldId::SatUsage)->AsInt()});
        }
        out += ']';
    }
    out += '}';
}

} // namespace decode
