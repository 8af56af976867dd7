// CConnectionForm: the "New Connection" dialog. The user picks a device plug-in, sets the device up
// on the plug-in's own settings page shown in the dialog, names the connection and picks the
// protocol; "Create" makes the receiver and opens it.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "pluginapi/PluginTypes.h"

class CPrompts;
class CVXCore;
class CVXPluginDll;
class VXPluginObject;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

class CConnectionForm : public QDialog
{
    Q_OBJECT

public:
    // core and prompts are not owned and outlive the dialog.
    CConnectionForm(CVXCore& core, CPrompts& prompts, QWidget* parent = nullptr);
    ~CConnectionForm() override;

    // Ends the dialog; every settings page still shown is destroyed first.
    void done(int result) override;

    // ---- For the window tests ----
    QListWidget* GetDeviceList() const { return devices_; }
    QLineEdit* GetNameEdit() const { return name_; }
    QRadioButton* GetOutRadio(int index) const { return out_[static_cast<std::size_t>(index)]; }
    QPushButton* GetCreateButton() const { return create_; }
    QGroupBox* GetSettingsFrame() const { return settings_; }
    // The page shown for the selected plug-in, or null.
    WindowHandle GetShownPage() const { return shown_; }
    int GetOutProtocol() const;

private:
    struct DeviceEntry
    {
        CVXPluginDll* dll = nullptr;
        WindowHandle page = nullptr;
        // The device kind's proposals (protocol, baud rate) were made once.
        bool proposed = false;
    };

    void FillDeviceList();
    void OnDeviceSelected();
    void OnOutProtocol();
    void UpdateDefaultName();
    void UpdateCreateButton();
    void OnCreate();
    void EnableOutProtocols(bool nmea, bool tbp, bool agps);
    void SetOutProtocol(int index);
    // The entry of the selected row, or null.
    DeviceEntry* SelectedEntry();
    VXPluginObject* GetSelectedPluginObject();
    void DestroySettingsPages();

    CVXCore& core_;
    CPrompts& prompts_;
    QLineEdit* name_ = nullptr;
    QListWidget* devices_ = nullptr;
    std::array<QRadioButton*, 4> out_{};
    std::array<QRadioButton*, 4> in_{};
    QGroupBox* settings_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* idle_ = nullptr;
    std::vector<DeviceEntry> entries_;
    WindowHandle shown_ = nullptr;
    std::string protocolText_;
};
