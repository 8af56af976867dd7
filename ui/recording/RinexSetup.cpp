// The "Rinex Setup" dialog: the controls, the name pattern and the settings they edit.
#include "ui/recording/RinexSetup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/Numbers.h"
#include "ui/kit/Prompts.h"

namespace
{

// A station this long makes no usable file name: no pattern is shown for it (the edit takes four
// characters, so only settings given by code can hold one), and the settings' check refuses it when a
// recording starts.
constexpr std::size_t kPreviewLimit = 50;

// Leaves an edit alone when it shows the text already, so typing keeps its cursor.
void ShowText(QLineEdit* edit, const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    if (edit->text() != shown)
    {
        edit->setText(shown);
    }
}

} // namespace

// The controls are parented to the dialog or its group boxes, so Qt deletes them along with it.
// prompts is only stored, and accept copes with null.
CRinexSetup::CRinexSetup(CPrompts* prompts, QWidget* parent) : QDialog(parent), prompts_(prompts)
{
    setWindowTitle(QStringLiteral("Rinex Setup"));
    auto* layout = new QVBoxLayout(this);

    auto* nameGroup = new QGroupBox(QStringLiteral("Filename:"), this);
    auto* nameRow = new QHBoxLayout(nameGroup);
    customName_ = new QCheckBox(nameGroup);
    customName_->setToolTip(QStringLiteral("A file name of your own instead of the RINEX name"));
    fileName_ = new QLineEdit(nameGroup);
    fileName_->setEnabled(false);
    fileName_->setMinimumWidth(fileName_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
    nameRow->addWidget(customName_);
    nameRow->addWidget(fileName_, 1);
    layout->addWidget(nameGroup);

    auto* sequenceGroup = new QGroupBox(QStringLiteral("File Sequence:"), this);
    auto* sequenceRow = new QHBoxLayout(sequenceGroup);
    daily_ = new QRadioButton(QStringLiteral("Daily"), sequenceGroup);
    hourly_ = new QRadioButton(QStringLiteral("Hourly"), sequenceGroup);
    sequenceRow->addWidget(daily_);
    sequenceRow->addWidget(hourly_);
    sequenceRow->addStretch(1);
    layout->addWidget(sequenceGroup);

    auto* stationGroup = new QGroupBox(QStringLiteral("Station:"), this);
    auto* stationRow = new QHBoxLayout(stationGroup);
    station_ = new QLineEdit(stationGroup);
    station_->setMaxLength(static_cast<int>(CRinexSettings::kStationLength));
    stationRow->addWidget(station_);
    layout->addWidget(stationGroup);

    auto* userGroup = new QGroupBox(QStringLiteral("User:"), this);
    auto* userRow = new QHBoxLayout(userGroup);
    user_ = new QLineEdit(userGroup);
    user_->setMaxLength(static_cast<int>(CRinexSettings::kUserLength));
    userRow->addWidget(user_);
    layout->addWidget(userGroup);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRinexSetup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRinexSetup::reject);

    // These signals report user input only: setChecked emits no clicked and setText emits no
    // textEdited. WriteControls can therefore set the same controls without calling UpdatePreview
    // again.
    connect(customName_, &QCheckBox::clicked, this, &CRinexSetup::OnCustomName);
    connect(station_, &QLineEdit::textEdited, this, &CRinexSetup::UpdatePreview);
    connect(daily_, &QRadioButton::clicked, this, &CRinexSetup::UpdatePreview);
    connect(hourly_, &QRadioButton::clicked, this, &CRinexSetup::UpdatePreview);
    // Comes last because it writes to every control, so all of them must exist by now.
    ShowSettings();
}

// The letters ddd and yy stay as literal placeholders; only the station and the hour character are
// filled in. Station "ABCD" gives "ABCDddd0.yyN" for daily files and "ABCDdddh.yyN" for hourly
// ones.
std::string CRinexSetup::Preview(const CRinexSettings& settings)
{
    // The 8 counts the characters after the station, as in "ddd0.yyN". A station of 41 characters
    // makes 49 and still gets a pattern; one of 42 makes 50 and gets an empty string.
    if (settings.station.size() + 8 >= kPreviewLimit)
    {
        return {};
    }
    const char hour = settings.period == CRinexSettings::kHourly ? 'h' : '0';
    return platform::FormatC("%sddd%c.yyN", {settings.station, hour});
}

// The controls are written first, since UpdatePreview begins by reading them back and would
// otherwise replace settings_ with what they showed before.
void CRinexSetup::ShowSettings()
{
    WriteControls();
    UpdatePreview();
}

void CRinexSetup::ReadControls()
{
    settings_.customName = customName_->isChecked();
    settings_.period = hourly_->isChecked() ? CRinexSettings::kHourly : CRinexSettings::kDaily;
    settings_.fileName = fileName_->text().toStdString();
    settings_.station = station_->text().toStdString();
    settings_.user = user_->text().toStdString();
}

// Also keeps the two edits exclusive: the file name is open with a custom name, the station
// without one.
void CRinexSetup::WriteControls()
{
    customName_->setChecked(settings_.customName);
    // Any period other than hourly shows as daily, matching ReadControls. Qt ignores unchecking
    // the checked button of an exclusive pair, so it is the setChecked(true) of the other one that
    // switches them.
    daily_->setChecked(settings_.period != CRinexSettings::kHourly);
    hourly_->setChecked(settings_.period == CRinexSettings::kHourly);
    ShowText(fileName_, settings_.fileName);
    ShowText(station_, settings_.station);
    ShowText(user_, settings_.user);
    fileName_->setEnabled(settings_.customName);
    station_->setEnabled(!settings_.customName);
}

// Reading comes before writing so that the input that triggered the call is not overwritten by
// older settings. A custom name passes through unchanged; otherwise the pattern replaces the file
// name.
void CRinexSetup::UpdatePreview()
{
    ReadControls();
    if (!settings_.customName)
    {
        settings_.fileName = Preview(settings_);
    }
    WriteControls();
}

void CRinexSetup::OnCustomName()
{
    ReadControls();
    fileName_->setEnabled(settings_.customName);
    station_->setEnabled(!settings_.customName);
    // Switching on keeps the pattern as a selected starting text, so the first key typed replaces
    // it. Switching off discards the typed name, because UpdatePreview puts the pattern back.
    if (settings_.customName)
    {
        fileName_->setFocus();
        fileName_->selectAll();
    }
    else
    {
        UpdatePreview();
    }
}

void CRinexSetup::accept()
{
    // Edits of the user and of a custom name are connected to no slot, so they must be read here
    // before the check.
    ReadControls();
    const std::string errors = settings_.Check();
    if (!errors.empty())
    {
        if (prompts_ != nullptr)
        {
            prompts_->Show(this, "These settings cannot be used:\n" + errors, CPrompts::Icon::Exclamation);
        }
        // Returning without QDialog::accept keeps the dialog open; with null prompts the refusal
        // is silent.
        return;
    }
    QDialog::accept();
}
