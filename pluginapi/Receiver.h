// The receiver as devices, viewers and dialogs see it (VXDataSink, VXReceiver), and the message sink
// and listener interfaces through which a receiver hands its messages on. Fixed slot order.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Guid.h"
#include "platform/Numbers.h"
#include "platform/Time.h"
#include "pluginapi/PluginTypes.h"

class CMsgBase;
class CProtocol;
class CVXPluginDll;
class CXmlNode;
class VXDevice;
class VXReceiver;
class VXViewer;

// Index (1 to 8) and name of one receiver, as receiver lists hand them out.
struct ReceiverEntry
{
    int index = 0;
    std::string name;

    friend bool operator==(const ReceiverEntry&, const ReceiverEntry&) = default;
};

// What devices, the replayer and the log converter call, each on its own thread. The whole message
// road then runs on that thread.
class VXDataSink
{
public:
    virtual ~VXDataSink() = default;
    // Raw bytes from the device (at most 65535 per call). Taken only while the receiver is online.
    virtual void OnData(const std::uint8_t* data, std::uint16_t length) = 0;
    // One line into the event console, already formatted (use Log below for printf-style lines).
    virtual void LogLine(std::string_view line) = 0;
    // The replayer's control window, or the device's own window, has closed.
    virtual void OnReplayerClosed() = 0;
    // Forget what was decoded so far (the replayer, before it starts from the beginning).
    virtual void Reset() = 0;
    // A ready message onto the road (lent for the call).
    virtual void InjectMessage(CMsgBase* message) = 0;
    // Drop every protocol's partly collected frame.
    virtual void ResetParsers() = 0;

    // printf-style line formatted in the C locale, as the core formats its own lines.
    void Log(std::string_view format, std::initializer_list<platform::FormatArg> args)
    {
        LogLine(platform::FormatC(format, args));
    }
};

// One message operation, implemented by consoles, command dialogs and viewer records.
class VXMessageSink
{
public:
    virtual ~VXMessageSink() = default;
    // The message is lent for the call; AddRef to keep it. Called on the delivering thread.
    virtual void OnMessage(CMsgBase* message) = 0;
};

// A subscriber of receivers (a viewer record). The receiver calls slots 3, 4, 6, 7 and 8; its message
// and reset calls run on the delivering thread inside the receiver's listener lock.
class VXReceiverListener
{
public:
    virtual ~VXReceiverListener() = default;
    virtual bool Attach(CVXPluginDll* dll, VXReceiver* receiver) = 0;
    virtual bool Open(WindowPlacement* placement) = 0;
    virtual void OnReceiverReset(VXReceiver* receiver, int flag) = 0;
    // The message is lent for the call; AddRef to keep it.
    virtual void OnMessage(CMsgBase* message) = 0;
    virtual void OnViewerBroadcast(VXViewer* sender, std::uintptr_t value) = 0;
    // Leaves the receiver (calls VXReceiver::RemoveListener). True when it was subscribed.
    virtual bool Unsubscribe(VXReceiver* receiver) = 0;
    virtual void OnReceiverRenamed(VXReceiver* receiver) = 0;
    virtual void OnReceiverOpened(VXReceiver* receiver) = 0;
    virtual void SendDisplaySettings() = 0;

    // The receiver's message limit, stored before each OnMessage. Atomic: one listener may hear
    // several receivers, each on its own delivering thread.
    void SetHistoryLimit(std::int32_t maximum) { historyMaximum_.store(maximum, std::memory_order_relaxed); }
    std::int32_t GetHistoryLimit() const { return historyMaximum_.load(std::memory_order_relaxed); }

protected:
    std::atomic<std::int32_t> historyMaximum_{0};
};

// The receiver's full interface, seen by devices, viewer records, dialogs, the replayer and the core.
// Unless a comment says otherwise, the operations run on the GUI thread.
class VXReceiver : public VXDataSink
{
public:
    // Ends the receiver; the object is deleted (at once, or when its windows have closed).
    virtual void Destroy() = 0;
    // Makes the device through the DLL and takes an index 1..8 (wantedIndex 0: the lowest free one).
    virtual bool Create(CVXPluginDll* dll, int wantedIndex, bool interactive) = 0;
    virtual void StopAllLogs() = 0;
    virtual VXDevice* GetDevice() = 0;
    // The receiver's own name string.
    virtual const std::string* GetName() = 0;
    virtual int GetProtocolCount() = 0;
    // Protocol i, or null when i is out of range.
    virtual CProtocol* GetProtocol(int i) = 0;
    virtual int GetIndex() = 0;
    virtual int GetLogCount() = 0;
    // The number of kept messages and the limit; returns the limit.
    virtual int GetHistoryInfo(int* count, int* maximum) = 0;
    // Kind 1 the oldest kept message, 2 the newest, 3 the one with that serial number; null otherwise.
    // The message comes with one reference for the caller, taken under the history lock: the caller
    // gives it back with CMsgBase::Release. Any thread.
    virtual CMsgBase* GetHistoryMessage(std::uint32_t serial, int kind) = 0;
    virtual void SetName(std::string name) = 0;
    virtual void SetDevice(VXDevice* device) = 0;
    // Message-type name of an ID by the first protocol of that type; points at a buffer of the calling
    // thread, valid until that thread's next such call; empty without such a protocol.
    virtual const std::string* GetMsgNameById(int protocolType, std::uint16_t id) = 0;
    // A message built from XML by the first protocol of the type; the caller owns its reference.
    virtual bool CreateMsgFromXml(int protocolType, CXmlNode* element, CMsgBase** out) = 0;
    // An empty (template) message of a type name, or a copy of *inOut; the result replaces *inOut and
    // the caller owns its reference.
    virtual bool CreateMsgByName(int protocolType, const char* name, CMsgBase** inOut) = 0;
    // Sends the message through the protocol of its type (or unchanged for "CUSTOM"); only online and
    // with an open device. A sent message takes the road of a received one.
    virtual bool SendMsg(CMsgBase* message) = 0;
    // Tags every recording; returns how many wrote the tag.
    virtual int TagLogs(std::string text, int number) = 0;
    // Releases everything Create, Open and later use set up, except the index, name and DLL.
    virtual void Close() = 0;
    // Takes ownership of the protocol.
    virtual void AddProtocol(CProtocol* protocol) = 0;
    virtual void RemoveAllProtocols() = 0;
    // Not owned. False for null.
    virtual bool AddListener(VXReceiverListener* listener) = 0;
    virtual void RemoveListener(VXReceiverListener* listener) = 0;
    virtual void RemoveAllListeners() = 0;
    virtual void RefreshConsoles() = 0;
    // 0 almanac, 1 ephemeris: the store exports it to a file the user chooses, or "No data available."
    // is shown. False when the chosen file could not be written.
    virtual bool WriteNavDataFile(int kind) = 0;
    virtual bool StartLog(LogType type, const std::string& folder, const std::string& receiverName,
                          int protocolType, platform::FileTime start, const char* fileName,
                          const CRinexSettings* rinex) = 0;
    virtual bool StopLog(LogType type, int protocolType) = 0;
    // Forwarded to the device; 0 / null without a device.
    virtual WindowHandle CreateSettingsWindow(int flag, WindowHandle parent) = 0;
    virtual int ApplySettingsWindow() = 0;
    virtual bool IsSettingsModified() = 0;
    virtual int DestroySettingsWindow(int argument) = 0;
    // The receiver's element of the state file.
    virtual bool SaveXml(CXmlNode* element) = 0;
    virtual bool LoadXml(CXmlNode* element) = 0;
    // 0 failed or being destroyed, 1 online, 2 paused, 3 replay.
    virtual bool SetState(int state) = 0;
    virtual int GetState() = 0;
    // The command dialog that waits for this receiver's answers (not owned; null removes it).
    virtual void SetTbpCommandSink(VXMessageSink* sink) = 0;
    virtual void SetNmeaCommandSink(VXMessageSink* sink) = 0;
    // Called by the device on its own thread, once, when the connection it held open has failed for
    // good (a receiver unplugged, the other end of a pseudo-terminal closed): every byte read before
    // has been delivered, the device has let the port go, IsOpen answers false and nothing more is
    // delivered until the device is opened again. reason says what happened, for the user. Placed
    // after every other operation, so that the order of the others stays as plug-ins know it.
    virtual void OnDeviceFailed(const std::string& reason) = 0;
};

// The root of every object the host lends to plug-ins; deleted through its virtual destructor.
class VXHostObject
{
public:
    virtual ~VXHostObject() = default;
};

// Makes host services for plug-ins by the service's GUID.
class VXHostFactory
{
public:
    virtual ~VXHostFactory() = default;
    // A new service object (the caller deletes it), or null for an unknown GUID.
    virtual VXHostObject* CreateObject(const platform::Guid& kind) = 0;
};
