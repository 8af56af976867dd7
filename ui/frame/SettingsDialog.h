// The settings dialog: units, date and height; the kept message amount and automatic logging with
// this process's memory figures; the four tags with their hotkeys. OK checks every page, stores them
// and lets receivers and viewers pick the change up; Cancel stores nothing.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include <array>
#include <cstdint>
#include <string>

class CAppSettings;
class CPrompts;
class CVXCore;
class QCheckBox;
class QLabel;
class QRadioButton;
class QTabWidget;

// A key field: a key pressed in it becomes its hotkey (the code the main window matches), shown by
// name. Modifiers, the separate editing block and control keys record nothing; Tab moves on.
class CHotkeyInput : public QLineEdit
{
    Q_OBJECT

public:
    explicit CHotkeyInput(QWidget* parent = nullptr);
    // Shows the key's name; a code without a name changes nothing.
    void SetHotkey(std::uint32_t code);
    std::uint32_t GetHotkey() const { return code_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void Record(std::uint32_t code, const QString& name);

    std::uint32_t code_ = 0;
};

// Memory figures of the machine and of this process, bytes.
struct MemoryFigures
{
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
    std::uint64_t workingSet = 0;
};
// From /proc/meminfo and /proc/self/status; a figure that cannot be read is 0.
MemoryFigures ReadMemoryFigures();

class CSettingsForm : public QDialog
{
    Q_OBJECT

public:
    // The core's settings and the program-wide logging settings are edited; prompts shows the
    // validation errors.
    CSettingsForm(CVXCore& core, CPrompts* prompts, QWidget* parent = nullptr);

    // The error lines of every page (units, logging, tagging), empty when all are valid.
    std::string Validate() const;
    // Validates; on success stores every page and closes with OK, otherwise shows the errors.
    void accept() override;

    // ---- The controls (tests drive them as a user would) ----
    QTabWidget* GetTabs() const { return tabs_; }
    QRadioButton* GetFeet() const { return feet_; }
    QRadioButton* GetMonthFirst() const { return monthFirst_; }
    QRadioButton* GetEllipsoid() const { return ellipsoid_; }
    QLineEdit* GetMaxMessages() const { return maxMessages_; }
    QCheckBox* GetAutomaticLogging() const { return automaticLogging_; }
    CHotkeyInput* GetKeyField(int row) const { return keys_.at(static_cast<std::size_t>(row)); }
    QLineEdit* GetNameField(int row) const { return names_.at(static_cast<std::size_t>(row)); }
    QLineEdit* GetTotalMemory() const { return totalMemory_; }
    QLineEdit* GetAvailableMemory() const { return availableMemory_; }
    QLineEdit* GetProcessMemory() const { return processMemory_; }

    static constexpr int kTagRows = 4;

private:
    QWidget* MakeUnitsPage();
    QWidget* MakeLoggingPage();
    QWidget* MakeTaggingPage();
    void ShowMemoryFigures();
    void FillTagRows(const CAppSettings& settings);
    std::string ValidateLogging() const;
    std::string ValidateTags() const;
    void ApplyLogging();
    void ApplyUnits();
    void ApplyTags();

    CVXCore& core_;
    CPrompts* prompts_;
    QTabWidget* tabs_ = nullptr;
    QRadioButton* metric_ = nullptr;
    QRadioButton* feet_ = nullptr;
    QRadioButton* yearFirst_ = nullptr;
    QRadioButton* monthFirst_ = nullptr;
    QRadioButton* msl_ = nullptr;
    QRadioButton* ellipsoid_ = nullptr;
    QLineEdit* maxMessages_ = nullptr;
    QLineEdit* totalMemory_ = nullptr;
    QLineEdit* availableMemory_ = nullptr;
    QLineEdit* processMemory_ = nullptr;
    QCheckBox* automaticLogging_ = nullptr;
    std::array<CHotkeyInput*, kTagRows> keys_{};
    std::array<QLineEdit*, kTagRows> names_{};
};
