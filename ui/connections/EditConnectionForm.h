// CEditConnectionForm: the "Edit Connection" dialog. It renames a connected receiver and changes its
// device settings on the plug-in's page shown in the dialog; "Apply" re-opens the receiver with them.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "pluginapi/PluginTypes.h"
#include "ui/kit/Prompts.h"

class CVXCore;
class CVXReceiver;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CEditConnectionForm : public QDialog, public IUnattendedClose
{
    Q_OBJECT

public:
    // core and prompts are not owned and outlive the dialog.
    CEditConnectionForm(CVXCore& core, CPrompts& prompts, QWidget* parent = nullptr);
    ~CEditConnectionForm() override;

    // "Close", Escape and the title bar: asks before unapplied changes are dropped.
    void reject() override;
    // Unchanged: the name field shows the receiver's name, its device page holds nothing unapplied
    // and it has the protocols it had when it was chosen. True for no row.
    bool IsUnchanged(int row);
    // The program is ending without a person: the chosen receiver's unapplied changes go unasked, and
    // its settings page with them.
    std::string DropEditsForExit() override;

    // ---- For the window tests ----
    QTreeWidget* GetList() const { return list_; }
    QLineEdit* GetNameEdit() const { return name_; }
    QPushButton* GetApplyButton() const { return apply_; }
    QGroupBox* GetSettingsFrame() const { return settings_; }
    int GetCurrentRow() const { return currentRow_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RefillList();
    void OnListClick();
    void SelectReceiver(int oldRow, int newRow);
    CVXReceiver* ReceiverAt(int row) const;
    void UpdateApplyButton();
    void OnNameChange();
    // "Apply" is enabled while the chosen receiver has unapplied changes.
    void RefreshApply();
    void OnApply();
    void DestroySettingsWindow();

    CVXCore& core_;
    CPrompts& prompts_;
    QTreeWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QGroupBox* settings_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* close_ = nullptr;
    int currentRow_ = -1;
    // The current receiver's settings page, null without one.
    WindowHandle page_ = nullptr;
    // The types of the current receiver's protocols, in order.
    std::vector<int> protocolTypes_;
    // The name field's text as it was before its last change.
    std::string name_text_;
};
