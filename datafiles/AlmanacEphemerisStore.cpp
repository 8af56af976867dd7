// The store's slots: feeding from messages, getters, clearing and the import and export flows.
#include "datafiles/AlmanacEphemerisStore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>

#include "messages/CoreHooks.h"
#include "messages/FieldValue.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "resources/NavFileStrings.h"

namespace
{

// Keeps the latest almanac and ephemeris records of 32 satellites in two arrays, where a slot
// whose Prn is 0 is empty. A message is decoded without the lock, then each record is judged and
// filed under it; the getters copy records out under the same lock. The import and export flows
// ask the chooser for a path, pick a reader or writer by extension and remember the path on
// success. The chooser is shared by all stores and has its own lock, while slots, sweep positions,
// paths and console lines belong to one store.
std::mutex g_chooserLock;
CAlmanacEphemerisStore::FileChooser g_chooser;

// Returns whether a chooser is installed; *chosen tells whether the user picked a file. The
// chooser is copied under the lock and called outside it, so an open dialog does not block
// SetFileChooser, and a replacement does not destroy the function that is running.
bool ChooseFile(int kind, bool save, const std::string& initial, std::string* path, bool* chosen)
{
    CAlmanacEphemerisStore::FileChooser chooser;
    {
        std::lock_guard<std::mutex> guard(g_chooserLock);
        chooser = g_chooser;
    }
    *chosen = chooser && chooser(kind, save, initial, path);
    return static_cast<bool>(chooser);
}

// The record goes into its slot (unless keep is false: the slot keeps what it has); a PRN above the
// previous one empties the PRNs in between, so a refused record still counts as sent in the sweep.
// The caller holds the lock.
template <typename Record, std::size_t N>
void PutInSlot(std::array<Record, N>& slots, std::uint16_t& last, const Record& record, bool keep)
{
    const std::uint16_t prn = record.Prn;
    if (prn >= 1 && prn <= N)
    {
        if (keep)
        {
            slots[prn - 1] = record;
        }
        // A lower PRN starts a new sweep. After 30, a 3 moves the position to 3 and the loop below
        // empties nothing, so 31, 32, 1 and 2 keep their records.
        if (last > prn)
        {
            last = prn;
        }
        // After 5, a 9 empties 6, 7 and 8. Clearing Prn alone is enough, because lookups and lists
        // go by it.
        for (std::uint16_t skipped = static_cast<std::uint16_t>(last + 1); skipped < prn; ++skipped)
        {
            slots[skipped - 1].Prn = 0;
        }
    }
    // PRNs out of range move the position too: after 0, a 4 empties 1 to 3, while after 40 the
    // next PRN in range counts as a new sweep.
    last = prn;
}

template <typename Record, std::size_t N>
void PrnList(const std::array<Record, N>& slots, std::vector<std::uint16_t>* prns)
{
    // The list only grows: a longer vector keeps its entries past the 32nd. Empty slots appear as
    // 0, so position i stands for slot i and not for the i-th satellite present.
    if (prns->size() < N)
    {
        prns->resize(N);
    }
    for (std::size_t i = 0; i < N; ++i)
    {
        (*prns)[i] = slots[i].Prn;
    }
}

template <typename Record, std::size_t N>
const Record* FindPrn(const std::array<Record, N>& slots, std::uint16_t prn)
{
    // Refusing 0 matters, since it would otherwise match the first empty slot.
    if (prn < 1 || prn > N)
    {
        return nullptr;
    }
    for (const Record& slot : slots)
    {
        if (slot.Prn == prn)
        {
            return &slot;
        }
    }
    return nullptr;
}

std::string LowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder name: "data.v1/almanac" has no
    // extension, "data.v1/week.AL3" gives "al3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF, which a non-ASCII byte in a path could give.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

void CAlmanacEphemerisStore::SetFileChooser(FileChooser chooser)
{
    std::lock_guard<std::mutex> guard(g_chooserLock);
    g_chooser = std::move(chooser);
}

template <typename Record>
std::string CAlmanacEphemerisStore::TakeRecord(const Record& record, std::string_view kind,
                                               std::optional<ImpossibleField> (*impossible)(const Record&))
{
    // A PRN outside 1..32 is kept nowhere anyway; only a record that would take a slot is judged.
    const bool satellite = record.Prn >= 1 && record.Prn <= kSlots;
    const std::optional<ImpossibleField> field =
        satellite ? impossible(record) : std::optional<ImpossibleField>();
    const bool almanac = std::is_same_v<Record, AlmanacRecord>;
    std::lock_guard<std::mutex> guard(lock_);
    // The two arrays differ in type, so a conditional expression like those used for the position
    // and the flag below would not compile; the choice is made at compile time.
    auto& slots = [this]() -> std::array<Record, kSlots>&
    {
        if constexpr (std::is_same_v<Record, AlmanacRecord>)
        {
            return almanac_;
        }
        else
        {
            return ephemeris_;
        }
    }();
    // A receiver repeats its records: the same good one again does not make a fault said before new.
    const bool changed = satellite && std::memcmp(&slots[record.Prn - 1u], &record, sizeof record) != 0;
    // This must come after the comparison above, as a record already in its slot would always look
    // unchanged.
    PutInSlot(slots, almanac ? lastAlmanacPrn_ : lastEphemerisPrn_, record, !field);
    bool& present = almanac ? almanacPresent_ : ephemerisPresent_;
    // Slots emptied by a sweep do not take the flag back; Clear does.
    present = present || !field;
    // Leaving here keeps the index below in range: an almanac PRN of 33 would land on the line of
    // ephemeris PRN 1, and 0 would wrap far outside the array.
    if (!satellite)
    {
        return {};
    }
    // Almanac PRN 5 uses entry 4, ephemeris PRN 5 entry 36.
    std::string& said = saidLast_[(almanac ? 0u : static_cast<std::size_t>(kSlots)) + record.Prn - 1u];
    if (!field)
    {
        // With good record A and faulty B arriving as A, B, A, B, the second A equals its slot, so
        // the line stays remembered and B is named once. A different good record clears it, and B
        // is named again.
        if (changed)
        {
            said.clear();
        }
        return {};
    }
    // The line is built under the lock because it uses receiverName_. It is compared as a whole,
    // so a new receiver name or another faulty value can make it worth saying again.
    std::string line =
        platform::FormatC(res::kStoreRecordRefused,
                          {receiverName_, kind, record.Prn,
                           platform::FormatC(res::kRecordValueImpossible, {field->name, field->value})});
    if (line == said)
    {
        return {};
    }
    said = line;
    return line;
}

bool CAlmanacEphemerisStore::Store(CMsgBase* message)
{
    if (message == nullptr)
    {
        return false;
    }
    bool carried = false;
    // Decoding and the console line run outside the lock: the message road never waits on a reader
    // for them.
    CFieldRecord fields;
    if (message->GetEphemeris(&fields))
    {
        const std::string line =
            TakeRecord(EphemerisFromFields(fields), "ephemeris", &ImpossibleEphemerisField);
        if (!line.empty())
        {
            hooks::PrintLine(line);
        }
        // A refused record counts as carried as well.
        carried = true;
    }
    // The same field record serves both decodings, so ephemeris fields are removed before they
    // could mix with almanac ones.
    fields.RemoveAll();
    if (message->GetAlmanac(&fields))
    {
        const std::string line = TakeRecord(AlmanacFromFields(fields), "almanac", &ImpossibleAlmanacField);
        if (!line.empty())
        {
            hooks::PrintLine(line);
        }
        carried = true;
    }
    return carried;
}

bool CAlmanacEphemerisStore::HasAlmanac() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return almanacPresent_;
}

bool CAlmanacEphemerisStore::HasEphemeris() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ephemerisPresent_;
}

bool CAlmanacEphemerisStore::GetAlmanacPrnList(std::vector<std::uint16_t>* prns) const
{
    if (prns == nullptr)
    {
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    PrnList(almanac_, prns);
    return true;
}

bool CAlmanacEphemerisStore::GetEphemerisPrnList(std::vector<std::uint16_t>* prns) const
{
    if (prns == nullptr)
    {
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    PrnList(ephemeris_, prns);
    return true;
}

bool CAlmanacEphemerisStore::GetAlmanac(std::uint16_t prn, AlmanacRecord* out) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // The pointer leads into the store's own array, so the record must be copied before the lock
    // is released.
    const AlmanacRecord* found = FindPrn(almanac_, prn);
    if (found == nullptr || out == nullptr)
    {
        return false;
    }
    *out = *found;
    return true;
}

bool CAlmanacEphemerisStore::GetEphemeris(std::uint16_t prn, EphemerisRecord* out) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const EphemerisRecord* found = FindPrn(ephemeris_, prn);
    if (found == nullptr || out == nullptr)
    {
        return false;
    }
    *out = *found;
    return true;
}

bool CAlmanacEphemerisStore::GetAlmanac(std::uint16_t prn, CFieldRecord* record) const
{
    AlmanacRecord found;
    // The overload called here takes the lock itself, and the mutex is not recursive, so this
    // method must not hold it. The conversion then works on a private copy.
    if (record == nullptr || !GetAlmanac(prn, &found))
    {
        return false;
    }
    AlmanacToFields(found, record);
    return true;
}

bool CAlmanacEphemerisStore::GetEphemeris(std::uint16_t prn, CFieldRecord* record) const
{
    EphemerisRecord found;
    if (record == nullptr || !GetEphemeris(prn, &found))
    {
        return false;
    }
    EphemerisToFields(found, record);
    return true;
}

// Forgets the sweep positions and said lines along with the records, so a fault named before is
// named again. The receiver name and the remembered paths stay.
void CAlmanacEphemerisStore::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    ephemeris_ = {};
    ephemerisPresent_ = false;
    lastEphemerisPrn_ = 0;
    almanac_ = {};
    almanacPresent_ = false;
    lastAlmanacPrn_ = 0;
    saidLast_ = {};
}

void CAlmanacEphemerisStore::SetReceiverName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    receiverName_ = name;
}

CAlmanacEphemerisStore::AlmanacSlots CAlmanacEphemerisStore::CopyAlmanac() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return almanac_;
}

CAlmanacEphemerisStore::EphemerisSlots CAlmanacEphemerisStore::CopyEphemeris() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ephemeris_;
}

// All slots change in one step under the lock, so a getter sees either the old set or the new one.
// The sweep position is left as the messages set it.
void CAlmanacEphemerisStore::ReplaceAlmanac(const AlmanacSlots& slots)
{
    std::lock_guard<std::mutex> guard(lock_);
    almanac_ = slots;
    almanacPresent_ = true;
}

void CAlmanacEphemerisStore::ReplaceEphemeris(const EphemerisSlots& slots)
{
    std::lock_guard<std::mutex> guard(lock_);
    ephemeris_ = slots;
    ephemerisPresent_ = true;
}

std::string CAlmanacEphemerisStore::GetDefaultPath() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return almanacPath_;
}

void CAlmanacEphemerisStore::SetDefaultPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(lock_);
    almanacPath_ = path;
}

bool CAlmanacEphemerisStore::ExportAlmanacTo(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    // A name without an extension is written as YUMA.
    const bool ok = ext == "xml" ? WriteAlmanacXml(path) : ext == "al3" ? WriteSem(path) : WriteYuma(path);
    if (ok)
    {
        // SetDefaultPath takes the lock itself, so it is called with none held. A failed export
        // keeps the earlier path.
        SetDefaultPath(path);
    }
    return ok;
}

bool CAlmanacEphemerisStore::ExportEphemerisTo(const std::string& path)
{
    const bool ok = LowerExtension(path) == "xml" ? WriteEphemerisXml(path) : WriteQavl(path);
    if (ok)
    {
        std::lock_guard<std::mutex> guard(lock_);
        ephemerisPath_ = path;
    }
    return ok;
}

bool CAlmanacEphemerisStore::LoadAlmanacFile(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    bool ok = false;
    if (ext == "xml")
    {
        ok = ReadAlmanacXml(path);
    }
    else if (ext == "dat")
    {
        ok = ReadYuma(path);
    }
    else if (ext == "al3")
    {
        ok = ReadSem(path);
    }
    else
    {
        // SEM is tried only when YUMA fails; a failed reader leaves the slots alone, so the second
        // starts from the same state.
        ok = ReadYuma(path) || ReadSem(path);
    }
    if (ok)
    {
        SetDefaultPath(path);
    }
    return ok;
}

bool CAlmanacEphemerisStore::LoadEphemerisFile(const std::string& path)
{
    const bool ok = LowerExtension(path) == "xml" ? ReadEphemerisXml(path) : ReadQavl(path);
    if (ok)
    {
        std::lock_guard<std::mutex> guard(lock_);
        ephemerisPath_ = path;
    }
    return ok;
}

bool CAlmanacEphemerisStore::ExportAlmanac()
{
    // Imports and exports share this path, so the last file loaded is also the one proposed for
    // writing.
    std::string initial = GetDefaultPath();
    if (initial.empty())
    {
        initial = "almanac";
    }
    std::string path;
    bool chosen = false;
    // No chooser and a cancelled dialog both end as true; false is left for a chosen file that
    // could not be written.
    if (!ChooseFile(0, true, initial, &path, &chosen) || !chosen)
    {
        return true;
    }
    return ExportAlmanacTo(path);
}

bool CAlmanacEphemerisStore::ExportEphemeris()
{
    std::string initial;
    {
        // The lock is released before the dialog opens; held any longer, it would stall incoming
        // messages until the user answered.
        std::lock_guard<std::mutex> guard(lock_);
        initial = ephemerisPath_.empty() ? std::string("ephemeris") : ephemerisPath_;
    }
    std::string path;
    bool chosen = false;
    if (!ChooseFile(1, true, initial, &path, &chosen) || !chosen)
    {
        return true;
    }
    return ExportEphemerisTo(path);
}

bool CAlmanacEphemerisStore::ImportAlmanac()
{
    std::string path;
    bool chosen = false;
    if (!ChooseFile(0, false, GetDefaultPath(), &path, &chosen) || !chosen)
    {
        return true;
    }
    return LoadAlmanacFile(path);
}

bool CAlmanacEphemerisStore::ImportEphemeris()
{
    std::string path;
    bool chosen = false;
    // Unlike the almanac import, this one does not propose the remembered path.
    if (!ChooseFile(1, false, std::string(), &path, &chosen) || !chosen)
    {
        return true;
    }
    return LoadEphemerisFile(path);
}
