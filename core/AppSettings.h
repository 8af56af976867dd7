// CAppSettings: the program-wide user settings (units, date format, tags with their hotkeys,
// protocol flags, tagging switch) and their "Settings" element of the state and defaults files.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "pluginapi/PluginTypes.h"

class CXmlNode;

// One tag: its text, its hotkey and how often it was used in this run.
struct TagEntry
{
    std::string text;
    // Keyboard code of the hotkey: scan code * 65536 + 33554432 (left and right keys not told apart).
    std::uint32_t key = 0;
    // Not saved.
    std::int32_t useCount = 0;

    friend bool operator==(const TagEntry&, const TagEntry&) = default;
};

// The settings. One instance lives in the core; all operations run on the GUI thread (no lock).
class CAppSettings
{
public:
    static constexpr int kTagCount = 4;

    CAppSettings();

    // Fills the node as the "Settings" element (its children are replaced). Prints the result line;
    // false for a null node.
    bool WriteXml(CXmlNode* node) const;
    // Reads the children of a "Settings" element, starting with its first child (names compared
    // exactly). A faulty child is reported and the rest is still read; false when anything failed.
    // Loads the built-in tags when tag 0 has no text afterwards.
    bool ReadXml(CXmlNode* firstChild);
    // The "Settings" element under the root of the file (any root).
    bool LoadFromFile(const std::string& path);
    // Writes the settings into the file's "Settings" element, keeping every other element; a file
    // that does not load becomes a new settings file. False when the file could not be written.
    bool SaveToFile(const std::string& path) const;
    // The four tags of the built-in default configuration ("TAG", "ENTRY", "EXIT", "MARK").
    void LoadDefaultTags();

    // 0 metric, 1 imperial.
    void SetMeasurementUnit(int unit) { measurementUnit_ = unit; }
    int GetMeasurementUnit() const { return measurementUnit_; }
    // 0 height above mean sea level, 1 height above the ellipsoid.
    void SetHeightUnit(int unit) { heightUnit_ = unit; }
    int GetHeightUnit() const { return heightUnit_; }
    // strftime-style format.
    void SetDateFormat(const std::string& format);
    void GetDateFormat(std::string* out) const;
    const std::string& GetDateFormat() const { return dateFormat_; }
    // The time as local time in the date format (at most 127 characters); empty when it fails.
    void FormatDate(std::string* out, std::time_t time) const;

    void SetProtocolFlags(int nmea, int tbp, int agps3gpp, int agps3gpp2);
    void GetProtocolFlags(int* nmea, int* tbp, int* agps3gpp, int* agps3gpp2) const;

    // The use count of the first tag (index 0 upwards) with that key, its text into out; -1 when none.
    int FindTag(std::uint32_t key, std::string* out) const;
    // One more use of the first tag with that key.
    void CountTagUse(std::uint32_t key);
    void ResetTagCounters();
    // Index below 4: key and text (and the count 0 when resetCount).
    void SetTag(int index, const std::string& text, std::uint32_t key, bool resetCount);
    // Null for an index outside 0 to 3.
    const TagEntry* GetTag(int index) const;

    // While on, tag hotkeys tag the recordings. Not saved.
    void SetTaggingEnabled(bool on) { taggingEnabled_ = on; }
    bool IsTaggingEnabled() const { return taggingEnabled_; }

    // What viewers are told of these settings.
    DisplaySettings GetDisplaySettings() const;

private:
    // The Tagging element's Tag children; false when the reading failed.
    bool ReadTags(CXmlNode* tagging);

    int measurementUnit_ = 0;
    std::string dateFormat_ = "%Y-%m-%d";
    int heightUnit_ = 0;
    std::array<TagEntry, kTagCount> tags_{};
    std::array<int, 4> protocolFlags_{};
    bool taggingEnabled_ = false;
    std::string formatText_;
};
