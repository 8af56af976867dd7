// A receiver listener for the benchmarks: counts the messages its receiver delivers.
#pragma once

#include <atomic>
#include <cstdint>

#include "pluginapi/Receiver.h"

// Bumps one atomic counter per delivered message and leaves the other notifications without
// effect, so a benchmark can poll the total during delivery.
class CBenchCountingListener : public VXReceiverListener
{
public:
    bool Attach(CVXPluginDll*, VXReceiver*) override { return true; }
    bool Open(WindowPlacement*) override { return true; }
    void OnReceiverReset(VXReceiver*, int) override {}
    // Delivering thread.
    void OnMessage(CMsgBase*) override { count.fetch_add(1, std::memory_order_relaxed); }
    void OnViewerBroadcast(VXViewer*, std::uintptr_t) override {}
    // Only detaches; the listener is not deleted here, so its creator still owns it.
    bool Unsubscribe(VXReceiver* receiver) override
    {
        receiver->RemoveListener(this);
        return true;
    }
    void OnReceiverRenamed(VXReceiver*) override {}
    void OnReceiverOpened(VXReceiver*) override {}
    void SendDisplaySettings() override {}

    // Relaxed order suffices: the number stands alone and publishes no other data.
    std::atomic<std::int64_t> count{0};
};
