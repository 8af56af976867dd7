// Writing and reading the WindowSettings element.
#include "core/WindowSettings.h"

#include "messages/Helpers.h"
#include "xml/XmlNode.h"

namespace
{

void SetInt(CXmlNode* node, const char* name, std::int64_t value)
{
    node->SetAttribute(name, IntToString(static_cast<int>(value)));
}

std::int32_t GetInt(const CXmlNode* node, const char* name)
{
    return StringToInt(node->GetAttribute(name));
}

} // namespace

void WriteWindowSettings(CXmlNode* node, const WindowPlacement& placement)
{
    if (node == nullptr)
    {
        return;
    }
    node->SetName("WindowSettings");
    CXmlNode* position = node->AppendChild();
    position->SetName("Position");
    SetInt(position, "Left", placement.left);
    SetInt(position, "Right", placement.right);
    SetInt(position, "Top", placement.top);
    SetInt(position, "Bottom", placement.bottom);
    CXmlNode* maxPosition = node->AppendChild();
    maxPosition->SetName("MaxPosition");
    SetInt(maxPosition, "X", placement.maxX);
    SetInt(maxPosition, "Y", placement.maxY);
    CXmlNode* minPosition = node->AppendChild();
    minPosition->SetName("MinPosition");
    SetInt(minPosition, "X", placement.minX);
    SetInt(minPosition, "Y", placement.minY);
    CXmlNode* configuration = node->AppendChild();
    configuration->SetName("Configuration");
    SetInt(configuration, "Flags", placement.flags);
    SetInt(configuration, "ShowCmd", placement.showCmd);
}

void ReadWindowSettings(const CXmlNode* node, WindowPlacement* placement)
{
    if (node == nullptr || placement == nullptr)
    {
        return;
    }
    for (const CXmlNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        const std::string& name = child->GetName();
        if (name == "Position")
        {
            placement->left = GetInt(child, "Left");
            placement->right = GetInt(child, "Right");
            placement->top = GetInt(child, "Top");
            placement->bottom = GetInt(child, "Bottom");
        }
        else if (name == "MaxPosition")
        {
            placement->maxX = GetInt(child, "X");
            placement->maxY = GetInt(child, "Y");
        }
        else if (name == "MinPosition")
        {
            placement->minX = GetInt(child, "X");
            placement->minY = GetInt(child, "Y");
        }
        else if (name == "Configuration")
        {
            placement->flags = static_cast<std::uint32_t>(GetInt(child, "Flags"));
            placement->showCmd = static_cast<std::uint32_t>(GetInt(child, "ShowCmd"));
        }
    }
}
