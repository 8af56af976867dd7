// One source for every test plug-in: compile definitions choose what it exports and what kind of
// object it makes (good and deliberately broken plug-ins for the loader tests).
#include <new>
#include <string>

#include "pluginapi/PluginObject.h"
#include "protocols/framework/Protocol.h"
#include "tests/core/plugins/FakeDevice.h"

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

class CFakeViewer final : public VXViewer
{
public:
    explicit CFakeViewer(const char* interfaceVersion)
    {
        if (interfaceVersion != nullptr)
        {
            interfaceVersion_ = interfaceVersion;
        }
        name_ = "FakeViewer";
        capabilities_ = 1;
    }
    void CopyProperties(VXPluginObject*) override {}
    void Release() override { delete this; }
    bool SetHost(VXViewerHost* host) override
    {
        host_ = host;
        return true;
    }
    WindowHandle CreateView(WindowHandle) override { return nullptr; }
    void DestroyView() override {}
    void ResetReceiver(int, int) override {}
    bool OnMessage(CMsgBase*) override { return true; }
    bool OnReceiverEvent(int, const std::string&, int) override { return true; }
    void SetProtocol(int type) override { protocol_ = type; }
    void OnViewerBroadcast(VXViewer*, std::uintptr_t) override {}
    void SetAppMode(int) override {}
    int GetProtocol() override { return protocol_; }

private:
    int protocol_ = -1;
};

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
