// Our five viewer plug-ins in the real workbench under the offscreen platform: each one opened on a
// receiver that plays a real capture through the log player shows the capture's last fix, satellites
// or track; the default configuration opens all five; their properties round-trip through the state
// file; and a fast receiver does not make them redraw per message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "core/Core.h"
#include "core/DefaultConfiguration.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "core/ViewerRecord.h"
#include "messages/FieldId.h"
#include "messages/MsgBase.h"
#include "messages/MsgDesc.h"
#include "plugins/ViewerKit/ViewerKit.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpProtocol.h"
#include "resources/Strings.h"
#include "tests/nmea/NmeaTestUtil.h"
#include "tests/platform/SerialTestUtil.h"
#include "tests/tbp/TbpTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "tests/TestInput.h"
#include "tools/tbpgen/TbpGen.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/NavigationConsole.h"
#include "ui/frame/OutputConsole.h"
#include "ui/kit/SkyViewCtrl.h"
#include "ui/messages/MsgDialog.h"

using namespace std::chrono_literals;

namespace
{

// The capture every viewer plays: a GPS-only receiver with 187 fixes of a slow walk, satellites in
// view and in use, DOPs, speed and date. Its last epoch is checked below.
const std::filesystem::path kCapture =
    std::filesystem::path(SARLO_SHARED_DATA) / "nmea-real" / "telit-he910.log";

const char* const kViewerFiles[] = {"FixTable.so", "CarrierBars.so", "SatDome.so", "TrackMap.so",
                                    "TrendChart.so"};

class CQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "test_viewers";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

const ::testing::Environment* const g_qt = ::testing::AddGlobalTestEnvironment(new CQtEnvironment);

class CFrameOwner : public IFrameOwner
{
public:
    std::string GetConfigurationPath() const override { return {}; }
    std::string GetConfigurationName() const override { return {}; }
    std::vector<std::string> GetRecentFiles() const override { return {}; }
    void OpenRecentFile(int) override {}
    void ShowAbout() override {}
};

void CountMessage(void* context, CMsgBase*)
{
    ++*static_cast<int*>(context);
}

// Messages the NMEA protocol frames from the file, as a log-player receiver gets them.
int MessagesIn(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CNmeaProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    int count = 0;
    protocol.SetMsgCallback(&CountMessage, &count);
    protocol.Feed(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<unsigned>(data.size()));
    return count;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the messages a receiver delivers (delivering thread).
class CCountingListener : public VXReceiverListener
{
public:
    bool Attach(CVXPluginDll*, VXReceiver*) override { return true; }
    bool Open(WindowPlacement*) override { return true; }
    void OnReceiverReset(VXReceiver*, int) override {}
    void OnMessage(CMsgBase*) override { count.fetch_add(1); }
    void OnViewerBroadcast(VXViewer*, std::uintptr_t) override {}
    bool Unsubscribe(VXReceiver* receiver) override
    {
        receiver->RemoveListener(this);
        return true;
    }
    void OnReceiverRenamed(VXReceiver*) override {}
    void OnReceiverOpened(VXReceiver*) override {}
    void SendDisplaySettings() override {}

    std::atomic<int> count{0};
};

// Counts the redraws of each watched widget: its paint events and those of the widgets inside it,
// where paints less than 20 ms apart make one redraw.
class CPaintCounter : public QObject
{
public:
    CPaintCounter() { clock_.start(); }
    void Watch(const std::string& name, QWidget* root) { roots_[name] = root; }
    int Count(const std::string& name) const
    {
        const auto found = counts_.find(name);
        return found == counts_.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
        {
            for (const auto& [name, root] : roots_)
            {
                auto* widget = static_cast<QWidget*>(watched);
                if (root != nullptr && (widget == root || root->isAncestorOf(widget)))
                {
                    // The paints of one redraw (a view and the widgets inside it) come together.
                    auto [last, fresh] = lastPaint_.try_emplace(name, clock_.elapsed());
                    if (fresh || clock_.elapsed() - last->second > 20)
                    {
                        ++counts_[name];
                    }
                    last->second = clock_.elapsed();
                }
            }
        }
        return false;
    }

private:
    std::map<std::string, QPointer<QWidget>> roots_;
    std::map<std::string, int> counts_;
    std::map<std::string, qint64> lastPaint_;
    QElapsedTimer clock_;
};

// A program folder with our plug-ins and the workbench's main window started on it.
class ViewersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = std::filesystem::temp_directory_path() /
                ("sarlo-viewers-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "plugins");
        std::vector<std::string> files = {"ComLink.so", "LogPlayer.so"};
        files.insert(files.end(), std::begin(kViewerFiles), std::end(kViewerFiles));
        for (const std::string& name : files)
        {
            std::filesystem::copy_file(std::filesystem::path(SARLO_PLUGIN_DIR) / name,
                                       root_ / "plugins" / name);
        }
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, root_);
        ASSERT_TRUE(frame_->Create());
        frame_->resize(1280, 900);
        frame_->show();
        CVXReceiver::SetOpenRetryDelay(1ms);
    }

    void TearDown() override
    {
        frame_->close();
        frame_.reset();
        CVXReceiver::SetOpenRetryDelay(200ms);
        std::filesystem::remove_all(root_);
    }

    CVXCore& Core() { return frame_->GetCore(); }
    QString Console() { return frame_->GetEventConsole()->GetShownText(); }

    // A receiver playing the capture at a pace (0: as fast as it takes the bytes), not yet opened.
    CVXReceiver* MakePlayer(int bytesPerSecond)
    {
        CVXPluginDll* player = Core().FindDeviceDll("LogPlayer.so");
        EXPECT_NE(player, nullptr);
        auto* receiver = new CVXReceiver();
        receiver->SetName("Log 1");
        EXPECT_TRUE(receiver->Create(player, 0, true));
        receiver->AddProtocol(Core().GetProtocol(1, false));
        EXPECT_TRUE(receiver->GetDevice()->SetProperty(0, "FileName", {testinput::Checked(kCapture).string()}));
        EXPECT_TRUE(
            receiver->GetDevice()->SetProperty(1, "BytesPerSecond", {std::to_string(bytesPerSecond)}));
        return receiver;
    }

    // A viewer opened on the receiver as the view-creation dialog opens one.
    CVXViewerRecord* OpenViewer(const std::string& file, CVXReceiver* receiver)
    {
        CVXPluginDll* dll = Core().FindViewerDll(file);
        EXPECT_NE(dll, nullptr) << file;
        auto* record = new CVXViewerRecord();
        if (dll == nullptr || !record->Attach(dll, receiver) || !record->Open(nullptr))
        {
            record->Close();
            return nullptr;
        }
        return record;
    }

    static QWidget* ViewOf(CVXViewerRecord* record) { return static_cast<QWidget*>(record->GetViewWindow()); }

    // Plays the whole capture and lets the views catch up. The wait is generous: a loaded machine or a
    // sanitizer build delivers slower, and the redraw bounds scale with the time it took.
    void PlayToTheEnd(CVXReceiver* receiver, std::chrono::milliseconds timeout = 60s)
    {
        const int expected = MessagesIn(kCapture);
        ASSERT_GT(expected, 1000);
        listener_.count.store(0);
        ASSERT_TRUE(receiver->AddListener(&listener_));
        ASSERT_TRUE(receiver->Open());
        ASSERT_TRUE(uitest::WaitUntil([&] { return listener_.count.load() >= expected; }, timeout))
            << listener_.count.load() << " of " << expected;
        receiver->RemoveListener(&listener_);
        // Two refresh periods: every view has drawn the end of the feed.
        QElapsedTimer settle;
        settle.start();
        uitest::WaitUntil([&] { return settle.elapsed() > 600; }, 2s);
    }

    void Screenshot(QWidget* view, const std::string& name)
    {
        QWidget* shown = view->parentWidget() != nullptr ? view->parentWidget() : view;
        const QString path = QString::fromUtf8(SARLO_BUILD_DIR) +
                             QStringLiteral("/viewer-%1.png").arg(QString::fromStdString(name));
        EXPECT_TRUE(shown->grab().save(path)) << path.toStdString();
    }

    std::filesystem::path root_;
    CFrameOwner owner_;
    uitest::CRecordingPrompts prompts_;
    CCountingListener listener_;
    std::unique_ptr<CMainFrame> frame_;
};

// The capture's last epoch.
constexpr double kLastLatitude = 50.0 + 50.4126 / 60.0;
constexpr double kLastLongitude = 4.0 + 20.8228 / 60.0;
const std::vector<int> kLastInView = {13, 15, 17, 19, 20, 24, 28};
const std::vector<int> kLastUsed = {13, 15, 17, 19, 20};

} // namespace

TEST_F(ViewersTest, FixTableShowsTheLastFixOfTheCapture)
{
    CVXReceiver* receiver = MakePlayer(0);
    CVXViewerRecord* record = OpenViewer("FixTable.so", receiver);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(Console().contains(QStringLiteral("Viewer \"Fix Table\" opened.")));
    PlayToTheEnd(receiver);

    auto* list = ViewOf(record)->findChild<QTreeWidget*>(QStringLiteral("FixTableList"));
    ASSERT_NE(list, nullptr);
    std::map<std::string, std::string> shown;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
    {
        shown[list->topLevelItem(row)->text(0).toStdString()] =
            list->topLevelItem(row)->text(1).toStdString();
    }
    const std::map<std::string, std::string> expected = {{"Date (UTC)", "2019-03-12"},
                                                         {"Time (UTC)", "10:54:59.408"},
                                                         {"Latitude", "50.840210 N"},
                                                         {"Longitude", "4.347047 E"},
                                                         {"Altitude", "102.0 m (MSL)"},
                                                         {"Speed", "0.01 km/h"},
                                                         {"Heading", "0.0 deg"},
                                                         {"Fix", "3D"},
                                                         {"Satellites used", "5"},
                                                         {"PDOP", "3.50"},
                                                         {"HDOP", "1.75"},
                                                         {"VDOP", "3.00"}};
    EXPECT_EQ(shown, expected);
    Screenshot(ViewOf(record), "FixTable");

    // A double click on a row opens the message that gave the row its value, in a child frame of
    // the main window: each value of the last epoch comes from a message that carries it.
    struct Case
    {
        const char* row;
        std::function<bool(const CMsgBase&)> gaveIt;
    };
    const Case cases[] = {
        {"Latitude",
         [](const CMsgBase& m)
         {
             double lat = 0.0;
             double lon = 0.0;
             return m.GetLatLon(&lat, &lon) && std::abs(lat - kLastLatitude) < 1e-6 &&
                    std::abs(lon - kLastLongitude) < 1e-6;
         }},
        {"Time (UTC)",
         [](const CMsgBase& m)
         {
             platform::SystemTime utc{};
             bool dateValid = false;
             return m.GetUtcTime(&utc, &dateValid) && utc.hour == 10 && utc.minute == 54 &&
                    utc.second == 59 && utc.milliseconds == 408;
         }},
        {"Speed",
         [](const CMsgBase& m)
         {
             double speed = 0.0;
             double heading = 0.0;
             return m.GetSpeedHeading(&speed, &heading) && std::abs(speed * 3.6 - 0.01) < 0.005;
         }},
        {"PDOP",
         [](const CMsgBase& m)
         {
             CFieldRecord dops;
             return m.GetDops(&dops) && dops.Contains(FieldId::Pdop) &&
                    std::abs(dops.GetField(FieldId::Pdop)->AsDouble() - 3.5) < 1e-9;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        const auto before = frame_->findChildren<CMsgDialog*>().size();
        const QList<QTreeWidgetItem*> items = list->findItems(QString::fromUtf8(c.row), Qt::MatchExactly, 0);
        ASSERT_EQ(items.size(), 1);
        const QPoint at = list->visualItemRect(items[0]).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(uitest::WaitUntil([&] { return frame_->findChildren<CMsgDialog*>().size() > before; }));
        CMsgDialog* window = frame_->findChildren<CMsgDialog*>().back();
        ASSERT_NE(window->GetDesc(), nullptr);
        ASSERT_NE(window->GetDesc()->GetMessage(), nullptr);
        EXPECT_TRUE(c.gaveIt(*window->GetDesc()->GetMessage()))
            << window->GetDesc()->GetMessage()->GetNmeaSentence();
        EXPECT_NE(qobject_cast<QMdiSubWindow*>(window->parentWidget()), nullptr);
    }
    EXPECT_TRUE(frame_->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) +
                                    QStringLiteral("/viewer-FixTable-messages.png")));
    receiver->Destroy();
}

// The Fix Table row's menu: "Open message" opens the row's message, "Edit and send a copy" an edit
// window on a template of its type holding its fields, whose Send puts the sentence on the port.
TEST_F(ViewersTest, FixTableRowMenuEditsACopyThatSendSendsToTheReceiver)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(Core(), pty.Path(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    pty.Drain(300ms); // the version request of the opening
    CVXViewerRecord* record = OpenViewer("FixTable.so", receiver);
    ASSERT_NE(record, nullptr);
    auto* list = ViewOf(record)->findChild<QTreeWidget*>(QStringLiteral("FixTableList"));
    ASSERT_NE(list, nullptr);
    const std::string gga = "$GPGGA,125106,3854.5087,N,07726.4523,W,1,10,2.0,268.8,M,-33.9,M,,*76";
    pty.Send(gga + "\r\n");
    const QList<QTreeWidgetItem*> items = list->findItems(QStringLiteral("Latitude"), Qt::MatchExactly, 0);
    ASSERT_EQ(items.size(), 1);
    ASSERT_TRUE(uitest::WaitUntil([&] { return items[0]->text(1) == QStringLiteral("38.908478 N"); }))
        << items[0]->text(1).toStdString();

    // The right button on the row opens its menu.
    const auto openMenu = [&]() -> QMenu*
    {
        const QPoint at = list->visualItemRect(items[0]).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
        QMenu* menu = nullptr;
        EXPECT_TRUE(uitest::WaitUntil(
            [&]
            {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr;
            }));
        return menu;
    };
    const auto choose = [](QMenu* menu, const char* text)
    {
        for (QAction* action : menu->actions())
        {
            if (action->text() == QString::fromUtf8(text))
            {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return true;
            }
        }
        return false;
    };
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Open message"), QStringLiteral("Edit and send a copy")}));
    EXPECT_TRUE(
        menu->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/viewer-FixTable-menu.png")));
    ASSERT_TRUE(choose(menu, "Open message"));
    ASSERT_TRUE(uitest::WaitUntil([&] { return frame_->findChildren<CShowMsgDialog*>().size() == 1; }));

    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(menu, "Edit and send a copy"));
    ASSERT_TRUE(uitest::WaitUntil([&] { return frame_->findChildren<CEditMsgDialog*>().size() == 1; }));
    CEditMsgDialog* edit = frame_->findChildren<CEditMsgDialog*>().front();
    ASSERT_NE(qobject_cast<QMdiSubWindow*>(edit->parentWidget()), nullptr);
    EXPECT_TRUE(edit->isVisible());
    ASSERT_NE(edit->GetDesc(), nullptr);
    const CMsgDesc* desc = edit->GetDesc();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(desc->GetData(true)), desc->GetSize(true)), gga);
    EXPECT_TRUE(edit->parentWidget()->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) +
                                                  QStringLiteral("/viewer-FixTable-edit.png")));

    QTest::mouseClick(edit->GetSendButton(), Qt::LeftButton);
    EXPECT_EQ(pty.Receive(gga.size()), gga);
    EXPECT_TRUE(prompts_.shown.empty());
    receiver->Destroy();
}

// A TBP receiver's fixes fill the table as an NMEA receiver's do.
TEST_F(ViewersTest, FixTableShowsTheFixesOfATbpReceiver)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenReceiver(Core(), pty.Path(), "TBP 1", 2);
    ASSERT_NE(receiver, nullptr);
    CVXViewerRecord* record = OpenViewer("FixTable.so", receiver);
    ASSERT_NE(record, nullptr);
    auto* list = ViewOf(record)->findChild<QTreeWidget*>(QStringLiteral("FixTableList"));
    ASSERT_NE(list, nullptr);
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0203; // the navigation fix
    spec.data = tbpgen::PatternData(102, 5);
    const std::vector<std::uint8_t> frame = tbpgen::BuildWireFrame(spec);
    const auto shownRows = [&]
    {
        int shown = 0;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            shown += list->topLevelItem(row)->text(1) != QStringLiteral("-") ? 1 : 0;
        return shown;
    };
    EXPECT_TRUE(uitest::WaitUntil(
        [&]
        {
            pty.Send(std::string(frame.begin(), frame.end()));
            return shownRows() > 0;
        }));
    receiver->Destroy();
}

// A receiver with dead reckoning goes on through a tunnel with GGA quality 6 and RMC mode E (NMEA
// 0183: estimated): the Fix Table keeps showing its position and says the fix is estimated, and a
// measured fix after it shows its dimension again.
TEST_F(ViewersTest, FixTableSaysWhenTheFixIsEstimated)
{
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(Core(), pty.Path(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    CVXViewerRecord* record = OpenViewer("FixTable.so", receiver);
    ASSERT_NE(record, nullptr);
    auto* list = ViewOf(record)->findChild<QTreeWidget*>(QStringLiteral("FixTableList"));
    ASSERT_NE(list, nullptr);
    const auto shown = [&](const char* name)
    {
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(0) == QString::fromUtf8(name))
                return list->topLevelItem(row)->text(1).toStdString();
        return std::string();
    };
    const auto send = [&](const std::vector<std::string>& bodies)
    {
        for (const std::string& body : bodies)
            pty.Send(nmeatest::Sentence(body) + "\r\n");
    };
    send({"GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
          "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"});
    ASSERT_TRUE(uitest::WaitUntil([&] { return shown("Fix") == "3D"; })) << shown("Fix");
    // In the tunnel the receiver still sends a 3D selection beside its estimated fixes.
    send({"GPGGA,120001,4807.100,N,01131.000,E,6,00,,545.4,M,46.9,M,,",
          "GPGSA,A,3,,,,,,,,,,,,,,,", "GPRMC,120001,A,4807.100,N,01131.000,E,010.0,000.0,230394,,,E"});
    ASSERT_TRUE(uitest::WaitUntil([&] { return shown("Latitude") == "48.118333 N"; })) << shown("Latitude");
    EXPECT_EQ(shown("Fix"), "Estimated (dead reckoning)");
    EXPECT_EQ(shown("Altitude"), "545.4 m (MSL)");
    Screenshot(ViewOf(record), "FixTable-estimated");
    send({"GPGGA,120002,4807.200,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
          "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"});
    EXPECT_TRUE(uitest::WaitUntil([&] { return shown("Latitude") == "48.120000 N"; })) << shown("Latitude");
    EXPECT_TRUE(uitest::WaitUntil([&] { return shown("Fix") == "3D"; })) << shown("Fix");
    receiver->Destroy();
}

TEST_F(ViewersTest, CarrierBarsShowTheLastSatellitesWithTheirSignalAndUse)
{
    CVXReceiver* receiver = MakePlayer(0);
    CVXViewerRecord* record = OpenViewer("CarrierBars.so", receiver);
    ASSERT_NE(record, nullptr);
    PlayToTheEnd(receiver);

    QWidget* view = ViewOf(record);
    // Default properties: a place for every PRN; the last GSV cycle's S/N; the last GSA's use.
    EXPECT_EQ(view->property("places").toInt(), 32);
    const QStringList expected = {QStringLiteral("13:35:1"), QStringLiteral("15:42:1"),
                                  QStringLiteral("17:33:1"), QStringLiteral("19:27:1"),
                                  QStringLiteral("20:27:1"), QStringLiteral("24:40:0"),
                                  QStringLiteral("28:46:0")};
    EXPECT_EQ(view->property("bars").toStringList(), expected);
    Screenshot(view, "CarrierBars");

    // Only the satellites in view once ShowAllPRNs is off.
    ASSERT_TRUE(record->GetViewer()->SetProperty(0, "ShowAllPRNs", {"0"}));
    ASSERT_TRUE(uitest::WaitUntil([&] { return view->property("places").toInt() == 7; }, 2s));
    receiver->Destroy();
}

// The numbers under and over the bars from the default size down to the smallest: none is cut, runs
// into another or shrinks below 6.5 pt. Every satellite in view keeps its PRN down to the sizes Tile
// gives ten windows on a 1024x768 or an 800x600 screen, where crowded neighbours take staggered rows.
TEST_F(ViewersTest, CarrierBarNumbersAreNeverCutNorRunTogether)
{
    CVXReceiver* receiver = MakePlayer(0);
    CVXViewerRecord* record = OpenViewer("CarrierBars.so", receiver);
    ASSERT_NE(record, nullptr);
    PlayToTheEnd(receiver);
    QWidget* view = ViewOf(record);
    const QStringList lastSnrs = {"35", "42", "33", "27", "27", "40", "46"};
    struct Case
    {
        QSize size;
        int fewestPrns; // of the seven in view
    };
    // Tiles of ten windows: 340x95 and 256x140 on a 1024x768 screen, 200x120 on 800x600; last the
    // smallest window.
    const Case cases[] = {{{564, 218}, 7}, {{340, 200}, 7}, {{260, 140}, 7}, {{256, 140}, 7},
                          {{200, 120}, 7}, {{340, 95}, 7},  {{200, view->minimumHeight()}, 0}};
    EXPECT_LE(view->minimumHeight(), 70);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size.width());
        SCOPED_TRACE(c.size.height());
        view->resize(c.size);
        view->grab();
        ASSERT_EQ(view->size(), c.size);
        // The scale's numbers: at least one, each whole inside the chart and clear of the others.
        const QVariantList scale = view->property("scale").toList();
        EXPECT_FALSE(scale.isEmpty());
        for (int i = 0; i < scale.size(); ++i)
        {
            const QRect rect = scale[i].toMap().value("rect").toRect();
            EXPECT_TRUE(view->rect().contains(rect)) << scale[i].toMap().value("text").toString().toStdString();
            for (int j = 0; j < i; ++j)
            {
                EXPECT_FALSE(rect.intersects(scale[j].toMap().value("rect").toRect()));
            }
        }
        std::vector<QRect> drawn;
        QStringList prns;
        QStringList snrs;
        for (const QVariant& entry : view->property("labels").toList())
        {
            const QVariantMap label = entry.toMap();
            const QString text = label.value("text").toString();
            const QRect rect = label.value("rect").toRect();
            const QFont font = label.value("font").value<QFont>();
            SCOPED_TRACE(text.toStdString());
            EXPECT_GE(rect.width(), QFontMetrics(font).horizontalAdvance(text));
            EXPECT_GE(font.pointSizeF(), 6.5);
            EXPECT_TRUE(view->rect().contains(rect));
            for (const QRect& other : drawn)
            {
                EXPECT_FALSE(rect.intersects(other.adjusted(-1, 0, 1, 0)));
            }
            drawn.push_back(rect);
            // PRNs sit below the bars' foot, S/N values above it.
            (rect.top() > view->property("foot").toInt() ? prns : snrs) << text;
        }
        int inView = 0;
        for (int prn : kLastInView)
        {
            inView += prns.contains(QString::number(prn)) ? 1 : 0;
        }
        EXPECT_GE(inView, c.fewestPrns) << prns.join(' ').toStdString();
        if (c.size == QSize(564, 218)) // every S/N value, too, at the default size
        {
            EXPECT_EQ(snrs, lastSnrs);
        }
    }
    view->resize(340, 200);
    Screenshot(view, "CarrierBars-tiled");
    view->resize(200, 120);
    Screenshot(view, "CarrierBars-small-tile");
    receiver->Destroy();
}

// The history from its default size down to a tile of a crowded workspace and the smallest window: the
// title, the value axis and the time axis are drawn whole (in a smaller font, not below 6.5 pt), with a
// plot between them.
TEST_F(ViewersTest, TrendChartKeepsItsAxesInASmallWindow)
{
    CVXReceiver* receiver = MakePlayer(0);
    CVXViewerRecord* record = OpenViewer("TrendChart.so", receiver);
    ASSERT_NE(record, nullptr);
    PlayToTheEnd(receiver);
    QWidget* view = ViewOf(record);
    EXPECT_LE(view->minimumHeight(), 70);
    const QSize sizes[] = {{400, 255}, {340, 95}, {160, view->minimumHeight()}};
    for (const char* stamps : {"0", "1"})
    {
        ASSERT_TRUE(record->GetViewer()->SetProperty(11, "ShowTimeStamps", {stamps}));
        for (const QSize& size : sizes)
        {
            SCOPED_TRACE(std::string(stamps) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            view->resize(size);
            uitest::WaitUntil([] { return false; }, 300ms);
            view->grab();
            const int textHeight = view->property("textHeight").toInt();
            const QRect plot = view->property("plot").toRect();
            EXPECT_GE(plot.height(), 12);
            EXPECT_LE(plot.bottom() + 4 + textHeight, size.height()) << "the time axis is cut";
            EXPECT_GE(plot.top() - textHeight / 2, 0) << "the top value is cut";
            const QStringList axis = view->property("axisTexts").toStringList();
            // The top value and the time axis at least.
            ASSERT_GE(axis.size(), 2);
            bool number = false;
            axis.front().toDouble(&number);
            EXPECT_TRUE(number) << axis.front().toStdString();
            const QString last = axis.back();
            EXPECT_TRUE(last.endsWith(QStringLiteral(" s")) || last.contains(QLatin1Char(':'))) << last.toStdString();
            const QString title = view->property("title").toString();
            EXPECT_TRUE(title.startsWith(QStringLiteral("Alt"))) << title.toStdString();
        }
        Screenshot(view, std::string("TrendChart-small-") + stamps);
    }
    receiver->Destroy();
}

// At first start on a 1024x768 screen the default configuration's windows lie inside the workspace
// (the configuration places two of them beyond its right edge); with five more, Tile gives ten windows
// that each keep to their tile.
TEST_F(ViewersTest, OnASmallScreenTheDefaultWindowsLieInsideTheWorkspaceAndTenTileWhole)
{
    serialtest::CPseudoTerminal port;
    ASSERT_TRUE(port.Ok());
    serialtest::CFakeSerialPorts ports(port.Path());
    // As at start-up: the configuration is loaded before the window is shown, here maximised on a
    // 1024x768 screen inside a window manager's frame and panel.
    frame_->hide();
    frame_->resize(1008, 720);
    ASSERT_TRUE(Core().LoadDefaultConfiguration());
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    ASSERT_EQ(CVXViewerRecord::GetCount(), 5);
    const QRect workspace = frame_->GetMdiArea()->viewport()->rect();
    ASSERT_LT(workspace.width(), 1022);
    for (int i = 0; i < CVXViewerRecord::GetCount(); ++i)
    {
        const QWidget* window = ViewOf(CVXViewerRecord::GetAt(i))->parentWidget();
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_TRUE(workspace.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y()
                                                            << " " << window->width() << "x" << window->height();
    }
    frame_->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/viewer-default-1024.png"));

    for (const char* file : kViewerFiles)
    {
        ASSERT_NE(OpenViewer(file, nullptr), nullptr) << file;
    }
    ASSERT_EQ(CVXViewerRecord::GetCount(), 10);
    frame_->GetAction(res::ID_WINDOW_TILE_HORZ)->trigger();
    std::vector<QRect> tiles;
    for (int i = 0; i < CVXViewerRecord::GetCount(); ++i)
    {
        const QWidget* window = ViewOf(CVXViewerRecord::GetAt(i))->parentWidget();
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_TRUE(workspace.contains(window->geometry()));
        for (const QRect& other : tiles)
        {
            EXPECT_FALSE(window->geometry().intersects(other)) << "a window is taller or wider than its tile";
        }
        tiles.push_back(window->geometry());
    }
    frame_->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/viewer-tiled-1024.png"));
}

TEST_F(ViewersTest, SatDomeDrawsTheLastSatellitesOnTheHostsSkyView)
{
    CVXReceiver* receiver = MakePlayer(0);
    CVXViewerRecord* record = OpenViewer("SatDome.so", receiver);
    ASSERT_NE(record, nullptr);
    PlayToTheEnd(receiver);

    QWidget* view = ViewOf(record);
    auto* sky = view->findChild<CSkyViewCtrl*>();
    ASSERT_NE(sky, nullptr) << "the sky plot is the host's control";
    EXPECT_EQ(view->property("inView").toInt(), 7);
    EXPECT_EQ(view->property("used").toInt(), 5);
    ASSERT_TRUE(uitest::WaitUntil([&] { return sky->GetMarker(28).has_value(); }, 2s));
    for (int prn = 1; prn <= 32; ++prn)
    {
        SCOPED_TRACE(prn);
        const bool inView = std::find(kLastInView.begin(), kLastInView.end(), prn) != kLastInView.end();
        EXPECT_EQ(sky->GetMarker(prn).has_value(), inView);
    }
    // The marker of PRN 28 (azimuth 54, elevation 39) carries its tool tip.
    const QString tip = sky->ToolTipAt(sky->GetMarker(28)->center());
    EXPECT_EQ(tip, QStringLiteral("PRN: 28, Azimuth: 54.00, Elevation: 39.00, S/N: 46"));
    Screenshot(view, "SatDome");
    receiver->Destroy();
}

TEST_F(ViewersTest, TrackMapPlotsEveryFixOfTheCaptureEndingAtTheLastOne)
{
    CVXReceiver* receiver = MakePlayer(0);
    CVXViewerRecord* record = OpenViewer("TrackMap.so", receiver);
    ASSERT_NE(record, nullptr);
    PlayToTheEnd(receiver);

    QWidget* view = ViewOf(record);
    // One point per fix epoch (GGA, GLL and RMC of one second repeat the position).
    EXPECT_EQ(view->property("points").toInt(), 187);
    EXPECT_NEAR(view->property("lastLatitude").toDouble(), kLastLatitude, 1e-6);
    EXPECT_NEAR(view->property("lastLongitude").toDouble(), kLastLongitude, 1e-6);
    Screenshot(view, "TrackMap");
    // The grid's spacing and the last fix under the plot, from the default size down to the tiles of
    // ten windows: both drawn whole inside the window, never over each other.
    const QSize defaultSize = view->size();
    for (const QSize size : {defaultSize, QSize(340, 95), QSize(256, 140), QSize(200, 120)})
    {
        SCOPED_TRACE(size.width());
        view->resize(size);
        view->grab();
        const QVariantList texts = view->property("texts").toList();
        ASSERT_EQ(texts.size(), 2);
        const QRect grid = texts[0].toMap().value("rect").toRect();
        const QRect fix = texts[1].toMap().value("rect").toRect();
        EXPECT_TRUE(texts[0].toMap().value("text").toString().startsWith(QStringLiteral("Grid ")));
        EXPECT_TRUE(view->rect().contains(grid));
        EXPECT_TRUE(view->rect().contains(fix));
        EXPECT_FALSE(grid.adjusted(-2, 0, 2, 0).intersects(fix));
    }
    Screenshot(view, "TrackMap-small-tile");
    view->resize(defaultSize);

    // The point limit of the "Receiver" property keeps the newest points only.
    ASSERT_TRUE(record->GetViewer()->SetProperty(9, "Receiver", {"Log 1", "50", "0", "32512"}));
    receiver->Destroy();
    CVXReceiver* again = MakePlayer(0);
    ASSERT_TRUE(record->Subscribe(again));
    PlayToTheEnd(again);
    EXPECT_EQ(view->property("points").toInt(), 50);
    EXPECT_NEAR(view->property("lastLatitude").toDouble(), kLastLatitude, 1e-6);
    again->Destroy();
}

TEST_F(ViewersTest, TrendChartRecordsTheChosenQuantityUpToTheLastFix)
{
    CVXReceiver* receiver = MakePlayer(0);
    CVXViewerRecord* record = OpenViewer("TrendChart.so", receiver);
    ASSERT_NE(record, nullptr);
    PlayToTheEnd(receiver);

    QWidget* view = ViewOf(record);
    // Default item 2: the altitude of every fix, one sample per fix time.
    EXPECT_GT(view->property("samples").toInt(), 180);
    EXPECT_DOUBLE_EQ(view->property("lastValue").toDouble(), 102.0);
    EXPECT_EQ(view->property("lastTime").toString(), QStringLiteral("10:54:59.408"));
    Screenshot(view, "TrendChart");

    // Another quantity starts a new history: the S/N of PRN 28 ends at 46 dB-Hz.
    VXViewer* viewer = record->GetViewer();
    ASSERT_TRUE(viewer->SetProperty(1, "SelectedPRNumbers", {"28"}));
    ASSERT_TRUE(viewer->SetProperty(0, "UsedDataItem", {"9"}));
    receiver->Destroy();
    CVXReceiver* again = MakePlayer(0);
    ASSERT_TRUE(record->Subscribe(again));
    PlayToTheEnd(again);
    EXPECT_GT(view->property("samples").toInt(), 100);
    EXPECT_DOUBLE_EQ(view->property("lastValue").toDouble(), 46.0);
    again->Destroy();
}

TEST_F(ViewersTest, AFastReceiverDoesNotMakeAnyViewerRedrawPerMessage)
{
    // About two seconds of play in bursts of a tenth of a second.
    const auto size = static_cast<int>(std::filesystem::file_size(kCapture));
    CVXReceiver* receiver = MakePlayer(size / 2);
    std::vector<std::pair<std::string, CVXViewerRecord*>> records;
    for (const char* file : kViewerFiles)
    {
        CVXViewerRecord* record = OpenViewer(file, receiver);
        ASSERT_NE(record, nullptr) << file;
        records.emplace_back(file, record);
    }
    frame_->GetMdiArea()->tileSubWindows();
    uitest::WaitUntil([] { return false; }, 500ms);

    CPaintCounter counter;
    for (const auto& [file, record] : records)
    {
        counter.Watch(file, ViewOf(record));
    }
    qApp->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    PlayToTheEnd(receiver);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    qApp->removeEventFilter(&counter);

    const int messages = MessagesIn(kCapture);
    EXPECT_GT(seconds, 1.5);
    // At most one redraw per refresh period, and a few more for the frames around them.
    const int most = static_cast<int>(seconds * 1000.0 / 250.0) + 4;
    for (const auto& [file, record] : records)
    {
        SCOPED_TRACE(file);
        EXPECT_GT(counter.Count(file), 0);
        EXPECT_LE(counter.Count(file), most) << messages << " messages in " << seconds << " s";
    }
    frame_->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/viewer-all-five.png"));
    receiver->Destroy();
}

// A refresh that finds the same satellites as the last one draws nothing; a change draws again.
TEST_F(ViewersTest, SatelliteViewsAreNotRedrawnWhenNothingChanged)
{
    CVXReceiver* receiver = MakePlayer(0);
    CVXViewerRecord* bars = OpenViewer("CarrierBars.so", receiver);
    CVXViewerRecord* dome = OpenViewer("SatDome.so", receiver);
    ASSERT_NE(bars, nullptr);
    ASSERT_NE(dome, nullptr);
    PlayToTheEnd(receiver);
    uitest::WaitUntil([] { return false; }, 500ms);

    CPaintCounter counter;
    counter.Watch("bars", ViewOf(bars));
    counter.Watch("dome", ViewOf(dome));
    qApp->installEventFilter(&counter);
    // Setting a property to its value asks each view for a refresh, with the same satellites.
    ASSERT_TRUE(bars->GetViewer()->SetProperty(1, "ScaleMin", {"10"}));
    ASSERT_TRUE(dome->GetViewer()->SetProperty(0, "ElevationMask", {"5"}));
    uitest::WaitUntil([] { return false; }, 800ms);
    EXPECT_EQ(counter.Count("bars"), 0);
    EXPECT_EQ(counter.Count("dome"), 0);

    ASSERT_TRUE(bars->GetViewer()->SetProperty(1, "ScaleMin", {"20"}));
    ASSERT_TRUE(dome->GetViewer()->SetProperty(0, "ElevationMask", {"10"}));
    EXPECT_TRUE(
        uitest::WaitUntil([&] { return counter.Count("bars") > 0 && counter.Count("dome") > 0; }, 5s));
    qApp->removeEventFilter(&counter);
    receiver->Destroy();
}

TEST_F(ViewersTest, TheDefaultConfigurationOpensAllFiveViewersWithoutAnErrorLine)
{
    // The built-in configuration's receiver is on serial port 1: here a pseudo-terminal, never a port
    // of the machine.
    serialtest::CPseudoTerminal port;
    ASSERT_TRUE(port.Ok());
    serialtest::CFakeSerialPorts ports(port.Path());
    ASSERT_TRUE(Core().LoadDefaultConfiguration());
    EXPECT_TRUE(Console().contains(QStringLiteral("Receiver \"NMEA 1\" opened successfully.")));
    const QString console = Console();
    for (const char* name : {"Fix Table", "Signal Strength", "Sky View", "Position Plot", "History"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(console.contains(QStringLiteral("Viewer \"%1\" opened.").arg(QString::fromUtf8(name))))
            << console.toStdString();
    }
    EXPECT_EQ(CVXViewerRecord::GetCount(), 5);
    for (const char* bad : {"failed", "Couldn't", "Error", "error", "Incorrect", "Not valid"})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(console.contains(QString::fromUtf8(bad))) << console.toStdString();
    }
    for (int i = 0; i < CVXViewerRecord::GetCount(); ++i)
    {
        EXPECT_EQ(CVXViewerRecord::GetAt(i)->GetSubscribedReceivers().size(), 1u);
    }
    uitest::WaitUntil([] { return false; }, 300ms);
    frame_->grab().save(QString::fromUtf8(SARLO_BUILD_DIR) +
                        QStringLiteral("/viewer-default-configuration.png"));
}

// The state file holds each viewer's properties as the default configuration gives them: saving the
// loaded configuration writes them back unchanged, and changed values survive a save and a load.
TEST_F(ViewersTest, PropertiesRoundTripThroughTheStateFile)
{
    // Every Property_List of the viewers, in order.
    auto propertyLists = [](const std::string& text)
    {
        const std::string viewers = text.substr(text.find("<Viewer_List"));
        std::vector<std::string> lists;
        const std::regex list(R"(<Property_List[^>]*>[\s\S]*?</Property_List>)");
        for (auto it = std::sregex_iterator(viewers.begin(), viewers.end(), list);
             it != std::sregex_iterator(); ++it)
        {
            lists.push_back(std::regex_replace(it->str(), std::regex("\r"), ""));
        }
        return lists;
    };
    const std::vector<std::string> builtIn = propertyLists(BuiltInDefaultConfiguration());
    ASSERT_EQ(builtIn.size(), 5u);

    ASSERT_TRUE(Core().LoadDefaultConfiguration());
    const std::filesystem::path saved = root_ / "saved.xml";
    ASSERT_TRUE(Core().SaveState(saved.string()));
    EXPECT_EQ(propertyLists(ReadFile(saved)), builtIn);

    // Changed values, and one refused value that leaves the property as it was.
    std::string changed(BuiltInDefaultConfigurationSource());
    const std::vector<std::pair<std::string, std::string>> edits = {
        {R"(Name="Protocol" Value_0="0")", R"(Name="Protocol" Value_0="1")"},
        {R"(Name="ScaleMax" Value_0="60")", R"(Name="ScaleMax" Value_0="55")"},
        {R"(Name="ScaleMin" Value_0="10")", R"(Name="ScaleMin" Value_0="ten")"},
        {R"(Name="ElevationMask" Value_0="5")", R"(Name="ElevationMask" Value_0="15")"},
        {R"(Value_0="NMEA 1" Value_1="10000")", R"(Value_0="NMEA 1" Value_1="500")"},
        {R"(Name="ShowTimeStamps" Value_0="0")", R"(Name="ShowTimeStamps" Value_0="1")"},
        {R"(Value_0="88.209999" Value_1="89.040001")", R"(Value_0="-1.500000" Value_1="2.250000")"}};
    for (const auto& [from, to] : edits)
    {
        const std::size_t at = changed.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        changed.replace(at, from.size(), to);
    }
    ASSERT_TRUE(Core().LoadStateFromText(changed));
    ASSERT_TRUE(Core().SaveState(saved.string()));
    std::string expectedText = changed;
    const std::string refused = R"(Name="ScaleMin" Value_0="ten")";
    expectedText.replace(expectedText.find(refused), refused.size(), R"(Name="ScaleMin" Value_0="10")");
    EXPECT_EQ(propertyLists(ReadFile(saved)), propertyLists(expectedText));

    ASSERT_TRUE(Core().LoadState(saved.string()));
    std::map<std::string, std::vector<std::string>> values;
    for (int i = 0; i < CVXViewerRecord::GetCount(); ++i)
    {
        VXViewer* viewer = CVXViewerRecord::GetAt(i)->GetViewer();
        for (int p = 0; p < viewer->GetPropertyCount(); ++p)
        {
            std::string name;
            std::vector<std::string> got;
            if (viewer->GetProperty(p, &name, &got))
            {
                values[name] = got;
            }
        }
    }
    EXPECT_EQ(values["Protocol"], std::vector<std::string>{"1"});
    EXPECT_EQ(values["ScaleMax"], std::vector<std::string>{"55"});
    EXPECT_EQ(values["ScaleMin"], std::vector<std::string>{"10"});
    EXPECT_EQ(values["ElevationMask"], std::vector<std::string>{"15"});
    EXPECT_EQ(values["Receiver"], (std::vector<std::string>{"NMEA 1", "500", "0", "32512"}));
    EXPECT_EQ(values["RangeValueMinMax"], (std::vector<std::string>{"-1.500000", "2.250000"}));
    EXPECT_EQ(values["TimeMin"], (std::vector<std::string>{"2005", "7", "17", "18", "36", "17"}));
}

// Both heights of a fix reach the consumers that show them: the navigation console (either height, as
// its setting chooses) and the viewers' navigation state, which the Fix Table and the History chart
// show. Expected values are worked out by hand from the message's fields: NMEA altitude + separation
// is the height above the ellipsoid; TBP height - undulation is the height above mean sea level.
TEST(NavigationConsumers, ShowBothHeightsOfEitherProtocol)
{
    struct Case
    {
        const char* label;
        int tbpVariant; // 0: the NMEA sentence
        double hae;
        double msl;
    };
    const Case cases[] = {
        {"NMEA", 0, 1082.2, 1102.7},
        {"TBP first variant", 1, 245.06, 197.56},
        {"TBP second variant", 2, 245.06, 197.56},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        tbptest::MsgPtr<CMsgBase> message;
        if (c.tbpVariant == 0)
        {
            const std::string text =
                "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,1102.7,M,-20.5,M,,*5B";
            auto* nmea = CNmeaMsg::Create();
            nmea->SetText(text, CheckNmeaSentence(text));
            message.reset(nmea);
        }
        else
        {
            // A 3D fix at 245.06 m above the ellipsoid with an undulation of 47.5 m.
            std::vector<std::uint16_t> words(102, 0);
            const auto put48 = [&words](std::size_t at, double value)
            {
                std::uint16_t f[3];
                tbp::EncodeFloat48(f, value);
                std::copy(f, f + 3, words.begin() + static_cast<std::ptrdiff_t>(at));
            };
            put48(17, 0.9);
            put48(20, -0.1);
            put48(23, 245.06);
            put48(89, 47.5);
            words[85] = 3;
            tbpgen::FrameSpec spec;
            spec.variant = c.tbpVariant;
            spec.id = 0x0203;
            spec.data = tbpgen::WordsToData(words);
            message.reset(tbptest::Received(spec).release());
        }
        ASSERT_EQ(message->GetStatus(), MsgStatus::Ok);
        for (const bool ellipsoid : {false, true})
        {
            NavFix fix;
            ASSERT_TRUE(ReadNavFix(*message, true, ellipsoid, &fix));
            ASSERT_TRUE(fix.altitude.has_value());
            EXPECT_NEAR(*fix.altitude, ellipsoid ? c.hae : c.msl, 1e-4) << "ellipsoid " << ellipsoid;
        }
        viewerkit::CNavigationState state;
        state.Take(*message);
        ASSERT_TRUE(state.altitudeMslM && state.altitudeEllipsoidM);
        EXPECT_NEAR(*state.altitudeMslM, c.msl, 1e-4);
        EXPECT_NEAR(*state.altitudeEllipsoidM, c.hae, 1e-4);
    }
}

// The navigation state keeps the getters' records between messages; each message must still be read on
// its own. A satellite first reported without an azimuth gets a place in the sky with the next cycle,
// and one that a fix used leaves the used set with the next selection that does not list it.
TEST(NavigationConsumers, EachMessageIsReadWithoutWhatAnEarlierOneLeft)
{
    const auto take = [](viewerkit::CNavigationState& state, const std::string& body)
    {
        unsigned char sum = 0;
        for (char c : body.substr(1))
            sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(c));
        char checksum[4];
        std::snprintf(checksum, sizeof checksum, "*%02X", sum);
        const std::string text = body + checksum;
        tbptest::MsgPtr<CNmeaMsg> message(CNmeaMsg::Create());
        message->SetText(text, CheckNmeaSentence(text));
        ASSERT_EQ(message->GetStatus(), MsgStatus::Ok) << text;
        state.Take(*message);
    };
    const auto satellite = [](const viewerkit::CNavigationState& state, int prn)
    {
        for (const viewerkit::Satellite& s : state.SatellitesInView())
            if (s.prn == prn)
                return s;
        return viewerkit::Satellite{};
    };

    viewerkit::CNavigationState state;
    take(state, "$GPGSV,1,1,02,05,,,30,07,40,120,35");
    EXPECT_TRUE(satellite(state, 5).noPosition);
    take(state, "$GPGSV,1,1,02,05,20,200,31,07,40,121,36");
    EXPECT_FALSE(satellite(state, 5).noPosition);
    EXPECT_DOUBLE_EQ(satellite(state, 5).azimuthDeg, 200.0);
    EXPECT_EQ(satellite(state, 7).snrDbHz, 36);

    take(state, "$GPGSA,A,3,05,07,,,,,,,,,,,1.8,1.0,1.5");
    EXPECT_TRUE(satellite(state, 5).used);
    EXPECT_TRUE(satellite(state, 7).used);
    take(state, "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,1102.7,M,-20.5,M,,");
    take(state, "$GPGSA,A,3,07,,,,,,,,,,,,1.8,1.0,1.5");
    EXPECT_FALSE(satellite(state, 5).used);
    EXPECT_TRUE(satellite(state, 7).used);
}

// Viewers show what the receiver reports. A message the workbench sent (an edited copy of a fix with
// its hemisphere changed, say) comes back along the receiver's road, marked by the protocol's echo flag
// or by its sent status, and must change nothing; the same sentence received is taken.
TEST(NavigationConsumers, SentMessagesAreNotTaken)
{
    const auto sentence = [](const std::string& body)
    {
        unsigned char sum = 0;
        for (char c : body.substr(1))
            sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(c));
        char checksum[4];
        std::snprintf(checksum, sizeof checksum, "*%02X", sum);
        const std::string text = body + checksum;
        tbptest::MsgPtr<CMsgBase> message(CNmeaMsg::Create());
        static_cast<CNmeaMsg*>(message.get())->SetText(text, CheckNmeaSentence(text));
        EXPECT_EQ(message->GetStatus(), MsgStatus::Ok) << text;
        return message;
    };
    // A TBP fix at latitude and longitude in radians.
    const auto tbpFix = [](double latitudeRad, double longitudeRad)
    {
        std::vector<std::uint16_t> words(102, 0);
        const auto put48 = [&words](std::size_t at, double value)
        {
            std::uint16_t f[3];
            tbp::EncodeFloat48(f, value);
            std::copy(f, f + 3, words.begin() + static_cast<std::ptrdiff_t>(at));
        };
        put48(17, latitudeRad);
        put48(20, longitudeRad);
        words[85] = 3;
        tbpgen::FrameSpec spec;
        spec.variant = 1;
        spec.id = 0x0203;
        spec.data = tbpgen::WordsToData(words);
        return tbptest::MsgPtr<CMsgBase>(tbptest::Received(spec).release());
    };
    const std::string north = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,1102.7,M,-20.5,M,,";
    const std::string south = "$GPGGA,092751.000,5321.6802,S,00630.3372,W,1,8,1.03,1102.7,M,-20.5,M,,";

    // How a sent message comes back: the protocol echoes it (echo flag), or the receiver hands on what it
    // sent (sent status).
    const auto echoed = [](CProtocol& protocol, CMsgBase& message, viewerkit::CNavigationState& state)
    {
        protocol.SetRawSendCallback([](void*, const std::uint8_t*, unsigned) { return true; }, nullptr);
        protocol.SetMsgCallback([](void* context, CMsgBase* m)
                                { static_cast<viewerkit::CNavigationState*>(context)->Take(*m); },
                                &state);
        EXPECT_TRUE(protocol.SendMsg(&message, true));
        EXPECT_EQ(message.GetEchoFlag(), 1);
    };
    struct Case
    {
        const char* label;
        std::function<tbptest::MsgPtr<CMsgBase>()> make;
        bool echo; // through the protocol's echo; otherwise with the receiver's sent status
    };
    const Case cases[] = {
        {"NMEA echoed by its protocol", [&] { return sentence(south); }, true},
        {"NMEA sent by the receiver", [&] { return sentence(south); }, false},
        {"TBP echoed by its protocol", [&] { return tbpFix(-0.9, 2.0); }, true},
        {"TBP sent by the receiver", [&] { return tbpFix(-0.9, 2.0); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        viewerkit::CNavigationState state;
        ASSERT_TRUE(state.Take(*sentence(north)));
        ASSERT_TRUE(state.latitudeDeg && state.longitudeDeg && state.utc);
        const double latitude = *state.latitudeDeg;
        EXPECT_NEAR(latitude, 53.0 + 21.6802 / 60.0, 1e-6);
        const platform::SystemTime before = *state.utc;

        tbptest::MsgPtr<CMsgBase> sent = c.make();
        if (c.echo)
        {
            const bool nmea = sent->GetProtocolType() == PROTOCOL_NMEA;
            CNmeaProtocol nmeaProtocol;
            CTbpProtocol tbpProtocol;
            echoed(nmea ? static_cast<CProtocol&>(nmeaProtocol) : tbpProtocol, *sent, state);
        }
        else
        {
            sent->SetStatus(MsgStatus::SentMessage);
            EXPECT_FALSE(state.Take(*sent));
        }
        EXPECT_DOUBLE_EQ(*state.latitudeDeg, latitude);
        EXPECT_NEAR(*state.longitudeDeg, -(6.0 + 30.3372 / 60.0), 1e-6);
        EXPECT_EQ(state.utc->second, before.second);

        // The same message received is taken: the fixture can move the fix.
        tbptest::MsgPtr<CMsgBase> received = c.make();
        EXPECT_TRUE(state.Take(*received));
        EXPECT_LT(*state.latitudeDeg, 0.0);
    }
}
