// The message windows: a message's description as a field grid ("Struct") or as the bytes of its frame
// ("Hex"), stepping through the receiver's history. The show window renews itself with newer messages of
// its type and tells how old its message is; the edit window edits a template and sends it. The window
// service of the message model opens them and hands them new descriptions.
#pragma once

#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messages/CoreHooks.h"
#include "ui/messages/OpenMsgDialogs.h"

class CGuiWakeup;
class CHexEdit;
class CMsgFieldGrid;
class CPrompts;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QTimer;

// The age text of a span in whole seconds: "%d Days, %.2d:%.2d:%.2d".
std::string MsgAgeText(std::int64_t seconds);

// A frame's bytes as the hex view shows them (wire order) turned into the order the message stores
// them: TBP travels with every 16-bit word swapped; other protocols store what they send.
void WireToStoredOrder(const std::string* protocolName, std::vector<std::uint8_t>& bytes);

// What the edit and show windows share. GUI thread only, except the IOpenMsgDialog reads of the list.
class CMsgDialog : public QWidget, public IOpenMsgDialog
{
    Q_OBJECT

public:
    enum View
    {
        kGridView = 0,
        kHexView = 1,
    };

    // prompts answers the questions (not owned; outlives the window).
    CMsgDialog(QWidget* parent, CPrompts* prompts);
    // Leaves the open-window list and releases the description and every renewal not shown yet.
    ~CMsgDialog() override;
    CMsgDialog(const CMsgDialog&) = delete;
    CMsgDialog& operator=(const CMsgDialog&) = delete;

    // The object that receives the messages the window builds (the description keeps its own copy,
    // which sending uses).
    void SetOwner(IMsgOwner* owner) { owner_ = owner; }
    IMsgOwner* GetOwner() const { return owner_; }
    // Takes the protocol name, type name and receiver index of the message stream the window shows
    // (and joins the open-window list with them), then fills the window. Null does nothing.
    void SetDescription(CMsgDesc* desc);
    // Title: the name of the receiver with the window's receiver index, " - ", text; text alone when
    // no such receiver exists.
    void SetTitle(const std::string& text);
    // Grid, hex view and status line from desc, which becomes the current description (the window
    // keeps one reference). Rows at unchanged places keep their expansion and the scroll position
    // stays. The first fill that finds rows grows the window so that they fit. Null does nothing.
    void Fill(CMsgDesc* desc);
    // Direction 0: the frame into the hex view (its new baseline); false for a message of no bytes.
    // Direction 1: the hex view's changed bytes back into the message in its stored order; true when
    // nothing changed. A refused change leaves the message as it was.
    bool SyncHexView(CMsgDesc* desc, int direction);
    // 0 the grid, 1 the hex view; any other value does nothing.
    virtual void SwitchView(int view);
    int GetView() const { return view_; }
    // Shows the nearest older (or newer) message of the same type in the receiver's history; false
    // when there is none.
    bool StepHistory(bool older);
    virtual void SetAutoRenew(bool /*on*/) {}
    virtual bool GetAutoRenew() const { return false; }

    CMsgDesc* GetDesc() const { return desc_; }
    std::chrono::system_clock::time_point GetLastFill() const { return lastFill_; }
    CMsgFieldGrid* GetGrid() const { return grid_; }
    CHexEdit* GetHexView() const { return hex_; }
    QScrollBar* GetHistoryBar() const { return history_; }
    QPushButton* GetViewButton() const { return viewButton_; }
    QLabel* GetStatusLine() const { return status_; }

    // ---- IOpenMsgDialog ----
    bool AutoRenew() const override { return autoRenew_.load(std::memory_order_acquire); }
    const std::string& ProtocolName() const override { return protocolName_; }
    const std::string& TypeName() const override { return typeName_; }
    std::int32_t ReceiverIndex() const override { return receiverIndex_; }
    // Queues the description (its reference goes with it) and wakes the GUI thread, which shows the
    // newest queued one and releases them all.
    void Post(CMsgDesc* desc) override;
    // Closes the child frame that hosts the window, or the window alone when it has no such frame.
    void Close() override;

protected:
    void SetAutoRenewFlag(bool on) { autoRenew_.store(on, std::memory_order_release); }
    CPrompts* GetPrompts() const { return prompts_; }
    // The row of controls above the views, for the controls of the derived windows.
    QHBoxLayout* GetTopRow() const { return topRow_; }
    // After every fill. Base: nothing.
    virtual void OnFilled() {}

private:
    void GrowToRows();
    // GUI thread: the renewals posted since the last wake-up.
    void ShowPosted();

    CPrompts* prompts_;
    QHBoxLayout* topRow_ = nullptr;
    QScrollBar* history_ = nullptr;
    QPushButton* viewButton_ = nullptr;
    QLabel* status_ = nullptr;
    QStackedWidget* views_ = nullptr;
    CMsgFieldGrid* grid_ = nullptr;
    CHexEdit* hex_ = nullptr;

    std::chrono::system_clock::time_point lastFill_{};
    bool firstFill_ = true;
    int view_ = kGridView;
    CMsgDesc* desc_ = nullptr;
    IMsgOwner* owner_ = nullptr;
    // Read by delivering threads under the list's lock; written only while the window is not listed.
    std::string protocolName_;
    std::string typeName_;
    std::int32_t receiverIndex_ = -1;
    bool listed_ = false;
    std::atomic<bool> autoRenew_{false};
    // Renewals from delivering threads, each holding one reference, until the GUI thread takes them.
    std::mutex postedLock_;
    std::vector<CMsgDesc*> posted_;
    CGuiWakeup* wakeup_ = nullptr;
};

// The window of a template message: its fields are edited in the grid or as bytes, then sent.
class CEditMsgDialog : public CMsgDialog
{
    Q_OBJECT

public:
    CEditMsgDialog(QWidget* parent, CPrompts* prompts);
    // To the hex view: the message's current bytes first. To the grid: changed bytes go into the
    // message first; when it refuses them the user chooses between discarding them and going on.
    void SwitchView(int view) override;
    // Takes changed bytes of the hex view into the message, then hands a new message made from the
    // description to its owner; "Message sending failed!" when that fails.
    void Send();
    QPushButton* GetSendButton() const { return send_; }

private:
    QPushButton* send_ = nullptr;
};

// The window of a received message: read-only, renewed with the receiver's newer messages of the same
// type while the check box is ticked, with the age of the shown message counted once a second.
class CShowMsgDialog : public CMsgDialog
{
    Q_OBJECT

public:
    CShowMsgDialog(QWidget* parent, CPrompts* prompts);
    void SetAutoRenew(bool on) override;
    bool GetAutoRenew() const override;
    // Runs when the box is clicked: renewing starts the timer and shows the age, else both stop.
    void ApplyAutoRenew();
    void UpdateAge();
    QCheckBox* GetRenewBox() const { return renew_; }
    QLabel* GetAgeLabel() const { return age_; }
    bool IsTimerRunning() const;

protected:
    void OnFilled() override;

private:
    QCheckBox* renew_ = nullptr;
    QLabel* age_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The message model's window service: opens the windows as children of the main window and routes
// the renewals through the open-window list. Installed while it lives.
class CMsgWindows : public hooks::IMsgWindows
{
public:
    CMsgWindows(QWidget* mainWindow, CPrompts* prompts);
    ~CMsgWindows() override;
    CMsgWindows(const CMsgWindows&) = delete;
    CMsgWindows& operator=(const CMsgWindows&) = delete;

    // What puts an opened window into a child frame of the main window and shows it: every window
    // opened (by the host or by a plug-in) appears at once. Without it windows stay unframed.
    void SetFramer(std::function<bool(CMsgDialog*)> framer) { framer_ = std::move(framer); }

    CMsgDialog* OpenDialog(CMsgDesc* desc, IMsgOwner* owner, bool editable, bool autoRenew,
                           const std::string& title) override;
    bool FindOpen(const std::string& protocolName, const std::string& typeName,
                  std::int32_t receiverIndex) override;
    void PublishToOpen(CMsgDesc* desc) override;

private:
    QWidget* mainWindow_;
    CPrompts* prompts_;
    std::function<bool(CMsgDialog*)> framer_;
};
