// The command dialogs' shared part: receiver choice, status field, the shared commands, sending and
// the answer wait.
#include "ui/commands/CommandDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Core.h"
#include "core/Receiver.h"
#include "messages/FieldId.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/tbp/catalog/TbpCatalog.h"
#include "resources/CommandTexts.h"
#include "ui/commands/DatumTable.h"
#include "ui/commands/ProtocolSwitch.h"
#include "ui/kit/DialogFit.h"
#include "ui/kit/GuiWakeup.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SmallControls.h"

namespace
{

// Runs the part that command dialogs have in common: it follows the chosen receiver, builds a
// command in command_, sends it and shows the answer. Control values pass through the shared
// CommandValues(), read by ReadControls and put back by WriteControls, so a changed value must be
// written back before the next read. A handler calls BuildCommand and then SendCommand, which
// starts the timer if an answer is awaited. Answers reach OnMessage on the delivering thread, wait
// in answers_ under answersLock_, and are judged by HandleAnswer on the GUI thread. Teardown ends
// the wait and detaches from the receiver.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 127, 0);
const QColor kWhite(255, 255, 255);

// The answer field shows this many lines where the screen has room, and gives way down to the least
// where it has not.
constexpr int kAnswerLines = 8;
constexpr int kLeastAnswerLines = 4;

class CAnswerField : public CColorStatic
{
public:
    using CColorStatic::CColorStatic;
    QSize sizeHint() const override
    {
        // Only the height is raised: with a line spacing of 16 pixels the field asks for at least
        // 128. The minimum height set in the dialog's constructor is what a small screen can
        // shrink it to.
        return CColorStatic::sizeHint().expandedTo(QSize(0, fontMetrics().lineSpacing() * kAnswerLines));
    }
};

// One value shared by the dialogs. A change applies from the next StartAnswerTimer on; a wait
// already running keeps its deadline.
std::chrono::milliseconds& AnswerTimeout()
{
    static std::chrono::milliseconds timeout{CCommandBaseDlg::kDefaultAnswerTimeout};
    return timeout;
}

CCommandBaseDlg::AnswerClock& AnswerClockFunction()
{
    static CCommandBaseDlg::AnswerClock clock;
    return clock;
}

// An unset clock falls back to steady_clock. The deadline and the time left both come from here,
// so a replaced clock governs the two together.
std::chrono::steady_clock::time_point AnswerNow()
{
    const CCommandBaseDlg::AnswerClock& clock = AnswerClockFunction();
    return clock ? clock() : std::chrono::steady_clock::now();
}

// Checks a radio group's button of that index, or none for -1.
void CheckRadio(QButtonGroup* group, int id)
{
    // Leaving early when nothing changes also makes sure that a button is checked further down for
    // id -1, since checkedId() then differs from -1.
    if (group->checkedId() == id)
    {
        return;
    }
    if (id < 0)
    {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for that one call.
        group->setExclusive(false);
        group->checkedButton()->setChecked(false);
        group->setExclusive(true);
        return;
    }
    if (QAbstractButton* button = group->button(id))
    {
        button->setChecked(true);
    }
}

} // namespace

// Only variants 1 and 2 have a catalogue. Null for another variant makes SendCommand give up
// before it creates a message.
const char* CCommandBaseDlg::TbpCatalogName(std::int32_t variant, std::uint16_t id)
{
    if (variant == 1)
    {
        return tbp::GetTbpMsgName(id);
    }
    if (variant == 2)
    {
        return tbp::GetTbpTransferMsgName(id);
    }
    return nullptr;
}

void CCommandBaseDlg::SelectReceiverOfType(int type)
{
    // The order of preference is the row RefreshReceivers wants kept, then a receiver of the
    // remembered type, then row 0. The type passed in counts only while none is remembered (-1).
    if (CommandValues().selectedReceiverType == -1)
    {
        CommandValues().selectedReceiverType = type;
    }
    if (keepRow_ >= 0)
    {
        receivers_->setCurrentIndex(keepRow_);
    }
    else if (!receivers_->SelectByProtocolType(CommandValues().selectedReceiverType))
    {
        receivers_->setCurrentIndex(0);
    }
    // setCurrentIndex does not emit activated, so the new selection has to be applied by hand.
    OnReceiverSelChange();
}

// To be called after a receiver has been selected: selecting sets the stored datum option to -1,
// so the options are applied again here from flags taken beforehand.
void CCommandBaseDlg::RestoreOptions(const std::function<void()>& ownOption)
{
    if (restoreOption_)
    {
        ownOption();
        restoreOption_ = false;
    }
    if (restoreDatum_)
    {
        OnDatumOption();
    }
    UpdateView();
}

// One set of values for the whole program. It outlives the dialogs, so one opened later starts
// from the receiver type and options the last one left. No lock guards it, so its use belongs on
// the GUI thread.
CommandDialogValues& CommandValues()
{
    static CommandDialogValues values;
    return values;
}

void ResetCommandValues()
{
    CommandValues() = CommandDialogValues{};
}

void CCommandBaseDlg::SetAnswerTimeout(std::chrono::milliseconds timeout)
{
    AnswerTimeout() = timeout;
}

std::chrono::milliseconds CCommandBaseDlg::GetAnswerTimeout()
{
    return AnswerTimeout();
}

void CCommandBaseDlg::SetAnswerClock(AnswerClock clock)
{
    AnswerClockFunction() = std::move(clock);
}

CCommandBaseDlg::CCommandBaseDlg(int protocolType, QWidget* parent)
    : QDialog(parent), protocolType_(protocolType)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FitToScreenWhenShown(this);
    if (parent != nullptr)
    {
        setWindowIcon(parent->windowIcon());
    }
    answerTimer_ = new QTimer(this);
    answerTimer_->setSingleShot(true);
    // A coarse timer may end a wait up to a twentieth early.
    answerTimer_->setTimerType(Qt::PreciseTimer);
    connect(answerTimer_, &QTimer::timeout, this, &CCommandBaseDlg::CheckAnswerWait);
    // OnMessage runs on the delivering thread and must not touch widgets; this moves the work to
    // the GUI thread.
    wakeup_ = new CGuiWakeup([this] { DrainAnswers(); }, this);

    auto* main = new QVBoxLayout(this);
    // The controls scroll on a small screen; the answer and the buttons stay in sight below them.
    auto* body = new CDialogBody(this);
    auto* controls = new QVBoxLayout(body->Content());
    controls->setContentsMargins(0, 0, 0, 0);
    main->addWidget(body);

    auto* receiverBox = new QGroupBox(ToQString(res::kCmdReceivers), this);
    auto* receiverRow = new QHBoxLayout(receiverBox);
    receivers_ = new CReceiverComboBox(receiverBox);
    receiverRow->addWidget(receivers_, 1);
    controls->addWidget(receiverBox);

    auto* commandsRow = new QHBoxLayout();
    auto* versionBox = new QGroupBox(ToQString(res::kCmdVersionInfo), this);
    auto* versionColumn = new QVBoxLayout(versionBox);
    getVersion_ = new QPushButton(ToQString(res::kCmdGetVersion), versionBox);
    versionColumn->addWidget(getVersion_);
    versionColumn->addStretch(1);
    commandsRow->addWidget(versionBox);

    auto* startBox = new QGroupBox(ToQString(res::kCmdStartModes), this);
    auto* startColumn = new QVBoxLayout(startBox);
    auto* radioRow = new QHBoxLayout();
    startModes_ = new QButtonGroup(this);
    // The button ID is the start mode itself, 0 to 4, which BuildCommand adds to 401.
    for (int mode = 0; mode < 5; ++mode)
    {
        startRadios_[mode] = new QRadioButton(ToQString(res::kCmdStartModeNames[mode]), startBox);
        startModes_->addButton(startRadios_[mode], mode);
        radioRow->addWidget(startRadios_[mode]);
    }
    startColumn->addLayout(radioRow);
    start_ = new QPushButton(ToQString(res::kCmdStart), startBox);
    startColumn->addWidget(start_, 0, Qt::AlignLeft);
    commandsRow->addWidget(startBox, 1);

    auto* stopBox = new QGroupBox(ToQString(res::kCmdStopModes), this);
    auto* stopColumn = new QVBoxLayout(stopBox);
    stop_ = new QPushButton(ToQString(res::kCmdStop), stopBox);
    sleep_ = new QPushButton(ToQString(res::kCmdSleep), stopBox);
    stopColumn->addWidget(stop_);
    stopColumn->addWidget(sleep_);
    commandsRow->addWidget(stopBox);
    controls->addLayout(commandsRow);

    auto* datumRow = new QHBoxLayout();
    datumRadio_ = new QRadioButton(ToQString(res::kCmdDatum), this);
    // A group of its own: the dialog switches it off.
    datumRadio_->setAutoExclusive(false);
    datumList_ = new QComboBox(this);
    datumList_->setMaxVisibleItems(20);
    datumRow->addWidget(datumRadio_);
    datumRow->addWidget(datumList_, 1);
    controls->addLayout(datumRow);

    ownArea_ = new QVBoxLayout();
    controls->addLayout(ownArea_);

    statusField_ = new CAnswerField(this);
    statusField_->setFrameShape(QFrame::StyledPanel);
    statusField_->setFrameShadow(QFrame::Sunken);
    statusField_->setWordWrap(true);
    statusField_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusField_->setMinimumHeight(statusField_->fontMetrics().lineSpacing() * kLeastAnswerLines);
    statusField_->SetBkColor(kWhite);
    main->addWidget(statusField_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    send_ = new QPushButton(ToQString(res::kCmdSend), this);
    send_->setDefault(true);
    close_ = new QPushButton(ToQString(res::kCmdClose), this);
    // Otherwise Close would become the default button while it has the focus, and Enter would
    // press it instead of Send.
    close_->setAutoDefault(false);
    buttons->addWidget(send_);
    buttons->addWidget(close_);
    main->addLayout(buttons);

    // activated, idClicked and clicked report what the user does; setCurrentIndex and setChecked
    // do not emit them. WriteControls can therefore set the controls from within a handler without
    // starting it again.
    connect(receivers_, &QComboBox::activated, this, &CCommandBaseDlg::OnReceiverActivated);
    connect(startModes_, &QButtonGroup::idClicked, this, [this] { OnStartMode(); });
    connect(start_, &QPushButton::clicked, this, &CCommandBaseDlg::OnStart);
    connect(stop_, &QPushButton::clicked, this, &CCommandBaseDlg::OnStop);
    connect(sleep_, &QPushButton::clicked, this, &CCommandBaseDlg::OnSleep);
    connect(getVersion_, &QPushButton::clicked, this, &CCommandBaseDlg::OnGetVersion);
    connect(datumRadio_, &QRadioButton::clicked, this, &CCommandBaseDlg::OnDatumOption);
    connect(datumList_, &QComboBox::activated, this, &CCommandBaseDlg::OnDatumSelChange);
    connect(close_, &QPushButton::clicked, this, &CCommandBaseDlg::close);
}

CCommandBaseDlg::~CCommandBaseDlg()
{
    Teardown();
}

void CCommandBaseDlg::InitDialog()
{
    // Noted before a receiver is selected, because OnReceiverSelected sets datumOption to -1;
    // RestoreOptions acts on the flag later.
    if (CommandValues().datumOption != -1)
    {
        restoreDatum_ = true;
    }
    WriteControls();
    InitControls();
    SelectDefaultReceiver();
}

void CCommandBaseDlg::InitControls()
{
    receivers_->Fill();
    // The selection is applied once with no row current, which resets the dialog's state. Row 0 is
    // then only shown, not applied: both callers go on to SelectDefaultReceiver, which makes the
    // real choice.
    receivers_->setCurrentIndex(-1);
    OnReceiverSelChange();
    receivers_->setCurrentIndex(0);
    datumList_->clear();
    for (const DatumRow& row : GetDatumTable())
    {
        // The numeric code is kept as item data. GetComboSelData and SelectComboByData work on it,
        // so the order of the rows does not matter to them.
        datumList_->addItem(QString::fromStdString(row.text), static_cast<int>(row.code));
    }
    datumList_->setCurrentIndex(-1);
    UpdateView();
}

void CCommandBaseDlg::RefreshReceivers()
{
    // The refill below forgets the selection: what was chosen is taken first.
    const Choice before = chosen_;
    const bool keepNone = noneChosen_;
    if (CReceiverComboBox::GetReceiverByIndex(receiverIndex_) == nullptr)
    {
        // Gone with its receiver: its sink slot went with it.
        receiver_ = nullptr;
        attachedIndex_ = 0;
        CommandValues().selectedReceiverType = -1;
    }
    InitControls();
    // Commands go only where the user pointed: another receiver added, switched to replay and back,
    // or renamed does not move the selection.
    keepRow_ = ChosenRow(before);
    // No receiver was chosen, and that was the user's own choice, so row 0 is kept instead of a
    // receiver found by type.
    if (keepRow_ < 0 && before.receiver == nullptr && keepNone)
    {
        keepRow_ = 0;
    }
    SelectDefaultReceiver();
    // The row number holds for this refill alone, as the next one may order the list differently.
    keepRow_ = -1;
    // Applying the selection cleared noneChosen_, so the user's choice is put back if row 0 is
    // still the current one.
    noneChosen_ = keepNone && receivers_->currentIndex() == 0 && !receivers_->HasNoReceivers();
    if (before.receiver != nullptr && ChosenRow(before) < 0)
    {
        CVXReceiver* now = receivers_->GetSelectedReceiver();
        // Not listed while it still exists: it was not closed, it lost its protocols (their restart
        // at an Edit Connection failed).
        CVXReceiver* kept = CReceiverComboBox::GetReceiverByIndex(before.index);
        // After a close the index leads to nothing or to another object. The name then comes from
        // the copy in before, because the old object can no longer be read.
        const bool closed = kept != before.receiver;
        const std::string name = closed ? before.name : *kept->GetName();
        const std::string_view other =
            closed ? res::kStatusReceiverClosedOther : res::kStatusReceiverUnlistedOther;
        const std::string_view none =
            closed ? res::kStatusReceiverClosedNone : res::kStatusReceiverUnlistedNone;
        const std::string note = now != nullptr ? platform::FormatC(other, {name, *now->GetName()})
                                                : platform::FormatC(none, {name});
        if (!status_.isEmpty())
        {
            status_ += QLatin1Char('\n');
        }
        status_ += ToQString(note);
        SetStatusField(status_, kRed, kWhite);
    }
}

// Finds the row of an earlier choice, or -1 if it is gone or not listed. Index 0 stands for no
// receiver. Index and pointer must both match, so a different receiver that now has the index is
// not taken for the old one; the saved pointer is compared but not followed.
int CCommandBaseDlg::ChosenRow(const Choice& choice) const
{
    if (choice.index == 0 || CReceiverComboBox::GetReceiverByIndex(choice.index) != choice.receiver)
    {
        return -1;
    }
    return receivers_->findData(choice.index);
}

void CCommandBaseDlg::OnReceiverActivated()
{
    // ApplyReceiverSelection sets noneChosen_ to false, so the user's choice of row 0 has to be
    // recorded after it.
    OnReceiverSelChange();
    noneChosen_ = receivers_->currentIndex() == 0 && !receivers_->HasNoReceivers();
}

// ---- Data exchange ----------------------------------------------------------------------------

bool CCommandBaseDlg::ReadControls()
{
    // checkedId() gives -1 when no start mode is checked, the same value that stands for none in
    // CommandValues().
    CommandValues().startMode = startModes_->checkedId();
    CommandValues().datumOption = datumRadio_->isChecked() ? 0 : -1;
    return true;
}

void CCommandBaseDlg::WriteControls()
{
    CheckRadio(startModes_, CommandValues().startMode);
    datumRadio_->setChecked(CommandValues().datumOption == 0);
}

void CCommandBaseDlg::UpdateView()
{
    WriteControls();
}

// ---- Receivers ----------------------------------------------------------------------------------

void CCommandBaseDlg::AttachReceiver(VXReceiver* receiver, int type)
{
    // type says which command sink is cleared and set, so a detach needs the type used for the
    // attach before it. The old receiver is reached through AttachedReceiver(), so one destroyed
    // in the meantime is left alone.
    if (VXReceiver* attached = AttachedReceiver())
    {
        if (type == PROTOCOL_NMEA)
        {
            attached->SetNmeaCommandSink(nullptr);
        }
        else if (type == PROTOCOL_TBP)
        {
            attached->SetTbpCommandSink(nullptr);
        }
    }
    receiver_ = receiver;
    attachedIndex_ = receiver != nullptr ? receiver->GetIndex() : 0;
    if (receiver != nullptr)
    {
        if (type == PROTOCOL_NMEA)
        {
            receiver->SetNmeaCommandSink(this);
        }
        else if (type == PROTOCOL_TBP)
        {
            receiver->SetTbpCommandSink(this);
        }
    }
}

VXReceiver* CCommandBaseDlg::AttachedReceiver() const
{
    // receiver_ may still hold the address of a destroyed receiver, so the index is looked up and
    // the result compared before the pointer is handed out. Callers must be ready for null.
    if (receiver_ == nullptr || CVXReceiver::FindByIndex(attachedIndex_) != receiver_)
    {
        return nullptr;
    }
    return receiver_;
}

std::string CCommandBaseDlg::NotSentText() const
{
    // Looks for the most specific reason to show. A receiver that is gone, or in a state without a
    // text of its own here, gets the general one.
    CVXReceiver* receiver =
        AttachedReceiver() != nullptr ? CVXReceiver::FindByIndex(attachedIndex_) : nullptr;
    if (receiver == nullptr)
    {
        return std::string(res::kStatusNotSent);
    }
    // Before the paused state: resuming a receiver whose device is gone cannot help.
    if (receiver->IsDeviceLost())
    {
        return platform::FormatC(res::kStatusNotSentDeviceLost, {receiver->GetStateText()});
    }
    if (receiver->IsLogPlayerDevice())
    {
        return std::string(res::kStatusNotSentLogPlayer);
    }
    switch (receiver->GetState())
    {
    case kStateReplay:
        return platform::FormatC(res::kStatusNotSentReplay, {CVXReceiver::ReplayWindowTitle(*receiver->GetName())});
    case kStatePaused:
        return std::string(res::kStatusNotSentPaused);
    default:
        return std::string(res::kStatusNotSent);
    }
}

CProtocol* CCommandBaseDlg::AttachedProtocol() const
{
    VXReceiver* receiver = AttachedReceiver();
    // Only protocol 0 counts. Null covers a missing receiver as well as one that has no protocols.
    return receiver != nullptr && receiver->GetProtocolCount() > 0 ? receiver->GetProtocol(0) : nullptr;
}

void CCommandBaseDlg::OnReceiverSelChange()
{
    if (ReadControls())
    {
        ApplyReceiverSelection();
    }
    WriteControls();
}

void CCommandBaseDlg::ApplyReceiverSelection()
{
    const int wrongProtocolStatus = protocolType_ == PROTOCOL_TBP ? kStatusSelectTbpReceiver : 0;
    receiverIndex_ = receivers_->GetSelectedIndex();
    CommandValues().selectedReceiverType = receivers_->GetSelectedProtocolType();
    CVXReceiver* selected = receivers_->GetSelectedReceiver();
    AttachReceiver(selected, protocolType_);
    // The name is copied so that RefreshReceivers can still show it after the receiver has been
    // destroyed.
    chosen_ = selected != nullptr ? Choice{selected, selected->GetIndex(), *selected->GetName()} : Choice{};
    noneChosen_ = false;
    if (receivers_->IsNoneSelected())
    {
        ShowStatus(kStatusSelectReceiver, true);
        EnableControls(false);
    }
    else
    {
        // The controls start out disabled. OnReceiverAccepted enables them once the receiver's
        // first protocol has proved to be of the dialog's type.
        EnableControls(false);
        if (AttachedReceiver() != nullptr)
        {
            OnReceiverSelected();
            ShowStatus(kStatusClear, true);
            if (!receivers_->HasNoReceivers())
            {
                CProtocol* protocol = AttachedProtocol();
                if (protocol == nullptr || protocol->GetType() != protocolType_)
                {
                    ShowStatus(wrongProtocolStatus, true);
                }
                else
                {
                    OnReceiverAccepted();
                }
            }
        }
    }
    WriteControls();
}

void CCommandBaseDlg::OnReceiverAccepted()
{
    // The order matters: EnableControls turns the datum list on with the rest, and ResetOptions
    // turns it off again until the datum option is chosen.
    EnableControls(true);
    OnStartMode();
    ResetOptions();
}

void CCommandBaseDlg::OnReceiverSelected()
{
    // Options do not carry over to a newly selected receiver. They are written to the controls at
    // once, or the next ReadControls would bring the old ones back.
    CommandValues().datumOption = -1;
    CommandValues().startMode = -1;
    ClearCommand();
    WriteControls();
}

void CCommandBaseDlg::EnableControls(bool enable)
{
    for (QWidget* control : std::initializer_list<QWidget*>{getVersion_, stop_, sleep_, datumRadio_, datumList_})
    {
        control->setEnabled(enable);
    }
    // Start needs a start mode: without one there is nothing to start.
    start_->setEnabled(enable && startModes_->checkedId() >= 0);
    for (QRadioButton* radio : startRadios_)
    {
        radio->setEnabled(enable);
    }
}

void CCommandBaseDlg::ResetOptions()
{
    commandReady_ = false;
    SetDatumOption(false);
}

void CCommandBaseDlg::SetDatumOption(bool on)
{
    // Reading first keeps the start mode that is on screen. The datum value is then overwritten,
    // and UpdateView brings the radio button into line with it.
    if (ReadControls())
    {
        CommandValues().datumOption = on ? 0 : -1;
        datumList_->setEnabled(on);
    }
    UpdateView();
}

void CCommandBaseDlg::ClearSeenTypes()
{
    CProtocol* protocol = receivers_->GetSelectedProtocol();
    if (protocol != nullptr)
    {
        protocol->ClearSeenMsgTypes();
    }
}

void CCommandBaseDlg::ClearCommand()
{
    commandReady_ = false;
    command_.ClearAll();
}

void CCommandBaseDlg::RefreshDatumQuery()
{
    if (datumRadio_->isChecked())
    {
        OnDatumOption();
    }
}

void CCommandBaseDlg::SelectComboByData(QComboBox* combo, int code)
{
    // Cleared first, so that an unknown code leaves the list without a selection instead of
    // showing the previous one.
    combo->setCurrentIndex(-1);
    const int row = combo->findData(code);
    if (row >= 0)
    {
        combo->setCurrentIndex(row);
    }
}

int CCommandBaseDlg::GetComboSelData(const QComboBox* combo)
{
    // -1 stands for nothing selected, which OnDatumSelChange turns into a query.
    if (combo->count() == 0 || combo->currentIndex() < 0)
    {
        return -1;
    }
    return combo->currentData().toInt();
}

// ---- Status field -------------------------------------------------------------------------------

void CCommandBaseDlg::SetStatusField(const QString& text, const QColor& textColour, const QColor& background)
{
    statusColour_ = textColour;
    statusField_->SetTextColor(textColour);
    statusField_->SetBkColor(background);
    statusField_->setText(text);
}

QString CCommandBaseDlg::GetStatusFieldText() const
{
    return statusField_->text();
}

QColor CCommandBaseDlg::GetStatusFieldColor() const
{
    return statusColour_;
}

void CCommandBaseDlg::ShowStatus(int code, bool replace)
{
    // With replace the text starts afresh, otherwise the new part goes on a line below the old.
    // status_ holds the whole text, so a caller can add to it afterwards and call SetStatusField
    // again, as HandleAnswer does.
    QColor colour = kBlue;
    if (replace)
    {
        status_.clear();
    }
    else
    {
        work_ = status_;
        if (!status_.isEmpty())
        {
            status_ += QLatin1Char('\n');
        }
    }
    ReadControls();
    switch (code)
    {
    case kStatusErrorAnswer:
        colour = kRed;
        // Showing an error answer or a timeout also ends the wait, so the timer cannot report a
        // missing answer later.
        StopWaitingAnswer();
        status_ += ToQString(res::kStatusErrorAnswer);
        break;
    case kStatusNoAnswer:
        colour = kRed;
        StopWaitingAnswer();
        status_ += ToQString(res::kStatusNoAnswer);
        break;
    case kStatusNotSent:
        colour = kRed;
        status_ += ToQString(NotSentText());
        break;
    case kStatusNotBuilt:
        colour = kRed;
        status_ += ToQString(res::kStatusNotBuilt);
        break;
    case kStatusSent:
        work_ = ToQString(res::kStatusSent);
        // waitingAnswer_ must be settled before this call, as it decides whether the text promises
        // an answer.
        if (waitingAnswer_)
        {
            work_ += ToQString(res::kStatusWaiting);
        }
        work_ += QLatin1Char('\n');
        status_ += work_;
        break;
    case kStatusSelectReceiver:
        status_ += ToQString(res::kStatusSelectReceiver);
        break;
    case kStatusSelectTbpReceiver:
        status_ += ToQString(res::kStatusSelectTbpReceiver);
        break;
    case kStatusChooseStartMode:
        colour = kRed;
        status_ += ToQString(res::kStatusChooseStartMode);
        break;
    default:
        // True means the derived dialog has shown the status itself, and the common text must not
        // overwrite it. Otherwise the text is cleared and a hint appears if there is no receiver
        // or none is selected.
        if (ShowOwnStatus(code, replace))
        {
            return;
        }
        status_.clear();
        if (receivers_->HasNoReceivers())
        {
            colour = kRed;
            status_ += ToQString(res::kStatusNoConnection);
        }
        else if (receivers_->IsNoneSelected())
        {
            colour = kRed;
            status_ += ToQString(res::kStatusSelectConnection);
        }
        break;
    }
    SetStatusField(status_, colour, kWhite);
}

bool CCommandBaseDlg::ShowOwnStatus(int code, bool replace)
{
    (void)code;
    (void)replace;
    return false;
}

// ---- Building and sending -----------------------------------------------------------------------

bool CCommandBaseDlg::BuildCommand(int kind, bool query)
{
    // Without an attached receiver the result is false and command_ keeps its old content.
    // Otherwise the record is emptied and starts with class 100 for a query or 101 for a setting,
    // which the cases below may replace.
    bool built = false;
    if (ReadControls() && AttachedReceiver() != nullptr)
    {
        ClearCommand();
        command_.GetField(FieldId::CommandClass)->SetWord(query ? 100 : 101);
        command_.GetField(FieldId::Subsection)->Clear();
        built = true;
        switch (kind)
        {
        case kVersion:
            command_.GetField(FieldId::CommandClass)->SetWord(100);
            command_.GetField(FieldId::Command)->SetWord(302);
            command_.GetField(FieldId::DataLength)->Clear();
            break;
        case kStart:
        case kStop:
        case kSleep:
        {
            // Mode -1 would give 401 - 1 = 400, the action of a stop, so a start without a mode is
            // refused.
            if (kind == kStart && CommandValues().startMode < 0)
            {
                built = false;
                break;
            }
            command_.GetField(FieldId::CommandClass)->SetWord(102);
            command_.GetField(FieldId::Command)->SetWord(301);
            // Start modes 0 to 4 become 401 to 405, so mode 2 gives 403. Sleep uses 405 as well;
            // ControlSleep, 601 instead of 600, tells it apart from start mode 4.
            const int action = kind == kStart   ? 401 + CommandValues().startMode
                               : kind == kStop ? 400
                                               : 405;
            command_.GetField(FieldId::ControlMode)->SetWord(static_cast<std::uint16_t>(action));
            command_.GetField(FieldId::ControlSleep)->SetWord(kind == kSleep ? 601 : 600);
            command_.GetField(FieldId::ControlWinMode)->SetWord(500);
            break;
        }
        case kDatum:
            if (query)
            {
                command_.GetField(FieldId::CommandClass)->SetWord(100);
                command_.GetField(FieldId::Command)->SetWord(303);
            }
            else
            {
                command_.GetField(FieldId::CommandClass)->SetWord(101);
                command_.GetField(FieldId::Command)->SetWord(304);
                const int code = GetComboSelData(datumList_);
                if (code >= 0)
                {
                    command_.GetField(FieldId::DatumSelectSet)->SetDword(static_cast<std::uint32_t>(code));
                }
            }
            break;
        default:
            built = BuildOwnCommand(kind, query);
            break;
        }
        // Cleared after the cases, so a length set by BuildOwnCommand does not survive either.
        command_.GetField(FieldId::DataLength)->Clear();
        if (built)
        {
            commandReady_ = true;
        }
    }
    WriteControls();
    return built;
}

void CCommandBaseDlg::WritePortConfig(std::uint16_t protocol, std::uint32_t baud,
                                      const std::vector<std::uint16_t>& masks)
{
    // Fills in command 300 but leaves the class to the caller. The count comes from the same
    // vector as the masks, so the two agree: two masks give a count of 2.
    command_.GetField(FieldId::Command)->SetWord(300);
    command_.GetField(FieldId::OutputProtocol)->SetWord(protocol);
    command_.GetField(FieldId::OutputPort)->SetWord(0);
    command_.GetField(FieldId::OutputInterval)->SetInt(1000);
    command_.GetField(FieldId::OutputSpeed)->SetDword(baud);
    command_.GetField(FieldId::OutputMaskCount)->SetInt(static_cast<std::int32_t>(masks.size()));
    command_.GetField(FieldId::OutputMasks)->SetWordArray(masks.data(), static_cast<int>(masks.size()));
    command_.GetField(FieldId::DataLength)->Clear();
}

bool CCommandBaseDlg::BuildOwnCommand(int kind, bool query)
{
    (void)kind;
    (void)query;
    return true;
}

QString CCommandBaseDlg::PreviewCommand(const CFieldRecord& record)
{
    work_.clear();
    // A private sentence, never sent: the NMEA form of the command whatever the receiver speaks.
    CNmeaMsg* preview = CNmeaMsg::Create();
    // BuildFromParams takes a pointer to a record it could change, so it gets a copy and the
    // caller's record stays as it was.
    CFieldRecord copy = record;
    if (preview->CreateEmpty("PTRK", nullptr) && preview->BuildFromParams(&copy))
    {
        // The line end goes, and so does everything from the star on: $PTRK,100,302*hh is shown as
        // $PTRK,100,302. If the sentence cannot be built, the preview is empty.
        QString text = QString::fromStdString(preview->GetNmeaSentence()).trimmed();
        const qsizetype star = text.indexOf(QLatin1Char('*'));
        work_ = star >= 0 ? text.left(star) : text;
    }
    preview->Release();
    return work_;
}

// Sends one command and, unless silent, updates the status and the answer wait. The message
// depends on the receiver's protocol: TBP takes the catalogue name of ID 0x206, NMEA takes PTRK.
// The reference obtained with the new message is given back on each way out after its creation.
bool CCommandBaseDlg::SendCommand(const CFieldRecord& record, bool silent)
{
    if (!silent)
    {
        PreviewCommand(record);
    }
    VXReceiver* receiver = AttachedReceiver();
    CProtocol* protocol = AttachedProtocol();
    if (receiver == nullptr || protocol == nullptr)
    {
        // Send stays enabled after a protocol switch, which leaves no receiver selected: nothing
        // goes out, so nothing is awaited (the status already asks for a connection).
        StopWaitingAnswer();
        return false;
    }
    work_.clear();
    const char* name = nullptr;
    if (protocol->GetType() == PROTOCOL_TBP)
    {
        name = TbpCatalogName(protocol->GetVariant(), 0x206);
    }
    else if (protocol->GetType() == PROTOCOL_NMEA)
    {
        name = "PTRK";
    }
    work_ = QString::fromLatin1(name != nullptr ? name : "");
    CMsgBase* message = nullptr;
    if (name == nullptr || !receiver->CreateMsgByName(protocol->GetType(), name, &message) || message == nullptr)
    {
        return false;
    }
    CFieldRecord params = record;
    // A half-built command could change the receiver's configuration: it is never sent.
    if (!message->BuildFromParams(&params))
    {
        message->Release();
        if (!silent)
        {
            ShowStatus(kStatusNotBuilt, true);
        }
        return false;
    }
    if (!receiver->SendMsg(message))
    {
        message->Release();
        // Nothing went out, so nothing is awaited: a later answer to another question is not taken for it.
        StopWaitingAnswer();
        if (!silent)
        {
            ShowStatus(kStatusNotSent, true);
        }
        return false;
    }
    if (!silent)
    {
        // Setting up the wait after sending is in time: an answer that is already there stays in
        // answers_ until this call returns to the event loop and DrainAnswers can run.
        if (waitingAnswer_)
        {
            AwaitAnswerTo(record);
            StartAnswerTimer();
        }
        // OnCommandSent finds status_ empty. The text of the sent message follows whatever it puts
        // there, and ShowStatus adds its own line below.
        status_.clear();
        OnCommandSent(message);
        status_ += GetMsgText(message);
        ShowStatus(kStatusSent, false);
    }
    message->Release();
    return true;
}

bool CCommandBaseDlg::SwitchSelectedReceiver(const ProtocolSwitchTarget& target, int newSinkType,
                                             const std::function<void()>& disableControls)
{
    CVXCore* core = CVXCore::Instance();
    CVXReceiver* old = receivers_->GetSelectedReceiver();
    if (core == nullptr || old == nullptr)
    {
        return false;
    }
    // The sink leaves the old receiver while it still exists.
    CVXReceiver* fresh =
        SwitchReceiverProtocol(*core, old, target, [this] { AttachReceiver(nullptr, protocolType_); });
    // The old receiver is gone (or back under a new object): the list shows what exists now and no
    // receiver is selected.
    receiverIndex_ = 0;
    receivers_->Fill();
    if (fresh == nullptr)
    {
        return false;
    }
    disableControls();
    // Give the receiver a moment on its new port settings before the first query.
    QThread::msleep(200);
    // BuildCommand needs an attached receiver, so the new one is attached just long enough to
    // build and send a silent version query. It is not left selected.
    ClearCommand();
    AttachReceiver(fresh, newSinkType);
    if (BuildCommand(kVersion, true))
    {
        SendCommand(command_, true);
    }
    AttachReceiver(nullptr, newSinkType);
    return true;
}

bool CCommandBaseDlg::OnCommandSent(CMsgBase* message)
{
    (void)message;
    return true;
}

QString CCommandBaseDlg::GetMsgText(CMsgBase* message)
{
    msgText_ = message != nullptr ? QString::fromStdString(message->GetNmeaSentence()).trimmed() : QString();
    return msgText_;
}

// ---- The answer wait ----------------------------------------------------------------------------

void CCommandBaseDlg::AwaitAnswerTo(CFieldRecord sent)
{
    // Keeps the command number and whether it was a setting, which is any class but 100. A datum
    // query (100, 303) waits for 303; a datum change (101, 304) waits for a confirmation.
    awaitedCommand_ = sent.GetField(FieldId::Command)->AsUInt();
    awaitedSetting_ = sent.GetField(FieldId::CommandClass)->AsUInt() != 100;
}

void CCommandBaseDlg::AwaitAnyAnswer()
{
    // Command 0 is the mark for any answer: AnswersTheQuestion then accepts a message without
    // looking at its fields.
    awaitedCommand_ = 0;
    awaitedSetting_ = false;
}

bool CCommandBaseDlg::AnswersTheQuestion(CMsgBase* message) const
{
    // Typed text names no command: whatever answers comes next is its answer. An error answer
    // refuses whatever was asked.
    if (awaitedCommand_ == 0 || message->IsErrorReply())
    {
        return true;
    }
    CFieldRecord answer;
    message->DecodeToParams(&answer);
    // A setting is confirmed with the setting class; a query is answered with its own command.
    if (answer.GetField(FieldId::CommandClass)->AsUInt() == 101)
    {
        return awaitedSetting_;
    }
    const CFieldValue* command = answer.GetField(FieldId::Command);
    // With a datum query out (303), the answer to a version query (302) fails here and the wait
    // goes on.
    return !awaitedSetting_ && !command->IsEmpty() && command->AsUInt() == awaitedCommand_;
}

void CCommandBaseDlg::StartAnswerTimer()
{
    // Called once the question's bytes have been handed to the device: the wait counts from then.
    answerDeadline_ = AnswerNow() + AnswerTimeout();
    answerTimer_->start(static_cast<int>(AnswerTimeout().count()));
}

void CCommandBaseDlg::KillAnswerTimer()
{
    answerTimer_->stop();
    // The zero time point means that no wait is running; CheckAnswerWait ignores a timeout that
    // finds it.
    answerDeadline_ = {};
}

bool CCommandBaseDlg::IsAnswerTimerRunning() const
{
    return answerTimer_->isActive();
}

void CCommandBaseDlg::StopWaitingAnswer()
{
    waitingAnswer_ = false;
    KillAnswerTimer();
}

void CCommandBaseDlg::CheckAnswerWait()
{
    if (answerDeadline_ == std::chrono::steady_clock::time_point{})
    {
        return;
    }
    const auto left = answerDeadline_ - AnswerNow();
    // The deadline decides, not the timer. If time is left, the timer runs again for the rest,
    // rounded up: 0.4 ms becomes 1 ms, so it does not fire again before the deadline with a wait
    // of 0.
    if (left > std::chrono::steady_clock::duration::zero())
    {
        answerTimer_->start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        return;
    }
    StopWaitingAnswer();
    ShowStatus(kStatusNoAnswer, true);
}

void CCommandBaseDlg::OnMessage(CMsgBase* message)
{
    // Delivering thread: only answers go on, and only with a reference of their own.
    if (message == nullptr || (!message->IsErrorReply() && !message->IsConfigReply()))
    {
        return;
    }
    // The reference is taken before the message enters the queue, since DrainAnswers may release
    // it as soon as it is there.
    message->AddRef();
    {
        std::lock_guard<std::mutex> lock(answersLock_);
        answers_.push_back(message);
    }
    wakeup_->Wake();
}

void CCommandBaseDlg::DrainAnswers()
{
    std::deque<CMsgBase*> answers;
    {
        std::lock_guard<std::mutex> lock(answersLock_);
        // The swap keeps the lock short, and HandleAnswer runs without it, so the delivering
        // thread is not held up by work on the widgets.
        answers.swap(answers_);
    }
    for (CMsgBase* answer : answers)
    {
        // After Teardown an answer is still released but no longer shown.
        if (!tornDown_)
        {
            HandleAnswer(answer);
        }
        answer->Release();
    }
}

void CCommandBaseDlg::HandleAnswer(CMsgBase* message)
{
    // Answers to other questions (the protocol's own version request at connect, a late answer)
    // leave the wait as it is.
    if (!waitingAnswer_ || !AnswersTheQuestion(message))
    {
        return;
    }
    if (message->IsErrorReply())
    {
        // ShowStatus puts the error line below the sent command. The answer's own text is then
        // appended, which is why the field is written a second time.
        ShowStatus(kStatusErrorAnswer, false);
        status_ += GetMsgText(message);
        SetStatusField(status_, kRed, kWhite);
        StopWaitingAnswer();
        return;
    }
    if (!message->IsConfigReply())
    {
        return;
    }
    // The first matching answer ends the wait, so a second one to the same question is dropped by
    // the check at the top.
    StopWaitingAnswer();
    message->DecodeToParams(&command_);
    work_.clear();
    bool handled = false;
    // Class 101 confirms a setting. There is nothing to show in the controls, so its text goes
    // straight to the status field.
    if (command_.GetField(FieldId::CommandClass)->AsUInt() == 101)
    {
        handled = true;
    }
    else
    {
        switch (command_.GetField(FieldId::Command)->AsUInt())
        {
        case 302:
        {
            auto field = [this](int id) { return command_.GetField(id)->AsUInt(); };
            const std::uint32_t version = field(FieldId::VersionTbp) & 0xFFFF;
            // The version is split into its two bytes: 0x0100 gives 1 and 0, 0x0009 gives 0 and 9.
            // The same value picks the set of fields shown below.
            const std::string versionText =
                platform::FormatC(res::kTbpVersionFormat, {version >> 8, version & 0xFF});
            const std::string product = command_.GetField(FieldId::VersionProduct)->GetText();
            work_.clear();
            if (version == 0x0009)
            {
                work_ = QString::fromStdString(platform::FormatC(
                    res::kVersionFormatFirst,
                    {product, field(FieldId::VersionBaseband), field(FieldId::VersionFlash), versionText,
                     field(FieldId::VersionRfIc), field(FieldId::VersionRfMode), field(FieldId::VersionRfXcs),
                     field(FieldId::VersionNominalMclk)}));
            }
            else if (version == 0x0100)
            {
                work_ = QString::fromStdString(platform::FormatC(
                    res::kVersionFormatSecond,
                    {product, field(FieldId::VersionBaseband), field(FieldId::VersionFlash), versionText,
                     field(FieldId::VersionRfIc), field(FieldId::VersionRfMode), field(FieldId::VersionRfXcs),
                     field(FieldId::VersionTcxoPpb), field(FieldId::VersionTcxoFreq),
                     field(FieldId::VersionNominalMclk), field(FieldId::VersionNominalMclkFraction)}));
            }
            // The version alone, over the status text.
            SetStatusField(work_, kGreen, kWhite);
            // handled stays false, so the message text is not written over the version.
            break;
        }
        case 303:
            SelectComboByData(datumList_, static_cast<int>(command_.GetField(FieldId::DatumSet)->AsUInt()));
            handled = true;
            break;
        default:
            handled = DecodeOwnAnswer(message);
            break;
        }
    }
    if (handled)
    {
        // An answer without a text form gets a fixed notice in its place.
        work_ = GetMsgText(message);
        if (work_.isEmpty())
        {
            work_ = ToQString(res::kStatusAnswerReceived);
        }
        else
        {
            status_ += ToQString(res::kStatusAnswer);
        }
        status_ += work_;
        SetStatusField(status_, kGreen, kWhite);
    }
}

bool CCommandBaseDlg::DecodeOwnAnswer(CMsgBase* message)
{
    if (!message->IsConfigReply())
    {
        return false;
    }
    StopWaitingAnswer();
    message->DecodeToParams(&command_);
    work_.clear();
    return command_.GetField(FieldId::CommandClass)->AsUInt() != 101;
}

// ---- Handlers -----------------------------------------------------------------------------------

void CCommandBaseDlg::OnGetVersion()
{
    ResetOptions();
    if (ReadControls())
    {
        ClearCommand();
        if (BuildCommand(kVersion, true))
        {
            commandReady_ = true;
            // Set before sending, because SendCommand starts the timer and mentions the wait only
            // if this is already true.
            waitingAnswer_ = true;
            expectAnswer_ = true;
            SendCommand(command_, false);
        }
    }
    UpdateView();
}

void CCommandBaseDlg::OnStop()
{
    SendAction(kStop);
}

void CCommandBaseDlg::OnSleep()
{
    SendAction(kSleep);
}

void CCommandBaseDlg::SendAction(int kind)
{
    // Comes first, so that a datum command prepared earlier is dropped and its option switched
    // off.
    ResetOptions();
    if (ReadControls())
    {
        ClearCommand();
        if (BuildCommand(kind, false))
        {
            commandReady_ = true;
            expectAnswer_ = false;
            // Nothing answers these: the status must not promise an answer.
            StopWaitingAnswer();
            SendCommand(command_, false);
        }
    }
    UpdateView();
    StopWaitingAnswer();
}

void CCommandBaseDlg::OnStart()
{
    ResetOptions();
    if (ReadControls() && CommandValues().startMode < 0)
    {
        // Without a start mode the command would be a stop: nothing goes out.
        StopWaitingAnswer();
        ShowStatus(kStatusChooseStartMode, true);
        start_->setEnabled(false);
    }
    else if (ReadControls())
    {
        // The TBP dialog stops the receiver before it starts it.
        if (protocolType_ == PROTOCOL_TBP)
        {
            OnStop();
        }
        // OnStop leaves its own command in command_, so the record is emptied and the start
        // command built after it.
        ClearCommand();
        if (BuildCommand(kStart, false))
        {
            commandReady_ = true;
            expectAnswer_ = false;
            StopWaitingAnswer();
            SendCommand(command_, false);
        }
    }
    UpdateView();
    StopWaitingAnswer();
}

void CCommandBaseDlg::OnStartMode()
{
    // Choosing a mode prepares the command and its preview but sends nothing. Start is enabled
    // only if the command could be built, which takes a mode and an attached receiver.
    ResetOptions();
    bool ready = false;
    if (ReadControls() && CommandValues().startMode >= 0 && BuildCommand(kStart, false))
    {
        commandReady_ = true;
        PreviewCommand(command_);
        expectAnswer_ = false;
        ready = true;
    }
    start_->setEnabled(ready);
    UpdateView();
}

void CCommandBaseDlg::OnDatumOption()
{
    if (ReadControls())
    {
        // ResetOptions switches the datum option off with the rest, so it has to be switched on
        // after it. What is prepared here is a query; picking a row in the list replaces it with a
        // setting.
        ResetOptions();
        SetDatumOption(true);
        ClearCommand();
        if (BuildCommand(kDatum, true))
        {
            commandReady_ = true;
            PreviewCommand(command_);
            expectAnswer_ = true;
        }
    }
    UpdateView();
}

void CCommandBaseDlg::OnDatumSelChange()
{
    if (ReadControls())
    {
        ClearCommand();
        const int code = GetComboSelData(datumList_);
        // With nothing selected the current datum is asked for (command 303); a selected row
        // prepares the change to it (command 304).
        if (code == -1)
        {
            commandReady_ = true;
            BuildCommand(kDatum, true);
            expectAnswer_ = true;
        }
        else
        {
            commandReady_ = true;
            BuildCommand(kDatum, false);
            StopWaitingAnswer();
            // The receiver confirms the new datum; the dialog waits for that and shows it.
            expectAnswer_ = true;
        }
        PreviewCommand(command_);
    }
    UpdateView();
}

// ---- Closing ------------------------------------------------------------------------------------

void CCommandBaseDlg::Teardown()
{
    // Reached from closeEvent and again from the destructor; the flag makes the second call do
    // nothing.
    if (tornDown_)
    {
        return;
    }
    tornDown_ = true;
    StopWaitingAnswer();
    expectAnswer_ = false;
    ClearSeenTypes();
    // Waits until the receiver's delivering thread has left this sink: no answer comes after this.
    AttachReceiver(nullptr, protocolType_);
    std::deque<CMsgBase*> answers;
    {
        std::lock_guard<std::mutex> lock(answersLock_);
        // Answers that were queued but not yet handled still hold a reference each, which has to
        // be given back here. The sink is detached by now, so the queue stays empty afterwards.
        answers.swap(answers_);
    }
    for (CMsgBase* answer : answers)
    {
        answer->Release();
    }
}

void CCommandBaseDlg::closeEvent(QCloseEvent* event)
{
    Teardown();
    QDialog::closeEvent(event);
}
