// CRinexSettings: how a RINEX recording names and splits its files and whom its header names.
#pragma once

#include <cstddef>
#include <string>

struct CRinexSettings
{
    static constexpr int kDaily = 0;
    static constexpr int kHourly = 1;
    // The widths the file name and the header give them.
    static constexpr std::size_t kStationLength = 4;
    static constexpr std::size_t kUserLength = 20;

    int period = kDaily;
    // True: fileName is used instead of the name made from the station, the day and the hour.
    bool customName = false;
    std::string station = "user";
    std::string user = "User";
    std::string fileName;

    // The error lines (" - ...\n") of settings no recording can start with; empty when they are usable.
    // A custom name must not be empty, the station and user must fit their fields.
    std::string Check() const
    {
        std::string errors;
        if (period != kDaily && period != kHourly)
            errors += " - The file sequence must be daily or hourly.\n";
        if (customName && fileName.empty())
            errors += " - The file name must not be empty.\n";
        if (!customName && station.empty())
            errors += " - The station name must not be empty.\n";
        if (station.size() > kStationLength)
            errors += " - The station name has at most 4 characters.\n";
        if (user.size() > kUserLength)
            errors += " - The user name has at most 20 characters.\n";
        return errors;
    }
};
