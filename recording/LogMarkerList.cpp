// Log markers and their ".lmf" files.
#include "recording/LogMarkerList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/Numbers.h"
#include "platform/ReplaceFile.h"
#include "xml/XmlNode.h"

namespace
{

constexpr std::string_view kRootName = "LogFile_Playback_Markers";
constexpr std::string_view kMarkerName = "Marker";
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// "yyyy.mm.dd hh:mm:ss.mmm"
constexpr std::size_t kTimeTextLength = 23;
// Signed, because Load divides distances that may be negative; with an unsigned divisor such a
// distance would be converted to a huge positive number.
constexpr std::int64_t kTicksPerSecond = static_cast<std::int64_t>(platform::kTicksPerSecond);

// The moment cut to whole seconds.
platform::FileTime WholeSeconds(platform::FileTime time)
{
    return platform::FileTime{time.ticks - time.ticks % platform::kTicksPerSecond};
}

// The decimal number in characters [first, first + count) of text, as atoi reads it.
int FieldAt(const std::string& text, std::size_t first, std::size_t count)
{
    // substr throws when first lies beyond the end of text, so callers check the length before
    // they come here, as Load does with kTimeTextLength.
    return platform::ParseIntPrefix(std::string_view(text).substr(first, count));
}

std::uint16_t Field16(const std::string& text, std::size_t first, std::size_t count)
{
    const int value = FieldAt(text, first, count);
    // Out-of-range values must fail the date check, not wrap into a valid one.
    return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF));
}

// A byte offset written as a decimal number; read like a floating-point number (so "1e3" is 1000),
// but whole numbers beyond double precision keep every digit.
std::uint64_t ParseOffset(const std::string& text)
{
    const double value = platform::ParseDoublePrefix(text);
    constexpr double kExactLimit = 9007199254740992.0; // 2^53
    // At 2^53 and above a double no longer holds each whole number: 9007199254740993 would be read
    // as 9007199254740992. Such values are read again as integers below.
    if (std::fabs(value) < kExactLimit)
    {
        // The step through the signed type keeps a negative number defined, since converting a
        // negative double straight to an unsigned type is not. A fraction is dropped: "12.9" gives
        // 12.
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    }
    return static_cast<std::uint64_t>(platform::ParseInt64Prefix(text));
}

} // namespace

CLogMarkerList::CLogMarkerList()
{
    // The local clock's fields are turned back into a FileTime as if they were UTC. At
    // 14:30:05.250 local time the base becomes 14:30:05 UTC, so markers rebased on it show local
    // time without a further conversion.
    const platform::SystemTime local = platform::ToLocalSystemTime(platform::FileTime::Now());
    platform::FileTime asFields;
    if (platform::ToFileTime(local, asFields))
    {
        baseTime_ = WholeSeconds(asFields);
    }
}

CLogMarkerList::~CLogMarkerList()
{
    RemoveAll();
}

bool CLogMarkerList::SetPathAndLoad(const std::string& path)
{
    // The path stays set when Load fails, so the next change still writes a file there. After a
    // successful load that save writes the rebased times, not those the file held before.
    SetPath(path);
    return Load(path);
}

void CLogMarkerList::KeepSavedAt(const std::string& path)
{
    path_ = path;
    inBackground_ = !path.empty();
    // Unlike SetPath, this saves the present list at once. An empty path ends the automatic
    // saving.
    SaveIfPathSet();
}

bool CLogMarkerList::LoadRebased(const std::string& path, platform::FileTime base)
{
    // The base must be set before Load, which applies it to each time marker as it reads. path_ is
    // left alone, so later changes are not saved to the file read here unless it was already the
    // set path.
    SetBaseTime(&base);
    return Load(path);
}

void CLogMarkerList::SetBaseTime(const platform::FileTime* time)
{
    if (time != nullptr)
    {
        // Markers already in the list do not move; only a later Load uses the new base.
        baseTime_ = WholeSeconds(*time);
    }
}

void CLogMarkerList::SaveIfPathSet()
{
    if (path_.empty())
    {
        return;
    }
    if (inBackground_)
    {
        // The text is built before the call, on the caller's thread, because markers_ has no lock.
        ReplaceFileInBackground(path_, ToText(), "Markers");
        return;
    }
    // The automatic saves keep the list even when the file cannot be written.
    Save(path_);
}

bool CLogMarkerList::Add(const std::uint64_t& marker)
{
    markers_.push_back(marker);
    SaveIfPathSet();
    return true;
}

bool CLogMarkerList::AddOffset(std::uint64_t offset)
{
    return Add(offset | kLogMarkerOffsetBit);
}

bool CLogMarkerList::RemoveAt(int index)
{
    bool removed = false;
    if (index >= 0 && static_cast<std::size_t>(index) < markers_.size())
    {
        markers_.erase(std::next(markers_.begin(), index));
        removed = true;
    }
    SaveIfPathSet();
    return removed;
}

bool CLogMarkerList::RemoveSelected(std::span<const std::uint64_t* const> elements)
{
    if (elements.empty())
    {
        return true;
    }
    for (auto it = markers_.begin(); it != markers_.end();)
    {
        // The match is by address, not by value, so of two equal markers only the selected one
        // goes. Erasing from a std::list leaves the other elements where they are, which keeps the
        // remaining addresses valid during the loop.
        const std::uint64_t* address = &*it;
        if (std::find(elements.begin(), elements.end(), address) != elements.end())
        {
            it = markers_.erase(it);
        }
        else
        {
            ++it;
        }
    }
    SaveIfPathSet();
    return true;
}

bool CLogMarkerList::RemoveSelectedIndices(std::span<const int> indices)
{
    if (indices.empty())
    {
        return true;
    }
    // The indices are all turned into addresses before anything is removed. Removing one at a time
    // would shift the rest: once index 1 is gone, the marker from index 3 stands at 2. An index
    // given twice counts once.
    std::vector<const std::uint64_t*> elements;
    int index = 0;
    for (const std::uint64_t& marker : markers_)
    {
        if (std::find(indices.begin(), indices.end(), index) != indices.end())
        {
            elements.push_back(&marker);
        }
        ++index;
    }
    // When no index was in range, elements is empty and nothing is saved.
    return RemoveSelected(elements);
}

void CLogMarkerList::RemoveAll()
{
    markers_.clear();
}

int CLogMarkerList::GetCount() const
{
    return static_cast<int>(markers_.size());
}

bool CLogMarkerList::IsOffset(std::uint64_t* marker) const
{
    if (marker == nullptr)
    {
        return false;
    }
    // The bit must be read before the next statement clears it.
    const bool offset = (*marker & kLogMarkerOffsetBit) != 0;
    *marker &= ~kLogMarkerOffsetBit;
    return offset;
}

bool CLogMarkerList::Save(const std::string& path)
{
    return platform::ReplaceFileContents(path, ToText());
}

std::string CLogMarkerList::ToText() const
{
    CXmlNode document;
    document.SetName(kRootName);
    // Counts the markers written, not those in the list, so a skipped marker leaves no gap in the
    // "Index" values.
    int index = 0;
    for (const std::uint64_t marker : markers_)
    {
        std::string name;
        std::string value;
        if ((marker & kLogMarkerOffsetBit) != 0)
        {
            name = "Offset";
            // The number is written without bit 63, which Load sets again: 0x8000000000001000 is
            // saved as "4096".
            value =
                platform::FormatC("%llu", {static_cast<unsigned long long>(marker & ~kLogMarkerOffsetBit)});
        }
        else
        {
            const platform::SystemTime t = platform::ToSystemTime(platform::FileTime{marker});
            // A five-digit year would push every later field one character to the right, away from
            // the positions Load reads.
            if (t.year > 9999)
            {
                continue; // does not fit the fixed-width time text
            }
            name = "Time";
            value = platform::FormatC("%.4d.%.2d.%.2d %.2d:%.2d:%.2d.%.3d",
                                      {t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds});
        }
        CXmlNode* element = document.AppendChild();
        if (element == nullptr)
        {
            continue;
        }
        element->SetName(kMarkerName);
        element->SetAttribute("Index", platform::FormatC("%d", {index}));
        element->SetAttribute(name, value);
        ++index;
    }
    return document.WriteToString(kDeclaration);
}

// The first valid time marker in the file lands on the base time and the others keep their
// distance from it. With base 12:00:00, the times 08:00:00, 08:00:05 and 07:59:50 become 12:00:00,
// 12:00:05 and 11:59:50.
bool CLogMarkerList::Load(const std::string& path)
{
    RemoveAll();
    CXmlNode document;
    if (document.Load(path) == nullptr || !document.IsNamed(kRootName))
    {
        return false;
    }
    bool haveReference = false;
    platform::FileTime reference;
    for (const CXmlNode* child = document.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        if (!child->IsNamed(kMarkerName))
        {
            continue;
        }
        const std::string& offset = child->GetAttribute("Offset");
        if (!offset.empty())
        {
            // Offsets need no time reference, so they are kept wherever they stand in the file.
            markers_.push_back(ParseOffset(offset) | kLogMarkerOffsetBit);
            continue;
        }
        const std::string& text = child->GetAttribute("Time");
        if (text.size() < kTimeTextLength)
        {
            continue;
        }
        // Fixed positions; whatever stands between the fields is not looked at. The milliseconds
        // (characters 20-22) are not used: markers are rebased in whole seconds.
        platform::SystemTime fields;
        fields.year = Field16(text, 0, 4);
        fields.month = Field16(text, 5, 2);
        fields.day = Field16(text, 8, 2);
        fields.hour = Field16(text, 11, 2);
        fields.minute = Field16(text, 14, 2);
        fields.second = Field16(text, 17, 2);
        platform::FileTime moment;
        // An impossible date is dropped here, before it could become the reference for the markers
        // after it.
        if (!platform::ToFileTime(fields, moment))
        {
            continue;
        }
        if (!haveReference)
        {
            reference = moment;
            haveReference = true;
        }
        // Both times have four-digit years, so their distance fits; the base time may lie anywhere, so
        // a marker that would land before 1601 or beyond the 64-bit range is left out.
        const std::int64_t delta =
            (static_cast<std::int64_t>(moment.ticks) - static_cast<std::int64_t>(reference.ticks)) /
            kTicksPerSecond * kTicksPerSecond;
        constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // A larger base would turn negative in the signed arithmetic below.
        if (baseTime_.ticks > kMax)
        {
            continue;
        }
        const auto base = static_cast<std::int64_t>(baseTime_.ticks);
        // The upper limit is tested by subtraction, before base + delta is computed, because
        // signed overflow is undefined. With delta zero or negative the sum cannot overflow, as
        // base is not negative.
        if ((delta > 0 && base > std::numeric_limits<std::int64_t>::max() - delta) || base + delta < 0)
        {
            continue;
        }
        // Not negative, so bit 63 is clear and the marker cannot be mistaken for an offset.
        const std::int64_t rebased = base + delta;
        const platform::SystemTime check =
            platform::ToSystemTime(platform::FileTime{static_cast<std::uint64_t>(rebased)});
        // The way through calendar fields and back leaves out a moment that the date conversion
        // refuses.
        platform::FileTime result;
        if (!platform::ToFileTime(check, result))
        {
            continue;
        }
        markers_.push_back(result.ticks);
    }
    // Skipped markers do not make the load fail: a file with the right root and no usable marker
    // gives true and an empty list.
    return true;
}
