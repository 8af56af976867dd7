// The settings dialog and its key field.
#include "ui/frame/SettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fstream>
#include <string_view>

#include "core/AppSettings.h"
#include "core/Core.h"
#include "core/RecordingServices.h"
#include "platform/Numbers.h"
#include "resources/Strings.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"

namespace
{

constexpr std::uint64_t kBytesPerMegabyte = 1048576;

// The value of a "Name:   1234 kB" line of a /proc status file, in bytes; 0 when there is none.
std::uint64_t ReadKilobytes(const char* path, std::string_view name)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':')
        {
            std::size_t digits = name.size() + 1;
            while (digits < line.size() && line[digits] == ' ')
            {
                ++digits;
            }
            const std::int64_t kilobytes = platform::ParseInt64Prefix(std::string_view(line).substr(digits));
            return kilobytes > 0 ? static_cast<std::uint64_t>(kilobytes) * 1024U : 0;
        }
    }
    return 0;
}

QString Megabytes(std::uint64_t bytes)
{
    return ToQString(platform::FormatC("%lu", {bytes / kBytesPerMegabyte}));
}

// The name a key field shows for a tag key code: the main window's name where it has one, else the
// keypad's or the ISO key's, else its code, so every key that can be recorded shows again.
QString KeyFieldName(std::uint32_t code)
{
    QString name = CMainFrame::HotkeyName(code);
    if (!name.isEmpty() || code == 0)
    {
        return name;
    }
    const std::uint32_t scan = (code >> 16) & 0xFFU;
    struct Keypad
    {
        std::uint32_t scan;
        const char* label;
    };
    static constexpr Keypad kKeypad[] = {
        {0x37, "*"}, {0x47, "7"}, {0x48, "8"}, {0x49, "9"}, {0x4A, "-"}, {0x4B, "4"}, {0x4C, "5"},
        {0x4D, "6"}, {0x4E, "+"}, {0x4F, "1"}, {0x50, "2"}, {0x51, "3"}, {0x52, "0"}, {0x53, "."},
    };
    for (const Keypad& key : kKeypad)
    {
        if (key.scan == scan)
        {
            return ToQString(platform::FormatC(res::kSettingsKeypadKey, {std::string(key.label)}));
        }
    }
    if (scan == 0x56)
    {
        return ToQString(res::kSettingsIsoKey);
    }
    return ToQString(platform::FormatC(res::kSettingsKeyCode, {scan}));
}

// Keys that a key field swallows without recording: modifiers and the control keys.
bool IsControlKey(int key)
{
    switch (key)
    {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Pause:
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

QLineEdit* ReadOnlyField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    return field;
}

} // namespace

MemoryFigures ReadMemoryFigures()
{
    MemoryFigures figures;
    figures.totalPhysical = ReadKilobytes("/proc/meminfo", "MemTotal");
    figures.availablePhysical = ReadKilobytes("/proc/meminfo", "MemAvailable");
    figures.workingSet = ReadKilobytes("/proc/self/status", "VmRSS");
    return figures;
}

// ---------------------------------------------------------------- key field

CHotkeyInput::CHotkeyInput(QWidget* parent) : QLineEdit(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    // The main window's tag keys do not fire while a key is being chosen here.
    setProperty(CMainFrame::kOwnsTagKeysProperty, true);
}

void CHotkeyInput::SetHotkey(std::uint32_t code)
{
    Record(code, KeyFieldName(code));
}

void CHotkeyInput::Record(std::uint32_t code, const QString& name)
{
    if (name.isEmpty())
    {
        return;
    }
    code_ = code;
    setText(name);
    if (hasFocus())
    {
        selectAll();
    }
}

bool CHotkeyInput::event(QEvent* event)
{
    // Every key but Tab is this field's, before any accelerator of the window sees it.
    if (event->type() == QEvent::ShortcutOverride)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CHotkeyInput::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (IsControlKey(event->key()))
    {
        return;
    }
    // Modifiers are never part of the code.
    const QKeyEvent plain(event->type(), event->key(), Qt::NoModifier, event->nativeScanCode(),
                          event->nativeVirtualKey(), event->nativeModifiers());
    if (const std::optional<std::uint32_t> code = CMainFrame::HotkeyCode(plain))
    {
        Record(*code, KeyFieldName(*code));
    }
}

void CHotkeyInput::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    selectAll();
}

void CHotkeyInput::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

// ---------------------------------------------------------------- dialog

CSettingsForm::CSettingsForm(CVXCore& core, CPrompts* prompts, QWidget* parent)
    : QDialog(parent), core_(core), prompts_(prompts)
{
    setWindowTitle(ToQString(res::kSettingsCaption));
    tabs_ = new QTabWidget(this);
    tabs_->addTab(MakeUnitsPage(), ToQString(res::kSettingsUnitsTab));
    tabs_->addTab(MakeLoggingPage(), ToQString(res::kSettingsLoggingTab));
    tabs_->addTab(MakeTaggingPage(), ToQString(res::kSettingsTaggingTab));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsForm::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
}

QWidget* CSettingsForm::MakeUnitsPage()
{
    const CAppSettings& settings = core_.GetSettings();
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto group = [&](std::string_view title, std::string_view first, std::string_view second,
                     bool secondChosen, QRadioButton** firstButton, QRadioButton** secondButton)
    {
        auto* box = new QGroupBox(ToQString(title), page);
        auto* boxLayout = new QVBoxLayout(box);
        *firstButton = new QRadioButton(ToQString(first), box);
        *secondButton = new QRadioButton(ToQString(second), box);
        boxLayout->addWidget(*firstButton);
        boxLayout->addWidget(*secondButton);
        (secondChosen ? *secondButton : *firstButton)->setChecked(true);
        layout->addWidget(box);
    };
    group(res::kSettingsMeasurementUnits, res::kSettingsMetric, res::kSettingsFeet,
          settings.GetMeasurementUnit() == 1, &metric_, &feet_);
    group(res::kSettingsDate, res::kSettingsYearFirst, res::kSettingsMonthFirst,
          settings.GetDateFormat() == res::kDateMonthFirst, &yearFirst_, &monthFirst_);
    group(res::kSettingsHeightUnit, res::kSettingsMsl, res::kSettingsHae, settings.GetHeightUnit() == 1,
          &msl_, &ellipsoid_);
    layout->addStretch();
    return page;
}

QWidget* CSettingsForm::MakeLoggingPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox(ToQString(res::kSettingsLoggingLimits), page);
    auto* grid = new QGridLayout(box);
    maxMessages_ = new QLineEdit(box);
    maxMessages_->setObjectName(QStringLiteral("MaxMessages"));
    maxMessages_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    maxMessages_->setAlignment(Qt::AlignRight);
    maxMessages_->setText(ToQString(platform::FormatC("%lu", {GetLoggingSettings()->GetMaxMsgAmount()})));
    availableMemory_ = ReadOnlyField(box);
    totalMemory_ = ReadOnlyField(box);
    processMemory_ = ReadOnlyField(box);
    int row = 0;
    for (const auto& [label, field] : {std::pair{res::kSettingsMaxMessages, maxMessages_},
                                       std::pair{res::kSettingsAvailableMemory, availableMemory_},
                                       std::pair{res::kSettingsPhysicalMemory, totalMemory_},
                                       std::pair{res::kSettingsProcessMemory, processMemory_}})
    {
        grid->addWidget(new QLabel(ToQString(label), box), row, 0);
        grid->addWidget(field, row, 1);
        if (row > 0)
        {
            grid->addWidget(new QLabel(ToQString(res::kSettingsMegabytes), box), row, 2);
        }
        ++row;
    }
    auto* refresh = new QPushButton(ToQString(res::kSettingsRefresh), box);
    grid->addWidget(refresh, row, 1, Qt::AlignRight);
    connect(refresh, &QPushButton::clicked, this, &CSettingsForm::ShowMemoryFigures);
    layout->addWidget(box);
    // Starts from the current setting; only OK changes it.
    automaticLogging_ = new QCheckBox(ToQString(res::kSettingsAutomaticLogging), page);
    automaticLogging_->setChecked(GetLoggingSettings()->GetDebugMode());
    layout->addWidget(automaticLogging_);
    layout->addStretch();
    ShowMemoryFigures();
    return page;
}

void CSettingsForm::ShowMemoryFigures()
{
    const MemoryFigures figures = ReadMemoryFigures();
    availableMemory_->setText(Megabytes(figures.availablePhysical));
    totalMemory_->setText(Megabytes(figures.totalPhysical));
    processMemory_->setText(Megabytes(figures.workingSet));
}

QWidget* CSettingsForm::MakeTaggingPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox(ToQString(res::kSettingsTagging), page);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(ToQString(res::kSettingsKey), box), 0, 0);
    grid->addWidget(new QLabel(ToQString(res::kSettingsTagName), box), 0, 1);
    for (int row = 0; row < kTagRows; ++row)
    {
        auto* key = new CHotkeyInput(box);
        key->setObjectName(QStringLiteral("TagKey%1").arg(row));
        auto* name = new QLineEdit(box);
        name->setObjectName(QStringLiteral("TagName%1").arg(row));
        name->setMaxLength(res::kTagNameLength);
        grid->addWidget(key, row + 1, 0);
        grid->addWidget(name, row + 1, 1);
        keys_[static_cast<std::size_t>(row)] = key;
        names_[static_cast<std::size_t>(row)] = name;
    }
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout();
    auto* resetIndices = new QPushButton(ToQString(res::kSettingsResetIndices), page);
    auto* defaults = new QPushButton(ToQString(res::kSettingsDefaults), page);
    resetIndices->setObjectName(QStringLiteral("ResetIndices"));
    defaults->setObjectName(QStringLiteral("Defaults"));
    buttons->addStretch();
    buttons->addWidget(resetIndices);
    buttons->addWidget(defaults);
    layout->addLayout(buttons);
    layout->addStretch();
    // Reset Indices acts at once, whatever ends the dialog.
    connect(resetIndices, &QPushButton::clicked, this, [this] { core_.GetSettings().ResetTagCounters(); });
    connect(defaults, &QPushButton::clicked, this,
            [this]
            {
                CAppSettings builtIn;
                builtIn.LoadDefaultTags();
                FillTagRows(builtIn);
            });

    const CAppSettings& settings = core_.GetSettings();
    bool complete = true;
    for (int row = 0; row < kTagRows; ++row)
    {
        const TagEntry* tag = settings.GetTag(row);
        complete = complete && tag != nullptr && !tag->text.empty();
    }
    if (complete)
    {
        FillTagRows(settings);
    }
    else
    {
        CAppSettings builtIn;
        builtIn.LoadDefaultTags();
        FillTagRows(builtIn);
    }
    return page;
}

void CSettingsForm::FillTagRows(const CAppSettings& settings)
{
    for (int row = 0; row < kTagRows; ++row)
    {
        if (const TagEntry* tag = settings.GetTag(row))
        {
            keys_[static_cast<std::size_t>(row)]->SetHotkey(tag->key);
            names_[static_cast<std::size_t>(row)]->setText(QString::fromStdString(tag->text));
        }
    }
}

std::string CSettingsForm::ValidateLogging() const
{
    const std::int64_t amount = platform::ParseInt64Prefix(maxMessages_->text().toStdString());
    if (amount > static_cast<std::int64_t>(CLoggingSettings::kLargestMaxMsgAmount))
    {
        return platform::FormatC(res::kSettingsOverLimit, {CLoggingSettings::kLargestMaxMsgAmount});
    }
    if (amount == 0)
    {
        return std::string(res::kSettingsZero);
    }
    // A pasted negative number would otherwise be stored as the default amount.
    if (amount < 0)
    {
        return std::string(res::kSettingsNegative);
    }
    return {};
}

std::string CSettingsForm::ValidateTags() const
{
    bool empty = false;
    bool noKey = false;
    bool duplicate = false;
    for (std::size_t i = 0; i < keys_.size(); ++i)
    {
        empty = empty || names_[i]->text().isEmpty();
        noKey = noKey || keys_[i]->GetHotkey() == 0;
        for (std::size_t j = i + 1; j < keys_.size(); ++j)
        {
            duplicate = duplicate || names_[i]->text() == names_[j]->text() ||
                        keys_[i]->GetHotkey() == keys_[j]->GetHotkey();
        }
    }
    std::string errors;
    errors += empty ? std::string(res::kSettingsTagEmpty) : std::string();
    errors += noKey ? std::string(res::kSettingsHotkeyEmpty) : std::string();
    errors += duplicate ? std::string(res::kSettingsTagDuplicate) : std::string();
    return errors;
}

std::string CSettingsForm::Validate() const
{
    // The units page has nothing to refuse.
    return ValidateLogging() + ValidateTags();
}

void CSettingsForm::ApplyLogging()
{
    const std::int64_t amount = platform::ParseInt64Prefix(maxMessages_->text().toStdString());
    GetLoggingSettings()->SetMaxMsgAmount(static_cast<std::uint32_t>(amount));
    GetLoggingSettings()->SetDebugMode(automaticLogging_->isChecked());
}

void CSettingsForm::ApplyUnits()
{
    CAppSettings& settings = core_.GetSettings();
    settings.SetMeasurementUnit(feet_->isChecked() ? 1 : 0);
    settings.SetHeightUnit(ellipsoid_->isChecked() ? 1 : 0);
    if (monthFirst_->isChecked())
    {
        settings.SetDateFormat(std::string(res::kDateMonthFirst));
    }
    else if (yearFirst_->isChecked())
    {
        settings.SetDateFormat(std::string(res::kDateYearFirst));
    }
}

void CSettingsForm::ApplyTags()
{
    for (std::size_t row = 0; row < keys_.size(); ++row)
    {
        const std::string name = names_[row]->text().toStdString();
        if (!name.empty())
        {
            core_.GetSettings().SetTag(static_cast<int>(row), name, keys_[row]->GetHotkey(), false);
        }
    }
}

void CSettingsForm::accept()
{
    const std::string errors = Validate();
    if (!errors.empty())
    {
        prompts_->Show(this, std::string(res::kSettingsErrorsHeading) + errors, CPrompts::Icon::Exclamation);
        return;
    }
    ApplyLogging();
    ApplyUnits();
    ApplyTags();
    core_.RefreshAll();
    QDialog::accept();
}
