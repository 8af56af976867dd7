// What the command dialogs put on the wire, byte for byte, against the command vectors of the
// "$PTRK" and TBP command tests; the TBP message mask; and a command that cannot be built.
#include "tests/commands/CommandFixture.h"

#include <QLineEdit>
#include <QTreeWidget>

#include "messages/FieldId.h"
#include "resources/CommandTexts.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/nmea/PtrkCases.h"
#include "tests/tbp/TbpCommandCases.h"
#include "ui/commands/HistoryCombo.h"
#include "ui/kit/SmallControls.h"

namespace
{

using cmdtest::CommandDialogTest;
using cmdtest::Q;
using cmdtest::ReceiverSpec;

const QString kSend = QStringLiteral("&Send");

// The frame on the wire, read here word by word: its variant, ID and data words.
struct WireFrame
{
    int variant = 0;
    std::uint16_t id = 0;
    std::vector<std::uint16_t> data;
};

WireFrame ReadWire(const std::string& bytes)
{
    auto word = [&bytes](std::size_t i)
    {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes.at(2 * i)) << 8) |
                                          static_cast<unsigned char>(bytes.at(2 * i + 1)));
    };
    WireFrame frame;
    if (bytes.size() < 12 || bytes[0] != 'T')
    {
        ADD_FAILURE() << "not a TBP frame";
        return frame;
    }
    frame.variant = bytes[1] == 'k' ? 1 : bytes[1] == 'K' ? 2 : 0;
    frame.id = word(2);
    const std::size_t count = word(4);
    EXPECT_EQ(bytes.size(), 2 * count + 12) << "data length and frame size disagree";
    EXPECT_EQ(word(1), count + 3);
    EXPECT_EQ(word(5 + count), 0x1234);
    for (std::size_t i = 0; i < count && 2 * (5 + i) + 1 < bytes.size(); ++i)
    {
        frame.data.push_back(word(5 + i));
    }
    return frame;
}

// The written frame is the command of the table's row: the whole wire frame where the row has it,
// else the command ID of the variant with the row's data words.
void ExpectTbpRow(const std::string& written, const std::string& label)
{
    SCOPED_TRACE(label);
    const tbpcmd::Case& row = tbpcmd::Find(label);
    if (!row.wire.empty())
    {
        EXPECT_EQ(tbpcmd::Bytes(written.begin(), written.end()), row.wire);
    }
    const WireFrame frame = ReadWire(written);
    EXPECT_EQ(frame.variant, row.variant);
    EXPECT_EQ(frame.id, 0x0206);
    EXPECT_EQ(frame.data, row.data);
}

TEST_F(CommandDialogTest, NmeaDialogCommandsAreTheTablesSentences)
{
    CVXReceiver* receiver = OpenReceiver({1, 2});
    ASSERT_NE(receiver, nullptr);
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    std::size_t sent = 0;
    auto expectNext = [&](const char* row)
    {
        const std::vector<std::string> written = WaitWritten(receiver, sent + 1);
        ASSERT_EQ(written.size(), sent + 1) << row;
        EXPECT_EQ(written[sent], ptrktest::CommandSentence(row)) << row;
        sent = written.size();
    };

    auto answered = [&] { EXPECT_TRUE(cmdtest::WaitFor([&] { return !dialog->IsWaitingAnswer(); })); };
    Click(dialog, Q(res::kCmdGetVersion));
    expectNext("version query");
    answered();
    Click(dialog, Q(res::kCmdStop));
    expectNext("stop");
    Click(dialog, Q(res::kCmdSleep));
    expectNext("sleep");
    const char* starts[] = {"cold start", "warm start", "hot start", "fast start", "auto start"};
    for (int mode = 0; mode < 5; ++mode)
    {
        Click(dialog, Q(res::kCmdStartModeNames[mode]));
        Click(dialog, Q(res::kCmdStart));
        expectNext(starts[mode]);
    }
    Click(dialog, Q(res::kCmdDatum));
    Click(dialog, kSend);
    expectNext("datum query");
    ASSERT_TRUE(cmdtest::WaitFor([&] { return dialog->GetDatumList()->currentIndex() >= 0; }))
        << dialog->GetStatusFieldText().toStdString();
    PickRow(dialog->GetDatumList(), 5);
    Click(dialog, kSend);
    expectNext("datum select");
    answered();
    // The output configuration offers GGA, GSA, GSV and RMC of a receiver that has sent none.
    Click(dialog, Q(res::kCmdOutputConfig));
    EXPECT_EQ(dialog->GetSentenceMask(), CCommandNmeaDlg::kDefaultSentenceMask);
    Click(dialog, kSend);
    expectNext("NMEA out at 4800 with GGA GSA GSV RMC");
    answered();
    // A baud rate chosen in the list goes into the port configuration.
    PickRow(dialog->GetBaudRateList(), 2);
    Click(dialog, kSend);
    expectNext("NMEA out at 9600 with GGA GSA GSV RMC");
    Click(dialog, Q(res::kCmdSwitchToTbp));
    Click(dialog, kSend);
    // The switch replaced the receiver; the new device carries on the old one's record.
    receiver = CVXReceiver::FindByName("TBP 1");
    ASSERT_NE(receiver, nullptr);
    // Its own version request follows on the new receiver's protocol.
    const std::vector<std::string> written = WaitWritten(receiver, sent + 1);
    EXPECT_EQ(written[sent], ptrktest::CommandSentence("TBP in and out at 115200"));
}

TEST_F(CommandDialogTest, TbpDialogCommandsAreTheTablesFramesInBothVariants)
{
    for (int variant : {1, 2})
    {
        const std::string v = variant == 1 ? "first " : "second ";
        SCOPED_TRACE(v + "variant");
        CVXReceiver* receiver = OpenReceiver({2, variant});
        ASSERT_NE(receiver, nullptr);
        CCommandTbpDlg* dialog = OpenDialog<CCommandTbpDlg>();
        ASSERT_NE(dialog, nullptr);
        std::size_t sent = 0;
        auto expectNext = [&](const std::string& row)
        {
            const std::vector<std::string> written = WaitWritten(receiver, sent + 1);
            ASSERT_GE(written.size(), sent + 1) << row;
            ExpectTbpRow(written[sent], row);
            sent = sent + 1;
        };

        auto answered = [&] { EXPECT_TRUE(cmdtest::WaitFor([&] { return !dialog->IsWaitingAnswer(); })); };
        Click(dialog, Q(res::kCmdGetVersion));
        expectNext(v + "version query");
        answered();
        Click(dialog, Q(res::kCmdStop));
        expectNext(variant == 1 ? "first stop" : "second control");
        Click(dialog, Q(res::kCmdSleep));
        expectNext(v + "sleep");
        // Start stops the receiver first.
        Click(dialog, Q(res::kCmdStartModeNames[0]));
        Click(dialog, Q(res::kCmdStart));
        expectNext(variant == 1 ? "first stop" : "second control");
        expectNext(v + "cold start");
        Click(dialog, Q(res::kCmdDatum));
        Click(dialog, kSend);
        expectNext(v + "datum query");
        ASSERT_TRUE(cmdtest::WaitFor([&] { return dialog->GetDatumList()->currentIndex() >= 0; }))
            << dialog->GetStatusFieldText().toStdString();
        PickRow(dialog->GetDatumList(), 5);
        Click(dialog, kSend);
        expectNext(v + "datum select");
        answered();
        // The message mask of a receiver whose seen types were cleared: 0x203 to 0x207.
        receiver->GetProtocol(0)->ClearSeenMsgTypes();
        Click(dialog, Q(res::kCmdTbpMask));
        Click(dialog, kSend);
        expectNext(v + "TBP port");
        answered();
        Click(dialog, Q(res::kCmdSwitchToNmea));
        EXPECT_EQ(dialog->GetStatusFieldText(), Q(res::kStatusSwitchToNmea));
        const int index = receiver->GetIndex();
        Click(dialog, kSend);
        // The switch replaced the receiver; the new device carries on the old one's record.
        receiver = CVXReceiver::FindByIndex(index);
        ASSERT_NE(receiver, nullptr);
        EXPECT_EQ(receiver->GetProtocol(0)->GetType(), PROTOCOL_NMEA);
        expectNext(v + "NMEA port");

        CloseBoth(dialog, receiver);
    }
}

TEST_F(CommandDialogTest, TheTbpMaskSendsExactlyTheCheckedMessages)
{
    CVXReceiver* receiver = OpenReceiver({2, 2});
    ASSERT_NE(receiver, nullptr);
    CCommandTbpDlg* dialog = OpenDialog<CCommandTbpDlg>();
    ASSERT_NE(dialog, nullptr);
    QTreeWidget* tree = dialog->GetMessageTree();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    // Its trace line is a type the receiver has sent: the mask offers it with 0x203 to 0x207.
    Click(dialog, Q(res::kCmdTbpMask));
    auto find = [tree](std::uint16_t id) -> QTreeWidgetItem*
    {
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            for (int c = 0; c < tree->topLevelItem(g)->childCount(); ++c)
                if (tree->topLevelItem(g)->child(c)->data(0, Qt::UserRole).toUInt() == id)
                    return tree->topLevelItem(g)->child(c);
        return nullptr;
    };
    auto checked = [tree]()
    {
        std::vector<std::uint16_t> ids;
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            for (int c = 0; c < tree->topLevelItem(g)->childCount(); ++c)
                if (tree->topLevelItem(g)->child(c)->checkState(0) == Qt::Checked)
                    ids.push_back(static_cast<std::uint16_t>(tree->topLevelItem(g)->child(c)->data(0, Qt::UserRole).toUInt()));
        return ids;
    };
    EXPECT_EQ(checked(), (std::vector<std::uint16_t>{0x203, 0x204, 0x205, 0x206, 0x207, 0x707}));

    // A message box changes only that message; a group box gives its state to all its messages.
    QTreeWidgetItem* satInfo = find(0x204);
    ASSERT_NE(satInfo, nullptr);
    satInfo->setCheckState(0, Qt::Unchecked);
    QTreeWidgetItem* registration = find(0x101)->parent();
    registration->setCheckState(0, Qt::Checked);
    std::vector<std::uint16_t> wanted = checked();
    EXPECT_EQ(std::count(wanted.begin(), wanted.end(), 0x204), 0);
    EXPECT_EQ(static_cast<int>(wanted.size()), 5 + registration->childCount());
    Click(dialog, kSend);
    std::vector<std::string> written = WaitWritten(receiver, 1);
    ASSERT_EQ(written.size(), 1u);
    WireFrame frame = ReadWire(written[0]);
    ASSERT_EQ(frame.data.size(), 59u);
    wanted.resize(50, 0);
    EXPECT_EQ(std::vector<std::uint16_t>(frame.data.begin() + 9, frame.data.end()), wanted);

    // Nothing marked (each group box clicked on and off again): 29 and 49 zeros.
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
    {
        tree->topLevelItem(g)->setCheckState(0, Qt::Checked);
        tree->topLevelItem(g)->setCheckState(0, Qt::Unchecked);
    }
    EXPECT_TRUE(checked().empty());
    Click(dialog, kSend);
    written = WaitWritten(receiver, 2);
    ASSERT_EQ(written.size(), 2u);
    frame = ReadWire(written[1]);
    ASSERT_EQ(frame.data.size(), 59u);
    std::vector<std::uint16_t> empty(50, 0);
    empty[0] = 29;
    EXPECT_EQ(std::vector<std::uint16_t>(frame.data.begin() + 9, frame.data.end()), empty);
}

TEST_F(CommandDialogTest, TypedTextReachesATbpReceiverInsideATbpFrameAndTheUartTextIsSentAsText)
{
    ReceiverSpec nmeaWithAgps{1, 2};
    nmeaWithAgps.agps = true;
    CVXReceiver* nmea = OpenReceiver(nmeaWithAgps);
    ASSERT_NE(nmea, nullptr);
    CVXReceiver* tbp = OpenReceiver({2, 2});
    ASSERT_NE(tbp, nullptr);
    CCommandNmeaDlg* dialog = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(dialog, nullptr);
    CHistoryCombo* box = dialog->GetCommandBox();

    // With an AGPS receiver the box starts with the UART configuration: NMEA in, AGPS 3GPP out.
    EXPECT_EQ(box->currentText(), QStringLiteral("$PTRK,CONFIG,00,400,0,1000,4800,0*cc"));
    Click(dialog, kSend);
    std::vector<std::string> written = WaitWritten(nmea, 1);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], nmeatest::Sentence("PTRK,CONFIG,00,400,0,1000,4800,0") + "\r\n");

    // A TBP receiver: the commands stay off, the box takes a sentence for a TBP frame 0x205.
    PickRow(dialog->GetReceiverList(), 2);
    EXPECT_FALSE(Button(dialog, Q(res::kCmdGetVersion))->isEnabled());
    ASSERT_TRUE(box->isEnabled());
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("$PTRK,GETCONFIG,09"));
    Click(dialog, kSend);
    written = WaitWritten(tbp, 1);
    ASSERT_EQ(written.size(), 1u);
    const WireFrame frame = ReadWire(written[0]);
    EXPECT_EQ(frame.variant, 2);
    EXPECT_EQ(frame.id, 0x0205);
    // The sentence with its fresh checksum, CR LF and a zero, two characters a word (first in the
    // low byte).
    const std::string text = nmeatest::Sentence("PTRK,GETCONFIG,09") + "\r\n";
    std::string carried;
    for (std::size_t i = 0; i < frame.data.size(); ++i)
    {
        carried += static_cast<char>(frame.data[i] & 0xFF);
        carried += static_cast<char>(frame.data[i] >> 8);
    }
    EXPECT_EQ(carried.substr(0, text.size() + 1), text + std::string(1, '\0'));
}

// A dialog whose sending the test calls directly, with a record no dialog control builds.
class CDirectTbpDlg : public CCommandTbpDlg
{
public:
    using CCommandTbpDlg::CCommandTbpDlg;
    bool Send(const CFieldRecord& record) { return SendCommand(record, false); }
};

TEST_F(CommandDialogTest, ACommandTheProtocolCannotBuildIsNotSent)
{
    // Silent: the dialog attaches while the derived class is still being built, so no device thread
    // may call it meanwhile.
    CVXReceiver* receiver = OpenReceiver({2, 2, true});
    ASSERT_NE(receiver, nullptr);
    CDirectTbpDlg dialog(frame_.get());
    // The second variant has no position pinning section: its frame would be a section-0 setting.
    const CFieldRecord pinning = tbpcmd::Record({{FieldId::CommandClass, 101}, {FieldId::Command, 305}});
    EXPECT_FALSE(dialog.Send(pinning));
    EXPECT_EQ(dialog.GetStatusFieldText(), Q(res::kStatusNotBuilt));
    EXPECT_EQ(dialog.GetStatusFieldColor(), QColor(255, 0, 0));
    QTest::qWait(50);
    EXPECT_TRUE(Device(receiver).Written().empty());
}

} // namespace
