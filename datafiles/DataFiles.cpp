// Almanac files (YUMA, SEM, XML) and ephemeris files (QAVL, XML) of the almanac and ephemeris store.
// Text files use CR LF line ends; readers take CR, LF and CR LF and a last line without a line end.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "datafiles/AlmanacEphemerisStore.h"
#include "platform/Numbers.h"
#include "messages/CoreHooks.h"
#include "platform/ReplaceFile.h"
#include "resources/NavFileStrings.h"
#include "recording/LogTextFile.h"
#include "xml/XmlNode.h"

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kYumaValueColumn = 27;

// Almanac fields in YUMA line order: the published YUMA label (its value starts in column 28, after
// one sign column) and the XML element name.
struct AlmanacField
{
    std::string_view yuma;
    std::string_view xml;
};
constexpr std::array<AlmanacField, 13> kAlmanacFields = {{
    {"ID:", "ID"},
    {"Health:", "Health"},
    {"Eccentricity:", "Eccentricity"},
    {"Time of Applicability(s):", "Time_of_Applicability"},
    {"Orbital Inclination(rad):", "Orbital_Inclination"},
    {"Rate of Right Ascen(r/s):", "Rate_of_Right_Ascen"},
    {"SQRT(A)  (m 1/2):", "SQRT_A"},
    {"Right Ascen at Week(rad):", "Right_Ascen_at_Week"},
    {"Argument of Perigee(rad):", "Argument_of_Perigee"},
    {"Mean Anom(rad):", "Mean_Anom"},
    {"Af0(s):", "Af0"},
    {"Af1(s/s):", "Af1"},
    {"week:", "Week"},
}};

// Ephemeris fields in record order: the QAVL label, the XML element name we write (a valid XML name)
// and the older spelling with brackets, slashes and carets, which our reader accepts as well
// (RenameOldTags).
struct EphemerisLabels
{
    std::string_view qavl;
    std::string_view xml;
    std::string_view xmlOld;
};
constexpr std::array<EphemerisLabels, 28> kEphemerisFields = {{
    {"Prn: ", "PRN_number", "PRN_number"},
    {"Health: ", "Almanac_identifier_0xF000_and_SV_health_12_LSBs",
     "Almanac_identifier_(0xF000)_and_SV_health_(12_LSBs)"},
    {"ToeWeek: ", "GPS_week_of_time_of_ephemeris", "GPS_week_of_time_of_ephemeris"},
    {"Toe (sec): ", "Reference_time_for_ephemeris_seconds", "Reference_time_for_ephemeris_(seconds)"},
    {"Ecc: ", "Eccentricity", "Eccentricity"},
    {"I0 (rad): ", "Inclination_at_reference_time_toe_rad", "Inclination_at_reference_time_toe_(rad)"},
    {"OmegaDot (rad/s): ", "Rate_of_right_ascension_rad_per_s", "Rate_of_right_ascension_(rad/s)"},
    {"Sqrta (m^1/2): ", "Square_root_of_the_semimajor_axis_sqrt_m",
     "Square_root_of_the_semimajor_axis_(m^1/2)"},
    {"Omega0 (rad): ", "Right_ascension_at_reference_time_toe_rad",
     "Right_ascension_at_reference_time_toe_(rad)"},
    {"Omega (rad): ", "Argument_of_perigee_rad", "Argument_of_perigee_(rad)"},
    {"M0 (rad): ", "Mean_anomaly_at_reference_time_toe_rad", "Mean_anomaly_at_reference_time_toe_(rad)"},
    {"Af0 (sec): ", "SV_Clock_Correction_sec", "SV_Clock_Correction_(sec)"},
    {"Af1 (sec/sec): ", "SV_Clock_Correction_sec_per_sec", "SV_Clock_Correction_(sec/sec)"},
    {"Af2 (sec/sec^2): ", "SV_Clock_Correction_sec_per_sec2", "SV_Clock_Correction_(sec/sec^2)"},
    {"GroupDelay (sec): ", "Group_delay_seconds", "Group_delay_(seconds)"},
    {"IODC: ", "Issue_Of_Data_Clock", "Issue_Of_Data_Clock"},
    {"IODE: ", "Issue_Of_Data_Ephemeris", "Issue_Of_Data_Ephemeris"},
    {"TocWeek: ", "GPS_week_of_time_of_corrections", "GPS_week_of_time_of_corrections"},
    {"Toc (sec): ", "Reference_time_for_clock_corrections_seconds",
     "Reference_time_for_clock_corrections_(seconds)"},
    {"DeltaN (rad/s): ", "Mean_motion_difference_rad_per_s", "Mean_motion_difference_(rad/s)"},
    {"Crs (m): ", "Amplitude_of_the_sin_harmonic_correction_to_the_orbit_radius_m",
     "Amplitude_of_the_sin_harmonic_correction_to_the_orbit_radius_(m)"},
    {"Crc (m): ", "Amplitude_of_the_cos_harmonic_correction_to_the_orbit_radius_m",
     "Amplitude_of_the_cos_harmonic_correction_to_the_orbit_radius_(m)"},
    {"Cus (rad): ", "Amplitude_of_the_sin_harmonic_correction_to_the_argument_of_latitude_rad",
     "Amplitude_of_the_sin_harmonic_correction_to_the_argument_of_latitude_(rad)"},
    {"Cuc (rad): ", "Amplitude_of_the_cos_harmonic_correction_to_the_argument_of_latitude_rad",
     "Amplitude_of_the_cos_harmonic_correction_to_the_argument_of_latitude_(rad)"},
    {"Cis (rad): ", "Amplitude_of_the_sin_harmonic_correction_to_inclination_rad",
     "Amplitude_of_the_sin_harmonic_correction_to_inclination_(rad)"},
    {"Cic (rad): ", "Amplitude_of_the_cos_harmonic_correction_to_inclination_rad",
     "Amplitude_of_the_cos_harmonic_correction_to_inclination_(rad)"},
    {"Idot (rad/s): ", "Rate_of_inclination_rad_per_s", "Rate_of_inclination_(rad/s)"},
    {"Fit: ", "Curve_fit_interval_coded", "Curve_fit_interval_(coded)"},
}};

// The names of the SEM items (0..13) in the console lines.
constexpr std::array<std::string_view, 14> kSemItems = {
    "PRN", "SV number", "URA number", "eccentricity", "inclination offset", "rate of right ascension",
    "square root of the semi-major axis", "longitude of the orbital plane", "argument of perigee",
    "mean anomaly", "Af0", "Af1", "SV health", "SV configuration"};

// The SV number written for each PRN 1..32 in SEM files.
constexpr std::array<int, 32> kSvNumbers = {32, 13, 33, 34, 35, 36, 37, 38, 39, 40, 46, 0,  43, 41, 15, 16,
                                            17, 18, 19, 51, 21, 22, 23, 24, 25, 26, 27, 44, 29, 30, 31, 32};

// The published YUMA real form: a mantissa 0.dddddddddd and a signed three-digit exponent
// ("0.5100727081E-002").
std::string YumaExponent(double value)
{
    if (value == 0.0)
    {
        return "0.0000000000E+000";
    }
    // No slot holds one (Store and the readers refuse it); shown plainly rather than cut into a
    // number's shape.
    if (!std::isfinite(value))
    {
        return platform::FormatC("%E", {value});
    }
    const std::string plain = platform::FormatC("%.9E", {value}); // [-]d.dddddddddE+xx
    const bool negative = plain[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    const std::size_t e = plain.find('E');
    std::string digits = plain.substr(first, 1) + plain.substr(first + 2, e - first - 2);
    const int exponent = platform::ParseIntPrefix(std::string_view(plain).substr(e + 1)) + 1;
    return platform::FormatC("%s0.%sE%c%03d", {negative ? "-" : "", digits, exponent < 0 ? '-' : '+',
                                               exponent < 0 ? -exponent : exponent});
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    {
        text.remove_suffix(1);
    }
    return text;
}

// The parsers take a field's text whole: a number followed by anything else ("862x", "0.51007
// 27081E-002"), an empty text or a value outside the field's type is refused, never read as its
// prefix, as 0 or wrapped into the type.

// An unsigned 16-bit field.
bool Word(std::string_view text, std::uint16_t& out)
{
    std::uint32_t value = 0;
    if (!platform::ParseUIntExact(Trim(text), value) || value > 0xFFFF)
    {
        return false;
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

// A signed 32-bit count of seconds; written as a real ("319488.0000"), so a real with no fraction
// is taken as well.
bool Seconds(std::string_view text, std::int32_t& out)
{
    double value = 0;
    if (!platform::ParseDoubleExact(Trim(text), value) ||
        !(value >= -2147483648.0 && value <= 2147483647.0) || value != std::trunc(value))
    {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// A real of a data file; false for infinity and NaN as well, which no orbit value can be and which
// the writers could not give back.
bool Real(std::string_view text, double& out)
{
    double value = 0;
    if (!platform::ParseDoubleExact(Trim(text), value) || !std::isfinite(value))
    {
        return false;
    }
    out = value;
    return true;
}

// An angle given in semicircles (plus offset) as radians; false when it is not finite.
bool Semicircles(std::string_view text, double offset, double& out)
{
    double semicircles = 0;
    if (!Real(text, semicircles))
    {
        return false;
    }
    out = (semicircles + offset) * kPi;
    return std::isfinite(out);
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
    {
        return false;
    }
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    {
        std::size_t k = 0;
        while (k < part.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                      std::tolower(static_cast<unsigned char>(part[k])))
        {
            ++k;
        }
        if (k == part.size())
        {
            return true;
        }
    }
    return false;
}

// Lines of a text file; the last line counts even without a line end.
class LineReader
{
public:
    bool Open(const std::string& path)
    {
        file_.SetFullPath(path);
        return file_.OpenRead();
    }
    bool Next(std::string* line)
    {
        line->clear();
        if (pending_)
        {
            line->swap(*pending_);
            pending_.reset();
            return true;
        }
        if (atEnd_)
        {
            return false;
        }
        ++number_;
        if (file_.ReadLine(line))
        {
            return true;
        }
        atEnd_ = true;
        return !line->empty();
    }
    // The line comes again from the next Next.
    void PutBack(std::string line) { pending_ = std::move(line); }
    // The number (from 1) of the line Next gave last.
    int Number() const { return number_; }

private:
    CLogTextFile file_;
    bool atEnd_ = false;
    int number_ = 0;
    std::optional<std::string> pending_;
};

// The value of a labelled field line: the text after the first colon (the whole line without one),
// trimmed; false for a line that begins with a colon.
bool FieldValue(std::string_view line, std::string_view* value)
{
    const std::size_t colon = line.find(':');
    if (colon == 0)
    {
        return false;
    }
    *value = Trim(colon == std::string_view::npos ? line : line.substr(colon + 1));
    return true;
}

// True when the line begins with the label (its words; blanks and case aside).
bool HasLabel(std::string_view line, std::string_view label)
{
    std::size_t at = 0;
    for (const char c : label)
    {
        if (c == ' ')
        {
            continue;
        }
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        {
            ++at;
        }
        if (at == line.size() || std::tolower(static_cast<unsigned char>(line[at])) !=
                                     std::tolower(static_cast<unsigned char>(c)))
        {
            return false;
        }
        ++at;
    }
    return true;
}

// The satellite number a YUMA header line names after "PRN-" or "SV-" (as written), or "?".
std::string HeaderPrn(std::string_view header)
{
    for (std::string_view mark : {"PRN-", "SV-"})
    {
        for (std::size_t i = 0; i + mark.size() <= header.size(); ++i)
        {
            if (ContainsNoCase(header.substr(i, mark.size()), mark))
            {
                std::size_t end = i + mark.size();
                while (end < header.size() && std::isdigit(static_cast<unsigned char>(header[end])))
                {
                    ++end;
                }
                return std::string(header.substr(i + mark.size(), end - i - mark.size()));
            }
        }
    }
    return "?";
}

// The PRN a header line names after "PRN-", or none ("SV-" may name a space vehicle number instead).
std::optional<int> HeaderPrnNumber(std::string_view header)
{
    for (std::size_t i = 0; i + 4 <= header.size(); ++i)
    {
        if (!ContainsNoCase(header.substr(i, 4), "PRN-"))
        {
            continue;
        }
        std::uint32_t prn = 0;
        std::size_t end = i + 4;
        while (end < header.size() && std::isdigit(static_cast<unsigned char>(header[end])))
        {
            ++end;
        }
        if (end > i + 4 && end - i - 4 <= 5 &&
            platform::ParseUIntExact(header.substr(i + 4, end - i - 4), prn))
        {
            return static_cast<int>(prn);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ImpossibleField> Impossible(const AlmanacRecord& record)
{
    return ImpossibleAlmanacField(record);
}

std::optional<ImpossibleField> Impossible(const EphemerisRecord& record)
{
    return ImpossibleEphemerisField(record);
}

// The slots a reader fills and the PRNs it has given a slot.
template <typename Record> struct ReadSlots
{
    std::array<Record, 32>& slots;
    std::array<bool, 32> taken{};
    int kept = 0; // records that took a slot
};

// A file that gives no satellite a record is a failed read, said on the console: taken, it would empty
// the store.
template <typename Record>
bool KeptAny(const ReadSlots<Record>& read, std::string_view kind, const std::string& path)
{
    if (read.kept == 0)
    {
        hooks::PrintFormatted(res::kFileNoSatellite, {kind, path});
    }
    return read.kept > 0;
}

// Puts a record read whole from a file into its slot. The all-zero record of PRN 00, the form writers
// give an empty slot, is nothing. A PRN outside 1..32 is read but kept nowhere; a value no satellite
// can have, or a second record of a PRN, skips the record (the first of a PRN stays). say(reason) gets
// each of these but the empty slot; the result is false when the record is skipped.
template <typename Record, typename Say> bool Place(const Record& record, ReadSlots<Record>& read, Say say)
{
    const Record empty{};
    if (std::memcmp(&record, &empty, sizeof record) == 0)
    {
        return true;
    }
    if (record.Prn < 1 || record.Prn > 32)
    {
        say(platform::FormatC(res::kRecordNoSatellite, {record.Prn}));
        return true;
    }
    if (const std::optional<ImpossibleField> field = Impossible(record))
    {
        say(platform::FormatC(res::kRecordValueImpossible, {field->name, field->value}));
        return false;
    }
    bool& taken = read.taken[record.Prn - 1u];
    if (taken)
    {
        say(platform::FormatC(res::kRecordPrnTwice, {record.Prn}));
        return false;
    }
    taken = true;
    read.slots[record.Prn - 1u] = record;
    ++read.kept;
    return true;
}

// One text of each field of a table.
template <std::size_t N, typename Fields, typename Pick>
std::array<std::string_view, N> Names(const Fields& fields, Pick pick)
{
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i)
    {
        names[i] = pick(fields[i]);
    }
    return names;
}

// The name of a field in the console lines: its label without the colon.
std::string_view FieldName(std::string_view label)
{
    return Trim(label.substr(0, label.find(':')));
}

// The labelled block files (YUMA almanacs, QAVL ephemerides): a header line, then one line per field,
// each beginning with its label. Blocks beyond the 32nd are skipped. A block whose lines are not the
// labels in order (a line missing, added or swapped) or whose value is not a number of its field is
// skipped whole with one event-console line naming its PRN and the fault, never read with its values
// shifted into other fields; the other blocks are read. So is a block whose ID is not the PRN its
// header names, and one that Place skips. Records with a PRN of 1..32 go to their slot; a file without
// a block read fails.
template <typename Record, std::size_t N, typename IsHeader, typename Parse>
bool ReadLabelledBlocks(const std::string& path, std::string_view kind,
                        const std::array<std::string_view, N>& labels, IsHeader isHeader, Parse parse,
                        std::array<Record, 32>& slots)
{
    ReadSlots<Record> read{slots};
    LineReader reader;
    if (!reader.Open(path))
    {
        return false;
    }
    std::string line;
    int blocks = 0;
    while (reader.Next(&line))
    {
        if (Trim(line).empty() || blocks >= 32)
        {
            continue;
        }
        if (!isHeader(line))
        {
            return false;
        }
        const std::string header = line;
        // The block's lines run up to an empty line, the next header or the end of the file.
        Record record{};
        std::string bad; // the console line of the first fault
        std::size_t count = 0;
        for (;;)
        {
            const bool more = reader.Next(&line);
            if (!more || Trim(line).empty() || isHeader(line))
            {
                if (more && !Trim(line).empty())
                {
                    reader.PutBack(line);
                }
                if (bad.empty() && count < N)
                {
                    bad = platform::FormatC(res::kBlockLineMissing, {reader.Number(), labels[count]});
                }
                break;
            }
            if (bad.empty())
            {
                std::string_view value;
                if (count >= N)
                {
                    bad = platform::FormatC(res::kBlockLineExtra, {reader.Number(), line});
                }
                else if (!HasLabel(line, labels[count]) || !FieldValue(line, &value))
                {
                    bad = platform::FormatC(res::kBlockLineWrong, {reader.Number(), line, labels[count]});
                }
                else if (!parse(static_cast<std::uint16_t>(count), value, record))
                {
                    bad = platform::FormatC(res::kBlockValueBad,
                                            {reader.Number(), FieldName(labels[count]), value});
                }
            }
            ++count;
        }
        const std::string shownPrn = HeaderPrn(header);
        const auto say = [&](const std::string& reason) {
            hooks::PrintFormatted(res::kBlockSkipped, {kind, path, shownPrn, reason});
        };
        if (!bad.empty())
        {
            say(bad);
            continue;
        }
        // A block whose ID names another satellite than its header would take another's slot.
        if (const std::optional<int> named = HeaderPrnNumber(header); named && *named != record.Prn)
        {
            say(platform::FormatC(res::kBlockPrnMismatch, {record.Prn}));
            continue;
        }
        if (Place(record, read, say))
        {
            ++blocks;
        }
    }
    return KeptAny(read, kind, path);
}

// The XML files: a root of the given name with one child per satellite holding one element per field
// (its text in the attribute "Value").
template <typename Record, std::size_t N, typename Format>
bool WriteXml(const std::string& path, std::string_view rootName, std::string_view satelliteName,
              const std::array<Record, 32>& slots, const std::array<std::string_view, N>& names,
              Format format)
{
    CXmlNode root;
    root.SetName(rootName);
    for (const Record& record : slots)
    {
        // Empty slots are left out: outside readers would take a satellite of PRN 0 for one. What
        // the slots hold was checked where it came in (Store, the readers).
        if (record.Prn == 0)
        {
            continue;
        }
        CXmlNode* satellite = root.AppendChild();
        if (satellite == nullptr)
        {
            return false;
        }
        satellite->SetName(satelliteName);
        satellite->SetAttribute("Prn", platform::FormatC("%d", {record.Prn}));
        for (std::size_t i = 0; i < N; ++i)
        {
            CXmlNode* field = satellite->AppendChild();
            if (field == nullptr)
            {
                return false;
            }
            field->SetName(names[i]);
            field->SetAttribute("Value", format(static_cast<std::uint16_t>(i), record));
        }
    }
    // No satellite: no file, as our readers would refuse it.
    if (root.GetFirstChild() == nullptr)
    {
        return false;
    }
    return root.Save(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
}

// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text)
{
    CLogTextFile file;
    file.SetFullPath(path);
    if (!file.OpenRead())
    {
        return false;
    }
    char buffer[16384];
    std::size_t count = sizeof buffer;
    while (file.Read(buffer, &count))
    {
        text->append(buffer, count);
        count = sizeof buffer;
    }
    return true;
}

// Element names with brackets, slashes and carets are no XML names, so no parser loads a file that
// has them. Our older ephemeris files do: their tags are renamed to the valid names before parsing,
// in one pass over the text (the longest older name wins where one begins like another).
std::string RenameOldTags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    {
        std::size_t name = at + 1;
        if (name < text.size() && text[name] == '/')
        {
            ++name;
        }
        const EphemerisLabels* match = nullptr;
        for (const EphemerisLabels& field : kEphemerisFields)
        {
            if (field.xml != field.xmlOld && text.substr(name).starts_with(field.xmlOld) &&
                (match == nullptr || field.xmlOld.size() > match->xmlOld.size()))
            {
                match = &field;
            }
        }
        if (match != nullptr)
        {
            out.append(text, copied, name - copied);
            out += match->xml;
            copied = name + match->xmlOld.size();
            at = copied - 1;
        }
    }
    out.append(text, copied);
    return out;
}

// Each satellite must hold every field exactly once by one of its names; other children are ignored.
template <typename Record, std::size_t N, typename Match, typename Parse>
bool ReadXml(const std::string& path, std::string_view rootName, std::string_view satelliteName, Match match,
             Parse parse, std::array<Record, 32>& slots)
{
    std::string text;
    if (!ReadWholeFile(path, &text))
    {
        return false;
    }
    if (N == kEphemerisFields.size())
    {
        text = RenameOldTags(text);
    }
    CXmlNode root;
    if (root.LoadFromString(text) == nullptr || root.GetName() != rootName)
    {
        return false;
    }
    ReadSlots<Record> read{slots};
    for (CXmlNode* satellite = root.GetFirstChild(); satellite != nullptr;
         satellite = satellite->GetNextSibling())
    {
        if (satellite->GetName() != satelliteName)
        {
            continue;
        }
        // The "Prn" attribute names the satellite in the console lines; the record's PRN comes from
        // its field.
        const std::string& prnAttribute = satellite->GetAttribute("Prn");
        const std::string_view shownPrn = prnAttribute.empty() ? std::string_view("?") : prnAttribute;
        Record record{};
        std::array<bool, N> seen{};
        for (CXmlNode* field = satellite->GetFirstChild(); field != nullptr; field = field->GetNextSibling())
        {
            const int index = match(field->GetName());
            if (index < 0)
            {
                continue;
            }
            // A field given twice stands for another one that is missing.
            const auto at = static_cast<std::size_t>(index);
            if (seen[at])
            {
                return false;
            }
            const std::string& value = field->GetAttribute("Value");
            if (!parse(static_cast<std::uint16_t>(index), value, record))
            {
                hooks::PrintFormatted(res::kXmlValueBad, {rootName, path, shownPrn, field->GetName(), value});
                return false;
            }
            seen[at] = true;
        }
        if (std::find(seen.begin(), seen.end(), false) != seen.end())
        {
            return false;
        }
        // A satellite whose attribute and field name two PRNs would land in a slot the file may hold
        // for another satellite.
        std::uint16_t attributePrn = 0;
        if (!prnAttribute.empty() && (!Word(prnAttribute, attributePrn) || attributePrn != record.Prn))
        {
            hooks::PrintFormatted(res::kXmlPrnMismatch, {rootName, path, prnAttribute, record.Prn});
            return false;
        }
        const auto say = [&](const std::string& reason) {
            hooks::PrintFormatted(res::kXmlSatelliteSkipped, {rootName, path, shownPrn, reason});
        };
        (void)Place(record, read, say);
    }
    return KeptAny(read, rootName, path);
}

// Items of a SEM line, split at blanks and tabs.
std::vector<std::string_view> Items(std::string_view line)
{
    std::vector<std::string_view> items;
    std::size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
        {
            ++i;
        }
        if (i > start)
        {
            items.push_back(line.substr(start, i - start));
        }
    }
    return items;
}

} // namespace

// ---- Field texts ----

std::string CAlmanacEphemerisStore::FormatAlmanacField(std::uint16_t index, const AlmanacRecord& r)
{
    switch (index)
    {
    case 0:
        return platform::FormatC("%02d", {r.Prn});
    case 1:
        return platform::FormatC("%03d", {r.Health});
    case 2:
        return YumaExponent(r.Ecc);
    case 3:
        return platform::FormatC("%.4f", {static_cast<double>(r.Toa)});
    case 4:
        return platform::FormatC("%.10f", {r.I0});
    case 5:
        return YumaExponent(r.OmegaDot);
    case 6:
        return platform::FormatC("%.6f", {r.Sqrta});
    case 7:
        return YumaExponent(r.Omega0);
    case 8:
        return platform::FormatC("%.9f", {r.Omega});
    case 9:
        return YumaExponent(r.M0);
    case 10:
        return YumaExponent(r.Af0);
    case 11:
        return YumaExponent(r.Af1);
    case 12:
        return platform::FormatC("%d", {r.WNa});
    default:
        return {};
    }
}

bool CAlmanacEphemerisStore::ParseAlmanacField(std::uint16_t index, std::string_view text, AlmanacRecord& r)
{
    switch (index)
    {
    case 0:
        return Word(text, r.Prn);
    case 1:
        return Word(text, r.Health);
    case 2:
        return Real(text, r.Ecc);
    case 3:
        return Seconds(text, r.Toa);
    case 4:
        return Real(text, r.I0);
    case 5:
        return Real(text, r.OmegaDot);
    case 6:
        return Real(text, r.Sqrta);
    case 7:
        return Real(text, r.Omega0);
    case 8:
        return Real(text, r.Omega);
    case 9:
        return Real(text, r.M0);
    case 10:
        return Real(text, r.Af0);
    case 11:
        return Real(text, r.Af1);
    case 12:
        return Word(text, r.WNa);
    default:
        return true;
    }
}

// SEM items: 0 PRN, 1 SV number, 2 URA number, 3..11 the orbit (angles in semicircles, the
// inclination as an offset from 0.3 semicircles), 12 SV health, 13 SV configuration.
std::string CAlmanacEphemerisStore::FormatSemField(std::uint16_t index, const AlmanacRecord& r)
{
    const auto real = [](double value) { return platform::FormatC("% .14E", {value}); };
    switch (index)
    {
    case 0:
        return platform::FormatC("%d", {r.Prn});
    case 1:
        return platform::FormatC("%d", {r.Prn >= 1 && r.Prn <= 32 ? kSvNumbers[r.Prn - 1] : 0});
    case 2:
        return "15";
    case 3:
        return real(r.Ecc);
    case 4:
        return real(r.I0 / kPi - 0.3);
    case 5:
        return real(r.OmegaDot / kPi);
    case 6:
        return real(r.Sqrta);
    case 7:
        return real(r.Omega0 / kPi);
    case 8:
        return real(r.Omega / kPi);
    case 9:
        return real(r.M0 / kPi);
    case 10:
        return real(r.Af0);
    case 11:
        return real(r.Af1);
    case 12:
        return platform::FormatC("%d", {r.Health});
    case 13:
        return "0"; // the record holds no configuration code
    default:
        return {};
    }
}

bool CAlmanacEphemerisStore::ParseSemField(std::uint16_t index, std::string_view text, AlmanacRecord& r)
{
    switch (index)
    {
    case 0:
        return Word(text, r.Prn);
    case 3:
        return Real(text, r.Ecc);
    case 4:
        return Semicircles(text, 0.3, r.I0);
    case 5:
        return Semicircles(text, 0.0, r.OmegaDot);
    case 6:
        return Real(text, r.Sqrta);
    case 7:
        return Semicircles(text, 0.0, r.Omega0);
    case 8:
        return Semicircles(text, 0.0, r.Omega);
    case 9:
        return Semicircles(text, 0.0, r.M0);
    case 10:
        return Real(text, r.Af0);
    case 11:
        return Real(text, r.Af1);
    case 12:
        return Word(text, r.Health);
    default:
        return true; // SV number, URA and configuration are not kept
    }
}

std::string CAlmanacEphemerisStore::FormatEphemerisField(std::uint16_t index, const EphemerisRecord& r)
{
    EphemerisRecord copy = r;
    const EphemerisFieldRef field = EphemerisField(copy, index);
    if (field.word != nullptr)
    {
        return platform::FormatC(index == 0 ? "%02d" : "%d", {*field.word});
    }
    return field.real != nullptr ? platform::FormatC("%.10e", {*field.real}) : std::string();
}

bool CAlmanacEphemerisStore::ParseEphemerisField(std::uint16_t index, std::string_view text,
                                                 EphemerisRecord& r)
{
    const EphemerisFieldRef field = EphemerisField(r, index);
    if (field.word != nullptr)
    {
        return Word(text, *field.word);
    }
    return field.real == nullptr || Real(text, *field.real);
}

// ---- YUMA ----

bool CAlmanacEphemerisStore::WriteYuma(const std::string& path) const
{
    const AlmanacSlots slots = CopyAlmanac();
    std::string text;
    for (const AlmanacRecord& record : slots)
    {
        // Empty slots are left out: outside readers would take a block of PRN 00 for a satellite.
        if (record.Prn == 0)
        {
            continue;
        }
        platform::AppendFormatC(text, "******** Week %d almanac for PRN-%02d ********\r\n",
                                {record.WNa, record.Prn});
        for (std::uint16_t i = 0; i < kAlmanacFields.size(); ++i)
        {
            std::string line(kAlmanacFields[i].yuma);
            line.resize(kYumaValueColumn, ' ');
            std::string value = FormatAlmanacField(i, record);
            if (i == 12)
            {
                value = platform::FormatC("%4s", {value});
            }
            // Every value but the time of applicability keeps a column for its sign.
            if (i != 3 && value[0] != '-')
            {
                line += ' ';
            }
            text += line;
            text += value;
            text += kCrLf;
        }
        text += kCrLf;
    }
    // No satellite: no file, as our readers would refuse it.
    if (text.empty())
    {
        return false;
    }
    return platform::ReplaceFileContents(path, text); // a failed export keeps the old file
}

bool CAlmanacEphemerisStore::ReadYuma(const std::string& path)
{
    const auto isHeader = [](std::string_view line)
    {
        return ContainsNoCase(line, "******** Week ") &&
               (ContainsNoCase(line, " almanac for PRN-") || ContainsNoCase(line, " almanac for SV-")) &&
               ContainsNoCase(line, " ********");
    };
    const auto labels = Names<13>(kAlmanacFields, [](const AlmanacField& f) { return f.yuma; });
    AlmanacSlots slots{};
    if (!ReadLabelledBlocks(path, "Almanac", labels, isHeader, &ParseAlmanacField, slots))
    {
        return false;
    }
    ReplaceAlmanac(slots);
    return true;
}

// ---- QAVL ----

bool CAlmanacEphemerisStore::WriteQavl(const std::string& path) const
{
    const EphemerisSlots slots = CopyEphemeris();
    std::string text;
    for (const EphemerisRecord& record : slots)
    {
        // Empty slots are left out, as in YUMA files.
        if (record.Prn == 0)
        {
            continue;
        }
        platform::AppendFormatC(text,
                                "**** Week %4d at GPS time %.10e ephemeris for PRN-%02d ***********\r\n",
                                {record.ToeWeek, record.Toe, record.Prn});
        for (std::uint16_t i = 0; i < kEphemerisFields.size(); ++i)
        {
            text += kEphemerisFields[i].qavl;
            text += FormatEphemerisField(i, record);
            text += kCrLf;
        }
        text += kCrLf;
    }
    // No satellite: no file, as our readers would refuse it.
    if (text.empty())
    {
        return false;
    }
    return platform::ReplaceFileContents(path, text); // a failed export keeps the old file
}

bool CAlmanacEphemerisStore::ReadQavl(const std::string& path)
{
    EphemerisSlots slots{};
    const auto isHeader = [](std::string_view line)
    {
        return ContainsNoCase(line, "**** Week ") && ContainsNoCase(line, " at GPS time ") &&
               ContainsNoCase(line, " ephemeris for PRN-") && ContainsNoCase(line, " ***********");
    };
    const auto labels = Names<28>(kEphemerisFields, [](const EphemerisLabels& f) { return f.qavl; });
    if (!ReadLabelledBlocks(path, "Ephemeris", labels, isHeader, &ParseEphemerisField, slots))
    {
        return false;
    }
    ReplaceEphemeris(slots);
    return true;
}

// ---- SEM ----

bool CAlmanacEphemerisStore::WriteSem(const std::string& path) const
{
    const AlmanacSlots slots = CopyAlmanac();
    // The header's week and time of applicability are those of the first record; records of another
    // almanac and empty slots are left out.
    const AlmanacRecord* reference = nullptr;
    std::string body;
    int count = 0;
    for (const AlmanacRecord& record : slots)
    {
        if (record.Prn == 0)
        {
            continue;
        }
        if (reference == nullptr)
        {
            reference = &record;
        }
        if (record.WNa != reference->WNa || record.Toa != reference->Toa)
        {
            continue;
        }
        const auto item = [&record](int i) { return FormatSemField(static_cast<std::uint16_t>(i), record); };
        body += item(0) + "\r\n" + item(1) + "\r\n" + item(2) + "\r\n";
        for (int first : {3, 6, 9})
        {
            body += item(first) + " " + item(first + 1) + " " + item(first + 2) + "\r\n";
        }
        body += item(12) + "\r\n" + item(13) + "\r\n\r\n";
        ++count;
    }
    if (count == 0)
    {
        return false;
    }
    std::string name =
        path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    // The header's name is one item: a blank in the file name would make it two, which no SEM
    // reader (ours included) takes.
    for (char& c : name)
    {
        c = c == ' ' || c == '\t' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (name.size() > 24)
    {
        name = "DEFAULT.ALM";
    }
    std::string text =
        platform::FormatC("%d  %s\r\n%4d %6d\r\n\r\n", {count, name, reference->WNa, reference->Toa});
    text += body;
    return platform::ReplaceFileContents(path, text); // a failed export keeps the old file
}

bool CAlmanacEphemerisStore::ReadSem(const std::string& path)
{
    // Every failure is said with its cause: a SEM file holds no labels that would show it.
    const auto fail = [&path](const std::string& reason)
    {
        hooks::PrintFormatted(res::kSemNotRead, {path, reason});
        return false;
    };
    LineReader reader;
    if (!reader.Open(path))
    {
        return fail(std::string(res::kSemCannotOpen));
    }
    std::string line;
    // The next line with at least one item; false at the end of the file.
    const auto nextItems = [&reader, &line](std::vector<std::string_view>* items)
    {
        while (reader.Next(&line))
        {
            *items = Items(line);
            if (!items->empty())
            {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string_view> items;
    if (!nextItems(&items))
    {
        return fail(std::string(res::kSemEmpty));
    }
    std::int32_t declared = 0;
    if (items.size() != 2 || !platform::ParseIntExact(items[0], declared) || declared < 0)
    {
        return fail(platform::FormatC(res::kSemBadFirstLine, {reader.Number(), line}));
    }
    if (!nextItems(&items))
    {
        return fail(std::string(res::kSemNoSecondLine));
    }
    std::uint16_t week = 0;
    std::int32_t toa = 0;
    if (items.size() != 2 || !Word(items[0], week) || !Seconds(items[1], toa))
    {
        return fail(platform::FormatC(res::kSemBadSecondLine, {reader.Number(), line}));
    }

    AlmanacSlots slots{};
    ReadSlots<AlmanacRecord> read{slots};
    std::int32_t count = 0;
    while ((declared == 0 || count < declared) && nextItems(&items))
    {
        AlmanacRecord record{};
        std::size_t next = 0;
        // The record's PRN as read (its first item), for the lines about it.
        std::string shownPrn(items.front());
        for (std::uint16_t i = 0; i < 14; ++i)
        {
            if (next == items.size())
            {
                // A record's items run on over its lines; an empty line inside it is a missing item.
                if (!reader.Next(&line))
                {
                    return fail(platform::FormatC(res::kSemRecordCut, {count + 1, shownPrn, kSemItems[i]}));
                }
                items = Items(line);
                next = 0;
                if (items.empty())
                {
                    return fail(platform::FormatC(res::kSemItemMissing,
                                                  {reader.Number(), count + 1, shownPrn, kSemItems[i]}));
                }
            }
            const std::string_view item = items[next++];
            if (!ParseSemField(i, item, record))
            {
                return fail(platform::FormatC(res::kSemItemBad,
                                              {reader.Number(), count + 1, shownPrn, kSemItems[i], item}));
            }
        }
        record.WNa = week;
        record.Toa = toa;
        // Every record counts against the declared number, a skipped one too.
        (void)Place(record, read,
                    [&](const std::string& reason) {
                        hooks::PrintFormatted(res::kSemRecordSkipped, {path, shownPrn, reason});
                    });
        ++count;
    }
    if (count != declared)
    {
        return fail(platform::FormatC(res::kSemCountMismatch, {declared, count}));
    }
    if (!KeptAny(read, "Almanac", path))
    {
        return false;
    }
    ReplaceAlmanac(slots);
    return true;
}

// ---- XML ----

namespace
{

// The index of the field whose XML element is named name, or -1.
template <typename Fields>
int XmlFieldIndex(const Fields& fields, const std::string& name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        if (name == fields[i].xml)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

bool CAlmanacEphemerisStore::WriteAlmanacXml(const std::string& path) const
{
    const auto names = Names<13>(kAlmanacFields, [](const AlmanacField& f) { return f.xml; });
    return WriteXml(path, "Almanac", "Satellite", CopyAlmanac(), names, &FormatAlmanacField);
}

bool CAlmanacEphemerisStore::ReadAlmanacXml(const std::string& path)
{
    AlmanacSlots slots{};
    const auto match = [](const std::string& name) { return XmlFieldIndex(kAlmanacFields, name); };
    if (!ReadXml<AlmanacRecord, 13>(path, "Almanac", "Satellite", match, &ParseAlmanacField, slots))
    {
        return false;
    }
    ReplaceAlmanac(slots);
    return true;
}

bool CAlmanacEphemerisStore::WriteEphemerisXml(const std::string& path) const
{
    const auto names = Names<28>(kEphemerisFields, [](const EphemerisLabels& f) { return f.xml; });
    return WriteXml(path, "Ephemeris", "Satellite", CopyEphemeris(), names, &FormatEphemerisField);
}

bool CAlmanacEphemerisStore::ReadEphemerisXml(const std::string& path)
{
    EphemerisSlots slots{};
    const auto match = [](const std::string& name) { return XmlFieldIndex(kEphemerisFields, name); };
    if (!ReadXml<EphemerisRecord, 28>(path, "Ephemeris", "Satellite", match, &ParseEphemerisField, slots))
    {
        return false;
    }
    ReplaceEphemeris(slots);
    return true;
}
