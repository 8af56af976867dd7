// CGpxTrackWriter: a recording as a GPX 1.0 track, one track point per message that carries a
// position or a speed.
#pragma once

#include <string>

#include "recording/LogFormatWriter.h"

class CGpxTrackWriter : public CLogFormatWriter
{
public:
    // Extension "GPX"; no position known yet.
    CGpxTrackWriter();
    ~CGpxTrackWriter() override;

    // The XML declaration, the gpx root with its namespaces, the file description and the opening
    // trk and trkseg tags, lines ended by LF.
    char* GetHeader() override;
    // " </trkseg>\n </trk>\n</gpx>".
    char* GetFooter() override;
    // One line "  <trkpt lat=.. lon=..>[<course>..</course><speed>..</speed>]</trkpt>\n" (numbers
    // with six decimals): for a message with a position fix, with course and speed when it also
    // carries a speed that is not 0; for a message with only such a speed, at the last position.
    // Null for a message with neither, and for a speed before any position was known (there is no
    // place to put it).
    char* FormatMessage(CMsgBase* message) override;

private:
    std::string work_;
    double lastLongitude_ = 0.0;
    double lastLatitude_ = 0.0;
    bool havePosition_ = false;
};
