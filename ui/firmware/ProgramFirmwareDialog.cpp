/*
 * Flashes a firmware file to a board by running a flashing library in a separate runner process,
 * with a modal dialog to choose the board, file and port. The runner's standard output arrives as
 * lines; each decoded line updates the log, the progress bar, the stored result or the stored
 * failure text, and questions are answered through the runner's standard input. A receiver that
 * holds the chosen port is closed before the runner starts, and a self-deleting reopener tries to
 * open it again once the run is over, even after the dialog is gone. The null state of the process
 * pointer is what tells late or nested callbacks that their run has already ended. Any path that
 * stops a run early has to stop the process first and then restore the controls, since the normal
 * finish callback is disconnected by then.
 */
#include "ui/firmware/ProgramFirmwareDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "core/Core.h"
#include "core/Receiver.h"
#include "flashing/FlashRun.h"
#include "platform/Numbers.h"
#include "pluginapi/PluginObject.h"
#include "resources/Strings.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SmallControls.h"
#include "ui/kit/UserProfile.h"

namespace
{

constexpr const char* kProfileSection = "Options";
constexpr const char* kProfileKey = "BinSarloPathAndName";
constexpr const char* kNoFile = "Binary Sarlo file does not exist. Please select the file first.";
constexpr const char* kPickOtherPort = "\nPlease select other COM port for flashing.";
constexpr const char* kMissingFiles = "The following files are missing:\n";
constexpr const char* kBootHint = "\r\nPlease check that the boot switch on the board is set to SER before flashing.\r\n";
constexpr const char* kDoneHint = "\r\nSet the BOOT switch on the board to the ROM position.\r\n"
                                  "Reset the module to begin navigation.\r\n"
                                  "Re-establish a connection to the serial port using Connect dialog.";
// The log box's capacity in characters (a tenth of it stays free for the newest text).
constexpr int kLogLimit = 30000;
// Port box item data: a value of 0 or more is an index into ports_, and the two negative values
// mark entries that cannot be flashed. ValidateInput relies on this with its test port >= 0.
constexpr int kRefusedData = -2;
constexpr int kNotConnectedData = -1;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The slash makes the first part a QSettings group, so the value is stored as BinSarloPathAndName
// inside the group Options. Loading and saving both go through this key.
QString ProfileKey()
{
    return QString::fromLatin1(kProfileSection) + QLatin1Char('/') + QString::fromLatin1(kProfileKey);
}

// A library text in the log box: Windows line ends become line breaks, stray carriage returns go.
QString LogText(const std::string& text)
{
    QString out = Q(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.remove(QLatin1Char('\r'));
    return out;
}

// Resolves symbolic links, so that two names of one device compare equal. When the path cannot be
// resolved, for example because the device is unplugged, it is returned as it is and the
// comparison becomes one of plain text.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const auto real = std::filesystem::canonical(path, ec);
    return ec ? path : real.string();
}

// The receiver whose device reports the port at devicePath; -1 when none.
int FindReceiverOnPort(const std::string& devicePath)
{
    const std::string wanted = Canonical(devicePath);
    int found = -1;
    CVXReceiver::ForEach(
        [&](CVXReceiver* receiver)
        {
            VXDevice* device = receiver->GetDevice();
            const PortInfo* port = device != nullptr ? device->GetPortInfo() : nullptr;
            // The walk goes on after a match, so the test found < 0 keeps the first matching
            // receiver. The cheap tests stand before Canonical, which has to ask the file system.
            if (found < 0 && port != nullptr && !port->devicePath.empty() && Canonical(port->devicePath) == wanted)
            {
                found = receiver->GetIndex();
            }
        });
    return found;
}

// The reopeners alive, for StopFor.
std::vector<CReceiverReopener*>& LiveReopeners()
{
    // The pointers are not owned. Each reopener adds itself in its constructor and takes itself
    // out in its destructor.
    static std::vector<CReceiverReopener*> live;
    return live;
}

} // namespace

// The first try comes after one full pause, not at once. The timer is single-shot and TryOnce
// starts it again only after a failed try, so a slow Open cannot make tries pile up.
CReceiverReopener::CReceiverReopener(int receiverIndex, std::string devicePath, int pauseMs, QObject* parent)
    : QObject(parent), index_(receiverIndex), devicePath_(std::move(devicePath)), pauseMs_(pauseMs),
      timer_(new QTimer(this))
{
    LiveReopeners().push_back(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &CReceiverReopener::TryOnce);
    timer_->start(pauseMs_);
}

CReceiverReopener::~CReceiverReopener()
{
    // Without this, StopFor would later follow a pointer to a destroyed object.
    std::erase(LiveReopeners(), this);
}

// Ends the pending tries for one receiver, so that none of them takes the port back while a new
// run needs it. Finish only schedules the deletion, so the list does not change while this loop
// walks it.
void CReceiverReopener::StopFor(int receiverIndex)
{
    for (CReceiverReopener* reopener : LiveReopeners())
    {
        if (reopener->index_ == receiverIndex)
        {
            reopener->Finish();
        }
    }
}

void CReceiverReopener::TryOnce()
{
    // Looked up each time: the receiver may have been removed meanwhile, and its index given to
    // another receiver on another port.
    CVXReceiver* receiver = FindReceiverOnPort(devicePath_) == index_ ? CVXReceiver::FindByIndex(index_) : nullptr;
    VXDevice* device = receiver != nullptr ? receiver->GetDevice() : nullptr;
    WindowHandle window = nullptr;
    // The order of the tests matters. A missing or already open device ends the tries without
    // calling Open, a successful Open ends them too, and only a failed Open raises failed_. The
    // failure that brings the count to kAttempts is the last; any earlier one falls through and
    // starts the timer again.
    if (device == nullptr || device->IsOpen() || device->Open(&window) || ++failed_ >= kAttempts)
    {
        Finish();
        return;
    }
    timer_->start(pauseMs_);
}

// The object lives on until the event loop deletes it. Clearing index_ keeps StopFor from matching
// it in that time, and the stopped timer brings no further try.
void CReceiverReopener::Finish()
{
    timer_->stop();
    index_ = -1;
    deleteLater();
}

// Missing options get working defaults: the runner beside the application and the system's own
// port list. Build has to come first because the later steps touch its widgets, and the path has
// to be loaded before ValidateInput judges it. The silent check at the end sets selectedPort_ and
// the buttons without showing a message while the dialog is still being made.
CProgramFirmwareDialog::CProgramFirmwareDialog(CPrompts& prompts, Options options, QWidget* parent)
    : QDialog(parent), prompts_(prompts), options_(std::move(options))
{
    if (options_.runner.empty())
    {
        options_.runner =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / flashing::kRunnerName;
    }
    if (!options_.ports)
    {
        options_.ports = []
        {
            std::vector<platform::SerialPort> ports;
            try
            {
                platform::EnumSerialPorts(ports, false);
            }
            catch (const std::string&)
            {
                // What was found before the failure is offered.
            }
            return ports;
        };
    }
    Build();
    LoadFirmwarePath();
    pathBox_->setText(Q(path_));
    FillPortBox(-1);
    SetFlashingState(false);
    ValidateInput(true);
}

// StopFlashing disconnects the process before killing it, so no callback reaches the dialog during
// its destruction. If the run already ended in the normal way, both calls find nothing to do.
CProgramFirmwareDialog::~CProgramFirmwareDialog()
{
    StopFlashing();
    // Closed while a run was on: the receiver is reopened all the same.
    StartReopen();
}

void CProgramFirmwareDialog::Build()
{
    setWindowTitle(QStringLiteral("Program Firmware"));
    setModal(true);
    auto* top = new QVBoxLayout(this);

    auto* boardSettings = new QGroupBox(QStringLiteral("Board Settings : "), this);
    auto* boardLayout = new QGridLayout(boardSettings);
    auto* evaluation = new QGroupBox(QStringLiteral("Evaluation Board : "), boardSettings);
    auto* radios = new QVBoxLayout(evaluation);
    boards_ = new QButtonGroup(this);
    // Shown top to bottom as the boards stand in the frame; the index follows the board numbering.
    const std::pair<int, const char*> boards[] = {{1, "Tk1140"}, {2, "Tk1140 hosted"}, {0, "Tk5024 (BB Tk2260)"}};
    for (const auto& [index, text] : boards)
    {
        auto* radio = new QRadioButton(QString::fromLatin1(text), evaluation);
        // The button id is the board number that GetBoard returns and the runner receives.
        // Choosing "Tk1140 hosted", the second row, therefore passes 2, while the last row passes
        // 0.
        boards_->addButton(radio, index);
        radios->addWidget(radio);
    }
    boards_->button(0)->setChecked(true);
    boardLayout->addWidget(evaluation, 0, 0, 1, 3);
    auto* fileLabel = new QLabel(QStringLiteral("&Binary Sarlo file : "), boardSettings);
    boardLayout->addWidget(fileLabel, 1, 0, 1, 3);
    pathBox_ = new QLineEdit(boardSettings);
    // The file is chosen with "...": the field looks read-only, and keys typed into it are neither
    // text nor tag keys.
    pathBox_->setReadOnly(true);
    QPalette readOnly = pathBox_->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    pathBox_->setPalette(readOnly);
    pathBox_->setProperty(CMainFrame::kOwnsTagKeysProperty, true);
    pathBox_->setMinimumWidth(420);
    fileLabel->setBuddy(pathBox_);
    boardLayout->addWidget(pathBox_, 2, 0, 1, 2);
    browse_ = new QPushButton(QStringLiteral("..."), boardSettings);
    browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 20);
    boardLayout->addWidget(browse_, 2, 2);
    top->addWidget(boardSettings);

    auto* uart = new QGroupBox(QStringLiteral("UART settings : "), this);
    auto* uartLayout = new QHBoxLayout(uart);
    auto* portLabel = new QLabel(QStringLiteral("&COM port"), uart);
    portBox_ = new QComboBox(uart);
    // Wide enough for a long device name with the busy note behind it.
    portBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    portBox_->setMinimumContentsLength(64);
    portLabel->setBuddy(portBox_);
    refresh_ = new QPushButton(QStringLiteral("&Refresh"), uart);
    uartLayout->addWidget(portLabel);
    uartLayout->addWidget(portBox_, 1);
    uartLayout->addWidget(refresh_);
    top->addWidget(uart);

    auto* run = new QGroupBox(ToQString(res::kFirmwareRunGroup), this);
    auto* runLayout = new QGridLayout(run);
    start_ = new CColorButton(QStringLiteral("&Start Flash"), run);
    start_->SetColors(Qt::white, QColor(0, 0, 127));
    start_->setMinimumWidth(start_->fontMetrics().horizontalAdvance(QStringLiteral("Start Flash")) + 32);
    abort_ = new QPushButton(QStringLiteral("&Abort"), run);
    runLayout->addWidget(start_, 0, 0);
    runLayout->setColumnStretch(1, 1);
    runLayout->addWidget(abort_, 0, 2);
    log_ = new QPlainTextEdit(run);
    log_->setReadOnly(true);
    log_->setMinimumHeight(120);
    runLayout->addWidget(log_, 1, 0, 1, 3);
    progress_ = new QProgressBar(run);
    progress_->setTextVisible(false);
    // An empty bar while idle; moving stripes only while a run waits for its first count.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    runLayout->addWidget(progress_, 2, 0, 1, 3);
    top->addWidget(run, 1);

    auto* buttons = new QHBoxLayout();
    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    // Ok is the default button but stays disabled until a run has succeeded; see EndRun.
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    top->addLayout(buttons);

    connect(browse_, &QPushButton::clicked, this, &CProgramFirmwareDialog::OnBrowse);
    connect(refresh_, &QPushButton::clicked, this,
            [this]
            {
                FillPortBox(GetSelectedRow());
                ValidateInput(true);
            });
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. That
    // matters because ValidateInput refills this same box and would otherwise trigger itself.
    connect(portBox_, qOverload<int>(&QComboBox::activated), this, [this](int) { ValidateInput(false); });
    connect(start_, &QPushButton::clicked, this, &CProgramFirmwareDialog::OnStart);
    // StopFlashing cuts the process's signals, so OnRunnerFinished will not come for this run and
    // EndRun has to be called here.
    connect(abort_, &QPushButton::clicked, this,
            [this]
            {
                StopFlashing();
                EndRun();
            });
    connect(ok_, &QPushButton::clicked, this, &CProgramFirmwareDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &CProgramFirmwareDialog::reject);
}

int CProgramFirmwareDialog::GetBoard() const
{
    return boards_->checkedId();
}

QPushButton* CProgramFirmwareDialog::StartButton() const
{
    return start_;
}

QRadioButton* CProgramFirmwareDialog::BoardRadio(int board) const
{
    return qobject_cast<QRadioButton*>(boards_->button(board));
}

void CProgramFirmwareDialog::SetFirmwarePath(const std::string& path)
{
    path_ = path;
    pathBox_->setText(Q(path_));
    ValidateInput(true);
}

// Uses the path saved by accept, or a proposal when none is stored. With the program folder
// /opt/app/bin the proposal is /opt/app/Sarlo. It is built from the text of the path alone, so the
// file need not exist.
void CProgramFirmwareDialog::LoadFirmwarePath()
{
    const std::unique_ptr<QSettings> profile = OpenUserProfile();
    path_ = profile->value(ProfileKey()).toString().toStdString();
    if (path_.empty() && !options_.programFolder.empty())
    {
        // Beside the program's own folder, as the first proposal.
        path_ = (options_.programFolder.lexically_normal().parent_path() / "Sarlo").string();
    }
}

// Rebuilds the port list and keeps the selection by device path, because indexes can shift. If
// ports_[1] was selected and the port before it is unplugged, the same device is found again as
// ports_[0]. selectIndex refers to the old list, so its path has to be read before ports_ is
// replaced. With -1, or when the device is gone, "Not connected" stays selected.
void CProgramFirmwareDialog::FillPortBox(int selectIndex)
{
    const std::string selectedPath = selectIndex >= 0 && selectIndex < static_cast<int>(ports_.size())
                                         ? ports_[static_cast<std::size_t>(selectIndex)].devicePath
                                         : std::string();
    ports_ = options_.ports();
    portBox_->clear();
    portBox_->addItem(QStringLiteral("Not connected"), kNotConnectedData);
    portBox_->setCurrentIndex(0);
    selectedProblem_.clear();
    for (std::size_t i = 0; i < ports_.size(); ++i)
    {
        const platform::SerialPort& port = ports_[i];
        const bool selected = !selectedPath.empty() && port.devicePath == selectedPath;
        // Only the port to select is probed. A port one of our receivers holds is offered as it is:
        // the run closes that receiver first.
        platform::SerialPortCheck check;
        if (selected)
        {
            check = platform::CheckSerialPort(port.devicePath);
            if (check.state == platform::SerialPortState::Busy && FindReceiverOnPort(port.devicePath) >= 0)
            {
                check = {};
            }
        }
        const std::string name = port.friendlyName.empty() ? port.portName : port.friendlyName;
        const std::string label = platform::SerialPortLabel(check.state);
        // An entry with a problem label carries kRefusedData instead of its index, so it can be
        // seen and selected but not flashed.
        portBox_->addItem(Q(platform::FormatC("Communication Port (%s)%s",
                                              {name, label.empty() ? std::string() : " (" + label + ")"})),
                          label.empty() ? static_cast<int>(i) : kRefusedData);
        if (selected)
        {
            portBox_->setCurrentIndex(portBox_->count() - 1);
            // Kept for ValidateInput, which shows this text when the user picks a refused port.
            selectedProblem_ = platform::SerialPortProblem(check, port.devicePath);
        }
    }
}

// The index into ports_ of the chosen entry, worked out from its position: row 0 is "Not
// connected", so row 3 means ports_[2]. The item data would not do, since a refused port carries
// -2 there and still has to be identified to be probed again.
int CProgramFirmwareDialog::GetSelectedRow() const
{
    const int row = portBox_->currentIndex() - 1;
    return row >= 0 && row < static_cast<int>(ports_.size()) ? row : -1;
}

// Returns the item data: an index into ports_, kRefusedData or kNotConnectedData. Unlike
// GetSelectedRow, it tells whether the port may be used.
int CProgramFirmwareDialog::GetSelectedPort() const
{
    if (portBox_->count() == 0 || portBox_->currentIndex() < 0)
    {
        return kNotConnectedData;
    }
    return portBox_->currentData().toInt();
}

// Decides whether a run may start and updates selectedPort_ and the buttons. The file is judged
// before the port, so when both are wrong only the file message appears. With silent set the
// outcome is the same but no message is shown and the focus stays where it is.
bool CProgramFirmwareDialog::ValidateInput(bool silent)
{
    // Probe the chosen port again: it may have been taken or freed since the list was filled.
    FillPortBox(GetSelectedRow());
    const int port = GetSelectedPort();
    bool valid = false;
    if (!flashing::SplitFirmwarePath(path_, nullptr, nullptr))
    {
        if (!silent)
        {
            pathBox_->setFocus();
            prompts_.Show(this, kNoFile, CPrompts::Icon::Error);
        }
    }
    else if (port == kRefusedData)
    {
        if (!silent)
        {
            portBox_->setFocus();
            prompts_.Show(this, selectedProblem_ + "." + kPickOtherPort, CPrompts::Icon::Error);
        }
    }
    else
    {
        // "Not connected" ends up here as -1: the input is invalid, but no message is shown even
        // when silent is false.
        valid = port >= 0;
    }
    // An index is valid only for the ports_ filled by this call; every refill has to be followed
    // by a new value here.
    selectedPort_ = port;
    EnableControls(valid);
    return valid;
}

void CProgramFirmwareDialog::EnableControls(bool valid)
{
    start_->setEnabled(valid && !IsFlashing());
    abort_->setEnabled(IsFlashing());
    progress_->setEnabled(IsFlashing());
    // This method only ever switches Ok off. Switching it on is left to EndRun, and after a
    // successful run a changed port or file leaves Ok enabled.
    if (!succeeded_)
    {
        ok_->setEnabled(false);
    }
}

void CProgramFirmwareDialog::OnBrowse()
{
    // A cancelled or empty choice keeps the previous path.
    if (const auto chosen = prompts_.AskFirmwareFile(this, path_); chosen && !chosen->empty())
    {
        path_ = *chosen;
    }
    pathBox_->setText(Q(path_));
    ValidateInput(true);
}

// Checks the input, resets the state of the last run, closes the receiver on the port and starts
// the runner. ValidateInput accepts a path by its form, so the file's existence is tested here
// first; with the error code form, an unreadable path counts as missing instead of throwing.
void CProgramFirmwareDialog::OnStart()
{
    log_->clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec))
    {
        prompts_.Show(this, kNoFile, CPrompts::Icon::Error);
        return;
    }
    if (!ValidateInput(false))
    {
        return;
    }
    StopFlashing();
    // The index is in range because ValidateInput has just refilled ports_ and returned true,
    // which requires selectedPort_ >= 0.
    const platform::SerialPort port = ports_[static_cast<std::size_t>(selectedPort_)];
    const std::filesystem::path library =
        options_.programFolder / flashing::kLibraryFolder / flashing::kLibraryName;
    // Left-overs of an earlier run would spoil this one: an old success would enable Ok after a
    // failed run, an old failure text would be shown again, and half a line in pendingOutput_
    // would be joined to the first new line.
    succeeded_ = false;
    failure_.clear();
    accumulated_ = 0;
    pendingOutput_.clear();
    progress_->setRange(0, 0);
    progress_->setValue(0);

    process_ = new QProcess(this);
    // Standard output carries the line protocol. Text on standard error has to stay out of it, or
    // it would be mixed into the lines that are decoded.
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setProgram(Q(options_.runner.string()));
    // The runner takes its arguments by position: library, firmware file, board number, port
    // number, device path. Both files are passed as absolute paths, so they do not depend on the
    // working directory.
    process_->setArguments({Q(std::filesystem::absolute(library).string()),
                            Q(std::filesystem::absolute(path_).string()), QString::number(GetBoard()),
                            QString::number(port.portNumber), Q(port.devicePath)});
    connect(process_, &QProcess::readyReadStandardOutput, this, &CProgramFirmwareDialog::OnRunnerOutput);
    connect(process_, &QProcess::finished, this, &CProgramFirmwareDialog::OnRunnerFinished);
    connect(process_, &QProcess::errorOccurred, this,
            [this](QProcess::ProcessError error)
            {
                // QProcess sends no finished signal when the program could not be started, so the
                // run is ended from here. After a crash finished does follow, and handling that
                // error here too would be too early.
                if (error == QProcess::FailedToStart)
                {
                    failure_ = platform::FormatC("%s%s", {kMissingFiles, options_.runner.string()});
                    OnRunnerFinished();
                }
            });
    SetFlashingState(true);
    // The port has to be free before the runner starts and opens it. The receiver is remembered
    // here and reopened when the flashing state goes back to false.
    ReleaseReceiver(port.devicePath);
    AppendLogLine(LogText(kBootHint));
    process_->start();
}

// Output arrives in pieces that need not end at a line break. From "ab\ncd" the line "ab" is
// handled now, and "cd" waits in pendingOutput_ for the rest of its line.
void CProgramFirmwareDialog::OnRunnerOutput()
{
    if (process_ == nullptr)
    {
        return;
    }
    const QByteArray bytes = process_->readAllStandardOutput();
    pendingOutput_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::size_t end = 0;
    // Handling a question can end the run before HandleLine returns, so process_ is tested again
    // before each line.
    while (process_ != nullptr && (end = pendingOutput_.find('\n')) != std::string::npos)
    {
        const std::string line = pendingOutput_.substr(0, end);
        // The line is removed before it is handled. If this method is entered again while a
        // question is open, it then goes on with the next line instead of asking the same question
        // twice.
        pendingOutput_.erase(0, end + 1);
        HandleLine(line);
    }
}

// Acts on one line of the runner's protocol; a line that does not decode is skipped. Results and
// failures are only stored here, and OnRunnerFinished acts on them once the process has ended.
void CProgramFirmwareDialog::HandleLine(const std::string& line)
{
    flashing::LineKind kind{};
    std::string payload;
    if (!flashing::DecodeLine(line, kind, payload))
    {
        return;
    }
    std::int32_t number = 0;
    switch (kind)
    {
    case flashing::LineKind::Text:
        AppendLogLine(LogText(payload));
        break;
    case flashing::LineKind::Size:
        if (platform::ParseIntExact(payload, number))
        {
            // A size of 0 or less gives the range 0 to 0, which Qt draws as a busy indicator
            // instead of a bar.
            progress_->setRange(0, std::max(number, 0));
            progress_->setValue(0);
            accumulated_ = 0;
        }
        break;
    case flashing::LineKind::Offset:
        if (platform::ParseIntExact(payload, number))
        {
            if (number == 0)
            {
                progress_->setRange(0, 0);
                progress_->setValue(0);
            }
            else
            {
                // Offsets are steps, not positions. After a size of 1000, the offsets 300 and 900
                // put the bar at 300 and then at 1000, because the sum 1200 is clamped to the
                // maximum. An offset of 0 instead returns the bar to the busy display.
                accumulated_ += number;
                progress_->setValue(static_cast<int>(std::clamp<long long>(accumulated_, 0, progress_->maximum())));
            }
        }
        break;
    case flashing::LineKind::Ask:
    {
        std::string text;
        std::string caption;
        flashing::SplitQuestion(payload, text, caption);
        const bool ok = prompts_.AskOkCancel(this, text, caption);
        // The run may have been stopped while the question was open, and then there is no process
        // left to answer.
        if (process_ != nullptr)
        {
            process_->write(ok ? "1\n" : "0\n");
        }
        break;
    }
    case flashing::LineKind::Result:
        // Only the exact text "0" counts as success. A runner that ends without sending a result
        // leaves the false set by OnStart.
        succeeded_ = payload == "0";
        break;
    case flashing::LineKind::LoadFailed:
        failure_ = platform::FormatC("%s%s\n(%s)",
                                     {kMissingFiles,
                                      (options_.programFolder / flashing::kLibraryFolder / flashing::kLibraryName).string(),
                                      payload});
        break;
    case flashing::LineKind::MissingExport:
        failure_ = platform::FormatC("The flashing library %s lacks the function \"%s\".",
                                     {(options_.programFolder / flashing::kLibraryFolder / flashing::kLibraryName).string(),
                                      payload});
        break;
    }
}

// Reached from the finished signal and from a failed start. The first null test makes a second
// call for the same run harmless.
void CProgramFirmwareDialog::OnRunnerFinished()
{
    if (process_ == nullptr)
    {
        return;
    }
    // The last lines, the result among them, may still be unread when the process ends, so they
    // are handled before succeeded_ is used. A question among them can end the run as well, hence
    // the second null test.
    OnRunnerOutput();
    if (process_ == nullptr)
    {
        return;
    }
    process_->disconnect(this);
    // Deletion is deferred because this method can be running inside a signal of that same
    // process.
    process_->deleteLater();
    process_ = nullptr;
    if (succeeded_)
    {
        AppendLogLine(LogText(kDoneHint));
    }
    EndRun();
    // Shown last, so the controls are restored and the receiver's reopening is under way while the
    // message waits for the user.
    if (!failure_.empty())
    {
        prompts_.Show(this, failure_, CPrompts::Icon::Error);
    }
}

// Ends the runner at once, without telling the rest of the dialog: a caller that keeps the dialog
// open has to call EndRun afterwards. Does nothing when no process exists.
void CProgramFirmwareDialog::StopFlashing()
{
    if (process_ == nullptr)
    {
        return;
    }
    // The library may be anywhere inside Program: only ending its process is safe.
    process_->disconnect(this);
    // The signals are already cut, so the kill does not lead into OnRunnerFinished. The wait of up
    // to one second gives the process time to end and let go of the port before the receiver is
    // opened again.
    process_->kill();
    process_->waitForFinished(1000);
    process_->deleteLater();
    process_ = nullptr;
    succeeded_ = false;
}

// Puts the dialog back to idle after a finished or stopped run. succeeded_ must be final by now,
// since it decides whether Ok is enabled. After a success the bar keeps its last state; otherwise
// it is emptied.
void CProgramFirmwareDialog::EndRun()
{
    SetFlashingState(false);
    if (!succeeded_)
    {
        progress_->setRange(0, 1);
        progress_->setValue(0);
    }
    ok_->setEnabled(succeeded_);
    emit FlashingEnded();
}

// Switches the controls between idle and running. Each return to idle also passes through
// StartReopen, so a released receiver is not forgotten whichever way the run ended.
void CProgramFirmwareDialog::SetFlashingState(bool flashing)
{
    if (!flashing)
    {
        StartReopen();
    }
    for (QAbstractButton* radio : boards_->buttons())
    {
        radio->setEnabled(!flashing);
    }
    browse_->setEnabled(!flashing);
    portBox_->setEnabled(!flashing);
    refresh_->setEnabled(!flashing);
    // Cancel stays usable during a run, because reject stops the run itself.
    cancel_->setEnabled(true);
    if (flashing)
    {
        start_->setEnabled(false);
        abort_->setEnabled(true);
        ok_->setEnabled(false);
    }
    else
    {
        abort_->setEnabled(false);
        start_->setEnabled(selectedPort_ >= 0 && flashing::SplitFirmwarePath(path_, nullptr, nullptr));
    }
}

void CProgramFirmwareDialog::ReleaseReceiver(const std::string& devicePath)
{
    const int index = FindReceiverOnPort(devicePath);
    if (index < 0)
    {
        return;
    }
    // A reopener left from an earlier run could otherwise open the receiver again in the middle of
    // this one.
    CReceiverReopener::StopFor(index);
    releasedIndex_ = index;
    releasedPath_ = devicePath;
    if (CVXReceiver* receiver = CVXReceiver::FindByIndex(index))
    {
        if (VXDevice* device = receiver->GetDevice())
        {
            device->Close();
        }
    }
}

// Hands the released receiver over to a reopener. Clearing releasedIndex_ afterwards makes this a
// single handover, so the later call from the destructor does not create a second one.
void CProgramFirmwareDialog::StartReopen()
{
    if (releasedIndex_ < 0)
    {
        return;
    }
    // Never the dialog: the tries go on after it is closed.
    QObject* owner = parentWidget() != nullptr ? static_cast<QObject*>(parentWidget()->window())
                                               : QCoreApplication::instance();
    // Not stored anywhere: the reopener deletes itself when its tries are over, or goes with its
    // owner if that is destroyed earlier.
    new CReceiverReopener(releasedIndex_, std::exchange(releasedPath_, {}), options_.reopenPauseMs, owner);
    releasedIndex_ = -1;
}

// Appends text within a limit of 30000 - 3000 = 27000 characters; a text of that length or more is
// dropped whole. For a new text of 100 characters, old lines go until at most 26900 remain. The
// loop also stops at a single remaining block, as there is no further line to remove.
void CProgramFirmwareDialog::AppendLogLine(const QString& text)
{
    const int limit = kLogLimit - kLogLimit / 10;
    if (text.size() >= limit)
    {
        return;
    }
    QTextDocument* document = log_->document();
    QTextCursor cursor(document);
    // Drop the oldest lines until the new text fits.
    while (document->characterCount() > limit - text.size() && document->blockCount() > 1)
    {
        cursor.movePosition(QTextCursor::Start);
        // Selecting up to the start of the next block takes in the line break, so the whole line
        // goes and leaves no empty one behind.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + QLatin1Char('\n'));
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

// Also covers Escape and the title bar. A running flash is stopped without asking, and EndRun
// starts the reopening before the dialog closes.
void CProgramFirmwareDialog::reject()
{
    if (IsFlashing())
    {
        StopFlashing();
        EndRun();
    }
    QDialog::reject();
}

// Only this way out stores the path for the next time; leaving through reject keeps the old value
// in the profile.
void CProgramFirmwareDialog::accept()
{
    OpenUserProfile()->setValue(ProfileKey(), Q(path_));
    QDialog::accept();
}

// The handler keeps references, so frame and prompts have to live as long as it is installed. Each
// command builds a new dialog that is destroyed when exec returns. With the frame as its parent, a
// reopener belongs to the frame's window and survives the dialog.
void InstallFirmwareCommand(CMainFrame& frame, CPrompts& prompts)
{
    frame.SetCommandHandler(res::ID_PROGRAM_FIRMWARE,
                            [&frame, &prompts]
                            {
                                CProgramFirmwareDialog::Options options;
                                options.programFolder = frame.GetCore().GetProgramFolder();
                                CProgramFirmwareDialog dialog(prompts, std::move(options), &frame);
                                dialog.exec();
                            });
}
