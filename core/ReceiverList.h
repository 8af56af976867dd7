// Receiver lists for dialogs and viewers: the rows of the connection, recording and combo-box lists,
// and CVXReceiverList, a snapshot of the receivers' indices and names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pluginapi/Receiver.h"

class CProtocol;
class CVXReceiver;

// A row of the connection and pause dialogs' list: a receiver whose device is open, or failed while
// open and was not opened since.
struct ConnectionRow
{
    std::string name;
    // The port name, " - " when it is not empty, then the device object's name.
    std::string device;
    CVXReceiver* receiver = nullptr;
};

// A row of the stop-recording dialog: one running recording of one receiver.
struct RecordingRow
{
    std::string receiverName;
    // "NMEA", "TBP", ... of the recording's protocol type.
    std::string protocol;
    // The log type's display name.
    std::string logType;
    CVXReceiver* receiver = nullptr;
    // The recording's log type and protocol type, as StopLog takes them.
    LogType type = LT_UNDEFINED;
    int protocolType = -1;
};

// An entry of a receiver combo box.
struct ReceiverComboEntry
{
    std::string name;
    CVXReceiver* receiver = nullptr;
};

// Registry walks; each holds the registry lock for the whole walk. GUI thread. The receiver
// pointers are valid until the receiver is destroyed (on the GUI thread).
std::vector<ConnectionRow> GetConnectionRows();
std::vector<RecordingRow> GetRecordingRows();
// Receivers with a name.
std::vector<ReceiverComboEntry> GetComboEntries();

// The receivers' indices and names at the last Refresh, in registry order. A plain value: it is not
// a receiver, so making and refreshing it changes neither the registry nor the application mode.
// Look-ups find the receiver again by index each time, so a receiver destroyed since the refresh
// gives null. Belongs to the window that owns it (no lock).
class CVXReceiverList
{
public:
    void Refresh();
    int GetCount() const { return static_cast<int>(entries_.size()); }
    // Entry i, or {0, ""} for a position outside the snapshot; valid until the next look-up.
    const ReceiverEntry* GetEntry(int i);
    const std::string* GetName(int i);
    int GetIndex(int i);
    // The receiver of entry i, or null (outside the snapshot, or gone since the refresh).
    CVXReceiver* GetReceiver(int i);
    // Protocol 0 of that receiver, or null.
    CProtocol* GetFirstProtocol(int i);
    // Its type, or -1.
    int GetProtocolType(int i);
    bool HasProtocolType(int type);
    // For 0 < baud <= 256000: the device's SetBaudRate of the first entry whose first protocol has
    // that type and whose receiver has a device; otherwise 0.
    int SetBaudRate(int protocolType, int baud);
    // The device's baud-rate field of that entry; 0 when none.
    std::uint32_t GetBaudRate(int protocolType);

private:
    // The receiver of the first entry whose first protocol has the type and which has a device.
    CVXReceiver* FindWithDevice(int protocolType);

    std::vector<ReceiverEntry> entries_;
    ReceiverEntry scratch_;
};
