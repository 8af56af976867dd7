// The replay windows: CControlDialog, the control panel of one replayer (Rewind, Pause, Play, Step,
// the speed slider from 0.1 to 10 times real time, "max" for no pauses, the name of what plays and a
// progress bar), and CReplayerDialog, the panel with the timeline, log markers, "Play from marker"
// and "Synchronize", which every replay of a receiver shows. The replayer reaches them through
// IReplayView; its player thread only queues refreshes. InstallReplayWindows makes them the
// replayer's windows.
#pragma once

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <optional>

#include "replay/ReplayView.h"
#include "ui/replay/TimeLineCtrl.h"

class CGuiWakeup;
class CLogMarkerListBase;
class CReplayer;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;

class CControlDialog : public QWidget, public IReplayView
{
    Q_OBJECT

public:
    // Without parent: the receiver puts the window into a child frame. The replayer is not owned.
    explicit CControlDialog(CReplayer* replayer);
    ~CControlDialog() override;

    // Reads the replayer's speed and "max" into the controls. Run once after construction.
    virtual void InitDialog();

    // ---- IReplayView ----
    WindowHandle GetWindow() override { return static_cast<QWidget*>(this); }
    bool IsLive() override { return !gone_.load(); }
    void PostProgress() override;
    void PostSpeedChanged() override;
    float GetSliderSpeed() override;
    void SetFileName(const std::string& name) override;
    void SetProgressRange(std::uint64_t length) override;
    void SetTimeRange(platform::FileTime, platform::FileTime) override {}
    void LoadMarkers(const std::list<std::uint64_t>&) override {}
    void SetSynchronizeCheck(bool) override {}
    void Destroy() override;

    // Puts the slider to the replayer's speed.
    void SetSliderFromSpeed();

    // The controls, for the window's tests.
    QToolButton* RewindButton() const { return rewind_; }
    QToolButton* PauseButton() const { return pause_; }
    QToolButton* PlayButton() const { return play_; }
    QToolButton* StepButton() const { return step_; }
    QPushButton* MaxButton() const { return max_; }
    QSlider* SpeedSlider() const { return slider_; }
    QProgressBar* Progress() const { return progress_; }
    QLineEdit* FileNameBox() const { return fileName_; }

protected:
    // For the replay window, which lays the controls out with its timeline (no progress bar).
    CControlDialog(CReplayer* replayer, bool withTimeline);

    virtual void OnMaxSpeed();
    virtual void OnRewind();
    virtual void OnPause();
    virtual void OnPlay();
    virtual void OnStep();
    // A step ran / another replayer changed the speed. GUI thread.
    virtual void OnProgress();
    void OnSpeedChanged();

    // A speed block: the slider above its "0.1x", "1x" and "10x" marks.
    QWidget* SpeedBlock();
    void closeEvent(QCloseEvent* event) override;

    // Null once the window reported its closing or the replayer destroyed it.
    CReplayer* replayer_;
    QLineEdit* fileName_;
    QSlider* slider_;
    QPushButton* max_;
    QToolButton* rewind_;
    QToolButton* pause_;
    QToolButton* play_;
    QToolButton* step_;
    QProgressBar* progress_ = nullptr;

private:
    void BuildControls();
    void LayOutPanel();
    void SendCommand(int command);
    void OnWake();
    // The window goes: tells the replayer once (it closes and asks its receiver what next).
    void ReportClosed();

    CGuiWakeup* wakeup_;
    std::atomic<bool> gone_{false};
    std::atomic<bool> progressPending_{false};
    std::atomic<bool> speedPending_{false};
    // The slider's position, readable from any thread.
    std::atomic<int> sliderPosition_;
    std::uint64_t progressLength_ = 1;
};

class CReplayerDialog : public CControlDialog, public ITimelineOwner
{
    Q_OBJECT

public:
    explicit CReplayerDialog(CReplayer* replayer);

    void InitDialog() override;

    // ---- IReplayView ----
    void SetTimeRange(platform::FileTime start, platform::FileTime end) override;
    void LoadMarkers(const std::list<std::uint64_t>& markers) override;
    void SetSynchronizeCheck(bool on) override;

    // ---- ITimelineOwner ----
    void OnTimelineClicked(platform::FileTime t) override;
    void OnTimeMarkerAdded(platform::FileTime t) override;
    std::uint32_t OnByteOffset(int code, std::uint64_t* value) override;

    // "Insert marker": a marker at the timeline's position.
    void OnInsertMarker();
    // "Remove marker": the marker list dialog, modal.
    void OnRemoveMarker();

    CTimeLineCtrl* Timeline() const { return timeline_; }
    QCheckBox* SynchronizeBox() const { return synchronize_; }
    QPushButton* InsertMarkerButton() const { return insert_; }
    QPushButton* RemoveMarkerButton() const { return remove_; }
    QCheckBox* PlayFromMarkerBox() const { return playFromMarker_; }
    QLineEdit* FromMarkerBox() const { return from_; }
    QLineEdit* ToMarkerBox() const { return to_; }

protected:
    void OnPlay() override;
    void OnProgress() override;

private:
    void LayOutWindow();
    CLogMarkerListBase* Markers() const;
    std::optional<platform::FileTime> OffsetTime(std::uint64_t offset) const;
    // Adds entry 0 (the timeline's start) to an empty list, so that markers count from 1.
    void EnsureReferencePoint(CLogMarkerListBase& markers);
    // After every change of the marker list: "Play from marker" needs one marker besides entry 0.
    void UpdatePlayFromMarker();
    void UpdateRangeFields();
    void OnSynchronize();

    CTimeLineCtrl* timeline_;
    QCheckBox* synchronize_;
    QPushButton* insert_;
    QPushButton* remove_;
    QCheckBox* playFromMarker_;
    QLineEdit* from_;
    QLineEdit* to_;
};

// Makes the replay windows the replayer's windows, and lets receivers make replayers. GUI thread,
// before the first receiver replays.
void InstallReplayWindows();
