// The viewer half of the plug-in SDK: the message queue and its references, receiver events and the
// frame title, broadcast status records, and the Qt frame and wake-ups.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <thread>

#include "pluginapi/ViewerHost.h"
#include "tests/messages/StubMsg.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/kit/ViewerFrame.h"

namespace
{

// A viewer as a plug-in writes it: a named object whose view window is a plain widget.
class CTestViewer : public CQtViewerBase
{
public:
    // The name becomes the first part of the frame title, as in "Fix Table - NMEA 2".
    CTestViewer() { name_ = "Fix Table"; }
    // The view has to be registered with SetViewWindow before CreateViewerFrame, which refuses to
    // make a frame without a window. The parent handle is ignored.
    WindowHandle CreateView(WindowHandle) override
    {
        view_ = new QWidget();
        view_->resize(200, 100);
        SetViewWindow(view_);
        return CreateViewerFrame(0) ? view_ : nullptr;
    }
    void OnDataReady() override
    {
        readyOnGui = std::this_thread::get_id() == gui_;
        // PopData hands the queue's reference to the caller, so each message is released here. The
        // loop runs until null, so it does not matter how many messages one wake-up stands for.
        while (CMsgBase* message = PopData())
        {
            ++drained;
            message->Release();
        }
    }
    void OnStatusReady() override { ++statusWakes; }
    void OnDetach(int index) override { detached = index; }

    QWidget* view_ = nullptr;
    int drained = 0;
    int statusWakes = 0;
    int detached = 0;
    bool readyOnGui = false;
    // Taken on the constructing thread, so a test must create the viewer on the GUI thread for
    // readyOnGui to mean anything.
    std::thread::id gui_ = std::this_thread::get_id();
};

// A status whose answers the test sets through its public fields. GetPair writes 1 and 2 even when
// it returns false, so a caller must go by the result and not by the values.
class CStatus : public VXViewerStatus
{
public:
    int GetKind() override { return kind; }
    std::string GetName() override { return name; }
    bool GetPair(std::uint64_t* a, std::uint64_t* b) override
    {
        *a = 1;
        *b = 2;
        return pair;
    }
    int kind = 2;
    std::string name = "position";
    bool pair = true;
};

// Counts the closed views and answers the other requests with false, null or nothing, so a viewer
// gets no data from its host.
class CHost : public VXViewerHost
{
public:
    void OnViewClosed() override { ++closed; }
    bool SaveDefaults() override { return false; }
    // Points to a member, so the result is not null and stays valid as long as the host lives.
    const std::string* GetMsgNameById(int, std::uint16_t) override { return &empty_; }
    bool GetHistoryInfo(int, int*, int*) override { return false; }
    CMsgBase* GetHistoryMessage(int, std::uint32_t, int) override { return nullptr; }
    bool OpenMessageWindow(std::uint32_t) override { return false; }
    void GetMsgTypeLists(std::vector<MsgTypeList>*, int) override {}
    bool CreateMsgByName(int, int, const char*, CMsgBase**) override { return false; }
    bool SendMsg(CMsgBase*) override { return false; }
    bool GetReceivers(std::vector<ReceiverEntry>*) override { return false; }
    bool Subscribe(int) override { return false; }
    bool Unsubscribe(int) override { return false; }
    bool GetEphemerisPrns(int, std::vector<std::uint16_t>*) override { return false; }
    bool GetAlmanacPrns(int, std::vector<std::uint16_t>*) override { return false; }
    bool GetEphemeris(int, std::uint16_t, CFieldRecord*) override { return false; }
    bool GetAlmanac(int, std::uint16_t, CFieldRecord*) override { return false; }
    bool GetAppFolder(std::string*) override { return false; }
    void Log(const std::string&) override {}
    void Broadcast(std::uintptr_t) override {}
    int closed = 0;

private:
    std::string empty_;
};

// Gives each test a shown main window with an MDI area as its central widget. The viewer's frame
// is expected as a subwindow of that area, although CTestViewer drops the handle passed to
// CreateView.
class ViewerBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main_.setCentralWidget(new QMdiArea(&main_));
        main_.show();
    }
    QMdiArea* Area() { return qobject_cast<QMdiArea*>(main_.centralWidget()); }

    QMainWindow main_;
};

} // namespace

TEST_F(ViewerBaseTest, MessagesAreQueuedOnlyWithAFrameAndAProtocolAndKeepOneReference)
{
    auto* viewer = new CTestViewer();
    // The message lives on the stack with one reference of its own, so the count must be back at 1
    // before the test ends; otherwise a queue would still point to a dead object.
    StubMsg message;
    EXPECT_FALSE(viewer->PostData(&message)); // no window, no frame yet
    ASSERT_NE(viewer->CreateView(static_cast<QWidget*>(&main_)), nullptr);
    EXPECT_TRUE(viewer->IsDataEnabled());
    EXPECT_FALSE(viewer->PostData(&message)); // protocol still -1
    // A refused post must not take a reference.
    EXPECT_EQ(message.GetRefCount(), 1);

    viewer->SetProtocol(0);
    std::thread receiver(
        [&]
        {
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_TRUE(viewer->OnMessage(&message));
            }
        });
    receiver.join();
    // One own reference plus five queued ones. The GUI thread was blocked in join and has handled
    // no events since, so nothing can have been drained yet.
    EXPECT_EQ(message.GetRefCount(), 6);
    ASSERT_TRUE(uitest::WaitUntil([&] { return viewer->drained == 5; }));
    EXPECT_TRUE(viewer->readyOnGui);
    EXPECT_EQ(message.GetRefCount(), 1);

    // A detach flushes the queue; after DestroyView nothing is queued.
    EXPECT_TRUE(viewer->OnReceiverEvent(1, "NMEA 1", 1));
    // No events are handled between these posts and the detach, so OnDataReady cannot empty the
    // queue first; the count of 1 afterwards is the detach's work.
    viewer->PostData(&message);
    viewer->PostData(&message);
    EXPECT_TRUE(viewer->OnReceiverEvent(1, "", 2));
    EXPECT_EQ(message.GetRefCount(), 1);
    EXPECT_EQ(viewer->detached, 1);
    EXPECT_EQ(viewer->GetProtocol(), -1);
    // The detach set the protocol back to -1. It is set again so that the refusal below comes from
    // the destroyed view and not from the protocol.
    viewer->SetProtocol(0);
    viewer->DestroyView();
    EXPECT_FALSE(viewer->PostData(&message));
    EXPECT_EQ(message.GetRefCount(), 1);
    viewer->Release();
}

TEST_F(ViewerBaseTest, AttachDetachAndRenameDriveTheFrameTitle)
{
    CHost host;
    auto* viewer = new CTestViewer();
    viewer->SetHost(&host);
    ASSERT_NE(viewer->CreateView(static_cast<QWidget*>(&main_)), nullptr);
    auto* frame = static_cast<QWidget*>(viewer->GetFrame());
    ASSERT_EQ(Area()->subWindowList().size(), 1);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Fix Table - (not connected)"));

    EXPECT_TRUE(viewer->OnReceiverEvent(2, "NMEA 2", 1));
    EXPECT_EQ(viewer->GetReceiverIndex(), 2);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Fix Table - NMEA 2"));
    EXPECT_FALSE(viewer->OnReceiverEvent(3, "TBP 3", 1)); // one receiver at a time
    // A rename from the receiver's thread reaches the frame on the GUI thread.
    std::thread receiver([&] { EXPECT_TRUE(viewer->OnReceiverEvent(2, "Roof", 3)); });
    // The GUI thread waits here, so the rename must only queue its title update; a call that
    // waited for the GUI thread would deadlock.
    receiver.join();
    EXPECT_TRUE(
        uitest::WaitUntil([&] { return frame->windowTitle() == QStringLiteral("Fix Table - Roof"); }));
    EXPECT_TRUE(viewer->OnReceiverEvent(2, "", 4));
    EXPECT_TRUE(viewer->OnReceiverEvent(2, "", 2));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Fix Table - (not connected)"));
    // The same attach was refused above while receiver 2 was attached; the detach has made room
    // for it.
    EXPECT_TRUE(viewer->OnReceiverEvent(3, "TBP 3", 1));

    // The plug-in reports its window's end; the host hears it once.
    viewer->OnViewDestroyed();
    viewer->OnViewDestroyed();
    EXPECT_EQ(host.closed, 1);
    viewer->Release();
}

TEST_F(ViewerBaseTest, NoFrameWithoutAWindow)
{
    // CreateView is not called, so no view window is registered; the frame is refused and data
    // stays disabled.
    CTestViewer viewer;
    EXPECT_FALSE(viewer.CreateViewerFrame(0));
    EXPECT_FALSE(viewer.IsDataEnabled());
}

TEST_F(ViewerBaseTest, BroadcastStatusRecordsOnePerSenderAndAtMostTwenty)
{
    auto* viewer = new CTestViewer();
    ASSERT_NE(viewer->CreateView(static_cast<QWidget*>(&main_)), nullptr);
    CStatus status;
    CTestViewer* senders[21] = {};
    // Broadcasts carry the status as an integer holding its address. This one arrives before
    // status is enabled, so it leaves no record at row 0.
    viewer->OnViewerBroadcast(nullptr, reinterpret_cast<std::uintptr_t>(&status));
    ViewerStatusRecord record;
    EXPECT_FALSE(viewer->GetStatus(0, &record)); // status not enabled
    viewer->SetStatusEnabled(true);
    for (int i = 0; i < 21; ++i)
    {
        // Made-up addresses, 16 apart: sender 2 is 0x1020. They serve only as distinct identities
        // and must not be dereferenced.
        senders[i] = reinterpret_cast<CTestViewer*>(static_cast<std::uintptr_t>(0x1000 + i * 16));
        viewer->OnViewerBroadcast(senders[i], reinterpret_cast<std::uintptr_t>(&status));
    }
    EXPECT_TRUE(uitest::WaitUntil([&] { return viewer->statusWakes > 0; }));
    EXPECT_TRUE(viewer->GetStatus(19, &record));
    EXPECT_FALSE(viewer->GetStatus(20, &record)); // the 21st sender's status was dropped

    // A second status of a sender replaces its record; kind 2 stays after reading.
    status.name = "other";
    // Sender 0 already has a record, so this status needs no new row even though the list is at
    // its limit of twenty.
    viewer->OnViewerBroadcast(senders[0], reinterpret_cast<std::uintptr_t>(&status));
    ASSERT_TRUE(viewer->GetStatus(0, &record));
    EXPECT_EQ(record.GetName(), "position"); // a held name stays
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    EXPECT_TRUE(record.GetPair(&a, &b));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // The second read of row 0 succeeds because reading a kind 2 record does not remove it.
    EXPECT_TRUE(viewer->GetStatus(0, &record));

    // Kind 1 is read once; a pair with kind 3 reports no pair.
    status.kind = 1;
    viewer->OnViewerBroadcast(senders[1], reinterpret_cast<std::uintptr_t>(&status));
    ASSERT_TRUE(viewer->GetStatus(1, &record));
    EXPECT_EQ(record.GetKind(), 1);
    // Reading the kind 1 record took it out and the later rows moved up, so row 1 now holds the
    // record of sender 2. Code that walks the rows by index must allow for this shift.
    ASSERT_TRUE(viewer->GetStatus(1, &record));
    EXPECT_EQ(record.GetSender(), reinterpret_cast<std::uintptr_t>(senders[2]));
    status.kind = 3;
    // Built directly, without a viewer. The status still returns true from GetPair, so the missing
    // pair is due to kind 3; SetPair can still supply one afterwards.
    ViewerStatusRecord cleared(7, status);
    EXPECT_FALSE(cleared.GetPair(&a, &b));
    cleared.SetPair(5, 6);
    EXPECT_TRUE(cleared.GetPair(&a, &b));
    cleared.ClearPair();
    EXPECT_FALSE(cleared.GetPair(&a, &b));
    viewer->Release();
}

TEST(ColorTextList, RowsKeepTheirColourAndData)
{
    CColorTextListCtrl list;
    list.setColumnCount(2);
    EXPECT_EQ(list.InsertItem(0, QStringLiteral("first"), Qt::red, 11), 0);
    // A position past the end appends: with one row present, 99 becomes row 1, and the return
    // value is the real position.
    EXPECT_EQ(list.InsertItem(99, QStringLiteral("last"), Qt::blue, 22), 1);
    EXPECT_EQ(list.InsertItem(0, QStringLiteral("top"), Qt::black, 33), 0);
    // Inserting "top" at 0 moved "first" to row 1, and its data and colour moved with it.
    EXPECT_EQ(list.GetItemData(1), 11u);
    EXPECT_EQ(list.topLevelItem(1)->foreground(0).color(), QColor(Qt::red));
    // A row that does not exist gives 0, which a caller cannot tell from a row whose data is 0.
    EXPECT_EQ(list.GetItemData(5), 0u);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemData(0), 11u);
    EXPECT_FALSE(list.DeleteItem(7));
    list.DeleteAllItems();
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

TEST(MdiFrame, TrackSizesLimitTheFrame)
{
    CMDIFrame frame;
    const QSize minimum(120, 80);
    // A null size sets no limit, so the maximum stays at Qt's default, QWIDGETSIZE_MAX in both
    // directions.
    frame.SetTrackSizes(&minimum, nullptr);
    EXPECT_EQ(frame.minimumSize(), minimum);
    EXPECT_EQ(frame.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}
