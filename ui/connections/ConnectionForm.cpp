// The "New Connection" dialog.
#include "ui/connections/ConnectionForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "resources/ConnectionStrings.h"
#include "ui/connections/ConnectionCommon.h"
#include "ui/kit/Prompts.h"

namespace
{

// How often "Create" follows the page's validity while the user edits it.
constexpr int kIdleCheckMs = 250;
// UpdateDefaultName uses this rate for outgoing choice 0 and kBaudTbp for every other value,
// including the -1 of "nothing checked".
constexpr int kBaudNmea = 4800;
constexpr int kBaudTbp = 115200;

// Either of the two kinds counts as a serial port; OnDeviceSelected makes its one-time NMEA
// proposal for both.
bool IsSerialKind(const platform::Guid& kind)
{
    return kind == kSerialDeviceKind || kind == kSerialDeviceKind2;
}

} // namespace

// Builds the widgets, then connects them, then fills the device list and loads the first device.
// From then on a device or protocol choice runs through OnDeviceSelected or OnOutProtocol into
// UpdateDefaultName, which ends in UpdateCreateButton.
CConnectionForm::CConnectionForm(CVXCore& core, CPrompts& prompts, QWidget* parent)
    : QDialog(parent), core_(core), prompts_(prompts)
{
    setObjectName(QStringLiteral("NewConnection"));
    setWindowTitle(ToQString(res::kNewConnectionTitle));

    auto* connectionGroup = new QGroupBox(ToQString(res::kConnectionGroup), this);
    auto* connectionLayout = new QGridLayout(connectionGroup);
    name_ = new QLineEdit(connectionGroup);
    name_->setObjectName(QStringLiteral("Name"));
    devices_ = new QListWidget(connectionGroup);
    devices_->setObjectName(QStringLiteral("DeviceList"));
    devices_->setSelectionMode(QAbstractItemView::SingleSelection);
    devices_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 36);
    connectionLayout->addWidget(new QLabel(ToQString(res::kNameLabel), connectionGroup), 0, 0);
    connectionLayout->addWidget(name_, 0, 1);
    connectionLayout->addWidget(new QLabel(ToQString(res::kDeviceTypeLabel), connectionGroup), 1, 0, 1, 2);
    connectionLayout->addWidget(devices_, 2, 0, 1, 2);

    // Fills the given array so that a radio's position is its protocol index: 0 is NMEA, 1 is TBP,
    // 2 and 3 are AGPS. GetOutProtocol, SetOutProtocol and EnableOutProtocols all rely on that
    // order.
    auto makeRadios = [this](const std::string_view title, std::array<QRadioButton*, 4>& radios)
    {
        auto* group = new QGroupBox(ToQString(title), this);
        auto* layout = new QVBoxLayout(group);
        auto* buttons = new QButtonGroup(group);
        for (std::size_t i = 0; i < radios.size(); ++i)
        {
            radios[i] = new QRadioButton(ToQString(res::kProtocolChoices[i]), group);
            buttons->addButton(radios[i], static_cast<int>(i));
            layout->addWidget(radios[i]);
        }
        layout->addStretch(1);
        return group;
    };
    QGroupBox* outGroup = makeRadios(res::kReceiverOutGroup, out_);
    QGroupBox* inGroup = makeRadios(res::kReceiverInGroup, in_);
    // The AGPS choices and the incoming TBP are not offered; the incoming protocol stays NMEA.
    for (QRadioButton* hidden : {out_[2], out_[3], in_[1], in_[2], in_[3]})
    {
        // Hidden radios stay in the arrays, so the indexes hold and code may still enable or
        // disable them without a null test.
        hidden->setVisible(false);
    }
    in_[0]->setChecked(true);
    in_[0]->setEnabled(false);
    // One outgoing choice has to be checked before OnDeviceSelected runs below, or GetOutProtocol
    // would give -1 and "Create" would stay disabled.
    out_[0]->setChecked(true);
    auto* protocols = new QHBoxLayout();
    protocols->addWidget(outGroup);
    protocols->addWidget(inGroup);

    auto* left = new QVBoxLayout();
    left->addWidget(connectionGroup, 1);
    left->addLayout(protocols);

    settings_ = connection::MakeSettingsFrame(ToQString(res::kSettingsGroupNew), this);
    settings_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 52);

    create_ = new QPushButton(ToQString(res::kCreateButton), this);
    create_->setObjectName(QStringLiteral("Create"));
    create_->setDefault(true);
    close_ = new QPushButton(ToQString(res::kCloseButton), this);
    close_->setObjectName(QStringLiteral("Close"));
    auto* buttons = new QVBoxLayout();
    buttons->addWidget(create_);
    buttons->addWidget(close_);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(settings_, 1);
    layout->addLayout(buttons);

    connect(create_, &QPushButton::clicked, this, &CConnectionForm::OnCreate);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    for (QRadioButton* radio : out_)
    {
        // clicked is sent for the user's clicks and not for setChecked, so SetOutProtocol does not
        // come back into OnOutProtocol; code that changes the radio calls it itself.
        connect(radio, &QRadioButton::clicked, this, &CConnectionForm::OnOutProtocol);
    }
    for (QRadioButton* radio : in_)
    {
        connect(radio, &QRadioButton::clicked, this, &CConnectionForm::UpdateDefaultName);
    }
    connect(devices_, &QListWidget::itemSelectionChanged, this, &CConnectionForm::OnDeviceSelected);
    idle_ = new QTimer(this);
    connect(idle_, &QTimer::timeout, this, &CConnectionForm::UpdateCreateButton);
    // The check repeats for as long as the dialog object lives; the timer is its child and ends
    // with it.
    idle_->start(kIdleCheckMs);

    FillDeviceList();
    // FillDeviceList selects the first row with the list's signals blocked, so the page and name
    // for that row have to be loaded by hand.
    OnDeviceSelected();
}

CConnectionForm::~CConnectionForm()
{
    // Covers a dialog deleted without passing through done(). After done() the page handles are
    // already null and this does nothing.
    DestroySettingsPages();
}

void CConnectionForm::done(int result)
{
    // accept() and reject() both end here, so the pages are gone before QDialog hides the dialog
    // and reports the result, whichever way it ends.
    DestroySettingsPages();
    QDialog::done(result);
}

// Rebuilds entries_ and the rows together. Pointers into entries_, such as those SelectedEntry
// returns, do not outlive a call, because the vector is cleared and may move while it grows.
void CConnectionForm::FillDeviceList()
{
    const QSignalBlocker block(devices_);
    devices_->clear();
    entries_.clear();
    for (CVXPluginDll* dll : core_.GetDeviceDlls())
    {
        entries_.push_back(DeviceEntry{dll, nullptr, false});
        auto* row = new QListWidgetItem(ToQString(dll->GetDescription()));
        // The row carries its index in entries_, because the sort below changes the row order and
        // not the vector's. The third plug-in keeps index 2 wherever its row ends up.
        row->setData(Qt::UserRole, static_cast<int>(entries_.size() - 1));
        devices_->addItem(row);
    }
    devices_->sortItems(Qt::DescendingOrder);
    if (devices_->count() > 0)
    {
        devices_->setCurrentRow(0);
    }
}

// Finds the entry through the index stored in the row, not through the row number. The pointer is
// into entries_ and is valid until the list is filled again.
CConnectionForm::DeviceEntry* CConnectionForm::SelectedEntry()
{
    const QList<QListWidgetItem*> selected = devices_->selectedItems();
    if (selected.isEmpty())
    {
        return nullptr;
    }
    const QListWidgetItem* row = selected.front();
    const int index = row->data(Qt::UserRole).toInt();
    return index >= 0 && index < static_cast<int>(entries_.size()) ? &entries_[static_cast<std::size_t>(index)]
                                                                   : nullptr;
}

VXPluginObject* CConnectionForm::GetSelectedPluginObject()
{
    DeviceEntry* entry = SelectedEntry();
    // Null stands both for no selection and for a plug-in without an instance, so callers test the
    // object before asking it anything.
    return entry != nullptr && entry->dll != nullptr ? entry->dll->GetFirstInstance() : nullptr;
}

// Gives the index of the checked outgoing radio, 0 to 3, or -1 when none is checked.
int CConnectionForm::GetOutProtocol() const
{
    for (std::size_t i = 0; i < out_.size(); ++i)
    {
        if (out_[i]->isChecked())
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The index must be 0 to 3; it is not checked here. No clicked signal follows, so the caller
// refreshes the name itself.
void CConnectionForm::SetOutProtocol(int index)
{
    out_[static_cast<std::size_t>(index)]->setChecked(true);
}

// Only the enabled state changes: a radio that is checked stays checked when it is disabled. That
// is why a TBP-only device also needs SetOutProtocol(1).
void CConnectionForm::EnableOutProtocols(bool nmea, bool tbp, bool agps)
{
    out_[0]->setEnabled(nmea);
    out_[1]->setEnabled(tbp);
    out_[2]->setEnabled(agps);
    out_[3]->setEnabled(agps);
}

// Swaps the settings page for that of the newly selected plug-in. A page is made once per entry
// and afterwards only hidden, so going back to a device shows the same page again.
void CConnectionForm::OnDeviceSelected()
{
    DeviceEntry* entry = SelectedEntry();
    if (entry == nullptr)
    {
        connection::HidePage(shown_);
        shown_ = nullptr;
        OnOutProtocol();
        return;
    }
    UpdateCreateButton();
    // Lifts the limits the previous device left. After a TBP-only device, for instance, NMEA would
    // otherwise stay disabled for a serial one.
    EnableOutProtocols(true, true, true);
    // The old page leaves the frame before another is made or shown, and shown_ stays null if the
    // new plug-in gives no page.
    connection::HidePage(shown_);
    shown_ = nullptr;
    // The handle kept from an earlier choice is used only while its page still lives; otherwise
    // the plug-in is asked for a new one.
    if (!connection::IsLivePage(entry->page) && entry->dll != nullptr)
    {
        entry->page = entry->dll->CreateSettingsWindow(connection::FrameHandle(settings_));
    }
    if (connection::IsLivePage(entry->page))
    {
        connection::ShowPage(settings_, entry->page);
        shown_ = entry->page;
    }
    // The device kind proposes protocol and baud rate the first time it is chosen, whether or not
    // its plug-in shows a page; a TBP-only device never speaks NMEA.
    VXPluginObject* object = entry->dll != nullptr ? entry->dll->GetFirstInstance() : nullptr;
    if (object != nullptr)
    {
        const platform::Guid kind = object->GetKindGuid();
        // This part runs at every choice of the device, not just the first, because the line above
        // has enabled all protocols again.
        if (kind == kTbpOnlyDeviceKind)
        {
            EnableOutProtocols(false, true, false);
            SetOutProtocol(1);
        }
        // Later choices skip this, so a baud rate or protocol the user has changed is not reset by
        // the proposal. A serial kind gets 4800 and radio 0, a TBP-only one 115200 and radio 1.
        if (!entry->proposed && (IsSerialKind(kind) || kind == kTbpOnlyDeviceKind))
        {
            const bool tbpOnly = kind == kTbpOnlyDeviceKind;
            object->SetDefaultBaudRate(tbpOnly ? kBaudTbp : kBaudNmea);
            // Follows SetDefaultBaudRate, so that the page is updated with the new rate already in
            // the object.
            object->UpdateSettingsWindow();
            SetOutProtocol(tbpOnly ? 1 : 0);
        }
        // Set for every kind that has an object, also when nothing was proposed. Without an object
        // it stays false and the proposal is still open for a later choice.
        entry->proposed = true;
    }
    // Comes last because the default name and baud rate depend on the protocol settled above.
    OnOutProtocol();
}

void CConnectionForm::OnOutProtocol()
{
    UpdateDefaultName();
}

// Works out the protocol text and puts a fresh default name in the field, replacing what was
// there, at each device or protocol choice. Without a plug-in object the text of the last choice
// is used again.
void CConnectionForm::UpdateDefaultName()
{
    if (VXPluginObject* object = GetSelectedPluginObject())
    {
        const int out = GetOutProtocol();
        // Choice 1 takes the second text; every other value, -1 included, takes the first.
        protocolText_ = std::string(res::kProtocolTexts[out == 1 ? 1 : 0]);
        const int baud = out == 0 ? kBaudNmea : kBaudTbp;
        const platform::Guid kind = object->GetKindGuid();
        // For a log player the protocol text is set into the file format, and only NMEA and TBP
        // stay enabled.
        if (kind == kLogPlayerDeviceKind)
        {
            protocolText_ = platform::FormatC(res::kFileProtocolFormat, {protocolText_});
            EnableOutProtocols(true, true, false);
        }
        else if (kind == kTbpOnlyDeviceKind)
        {
            EnableOutProtocols(false, true, false);
            protocolText_ = std::string(res::kTbpOnlyProtocolText);
        }
        // The object decides whether it takes the rate that goes with the protocol: 4800 for
        // choice 0, 115200 otherwise.
        if (object->WantsDefaultBaudRate())
        {
            object->SetDefaultBaudRate(baud);
        }
    }
    // Asked for anew each time, so the number in the name fits the receivers that exist now.
    const int freeIndex = CVXReceiver::GetFreeIndex();
    name_->setText(ToQString(platform::FormatC(res::kDefaultNameFormat, {protocolText_, freeIndex})));
    // With the whole proposal selected, the user's first keystroke replaces it.
    name_->selectAll();
    UpdateCreateButton();
}

// Needs a selected device, a checked protocol and a page the plug-in calls valid. A plug-in
// without an object does not hold the button back, and the name is left to OnCreate.
void CConnectionForm::UpdateCreateButton()
{
    bool enabled = SelectedEntry() != nullptr && GetOutProtocol() >= 0;
    if (VXPluginObject* object = GetSelectedPluginObject(); object != nullptr && !object->IsSettingsValid())
    {
        enabled = false;
    }
    create_->setEnabled(enabled);
}

// Checks the input, makes the receiver, gives it its protocol and opens it. The dialog closes only
// when the open succeeds; after a failure it stays with its values for another try.
void CConnectionForm::OnCreate()
{
    const int out = GetOutProtocol();
    const bool nmea = out == 0;
    const bool tbp = out == 1;
    const std::string name = name_->text().toStdString();
    // Errors are gathered first, so a missing name and a missing protocol appear in one message.
    std::string errors;
    if (name.empty())
    {
        errors += res::kErrorNameMissing;
    }
    else if (CVXReceiver::FindByName(name) != nullptr)
    {
        errors += res::kErrorNameTaken;
    }
    // The AGPS choices 2 and 3 fail here as well as -1, since only NMEA and TBP can be created.
    if (!nmea && !tbp)
    {
        errors += res::kErrorNoProtocol;
    }
    if (!errors.empty())
    {
        prompts_.Show(this, std::string(res::kErrorsHeading) + errors, CPrompts::Icon::Exclamation);
        return;
    }
    DeviceEntry* entry = SelectedEntry();
    if (entry == nullptr || entry->dll == nullptr)
    {
        return;
    }
    // Each way out below has to restore the cursor exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    create_->setEnabled(false);
    bool created = false;
    // The dialog keeps no pointer to the receiver: a failed one is ended with Destroy(), an opened
    // one stays in use after the dialog closes.
    auto* receiver = new CVXReceiver();
    if (!receiver->Create(entry->dll, 0, true))
    {
        receiver->Destroy();
        core_.Print(res::kDeviceCreateFailed, {entry->dll->GetName()});
    }
    else
    {
        receiver->SetName(name);
        // GetProtocol takes a number one above the radio index: NMEA, index 0, is asked for as 1
        // and TBP, index 1, as 2.
        CProtocol* protocol = core_.GetProtocol(tbp ? 2 : 1, false);
        if (protocol != nullptr)
        {
            receiver->AddProtocol(protocol);
        }
        else
        {
            core_.Print(res::kProtocolInitFailedNew, {name});
        }
        if (protocol != nullptr && receiver->Open())
        {
            // The page goes with argument 1 here, where DestroySettingsPages passes 0. Clearing
            // entry->page makes that method skip this entry when accept() reaches done().
            entry->dll->DestroySettingsWindow(1);
            if (shown_ == entry->page)
            {
                shown_ = nullptr;
            }
            entry->page = nullptr;
            core_.GetSettings().SetProtocolFlags(nmea, tbp, 0, 0);
            created = true;
        }
        else
        {
            // After the tries the device's reason goes to the user, not only to the event console.
            const std::string reason = connection::FailureReason(receiver);
            // Comes after FailureReason, which needs the receiver while it still exists.
            receiver->Destroy();
            // Without a protocol nothing was opened and there is no device failure to show; the
            // console line above is the only message.
            if (protocol != nullptr)
            {
                // The cursor is restored before the prompt, so the message does not appear under a
                // wait cursor. The return then keeps the shared restore below from running a
                // second time.
                QApplication::restoreOverrideCursor();
                create_->setEnabled(true);
                prompts_.Show(this,
                              platform::FormatC(res::kOpenFailedNew, {name, reason}),
                              CPrompts::Icon::Error);
                return;
            }
        }
    }
    QApplication::restoreOverrideCursor();
    create_->setEnabled(true);
    if (created)
    {
        accept();
    }
}

// Can be called repeatedly: each handle is cleared once its page is destroyed, and entries without
// a page are passed over.
void CConnectionForm::DestroySettingsPages()
{
    for (DeviceEntry& entry : entries_)
    {
        if (entry.page != nullptr && entry.dll != nullptr)
        {
            entry.dll->DestroySettingsWindow(0);
        }
        entry.page = nullptr;
    }
    shown_ = nullptr;
}
