// Names elided in the middle: combo boxes, tab titles and labels.
#include "ui/kit/LongNames.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace
{

// The room of kShownNameChars characters, measured as the combo box measures its minimum contents.
int ShownNameWidth(const QFontMetrics& metrics)
{
    // With an x 7 pixels wide the room is 7 * 24 = 168 pixels; a name in wider letters shows fewer
    // characters.
    return metrics.horizontalAdvance(QLatin1Char('x')) * kShownNameChars;
}

} // namespace

QString ElidedName(const QFontMetrics& metrics, const QString& name, int width)
{
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

void SetNameTabTitle(QTabWidget* tabs, int index, const QString& title)
{
    if (tabs == nullptr || index < 0 || index >= tabs->count())
    {
        return;
    }
    const QFontMetrics metrics = tabs->tabBar()->fontMetrics();
    // The title is cut once, with the tab bar's present font; a later font change needs another
    // call.
    tabs->setTabText(index, ElidedName(metrics, title, ShownNameWidth(metrics)));
    tabs->setTabToolTip(index, title);
}

// ---------------------------------------------------------------- combo box

CNameComboBox::CNameComboBox(QWidget* parent) : QComboBox(parent)
{
    // The size hint follows the minimum contents length and not the rows, so adding a long name
    // does not widen the box.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kShownNameChars);
    view()->setTextElideMode(Qt::ElideMiddle);
    // This watches the model the box has now; a model put in later with setModel would need the
    // same connection.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last)
            {
                for (int row = first; row <= last; ++row)
                {
                    setItemData(row, itemText(row), Qt::ToolTipRole);
                }
            });
    // The signal carries the whole text, not the elided one that paintEvent draws.
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

QString CNameComboBox::ShownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style decides how much the frame and the arrow take, so the room for text is asked of it
    // and not computed from the box's width.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label one pixel in from either side of the field.
    return ElidedName(fontMetrics(), option.currentText, field.width() - 2);
}

void CNameComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only the option's copy is shortened; currentText() and the row itself keep the whole name.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---------------------------------------------------------------- label

CNameLabel::CNameLabel(const QString& name, QWidget* parent) : QLabel(parent)
{
    // A name with markup characters in it is shown as typed and not read as rich text.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    SetName(name);
}

void CNameLabel::SetName(const QString& name)
{
    name_ = name;
    setToolTip(name);
    // ShowName reads name_, so it comes after the assignment. updateGeometry is called separately
    // because the size hint depends on name_, while ShowName leaves the label alone when the drawn
    // text stays the same.
    ShowName();
    updateGeometry();
}

QSize CNameLabel::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    const int room = ShownNameWidth(fontMetrics()) + contentsMargins().left() + contentsMargins().right();
    // Measured from name_ and not from text(): a label once elided would otherwise ask only for
    // its shortened width and not grow back. With 168 pixels of room and no margins, a name of 90
    // pixels asks for 90 and one of 500 asks for 168.
    const int whole =
        fontMetrics().horizontalAdvance(name_) + contentsMargins().left() + contentsMargins().right();
    size.setWidth(std::min(room, whole));
    return size;
}

QSize CNameLabel::minimumSizeHint() const
{
    // Elided, a name needs no more than its ellipsis and a character either side.
    QSize size = QLabel::minimumSizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("x\u2026x")));
    return size;
}

void CNameLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    ShowName();
}

void CNameLabel::ShowName()
{
    const QString shown = ElidedName(fontMetrics(), name_, contentsRect().width());
    // setText can make the layout run again and bring another resizeEvent, which calls this
    // method; skipping an unchanged text ends that circle.
    if (text() != shown)
    {
        setText(shown);
    }
}
