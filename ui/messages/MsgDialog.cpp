#include "ui/messages/MsgDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/Receiver.h"
#include "messages/Helpers.h"
#include "messages/MsgDesc.h"
#include "platform/Numbers.h"
#include "protocols/tbp/catalog/TbpCatalog.h"
#include "resources/Strings.h"
#include "ui/kit/GuiWakeup.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"
#include "ui/messages/FieldGrid.h"
#include "ui/messages/HexEdit.h"

namespace
{

// Every row of the tree, expanded or not.
int CountRows(const CMsgField* node)
{
    int rows = 0;
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i)
    {
        if (const CMsgField* child = node->GetChild(i))
            rows += 1 + CountRows(child);
    }
    return rows;
}

} // namespace

std::string MsgAgeText(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    return platform::FormatC(res::kMsgAgeFormat,
                             {static_cast<int>(seconds / 86400), static_cast<int>(seconds / 3600 % 24),
                              static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)});
}

void WireToStoredOrder(const std::string* protocolName, std::vector<std::uint8_t>& bytes)
{
    if (protocolName != nullptr && *protocolName == tbp::kTbpProtocolName)
        SwapWords16(bytes);
}

// ---- Base window ----

CMsgDialog::CMsgDialog(QWidget* parent, CPrompts* prompts) : QWidget(parent, Qt::Window), prompts_(prompts)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    topRow_ = new QHBoxLayout();
    topRow_->setSpacing(8);
    layout->addLayout(topRow_);

    // Up: an older message of the same type, down: a newer one. The bar only reports the step.
    history_ = new QScrollBar(Qt::Vertical, this);
    history_->setRange(-1, 1);
    history_->setValue(0);
    history_->setFixedHeight(history_->sizeHint().width() * 2 + 6);
    history_->setToolTip(tr("Older / newer message of this type"));
    connect(history_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        switch (action)
        {
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepSub:
            StepHistory(true);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderPageStepAdd:
            StepHistory(false);
            break;
        default:
            break;
        }
        // The bar keeps its middle position: it is a pair of arrows, not a position.
        history_->setSliderPosition(0);
    });
    topRow_->addWidget(history_);

    viewButton_ = new QPushButton(ToQString(res::kMsgViewHex), this);
    viewButton_->setMinimumWidth(viewButton_->fontMetrics().horizontalAdvance(ToQString(res::kMsgViewStruct)) + 24);
    connect(viewButton_, &QPushButton::clicked, this,
            [this] { SwitchView(view_ != kHexView ? kHexView : kGridView); });
    topRow_->addWidget(viewButton_);
    topRow_->addStretch(1);
    status_ = new QLabel(this);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    topRow_->addWidget(status_);

    views_ = new QStackedWidget(this);
    grid_ = new CMsgFieldGrid(views_);
    hex_ = new CHexEdit(views_);
    hex_->SetEditable(false);
    views_->addWidget(grid_);
    views_->addWidget(hex_);
    layout->addWidget(views_, 1);
    BindFieldsToBytes(*grid_, *hex_);
    wakeup_ = new CGuiWakeup([this] { ShowPosted(); }, this);

    // Wide enough for the row of controls above the views.
    resize(std::max(560, topRow_->sizeHint().width() + 80), 320);
}

CMsgDialog::~CMsgDialog()
{
    if (listed_)
        COpenMsgDialogList::Instance().Remove(this);
    // Out of the list nobody posts any more: renewals still waiting are released unseen.
    {
        std::lock_guard<std::mutex> lock(postedLock_);
        for (CMsgDesc* desc : posted_)
            desc->Release();
        posted_.clear();
    }
    if (desc_ != nullptr)
        desc_->Release();
}

void CMsgDialog::SetDescription(CMsgDesc* desc)
{
    if (desc == nullptr)
        return;
    // The identity is read by delivering threads while the window is listed: change it unlisted.
    COpenMsgDialogList& list = COpenMsgDialogList::Instance();
    if (listed_)
        list.Remove(this);
    const std::string* protocol = desc->GetProtocolName();
    protocolName_ = protocol != nullptr ? *protocol : std::string();
    typeName_ = desc->GetName();
    if (const CMsgBase* message = desc->GetMessage())
        receiverIndex_ = message->GetReceiverIndex();
    list.Add(this);
    listed_ = true;
    Fill(desc);
}

void CMsgDialog::SetTitle(const std::string& text)
{
    std::string title = text;
    if (CVXReceiver* receiver = CVXReceiver::FindByIndex(receiverIndex_))
    {
        if (const std::string* name = receiver->GetName())
            title = *name + std::string(res::kFrameTitleSeparator) + text;
    }
    setWindowTitle(QString::fromStdString(title));
}

void CMsgDialog::Fill(CMsgDesc* desc)
{
    if (desc == nullptr)
        return;
    // The grid takes its own reference; the old tree stays until the rows have moved onto the new one.
    grid_->FieldModel()->SetDesc(desc);
    SyncHexView(desc, 0);
    status_->setText(ToQString(platform::FormatC(res::kMsgStatusFormat, {desc->GetStatusText()})));
    desc->AddRef();
    if (desc_ != nullptr)
        desc_->Release();
    desc_ = desc;
    lastFill_ = std::chrono::system_clock::now();
    if (firstFill_ && CountRows(desc->GetRoot()) > 0)
    {
        GrowToRows();
        firstFill_ = false;
    }
    OnFilled();
}

void CMsgDialog::GrowToRows()
{
    const int rows = CountRows(desc_->GetRoot());
    if (QLayout* own = layout())
        own->activate();
    const int rowHeight = std::max(1, grid_->sizeHintForRow(0));
    const int perPage = std::max(0, grid_->viewport()->height() / rowHeight);
    if (rows > perPage)
        resize(width(), height() + (rows - perPage) * rowHeight);
}

namespace
{

// Whether the message took every byte the user changed among those that name it (the NMEA address
// up to its comma, the TBP header): a message may keep its own there, which is a refusal, never a
// silent drop. Bytes the user left alone may change (lengths the message counts itself).
bool TakesNamingEdits(CMsgDesc& desc, const std::vector<std::uint8_t>& beforeWire,
                      const std::vector<std::uint8_t>& typed)
{
    const std::uint8_t* whole = desc.GetData(true);
    const std::uint8_t* data = desc.GetData(false);
    std::size_t naming = 0;
    if (whole != nullptr && data > whole)
        naming = static_cast<std::size_t>(data - whole);
    else if (const auto comma = std::find(beforeWire.begin(), beforeWire.end(), ','); comma != beforeWire.end())
        naming = static_cast<std::size_t>(comma - beforeWire.begin()) + 1;
    const std::uint8_t* wire = desc.GetWireFrame();
    const std::size_t size = wire != nullptr ? desc.GetSize(true) : 0;
    for (std::size_t i = 0; i < naming && i < typed.size() && i < beforeWire.size(); ++i)
    {
        if (typed[i] != beforeWire[i] && (i >= size || wire[i] != typed[i]))
            return false;
    }
    return true;
}

} // namespace

bool CMsgDialog::SyncHexView(CMsgDesc* desc, int direction)
{
    if (desc == nullptr)
        return false;
    if (direction == 0)
    {
        const unsigned size = desc->GetSize(true);
        const std::uint8_t* frame = desc->GetWireFrame();
        if (size == 0 || frame == nullptr)
            return false;
        hex_->SetData(frame, size, 0);
        return true;
    }
    if (direction != 1)
        return false;
    if (!hex_->IsModified())
        return true;
    const std::vector<std::uint8_t> typed = hex_->Data();
    std::vector<std::uint8_t> bytes = typed;
    WireToStoredOrder(desc->GetProtocolName(), bytes);
    // A protocol that refuses bytes may already have replaced its frame: the frame it had goes back.
    const std::uint8_t* stored = desc->GetData(true);
    const std::vector<std::uint8_t> before(stored, stored + (stored != nullptr ? desc->GetSize(true) : 0));
    const std::uint8_t* wire = desc->GetWireFrame();
    const std::vector<std::uint8_t> beforeWire(wire, wire + (wire != nullptr ? desc->GetSize(true) : 0));
    if (desc->SetBytes(bytes.data(), static_cast<unsigned>(bytes.size())) &&
        TakesNamingEdits(*desc, beforeWire, typed))
        return true;
    if (!before.empty() && desc->SetBytes(before.data(), static_cast<unsigned>(before.size())))
    {
        // The tree was rebuilt: the grid moves onto it; the hex view keeps the refused bytes.
        grid_->FieldModel()->SetDesc(desc);
    }
    return false;
}

void CMsgDialog::SwitchView(int view)
{
    if (view != kGridView && view != kHexView)
        return;
    view_ = view;
    views_->setCurrentWidget(view == kHexView ? static_cast<QWidget*>(hex_) : grid_);
    // A field marked while the hex view was hidden scrolled it for a view of no height: the frame
    // shows from its start.
    if (view == kHexView)
        hex_->ScrollToStart();
    viewButton_->setText(ToQString(view == kHexView ? res::kMsgViewStruct : res::kMsgViewHex));
}

bool CMsgDialog::StepHistory(bool older)
{
    CMsgBase* message = desc_ != nullptr ? desc_->GetMessage() : nullptr;
    if (message == nullptr)
        return false;
    CVXReceiver* receiver = CVXReceiver::FindByIndex(message->GetReceiverIndex());
    if (receiver == nullptr)
        return false;
    CMsgBase* found = receiver->GetHistoryNeighbour(message, older);
    if (found == nullptr)
        return false;
    CMsgDesc* desc = found->CreateDesc();
    found->Release();
    if (desc == nullptr)
        return false;
    Fill(desc);
    desc->Release();
    return true;
}

void CMsgDialog::Post(CMsgDesc* desc)
{
    if (desc == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(postedLock_);
        posted_.push_back(desc);
    }
    wakeup_->Wake();
}

void CMsgDialog::ShowPosted()
{
    std::vector<CMsgDesc*> taken;
    {
        std::lock_guard<std::mutex> lock(postedLock_);
        taken.swap(posted_);
    }
    // Only the newest is worth showing; the others are released unseen.
    if (!taken.empty())
        Fill(taken.back());
    for (CMsgDesc* desc : taken)
        desc->Release();
}

void CMsgDialog::Close()
{
    if (listed_)
    {
        COpenMsgDialogList::Instance().Remove(this);
        listed_ = false;
    }
    // Only a child frame goes with the window: a window opened without one has the main window as
    // its parent, which must stay.
    QWidget* target = this;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        target = frame;
    delete target;
}

// ---- Edit window ----

CEditMsgDialog::CEditMsgDialog(QWidget* parent, CPrompts* prompts) : CMsgDialog(parent, prompts)
{
    send_ = new QPushButton(ToQString(res::kMsgSend), this);
    connect(send_, &QPushButton::clicked, this, &CEditMsgDialog::Send);
    GetTopRow()->insertWidget(2, send_);
    GetGrid()->FieldModel()->SetCellEditing(true);
    GetHexView()->SetEditable(true);
    // An edit that rebuilt the tree refills the whole window: the checksum and the frame follow.
    connect(GetGrid()->FieldModel(), &CFieldTreeModel::TreeRebuilt, this, [this] { Fill(GetDesc()); });
}

void CEditMsgDialog::SwitchView(int view)
{
    CMsgDesc* desc = GetDesc();
    if (view == kHexView)
    {
        SyncHexView(desc, 0);
    }
    else if (view == kGridView && desc != nullptr)
    {
        if (SyncHexView(desc, 1))
            Fill(desc);
        else if (!GetPrompts()->AskOkCancel(this, std::string(res::kMsgUpdateFailed)))
            return;
    }
    CMsgDialog::SwitchView(view);
}

void CEditMsgDialog::Send()
{
    CMsgDesc* desc = GetDesc();
    if (GetView() == kHexView && GetHexView()->IsModified() && desc != nullptr)
    {
        if (SyncHexView(desc, 1))
            Fill(desc);
        else if (!GetPrompts()->AskOkCancel(this, std::string(res::kMsgUpdateFailed)))
            return;
    }
    if (desc == nullptr || !desc->MakeNewMessage())
        GetPrompts()->Show(this, std::string(res::kMsgSendFailed), CPrompts::Icon::Exclamation);
}

// ---- Show window ----

CShowMsgDialog::CShowMsgDialog(QWidget* parent, CPrompts* prompts) : CMsgDialog(parent, prompts)
{
    renew_ = new QCheckBox(ToQString(res::kMsgRenew), this);
    age_ = new QLabel(this);
    age_->setMinimumWidth(age_->fontMetrics().horizontalAdvance(ToQString(MsgAgeText(99 * 86400))) + 4);
    age_->hide();
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &CShowMsgDialog::UpdateAge);
    connect(renew_, &QCheckBox::clicked, this, &CShowMsgDialog::ApplyAutoRenew);
    GetTopRow()->insertWidget(2, renew_);
    GetTopRow()->insertWidget(3, age_);
}

void CShowMsgDialog::SetAutoRenew(bool on)
{
    renew_->setChecked(on);
    ApplyAutoRenew();
}

bool CShowMsgDialog::GetAutoRenew() const
{
    return renew_->isChecked();
}

void CShowMsgDialog::ApplyAutoRenew()
{
    timer_->stop();
    UpdateAge();
    const bool on = renew_->isChecked();
    if (on)
        timer_->start();
    SetAutoRenewFlag(on);
    age_->setVisible(on);
}

void CShowMsgDialog::UpdateAge()
{
    const auto span = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() -
                                                                       GetLastFill());
    age_->setText(ToQString(MsgAgeText(span.count())));
}

bool CShowMsgDialog::IsTimerRunning() const
{
    return timer_->isActive();
}

void CShowMsgDialog::OnFilled()
{
    // Every fill starts the age again.
    if (renew_ != nullptr && timer_->isActive())
        UpdateAge();
}

// ---- Window service ----

CMsgWindows::CMsgWindows(QWidget* mainWindow, CPrompts* prompts) : mainWindow_(mainWindow), prompts_(prompts)
{
    hooks::SetMsgWindows(this);
}

CMsgWindows::~CMsgWindows()
{
    if (&hooks::GetMsgWindows() == this)
        hooks::SetMsgWindows(nullptr);
}

CMsgDialog* CMsgWindows::OpenDialog(CMsgDesc* desc, IMsgOwner* owner, bool editable, bool autoRenew,
                                    const std::string& title)
{
    // Windows are made on the GUI thread only; a delivering thread that asks gets none.
    if (desc == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    CMsgDialog* dialog = nullptr;
    if (editable)
    {
        dialog = new CEditMsgDialog(mainWindow_, prompts_);
    }
    else
    {
        dialog = new CShowMsgDialog(mainWindow_, prompts_);
        dialog->SetAutoRenew(autoRenew);
    }
    dialog->SetOwner(owner);
    dialog->SetDescription(desc);
    dialog->SetTitle(title);
    if (framer_)
        framer_(dialog);
    return dialog;
}

bool CMsgWindows::FindOpen(const std::string& protocolName, const std::string& typeName,
                           std::int32_t receiverIndex)
{
    return COpenMsgDialogList::Instance().FindOpen(protocolName, typeName, receiverIndex);
}

void CMsgWindows::PublishToOpen(CMsgDesc* desc)
{
    COpenMsgDialogList::Instance().PublishToOpen(desc);
}
