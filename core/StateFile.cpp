// CVXCore's state files: saving and loading a whole configuration, the console bar and tool bars.
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/Core.h"
#include "core/DefaultConfiguration.h"
#include "core/Receiver.h"
#include "core/ViewerRecord.h"
#include "core/WindowSettings.h"
#include "messages/Helpers.h"
#include "platform/Numbers.h"
#include "resources/Strings.h"
#include "xml/XmlNode.h"
#include "xml/XmlTree.h"

namespace
{

// True when the reader had to patch the document up: an element that was never closed or an end
// tag that closed nothing. Such a file was cut off or damaged and is not loaded.
bool IsDamaged(const XmlNode* first)
{
    // An explicit stack holds the child lists still to visit, while siblings are followed in the
    // inner loop, so nesting depth uses no call stack. A null first node gives false.
    std::vector<const XmlNode*> pending{first};
    while (!pending.empty())
    {
        const XmlNode* node = pending.back();
        pending.pop_back();
        for (; node != nullptr; node = node->next)
        {
            // An unmatched tag is recognised by a named node whose text is "Begin" or "End".
            if (!node->name.empty() && (node->text == "Begin" || node->text == "End"))
            {
                return true;
            }
            if (node->child != nullptr)
            {
                pending.push_back(node->child);
            }
        }
    }
    return false;
}

// The top-level elements a state save writes itself.
bool IsStateElement(const CXmlNode& node)
{
    // Keep this list in step with the elements SaveState writes: a name missing here would be
    // carried over from the old file as well, and so appear twice after a save.
    for (const char* name : {"Settings", "Output_Console", "GUI_Bars", "Receiver_List", "Viewer_List"})
    {
        if (node.IsNamed(name))
        {
            return true;
        }
    }
    return false;
}

// A copy of the record with its attributes and children (not its siblings), without handles.
XmlNode* CopyRecord(const XmlNode* from)
{
    // The caller owns the returned record and must hand it on or free it.
    XmlNode* copy = XmlNewNode();
    copy->name = from->name;
    copy->text = from->text;
    // The tail points at the link to fill next, so attributes keep their order without a special
    // case for the first. Attributes are chained through their own attributes member, not through
    // next.
    XmlAttribute** attributeTail = &copy->attributes;
    for (const XmlAttribute* attribute = from->attributes; attribute != nullptr;
         attribute = attribute->attributes)
    {
        XmlAttribute* attributeCopy = XmlNewNode();
        attributeCopy->name = attribute->name;
        attributeCopy->text = attribute->text;
        *attributeTail = attributeCopy;
        attributeTail = &attributeCopy->attributes;
    }
    XmlNode** childTail = &copy->child;
    for (const XmlNode* child = from->child; child != nullptr; child = child->next)
    {
        *childTail = CopyRecord(child); // no deeper than the reader's nesting limit
        childTail = &(*childTail)->next;
    }
    return copy;
}

// The other top-level elements of the workbench file already at path (the plug-ins' defaults and the
// converter's last values when it is "defaults.xml") go to the end of the new document, so that a
// state save never drops them.
void KeepOtherElements(CXmlNode& document, const std::string& path)
{
    std::error_code ec;
    // On a first save there is no file yet, so there is nothing to keep.
    if (!std::filesystem::is_regular_file(path, ec))
    {
        return;
    }
    CXmlNode old;
    // A file that does not parse, is damaged or has a foreign root contributes nothing. The
    // default-settings root is accepted here although LoadStateDocument refuses it, so its
    // elements survive a save over that file.
    if (old.Load(path) == nullptr || IsDamaged(old.GetNode()) ||
        (!old.IsNamed(kStateRootName) && !old.IsNamed(kOlderStateRootName) &&
         !old.IsNamed(kDefaultSettingsRootName)))
    {
        return;
    }
    for (const CXmlNode* child = old.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        if (!child->GetName().empty() && !IsStateElement(*child))
        {
            CXmlNode* kept = document.AppendChild();
            // The old document is destroyed when this function returns, so its nodes have to be
            // copied rather than linked into the new one.
            XmlNode* copy = CopyRecord(child->GetNode());
            XmlNode* target = kept->GetNode();
            // Swapping hands the copied name, attributes and children to the node already linked
            // into the document. The copy receives that node's former contents, and freeing it
            // releases them without touching what was moved.
            std::swap(target->name, copy->name);
            std::swap(target->attributes, copy->attributes);
            std::swap(target->child, copy->child);
            XmlFreeNode(copy);
        }
    }
}

} // namespace

bool CVXCore::SaveState(const std::string& path)
{
    CXmlNode document;
    document.SetName(kStateRootName);
    settings_.WriteXml(document.AppendChild());
    // Tested before AppendChild, so that no empty element is added when there is no console bar.
    if (ui_ != nullptr && ui_->HasConsoleBar())
    {
        WriteOutputConsole(document.AppendChild());
    }
    WriteGuiBars(document.AppendChild());

    CXmlNode* receivers = document.AppendChild();
    receivers->SetName("Receiver_List");
    receivers->SetAttribute("Count", IntToString(CVXReceiver::GetCount()));
    CVXReceiver::SaveAll(receivers->AppendChild());

    CXmlNode* viewers = document.AppendChild();
    viewers->SetName("Viewer_List");
    viewers->SetAttribute("Count", IntToString(CVXViewerRecord::GetCount()));
    CVXViewerRecord::SaveAll(viewers->AppendChild());
    // Has to run before Save, which replaces the very file the other elements are read from, and
    // after the appends above so that they land at the end.
    KeepOtherElements(document, path);

    if (!document.Save(path, kXmlHeader))
    {
        Print("*** Error: the configuration could not be written to %s.", {path});
        return false;
    }
    return true;
}

bool CVXCore::LoadState(const std::string& path)
{
    CXmlNode document;
    // A file that cannot be parsed ends here, before LoadStateDocument closes anything, so the
    // running configuration stays as it is.
    return document.Load(path) != nullptr && LoadStateDocument(document);
}

bool CVXCore::LoadStateFromText(std::string_view text)
{
    CXmlNode document;
    // Takes the same route as a file once parsed, so the built-in configuration passes the same
    // damage and root checks.
    return document.LoadFromString(text) != nullptr && LoadStateDocument(document);
}

bool CVXCore::LoadStateDocument(CXmlNode& document)
{
    // Damage and root name are both checked before anything is closed, so a refused document
    // leaves the open receivers and viewers alone.
    if (IsDamaged(document.GetNode()))
    {
        return false;
    }
    if (!document.IsNamed(kStateRootName) && !document.IsNamed(kOlderStateRootName))
    {
        PrintString("*** Error: incorrect settings file.");
        return false;
    }
    // From here on the current configuration is gone; a root without children still returns false,
    // but with receivers and viewers already closed.
    CloseAllReceivers();
    CloseAllViewers();
    if (ui_ != nullptr)
    {
        ui_->CloseAllMessageDialogs();
    }
    CXmlNode* child = document.GetFirstChild();
    if (child == nullptr)
    {
        return false;
    }
    CXmlNode* outputConsole = nullptr;
    for (; child != nullptr; child = child->GetNextSibling())
    {
        if (child->IsNamed("Settings"))
        {
            settings_.ReadXml(child->GetFirstChild());
        }
        else if (child->IsNamed("Output_Console"))
        {
            // Only remembered here, because SaveState writes this element ahead of Receiver_List
            // and ReadOutputConsole refreshes the receivers, which must be loaded by then. If the
            // element is repeated, the last one counts.
            outputConsole = child;
        }
        else if (child->IsNamed("GUI_Bars"))
        {
            ReadGuiBars(child);
        }
        else if (child->IsNamed("Receiver_List"))
        {
            CVXReceiver::LoadAll(child->GetFirstChild());
        }
        else if (child->IsNamed("Viewer_List"))
        {
            CVXViewerRecord::LoadAll(child->GetFirstChild());
        }
    }
    if (outputConsole != nullptr)
    {
        ReadOutputConsole(outputConsole);
    }
    return true;
}

bool CVXCore::LoadDefaultConfiguration()
{
    return LoadStateFromText(BuiltInDefaultConfigurationSource());
}

bool CVXCore::OpenConfiguration(const std::string& path)
{
    // The path is recorded as the state path only after a successful load; on failure it is
    // cleared, so it does not go on naming a file that was not loaded.
    if (LoadState(path))
    {
        SetStatePath(path);
        return true;
    }
    SetStatePath(std::string());
    // The file is moved first, because the message names where it went.
    const std::string message = ConfigurationNotLoadedMessage(SetAsideConfiguration(path));
    PrintString(message);
    if (ui_ != nullptr)
    {
        ui_->ShowMessage(message);
    }
    // Whether or not the defaults load, the result is false: it tells the caller that the
    // requested file was not used.
    LoadDefaultConfiguration();
    return false;
}

std::string CVXCore::SetAsideConfiguration(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path file(path);
    // An empty result means that nothing was set aside, and ConfigurationNotLoadedMessage then
    // leaves out the sentence naming the kept file.
    if (path.empty() || !std::filesystem::is_regular_file(file, ec))
    {
        return {};
    }
    // "defaults.xml" becomes "defaults.not-loaded.xml", then "defaults.not-loaded-2.xml", ...
    for (int n = 1; n < 1000; ++n)
    {
        const std::string suffix =
            n == 1 ? std::string(".not-loaded") : platform::FormatC(".not-loaded-%d", {n});
        const std::filesystem::path aside =
            file.parent_path() / (file.stem().string() + suffix + file.extension().string());
        // Checking the link itself rather than its target makes a dangling symbolic link count as
        // a taken name too.
        if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec)))
        {
            continue;
        }
        // A hard link, then the old name goes: the new name is never taken from someone else.
        std::filesystem::create_hard_link(file, aside, ec);
        // The name was taken between the check above and the link call, so the next number is
        // tried.
        if (ec == std::errc::file_exists)
        {
            continue;
        }
        if (ec)
        {
            // Some file systems have no hard links; a plain rename then does the move, and if that
            // fails as well the file stays where it was.
            std::filesystem::rename(file, aside, ec);
            return ec ? std::string() : aside.string();
        }
        std::filesystem::remove(file, ec);
        return aside.string();
    }
    // Reached only when all 999 candidate names are taken.
    return {};
}

std::string CVXCore::ConfigurationNotLoadedMessage(const std::string& keptAs)
{
    std::string message(res::kConfigurationNotLoaded);
    if (!keptAs.empty())
    {
        message += platform::FormatC(res::kConfigurationKeptAs, {keptAs});
    }
    return message;
}

void CVXCore::WriteOutputConsole(CXmlNode* node)
{
    if (node == nullptr || ui_ == nullptr || !ui_->HasConsoleBar())
    {
        return;
    }
    node->SetName("Output_Console");
    const bool docked = ui_->IsConsoleBarDocked();
    node->SetAttribute("Visible", IntToString(ui_->IsConsoleBarVisible() ? 1 : 0));
    node->SetAttribute("Docked", IntToString(docked ? 1 : 0));
    node->SetAttribute("NavConTimeInUTC", IntToString(ui_->GetNavTimeInUtc() ? 1 : 0));
    CXmlNode* window = node->AppendChild();
    // Only the placement for the bar's present mode is stored, and the element name tells which;
    // ReadOutputConsole picks the same name from the Docked attribute.
    window->SetName(docked ? "DockWindow" : "FloatWindow");
    WindowPlacement placement;
    // Without a placement the window element stays empty, and reading it back leaves the bar where
    // it is.
    if (ui_->GetConsoleBarPlacement(docked, &placement))
    {
        WriteWindowSettings(window->AppendChild(), placement);
    }
}

void CVXCore::ReadOutputConsole(CXmlNode* node)
{
    if (node == nullptr || ui_ == nullptr || !ui_->HasConsoleBar())
    {
        return;
    }
    const std::string& visible = node->GetAttribute("Visible");
    // A missing attribute leaves the bar's visibility unchanged, while a missing Docked below
    // counts as docked.
    if (!visible.empty())
    {
        ui_->ShowConsoleBar(StringToInt(visible) == 1);
    }
    const std::string& dockedText = node->GetAttribute("Docked");
    const bool docked = dockedText.empty() || StringToInt(dockedText) == 1;
    // Set before the refresh, so that the receivers are refreshed with the new time setting in
    // force.
    ui_->SetNavTimeInUtc(StringToInt(node->GetAttribute("NavConTimeInUTC")) != 0);
    CVXReceiver::RefreshAll();
    CXmlNode* window = node->FindChild(docked ? "DockWindow" : "FloatWindow");
    CXmlNode* settings = window != nullptr ? window->FindChild("WindowSettings") : nullptr;
    if (settings == nullptr)
    {
        return; // the bar stays where it was
    }
    WindowPlacement placement;
    // Starts from the bar's current placement, and the stored settings are then read over it.
    ui_->GetConsoleBarPlacement(docked, &placement);
    ReadWindowSettings(settings, &placement);
    ui_->SetConsoleBarPlacement(docked, placement);
}

void CVXCore::WriteGuiBars(CXmlNode* node)
{
    if (node == nullptr || ui_ == nullptr)
    {
        return;
    }
    node->SetName("GUI_Bars");
    node->SetAttribute("Toolbar_Visible", IntToString(ui_->IsToolBarVisible() ? 1 : 0));
    node->SetAttribute("Statusbar_Visible", IntToString(ui_->IsStatusBarVisible() ? 1 : 0));
}

bool CVXCore::ReadGuiBars(CXmlNode* node)
{
    // False means the element is not the expected one; without a user interface the result is
    // still true, though nothing is applied.
    if (node == nullptr || !node->IsNamed("GUI_Bars"))
    {
        return false;
    }
    if (ui_ != nullptr)
    {
        ui_->ShowToolBar(StringToInt(node->GetAttribute("Toolbar_Visible")) != 0);
        ui_->ShowStatusBar(StringToInt(node->GetAttribute("Statusbar_Visible")) != 0);
    }
    return true;
}
