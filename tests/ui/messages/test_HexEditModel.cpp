// The hex view's editing model on its own: edits at every place, caret moves, selections, copied
// texts, the changed-byte rules against the baseline, and the cell geometry.
#include "ui/messages/HexEditModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{

using hexedit::CaretMode;
using hexedit::CHexEditModel;
using hexedit::MoveKey;
using Bytes = std::vector<std::uint8_t>;

// Each value is 0x10 plus the byte's offset, so a moved, lost or doubled byte shows at once in an
// expected list.
const Bytes kSix = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};

// The bytes handed over here become both the data and the baseline that later edits are compared
// with. Each call builds a new model, so assigning the result to an existing variable also puts
// flags such as resizable and editable back to their defaults. A braced argument is gone once the
// calling statement ends, while the model is used further.
CHexEditModel Loaded(const Bytes& bytes = kSix)
{
    CHexEditModel model;
    model.SetData(bytes.data(), bytes.size());
    return model;
}

// One row of the edit table: place the caret, run the edit, then compare its return value with
// changes and the whole data with expected. A refused edit has changes false and expects the bytes
// it started with.
struct EditCase
{
    const char* name;
    std::size_t caret;
    CaretMode mode;
    std::function<bool(CHexEditModel&)> edit;
    bool changes;
    Bytes expected;
};

TEST(HexEditModel, EditsAtStartMiddleAndEnd)
{
    // The lambdas in the table capture these two by reference, so they must stay in scope until
    // the loop below has run.
    const Bytes one = {0xAA};
    const Bytes two = {0xAA, 0xBB};
    // The caret's digit decides where new bytes go: on a high digit before the byte, on a low
    // digit after it, so a low caret on byte 2 puts the zero at offset 3. DeleteRange takes a
    // start and an end that is left out: (1, 3) removes bytes 1 and 2, and (4, 100) removes 4 and
    // 5. Offset 6, the length, is still a valid place to insert but not to overwrite.
    const std::vector<EditCase> cases = {
        {"insert key at start", 0, CaretMode::High, [](auto& m) { return m.InsertKey(); }, true,
         {0x00, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
        {"insert key on a low digit goes after the byte", 2, CaretMode::Low, [](auto& m) { return m.InsertKey(); },
         true, {0x10, 0x11, 0x12, 0x00, 0x13, 0x14, 0x15}},
        {"insert key after the last byte", 5, CaretMode::Low, [](auto& m) { return m.InsertKey(); }, true,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x00}},
        {"delete key at start", 0, CaretMode::High, [](auto& m) { return m.DeleteKey(); }, true,
         {0x11, 0x12, 0x13, 0x14, 0x15}},
        {"delete key in the middle", 3, CaretMode::Char, [](auto& m) { return m.DeleteKey(); }, true,
         {0x10, 0x11, 0x12, 0x14, 0x15}},
        {"delete key at the end", 5, CaretMode::High, [](auto& m) { return m.DeleteKey(); }, true,
         {0x10, 0x11, 0x12, 0x13, 0x14}},
        {"backspace at start does nothing", 0, CaretMode::High, [](auto& m) { return m.Backspace(); }, false, kSix},
        {"backspace in the middle", 3, CaretMode::High, [](auto& m) { return m.Backspace(); }, true,
         {0x10, 0x11, 0x13, 0x14, 0x15}},
        {"backspace at the end", 5, CaretMode::High, [](auto& m) { return m.Backspace(); }, true,
         {0x10, 0x11, 0x12, 0x13, 0x15}},
        {"type a character at start", 0, CaretMode::Char, [](auto& m) { return m.Type('A'); }, true,
         {0x41, 0x11, 0x12, 0x13, 0x14, 0x15}},
        {"type a low digit in the middle", 2, CaretMode::Low, [](auto& m) { return m.Type('c'); }, true,
         {0x10, 0x11, 0x1C, 0x13, 0x14, 0x15}},
        {"type a high digit at the end", 5, CaretMode::High, [](auto& m) { return m.Type('9'); }, true,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x95}},
        {"upper-case digits are not typed", 2, CaretMode::High, [](auto& m) { return m.Type('F'); }, false, kSix},
        {"insert bytes at start", 0, CaretMode::High,
         [&](auto& m) { return m.InsertBytes(0, two.size(), two.data()); }, true,
         {0xAA, 0xBB, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
        {"insert bytes at the end", 0, CaretMode::High,
         [&](auto& m) { return m.InsertBytes(6, two.size(), two.data()); }, true,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0xAA, 0xBB}},
        {"insert bytes past the end is refused", 0, CaretMode::High,
         [&](auto& m) { return m.InsertBytes(7, one.size(), one.data()); }, false, kSix},
        {"overwrite at start", 0, CaretMode::High,
         [&](auto& m) { return m.OverwriteBytes(0, two.size(), two.data()); }, true,
         {0xAA, 0xBB, 0x12, 0x13, 0x14, 0x15}},
        {"overwrite at the end stops at the data's end", 0, CaretMode::High,
         [&](auto& m) { return m.OverwriteBytes(5, two.size(), two.data()); }, true,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0xAA}},
        {"overwrite past the end is refused", 0, CaretMode::High,
         [&](auto& m) { return m.OverwriteBytes(6, one.size(), one.data()); }, false, kSix},
        {"delete range in the middle", 0, CaretMode::High, [](auto& m) { return m.DeleteRange(1, 3); }, true,
         {0x10, 0x13, 0x14, 0x15}},
        {"delete range reaching past the end is clamped", 0, CaretMode::High,
         [](auto& m) { return m.DeleteRange(4, 100); }, true, {0x10, 0x11, 0x12, 0x13}},
        {"paste at the caret inserts exactly the bytes", 3, CaretMode::High,
         [&](auto& m) { return m.Paste(two); }, true, {0x10, 0x11, 0x12, 0xAA, 0xBB, 0x13, 0x14, 0x15}},
        {"paste on the last low digit appends", 5, CaretMode::Low, [&](auto& m) { return m.Paste(two); }, true,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0xAA, 0xBB}},
    };
    for (const EditCase& c : cases)
    {
        // A fresh model for each row keeps one edit from showing up in the next row's result.
        CHexEditModel model = Loaded();
        model.SetCaret(c.caret, c.mode);
        EXPECT_EQ(c.edit(model), c.changes) << c.name;
        EXPECT_EQ(model.Data(), c.expected) << c.name;
        // The caret must stay on an existing byte. Deleting byte 5 of six leaves offsets 0 to 4,
        // so a caret left at 5 would fail here. No row empties the data, which is why the strict
        // comparison can hold for all of them.
        EXPECT_LT(model.Caret(), model.Length()) << c.name;
    }
}

TEST(HexEditModel, SelectionEditsReplaceTheSelectedBytes)
{
    const Bytes two = {0xAA, 0xBB};
    // Made right to left: the lower to the higher end counts.
    CHexEditModel model = Loaded();
    model.SetCaret(1, CaretMode::High);
    // The ends are 4 and 1 and the higher one is left out, so the selection covers bytes 1, 2 and
    // 3.
    model.SetSelection(4, 1);
    EXPECT_EQ(model.SelectedBytes(), (Bytes{0x11, 0x12, 0x13}));
    // With a selection the Insert key adds as many zero bytes as are selected, in front of them,
    // and keeps the selected bytes: three zeros turn six bytes into nine.
    EXPECT_TRUE(model.InsertKey());
    EXPECT_EQ(model.Data(), (Bytes{0x10, 0x00, 0x00, 0x00, 0x11, 0x12, 0x13, 0x14, 0x15}));
    EXPECT_FALSE(model.HasSelection());

    model = Loaded();
    model.SetSelection(1, 4);
    // Paste does replace the selection: three bytes go and two come, so the length falls from six
    // to five.
    EXPECT_TRUE(model.Paste(two));
    EXPECT_EQ(model.Data(), (Bytes{0x10, 0xAA, 0xBB, 0x14, 0x15}));
    EXPECT_FALSE(model.HasSelection());

    model = Loaded();
    // An end of 6 equals the length, which is how a selection includes the last byte.
    model.SetSelection(5, 6);
    EXPECT_TRUE(model.DeleteKey());
    EXPECT_EQ(model.Data(), (Bytes{0x10, 0x11, 0x12, 0x13, 0x14}));
    // The caret was not placed before this deletion and is expected at 0, not where the byte was
    // removed.
    EXPECT_EQ(model.Caret(), 0u);

    // A control that may not change its length overwrites from the caret and never grows.
    model = Loaded();
    model.resizable = false;
    model.SetCaret(4, CaretMode::High);
    // Only two of the three bytes fit from offset 4. The third is dropped, and the call still
    // reports a change.
    EXPECT_TRUE(model.Paste({0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(model.Data(), (Bytes{0x10, 0x11, 0x12, 0x13, 0xAA, 0xBB}));
    // Both keys would change the length, so they are refused and return false.
    EXPECT_FALSE(model.InsertKey());
    EXPECT_FALSE(model.DeleteKey());

    // A read-only control changes nothing.
    model = Loaded();
    model.editable = false;
    EXPECT_FALSE(model.Type('1'));
    EXPECT_FALSE(model.Paste(two));
    EXPECT_FALSE(model.InsertKey());
    EXPECT_EQ(model.Data(), kSix);
}

TEST(HexEditModel, ModifiedAndBoldAgainstTheBaseline)
{
    CHexEditModel model = Loaded();
    EXPECT_FALSE(model.IsModified());
    model.SetCaret(2, CaretMode::High);
    // Typing on the high digit replaces only the upper half of the byte: 0x12 becomes 0xF2.
    EXPECT_TRUE(model.Type('f'));
    EXPECT_EQ(model.Data()[2], 0xF2);
    EXPECT_TRUE(model.IsModified());
    EXPECT_TRUE(model.IsGroupChanged(2));
    EXPECT_FALSE(model.IsGroupChanged(0));
    EXPECT_TRUE(model.IsCharChanged(2));
    EXPECT_FALSE(model.IsCharChanged(3));
    // The pair is a start and a count, here one byte at offset 2, unlike SelectedRange, which
    // gives a start and an end.
    EXPECT_EQ(model.ChangedRange(0), std::make_pair(std::size_t{2}, std::size_t{1}));

    // Edited back to its first value: nothing modified.
    model.SetCaret(2, CaretMode::High);
    // The caret had to be set again because typing moves it. The '1' turns 0xF2 back into 0x12,
    // which shows that the modified state follows from comparing the bytes, not from an edit
    // having taken place.
    EXPECT_TRUE(model.Type('1'));
    EXPECT_FALSE(model.IsModified());
    EXPECT_FALSE(model.ChangedRange(0));

    // An inserted zero at the end: modified; the byte past the baseline is bold as a character.
    model.SetCaret(5, CaretMode::Low);
    EXPECT_TRUE(model.InsertKey());
    EXPECT_TRUE(model.IsModified());
    // The baseline has offsets 0 to 5, so byte 6 has nothing to be compared with and counts as
    // changed even though its value is zero.
    EXPECT_TRUE(model.IsCharChanged(6));
    EXPECT_EQ(model.ChangedRange(0), std::make_pair(std::size_t{6}, std::size_t{1}));

    // Inserting a copy of the first bytes keeps the first bytes equal but the length differs.
    model = Loaded({0x00, 0x00});
    // The data becomes three zeros against a baseline of two. Comparing only the shared bytes
    // would find no difference.
    EXPECT_TRUE(model.InsertKey());
    EXPECT_TRUE(model.IsModified());

    // Without a baseline nothing counts as modified.
    CHexEditModel empty;
    empty.SetData(nullptr, 0);
    EXPECT_FALSE(empty.IsModified());
    // With no byte under the caret, typing and deleting must both refuse and return false.
    EXPECT_FALSE(empty.Type('1'));
    EXPECT_FALSE(empty.DeleteKey());
}

TEST(HexEditModel, CaretMovesAndShiftSelection)
{
    // Sixteen bytes, eight per line, three lines visible.
    Bytes bytes(20);
    // Each byte holds its own offset, so a selected text names the bytes it came from. At eight
    // per line the twenty bytes start lines at 0, 8 and 16, and the last line holds only 16 to 19.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    CHexEditModel model = Loaded(bytes);
    model.SetVisibleLines(2);

    // Shift+Right from the high digit of byte 4 selects byte 4 alone.
    model.SetCaret(4, CaretMode::High);
    // The second argument stands for Shift, the third for Control. One step moves by a single
    // digit, yet the selection takes the whole byte.
    model.Move(MoveKey::Right, true, false);
    EXPECT_EQ(model.SelectedRange(), std::make_pair(std::size_t{4}, std::size_t{5}));
    EXPECT_EQ(model.SelectedText(), "04 ");
    model.Move(MoveKey::Right, true, false);
    EXPECT_EQ(model.SelectedRange(), std::make_pair(std::size_t{4}, std::size_t{6}));
    // A move without Shift drops the selection.
    model.Move(MoveKey::Left, false, false);
    EXPECT_FALSE(model.HasSelection());

    // from and mode place the caret, to and toMode are where it must end up after the key.
    struct MoveCase
    {
        std::size_t from;
        CaretMode mode;
        MoveKey key;
        bool control;
        std::size_t to;
        CaretMode toMode;
    };
    // On digits a plain step goes half a byte; with Control, or in the character column, it goes a
    // whole one. Home lands on a high digit and End on a low one, while the character column keeps
    // its mode. A page step moves one line here, 6 to 14, and a target past the data, such as 14 +
    // 8 = 22, leaves the caret in place.
    const MoveCase moves[] = {
        {4, CaretMode::High, MoveKey::Left, false, 3, CaretMode::Low},
        {4, CaretMode::Low, MoveKey::Right, false, 5, CaretMode::High},
        {4, CaretMode::High, MoveKey::Right, true, 5, CaretMode::High},
        {0, CaretMode::High, MoveKey::Left, false, 0, CaretMode::High},
        {19, CaretMode::Low, MoveKey::Right, false, 19, CaretMode::Low},
        {4, CaretMode::Char, MoveKey::Right, false, 5, CaretMode::Char},
        {3, CaretMode::Char, MoveKey::Up, false, 3, CaretMode::Char},
        {14, CaretMode::Char, MoveKey::Down, false, 14, CaretMode::Char}, // no line 2 byte 22
        {10, CaretMode::Low, MoveKey::Home, false, 8, CaretMode::High},
        {10, CaretMode::Low, MoveKey::Home, true, 0, CaretMode::High},
        {10, CaretMode::High, MoveKey::End, false, 15, CaretMode::Low},
        {17, CaretMode::High, MoveKey::End, false, 19, CaretMode::Low},
        {1, CaretMode::Char, MoveKey::End, true, 19, CaretMode::Char},
        {6, CaretMode::Char, MoveKey::PageDown, false, 14, CaretMode::Char},
        {14, CaretMode::Char, MoveKey::PageDown, false, 14, CaretMode::Char},
        {9, CaretMode::Char, MoveKey::PageUp, false, 1, CaretMode::Char},
    };
    for (const MoveCase& m : moves)
    {
        // The rows share one model, so the scroll position left by one row carries over into the
        // next; only the caret and its mode are set anew.
        model.SetCaret(m.from, m.mode);
        model.Move(m.key, false, m.control);
        EXPECT_EQ(model.Caret(), m.to) << "from " << m.from << " key " << static_cast<int>(m.key);
        EXPECT_EQ(model.Mode(), m.toMode) << "from " << m.from << " key " << static_cast<int>(m.key);
        // The caret's line is always shown.
        EXPECT_LE(model.Top(), model.Caret());
        // Top is a byte offset, and two visible lines of eight bytes make the 16.
        EXPECT_LT(model.Caret(), model.Top() + 16);
    }

    // Typing into the last byte leaves the caret on it.
    model.SetCaret(19, CaretMode::Low);
    EXPECT_TRUE(model.Type('a'));
    EXPECT_EQ(model.Caret(), 19u);
    model.SetCaret(19, CaretMode::Char);
    EXPECT_TRUE(model.Type('z'));
    EXPECT_EQ(model.Caret(), 19u);
}

TEST(HexEditModel, CopiedTexts)
{
    // The values mix printable characters with 0x00, 0x7f and 0xff, which the character form shows
    // as dots; the blank counts as printable and stays.
    const Bytes bytes = {'A', 0x00, 'z', 0x7f, 0xff, ' '};
    EXPECT_EQ(hexedit::CopyText(bytes, true), "A.z.. ");
    // The hexadecimal form uses upper-case digits and puts a blank after each byte, the last one
    // included.
    EXPECT_EQ(hexedit::CopyText(bytes, false), "41 00 7A 7F FF 20 ");

    CHexEditModel model = Loaded(bytes);
    // The caret's column picks the form of the copied text: characters here, but digits such as
    // "04 " when the caret is on a digit.
    model.SetCaret(0, CaretMode::Char);
    model.SetSelection(3, 0);
    EXPECT_EQ(model.SelectedText(), "A.z");
    model.SelectAll();
    EXPECT_EQ(model.SelectedBytes(), bytes);
}

TEST(HexEditModel, AddressesAndCellGeometry)
{
    // Sixteen bytes at eight per line: the second line's address counts groups of two.
    EXPECT_EQ(hexedit::AddressText(0, 2, 0, true), "00000000");
    EXPECT_EQ(hexedit::AddressText(8, 2, 0, true), "00000004");
    // Offset 8 is group 2 at four bytes a group, and the base 0x10 makes it 0x12. The last
    // argument chooses between eight digits and four.
    EXPECT_EQ(hexedit::AddressText(8, 4, 0x10, false), "0012");

    hexedit::HexColumns columns;
    // Address (9 cells), four groups of four digits and a blank, then eight characters.
    EXPECT_EQ(columns.HexX(), 9);
    EXPECT_EQ(columns.CharX(), 9 + 4 * 5);
    // Byte 3 lies in the second group: 9 for the address, 5 for the first group and its blank, 2
    // for byte 2's digits and 1 to reach the low digit, which gives cell 17.
    EXPECT_EQ(hexedit::CaretCell(columns, 0, 3, CaretMode::Low).x, 9 + 5 + 2 + 1);
    // A group of two bytes needs seven cells: four digits, a blank and two characters. So 28 cells
    // hold four groups, the address not being counted in. A width too small for even one group
    // still gives one.
    EXPECT_EQ(hexedit::FitBytesPerLine(7 * 4, columns), 8);
    EXPECT_EQ(hexedit::FitBytesPerLine(3, columns), 2);

    // Every byte and mode hit-tests back to itself, in both group sizes and from a scrolled top.
    for (int group : {2, 4})
    {
        columns.group = group;
        columns.bytesPerLine = 4 * group;
        const std::size_t length = 45;
        // The view starts one line down, so the loop begins at top; earlier bytes lie above the
        // first visible line.
        const std::size_t top = static_cast<std::size_t>(columns.bytesPerLine);
        for (std::size_t offset = top; offset < length; ++offset)
        {
            for (CaretMode mode : {CaretMode::Char, CaretMode::High, CaretMode::Low})
            {
                const hexedit::Cell cell = hexedit::CaretCell(columns, top, offset, mode);
                const auto hit = hexedit::HitCell(columns, top, length, cell.x, cell.line);
                // The result is dereferenced next, so a miss has to end the test here.
                ASSERT_TRUE(hit) << group << " " << offset;
                EXPECT_EQ(hit->offset, offset);
                EXPECT_EQ(hit->mode, mode);
            }
        }
        // The blank after a group counts as its last digit; cells past the data miss.
        const auto blank = hexedit::HitCell(columns, 0, length, columns.HexX() + group * 2, 0);
        ASSERT_TRUE(blank);
        // For groups of two the blank is cell 9 + 4 = 13, and it belongs to byte 1, the last of
        // the first group.
        EXPECT_EQ(blank->offset, static_cast<std::size_t>(group - 1));
        EXPECT_EQ(blank->mode, CaretMode::Low);
        EXPECT_FALSE(hexedit::HitCell(columns, 0, length, columns.CharX() + 7, 5));
        // TotalCells is the first cell to the right of the line, so it hits nothing.
        EXPECT_FALSE(hexedit::HitCell(columns, 0, length, columns.TotalCells(), 0));
        // A cell in the address column still gives a hit, marked by inAddress, so callers have to
        // look at that flag.
        EXPECT_TRUE(hexedit::HitCell(columns, 0, length, 1, 0)->inAddress);
    }
}

} // namespace
