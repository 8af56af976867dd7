// CCommandTbpDlg: the command dialog of receivers whose first protocol is TBP: the shared commands,
// the message output mask chosen in a tree of the TBP catalogue, and the port settings.
#pragma once

#include "ui/commands/CommandDialog.h"

class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class CCommandTbpDlg : public CCommandBaseDlg
{
    Q_OBJECT

public:
    // How many message IDs the port configuration carries.
    static constexpr int kMaskWords = 50;
    // The first mask word when no message is marked.
    static constexpr std::uint16_t kEmptyMaskWord = 29;

    explicit CCommandTbpDlg(QWidget* parent = nullptr);
    ~CCommandTbpDlg() override;

    QTreeWidget* GetMessageTree() const { return tree_; }

protected:
    void SelectDefaultReceiver() override;
    void OnReceiverAccepted() override;
    bool ShowOwnStatus(int code, bool replace) override;
    bool OnCommandSent(CMsgBase* message) override;
    bool BuildOwnCommand(int kind, bool query) override;
    void EnableControls(bool enable) override;
    void ResetOptions() override;
    void UpdateView() override;
    void OnReceiverSelected() override;
    bool ReadControls() override;
    void WriteControls() override;

private:
    void FillMessageTree();
    void SetMaskOption(bool on);
    void OnMaskOption();
    void OnPortProtocol();
    void OnSend();
    // A check box of the tree changed: a group passes its state to its messages.
    void OnTreeCheckChanged(QTreeWidgetItem* item);

    int portProtocol_ = 0; // 0 "TBP", 1 "Switch to NMEA Protocol"
    QRadioButton* maskRadio_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QButtonGroup* portGroup_ = nullptr;
    QRadioButton* portTbp_ = nullptr;
    QRadioButton* portNmea_ = nullptr;
    // Set while the dialog itself changes check boxes.
    bool settingChecks_ = false;
};
