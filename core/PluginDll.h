// CVXPluginDll: one loaded plug-in shared object with its exports, type, first instance, instance
// count and per-plug-in default properties; and the interface-version checks.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Guid.h"
#include "pluginapi/PluginObject.h"

// The text before the first '.' of a version ("v4.0" gives "v4"); empty without a '.'.
std::string GetMajorVersion(const std::string& version);
// A device object's interface version has the major part of "v1.1"; false for null.
bool CheckDeviceVersion(const VXPluginObject* object);
// A viewer object's interface version has the major part of "v2.3" and is not exactly "v2.2".
bool CheckViewerVersion(const VXPluginObject* object);

// One plug-in shared object of the "plugins" folder. Made by the core's scan, loaded once, kept for
// the run and unloaded at shut-down. Every report goes to the event console. GUI thread, except the
// instance count, which any thread may read.
class CVXPluginDll
{
public:
    CVXPluginDll() = default;
    CVXPluginDll(const CVXPluginDll&) = delete;
    CVXPluginDll& operator=(const CVXPluginDll&) = delete;
    // Unloads when still loaded.
    virtual ~CVXPluginDll();

    // Maps the file (which must lie in the core's plug-in folder), checks its exports and versions,
    // creates its first instance and applies the plug-in's defaults. False with an event-console line
    // for every refusal; the caller then deletes the wrapper.
    virtual bool Load(const std::string& path);
    // Releases the first instance and unmaps the file; refused (false, a line) while instances live.
    virtual bool Unload();
    // A new plug-in object (device objects copy the first instance's properties), or null.
    virtual VXPluginObject* CreateInstance();
    // The object's Release, then one instance fewer.
    virtual void ReleaseInstance(VXPluginObject* object);

    // The first instance's settings window (flag 1), null without one.
    WindowHandle CreateSettingsWindow(WindowHandle parent);
    bool DestroySettingsWindow(int argument);
    // The object's properties become this plug-in's "Plugin" entry in the defaults file (an existing
    // entry is replaced, every other element kept). False for null or when the file cannot be written.
    bool SaveDefaults(VXPluginObject* object);
    // This plug-in's "Plugin" entry of the file into the object (null: the first instance).
    bool ApplyDefaults(VXPluginObject* object, const std::string& path);

    int GetType() const { return type_; }
    // The file name ("ComLink.so").
    const std::string& GetName() const { return name_; }
    const std::string& GetDescription() const { return description_; }
    const std::string& GetVersion() const { return version_; }
    VXPluginObject* GetFirstInstance() const { return firstInstance_; }
    // The first instance's kind; a zero GUID without one.
    void GetKindGuid(platform::Guid* out) const;
    platform::Guid GetKindGuid() const;
    // The first instance's capability bit n; false without one.
    bool HasCapability(int n) const;
    std::int32_t GetInstanceCount() const { return instanceCount_.load(); }
    bool IsLoaded() const { return module_.IsOpen(); }
    // Text of the last report that the file is no plug-in.
    const std::string& GetLastMessage() const { return lastMessage_; }

private:
    std::atomic<std::int32_t> instanceCount_{0};
    platform::DynamicLibrary module_;
    VXPluginDll_CreateInstanceFn createFunction_ = nullptr;
    std::string name_;
    std::string description_;
    std::string version_;
    int type_ = 0;
    VXPluginObject* firstInstance_ = nullptr;
    std::string lastMessage_;
};
