// The receiver protocol switch.
#include "ui/commands/ProtocolSwitch.h"

#include <string>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "platform/Numbers.h"
#include "pluginapi/PluginObject.h"
#include "resources/ConnectionStrings.h"
#include "xml/XmlNode.h"

const ProtocolSwitchTarget kSwitchToTbp{res::kSwitchedTbpName, 2, 115200, {0, 1, 0, 0}};
const ProtocolSwitchTarget kSwitchToNmea{res::kSwitchedNmeaName, 1, 4800, {1, 0, 0, 0}};

namespace
{

bool IsSerialDll(const CVXPluginDll* dll)
{
    const VXPluginObject* first = dll->GetFirstInstance();
    return first != nullptr &&
           (first->GetKindGuid() == kSerialDeviceKind || first->GetKindGuid() == kSerialDeviceKind2);
}

// A new receiver on the DLL with the index, name, saved properties, protocol and baud rate, opened;
// null (nothing left behind) when any step fails.
CVXReceiver* OpenReplacement(CVXCore& core, CVXPluginDll* dll, int index, const std::string& name,
                             CXmlNode* savedProperties, const ProtocolSwitchTarget& target)
{
    auto* receiver = new CVXReceiver();
    if (!receiver->Create(dll, index, false))
    {
        receiver->Destroy();
        return nullptr;
    }
    receiver->SetName(name);
    if (savedProperties != nullptr)
    {
        receiver->ReadPropertiesXml(savedProperties->GetFirstChild());
    }
    CProtocol* protocol = core.GetProtocol(target.protocolKind, false);
    if (protocol == nullptr)
    {
        receiver->Destroy();
        return nullptr;
    }
    receiver->AddProtocol(protocol);
    // Through the device interface: the plug-in decides what the rate means for it.
    receiver->GetDevice()->SetBaudRate(target.baudRate);
    if (!receiver->Open())
    {
        receiver->Destroy();
        return nullptr;
    }
    return receiver;
}

} // namespace

CVXReceiver* SwitchReceiverProtocol(CVXCore& core, CVXReceiver* old, const ProtocolSwitchTarget& target,
                                    const std::function<void()>& beforeOldGoes)
{
    if (old == nullptr || old->GetDevice() == nullptr)
    {
        return nullptr;
    }
    CVXPluginDll* dll = nullptr;
    for (CVXPluginDll* candidate : core.GetDeviceDlls())
    {
        if (dll == nullptr && IsSerialDll(candidate))
        {
            dll = candidate;
        }
    }
    if (dll == nullptr)
    {
        return nullptr;
    }
    // The old receiver as a configuration would keep it: what brings it back when the new one fails.
    CXmlNode saved;
    if (!old->SaveXml(&saved))
    {
        return nullptr;
    }
    const int index = old->GetIndex();
    const std::string oldName = *old->GetName();
    const std::string newName = platform::FormatC(target.nameFormat, {index});
    if (beforeOldGoes)
    {
        beforeOldGoes();
    }
    // The old receiver frees its port and its index for the new one.
    old->Destroy();
    CVXReceiver* receiver = OpenReplacement(core, dll, index, newName, saved.FindChild("Property_List"), target);
    if (receiver != nullptr)
    {
        core.GetSettings().SetProtocolFlags(target.flags[0], target.flags[1], target.flags[2], target.flags[3]);
        return receiver;
    }
    auto* back = new CVXReceiver();
    // Loaded also when its port does not open (it then says it is not connected, and keeps its
    // settings for a later try).
    if (back->LoadXml(&saved))
    {
        core.Print(res::kSwitchFailedRestored, {newName, oldName});
    }
    else
    {
        back->Destroy();
        core.Print(res::kSwitchFailedLost, {newName, oldName});
    }
    return nullptr;
}
