// CAlmanacEphemerisStore: one receiver's latest almanac and broadcast ephemeris of PRN 1 to 32, fed
// from its messages, read by viewer plug-ins, written to and read from almanac and ephemeris files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RecordingServices.h"
#include "recording/NavRecords.h"

class CMsgBase;

// Every operation takes the store's lock, so messages may arrive on any thread while the GUI thread
// reads, clears, imports or exports. File operations read or write the disk outside the lock, on a
// copy of the slots.
class CAlmanacEphemerisStore : public IAlmanacEphemerisStore
{
public:
    static constexpr int kSlots = 32;

    // The file dialogs of the import and export flows, installed by the user interface. kind 0 almanac,
    // 1 ephemeris; save chooses a file to write. True with *path when the user chose a file.
    using FileChooser =
        std::function<bool(int kind, bool save, const std::string& initialPath, std::string* path)>;
    static void SetFileChooser(FileChooser chooser);

    CAlmanacEphemerisStore() = default;

    // ---- The receiver's interface ----
    void StoreFromMessage(CMsgBase* message) override { (void)Store(message); }
    bool HasAlmanac() const override;
    bool HasEphemeris() const override;
    // The export flows: the chooser asks for a file, its extension selects the writer. Without a
    // chooser nothing happens (true). False when the chosen file failed.
    bool ExportAlmanac() override;
    bool ExportEphemeris() override;
    bool GetAlmanacPrnList(std::vector<std::uint16_t>* prns) const override;
    bool GetEphemerisPrnList(std::vector<std::uint16_t>* prns) const override;
    // The record of the PRN (1..32) by FieldId; false when the PRN has no record.
    bool GetAlmanac(std::uint16_t prn, CFieldRecord* record) const override;
    bool GetEphemeris(std::uint16_t prn, CFieldRecord* record) const override;
    void Clear() override;
    void SetReceiverName(const std::string& name) override;

    // True when the message carried an ephemeris or an almanac (also one of a PRN outside 1..32, which
    // is kept nowhere). A stored PRN above the previous one empties the PRNs in between, so satellites
    // skipped in the receiver's ascending sweep show as absent. A record of PRN 1..32 that no satellite
    // can have (ImpossibleAlmanacField, ImpossibleEphemerisField) is not kept: the PRN's previous
    // record stays, and one event-console line names the receiver, the PRN and the field (a receiver
    // sending the same fault again is not named again until another good record of the PRN came).
    bool Store(CMsgBase* message);
    // The whole record of the PRN (1..32); false (out untouched) when there is none.
    bool GetAlmanac(std::uint16_t prn, AlmanacRecord* out) const;
    bool GetEphemeris(std::uint16_t prn, EphemerisRecord* out) const;

    // The import flows; false when a chosen file failed. A cancelled dialog is true and changes nothing.
    bool ImportAlmanac();
    bool ImportEphemeris();
    // The writer or reader chosen by the file's extension (without regard to case): almanacs "xml"
    // XML, "al3" SEM, anything else YUMA (reading tries SEM after YUMA for other extensions than
    // "dat"); ephemerides "xml" XML, anything else QAVL. Success remembers the path.
    bool ExportAlmanacTo(const std::string& path);
    bool ExportEphemerisTo(const std::string& path);
    bool LoadAlmanacFile(const std::string& path);
    bool LoadEphemerisFile(const std::string& path);
    std::string GetDefaultPath() const;
    void SetDefaultPath(const std::string& path);

    // ---- Data files. Writers never change the slots and leave empty ones out (a slot holds nothing
    // the readers refuse: Store and the readers let no record in that no satellite can have); with no
    // satellite to write they make no file and return false. Readers
    // replace all 32 slots of their kind only when the whole file was read and gave at least one
    // satellite of PRN 1..32 a record, and change nothing otherwise (a file without one is said on the
    // console; the SEM reader says the cause of every failure). A record read whole that
    // no satellite can have (ImpossibleAlmanacField, ImpossibleEphemerisField), a second record of a
    // PRN and a YUMA or QAVL block whose ID is not its header's PRN are skipped with an event-console
    // line naming the PRN (the first record of a PRN stays); a PRN outside 1..32 is said and kept
    // nowhere; the all-zero record of PRN 00 (an empty slot) is passed over. ----
    bool WriteYuma(const std::string& path) const;
    bool ReadYuma(const std::string& path);
    bool WriteSem(const std::string& path) const;
    bool ReadSem(const std::string& path);
    bool WriteAlmanacXml(const std::string& path) const;
    bool ReadAlmanacXml(const std::string& path);
    bool WriteQavl(const std::string& path) const;
    bool ReadQavl(const std::string& path);
    bool WriteEphemerisXml(const std::string& path) const;
    bool ReadEphemerisXml(const std::string& path);

    // One field as text and back: almanac fields in YUMA line order (0..12), SEM items (0..13),
    // ephemeris fields in record order (0..27). An index outside the table gives "" / changes nothing.
    // Parsing takes the text whole (blanks around it aside) and is false, changing nothing, for a text
    // that is no well-formed number of the field's type and range: "862x", "0.51007 27081E-002", "",
    // "-1" or "70000" for a 16-bit field, a time with a fraction of a second, a real that is not finite.
    // No reader takes such a field: YUMA and QAVL skip its block with an event-console line naming the
    // PRN and the field, SEM and XML fail the file (XML with a line as well).
    static std::string FormatAlmanacField(std::uint16_t index, const AlmanacRecord& record);
    static bool ParseAlmanacField(std::uint16_t index, std::string_view text, AlmanacRecord& record);
    static std::string FormatSemField(std::uint16_t index, const AlmanacRecord& record);
    static bool ParseSemField(std::uint16_t index, std::string_view text, AlmanacRecord& record);
    static std::string FormatEphemerisField(std::uint16_t index, const EphemerisRecord& record);
    static bool ParseEphemerisField(std::uint16_t index, std::string_view text, EphemerisRecord& record);

private:
    // Keeps a record from a message (Store); the console line to say about it, or empty.
    template <typename Record>
    std::string TakeRecord(const Record& record, std::string_view kind,
                           std::optional<ImpossibleField> (*impossible)(const Record&));

    using AlmanacSlots = std::array<AlmanacRecord, kSlots>;
    using EphemerisSlots = std::array<EphemerisRecord, kSlots>;

    AlmanacSlots CopyAlmanac() const;
    EphemerisSlots CopyEphemeris() const;
    void ReplaceAlmanac(const AlmanacSlots& slots);
    void ReplaceEphemeris(const EphemerisSlots& slots);

    mutable std::mutex lock_;
    AlmanacSlots almanac_{};
    EphemerisSlots ephemeris_{};
    std::uint16_t lastAlmanacPrn_ = 0;
    std::uint16_t lastEphemerisPrn_ = 0;
    bool almanacPresent_ = false;
    bool ephemerisPresent_ = false;
    std::string almanacPath_;
    std::string ephemerisPath_;
    std::string receiverName_;
    // The console line said last about each PRN's refused almanac (0..31) and ephemeris (32..63).
    std::array<std::string, 2 * kSlots> saidLast_{};
};
