// CTbpMsg and CTbpTransferMsg: one TBP frame of the first or the second variant held in a pooled message.
#pragma once

#include "messages/MsgBase.h"
#include "messages/MsgPool.h"
#include "protocols/tbp/TbpFrame.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

// What both TBP message classes share: the frame buffer (owned by the derived class, capacity bytes,
// words in host order) and every operation of CMsgBase over it. The variant decides the signature,
// the limits and the few behaviours that differ (see TbpVariant and the comments below).
//
// Buffer rules: the buffer starts zeroed, and every operation that replaces the frame clears what the
// previous frame left behind it, so no stale byte is ever sent, shown or decoded. Every read of a
// header or data word is bounded by the frame buffer, and data words by data_length.
//
// Threads: a message is filled by the thread that frames or builds it before it is shared, and only
// read afterwards; GetWireFrame's result lives in a per-thread buffer of the class (valid until the
// same thread's next GetWireFrame on a message of the same class).
class CTbpMsgBase : public CMsgBase
{
public:
    CTbpMsgBase(const CTbpMsgBase&) = delete;
    CTbpMsgBase& operator=(const CTbpMsgBase&) = delete;

    // ---- Frame access ----
    const tbp::TbpVariant& Variant() const { return *variant_; }
    // The whole frame buffer (capacity bytes). A writable view may write anywhere in the buffer, so
    // taking one makes the buffer count as written throughout until the pool hands the message out
    // again.
    std::span<std::uint8_t> Frame()
    {
        Expose();
        return {frame_, variant_->capacity};
    }
    std::span<const std::uint8_t> Frame() const { return {frame_, variant_->capacity}; }
    // Frame word n (0 = signature) in host order; 0 past the buffer. Writes past the buffer do nothing.
    std::uint16_t FrameWord(std::size_t word) const { return tbp::LoadWord(Frame(), word); }
    void SetFrameWord(std::size_t word, std::uint16_t value);
    std::uint16_t FrameMsgId() const { return FrameWord(tbp::kMsgIdWord); }
    std::uint16_t FramePayloadLength() const { return FrameWord(tbp::kPayloadLengthWord); }
    std::uint16_t FrameDataLength() const { return FrameWord(tbp::kDataLengthWord); }
    // Data words the buffer can hold behind the header ((capacity - 10) / 2), and data_length bounded
    // by it: the number of data words every walk over the data part may visit.
    std::uint32_t DataWordCapacity() const { return (variant_->capacity - 10u) / 2u; }
    std::uint32_t BoundedDataWords() const;
    // The data words that lie before the footer: BoundedDataWords, and no more than payloadLength - 3
    // (a frame may claim one data word more, which is then its footer). Field trees never place a node
    // beyond them.
    std::uint32_t FramedDataWords() const;
    // Whole records of recordWords words behind leadingWords words of the data part before the footer, at
    // most `most`: the one count of repeated records that getters and field trees share.
    std::uint32_t WholeRecords(std::uint32_t leadingWords, std::uint32_t recordWords, std::uint32_t most) const;
    // Data word k (0 = first data word); 0 unless k < BoundedDataWords().
    std::uint16_t DataWord(std::size_t k) const;

    // The validation tests of the frame (TbpFrame.h); a failure is reported as one console line.
    bool Validate();
    // The empty frame: signature, the largest payloadLength and data_length, msg_id = GetMsgId(), sender 1
    // (first variant: the sender byte only; second variant: the whole flags-and-sender word), footer in
    // the buffer's last word. Data words keep what they hold.
    void InitEmptyFrame();
    // Gives the frame dataWords data words: data_length := dataWords, payloadLength := dataWords + 3, the
    // footer behind them and every byte after the footer cleared. False (nothing changed) above the
    // variant's largest data_length.
    bool Reframe(std::uint16_t dataWords);

    // Puts text at the start of the data part and zeroes the rest of it. The data part keeps its length
    // while the text fits it (a text that fills it exactly gets no zero byte); otherwise it grows to the
    // text and a zero byte (Reframe). False, nothing changed, when that is above the largest data part.
    bool PutDataText(std::string_view text);

    // A fresh message of the same class (one reference for the caller).
    virtual CTbpMsgBase* NewOfSameClass() const = 0;

    // GPS time helpers of the TBP classes (see TbpFrame.h).
    static bool SystemTimeToGpsTime(std::uint16_t* week, std::uint32_t* secondsOfWeek,
                                    const platform::SystemTime* time)
    {
        return tbp::SystemTimeToGpsTime(week, secondsOfWeek, time);
    }
    static platform::SystemTime* GpsTimeToSystemTime(platform::SystemTime* out, std::uint16_t week,
                                                     std::uint32_t msOfWeek)
    {
        return tbp::GpsTimeToSystemTime(out, week, msOfWeek);
    }

    // ---- Operations of CMsgBase ----
    // A description of the variant (TbpDesc.h) with one reference for the caller.
    CMsgDesc* CreateDesc() override;
    // Status and the whole frame buffer of a message of the same class, then UpdateId. False for any
    // other class.
    bool CopyFrom(const CMsgBase* source) override;
    // The framer's entry: a whole frame in host order. A frame longer than the buffer is refused with
    // "*** hh:mm:ss *** TBP error: The buffer size (%d) > sizeof(<frame type>)."; otherwise it is
    // copied, UpdateId runs and the result is the validation's.
    bool SetRawBytes(const std::uint8_t* bytes, unsigned length) override;
    // "Type" attribute, CreateEmpty of that type, then the element's values through a description that
    // reads XML (it also takes the values no user edit may set: signed values, built texts, the sender).
    // False when a value is refused, when an element names no field (one behind the footer among them),
    // or when the frame read does not validate.
    bool CreateFromXml(CXmlNode* element) override;
    // A source of the TBP protocol type is copied (CopyFrom). Otherwise the catalogue row whose name
    // equals typeName without regard to case gives ID and name (no row changes neither); then the empty
    // frame and UpdateId. True except for a failed copy.
    bool CreateEmpty(const char* typeName, const CMsgBase* source) override;
    CMsgDialog* OpenDialog(IMsgOwner* owner, bool autoRenew) override;
    // ID, type name and status from msg_id: a catalogued ID gives status 1 (second variant: 6 when the
    // sender is 0x1F), any other ID gives ID 0, "TBPMSG_UNKNOWN" and status 5.
    void UpdateId() override;
    void PublishToWindows() override;
    // Only with status 1 or 7 (second variant also 6). whole: bytes are a whole frame. Otherwise the data
    // part: first variant the data words alone; second variant three ignored header words and then
    // the data (the frame gets sender 0x1F). Validates; any failure writes the empty frame.
    bool SetData(const std::uint8_t* bytes, unsigned length, bool whole) override;
    // whole: 2 * payloadLength + 6; otherwise 2 * data_length; both bounded by the buffer.
    unsigned GetSize(bool whole) const override;
    std::uint8_t* GetData(bool whole) override;
    // The whole buffer (capacity bytes) with every word swapped to wire order; per-thread buffer.
    const std::uint8_t* GetWireFrame() override;
    bool WriteXml(std::string* out) override;
    bool IsErrorReply() const override;
    bool IsConfigReply() const override;
    // Debug trace (0x0707): the data part up to its first zero byte.
    std::string GetTraceText() const override;
    // Second variant only: the tag text, number and local time of a tag message written by
    // CTbpProtocol::BuildTagMsg ("<text>#<number> YYYYMMDD HHMMSS"). False when a position lies outside
    // the text.
    bool ParseTagHeader(std::string* text, std::uint32_t* number, platform::SystemTime* time) const override;
    // 1 to 124 characters ending in '*'; the last character is replaced by "*hh\r\n" and a zero byte.
    bool SetNmeaSentence(const char* sentence) override;
    std::string GetNmeaSentence() const override;
    // Second variant: SetData with an empty data part. Always false.
    bool ClearData() override;
    // A configuration answer of the version section stores the receiver clock as the variant's clock.
    void LearnVersion() override;
    bool IsVersionKnown() const override;
    void ResetVersion() override;
    void AssumeLatestVersion() override;

    // ---- Commands and configuration answers (TbpCommands.cpp) ----
    // Packs a command record into this TBPMSG_DATA_APP_PROF_COMMAND (made by name).
    bool BuildFromParams(CFieldRecord* params) override;
    // Unpacks a configuration answer (0x0207) or a group-3 message into the record.
    bool DecodeToParams(CFieldRecord* params) const override;

    // ---- Navigation getters (TbpGetters.cpp) ----
    bool GetUtcTime(platform::SystemTime* utc, bool* dateValid) const override;
    bool GetWeekTow(std::uint16_t* week, double* timeOfWeekMs) const override;
    bool GetEcefPosition(double* xM, double* yM, double* zM) const override;
    bool GetLatLon(double* latitudeDeg, double* longitudeDeg) const override;
    bool GetAltitude(CFieldRecord* record) const override;
    bool GetEcefVelocity(double* xMps, double* yMps, double* zMps) const override;
    bool GetEnuVelocity(double* northMps, double* eastMps, double* upMps) const override;
    bool GetSpeedHeading(double* speed, double* heading) const override;
    bool GetSatsUsedCount(std::uint16_t* count) const override;
    bool GetDops(CFieldRecord* record) const override;
    bool GetFixMode(int* mode, int* dimension) const override;
    bool GetFigureOfMerit(double* figure) const override;
    bool GetReceiverSeconds(std::uint32_t* seconds) const override;
    bool GetDatumId(std::uint16_t* datum) const override;
    bool GetUtcIono(CFieldRecord* record) const override;
    bool GetSatInfo(CFieldRecordArray& satellites) const override;
    bool UpdateSatInView(CFieldRecordArray& satellites) const override;
    bool GetVisibilityList(CFieldRecordArray& satellites) const override;
    bool GetVisListPosition(double* xM, double* yM, double* zM) const override;
    bool UpdateSatUsage(CFieldRecordArray& satellites) const override;
    bool GetEphemeris(CFieldRecord* record) const override;
    bool GetAlmanac(CFieldRecord* record) const override;
    bool GetPrnControl(CFieldRecord* record) const override;
    bool GetEphemerisPrn(CFieldRecord* record) const override;
    bool GetAlmanacPrn(CFieldRecord* record) const override;
    bool GetAcqMasks(CFieldRecord* record) const override;
    bool GetAcqData(CFieldRecord* record) const override;
    bool GetSamplingTime(std::uint32_t* time, CFieldRecordArray& channels) const override;
    bool GetTrackData(CFieldRecordArray& channels) const override;
    bool GetSubframe(CFieldRecord* record) const override;
    bool GetTimebase(CFieldRecord* record) const override;
    bool GetProfilerData(CFieldRecord* record, std::vector<std::string>& interruptNames, std::vector<std::string>& taskNames) const override;
    bool SetMemoryData(CFieldRecord* record) override;
    bool SetMemoryRequest(CFieldRecord* record) override;
    bool GetMemoryData(CFieldRecord* record) const override;

protected:
    explicit CTbpMsgBase(const tbp::TbpVariant& variant) noexcept;
    // The derived class hands over its buffer (capacity bytes, zeroed) in its constructor body.
    void AttachFrame(std::uint8_t* frame) noexcept { frame_ = frame; }
    // The state the constructor gives, for a message the pool hands out again: zeroes only the bytes
    // that can be non-zero instead of the whole buffer (a received frame uses a small part of it).
    void ResetForReuse() noexcept;

private:
    // Replaces the buffer's content by bytes [0, length) and zeroes what an earlier frame left behind.
    void StoreFrame(const std::uint8_t* bytes, std::uint32_t length);
    // Zeroes [from, DirtyEnd()) and makes `from` the new end of non-zero content.
    void ClearFrom(std::uint32_t from);
    // A pointer into the buffer went out (GetData, the writable Frame): what its holder writes is not
    // tracked. Any thread may call it on a shared message, hence the atomic flag.
    void Expose() noexcept
    {
        if (!exposed_.load(std::memory_order_relaxed))
            exposed_.store(true, std::memory_order_relaxed);
    }
    // Where the bytes that may be non-zero end.
    std::uint32_t DirtyEnd() const noexcept
    {
        return exposed_.load(std::memory_order_relaxed) ? variant_->capacity : dirty_;
    }
    bool SetDataPart(const std::uint8_t* bytes, unsigned length);
    void ReportError(std::string_view format);
    // The bytes of the data part up to the first zero byte (bounded by data_length).
    std::string DataText() const;

    const tbp::TbpVariant* variant_;
    std::uint8_t* frame_ = nullptr;
    // Bytes that hold the current frame as it was given (validation reads nothing beyond them).
    std::uint32_t length_ = 0;
    // Every byte from here to the end of the buffer is zero, unless exposed_ says otherwise.
    std::uint32_t dirty_ = 0;
    std::atomic<bool> exposed_{false};
};

// A message of the first frame variant (TBP_msg_t, signature 0x546B, frame buffer of 2164 bytes).
// Messages come only from the class's pool (Create); the last Release gives them back.
class CTbpMsg final : public CTbpMsgBase
{
public:
    static constexpr std::uint32_t kCapacity = 2164;

    static CTbpMsg* Create();
    static CMsgPool<CTbpMsg>& Pool();
    void Recycle() override;
    CTbpMsgBase* NewOfSameClass() const override;

private:
    friend class CMsgPool<CTbpMsg>;
    CTbpMsg() noexcept;
    void ReuseFromPool() noexcept { ResetForReuse(); }

    std::array<std::uint8_t, kCapacity> buffer_{};
};

// A message of the second frame variant (TBP_transfer_message_t, signature 0x544B, 1228 bytes).
class CTbpTransferMsg final : public CTbpMsgBase
{
public:
    static constexpr std::uint32_t kCapacity = 1228;

    static CTbpTransferMsg* Create();
    static CMsgPool<CTbpTransferMsg>& Pool();
    void Recycle() override;
    CTbpMsgBase* NewOfSameClass() const override;

private:
    friend class CMsgPool<CTbpTransferMsg>;
    CTbpTransferMsg() noexcept;
    void ReuseFromPool() noexcept { ResetForReuse(); }

    std::array<std::uint8_t, kCapacity> buffer_{};
};
