// A fake viewer object for the core tests: built into test plug-ins, and driven and inspected by the
// tests through these inline members (same layout on both sides). It records what the host tells it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Numbers.h"
#include "pluginapi/PluginObject.h"
#include "pluginapi/ViewerHost.h"

// Plays a viewer towards the host: it notes most host calls as short texts in calls_, counts
// messages and broadcasts, and gives the answers a test has set beforehand. The host drives the
// overrides, while the test sets the answers and reads the results through the members under "Test
// side". The call list, properties, display settings and accept answers are shared under mutex_,
// and the counters and the protocol are atomics. Methods that hold mutex_ must not call Note,
// which locks it too.
class CFakeViewer final : public VXViewer
{
public:
    // interfaceVersion: null keeps the viewer interface version.
    explicit CFakeViewer(const char* interfaceVersion = nullptr)
    {
        if (interfaceVersion != nullptr)
        {
            interfaceVersion_ = interfaceVersion;
        }
        name_ = "FakeViewer";
        capabilities_ = 1; // NMEA
        // Covers three shapes: a property with one value, one with two and one with none.
        properties_ = {{"Protocol", {"0"}}, {"Colors", {"red", "green"}}, {"Empty", {}}};
    }

    void CopyProperties(VXPluginObject*) override {}
    // The object must come from new, and nobody may touch it after this call.
    void Release() override { delete this; }
    int GetPropertyCount() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(properties_.size());
    }
    bool SetProperty(int index, std::string name, const std::vector<std::string>& values) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Index and name must agree: index 1 with "Colors" is accepted, index 1 with "Protocol" is
        // refused and changes nothing. On success the new values replace the whole old list.
        if (index < 0 || static_cast<std::size_t>(index) >= properties_.size() ||
            properties_[static_cast<std::size_t>(index)].first != name)
        {
            return false;
        }
        properties_[static_cast<std::size_t>(index)].second = values;
        return true;
    }
    bool GetProperty(int index, std::string* name, std::vector<std::string>* values) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // On a bad index both outputs keep what the caller had in them.
        if (index < 0 || static_cast<std::size_t>(index) >= properties_.size())
        {
            return false;
        }
        *name = properties_[static_cast<std::size_t>(index)].first;
        *values = properties_[static_cast<std::size_t>(index)].second;
        return true;
    }
    bool SetHost(VXViewerHost* host) override
    {
        Note("SetHost");
        host_ = host;
        return true;
    }
    WindowHandle CreateView(WindowHandle) override
    {
        Note("CreateView");
        // The address of window_ is just a handle that is not null; no window exists behind it.
        return failCreateView_ ? nullptr : static_cast<WindowHandle>(&window_);
    }
    void DestroyView() override
    {
        Note("DestroyView");
        if (reportClosedView_ && host_ != nullptr)
        {
            // Reported from within DestroyView, so the host gets OnViewClosed before its own
            // DestroyView call returns.
            host_->OnViewClosed();
        }
    }
    void ResetReceiver(int index, int flag) override
    {
        Note(platform::FormatC("Reset:%d:%d", {index, flag}));
    }
    bool OnMessage(CMsgBase*) override
    {
        // Messages are only counted. They add nothing to calls_, so message traffic does not
        // disturb comparisons of the call list.
        messages_.fetch_add(1);
        if (broadcastOnMessage_.load() && host_ != nullptr)
        {
            // The broadcast value is this object's address, which lets a test tell which viewer
            // sent it.
            host_->Broadcast(reinterpret_cast<std::uintptr_t>(this));
        }
        return true;
    }
    void SetDisplaySettings(const DisplaySettings* settings) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Appended directly and not through Note, because mutex_ is already held here and a second
        // lock would hang.
        calls_.emplace_back("SetDisplaySettings");
        // A null pointer is noted as a call but leaves the last settings in place.
        if (settings != nullptr)
        {
            settings_ = *settings;
        }
    }
    bool OnReceiverEvent(int index, const std::string& name, int event) override
    {
        // Must come before the lock below, since Note takes the same mutex. The event comes first
        // in the text: event 3 for receiver 0 named "Rover" gives "Event3:0:Rover".
        Note(platform::FormatC("Event%d:%d:%s", {event, index, name}));
        std::lock_guard<std::mutex> lock(mutex_);
        // Events 0 to 4 get the answer stored in accept_, true unless changed by SetAccept; other
        // numbers are accepted.
        return event >= 0 && event < 5 ? accept_[static_cast<std::size_t>(event)] : true;
    }
    void SetProtocol(int type) override
    {
        Note(platform::FormatC("SetProtocol:%d", {type}));
        protocol_.store(type);
    }
    void OnViewerBroadcast(VXViewer* sender, std::uintptr_t value) override
    {
        // Count and value are stored before the answer goes out, so they already hold this
        // broadcast if the host reacts during the call below.
        broadcasts_.fetch_add(1);
        lastBroadcast_.store(value);
        (void)sender;
        if (rebroadcast_ && host_ != nullptr)
        {
            // Sends the value plus one, so that an answer differs from what caused it: 7 received
            // becomes 8 sent.
            host_->Broadcast(value + 1);
        }
    }
    void SetAppMode(int mode) override { Note(platform::FormatC("SetAppMode:%d", {mode})); }
    int GetProtocol() override { return protocol_.load(); }

    // ---- Test side ----
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    // The answer to receiver event 1 to 4.
    void SetAccept(int event, bool accept)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The event is used as an index without a check, so it must lie within the five entries of
        // accept_.
        accept_[static_cast<std::size_t>(event)] = accept;
    }
    void SetCapabilityWord(std::uint32_t word) { capabilities_ = word; }
    void SetFailCreateView(bool fail) { failCreateView_ = fail; }
    // false: DestroyView does not report the closed view (a viewer that forgets to).
    void SetReportClosedView(bool report) { reportClosedView_ = report; }
    void SetBroadcastOnMessage(bool on) { broadcastOnMessage_.store(on); }
    void SetRebroadcast(bool on) { rebroadcast_ = on; }
    // Returns to -1, the value held before the first SetProtocol.
    void ForgetProtocol() { protocol_.store(-1); }
    std::vector<std::pair<std::string, std::vector<std::string>>> Properties()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return properties_;
    }
    DisplaySettings Settings()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return settings_;
    }
    VXViewerHost* Host() const { return host_; }
    int Messages() const { return messages_.load(); }
    int Broadcasts() const { return broadcasts_.load(); }
    std::uintptr_t LastBroadcast() const { return lastBroadcast_.load(); }

private:
    void Note(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::pair<std::string, std::vector<std::string>>> properties_;
    DisplaySettings settings_;
    bool accept_[5] = {true, true, true, true, true};
    bool failCreateView_ = false;
    bool reportClosedView_ = true;
    bool rebroadcast_ = false;
    int window_ = 0;
    std::atomic<bool> broadcastOnMessage_{false};
    std::atomic<int> protocol_{-1};
    std::atomic<int> messages_{0};
    std::atomic<int> broadcasts_{0};
    std::atomic<std::uintptr_t> lastBroadcast_{0};
};
