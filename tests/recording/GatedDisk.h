// A disk that hangs on request, for tests of recordings whose writer thread waits for it: every record
// waits at a gate on the writer thread, inside the file lock, as a write to a hung disk would, until
// the test opens the gate.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "datafiles/RecordingServices.h"
#include "recording/LogFormatWriter.h"
#include "recording/LogWriter.h"

namespace rectest
{

class Gate
{
public:
    void Pass()
    {
        arrived.fetch_add(1);
        std::unique_lock<std::mutex> lock(mutex_);
        open_.wait(lock, [this] { return isOpen_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        isOpen_ = true;
        open_.notify_all();
    }

    std::atomic<int> arrived{0}; // records that reached the gate

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool isOpen_ = false;
};

// One line per message ("m"), each after the gate; "end" as the footer.
class GatedFormat : public CLogFormatWriter
{
public:
    explicit GatedFormat(Gate& gate) : gate_(gate) {}
    char* GetHeader() override { return nullptr; }
    char* GetFooter() override { return NewCHeapText("end\n"); }
    char* FormatMessage(CMsgBase*) override
    {
        gate_.Pass();
        return NewCHeapText("m\n");
    }

private:
    Gate& gate_;
};

// Recordings (of any log type asked for, written as GatedFormat) whose records pass the gate.
// Install with SetRecordingServices.
class GatedServices : public CRecordingServices
{
public:
    IMsgLogWriter* CreateLogWriter(LogType, int protocolType, const CRinexSettings*) override
    {
        formats_.push_back(std::make_unique<GatedFormat>(gate));
        writer = new CVXMsgLogWriter(LT_GPX, protocolType, formats_.back().get(), nullptr);
        return writer;
    }
    Gate gate;
    CVXMsgLogWriter* writer = nullptr; // the newest, while it runs

private:
    std::vector<std::unique_ptr<GatedFormat>> formats_;
};

} // namespace rectest
