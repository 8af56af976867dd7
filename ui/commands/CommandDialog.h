// CCommandBaseDlg: what the TBP and NMEA command dialogs share: the receiver choice, the coloured
// status field, the version, start, stop, sleep and datum commands, the building and sending of a
// command record, the wait for the receiver's answer and the showing of that answer.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <mutex>

#include "messages/FieldValue.h"
#include "pluginapi/Receiver.h"
#include "ui/frame/MainFrame.h"

class CColorStatic;
class CGuiWakeup;
class CMsgBase;
class CProtocol;
class CReceiverComboBox;
struct ProtocolSwitchTarget;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTimer;
class QVBoxLayout;

// The radio values that outlive the dialogs (a reopened dialog shows them again); the start mode and
// the datum option are shared by both dialogs. Radio values are the index of the selected button of
// the group, -1 when none is on. GUI thread.
struct CommandDialogValues
{
    int selectedReceiverType = -1; // protocol type of the receiver last selected in either dialog
    int startMode = -1;            // 0 Cold, 1 Warm, 2 Hot, 3 Fast, 4 Auto
    int datumOption = -1;          // 0 on
    int tbpMaskOption = -1;        // 0 on
    int outputConfigOption = -1;   // 0 on
    int nmeaBaudRate = 4800;       // chosen in the NMEA dialog
    int nmeaBaudRateApplied = 4800; // last applied to the NMEA receiver's device
};
CommandDialogValues& CommandValues();
// Back to the values at program start (tests).
void ResetCommandValues();

class CCommandBaseDlg : public QDialog, public VXMessageSink, public IReceiverListHolder
{
    Q_OBJECT

public:
    // Command kinds of BuildCommand.
    enum Kind : int
    {
        kVersion = 0,
        kStart = 1,
        kStop = 2,
        kSleep = 3,
        kDatum = 4,
        kPortConfig = 6
    };
    // Status codes of ShowStatus.
    enum Status : int
    {
        kStatusClear = 1,
        kStatusNeedDollar = 2,
        kStatusErrorAnswer = 3,
        kStatusNoAnswer = 4,
        kStatusNotSent = 5,
        kStatusSent = 6,
        kStatusNotBuilt = 7,
        kStatusLineBreaks = 8,
        kStatusSwitchToTbp = 9,
        kStatusSwitchToNmea = 10,
        kStatusSelectReceiver = 14,
        kStatusSelectTbpReceiver = 16,
        kStatusChooseStartMode = 17
    };
    // How long a sent query waits for its answer unless a test changes it.
    static constexpr std::chrono::milliseconds kDefaultAnswerTimeout{10000};

    ~CCommandBaseDlg() override;
    CCommandBaseDlg(const CCommandBaseDlg&) = delete;
    CCommandBaseDlg& operator=(const CCommandBaseDlg&) = delete;

    // How long a sent query waits for its answer (kDefaultAnswerTimeout; tests shorten it). GUI thread.
    static void SetAnswerTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds GetAnswerTimeout();
    // The clock the wait is measured on; tests put in their own, an empty function restores the
    // steady clock. GUI thread.
    using AnswerClock = std::function<std::chrono::steady_clock::time_point()>;
    static void SetAnswerClock(AnswerClock clock);

    // After a receiver was added, edited, switched or closed: the receiver chosen in the dialog stays
    // chosen while it exists and is listed, and so does "Not connected" picked by the user; only a
    // chosen receiver that is gone makes the dialog choose as on opening, and the status field says
    // which receiver was closed and which one commands now go to. GUI thread.
    void RefreshReceivers() override;
    // The attached receiver hands on every message it handles, on the thread that delivers it. Error
    // and configuration answers are kept with a reference and handled on the GUI thread, in order;
    // everything else is left alone.
    void OnMessage(CMsgBase* message) override;

    // What the dialog shows and holds, for the owner and the tests. GUI thread.
    QString GetStatusFieldText() const;
    QColor GetStatusFieldColor() const;
    bool IsWaitingAnswer() const { return waitingAnswer_; }
    bool IsAnswerTimerRunning() const;
    // The answer timer's work: ends the wait with the time-out once its time has passed since the
    // question was written, else sets the timer for what is left. Tests call it after moving the clock.
    void CheckAnswerWait();
    bool IsCommandReady() const { return commandReady_; }
    const CFieldRecord& GetCommandRecord() const { return command_; }
    CReceiverComboBox* GetReceiverList() const { return receivers_; }
    QComboBox* GetDatumList() const { return datumList_; }

protected:
    CCommandBaseDlg(int protocolType, QWidget* parent);

    // The derived constructor calls this last: the dialog's opening.
    void InitDialog();
    // Where the derived dialog puts its own controls (between the datum row and the status field).
    QVBoxLayout* OwnArea() const { return ownArea_; }

    // ---- Own virtual operations ----
    virtual void InitControls();
    virtual void SelectDefaultReceiver() {}
    virtual void OnReceiverAccepted();
    // A configuration answer the base does not show itself: true when it was handled.
    virtual bool DecodeOwnAnswer(CMsgBase* message);
    virtual bool ShowOwnStatus(int code, bool replace);
    // After a non-silent send delivered the message (null after a text send).
    virtual bool OnCommandSent(CMsgBase* message);
    virtual bool BuildOwnCommand(int kind, bool query);
    virtual QString PreviewCommand(const CFieldRecord& record);
    virtual void EnableControls(bool enable);
    virtual void ResetOptions();
    virtual void UpdateView();
    virtual void OnReceiverSelected();
    // The dialog's data exchange: controls into values (true when they hold valid data) and back.
    virtual bool ReadControls();
    virtual void WriteControls();

    // ---- Shared operations ----
    void SetStatusField(const QString& text, const QColor& textColour, const QColor& background);
    void ShowStatus(int code, bool replace);
    void SetDatumOption(bool on);
    // Attaches the dialog's sink of that protocol type to the receiver (null: detaches it).
    void AttachReceiver(VXReceiver* receiver, int type);
    // The attached receiver while it still exists; null otherwise.
    VXReceiver* AttachedReceiver() const;
    // Why a command did not go out to the attached receiver: its device is lost, it replays or is
    // paused, else the port.
    std::string NotSentText() const;
    // Its first protocol, or null.
    CProtocol* AttachedProtocol() const;
    void ClearSeenTypes();
    void ClearCommand();
    void RefreshDatumQuery();
    void OnReceiverSelChange();
    void ApplyReceiverSelection();
    bool BuildCommand(int kind, bool query);
    bool SendCommand(const CFieldRecord& record, bool silent);
    // After a port-switch command: replaces the selected receiver by one of the target's protocol
    // (the dialog's sink leaves the old receiver first), refills the receiver list, disables the
    // controls the switch made useless, and asks the new receiver silently for its version so that
    // its protocol learns the receiver. True when the new receiver is open.
    bool SwitchSelectedReceiver(const ProtocolSwitchTarget& target, int newSinkType,
                                const std::function<void()>& disableControls);
    // The message's NMEA sentence without surrounding white space (empty for none), kept in msgText_.
    QString GetMsgText(CMsgBase* message);
    void StopWaitingAnswer();
    // The answer the wait takes: the one to the sent command's record, or (typed text) any answer.
    void AwaitAnswerTo(CFieldRecord sent);
    void AwaitAnyAnswer();
    void KillAnswerTimer();
    void StartAnswerTimer();

    // The shared ends of the derived dialogs: the default receiver of the dialog's protocol type (or
    // the type last selected in either dialog), and the options remembered from the last opening
    // (the dialog's own option is switched on by the function).
    void SelectReceiverOfType(int type);
    void RestoreOptions(const std::function<void()>& ownOption);
    // The port configuration (kind 6): output protocol code (200 NMEA, 201 TBP), port 0, interval 1000,
    // the baud rate and the 50 mask words.
    void WritePortConfig(std::uint16_t protocol, std::uint32_t baud, const std::vector<std::uint16_t>& masks);
    // The catalogue name of the ID in the TBP frame variant; null for another variant.
    static const char* TbpCatalogName(std::int32_t variant, std::uint16_t id);

    // Combo helpers: rows with their code as item data.
    static void SelectComboByData(QComboBox* combo, int code);
    static int GetComboSelData(const QComboBox* combo);

    // Handlers.
    void OnGetVersion();
    void OnStop();
    void OnSleep();
    // Stop and sleep: sent at once, no answer awaited.
    void SendAction(int kind);
    void OnStart();
    void OnStartMode();
    void OnDatumOption();
    void OnDatumSelChange();

    void closeEvent(QCloseEvent* event) override;

    // Values of the dialog.
    QString work_;
    QString status_;
    QString msgText_;
    int protocolType_;
    int receiverIndex_ = 0;
    CFieldRecord command_;
    bool waitingAnswer_ = false;
    bool expectAnswer_ = false;
    bool commandReady_ = false;
    bool restoreDatum_ = false;
    bool restoreOption_ = false;
    // Controls of both dialogs.
    CReceiverComboBox* receivers_ = nullptr;
    CColorStatic* statusField_ = nullptr;
    QComboBox* datumList_ = nullptr;
    QPushButton* getVersion_ = nullptr;
    QButtonGroup* startModes_ = nullptr;
    QRadioButton* startRadios_[5] = {};
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* sleep_ = nullptr;
    QRadioButton* datumRadio_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* close_ = nullptr;

    // Detaches the sink and gives back every kept answer; once. Closing runs it, and so does every
    // destructor first, before the object stops being a whole sink.
    void Teardown();

private:
    // GUI thread: the answers kept by OnMessage, in order.
    void DrainAnswers();
    void HandleAnswer(CMsgBase* message);
    // Whether the answer is the one awaited: its command or, for a setting, its confirmation.
    bool AnswersTheQuestion(CMsgBase* message) const;

    // The selection's receiver as the user or the dialog chose it. Identity only: the receiver may be
    // gone, so it is used only while CVXReceiver::FindByIndex of its index still gives it.
    struct Choice
    {
        const void* receiver = nullptr;
        int index = 0;
        std::string name;
    };
    // The combo row of the chosen receiver after a refill, or -1 when it is gone or no longer listed.
    int ChosenRow(const Choice& choice) const;
    // User's pick from the list: "Not connected" picked while receivers were listed is kept.
    void OnReceiverActivated();

    VXReceiver* receiver_ = nullptr;
    // The receiver's index when it was attached, to find out whether it still exists.
    int attachedIndex_ = 0;
    Choice chosen_;
    bool noneChosen_ = false;
    // During a refresh: the row SelectReceiverOfType selects instead of the default, -1 for none.
    int keepRow_ = -1;
    QVBoxLayout* ownArea_ = nullptr;
    QTimer* answerTimer_ = nullptr;
    // When the wait for an answer ends: the answer timeout after the question was written; the
    // clock's epoch while no wait is timed.
    std::chrono::steady_clock::time_point answerDeadline_{};
    CGuiWakeup* wakeup_ = nullptr;
    bool tornDown_ = false;
    // The command of the sent question (0: any answer) and whether it was a setting.
    std::uint32_t awaitedCommand_ = 0;
    bool awaitedSetting_ = false;
    QColor statusColour_;
    // Answers on their way to the GUI thread, each with one reference; under answersLock_.
    std::mutex answersLock_;
    std::deque<CMsgBase*> answers_;
};
