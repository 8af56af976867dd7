// The GML log's binary records: a 5-byte marker (CR LF "**" and a letter) and a fixed little-endian body
// of the raw measurement messages' values.
#include <algorithm>
#include <array>
#include <atomic>
#include <span>

#include "messages/FieldId.h"
#include "platform/ByteIO.h"
#include "recording/LogWriter.h"

namespace
{

using platform::ByteOrder;
using platform::ByteWriter;

// Returns the marker by value, so Marker('T').data() points into a temporary that lives until the
// end of the full expression: long enough for the Emit call it is passed to, but not for a pointer
// kept beyond it.
constexpr std::array<std::uint8_t, 5> Marker(char letter)
{
    return {0x0D, 0x0A, 0x2A, 0x2A, static_cast<std::uint8_t>(letter)};
}

// The subframe records count 0 to 11 and again, program-wide, one counter per frame variant.
std::atomic<int> g_subframeSequence[2]{0, 0};

// Hands out the current number and advances the counter in one atomic step, so two writers of the
// same variant never get the same turn. After 11 the next value is (11 + 1) % 12 = 0.
int NextSubframeNumber(int variant)
{
    std::atomic<int>& counter = g_subframeSequence[variant == 2 ? 1 : 0];
    int number = counter.load();
    // A failed exchange reloads number with the counter's current value, so the next try computes
    // its successor afresh.
    while (!counter.compare_exchange_weak(number, (number + 1) % 12))
    {
    }
    return number;
}

// How one field goes into a body.
enum class Width
{
    Short, // 2 bytes, CFieldValue::AsShort
    Int,   // 4 bytes, CFieldValue::AsInt
    Long   // 4 bytes, CFieldValue::AsLong
};

// Places one field at a byte offset within a body, or within one channel block of a track body.
// Bytes that no slot covers keep the zero the body was initialised with.
struct Slot
{
    std::size_t offset;
    int fieldId;
    Width width;
};

// Writes one value at an absolute body offset. The value is dereferenced unchecked, so the record
// must hold every field its slot table names. The casts keep the bit pattern: a short of -2 goes
// out as FE FF.
void Put(ByteWriter& body, std::size_t offset, CFieldValue* value, Width width)
{
    body.Seek(offset);
    switch (width)
    {
    case Width::Short:
        body.U16(static_cast<std::uint16_t>(value->AsShort()), ByteOrder::Little);
        break;
    case Width::Int:
        body.U32(static_cast<std::uint32_t>(value->AsInt()), ByteOrder::Little);
        break;
    case Width::Long:
        body.U32(static_cast<std::uint32_t>(value->AsLong()), ByteOrder::Little);
        break;
    }
}

// Each slot seeks to its own position, so the order of a table does not matter. The base shifts a
// whole table, which lets one channel table serve every channel block.
void Fill(ByteWriter& body, CFieldRecord& record, std::span<const Slot> slots, std::size_t base = 0)
{
    for (const Slot& slot : slots)
    {
        Put(body, base + slot.offset, record.GetField(slot.fieldId), slot.width);
    }
}

namespace F = FieldId;

constexpr std::array<Slot, 15> kChannel{{
    {0, F::TrkPrn, Width::Short},          {2, F::TrkStatus1, Width::Short},
    {4, F::TrkStatus2, Width::Short},      {6, F::TrkMeanCn0, Width::Short},
    {8, F::TrkMinCn0, Width::Short},       {10, F::TrkLoopCohIntMs, Width::Short},
    {12, F::TrkNumCohRounds, Width::Short}, {14, F::TrkPrnPhase, Width::Short},
    {16, F::TrkPrnChip, Width::Short},     {18, F::TrkPrnCycles, Width::Short},
    {20, F::TrkPrnBits, Width::Short},     {22, F::TrkTowMs, Width::Long},
    {26, F::TrkCarrFreq, Width::Int},      {30, F::TrkDeltaPhase, Width::Int},
    {34, F::TrkExtrapMs, Width::Short},
}};
// Distance between channel blocks: the last slot starts at 34 and takes 2 bytes. It must grow with
// the table, or neighbouring channels overwrite each other.
constexpr std::size_t kChannelSize = 36;

constexpr std::array<Slot, 6> kSubframe{{
    {0, F::SfPrn, Width::Short},
    {2, F::SfId, Width::Short},
    {4, F::SfTow, Width::Long},
    {8, F::SfTowTime, Width::Long},
    {52, F::SfMinCn0, Width::Short},
    {54, F::SfQuality, Width::Long},
}};
// The ten 4-byte words fill bytes 12 to 51, exactly the gap the slot table leaves between
// SfTowTime and SfMinCn0.
constexpr std::size_t kSubframeWordsOffset = 12;

constexpr std::array<Slot, 10> kTimebase{{
    {6, F::TbTcLast, Width::Short},
    {8, F::TbTeLast, Width::Long},
    {12, F::TbTimebaseMs, Width::Short},
    {14, F::TbCycInEpoch, Width::Short},
    {16, F::TbFlags, Width::Short},
    {18, F::TbFractions, Width::Short},
    {20, F::TbSeconds, Width::Long},
    {24, F::TbStartMode, Width::Short},
    {26, F::TbSleepMode, Width::Short},
    {28, F::TbWinMode, Width::Short},
}};

constexpr std::array<Slot, 10> kAcqMasks{{
    {8, F::AcqSearchGps, Width::Long},
    {12, F::AcqSearchSbas, Width::Long},
    {16, F::AcqFoundGps, Width::Long},
    {20, F::AcqFoundSbas, Width::Long},
    {24, F::AcqFailedGps, Width::Long},
    {28, F::AcqFailedSbas, Width::Long},
    {32, F::AcqWaitGps, Width::Long},
    {36, F::AcqWaitSbas, Width::Long},
    {40, F::AcqIdleGps, Width::Long},
    {44, F::AcqIdleSbas, Width::Long},
}};

constexpr std::array<Slot, 7> kAcqData{{
    {6, F::AcqPrn, Width::Short},
    {8, F::AcqCarrFreq, Width::Int},
    {12, F::AcqCarrFreqUnc, Width::Int},
    {16, F::AcqCodePhase, Width::Int},
    {20, F::AcqRefTime, Width::Long},
    {24, F::AcqCn0, Width::Short},
    {26, F::AcqReliability, Width::Short},
}};

// The second variant's timebase, acquisition-mask and acquisition-data records, in the order their
// getters are asked; each kind fills its own work record.
struct FieldRecordKind
{
    char letter;
    bool (CMsgBase::*getter)(CFieldRecord*) const;
    std::span<const Slot> slots;
    std::size_t bodySize;
};
// Must be at least the largest bodySize below, because the work buffer has this size and is cut
// down to each kind's length. The acquisition masks need all of it: their last slot ends at 44 + 4
// = 48.
constexpr std::size_t kLargestFieldBody = 48;
// The position in this table also selects the work record in fieldRecords_, so a new kind needs an
// element there too.
const std::array<FieldRecordKind, 3> kFieldRecords{{
    {'B', &CMsgBase::GetTimebase, kTimebase, CVXMsgLogWriter::kGmlTimebaseBody},
    {'E', &CMsgBase::GetAcqMasks, kAcqMasks, CVXMsgLogWriter::kGmlAcqMasksBody},
    {'F', &CMsgBase::GetAcqData, kAcqData, CVXMsgLogWriter::kGmlAcqDataBody},
}};

} // namespace

bool CVXMsgLogWriter::WriteGmlTrack(CMsgBase* message)
{
    std::uint32_t samplingTime = 0;
    if (!message->GetSamplingTime(&samplingTime, channels_))
    {
        return false;
    }
    // The loop below reads a fixed number of channels, so a shorter list is padded with default
    // records; channels beyond that number are not written.
    if (channels_.size() < static_cast<std::size_t>(kGmlChannels))
    {
        channels_.resize(kGmlChannels);
    }
    std::array<std::uint8_t, kGmlTrackBody> body{};
    ByteWriter writer(body);
    writer.U32(samplingTime, ByteOrder::Little);
    for (std::size_t n = 0; n < static_cast<std::size_t>(kGmlChannels); ++n)
    {
        // The sampling time takes the first 4 bytes. Channel 2 therefore starts at 4 + 2 * 36 =
        // 76, and its TrkTowMs lands at 76 + 22 = 98.
        Fill(writer, channels_[n], kChannel, 4 + n * kChannelSize);
    }
    Emit(Marker('T').data(), kGmlMarkerSize);
    Emit(body.data(), body.size());
    return true;
}

bool CVXMsgLogWriter::WriteGmlSubframe(CMsgBase* message, int variant)
{
    if (!message->GetSubframe(&subframe_))
    {
        return false;
    }
    std::array<std::uint8_t, kGmlSubframeBody> body{};
    ByteWriter writer(body);
    Fill(writer, subframe_, kSubframe);
    // The body holds ten words between the times and min_cn0: a larger count is cut to ten, never
    // written over the fields behind them.
    CFieldValue* words = subframe_.GetField(F::SfWords);
    const FieldValueType kind = words->GetType();
    // The array is read as 32-bit elements, so only these kinds qualify. With any other kind the
    // record is still written, its word area left zero.
    const bool wide = kind == FV_DWORD_ARRAY || kind == FV_INT_ARRAY || kind == FV_UINT_ARRAY || kind == FV_LONG_ARRAY;
    const auto* values = static_cast<const std::uint32_t*>(words->GetArray());
    int count = std::clamp<int>(subframe_.GetField(F::SfWordCount)->AsShort(), 0, kGmlSubframeWords);
    // The count field may claim more words than the array holds: a count of 8 with 6 elements
    // writes 6, and the last two words stay zero.
    count = std::min(count, words->GetCount());
    for (int i = 0; wide && values != nullptr && i < count; ++i)
    {
        writer.Seek(kSubframeWordsOffset + static_cast<std::size_t>(i) * 4);
        writer.U32(values[i], ByteOrder::Little);
    }
    // Once the log has failed, the message still counts as handled, but no sequence number is used
    // up for a record that is not written.
    if (failed_.load())
    {
        return true;
    }
    const std::uint16_t number = static_cast<std::uint16_t>(NextSubframeNumber(variant));
    // The number goes between marker and body, low byte first, so the body offsets do not include
    // it; 11 becomes 0B 00.
    std::array<std::uint8_t, 2> sequence{static_cast<std::uint8_t>(number & 0xFF),
                                         static_cast<std::uint8_t>(number >> 8)};
    Emit(Marker('D').data(), kGmlMarkerSize);
    Emit(sequence.data(), sequence.size());
    Emit(body.data(), body.size());
    return true;
}

bool CVXMsgLogWriter::WriteGmlFieldRecord(CMsgBase* message)
{
    for (std::size_t i = 0; i < kFieldRecords.size(); ++i)
    {
        const FieldRecordKind& kind = kFieldRecords[i];
        CFieldRecord& record = fieldRecords_[i];
        if (!(message->*kind.getter)(&record))
        {
            continue;
        }
        std::array<std::uint8_t, kLargestFieldBody> body{};
        ByteWriter writer(std::span<std::uint8_t>(body).first(kind.bodySize));
        Fill(writer, record, kind.slots);
        Emit(Marker(kind.letter).data(), kGmlMarkerSize);
        Emit(body.data(), kind.bodySize);
        return true;
    }
    return false;
}

// Tries both writers whatever the first returns, so one message can produce a track record and a
// subframe record.
void CVXMsgLogWriter::WriteGml(CMsgBase* message)
{
    if (message == nullptr || file_ == nullptr)
    {
        return;
    }
    (void)WriteGmlTrack(message);
    (void)WriteGmlSubframe(message, 1);
}

void CVXMsgLogWriter::WriteGml2(CMsgBase* message)
{
    if (message == nullptr || file_ == nullptr)
    {
        return;
    }
    // At most one record per message: the first getter that answers.
    (void)(WriteGmlTrack(message) || WriteGmlSubframe(message, 2) || WriteGmlFieldRecord(message));
}
