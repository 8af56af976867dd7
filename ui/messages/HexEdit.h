// The hex view: address, hexadecimal and character columns drawn from a CHexEditModel, with the caret,
// the selection, the keys, the mouse, the context menu and the clipboard (raw bytes under
// kBinaryMimeType, and a text form).
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/messages/HexEditModel.h"

class QMimeData;

class CHexEdit : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // The clipboard format that carries the raw bytes.
    static constexpr const char* kBinaryMimeType = "BinaryData";

    explicit CHexEdit(QWidget* parent = nullptr);

    // New data and baseline (see CHexEditModel::SetData); redraws.
    void SetData(const std::uint8_t* bytes, std::size_t length, long addressBase = 0);
    const std::vector<std::uint8_t>& Data() const { return model_.Data(); }
    bool IsModified() const { return model_.IsModified(); }
    void SetEditable(bool editable);
    void SetResizable(bool resizable);
    void SetOptions(bool showAddress, bool showHex, bool showChars, bool wideAddress);
    // 0: as many as fit the width.
    void SetBytesPerRow(int count);
    void SetFourByteGroups(bool on);

    // Marks bytes [offset, offset + length) as the selection (clamped to the data), scrolls them into
    // view, and emits nothing.
    void MarkRange(std::size_t offset, std::size_t length);
    // Shows the first line at the top; caret and selection stay.
    void ScrollToStart();

    // Clipboard and edit commands.
    void Copy();
    void Cut();
    void Paste();
    void ClearSelection();
    void SelectAll();

    const hexedit::CHexEditModel& Model() const { return model_; }
    // The columns as laid out now, and the pixel sizes of a cell (for tests and hit-testing).
    hexedit::HexColumns Columns() const { return columns_; }
    int CharWidth() const { return charWidth_; }
    int LineHeight() const { return lineHeight_; }
    // The centre of a byte's cell in the hexadecimal (high digit) or character column, in viewport
    // coordinates.
    QPoint CellCentre(std::size_t offset, hexedit::CaretMode mode) const;

    QSize sizeHint() const override;

signals:
    // The user put the caret on or selected bytes: the first of them.
    void ByteSelected(qint64 offset);
    // The data changed through an edit.
    void Edited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    void Relayout();
    void UpdateScrollBar();
    void AfterEdit(bool changed);
    std::optional<hexedit::Hit> HitAt(QPoint point) const;
    void ReportCaret();
    static std::vector<std::uint8_t> BytesOf(const QMimeData* mime);

    hexedit::CHexEditModel model_;
    hexedit::HexColumns columns_;
    QFont font_;
    QFont boldFont_;
    int charWidth_ = 8;
    int lineHeight_ = 14;
    bool autoBytesPerLine_ = true;
    bool dragging_ = false;
    bool dragSelected_ = false;
    QPoint pressPoint_;
    bool syncingScroll_ = false;
};
