// Settings pages of plug-in objects: how a device or viewer plug-in shows its settings inside a host
// dialog ("New Connection", "Edit Connection").
//
// The contract, the same for device and viewer objects:
// - The host calls VXPluginObject::CreateSettingsWindow (flag, parent) on the GUI thread. parent is a
//   WindowHandle that holds a QWidget* of the host (the frame the page goes into). The plug-in makes
//   its page as a QWidget child of exactly that widget and returns the page's own QWidget* as a
//   WindowHandle (ui/kit/PluginWindow.h converts both ways; always through QWidget*, never through a
//   pointer to a class derived from it). Null: the object offers no page.
// - The host only places, shows and hides the page; it never deletes it. The plug-in deletes the page
//   in DestroySettingsWindow. Because Qt deletes children with their parent, the plug-in must also
//   cope with its page having gone with the host's frame (hold it in a QPointer).
// - ApplySettingsWindow: the page's values become the object's; UpdateSettingsWindow: the page shows
//   the object's values again; IsSettingsModified: the user changed the page since it was filled;
//   IsSettingsValid: the page holds values the object can use (true without a page).
// - Plug-ins that show pages link the same Qt 6 Widgets as the host. The core itself never sees Qt:
//   for it a page is an IPluginSettingsPage behind the opaque handle.
#pragma once

#include <memory>

#include "pluginapi/PluginObject.h"
#include "pluginapi/PluginTypes.h"

// One shown page (made by the plug-in's window layer). Deleting it deletes its window.
class IPluginSettingsPage
{
public:
    virtual ~IPluginSettingsPage() = default;
    // The page's window, or null once it has gone with its parent.
    virtual WindowHandle GetWindow() = 0;
    // Fills the page from the object; the page is unmodified afterwards.
    virtual void Load() = 0;
    // The page's values become the object's; false when the object refused one.
    virtual bool Store() = 0;
    virtual bool IsModified() = 0;
    virtual bool IsValid() = 0;
};

// The one page of a plug-in object and the settings-window operations of VXPluginObject answered
// through it. The plug-in object owns one and forwards those operations here.
class CSettingsPageSlot
{
public:
    // A new page replaces one still shown; it is filled from the object. The page's window, or null
    // (for a null page).
    WindowHandle Show(std::unique_ptr<IPluginSettingsPage> page);
    // Store of the shown page; false without one.
    bool Apply();
    bool IsModified();
    // True without a page.
    bool IsValid();
    // Deletes the page; false when there was none.
    bool Destroy();
    // Fills the shown page again; true also without one.
    bool Update();
    bool HasPage() const { return page_ != nullptr; }

private:
    std::unique_ptr<IPluginSettingsPage> page_;
};

// The settings-window operations of a plug-in object class (VXDevice or VXViewer) answered through
// its page: the SDK base classes derive from it, and a plug-in overrides MakeSettingsPage only.
template <class Object> class TSettingsPageOwner : public Object
{
public:
    WindowHandle CreateSettingsWindow(int, WindowHandle parent) override { return page_.Show(MakeSettingsPage(parent)); }
    bool ApplySettingsWindow() override { return page_.Apply(); }
    bool IsSettingsModified() override { return page_.IsModified(); }
    bool IsSettingsValid() override { return page_.IsValid(); }
    bool DestroySettingsWindow(int) override { return page_.Destroy(); }
    bool UpdateSettingsWindow() override { return page_.Update(); }

protected:
    // The object's settings page as a child of parent, or null when it offers none. Base: null.
    virtual std::unique_ptr<IPluginSettingsPage> MakeSettingsPage(WindowHandle) { return nullptr; }

private:
    CSettingsPageSlot page_;
};
