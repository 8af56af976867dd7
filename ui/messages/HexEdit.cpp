/*
 * Draws bytes as address, hex and character columns and turns keys, mouse and clipboard commands
 * into calls on model_, which holds the bytes, caret, selection and top offset. Relayout derives
 * the line length and the number of visible lines from the viewport and copies the line length
 * into columns_, which painting and hit testing share, so a change to either side has to go
 * through it. Editing keys, Cut, Paste and ClearSelection finish in AfterEdit, which emits Edited
 * on a change and brings the caret into view. ByteSelected is emitted for caret keys and the
 * mouse, not for MarkRange, so a bound view gets no echo.
 */
#include "ui/messages/HexEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

using hexedit::CaretMode;
using hexedit::MoveKey;

namespace
{
// Pixels kept free at the right edge.
constexpr int kMargin = 10;
} // namespace

CHexEdit::CHexEdit(QWidget* parent) : QAbstractScrollArea(parent)
{
    // All positions are computed as cell number times one character width, which only works with a
    // fixed-pitch font.
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    boldFont_ = font_;
    boldFont_.setBold(true);
    viewport()->setFont(font_);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always visible bar keeps the viewport width independent of the data length, so the
    // automatic line length does not shift when data comes or goes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    const QFontMetrics metrics(font_);
    // Both sizes are kept at 1 or more because Relayout and HitAt divide by them.
    charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    lineHeight_ = std::max(1, metrics.height());
    Relayout();
}

void CHexEdit::SetData(const std::uint8_t* bytes, std::size_t length, long addressBase)
{
    model_.SetData(bytes, length, addressBase);
    // Must follow the model call, since the scroll range is computed from the new length.
    Relayout();
    viewport()->update();
}

void CHexEdit::SetEditable(bool editable)
{
    model_.editable = editable;
}

void CHexEdit::SetResizable(bool resizable)
{
    model_.resizable = resizable;
}

void CHexEdit::SetOptions(bool showAddress, bool showHex, bool showChars, bool wideAddress)
{
    columns_.showAddress = showAddress;
    columns_.showHex = showHex;
    columns_.showChars = showChars;
    columns_.wideAddress = wideAddress;
    Relayout();
}

void CHexEdit::SetBytesPerRow(int count)
{
    // Zero or less switches to fitting the line to the width; a positive count stays fixed through
    // later resizes.
    autoBytesPerLine_ = count <= 0;
    if (!autoBytesPerLine_)
        model_.SetBytesPerLine(count);
    Relayout();
}

void CHexEdit::SetFourByteGroups(bool on)
{
    model_.SetFourByteGroups(on);
    Relayout();
}

// The order counts: the group size goes into columns_ before the fit reads it, and the scroll bar
// comes last because it needs the final line length, visible lines and top.
void CHexEdit::Relayout()
{
    columns_.group = model_.GroupSize();
    if (autoBytesPerLine_)
    {
        // Cells left for bytes once margin and address are taken off. At 650 pixels with 8-pixel
        // characters and 10 address cells, 640 / 8 - 10 leaves 70. A very narrow view can go below
        // zero, hence the max in the next step.
        const int cells = (viewport()->width() - kMargin) / charWidth_ - columns_.AddressCells();
        model_.SetBytesPerLine(hexedit::FitBytesPerLine(std::max(0, cells), columns_));
    }
    // Read back from the model, so that columns_ matches the count the model really uses.
    columns_.bytesPerLine = model_.BytesPerLine();
    // Counts whole lines only: 205 pixels with 20-pixel lines give 10.
    model_.SetVisibleLines(viewport()->height() / lineHeight_);
    model_.SetTop(model_.Top());
    UpdateScrollBar();
    viewport()->update();
}

void CHexEdit::UpdateScrollBar()
{
    const auto bpl = static_cast<std::size_t>(model_.BytesPerLine());
    // Rounds up so that a partly filled last line counts: 33 bytes at 16 per line make 3 lines,
    // and with 2 of them visible the bar runs from 0 to 1.
    const int lines = static_cast<int>((model_.Length() + bpl - 1) / bpl);
    // Changing the bar's value calls scrollContentsBy, which would move the caret as if the user
    // had scrolled; the flag stops that.
    syncingScroll_ = true;
    verticalScrollBar()->setRange(0, std::max(0, lines - model_.VisibleLines()));
    verticalScrollBar()->setPageStep(model_.VisibleLines());
    verticalScrollBar()->setValue(static_cast<int>(model_.Top() / bpl));
    syncingScroll_ = false;
}

void CHexEdit::scrollContentsBy(int, int)
{
    if (syncingScroll_)
        return;
    // The caret keeps its distance from the top line.
    const std::size_t distance = model_.Caret() >= model_.Top() ? model_.Caret() - model_.Top() : 0;
    // The bar counts lines and the model counts bytes, so its value is multiplied by the line
    // length.
    model_.SetTop(static_cast<std::size_t>(verticalScrollBar()->value()) *
                  static_cast<std::size_t>(model_.BytesPerLine()));
    // The top is read again, so the caret follows the offset the model actually took. With top 32
    // and caret 40 the distance is 8, and scrolling to 48 puts the caret at 56. A caret above the
    // top has distance 0 and lands on the first visible byte.
    model_.SetCaret(model_.Top() + distance, model_.Mode());
    viewport()->update();
}

void CHexEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

QSize CHexEdit::sizeHint() const
{
    // Works on a copy, so asking for the preferred size, 16 bytes by 12 lines, leaves the current
    // layout untouched.
    hexedit::HexColumns columns = columns_;
    columns.bytesPerLine = 16;
    return {columns.TotalCells() * charWidth_ + kMargin + verticalScrollBar()->sizeHint().width() +
                2 * frameWidth(),
            lineHeight_ * 12 + 2 * frameWidth()};
}

QPoint CHexEdit::CellCentre(std::size_t offset, CaretMode mode) const
{
    const hexedit::Cell cell = hexedit::CaretCell(columns_, model_.Top(), offset, mode);
    return {cell.x * charWidth_ + charWidth_ / 2, cell.line * lineHeight_ + lineHeight_ / 2};
}

std::optional<hexedit::Hit> CHexEdit::HitAt(QPoint point) const
{
    // Checked before dividing, because integer division rounds towards zero: -3 / 8 is 0 and would
    // hit the first cell.
    if (point.x() < 0 || point.y() < 0)
        return std::nullopt;
    return hexedit::HitCell(columns_, model_.Top(), model_.Length(), point.x() / charWidth_,
                            point.y() / lineHeight_);
}

void CHexEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    if (!model_.HasData())
        return;
    const std::vector<std::uint8_t>& bytes = model_.Data();
    const auto bpl = static_cast<std::size_t>(model_.BytesPerLine());
    const int g = model_.GroupSize();
    const int ascent = QFontMetrics(font_).ascent();
    // The range is half open: selLo is selected, selHi is the first byte after it.
    const auto [selLo, selHi] = model_.SelectedRange();
    // The selection is highlighted in one column only, the one the caret is in.
    const bool hexSelected = model_.Mode() != CaretMode::Char;
    // One more than the whole lines, so that a line cut off at the bottom is painted too.
    const int visible = viewport()->height() / lineHeight_ + 1;

    auto cellRect = [&](int x, int line, int cells) {
        return QRect(x * charWidth_, line * lineHeight_, cells * charWidth_, lineHeight_);
    };
    auto drawText = [&](int x, int line, const QString& text, bool bold, bool selected) {
        const QRect rect = cellRect(x, line, static_cast<int>(text.size()));
        if (selected)
            painter.fillRect(rect, pal.color(QPalette::Highlight));
        painter.setFont(bold ? boldFont_ : font_);
        painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // drawText places the baseline at y, so the ascent moves the text down into its cell.
        painter.drawText(rect.x(), rect.y() + ascent, text);
    };

    for (int line = 0; line < visible; ++line)
    {
        const std::size_t start = model_.Top() + static_cast<std::size_t>(line) * bpl;
        if (start >= bytes.size())
            break;
        if (columns_.showAddress)
        {
            drawText(0, line,
                     QString::fromStdString(hexedit::AddressText(start, g, model_.AddressBase(),
                                                                 columns_.wideAddress)),
                     false, false);
        }
        for (std::size_t i = 0; i < bpl && start + i < bytes.size(); ++i)
        {
            const std::size_t offset = start + i;
            const bool selected = offset >= selLo && offset < selHi;
            if (columns_.showHex)
            {
                // Changes are marked for whole groups in the hex column: with groups of 4, offset
                // 6 asks about the group at 4. The character column asks for each byte by itself.
                const std::size_t groupStart = offset - offset % static_cast<std::size_t>(g);
                const hexedit::Cell cell = hexedit::CaretCell(columns_, model_.Top(), offset, CaretMode::High);
                const std::string digits = hexedit::CopyText({bytes[offset]}, false).substr(0, 2);
                // A selection that goes on past a group's end covers the blank between the groups.
                const bool groupEnd = (offset + 1) % static_cast<std::size_t>(g) == 0;
                // The blank is filled only between two selected bytes in the same row. With groups
                // of 2 and bytes 0 to 3 selected, the blank after byte 1 is filled and the one
                // after byte 3 is not.
                if (selected && hexSelected && groupEnd && offset + 1 < selHi && i + 1 < bpl)
                    painter.fillRect(cellRect(cell.x + 2, line, 1), pal.color(QPalette::Highlight));
                drawText(cell.x, line, QString::fromLatin1(digits.c_str(), 2), model_.IsGroupChanged(groupStart),
                         selected && hexSelected);
            }
            if (columns_.showChars)
            {
                const hexedit::Cell cell = hexedit::CaretCell(columns_, model_.Top(), offset, CaretMode::Char);
                drawText(cell.x, line, QString(QLatin1Char(hexedit::ShownChar(bytes[offset]))),
                         model_.IsCharChanged(offset), selected && !hexSelected);
            }
        }
    }

    // The caret: a block over the cell, shown while focused and nothing is selected.
    if (hasFocus() && !model_.HasSelection() && model_.Mode() != CaretMode::None &&
        model_.Caret() >= model_.Top())
    {
        const hexedit::Cell cell = hexedit::CaretCell(columns_, model_.Top(), model_.Caret(), model_.Mode());
        if (cell.line < visible)
        {
            const QRect rect = cellRect(cell.x, cell.line, 1);
            // The block takes the text colour and the character on it the base colour, so the
            // covered character stays readable.
            painter.fillRect(rect, pal.color(QPalette::Text));
            std::string text;
            const std::uint8_t byte = bytes[model_.Caret()];
            if (model_.Mode() == CaretMode::Char)
                text = std::string(1, hexedit::ShownChar(byte));
            else
                text = hexedit::CopyText({byte}, false).substr(model_.Mode() == CaretMode::High ? 0 : 1, 1);
            painter.setPen(pal.color(QPalette::Base));
            painter.setFont(font_);
            painter.drawText(rect.x(), rect.y() + ascent, QString::fromLatin1(text.c_str(), 1));
        }
    }
}

void CHexEdit::AfterEdit(bool changed)
{
    if (changed)
    {
        // An edit can change the length, so the range is corrected before receivers of Edited run.
        // The second call below then moves the bar to the top that ScrollToCaret chose.
        UpdateScrollBar();
        emit Edited();
    }
    model_.ScrollToCaret();
    UpdateScrollBar();
    viewport()->update();
}

void CHexEdit::ReportCaret()
{
    const auto [lo, hi] = model_.SelectedRange();
    // A selection is reported by its first byte: with bytes 4 to 7 selected and the caret on 7,
    // the signal carries 4.
    emit ByteSelected(static_cast<qint64>(hi > lo ? lo : model_.Caret()));
}

void CHexEdit::MarkRange(std::size_t offset, std::size_t length)
{
    const std::size_t lo = std::min(offset, model_.Length());
    // Both ends are limited to the data: offset 8 with length 5 in 10 bytes marks 8 and 9. A range
    // wholly past the end becomes empty and clears the selection.
    const std::size_t hi = std::min(offset + length, model_.Length());
    if (hi > lo)
    {
        model_.SetSelection(static_cast<long>(lo), static_cast<long>(hi));
        // The caret stays in the character column if it was there; otherwise it goes to the first
        // hex digit.
        model_.SetCaret(lo, model_.Mode() == CaretMode::Char ? CaretMode::Char : CaretMode::High);
    }
    else
    {
        model_.SetSelection(-1, -1);
    }
    model_.ScrollToCaret();
    UpdateScrollBar();
    viewport()->update();
}

void CHexEdit::ScrollToStart()
{
    // Only the view moves; the caret keeps its offset, since UpdateScrollBar blocks the scroll
    // handler.
    model_.SetTop(0);
    UpdateScrollBar();
    viewport()->update();
}

bool CHexEdit::event(QEvent* event)
{
    // The view's own keys win over window shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride)
    {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll) ||
            key->key() == Qt::Key_Insert || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)
        {
            // Accepting this event makes Qt deliver the key as an ordinary key press, which then
            // reaches keyPressEvent.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// The order of the tests carries meaning: movement, copying and selecting all work in a read-only
// view and so come before the editable check, and combinations with Shift or Ctrl are tested
// before the plain Insert and Delete keys.
void CHexEdit::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();

    // Ctrl+Tab switches between the columns; plain Tab moves the focus on as everywhere.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && control)
    {
        model_.SwitchColumn();
        viewport()->update();
        return;
    }
    if (!model_.HasData())
        return;

    // Movement.
    static const std::pair<int, MoveKey> moves[] = {
        {Qt::Key_Left, MoveKey::Left},   {Qt::Key_Right, MoveKey::Right},   {Qt::Key_Up, MoveKey::Up},
        {Qt::Key_Down, MoveKey::Down},   {Qt::Key_Home, MoveKey::Home},     {Qt::Key_End, MoveKey::End},
        {Qt::Key_PageUp, MoveKey::PageUp}, {Qt::Key_PageDown, MoveKey::PageDown}};
    for (const auto& [code, move] : moves)
    {
        if (key == code)
        {
            model_.Move(move, shift, control);
            // Passing false scrolls and repaints without emitting Edited.
            AfterEdit(false);
            ReportCaret();
            return;
        }
    }

    if (event->matches(QKeySequence::Copy) || (key == Qt::Key_Insert && control))
    {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll))
    {
        SelectAll();
        return;
    }
    // In a read-only view the remaining keys end here, without reaching the base class.
    if (!model_.editable)
        return;
    // Shift+Delete has to be caught before the plain Delete test further down, which does not look
    // at Shift.
    if (event->matches(QKeySequence::Cut) || (key == Qt::Key_Delete && shift))
    {
        Cut();
        return;
    }
    if (event->matches(QKeySequence::Paste) || (key == Qt::Key_Insert && shift))
    {
        Paste();
        return;
    }
    if (key == Qt::Key_Insert)
    {
        AfterEdit(model_.InsertKey());
        return;
    }
    if (key == Qt::Key_Delete)
    {
        AfterEdit(model_.DeleteKey());
        return;
    }
    if (key == Qt::Key_Backspace)
    {
        AfterEdit(model_.Backspace());
        return;
    }
    // The known Ctrl combinations are handled above; the others must not be typed into the data.
    if (control)
        return;
    const QString text = event->text();
    // The limit of 0x100 lets the character fit one byte: U+00E9 is passed on as 0xE9. Control
    // characters are left to the base class.
    if (text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() < 0x100)
    {
        const bool changed = model_.Type(static_cast<char>(text.at(0).unicode()));
        AfterEdit(changed);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CHexEdit::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !model_.HasData())
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const std::optional<hexedit::Hit> hit = HitAt(event->position().toPoint());
    // Shift without a selection starts an empty one at the old caret, which becomes the fixed end.
    // It must be set before the caret moves to the clicked byte.
    if (shift && !model_.HasSelection())
        model_.SetSelection(static_cast<long>(model_.Caret()), static_cast<long>(model_.Caret()));
    if (!hit)
    {
        // A plain click beside the cells drops the selection but leaves the caret where it was.
        if (!shift)
            model_.SetSelection(-1, -1);
        viewport()->update();
        return;
    }
    // A click on an address names no column, so the character column is kept and anything else
    // becomes the first hex digit.
    const CaretMode mode = hit->inAddress ? (model_.Mode() == CaretMode::Char ? CaretMode::Char : CaretMode::High)
                                          : hit->mode;
    model_.SetCaret(hit->offset, mode);
    pressPoint_ = event->position().toPoint();
    if (shift)
    {
        long end = static_cast<long>(model_.Caret());
        // The end is exclusive, so going forward it moves one past the clicked byte: from 4, a
        // click on 8 ends at 9 and includes it. Going backward, a click on 2 is already the lower
        // bound and needs no step.
        if (model_.SelStart() <= end)
            ++end;
        model_.SetSelection(model_.SelStart(), end);
    }
    else
    {
        model_.SetSelection(-1, -1);
        // Only a press without Shift can begin a drag, so moving the mouse after Shift+click does
        // not change the range.
        dragging_ = true;
    }
    viewport()->update();
    ReportCaret();
}

void CHexEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton) || !model_.HasData())
        return;
    QPoint point = event->position().toPoint();
    // Until a selection exists, small movements count as part of the click; after that each move
    // is followed.
    if (!model_.HasSelection() &&
        (point - pressPoint_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Above or below the view: scroll a line and take the nearest row.
    if (point.y() < 0)
    {
        // Goes through scrollContentsBy like any user scroll. The point is then pulled back to the
        // edge row, since HitAt refuses negative coordinates.
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        point.setY(0);
    }
    else if (point.y() >= viewport()->height())
    {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        point.setY(viewport()->height() - 1);
    }
    if (!model_.HasSelection())
    {
        const std::optional<hexedit::Hit> start = HitAt(pressPoint_);
        if (!start)
            return;
        // The drag is anchored at the byte under the press, as an empty selection that the code
        // below extends.
        model_.SetSelection(static_cast<long>(start->offset), static_cast<long>(start->offset));
    }
    const std::optional<hexedit::Hit> hit = HitAt(point);
    // Over the address or outside the cells the selection stays as it was last.
    if (!hit || hit->inAddress)
        return;
    long end = static_cast<long>(hit->offset);
    if (model_.SelStart() <= end)
        ++end;
    model_.SetSelection(model_.SelStart(), end);
    dragSelected_ = true;
    viewport()->update();
}

void CHexEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // A press with Shift leaves dragging_ off and has reported itself already, so its release does
    // nothing.
    if (event->button() == Qt::LeftButton && dragging_)
    {
        dragging_ = false;
        // Only a selection the drag made is reported (the press reported the caret already).
        if (dragSelected_ && model_.HasSelection())
            ReportCaret();
        dragSelected_ = false;
    }
}

void CHexEdit::wheelEvent(QWheelEvent* event)
{
    // The wheel does not scroll the view.
    event->accept();
}

void CHexEdit::Copy()
{
    if (!model_.HasData())
        return;
    const std::vector<std::uint8_t> bytes = model_.SelectedBytes();
    if (bytes.empty())
        return;
    // Offers the raw bytes for pasting back unchanged and a text form for other programs. The
    // clipboard takes ownership of the object, so it must not be deleted here.
    auto* mime = new QMimeData;
    mime->setData(kBinaryMimeType,
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    mime->setText(QString::fromStdString(model_.SelectedText()));
    QApplication::clipboard()->setMimeData(mime);
}

void CHexEdit::Cut()
{
    if (!model_.HasSelection() || !model_.editable || !model_.resizable)
        return;
    model_.NormalizeSelection();
    // The copy must come first, because Clear acts on the same selection.
    Copy();
    AfterEdit(model_.Clear());
}

std::vector<std::uint8_t> CHexEdit::BytesOf(const QMimeData* mime)
{
    QByteArray bytes;
    if (mime == nullptr)
        return {};
    // The binary form wins when both are present. Text is taken as its UTF-8 bytes and not read as
    // hex digits here: "41" gives 0x34 and 0x31. Null gives an empty result.
    if (mime->hasFormat(kBinaryMimeType))
        bytes = mime->data(kBinaryMimeType);
    else if (mime->hasText())
        bytes = mime->text().toUtf8();
    return {bytes.begin(), bytes.end()};
}

void CHexEdit::Paste()
{
    // Checked here as well, because the context menu calls this without passing the check in
    // keyPressEvent.
    if (!model_.editable)
        return;
    AfterEdit(model_.Paste(BytesOf(QApplication::clipboard()->mimeData())));
}

void CHexEdit::ClearSelection()
{
    // Does not check editable or resizable itself; the context menu enables the command only when
    // both are set and something is selected.
    AfterEdit(model_.Clear());
}

void CHexEdit::SelectAll()
{
    // Sends no ByteSelected, so a bound field grid keeps its current row.
    model_.SelectAll();
    viewport()->update();
}

void CHexEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* undo = menu.addAction(tr("&Undo"));
    undo->setEnabled(false);
    menu.addSeparator();
    QAction* cut = menu.addAction(tr("Cu&t"), this, &CHexEdit::Cut);
    QAction* copy = menu.addAction(tr("&Copy"), this, &CHexEdit::Copy);
    QAction* paste = menu.addAction(tr("&Paste"), this, &CHexEdit::Paste);
    QAction* del = menu.addAction(tr("&Delete"), this, &CHexEdit::ClearSelection);
    menu.addSeparator();
    menu.addAction(tr("Select &All"), this, &CHexEdit::SelectAll);
    const bool selection = model_.HasSelection();
    const bool resizable = model_.editable && model_.resizable;
    cut->setEnabled(selection && resizable);
    copy->setEnabled(selection);
    del->setEnabled(selection && resizable);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const bool usable = mime != nullptr && (mime->hasFormat(kBinaryMimeType) || mime->hasText());
    // Pasting over a selection needs a resizable view; without a selection an editable one is
    // enough.
    paste->setEnabled(model_.editable && usable && !(selection && !model_.resizable));
    // A menu opened from the keyboard has no click position, so it appears near the viewport's top
    // left corner.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? viewport()->mapToGlobal(QPoint(5, 5))
                                                                     : event->globalPos();
    // Runs until the menu closes, so the menu can live on the stack.
    menu.exec(at);
}
