// Status-bar receiver groups and the thread-safe indicator handles of the core.
#include "ui/frame/StatusIndicators.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "resources/Strings.h"
#include "ui/kit/DisplayTick.h"
#include "ui/kit/LongNames.h"
#include "ui/kit/QtText.h"

namespace
{

CLedIndicator::Clock& LedClock()
{
    static CLedIndicator::Clock clock;
    return clock;
}

qint64 LedNow()
{
    if (LedClock())
    {
        return LedClock()();
    }
    static QElapsedTimer steady = []
    {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return steady.elapsed();
}

// A group's name, elided in the middle: its tool tip is made when it is shown, so that it tells the
// receiver's whole name and its state then.
class CGroupName : public CNameLabel
{
public:
    CGroupName(const QString& name, CVXStatusBar::TipSource tip, QWidget* parent)
        : CNameLabel(name, parent), tip_(std::move(tip))
    {
    }
    QString Tip() const { return tip_ ? ToQString(tip_()) : Name(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip)
        {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), Tip(), this);
            return true;
        }
        return CNameLabel::event(event);
    }

private:
    CVXStatusBar::TipSource tip_;
};

} // namespace

CLedIndicator::CLedIndicator(const QColor& litColour, const QString& tip, QWidget* parent)
    : QWidget(parent), litColour_(litColour)
{
    setToolTip(tip);
    setFixedSize(sizeHint());
}

CLedIndicator::~CLedIndicator()
{
    CDisplayTick::Remove(this);
}

QString CLedIndicator::Tip() const
{
    const std::string asked = tipSource_ ? tipSource_() : std::string();
    return asked.empty() ? toolTip() : ToQString(asked);
}

bool CLedIndicator::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && tipSource_)
    {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), Tip(), this);
        return true;
    }
    return QWidget::event(event);
}

void CLedIndicator::SetClock(Clock clock)
{
    LedClock() = std::move(clock);
}

void CLedIndicator::Flash(int ms)
{
    const int duration = ms > 0 ? ms : kDefaultFlashMs;
    litUntil_ = LedNow() + duration;
    // A light that is on already looks the same: a receiver's stream flashes it every few
    // milliseconds, and a repaint each time (with the status bar behind it) cost more than the rest of
    // the window. A held one is not watched: it needs no tick until it is let go.
    if (watched_ || held_)
    {
        return;
    }
    Watch();
}

void CLedIndicator::SetHeld(bool held)
{
    if (held == held_)
    {
        return;
    }
    held_ = held;
    update();
    if (held_)
    {
        if (watched_)
        {
            watched_ = false;
            CDisplayTick::Remove(this);
        }
    }
    else if (IsLit())
    {
        Watch();
    }
}

void CLedIndicator::Watch()
{
    watched_ = true;
    update();
    CDisplayTick& tick = CDisplayTick::Instance();
    tick.Add(this, [this] { return CheckOut(); });
    tick.Start();
}

bool CLedIndicator::CheckOut()
{
    // A tick may come a little before the light's time is up: the light then waits for the next one.
    if (IsLit())
    {
        return true;
    }
    watched_ = false;
    update();
    CDisplayTick::Remove(this);
    return false;
}

bool CLedIndicator::IsLit() const
{
    return held_ || LedNow() < litUntil_;
}

QSize CLedIndicator::sizeHint() const
{
    const int side = std::max(14, fontMetrics().height() - 2);
    return {side, side};
}

bool CStatusPaneModel::Add(int id)
{
    if (static_cast<int>(panes_.size()) >= kMaxPanes || Contains(id))
    {
        return false;
    }
    if (panes_.empty() || static_cast<int>(panes_.back().size()) >= kGroupsPerPane)
    {
        panes_.emplace_back();
    }
    panes_.back().push_back(id);
    return true;
}

bool CStatusPaneModel::Contains(int id) const
{
    return std::any_of(panes_.begin(), panes_.end(),
                       [id](const std::vector<int>& pane)
                       { return std::find(pane.begin(), pane.end(), id) != pane.end(); });
}

bool CStatusPaneModel::Remove(int id)
{
    for (auto pane = panes_.begin(); pane != panes_.end(); ++pane)
    {
        auto slot = std::find(pane->begin(), pane->end(), id);
        if (slot != pane->end())
        {
            pane->erase(slot);
            if (pane->empty())
            {
                panes_.erase(pane);
            }
            Compact();
            return true;
        }
    }
    return false;
}

void CStatusPaneModel::Compact()
{
    // Groups keep their order; each pane is filled from the panes after it.
    std::vector<int> order;
    for (const std::vector<int>& pane : panes_)
    {
        order.insert(order.end(), pane.begin(), pane.end());
    }
    panes_.clear();
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        if (i % kGroupsPerPane == 0)
        {
            panes_.emplace_back();
        }
        panes_.back().push_back(order[i]);
    }
}

void CLedIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(IsLit() ? litColour_ : QColor(96, 96, 96));
    painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
}

bool CIndicatorPost::Flash(int id, LedKind kind, int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (bar_ == nullptr)
    {
        return false;
    }
    const bool first = pending_.empty() && pendingHolds_.empty();
    pending_[{id, kind}] = ms;
    RequestDrain(first);
    return true;
}

bool CIndicatorPost::HoldError(int id, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (bar_ == nullptr)
    {
        return false;
    }
    const bool first = pending_.empty() && pendingHolds_.empty();
    pendingHolds_[id] = on;
    RequestDrain(first);
    return true;
}

void CIndicatorPost::RequestDrain(bool first)
{
    // The GUI thread takes everything waiting on one wake-up: only the first post needs to wake it.
    if (first)
    {
        tick_->Request();
    }
}

void CIndicatorPost::Attach(CVXStatusBar* bar, CDisplayTick* tick)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bar_ = bar;
    tick_ = tick;
}

void CIndicatorPost::Detach()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bar_ = nullptr;
    tick_ = nullptr;
    pending_.clear();
    pendingHolds_.clear();
}

std::map<std::pair<int, LedKind>, int> CIndicatorPost::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::pair<int, LedKind>, int> taken;
    taken.swap(pending_);
    return taken;
}

std::map<int, bool> CIndicatorPost::TakeHolds()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<int, bool> taken;
    taken.swap(pendingHolds_);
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
    tick_ = &CDisplayTick::Instance();
    tick_->Add(this, [this] { return FlashPending(); });
    post_->Attach(this, tick_);
}

bool CVXStatusBar::FlashPending()
{
    const std::map<int, bool> holds = post_->TakeHolds();
    for (const auto& [id, on] : holds)
    {
        HoldError(id, on);
    }
    const std::map<std::pair<int, LedKind>, int> taken = post_->Take();
    for (const auto& [light, ms] : taken)
    {
        Flash(light.first, light.second, ms);
    }
    return !taken.empty() || !holds.empty();
}

CVXStatusBar::~CVXStatusBar()
{
    post_->Detach();
    CDisplayTick::Remove(this);
}

bool CVXStatusBar::AddGroup(int id, const std::string& name, TipSource tip, TipSource errorTip)
{
    if (!panes_.Add(id))
    {
        return false;
    }
    Group group;
    group.tip = tip;
    group.box = new QWidget(this);
    auto* layout = new QHBoxLayout(group.box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    group.name = new CGroupName(ToQString(name), std::move(tip), group.box);
    // Room for a usual receiver name; a longer one is elided in the middle, whole in the tool tip.
    group.name->setFixedWidth(group.name->fontMetrics().averageCharWidth() * 14);
    layout->addWidget(group.name);
    group.leds[0] = new CLedIndicator(QColor(0, 200, 0), ToQString(res::kTipRx), group.box);
    group.leds[1] = new CLedIndicator(QColor(255, 160, 0), ToQString(res::kTipTx), group.box);
    group.leds[2] = new CLedIndicator(QColor(230, 0, 0), ToQString(res::kTipError), group.box);
    group.leds[2]->SetTipSource(std::move(errorTip));
    for (CLedIndicator* led : group.leds)
    {
        layout->addWidget(led);
    }
    groups_.emplace(id, group);
    Relayout();
    return true;
}

void CVXStatusBar::RemoveGroup(int id)
{
    auto it = groups_.find(id);
    if (it == groups_.end())
    {
        return;
    }
    delete it->second.box;
    groups_.erase(it);
    panes_.Remove(id);
    Relayout();
}

void CVXStatusBar::Relayout()
{
    const std::vector<std::vector<int>>& panes = panes_.GetPanes();
    while (paneWidgets_.size() > panes.size())
    {
        // Only boxes of groups that moved on can still sit in it: take them out first.
        QWidget* pane = paneWidgets_.back();
        for (auto& [id, group] : groups_)
        {
            if (group.box->parentWidget() == pane)
            {
                group.box->setParent(this);
            }
        }
        removeWidget(pane);
        delete pane;
        paneWidgets_.pop_back();
    }
    while (paneWidgets_.size() < panes.size())
    {
        auto* pane = new QFrame(this);
        pane->setFrameShape(QFrame::StyledPanel);
        pane->setFrameShadow(QFrame::Sunken);
        auto* layout = new QVBoxLayout(pane);
        layout->setContentsMargins(1, 0, 1, 0);
        layout->setSpacing(0);
        addPermanentWidget(pane);
        pane->show();
        paneWidgets_.push_back(pane);
    }
    for (auto& [id, group] : groups_)
    {
        if (QWidget* pane = group.box->parentWidget();
            pane != nullptr && pane != this && pane->layout() != nullptr)
        {
            pane->layout()->removeWidget(group.box);
        }
    }
    for (std::size_t p = 0; p < panes.size(); ++p)
    {
        auto* layout = static_cast<QVBoxLayout*>(paneWidgets_[p]->layout());
        for (std::size_t slot = 0; slot < panes[p].size(); ++slot)
        {
            QWidget* box = groups_.at(panes[p][slot]).box;
            layout->insertWidget(static_cast<int>(slot), box);
            box->show();
        }
    }
}

QString CVXStatusBar::GetNameTip(int id) const
{
    auto it = groups_.find(id);
    return it == groups_.end() ? QString() : static_cast<const CGroupName*>(it->second.name)->Tip();
}

QString CVXStatusBar::GetShownName(int id) const
{
    auto it = groups_.find(id);
    return it == groups_.end() ? QString() : it->second.name->ShownText();
}

void CVXStatusBar::SetGroupName(int id, const std::string& name)
{
    auto it = groups_.find(id);
    if (it != groups_.end())
    {
        it->second.name->SetName(ToQString(name));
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

void CVXStatusBar::HoldError(int id, bool on)
{
    CLedIndicator* led = GetLed(id, LedKind::Error);
    if (led != nullptr && led->IsHeld() != on)
    {
        led->SetHeld(on);
        emit ErrorHoldChanged();
    }
}
