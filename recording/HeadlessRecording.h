// A receiver without a device that records what it is fed: bytes go through its protocol into one
// recording of a chosen log type. The receiver is unlisted: the user's receivers, their indices, the
// running-recordings count and the application mode stay as they are. Used by the converters, the
// command-line tools, the benchmarks and the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pluginapi/PluginTypes.h"

class CProtocol;
class CVXReceiver;

class CHeadlessRecording
{
public:
    // Takes the protocol over. The receiver gets name; nothing records until Start.
    CHeadlessRecording(CProtocol* protocol, const std::string& name);
    // Ends the recording (if still running) and destroys the receiver.
    ~CHeadlessRecording();
    CHeadlessRecording(const CHeadlessRecording&) = delete;
    CHeadlessRecording& operator=(const CHeadlessRecording&) = delete;

    // Starts a recording of the type in folder under stem (the type's extension is added; "_2", "_3",
    // ... is appended to the stem when such a file exists). False when it cannot be started.
    bool Start(LogType type, const std::filesystem::path& folder, const std::string& stem);
    // Bytes as from a device, in blocks of at most 65535 bytes. Any thread, one at a time. Waits for
    // a recording's disk when its queue is full (nothing is left out).
    void Feed(const std::uint8_t* data, std::size_t length);
    // Stops every recording of the receiver (each drains its queues and closes its file). False when
    // a write to one of the files failed or a file was removed meanwhile.
    bool Stop();
    // The files of the recordings started, in start order, under the names they actually took (a
    // free variant when another program made the file first; each period's file of a RINEX
    // recording once stopped).
    const std::vector<std::filesystem::path>& GetFiles() const { return files_; }
    CVXReceiver* GetReceiver() const { return receiver_; }
    int GetProtocolType() const { return protocolType_; }

private:
    CVXReceiver* receiver_;
    int protocolType_;
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> finished_; // files of the recordings stopped
};
