// CRinexSettings: how a RINEX recording names and splits its files and whom its header names.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Utf8.h"
#include "resources/NavFileStrings.h"

struct CRinexSettings
{
    static constexpr int kDaily = 0;
    static constexpr int kHourly = 1;
    // The widths the file name and the header give them, in characters.
    static constexpr std::size_t kStationLength = 4;
    static constexpr std::size_t kUserLength = 20;

    int period = kDaily;
    // True: fileName is used instead of the name made from the station, the day and the hour.
    bool customName = false;
    std::string station = "user";
    std::string user = "User";
    std::string fileName;

    // True when the text holds a path separator: a name of ours never leads out of the chosen folder.
    static bool HoldsFolder(std::string_view text) { return text.find_first_of("/\\") != std::string_view::npos; }
    // A RINEX file is 80 columns of ASCII: a byte of the header (and of a name made from the station) is
    // a printable ASCII character, a blank included.
    static bool IsAsciiText(char c) { return c >= ' ' && c <= '~'; }
    static bool IsAsciiText(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) { return IsAsciiText(c); });
    }
    // A station begins the file name: ASCII without blanks.
    static bool IsNameText(std::string_view text)
    {
        return IsAsciiText(text) && text.find(' ') == std::string_view::npos;
    }

    // The error lines (" - ...\n") of settings no recording can start with; empty when they are usable.
    // A custom name must not be empty, names must not lead into another folder, the station and user
    // must fit their fields, and what the header or a RINEX name shows must be ASCII.
    std::string Check() const
    {
        std::string errors;
        if (period != kDaily && period != kHourly)
            errors += res::kRinexBadPeriod;
        if (customName && fileName.empty())
            errors += res::kRinexEmptyFileName;
        if (customName && HoldsFolder(fileName))
            errors += res::kRinexFileNameWithFolder;
        if (!customName && station.empty())
            errors += res::kRinexEmptyStation;
        if (!customName && HoldsFolder(station))
            errors += res::kRinexStationWithFolder;
        if (!customName && !IsNameText(station))
            errors += res::kRinexStationNotAscii;
        if (platform::Utf8CharacterCount(station) > kStationLength)
            errors += res::kRinexStationTooLong;
        if (platform::Utf8CharacterCount(user) > kUserLength)
            errors += res::kRinexUserTooLong;
        if (!IsAsciiText(user))
            errors += res::kRinexUserNotAscii;
        return errors;
    }
};
