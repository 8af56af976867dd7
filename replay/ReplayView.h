// The replayer's control window as the replayer sees it. The user interface implements it (the replay
// panel, with or without timeline) and installs a factory; the replayer stays free of any toolkit.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/Time.h"
#include "pluginapi/PluginTypes.h"

class CReplayer;

class IReplayView
{
public:
    virtual ~IReplayView() = default;
    // The window to put into the receiver's child frame. GUI thread.
    virtual WindowHandle GetWindow() = 0;
    // False once the window is being destroyed.
    virtual bool IsLive() = 0;
    // A step ran: refresh position, progress and timeline cursor. Called on the player thread: must
    // only queue the refresh for the GUI thread, never wait for it.
    virtual void PostProgress() = 0;
    // Another synchronised replayer changed this one's speed: re-read it. Any thread; queues only.
    virtual void PostSpeedChanged() = 0;
    // The speed the slider shows. GUI thread.
    virtual float GetSliderSpeed() = 0;
    virtual void SetFileName(const std::string& name) = 0;
    virtual void SetProgressRange(std::uint64_t length) = 0;
    virtual void SetTimeRange(platform::FileTime start, platform::FileTime end) = 0;
    virtual void LoadMarkers(const std::list<std::uint64_t>& markers) = 0;
    virtual void SetSynchronizeCheck(bool on) = 0;
    // Destroys the window with the frame that holds it. The view then no longer reports its closing
    // to the replayer. GUI thread.
    virtual void Destroy() = 0;
};

class IReplayViewFactory
{
public:
    virtual ~IReplayViewFactory() = default;
    // A new control window for the replayer (with the timeline when timeline is set), or null. The
    // window belongs to the user interface; it calls CReplayer::OnControlDialogClosed when it goes.
    virtual IReplayView* CreateView(CReplayer* replayer, bool timeline) = 0;
};

// Installs the factory (not owned). nullptr: none, so a replayer cannot open. GUI thread.
void SetReplayViewFactory(IReplayViewFactory* factory);
IReplayViewFactory* GetReplayViewFactory();
