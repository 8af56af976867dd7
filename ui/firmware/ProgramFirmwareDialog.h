// The "Program Firmware" dialog: writes a firmware image into an evaluation board over a serial port
// with the outside flashing library, run in a runner process of ours so that Abort can end it at any
// moment. The receiver that holds the chosen port is closed for the run and opened again afterwards.
#pragma once

#include <QDialog>
#include <QProcess>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/SerialPorts.h"

class CColorButton;
class CMainFrame;
class CPrompts;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

// Opens a receiver's device again after a firmware run released its port. The port may stay held
// for a while after the run (a killed runner's last close, a board that comes back on the bus), so it
// tries again on a timer. It is owned by something that outlives the firmware dialog (the main
// window, or the application), so a dialog closed during a run still gets the receiver back. It
// deletes itself once the device is open, after kAttempts failed tries, or when the receiver is gone
// or no longer on that port; it keeps only the receiver's index and the port's path, never a pointer.
// GUI thread only.
class CReceiverReopener : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAttempts = 200;

    // The first try comes after one pause.
    CReceiverReopener(int receiverIndex, std::string devicePath, int pauseMs, QObject* parent);
    ~CReceiverReopener() override;
    CReceiverReopener(const CReceiverReopener&) = delete;
    CReceiverReopener& operator=(const CReceiverReopener&) = delete;

    // Ends the tries for that receiver: a new run is about to release it again.
    static void StopFor(int receiverIndex);

    // -1 once it has ended (it is deleted soon after).
    int GetReceiverIndex() const { return index_; }
    int GetFailedAttempts() const { return failed_; }

private:
    void TryOnce();
    void Finish();

    int index_;
    std::string devicePath_;
    int pauseMs_;
    int failed_ = 0;
    QTimer* timer_;
};

class CProgramFirmwareDialog : public QDialog
{
    Q_OBJECT

public:
    struct Options
    {
        // The program folder: the library is "<programFolder>/VSFlash/libvsdsp.so".
        std::filesystem::path programFolder;
        // The runner program; empty: "sarlo-flash-runner" beside this program.
        std::filesystem::path runner;
        // The serial ports offered; empty: the machine's (the serial enumeration).
        std::function<std::vector<platform::SerialPort>()> ports;
        // Pause between two attempts to reopen the receiver's device after a run.
        int reopenPauseMs = 200;
    };

    // prompts is not owned and outlives the dialog.
    CProgramFirmwareDialog(CPrompts& prompts, Options options, QWidget* parent = nullptr);
    ~CProgramFirmwareDialog() override;

    // Board index: 0 "Tk5024 (BB Tk2260)", 1 "Tk1140", 2 "Tk1140 hosted".
    int GetBoard() const;
    const std::string& GetFirmwarePath() const { return path_; }
    void SetFirmwarePath(const std::string& path);
    bool IsFlashing() const { return process_ != nullptr; }

    // The controls, for the tests that drive the dialog.
    QComboBox* PortBox() const { return portBox_; }
    QPushButton* StartButton() const;
    QPushButton* AbortButton() const { return abort_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* RefreshButton() const { return refresh_; }
    QPlainTextEdit* LogBox() const { return log_; }
    QProgressBar* Progress() const { return progress_; }
    QRadioButton* BoardRadio(int board) const;

    // Appends one text to the log box with a line end; the oldest lines go when the box is full, and a
    // text longer than the box holds is not shown.
    void AppendLogLine(const QString& text);

signals:
    // The run ended and the dialog is idle again (after success, failure or Abort).
    void FlashingEnded();

public slots:
    void reject() override;
    void accept() override;

private:
    void Build();
    void LoadFirmwarePath();
    // Fills the port list and probes the port at selectIndex in ports_ (-1: none), which it selects.
    void FillPortBox(int selectIndex);
    // -1: "Not connected" (or nothing); -2: a port that cannot be opened; else the index in ports_.
    int GetSelectedPort() const;
    // The index in ports_ of the chosen entry, usable or not; -1 for "Not connected".
    int GetSelectedRow() const;
    bool ValidateInput(bool silent);
    void EnableControls(bool valid);
    void SetFlashingState(bool flashing);
    void ReleaseReceiver(const std::string& devicePath);
    // Hands the receiver the run released to a reopener that outlives the dialog.
    void StartReopen();
    void OnBrowse();
    void OnStart();
    void StopFlashing();
    void OnRunnerOutput();
    void OnRunnerFinished();
    void HandleLine(const std::string& line);
    void EndRun();

    CPrompts& prompts_;
    Options options_;
    std::string path_;
    std::vector<platform::SerialPort> ports_;
    int selectedPort_ = -1;
    // Why the chosen port cannot be opened (the serial layer's sentence); empty when it can.
    std::string selectedProblem_;

    QButtonGroup* boards_ = nullptr;
    QLineEdit* pathBox_ = nullptr;
    QPushButton* browse_ = nullptr;
    QComboBox* portBox_ = nullptr;
    QPushButton* refresh_ = nullptr;
    CColorButton* start_ = nullptr;
    QPushButton* abort_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;

    QProcess* process_ = nullptr;
    std::string pendingOutput_;
    bool succeeded_ = false;
    std::string failure_;
    long long accumulated_ = 0;

    // The receiver the run closed, and its port, until the reopener takes them; -1 when none.
    int releasedIndex_ = -1;
    std::string releasedPath_;
};

// Plugs the "Program Firmware" command into the main window. The image path is kept in the user
// profile.
void InstallFirmwareCommand(CMainFrame& frame, CPrompts& prompts);
