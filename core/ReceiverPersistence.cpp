// CVXReceiver's "Receiver" element of the state file: saving and loading one receiver and all of them.
#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/PropertyXml.h"
#include "core/Receiver.h"
#include "core/WindowSettings.h"
#include "messages/Helpers.h"
#include "platform/Numbers.h"
#include "pluginapi/PluginObject.h"
#include "protocols/framework/Protocol.h"
#include "xml/XmlNode.h"

// Saves a receiver as a "Receiver" element with its name, DLL, index and child nodes for window,
// properties and protocols, and rebuilds a receiver from such an element. Loading closes the
// receiver, creates it from the DLL, restores protocols and properties, opens the device and
// applies the window placement last. SaveAll and LoadAll repeat this over sibling elements. A
// receiver without a device is not saved, and its element stays untouched for the next one.
bool CVXReceiver::SaveXml(CXmlNode* element)
{
    if (device_ == nullptr || element == nullptr)
    {
        return false;
    }
    element->SetName("Receiver");
    element->SetAttribute("Name", name_);
    element->SetAttribute("DLL", dll_ != nullptr ? dll_->GetName() : std::string());
    element->SetAttribute("Index", IntToString(index_.load()));
    // The window child stays unnamed (and so unwritten) when the device has no window.
    WriteWindowXml(element->AppendChild());
    WritePropertiesXml(element->AppendChild());
    WriteProtocolsXml(element->AppendChild());
    return true;
}

void CVXReceiver::WriteWindowXml(CXmlNode* node)
{
    CVXCore* core = CVXCore::Instance();
    IUserInterface* ui = core != nullptr ? core->GetUi() : nullptr;
    WindowPlacement placement;
    if (deviceWindow_ != nullptr && ui != nullptr && ui->GetWindowPlacement(deviceWindow_, &placement))
    {
        WriteWindowSettings(node, placement);
    }
}

void CVXReceiver::WritePropertiesXml(CXmlNode* node)
{
    node->SetName("Property_List");
    const int count = device_ != nullptr ? device_->GetPropertyCount() : 0;
    node->SetAttribute("PropertyCount", IntToString(count));
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        std::vector<std::string> values;
        // A property that cannot be read is left out, but the others keep their index. With three
        // properties and the second unreadable, 0 and 2 are written while PropertyCount still says
        // 3.
        if (!device_->GetProperty(i, &name, &values))
        {
            continue;
        }
        WritePropertyXml(node->AppendChild(), i, name, values);
    }
}

void CVXReceiver::WriteProtocolsXml(CXmlNode* node)
{
    node->SetName("Protocol_List");
    const int count = GetProtocolCount();
    node->SetAttribute("ProtocolCount", IntToString(count));
    for (int i = 0; i < count; ++i)
    {
        CXmlNode* protocol = node->AppendChild();
        protocol->SetName("Protocol");
        // The key name is all that is saved of a protocol; ReadProtocolsXml finds the protocol
        // again by it.
        protocol->SetAttribute("Name", GetProtocol(i)->GetKeyName());
    }
}

bool CVXReceiver::LoadXml(CXmlNode* element)
{
    if (element == nullptr)
    {
        return false;
    }
    // Closing comes before the element's name is checked, so a wrong element also leaves the
    // receiver closed.
    Close();
    if (element->GetName() != "Receiver")
    {
        return false;
    }
    const std::string name = element->GetAttribute("Name");
    const std::string dllName = element->GetAttribute("DLL");
    const int index = StringToInt(element->GetAttribute("Index"));
    SetName(name);
    CVXCore* core = CVXCore::Instance();
    CVXPluginDll* dll = core != nullptr ? core->FindDeviceDll(dllName) : nullptr;
    if (dll == nullptr || !Create(dll, index, false))
    {
        return false;
    }
    CXmlNode* child = element->GetFirstChild();
    // An element without children counts as a failure even though Create has succeeded; LoadAll
    // then destroys the receiver.
    if (child == nullptr)
    {
        return false;
    }
    CXmlNode* windowSettings = nullptr;
    for (; child != nullptr; child = child->GetNextSibling())
    {
        const std::string& childName = child->GetName();
        if (childName == "Protocol_List")
        {
            ReadProtocolsXml(child->GetFirstChild());
        }
        else if (childName == "WindowSettings")
        {
            // Only remembered here: SaveXml writes the window child first, but the placement can
            // be applied only to an existing device window, so it waits until Open has succeeded.
            windowSettings = child;
        }
        else if (childName == "Property_List")
        {
            ReadPropertiesXml(child->GetFirstChild());
        }
    }
    // Opened after the loop, so the protocols and properties are already in place whatever the
    // order of the children.
    if (!Open())
    {
        // An unplugged adapter: the receiver stays with its settings, to be opened (and saved) later.
        Print(platform::FormatC("Receiver \"%s\" is not connected.", {name_}));
        return true;
    }
    if (windowSettings != nullptr)
    {
        ReadWindowXml(windowSettings);
    }
    return true;
}

void CVXReceiver::ReadWindowXml(CXmlNode* node)
{
    CVXCore* core = CVXCore::Instance();
    IUserInterface* ui = core != nullptr ? core->GetUi() : nullptr;
    WindowPlacement placement;
    if (deviceWindow_ != nullptr && ui != nullptr && ui->GetWindowPlacement(deviceWindow_, &placement))
    {
        // The placement already holds the window's current values when the saved settings are read
        // into it.
        ReadWindowSettings(node, &placement);
        ui->SetWindowPlacement(deviceWindow_, placement);
    }
}

void CVXReceiver::ReadProtocolsXml(CXmlNode* first)
{
    CVXCore* core = CVXCore::Instance();
    // Only the first node's element name is checked; its siblings are taken by their Name
    // attribute alone.
    if (first == nullptr || first->GetName() != "Protocol" || core == nullptr)
    {
        return;
    }
    for (CXmlNode* node = first; node != nullptr; node = node->GetNextSibling())
    {
        // A name the core does not know is skipped, and the remaining protocols are still added.
        if (CProtocol* protocol = core->GetProtocolByName(node->GetAttribute("Name"), false))
        {
            AddProtocol(protocol);
        }
    }
}

void CVXReceiver::ReadPropertiesXml(CXmlNode* first)
{
    if (device_ == nullptr || first == nullptr || first->GetName() != "Property")
    {
        return;
    }
    for (CXmlNode* node = first; node != nullptr; node = node->GetNextSibling())
    {
        // The index comes from the attribute, not from the position in the list, so gaps left by
        // WritePropertiesXml do not shift later properties.
        device_->SetProperty(StringToInt(node->GetAttribute("Index")), node->GetAttribute("Name"),
                             ReadPropertyValues(node));
    }
}

// One failure makes the result false but does not undo the others: if the second of three elements
// fails, the first and third receivers stay. An empty list gives true.
bool CVXReceiver::LoadAll(CXmlNode* first)
{
    bool all = true;
    for (CXmlNode* node = first; node != nullptr; node = node->GetNextSibling())
    {
        auto* receiver = new CVXReceiver();
        if (!receiver->LoadXml(node))
        {
            // Named, dropped, and the next one loads all the same.
            receiver->Print(platform::FormatC("*** Error: receiver \"%s\" could not be loaded.",
                                              {node->GetAttribute("Name")}));
            receiver->Destroy();
            all = false;
        }
    }
    return all;
}

bool CVXReceiver::SaveAll(CXmlNode* node)
{
    if (node == nullptr)
    {
        return false;
    }
    // The walk ends at the first position for which GetAt gives null.
    for (int i = 0; CVXReceiver* receiver = GetAt(i); ++i)
    {
        if (receiver->SaveXml(node))
        {
            // A new node is added only after a successful save. If the second of three receivers
            // has no device, the third takes the node offered to it, and one unnamed node is left
            // at the end.
            node = node->AppendSibling();
        }
    }
    return true;
}
