// CCommandNmeaDlg: the command dialog of receivers whose first protocol is NMEA: the shared commands,
// the NMEA output configuration and port settings, a free-text command box with a history kept in
// the per-user profile, and the UART configuration of AGPS receivers.
#pragma once

#include <cstdint>

#include "ui/commands/CommandDialog.h"

class CBaudrateComboBox;
class CHistoryCombo;
class QCheckBox;
class QLabel;
class QWidget;

class CCommandNmeaDlg : public CCommandBaseDlg
{
    Q_OBJECT

public:
    static constexpr int kMaskWords = 50;
    static constexpr int kSentenceTypes = 8;
    // GGA, GSA, GSV and RMC: the mask when the receiver has sent none of the eight.
    static constexpr std::uint16_t kDefaultSentenceMask = 0x1D;

    explicit CCommandNmeaDlg(QWidget* parent = nullptr);
    ~CCommandNmeaDlg() override;

    CHistoryCombo* GetCommandBox() const { return history_; }
    CBaudrateComboBox* GetBaudRateList() const { return baudList_; }
    std::uint16_t GetSentenceMask() const { return sentenceMask_; }

protected:
    void SelectDefaultReceiver() override;
    void OnReceiverAccepted() override;
    bool ShowOwnStatus(int code, bool replace) override;
    bool OnCommandSent(CMsgBase* message) override;
    bool BuildOwnCommand(int kind, bool query) override;
    QString PreviewCommand(const CFieldRecord& record) override;
    void EnableControls(bool enable) override;
    void ResetOptions() override;
    void UpdateView() override;
    void OnReceiverSelected() override;
    bool ReadControls() override;
    void WriteControls() override;

private:
    void EnableOutputControls(bool enable);
    void EnableAgpsControls(bool enable);
    void ShowMaskChecks();
    void SetOutputConfigOption(bool on);
    void BuildUartConfig();
    void SendText(const QString& text);
    void OnCommandEditUpdate();
    void OnCommandSelEndOk();
    void OnSend();
    void OnPortProtocol();
    void OnMaskCheck(int sentence);
    void OnBaudRateSelChange();
    void OnOutputConfigOption();

    bool agpsReceiver_ = false;
    int portProtocol_ = 0; // 0 "NMEA", 1 "Switch to TBP Protocol"
    std::uint16_t sentenceMask_ = 0;
    bool outputConfig_ = false;
    QString commandText_;
    CHistoryCombo* history_ = nullptr;
    CBaudrateComboBox* baudList_ = nullptr;
    QLabel* baudLabel_ = nullptr;
    QRadioButton* outputRadio_ = nullptr;
    QCheckBox* maskChecks_[kSentenceTypes] = {};
    QButtonGroup* portGroup_ = nullptr;
    QRadioButton* portNmea_ = nullptr;
    QRadioButton* portTbp_ = nullptr;
    QGroupBox* agpsBox_ = nullptr;
    CBaudrateComboBox* agpsBaudList_ = nullptr;
    QComboBox* inputProtocol_ = nullptr;
    QComboBox* outputProtocol_ = nullptr;
};
