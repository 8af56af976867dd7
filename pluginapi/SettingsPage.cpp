// The settings-page slot of plug-in objects.
#include "pluginapi/SettingsPage.h"

// Keeps one settings page and answers the settings-window operations through it; without a page,
// Apply, IsModified and Destroy answer false, while IsValid and Update answer true.
WindowHandle CSettingsPageSlot::Show(std::unique_ptr<IPluginSettingsPage> page)
{
    // The assignment deletes an earlier page, even when the new one is null.
    page_ = std::move(page);
    if (page_ == nullptr)
    {
        return nullptr;
    }
    page_->Load();
    return page_->GetWindow();
}

bool CSettingsPageSlot::Apply()
{
    return page_ != nullptr && page_->Store();
}

bool CSettingsPageSlot::IsModified()
{
    return page_ != nullptr && page_->IsModified();
}

bool CSettingsPageSlot::IsValid()
{
    return page_ == nullptr || page_->IsValid();
}

bool CSettingsPageSlot::Destroy()
{
    const bool had = page_ != nullptr;
    page_.reset();
    return had;
}

bool CSettingsPageSlot::Update()
{
    if (page_ != nullptr)
    {
        page_->Load();
    }
    return true;
}
