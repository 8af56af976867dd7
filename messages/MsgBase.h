// CMsgBase: the reference-counted base of every message (NMEA, TBP, AGPS) and its status codes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Time.h"

class CFieldRecord; // messages/FieldValue.h
class CXmlNode;     // xml/XmlNode.h
class CMsgDesc;     // messages/MsgDesc.h
class CMsgDialog;   // a message window of the user interface; opaque to the core
class CMsgBase;

// Status of a message. Any value outside 0..7 reads as "Unknown".
enum class MsgStatus : std::int32_t
{
    Unknown = 0,       // not validated yet
    Ok = 1,            // sound and of a known type
    Error = 2,         // wrong content (NMEA, AGPS)
    ChecksumError = 3, // NMEA checksum mismatch
    Invalid = 4,       // NMEA, AGPS
    NotSupported = 5,  // sound but of an unknown type
    SentMessage = 6,   // built by the system and sent to a receiver
    Template = 7       // empty message made by name for editing (NMEA, AGPS)
};

// The text shown for a status: "Unknown", "Ok", "Error", "Checksum error", "Invalid", "Not supported",
// "Sent message", "Template"; "Unknown" for any other value. The text is a literal (static storage).
std::string_view MsgStatusText(MsgStatus status);

// The mode GetFixMode gives for a fix that the receiver estimated (dead reckoning) rather than
// measured: beside a GSA's selection modes 0 (automatic) and 1 (manual) and TBP's fix flag 0 or 1.
inline constexpr int kFixModeEstimated = 2;

// Per-satellite or per-channel record arrays that the navigation getters resize and fill.
using CFieldRecordArray = std::vector<CFieldRecord>;

// The object that receives the messages a message window builds from its (edited) description
// (command dialogs, plug-ins). Called on the GUI thread. The message is lent for the call: the
// receiver takes its own reference (CMsgBase::AddRef) to keep it. Returns true when it was taken on.
class IMsgOwner
{
public:
    virtual bool OnNewMessage(CMsgBase* message) = 0;
    virtual ~IMsgOwner() = default;
};

// The abstract base of every message. Messages are shared by reference count between the receiver
// history, recordings, consoles, dialogs and viewer plug-ins, on any thread.
//
// The virtual operations below are one fixed interface that viewer plug-ins compile against: their
// order, arguments and results never change; a derived class may add operations only after the
// last one (AssumeLatestVersion). Base behaviour: the pure operations must be overridden by every
// message class; the others return false / null / nothing and leave every output untouched, unless
// their comment says otherwise.
//
// Life cycle: born with count 1 for its creator. Every further holder calls AddRef and later Release;
// the Release that brings the count to 0 unlinks the message from its history chain and calls
// Recycle (pooled classes give it back to their pool, others delete it). A message is never touched
// after the Release that brought it to 0.
//
// Threads: the count changes atomically from any thread. All other fields are written by the
// creating thread before the message is shared, and by the history append under the history lock;
// afterwards they are only read. The history links are guarded by the chain owner's lock.
class CMsgBase
{
public:
    CMsgBase() noexcept;
    CMsgBase(const CMsgBase&) = delete;
    CMsgBase& operator=(const CMsgBase&) = delete;

    // ---- Plain operations ----

    // Atomic increment; returns the new count.
    std::int32_t AddRef() noexcept;
    // Atomic decrement; returns the new count. At 0: the previous neighbour's next link becomes this
    // message's next link, the next neighbour's previous link becomes this message's previous link
    // (run under the history lock by the chain owner), then Recycle. Throws nothing.
    std::int32_t Release() noexcept;
    // The current count (the history uses it to find messages that only it holds).
    std::int32_t GetRefCount() const noexcept { return refCount_.load(std::memory_order_acquire); }

    // Program-wide serial given when the message enters a receiver history; 0 until then.
    void SetSerial(std::uint32_t serial) { serial_ = serial; }
    std::uint32_t GetSerial() const { return serial_; }

    // Protocol's message number: TBP catalogue ID, NMEA sentence type (as 16 bits), AGPS packet type.
    void SetMsgId(std::uint16_t id) { msgId_ = id; }
    std::uint16_t GetMsgId() const { return msgId_; }

    // Type-name row of a protocol table; the string must outlive the message (a table or a
    // program-wide string). Null means unknown: GetName then gives "N/A".
    void SetName(const std::string* typeName) { typeName_ = typeName; }

    // Receiver history links: older (prev) and newer (next) neighbour, null at the chain's ends.
    // Guarded by the history lock of the receiver that holds the chain.
    void SetPrev(CMsgBase* prev) { prev_ = prev; }
    CMsgBase* GetPrev() const { return prev_; }
    void SetNext(CMsgBase* next) { next_ = next; }
    CMsgBase* GetNext() const { return next_; }

    // Index 1..8 of the receiver whose history holds the message; -1 for none.
    void SetReceiverIndex(std::int32_t index) { receiverIndex_ = index; }
    std::int32_t GetReceiverIndex() const { return receiverIndex_; }

    // UTC time stamp (100 ns ticks since 1601) taken from the system clock at construction and Reset.
    // SetTimeStamp serves readers of recorded data, which restore the recorded time.
    platform::FileTime GetTimeStamp() const { return timeStamp_; }
    void SetTimeStamp(platform::FileTime time) { timeStamp_ = time; }

    void SetStatus(MsgStatus status) { status_ = status; }
    MsgStatus GetStatus() const { return status_; }

    // TBP frame variant of the sending receiver: 1 first, 2 second, 0 unknown. Log writers choose the
    // TBP record layout by it.
    void SetTbpVariant(std::int32_t variant) { tbpVariant_ = variant; }
    std::int32_t GetTbpVariant() const { return tbpVariant_; }

    // The echo argument of the protocol's send operation, kept on a sent message handed back.
    void SetEchoFlag(std::int32_t echo) { echoFlag_ = echo; }
    std::int32_t GetEchoFlag() const { return echoFlag_; }

    // Protocol name ("NMEA", "TBP", the AGPS names, "CUSTOM"); the string must outlive the message.
    // Null until a derived constructor sets it.
    void SetProtocolName(const std::string* name) { protocolName_ = name; }
    const std::string* GetProtocolName() const { return protocolName_; }

    // 0 NMEA, 1 TBP, 2 AGPS 3GPP, 3 AGPS 3GPP2; the receiver routes a message to its protocol of the
    // same type.
    void SetProtocolType(std::int32_t type) { protocolType_ = type; }
    std::int32_t GetProtocolType() const { return protocolType_; }

    // The program-wide "N/A" string (a type name for messages of unknown type).
    static const std::string& NotAvailableName();

    // ---- Virtual operations, in their fixed order ----

    // Count 1, serial 0, ID 0, no type name, no links, receiver -1, fresh time stamp, status 0,
    // TBP variant 1, echo 0. Protocol name and type stay. Also run by the constructor.
    virtual void Reset();
    // A new description (field tree) of this message with one reference for the caller; null in the
    // base. The description holds a reference on the message while it lives.
    virtual CMsgDesc* CreateDesc();
    // Pooled classes free whole pool blocks through it.
    virtual ~CMsgBase();
    // Called by Release at count 0. Base: deletes the object. Pooled classes hand it to their pool.
    virtual void Recycle();
    // Copies the frame or sentence from a message of the same class; false for any other class.
    virtual bool CopyFrom(const CMsgBase* source) = 0;
    // Takes received bytes as the whole frame and validates them.
    virtual bool SetRawBytes(const std::uint8_t* bytes, unsigned length);
    // Fills the message from its XML form.
    virtual bool CreateFromXml(CXmlNode* element) = 0;
    // With a source of the same protocol type: a copy of it; otherwise an empty message of the named
    // type (status 7 for NMEA and AGPS).
    virtual bool CreateEmpty(const char* typeName, const CMsgBase* source) = 0;
    // GUI thread. Opens an edit window (status 7) or a show window on a new description and returns
    // it (null on failure); the owner (may be null) receives the messages the window builds; autoRenew
    // goes to the show window. See OpenMessageDialog in messages/CoreHooks.h.
    virtual CMsgDialog* OpenDialog(IMsgOwner* owner, bool autoRenew) = 0;
    // Message-type name, or "N/A" when none is set.
    virtual const std::string& GetName() const;
    // Determines ID, type name and status from the content.
    virtual void UpdateId();
    // Hands a fresh description to every open message window of the same receiver, protocol and
    // type name. See PublishToMessageWindows in messages/CoreHooks.h.
    virtual void PublishToWindows();
    // Sets the whole frame (whole = true) or only the data part, and revalidates.
    virtual bool SetData(const std::uint8_t* bytes, unsigned length, bool whole) = 0;
    // Size in bytes of the whole frame or of the data part (NMEA: the sentence length).
    virtual unsigned GetSize(bool whole) const = 0;
    // The whole frame or the data part (NMEA: the sentence text); owned by the message.
    virtual std::uint8_t* GetData(bool whole) = 0;
    // The frame in wire byte order, as the protocol sends it; owned by the message.
    virtual const std::uint8_t* GetWireFrame() = 0;
    // The message as XML text into *out.
    virtual bool WriteXml(std::string* out) = 0;
    // The receiver's error answer.
    virtual bool IsErrorReply() const = 0;
    // A configuration answer.
    virtual bool IsConfigReply() const;
    // Builds a command from a command record.
    virtual bool BuildFromParams(CFieldRecord* params);
    // Decodes an answer into a command record.
    virtual bool DecodeToParams(CFieldRecord* params) const;
    // Text of a trace message, empty otherwise. By value: messages are read on many threads.
    virtual std::string GetTraceText() const = 0;
    // Reads the text, number and time of a tag message written into a log.
    virtual bool ParseTagHeader(std::string* text, std::uint32_t* number, platform::SystemTime* time) const;
    // Puts an NMEA sentence (checksum appended) into the message.
    virtual bool SetNmeaSentence(const char* sentence) = 0;
    // The NMEA sentence the message carries, empty otherwise.
    virtual std::string GetNmeaSentence() const = 0;

    // Navigation getters: true only for the message types that carry the data; outputs are left
    // untouched (or zero) otherwise. Records are filled with the shared FieldId numbers.
    virtual bool GetUtcTime(platform::SystemTime* utc, bool* dateValid) const;
    // GPS week and time of week in milliseconds.
    virtual bool GetWeekTow(std::uint16_t* week, double* timeOfWeekMs) const;
    // WGS84 ECEF position in m.
    virtual bool GetEcefPosition(double* xM, double* yM, double* zM) const;
    // Degrees, only with a fix.
    virtual bool GetLatLon(double* latitudeDeg, double* longitudeDeg) const;
    // Altitude and geoid separation.
    virtual bool GetAltitude(CFieldRecord* record) const;
    // ECEF velocity in m/s.
    virtual bool GetEcefVelocity(double* xMps, double* yMps, double* zMps) const;
    // Velocity north, east, up in m/s.
    virtual bool GetEnuVelocity(double* northMps, double* eastMps, double* upMps) const;
    // Speed over ground in m/s and heading in degrees; the heading is NaN when the message carries a
    // speed without a course.
    virtual bool GetSpeedHeading(double* speed, double* heading) const;
    virtual bool GetSatsUsedCount(std::uint16_t* count) const;
    virtual bool GetDops(CFieldRecord* record) const;
    // Fix flag (TBP) or GSA selection mode (NMEA), and fix dimension; or kFixModeEstimated alone for
    // an NMEA fix flagged as estimated (dead reckoning).
    virtual bool GetFixMode(int* mode, int* dimension) const;
    virtual bool GetFigureOfMerit(double* figure) const;
    // Receiver time of the fix in whole seconds.
    virtual bool GetReceiverSeconds(std::uint32_t* seconds) const;
    virtual bool GetDatumId(std::uint16_t* datum) const;
    virtual bool GetUtcIono(CFieldRecord* record) const;
    // Per-satellite records: the getter resizes the array to 32 (NMEA: element PRN - 1).
    virtual bool GetSatInfo(CFieldRecordArray& satellites) const;
    virtual bool UpdateSatInView(CFieldRecordArray& satellites) const;
    // One record per listed satellite (up to 32).
    virtual bool GetVisibilityList(CFieldRecordArray& satellites) const;
    virtual bool GetVisListPosition(double* xM, double* yM, double* zM) const;
    virtual bool UpdateSatUsage(CFieldRecordArray& satellites) const;
    virtual bool GetEphemeris(CFieldRecord* record) const;
    virtual bool GetAlmanac(CFieldRecord* record) const;
    virtual bool GetPrnControl(CFieldRecord* record) const;
    virtual bool GetEphemerisPrn(CFieldRecord* record) const;
    virtual bool GetAlmanacPrn(CFieldRecord* record) const;
    virtual bool GetAcqMasks(CFieldRecord* record) const;
    virtual bool GetAcqData(CFieldRecord* record) const;
    // Sampling time of a track message with its 12 channel records (as GetTrackData).
    virtual bool GetSamplingTime(std::uint32_t* time, CFieldRecordArray& channels) const;
    // 12 channel records.
    virtual bool GetTrackData(CFieldRecordArray& channels) const;
    virtual bool GetSubframe(CFieldRecord* record) const;
    virtual bool GetTimebase(CFieldRecord* record) const;
    // Profiler data with 32 interrupt names and 20 task names.
    virtual bool GetProfilerData(CFieldRecord* record, std::vector<std::string>& interruptNames,
                                 std::vector<std::string>& taskNames) const;
    // Fills a memory-write request from the record.
    virtual bool SetMemoryData(CFieldRecord* record);
    // Fills a memory-read request from the record.
    virtual bool SetMemoryRequest(CFieldRecord* record);
    // Memory data answer.
    virtual bool GetMemoryData(CFieldRecord* record) const;
    // Empties the data part.
    virtual bool ClearData();
    // Learns a receiver parameter (the TBP frame variant) from an answer into a program-wide value.
    virtual void LearnVersion();
    virtual bool IsVersionKnown() const;
    virtual void ResetVersion();
    // Sets that value without asking the receiver.
    virtual void AssumeLatestVersion();

private:
    void ResetBaseFields() noexcept;

    std::atomic<std::int32_t> refCount_{1};
    std::uint32_t serial_ = 0;
    std::uint16_t msgId_ = 0;
    const std::string* typeName_ = nullptr;
    CMsgBase* prev_ = nullptr;
    CMsgBase* next_ = nullptr;
    std::int32_t receiverIndex_ = -1;
    platform::FileTime timeStamp_{};
    MsgStatus status_ = MsgStatus::Unknown;
    std::int32_t tbpVariant_ = 1;
    std::int32_t echoFlag_ = 0;
    const std::string* protocolName_ = nullptr;
    std::int32_t protocolType_ = 0;
};
