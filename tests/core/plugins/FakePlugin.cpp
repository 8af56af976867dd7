// One source for every test plug-in: compile definitions choose what it exports and what kind of
// object it makes (good and deliberately broken plug-ins for the loader tests).
#include <new>
#include <string>

#include "pluginapi/PluginObject.h"
#include "protocols/framework/Protocol.h"
#include "tests/core/plugins/FakeDevice.h"
#include "tests/core/plugins/FakeViewer.h"

#ifndef FAKE_API_VERSION
#define FAKE_API_VERSION "v4.0"
#endif
#ifndef FAKE_TYPE
#define FAKE_TYPE 1
#endif
#ifndef FAKE_KIND
#define FAKE_KIND kSerialDeviceKind
#endif
#ifndef FAKE_OBJECT_VERSION
#define FAKE_OBJECT_VERSION nullptr
#endif

namespace
{

[[maybe_unused]] VXPluginObject* MakeObject()
{
#if FAKE_TYPE == 2
    return new (std::nothrow) CFakeViewer(FAKE_OBJECT_VERSION);
#else
    return new (std::nothrow) CFakeDevice(FAKE_KIND, FAKE_OBJECT_VERSION);
#endif
}

} // namespace

#ifndef FAKE_NO_VERSION_EXPORT
SARLO_PLUGIN_EXPORT void VXPluginDll_Version(std::string* version)
{
    *version = FAKE_API_VERSION;
}
#endif

SARLO_PLUGIN_EXPORT void VXPluginDll_Type(int* type)
{
    *type = FAKE_TYPE;
}

#ifndef FAKE_NO_DESCRIPTION
SARLO_PLUGIN_EXPORT void VXPluginDll_Description(std::string* description)
{
    *description = "fake plug-in";
}
#endif

#ifndef FAKE_NO_CREATE
SARLO_PLUGIN_EXPORT void VXPluginDll_CreateInstance(VXPluginObject** object)
{
#ifdef FAKE_NULL_CREATE
    *object = nullptr;
#else
    *object = MakeObject();
#endif
}
#endif
