/*
 * Keeps an editable byte block beside a reference copy and turns keys, typing and pasted bytes
 * into changes of the data, caret, selection and top line. Insertions and removals go through
 * InsertBytes and DeleteRange, which check the editing switches and drop the selection, while
 * typed characters write straight into the block. Offsets are byte indexes, and line arithmetic
 * divides them by the bytes per line, so that value and the visible line count must match the view
 * before a movement key is handled. The free functions at the end convert between offsets and
 * character cells using only the columns passed in, without touching the model.
 */
#include "ui/messages/HexEditModel.h"

#include <algorithm>
#include <cstdlib>

namespace hexedit
{

namespace
{
constexpr char kDigits[] = "0123456789ABCDEF";
}

// Locale plays no part: only 0x20 to 0x7E pass through, so every byte takes exactly one cell and
// the character column stays aligned.
char ShownChar(std::uint8_t byte)
{
    return (byte >= 0x20 && byte < 0x7f) ? static_cast<char>(byte) : '.';
}

// In the digit form every byte, the last included, is followed by a blank: 0A and FF give "0A FF
// ". That makes three characters per byte, which is what the reserve counts on.
std::string CopyText(const std::vector<std::uint8_t>& bytes, bool characters)
{
    std::string text;
    text.reserve(characters ? bytes.size() : bytes.size() * 3);
    for (std::uint8_t b : bytes)
    {
        if (characters)
        {
            text.push_back(ShownChar(b));
        }
        else
        {
            text.push_back(kDigits[b >> 4]);
            text.push_back(kDigits[b & 0x0f]);
            text.push_back(' ');
        }
    }
    return text;
}

// ---- Data and baseline ----

void CHexEditModel::SetData(const std::uint8_t* bytes, std::size_t length, long addressBase)
{
    if (bytes != nullptr && length > 0)
    {
        data_.assign(bytes, bytes + length);
        baseline_ = data_;
        hasBaseline_ = true;
    }
    else
    {
        // Without a baseline IsModified stays false, even if ReplaceData later brings in bytes.
        data_.clear();
        baseline_.clear();
        hasBaseline_ = false;
    }
    addressBase_ = addressBase;
    selStart_ = selEnd_ = -1;
    caret_ = 0;
    mode_ = CaretMode::High;
    top_ = 0;
}

void CHexEditModel::ReplaceData(const std::uint8_t* bytes, std::size_t length)
{
    if (bytes != nullptr)
        data_.assign(bytes, bytes + length);
    else
        data_.clear();
    // A caret equal to the new length is kept, so it can sit one past the last byte; Type and
    // DeleteKey therefore test it before indexing. The selection may also outlast shorter data,
    // and SelectedRange clamps it when read.
    if (caret_ > data_.size())
    {
        selStart_ = selEnd_ = -1;
        caret_ = 0;
        mode_ = CaretMode::High;
        top_ = 0;
    }
}

bool CHexEditModel::IsModified() const
{
    if (!hasBaseline_)
        return false;
    return data_ != baseline_;
}

// Scans to the first changed byte, then to the end of that run, and returns start and length. With
// baseline 00 11 22 33 and data 00 99 88 33 44, a call from 0 gives (1, 2) and one from 3 gives
// (4, 1). To walk all runs, continue from start + length.
std::optional<std::pair<std::size_t, std::size_t>> CHexEditModel::ChangedRange(std::size_t from) const
{
    std::size_t start = from;
    while (start < data_.size() && !IsCharChanged(start))
        ++start;
    if (start >= data_.size())
        return std::nullopt;
    std::size_t end = start;
    while (end < data_.size() && IsCharChanged(end))
        ++end;
    return std::make_pair(start, end - start);
}

bool CHexEditModel::IsCharChanged(std::size_t offset) const
{
    // The first test must come first: it keeps the baseline index in range for data that has
    // grown.
    return offset >= baseline_.size() || (offset < data_.size() && data_[offset] != baseline_[offset]);
}

bool CHexEditModel::IsGroupChanged(std::size_t groupStart) const
{
    // The last group of the data may be short, so its end is cut to the data's length before it is
    // compared with the baseline's.
    const std::size_t end = std::min(groupStart + static_cast<std::size_t>(GroupSize()), data_.size());
    if (end == 0 || end > baseline_.size())
        return false;
    for (std::size_t i = groupStart; i < end; ++i)
        if (data_[i] != baseline_[i])
            return true;
    return false;
}

void CHexEditModel::SetBytesPerLine(int count)
{
    const int g = GroupSize();
    // Rounds down to whole groups: 11 with groups of 4 becomes 8, and 3 becomes 4.
    // SetFourByteGroups only flips its flag, so call this again after it to keep lines a multiple
    // of the group.
    bytesPerLine_ = std::max(g, count / g * g);
}

// ---- Caret, top and selection ----

void CHexEditModel::ClampCaret()
{
    if (data_.empty())
        caret_ = 0;
    else if (caret_ >= data_.size())
        caret_ = data_.size() - 1;
}

void CHexEditModel::SetCaret(std::size_t offset, CaretMode mode)
{
    caret_ = offset;
    mode_ = mode;
    ClampCaret();
}

void CHexEditModel::SwitchColumn()
{
    // The digit is not remembered: going from the low digit to the characters and back lands on
    // the high digit.
    mode_ = mode_ == CaretMode::Char ? CaretMode::High : CaretMode::Char;
}

void CHexEditModel::SetTop(std::size_t top)
{
    const auto bpl = static_cast<std::size_t>(bytesPerLine_);
    // The top is kept at a line start; with 8 bytes per line, 21 becomes 16.
    top_ = top / bpl * bpl;
}

void CHexEditModel::ScrollToCaret()
{
    const auto bpl = static_cast<std::size_t>(bytesPerLine_);
    const std::size_t line = caret_ / bpl;
    const std::size_t topLine = top_ / bpl;
    const auto visible = static_cast<std::size_t>(visibleLines_);
    if (line < topLine)
        top_ = line * bpl;
    else if (line >= topLine + visible)
        top_ = (line + 1 - visible) * bpl;
}

void CHexEditModel::SetSelection(long start, long end)
{
    selStart_ = start;
    // A start of -1 is the mark for no selection, so the end is forced to match.
    selEnd_ = start == -1 ? -1 : end;
}

void CHexEditModel::NormalizeSelection()
{
    if (selStart_ > selEnd_)
        std::swap(selStart_, selEnd_);
}

std::pair<std::size_t, std::size_t> CHexEditModel::SelectedRange() const
{
    // A negative end would turn into a huge offset in the unsigned casts below.
    if (!HasSelection() || selEnd_ < 0)
        return {0, 0};
    const auto a = static_cast<std::size_t>(std::min(selStart_, selEnd_));
    const auto b = static_cast<std::size_t>(std::max(selStart_, selEnd_));
    return {std::min(a, data_.size()), std::min(b, data_.size())};
}

void CHexEditModel::SelectAll()
{
    SetSelection(0, static_cast<long>(data_.size()));
}

// ---- Keyboard ----

bool CHexEditModel::MoveCaret(int dx, int dy)
{
    if (data_.empty() || mode_ == CaretMode::None)
        return false;
    const long bpl = bytesPerLine_;
    const long old = static_cast<long>(caret_);
    long pos = old;
    CaretMode mode = mode_;
    if (mode_ == CaretMode::Char)
    {
        pos += dx;
    }
    else if (dx != 0)
    {
        // Each step goes one digit: from the high digit left to the previous byte's low digit,
        // from the low digit right to the next byte's high digit.
        for (int i = 0; i < std::abs(dx); ++i)
        {
            if (mode == CaretMode::High)
            {
                mode = CaretMode::Low;
                if (dx < 0)
                    --pos;
            }
            else
            {
                mode = CaretMode::High;
                if (dx > 0)
                    ++pos;
            }
        }
    }
    pos += static_cast<long>(dy) * bpl;
    const long length = static_cast<long>(data_.size());
    if (pos < 0)
    {
        // A move above the first line keeps the column: from offset 19 with 8 bytes per line, five
        // lines up lands on 3.
        caret_ = static_cast<std::size_t>(old % bpl);
        return caret_ != static_cast<std::size_t>(old);
    }
    if (pos >= length)
    {
        // A single line down or a step right past the end leaves the caret alone; only jumps of
        // two or more lines are pulled back into the data.
        if (dy < 2)
            return false;
        const long lastLine = (length - 1) / bpl;
        // Same column on the last line, or one line higher if that line is too short. With 20
        // bytes and 8 per line, a jump from offset 6 aims at 22, which is past the end, and
        // settles on 14.
        long target = lastLine * bpl + old % bpl;
        if (target >= length)
            target -= bpl;
        if (target < 0 || target == old)
            return false;
        caret_ = static_cast<std::size_t>(target);
        return true;
    }
    caret_ = static_cast<std::size_t>(pos);
    mode_ = mode;
    return true;
}

void CHexEditModel::Move(MoveKey key, bool shift, bool control)
{
    if (data_.empty())
        return;
    // The caret before the move becomes the fixed end of the selection, so this must run before
    // the key is handled.
    if (shift && !HasSelection())
        selStart_ = selEnd_ = static_cast<long>(caret_);
    const auto bpl = static_cast<std::size_t>(bytesPerLine_);
    const bool hex = mode_ != CaretMode::Char;
    const std::size_t page = static_cast<std::size_t>(visibleLines_) * bpl;
    switch (key)
    {
    case MoveKey::Left:
        MoveCaret(control ? -2 : -1, 0);
        break;
    case MoveKey::Right:
        MoveCaret(control ? 2 : 1, 0);
        break;
    case MoveKey::Up:
        MoveCaret(0, -1);
        break;
    case MoveKey::Down:
        MoveCaret(0, 1);
        break;
    case MoveKey::PageUp:
        MoveCaret(0, -visibleLines_);
        // Compared before subtracting because the offsets are unsigned and would wrap below zero.
        SetTop(top_ > page ? top_ - page : 0);
        break;
    case MoveKey::PageDown:
        MoveCaret(0, visibleLines_);
        SetTop(top_ + page);
        break;
    case MoveKey::Home:
        caret_ = control ? 0 : caret_ / bpl * bpl;
        if (hex)
            mode_ = CaretMode::High;
        break;
    case MoveKey::End:
        caret_ = control ? data_.size() - 1 : caret_ / bpl * bpl + bpl - 1;
        if (caret_ >= data_.size())
            caret_ = data_.size() - 1;
        if (hex)
            mode_ = CaretMode::Low;
        break;
    }
    if (shift)
    {
        selEnd_ = static_cast<long>(caret_);
        // In the hexadecimal column the byte under the caret belongs to a forward selection.
        // Shift+Right from the high digit of byte 4 only reaches its low digit, yet selects [4,
        // 5). In the character column the caret moves to 5 and the end needs no addition.
        if (mode_ != CaretMode::Char && selStart_ <= selEnd_)
            ++selEnd_;
    }
    else
    {
        selStart_ = selEnd_ = -1;
    }
    // Page keys may leave the top past the data; the caret's line always shows.
    const std::size_t lines = (data_.size() + bpl - 1) / bpl;
    const auto visible = static_cast<std::size_t>(visibleLines_);
    // Keeps the last page full: 100 bytes at 8 per line make 13 lines, so with 5 visible the top
    // is at most 8 * 8 = 64. ScrollToCaret has to follow, since this limit ignores the caret.
    if (top_ / bpl + visible > lines)
        top_ = lines > visible ? (lines - visible) * bpl : 0;
    ScrollToCaret();
}

bool CHexEditModel::Type(char ch)
{
    if (data_.empty() || !editable)
        return false;
    selStart_ = selEnd_ = -1;
    if (caret_ >= data_.size())
        return false;
    std::uint8_t& byte = data_[caret_];
    if (mode_ == CaretMode::Char)
    {
        byte = static_cast<std::uint8_t>(ch);
    }
    else if (mode_ == CaretMode::High || mode_ == CaretMode::Low)
    {
        int value;
        if (ch >= '0' && ch <= '9')
            value = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            value = ch - 'a' + 10;
        else
            return false;
        // Replaces one half of the byte and keeps the other: typing 'a' on the high digit of 3C
        // gives AC.
        if (mode_ == CaretMode::High)
            byte = static_cast<std::uint8_t>((byte & 0x0f) | (value << 4));
        else
            byte = static_cast<std::uint8_t>((byte & 0xf0) | value);
    }
    else
    {
        return false;
    }
    // In the hexadecimal column this goes to the low digit first and then to the next byte. On the
    // last low digit the caret cannot advance, and the next digit typed overwrites the same one;
    // the result is still true because the byte was written.
    MoveCaret(1, 0);
    ScrollToCaret();
    return true;
}

bool CHexEditModel::Backspace()
{
    if (data_.empty() || !editable || !resizable || caret_ == 0)
        return false;
    // Removes the whole byte before the caret's byte, whichever digit the caret is on. The
    // position is saved because DeleteRange only clamps the caret and does not move it back with
    // the data.
    const std::size_t at = caret_ - 1;
    if (!DeleteRange(at, at + 1))
        return false;
    caret_ = at;
    ClampCaret();
    ScrollToCaret();
    return true;
}

std::size_t CHexEditModel::InsertionPoint() const
{
    return std::min(caret_ + (mode_ == CaretMode::Low ? 1 : 0), data_.size());
}

bool CHexEditModel::InsertKey()
{
    if (data_.empty() || !editable || !resizable)
        return false;
    NormalizeSelection();
    const auto [lo, hi] = SelectedRange();
    // The selection only supplies the count here; its bytes stay, and the zeros go in at the
    // caret. The count must be read before InsertBytes clears the selection.
    const std::size_t count = hi > lo ? hi - lo : 1;
    return InsertBytes(InsertionPoint(), count, nullptr);
}

bool CHexEditModel::DeleteKey()
{
    if (data_.empty() || !editable || !resizable)
        return false;
    if (HasSelection())
        return Clear();
    if (caret_ >= data_.size())
        return false;
    return DeleteRange(caret_, caret_ + 1);
}

// ---- Editing operations ----

bool CHexEditModel::DeleteRange(std::size_t start, std::size_t end)
{
    if (!editable || !resizable || data_.empty())
        return false;
    if (start > end)
        std::swap(start, end);
    // Clamping comes before the equality test, so a range wholly past the data counts as empty and
    // returns false.
    start = std::min(start, data_.size());
    end = std::min(end, data_.size());
    if (start == end)
        return false;
    data_.erase(data_.begin() + static_cast<std::ptrdiff_t>(start),
                data_.begin() + static_cast<std::ptrdiff_t>(end));
    selStart_ = selEnd_ = -1;
    // The caret keeps its numeric offset, so after a removal in front of it, it stands on a
    // different byte; it is pulled back only when it falls past the end.
    ClampCaret();
    return true;
}

bool CHexEditModel::InsertBytes(std::size_t position, std::size_t count, const std::uint8_t* bytes)
{
    // Position equal to the length appends, which also lets bytes enter an empty block. The source
    // must not point into this model's own data, since the insertion may move that storage.
    if (!editable || !resizable || position > data_.size() || count == 0)
        return false;
    const auto at = data_.begin() + static_cast<std::ptrdiff_t>(position);
    if (bytes != nullptr)
        data_.insert(at, bytes, bytes + count);
    else
        data_.insert(at, count, std::uint8_t{0});
    selStart_ = selEnd_ = -1;
    return true;
}

bool CHexEditModel::OverwriteBytes(std::size_t position, std::size_t count, const std::uint8_t* bytes)
{
    if (!editable || data_.empty() || bytes == nullptr || position >= data_.size())
        return false;
    // The position check above keeps this subtraction from wrapping. Writing 5 bytes at offset 8
    // of 10 stores 2.
    const std::size_t n = std::min(count, data_.size() - position);
    std::copy(bytes, bytes + n, data_.begin() + static_cast<std::ptrdiff_t>(position));
    return n > 0;
}

bool CHexEditModel::Clear()
{
    NormalizeSelection();
    const auto [lo, hi] = SelectedRange();
    return DeleteRange(lo, hi);
}

std::vector<std::uint8_t> CHexEditModel::SelectedBytes() const
{
    const auto [lo, hi] = SelectedRange();
    return {data_.begin() + static_cast<std::ptrdiff_t>(lo), data_.begin() + static_cast<std::ptrdiff_t>(hi)};
}

std::string CHexEditModel::SelectedText() const
{
    return CopyText(SelectedBytes(), mode_ == CaretMode::Char);
}

bool CHexEditModel::Paste(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty() || !editable)
        return false;
    // DeleteRange may clamp the caret before the new bytes arrive. With 10 bytes, caret 9 and [4,
    // 10) selected, the removal pulls it to 3; after 6 bytes are inserted, the saved 9 is valid
    // again. ClampCaret at the end covers a shorter replacement.
    const std::size_t caret = caret_;
    const CaretMode mode = mode_;
    NormalizeSelection();
    bool done;
    if (!HasSelection())
    {
        const std::size_t at = InsertionPoint();
        done = resizable ? InsertBytes(at, bytes.size(), bytes.data())
                         : OverwriteBytes(at, bytes.size(), bytes.data());
    }
    else
    {
        const auto [lo, hi] = SelectedRange();
        // The result is ignored because an empty selection removes nothing and the bytes still go
        // in at its position.
        DeleteRange(lo, hi);
        done = InsertBytes(lo, bytes.size(), bytes.data());
        selStart_ = selEnd_ = -1;
    }
    caret_ = caret;
    mode_ = mode;
    ClampCaret();
    return done;
}

// ---- Geometry ----

int FitBytesPerLine(int cells, const HexColumns& columns)
{
    const int g = columns.group;
    int perGroup = 0;
    if (columns.showHex)
        perGroup += columns.GroupCells();
    if (columns.showChars)
        perGroup += g;
    // With both columns hidden there is nothing to divide by, so one group is the answer.
    if (perGroup == 0)
        return g;
    // With groups of 2 and both columns shown, a group takes 5 + 2 = 7 cells, so 40 cells hold 5
    // groups, or 10 bytes.
    return std::max(1, cells / perGroup) * g;
}

std::string AddressText(std::size_t lineStart, int group, long base, bool wide)
{
    // Addresses count groups, not bytes: line start 32 with groups of 2 and base 0x100 gives
    // 0x110, shown as "0110" in the narrow form. Higher digits that do not fit the width are
    // dropped.
    const unsigned long value = lineStart / static_cast<std::size_t>(group) +
                                static_cast<unsigned long>(base);
    const int digits = wide ? 8 : 4;
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i)
        text[static_cast<std::size_t>(i)] = kDigits[(value >> (4 * (digits - 1 - i))) & 0x0f];
    return text;
}

Cell CaretCell(const HexColumns& columns, std::size_t top, std::size_t offset, CaretMode mode)
{
    const auto bpl = static_cast<std::size_t>(columns.bytesPerLine);
    // An offset before the top is drawn at the first cell instead of wrapping to a huge distance.
    const std::size_t rel = offset >= top ? offset - top : 0;
    Cell cell;
    cell.line = static_cast<int>(rel / bpl);
    const int col = static_cast<int>(rel % bpl);
    if (mode == CaretMode::Char)
    {
        cell.x = columns.CharX() + col;
    }
    else
    {
        // Whole groups before the byte bring their blanks along, then each byte adds two digits.
        // With a wide address, groups of 2 and 8 bytes per line, offset 5 at top 0 gives 9 + 2 * 5
        // + 2 * 1 = 21, and 22 for the low digit.
        cell.x = columns.HexX() + col / columns.group * columns.GroupCells() + 2 * (col % columns.group) +
                 (mode == CaretMode::Low ? 1 : 0);
    }
    return cell;
}

std::optional<Hit> HitCell(const HexColumns& columns, std::size_t top, std::size_t length, int x, int line)
{
    if (x < 0 || line < 0)
        return std::nullopt;
    const auto bpl = static_cast<std::size_t>(columns.bytesPerLine);
    const std::size_t lineStart = top + static_cast<std::size_t>(line) * bpl;
    if (lineStart >= length)
        return std::nullopt;
    Hit hit;
    if (x < columns.HexX())
    {
        // The mode keeps its default here; inAddress tells the caller that no digit or character
        // was hit.
        hit.offset = lineStart;
        hit.inAddress = true;
        return hit;
    }
    if (columns.showHex && x < columns.CharX())
    {
        const int rel = x - columns.HexX();
        const int group = rel / columns.GroupCells();
        // The blank after a group counts as its last digit.
        const int cell = std::min(rel % columns.GroupCells(), columns.group * 2 - 1);
        // Undoes the CaretCell sum: x = 21 with the hexadecimal column at 9 is 12 cells in, so
        // group 2, cell 2, which is byte 2 * 2 + 1 = 5 of the line, high digit.
        hit.offset = lineStart + static_cast<std::size_t>(group * columns.group + cell / 2);
        hit.mode = cell % 2 == 0 ? CaretMode::High : CaretMode::Low;
    }
    else if (columns.showChars && x < columns.TotalCells())
    {
        hit.offset = lineStart + static_cast<std::size_t>(x - columns.CharX());
        hit.mode = CaretMode::Char;
    }
    else
    {
        return std::nullopt;
    }
    // The last line may be short, so cells after its final byte hit nothing even though the line
    // itself exists.
    if (hit.offset >= length)
        return std::nullopt;
    return hit;
}

} // namespace hexedit
