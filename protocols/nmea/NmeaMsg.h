// CNmeaMsg: one NMEA 0183 sentence with its parse, validation, templates and navigation getters.
#pragma once

#include "messages/MsgBase.h"
#include "messages/MsgPool.h"
#include "protocols/nmea/NmeaSentence.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The TBP frame variant learned from the receivers' configuration answers (0 none, 1 first variant,
// 2 second variant). New NMEA messages take it as their sender variant. One value for the whole
// program; read and written atomically from any thread.
std::atomic<std::int32_t>& NmeaLearnedTbpVariant();

// One NMEA sentence as text (from "$" up to and including the checksum field; sentences the system
// builds also end with CR LF) together with its parsed record. The message ID is the sentence type
// as an unsigned 16-bit number (65535 for an unknown address); the type name is a sentence-table
// name or "N/A".
//
// Messages come only from the NMEA pool (Create); the last Release gives them back to it.
// Threads: a received message is filled once on the delivering thread before it is shared and only
// read afterwards, from any thread; templates are filled on the GUI thread.
class CNmeaMsg final : public CMsgBase
{
public:
    // Capacity of the sentence text, its terminating NUL included.
    static constexpr std::size_t kTextCapacity = 256;

    // A fresh message (status 0, count 1 for the caller) from the NMEA pool.
    static CNmeaMsg* Create();
    // The program-wide NMEA pool (created on first use, blocks of 256).
    static CMsgPool<CNmeaMsg>& Pool();

    ~CNmeaMsg() override = default;

    // ---- Operations of CMsgBase ----
    // The field tree of the sentence (NmeaDesc.cpp).
    CMsgDesc* CreateDesc() override;
    void Recycle() override;
    // Copies the sentence and the record of another NMEA message (not its status); false for any
    // message that is not a CNmeaMsg.
    bool CopyFrom(const CMsgBase* source) override;
    // Template of the element's "Type" attribute with the field values of the element.
    bool CreateFromXml(CXmlNode* element) override;
    // With an NMEA source: a copy of it. Otherwise the template of the table row whose name equals
    // typeName without regard to case ("$NAME" and the row's number of commas), or the custom
    // template "$UNKNOWN," for any other name. Status 7 "Template".
    bool CreateEmpty(const char* typeName, const CMsgBase* source) override;
    CMsgDialog* OpenDialog(IMsgOwner* owner, bool autoRenew) override;
    // ID from the record's type; type name from the sentence table, else "N/A".
    void UpdateId() override;
    void PublishToWindows() override;
    // Templates only (status 7). whole = false: bytes are the data part (after the address field's
    // comma, without "*hh"); the template keeps its address. whole = true: a whole sentence with a
    // '*' whose checksum is recomputed; the template takes the sentence's type. The text stops at a
    // NUL byte. Revalidates; status stays 7.
    bool SetData(const std::uint8_t* bytes, unsigned length, bool whole) override;
    // Length of the sentence text, whatever whole says.
    unsigned GetSize(bool whole) const override;
    // The sentence text (NUL-terminated, kTextCapacity bytes), whatever whole says.
    std::uint8_t* GetData(bool whole) override;
    const std::uint8_t* GetWireFrame() override;
    bool WriteXml(std::string* out) override;
    std::string GetTraceText() const override;
    // SetData(sentence, its length, whole = true).
    bool SetNmeaSentence(const char* sentence) override;
    std::string GetNmeaSentence() const override;

    // Navigation getters. Speeds in m/s, angles in degrees, altitudes in the sentence's unit. A getter
    // does not answer when a field it needs is malformed or empty (NmeaSentenceRecord::malformed and
    // empty): a field that says no value gives none, never 0.
    // GGA, GLL: time of day; RMC, ZDA: time and date (dateValid true), or the time alone (dateValid
    // false) when the date fields are empty. Outputs are zeroed first.
    bool GetUtcTime(platform::SystemTime* utc, bool* dateValid) const override;
    // A fix, measured or estimated (dead reckoning): GGA with a GPS quality other than 0 (none); GLL
    // and RMC with status 'A' or 'a' and a mode indicator, when there is one, other than 'N' (not
    // valid). Both halves of the position with their hemispheres.
    bool GetLatLon(double* latitudeDeg, double* longitudeDeg) const override;
    // GGA with a fix (as GetLatLon) and an altitude a place can have: FixAltitudeEllipsoid = altitude
    // + geoid separation (left out when there is no separation or none a geoid can have),
    // FixAltitudeMsl = altitude.
    bool GetAltitude(CFieldRecord* record) const override;
    // RMC with a fix (as GetLatLon) and a speed: knots and course; VTG with a speed and a mode
    // indicator other than 'N': km/h (knots when km/h is 0 or empty) and true course. A speed
    // without a course gives the heading NaN; a speed no receiver has gives no answer.
    bool GetSpeedHeading(double* speedMps, double* headingDeg) const override;
    // GSA: number of non-zero PRNs.
    bool GetSatsUsedCount(std::uint16_t* count) const override;
    // GSA: those of PDOP, HDOP, VDOP the sentence gives (none: no answer); GGA: HDOP.
    bool GetDops(CFieldRecord* record) const override;
    // GSA: mode 1 for selection 'M', 0 for 'A' (else unchanged); dimension 0, 2 or 3 by fix type.
    // GGA of quality 6, GLL and RMC of mode 'E' with a fix (as GetLatLon): mode kFixModeEstimated,
    // dimension untouched.
    bool GetFixMode(int* mode, int* dimension) const override;
    // GGA of quality 6, GLL or RMC of mode 'E': the sentence flags its fix as estimated.
    bool IsEstimatedFix() const;
    // GGA with a station: the differential station ID.
    bool GetDatumId(std::uint16_t* datum) const override;
    // GSV. The array becomes 32 records (element PRN - 1) for every sentence type; the first
    // sentence of a GSV cycle clears every PRN first. PRNs outside 1..32 and satellite blocks with a
    // malformed field are skipped.
    bool GetSatInfo(CFieldRecordArray& satellites) const override;
    // GSV: merges the satellites in view (usage 2 "in view", 1 without azimuth).
    bool UpdateSatInView(CFieldRecordArray& satellites) const override;
    // GSA: marks the PRNs used (usage 2, 5 for a 2D fix, 3 for a 3D fix). Elements beyond the
    // array's size are skipped.
    bool UpdateSatUsage(CFieldRecordArray& satellites) const override;

    // ---- Proprietary "$PTRK" commands and answers (NmeaPtrk.cpp) ----
    // An "ERR" answer.
    bool IsErrorReply() const override;
    // A "CFG_R" or "CFG_S" answer.
    bool IsConfigReply() const override;
    // Builds the "$PTRK" command of a command record into this template.
    bool BuildFromParams(CFieldRecord* params) override;
    // Decodes a configuration answer into a command record; false (record untouched) for an item
    // number outside 0 to 65535.
    bool DecodeToParams(CFieldRecord* params) const override;
    // Text, number and local time of a "TAG" sentence.
    bool ParseTagHeader(std::string* text, std::uint32_t* number, platform::SystemTime* time) const override;
    // Learning the TBP frame variant from configuration answers into NmeaLearnedTbpVariant.
    void LearnVersion() override;
    bool IsVersionKnown() const override;
    void ResetVersion() override;
    void AssumeLatestVersion() override;
    // Abstract command-record codes to the receiver's numbers and back (group 100 to 600).
    static std::uint16_t ToPtrkItem(std::uint16_t code);
    static std::uint16_t FromPtrkItem(std::uint16_t number, std::uint16_t group);

    // Size of a CNmeaMsg object in bytes (the operation that follows the base's fixed ones).
    virtual std::size_t GetObjectSize() const;

    // ---- NMEA protocol services ----

    // Fills the message with a received sentence (without its line end) and validates it.
    // check is what CheckNmeaSentence(text) returned. False (message unchanged) for a text of 256
    // characters or more; true otherwise, with the status telling the outcome.
    bool SetText(std::string_view text, const NmeaSentenceCheck& check);

    // The parse of the sentence text; its type is the sentence type.
    const NmeaSentenceRecord& GetRecord() const { return record_; }
    // The sentence text without its NUL.
    std::string_view GetText() const;

private:
    friend class CMsgPool<CNmeaMsg>;
    CNmeaMsg() noexcept;
    // The state of a fresh message, for the pool's reuse (see CMsgPool): the text buffer and the
    // record are cleared without destroying and constructing the whole object.
    void ReuseFromPool() noexcept;

    // Replaces the sentence text (text.size() < kTextCapacity).
    void StoreText(std::string_view text);
    // Sets the record's type and forgets its body.
    void SetRecordType(std::int32_t type);
    // Parses the sentence text into the record.
    int ParseText();

    std::array<char, kTextCapacity> text_{};
    // The bytes of text_ that the message's own writes may have made non-zero (its text); all from
    // here on are zero. Writers through GetData stay inside the text (GetSize bytes).
    std::size_t written_ = 0;
    NmeaSentenceRecord record_{};
};
