// CRinexSetup: the "Rinex Setup" dialog of a RINEX recording: daily or hourly files, the RINEX name
// from a station or a name of the user's own, and the user named in each file's header.
#pragma once

#include <QDialog>

#include "recording/RinexSettings.h"

class CPrompts;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// Lives as long as the record dialog that owns it: its settings last from one opening to the next.
class CRinexSetup : public QDialog
{
    Q_OBJECT

public:
    // prompts shows why settings are refused (not owned).
    explicit CRinexSetup(CPrompts* prompts, QWidget* parent = nullptr);

    // The settings a recording starts with.
    const CRinexSettings* GetSettings() const { return &settings_; }
    // Shows the settings in the controls; run before each opening.
    void ShowSettings();

    QCheckBox* CustomNameBox() const { return customName_; }
    QLineEdit* FileNameEdit() const { return fileName_; }
    QLineEdit* StationEdit() const { return station_; }
    QLineEdit* UserEdit() const { return user_; }
    QRadioButton* DailyButton() const { return daily_; }
    QRadioButton* HourlyButton() const { return hourly_; }

    // The pattern of the RINEX names: "userddd0.yyN" daily, "userdddh.yyN" hourly.
    static std::string Preview(const CRinexSettings& settings);

public slots:
    // OK: settings that no recording can start with (an empty custom name) are refused with their
    // reasons and the dialog stays open.
    void accept() override;

private:
    void ReadControls();
    void WriteControls();
    void UpdatePreview();
    void OnCustomName();

    CPrompts* prompts_;
    CRinexSettings settings_;
    QCheckBox* customName_;
    QLineEdit* fileName_;
    QRadioButton* daily_;
    QRadioButton* hourly_;
    QLineEdit* station_;
    QLineEdit* user_;
};
