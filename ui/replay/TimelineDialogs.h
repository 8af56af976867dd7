// The small modal dialogs of the replay window: "Remove timeline markers" (the markers with their
// distance from the reference point, the selected ones removed), and the two entries the timeline's
// menu asks with, a time (days and a time of day after the start) and a byte offset. The entries open
// directly above the timeline, centred on it.
#pragma once

#include <QDialog>

#include <cstdint>

#include "ui/replay/ReplayHelpers.h"

class CLogMarkerListBase;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class QTreeWidget;

// Places a dialog of its own size directly above the anchor, centred on it (screen coordinates).
QRect PlaceAbove(const QRect& anchorOnScreen, const QSize& dialog);

class CManualTime : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxDays = 1000;

    // The anchor is also the parent.
    explicit CManualTime(QWidget* anchor);

    // Whole seconds.
    void SetValue(std::uint32_t seconds) { value_ = seconds; }
    void SetMaximum(std::uint32_t seconds) { maximum_ = seconds; }
    void SetTitle(const QString& title) { title_ = title; }
    // After OK: days x 86400 + the time of day, in seconds.
    std::uint64_t GetResult() const { return result_; }

    QSpinBox* DaysBox() const { return days_; }
    QTimeEdit* TimeBox() const { return time_; }

    // OK: takes the entry and closes.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRect anchor_;
    QString title_ = QStringLiteral(" ");
    QSpinBox* days_;
    QTimeEdit* time_;
    std::uint32_t value_ = 0;
    std::uint32_t maximum_ = 0;
    std::uint64_t result_ = 0;
    bool placed_ = false;
};

class CManualByte : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxDigits = 12;

    explicit CManualByte(QWidget* anchor);

    void SetValue(std::uint64_t value) { value_ = value; }
    void SetMaximum(std::uint64_t maximum) { maximum_ = maximum; }
    void SetTitle(const QString& title) { title_ = title; }
    // The entered offset, no larger than the maximum.
    std::uint64_t GetValue() const;

    QLineEdit* OffsetBox() const { return offset_; }

    // OK: takes the entry and closes.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRect anchor_;
    QString title_;
    QLineEdit* offset_;
    std::uint64_t value_ = 0;
    std::uint64_t maximum_ = 0;
    std::uint64_t entered_ = 0;
    bool placed_ = false;
};

class CTimelineMarkerDialog : public QDialog
{
    Q_OBJECT

public:
    // The list is not owned; offsetToTime turns byte-offset entries into times (the entries in the
    // list stay as they are).
    CTimelineMarkerDialog(CLogMarkerListBase* markers, replayui::OffsetToTimeFn offsetToTime, QWidget* parent);

    QTreeWidget* List() const { return list_; }

    // OK: removes the markers of the selected rows and closes.
    void accept() override;

private:
    void Fill();

    CLogMarkerListBase* markers_;
    replayui::OffsetToTimeFn offsetToTime_;
    QTreeWidget* list_;
};
