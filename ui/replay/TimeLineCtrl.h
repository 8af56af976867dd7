// CTimeLineCtrl: the strip of the replay window that shows where the replay stands between the first
// and last log time (a bar filled up to the position, "length (elapsed)" on it) and where the log
// markers lie (a triangle and a number each). It only draws and reports: clicks and the right-click
// menu's entries go to its owner, which acts on the replayer. GUI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Time.h"
#include "ui/replay/ReplayHelpers.h"

class QMenu;

// What the timeline reports, called synchronously on the GUI thread.
class ITimelineOwner
{
public:
    // Codes of OnByteOffset.
    enum ByteOffsetCode : int
    {
        kCurrentOffset = 0,   // *value = the replay's byte position
        kMarkerAtOffset = 1,  // add a byte-offset marker at *value
        kSeekToOffset = 2,    // seek to *value, then *value = the byte position
        kOffsetToTime = 3,    // *value (an offset) = its log time
        kLogLength = 4        // *value = the log's length in bytes
    };

    virtual ~ITimelineOwner() = default;
    // A click on the bar, on a marker's number, or a position entered by time: seek there.
    virtual void OnTimelineClicked(platform::FileTime t) = 0;
    // A marker entered by time.
    virtual void OnTimeMarkerAdded(platform::FileTime t) = 0;
    // Byte-offset requests (see the codes); value may be null. The low 32 bits of the value for
    // codes 1 and 3, else 0.
    virtual std::uint32_t OnByteOffset(int code, std::uint64_t* value) = 0;
};

class CTimeLineCtrl : public QWidget
{
    Q_OBJECT

public:
    // Menu commands of the right-click menu.
    enum MenuCommand : int
    {
        kMenuNone = 0,
        kMenuMarkerByte = 9167,
        kMenuPositionByte = 9169,
        kMenuPositionTime = 9170,
        kMenuMarkerTime = 9171
    };

    explicit CTimeLineCtrl(QWidget* parent = nullptr);

    // The owner that gets the clicks (not owned); null: clicks report nothing.
    void SetOwner(ITimelineOwner* owner) { owner_ = owner; }

    void SetRange(platform::FileTime start, platform::FileTime end);
    void GetRange(platform::FileTime* start, platform::FileTime* end) const;
    // Clamped into the range (end first, then start).
    void SetPosition(platform::FileTime t, bool redraw);
    platform::FileTime GetPosition() const { return position_; }
    // A marker without a time (a byte offset the log cannot place) is not drawn but keeps its
    // number, so every marker is drawn with its place in the list, the number the dialogs use.
    void AddMarker(std::optional<platform::FileTime> t, bool redraw);
    void ClearMarkers();
    int GetMarkerCount() const { return static_cast<int>(markers_.size()); }
    // Where the number of the marker at index was last drawn; empty when it was not drawn.
    QRect GetMarkerLabel(int index) const
    {
        return index >= 0 && index < GetMarkerCount() ? markers_[static_cast<std::size_t>(index)].label : QRect();
    }
    // The text last drawn on the bar (empty while nothing was drawn).
    const QString& GetBarText() const { return barText_; }

    // Runs a command of the right-click menu as if it was chosen (the entry dialogs ask modally).
    void RunMenuCommand(int command);
    // Asks for a time (whole seconds after the start, at most the length); true with *t on OK.
    bool AskTime(platform::FileTime* t, const QString& title);
    // Asks for a byte offset (at most the log's length); true with *value on OK.
    bool AskOffset(std::uint64_t* value, const QString& title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Marker
    {
        std::optional<platform::FileTime> time;
        QRect label;  // where its number was last drawn; empty until then
    };

    void Redraw();
    void DrawPositionBar(QPainter& painter, const replayui::Box& bar);
    void DrawMarkers(QPainter& painter, const replayui::Box& strip);
    // The right-click menu at a global position: the chosen command, or kMenuNone.
    int TrackMenu(const QPoint& globalPos);

    ITimelineOwner* owner_ = nullptr;
    QColor barColour_;
    QColor markerColour_;
    std::vector<Marker> markers_;
    platform::FileTime start_;
    platform::FileTime end_;
    platform::FileTime position_;
    QString barText_;
};
