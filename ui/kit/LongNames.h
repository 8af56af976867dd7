// Names that may be long (receiver names above all, port labels that name a receiver): boxes, tabs and
// labels give them a fixed room, draw them elided in the middle so that both their start and their end
// show, and keep them whole in the tool tip. Shared by the window and the plug-ins' settings pages.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>

class QFontMetrics;
class QTabWidget;

// Names may run to hundreds of characters: boxes and tabs give them room for this many characters and
// elide the rest, so that no name widens its window beyond the screen.
constexpr int kShownNameChars = 24;

// The name as it fits into width pixels: whole, or elided in the middle.
QString ElidedName(const QFontMetrics& metrics, const QString& name, int width);

// A tab whose title holds a name: the title elided in the middle to the room of kShownNameChars
// characters, whole in the tab's tool tip.
void SetNameTabTitle(QTabWidget* tabs, int index, const QString& title);

// A combo box of names: as wide as kShownNameChars characters (or what its layout gives it) whatever
// its rows hold; the chosen row is drawn elided in the middle and is whole in the box's tool tip, and
// every row of the list carries its whole text as its tool tip.
class CNameComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CNameComboBox(QWidget* parent = nullptr);
    // The chosen row as it is drawn (invokable by name, for a box made in a plug-in).
    Q_INVOKABLE QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label holding a name in the width its layout gives it: the name elided in the middle when it does
// not fit, whole in the tool tip.
class CNameLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CNameLabel(const QString& name = {}, QWidget* parent = nullptr);
    void SetName(const QString& name);
    const QString& Name() const { return name_; }
    // The name as it is drawn.
    QString ShownText() const { return text(); }
    // Room for a name of kShownNameChars characters (the label is no wider than that).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowName();

    QString name_;
};
