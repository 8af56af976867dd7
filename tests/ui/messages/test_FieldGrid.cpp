// The field grid: the cell editor's filter, the editor's end, the icon rule, the model's structure, and
// a grid bound to a hex view on a real NMEA sentence and on TBP frames of both variants.
#include "ui/messages/FieldGrid.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "messages/CoreHooks.h"
#include "messages/MsgDesc.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaSentence.h"
#include "protocols/tbp/TbpMsg.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/TestInput.h"
#include "tools/tbpgen/TbpGen.h"
#include "ui/messages/HexEdit.h"

namespace
{

// ---- Cell filter ----

TEST(CellFilter, TypedCharacters)
{
    CellFilter plain;
    plain.maxLength = 4;
    CellFilter integer;
    integer.SetNumeric(true, false);
    CellFilter decimal;
    decimal.SetNumeric(true, true);
    CellFilter time;
    time.SetTime();

    struct Case
    {
        const char* name;
        const CellFilter& filter;
        std::string text;
        int caret;
        bool selection;
        char ch;
        bool accepted;
    };
    const Case cases[] = {
        {"full text, selected: replaced", plain, "abcd", 0, true, '7', true},
        {"full text, nothing selected: dropped", plain, "abcd", 4, false, '7', false},
        {"backspace on a full text", plain, "abcd", 4, false, '\b', true},
        {"free text takes anything", plain, "ab", 2, false, '#', true},
        {"decimal: point into a text without separator", decimal, "12", 2, false, '.', true},
        {"decimal: comma into a text with a point", decimal, "1.2", 3, false, ',', false},
        {"decimal: a letter", decimal, "1", 1, false, 'a', false},
        {"integer: 0", integer, "", 0, false, '0', true},
        {"integer: x after a leading 0", integer, "0", 1, false, 'x', true},
        {"integer: 1 after 0x", integer, "0x", 2, false, '1', true},
        {"integer: F after 0x1", integer, "0x1", 3, false, 'F', true},
        {"integer: F after 12", integer, "12", 2, false, 'F', false},
        {"integer: x not after a leading 0", integer, "1", 1, false, 'x', false},
        {"integer: hex digit right after the x", integer, "0x", 1, false, 'a', false},
        {"integer: minus at the first position", integer, "12", 0, false, '-', true},
        {"integer: minus later", integer, "12", 1, false, '-', false},
        {"integer: plus at the first position", integer, "", 0, false, '+', true},
        {"integer: point", integer, "1", 1, false, '.', false},
        {"time: colon", time, "12", 2, false, ':', true},
        {"time: point", time, "12:34:56", 8, false, '.', true},
        {"time: digit", time, "12:34:56.", 9, false, '7', true},
        {"time: minus at the first position", time, "", 0, false, '-', false},
        {"time: letter", time, "1", 1, false, 'a', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.Accepts(c.text, c.caret, c.selection, c.ch), c.accepted) << c.name;

    // The switches: numeric clears time, time clears decimal.
    CellFilter f;
    f.SetTime();
    EXPECT_TRUE(f.numeric && f.time && !f.decimal);
    f.SetNumeric(true, true);
    EXPECT_TRUE(f.numeric && f.decimal && !f.time);
}

TEST(CellEditor, TypingUnderTheFilterAndWidening)
{
    QWidget parent;
    parent.resize(200, 40);
    CellFilter filter;
    filter.upperCase = true;
    filter.maxLength = 40;
    auto* edit = new CMsgCellEdit("ab", filter, &parent);
    edit->setGeometry(10, 5, 40, 24);
    parent.show();
    edit->setFocus();
    // The whole start text is selected: typing replaces it, in upper case.
    QTest::keyClicks(edit, "xyz");
    EXPECT_EQ(edit->text(), "XYZ");
    // A long text widens the editor up to the parent's right edge and no further.
    QTest::keyClicks(edit, "lorem ipsum dolor sit amet consectetur");
    EXPECT_EQ(edit->geometry().right(), parent.contentsRect().right());

    CellFilter integer;
    integer.SetNumeric(true, false);
    integer.maxLength = 4;
    auto* number = new CMsgCellEdit("", integer, &parent);
    number->setFocus();
    QTest::keyClicks(number, "0x1Fz9");
    EXPECT_EQ(number->text(), "0x1F");
    number->clear();
    QTest::keyClicks(number, "1-2F");
    EXPECT_EQ(number->text(), "12");
}

TEST(FieldGrid, IconRule)
{
    EXPECT_EQ(FieldRowImageOf(kImagePage, true, true), kImagePage);
    EXPECT_EQ(FieldRowImageOf(4, false, false), 4);
    EXPECT_EQ(FieldRowImageOf(-1, false, true), kImagePage);
    EXPECT_EQ(FieldRowImageOf(-1, true, false), kImageClosedFolder);
    EXPECT_EQ(FieldRowImageOf(-1, true, true), kImageOpenFolder);
}

// ---- Grid and hex view on real messages ----

struct DescRelease
{
    void operator()(CMsgDesc* desc) const
    {
        if (desc != nullptr)
            desc->Release();
    }
};
using DescPtr = std::unique_ptr<CMsgDesc, DescRelease>;

using nmeatest::QuietConsole;

// The first GGA sentence of a receiver's capture.
std::string CapturedGga()
{
    std::istringstream in(testinput::Read(testinput::Shared("nmea-real/GPSmap-76S.log")));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("$GPGGA,", 0) == 0)
        {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            return line;
        }
    }
    return {};
}

DescPtr NmeaDesc(const std::string& sentence)
{
    CNmeaMsg* msg = CNmeaMsg::Create();
    EXPECT_TRUE(msg->SetText(sentence, CheckNmeaSentence(sentence)));
    DescPtr desc(msg->CreateDesc());
    msg->Release();
    return desc;
}

// A template that holds the sentence (only templates take edits).
DescPtr NmeaTemplateDesc(const std::string& sentence)
{
    CNmeaMsg* msg = CNmeaMsg::Create();
    EXPECT_TRUE(msg->CreateEmpty("GPGGA", nullptr));
    DescPtr desc(msg->CreateDesc());
    msg->Release();
    EXPECT_TRUE(desc->SetBytes(reinterpret_cast<const std::uint8_t*>(sentence.data()),
                               static_cast<unsigned>(sentence.size())));
    return desc;
}

// A received TBP frame of the variant; the bytes shown are the wire frame.
DescPtr TbpDesc(int variant, std::vector<std::uint8_t>& wire)
{
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = 0x0B7F;
    spec.data = tbpgen::WordsToData({0x1111, 0x2222, 0x3333, 0x4444, 0x5555});
    wire = tbpgen::BuildWireFrame(spec);
    std::vector<std::uint8_t> host = wire;
    for (std::size_t i = 0; i + 1 < host.size(); i += 2)
        std::swap(host[i], host[i + 1]);
    CTbpMsgBase* msg = variant == 1 ? static_cast<CTbpMsgBase*>(CTbpMsg::Create()) : CTbpTransferMsg::Create();
    EXPECT_TRUE(msg->SetRawBytes(host.data(), static_cast<unsigned>(host.size())));
    DescPtr desc(msg->CreateDesc());
    msg->Release();
    return desc;
}

// The node whose value text is `value` (depth first), or null.
CMsgField* FindByValue(CMsgField* node, const std::string& value)
{
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i)
    {
        CMsgField* child = node->GetChild(i);
        if (child->GetChildCount() == 0 && child->GetValueText() == value)
            return child;
        if (CMsgField* found = FindByValue(child, value))
            return found;
    }
    return nullptr;
}

CMsgField* FindByName(CMsgField* node, const std::string& name)
{
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i)
    {
        CMsgField* child = node->GetChild(i);
        if (child->GetName() == name)
            return child;
        if (CMsgField* found = FindByName(child, name))
            return found;
    }
    return nullptr;
}

// A grid beside a hex view, bound together, showing one description.
class BoundPair
{
public:
    BoundPair(CMsgDesc* desc, const std::uint8_t* bytes, std::size_t length)
    {
        window.resize(1100, 420);
        auto* layout = new QHBoxLayout(&window);
        grid = new CMsgFieldGrid(&window);
        hex = new CHexEdit(&window);
        layout->addWidget(grid, 1);
        layout->addWidget(hex, 1);
        tester = std::make_unique<QAbstractItemModelTester>(
            grid->FieldModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid->FieldModel()->SetDesc(desc);
        grid->expandAll();
        hex->SetBytesPerRow(16);
        hex->SetData(bytes, length);
        hex->SetEditable(false);
        BindFieldsToBytes(*grid, *hex);
        // Shown without painting it here: flushing a window this large converts its image on Qt's
        // thread pool, whose locks the thread checker cannot see.
        window.show();
    }

    void ClickField(CMsgField* field)
    {
        const QModelIndex index = grid->FieldModel()->IndexOf(field, CFieldTreeModel::kParameter);
        ASSERT_TRUE(index.isValid());
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    }

    std::pair<std::size_t, std::size_t> Marked() const { return hex->Model().SelectedRange(); }
    CMsgField* Current() const { return CFieldTreeModel::FieldOf(grid->currentIndex()); }

    QWidget window;
    CMsgFieldGrid* grid;
    CHexEdit* hex;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

std::pair<std::size_t, std::size_t> RangeOf(const CMsgField* field)
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    EXPECT_TRUE(field->GetByteRange(offset, length));
    return {offset, offset + length};
}

TEST(FieldGridBinding, NmeaFieldsAndBytesSelectEachOther)
{
    QuietConsole quiet;
    const std::string sentence = CapturedGga();
    ASSERT_FALSE(sentence.empty());
    DescPtr desc = NmeaDesc(sentence);
    ASSERT_NE(desc, nullptr);
    BoundPair pair(desc.get(), reinterpret_cast<const std::uint8_t*>(sentence.data()), sentence.size());
    QSignalSpy fieldSignals(pair.grid, &CMsgFieldGrid::FieldSelected);
    QSignalSpy byteSignals(pair.hex, &CHexEdit::ByteSelected);

    // The latitude's row marks exactly the latitude's characters of the sentence.
    const std::size_t latAt = sentence.find(",3854.5087,") + 1;
    CMsgField* latitude = FindByValue(desc->GetRoot(), "3854.5087");
    ASSERT_NE(latitude, nullptr);
    pair.ClickField(latitude);
    EXPECT_EQ(pair.Marked(), std::make_pair(latAt, latAt + 9));
    EXPECT_EQ(pair.Current(), latitude);
    EXPECT_EQ(fieldSignals.count(), 1);
    EXPECT_EQ(byteSignals.count(), 0);
    uitest::Screenshot(pair.window, "grid-hex-nmea.png");

    // A click on a byte of the longitude selects the longitude's row.
    const std::size_t lonAt = sentence.find(",07726.4523,") + 1;
    pair.hex->setFocus();
    QTest::mouseClick(pair.hex->viewport(), Qt::LeftButton, {},
                      pair.hex->CellCentre(lonAt + 3, hexedit::CaretMode::Char));
    ASSERT_NE(pair.Current(), nullptr);
    EXPECT_EQ(pair.Current()->GetValueText(), "07726.4523");
    EXPECT_EQ(byteSignals.count(), 1);
    EXPECT_EQ(fieldSignals.count(), 1);

    // Keys: Up in the grid goes to the row above (the latitude's hemisphere is before the
    // longitude), and its bytes are marked; arrow keys in the hex view select the field there.
    pair.grid->setFocus();
    QTest::keyClick(pair.grid, Qt::Key_Up);
    ASSERT_NE(pair.Current(), nullptr);
    EXPECT_EQ(pair.Current()->GetValueText(), "N");
    EXPECT_EQ(pair.Marked(), std::make_pair(lonAt - 2, lonAt - 1));
    pair.hex->setFocus();
    QTest::mouseClick(pair.hex->viewport(), Qt::LeftButton, {},
                      pair.hex->CellCentre(latAt, hexedit::CaretMode::Char));
    EXPECT_EQ(pair.Current(), latitude);
    QTest::keyClick(pair.hex, Qt::Key_Left);
    QTest::keyClick(pair.hex, Qt::Key_Left);
    ASSERT_NE(pair.Current(), nullptr);
    EXPECT_EQ(RangeOf(pair.Current()).second, latAt - 1);
    EXPECT_EQ(fieldSignals.count(), 2);
}

TEST(FieldGridBinding, TbpFramesOfBothVariants)
{
    QuietConsole quiet;
    for (int variant : {1, 2})
    {
        SCOPED_TRACE(variant);
        std::vector<std::uint8_t> wire;
        DescPtr desc = TbpDesc(variant, wire);
        ASSERT_NE(desc, nullptr);
        BoundPair pair(desc.get(), wire.data(), wire.size());

        // Data word 1 of the frame: bytes 14 to 17 in wire order, 0x2222 0x3333 big-endian words.
        CMsgField* word = FindByName(desc->GetRoot(), "dwData[1]");
        ASSERT_NE(word, nullptr);
        pair.ClickField(word);
        EXPECT_EQ(pair.Marked(), std::make_pair(std::size_t{14}, std::size_t{18}));
        EXPECT_EQ(wire[14], 0x33);
        uitest::Screenshot(pair.window, variant == 1 ? "grid-hex-tbp1.png" : "grid-hex-tbp2.png");

        // The signature's bytes and the message identifier's select their rows.
        struct ByteCase
        {
            std::size_t offset;
            std::pair<std::size_t, std::size_t> range;
        };
        for (const ByteCase& c : {ByteCase{1, {0, 2}}, ByteCase{4, {4, 6}}, ByteCase{19, {18, 20}}})
        {
            pair.hex->setFocus();
            QTest::mouseClick(pair.hex->viewport(), Qt::LeftButton, {},
                              pair.hex->CellCentre(c.offset, hexedit::CaretMode::High));
            ASSERT_NE(pair.Current(), nullptr) << c.offset;
            EXPECT_EQ(pair.Current()->GetChildCount(), 0) << c.offset;
            EXPECT_EQ(RangeOf(pair.Current()), c.range) << c.offset;
        }
        // A group row marks the union of its children; a double click on it collapses it.
        CMsgField* group = FindByName(desc->GetRoot(), "TBP Datapart");
        pair.ClickField(group);
        EXPECT_EQ(pair.Marked(), std::make_pair(std::size_t{10}, std::size_t{20}));
        const QModelIndex groupIndex = pair.grid->FieldModel()->IndexOf(group);
        ASSERT_TRUE(pair.grid->isExpanded(groupIndex));
        QTest::mouseDClick(pair.grid->viewport(), Qt::LeftButton, {}, pair.grid->visualRect(groupIndex).center());
        EXPECT_FALSE(pair.grid->isExpanded(groupIndex));
    }
}

// Runs the edit's queued commit and close without painting (see BoundPair).
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

TEST(FieldGridEditing, ReturnEditsAndOnlyChangedTextIsWritten)
{
    QuietConsole quiet;
    const std::string sentence = CapturedGga();
    DescPtr desc = NmeaTemplateDesc(sentence);
    ASSERT_NE(desc, nullptr);
    BoundPair pair(desc.get(), reinterpret_cast<const std::uint8_t*>(sentence.data()), sentence.size());
    CFieldTreeModel* model = pair.grid->FieldModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);

    // Without cell editing, Return opens nothing.
    CMsgField* latitude = FindByValue(desc->GetRoot(), "3854.5087");
    pair.ClickField(latitude);
    pair.grid->setFocus();
    QTest::keyClick(pair.grid, Qt::Key_Return);
    EXPECT_EQ(pair.grid->findChild<CMsgCellEdit*>(), nullptr);

    model->SetCellEditing(true);
    // The open editor: the grid's visible cell editor (closed ones wait for deferred deletion).
    auto editor = [&]() -> CMsgCellEdit* {
        for (CMsgCellEdit* edit : pair.grid->findChildren<CMsgCellEdit*>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    };

    // Return opens the editor with the latitude's format: a letter is dropped, digits replace.
    QTest::keyClick(pair.grid, Qt::Key_Return);
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->Filter().decimal);
    QTest::keyClicks(editor(), "x12");
    EXPECT_EQ(editor()->text(), "12");
    // Escape after typing writes nothing.
    QTest::keyClick(editor(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(latitude->GetValueText(), "3854.5087");
    // Return with the start text unchanged writes nothing.
    pair.grid->setFocus();
    QTest::keyClick(pair.grid, Qt::Key_Return);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClick(editor(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(changed.count() + reset.count() + layout.count(), 0);

    // A changed text is written through the field (the sentence's tree is rebuilt).
    pair.grid->setFocus();
    QTest::keyClick(pair.grid, Qt::Key_Return);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), "3854.5000");
    EXPECT_EQ(editor()->text(), "3854.5000");
    QTest::keyClick(editor(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(changed.count() + reset.count() + layout.count(), 1);
    EXPECT_NE(FindByValue(desc->GetRoot(), "3854.5000"), nullptr);

    // Delete, left and right on a row change nothing.
    pair.grid->expandAll();
    pair.grid->setCurrentIndex(model->index(0, CFieldTreeModel::kValue));
    const int rows = model->rowCount();
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right})
        QTest::keyClick(pair.grid, key);
    EXPECT_EQ(model->rowCount(), rows);
    EXPECT_EQ(pair.grid->currentIndex(), model->index(0, CFieldTreeModel::kValue));
}

} // namespace
