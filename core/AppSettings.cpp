// CAppSettings: defaults, the "Settings" element, tags and the date format.
#include "core/AppSettings.h"

#include "core/Core.h"
#include "core/DefaultConfiguration.h"
#include "core/RecordingServices.h"
#include "messages/Helpers.h"
#include "platform/Numbers.h"
#include "xml/XmlNode.h"

namespace
{

// One more byte is kept for the terminator, so the buffer in FormatDate holds 128. A date that
// needs more than these characters comes out empty, not cut.
constexpr std::size_t kMaxDateText = 127;

void Print(const char* line)
{
    // The settings also work while no core is published; the line is then dropped.
    if (CVXCore* core = CVXCore::Instance())
    {
        core->PrintString(line);
    }
}

// An unsigned decimal as the files hold it; a negative number wraps, as it always did.
std::uint32_t ToUnsigned(std::string_view text)
{
    // The cast keeps the low 32 bits: a parsed -1 becomes 4294967295, and 4294967296 becomes 0.
    return static_cast<std::uint32_t>(platform::ParseInt64Prefix(text));
}

std::string UnsignedText(std::uint32_t value)
{
    // Printed with %u because keys and the message maximum use the whole unsigned range; as a
    // signed int, a value above 2147483647 would get a minus sign.
    return platform::FormatC("%u", {value});
}

} // namespace

CAppSettings::CAppSettings() = default;

bool CAppSettings::WriteXml(CXmlNode* node) const
{
    if (node == nullptr)
    {
        Print("ERROR: Sarlo Analyzer settings write failed.");
        return false;
    }
    node->SetName("Settings");
    // Children left from an earlier write would otherwise stand beside the new ones, and each
    // setting would appear twice.
    node->DeleteChildren();

    CXmlNode* unit = node->AppendChild();
    unit->SetName("Measurement_Unit");
    unit->SetAttribute("System", IntToString(measurementUnit_));

    CXmlNode* date = node->AppendChild();
    date->SetName("Date");
    date->SetAttribute("Format", dateFormat_);

    CXmlNode* height = node->AppendChild();
    height->SetName("Height_Unit");
    height->SetAttribute("System", IntToString(heightUnit_));

    CXmlNode* logging = node->AppendChild();
    logging->SetName("Logging");
    logging->SetAttribute("MaxMsgAmount", UnsignedText(GetLoggingSettings()->GetMaxMsgAmount()));
    logging->SetAttribute("DebugMode", IntToString(GetLoggingSettings()->GetDebugMode() ? 1 : 0));

    CXmlNode* protocols = node->AppendChild();
    protocols->SetName("Protocols");
    // The positions 0 to 3 are fixed by SetProtocolFlags, which ReadXml calls with the attributes
    // in this same order.
    protocols->SetAttribute("NMEA", IntToString(protocolFlags_[0]));
    protocols->SetAttribute("TBP", IntToString(protocolFlags_[1]));
    protocols->SetAttribute("AGPS3GPP", IntToString(protocolFlags_[2]));
    protocols->SetAttribute("AGPS3GPP2", IntToString(protocolFlags_[3]));

    CXmlNode* tagging = node->AppendChild();
    tagging->SetName("Tagging");
    for (int i = 0; i < kTagCount; ++i)
    {
        const TagEntry& tag = tags_[static_cast<std::size_t>(i)];
        CXmlNode* element = tagging->AppendChild();
        element->SetName("Tag");
        // ReadTags places a tag by this number and not by its position among the children, so the
        // element has to carry it.
        element->SetAttribute("Index", IntToString(i));
        element->SetAttribute("Key", UnsignedText(tag.key));
        element->SetAttribute("String", tag.text);
    }
    Print("Sarlo Analyzer settings succesfully written.");
    return true;
}

bool CAppSettings::ReadXml(CXmlNode* firstChild)
{
    if (firstChild == nullptr)
    {
        Print("ERROR: Sarlo Analyzer settings read failed.");
        return false;
    }
    bool ok = true;
    // Children may come in any order. One with an unknown name is skipped and does not count as a
    // failure.
    for (CXmlNode* child = firstChild; child != nullptr; child = child->GetNextSibling())
    {
        const std::string& name = child->GetName();
        if (name == "Measurement_Unit" || name == "Height_Unit")
        {
            const std::string& system = child->GetAttribute("System");
            // An empty value keeps the unit held so far and makes the result false, but the loop
            // goes on to the next child.
            if (system.empty())
            {
                ok = false;
            }
            else
            {
                (name == "Measurement_Unit" ? measurementUnit_ : heightUnit_) = StringToInt(system);
            }
        }
        else if (name == "Date")
        {
            const std::string& format = child->GetAttribute("Format");
            if (format.empty())
            {
                ok = false;
            }
            else
            {
                SetDateFormat(format);
            }
        }
        else if (name == "Logging")
        {
            const std::string& maximum = child->GetAttribute("MaxMsgAmount");
            // Unlike the units and the date, an empty maximum is no failure: the default takes its
            // place.
            GetLoggingSettings()->SetMaxMsgAmount(maximum.empty() ? CLoggingSettings::kDefaultMaxMsgAmount
                                                                  : ToUnsigned(maximum));
            GetLoggingSettings()->SetDebugMode(StringToInt(child->GetAttribute("DebugMode")) != 0);
        }
        else if (name == "Protocols")
        {
            SetProtocolFlags(
                StringToInt(child->GetAttribute("NMEA")), StringToInt(child->GetAttribute("TBP")),
                StringToInt(child->GetAttribute("AGPS3GPP")), StringToInt(child->GetAttribute("AGPS3GPP2")));
        }
        else if (name == "Tagging")
        {
            // ReadTags stands left of && so that it still runs when an earlier child has already
            // failed. The other way round, one bad unit would cost the user the tags.
            ok = ReadTags(child) && ok;
        }
    }
    // Checked after the loop, so it also covers an element without any "Tagging" child. Only tag 0
    // decides; texts in tags 1 to 3 do not prevent the defaults from being loaded over them.
    if (tags_[0].text.empty())
    {
        LoadDefaultTags();
    }
    // Nothing is rolled back on failure: the values read from good children stay in force.
    Print(ok ? "Sarlo Analyzer settings succesfully read." : "ERROR: Sarlo Analyzer settings read failed.");
    return ok;
}

// Stores the tags one at a time as it goes, so a false result can leave the earlier ones already
// replaced. Use counts are not touched.
bool CAppSettings::ReadTags(CXmlNode* tagging)
{
    for (CXmlNode* tag = tagging != nullptr ? tagging->GetFirstChild() : nullptr; tag != nullptr;
         tag = tag->GetNextSibling())
    {
        if (!tag->IsNamed("Tag"))
        {
            return false;
        }
        const std::string& indexText = tag->GetAttribute("Index");
        if (indexText.empty())
        {
            // A tag without an index has no slot to go to; it is passed over, while an empty key
            // or text below ends the reading as failed.
            continue;
        }
        const int index = StringToInt(indexText);
        const std::string& key = tag->GetAttribute("Key");
        const std::string& text = tag->GetAttribute("String");
        if (key.empty() || text.empty())
        {
            return false;
        }
        // With four tags, index 3 is stored and then ends the list, index 7 is not stored but ends
        // it too, and index -1 is merely ignored.
        if (index >= 0 && index < kTagCount)
        {
            TagEntry& entry = tags_[static_cast<std::size_t>(index)];
            entry.key = ToUnsigned(key);
            entry.text = text;
        }
        if (index >= kTagCount - 1) // the last tag, or one out of range, ends the list
        {
            return true;
        }
    }
    return true;
}

bool CAppSettings::LoadFromFile(const std::string& path)
{
    CXmlNode document;
    if (document.Load(path) == nullptr)
    {
        return false;
    }
    CXmlNode* settings = document.FindChild("Settings");
    if (settings == nullptr)
    {
        return false;
    }
    // An element without children gives a null first child here, which ReadXml reports as a failed
    // read. The two returns above print nothing.
    return ReadXml(settings->GetFirstChild());
}

// Loads the file first and replaces only its "Settings" element in the loaded tree, which is how
// the other elements survive the save.
bool CAppSettings::SaveToFile(const std::string& path) const
{
    CXmlNode document;
    if (document.Load(path) != nullptr)
    {
        CXmlNode* settings = document.FindChild("Settings");
        if (settings != nullptr)
        {
            settings->DeleteChildren();
        }
        else
        {
            settings = document.AppendChild();
        }
        // The && keeps the file from being written unless the node was filled.
        return WriteXml(settings) && document.Save(path, kXmlHeader);
    }
    // A separate tree is used, so nothing from the failed load can end up in the new file.
    CXmlNode fresh;
    fresh.SetName(kDefaultSettingsRootName);
    return WriteXml(fresh.AppendChild()) && fresh.Save(path, kXmlHeader);
}

// Goes straight to ReadTags and leaves the other settings alone. Going through ReadXml would also
// be circular, since that calls this method whenever tag 0 has no text.
void CAppSettings::LoadDefaultTags()
{
    // Parsed from memory: the program never writes a scratch file for this.
    CXmlNode document;
    if (document.LoadFromString(BuiltInDefaultConfigurationSource()) == nullptr)
    {
        // The tags stay as they were when the source does not parse.
        return;
    }
    CXmlNode* settings = document.FindChild("Settings");
    CXmlNode* tagging = settings != nullptr ? settings->FindChild("Tagging") : nullptr;
    if (tagging != nullptr)
    {
        ReadTags(tagging);
    }
}

void CAppSettings::SetDateFormat(const std::string& format)
{
    dateFormat_ = format;
    formatText_ = format;
}

void CAppSettings::GetDateFormat(std::string* out) const
{
    if (out != nullptr)
    {
        *out = dateFormat_;
    }
}

void CAppSettings::FormatDate(std::string* out, std::time_t time) const
{
    if (out == nullptr)
    {
        return;
    }
    // Cleared before the checks, so a failure below never leaves the caller with an old date.
    out->clear();
    std::tm local{};
    // localtime_r fills our own struct, while localtime would share one static result with the
    // rest of the process.
    if (dateFormat_.empty() || localtime_r(&time, &local) == nullptr)
    {
        return;
    }
    char buffer[kMaxDateText + 1] = {};
    // The format is the user's setting: strftime takes it as data and writes at most the buffer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::size_t length = std::strftime(buffer, sizeof buffer, dateFormat_.c_str(), &local);
#pragma GCC diagnostic pop
    // strftime returns 0 when the text does not fit and leaves the buffer contents unspecified.
    // Taking the length from its result, not from a terminator, yields an empty string then.
    out->assign(buffer, length);
}

void CAppSettings::SetProtocolFlags(int nmea, int tbp, int agps3gpp, int agps3gpp2)
{
    protocolFlags_ = {nmea, tbp, agps3gpp, agps3gpp2};
}

void CAppSettings::GetProtocolFlags(int* nmea, int* tbp, int* agps3gpp, int* agps3gpp2) const
{
    // Same order as in SetProtocolFlags. A caller passes null for a flag it does not want.
    int* outs[] = {nmea, tbp, agps3gpp, agps3gpp2};
    for (std::size_t i = 0; i < 4; ++i)
    {
        if (outs[i] != nullptr)
        {
            *outs[i] = protocolFlags_[i];
        }
    }
}

// A result of 0 means the tag was found but not used yet, so callers must compare with -1 and not
// test for zero. The text is left untouched when no tag matches.
int CAppSettings::FindTag(std::uint32_t key, std::string* out) const
{
    for (const TagEntry& tag : tags_)
    {
        if (tag.key == key)
        {
            if (out != nullptr)
            {
                *out = tag.text;
            }
            return tag.useCount;
        }
    }
    return -1;
}

void CAppSettings::CountTagUse(std::uint32_t key)
{
    for (TagEntry& tag : tags_)
    {
        if (tag.key == key)
        {
            ++tag.useCount;
            // Stops at the first match, as FindTag does. If tags 1 and 3 share a key, only tag 1
            // counts, and that is the count FindTag reports.
            return;
        }
    }
}

void CAppSettings::ResetTagCounters()
{
    for (TagEntry& tag : tags_)
    {
        tag.useCount = 0;
    }
}

void CAppSettings::SetTag(int index, const std::string& text, std::uint32_t key, bool resetCount)
{
    if (index < 0 || index >= kTagCount)
    {
        return;
    }
    TagEntry& tag = tags_[static_cast<std::size_t>(index)];
    tag.key = key;
    tag.text = text;
    // Without the reset, the count of the former tag in this slot carries over to the new key and
    // text.
    if (resetCount)
    {
        tag.useCount = 0;
    }
}

const TagEntry* CAppSettings::GetTag(int index) const
{
    // Points into the settings' own array: the entry is not a copy, and later calls of SetTag show
    // through it.
    return index >= 0 && index < kTagCount ? &tags_[static_cast<std::size_t>(index)] : nullptr;
}

DisplaySettings CAppSettings::GetDisplaySettings() const
{
    DisplaySettings settings;
    // Only the value 1 means imperial; anything else a file may hold, such as 2, is shown as
    // metric. The height unit works alike.
    settings.imperialUnits = measurementUnit_ == 1;
    settings.heightAboveEllipsoid = heightUnit_ == 1;
    settings.dateFormat = dateFormat_;
    for (const TagEntry& tag : tags_)
    {
        // Empty texts are included, so the position in the list is always the tag index.
        settings.tagTexts.push_back(tag.text);
    }
    return settings;
}
