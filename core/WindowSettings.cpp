// Writing and reading the WindowSettings element.
#include "core/WindowSettings.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "messages/Helpers.h"
#include "platform/Numbers.h"
#include "xml/XmlNode.h"

namespace
{

// Turns one window placement into four child elements with integer attributes and back. Writing
// appends the children in a fixed order, while reading finds them by name in whatever order they
// come, so the caller fills the placement with defaults first. Coordinates pass a range check
// before they reach the placement; flags and show command do not. Reading does not compare
// opposite sides, so a caller that needs a proper rectangle asks IsUsableRectangle afterwards.
void SetInt(CXmlNode* node, const char* name, std::int64_t value)
{
    // An unsigned value above 2147483647 wraps to a negative one here: 4294967295 is written as
    // -1.
    node->SetAttribute(name, IntToString(static_cast<int>(value)));
}

std::int32_t GetInt(const CXmlNode* node, const char* name)
{
    return StringToInt(node->GetAttribute(name));
}

// The named coordinates of the node into the fields, all or (when one lies out of range) none.
bool ReadCoordinates(const CXmlNode* node,
                     std::initializer_list<std::pair<const char*, std::int32_t*>> fields)
{
    // Values are collected here first, so a bad last coordinate cannot leave the earlier fields
    // changed. There is room for four; a longer list would make at() throw.
    std::array<std::int64_t, 4> values{};
    std::size_t i = 0;
    for (const auto& [name, field] : fields)
    {
        values.at(i) = platform::ParseInt64Prefix(node->GetAttribute(name));
        // The check runs on 64 bits, before narrowing: 4294967296 would turn into 0 as a 32-bit
        // value and pass.
        if (values[i] < -kMaxWindowCoordinate || values[i] > kMaxWindowCoordinate)
        {
            return false;
        }
        ++i;
    }
    i = 0;
    for (const auto& [name, field] : fields)
    {
        *field = static_cast<std::int32_t>(values[i++]);
    }
    return true;
}

} // namespace

bool IsUsableRectangle(const WindowPlacement& placement)
{
    const auto within = [](std::int32_t value)
    { return value >= -kMaxWindowCoordinate && value <= kMaxWindowCoordinate; };
    // Equal sides pass, so an empty rectangle counts as usable; left 200 with right 100 does not.
    return within(placement.left) && within(placement.right) && within(placement.top) &&
           within(placement.bottom) && placement.left <= placement.right && placement.top <= placement.bottom;
}

void WriteWindowSettings(CXmlNode* node, const WindowPlacement& placement)
{
    if (node == nullptr)
    {
        return;
    }
    node->SetName("WindowSettings");
    // Children are appended without looking for existing ones, so a node should be written only
    // once.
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
    // A child that occurs twice is applied twice, and the later accepted one wins.
    for (const CXmlNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        const std::string& name = child->GetName();
        if (name == "Position")
        {
            ReadCoordinates(child, {{"Left", &placement->left},
                                    {"Right", &placement->right},
                                    {"Top", &placement->top},
                                    {"Bottom", &placement->bottom}});
        }
        else if (name == "MaxPosition")
        {
            ReadCoordinates(child, {{"X", &placement->maxX}, {"Y", &placement->maxY}});
        }
        else if (name == "MinPosition")
        {
            ReadCoordinates(child, {{"X", &placement->minX}, {"Y", &placement->minY}});
        }
        else if (name == "Configuration")
        {
            // The cast undoes the wrap made by SetInt: -1 becomes 4294967295 again.
            placement->flags = static_cast<std::uint32_t>(GetInt(child, "Flags"));
            placement->showCmd = static_cast<std::uint32_t>(GetInt(child, "ShowCmd"));
        }
    }
}
