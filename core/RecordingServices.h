// The services of recording and replay that receivers call: the logging settings, log writers, the
// almanac and ephemeris store, marker lists and the replayer. Their implementations belong to
// recording and replay, which installs a factory (SetRecordingServices); until then receivers have no
// recordings, no store and no replayer.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "pluginapi/PluginTypes.h"

class CFieldRecord;
class CMsgBase;
class VXDataSink;

// The program-wide logging settings. Read on delivering threads, written on the GUI thread.
class CLoggingSettings
{
public:
    static constexpr std::uint32_t kDefaultMaxMsgAmount = 800;
    static constexpr std::uint32_t kLargestMaxMsgAmount = 4000;

    // The number of messages a receiver history and a console keep.
    std::uint32_t GetMaxMsgAmount() const { return maxMsgAmount_.load(std::memory_order_relaxed); }
    // A value above 4000 (also any negative number read from a file) is replaced by 800.
    void SetMaxMsgAmount(std::uint32_t n)
    {
        maxMsgAmount_.store(n > kLargestMaxMsgAmount ? kDefaultMaxMsgAmount : n, std::memory_order_relaxed);
    }
    // While on, an opened receiver keeps an automatic raw log and its message console logs to a file.
    bool GetDebugMode() const { return debugMode_.load(std::memory_order_relaxed); }
    void SetDebugMode(bool on) { debugMode_.store(on, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> maxMsgAmount_{kDefaultMaxMsgAmount};
    std::atomic<bool> debugMode_{false};
};

// The one program-wide instance; never null.
CLoggingSettings* GetLoggingSettings();

// One recording of one receiver in one log type (a writer thread behind it).
class IMsgLogWriter
{
public:
    virtual ~IMsgLogWriter() = default;
    // Creates the file in the folder (named automatically without fileName) and starts the writer.
    virtual bool Open(const std::string& folder, const std::string& receiverName, const char* fileName) = 0;
    virtual bool GetFileName(std::string* out) const = 0;
    // The bytes unchanged into the file (the automatic raw log). Delivering thread.
    virtual void WriteRaw(const std::uint8_t* data, unsigned length) = 0;
    // Queues the message with its own reference (priority 0 normal, 1 priority). Delivering thread.
    virtual void Write(CMsgBase* message, int priority) = 0;
    // Write(message, 0) for each message, in order; writers with a queue take the batch at once.
    virtual void WriteBatch(std::span<CMsgBase* const> messages)
    {
        for (CMsgBase* message : messages)
        {
            Write(message, 0);
        }
    }
    virtual bool WriteTag(const std::string& text, int number) = 0;
    virtual LogType GetLogType() const = 0;
    virtual int GetProtocol() const = 0;
    virtual void SetPriorityMode(bool on) = 0;
    virtual void SetAllProtocols(bool on) = 0;
    // Under the receiver's history lock: queue / write the chain from first (to last).
    virtual void QueueHistory(CMsgBase* first, CMsgBase* last) = 0;
    virtual void WriteHistoryNow(CMsgBase* first) = 0;
    // The UTC time of the newest dated fix when the recording starts; kept by writers whose format
    // needs a start time (GPX, RINEX), ignored by the others.
    virtual void SetStartTime(const platform::SystemTime& utc) { (void)utc; }
    // Writes what is queued and the format's footer and ends the writer thread; idempotent. The
    // caller makes sure no further Write comes.
    virtual void Stop() {}
    // True after a write to the file failed (the recording then wrote nothing more).
    virtual bool HasFailed() const { return false; }
};

// A receiver's almanac and ephemeris of PRN 1 to 32, with its own lock.
class IAlmanacEphemerisStore
{
public:
    virtual ~IAlmanacEphemerisStore() = default;
    // Keeps the ephemeris or almanac the message carries; other messages change nothing. Any thread.
    virtual void StoreFromMessage(CMsgBase* message) = 0;
    virtual bool HasAlmanac() const = 0;
    virtual bool HasEphemeris() const = 0;
    // Asks for a file and writes the almanac / ephemeris to it. False when the chosen file could not be
    // written completely; true when it was, or when the user chose no file.
    virtual bool ExportAlmanac() = 0;
    virtual bool ExportEphemeris() = 0;
    // At least 32 entries: the PRN of each slot, 0 for an empty one.
    virtual bool GetAlmanacPrnList(std::vector<std::uint16_t>* prns) const = 0;
    virtual bool GetEphemerisPrnList(std::vector<std::uint16_t>* prns) const = 0;
    virtual bool GetAlmanac(std::uint16_t prn, CFieldRecord* record) const = 0;
    virtual bool GetEphemeris(std::uint16_t prn, CFieldRecord* record) const = 0;
    virtual void Clear() = 0;
};

// Log markers saved beside a log.
class ILogMarkerList
{
public:
    virtual ~ILogMarkerList() = default;
    virtual bool Save(const std::string& path) = 0;
};

// A paced player that feeds a receiver through VXDataSink.
class IReplayer
{
public:
    virtual ~IReplayer() = default;
    virtual void SetSink(VXDataSink* sink) = 0;
    virtual void SetHistorySource(CMsgBase* first, CMsgBase* last) = 0;
    virtual void SetMarkerList(ILogMarkerList* markers) = 0;
    virtual void SetTimelineMode(bool on) = 0;
    // The control window, or null (then the replayer closed itself).
    virtual WindowHandle Open() = 0;
    virtual bool IsOpen() const = 0;
    // Stops the player thread (cooperatively) and closes the control window.
    virtual void Close() = 0;
};

// Makes the objects above. Each operation may return null when the service is not available.
class IRecordingServices
{
public:
    virtual ~IRecordingServices() = default;
    virtual IMsgLogWriter* CreateLogWriter(LogType type, int protocolType, const CRinexSettings* rinex) = 0;
    virtual IAlmanacEphemerisStore* CreateAlmanacEphemerisStore() = 0;
    virtual ILogMarkerList* CreateMarkerList() = 0;
    virtual IReplayer* CreateReplayer() = 0;
};

// Installs the factory (not owned; it must outlive every receiver). nullptr: none, so receivers run
// without recordings, store, markers and replayer. GUI thread, before receivers are made.
void SetRecordingServices(IRecordingServices* services);
IRecordingServices* GetRecordingServices();

// The program-wide count of running manual recordings: those in the receivers' recording lists (the
// automatic raw logs are not among them). Derived from what runs, so it never drifts.
int GetRunningRecordingCount();
