// The "Edit Connection" dialog.
#include "ui/connections/EditConnectionForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "core/Core.h"
#include "core/Receiver.h"
#include "platform/Numbers.h"
#include "pluginapi/PluginObject.h"
#include "protocols/framework/Protocol.h"
#include "resources/ConnectionStrings.h"
#include "ui/connections/ConnectionCommon.h"
#include "ui/kit/Prompts.h"

namespace
{

// Every protocol a receiver may have: its type and the name a protocol of that type carries.
// How often "Apply" follows the device page's edits (the page tells of them only when asked).
constexpr int kPageCheckMs = 250;
// IsUnchanged compares these types one by one; a type not listed here would go unnoticed there.
constexpr std::array<int, 4> kProtocolTypes = {PROTOCOL_NMEA, PROTOCOL_TBP, PROTOCOL_AGPS3GPP,
                                               PROTOCOL_AGPS3GPP2};

} // namespace

// The list chooses a receiver, SelectReceiver loads its name, protocol types and settings page,
// and OnApply writes them back. currentRow_ is the row whose page is open, -1 for none; the page
// belongs to that receiver and is destroyed through it.
CEditConnectionForm::CEditConnectionForm(CVXCore& core, CPrompts& prompts, QWidget* parent)
    : QDialog(parent), core_(core), prompts_(prompts)
{
    setObjectName(QStringLiteral("EditConnection"));
    setWindowTitle(ToQString(res::kEditConnectionTitle));

    auto* listGroup = new QGroupBox(ToQString(res::kActiveConnections), this);
    auto* listLayout = new QVBoxLayout(listGroup);
    // One row at a time, because the name field and the page show a single receiver.
    list_ = connection::MakeReceiverList(listGroup, {res::kColumnName, res::kColumnDeviceName}, false);
    list_->setMinimumWidth(list_->fontMetrics().averageCharWidth() * 48);
    listLayout->addWidget(list_);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("Name"));
    settings_ = connection::MakeSettingsFrame(ToQString(res::kSettingsGroupEdit), this);
    settings_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 52);
    auto* right = new QGridLayout();
    right->addWidget(new QLabel(ToQString(res::kNameLabel), this), 0, 0);
    right->addWidget(name_, 0, 1);
    right->addWidget(settings_, 1, 0, 1, 2);
    right->setRowStretch(1, 1);

    apply_ = new QPushButton(ToQString(res::kApplyButton), this);
    apply_->setObjectName(QStringLiteral("Apply"));
    apply_->setDefault(true);
    close_ = new QPushButton(ToQString(res::kCloseButton), this);
    close_->setObjectName(QStringLiteral("Close"));
    auto* buttons = new QVBoxLayout();
    buttons->addWidget(apply_);
    buttons->addWidget(close_);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(listGroup);
    layout->addLayout(right, 1);
    layout->addLayout(buttons);

    connect(apply_, &QPushButton::clicked, this, &CEditConnectionForm::OnApply);
    connect(close_, &QPushButton::clicked, this, &CEditConnectionForm::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CEditConnectionForm::OnListClick);
    // Connected before RefillList, so the first receiver's name already passes through
    // OnNameChange and sets "Apply".
    connect(name_, &QLineEdit::textChanged, this, &CEditConnectionForm::OnNameChange);

    // The list is still empty here, so this disables "Apply" until a receiver has been loaded.
    UpdateApplyButton();
    RefillList();
    auto* pageCheck = new QTimer(this);
    connect(pageCheck, &QTimer::timeout, this, &CEditConnectionForm::RefreshApply);
    pageCheck->start(kPageCheckMs);
}

CEditConnectionForm::~CEditConnectionForm()
{
    // Covers a dialog deleted without reject(). After reject() currentRow_ is -1 and no receiver
    // is asked again.
    DestroySettingsWindow();
}

void CEditConnectionForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    connection::ShareColumns(list_, {1, 2});
}

// Null for a negative row and for a receiver that is no longer registered, so callers test the
// result each time.
CVXReceiver* CEditConnectionForm::ReceiverAt(int row) const
{
    return row >= 0 ? connection::RowReceiver(list_->topLevelItem(row)) : nullptr;
}

// Fills the list and loads the first receiver by hand, because the blocked signals keep
// OnListClick from doing it. The old row -1 skips the discard question and the removal of an
// earlier page.
void CEditConnectionForm::RefillList()
{
    const QSignalBlocker block(list_);
    connection::FillConnectionList(list_);
    if (list_->topLevelItemCount() > 0)
    {
        list_->setCurrentItem(list_->topLevelItem(0));
        SelectReceiver(-1, 0);
    }
}

void CEditConnectionForm::OnListClick()
{
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
    {
        return;
    }
    const int mark = list_->indexOfTopLevelItem(selected.front());
    // When the row is already loaded nothing happens, so its page and unapplied edits stay.
    if (mark != currentRow_)
    {
        SelectReceiver(currentRow_, mark);
    }
}

// Leaves the old row, asking first if it has unapplied changes, then loads the new one. A "No"
// puts the selection back and changes nothing else.
void CEditConnectionForm::SelectReceiver(int oldRow, int newRow)
{
    // If the old receiver has gone, neither question nor removal applies, and the new row is
    // loaded at once.
    if (newRow != -1 && oldRow != -1 && ReceiverAt(currentRow_) != nullptr)
    {
        if (newRow == oldRow)
        {
            return;
        }
        CVXReceiver* old = ReceiverAt(currentRow_);
        if (!IsUnchanged(oldRow) && !prompts_.AskYesNo(this, std::string(res::kDiscardQuestion)))
        {
            // The old receiver stays the chosen one, with its page.
            const QSignalBlocker block(list_);
            list_->setCurrentItem(list_->topLevelItem(oldRow));
            return;
        }
        // The old receiver destroys its own page while currentRow_ still names it; only then does
        // the new receiver make one in the same frame.
        old->DestroySettingsWindow(0);
        currentRow_ = -1;
        page_ = nullptr;
    }
    currentRow_ = newRow;
    // Emptied before the lookup, so a row without a receiver leaves no types behind and "Apply"
    // stays disabled for it.
    protocolTypes_.clear();
    if (CVXReceiver* receiver = ReceiverAt(newRow))
    {
        name_text_ = *receiver->GetName();
        for (int i = 0; i < receiver->GetProtocolCount(); ++i)
        {
            // The types are remembered because OnApply takes all protocols off the receiver and
            // can only put them back from this list.
            protocolTypes_.push_back(receiver->GetProtocol(i)->GetType());
        }
        page_ = receiver->CreateSettingsWindow(0, connection::FrameHandle(settings_));
        connection::ShowPage(settings_, page_);
    }
    // The text changes only when it differs, so choosing a receiver leaves "Apply" as it was.
    if (name_->text() != ToQString(name_text_))
    {
        // setText leads through OnNameChange to RefreshApply, which compares with the current
        // receiver. Row, types and page therefore have to be set before this point.
        name_->setText(ToQString(name_text_));
    }
}

// Compares the page, the name field and the protocols with the receiver. No row counts as
// unchanged, but a row whose receiver has gone counts as changed.
bool CEditConnectionForm::IsUnchanged(int row)
{
    if (row == -1)
    {
        return true;
    }
    CVXReceiver* receiver = ReceiverAt(row);
    if (receiver == nullptr)
    {
        return false;
    }
    if (receiver->IsSettingsModified() || name_->text().toStdString() != *receiver->GetName())
    {
        return false;
    }
    std::vector<std::string> names;
    for (int i = 0; i < receiver->GetProtocolCount(); ++i)
    {
        names.push_back(receiver->GetProtocol(i)->GetKeyName());
    }
    // Only the presence of each type matters, not the order. If NMEA and TBP are remembered and
    // the receiver now has only NMEA, TBP gives true against false and the row counts as changed.
    for (int type : kProtocolTypes)
    {
        const bool remembered = std::find(protocolTypes_.begin(), protocolTypes_.end(), type) != protocolTypes_.end();
        const bool present = std::find(names.begin(), names.end(), CProtocol::GetTypeName(type)) != names.end();
        if (remembered != present)
        {
            return false;
        }
    }
    return true;
}

// Tests only for a loaded row with protocols; whether anything was edited is left to RefreshApply.
void CEditConnectionForm::UpdateApplyButton()
{
    apply_->setEnabled(currentRow_ >= 0 && currentRow_ < list_->topLevelItemCount() && !protocolTypes_.empty());
}

void CEditConnectionForm::OnNameChange()
{
    // Keeps the text in step with the field, so that SelectReceiver's comparison sees what is
    // really shown.
    name_text_ = name_->text().toStdString();
    RefreshApply();
}

void CEditConnectionForm::RefreshApply()
{
    // Any unapplied change counts: the name, and the device's settings (port, baud rate); so does a
    // device that did not open again, until it does.
    CVXReceiver* receiver = ReceiverAt(currentRow_);
    apply_->setEnabled(receiver != nullptr && !protocolTypes_.empty() &&
                       (!IsUnchanged(currentRow_) || !receiver->IsDeviceOpen()));
}

// Works in a fixed order: check the input, let the device take the page's values, rename, close,
// put the protocols back, open again. Up to the point where the device accepts, a return leaves
// name and protocols untouched.
void CEditConnectionForm::OnApply()
{
    CVXReceiver* receiver = ReceiverAt(currentRow_);
    if (receiver == nullptr)
    {
        return;
    }
    const std::string name = name_->text().toStdString();
    std::string errors;
    if (name.empty())
    {
        errors += res::kErrorNameMissing;
    }
    else if (name != *receiver->GetName() && CVXReceiver::FindByName(name) != nullptr)
    {
        errors += res::kErrorNameTaken;
    }
    if (protocolTypes_.empty())
    {
        errors += res::kErrorNoProtocol;
    }
    if (!errors.empty())
    {
        prompts_.Show(this, std::string(res::kErrorsHeading) + errors, CPrompts::Icon::Exclamation);
        return;
    }
    // The device takes the page's values while it still works, so that one it cannot use (a port
    // that is held or not permitted) is refused with the receiver going on as it was.
    const bool applied = receiver->ApplySettingsWindow() != 0;
    // A refusal ends the apply only while the page is live. Without one there are no page values
    // to refuse, and the receiver is still closed and opened again.
    if (!applied && connection::IsLivePage(page_))
    {
        prompts_.Show(this, platform::FormatC(res::kApplyRefused, {*receiver->GetName(), connection::FailureReason(receiver)}),
                      CPrompts::Icon::Error);
        return;
    }
    if (name != *receiver->GetName())
    {
        receiver->SetName(name);
    }
    // The device is closed first, so no protocol is removed from it while it is open.
    receiver->CloseDevice();
    receiver->RemoveAllProtocols();
    // The receiver gets back every protocol it had, in their order.
    int added = 0;
    for (int type : protocolTypes_)
    {
        // GetProtocol takes the type plus one. A protocol that cannot be had is left out, but its
        // type stays in protocolTypes_, so IsUnchanged reports a difference and "Apply" stays
        // available for another try.
        if (CProtocol* protocol = core_.GetProtocol(type + 1, false))
        {
            receiver->AddProtocol(protocol);
            ++added;
        }
    }
    if (added == 0)
    {
        core_.Print(res::kProtocolInitFailedEdit, {name});
    }
    // With no protocol the receiver is not opened; that case is reported on the console alone,
    // since the prompt below needs added > 0.
    const bool opened = added > 0 && receiver->Open();
    if (opened)
    {
        core_.Print(res::kNewSettingsSet, {name});
    }
    else
    {
        core_.Print(res::kReopenFailed, {name});
    }
    // Runs after the open, because a device that is still closed keeps "Apply" enabled.
    RefreshApply();
    // The row is brought up to date before any prompt, since name and device text may both have
    // changed.
    if (QTreeWidgetItem* row = list_->topLevelItem(currentRow_))
    {
        row->setText(0, ToQString(*receiver->GetName()));
        row->setText(1, receiver->GetDevice() != nullptr ? ToQString(receiver->GetDevice()->GetObjectName())
                                                         : QString());
    }
    if (!opened && added > 0)
    {
        prompts_.Show(this, platform::FormatC(res::kOpenFailedNew, {name, connection::FailureReason(receiver)}),
                      CPrompts::Icon::Error);
    }
}

// A "No" to the question keeps the dialog open with its edits. Otherwise the page is destroyed
// before the dialog ends.
void CEditConnectionForm::reject()
{
    if (!IsUnchanged(currentRow_) && !prompts_.AskYesNo(this, std::string(res::kDiscardQuestion)))
    {
        return;
    }
    DestroySettingsWindow();
    QDialog::reject();
}

// Drops the edits without asking and returns a line naming the receiver, or an empty string when
// there was nothing to lose.
std::string CEditConnectionForm::DropEditsForExit()
{
    std::string line;
    if (CVXReceiver* receiver = ReceiverAt(currentRow_); receiver != nullptr && !IsUnchanged(currentRow_))
    {
        // Uses the receiver's own name, not the typed one, and reads it before the row is
        // forgotten below.
        line = platform::FormatC(res::kEditsDroppedAtExit, {*receiver->GetName()});
    }
    DestroySettingsWindow();
    return line;
}

void CEditConnectionForm::DestroySettingsWindow()
{
    // The receiver is looked up before currentRow_ is reset, as the row is the only way to it. If
    // it has gone, just the handle is dropped; a second call does nothing.
    if (CVXReceiver* receiver = ReceiverAt(currentRow_))
    {
        receiver->DestroySettingsWindow(0);
    }
    currentRow_ = -1;
    page_ = nullptr;
}
