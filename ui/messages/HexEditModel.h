// The editing model of the hex view: a byte block with a baseline copy, a caret with its column and
// digit, a selection, the keyboard's moves and every edit. Free of widgets so it is tested alone; the
// widget (ui/messages/HexEdit.h) draws it and feeds it input. Geometry (byte <-> cell) lives here as well, in
// pure function pairs, so painting and hit-testing are one another's inverse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hexedit
{

// Where the caret is: nowhere, in the character column, or on the high / low digit of the byte in the
// hexadecimal column.
enum class CaretMode
{
    None = 0,
    Char = 1,
    High = 2,
    Low = 3,
};

// Keys that move the caret.
enum class MoveKey
{
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
};

// The format of a copied text: the character column's text or the hexadecimal digits.
std::string CopyText(const std::vector<std::uint8_t>& bytes, bool characters);
// The character shown for a byte: itself when printable (C locale), else '.'.
char ShownChar(std::uint8_t byte);

class CHexEditModel
{
public:
    // ---- Data and baseline ----

    // Copies the bytes as data and as baseline (empty: neither); clears the selection; caret to offset
    // 0 on the high digit; top 0.
    void SetData(const std::uint8_t* bytes, std::size_t length, long addressBase = 0);
    // Replaces the data and keeps the baseline; a caret beyond the new data goes back to the start.
    void ReplaceData(const std::uint8_t* bytes, std::size_t length);
    const std::vector<std::uint8_t>& Data() const { return data_; }
    std::size_t Length() const { return data_.size(); }
    bool HasData() const { return !data_.empty(); }
    long AddressBase() const { return addressBase_; }
    // False without a baseline; true when the data differs from the baseline in length or bytes.
    bool IsModified() const;
    // The next run of bytes that differ from the baseline at or after `from` (every byte past the
    // baseline's end counts as changed); nullopt when none.
    std::optional<std::pair<std::size_t, std::size_t>> ChangedRange(std::size_t from) const;
    // Drawing rules: a character is bold when it lies past the baseline or differs from it; a group
    // (the G bytes from `groupStart`) when its last byte lies within the baseline and any byte differs.
    bool IsCharChanged(std::size_t offset) const;
    bool IsGroupChanged(std::size_t groupStart) const;

    // ---- Switches ----

    bool editable = true;
    bool resizable = true;
    // Group size G: 2, or 4 with four-byte groups.
    int GroupSize() const { return fourByteGroups_ ? 4 : 2; }
    void SetFourByteGroups(bool on) { fourByteGroups_ = on; }
    int BytesPerLine() const { return bytesPerLine_; }
    // At least one whole group.
    void SetBytesPerLine(int count);
    int VisibleLines() const { return visibleLines_; }
    void SetVisibleLines(int lines) { visibleLines_ = lines < 1 ? 1 : lines; }

    // ---- Caret, top and selection ----

    std::size_t Caret() const { return caret_; }
    CaretMode Mode() const { return mode_; }
    // Places the caret (kept within the data) in the mode.
    void SetCaret(std::size_t offset, CaretMode mode);
    // Ctrl+Tab: between the character column and the hexadecimal column.
    void SwitchColumn();
    std::size_t Top() const { return top_; }
    void SetTop(std::size_t top);
    // The top that shows the caret's line, moved as little as possible.
    void ScrollToCaret();
    long SelStart() const { return selStart_; }
    long SelEnd() const { return selEnd_; }
    bool HasSelection() const { return selStart_ != -1; }
    // Both ends as given (-1, -1 clears); the end may lie before the start.
    void SetSelection(long start, long end);
    void NormalizeSelection();
    // The selected bytes as [lower, higher) clamped to the data; empty when nothing is selected.
    std::pair<std::size_t, std::size_t> SelectedRange() const;
    void SelectAll();

    // ---- Keyboard ----

    // One caret step: dx bytes (in the hexadecimal column: digits) and dy lines; false when it did
    // not move.
    bool MoveCaret(int dx, int dy);
    // A movement key with the Shift and Control states, selection included.
    void Move(MoveKey key, bool shift, bool control);
    // A typed character (not Tab, not a control shortcut): true when a byte changed.
    bool Type(char ch);
    bool Backspace();
    // Plain Insert: zero bytes at the caret, as many as the selection holds or 1.
    bool InsertKey();
    // Plain Delete: the selection, or the byte at the caret.
    bool DeleteKey();

    // ---- Editing operations ----

    // Removes [start, end) (clamped to the data); true when done.
    bool DeleteRange(std::size_t start, std::size_t end);
    // Inserts count bytes (zeros for null) at position; refused past the data's end.
    bool InsertBytes(std::size_t position, std::size_t count, const std::uint8_t* bytes);
    // Overwrites up to count bytes at position, never past the data's end; the length stays.
    bool OverwriteBytes(std::size_t position, std::size_t count, const std::uint8_t* bytes);
    // Removes the selection.
    bool Clear();
    // The selected bytes (for the binary clipboard) and their text in the caret's column.
    std::vector<std::uint8_t> SelectedBytes() const;
    std::string SelectedText() const;
    // Inserts (or, when not resizable, overwrites with) exactly the given bytes at the caret or in
    // place of the selection; the caret keeps its position.
    bool Paste(const std::vector<std::uint8_t>& bytes);

private:
    // The insertion point of the caret: its byte, or the next one on the low digit.
    std::size_t InsertionPoint() const;
    void ClampCaret();

    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> baseline_;
    bool hasBaseline_ = false;
    long addressBase_ = 0;
    std::size_t top_ = 0;
    std::size_t caret_ = 0;
    CaretMode mode_ = CaretMode::High;
    long selStart_ = -1;
    long selEnd_ = -1;
    int bytesPerLine_ = 8;
    int visibleLines_ = 1;
    bool fourByteGroups_ = false;
};

// The columns of a view in character cells, worked out from the switches; every x is a cell count
// (multiply by the character width).
struct HexColumns
{
    bool showAddress = true;
    bool showHex = true;
    bool showChars = true;
    bool wideAddress = true;
    int group = 2;
    int bytesPerLine = 8;

    // A group's width in cells: its digits and one blank.
    int GroupCells() const { return group * 2 + 1; }
    int AddressCells() const { return showAddress ? (wideAddress ? 9 : 5) : 0; }
    int HexX() const { return AddressCells(); }
    int CharX() const { return HexX() + (showHex ? bytesPerLine / group * GroupCells() : 0); }
    int TotalCells() const { return CharX() + (showChars ? bytesPerLine : 0); }
};

// Bytes per line that fit `cells` character cells (address column already taken off): whole groups,
// each taking its digits, its blank and its characters; at least one group.
int FitBytesPerLine(int cells, const HexColumns& columns);
// The address text of a line starting at offset: groups of G bytes counted from the base.
std::string AddressText(std::size_t lineStart, int group, long base, bool wide);

// Cell of a caret: (column cell, line) relative to top.
struct Cell
{
    int x = 0;
    int line = 0;
};
Cell CaretCell(const HexColumns& columns, std::size_t top, std::size_t offset, CaretMode mode);

// Hit test, the inverse of CaretCell: which byte and mode a cell shows; nullopt outside the data.
// In the address column the result is the line's first byte in the current column (`current`).
struct Hit
{
    std::size_t offset = 0;
    CaretMode mode = CaretMode::High;
    bool inAddress = false;
};
std::optional<Hit> HitCell(const HexColumns& columns, std::size_t top, std::size_t length, int x, int line);

} // namespace hexedit
