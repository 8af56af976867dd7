// The small shared controls.
#include "ui/kit/SmallControls.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "core/Receiver.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "resources/Strings.h"
#include "ui/kit/QtText.h"

// ---------------------------------------------------------------- colour button

CColorButton::CColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // The colours are only stored here; the button is painted anyway when it is first shown.
    ResetColors(false);
}

void CColorButton::SetColors(const QColor& text, const QColor& face)
{
    SetColors(text, face, palette().color(QPalette::Button));
}

void CColorButton::SetColors(const QColor& text, const QColor& face, const QColor& disabledFace)
{
    text_ = text;
    face_ = face;
    disabledFace_ = disabledFace;
    update();
}

// Copies the colours out of the palette as it is now, so a later palette change shows only after
// another call.
void CColorButton::ResetColors(bool redraw)
{
    // The Active group is named because the plain palette lookup follows the widget's state: a
    // button reset while disabled would otherwise keep the greyed colours after it is enabled.
    text_ = palette().color(QPalette::Active, QPalette::ButtonText);
    face_ = palette().color(QPalette::Active, QPalette::Button);
    disabledFace_ = face_;
    if (redraw)
    {
        update();
    }
}

// Paints the whole button without the base class: the face first, then the frame from the outside
// in, then the caption and last the focus rectangle, each over what is already there.
void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect area = rect();
    painter.fillRect(area, GetFaceColor());
    // The frame: a black outline when focused or default, then raised or pressed edges.
    auto edges = [&painter, &area](const QColor& topLeft, const QColor& bottomRight)
    {
        painter.setPen(topLeft);
        painter.drawLine(area.topLeft(), area.topRight());
        painter.drawLine(area.topLeft(), area.bottomLeft());
        // This pair is drawn second, so its colour takes the bottom-left and top-right corner
        // pixels that both pairs share.
        painter.setPen(bottomRight);
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        painter.drawLine(area.topRight(), area.bottomRight());
        // Shrinking the captured area makes the next call draw its ring inside this one: on an 80
        // by 24 button the second ring is 78 by 22.
        area.adjust(1, 1, -1, -1);
    };
    const QPalette& colours = palette();
    // A pressed button skips the black ring, so its dark edges start at the outermost pixel.
    if (!isDown() && (hasFocus() || isDefault()))
    {
        edges(Qt::black, Qt::black);
    }
    if (isDown())
    {
        edges(colours.color(QPalette::Shadow), colours.color(QPalette::Shadow));
        edges(colours.color(QPalette::Dark), colours.color(QPalette::Dark));
    }
    else
    {
        edges(colours.color(QPalette::Light), colours.color(QPalette::Shadow));
        edges(colours.color(QPalette::Midlight), colours.color(QPalette::Dark));
    }
    const QRect caption = rect();
    if (!isEnabled())
    {
        // Embossed: white, then grey one pixel up and to the left.
        painter.setPen(Qt::white);
        painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
        // The grey copy must come second, so that it covers the white one and leaves only a light
        // rim.
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawText(caption.translated(-1, -1), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
        return;
    }
    painter.setPen(text_);
    // A pressed caption moves one pixel right and down.
    painter.drawText(isDown() ? caption : caption.translated(-1, -1), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     text());
    if (hasFocus())
    {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Four pixels in clears the frame, which is at most three rings wide.
        focus.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// ---------------------------------------------------------------- colour static

CColorStatic::CColorStatic(QWidget* parent) : QLabel(parent)
{
    // A label normally lets its parent's background show; with this on, Qt fills it with the
    // palette's Window colour, the one SetBkColor changes.
    setAutoFillBackground(true);
    SetBkColor(palette().color(QPalette::Button));
    SetTextColor(Qt::black);
}

void CColorStatic::SetBkColor(const QColor& colour)
{
    // The palette is read-only in place, so a copy is changed and set back; the text colour in it
    // is kept.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour);
    setPalette(colours);
}

void CColorStatic::SetTextColor(const QColor& colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}

// ---------------------------------------------------------------- receiver box

CReceiverComboBox::CReceiverComboBox(QWidget* parent) : CNameComboBox(parent) {}

void CReceiverComboBox::Fill()
{
    list_.Refresh();
    clear();
    // This row must stay first: IsNoneSelected tests for row 0 and GetReceiverCount takes one row
    // off. GetReceiverByIndex turns its data 0 into null.
    addItem(ToQString(res::kReceiverNotConnected), 0);
    for (int i = 0; i < list_.GetCount(); ++i)
    {
        CProtocol* protocol = list_.GetFirstProtocol(i);
        // Skipped receivers get no row, so a row number is not a position in list_.
        if (protocol == nullptr ||
            (protocol->GetType() != PROTOCOL_NMEA && protocol->GetType() != PROTOCOL_TBP))
        {
            continue;
        }
        const std::string text =
            platform::FormatC(res::kReceiverRowFormat, {*list_.GetName(i), protocol->GetName()});
        // The data is the index that FindByIndex takes, not the loop position i.
        addItem(ToQString(text), list_.GetIndex(i));
    }
}

int CReceiverComboBox::GetReceiverCount() const
{
    // Leaves out the "Not connected" row: 4 rows give 3 receivers, and a box not yet filled gives
    // 0 instead of -1.
    return count() < 2 ? 0 : count() - 1;
}

bool CReceiverComboBox::IsNoneSelected() const
{
    return currentIndex() == 0 || HasNoReceivers();
}

int CReceiverComboBox::GetSelectedIndex() const
{
    return currentIndex() < 0 ? 0 : currentData().toInt();
}

CVXReceiver* CReceiverComboBox::GetReceiverByIndex(int index)
{
    // The receiver is looked up anew on each call and no pointer is kept in the box.
    return index == 0 ? nullptr : CVXReceiver::FindByIndex(index);
}

CVXReceiver* CReceiverComboBox::GetSelectedReceiver() const
{
    return GetReceiverByIndex(GetSelectedIndex());
}

std::string CReceiverComboBox::GetSelectedText() const
{
    return currentIndex() < 0 ? std::string() : currentText().toStdString();
}

CProtocol* CReceiverComboBox::GetSelectedProtocol() const
{
    CVXReceiver* receiver = GetSelectedReceiver();
    return receiver != nullptr ? receiver->GetProtocol(0) : nullptr;
}

// The result is -1 both without a receiver and for a receiver without a protocol.
int CReceiverComboBox::GetSelectedProtocolType() const
{
    CProtocol* protocol = GetSelectedProtocol();
    return protocol != nullptr ? protocol->GetType() : -1;
}

bool CReceiverComboBox::SelectByProtocolType(int type)
{
    for (int row = 0; row < count(); ++row)
    {
        // The first row yields a null receiver, so it is passed over without a test of its own.
        CVXReceiver* receiver = GetReceiverByIndex(itemData(row).toInt());
        CProtocol* protocol = receiver != nullptr ? receiver->GetProtocol(0) : nullptr;
        if (protocol != nullptr && protocol->GetType() == type)
        {
            setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- baud-rate box

CBaudrateComboBox::CBaudrateComboBox(QWidget* parent) : QComboBox(parent) {}

void CBaudrateComboBox::Fill()
{
    clear();
    for (int rate : res::kBaudRates)
    {
        // The rate is stored as a number beside its text, which lets SelectRate search by value.
        addItem(QString::number(rate), rate);
    }
}

int CBaudrateComboBox::GetSelectedRate() const
{
    return currentIndex() < 0 ? 0 : currentData().toInt();
}

bool CBaudrateComboBox::SelectRate(int rate)
{
    // The search compares the rows' data and gives -1 without a match: 1200 lies below the lowest
    // rate, so the selection stays.
    const int row = findData(rate);
    if (row < 0)
    {
        return false;
    }
    setCurrentIndex(row);
    return true;
}
