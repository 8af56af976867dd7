// The recording dialogs: "Record ..." starts a recording on a receiver, "Stop recording ..." stops
// running ones, "Data Files" writes a receiver's almanac or ephemeris to a file; and the commands of
// the main window that run them.
#pragma once

#include <QDialog>

#include <filesystem>
#include <string>

class CMainFrame;
class CPrompts;
class CNameComboBox;
class CReceiverComboBox;
class CRinexSetup;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "Record ...": a receiver, a log type offered for its protocol, the session folder and the start
// time in the receiver's kept history. Ends with OK once the recording runs.
class CLogRecordDlg : public QDialog
{
    Q_OBJECT

public:
    // prompts: the boxes and questions (not owned). sessionPath: the folder shown first.
    CLogRecordDlg(CPrompts* prompts, const std::string& sessionPath, QWidget* parent = nullptr);
    ~CLogRecordDlg() override;

    std::string GetSessionPath() const;

    CReceiverComboBox* ReceiverBox() const { return receivers_; }
    QComboBox* LogTypeBox() const { return logTypes_; }
    QLineEdit* SessionEdit() const { return sessionPath_; }
    QDateTimeEdit* StartTimeEdit() const { return startTime_; }
    QDateTimeEdit* OldestTimeEdit() const { return oldestTime_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* SetupButton() const { return setup_; }
    CRinexSetup& GetRinexSetup() const { return *rinex_; }

    // Log types and the oldest kept time of the selected receiver; Start and the log types are
    // enabled only for a receiver with a protocol.
    void UpdateFromReceiver();
    void OnStart();

private:
    void UpdateLogSetupButton();
    void OnBrowse();
    void OnLogSetup();
    // Asks, and makes the session folder with every missing level; false when it is not there after.
    bool EnsureSessionPath(const std::string& path);

    CPrompts* prompts_;
    CRinexSetup* rinex_;
    CReceiverComboBox* receivers_;
    QComboBox* logTypes_;
    QLineEdit* sessionPath_;
    QDateTimeEdit* startTime_;
    QDateTimeEdit* oldestTime_;
    QPushButton* start_;
    QPushButton* setup_;
};

// "Stop recording ...": every running recording as receiver, protocol and log type; "Stop" ends the
// selected ones.
class CLogRecordStopDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CLogRecordStopDlg(QWidget* parent = nullptr);

    QTreeWidget* List() const { return list_; }
    QPushButton* StopButton() const { return stop_; }
    // Stops the selected recordings and closes with OK; nothing without a selection.
    void OnStop();

private:
    void Fill();

    QTreeWidget* list_;
    QPushButton* stop_;
};

// "Data Files": the almanac or ephemeris of a named receiver, written to a file the user chooses.
class CLogFilesDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CLogFilesDlg(CPrompts* prompts, QWidget* parent = nullptr);

    QComboBox* TypeBox() const { return types_; }
    CNameComboBox* ReceiverBox() const { return receivers_; }
    // Closes and lets the receiver write its file; a file that could not be written is reported.
    void accept() override;

private:
    CPrompts* prompts_;
    QComboBox* types_;
    CNameComboBox* receivers_;
};

// The dialogs as the commands run them. Without receivers "No receivers available." instead; the stop
// dialog only while a recording runs (GetRunningRecordingCount, counted from the receivers).
// RunRecordDialog reads the session folder from the user profile (section "Options", key
// "LogSarloPathAndName") and writes it back when the user ended with another one.
bool RunRecordDialog(QWidget* parent, CPrompts* prompts);
void RunStopDialog(QWidget* parent, CPrompts* prompts);
void RunLogFilesDialog(QWidget* parent, CPrompts* prompts);

// Plugs Record, Stop and Data Files into the main window, and gives the almanac and ephemeris store
// its file dialogs. GUI thread, once the frame is created.
void InstallRecordingDialogs(CMainFrame& frame, CPrompts* prompts);
