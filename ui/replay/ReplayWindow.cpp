// The replay panel and the replay window with its timeline and markers.
#include "ui/replay/ReplayWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "datafiles/RecordingServices.h"
#include "recording/LogMarkerList.h"
#include "replay/Replayer.h"
#include "resources/ReplayStrings.h"
#include "ui/kit/GuiWakeup.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"
#include "ui/replay/ReplayHelpers.h"
#include "ui/replay/TimelineDialogs.h"

namespace
{

// The button shows only an icon, so its name goes into the tooltip and, for screen readers, the
// accessible name.
QToolButton* IconButton(QWidget* parent, QStyle::StandardPixmap icon, std::string_view name)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(ToQString(name));
    button->setAccessibleName(ToQString(name));
    button->setAutoRaise(false);
    return button;
}

// A button over its caption, as the replay window shows its four commands.
QWidget* Captioned(QWidget* parent, QToolButton* button, std::string_view caption)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Adding the button to this layout makes box its parent, in place of the dialog it was created
    // under. The member pointers to the buttons stay valid.
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addWidget(new QLabel(ToQString(caption), box), 0, Qt::AlignHCenter);
    return box;
}

// Progress shown in parts of this, whatever the log's length.
constexpr int kProgressScale = 10000;

// Builds the window in two steps, because InitDialog is virtual: called from the base constructor
// it would not reach CReplayerDialog's version. The size is adjusted last, once the controls have
// their layout.
class CReplayViewFactory : public IReplayViewFactory
{
public:
    IReplayView* CreateView(CReplayer* replayer, bool timeline) override
    {
        CControlDialog* window = timeline ? new CReplayerDialog(replayer) : new CControlDialog(replayer);
        window->InitDialog();
        window->adjustSize();
        return window;
    }
};

} // namespace

// ---------------------------------------------------------------- control panel

CControlDialog::CControlDialog(CReplayer* replayer) : CControlDialog(replayer, false)
{
    // The delegated constructor has made all the controls by now, including the progress bar that
    // the layout places.
    LayOutPanel();
}

// Creates the controls but gives them no layout, so that a derived window can arrange them itself.
// With a timeline, progress_ stays null, and OnProgress checks for that.
CControlDialog::CControlDialog(CReplayer* replayer, bool withTimeline)
    : replayer_(replayer), wakeup_(new CGuiWakeup([this] { OnWake(); }, this)),
      sliderPosition_(replayui::kSliderMiddle)
{
    BuildControls();
    if (!withTimeline)
    {
        progress_ = new QProgressBar(this);
        progress_->setRange(0, kProgressScale);
        progress_->setTextVisible(false);
    }
}

CControlDialog::~CControlDialog()
{
    // A window that goes without being closed (its frame deleted with the main window) still tells
    // the replayer.
    ReportClosed();
}

void CControlDialog::BuildControls()
{
    fileName_ = new QLineEdit(this);
    fileName_->setReadOnly(true);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(replayui::kSliderMin, replayui::kSliderMax);
    slider_->setTickPosition(QSlider::NoTicks);
    // Set before valueChanged is connected below, so building the window does not send a speed to
    // the replayer.
    slider_->setValue(replayui::kSliderMiddle);
    slider_->setMinimumWidth(fontMetrics().averageCharWidth() * 20);
    max_ = new QPushButton(ToQString(res::kReplayMax), this);
    max_->setCheckable(true);
    max_->setAutoDefault(false);
    rewind_ = IconButton(this, QStyle::SP_MediaSkipBackward, res::kReplayRewind);
    pause_ = IconButton(this, QStyle::SP_MediaPause, res::kReplayPause);
    play_ = IconButton(this, QStyle::SP_MediaPlay, res::kReplayPlay);
    step_ = IconButton(this, QStyle::SP_MediaSeekForward, res::kReplayStep);

    // The lambdas call virtual handlers, so in the replay window the play button runs
    // CReplayerDialog::OnPlay without a connection of its own.
    connect(rewind_, &QToolButton::clicked, this, [this] { OnRewind(); });
    connect(pause_, &QToolButton::clicked, this, [this] { OnPause(); });
    connect(play_, &QToolButton::clicked, this, [this] { OnPlay(); });
    connect(step_, &QToolButton::clicked, this, [this] { OnStep(); });
    // clicked comes from the user's click and not from setChecked. Code that changes the button
    // itself has to call OnMaxSpeed afterwards.
    connect(max_, &QPushButton::clicked, this, [this] { OnMaxSpeed(); });
    // Only the user's moves reach the replayer; the window's own updates block the signal.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        // Kept in an atomic next to the widget, so GetSliderSpeed can answer other threads without
        // touching the slider.
        sliderPosition_.store(position);
        if (replayer_ != nullptr)
        {
            replayer_->SetSpeed(replayui::SliderSpeed(position));
        }
    });
}

// Moves slider_ into a new block, so it is meant to be called once per window, by that window's
// layout method.
QWidget* CControlDialog::SpeedBlock()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(slider_);
    auto* marks = new QHBoxLayout;
    marks->addWidget(new QLabel(ToQString(res::kReplaySlowest), block));
    marks->addStretch(1);
    marks->addWidget(new QLabel(ToQString(res::kReplayRealTime), block));
    marks->addStretch(1);
    marks->addWidget(new QLabel(ToQString(res::kReplayFastest), block));
    column->addLayout(marks);
    return block;
}

void CControlDialog::LayOutPanel()
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(ToQString(res::kReplayFilename), this), 0, 0);
    grid->addWidget(fileName_, 0, 1, 1, 7);
    grid->addWidget(new QLabel(ToQString(res::kReplaySpeed), this), 1, 0, Qt::AlignTop);
    grid->addWidget(SpeedBlock(), 1, 1);
    grid->addWidget(max_, 1, 2, Qt::AlignTop);
    grid->addWidget(rewind_, 1, 4, Qt::AlignTop);
    grid->addWidget(pause_, 1, 5, Qt::AlignTop);
    grid->addWidget(play_, 1, 6, Qt::AlignTop);
    grid->addWidget(step_, 1, 7, Qt::AlignTop);
    // The slider's column takes all extra width. Column 3 holds no control and only keeps a gap
    // between "max" and the command buttons.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(3, fontMetrics().averageCharWidth());
    grid->addWidget(progress_, 2, 0, 1, 8);
}

// Takes the replayer's state into the controls with signals blocked, then runs OnMaxSpeed by hand
// so that the slider is disabled when "max" is on. That call hands the replayer the same setting
// it just reported.
void CControlDialog::InitDialog()
{
    SetSliderFromSpeed();
    if (replayer_ != nullptr)
    {
        const QSignalBlocker block(max_);
        max_->setChecked(replayer_->GetUseMaxSpeed());
    }
    OnMaxSpeed();
}

// Touches no widget: it raises a flag and wakes the GUI side, where OnWake does the work. The flag
// has to be set before Wake, or OnWake could run, find nothing and leave the refresh undone.
void CControlDialog::PostProgress()
{
    progressPending_.store(true);
    wakeup_->Wake();
}

void CControlDialog::PostSpeedChanged()
{
    speedPending_.store(true);
    wakeup_->Wake();
}

void CControlDialog::OnWake()
{
    // exchange clears the flag before the refresh runs. A post that arrives during the refresh
    // raises it again and is not lost, while several posts before this point lead to one refresh.
    if (progressPending_.exchange(false))
    {
        OnProgress();
    }
    if (speedPending_.exchange(false))
    {
        OnSpeedChanged();
    }
}

float CControlDialog::GetSliderSpeed()
{
    return replayui::SliderSpeed(sliderPosition_.load());
}

void CControlDialog::SetFileName(const std::string& name)
{
    fileName_->setText(QString::fromStdString(name));
}

void CControlDialog::SetProgressRange(std::uint64_t length)
{
    // An empty log counts as length 1, because OnProgress divides by this value.
    progressLength_ = length == 0 ? 1 : length;
}

// Shows the replayer's speed without sending it back. The signal has to be blocked because a
// position only approximates a speed: 0.5 shows as 23, which would return as 0.514.
void CControlDialog::SetSliderFromSpeed()
{
    const int position = replayui::SliderPosition(replayer_ != nullptr ? replayer_->GetSpeed() : 1.0F);
    const QSignalBlocker block(slider_);
    slider_->setValue(position);
    // The blocked signal does not update the atomic copy, so it is stored here. Reading the slider
    // back picks up its clamping: speed 0 gives position -4, which the slider holds as 1.
    sliderPosition_.store(slider_->value());
}

// Makes the slider and the replayer follow the button. The slider keeps its position while
// disabled, so the earlier setting shows again when "max" is released.
void CControlDialog::OnMaxSpeed()
{
    const bool on = max_->isChecked();
    slider_->setEnabled(!on);
    if (replayer_ != nullptr)
    {
        replayer_->SetUseMaxSpeed(on);
    }
}

void CControlDialog::SendCommand(int command)
{
    if (replayer_ != nullptr)
    {
        replayer_->Command(command);
    }
}

void CControlDialog::OnRewind()
{
    SendCommand(kReplayRewind);
}

void CControlDialog::OnPause()
{
    SendCommand(kReplayPause);
}

void CControlDialog::OnPlay()
{
    SendCommand(kReplayPlay);
}

void CControlDialog::OnStep()
{
    SendCommand(kReplayStep);
}

void CControlDialog::OnProgress()
{
    if (replayer_ != nullptr && progress_ != nullptr)
    {
        // The position is capped at the length, which keeps the bar within 0 to 10000. Multiplying
        // before dividing keeps the fraction: 500 of 2000 gives 2500, where dividing first would
        // give 0.
        const std::uint64_t position = std::min(replayer_->GetPosition(), progressLength_);
        progress_->setValue(static_cast<int>(position * kProgressScale / progressLength_));
    }
}

void CControlDialog::OnSpeedChanged()
{
    SetSliderFromSpeed();
}

void CControlDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    ReportClosed();
}

// Reached from both closeEvent and the destructor. The first call clears replayer_, so the second
// finds null and reports nothing.
void CControlDialog::ReportClosed()
{
    // The member is cleared and gone_ set before the replayer is called. If the replayer calls
    // back into this window, it finds it no longer live, and nothing here uses the pointer after
    // the call.
    CReplayer* replayer = replayer_;
    replayer_ = nullptr;
    gone_.store(true);
    if (replayer != nullptr)
    {
        // The replayer closes (its player thread stops) and asks its receiver what to do next; it
        // may be deleted on return.
        replayer->OnControlDialogClosed();
    }
}

void CControlDialog::Destroy()
{
    // The replayer has let go of this window: nothing is reported back, and the frame goes with it.
    replayer_ = nullptr;
    // With replayer_ null, the destructor that runs later has nothing to report.
    gone_.store(true);
    QWidget* window = this;
    // Inside an MDI area the widget sits in a subwindow. Deleting that frame takes this window
    // with it, while deleting only the widget would leave an empty frame behind.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
    {
        window = frame;
    }
    window->hide();
    // Deletion waits for the event loop, so a handler of this window that is still running can
    // return first.
    window->deleteLater();
}

// ---------------------------------------------------------------- replay window

CReplayerDialog::CReplayerDialog(CReplayer* replayer)
    : CControlDialog(replayer, true), timeline_(new CTimeLineCtrl(this)),
      synchronize_(new QCheckBox(ToQString(res::kReplaySynchronize), this)),
      insert_(new QPushButton(ToQString(res::kReplayInsertMarker), this)),
      remove_(new QPushButton(ToQString(res::kReplayRemoveMarker), this)),
      playFromMarker_(new QCheckBox(ToQString(res::kReplayPlayFromMarker), this)), from_(new QLineEdit(this)),
      to_(new QLineEdit(this))
{
    // From here on the timeline reports clicks, new markers and byte offset requests to this
    // window through ITimelineOwner.
    timeline_->SetOwner(this);
    for (QLineEdit* edit : {from_, to_})
    {
        // Accepts digits or nothing. Empty must stay allowed, since MarkerRange reads it as the
        // timeline's start or end.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setFixedWidth(fontMetrics().averageCharWidth() * 7);
    }
    insert_->setAutoDefault(false);
    remove_->setAutoDefault(false);
    connect(synchronize_, &QCheckBox::clicked, this, [this] { OnSynchronize(); });
    connect(insert_, &QPushButton::clicked, this, [this] { OnInsertMarker(); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemoveMarker(); });
    // Uses toggled, not clicked, so the two fields also follow when UpdatePlayFromMarker unticks
    // the box from code.
    connect(playFromMarker_, &QCheckBox::toggled, this, [this] { UpdateRangeFields(); });
    LayOutWindow();
}

void CReplayerDialog::LayOutWindow()
{
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(ToQString(res::kReplayFilename), this));
    nameRow->addWidget(fileName_, 1);
    layout->addLayout(nameRow);

    auto* controls = new QGroupBox(ToQString(res::kReplayControls), this);
    auto* grid = new QGridLayout(controls);
    grid->addWidget(new QLabel(ToQString(res::kReplaySpeed), controls), 0, 0, Qt::AlignTop);
    grid->addWidget(SpeedBlock(), 0, 1);
    grid->addWidget(max_, 0, 2, Qt::AlignTop);
    grid->setColumnMinimumWidth(3, fontMetrics().averageCharWidth() * 2);
    grid->addWidget(Captioned(controls, rewind_, res::kReplayRewind), 0, 4);
    grid->addWidget(Captioned(controls, pause_, res::kReplayPause), 0, 5);
    grid->addWidget(Captioned(controls, play_, res::kReplayPlay), 0, 6);
    grid->addWidget(Captioned(controls, step_, res::kReplayStep), 0, 7);
    // Spans columns 4 to 7, which places the box under the four captioned buttons.
    grid->addWidget(synchronize_, 1, 4, 1, 4, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    layout->addWidget(controls);

    layout->addWidget(timeline_);

    auto* markerRow = new QHBoxLayout;
    markerRow->addWidget(insert_);
    markerRow->addWidget(remove_);
    markerRow->addStretch(1);
    markerRow->addWidget(playFromMarker_);
    markerRow->addWidget(from_);
    markerRow->addWidget(new QLabel(ToQString(res::kReplayTo), this));
    markerRow->addWidget(to_);
    layout->addLayout(markerRow);
}

void CReplayerDialog::InitDialog()
{
    // The base reads speed and "max" first; the marker controls are then set from whatever list
    // the replayer already has.
    CControlDialog::InitDialog();
    UpdatePlayFromMarker();
}

// Asks the replayer each time instead of keeping the pointer. Null when the replayer has no list
// or this window has already let go of it, so callers must check.
CLogMarkerListBase* CReplayerDialog::Markers() const
{
    return replayer_ != nullptr ? replayer_->GetMarkerList() : nullptr;
}

std::optional<platform::FileTime> CReplayerDialog::OffsetTime(std::uint64_t offset) const
{
    // A receiver's kept messages have no byte offsets: such markers stay in the list without a time.
    platform::FileTime t;
    if (replayer_ != nullptr && replayer_->OffsetToTime(&t, offset))
    {
        return t;
    }
    return std::nullopt;
}

void CReplayerDialog::SetTimeRange(platform::FileTime start, platform::FileTime end)
{
    timeline_->SetRange(start, end);
    // The cursor starts where the replay stands, not where the range clamps it.
    OnProgress();
}

// Rebuilds the timeline's markers from the list. The first entry is skipped and the rest keep
// their order; an entry whose offset has no time is still passed on, without one.
void CReplayerDialog::LoadMarkers(const std::list<std::uint64_t>& markers)
{
    timeline_->ClearMarkers();
    bool first = true;
    for (const std::uint64_t entry : markers)
    {
        if (first)
        {
            first = false;  // the reference point is not drawn
            continue;
        }
        timeline_->AddMarker(replayui::MarkerTime(entry, [this](std::uint64_t offset) { return OffsetTime(offset); }),
                             false);
    }
    UpdatePlayFromMarker();
    // Painted once, after all markers are in.
    timeline_->repaint();
}

// Sets the box silently and then runs the same handler as a user's click, so the replayer is asked
// exactly once.
void CReplayerDialog::SetSynchronizeCheck(bool on)
{
    {
        const QSignalBlocker block(synchronize_);
        synchronize_->setChecked(on);
    }
    OnSynchronize();
}

void CReplayerDialog::UpdatePlayFromMarker()
{
    CLogMarkerListBase* markers = Markers();
    if (markers == nullptr)
    {
        return;
    }
    // Entry 0 is the reference point, so two entries mean one real marker. With fewer, the option
    // is unticked and both numbers are cleared, as they would name entries that are gone.
    const bool allowed = markers->GetList().size() >= 2;
    if (allowed)
    {
        playFromMarker_->setEnabled(true);
    }
    else
    {
        playFromMarker_->setChecked(false);
        playFromMarker_->setEnabled(false);
        from_->clear();
        to_->clear();
    }
    // Needed besides the toggled signal, which does not fire when the box keeps its state, as on
    // the first call from InitDialog.
    UpdateRangeFields();
}

void CReplayerDialog::UpdateRangeFields()
{
    const bool on = playFromMarker_->isChecked();
    from_->setEnabled(on);
    to_->setEnabled(on);
}

// Replaces the progress bar's refresh: this window moves the timeline's cursor instead. When the
// replayer has no time for its position, the cursor stays where it was.
void CReplayerDialog::OnProgress()
{
    platform::FileTime t;
    if (replayer_ != nullptr && replayer_->GetPositionTime(&t))
    {
        timeline_->SetPosition(t, true);
    }
}

void CReplayerDialog::OnTimelineClicked(platform::FileTime t)
{
    if (replayer_ != nullptr)
    {
        replayer_->SeekToTime(t);
    }
}

// Has to run before a marker is added. Otherwise the user's first marker would become entry 0, and
// LoadMarkers would leave it out as the reference point.
void CReplayerDialog::EnsureReferencePoint(CLogMarkerListBase& markers)
{
    if (markers.GetCount() == 0)
    {
        platform::FileTime start;
        timeline_->GetRange(&start, nullptr);
        markers.Add(start.ticks);
    }
}

void CReplayerDialog::OnTimeMarkerAdded(platform::FileTime t)
{
    CLogMarkerListBase* markers = Markers();
    if (markers == nullptr)
    {
        return;
    }
    EnsureReferencePoint(*markers);
    // The marker is drawn only when the list took it, so the timeline does not show one that the
    // list lacks.
    if (markers->Add(t.ticks))
    {
        timeline_->AddMarker(t, true);
    }
    UpdatePlayFromMarker();
}

void CReplayerDialog::OnInsertMarker()
{
    OnTimeMarkerAdded(timeline_->GetPosition());
}

// Answers the timeline's byte offset requests; value carries the input in and the result out. The
// return value holds at most the low 32 bits of an offset or time, so the full result has to be
// read from value.
std::uint32_t CReplayerDialog::OnByteOffset(int code, std::uint64_t* value)
{
    if (value == nullptr || replayer_ == nullptr)
    {
        return 0;
    }
    switch (code)
    {
    case kMarkerAtOffset:
        if (CLogMarkerListBase* markers = Markers())
        {
            // An offset with no time (past the log, or a receiver's kept messages, which have no
            // bytes) would be a marker with no place: refused, never moved to another place.
            const std::optional<platform::FileTime> t = OffsetTime(*value);
            // Checked before EnsureReferencePoint, so a refused offset does not leave a lone
            // reference point in an empty list.
            if (!t)
            {
                CPrompts().Show(this, std::string(res::kTimelineOffsetNotPlaced), CPrompts::Icon::Exclamation);
                return 0;
            }
            EnsureReferencePoint(*markers);
            if (markers->AddOffset(*value))
            {
                timeline_->AddMarker(*t, true);
            }
            UpdatePlayFromMarker();
        }
        return static_cast<std::uint32_t>(*value);
    case kSeekToOffset:
        // The position is read back after the seek, so the caller learns where the replay stands
        // rather than where it was asked to go.
        replayer_->SeekToOffset(*value);
        *value = replayer_->GetPosition();
        return 0;
    case kOffsetToTime:
        // Without a time for the offset, value is left as it came in.
        if (const std::optional<platform::FileTime> t = OffsetTime(*value))
        {
            *value = t->ticks;
        }
        return static_cast<std::uint32_t>(*value);
    case kLogLength:
        *value = replayer_->GetLength();
        return 0;
    default:
        *value = replayer_->GetPosition();
        return 0;
    }
}

void CReplayerDialog::OnRemoveMarker()
{
    CLogMarkerListBase* markers = Markers();
    if (markers == nullptr)
    {
        return;
    }
    // The dialog gets the same offset lookup as the timeline, so an offset marker has the same
    // time in both.
    CTimelineMarkerDialog dialog(markers, [this](std::uint64_t offset) { return OffsetTime(offset); }, this);
    if (dialog.exec() == QDialog::Accepted)
    {
        // Accepted means the list may have changed, so the drawn markers are rebuilt from it.
        // LoadMarkers also updates "Play from marker"; the call below covers the other outcomes.
        LoadMarkers(markers->GetList());
    }
    UpdatePlayFromMarker();
}

void CReplayerDialog::OnPlay()
{
    if (replayer_ == nullptr)
    {
        return;
    }
    // Without "Play from marker" this is the plain play command, as in the control panel.
    if (!playFromMarker_->isChecked())
    {
        replayer_->Command(kReplayPlay);
        return;
    }
    CLogMarkerListBase* markers = Markers();
    if (markers == nullptr)
    {
        return;
    }
    platform::FileTime start;
    platform::FileTime end;
    timeline_->GetRange(&start, &end);
    // With the list {start, A, B}, "1" and an empty second field play from A to the timeline's
    // end. Two empty fields are equal texts and give no range.
    const auto range = replayui::MarkerRange(markers->GetList(), from_->text().toStdString(), to_->text().toStdString(),
                                             start, end, [this](std::uint64_t offset) { return OffsetTime(offset); });
    // Without a range the click does nothing; it does not fall back to playing from the current
    // position.
    if (range)
    {
        replayer_->PlayRange(range->first, range->second);
    }
}

void CReplayerDialog::OnSynchronize()
{
    if (replayer_ == nullptr)
    {
        return;
    }
    // The replayer decides: the box is set to the state it returns, which may differ from the one
    // the user asked for.
    const bool on = replayer_->SetSynchronized(synchronize_->isChecked());
    {
        const QSignalBlocker block(synchronize_);
        synchronize_->setChecked(on);
    }
    // A synchronised group keeps pace together: no player of it runs without pauses.
    max_->setEnabled(!on);
    if (on && max_->isChecked())
    {
        {
            const QSignalBlocker block(max_);
            max_->setChecked(false);
        }
        // setChecked does not emit clicked, so the handler is called by hand. It enables the
        // slider again and tells the replayer that "max" is off.
        OnMaxSpeed();
    }
}

// ---------------------------------------------------------------- installation

void InstallReplayWindows()
{
    // Static because its address is handed over on the next line and has to stay valid after this
    // function returns.
    static CReplayViewFactory factory;
    SetReplayViewFactory(&factory);
    // Nothing here keeps the new replayer, so whoever calls the maker is responsible for it.
    SetReplayerMaker([]() -> IReplayer* { return new CReplayer; });
}
