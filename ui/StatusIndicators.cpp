// Status-bar receiver groups and the thread-safe indicator handles of the core.
#include "ui/StatusIndicators.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "resources/Strings.h"
#include "ui/GuiWakeup.h"

namespace
{

// Carries light flashes from device threads to the status bar's widgets. CReceiverIndicator::Flash
// passes them to the shared CIndicatorPost, which stores them under its mutex and wakes the GUI
// thread; FlashPending then takes the whole map and starts the lights. Names take a direct path to
// the bar, so SetName must run on the GUI thread. The bar attaches itself in its constructor and
// detaches in its destructor, after which posts answer false.
QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CLedIndicator::CLedIndicator(const QColor& litColour, const QString& tip, QWidget* parent)
    : QWidget(parent), litColour_(litColour), timer_(new QTimer(this))
{
    setToolTip(tip);
    setFixedSize(sizeHint());
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this,
            [this]
            {
                lit_ = false;
                update();
            });
}

void CLedIndicator::Flash(int ms)
{
    lit_ = true;
    // A duration of zero or less becomes 50 ms. Starting a running timer restarts it, so the light
    // goes dark counted from the latest flash.
    timer_->start(ms > 0 ? ms : 50);
    update();
}

void CLedIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(lit_ ? litColour_ : QColor(96, 96, 96));
    painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
}

bool CIndicatorPost::Flash(int id, LedKind kind, int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (bar_ == nullptr)
    {
        return false;
    }
    // One entry per light: Rx for 100 ms and then Rx for 300 ms before the next Take leaves a
    // single entry of 300.
    pending_[{id, kind}] = ms;
    // Under the lock: the bar detaches (under it too) before its wake-up goes.
    wakeup_->Wake();
    return true;
}

void CIndicatorPost::Attach(CVXStatusBar* bar, CGuiWakeup* wakeup)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bar_ = bar;
    wakeup_ = wakeup;
}

void CIndicatorPost::Detach()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bar_ = nullptr;
    wakeup_ = nullptr;
    pending_.clear();
}

std::map<std::pair<int, LedKind>, int> CIndicatorPost::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::pair<int, LedKind>, int> taken;
    taken.swap(pending_);
    return taken;
}

CVXStatusBar* CIndicatorPost::GetBar()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bar_;
}

bool CReceiverIndicator::Flash(LedKind kind, int ms)
{
    return !removed_.load() && post_->Flash(id_, kind, ms);
}

bool CReceiverIndicator::SetName(const std::string& name)
{
    // The bar is used after the post's mutex has been released, which holds only because the bar
    // is destroyed on this same thread.
    CVXStatusBar* bar = removed_.load() ? nullptr : post_->GetBar();
    if (bar == nullptr || !bar->HasGroup(id_))
    {
        return false;
    }
    bar->SetGroupName(id_, name);
    return true;
}

CVXStatusBar::CVXStatusBar(QWidget* parent) : QStatusBar(parent), post_(std::make_shared<CIndicatorPost>())
{
    wakeup_ = new CGuiWakeup([this] { FlashPending(); }, this);
    post_->Attach(this, wakeup_);
}

void CVXStatusBar::FlashPending()
{
    // Take empties the queue under the lock and the lights are started without it, so device
    // threads can post meanwhile.
    for (const auto& [light, ms] : post_->Take())
    {
        Flash(light.first, light.second, ms);
    }
}

CVXStatusBar::~CVXStatusBar()
{
    // Runs before the base-class destructor deletes the child wakeup_, so a late post finds no bar
    // and does not use it.
    post_->Detach();
}

bool CVXStatusBar::AddGroup(int id, const std::string& name)
{
    // An ID that already has a group is refused as well, which keeps its widgets in place.
    if (static_cast<int>(groups_.size()) >= kMaxGroups || groups_.count(id) != 0)
    {
        return false;
    }
    Group group;
    group.box = new QWidget(this);
    auto* layout = new QHBoxLayout(group.box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    group.name = new QLabel(ToQString(name), group.box);
    group.name->setToolTip(ToQString(name));
    group.name->setMinimumWidth(64);
    layout->addWidget(group.name);
    // The order must match LedKind, whose values 0, 1 and 2 index this array in GetLed.
    group.leds[0] = new CLedIndicator(QColor(0, 200, 0), ToQString(res::kTipRx), group.box);
    group.leds[1] = new CLedIndicator(QColor(255, 160, 0), ToQString(res::kTipTx), group.box);
    group.leds[2] = new CLedIndicator(QColor(230, 0, 0), ToQString(res::kTipError), group.box);
    for (CLedIndicator* led : group.leds)
    {
        layout->addWidget(led);
    }
    addPermanentWidget(group.box);
    group.box->show();
    groups_.emplace(id, group);
    return true;
}

void CVXStatusBar::RemoveGroup(int id)
{
    auto it = groups_.find(id);
    if (it == groups_.end())
    {
        return;
    }
    // removeWidget only takes the box out of the bar; deleting the box also deletes its label and
    // lights, which are its children.
    removeWidget(it->second.box);
    delete it->second.box;
    groups_.erase(it);
}

void CVXStatusBar::SetGroupName(int id, const std::string& name)
{
    auto it = groups_.find(id);
    if (it != groups_.end())
    {
        it->second.name->setText(ToQString(name));
        it->second.name->setToolTip(ToQString(name));
    }
}

CLedIndicator* CVXStatusBar::GetLed(int id, LedKind kind) const
{
    auto it = groups_.find(id);
    return it == groups_.end() ? nullptr : it->second.leds[static_cast<int>(kind)];
}

void CVXStatusBar::Flash(int id, LedKind kind, int ms)
{
    if (CLedIndicator* led = GetLed(id, kind))
    {
        led->Flash(ms);
    }
}
