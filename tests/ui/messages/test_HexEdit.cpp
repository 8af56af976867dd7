// The hex view as a widget: real keys and clicks on computed cells, and the clipboard round trip.
#include "ui/messages/HexEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <vector>

namespace
{

using hexedit::CaretMode;
using Bytes = std::vector<std::uint8_t>;

class HexEditWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hex.resize(640, 200);
        hex.SetBytesPerRow(8);
        hex.SetData(bytes.data(), bytes.size());
        hex.show();
        hex.setFocus();
        QApplication::clipboard()->clear();
    }

    void Click(std::size_t offset, CaretMode mode, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, modifiers, hex.CellCentre(offset, mode));
    }

    Bytes bytes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
    CHexEdit hex;
};

TEST_F(HexEditWidget, ClicksAndKeysEditTheBytes)
{
    QSignalSpy selected(&hex, &CHexEdit::ByteSelected);
    QSignalSpy edited(&hex, &CHexEdit::Edited);

    // A click on the second line's third byte (high digit), then 'f' and 'F'.
    Click(10, CaretMode::High);
    EXPECT_EQ(hex.Model().Caret(), 10u);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toLongLong(), 10);
    QTest::keyClick(&hex, 'F');
    EXPECT_EQ(hex.Data()[10], 0x1a);
    EXPECT_EQ(edited.count(), 0);
    QTest::keyClick(&hex, 'f');
    EXPECT_EQ(hex.Data()[10], 0xfa);
    EXPECT_TRUE(hex.IsModified());
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(hex.Model().Mode(), CaretMode::Low);

    // A click in the character column and a typed letter.
    Click(3, CaretMode::Char);
    EXPECT_EQ(hex.Model().Mode(), CaretMode::Char);
    QTest::keyClicks(&hex, "Q");
    EXPECT_EQ(hex.Data()[3], 'Q');

    // Shift+Right twice from the high digit of byte 4 selects it; Delete removes it.
    Click(4, CaretMode::High);
    QTest::keyClick(&hex, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(hex.Model().SelectedRange(), std::make_pair(std::size_t{4}, std::size_t{5}));
    QTest::keyClick(&hex, Qt::Key_Delete);
    EXPECT_EQ(hex.Data().size(), 15u);
    EXPECT_EQ(hex.Data()[4], 0x15);

    // Shift+click extends a selection from the caret.
    Click(1, CaretMode::High);
    Click(2, CaretMode::Low, Qt::ShiftModifier);
    EXPECT_EQ(hex.Model().SelectedRange(), std::make_pair(std::size_t{1}, std::size_t{3}));

    // Ctrl+Tab switches the caret's column; Insert adds a zero byte at the caret.
    Click(0, CaretMode::High);
    QTest::keyClick(&hex, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(hex.Model().Mode(), CaretMode::Char);
    QTest::keyClick(&hex, Qt::Key_Insert);
    EXPECT_EQ(hex.Data().size(), 16u);
    EXPECT_EQ(hex.Data()[0], 0x00);
}

TEST_F(HexEditWidget, DragFromRightToLeftCopiesInAscendingOrder)
{
    QSignalSpy selected(&hex, &CHexEdit::ByteSelected);
    const QPoint from = hex.CellCentre(6, CaretMode::High);
    const QPoint to = hex.CellCentre(2, CaretMode::High);
    QTest::mousePress(hex.viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), hex.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(hex.viewport(), &move);
    QTest::mouseRelease(hex.viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(hex.Model().SelectedRange(), std::make_pair(std::size_t{2}, std::size_t{6}));
    // The press reports the caret, the release the selection's lower end.
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(1).at(0).toLongLong(), 2);
    QTest::keyClick(&hex, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->data(CHexEdit::kBinaryMimeType), QByteArray("\x12\x13\x14\x15"));
    EXPECT_EQ(mime->text(), QString("12 13 14 15 "));
}

TEST_F(HexEditWidget, ClipboardRoundTripInsertsExactlyTheBytes)
{
    // Bytes copied by the view come back as they were (the binary form wins over the text).
    hex.MarkRange(14, 2);
    hex.Copy();
    hex.MarkRange(0, 0);
    Click(0, CaretMode::High);
    QTest::keyClick(&hex, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(hex.Data().size(), 18u);
    EXPECT_EQ(Bytes(hex.Data().begin(), hex.Data().begin() + 3), (Bytes{0x1e, 0x1f, 0x10}));

    // A text alone pastes its characters: no terminating zero, no hexadecimal reading of the digits.
    QApplication::clipboard()->setText("AB 01");
    Click(2, CaretMode::Low);
    QTest::keyClick(&hex, Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_EQ(hex.Data().size(), 23u);
    EXPECT_EQ(Bytes(hex.Data().begin() + 3, hex.Data().begin() + 8), (Bytes{'A', 'B', ' ', '0', '1'}));
    EXPECT_EQ(hex.Data()[8], 0x11);

    // Cut takes the bytes away and puts them on the clipboard.
    hex.MarkRange(3, 5);
    QTest::keyClick(&hex, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(hex.Data().size(), 18u);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(CHexEdit::kBinaryMimeType), QByteArray("AB 01"));

    // A read-only view still copies but never changes.
    hex.SetEditable(false);
    QTest::keyClick(&hex, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(&hex, "ab");
    EXPECT_EQ(hex.Data().size(), 18u);
}

} // namespace
