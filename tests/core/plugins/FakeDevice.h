// A fake device object for the core tests: built into test plug-ins, and inspected by the tests
// through these inline members (same layout on both sides).
#pragma once

#include <mutex>
#include <string>

#include "pluginapi/DeviceBase.h"
#include "pluginapi/Receiver.h"

class CFakeDevice final : public VXDeviceBase
{
public:
    // interfaceVersion: null keeps the device interface version.
    explicit CFakeDevice(const platform::Guid& kind, const char* interfaceVersion = nullptr)
    {
        if (interfaceVersion != nullptr)
        {
            interfaceVersion_ = interfaceVersion;
        }
        name_ = "FakeDevice";
        kindGuid_ = kind;
        capabilities_ = 3;
        AddProperty("Mode", "a");
        AddProperty("Extra", "");
    }

    bool Open(WindowHandle* window) override
    {
        if (window != nullptr)
        {
            *window = nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++openCalls_;
        if (failOpens_ > 0)
        {
            --failOpens_;
            lastError_ = "fake open failure";
            return false;
        }
        if (GetPropertyValue(0) == "unplugged") // a configuration can name a device that is gone
        {
            lastError_ = "device unplugged";
            return false;
        }
        open_ = true;
        return true;
    }
    bool IsOpen() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return open_;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    bool Write(const std::uint8_t* data, unsigned length) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_ || failWrites_)
        {
            return false;
        }
        written_.append(reinterpret_cast<const char*>(data), length);
        return true;
    }

    // ---- Test side ----
    // Delivers bytes to the host as the device's own thread would.
    void Deliver(const std::string& bytes)
    {
        if (VXReceiver* host = GetHost())
        {
            host->OnData(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         static_cast<std::uint16_t>(bytes.size()));
        }
    }
    std::string Written()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    void ClearWritten()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        written_.clear();
    }
    void SetFailOpens(int count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failOpens_ = count;
    }
    void SetFailWrites(bool fail)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failWrites_ = fail;
    }
    int OpenCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return openCalls_;
    }
    std::string Property(int index) const { return GetPropertyValue(index); }
    // The last baud rate the connection dialog proposed; 0 before any.
    void SetDefaultBaudRate(int baud) override { lastDefaultBaud_ = baud; }
    bool WantsDefaultBaudRate() override { return true; }
    int LastDefaultBaud() const { return lastDefaultBaud_; }

private:
    std::mutex mutex_;
    bool open_ = false;
    bool failWrites_ = false;
    int failOpens_ = 0;
    int openCalls_ = 0;
    int lastDefaultBaud_ = 0;
    std::string written_;
};
