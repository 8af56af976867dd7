// A test device that answers commands the way a receiver does: version, datum and configuration
// queries and settings, in NMEA ("$PTRK") and in both TBP frame variants. Built into a real plug-in
// that the command-dialog tests load through the core; the tests read what was written through its
// properties, as the host reads any device's.
//
// Properties: "Variant" "1" or "2" (the TBP frame variant it speaks, and which version answer its
// NMEA side gives); "Speak" "NMEA" or "TBP" (a TBP device sends one trace frame when it opens, so that
// the host learns its variant); "Silent" "1" (answers nothing); "Errors" "1" (answers every query
// with an error reply); "RefuseBaud" a rate at which the device does not open (a port that cannot
// take it).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pluginapi/DeviceBase.h"
#include "pluginapi/Receiver.h"

class CAnswerDevice final : public VXDeviceBase
{
public:
    static constexpr int kVariantProperty = 0;
    static constexpr int kSpeakProperty = 1;
    static constexpr int kSilentProperty = 2;
    static constexpr int kErrorsProperty = 3;
    static constexpr int kWrittenProperty = 4;
    static constexpr int kAnswersProperty = 5;
    static constexpr int kRefuseBaudProperty = 6;

    CAnswerDevice();
    ~CAnswerDevice() override;

    bool Open(WindowHandle* window) override;
    bool IsOpen() override;
    void Close() override;
    // Keeps the block and answers it on the device's own thread.
    bool Write(const std::uint8_t* data, unsigned length) override;

    // "Written": every block written since it was last set, one value per write (setting it replaces
    // it: empty clears it, and a device given another's properties carries on that one's record); "Answers": how many answers were sent. Any other property as the base keeps it.
    bool GetProperty(int index, std::string* name, std::vector<std::string>* values) override;
    bool SetProperty(int index, std::string name, const std::vector<std::string>& values) override;

private:
    void Run();
    // The answer to one written block; empty for none.
    std::string AnswerFor(const std::string& block);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> pending_;
    std::vector<std::string> written_;
    int answers_ = 0;
    // Copies of the properties the device's thread reads, under mutex_.
    int variant_ = 2;
    bool silent_ = false;
    bool errors_ = false;
    bool open_ = false;
    bool stop_ = false;
    std::thread thread_;
};
