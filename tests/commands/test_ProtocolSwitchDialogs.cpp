// The port-switch commands of both command dialogs, sent as a user sends them: the receiver is
// replaced by one of the other protocol on the same index, and comes back when the new one fails.
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "resources/CommandTexts.h"
#include "tests/commands/CommandFixture.h"
#include "ui/commands/HistoryCombo.h"
#include "ui/frame/OutputConsole.h"
#include "ui/kit/SmallControls.h"

namespace
{

using cmdtest::CommandDialogTest;
using cmdtest::Q;

std::vector<int> ProtocolFlags(CVXCore& core)
{
    int flags[4] = {-1, -1, -1, -1};
    core.GetSettings().GetProtocolFlags(&flags[0], &flags[1], &flags[2], &flags[3]);
    return {flags, flags + 4};
}

// The row whose text starts so; -1 for none.
int RowOf(QComboBox* combo, const QString& start)
{
    for (int row = 0; row < combo->count(); ++row)
    {
        if (combo->itemText(row).startsWith(start))
        {
            return row;
        }
    }
    return -1;
}

class ProtocolSwitchDialogTest : public CommandDialogTest
{
protected:
    // Output configuration with the port radio on the switch, then Send.
    void SendSwitchToTbp(CCommandNmeaDlg* nmea)
    {
        PickRow(nmea->GetReceiverList(), 1);
        Click(nmea, Q(res::kCmdOutputConfig));
        Click(nmea, Q(res::kCmdSwitchToTbp));
        Click(nmea, Q(res::kCmdSend));
    }
};

// "NMEA 1" becomes "TBP 1" on index 1 at 115200 baud and back to "NMEA 1" at 4800, each time through
// the dialog of the receiver's protocol; "NMEA 2" on index 2 is left alone.
TEST_F(ProtocolSwitchDialogTest, BothDialogsSwitchTheReceiverOnItsIndex)
{
    ASSERT_NE(OpenReceiver({1, 2, false, false, "NMEA 1"}), nullptr);
    CVXReceiver* other = OpenReceiver({1, 2, false, false, "NMEA 2"});
    ASSERT_NE(other, nullptr);
    CCommandNmeaDlg* nmea = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(nmea, nullptr);
    SendSwitchToTbp(nmea);

    CVXReceiver* tbp = CVXReceiver::FindByName("TBP 1");
    ASSERT_NE(tbp, nullptr);
    EXPECT_EQ(CVXReceiver::FindByName("NMEA 1"), nullptr);
    EXPECT_EQ(tbp->GetIndex(), 1);
    EXPECT_EQ(other->GetIndex(), 2);
    ASSERT_EQ(tbp->GetProtocolCount(), 1);
    EXPECT_EQ(tbp->GetProtocol(0)->GetType(), PROTOCOL_TBP);
    EXPECT_EQ(tbp->GetDevice()->GetBaudField(), 115200U);
    EXPECT_TRUE(tbp->IsDeviceOpen());
    EXPECT_EQ(ProtocolFlags(frame_->GetCore()), (std::vector<int>{0, 1, 0, 0}));
    // The dialog lists the new receiver, has none selected and no longer offers the NMEA output.
    EXPECT_GT(RowOf(nmea->GetReceiverList(), QStringLiteral("TBP 1")), 0);
    EXPECT_EQ(nmea->GetReceiverList()->GetSelectedReceiver(), nullptr);
    EXPECT_FALSE(nmea->GetBaudRateList()->isEnabled());
    EXPECT_TRUE(nmea->GetStatusFieldText().contains(Q(res::kStatusSent))) << nmea->GetStatusFieldText().toStdString();
    // Send, still enabled, has no receiver to send to: the dialog asks for a connection and awaits
    // no answer, for a command as for typed text.
    for (const bool typed : {false, true})
    {
        SCOPED_TRACE(typed);
        if (typed)
        {
            nmea->GetCommandBox()->lineEdit()->selectAll();
            QTest::keyClicks(nmea->GetCommandBox()->lineEdit(), QStringLiteral("$PTRK,STOP"));
        }
        Click(nmea, Q(res::kCmdSend));
        EXPECT_EQ(nmea->GetStatusFieldText(), Q(res::kStatusSelectConnection))
            << nmea->GetStatusFieldText().toStdString();
        EXPECT_FALSE(nmea->IsWaitingAnswer());
    }
    // The new receiver talks TBP: its protocol learns the frame variant from the device's answers.
    ASSERT_TRUE(cmdtest::WaitFor([&] { return tbp->GetProtocol(0)->GetVariant() == 2; }));

    CCommandTbpDlg* tbpDialog = OpenDialog<CCommandTbpDlg>();
    ASSERT_NE(tbpDialog, nullptr);
    // Made after "NMEA 2", it comes after it in the list.
    PickRow(tbpDialog->GetReceiverList(), RowOf(tbpDialog->GetReceiverList(), QStringLiteral("TBP 1")));
    ASSERT_EQ(tbpDialog->GetReceiverList()->GetSelectedReceiver(), tbp);
    Click(tbpDialog, Q(res::kCmdSwitchToNmea));
    Click(tbpDialog, Q(res::kCmdSend));

    CVXReceiver* back = CVXReceiver::FindByName("NMEA 1");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CVXReceiver::FindByName("TBP 1"), nullptr);
    EXPECT_EQ(back->GetIndex(), 1);
    EXPECT_EQ(back->GetProtocol(0)->GetType(), PROTOCOL_NMEA);
    EXPECT_EQ(back->GetDevice()->GetBaudField(), 4800U);
    EXPECT_TRUE(back->IsDeviceOpen());
    EXPECT_EQ(ProtocolFlags(frame_->GetCore()), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_GT(RowOf(tbpDialog->GetReceiverList(), QStringLiteral("NMEA 1")), 0);
    EXPECT_FALSE(tbpDialog->GetMessageTree()->isEnabled());
    EXPECT_EQ(CVXReceiver::GetCount(), 2);
}

// A port configuration that stays NMEA replaces nothing, but the device follows a changed rate.
TEST_F(ProtocolSwitchDialogTest, StayingOnNmeaKeepsTheReceiverAndCarriesTheRateOver)
{
    CVXReceiver* receiver = OpenReceiver({1, 2, false, false, "NMEA 1"});
    ASSERT_NE(receiver, nullptr);
    CCommandNmeaDlg* nmea = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(nmea, nullptr);
    PickRow(nmea->GetReceiverList(), 1);
    Click(nmea, Q(res::kCmdOutputConfig));
    const int row = nmea->GetBaudRateList()->findText(QStringLiteral("38400"));
    ASSERT_GE(row, 0);
    PickRow(nmea->GetBaudRateList(), row);
    Click(nmea, Q(res::kCmdSend));
    EXPECT_EQ(CVXReceiver::FindByName("NMEA 1"), receiver);
    EXPECT_EQ(CVXReceiver::GetCount(), 1);
    EXPECT_EQ(receiver->GetDevice()->GetBaudField(), 38400U);
    EXPECT_TRUE(nmea->GetStatusFieldText().contains(Q(res::kStatusSent))) << nmea->GetStatusFieldText().toStdString();
}

// The new receiver cannot open at 115200: "NMEA 1" is back on its index, open, and listed.
TEST_F(ProtocolSwitchDialogTest, ASwitchThatCannotOpenBringsTheOldReceiverBack)
{
    CVXReceiver* old = OpenReceiver({1, 2, false, false, "NMEA 1"});
    ASSERT_NE(old, nullptr);
    SetProperty(old, CAnswerDevice::kRefuseBaudProperty, "115200");
    const std::vector<int> flags = ProtocolFlags(frame_->GetCore());
    CCommandNmeaDlg* nmea = OpenDialog<CCommandNmeaDlg>();
    ASSERT_NE(nmea, nullptr);
    SendSwitchToTbp(nmea);

    EXPECT_EQ(CVXReceiver::FindByName("TBP 1"), nullptr);
    CVXReceiver* back = CVXReceiver::FindByName("NMEA 1");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CVXReceiver::GetCount(), 1);
    EXPECT_EQ(back->GetIndex(), 1);
    EXPECT_EQ(back->GetProtocol(0)->GetType(), PROTOCOL_NMEA);
    EXPECT_TRUE(back->IsDeviceOpen());
    EXPECT_EQ(ProtocolFlags(frame_->GetCore()), flags);
    EXPECT_GT(RowOf(nmea->GetReceiverList(), QStringLiteral("NMEA 1")), 0);
    EXPECT_TRUE(cmdtest::WaitFor([&] {
        return frame_->GetEventConsole()->GetShownText().contains(QStringLiteral("Protocol switch failed"));
    }));
}

} // namespace
