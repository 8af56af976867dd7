// Shared pieces of the core tests: a recording user interface, status indicators, listeners, a
// temporary program folder with chosen plug-ins, and NMEA sentence helpers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/Core.h"
#include "core/Receiver.h"
#include "core/UiServices.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"

namespace coretest
{

// Stands in for the surroundings of a core so that tests can run it and then look at what it did.
// A temporary program folder is filled with copies of plug-in files, a headless user interface
// answers the core's questions from preset values, and a listener collects the messages that reach
// it. The user interface, its indicators and the listener append to lists under their own mutex
// and hand out copies, so a test can read them while other threads still add entries. The sentence
// helpers and the custom message supply input whose bytes are known in advance.
inline const std::filesystem::path kFakePlugins = SARLO_FAKE_PLUGIN_DIR;
inline const std::filesystem::path kOurPlugins = SARLO_PLUGIN_DIR;

// Counts the flashes of one receiver's indicators.
class CTestIndicator : public IReceiverIndicator
{
public:
    bool FlashRx(int ms) override { return Add("rx", ms); }
    bool FlashTx(int ms) override { return Add("tx", ms); }
    bool FlashError(int ms) override { return Add("error", ms); }
    // "hold1" when the error indicator is held lit, "hold0" when it is let go.
    bool HoldError(bool on) override { return Add("hold", on ? 1 : 0); }
    bool SetName(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = name;
        return true;
    }
    // "rx50", "tx100", "error400", "hold1", ... in order.
    std::vector<std::string> Flashes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return flashes_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flashes_.clear();
    }

private:
    // Builds one entry from the kind and the number, so Add("rx", 50) stores "rx50". All flash and
    // hold calls end here, which keeps their entries in one list in the order they took the lock.
    bool Add(const char* kind, int ms)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flashes_.push_back(platform::FormatC("%s%d", {kind, ms}));
        return true;
    }
    std::mutex mutex_;
    std::vector<std::string> flashes_;
    std::string name_;
};

// The headless interface that also keeps every event-console line and hands out indicators.
class CTestUi : public CHeadlessUi
{
public:
    CTestUi() : CHeadlessUi(false, false) {}

    void WriteEventLine(std::string_view text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(text);
    }
    IReceiverIndicator* AddStatusPane(CVXReceiver*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each call makes a new indicator that this object owns until it is destroyed. The raw
        // pointer handed out stays valid when the vector grows, because only the unique_ptr moves
        // and not the indicator. Whoever holds the pointer must stop using it before this object
        // goes.
        indicators_.push_back(std::make_unique<CTestIndicator>());
        return indicators_.back().get();
    }
    // Windows: every handle a plug-in hands out counts as a window, with a placement kept here.
    bool IsWindow(WindowHandle window) override { return window != nullptr; }
    bool GetWindowPlacement(WindowHandle window, WindowPlacement* out) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Null arguments are refused before the map is touched. A window that was never placed
        // still succeeds, because the lookup below creates a value-initialized placement for it.
        if (window == nullptr || out == nullptr)
        {
            return false;
        }
        *out = placements_[window];
        return true;
    }
    bool SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        placements_[window] = placement;
        return window != nullptr;
    }
    // A frame is the window itself.
    WindowHandle CreateViewerFrame(WindowHandle window) override { return window; }
    void SetWindowTitle(WindowHandle window, const std::string& title) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        titles_[window] = title;
        // Kept beside the map so that a test can check the newest title without knowing the
        // window's handle.
        lastTitle_ = title;
    }
    std::string LastTitle()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastTitle_;
    }
    std::string Title(WindowHandle window)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A window that never got a title gives an empty string, as the lookup adds an empty
        // entry.
        return titles_[window];
    }
    void RefreshReceiverDialogs() override { ++dialogRefreshes; }
    bool AskYesNo(const std::string& text) override
    {
        ++questions;
        // Puts the question among the event lines, so HasLine finds it. WriteEventLine locks
        // mutex_ itself, and std::mutex is not recursive, so this method must not hold the lock
        // here.
        WriteEventLine(text);
        return yesAnswer;
    }
    // Answers at once with the preset folderAnswer and records only the title; the second argument
    // is ignored.
    std::optional<std::string> AskFolder(const std::string& title, const std::string&) override
    {
        WriteEventLine(title);
        return folderAnswer;
    }

    // The indicator group handed out last.
    CTestIndicator* LastIndicator()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Null until AddStatusPane has been called for the first time.
        return indicators_.empty() ? nullptr : indicators_.back().get();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool HasLine(const std::string& line)
    {
        // Works on a copy, so the lock is already released during the search. The whole line must
        // match, not just a part of it.
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void ClearLines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

    bool yesAnswer = false;
    // Holds no value until a test sets one, so AskFolder returns an empty optional by default.
    std::optional<std::string> folderAnswer;
    std::atomic<int> questions{0};
    std::atomic<int> dialogRefreshes{0};

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::unique_ptr<CTestIndicator>> indicators_;
    std::map<WindowHandle, WindowPlacement> placements_;
    std::map<WindowHandle, std::string> titles_;
    std::string lastTitle_;
};

// A listener that records what reaches it and can act from inside the road.
class CTestListener : public VXReceiverListener
{
public:
    bool Attach(CVXPluginDll*, VXReceiver*) override { return true; }
    bool Open(WindowPlacement*) override { return true; }
    void OnReceiverReset(VXReceiver*, int) override { ++resets; }
    void OnMessage(CMsgBase* message) override
    {
        {
            // The inner block frees the lock before the hook runs, so the hook may call Serials(),
            // Texts() or Limits() without blocking itself. The three lists grow together: the same
            // index in each belongs to the same message.
            std::lock_guard<std::mutex> lock(mutex_);
            serials_.push_back(message->GetSerial());
            texts_.push_back(message->GetNmeaSentence());
            // Samples the limit in force at the moment this message arrives, so a test can see
            // when a change took effect.
            limits_.push_back(GetHistoryLimit());
        }
        if (onMessage)
        {
            onMessage(message);
        }
        // Raised last, so once WaitFor sees the number, the message's entries are stored and its
        // hook has returned.
        count.fetch_add(1);
    }
    void OnViewerBroadcast(VXViewer*, std::uintptr_t) override {}
    bool Unsubscribe(VXReceiver* receiver) override
    {
        // Takes this listener off the receiver through the receiver's own call, then counts the
        // request.
        receiver->RemoveListener(this);
        ++unsubscribes;
        return true;
    }
    void OnReceiverRenamed(VXReceiver*) override { ++renames; }
    void OnReceiverOpened(VXReceiver*) override {}
    void SendDisplaySettings() override {}

    std::vector<std::uint32_t> Serials()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return serials_;
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    std::vector<std::int32_t> Limits()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return limits_;
    }
    // Waits until at least n messages arrived; false after the timeout.
    bool WaitFor(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        // The count is a running total that is never reset here: after 5 messages, waiting for 3
        // more means passing 8. It is tested before the clock, so a number already reached returns
        // true even with a zero timeout.
        while (count.load() < n)
        {
            if (std::chrono::steady_clock::now() > end)
            {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Optional; runs inside OnMessage on the delivering thread. It is read without the lock, so
    // set it before messages can arrive.
    std::function<void(CMsgBase*)> onMessage;
    std::atomic<int> count{0};
    int resets = 0;
    int renames = 0;
    int unsubscribes = 0;

private:
    std::mutex mutex_;
    std::vector<std::uint32_t> serials_;
    std::vector<std::string> texts_;
    std::vector<std::int32_t> limits_;
};

// A fresh program folder under the system's temporary folder, with a "plugins" folder holding copies
// of the given plug-in files; removed again at the end.
class CTempProgramFolder
{
public:
    explicit CTempProgramFolder(const std::vector<std::filesystem::path>& plugins)
    {
        static std::atomic<int> counter{0};
        // The process id separates test programs running at the same time, and the counter
        // separates folders within one program: process 4711 gets "sarlo-core-4711-0", then
        // "sarlo-core-4711-1".
        root_ = std::filesystem::temp_directory_path() /
                platform::FormatC("sarlo-core-%d-%d", {::getpid(), counter.fetch_add(1)});
        // Process ids are reused, so a folder left by an earlier run could bear the same name; its
        // old plug-ins must not mix with the chosen ones.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "plugins");
        for (const auto& plugin : plugins)
        {
            // Copies under the bare file name and throws if it already exists, so two plug-ins
            // with the same file name cannot be given together.
            std::filesystem::copy_file(plugin, root_ / "plugins" / plugin.filename());
        }
    }
    ~CTempProgramFolder()
    {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, which matters because an
        // exception leaving a destructor ends the program.
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Plugins() const { return root_ / "plugins"; }

private:
    std::filesystem::path root_;
};

// The whole file as bytes ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// xmllint accepts the file as well-formed XML.
inline bool XmlLintAccepts(const std::filesystem::path& path)
{
    const std::string command = "xmllint --noout '" + path.string() + "' 2>/dev/null";
    // Only exit status zero counts, so the result is also false when xmllint is not installed.
    return std::system(command.c_str()) == 0;
}

// A message of the "CUSTOM" protocol: bytes written to the device unchanged.
class CCustomMsg : public CMsgBase
{
public:
    explicit CCustomMsg(std::size_t size, char fill = 'A') : bytes_(size, static_cast<std::uint8_t>(fill))
    {
        // Static because SetProtocolName takes a pointer: the string stays alive however long
        // messages refer to it.
        static const std::string name("CUSTOM");
        SetProtocolName(&name);
        SetProtocolType(-1);
    }
    bool CopyFrom(const CMsgBase*) override { return false; }
    bool CreateFromXml(CXmlNode*) override { return false; }
    bool CreateEmpty(const char*, const CMsgBase*) override { return false; }
    CMsgDialog* OpenDialog(IMsgOwner*, bool) override { return nullptr; }
    bool SetData(const std::uint8_t*, unsigned, bool) override { return false; }
    unsigned GetSize(bool) const override { return static_cast<unsigned>(bytes_.size()); }
    std::uint8_t* GetData(bool) override { return bytes_.data(); }
    const std::uint8_t* GetWireFrame() override { return bytes_.data(); }
    bool WriteXml(std::string*) override { return false; }
    bool IsErrorReply() const override { return false; }
    std::string GetTraceText() const override { return {}; }
    bool SetNmeaSentence(const char*) override { return false; }
    // Returns the raw bytes as text, so a CTestListener records this message's content in Texts()
    // as well.
    std::string GetNmeaSentence() const override { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<std::uint8_t> bytes_;
};

// "$" + body + "*" + checksum + CR LF.
inline std::string Sentence(const std::string& body)
{
    unsigned char sum = 0;
    for (char c : body)
    {
        // The checksum is the XOR of the body's characters, without "$" and "*". For "AB", 0x41 ^
        // 0x42 is 0x03, giving "$AB*03"; an empty body gives "$*00".
        sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(c));
    }
    return "$" + body + platform::FormatC("*%02X\r\n", {sum});
}

// A distinct position sentence numbered n.
inline std::string NumberedSentence(int n)
{
    // The remainders keep both fields at two digits. For n = 125 they are 25 and 05, so the text
    // holds "4916.25" and "225405". The pair repeats every 300 numbers, so sentences are distinct
    // only within a run of 300.
    return Sentence(platform::FormatC("GPGLL,4916.%02d,N,12311.12,W,2254%02d,A", {n % 100, n % 60}));
}

} // namespace coretest
