// Small controls that several dialogs use: a push button and a text with their own colours, the list of
// open NMEA and TBP receivers, and the list of serial baud rates.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "core/ReceiverList.h"
#include "ui/kit/LongNames.h"

class CProtocol;
class CVXReceiver;

// A push button with its own text and face colours; while disabled it shows its caption embossed
// on the disabled face colour, whatever its text colour.
class CColorButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CColorButton(const QString& text = {}, QWidget* parent = nullptr);
    // The disabled face becomes the palette's button face.
    void SetColors(const QColor& text, const QColor& face);
    void SetColors(const QColor& text, const QColor& face, const QColor& disabledFace);
    // The palette's button text and face colours.
    void ResetColors(bool redraw);
    QColor GetFaceColor() const { return isEnabled() ? face_ : disabledFace_; }
    QColor GetTextColor() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor text_;
    QColor face_;
    QColor disabledFace_;
};

// A text with its own text and background colours.
class CColorStatic : public QLabel
{
    Q_OBJECT

public:
    explicit CColorStatic(QWidget* parent = nullptr);
    void SetBkColor(const QColor& colour);
    void SetTextColor(const QColor& colour);
};

// "Not connected" (data 0), then each open receiver whose first protocol is NMEA or TBP as
// "%s (Protocol: %s)" with its index as data.
class CReceiverComboBox : public CNameComboBox
{
    Q_OBJECT

public:
    explicit CReceiverComboBox(QWidget* parent = nullptr);
    void Fill();
    int GetReceiverCount() const;
    bool HasNoReceivers() const { return count() < 2; }
    bool IsNoneSelected() const;
    // The selected row's receiver index (0 for "Not connected" or no selection).
    int GetSelectedIndex() const;
    // Null for "Not connected" and for a receiver gone since the fill.
    CVXReceiver* GetSelectedReceiver() const;
    static CVXReceiver* GetReceiverByIndex(int index);
    std::string GetSelectedText() const;
    CProtocol* GetSelectedProtocol() const;
    int GetSelectedProtocolType() const;
    // Selects the first row of a live receiver whose first protocol has the type; false (selection
    // unchanged) when none has.
    bool SelectByProtocolType(int type);
    bool HasProtocolType(int type) { return list_.HasProtocolType(type); }
    int SetBaudRate(int protocolType, int baud) { return list_.SetBaudRate(protocolType, baud); }
    std::uint32_t GetBaudRate(int protocolType) { return list_.GetBaudRate(protocolType); }

private:
    CVXReceiverList list_;
};

// The nine serial baud rates from 2400 to 115200, the rate as data.
class CBaudrateComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CBaudrateComboBox(QWidget* parent = nullptr);
    void Fill();
    int GetSelectedRate() const;
    // False (selection unchanged) when no row has the rate.
    bool SelectRate(int rate);
    bool HasNoEntries() const { return count() < 2; }
    bool IsFirstSelected() const { return currentIndex() == 0 || HasNoEntries(); }
    int GetEntryCount() const { return count() < 2 ? 0 : count() - 1; }
};
