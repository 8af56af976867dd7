// The shared small controls: the receiver and baud-rate lists over real receivers on
// pseudo-terminals, and the colour button's faces.
#include <gtest/gtest.h>

#include <QImage>

#include "core/Receiver.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/kit/SmallControls.h"

// Fills or configures each widget and reads its state back through the getters. The receiver list
// makes its rows in Fill, while the getters look up the receiver behind the selected row, so the
// two can differ until the next Fill. Only that list needs a running core, which is why the first
// test alone builds a main frame; the baud list and the colour button stand on their own.
TEST(ReceiverComboBox, ListsOpenNmeaAndTbpReceiversAfterNotConnected)
{
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    // The frame is given pointers to owner and prompts, so both are declared before it and are
    // destroyed after it.
    CMainFrame frame(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame.Create());

    CReceiverComboBox box;
    box.Fill();
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), QStringLiteral("Not connected"));
    EXPECT_EQ(box.GetReceiverCount(), 0);
    EXPECT_TRUE(box.IsNoneSelected());
    EXPECT_EQ(box.GetSelectedReceiver(), nullptr);

    uitest::CPseudoTerminal first;
    uitest::CPseudoTerminal second;
    CVXReceiver* a = uitest::OpenNmeaReceiver(frame.GetCore(), first.Path(), "NMEA 1");
    CVXReceiver* b = uitest::OpenNmeaReceiver(frame.GetCore(), second.Path(), "NMEA 2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    box.Fill();
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(2), QStringLiteral("NMEA 2 (Protocol: NMEA)"));
    EXPECT_FALSE(box.SelectByProtocolType(1)); // no TBP receiver: the selection stays
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_TRUE(box.SelectByProtocolType(0));
    EXPECT_EQ(box.GetSelectedReceiver(), a);
    EXPECT_EQ(box.GetSelectedProtocolType(), 0);
    // Row 0 is the not-connected entry, so b, opened second, is at row 2.
    box.setCurrentIndex(2);
    b->Destroy(); // its row stays until the next fill, without a receiver behind it
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.GetSelectedReceiver(), nullptr);
    EXPECT_EQ(box.GetSelectedProtocolType(), -1);
    // The terminals go out of scope before the frame does, so the last receiver is ended here
    // while its port still exists.
    a->Destroy();
    frame.close();
}

TEST(BaudrateComboBox, NineRatesAndSelectionByRate)
{
    CBaudrateComboBox box;
    EXPECT_EQ(box.GetSelectedRate(), 0);
    box.Fill();
    ASSERT_EQ(box.count(), 9);
    // Eight for nine rows: the value equals the index of the last row, not count().
    EXPECT_EQ(box.GetEntryCount(), 8);
    EXPECT_TRUE(box.SelectRate(115200));
    EXPECT_EQ(box.currentIndex(), 8);
    // A rate that is not in the list leaves the selection where it was.
    EXPECT_FALSE(box.SelectRate(1200));
    EXPECT_EQ(box.GetSelectedRate(), 115200);
    EXPECT_EQ(box.itemText(0), QStringLiteral("2400"));
}

TEST(ColorButton, DisabledButtonsShowTheDisabledFace)
{
    CColorButton button(QStringLiteral("Program"));
    button.resize(120, 30);
    button.SetColors(Qt::blue, QColor(200, 240, 200), QColor(90, 90, 90));
    EXPECT_EQ(button.GetFaceColor(), QColor(200, 240, 200));
    button.setEnabled(false);
    EXPECT_EQ(button.GetFaceColor(), QColor(90, 90, 90));
    // grab() paints the button into a pixmap, so it need not be shown first.
    const QImage image = button.grab().toImage();
    // Beside the caption the face shows.
    EXPECT_EQ(QColor(image.pixel(8, 15)), QColor(90, 90, 90));
    // The button is still disabled and this call gives no disabled colour, so the face comes from
    // the palette and not from yellow.
    button.SetColors(Qt::blue, Qt::yellow);
    EXPECT_EQ(button.GetFaceColor(), button.palette().color(QPalette::Button));
}
