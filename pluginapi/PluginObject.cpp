// Base behaviour of the plug-in object slots, shared by the host and the plug-ins.
#include "pluginapi/PluginObject.h"

// Gives plug-in objects their default answers, so that a derived class replaces just what it
// supports: no properties, no settings window, nothing modified, settings valid. Initialize stores
// the DLL and factory pointers that GetPluginDll and GetHostFactory hand out, so it must run
// before those are of use. The device and viewer constructors each set interfaceVersion_ to the
// version of their own interface.
VXPluginObject::VXPluginObject() = default;
VXPluginObject::~VXPluginObject() = default;

std::string* VXPluginObject::GetPortFriendlyName()
{
    // Points into this object, so the pointer is valid only while the object lives, and a write
    // through it also shows in GetPortInfo.
    return &port_.friendlyName;
}

PortInfo* VXPluginObject::GetPortInfo()
{
    return &port_;
}

CVXPluginDll* VXPluginObject::GetPluginDll()
{
    return pluginDll_;
}

VXHostFactory* VXPluginObject::GetHostFactory()
{
    return hostFactory_;
}

void VXPluginObject::Initialize(CVXPluginDll* dll, VXHostFactory* factory)
{
    pluginDll_ = dll;
    hostFactory_ = factory;
}

int VXPluginObject::GetPropertyCount()
{
    return 0;
}

bool VXPluginObject::SetProperty(int, std::string, const std::vector<std::string>&)
{
    return false;
}

bool VXPluginObject::GetProperty(int, std::string*, std::vector<std::string>*)
{
    return false;
}

WindowHandle VXPluginObject::CreateSettingsWindow(int, WindowHandle)
{
    return nullptr;
}

bool VXPluginObject::ApplySettingsWindow()
{
    return false;
}

bool VXPluginObject::IsSettingsModified()
{
    return false;
}

bool VXPluginObject::IsSettingsValid()
{
    return true;
}

bool VXPluginObject::DestroySettingsWindow(int)
{
    return false;
}

void VXPluginObject::SetDefaultBaudRate(int) {}

bool VXPluginObject::WantsDefaultBaudRate()
{
    return false;
}

bool VXPluginObject::UpdateSettingsWindow()
{
    return true;
}

void VXPluginObject::GetKindGuid(platform::Guid* out) const
{
    if (out != nullptr)
    {
        *out = kindGuid_;
    }
}

bool VXPluginObject::HasCapability(int n) const
{
    // Wraps n into 0 to 31, which keeps the shift defined: 33 tests bit 1, and -1 tests bit 31.
    const unsigned bit = static_cast<unsigned>(n) % 32U;
    return (capabilities_ & (1U << bit)) != 0;
}

VXDevice::VXDevice()
{
    interfaceVersion_ = kDeviceInterfaceVersion;
}

void VXDevice::ReservedSlot24() {}
void VXDevice::ReservedSlot25() {}
void VXDevice::ReservedSlot26() {}

VXViewer::VXViewer()
{
    interfaceVersion_ = kViewerInterfaceVersion;
}

void VXViewer::ReservedSlot24(std::intptr_t, std::intptr_t) {}
void VXViewer::OnDetach(int) {}
void VXViewer::SetDisplaySettings(const DisplaySettings*) {}
void VXViewer::ReservedSlot31() {}
void VXViewer::ReservedSlot32() {}
void VXViewer::ReservedSlot33() {}
void VXViewer::ReservedSlot34() {}
void VXViewer::ReservedSlot35() {}
