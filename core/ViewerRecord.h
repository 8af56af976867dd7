// CVXViewerRecord: the host's side of one viewer plug-in instance (its viewer object, view window
// and subscribed receivers), and the program-wide viewer registry.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/Receiver.h"
#include "pluginapi/PluginObject.h"
#include "pluginapi/Receiver.h"
#include "pluginapi/ViewerHost.h"

class CVXPluginDll;
class CXmlNode;

// One viewer. Construction registers the record; Close (or the viewer's OnViewClosed) deletes it.
// Records are made, changed and deleted on the GUI thread. Receivers call OnMessage and
// OnReceiverReset on their delivering threads, holding none of their locks; the VXViewerHost services
// may be called on any thread, and hold the receivers they use (ReceiverRef) until they return.
//
// Locks: the registry lock only guards the registry list and the record lock only guards the
// record's receiver list. Neither is ever held while plug-in code or a receiver operation runs.
// Registry walks copy or fetch under the lock and call outside it; a broadcast pins the records it
// walks, and a record being deleted waits until no broadcast uses it.
class CVXViewerRecord : public VXReceiverListener, public VXMessageSink, public VXViewerHost
{
public:
    CVXViewerRecord();
    ~CVXViewerRecord() override;
    CVXViewerRecord(const CVXViewerRecord&) = delete;
    CVXViewerRecord& operator=(const CVXViewerRecord&) = delete;

    // ---- VXReceiverListener ----
    // Creates the viewer object from the DLL, hands it this host and subscribes it to the receiver
    // (when given). False when there is no DLL, a viewer exists already, or the viewer refuses.
    bool Attach(CVXPluginDll* dll, VXReceiver* receiver) override;
    // Creates the view window under the main window and applies the placement (when given).
    bool Open(WindowPlacement* placement) override;
    void OnReceiverReset(VXReceiver* receiver, int flag) override;
    // Also VXMessageSink::OnMessage. Delivering thread.
    void OnMessage(CMsgBase* message) override;
    void OnViewerBroadcast(VXViewer* sender, std::uintptr_t value) override;
    bool Unsubscribe(VXReceiver* receiver) override;
    void OnReceiverRenamed(VXReceiver* receiver) override;
    void OnReceiverOpened(VXReceiver* receiver) override;
    void SendDisplaySettings() override;
    // The program-wide application mode (0 none, 1 serial kinds, 2 log player, 3 TBP-only kind).
    virtual int GetAppMode();

    // ---- VXViewerHost ----
    void OnViewClosed() override;
    bool SaveDefaults() override;
    const std::string* GetMsgNameById(int protocolType, std::uint16_t id) override;
    bool GetHistoryInfo(int receiverIndex, int* count, int* maximum) override;
    CMsgBase* GetHistoryMessage(int kind, std::uint32_t serial, int receiverIndex) override;
    bool OpenMessageWindow(std::uint32_t serial) override;
    void GetMsgTypeLists(std::vector<MsgTypeList>* lists, int receiverIndex) override;
    bool CreateMsgByName(int receiverIndex, int protocolType, const char* name, CMsgBase** inOut) override;
    bool SendMsg(CMsgBase* message) override;
    bool GetReceivers(std::vector<ReceiverEntry>* receivers) override;
    bool Subscribe(int receiverIndex) override;
    bool Unsubscribe(int receiverIndex) override;
    bool GetEphemerisPrns(int receiverIndex, std::vector<std::uint16_t>* prns) override;
    bool GetAlmanacPrns(int receiverIndex, std::vector<std::uint16_t>* prns) override;
    bool GetEphemeris(int receiverIndex, std::uint16_t prn, CFieldRecord* record) override;
    bool GetAlmanac(int receiverIndex, std::uint16_t prn, CFieldRecord* record) override;
    bool GetAppFolder(std::string* folder) override;
    void Log(const std::string& line) override;
    void Broadcast(std::uintptr_t value) override;

    // ---- The record's own ----
    // Subscribes the viewer to the receiver when the viewer supports one of the receiver's protocol
    // types and accepts the receiver. False when already subscribed.
    bool Subscribe(VXReceiver* receiver);
    // Destroys the view window (when open) and deletes the record.
    void Close();
    // The "Viewer" element of the state file.
    bool SaveXml(CXmlNode* node);
    bool LoadXml(CXmlNode* node);
    // The type of the receiver's first protocol, or -1 (also for null).
    static int GetFirstProtocolType(VXReceiver* receiver);

    VXViewer* GetViewer() const { return viewer_.load(); }
    WindowHandle GetViewWindow() const { return viewWindow_; }
    bool IsOpened() const { return opened_; }
    // The subscribed receivers, in subscription order.
    std::vector<VXReceiver*> GetSubscribedReceivers() const;

    // ---- Registry (GUI thread unless said otherwise) ----
    // Number of records. Any thread.
    static int GetCount();
    // The i-th record in registry order, or null.
    static CVXViewerRecord* GetAt(int i);
    // Closes every record; ends also when a viewer never reports its closed view.
    static void ReleaseAll();
    // A receiver has opened: every record hears of it (subscribing when it has no receiver).
    static void NotifyReceiverOpened(VXReceiver* receiver);
    // One record per element from first through its following siblings; a record that fails to
    // load is closed. False for null.
    static bool LoadAll(CXmlNode* first);
    // Every record into node and new siblings after it. False for null.
    static bool SaveAll(CXmlNode* node);
    // Every record sends the display settings again (after a settings change).
    static void RefreshAll();

private:
    // The subscribed receiver with that index (0: the first), held; empty when there is none.
    ReceiverRef FindSubscribed(int receiverIndex) const;
    // Every subscribed receiver that can still be held, in subscription order.
    std::vector<ReceiverRef> HoldSubscribed() const;
    bool IsSubscribed(VXReceiver* receiver) const;
    // Takes the receiver out of the list; false when it was not there.
    bool RemoveSubscribed(VXReceiver* receiver);
    void LoadReceiverList(CXmlNode* first);
    bool LoadProperties(CXmlNode* first);
    void SavePropertiesXml(CXmlNode* node, VXViewer* viewer) const;

    bool opened_ = false;
    std::atomic<bool> broadcasting_{false};
    std::atomic<VXViewer*> viewer_{nullptr};
    WindowHandle viewWindow_ = nullptr;
    CVXPluginDll* dll_ = nullptr;
    mutable std::mutex recordLock_;
    std::vector<VXReceiver*> receivers_;
    // Set while this record runs the viewer's DestroyView: the viewer's OnViewClosed then only
    // notes the closed view, and the record is deleted by whoever destroyed the view.
    bool destroyingView_ = false;
    bool deleting_ = false;
    // Broadcast walks that currently use this record (see the class comment).
    std::atomic<int> pins_{0};
};
