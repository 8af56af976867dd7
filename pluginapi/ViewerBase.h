// The viewer half of the plug-in SDK: the base class a viewer plug-in derives its viewer object from
// (VXViewerBase: the message queue for its window, the status records of other viewers' broadcasts,
// receiver events and the frame title), and the status objects viewers exchange by broadcast.
// Standard library only: the window operations are hooks that the plug-in's window layer fills in
// (ui/kit/ViewerFrame.h does it for Qt windows).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "pluginapi/PluginObject.h"
#include "pluginapi/PluginTypes.h"
#include "pluginapi/SettingsPage.h"

class CMsgBase;

// What a broadcasting viewer passes as the broadcast value (VXViewerHost::Broadcast). The meaning of
// the four 8-byte values is agreed between plug-ins.
class VXViewerStatus
{
public:
    // 1 one-shot, 2 values set, 3 values cleared.
    virtual int GetKind() = 0;
    virtual std::string GetName() = 0;
    // True when the pair was set (and the kind is 2); the values are copied out.
    virtual bool GetPair(std::uint64_t* a, std::uint64_t* b) = 0;
    virtual bool GetThird(std::uint64_t*) { return false; }
    virtual bool GetFourth(std::uint64_t*) { return false; }
    virtual ~VXViewerStatus() = default;
};

// A kept copy of one viewer's status; the sender key is the broadcasting viewer's address.
class ViewerStatusRecord : public VXViewerStatus
{
public:
    ViewerStatusRecord() = default;
    // Starts with the sender key and a copy of the source.
    ViewerStatusRecord(std::uintptr_t sender, VXViewerStatus& source);

    int GetKind() override { return kind_; }
    std::string GetName() override { return name_; }
    bool GetPair(std::uint64_t* a, std::uint64_t* b) override;
    bool GetThird(std::uint64_t* c) override;
    bool GetFourth(std::uint64_t* d) override;

    void SetKind(int kind) { kind_ = kind; }
    void SetName(const std::string& name) { name_ = name; }
    // Sets the pair (kind 2) / clears it (kind 3).
    void SetPair(std::uint64_t a, std::uint64_t b);
    void ClearPair();
    void SetThird(std::uint64_t c);
    void SetFourth(std::uint64_t d);
    void ClearOthers();
    std::uintptr_t GetSender() const { return sender_; }
    // Takes the source's status: its name only while this one has none, its kind, and the values with
    // their flags as its getters report them.
    void CopyFrom(VXViewerStatus& source);

private:
    std::uintptr_t sender_ = 0;
    int kind_ = 0;
    std::string name_;
    bool pairSet_ = false;
    bool thirdSet_ = false;
    bool fourthSet_ = false;
    std::uint64_t b_ = 0;
    std::uint64_t a_ = 0;
    std::uint64_t c_ = 0;
    std::uint64_t d_ = 0;
};

// The base of a viewer plug-in's viewer object. The receiver's thread calls OnMessage (PostData) and
// another viewer's thread OnViewerBroadcast (PostStatus); everything else runs on the GUI thread.
// The plug-in sets the window in its CreateView, then calls CreateViewerFrame, and drains the queue
// with PopData when told (OnDataPosted).
class VXViewerBase : public TSettingsPageOwner<VXViewer>
{
public:
    // The most status records kept (one per broadcasting viewer).
    static constexpr std::size_t kMaxStatusRecords = 20;

    VXViewerBase();
    // Releases every queued message.
    ~VXViewerBase() override;

    // ---- VXPluginObject / VXViewer ----
    // For i below both objects' property counts: the source's property i becomes this one's.
    void CopyProperties(VXPluginObject* source) override;
    // DestroyView, then the object deletes itself.
    void Release() override;
    bool SetHost(VXViewerHost* host) override;
    // Clears the data, spare and status flags and destroys the frame (and the window in it).
    void DestroyView() override;
    void ResetReceiver(int, int) override {}
    // PostData.
    bool OnMessage(CMsgBase* message) override { return PostData(message); }
    void SetDisplaySettings(const DisplaySettings* settings) override;
    bool OnReceiverEvent(int receiverIndex, const std::string& name, int event) override;
    void SetProtocol(int protocolType) override;
    // PostStatus.
    void OnViewerBroadcast(VXViewer* sender, std::uintptr_t value) override { PostStatus(sender, value); }
    void SetAppMode(int mode) override { appMode_.store(mode); }
    int GetProtocol() override;

    // ---- Added operations ----
    // Queues the message (one reference) for the window: false unless the message is not null, the
    // window is set, data is enabled and a protocol is set. Receiver's thread.
    virtual bool PostData(CMsgBase* message);
    // Keeps the sender's status (value: a VXViewerStatus*), at most one record per sender and
    // kMaxStatusRecords in all, and tells the window. Nothing unless the window is set and status is
    // enabled. The broadcasting viewer's thread.
    virtual void PostStatus(VXViewer* sender, std::uintptr_t value);
    // Puts the window into a new child frame of the main window (MakeFrame) with the given style
    // word; the data-enabled flag becomes the result. False without a window or when no frame can be
    // made.
    virtual bool CreateViewerFrame(std::uint32_t style);
    // Called when the frame exists. Base: nothing.
    virtual void OnFrameCreated(WindowHandle frame);
    // Frame title: the plug-in name, " - ", the receiver name or "(not connected)".
    virtual void UpdateFrameTitle();
    // The plug-in calls it when its view window is destroyed: the window and frame are forgotten
    // and the host is told (VXViewerHost::OnViewClosed).
    virtual void OnViewDestroyed();
    virtual int GetReceiverIndex() { return receiverIndex_.load(); }
    // 0 until SetAppMode.
    virtual int GetAppMode() { return appMode_.load(); }

    // ---- Helpers ----
    // The oldest queued message with its reference for the caller (CMsgBase::Release), or null.
    CMsgBase* PopData();
    // Releases every queued message, then tells the window synchronously (OnDataFlushed).
    void FlushData();
    // Copies the status record at position index (0 = oldest) into out; a one-shot record (kind 1)
    // is removed once read. False past the end.
    bool GetStatus(std::size_t index, ViewerStatusRecord* out);
    VXViewerHost* GetHost() const { return host_; }
    WindowHandle GetWindow() const { return window_.load(); }
    WindowHandle GetFrame() const { return frame_.load(); }
    const DisplaySettings* GetDisplaySettings() const { return &displaySettings_; }
    std::string GetReceiverName();
    bool IsDataEnabled() const { return dataEnabled_.load(); }
    // A derived viewer that wants other viewers' broadcasts turns this on.
    void SetStatusEnabled(bool enabled) { statusEnabled_.store(enabled); }
    // The frame's title as UpdateFrameTitle sets it.
    std::string MakeFrameTitle();

protected:
    // ---- Window hooks (the plug-in's window layer) ----
    // Any thread: messages wait in the queue; the window should drain it on its own thread.
    virtual void OnDataPosted() {}
    // Any thread: a status record changed.
    virtual void OnStatusPosted() {}
    // GUI thread: the queue was flushed.
    virtual void OnDataFlushed() {}
    // GUI thread: a child frame of the main window holding the window, or null. Base: null.
    virtual WindowHandle MakeFrame(std::uint32_t style);
    virtual void DestroyFrame(WindowHandle frame);
    virtual void SetFrameTitle(WindowHandle frame, const std::string& title);

    // The plug-in's view window: set in CreateView before CreateViewerFrame.
    void SetWindow(WindowHandle window) { window_.store(window); }

private:
    // Window, frame, flags and protocol are read on the delivering threads: atomics. The receiver
    // name, the queue and the status records are guarded by the queue lock.
    std::atomic<int> appMode_{0};
    std::atomic<WindowHandle> window_{nullptr};
    std::atomic<WindowHandle> frame_{nullptr};
    std::string receiverName_;
    std::atomic<int> receiverIndex_{-1};
    std::atomic<int> protocol_{-1};
    std::mutex queueLock_;
    std::deque<CMsgBase*> dataQueue_;
    std::vector<ViewerStatusRecord> statusRecords_;
    std::atomic<bool> dataEnabled_{false};
    std::atomic<bool> spareFlag_{false};
    std::atomic<bool> statusEnabled_{false};
    DisplaySettings displaySettings_;
};
