// The status bar with one indicator group per receiver (name, receive, transmit and error lights),
// and the indicator objects the core calls from device threads: they only post to the GUI thread.
#pragma once

#include <QColor>
#include <QStatusBar>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/UiServices.h"

class CDisplayTick;
class CNameLabel;
class CVXStatusBar;

// One light: lit for a while after Flash, then dark again. The display tick (CDisplayTick) puts it
// out at its first tick after the light's time is up: no timer and no wake-up of its own.
class CLedIndicator : public QWidget
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock; tests put in their own.
    using Clock = std::function<qint64()>;
    // How long a flash with no duration (0 or -1) lights the light.
    static constexpr int kDefaultFlashMs = 50;

    CLedIndicator(const QColor& litColour, const QString& tip, QWidget* parent = nullptr);
    ~CLedIndicator() override;
    // GUI thread. Lights the light until ms milliseconds from now, whatever an earlier flash asked.
    void Flash(int ms);
    // GUI thread. A held light stays lit, whatever the flashes, until it is let go; it then goes on as
    // the latest flash says.
    void SetHeld(bool held);
    bool IsHeld() const { return held_; }
    bool IsLit() const;
    // The tool tip is asked of tip when it is shown (the fixed one when tip is empty or answers empty).
    void SetTipSource(std::function<std::string()> tip) { tipSource_ = std::move(tip); }
    // The tool tip as it would be shown now.
    QString Tip() const;
    QSize sizeHint() const override;
    // Every light's clock; an empty function restores the steady clock.
    static void SetClock(Clock clock);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The display tick, while the light is painted lit: true while it stays lit.
    bool CheckOut();

    // Starts watching a light that is lit for a time.
    void Watch();

    QColor litColour_;
    qint64 litUntil_ = 0;
    bool held_ = false;
    // Painted lit and watched by the display tick.
    bool watched_ = false;
    std::function<std::string()> tipSource_;
};

// Where the receiver groups sit: panes of at most two groups (upper and lower), in order of creation.
// Removing a group moves later groups forward so that only the last pane can be half full; a pane
// that empties goes. At most kMaxPanes panes exist.
class CStatusPaneModel
{
public:
    static constexpr int kMaxPanes = 8;
    static constexpr int kGroupsPerPane = 2;

    // False, without any change, when kMaxPanes panes exist (even with a free slot in the last) or
    // the id is already placed.
    bool Add(int id);
    // False when the id is not placed.
    bool Remove(int id);
    bool Contains(int id) const;
    // The groups of each pane, slot order.
    const std::vector<std::vector<int>>& GetPanes() const { return panes_; }

private:
    void Compact();

    std::vector<std::vector<int>> panes_;
};

// The kinds of light in a group.
enum class LedKind
{
    Rx,
    Tx,
    Error
};

// Where indicator objects post to: the status bar's queue of flashes while the bar exists. Shared
// between the bar and every indicator object, so a post after the bar has gone finds nothing instead
// of a dead window.
class CIndicatorPost
{
public:
    // Any thread. Queues the flash (a newer one for the same light replaces a waiting one) and asks
    // the display tick for a drain when it is the first one waiting; false when the bar is gone.
    bool Flash(int id, LedKind kind, int ms);
    // Any thread. Queues holding (on) or letting go of a group's error light; false when the bar is
    // gone.
    bool HoldError(int id, bool on);
    // GUI thread (the bar).
    void Attach(CVXStatusBar* bar, CDisplayTick* tick);
    void Detach();
    CVXStatusBar* GetBar();
    // The waiting flashes as (id, kind) -> duration in ms; the queue is emptied.
    std::map<std::pair<int, LedKind>, int> Take();
    // The waiting holds of error lights as id -> on; emptied.
    std::map<int, bool> TakeHolds();

private:
    std::mutex mutex_;
    CVXStatusBar* bar_ = nullptr;
    CDisplayTick* tick_ = nullptr;
    std::map<std::pair<int, LedKind>, int> pending_;
    std::map<int, bool> pendingHolds_;
    // Asks the display tick for a drain when nothing waited before; mutex_ held.
    void RequestDrain(bool first);
};

// The core's handle on one receiver's group. Flashes may come from any thread; they are queued to the
// GUI thread. After removal every call answers false. Owned by the user interface, which keeps it
// until it ends, so a device thread that still holds the pointer never reaches freed memory.
class CReceiverIndicator : public IReceiverIndicator
{
public:
    CReceiverIndicator(int id, std::shared_ptr<CIndicatorPost> post) : id_(id), post_(std::move(post)) {}
    bool FlashRx(int ms) override { return Flash(LedKind::Rx, ms); }
    bool FlashTx(int ms) override { return Flash(LedKind::Tx, ms); }
    bool FlashError(int ms) override { return Flash(LedKind::Error, ms); }
    bool HoldError(bool on) override { return !removed_.load() && post_->HoldError(id_, on); }
    // GUI thread.
    bool SetName(const std::string& name) override;

    int GetId() const { return id_; }
    void MarkRemoved() { removed_.store(true); }
    bool IsRemoved() const { return removed_.load(); }

private:
    bool Flash(LedKind kind, int ms);

    const int id_;
    std::shared_ptr<CIndicatorPost> post_;
    std::atomic<bool> removed_{false};
};

// The main window's status bar. GUI thread only.
class CVXStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    // The most receiver groups the bar holds: once the last pane is made nothing more is added, so the
    // eighth pane keeps a free slot.
    static constexpr int kMaxGroups =
        (CStatusPaneModel::kMaxPanes - 1) * CStatusPaneModel::kGroupsPerPane + 1;
    // Flashes posted from other threads are shown together at the next display tick (CDisplayTick):
    // a receiver posts one per block it reads, hundreds a second.
    // The text of a group's name tool tip, asked for when it is shown.
    using TipSource = std::function<std::string()>;

    explicit CVXStatusBar(QWidget* parent = nullptr);
    ~CVXStatusBar() override;

    std::shared_ptr<CIndicatorPost> GetPost() const { return post_; }
    // A new group for the indicator id with the receiver's name; false when all panes are in use.
    // tip gives the name's tool tip (the name itself when empty), errorTip the error light's (its
    // name when empty).
    bool AddGroup(int id, const std::string& name, TipSource tip = {}, TipSource errorTip = {});
    void RemoveGroup(int id);
    bool HasGroup(int id) const { return groups_.count(id) != 0; }
    int GetGroupCount() const { return static_cast<int>(groups_.size()); }
    const CStatusPaneModel& GetPaneModel() const { return panes_; }
    // The pane widgets, in order (tests and layout).
    const std::vector<QWidget*>& GetPaneWidgets() const { return paneWidgets_; }
    // The tool tip over a group's name.
    QString GetNameTip(int id) const;
    // A group's name as it is drawn (elided in the middle when long), or empty.
    QString GetShownName(int id) const;
    void SetGroupName(int id, const std::string& name);
    // The light of a group, or null (tests).
    CLedIndicator* GetLed(int id, LedKind kind) const;
    // Lights a group's light; nothing when the group is gone.
    void Flash(int id, LedKind kind, int ms);
    // Holds a group's error light lit, or lets it go; nothing when the group is gone.
    void HoldError(int id, bool on);

signals:
    // A group's error light was held or let go: its receiver's device went away or is open again.
    void ErrorHoldChanged();

private:
    struct Group
    {
        QWidget* box = nullptr;
        CNameLabel* name = nullptr;
        CLedIndicator* leds[3] = {};
        TipSource tip;
    };

    // The display tick: lights what was posted; true when anything was.
    bool FlashPending();
    // Puts every group box into its pane widget as the pane model says; adds and removes panes.
    void Relayout();

    std::shared_ptr<CIndicatorPost> post_;
    CDisplayTick* tick_ = nullptr;
    std::map<int, Group> groups_;
    CStatusPaneModel panes_;
    std::vector<QWidget*> paneWidgets_;
};
