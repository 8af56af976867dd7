// The status bar with one indicator group per receiver (name, receive, transmit and error lights),
// and the indicator objects the core calls from device threads: they only post to the GUI thread.
#pragma once

#include <QColor>
#include <QStatusBar>
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/UiServices.h"

class CGuiWakeup;
class QLabel;
class QTimer;
class CVXStatusBar;

// One light: lit for a while after Flash, then dark again.
class CLedIndicator : public QWidget
{
    Q_OBJECT

public:
    CLedIndicator(const QColor& litColour, const QString& tip, QWidget* parent = nullptr);
    // GUI thread. Lights the light for ms milliseconds from now (a running flash is restarted).
    void Flash(int ms);
    bool IsLit() const { return lit_; }
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor litColour_;
    QTimer* timer_ = nullptr;
    bool lit_ = false;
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
    // Any thread. Queues the flash (a newer one for the same light replaces a waiting one) and wakes
    // the GUI thread; false when the bar is gone.
    bool Flash(int id, LedKind kind, int ms);
    // GUI thread (the bar).
    void Attach(CVXStatusBar* bar, CGuiWakeup* wakeup);
    void Detach();
    CVXStatusBar* GetBar();
    // The waiting flashes as (id, kind) -> duration in ms; the queue is emptied.
    std::map<std::pair<int, LedKind>, int> Take();

private:
    std::mutex mutex_;
    CVXStatusBar* bar_ = nullptr;
    CGuiWakeup* wakeup_ = nullptr;
    std::map<std::pair<int, LedKind>, int> pending_;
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
    // The most receiver groups the bar holds.
    static constexpr int kMaxGroups = 8;

    explicit CVXStatusBar(QWidget* parent = nullptr);
    ~CVXStatusBar() override;

    std::shared_ptr<CIndicatorPost> GetPost() const { return post_; }
    // A new group for the indicator id with the receiver's name; false when all groups are in use.
    bool AddGroup(int id, const std::string& name);
    void RemoveGroup(int id);
    bool HasGroup(int id) const { return groups_.count(id) != 0; }
    int GetGroupCount() const { return static_cast<int>(groups_.size()); }
    void SetGroupName(int id, const std::string& name);
    // The light of a group, or null (tests).
    CLedIndicator* GetLed(int id, LedKind kind) const;
    // Lights a group's light; nothing when the group is gone.
    void Flash(int id, LedKind kind, int ms);

private:
    struct Group
    {
        QWidget* box = nullptr;
        QLabel* name = nullptr;
        CLedIndicator* leds[3] = {};
    };

    void FlashPending();

    std::shared_ptr<CIndicatorPost> post_;
    CGuiWakeup* wakeup_ = nullptr;
    std::map<int, Group> groups_;
};
