// The message windows: received NMEA and TBP messages in the show window, renewal from a device thread,
// stepping through the history, templates edited in the grid and in hex and sent to a pseudo-terminal,
// and closing them all.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Core.h"
#include "core/Receiver.h"
#include "messages/MsgDesc.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaSentence.h"
#include "tests/tbp/TbpTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/WorkbenchUi.h"
#include "ui/messages/FieldGrid.h"
#include "ui/messages/HexEdit.h"
#include "ui/messages/MsgDialog.h"
#include "ui/messages/OpenMsgDialogs.h"

using namespace std::chrono_literals;

namespace
{

const char* const kGga1 = "$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,*7F\r\n";
const char* const kGga2 = "$GPGGA,125107,3854.5090,N,07726.4523,W,8,09,2.0,268.9,M,-33.9,M,,*71\r\n";
const char* const kGga3 = "$GPGGA,125108,3854.5093,N,07726.4523,W,8,08,2.0,269.0,M,-33.9,M,,*74\r\n";
const char* const kRmc = "$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68\r\n";

std::string Bytes(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A sentence as the hex view shows it: without its line end.
std::string Shown(const char* sentence)
{
    const std::string text = sentence;
    return text.substr(0, text.size() - 2);
}

// Row numbers from the top of the first leaf (depth first) whose Value cell passes the test.
std::vector<int> FindLeaf(const QAbstractItemModel& model, const std::function<bool(const QModelIndex&)>& test,
                          const QModelIndex& parent = {})
{
    for (int row = 0; row < model.rowCount(parent); ++row)
    {
        const QModelIndex index = model.index(row, 0, parent);
        std::vector<int> below = FindLeaf(model, test, index);
        if (!below.empty())
        {
            below.insert(below.begin(), row);
            return below;
        }
        if (model.rowCount(index) == 0 && test(index.siblingAtColumn(CFieldTreeModel::kValue)))
            return {row};
    }
    return {};
}

QModelIndex At(const QAbstractItemModel& model, const std::vector<int>& path, int column)
{
    QModelIndex index;
    for (int row : path)
        index = model.index(row, 0, index);
    return index.siblingAtColumn(column);
}

// Hands every message a window builds to the receiver, which sends it.
class CSendingOwner : public IMsgOwner
{
public:
    bool OnNewMessage(CMsgBase* message) override
    {
        ++made;
        return receiver != nullptr && receiver->SendMsg(message);
    }
    CVXReceiver* receiver = nullptr;
    int made = 0;
};

// The main window with the real core; receivers on pseudo-terminals.
class MsgWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, folder_.Root());
        ASSERT_TRUE(frame_->Create());
        frame_->resize(1100, 800);
        frame_->show();
    }
    void TearDown() override
    {
        for (CVXReceiver* receiver : receivers_)
            receiver->Destroy();
        frame_->close();
        frame_.reset();
    }

    CVXReceiver* OpenReceiver(uitest::CPseudoTerminal& pty, const std::string& protocol, const std::string& name)
    {
        CVXReceiver* receiver = uitest::OpenNmeaReceiver(frame_->GetCore(), pty.Path(), name);
        if (receiver != nullptr && protocol != "NMEA")
        {
            receiver->RemoveAllProtocols();
            receiver->AddProtocol(frame_->GetCore().GetProtocolByName(protocol, false));
        }
        if (receiver != nullptr)
            receivers_.push_back(receiver);
        // The receiver's version query goes out first.
        pty.Receive(4096, 500ms);
        return receiver;
    }

    // The newest kept message of the receiver, once count messages were kept.
    static CMsgBase* WaitForNewest(CVXReceiver& receiver, int count)
    {
        EXPECT_TRUE(uitest::WaitUntil([&] { return receiver.GetHistoryCount() >= count; }));
        return receiver.GetHistoryMessage(0, 2);
    }

    // The edit window of a fresh template of the receiver's first protocol, framed; null on failure.
    static CEditMsgDialog* OpenTemplate(CVXReceiver& receiver, const char* type, IMsgOwner* owner,
                                        bool autoRenew = false)
    {
        CMsgBase* templ = nullptr;
        if (!receiver.CreateMsgByName(receiver.GetProtocol(0)->GetType(), type, &templ) || templ == nullptr)
            return nullptr;
        EXPECT_EQ(templ->GetStatus(), MsgStatus::Template);
        auto* dialog = dynamic_cast<CEditMsgDialog*>(templ->OpenDialog(owner, autoRenew));
        templ->Release();
        return dialog;
    }

    // Opens a show window on the message, framed as the viewer host frames it.
    CMsgDialog* OpenFramed(CMsgBase& message, bool autoRenew)
    {
        CMsgDialog* dialog = message.OpenDialog(nullptr, autoRenew);
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr)
        {
            EXPECT_TRUE(frame_->GetUi().FrameMessageWindow(dialog));
        }
        return dialog;
    }

    // Types the digits at the byte, then asks for the grid and answers Cancel: the refusal is reported
    // and the typed bytes stay in the hex view. The next question is answered OK.
    void TypeRefusedBytes(CMsgDialog& dialog, std::size_t offset, const char* digits)
    {
        CHexEdit* hex = dialog.GetHexView();
        QTest::mouseClick(hex->viewport(), Qt::LeftButton, {}, hex->CellCentre(offset, hexedit::CaretMode::High));
        QTest::keyClicks(hex, digits);
        const std::vector<std::uint8_t> refused = hex->Data();
        prompts_.ok = false;
        prompts_.shown.clear();
        QTest::mouseClick(dialog.GetViewButton(), Qt::LeftButton);
        ASSERT_EQ(prompts_.shown.size(), 1u);
        EXPECT_EQ(prompts_.shown[0].rfind("Message data update failed.", 0), 0u);
        EXPECT_EQ(dialog.GetView(), CMsgDialog::kHexView);
        EXPECT_EQ(hex->Data(), refused);
        prompts_.ok = true;
    }

    uitest::CProgramFolder folder_;
    uitest::CFakeOwner owner_;
    uitest::CRecordingPrompts prompts_;
    std::unique_ptr<CMainFrame> frame_;
    std::vector<CVXReceiver*> receivers_;
};

TEST(MsgAge, WholeDaysThenHoursMinutesSeconds)
{
    const struct
    {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0 Days, 00:00:00"},
        {65, "0 Days, 00:01:05"},
        {86399, "0 Days, 23:59:59"},
        {90061, "1 Days, 01:01:01"},
        {-5, "0 Days, 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MsgAgeText(c.seconds), c.text) << c.seconds;
}

// A received sentence opens read-only with its fields and bytes bound; a renewal sent by the device
// thread keeps the expanded row, stepping walks the same type both ways and stops at the ends.
TEST_F(MsgWindows, ShowWindowRenewsFromTheDeviceThreadAndStepsThroughTheHistory)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = OpenReceiver(pty, "NMEA", "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    pty.Send(kGga1);
    pty.Send(kRmc);
    // The history also holds the version query the receiver sent.
    CMsgBase* rmc = WaitForNewest(*receiver, 3);
    ASSERT_NE(rmc, nullptr);
    ASSERT_EQ(rmc->GetName(), "GPRMC");
    CMsgBase* gga = rmc->GetPrev();
    ASSERT_TRUE(gga != nullptr && gga->GetName() == "GPGGA");
    gga->AddRef();
    rmc->Release();

    auto* dialog = dynamic_cast<CShowMsgDialog*>(OpenFramed(*gga, true));
    gga->Release();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget()->windowTitle().toStdString().rfind("NMEA 1 - ", 0), 0u);
    EXPECT_EQ(dialog->GetStatusLine()->text(), QStringLiteral("Status: Ok"));
    EXPECT_TRUE(dialog->GetRenewBox()->isChecked());
    EXPECT_TRUE(dialog->GetAgeLabel()->isVisible());
    EXPECT_TRUE(dialog->IsTimerRunning());
    EXPECT_EQ(Bytes(dialog->GetHexView()->Data()), Shown(kGga1));
    CFieldTreeModel* model = dialog->GetGrid()->FieldModel();
    ASSERT_GT(model->rowCount(), 0);

    // Fields and bytes select each other: the latitude, which the renewal changes.
    const std::vector<int> leaf = FindLeaf(*model, [&](const QModelIndex& value) {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        return CFieldTreeModel::FieldOf(value)->GetByteRange(offset, length) && length > 0 &&
               value.data().toString().contains(QStringLiteral("3854"));
    });
    ASSERT_GE(leaf.size(), 2u);
    const QModelIndex cell = At(*model, leaf, CFieldTreeModel::kValue);
    EXPECT_FALSE(model->flags(cell) & Qt::ItemIsEditable);
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    ASSERT_TRUE(CFieldTreeModel::FieldOf(cell)->GetByteRange(offset, length));
    dialog->GetGrid()->setCurrentIndex(cell);
    EXPECT_EQ(dialog->GetHexView()->Model().SelectedRange(), std::make_pair(std::size_t{offset}, std::size_t{offset + length}));
    dialog->SwitchView(CMsgDialog::kHexView);
    EXPECT_EQ(dialog->GetViewButton()->text(), QStringLiteral("Struct"));
    dialog->GetGrid()->setCurrentIndex(model->index(0, 0));
    QTest::mouseClick(dialog->GetHexView()->viewport(), Qt::LeftButton, {},
                      dialog->GetHexView()->CellCentre(offset, hexedit::CaretMode::High));
    EXPECT_EQ(dialog->GetGrid()->currentIndex(), cell);
    QTest::mouseClick(dialog->GetViewButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->GetView(), CMsgDialog::kGridView);

    // The leaf's group is expanded (the byte click did it); the device thread renews the window.
    const QModelIndex group = cell.parent().siblingAtColumn(0);
    ASSERT_TRUE(dialog->GetGrid()->isExpanded(group));
    const int scroll = dialog->GetGrid()->verticalScrollBar()->value();
    const QString valueBefore = cell.data().toString();
    CMsgDesc* first = dialog->GetDesc();
    pty.Send(kGga2);
    ASSERT_TRUE(uitest::WaitUntil([&] { return dialog->GetDesc() != first; }));
    EXPECT_EQ(Bytes(dialog->GetHexView()->Data()), Shown(kGga2));
    EXPECT_TRUE(dialog->GetGrid()->isExpanded(At(*model, {leaf[0]}, 0)));
    EXPECT_EQ(dialog->GetGrid()->currentIndex(), At(*model, leaf, CFieldTreeModel::kValue));
    EXPECT_NE(At(*model, leaf, CFieldTreeModel::kValue).data().toString(), valueBefore);
    EXPECT_EQ(dialog->GetGrid()->verticalScrollBar()->value(), scroll);
    uitest::Screenshot(*frame_, "msgdialog-nmea-renewing.png");
    pty.Send(kRmc);
    pty.Send(kGga3);
    ASSERT_TRUE(uitest::WaitUntil([&] { return Bytes(dialog->GetHexView()->Data()) == Shown(kGga3); }));

    // Stepping: the RMC sentences between are passed over; the ends change nothing.
    dialog->SetAutoRenew(false);
    EXPECT_FALSE(dialog->GetAgeLabel()->isVisible());
    EXPECT_FALSE(dialog->IsTimerRunning());
    QScrollBar* bar = dialog->GetHistoryBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Bytes(dialog->GetHexView()->Data()), Shown(kGga2));
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Bytes(dialog->GetHexView()->Data()), Shown(kGga1));
    EXPECT_FALSE(dialog->StepHistory(true));
    EXPECT_EQ(Bytes(dialog->GetHexView()->Data()), Shown(kGga1));
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Bytes(dialog->GetHexView()->Data()), Shown(kGga3));
    EXPECT_FALSE(dialog->StepHistory(false));
    EXPECT_EQ(bar->value(), 0);

    // Without renewal a new sentence leaves the window alone.
    pty.Send(kGga1);
    EXPECT_TRUE(uitest::WaitUntil([&] { return receiver->GetHistoryCount() >= 7; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Bytes(dialog->GetHexView()->Data()), Shown(kGga3));
}

// TBP messages of both variants show their fields and their frame in wire order.
TEST_F(MsgWindows, TbpMessagesOfBothVariantsShowTheirWireFrame)
{
    for (int variant : {1, 2})
    {
        tbpgen::FrameSpec spec;
        spec.variant = variant;
        spec.id = 0x0203;
        spec.data = tbpgen::PatternData(20, 7);
        auto message = tbptest::Received(spec);
        ASSERT_EQ(message->GetStatus(), MsgStatus::Ok);
        CMsgDialog* dialog = OpenFramed(*message, false);
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(dynamic_cast<CShowMsgDialog*>(dialog), nullptr);
        EXPECT_EQ(dialog->GetHexView()->Data(), tbpgen::BuildWireFrame(spec)) << variant;
        EXPECT_GT(dialog->GetGrid()->FieldModel()->rowCount(), 0);
        EXPECT_FALSE(dialog->GetHexView()->Model().editable);
        dialog->GetGrid()->expandAll();
        dialog->parentWidget()->resize(720, 440);
        QCoreApplication::processEvents();
        uitest::Screenshot(*dialog->parentWidget(), variant == 1 ? "msgdialog-tbp1.png" : "msgdialog-tbp2.png");
        dialog->SwitchView(CMsgDialog::kHexView);
        QCoreApplication::processEvents();
        uitest::Screenshot(*dialog->parentWidget(), variant == 1 ? "msgdialog-tbp1-hex.png" : "msgdialog-tbp2-hex.png");
    }
}

// An NMEA template edited in the grid is sent byte for byte with its new checksum; Escape changes
// nothing; without an owner sending fails aloud.
TEST_F(MsgWindows, NmeaTemplateEditedInTheGridArrivesAtThePseudoTerminal)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = OpenReceiver(pty, "NMEA", "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    CSendingOwner sender;
    sender.receiver = receiver;
    CEditMsgDialog* dialog = OpenTemplate(*receiver, "GPGLL", &sender, true);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(frame_->GetUi().FrameMessageWindow(dialog));
    EXPECT_TRUE(dialog->GetSendButton()->isVisible());
    EXPECT_FALSE(dialog->AutoRenew());

    // The first editable leaf (the latitude) takes a value typed into the editor.
    CMsgFieldGrid* grid = dialog->GetGrid();
    CFieldTreeModel* model = grid->FieldModel();
    const std::vector<int> leaf = FindLeaf(
        *model, [&](const QModelIndex& value) { return (model->flags(value) & Qt::ItemIsEditable) != 0; });
    ASSERT_FALSE(leaf.empty());
    for (QModelIndex up = At(*model, leaf, 0).parent(); up.isValid(); up = up.parent())
        grid->expand(up);
    const QModelIndex cell = At(*model, leaf, CFieldTreeModel::kValue);
    const std::string before = Bytes(dialog->GetHexView()->Data());

    ASSERT_TRUE(grid->RequestEdit(cell));
    auto* editor = grid->viewport()->findChild<CMsgCellEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "4916.45");
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Bytes(dialog->GetHexView()->Data()), before);

    ASSERT_TRUE(grid->RequestEdit(At(*model, leaf, CFieldTreeModel::kValue)));
    editor = grid->viewport()->findChild<CMsgCellEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "4916.45");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(uitest::WaitUntil([&] { return Bytes(dialog->GetHexView()->Data()) != before; }));
    const std::string edited = Bytes(dialog->GetHexView()->Data());
    EXPECT_NE(edited.find(",4916.45,"), std::string::npos) << edited;

    // The expected sentence: the edited text with a checksum worked out here.
    const std::size_t star = edited.rfind('*');
    ASSERT_NE(star, std::string::npos);
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(edited[i]);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    EXPECT_EQ(edited.substr(star + 1, 2), digits);

    QTest::mouseClick(dialog->GetSendButton(), Qt::LeftButton);
    EXPECT_EQ(sender.made, 1);
    EXPECT_EQ(pty.Receive(edited.size()), edited);

    // Bytes the sentence refuses (no '*' before the checksum) are reported; Cancel keeps them in the
    // hex view, OK goes back to the grid with the message as it was.
    QTest::mouseClick(dialog->GetViewButton(), Qt::LeftButton);
    CHexEdit* hex = dialog->GetHexView();
    TypeRefusedBytes(*dialog, star, "78");
    EXPECT_EQ(hex->Data()[star], 'x');
    const CMsgDesc* desc = dialog->GetDesc();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(desc->GetData(true)), desc->GetSize(true)), edited);
    QTest::mouseClick(dialog->GetViewButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->GetView(), CMsgDialog::kGridView);
    QTest::mouseClick(dialog->GetViewButton(), Qt::LeftButton);
    EXPECT_EQ(Bytes(hex->Data()), edited);

    dialog->GetDesc()->SetOwner(nullptr);
    QTest::mouseClick(dialog->GetSendButton(), Qt::LeftButton);
    ASSERT_FALSE(prompts_.shown.empty());
    EXPECT_EQ(prompts_.shown.back(), "Message sending failed!");
}

// A TBP template edited in hex goes back in stored order and is sent as the edited wire frame; bytes
// the message refuses are reported, and Cancel keeps them in the hex view with the message unchanged.
TEST_F(MsgWindows, TbpTemplateEditedInHexArrivesAtThePseudoTerminal)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = OpenReceiver(pty, "TBP", "TBP 1");
    ASSERT_NE(receiver, nullptr);
    // A message of plain data words: its description takes the whole frame back.
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0B04;
    spec.data = tbpgen::WordsToData({0x0102, 0x0304, 0x0506, 0x0708});
    auto message = tbptest::Received(spec);
    message->SetStatus(MsgStatus::Template);
    CSendingOwner sender;
    sender.receiver = receiver;
    auto* dialog = dynamic_cast<CEditMsgDialog*>(message->OpenDialog(&sender, false));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(frame_->GetUi().FrameMessageWindow(dialog));
    CHexEdit* hex = dialog->GetHexView();
    std::vector<std::uint8_t> wire = tbpgen::BuildWireFrame(spec);
    ASSERT_EQ(hex->Data(), wire);

    // A data byte typed in hex: the high byte of the first data word on the wire.
    QTest::mouseClick(dialog->GetViewButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->GetView(), CMsgDialog::kHexView);
    QTest::mouseClick(hex->viewport(), Qt::LeftButton, {}, hex->CellCentre(10, hexedit::CaretMode::High));
    QTest::keyClicks(hex, "a5");
    wire[10] = 0xA5;
    ASSERT_EQ(hex->Data(), wire);
    QTest::mouseClick(dialog->GetSendButton(), Qt::LeftButton);
    EXPECT_EQ(sender.made, 1);
    EXPECT_EQ(pty.Receive(wire.size()), Bytes(wire));
    // The stored frame holds the word in host order: the low byte first.
    EXPECT_EQ(message->GetData(true)[11], 0xA5);
    EXPECT_FALSE(hex->IsModified());

    // A broken footer is refused and reported; Cancel stays with the bytes, and the message keeps the
    // frame it had (its own refusal wrote the empty frame).
    const std::vector<std::uint8_t> stored(message->GetData(true), message->GetData(true) + wire.size());
    TypeRefusedBytes(*dialog, wire.size() - 1, "00");
    EXPECT_EQ(hex->Data().back(), 0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(message->GetData(true), message->GetData(true) + wire.size()), stored);
    // OK goes back to the grid, which shows the message as it is.
    QTest::mouseClick(dialog->GetViewButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->GetView(), CMsgDialog::kGridView);
    EXPECT_GT(dialog->GetGrid()->FieldModel()->rowCount(), 0);
    EXPECT_EQ(message->GetStatus(), MsgStatus::Template);
}

// After a field near the end was selected in the grid, the hex view opens at the frame's start.
TEST_F(MsgWindows, TheHexViewOpensAtTheFramesStart)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = OpenReceiver(pty, "NMEA", "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    pty.Send(kRmc);
    CMsgBase* rmc = WaitForNewest(*receiver, 2);
    ASSERT_NE(rmc, nullptr);
    ASSERT_EQ(rmc->GetName(), "GPRMC");
    CMsgDialog* dialog = OpenFramed(*rmc, false);
    rmc->Release();
    ASSERT_NE(dialog, nullptr);
    CMsgFieldGrid* grid = dialog->GetGrid();
    CFieldTreeModel* model = grid->FieldModel();
    grid->expandAll();
    // The last leaf with bytes: the magnetic variation's direction.
    QModelIndex last;
    for (QModelIndex index = model->index(0, 0); index.isValid(); index = grid->indexBelow(index))
    {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        if (CFieldTreeModel::FieldOf(index)->GetByteRange(offset, length) && length > 0)
            last = index;
    }
    ASSERT_TRUE(last.isValid());
    grid->scrollTo(last);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(last).center());
    QTest::mouseClick(dialog->GetViewButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->GetView(), CMsgDialog::kHexView);
    CHexEdit* hex = dialog->GetHexView();
    ASSERT_TRUE(uitest::WaitUntil([&] { return hex->viewport()->height() > 3 * hex->LineHeight(); }));
    EXPECT_EQ(hex->Model().Top(), 0u);
    EXPECT_TRUE(hex->viewport()->rect().contains(hex->CellCentre(0, hexedit::CaretMode::High)));
}

// A lower-case letter typed into the editor that a click on a hemisphere row opens is entered in
// upper case and sent so.
TEST_F(MsgWindows, ALetterFieldTakesTypedLettersInUpperCase)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = OpenReceiver(pty, "NMEA", "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    CSendingOwner sender;
    sender.receiver = receiver;
    CEditMsgDialog* dialog = OpenTemplate(*receiver, "GPGGA", &sender);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(frame_->GetUi().FrameMessageWindow(dialog));
    CMsgFieldGrid* grid = dialog->GetGrid();
    CFieldTreeModel* model = grid->FieldModel();
    const std::vector<int> leaf = FindLeaf(*model, [](const QModelIndex& value) {
        return value.siblingAtColumn(CFieldTreeModel::kParameter).data().toString() == QStringLiteral("hemisphere");
    });
    ASSERT_FALSE(leaf.empty());
    for (QModelIndex up = At(*model, leaf, 0).parent(); up.isValid(); up = up.parent())
        grid->expand(up);
    const QModelIndex row = At(*model, leaf, CFieldTreeModel::kParameter);
    grid->scrollTo(row);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(row).center());
    CMsgCellEdit* editor = nullptr;
    ASSERT_TRUE(uitest::WaitUntil([&] {
        editor = grid->viewport()->findChild<CMsgCellEdit*>();
        return editor != nullptr && editor->isVisible();
    }));
    QTest::keyClicks(editor, "n");
    EXPECT_EQ(editor->text(), QStringLiteral("N"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(uitest::WaitUntil([&] { return Bytes(dialog->GetHexView()->Data()).find(",N,") != std::string::npos; }));
    const std::string edited = Bytes(dialog->GetHexView()->Data());
    QTest::mouseClick(dialog->GetSendButton(), Qt::LeftButton);
    EXPECT_EQ(sender.made, 1);
    const std::string sent = pty.Receive(edited.size());
    EXPECT_EQ(sent, edited);
    EXPECT_EQ(sent.find(",n,"), std::string::npos);
}

// A hex edit of the bytes that name the message (the NMEA address, a TBP header byte) that the
// message does not take is refused with the same question as other refused bytes.
TEST_F(MsgWindows, HexEditsOfTheNamingBytesAreRefusedVisibly)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = OpenReceiver(pty, "NMEA", "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    CEditMsgDialog* nmea = OpenTemplate(*receiver, "GPGLL", nullptr);
    ASSERT_NE(nmea, nullptr);
    QTest::mouseClick(nmea->GetViewButton(), Qt::LeftButton);
    ASSERT_EQ(nmea->GetView(), CMsgDialog::kHexView);
    TypeRefusedBytes(*nmea, 3, "58"); // "$GPXLL"

    // The navigation fix of the first variant: its description takes the data part only.
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0203;
    spec.data = tbpgen::PatternData(102, 5);
    auto message = tbptest::Received(spec);
    message->SetStatus(MsgStatus::Template);
    auto* tbp = dynamic_cast<CEditMsgDialog*>(message->OpenDialog(nullptr, false));
    ASSERT_NE(tbp, nullptr);
    QTest::mouseClick(tbp->GetViewButton(), Qt::LeftButton);
    ASSERT_EQ(tbp->GetView(), CMsgDialog::kHexView);
    TypeRefusedBytes(*tbp, 5, "04"); // the message number 0x0203 becomes 0x0204
}

// Whether the grid's rows under index are exactly the node's children, at every level.
bool SameShape(const QAbstractItemModel& model, const QModelIndex& index, const CMsgField* node)
{
    if (model.rowCount(index) != node->GetChildCount())
        return false;
    for (int row = 0; row < node->GetChildCount(); ++row)
    {
        const QModelIndex child = model.index(row, 0, index);
        if (CFieldTreeModel::FieldOf(child) != node->GetChild(row) || !SameShape(model, child, node->GetChild(row)))
            return false;
    }
    return true;
}

CMsgDesc* SentenceDesc(const char* sentence)
{
    CNmeaMsg* message = CNmeaMsg::Create();
    const std::string text = Shown(sentence);
    EXPECT_TRUE(message->SetText(text, CheckNmeaSentence(text)));
    CMsgDesc* desc = message->CreateDesc();
    message->Release();
    return desc;
}

// Fills with fewer and then more fields leave no stale row and add the missing ones; rows that stay
// keep their expansion. Only the first fill grows the window.
TEST(MsgDialogFill, OtherStructuresReplaceTheRowsAndOnlyTheFirstFillGrows)
{
    uitest::CRecordingPrompts prompts;
    CShowMsgDialog dialog(nullptr, &prompts);
    const QSize initial = dialog.size();
    CMsgDesc* gga = SentenceDesc(kGga1);
    CMsgDesc* rmc = SentenceDesc(kRmc);
    ASSERT_TRUE(gga != nullptr && rmc != nullptr);
    dialog.Fill(gga);
    const QSize grown = dialog.size();
    EXPECT_GT(grown.height(), initial.height());
    EXPECT_EQ(grown.width(), initial.width());
    CMsgFieldGrid* grid = dialog.GetGrid();
    const QAbstractItemModel& model = *grid->FieldModel();
    grid->expandAll();
    ASSERT_TRUE(SameShape(model, {}, gga->GetRoot()));
    const std::vector<int> last = {model.rowCount() - 1};
    const int ggaLastRows = model.rowCount(At(model, last, 0));

    dialog.Fill(rmc);
    EXPECT_TRUE(SameShape(model, {}, rmc->GetRoot()));
    EXPECT_TRUE(grid->isExpanded(model.index(0, 0)));
    dialog.Fill(gga);
    EXPECT_TRUE(SameShape(model, {}, gga->GetRoot()));
    EXPECT_EQ(model.rowCount(At(model, last, 0)), ggaLastRows);
    EXPECT_TRUE(grid->isExpanded(model.index(0, 0)));
    EXPECT_EQ(dialog.size(), grown);
    gga->Release();
    rmc->Release();
}

// A renewal waiting for a window that goes first is still released; no window is made on a delivering
// thread; a window without a child frame is closed alone, never the main window; the list ends empty.
TEST_F(MsgWindows, PendingRenewalsAreReleasedAndCloseAllKeepsTheMainWindow)
{
    CNmeaMsg* gga = CNmeaMsg::Create();
    const std::string text = kGga1;
    const std::string body = text.substr(0, text.size() - 2);
    ASSERT_TRUE(gga->SetText(body, CheckNmeaSentence(body)));
    gga->SetReceiverIndex(5);
    CMsgDesc* desc = gga->CreateDesc();
    ASSERT_NE(desc, nullptr);

    QPointer<CMsgDialog> framed1 = OpenFramed(*gga, true);
    QPointer<CMsgDialog> framed2 = OpenFramed(*gga, true);
    QPointer<CMsgDialog> alone = gga->OpenDialog(nullptr, true);
    ASSERT_TRUE(framed1 && framed2 && alone);
    // Opening frames a window; one taken out of its frame stands for a window without one.
    ASSERT_NE(qobject_cast<QMdiSubWindow*>(alone->parentWidget()), nullptr);
    QWidget* aloneFrame = alone->parentWidget();
    alone->setParent(frame_.get());
    delete aloneFrame;
    EXPECT_EQ(COpenMsgDialogList::Instance().Count(), 3u);
    const std::int32_t held = desc->GetRefCount();
    CMsgDialog* offThread = nullptr;
    std::thread device([&] {
        hooks::GetMsgWindows().PublishToOpen(desc);
        offThread = gga->OpenDialog(nullptr, true);
    });
    device.join();
    EXPECT_EQ(offThread, nullptr); // no window is made off the GUI thread
    EXPECT_EQ(desc->GetRefCount(), held + 3);
    delete framed2->parentWidget(); // before the renewal reaches it
    EXPECT_EQ(desc->GetRefCount(), held + 2);
    EXPECT_TRUE(uitest::WaitUntil([&] { return framed1->GetDesc() == desc; }));

    const int frames = static_cast<int>(frame_->GetMdiArea()->subWindowList().size());
    frame_->GetUi().CloseAllMessageDialogs();
    EXPECT_EQ(COpenMsgDialogList::Instance().Count(), 0u);
    EXPECT_FALSE(framed1);
    EXPECT_FALSE(alone);
    EXPECT_EQ(static_cast<int>(frame_->GetMdiArea()->subWindowList().size()), frames - 1);
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_EQ(desc->GetRefCount(), held);
    desc->Release();
    gga->Release();
}

} // namespace
