// The NMEA command dialog.
#include "ui/commands/CommandNmeaDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

#include "core/Receiver.h"
#include "messages/FieldId.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "resources/CommandTexts.h"
#include "ui/commands/HistoryCombo.h"
#include "ui/commands/ProtocolSwitch.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SmallControls.h"

namespace
{

// Rows of the AGPS group's protocol lists: text, input value, output value.
struct UartProtocol
{
    // Shown in both lists. The two numbers are item data that BuildUartConfig() ORs together;
    // output is the input value shifted left by eight bits, so the two halves do not overlap.
    std::string_view text;
    int input;
    int output;
};
// Example: NMEA in (0) with AGPS3GPP out (0x400) gives 0x400, which is 1024; TBP in (1) with the
// same output gives 1025.
constexpr UartProtocol kUartProtocols[] = {
    {"NMEA", 0, 0x000}, {"TBP", 1, 0x100}, {"AGPS3GPP", 4, 0x400}, {"AGPS3GPP2", 5, 0x500}, {"USER", 10, 0xA00},
};
// Index of AGPS3GPP in kUartProtocols, preselected as the output; it has to follow any reordering
// of that table.
constexpr int kAgpsOutputRow = 2;

// IDs a TBP port carries after the switch.
constexpr std::uint16_t kTbpPortIds[] = {0x203, 0x204, 0x205, 0x206, 0x207};

} // namespace

// Builds the widgets, connects them, then opens the dialog on a receiver. The handlers hang on
// signals that Qt emits for user action (clicked, idClicked, activated, textEdited), so
// WriteControls() can set the widgets without running them again.
CCommandNmeaDlg::CCommandNmeaDlg(QWidget* parent) : CCommandBaseDlg(PROTOCOL_NMEA, parent)
{
    setWindowTitle(ToQString(res::kNmeaCommandTitle));

    outputRadio_ = new QRadioButton(ToQString(res::kCmdOutputConfig), this);
    // Without auto-exclusion this button is checked and cleared on its own, whatever other radio
    // buttons share its parent; WriteControls() needs to be able to clear it.
    outputRadio_->setAutoExclusive(false);
    OwnArea()->addWidget(outputRadio_);

    auto* outputRow = new QHBoxLayout();
    auto* maskBox = new QGroupBox(ToQString(res::kCmdNmeaMask), this);
    auto* maskGrid = new QGridLayout(maskBox);
    for (int n = 0; n < kSentenceTypes; ++n)
    {
        maskChecks_[n] = new QCheckBox(ToQString(res::kCmdSentenceNames[n]), maskBox);
        // Four boxes to a row: n = 5 lands in row 1, column 1.
        maskGrid->addWidget(maskChecks_[n], n / 4, n % 4);
        connect(maskChecks_[n], &QCheckBox::clicked, this, [this, n] { OnMaskCheck(n); });
    }
    outputRow->addWidget(maskBox, 1);

    auto* portBox = new QGroupBox(ToQString(res::kCmdPortSettings), this);
    auto* portGrid = new QGridLayout(portBox);
    baudLabel_ = new QLabel(ToQString(res::kCmdBaudRate), portBox);
    baudList_ = new CBaudrateComboBox(portBox);
    portGroup_ = new QButtonGroup(this);
    portNmea_ = new QRadioButton(ToQString(res::kCmdPortNmea), portBox);
    portTbp_ = new QRadioButton(ToQString(res::kCmdSwitchToTbp), portBox);
    // The button ids are the values of portProtocol_, which ReadControls() takes straight from the
    // group.
    portGroup_->addButton(portNmea_, 0);
    portGroup_->addButton(portTbp_, 1);
    portNmea_->setChecked(true);
    portGrid->addWidget(baudLabel_, 0, 0);
    portGrid->addWidget(baudList_, 0, 1);
    portGrid->addWidget(portNmea_, 1, 0, 1, 2);
    portGrid->addWidget(portTbp_, 2, 0, 1, 2);
    outputRow->addWidget(portBox);
    OwnArea()->addLayout(outputRow);

    auto* commandBox = new QGroupBox(ToQString(res::kCmdNmeaCommand), this);
    auto* commandRow = new QHBoxLayout(commandBox);
    history_ = new CHistoryCombo(commandBox);
    history_->setMinimumContentsLength(40);
    // The width follows the 40 characters set above instead of the longest entry, so a long
    // sentence in the history does not stretch the dialog.
    history_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    commandRow->addWidget(history_, 1);
    OwnArea()->addWidget(commandBox);

    agpsBox_ = new QGroupBox(ToQString(res::kCmdAgpsMode), this);
    auto* agpsRow = new QHBoxLayout(agpsBox_);
    agpsBaudList_ = new CBaudrateComboBox(agpsBox_);
    inputProtocol_ = new QComboBox(agpsBox_);
    outputProtocol_ = new QComboBox(agpsBox_);
    agpsRow->addWidget(new QLabel(ToQString(res::kCmdBaudRate), agpsBox_));
    agpsRow->addWidget(agpsBaudList_);
    agpsRow->addWidget(new QLabel(ToQString(res::kCmdInputProtocol), agpsBox_));
    agpsRow->addWidget(inputProtocol_);
    agpsRow->addWidget(new QLabel(ToQString(res::kCmdOutputProtocol), agpsBox_));
    agpsRow->addWidget(outputProtocol_);
    agpsRow->addStretch(1);
    OwnArea()->addWidget(agpsBox_);
    // Stays off until the receiver scan below finds an AGPS protocol.
    EnableAgpsControls(false);

    connect(send_, &QPushButton::clicked, this, &CCommandNmeaDlg::OnSend);
    connect(portGroup_, &QButtonGroup::idClicked, this, [this] { OnPortProtocol(); });
    connect(outputRadio_, &QRadioButton::clicked, this, &CCommandNmeaDlg::OnOutputConfigOption);
    connect(baudList_, &QComboBox::activated, this, &CCommandNmeaDlg::OnBaudRateSelChange);
    connect(history_->lineEdit(), &QLineEdit::textEdited, this, &CCommandNmeaDlg::OnCommandEditUpdate);
    connect(history_, &QComboBox::activated, this, &CCommandNmeaDlg::OnCommandSelEndOk);
    for (QComboBox* combo : {static_cast<QComboBox*>(agpsBaudList_), inputProtocol_, outputProtocol_})
    {
        connect(combo, &QComboBox::activated, this, &CCommandNmeaDlg::BuildUartConfig);
    }

    // Opening.
    if (CommandValues().outputConfigOption != -1)
    {
        // In outputConfigOption, 0 means on and -1 off. The flag is raised ahead of InitDialog()
        // so that whatever runs from there already sees it.
        restoreOption_ = true;
    }
    // Runs from this constructor's body, when the widgets above exist and virtual calls reach this
    // class's overrides, which use those widgets.
    InitDialog();
    // Whether any receiver speaks an AGPS protocol, at any position.
    CVXReceiver::ForEach(
        [this](CVXReceiver* receiver)
        {
            for (int i = 0; i < receiver->GetProtocolCount(); ++i)
            {
                CProtocol* protocol = receiver->GetProtocol(i);
                if (protocol != nullptr &&
                    (protocol->GetType() == PROTOCOL_AGPS3GPP || protocol->GetType() == PROTOCOL_AGPS3GPP2))
                {
                    // Only ever raised, so one matching protocol on one receiver is enough.
                    agpsReceiver_ = true;
                }
            }
        });
    history_->LoadHistory(ToQString(res::kNmeaHistorySection), ToQString(res::kNmeaHistoryKey));
    if (agpsReceiver_)
    {
        EnableAgpsControls(true);
        if (!receivers_->HasNoReceivers())
        {
            receivers_->setCurrentIndex(1);
            ApplyReceiverSelection();
            // The rates are filled in before one is selected, and after the receiver selection was
            // applied, because OnReceiverAccepted() can change nmeaBaudRate.
            agpsBaudList_->Fill();
            agpsBaudList_->SelectRate(CommandValues().nmeaBaudRate);
            inputProtocol_->clear();
            outputProtocol_->clear();
            for (const UartProtocol& row : kUartProtocols)
            {
                inputProtocol_->addItem(ToQString(row.text), row.input);
                outputProtocol_->addItem(ToQString(row.text), row.output);
            }
            inputProtocol_->setCurrentIndex(0);
            outputProtocol_->setCurrentIndex(kAgpsOutputRow);
            // setCurrentIndex() does not emit activated, so the first command text has to be built
            // by hand.
            BuildUartConfig();
        }
    }
}

CCommandNmeaDlg::~CCommandNmeaDlg()
{
    // Called here rather than left to the base destructor, while this class's members and
    // overrides are still alive.
    Teardown();
}

// Copies the widgets into the members and the shared values; WriteControls() is the way back. A
// member changed before this call is overwritten by what its widget still shows, so handlers read
// first, change, then write.
bool CCommandNmeaDlg::ReadControls()
{
    CCommandBaseDlg::ReadControls();
    commandText_ = history_->currentText();
    // checkedId() is -1 when no button is checked; that counts as the NMEA port.
    portProtocol_ = portGroup_->checkedId() < 0 ? 0 : portGroup_->checkedId();
    CommandValues().outputConfigOption = outputRadio_->isChecked() ? 0 : -1;
    return true;
}

void CCommandNmeaDlg::WriteControls()
{
    CCommandBaseDlg::WriteControls();
    // This runs on every keystroke, and setting the text again would move the cursor to the end,
    // so equal text is left alone.
    if (history_->currentText() != commandText_)
    {
        history_->setEditText(commandText_);
    }
    (portProtocol_ == 1 ? portTbp_ : portNmea_)->setChecked(true);
    outputRadio_->setChecked(CommandValues().outputConfigOption == 0);
}

// Refreshes the dialog from the members without losing a built command: OnCommandEditUpdate()
// drops commandReady_ as if the user had typed, so a flag that was set is put back.
void CCommandNmeaDlg::UpdateView()
{
    // Has to come first, because OnCommandEditUpdate() starts by reading the widgets and would
    // replace a new commandText_ with the old box content.
    WriteControls();
    const bool ready = commandReady_;
    OnCommandEditUpdate();
    if (ready)
    {
        commandReady_ = true;
    }
}

// An edit turns the box into free text: with commandReady_ cleared, OnSend() sends what is typed
// and not the record in command_. Send is enabled only while the box holds text.
void CCommandNmeaDlg::OnCommandEditUpdate()
{
    const bool filled = ReadControls() && !commandText_.isEmpty();
    commandReady_ = false;
    WriteControls();
    send_->setEnabled(filled);
}

// An entry picked from the history counts as typed text, so a command built earlier is no longer
// the one to send.
void CCommandNmeaDlg::OnCommandSelEndOk()
{
    ReadControls();
    commandReady_ = false;
    WriteControls();
    send_->setEnabled(true);
}

void CCommandNmeaDlg::SelectDefaultReceiver()
{
    SelectReceiverOfType(PROTOCOL_NMEA);
}

void CCommandNmeaDlg::OnReceiverAccepted()
{
    CCommandBaseDlg::OnReceiverAccepted();
    // A device without a rate keeps the dialog's rate: a port configuration at 0 baud would cut the
    // receiver off.
    const auto rate = static_cast<int>(receivers_->GetBaudRate(PROTOCOL_NMEA));
    if (rate > 0)
    {
        // The chosen and the applied rate start out equal; they part when the user picks another
        // rate, and OnCommandSent() acts on the difference.
        CommandValues().nmeaBaudRate = rate;
        CommandValues().nmeaBaudRateApplied = rate;
    }
    baudList_->Fill();
    baudList_->SelectRate(CommandValues().nmeaBaudRate);
    RestoreOptions([this] { OnOutputConfigOption(); });
}

void CCommandNmeaDlg::OnReceiverSelected()
{
    // With the type still NMEA, the option and the typed text are kept and nothing else is done.
    if (CommandValues().selectedReceiverType == PROTOCOL_NMEA)
    {
        return;
    }
    CommandValues().outputConfigOption = -1;
    commandText_.clear();
    CCommandBaseDlg::OnReceiverSelected();
    // The type is read again because the base call has run since the test above.
    if (CommandValues().selectedReceiverType == PROTOCOL_TBP)
    {
        // NMEA text may still go to a TBP receiver, inside a TBP frame.
        history_->setEnabled(true);
    }
}

// Handles the three codes of this dialog and returns false for others. The text is appended to
// status_, so OnSend() clears the status before it checks the input.
bool CCommandNmeaDlg::ShowOwnStatus(int code, bool replace)
{
    (void)replace;
    std::string_view text;
    switch (code)
    {
    case kStatusNeedDollar:
        text = res::kStatusNeedDollar;
        break;
    case kStatusLineBreaks:
        text = res::kStatusNoLineBreaks;
        break;
    case kStatusSwitchToTbp:
        text = res::kStatusSwitchToTbp;
        break;
    default:
        return false;
    }
    status_ += ToQString(text);
    SetStatusField(status_, QColor(255, 0, 0), QColor(255, 255, 255));
    return true;
}

// Follows up a port configuration that went out: first the baud rate, then the change to TBP. A
// null message, as SendText() passes, or an output option that is off ends it at once, so typed
// text does not trigger either step.
bool CCommandNmeaDlg::OnCommandSent(CMsgBase* message)
{
    if (message == nullptr || !outputConfig_)
    {
        return false;
    }
    CommandDialogValues& values = CommandValues();
    // The receiver now talks at the rate the configuration named: its device follows.
    if (values.nmeaBaudRateApplied != values.nmeaBaudRate)
    {
        // Example: with 9600 applied and 115200 chosen, the device is set to 115200 and the two
        // values are equal again, so the next send leaves the device alone.
        StopWaitingAnswer();
        receivers_->SetBaudRate(PROTOCOL_NMEA, values.nmeaBaudRate);
        values.nmeaBaudRateApplied = values.nmeaBaudRate;
    }
    // Only "Switch to TBP" with the output option on goes further and hands the receiver over to
    // the other protocol.
    if (values.outputConfigOption != 0 || portProtocol_ != 1)
    {
        return false;
    }
    StopWaitingAnswer();
    return SwitchSelectedReceiver(kSwitchToTbp, PROTOCOL_TBP, [this] { EnableOutputControls(false); });
}

// Builds the port configuration from the port choice, the sentence mask and the chosen rate; for
// other kinds it returns false and writes nothing.
bool CCommandNmeaDlg::BuildOwnCommand(int kind, bool query)
{
    (void)query;
    if (kind != kPortConfig)
    {
        return false;
    }
    const bool toTbp = portProtocol_ == 1;
    std::vector<std::uint16_t> masks(kMaskWords, 0);
    // Word 0 carries the sentence mask and the other 49 words stay 0, so the default mask gives
    // 0x1D followed by zeros.
    masks[0] = sentenceMask_;
    CProtocol* protocol = AttachedProtocol();
    // For these two variants the five port IDs replace words 0 to 4, the sentence mask included.
    if (toTbp && protocol != nullptr && (protocol->GetVariant() == 1 || protocol->GetVariant() == 2))
    {
        std::copy(std::begin(kTbpPortIds), std::end(kTbpPortIds), masks.begin());
    }
    // A switch to TBP uses 115200 whatever the baud list shows; with 9600 selected, the NMEA form
    // sends 9600 and the TBP form still 115200.
    WritePortConfig(toTbp ? 201 : 200, toTbp ? 115200u : static_cast<std::uint32_t>(CommandValues().nmeaBaudRate),
                    masks);
    return true;
}

// Stores the base's text in commandText_ before UpdateView(), which shows it in the command box
// and keeps commandReady_ as it was.
QString CCommandNmeaDlg::PreviewCommand(const CFieldRecord& record)
{
    commandText_ = CCommandBaseDlg::PreviewCommand(record);
    UpdateView();
    return commandText_;
}

// For a receiver of another type a request to enable is turned into a disable, and the port
// buttons and Send go off too. The port buttons are not switched on here; SetOutputConfigOption()
// and OnPortProtocol() do that.
void CCommandNmeaDlg::EnableControls(bool enable)
{
    if (CommandValues().selectedReceiverType != PROTOCOL_NMEA)
    {
        enable = false;
        portNmea_->setEnabled(false);
        portTbp_->setEnabled(false);
        send_->setEnabled(false);
    }
    CCommandBaseDlg::EnableControls(enable);
    baudLabel_->setEnabled(enable);
    outputRadio_->setEnabled(enable);
    EnableOutputControls(enable);
}

void CCommandNmeaDlg::EnableOutputControls(bool enable)
{
    for (QCheckBox* check : maskChecks_)
    {
        check->setEnabled(enable);
    }
    baudList_->setEnabled(enable);
    history_->setEnabled(enable);
}

void CCommandNmeaDlg::EnableAgpsControls(bool enable)
{
    agpsBox_->setEnabled(enable);
}

// Leaves the output option off, so a caller that wants it on has to set it afterwards, as
// OnPortProtocol() does.
void CCommandNmeaDlg::ResetOptions()
{
    CCommandBaseDlg::ResetOptions();
    SetOutputConfigOption(false);
    commandText_.clear();
    UpdateView();
}

void CCommandNmeaDlg::ShowMaskChecks()
{
    ReadControls();
    for (int n = 0; n < kSentenceTypes; ++n)
    {
        // Bit n belongs to box n: 0x1D is binary 11101 and checks boxes 0, 2, 3 and 4.
        maskChecks_[n]->setChecked(((static_cast<unsigned>(sentenceMask_) >> n) & 1U) != 0);
    }
    WriteControls();
}

// Switches the output configuration on or off, with the controls that belong to it. Switching on
// also empties the command text and fills in a sentence mask if there is none yet.
void CCommandNmeaDlg::SetOutputConfigOption(bool on)
{
    if (!ReadControls())
    {
        return;
    }
    // Set only after ReadControls(), which takes this value from the radio button and would undo
    // the change.
    CommandValues().outputConfigOption = -1;
    outputConfig_ = false;
    if (on)
    {
        CommandValues().outputConfigOption = 0;
        outputConfig_ = true;
        commandText_.clear();
    }
    UpdateView();
    if (on)
    {
        // Comes after UpdateView(), which can keep this flag but does not raise it.
        commandReady_ = true;
        if (CProtocol* protocol = AttachedProtocol())
        {
            // Once set, the mask stays as the user leaves it while the dialog is open.
            if (sentenceMask_ == 0)
            {
                // A mask of 0 counts as not set and is built from the sentence types seen so far:
                // types 0 and 4 give 0x01 | 0x10 = 0x11.
                for (int n = 0; n < kSentenceTypes; ++n)
                {
                    if (protocol->IsMsgTypeSeen(n))
                    {
                        sentenceMask_ = static_cast<std::uint16_t>(sentenceMask_ | (1U << n));
                    }
                }
                if (sentenceMask_ == 0)
                {
                    sentenceMask_ = kDefaultSentenceMask;
                }
            }
            WriteControls();
            ShowMaskChecks();
        }
    }
    for (QCheckBox* check : maskChecks_)
    {
        check->setEnabled(on);
    }
    baudLabel_->setEnabled(on);
    baudList_->setEnabled(on);
    portNmea_->setEnabled(on);
    portTbp_->setEnabled(on);
}

// The option and the port choice lead to the same port configuration, so OnPortProtocol() does the
// work for both.
void CCommandNmeaDlg::OnOutputConfigOption()
{
    if (ReadControls())
    {
        OnPortProtocol();
    }
}

// Rebuilds the dialog state for the chosen port protocol, then builds and previews the matching
// port configuration. Nothing is sent until the user presses Send.
void CCommandNmeaDlg::OnPortProtocol()
{
    // Saved before ReadControls() overwrites portProtocol_ with the button just clicked; the way
    // back from TBP is recognised by it.
    const int previous = portProtocol_;
    if (ReadControls())
    {
        EnableControls(false);
        ClearCommand();
        if (portProtocol_ == 0)
        {
            EnableControls(true);
            // The order matters: ResetOptions() switches the output option off, so it has to run
            // before the option is switched on.
            ResetOptions();
            SetOutputConfigOption(true);
            ShowStatus(kStatusClear, true);
        }
        else
        {
            // The mask boxes and the baud list stay disabled from EnableControls(false) above; the
            // rate of this command is fixed anyway.
            ShowStatus(kStatusSwitchToTbp, true);
        }
        if (previous == 1 && portProtocol_ == 0)
        {
            OnStartMode();
            // Set again after OnStartMode(), so that the NMEA port and the output option hold
            // whatever that call did to them.
            portProtocol_ = 0;
            SetOutputConfigOption(true);
        }
        // The calls above can leave both buttons disabled, and the user must still be able to
        // change the choice.
        portNmea_->setEnabled(true);
        portTbp_->setEnabled(true);
        if (BuildCommand(kPortConfig, false))
        {
            PreviewCommand(command_);
        }
    }
    // OnSend() raises this flag for a built command only when expectAnswer_ is set; here it is
    // raised directly.
    waitingAnswer_ = true;
    expectAnswer_ = false;
    UpdateView();
}

// Changes one bit of the mask and rebuilds the command from it. From 0x1D, checking box 1 gives
// 0x1F and clearing box 0 gives 0x1C. An index outside 0 to 7 leaves the mask alone.
void CCommandNmeaDlg::OnMaskCheck(int sentence)
{
    if (ReadControls() && sentence >= 0 && sentence < kSentenceTypes)
    {
        const auto bit = static_cast<std::uint16_t>(1U << sentence);
        sentenceMask_ = static_cast<std::uint16_t>(maskChecks_[sentence]->isChecked() ? (sentenceMask_ | bit)
                                                                                       : (sentenceMask_ & ~bit));
    }
    WriteControls();
    ClearCommand();
    if (BuildCommand(kPortConfig, false))
    {
        PreviewCommand(command_);
    }
    UpdateView();
}

void CCommandNmeaDlg::OnBaudRateSelChange()
{
    // Only the chosen rate changes; nmeaBaudRateApplied keeps the device's rate until the
    // configuration is sent.
    CommandValues().nmeaBaudRate = baudList_->GetSelectedRate();
    WriteControls();
    if (ReadControls())
    {
        ClearCommand();
        if (BuildCommand(kPortConfig, false))
        {
            PreviewCommand(command_);
        }
    }
    UpdateView();
}

// Writes the UART configuration as text into the command box, from the two protocol values joined
// by OR and the AGPS group's own baud list, which is separate from the port settings' rate.
void CCommandNmeaDlg::BuildUartConfig()
{
    const int protocols = inputProtocol_->currentData().toInt() | outputProtocol_->currentData().toInt();
    commandText_ = QString::fromStdString(
        platform::FormatC(res::kUartConfigFormat, {protocols, agpsBaudList_->GetSelectedRate()}));
    WriteControls();
    send_->setEnabled(true);
}

// Checks the text, then sends either the built record in command_ or the text itself, depending on
// commandReady_. Text that fails a check stays in the box, selected for correction.
void CCommandNmeaDlg::OnSend()
{
    if (ReadControls())
    {
        ShowStatus(kStatusClear, true);
        commandText_ = commandText_.trimmed();
        const qsizetype star = commandText_.indexOf(QLatin1Char('*'));
        if (star >= 0)
        {
            // Drops the '*' and a checksum typed after it, so "$ABC*1F" becomes "$ABC"; SendText()
            // puts the '*' back and the checksum is computed anew.
            commandText_.truncate(star);
        }
        if (!commandText_.startsWith(QLatin1Char('$')))
        {
            history_->SelectAllText();
            ShowStatus(kStatusNeedDollar, true);
        }
        else if (!commandReady_ &&
                 (commandText_.contains(QLatin1Char('\r')) || commandText_.contains(QLatin1Char('\n'))))
        {
            // One sentence per send: a line break would put a second sentence on the wire.
            history_->SelectAllText();
            ShowStatus(kStatusLineBreaks, true);
        }
        else
        {
            // A copy, because the calls below can reassign commandText_ through ReadControls()
            // before the history entry is made.
            const QString sent = commandText_;
            if (commandReady_)
            {
                if (expectAnswer_)
                {
                    waitingAnswer_ = true;
                }
                SendCommand(command_, false);
                RefreshDatumQuery();
            }
            else
            {
                waitingAnswer_ = true;
                SendText(sent);
            }
            // Added whether or not the send succeeded, so a failed command can be picked again.
            history_->AddToHistory(sent);
        }
    }
    UpdateView();
}

// Wraps the text in a message of the attached protocol and sends it. OnSend() has already raised
// waitingAnswer_, so each failure path calls StopWaitingAnswer() to end the wait.
void CCommandNmeaDlg::SendText(const QString& text)
{
    VXReceiver* receiver = AttachedReceiver();
    CProtocol* protocol = AttachedProtocol();
    if (receiver == nullptr || protocol == nullptr || text.isEmpty())
    {
        StopWaitingAnswer();
        return;
    }
    QString sentence = text;
    if (!sentence.contains(QLatin1Char('*')))
    {
        // The message keeps text only up to a '*', so one is added when missing: "$ABC" becomes
        // "$ABC*".
        sentence += QLatin1Char('*');
    }
    work_.clear();
    const char* name = nullptr;
    if (protocol->GetType() == PROTOCOL_TBP)
    {
        name = TbpCatalogName(protocol->GetVariant(), 0x205);
    }
    else if (protocol->GetType() == PROTOCOL_NMEA)
    {
        name = "NMEA_SOURCE";
    }
    CMsgBase* message = nullptr;
    // For a protocol that is neither TBP nor NMEA the name stays null, and the text is reported as
    // not built.
    if (name == nullptr || !receiver->CreateMsgByName(protocol->GetType(), name, &message) || message == nullptr)
    {
        StopWaitingAnswer();
        ShowStatus(kStatusNotBuilt, true);
        return;
    }
    work_ = QString::fromLatin1(name);
    // The message keeps the text up to its last '*' and completes it with a fresh checksum.
    if (!message->SetNmeaSentence(sentence.toLatin1().constData()))
    {
        StopWaitingAnswer();
        ShowStatus(kStatusNotBuilt, true);
    }
    else if (receiver->SendMsg(message))
    {
        // Typed text waits as long as the commands do, for whatever answers it.
        if (waitingAnswer_)
        {
            AwaitAnyAnswer();
            StartAnswerTimer();
        }
        ClearSeenTypes();
        status_.clear();
        // The null message makes this return at once, without a change of rate or protocol.
        OnCommandSent(nullptr);
        status_ += GetMsgText(message);
        ShowStatus(kStatusSent, false);
    }
    else
    {
        StopWaitingAnswer();
        ShowStatus(kStatusNotSent, true);
    }
    // Reached after a send, a failed send and a rejected sentence alike, so the created message is
    // released once in each case.
    message->Release();
    UpdateView();
}
