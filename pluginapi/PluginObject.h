// The plug-in object interfaces (VXPluginObject, VXDevice, VXViewer) in their fixed slot order, and
// the four functions every plug-in exports.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Guid.h"
#include "pluginapi/PluginTypes.h"

class CMsgBase;
class CVXPluginDll;
class VXHostFactory;
class VXReceiver;
class VXViewerHost;

// Interface versions. The host accepts a plug-in whose texts have the same part before the first '.'
// (a viewer object of exactly "v2.2" is refused).
inline constexpr const char* kPluginApiVersion = "v4.0";
inline constexpr const char* kDeviceInterfaceVersion = "v1.1";
inline constexpr const char* kViewerInterfaceVersion = "v2.3";

// Plug-in types reported by VXPluginDll_Type.
inline constexpr int kPluginTypeDevice = 1;
inline constexpr int kPluginTypeViewer = 2;

// Device kinds (the kind GUID of a device object). The log-player kind is kLogPlayerDeviceKind in
// protocols/framework/Protocol.h.
inline constexpr platform::Guid kSerialDeviceKind{
    0x950FA3AD, 0x6718, 0x4E6A, {0x95, 0x75, 0x58, 0x96, 0x2E, 0x48, 0x42, 0x19}};
inline constexpr platform::Guid kSerialDeviceKind2{
    0x0A73CFD9, 0x7750, 0x4911, {0xA1, 0xFD, 0x8C, 0x78, 0xF8, 0x76, 0x02, 0x47}};
inline constexpr platform::Guid kTbpOnlyDeviceKind{
    0xFFFB30A3, 0x4FD8, 0x4E25, {0x96, 0xDE, 0xA8, 0x24, 0x97, 0xE7, 0x9B, 0x30}};

// The common part of every device and viewer object. The host calls the virtual operations in this
// order and reads some fields directly (through the inline accessors below), so host and plug-ins are
// built from this one header by the same compiler. Objects end only through Release, never through
// delete by the host. Unless a comment says otherwise, the host calls these on the GUI thread.
class VXPluginObject
{
public:
    VXPluginObject();
    VXPluginObject(const VXPluginObject&) = delete;
    VXPluginObject& operator=(const VXPluginObject&) = delete;

    // ---- Virtual operations, in their fixed order ----
    virtual ~VXPluginObject();
    // A new device instance takes the properties of its DLL's first instance (same DLL).
    virtual void CopyProperties(VXPluginObject* source) = 0;
    // The object destroys itself.
    virtual void Release() = 0;
    // Base: the port record's friendly name / the port record (owned by the object).
    virtual std::string* GetPortFriendlyName();
    virtual PortInfo* GetPortInfo();
    // Base: what Initialize stored.
    virtual CVXPluginDll* GetPluginDll();
    virtual VXHostFactory* GetHostFactory();
    // Called once after the host accepted the object. Base: stores both (not owned).
    virtual void Initialize(CVXPluginDll* dll, VXHostFactory* factory);
    // Properties saved in the state file and "defaults.xml". Base: none.
    virtual int GetPropertyCount();
    virtual bool SetProperty(int index, std::string name, const std::vector<std::string>& values);
    virtual bool GetProperty(int index, std::string* name, std::vector<std::string>* values);
    // Settings window for the connection dialogs (flag 1: the DLL's first instance, 0: a receiver's
    // device): a QWidget the plug-in makes as a child of parent and deletes in DestroySettingsWindow
    // (the contract: pluginapi/SettingsPage.h). Base: none (null / false).
    virtual WindowHandle CreateSettingsWindow(int flag, WindowHandle parent);
    // The settings window's values become the object's. Called on the first instance at every new
    // instance, so it must do nothing harmful without a window. Base: false.
    virtual bool ApplySettingsWindow();
    virtual bool IsSettingsModified();
    // The settings window holds acceptable values. Base: true.
    virtual bool IsSettingsValid();
    virtual bool DestroySettingsWindow(int argument);
    // 4800 or 115200, proposed by the connection dialog for the device's kind. Base: nothing.
    virtual void SetDefaultBaudRate(int baud);
    // The object wants SetDefaultBaudRate. Base: false.
    virtual bool WantsDefaultBaudRate();
    // Base: true.
    virtual bool UpdateSettingsWindow();

    // ---- Plain operations (the fields the host reads directly) ----
    void GetKindGuid(platform::Guid* out) const;
    platform::Guid GetKindGuid() const { return kindGuid_; }
    // Bit (n modulo 32) of the capability word: the object supports protocol type n.
    bool HasCapability(int n) const;
    std::uint32_t GetCapabilities() const { return capabilities_; }
    const std::string& GetInterfaceVersion() const { return interfaceVersion_; }
    const std::string& GetObjectName() const { return name_; }
    // The object's own version text, shown by the view dialog.
    const std::string& GetVersionText() const { return versionText_; }
    // Text of the last failure (read after a failed device open).
    const std::string& GetErrorText() const { return lastError_; }
    // The last failure is one that trying again soon will not pass (a port held by another opener,
    // one the user may not open): the host then does not retry the open.
    bool IsErrorFinal() const { return errorFinal_; }

protected:
    CVXPluginDll* pluginDll_ = nullptr;
    VXHostFactory* hostFactory_ = nullptr;
    std::string interfaceVersion_;
    std::string name_;
    std::string versionText_;
    std::string ownText_;
    std::string lastError_;
    bool errorFinal_ = false;
    platform::Guid kindGuid_{};
    std::uint32_t capabilities_ = 0;
    PortInfo port_;
    std::string ownText2_;
};

// A device object: the transport of one receiver. It delivers received bytes to its host's
// VXDataSink::OnData on a thread of its own choosing, at most 65535 bytes per call.
class VXDevice : public VXPluginObject
{
public:
    // Sets the interface version "v1.1".
    VXDevice();

    // The receiver whose VXDataSink operations the device calls (not owned).
    virtual bool SetHost(VXReceiver* host) = 0;
    // Writes bytes to the device; any thread, also from inside the device's own OnData call (the
    // version request a protocol sends while it decodes), so it must not wait for the reading thread.
    virtual bool Write(const std::uint8_t* data, unsigned length) = 0;
    // Opens the device; true also when it is already open. *window receives a window the device made,
    // or null. On failure the error text says why.
    virtual bool Open(WindowHandle* window) = 0;
    virtual bool IsOpen() = 0;
    // Closes the device. When it returns, no OnData call runs or starts any more.
    virtual void Close() = 0;
    // Not used by the host.
    virtual void ReservedSlot24();
    virtual void ReservedSlot25();
    virtual void ReservedSlot26();
    // Baud rate 1 to 256000; false when the device cannot use it.
    virtual bool SetBaudRate(int baud) = 0;

    // The baud-rate field, read when the device opens. The host only reads it; a rate reaches the
    // device through SetBaudRate (or its properties), so that the plug-in decides what it means.
    std::uint32_t GetBaudField() const { return baudRate_; }

protected:
    void SetBaudField(std::uint32_t baud) { baudRate_ = baud; }
    std::uint32_t ownWords_[6]{};
    std::uint32_t baudRate_ = 0;
};

// A viewer object: one window that shows a receiver's messages. Its message and receiver-event
// operations run on the receiver's delivering thread inside that receiver's listener lock: a viewer
// hands the work to its own window thread and never blocks there.
class VXViewer : public VXPluginObject
{
public:
    // Sets the interface version "v2.3".
    VXViewer();

    // Must return true, or the viewer is not attached.
    virtual bool SetHost(VXViewerHost* host) = 0;
    // Creates the view window; null on failure.
    virtual WindowHandle CreateView(WindowHandle parent) = 0;
    virtual void DestroyView() = 0;
    virtual void ResetReceiver(int receiverIndex, int flag) = 0;
    // The message is lent for the call; AddRef to keep it. Delivering thread.
    virtual bool OnMessage(CMsgBase* message) = 0;
    // Not used by the host.
    virtual void ReservedSlot24(std::intptr_t a, std::intptr_t b);
    // Called by the viewer's own base on a detach.
    virtual void OnDetach(int receiverIndex);
    // Base: nothing.
    virtual void SetDisplaySettings(const DisplaySettings* settings);
    // Event 1 attach, 2 detach, 3 rename, 4 re-attach; a viewer refusing 1 is not subscribed.
    virtual bool OnReceiverEvent(int receiverIndex, const std::string& name, int event) = 0;
    virtual void SetProtocol(int protocolType) = 0;
    // value: the sender's status object (agreed between viewers).
    virtual void OnViewerBroadcast(VXViewer* sender, std::uintptr_t value) = 0;
    virtual void SetAppMode(int mode) = 0;
    // Not used by the host (the viewer base classes use them).
    virtual void ReservedSlot31();
    virtual void ReservedSlot32();
    virtual void ReservedSlot33();
    virtual void ReservedSlot34();
    virtual void ReservedSlot35();
    // The protocol type last given by SetProtocol; -1 when none.
    virtual int GetProtocol() = 0;

    // The history maximum that the host writes before each OnMessage (the receiver's message limit).
    // Atomic (the same size as the plain field): several receivers' threads may write it.
    void SetHistoryMaximum(std::int32_t maximum) { historyMaximum_.store(maximum, std::memory_order_relaxed); }
    std::int32_t GetHistoryMaximum() const { return historyMaximum_.load(std::memory_order_relaxed); }

protected:
    VXViewerHost* host_ = nullptr;
    std::string spareText_;
    std::atomic<std::int32_t> historyMaximum_{0};
};

// ---- The four exports of a plug-in ----
// Each fills its one output; none throws.
extern "C"
{
    using VXPluginDll_VersionFn = void (*)(std::string* version);
    using VXPluginDll_TypeFn = void (*)(int* type);
    using VXPluginDll_DescriptionFn = void (*)(std::string* description);
    using VXPluginDll_CreateInstanceFn = void (*)(VXPluginObject** object);
}

// Marks the four exports in a plug-in built with -fvisibility=hidden.
#define SARLO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
