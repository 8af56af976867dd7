// GPX 1.0 track files.
#include "recording/GpxTrackWriter.h"

#include <string_view>

#include "messages/FixRanges.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"

namespace
{

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<gpx xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " version=\"1.0\""
    " creator=\"Sarlo Workbench\""
    " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 http://www.topografix.com/GPX/1/0/gpx.xsd\""
    " xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
    " <desc>GPX file for user supplied waypoint data</desc>\n"
    " <author>Sarlo Workbench GPS log - GPX converter</author>\n"
    " <url>https://sarlo-workbench.invalid/</url>\n"
    " <keywords>Sarlo, GPS, GPX</keywords>\n"
    " <trk>\n"
    " <trkseg>\n";

constexpr std::string_view kFooter = " </trkseg>\n </trk>\n</gpx>";

// The ranges a GPX 1.0 file allows; a sentence with a right checksum may still carry a value outside
// them, and such a value would make the whole file invalid. (NaN fails every comparison.)
bool InRange(double value, double low, double high)
{
    return value >= low && value <= high;
}

} // namespace

CGpxTrackWriter::CGpxTrackWriter()
{
    SetExtension("GPX");
}

CGpxTrackWriter::~CGpxTrackWriter() = default;

char* CGpxTrackWriter::GetHeader()
{
    return NewCHeapText(kHeader);
}

char* CGpxTrackWriter::GetFooter()
{
    return NewCHeapText(kFooter);
}

char* CGpxTrackWriter::FormatMessage(CMsgBase* message)
{
    if (message == nullptr)
    {
        return nullptr;
    }
    work_.clear();
    double latitude = 0.0;
    double longitude = 0.0;
    const bool fix = message->GetLatLon(&latitude, &longitude);
    if (fix && !(InRange(latitude, -90.0, 90.0) && InRange(longitude, -180.0, 180.0)))
    {
        // A place outside the globe: no track point, and the last place stays.
        return nullptr;
    }
    if (fix)
    {
        lastLatitude_ = latitude;
        lastLongitude_ = longitude;
        havePosition_ = true;
    }
    double speed = 0.0;
    double heading = 0.0;
    // Only a speed a receiver can have: the schema takes any decimal, but a reader takes 5e300 written
    // out in 300 digits for infinity.
    const bool speedCounts = message->GetSpeedHeading(&speed, &heading) && fixranges::IsSpeed(speed) &&
                             speed != 0.0 && havePosition_;
    if (!fix && !speedCounts)
    {
        return nullptr;
    }
    platform::AppendFormatC(work_, "  <trkpt lat=\"%f\" lon=\"%f\">", {lastLatitude_, lastLongitude_});
    if (speedCounts && fixranges::IsHeading(heading))
    {
        platform::AppendFormatC(work_, "<course>%f</course>", {heading});
    }
    if (speedCounts)
    {
        platform::AppendFormatC(work_, "<speed>%f</speed>", {speed});
    }
    work_ += "</trkpt>\n";
    return NewCHeapText(work_);
}
