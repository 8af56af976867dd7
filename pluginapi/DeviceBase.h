// VXDeviceBase: the base class of device plug-in objects, with named properties and self-release.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "pluginapi/PluginObject.h"
#include "pluginapi/SettingsPage.h"

// What every device object of ours shares: a table of named properties (each with one text value)
// copied between instances of one DLL, the host pointer, the baud-rate field, and Release through
// Close. A derived device fills the table in its constructor (AddProperty) and reads it when it opens.
// A device with a settings page makes it in MakeSettingsPage (pluginapi/SettingsPage.h).
class VXDeviceBase : public TSettingsPageOwner<VXDevice>
{
public:
    VXDeviceBase() = default;

    // Takes every property of the same index and name from the source (the DLL's first instance).
    void CopyProperties(VXPluginObject* source) override;
    // Closes the device, then deletes the object.
    void Release() override;
    int GetPropertyCount() override;
    // Sets the value of the property with that index, when the name matches; an empty value list
    // gives an empty value.
    bool SetProperty(int index, std::string name, const std::vector<std::string>& values) override;
    bool GetProperty(int index, std::string* name, std::vector<std::string>* values) override;
    bool SetHost(VXReceiver* host) override;
    // Stores the rate (1 to 256000) in the baud-rate field; false outside that range.
    bool SetBaudRate(int baud) override;

protected:
    ~VXDeviceBase() override = default;

    // Appends a property; returns its index.
    int AddProperty(const std::string& name, const std::string& value);
    // The value of the property of that index ("" when none).
    std::string GetPropertyValue(int index) const;
    void SetPropertyValue(int index, const std::string& value);
    // The receiver given by SetHost; read by the device's own thread while it runs.
    VXReceiver* GetHost() const { return host_.load(std::memory_order_acquire); }

private:
    struct Property
    {
        std::string name;
        std::string value;
    };
    std::vector<Property> properties_;
    std::atomic<VXReceiver*> host_{nullptr};
};
