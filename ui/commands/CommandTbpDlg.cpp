// The TBP command dialog.
#include "ui/commands/CommandTbpDlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "messages/FieldId.h"
#include "protocols/framework/Protocol.h"
#include "protocols/tbp/catalog/TbpCatalog.h"
#include "resources/CommandTexts.h"
#include "ui/commands/ProtocolSwitch.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SmallControls.h"

namespace
{

// The IDs that the receiver always offers in its port configuration.
constexpr std::uint16_t kFirstAlwaysOffered = 0x203;
// The range is inclusive, so 0x203, 0x204, 0x205, 0x206 and 0x207 all fall in it. SetMaskOption
// ticks them for catalogue variants 1 and 2 whether or not such a message was seen.
constexpr std::uint16_t kLastAlwaysOffered = 0x207;

} // namespace

// Builds the controls first and starts the dialog last, because the overrides below use the tree,
// the radio buttons and the port group without null checks.
CCommandTbpDlg::CCommandTbpDlg(QWidget* parent) : CCommandBaseDlg(PROTOCOL_TBP, parent)
{
    setWindowTitle(ToQString(res::kTbpCommandTitle));
    auto* row = new QHBoxLayout();
    auto* maskColumn = new QVBoxLayout();
    maskRadio_ = new QRadioButton(ToQString(res::kCmdTbpMask), this);
    // Auto-exclusive radio buttons under one parent switch each other off. With that off, the mark
    // follows tbpMaskOption, and a click on the marked button can clear it; OnMaskOption then sets
    // it again.
    maskRadio_->setAutoExclusive(false);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setMinimumHeight(fontMetrics().lineSpacing() * 12);
    tree_->setMinimumWidth(fontMetrics().averageCharWidth() * 52);
    // Long message names scroll rather than being cut.
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    maskColumn->addWidget(maskRadio_);
    maskColumn->addWidget(tree_, 1);
    row->addLayout(maskColumn, 1);

    auto* portBox = new QGroupBox(ToQString(res::kCmdPortSettings), this);
    auto* portColumn = new QVBoxLayout(portBox);
    portGroup_ = new QButtonGroup(this);
    portTbp_ = new QRadioButton(ToQString(res::kCmdPortTbp), portBox);
    portNmea_ = new QRadioButton(ToQString(res::kCmdSwitchToNmea), portBox);
    portGroup_->addButton(portTbp_, 0);
    portGroup_->addButton(portNmea_, 1);
    portTbp_->setChecked(true);
    portColumn->addWidget(portTbp_);
    portColumn->addWidget(portNmea_);
    portColumn->addStretch(1);
    row->addWidget(portBox, 0, Qt::AlignTop);
    OwnArea()->addLayout(row, 1);

    connect(send_, &QPushButton::clicked, this, &CCommandTbpDlg::OnSend);
    // idClicked and clicked come from the user's clicks and not from setChecked, so WriteControls
    // can set the buttons without running these handlers again.
    connect(portGroup_, &QButtonGroup::idClicked, this, [this] { OnPortProtocol(); });
    connect(maskRadio_, &QRadioButton::clicked, this, &CCommandTbpDlg::OnMaskOption);
    // Read after the tree has toggled the box.
    connect(tree_, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int)
            {
                if (!settingChecks_)
                {
                    OnTreeCheckChanged(item);
                }
            });

    // The remembered option is noted before InitDialog, because ResetOptions writes -1 into
    // tbpMaskOption and the value could then no longer tell that there was something to restore.
    if (CommandValues().tbpMaskOption != -1)
    {
        restoreOption_ = true;
    }
    // Called here and not in the base constructor, where virtual calls would not yet reach the
    // overrides of this class.
    InitDialog();
}

CCommandTbpDlg::~CCommandTbpDlg()
{
    // While this destructor runs, virtual calls still land in this class and its members still
    // exist; neither would hold in the base destructor.
    Teardown();
}

// Moves the state of the buttons into portProtocol_ and the shared CommandValues. It returns true
// whatever the base call returns.
bool CCommandTbpDlg::ReadControls()
{
    CCommandBaseDlg::ReadControls();
    // checkedId is -1 when no button is marked, and that counts as 0, the TBP port.
    portProtocol_ = portGroup_->checkedId() < 0 ? 0 : portGroup_->checkedId();
    CommandValues().tbpMaskOption = maskRadio_->isChecked() ? 0 : -1;
    return true;
}

// The reverse of ReadControls. Code that changes a value must do so after ReadControls and before
// this, or the old button state wins.
void CCommandTbpDlg::WriteControls()
{
    CCommandBaseDlg::WriteControls();
    (portProtocol_ == 1 ? portNmea_ : portTbp_)->setChecked(true);
    maskRadio_->setChecked(CommandValues().tbpMaskOption == 0);
}

void CCommandTbpDlg::UpdateView()
{
    WriteControls();
    const CommandDialogValues& values = CommandValues();
    // Send needs something to send: a mask option, a datum option or the change to NMEA. With both
    // options at -1 and portProtocol_ 0 it is disabled.
    send_->setEnabled(values.tbpMaskOption != -1 || values.datumOption != -1 || portProtocol_ == 1);
}

void CCommandTbpDlg::SelectDefaultReceiver()
{
    FillMessageTree();
    SelectReceiverOfType(PROTOCOL_TBP);
}

// OnPortProtocol comes before the restore, since for the TBP port it runs ResetOptions, which
// would clear a mask option restored earlier.
void CCommandTbpDlg::OnReceiverAccepted()
{
    CCommandBaseDlg::OnReceiverAccepted();
    OnPortProtocol();
    RestoreOptions([this] { OnMaskOption(); });
}

// A selected receiver of another type leaves the base state and the tree untouched. For a TBP
// receiver the tree is refilled, as its catalogue depends on the variant of the attached protocol.
void CCommandTbpDlg::OnReceiverSelected()
{
    if (CommandValues().selectedReceiverType == PROTOCOL_TBP)
    {
        CCommandBaseDlg::OnReceiverSelected();
        FillMessageTree();
    }
}

// False tells the caller that the code is not one of this dialog's own. The one handled here is
// appended to status_ and shown in red on white.
bool CCommandTbpDlg::ShowOwnStatus(int code, bool replace)
{
    (void)replace;
    if (code != kStatusSwitchToNmea)
    {
        return false;
    }
    status_ += ToQString(res::kStatusSwitchToNmea);
    SetStatusField(status_, QColor(255, 0, 0), QColor(255, 255, 255));
    return true;
}

bool CCommandTbpDlg::OnCommandSent(CMsgBase* message)
{
    bool switched = false;
    // The receiver is replaced only when a message exists, a command was ready and the NMEA port
    // is chosen; otherwise the result is false.
    if (message != nullptr && commandReady_ && portProtocol_ == 1)
    {
        switched = SwitchSelectedReceiver(kSwitchToNmea, PROTOCOL_NMEA, [this] { tree_->setEnabled(false); });
    }
    // Every TBP command starts a new record of the types the receiver sends.
    ClearSeenTypes();
    return switched;
}

// Enabling is refused while the selected receiver is not TBP. The tree is enabled here along with
// the rest, so a caller that wants it to follow the mask option must call SetMaskOption
// afterwards.
void CCommandTbpDlg::EnableControls(bool enable)
{
    if (CommandValues().selectedReceiverType != PROTOCOL_TBP)
    {
        enable = false;
    }
    CCommandBaseDlg::EnableControls(enable);
    for (QWidget* control : std::initializer_list<QWidget*>{maskRadio_, tree_, portTbp_, portNmea_, send_})
    {
        control->setEnabled(enable);
    }
}

// Switching the mask option off also disables the tree, but the check marks in it stay as they
// are.
void CCommandTbpDlg::ResetOptions()
{
    CCommandBaseDlg::ResetOptions();
    SetMaskOption(false);
    UpdateView();
}

// Handles only kPortConfig and returns false for other kinds. The ticked message IDs are packed
// from the front of a list of kMaskWords words, and the rest stay 0. Ticking 0x203 and 0x205 gives
// 0x203, 0x205, 0, and so on; with no ticks the list is 29, 0, and so on.
bool CCommandTbpDlg::BuildOwnCommand(int kind, bool query)
{
    (void)query;
    if (kind != kPortConfig)
    {
        return false;
    }
    const bool toNmea = portProtocol_ == 1;
    std::vector<std::uint16_t> masks(kMaskWords, 0);
    // Stands only while nothing is ticked: next starts at 0, so the first ticked message
    // overwrites it. For NMEA the tree is not read and this word stays.
    masks[0] = kEmptyMaskWord;
    if (!toNmea)
    {
        std::size_t next = 0;
        for (int g = 0; g < tree_->topLevelItemCount() && next < masks.size(); ++g)
        {
            QTreeWidgetItem* group = tree_->topLevelItem(g);
            // Both loops also stop when the list is full, so ticked messages after the fiftieth
            // are left out rather than written past the end.
            for (int c = 0; c < group->childCount() && next < masks.size(); ++c)
            {
                QTreeWidgetItem* child = group->child(c);
                if (child->checkState(0) == Qt::Checked)
                {
                    masks[next++] = static_cast<std::uint16_t>(child->data(0, Qt::UserRole).toUInt());
                }
            }
        }
    }
    // The 4800 matches the baudRate of kSwitchToNmea, with which OnCommandSent replaces the
    // receiver. Change one and the other must follow, or the two ends of the port run at different
    // rates.
    WritePortConfig(toNmea ? 200 : 201, toNmea ? 4800 : 115200, masks);
    return true;
}

void CCommandTbpDlg::FillMessageTree()
{
    // Setting flags, data or check states on items in the tree emits itemChanged. Without this
    // flag each new row would run OnTreeCheckChanged and rebuild the command from a half-filled
    // tree.
    settingChecks_ = true;
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    CProtocol* protocol = AttachedProtocol();
    const std::int32_t variant = protocol != nullptr ? protocol->GetVariant() : 0;
    // Variants other than 1 and 2, or no attached protocol, have no catalogue and leave the tree
    // empty.
    const tbp::TbpCatalogEntry* rows = variant == 1   ? tbp::GetTbpMsgCatalog()
                                       : variant == 2 ? tbp::GetTbpTransferMsgCatalog()
                                                      : nullptr;
    if (rows != nullptr)
    {
        QTreeWidgetItem* group = nullptr;
        // The first row is skipped and a row with an empty name ends the table. A row with ID 0
        // opens a group, and the rows after it become its messages until the next such row.
        for (const tbp::TbpCatalogEntry* row = rows + 1; row->name[0] != '\0'; ++row)
        {
            if (row->id == 0)
            {
                group = new QTreeWidgetItem(tree_, QStringList(QString::fromLatin1(row->name)));
                group->setFlags(group->flags() | Qt::ItemIsUserCheckable);
                group->setCheckState(0, Qt::Unchecked);
            }
            else if (group != nullptr)
            {
                auto* item = new QTreeWidgetItem(group, QStringList(QString::fromLatin1(row->name)));
                item->setData(0, Qt::UserRole, static_cast<unsigned>(row->id));
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, Qt::Unchecked);
            }
        }
    }
    tree_->setUpdatesEnabled(true);
    // Wide enough for the longest message name with its check box, so no name is cut off.
    int longest = 0;
    for (int g = 0; g < tree_->topLevelItemCount(); ++g)
    {
        const QTreeWidgetItem* group = tree_->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c)
        {
            longest = std::max(longest, tree_->fontMetrics().horizontalAdvance(group->child(c)->text(0)));
        }
    }
    const int box = tree_->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
    // The indentation counts twice, for the group level and the message level. With indentation
    // 20, indicator 13, longest name 300, scroll bar 17 and frame 1 this is 40 + 21 + 300 + 17 + 2
    // + 8 = 388. The minimum only grows: a later, shorter catalogue does not shrink it.
    tree_->setMinimumWidth(std::max(tree_->minimumWidth(), 2 * tree_->indentation() + box + longest +
                                                               tree_->verticalScrollBar()->sizeHint().width() +
                                                               2 * tree_->frameWidth() + 8));
    settingChecks_ = false;
}

// Switches the mask option and, when it goes on, ticks the messages the receiver has already been
// seen to send, so the user starts from its present output. Switching it off leaves the ticks
// alone.
void CCommandTbpDlg::SetMaskOption(bool on)
{
    if (ReadControls())
    {
        // Must follow ReadControls, which has just stored the button's state in the same value.
        // UpdateView then carries the new value back to the button.
        CommandValues().tbpMaskOption = on ? 0 : -1;
        tree_->setEnabled(on);
        UpdateView();
        CProtocol* protocol = AttachedProtocol();
        if (on && protocol != nullptr)
        {
            const std::int32_t variant = protocol->GetVariant();
            settingChecks_ = true;
            for (int g = 0; g < tree_->topLevelItemCount(); ++g)
            {
                QTreeWidgetItem* group = tree_->topLevelItem(g);
                if (group->childCount() == 0)
                {
                    continue;
                }
                // The group starts ticked and loses its mark at the first unwanted message, so it
                // ends ticked only when all its messages are. settingChecks_ keeps this mark from
                // spreading to the messages.
                group->setCheckState(0, Qt::Checked);
                for (int c = 0; c < group->childCount(); ++c)
                {
                    QTreeWidgetItem* child = group->child(c);
                    const auto id = static_cast<std::uint16_t>(child->data(0, Qt::UserRole).toUInt());
                    const bool always =
                        (variant == 1 || variant == 2) && id >= kFirstAlwaysOffered && id <= kLastAlwaysOffered;
                    const bool wanted = always || protocol->IsMsgTypeSeen(id);
                    child->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
                    if (!wanted)
                    {
                        group->setCheckState(0, Qt::Unchecked);
                    }
                }
            }
            settingChecks_ = false;
        }
    }
    WriteControls();
}

void CCommandTbpDlg::OnMaskOption()
{
    if (ReadControls())
    {
        // Held false while the options and ticks change, and set again just before the command is
        // built from the finished ticks.
        commandReady_ = false;
        ResetOptions();
        // Comes after ResetOptions, which switches the mask option off along with the others.
        SetMaskOption(true);
        commandReady_ = true;
        BuildCommand(kPortConfig, false);
    }
}

void CCommandTbpDlg::OnTreeCheckChanged(QTreeWidgetItem* item)
{
    if (item == nullptr)
    {
        return;
    }
    // Each setCheckState below would otherwise come back through itemChanged and rebuild the
    // command once per message. A message has no children, so for it the loop does nothing and
    // only the command is rebuilt.
    settingChecks_ = true;
    for (int c = 0; c < item->childCount(); ++c)
    {
        item->child(c)->setCheckState(0, item->checkState(0));
    }
    settingChecks_ = false;
    BuildOwnCommand(kPortConfig, false);
}

void CCommandTbpDlg::OnPortProtocol()
{
    // Kept before ReadControls overwrites portProtocol_, to recognise a return from NMEA to TBP
    // below.
    const int previous = portProtocol_;
    if (ReadControls())
    {
        EnableControls(false);
        ClearCommand();
        if (portProtocol_ == 0)
        {
            EnableControls(true);
            // After EnableControls(true), which enables the tree too; the reset disables it again
            // until the mask option is chosen.
            ResetOptions();
            ShowStatus(kStatusClear, true);
        }
        else
        {
            ShowStatus(kStatusSwitchToNmea, true);
        }
        if (previous == 1 && portProtocol_ == 0)
        {
            OnStartMode();
            portProtocol_ = 0;
        }
        // With NMEA chosen the controls stay disabled, so the two port buttons are enabled again
        // here; otherwise the user could not go back to TBP.
        portTbp_->setEnabled(true);
        portNmea_->setEnabled(true);
        send_->setEnabled(true);
        BuildCommand(kPortConfig, false);
    }
    UpdateView();
    // Cleared after the command is built, so OnSend does not start waiting for an answer to it.
    expectAnswer_ = false;
    StopWaitingAnswer();
}

void CCommandTbpDlg::OnSend()
{
    if (ReadControls())
    {
        ShowStatus(kStatusClear, true);
        if (commandReady_)
        {
            if (expectAnswer_)
            {
                // Set before the send, so the flag already stands when an answer comes.
                waitingAnswer_ = true;
            }
            SendCommand(command_, false);
            RefreshDatumQuery();
        }
    }
    UpdateView();
}
