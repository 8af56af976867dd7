// CVXCore's state files: saving and loading a whole configuration, the console bar and tool bars.
#include <vector>

#include "core/Core.h"
#include "core/DefaultConfiguration.h"
#include "core/Receiver.h"
#include "core/ViewerRecord.h"
#include "core/WindowSettings.h"
#include "messages/Helpers.h"
#include "xml/XmlNode.h"

namespace
{

constexpr const char* kRootName = "Sarlo_Workbench_State_File";
constexpr const char* kOlderRootName = "Vexlar_State_File";

// True when the reader had to patch the document up: an element that was never closed or an end
// tag that closed nothing. Such a file was cut off or damaged and is not loaded.
bool IsDamaged(const XmlNode* first)
{
    std::vector<const XmlNode*> pending{first};
    while (!pending.empty())
    {
        const XmlNode* node = pending.back();
        pending.pop_back();
        for (; node != nullptr; node = node->next)
        {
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

} // namespace

bool CVXCore::SaveState(const std::string& path)
{
    CXmlNode document;
    document.SetName(kRootName);
    settings_.WriteXml(document.AppendChild());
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
    return document.Load(path) != nullptr && LoadStateDocument(document);
}

bool CVXCore::LoadStateFromText(std::string_view text)
{
    CXmlNode document;
    return document.LoadFromString(text) != nullptr && LoadStateDocument(document);
}

bool CVXCore::LoadStateDocument(CXmlNode& document)
{
    if (IsDamaged(document.GetNode()))
    {
        return false;
    }
    if (!document.IsNamed(kRootName) && !document.IsNamed(kOlderRootName))
    {
        PrintString("*** Error: incorrect settings file.");
        return false;
    }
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
    if (LoadState(path))
    {
        SetStatePath(path);
        return true;
    }
    SetStatePath(std::string());
    if (ui_ != nullptr)
    {
        ui_->ShowMessage("The saved configuration could not be loaded, loading the default configuration.");
    }
    LoadDefaultConfiguration();
    return false;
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
    window->SetName(docked ? "DockWindow" : "FloatWindow");
    WindowPlacement placement;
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
    if (!visible.empty())
    {
        ui_->ShowConsoleBar(StringToInt(visible) == 1);
    }
    const std::string& dockedText = node->GetAttribute("Docked");
    const bool docked = dockedText.empty() || StringToInt(dockedText) == 1;
    ui_->SetNavTimeInUtc(StringToInt(node->GetAttribute("NavConTimeInUTC")) != 0);
    CVXReceiver::RefreshAll();
    CXmlNode* window = node->FindChild(docked ? "DockWindow" : "FloatWindow");
    CXmlNode* settings = window != nullptr ? window->FindChild("WindowSettings") : nullptr;
    if (settings == nullptr)
    {
        return; // the bar stays where it was
    }
    WindowPlacement placement;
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
