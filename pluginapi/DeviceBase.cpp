// VXDeviceBase: named properties, host pointer, baud-rate field and self-release of device objects.
#include "pluginapi/DeviceBase.h"

#include <algorithm>

// Keeps a device's named properties in a table whose index is the order of the AddProperty calls.
// CopyProperties goes through GetProperty and SetProperty of the two objects, so both must have
// added the same names in the same order; a name that differs leaves that value as it was. The
// host pointer is atomic, because the device's own thread reads it.
void VXDeviceBase::CopyProperties(VXPluginObject* source)
{
    if (source == nullptr || source == this)
    {
        return;
    }
    const int count = std::min(source->GetPropertyCount(), GetPropertyCount());
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        std::vector<std::string> values;
        if (source->GetProperty(i, &name, &values))
        {
            SetProperty(i, name, values);
        }
    }
}

void VXDeviceBase::Release()
{
    // Runs while the derived object is still whole; virtual calls made from a base destructor no
    // longer reach derived overrides. The object must come from new, and the caller's pointer is
    // dead afterwards.
    Close();
    delete this;
}

int VXDeviceBase::GetPropertyCount()
{
    return static_cast<int>(properties_.size());
}

bool VXDeviceBase::SetProperty(int index, std::string name, const std::vector<std::string>& values)
{
    if (index < 0 || index >= GetPropertyCount())
    {
        return false;
    }
    Property& property = properties_[static_cast<std::size_t>(index)];
    if (property.name != name)
    {
        return false;
    }
    // A property holds one text, so further values in the list are dropped.
    property.value = values.empty() ? std::string() : values.front();
    return true;
}

bool VXDeviceBase::GetProperty(int index, std::string* name, std::vector<std::string>* values)
{
    if (index < 0 || index >= GetPropertyCount() || name == nullptr || values == nullptr)
    {
        return false;
    }
    const Property& property = properties_[static_cast<std::size_t>(index)];
    *name = property.name;
    values->assign(1, property.value);
    return true;
}

bool VXDeviceBase::SetHost(VXReceiver* host)
{
    // Pairs with the acquire load in GetHost: a thread that sees the new pointer also sees what
    // was written to the receiver before this call.
    host_.store(host, std::memory_order_release);
    return true;
}

bool VXDeviceBase::SetBaudRate(int baud)
{
    if (baud < 1 || baud > 256000)
    {
        return false;
    }
    SetBaudField(static_cast<std::uint32_t>(baud));
    return true;
}

int VXDeviceBase::AddProperty(const std::string& name, const std::string& value)
{
    properties_.push_back({name, value});
    return GetPropertyCount() - 1;
}

std::string VXDeviceBase::GetPropertyValue(int index) const
{
    if (index < 0 || index >= static_cast<int>(properties_.size()))
    {
        return {};
    }
    return properties_[static_cast<std::size_t>(index)].value;
}

void VXDeviceBase::SetPropertyValue(int index, const std::string& value)
{
    if (index >= 0 && index < static_cast<int>(properties_.size()))
    {
        properties_[static_cast<std::size_t>(index)].value = value;
    }
}
