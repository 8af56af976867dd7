// The converter dialogs: the log converter (one dialog for the five kinds, with its worker) and the
// XML-to-text converter, and the main-window commands that open them.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "converters/LogConverter.h"
#include "converters/XmlToText.h"

class CLogConversion;
class CGuiWakeup;
class CMainFrame;
class CPrompts;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// How the converter dialogs ask for files and folders; tests answer in their place. GUI thread.
class CConverterFileChooser
{
public:
    virtual ~CConverterFileChooser() = default;
    // An existing file; nothing when cancelled.
    virtual std::optional<std::string> OpenFile(QWidget* parent, const std::string& title, const std::string& start,
                                                const std::string& filter);
    // A file to write (it may not exist yet); nothing when cancelled.
    virtual std::optional<std::string> SaveFile(QWidget* parent, const std::string& title, const std::string& start,
                                                const std::string& filter);
    // An existing folder; nothing when cancelled.
    virtual std::optional<std::string> Folder(QWidget* parent, const std::string& title, const std::string& start);
};

// The log converter of one kind: input log, output folder, Convert, Stop and OK; a worker converts
// while the progress bar follows the input. Stop and closing only ask the worker to stop (this thread
// never waits for it); a close takes effect at the worker's end notice.
class CLogConverterDialog : public QDialog
{
    Q_OBJECT

public:
    // chooser: not owned, null for the standard file dialogs. The output folder starts as the current
    // directory.
    CLogConverterDialog(const ConvertKind& kind, QWidget* parent, CConverterFileChooser* chooser = nullptr);
    ~CLogConverterDialog() override;

    void SetInputPath(const std::string& path);
    void SetOutputPath(const std::string& folder);
    std::string GetInputPath() const;
    std::string GetOutputPath() const;
    bool IsConverting() const { return conversion_ != nullptr; }
    // The status line: empty, what the last conversion wrote, or why it did not.
    QString GetStatusText() const;
    // The last conversion's result (valid once it ended).
    const CLogConversion::Result& GetLastResult() const { return lastResult_; }

    void OnConvert();
    void OnStop();
    void OnBrowseInput();
    void OnBrowseOutput();

    QPushButton* ConvertButton() const { return convert_; }
    QPushButton* StopButton() const { return stop_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* InputBrowseButton() const { return inputBrowse_; }
    QPushButton* OutputBrowseButton() const { return outputBrowse_; }
    QProgressBar* ProgressBar() const { return progress_; }
    QLineEdit* InputEdit() const { return inputEdit_; }
    QLineEdit* OutputEdit() const { return outputEdit_; }

protected:
    void reject() override;
    void accept() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateControls();
    // Shows the result text and gives it the height it takes at the dialog's width.
    void SetStatusText(const QString& text);
    // Keeps the dialog at least as tall as its controls and the wrapped result text need, so that the
    // text never squeezes the path fields.
    void KeepRoomForStatus();
    // The worker's progress and end, on this thread.
    void OnWake();
    // Joins the ended worker and shows its result; closes the dialog when a close waited for it.
    void EndConversion();
    // While converting: asks the worker to stop and closes with result at its end (true); false
    // when idle.
    bool CloseAfterConversion(int result);

    const ConvertKind& kind_;
    CConverterFileChooser* chooser_;
    std::unique_ptr<CConverterFileChooser> ownChooser_;
    QLabel* inputLabel_;
    QLineEdit* inputEdit_;
    QPushButton* inputBrowse_;
    QLabel* outputLabel_;
    QLineEdit* outputEdit_;
    QPushButton* outputBrowse_;
    QProgressBar* progress_;
    QLabel* status_;
    QPushButton* convert_;
    QPushButton* ok_;
    QPushButton* stop_;
    std::unique_ptr<CLogConversion> conversion_;
    CLogConversion::Result lastResult_;
    bool closeWhenEnded_ = false;
    int closeResult_ = 0;
    unsigned serial_ = 0;
    // Written by the worker, shown by the GUI thread; one progress wake-up waits at a time.
    CGuiWakeup* wakeup_;
    std::atomic<std::uint64_t> position_{0};
    std::atomic<bool> progressPosted_{false};
    std::atomic<unsigned> doneSerial_{0};
};

// The XML-to-text converter: tags, input XML file and output text file; the values of the last use
// come back at the next opening and are kept in "defaults.xml".
class CXmlConverterDialog : public QDialog
{
    Q_OBJECT

public:
    // defaultsPath: the "defaults.xml" of the remembered values. prompts and chooser are not owned;
    // chooser null: the standard file dialogs.
    CXmlConverterDialog(std::string defaultsPath, CPrompts& prompts, QWidget* parent,
                        CConverterFileChooser* chooser = nullptr);
    ~CXmlConverterDialog() override;

    XmlConverterValues GetValues() const;
    void SetValues(const XmlConverterValues& values);

    void OnBrowseInput();
    void OnBrowseOutput();
    // Converts with the values shown; the dialog stays open. The box shown tells the outcome.
    void OnConvert();

    QLineEdit* TagsEdit() const { return tags_; }
    QLineEdit* InputEdit() const { return input_; }
    QLineEdit* OutputEdit() const { return output_; }
    QPushButton* ConvertButton() const { return convert_; }
    QPushButton* CloseButton() const { return close_; }

protected:
    // Close, the close box and Escape: the values are remembered, then the dialog closes.
    void reject() override;

private:
    void SaveDefaults();

    std::string defaultsPath_;
    CPrompts& prompts_;
    CConverterFileChooser* chooser_;
    std::unique_ptr<CConverterFileChooser> ownChooser_;
    QLineEdit* tags_;
    QLineEdit* input_;
    QLineEdit* output_;
    QPushButton* convert_;
    QPushButton* close_;
    // The output the dialog filled in by itself last, and whether the output is the user's choice.
    std::string automaticOutput_;
    bool outputChosen_ = false;
};

// Plugs the converter commands (the five log conversions and the XML converter) into the main
// window. prompts outlives the frame.
void InstallConverterCommands(CMainFrame& frame, CPrompts& prompts);
