// The records of the XML, TBP raw, ASCII, NMEA ASCII and trace logs, and the tag records.
#include <chrono>
#include <cstring>
#include <thread>

#include "messages/Helpers.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpMsg.h"
#include "protocols/tbp/TbpProtocol.h"
#include "recording/LogTextFile.h"
#include "recording/LogWriter.h"

namespace
{

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr const char* kXmlRoot = "log";
constexpr std::string_view kLineEnd = "\r\n";

// Releases a message reference at the end of a scope.
struct ReleaseOnExit
{
    CMsgBase* message;
    ~ReleaseOnExit()
    {
        if (message != nullptr)
        {
            message->Release();
        }
    }
};

} // namespace

// ---- XML ---------------------------------------------------------------------------------------------

void CVXMsgLogWriter::WriteXml(CMsgBase* message)
{
    if (message == nullptr || !message->WriteXml(&work_) || work_.empty())
    {
        return;
    }
    const platform::FileTime stamp = message->GetTimeStamp();
    if (!xmlHeaderWritten_)
    {
        WriteXmlHeader(stamp);
    }
    // Milliseconds since the first record, written as their low 32 bits, signed: the number form of
    // "<ms>" in every XML log, so that what reads XML logs reads these alike.
    const auto ms = static_cast<std::int64_t>(stamp.ticks - startTime_.ticks) / 10000;
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
    Emit(platform::FormatC("<ms>%d</ms>\r\n", {low}));
    Emit(work_);
}

void CVXMsgLogWriter::WriteXmlHeader(platform::FileTime stamp)
{
    xmlHeaderWritten_ = true;
    startTime_ = stamp;
    const platform::SystemTime t = platform::ToSystemTime(stamp);
    Emit(platform::FormatC("%s\r\n<%s StartTime=\"%02d/%02d/%d %d:%02d:%02d,%03d\">\r\n",
                           {kXmlDeclaration, kXmlRoot, t.month, t.day, t.year, t.hour, t.minute, t.second,
                            t.milliseconds}));
}

void CVXMsgLogWriter::WriteXmlFooter()
{
    // A log that received no message still opens its root element: an empty log, well formed. Without
    // a first record there is no start time to give.
    if (!xmlHeaderWritten_)
    {
        xmlHeaderWritten_ = true;
        Emit(platform::FormatC("%s\r\n<%s>\r\n", {kXmlDeclaration, kXmlRoot}));
    }
    Emit(platform::FormatC("</%s>", {kXmlRoot}));
}

// ---- TBP raw -----------------------------------------------------------------------------------------

void CVXMsgLogWriter::WriteTbpRaw(CMsgBase* message, unsigned maxSize)
{
    if (message == nullptr || message->GetProtocolType() != PROTOCOL_TBP)
    {
        return;
    }
    const unsigned size = message->GetSize(true);
    const std::uint8_t* data = message->GetData(true);
    if (size == 0 || size > maxSize || data == nullptr)
    {
        return;
    }
    // Messages hold their frame as host-order words; the log holds the wire order (big-endian words),
    // an odd frame with one zero byte added.
    const unsigned even = size + (size & 1u);
    std::memcpy(frame_.data(), data, size);
    frame_[size] = 0;
    SwapWords16(frame_.data(), even);
    Emit(frame_.data(), even);
}

// ---- Sentence and trace text -------------------------------------------------------------------------

void CVXMsgLogWriter::WriteText(CMsgBase* message)
{
    if (message == nullptr)
    {
        return;
    }
    std::string_view text;
    if (message->GetProtocolType() == PROTOCOL_NMEA)
    {
        // An NMEA message's frame is its sentence: no copy needed.
        text = std::string_view(reinterpret_cast<const char*>(message->GetData(true)), message->GetSize(true));
    }
    else
    {
        work_ = message->GetNmeaSentence();
        text = work_;
    }
    if (text.empty())
    {
        return;
    }
    Emit(text);
    if (!text.ends_with(kLineEnd) && text.find(kLineEnd) == std::string_view::npos)
    {
        Emit(kLineEnd);
    }
}

void CVXMsgLogWriter::WriteNmeaText(CMsgBase* message)
{
    if (message != nullptr && message->GetProtocolType() == PROTOCOL_TBP)
    {
        WriteText(message);
    }
}

void CVXMsgLogWriter::WriteTrace(CMsgBase* message)
{
    if (message == nullptr || message->GetProtocolType() != PROTOCOL_TBP)
    {
        return;
    }
    work_ = message->GetTraceText();
    if (!work_.empty())
    {
        Emit(work_);
        Emit(kLineEnd);
    }
}

// ---- Tags ----------------------------------------------------------------------------------------------

std::unique_lock<std::mutex> CVXMsgLogWriter::LockForTag()
{
    // Tried in steps of a millisecond rather than with a timed lock: ThreadSanitizer does not follow
    // the timed lock's call and would then take every later unlock for one of an unlocked mutex.
    std::unique_lock<std::mutex> lock(fileLock_, std::try_to_lock);
    if (!lock.owns_lock())
    {
        // The writer thread steps aside before its next group of records, so only a write that
        // hangs keeps the tag out.
        tagsWaiting_.fetch_add(1, std::memory_order_acq_rel);
        const auto deadline = std::chrono::steady_clock::now() + kStalledDiskWait;
        while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            (void)lock.try_lock();
        }
        tagsWaiting_.fetch_sub(1, std::memory_order_acq_rel);
    }
    if (!lock.owns_lock())
    {
        // The writer thread hangs in a write: the tag is left out and counted with the stall.
        room_->MarkStalled();
        room_->CountLeftOut(1, 0);
    }
    return lock;
}

void CVXMsgLogWriter::LetWaitingTagIn()
{
    // Bounded: a tag gives up after kStalledDiskWait and then no longer counts as waiting.
    while (tagsWaiting_.load(std::memory_order_acquire) > 0)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool CVXMsgLogWriter::WriteTag(const std::string& text, int number)
{
    const LogType type = logType_.load();
    CMsgBase* tag = nullptr;
    if (type == LT_TBP_RAW || type == LT_TRACE)
    {
        tag = CTbpProtocol::BuildTagMsg(static_cast<std::uint32_t>(number), text.c_str());
    }
    else if (type == LT_ASCII || type == LT_NMEA_ASCII)
    {
        tag = CNmeaProtocol::BuildTagMsg(static_cast<std::uint32_t>(number), text.c_str());
    }
    if (tag == nullptr)
    {
        return false;
    }
    ReleaseOnExit release{tag};
    const unsigned size = tag->GetSize(true);
    const std::uint8_t* data = tag->GetData(true);
    if (size > kMaxFrameSecond || data == nullptr)
    {
        return true;
    }
    // The tag goes between two records of the writer thread, never into one, and uses its own texts.
    if (type == LT_TRACE)
    {
        std::string line = tag->GetTraceText();
        if (line.empty())
        {
            return true;
        }
        line += kLineEnd;
        const std::unique_lock<std::mutex> lock = LockForTag();
        if (!lock.owns_lock() || !TakesTagNow())
        {
            return false;
        }
        EmitQueuedRaw();
        Emit(line);
        Flush();
        return !failed_.load();
    }
    std::array<std::uint8_t, kMaxFrameSecond + 1> copy{};
    std::memcpy(copy.data(), data, size);
    if (type == LT_TBP_RAW)
    {
        SwapWords16(copy.data(), size + (size & 1u));
    }
    // Raw bytes handed over before the tag go before it.
    const std::unique_lock<std::mutex> lock = LockForTag();
    if (!lock.owns_lock() || !TakesTagNow())
    {
        return false;
    }
    EmitQueuedRaw();
    Emit(copy.data(), size);
    Flush();
    return !failed_.load();
}

bool CVXMsgLogWriter::TakesTagNow() const
{
    return file_ != nullptr && file_->IsOpen() && !failed_.load();
}
