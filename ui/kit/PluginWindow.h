// The Qt side of WindowHandle, shared by the host's windows and the plug-ins' Qt code: the one
// conversion between handles and widgets, and the base of a plug-in's Qt settings page.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pluginapi/PluginObject.h"
#include "pluginapi/SettingsPage.h"

// A handle always carries a QWidget* itself: convert a derived widget to QWidget* first, since a
// class with several bases may not sit at the start of the object.
inline WindowHandle HandleFromWidget(QWidget* widget)
{
    return static_cast<void*>(widget);
}

inline QWidget* WidgetFromHandle(WindowHandle handle)
{
    return static_cast<QWidget*>(handle);
}

// A handle is used only while it names a live widget of this program; null otherwise.
inline QWidget* LiveWidget(WindowHandle handle)
{
    QWidget* widget = WidgetFromHandle(handle);
    return widget != nullptr && QApplication::allWidgets().contains(widget) ? widget : nullptr;
}

// A plug-in object's settings page on a plain QWidget made as a child of the host's frame. The derived
// page builds its controls on Widget(), fills them in Fill and reads them in Save, and reports every
// user change with MarkModified. The widget may go with its parent before the page: then the page
// has no window and stores nothing.
class CQtSettingsPage : public IPluginSettingsPage
{
public:
    CQtSettingsPage(VXPluginObject& object, WindowHandle parent)
        : object_(object), widget_(new QWidget(WidgetFromHandle(parent)))
    {
    }
    ~CQtSettingsPage() override { delete widget_.data(); }
    CQtSettingsPage(const CQtSettingsPage&) = delete;
    CQtSettingsPage& operator=(const CQtSettingsPage&) = delete;

    WindowHandle GetWindow() override { return HandleFromWidget(widget_.data()); }
    void Load() override
    {
        if (widget_ == nullptr)
        {
            return;
        }
        filling_ = true;
        Fill();
        filling_ = false;
        modified_ = false;
    }
    // Saved values leave the page unmodified.
    bool Store() override
    {
        if (widget_ == nullptr || !Save())
        {
            return false;
        }
        modified_ = false;
        return true;
    }
    bool IsModified() override { return modified_; }

protected:
    // The page's widget (null once gone).
    QWidget* Widget() const { return widget_.data(); }
    // The object's values into the controls / the controls' values into the object (false when it
    // refused one). Called only while the widget lives.
    virtual void Fill() = 0;
    virtual bool Save() = 0;
    // The object's property of that index through the plug-in interface: its first value ("" when
    // none) / a new value (false when the object refused it).
    std::string PropertyValue(int index)
    {
        std::string name;
        std::vector<std::string> values;
        return object_.GetProperty(index, &name, &values) && !values.empty() ? values.front() : std::string();
    }
    bool SetPropertyValue(int index, const std::string& value)
    {
        std::string name;
        std::vector<std::string> values;
        return object_.GetProperty(index, &name, &values) && object_.SetProperty(index, name, {value});
    }
    // A control changed; changes made by Fill do not count.
    void MarkModified()
    {
        if (!filling_)
        {
            modified_ = true;
        }
    }

private:
    VXPluginObject& object_;
    QPointer<QWidget> widget_;
    bool filling_ = false;
    bool modified_ = false;
};

// The page of type Page (a CQtSettingsPage made from the object and the parent handle, then the
// arguments), or null without a parent.
template <class Page, class Object, class... Args>
std::unique_ptr<IPluginSettingsPage> MakeQtSettingsPage(Object& object, WindowHandle parent, Args&&... args)
{
    if (WidgetFromHandle(parent) == nullptr)
    {
        return nullptr;
    }
    return std::make_unique<Page>(object, parent, std::forward<Args>(args)...);
}
