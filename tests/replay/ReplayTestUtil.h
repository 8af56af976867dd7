// Helpers of the replay tests: a clock the test moves, a sink that journals what the replayer hands
// it, a control window that counts its posts, and a kept history of stub messages.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../messages/StubMsg.h"
#include "pluginapi/Receiver.h"
#include "replay/CentralizedTimer.h"
#include "replay/ReplayView.h"
#include "replay/Replayer.h"
#include "tests/TestInput.h"

namespace replaytest
{

using namespace std::chrono_literals;

constexpr std::uint64_t kMs = 10000;  // FileTime ticks per millisecond
// 31 January 2024 12:00:00 UTC.
constexpr std::uint64_t kBase = 133511472000000000ULL;

// A clock that stands still until the test moves it; moving it makes the timer thread look again.
class FakeClock : public IReplayClock
{
public:
    FakeClock() { CCentralizedTimer::SetClock(this); }
    ~FakeClock() override { CCentralizedTimer::SetClock(nullptr); }
    platform::FileTime Now() const override { return platform::FileTime{now_.load()}; }
    void AdvanceMs(std::uint64_t ms)
    {
        now_.fetch_add(ms * kMs);
        CCentralizedTimer::WakeThread();
    }
    // Moves time and waits until a pass of the timer thread that began after the move has ended.
    // A pass already under way may have read the old time, so it does not count; the wake set after
    // counting the begun passes makes sure a later one comes.
    void AdvanceAndSettle(std::uint64_t ms)
    {
        now_.fetch_add(ms * kMs);
        const std::uint64_t begun = CCentralizedTimer::GetPassStartCount();
        CCentralizedTimer::WakeThread();
        WaitUntil([begun] { return CCentralizedTimer::GetPassCount() > begun; });
    }

    template <typename Pred> static bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 5000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred())
        {
            if (std::chrono::steady_clock::now() > end)
            {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

private:
    std::atomic<std::uint64_t> now_{kBase + 3600 * 1000 * kMs};
};

// Journals resets, injected messages (by payload) and data blocks, in order. Player thread.
class FakeSink : public VXDataSink
{
public:
    void OnData(const std::uint8_t* data, std::uint16_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_.emplace_back(data, data + length);
        events_.push_back("data " + std::to_string(length));
        cv_.notify_all();
    }
    void LogLine(std::string_view) override {}
    void OnReplayerClosed() override { closed_.fetch_add(1); }
    void Reset() override { Add("reset"); }
    void InjectMessage(CMsgBase* message) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            injectedAt_.push_back(CCentralizedTimer::Now().ticks);
        }
        Add("inject " + std::to_string(static_cast<StubMsg*>(message)->payload));
    }
    // The clock's time of each injection, in order.
    std::vector<std::uint64_t> InjectionTimes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return injectedAt_;
    }
    void ResetParsers() override {}

    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<std::string> Injections() const
    {
        std::vector<std::string> out;
        for (const std::string& e : Events())
        {
            if (e.rfind("inject", 0) == 0)
            {
                out.push_back(e);
            }
        }
        return out;
    }
    std::vector<std::vector<std::uint8_t>> Blocks() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_;
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }
    bool WaitForCount(std::size_t n, std::chrono::milliseconds limit = 5000ms) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return events_.size() >= n; });
    }
    int Closed() const { return closed_.load(); }

private:
    void Add(std::string e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        cv_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> events_;
    std::vector<std::vector<std::uint8_t>> blocks_;
    std::vector<std::uint64_t> injectedAt_;
    std::atomic<int> closed_{0};
};

// Counts progress and speed posts; the window is the view object itself.
class FakeView : public IReplayView
{
public:
    explicit FakeView(CReplayer* replayer) : replayer_(replayer) {}
    WindowHandle GetWindow() override { return this; }
    bool IsLive() override { return live_; }
    void PostProgress() override { progress.fetch_add(1); }
    void PostSpeedChanged() override { speedPosts.fetch_add(1); }
    float GetSliderSpeed() override { return sliderSpeed.load(); }
    void SetFileName(const std::string& name) override { fileName = name; }
    void SetProgressRange(std::uint64_t length) override { progressRange = length; }
    void SetTimeRange(platform::FileTime s, platform::FileTime e) override
    {
        start = s;
        end = e;
    }
    void LoadMarkers(const std::list<std::uint64_t>& m) override { markers.assign(m.begin(), m.end()); }
    void SetSynchronizeCheck(bool on) override { synchronizeCheck = on; }
    void Destroy() override
    {
        live_ = false;
        destroyed = true;
    }
    // The user closes the window.
    void UserCloses()
    {
        live_ = false;
        replayer_->OnControlDialogClosed();
    }

    std::atomic<int> progress{0};
    std::atomic<int> speedPosts{0};
    std::atomic<float> sliderSpeed{1.0F};
    std::string fileName;
    std::uint64_t progressRange = 0;
    platform::FileTime start;
    platform::FileTime end;
    std::vector<std::uint64_t> markers;
    bool synchronizeCheck = true;
    bool destroyed = false;

private:
    CReplayer* replayer_;
    bool live_ = true;
};

class FakeViewFactory : public IReplayViewFactory
{
public:
    FakeViewFactory() { SetReplayViewFactory(this); }
    ~FakeViewFactory() override { SetReplayViewFactory(nullptr); }
    IReplayView* CreateView(CReplayer* replayer, bool timeline) override
    {
        if (failing)
        {
            return nullptr;
        }
        lastTimeline = timeline;
        views.push_back(std::make_unique<FakeView>(replayer));
        return views.back().get();
    }
    FakeView* Last() { return views.empty() ? nullptr : views.back().get(); }

    bool failing = false;
    bool lastTimeline = false;
    std::vector<std::unique_ptr<FakeView>> views;
};

// A kept history: messages numbered from 1 (their payload) at the given log times (ms after kBase).
class History
{
public:
    explicit History(std::initializer_list<std::uint64_t> times)
    {
        int n = 0;
        for (const std::uint64_t t : times)
        {
            auto* m = new StubMsg;
            m->payload = ++n;
            m->SetTimeStamp(platform::FileTime{kBase + t * kMs});
            if (!messages_.empty())
            {
                messages_.back()->SetNext(m);
                m->SetPrev(messages_.back());
            }
            messages_.push_back(m);
        }
    }
    ~History()
    {
        for (StubMsg* m : messages_)
        {
            delete m;
        }
    }
    History(const History&) = delete;
    History& operator=(const History&) = delete;
    CMsgBase* First() const { return messages_.empty() ? nullptr : messages_.front(); }
    CMsgBase* Last() const { return messages_.empty() ? nullptr : messages_.back(); }
    platform::FileTime TimeOf(int number) const { return messages_.at(static_cast<std::size_t>(number - 1))->GetTimeStamp(); }

private:
    std::vector<StubMsg*> messages_;
};

inline platform::FileTime At(std::uint64_t ms)
{
    return platform::FileTime{kBase + ms * kMs};
}

inline std::vector<std::string> Injected(std::initializer_list<int> numbers)
{
    std::vector<std::string> out;
    for (const int n : numbers)
    {
        out.push_back("inject " + std::to_string(n));
    }
    return out;
}

// The first count sentences of a real capture in the shared data, each ending in CR LF.
inline std::vector<std::string> CaptureSentences(const std::string& file, std::size_t count)
{
    std::istringstream in(testinput::Read(testinput::Shared("nmea-real/" + file)));
    std::vector<std::string> out;
    std::string line;
    while (out.size() < count && std::getline(in, line))
    {
        if (!line.empty() && line[0] == '$')
        {
            if (line.back() != '\r')
            {
                line += '\r';
            }
            out.push_back(line + "\n");
        }
    }
    return out;
}

} // namespace replaytest
