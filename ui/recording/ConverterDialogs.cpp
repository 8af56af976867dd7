// The log converter dialog, the XML-to-text converter dialog and their main-window commands.
#include "ui/recording/ConverterDialogs.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/Core.h"
#include "platform/Numbers.h"
#include "platform/RegularFile.h"
#include "resources/ConverterStrings.h"
#include "resources/Strings.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/GuiWakeup.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"

namespace
{

// The widgets' text leaves for the rest of the program as UTF-8, which is what toStdString gives
// on each platform.
std::string ToStd(const QString& text)
{
    return text.toStdString();
}

// The progress bar counts in steps of the input (its range is an int).
constexpr int kProgressSteps = 1000;

// Maps a byte position to a bar value from 0 to 1000. Both the running position in OnWake and the
// final count of a stopped conversion go through it.
int ProgressStep(std::uint64_t at, std::uint64_t size)
{
    // Without this an empty input would divide by zero. The bar then stays at 0 until
    // EndConversion sets it to its full range for a complete conversion.
    if (size == 0)
    {
        return 0;
    }
    // The multiplication comes first, because at / size alone would be 0 until the very end: 512
    // of 2048 bytes gives 512000 / 2048 = 250. A position past the size is cut to it, so the
    // result stays within the bar's range.
    return static_cast<int>(std::min<std::uint64_t>(at, size) * kProgressSteps / size);
}

// The folder part of a path (empty when it has none).
std::string FolderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// Buttons keep their text readable whatever the style's minimum.
QPushButton* MakeButton(std::string_view text, QWidget* parent)
{
    auto* button = new QPushButton(ToQString(text), parent);
    // Push buttons in a QDialog are auto-default and take Enter while they have the focus. With
    // that off, Enter goes to the button the dialog marks with setDefault.
    button->setAutoDefault(false);
    return button;
}

QPushButton* MakeBrowseButton(std::string_view text, QWidget* parent)
{
    QPushButton* button = MakeButton(text, parent);
    // The 24 pixels are room for the frame on both sides of the text: a text 60 pixels wide gives
    // a button of at least 84.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(ToQString(text)) + 24);
    return button;
}

} // namespace

// ---- File choices -------------------------------------------------------------------------------------

std::optional<std::string> CConverterFileChooser::OpenFile(QWidget* parent, const std::string& title,
                                                           const std::string& start, const std::string& filter)
{
    const QString chosen =
        QFileDialog::getOpenFileName(parent, ToQString(title), ToQString(start), ToQString(filter));
    // Qt reports a cancelled dialog as an empty string. Turning it into nullopt lets the callers
    // tell a cancel from a path.
    return chosen.isEmpty() ? std::nullopt : std::optional<std::string>(ToStd(chosen));
}

// Qt's own overwrite question is off because CXmlConverterDialog::OnConvert asks it. That way a
// picked path is not asked about twice, and a typed path is asked about as well.
std::optional<std::string> CConverterFileChooser::SaveFile(QWidget* parent, const std::string& title,
                                                           const std::string& start, const std::string& filter)
{
    // The dialog itself asks before an existing file is emptied.
    const QString chosen = QFileDialog::getSaveFileName(parent, ToQString(title), ToQString(start), ToQString(filter),
                                                        nullptr, QFileDialog::DontConfirmOverwrite);
    return chosen.isEmpty() ? std::nullopt : std::optional<std::string>(ToStd(chosen));
}

std::optional<std::string> CConverterFileChooser::Folder(QWidget* parent, const std::string& title,
                                                         const std::string& start)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, ToQString(title), ToQString(start));
    return chosen.isEmpty() ? std::nullopt : std::optional<std::string>(ToStd(chosen));
}

// ---- Log converter ------------------------------------------------------------------------------------

CLogConverterDialog::CLogConverterDialog(const ConvertKind& kind, QWidget* parent, CConverterFileChooser* chooser)
    : QDialog(parent), kind_(kind), chooser_(chooser)
{
    // After this block chooser_ is usable whoever supplied it. ownChooser_ holds just the one made
    // here, so a chooser passed in is not deleted with the dialog and has to outlive it.
    if (chooser_ == nullptr)
    {
        ownChooser_ = std::make_unique<CConverterFileChooser>();
        chooser_ = ownChooser_.get();
    }
    // Made before any conversion can start, since both worker callbacks call Wake on it. Its
    // handler leads back to OnWake.
    wakeup_ = new CGuiWakeup([this] { OnWake(); }, this);
    setWindowTitle(ToQString(kind.title));
    inputLabel_ = new QLabel(ToQString(kind.inputLabel), this);
    inputEdit_ = new QLineEdit(this);
    inputBrowse_ = MakeBrowseButton(res::kBrowseButton, this);
    outputLabel_ = new QLabel(ToQString(kind.outputLabel), this);
    outputEdit_ = new QLineEdit(this);
    outputBrowse_ = MakeBrowseButton(res::kBrowseButton, this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two lines are reserved from the start, so that a short result does not change the dialog's
    // height.
    status_->setMinimumHeight(status_->fontMetrics().height() * 2);
    convert_ = MakeButton(res::kConvertButton, this);
    ok_ = MakeButton(res::kConvertOkButton, this);
    stop_ = MakeButton(res::kConvertStopButton, this);
    ok_->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(inputLabel_, 0, 0, 1, 2);
    grid->addWidget(inputEdit_, 1, 0);
    grid->addWidget(inputBrowse_, 1, 1);
    grid->addWidget(outputLabel_, 2, 0, 1, 2);
    grid->addWidget(outputEdit_, 3, 0);
    grid->addWidget(outputBrowse_, 3, 1);
    grid->setColumnStretch(0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(convert_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 70);
    // "Convert" first in the tab order: a press of Enter in a filled-in dialog converts.
    setTabOrder(convert_, inputEdit_);

    connect(convert_, &QPushButton::clicked, this, &CLogConverterDialog::OnConvert);
    connect(stop_, &QPushButton::clicked, this, &CLogConverterDialog::OnStop);
    connect(ok_, &QPushButton::clicked, this, &CLogConverterDialog::accept);
    connect(inputBrowse_, &QPushButton::clicked, this, &CLogConverterDialog::OnBrowseInput);
    connect(outputBrowse_, &QPushButton::clicked, this, &CLogConverterDialog::OnBrowseOutput);
    connect(inputEdit_, &QLineEdit::textChanged, this, &CLogConverterDialog::UpdateControls);
    connect(outputEdit_, &QLineEdit::textChanged, this, &CLogConverterDialog::UpdateControls);

    // The overload with an error code does not throw. If the current directory cannot be read it
    // gives an empty path, and Convert stays disabled until a folder is entered.
    std::error_code ec;
    outputEdit_->setText(ToQString(std::filesystem::current_path(ec).string()));
    // Needed even though textChanged is connected: setting an empty text on an empty field sends
    // no signal, and the buttons would keep their initial enabled state, Stop included.
    UpdateControls();
}

// The flag is cleared first, or EndConversion would call done on a dialog that is being destroyed.
// The join has to happen in this body: the worker's callbacks use the atomic members, which are
// declared after conversion_ and so would be destroyed before it. The child widgets still exist
// here, so EndConversion may write to them.
CLogConverterDialog::~CLogConverterDialog()
{
    closeWhenEnded_ = false;
    EndConversion();
}

// setText sends textChanged, which runs UpdateControls, so Convert follows without a further call.
// A read-only field stops typing but not this method.
void CLogConverterDialog::SetInputPath(const std::string& path)
{
    inputEdit_->setText(ToQString(path));
}

void CLogConverterDialog::SetOutputPath(const std::string& folder)
{
    outputEdit_->setText(ToQString(folder));
}

std::string CLogConverterDialog::GetInputPath() const
{
    return ToStd(inputEdit_->text());
}

std::string CLogConverterDialog::GetOutputPath() const
{
    return ToStd(outputEdit_->text());
}

QString CLogConverterDialog::GetStatusText() const
{
    return status_->text();
}

// Derives the state of all controls from two facts: whether conversion_ exists and whether both
// paths are filled in. Whoever sets or resets conversion_ has to call it afterwards, as nothing
// else announces that change.
void CLogConverterDialog::UpdateControls()
{
    const bool idle = conversion_ == nullptr;
    ok_->setEnabled(idle);
    inputBrowse_->setEnabled(idle);
    outputBrowse_->setEnabled(idle);
    // Read-only instead of disabled, so a path can still be selected and copied. The input path
    // must also hold still while converting, because EndConversion quotes it from the field in the
    // result text.
    inputEdit_->setReadOnly(!idle);
    outputEdit_->setReadOnly(!idle);
    stop_->setEnabled(!idle);
    convert_->setEnabled(idle && !inputEdit_->text().isEmpty() && !outputEdit_->text().isEmpty());
}

void CLogConverterDialog::OnBrowseInput()
{
    const std::string input = GetInputPath();
    const std::string filter(kind_.nmeaInput ? res::kNmeaLogFilter : res::kTbpLogFilter);
    const auto chosen = chooser_->OpenFile(this, std::string(res::kSelectInputTitle), FolderOf(input), filter);
    if (chosen)
    {
        // Choosing "/data/run/a.log" puts "/data/run" into the output field. A bare file name has
        // no folder part and leaves the output as it was.
        SetInputPath(*chosen);
        // The output goes beside the input unless another folder is chosen.
        if (const std::string folder = FolderOf(*chosen); !folder.empty())
        {
            SetOutputPath(folder);
        }
    }
    UpdateControls();
}

void CLogConverterDialog::OnBrowseOutput()
{
    const auto chosen = chooser_->Folder(this, std::string(res::kSelectOutputFolderTitle), GetOutputPath());
    SetOutputPath(chosen.value_or(std::string()));
    UpdateControls();
}

void CLogConverterDialog::OnConvert()
{
    // The method is public and can be called without the button. A running conversion must not be
    // replaced by a new object, and the disabled button stands for an empty path field.
    if (conversion_ != nullptr || !convert_->isEnabled())
    {
        return;
    }
    SetStatusText(QString());
    progress_->setValue(0);
    conversion_ = std::make_unique<CLogConversion>(kind_, GetInputPath(), GetOutputPath());
    // Numbers the conversions so that OnWake can tell whose end it sees. The first one gets 1
    // while doneSerial_ starts at 0, so a new dialog does not take its first conversion for ended.
    const unsigned serial = ++serial_;
    // Both values are reset before Start, because the worker may report before Start returns.
    // Reset later, they could wipe out its first position or its pending wake-up mark.
    position_.store(0);
    progressPosted_.store(false);
    // The worker only wakes this thread: it never touches a widget and never waits for this thread.
    const bool started = conversion_->Start(
        [this](std::uint64_t at) {
            position_.store(at);
            // Only the call that turns the flag from false to true wakes the GUI thread. If the
            // worker reports 50 positions before OnWake runs, one wake-up is posted and the other
            // 49 calls just replace position_.
            if (!progressPosted_.exchange(true))
            {
                wakeup_->Wake();
            }
        },
        [this, serial] {
            // The number is stored before the wake-up, so OnWake finds it when it runs. This
            // wake-up does not look at progressPosted_; otherwise a pending progress notice could
            // swallow the end and the conversion would stay open.
            doneSerial_.store(serial);
            wakeup_->Wake();
        },
        true);
    // Nothing runs, so the conversion is dropped here without EndConversion. The result is copied
    // first because reset destroys its owner; the UpdateControls below then sees an idle dialog.
    if (!started)
    {
        lastResult_ = conversion_->GetResult();
        conversion_.reset();
        SetStatusText(ToQString(lastResult_.error));
    }
    UpdateControls();
}

void CLogConverterDialog::SetStatusText(const QString& text)
{
    status_->setText(text);
    KeepRoomForStatus();
}

void CLogConverterDialog::KeepRoomForStatus()
{
    // A dialog's minimum size ignores a wrapped text's height at its width: a long result would get
    // its room from the fields above it.
    QLayout* box = layout();
    if (box == nullptr)
    {
        return;
    }
    // Brings the layout up to date with the text just set; otherwise the sizes read below could be
    // those of the previous text.
    box->activate();
    // totalHeightForWidth gives -1 when no item's height depends on the width; the larger value
    // then falls back to the plain minimum.
    const int needed = std::max(box->totalMinimumSize().height(), box->totalHeightForWidth(width()));
    // Setting the size can send a resize event, which calls this method again. The second pass
    // finds the same width and needed height and changes nothing, so the recursion ends. A shorter
    // text lowers the minimum again, but the dialog is not shrunk.
    if (minimumHeight() != needed)
    {
        setMinimumHeight(needed);
    }
    if (height() < needed)
    {
        resize(width(), needed);
    }
}

// A narrower dialog wraps the status text into more lines, so the height it needs has to be worked
// out again after each resize.
void CLogConverterDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    KeepRoomForStatus();
}

// Runs for progress and for the end alike, as a wake-up carries no data: what happened is read
// from the atomics. One may still arrive after the conversion ended, which is why a null
// conversion_ is normal here.
void CLogConverterDialog::OnWake()
{
    // Cleared before position_ is read. A position stored after the read then finds the flag false
    // and brings a new wake-up; cleared afterwards, that last position could go unshown.
    progressPosted_.store(false);
    if (conversion_ == nullptr)
    {
        return;
    }
    progress_->setValue(ProgressStep(position_.load(), conversion_->GetInputSize()));
    // The end of the running conversion (a late notice of an earlier one is ignored).
    if (doneSerial_.load() == serial_)
    {
        // Resets conversion_ and may close the dialog, so nothing after it may use the conversion.
        // With doneSerial_ at 1 and serial_ at 2, the notice belongs to the first conversion and
        // the second keeps running.
        EndConversion();
    }
}

void CLogConverterDialog::OnStop()
{
    // Only asked: the worker may be held by a slow disk, and this thread never waits for it. Its end
    // notice finishes the conversion (EndConversion).
    if (conversion_ != nullptr)
    {
        conversion_->RequestStop();
        // One request is enough. UpdateControls sets the button anew for the idle dialog once the
        // conversion has ended.
        stop_->setEnabled(false);
    }
}

void CLogConverterDialog::EndConversion()
{
    if (conversion_ == nullptr)
    {
        return;
    }
    // After the worker's end notice the join is immediate; only the destructor (the dialog destroyed
    // under a running worker) may wait here for the block being fed and the output being finished.
    conversion_->Stop();
    // Result and size are copied out because the reset below destroys the object that holds them.
    // The reset in turn has to come before UpdateControls, which takes a null conversion_ for
    // idle.
    lastResult_ = conversion_->GetResult();
    const std::uint64_t size = conversion_->GetInputSize();
    conversion_.reset();
    const CLogConversion::Result& r = lastResult_;
    // The error text stands when the conversion neither completed nor was stopped; the two
    // branches below replace it.
    std::string text = r.error;
    if (r.complete)
    {
        // Set outright instead of computed, so that an empty input also ends with a full bar.
        progress_->setValue(kProgressSteps);
        text = platform::FormatC(res::kConvertDone, {GetInputPath(), static_cast<unsigned long long>(r.bytesRead),
                                                     r.output.string()});
    }
    else if (r.stopped)
    {
        // The last position shown may lag behind what was read, so the bar is set from the result:
        // 300 of 1200 bytes puts it at 250.
        progress_->setValue(ProgressStep(r.bytesRead, size));
        text = platform::FormatC(res::kConvertStopped, {static_cast<unsigned long long>(r.bytesRead),
                                                        static_cast<unsigned long long>(size), r.output.string()});
    }
    SetStatusText(ToQString(text));
    UpdateControls();
    // Comes last, because the dialog may be gone for its user after done. conversion_ is already
    // null, so a close request raised on the way out does not wait again.
    if (closeWhenEnded_)
    {
        closeWhenEnded_ = false;
        QDialog::done(closeResult_);
    }
}

// The common gate of accept, reject and closeEvent. True means the close is put off and the caller
// must leave the dialog open; false means the caller closes it in the usual way.
bool CLogConverterDialog::CloseAfterConversion(int result)
{
    if (conversion_ == nullptr)
    {
        return false;
    }
    // The dialog never goes under a running worker: it stops it and closes at its end notice.
    closeWhenEnded_ = true;
    // A later request replaces the result of an earlier one, so the last way of closing decides
    // what exec returns.
    closeResult_ = result;
    OnStop();
    return true;
}

void CLogConverterDialog::accept()
{
    if (!CloseAfterConversion(QDialog::Accepted))
    {
        QDialog::accept();
    }
}

void CLogConverterDialog::reject()
{
    if (!CloseAfterConversion(QDialog::Rejected))
    {
        QDialog::reject();
    }
}

void CLogConverterDialog::closeEvent(QCloseEvent* event)
{
    if (CloseAfterConversion(QDialog::Rejected))
    {
        // An unignored close event would hide the window at once, although its worker is still
        // running. EndConversion closes it later through done.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- XML-to-text converter ------------------------------------------------------------------------------

CXmlConverterDialog::CXmlConverterDialog(std::string defaultsPath, CPrompts& prompts, QWidget* parent,
                                         CConverterFileChooser* chooser)
    : QDialog(parent), defaultsPath_(std::move(defaultsPath)), prompts_(prompts), chooser_(chooser)
{
    if (chooser_ == nullptr)
    {
        ownChooser_ = std::make_unique<CConverterFileChooser>();
        chooser_ = ownChooser_.get();
    }
    setWindowTitle(ToQString(res::kXmlConverterTitle));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    auto* intro = new QLabel(ToQString(res::kXmlConverterIntro), this);
    intro->setWordWrap(true);
    tags_ = new QLineEdit(this);
    input_ = new QLineEdit(this);
    output_ = new QLineEdit(this);
    QPushButton* browseInput = MakeBrowseButton(res::kXmlConverterBrowse, this);
    QPushButton* browseOutput = MakeBrowseButton(res::kXmlConverterBrowse, this);
    convert_ = MakeButton(res::kXmlConverterConvert, this);
    close_ = MakeButton(res::kXmlConverterClose, this);
    convert_->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(intro, 1);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(ToQString(res::kXmlConverterTagsLabel), this), 0, 0, 1, 2);
    grid->addWidget(tags_, 1, 0, 1, 2);
    grid->addWidget(new QLabel(ToQString(res::kXmlConverterInputLabel), this), 2, 0, 1, 2);
    grid->addWidget(input_, 3, 0);
    grid->addWidget(browseInput, 3, 1);
    grid->addWidget(new QLabel(ToQString(res::kXmlConverterOutputLabel), this), 4, 0, 1, 2);
    grid->addWidget(output_, 5, 0);
    grid->addWidget(browseOutput, 5, 1);
    grid->setColumnStretch(0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(convert_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 70);

    connect(browseInput, &QPushButton::clicked, this, &CXmlConverterDialog::OnBrowseInput);
    connect(browseOutput, &QPushButton::clicked, this, &CXmlConverterDialog::OnBrowseOutput);
    connect(convert_, &QPushButton::clicked, this, &CXmlConverterDialog::OnConvert);
    connect(close_, &QPushButton::clicked, this, &CXmlConverterDialog::reject);

    // The values of the last use: read from "defaults.xml" once per run of the program.
    RememberedXmlConverterValues& memory = XmlConverterMemory();
    // Marked as loaded before the attempt, so a file that is missing or unreadable is tried once
    // and not again at each opening.
    if (!memory.loaded)
    {
        memory.loaded = true;
        (void)LoadXmlConverterValues(defaultsPath_, &memory.values);
    }
    SetValues(memory.values);
    // Remembered values count as the user's choice as soon as an input or an output is among them,
    // and browsing for an input then leaves the output alone. With both empty, the first input
    // chosen proposes an output.
    automaticOutput_ = memory.values.output;
    outputChosen_ = !(memory.values.input.empty() && memory.values.output.empty());
}

CXmlConverterDialog::~CXmlConverterDialog() = default;

// The braces fill the structure by position, so tags, input and output must stay in the order of
// its fields.
XmlConverterValues CXmlConverterDialog::GetValues() const
{
    return {ToStd(tags_->text()), ToStd(input_->text()), ToStd(output_->text())};
}

void CXmlConverterDialog::SetValues(const XmlConverterValues& values)
{
    tags_->setText(ToQString(values.tags));
    input_->setText(ToQString(values.input));
    output_->setText(ToQString(values.output));
}

// Starting with empty fields, choosing "/d/a.xml" proposes "/d/a.txt", and then choosing
// "/d/b.xml" moves the proposal to "/d/b.txt". If the user edits the output in between, it no
// longer equals automaticOutput_, and it is kept from then on.
void CXmlConverterDialog::OnBrowseInput()
{
    const auto chosen =
        chooser_->OpenFile(this, std::string(res::kXmlConverterInputLabel), ToStd(input_->text()),
                           std::string(res::kXmlInputFilter));
    if (!chosen || chosen->empty())
    {
        return;
    }
    input_->setText(ToQString(*chosen));
    if (!outputChosen_)
    {
        // An output typed by the user is the user's choice from now on.
        outputChosen_ = ToStd(output_->text()) != automaticOutput_;
    }
    if (!outputChosen_)
    {
        // The output goes beside the input, named like it with ".txt".
        const std::string proposed = std::filesystem::path(*chosen).replace_extension(".txt").string();
        // An input that already ends in ".txt" would propose itself, and OnConvert refuses an
        // output that is the input. The output field then keeps what it had.
        if (proposed != *chosen)
        {
            output_->setText(ToQString(proposed));
            automaticOutput_ = proposed;
        }
    }
}

// A picked output counts as chosen even when it equals the proposal, so a later input does not
// replace it.
void CXmlConverterDialog::OnBrowseOutput()
{
    const auto chosen = chooser_->SaveFile(this, std::string(res::kXmlConverterOutputLabel), ToStd(output_->text()),
                                           std::string(res::kXmlOutputFilter));
    if (chosen && !chosen->empty())
    {
        output_->setText(ToQString(*chosen));
        outputChosen_ = true;
    }
}

// The checks run in a fixed order and the first that fails ends the method with its message. The
// values are read once at the start, so the checks and the conversion work on the same paths.
void CXmlConverterDialog::OnConvert()
{
    const XmlConverterValues values = GetValues();
    auto warn = [this](std::string_view text) { prompts_.Show(this, std::string(text), CPrompts::Icon::Exclamation); };
    if (values.tags.empty())
    {
        return warn(res::kXmlTagsMissing);
    }
    if (values.input.empty())
    {
        return warn(res::kXmlInputMissing);
    }
    if (values.output.empty())
    {
        return warn(res::kXmlOutputMissing);
    }
    {
        // Never waits: a named pipe would hold this thread until a writer comes.
        int error = 0;
        // Just a test that the input can be opened, made before any question about the output. The
        // handle is closed again, as ConvertXmlFile takes the path.
        std::FILE* in = platform::OpenRegularFileForReading(values.input, &error);
        if (in == nullptr)
        {
            return warn(std::string(res::kXmlInputOpenFailed) + InputErrorText(error));
        }
        std::fclose(in);
    }
    // Converting a file into itself would empty it before it is read.
    std::error_code ec;
    // Compares the files and not the spelling, so a relative path or a link to the input is caught
    // too. If the output does not exist yet, the call reports an error through ec and returns
    // false, and the conversion goes on.
    if (std::filesystem::equivalent(values.input, values.output, ec))
    {
        return warn(res::kXmlOutputIsInput);
    }
    // The question is put only for an existing output; a No leaves both files and the dialog as
    // they are.
    if (std::filesystem::exists(values.output, ec) &&
        !prompts_.AskYesNo(this, std::string(res::kXmlOutputExists)))
    {
        return;
    }
    // Runs on the GUI thread, so the dialog does not respond until the whole file is converted.
    const XmlConvertResult result = ConvertXmlFile(values.input, values.output, values.tags);
    switch (result.status)
    {
    case XmlConvertStatus::Converted:
        prompts_.Show(this, std::string(res::kXmlConverted), CPrompts::Icon::Information);
        break;
    case XmlConvertStatus::NothingFound:
        warn(res::kXmlNothingFound);
        break;
    case XmlConvertStatus::OutputFailed:
        warn(std::string(res::kXmlOutputOpenFailed) + result.error);
        break;
    case XmlConvertStatus::NotXml:
        warn(res::kXmlNotXml);
        break;
    case XmlConvertStatus::WriteFailed:
        warn(std::string(res::kXmlOutputWriteFailed) + result.error);
        break;
    }
}

void CXmlConverterDialog::SaveDefaults()
{
    const XmlConverterValues values = GetValues();
    RememberedXmlConverterValues& memory = XmlConverterMemory();
    // Unchanged values are not written again, so opening and closing the dialog leaves the file
    // alone.
    if (values == memory.values)
    {
        return;
    }
    (void)SaveXmlConverterValues(defaultsPath_, values);
    // Updated whether or not the file could be written: the next dialog of this run shows the
    // values in either case.
    memory.values = values;
    memory.loaded = true;
}

void CXmlConverterDialog::reject()
{
    SaveDefaults();
    QDialog::reject();
}

// ---- Main-window commands -------------------------------------------------------------------------------

void InstallConverterCommands(CMainFrame& frame, CPrompts& prompts)
{
    for (int number = 1; number <= 5; ++number)
    {
        // The pointer is used without a test, so FindConvertKind has to know each number from 1 to
        // 5. The handler keeps it and the dialog holds a reference to what it points to, so the
        // kind must live as long as the command can be run.
        const ConvertKind* kind = FindConvertKind(number);
        frame.SetCommandHandler(kind->command, [&frame, kind] {
            // The dialog lives on the stack for the length of exec. Its frame is just the parent
            // for placement and modality, and the destructor runs when the handler returns.
            CLogConverterDialog dialog(*kind, &frame);
            dialog.exec();
        });
    }
    frame.SetCommandHandler(res::ID_XML_CONVERTER, [&frame, &prompts] {
        CXmlConverterDialog dialog(frame.GetCore().GetDefaultSettingsPath(), prompts, &frame);
        dialog.exec();
    });
}
