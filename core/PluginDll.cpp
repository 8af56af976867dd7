// CVXPluginDll: loading with export and version checks, instances, unloading and plug-in defaults.
#include "core/PluginDll.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/Core.h"
#include "core/DefaultConfiguration.h"
#include "core/PropertyXml.h"
#include "platform/Numbers.h"
#include "xml/XmlNode.h"
#include "xml/XmlTree.h"

namespace
{

// Lines go out pre-formatted: file names must never act as a format.
void Report(const std::string& line)
{
    // Without a core there is no console to print to and the line is dropped, so plug-ins can
    // still be unloaded when the core is gone.
    if (CVXCore* core = CVXCore::Instance())
    {
        core->PrintString(line);
    }
}

VXHostFactory* HostFactory()
{
    CVXCore* core = CVXCore::Instance();
    return core != nullptr ? core->GetHostFactory() : nullptr;
}

// The empty string stands for "no core"; ApplyDefaults and SaveDefaults both take an empty path as
// nothing to do and return false.
std::string DefaultsPath()
{
    CVXCore* core = CVXCore::Instance();
    return core != nullptr ? core->GetDefaultSettingsPath() : std::string();
}

// True when path names a regular file directly inside the plug-in folder (after resolving links).
bool IsInPluginFolder(const std::string& path)
{
    CVXCore* core = CVXCore::Instance();
    if (core == nullptr)
    {
        return false;
    }
    std::error_code ec;
    // canonical needs an existing path, so a missing folder or file ends in false here. Both sides
    // are resolved before they are compared: a link in the folder that points elsewhere is
    // refused, and so is plugins/sub/A.dll, whose parent is plugins/sub.
    const auto folder = std::filesystem::canonical(core->GetPluginFolder(), ec);
    if (ec)
    {
        return false;
    }
    const auto file = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec))
    {
        return false;
    }
    return file.parent_path() == folder;
}

// "defaults.xml" may also be the default configuration: plug-in entries live under either root.
bool IsPluginEntryRoot(const CXmlNode& root)
{
    return IsDefaultsFileRoot(root.GetName());
}

} // namespace

// The part before the first dot, as text: "v2.10" gives "v2". A version without a dot gives an
// empty string, not the whole version.
std::string GetMajorVersion(const std::string& version)
{
    const std::size_t dot = version.find('.');
    return dot == std::string::npos ? std::string() : version.substr(0, dot);
}

bool CheckDeviceVersion(const VXPluginObject* object)
{
    if (object == nullptr)
    {
        return false;
    }
    return GetMajorVersion(object->GetInterfaceVersion()) == GetMajorVersion(kDeviceInterfaceVersion);
}

bool CheckViewerVersion(const VXPluginObject* object)
{
    if (object == nullptr)
    {
        return false;
    }
    const std::string& version = object->GetInterfaceVersion();
    // The second test compares the whole string: "v2.2" is refused even when its major part
    // matches, while "v2.20" is judged by its major part alone.
    return GetMajorVersion(version) == GetMajorVersion(kViewerInterfaceVersion) && version != "v2.2";
}

CVXPluginDll::~CVXPluginDll()
{
    // Also closes a module that Load opened and then rejected, since Load returns false without
    // closing it. Unload still refuses while counted instances are out.
    if (module_.IsOpen())
    {
        Unload();
    }
}

// Runs the checks in order, from the path through the exports to the interface version of a first
// instance. That instance is kept: it answers for the plug-in's kind, capabilities and settings
// window, and device instances copy its properties.
bool CVXPluginDll::Load(const std::string& path)
{
    if (module_.IsOpen())
    {
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    // Set before the checks because their messages use it. It is also the key of the plug-in's
    // entry in the defaults file: "plugins/FixTable.dll" is looked up as "FixTable.dll".
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);

    if (!IsInPluginFolder(path))
    {
        Report(platform::FormatC("DLL %s refused: only the plugins folder is loaded.", {name_}));
        return false;
    }
    if (!module_.Open(path))
    {
        Report(platform::FormatC("Not valid DLL: %s.", {name_}));
        return false;
    }
    auto versionFn = module_.Function<VXPluginDll_VersionFn>("VXPluginDll_Version");
    if (versionFn == nullptr)
    {
        lastMessage_ = platform::FormatC("Not Sarlo Analyzer plugin DLL: %s.", {name_});
        Report(lastMessage_);
        return false;
    }
    versionFn(&version_);
    if (GetMajorVersion(version_) != GetMajorVersion(kPluginApiVersion))
    {
        Report(platform::FormatC("Incorrect plugin API version %s (%s).", {version_, name_}));
        return false;
    }

    // From here on failures are collected instead of returned, so they all end in the common
    // "loading failed" line below.
    bool failed = false;
    if (auto typeFn = module_.Function<VXPluginDll_TypeFn>("VXPluginDll_Type"))
    {
        typeFn(&type_);
        if (type_ != kPluginTypeDevice && type_ != kPluginTypeViewer)
        {
            Report(platform::FormatC("Unknown plugin type %d in DLL %s.", {type_, name_}));
            failed = true;
        }
    }
    else
    {
        failed = true;
    }
    if (auto descriptionFn = module_.Function<VXPluginDll_DescriptionFn>("VXPluginDll_Description"))
    {
        descriptionFn(&description_);
    }
    else
    {
        failed = true;
    }
    createFunction_ = module_.Function<VXPluginDll_CreateInstanceFn>("VXPluginDll_CreateInstance");
    // The plug-in is not asked for an object once a check has failed. The null test that follows
    // then covers a missing export as well as a creation that gave nothing.
    if (!failed && createFunction_ != nullptr)
    {
        createFunction_(&firstInstance_);
    }
    if (firstInstance_ == nullptr)
    {
        failed = true;
    }
    if (!failed)
    {
        // Only the two known types get this far, so anything that is not a device is a viewer.
        const bool versionOk = type_ == kPluginTypeDevice ? CheckDeviceVersion(firstInstance_)
                                                          : CheckViewerVersion(firstInstance_);
        if (!versionOk)
        {
            Report(platform::FormatC("Incorrect DLL %s loaded successfully.", {name_}));
            failed = true;
        }
        else
        {
            ApplyDefaults(firstInstance_, DefaultsPath());
        }
    }
    if (failed)
    {
        Report(platform::FormatC("DLL loading failed: %s.", {name_}));
        return false;
    }
    // Initialize comes after the defaults, the same order as in CreateInstance. The first instance
    // is not added to instanceCount_.
    firstInstance_->Initialize(this, HostFactory());
    Report(platform::FormatC("DLL %s loaded successfully.", {name_}));
    return true;
}

bool CVXPluginDll::Unload()
{
    // The count covers only objects from CreateInstance, so zero means that at most the first
    // instance is left. With two viewers still open the call reports 2 and returns false.
    const std::int32_t count = instanceCount_.load();
    if (module_.IsOpen() && count <= 0)
    {
        if (firstInstance_ != nullptr)
        {
            // The object's code lives in the module, so it has to be released before the module is
            // closed; createFunction_ points into the module too and is cleared for the same
            // reason.
            firstInstance_->Release();
        }
        firstInstance_ = nullptr;
        instanceCount_.store(0);
        createFunction_ = nullptr;
        module_.Close();
        Report(platform::FormatC("DLL %s unloaded successfully.", {name_}));
        return true;
    }
    if (count != 0)
    {
        Report(platform::FormatC("Reference counter %ld in library \"%s\" unload.", {count, name_}));
    }
    return false;
}

VXPluginObject* CVXPluginDll::CreateInstance()
{
    VXPluginObject* object = nullptr;
    if (createFunction_ != nullptr && firstInstance_ != nullptr)
    {
        createFunction_(&object);
    }
    if (object == nullptr)
    {
        Report(platform::FormatC("Creation of new plugin instance failed! (%s)", {name_}));
        return nullptr;
    }
    // Every instance is counted, so that the release of any of them balances its creation.
    instanceCount_.fetch_add(1);
    if (type_ == kPluginTypeViewer)
    {
        // A viewer reads the defaults file again for each new instance, so it gets what
        // SaveDefaults last wrote.
        ApplyDefaults(object, DefaultsPath());
    }
    else
    {
        // Must come before the copy, so that whatever it changes in the first instance reaches the
        // new one.
        firstInstance_->ApplySettingsWindow();
        object->CopyProperties(firstInstance_);
    }
    object->Initialize(this, HostFactory());
    return object;
}

// Takes only objects from CreateInstance of this same DLL, or the count no longer balances. The
// first instance is released by Unload.
void CVXPluginDll::ReleaseInstance(VXPluginObject* object)
{
    if (object == nullptr)
    {
        return;
    }
    // Released before the count goes down, so Unload cannot see zero and close the module while
    // this call is still running in it.
    object->Release();
    instanceCount_.fetch_sub(1);
}

WindowHandle CVXPluginDll::CreateSettingsWindow(WindowHandle parent)
{
    return firstInstance_ != nullptr ? firstInstance_->CreateSettingsWindow(1, parent) : nullptr;
}

bool CVXPluginDll::DestroySettingsWindow(int argument)
{
    return firstInstance_ != nullptr && firstInstance_->DestroySettingsWindow(argument);
}

void CVXPluginDll::GetKindGuid(platform::Guid* out) const
{
    if (out != nullptr)
    {
        *out = GetKindGuid();
    }
}

platform::Guid CVXPluginDll::GetKindGuid() const
{
    return firstInstance_ != nullptr ? firstInstance_->GetKindGuid() : platform::Guid{};
}

bool CVXPluginDll::HasCapability(int n) const
{
    return firstInstance_ != nullptr && firstInstance_->HasCapability(n);
}

// Sets the properties stored for this DLL on the object, or on the first instance when object is
// null. True means an entry was found, even one without properties.
bool CVXPluginDll::ApplyDefaults(VXPluginObject* object, const std::string& path)
{
    if (object == nullptr)
    {
        object = firstInstance_;
    }
    if (object == nullptr || path.empty())
    {
        return false;
    }
    CXmlNode document;
    CXmlNode* root = document.Load(path);
    if (root == nullptr || !IsPluginEntryRoot(*root))
    {
        return false;
    }
    CXmlNode* entry = root->GetFirstChild();
    // Only direct children of the root are searched, so a Viewer inside the Viewer_List of a
    // default configuration does not match. The first entry with the name wins.
    while (entry != nullptr && entry->GetAttribute("DLL") != name_)
    {
        entry = entry->GetNextSibling();
    }
    if (entry == nullptr)
    {
        return false;
    }
    const int count = platform::ParseIntPrefix(entry->GetAttribute("PropertyCount"));
    int walked = 0;
    // The count limits the children visited, not the properties set: with a count of 2, one other
    // element followed by two properties sets only the first property. A count that is too high
    // ends at the last child.
    for (CXmlNode* child = entry->GetFirstChild(); child != nullptr && walked < count;
         child = child->GetNextSibling(), ++walked)
    {
        if (child->GetName() != "Property")
        {
            continue;
        }
        object->SetProperty(platform::ParseIntPrefix(child->GetAttribute("Index")),
                            child->GetAttribute("Name"), ReadPropertyValues(child));
    }
    return true;
}

// Reads the whole file, replaces this plug-in's entry and writes everything back, so the entries
// of other plug-ins are kept.
bool CVXPluginDll::SaveDefaults(VXPluginObject* object)
{
    if (object == nullptr)
    {
        return false;
    }
    const std::string path = DefaultsPath();
    if (path.empty())
    {
        return false;
    }
    CXmlNode document;
    CXmlNode* root = document.Load(path);
    CXmlNode* entry = nullptr;
    if (root != nullptr && !IsPluginEntryRoot(*root))
    {
        // Some other document: never overwrite it.
        return false;
    }
    if (root != nullptr)
    {
        for (CXmlNode* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        {
            if (child->GetAttribute("DLL") == name_)
            {
                entry = child;
                break;
            }
        }
        if (entry == nullptr)
        {
            entry = root->AppendChild();
        }
    }
    else
    {
        // No readable file: a new document.
        document.LoadFromString("");
        root = &document;
        // This root name is one that IsPluginEntryRoot accepts, so the next load finds the entry.
        root->SetName(kDefaultSettingsRootName);
        entry = root->AppendChild();
    }
    const int count = object->GetPropertyCount();
    entry->SetName("Plugin");
    entry->SetAttribute("DLL", name_);
    entry->SetAttribute("PropertyCount", platform::FormatC("%d", {count}));
    // Old properties have to go first: three new ones appended behind three old ones would make
    // ApplyDefaults stop after the old three.
    entry->DeleteChildren();
    for (int i = 0; i < count; ++i)
    {
        // Fresh for each property, so nothing carries over from the one before. One child is
        // written per index, which keeps PropertyCount equal to the number of children.
        std::string name;
        std::vector<std::string> values;
        object->GetProperty(i, &name, &values);
        WritePropertyXml(entry->AppendChild(), i, name, values);
    }
    return root->Save(path, kXmlHeader);
}
