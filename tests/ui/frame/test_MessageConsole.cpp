// The message console: its list model (batched inserts and trims checked by Qt's model tester), the
// rows it makes of messages, pause, copy, reset, the batches kept aside while out of sight and its
// debug log, and a receiver on a pseudo-terminal fed a real capture.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Receiver.h"
#include "core/RecordingServices.h"
#include "datafiles/RecordingServices.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "recording/LogWriter.h"
#include "tests/TestInput.h"
#include "tests/recording/HungDisk.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "tools/tbpgen/TbpGen.h"
#include "ui/frame/ConsoleQueue.h"
#include "ui/frame/MessageConsole.h"
#include "ui/frame/OutputConsole.h"
#include "ui/frame/StampedLog.h"
#include "ui/frame/WorkbenchUi.h"

namespace
{

// Restores the program-wide logging settings a test changes.
class CLoggingScope
{
public:
    CLoggingScope()
        : max_(GetLoggingSettings()->GetMaxMsgAmount()), debug_(GetLoggingSettings()->GetDebugMode())
    {
    }
    ~CLoggingScope()
    {
        GetLoggingSettings()->SetMaxMsgAmount(max_);
        GetLoggingSettings()->SetDebugMode(debug_);
    }

private:
    std::uint32_t max_;
    bool debug_;
};

// Rows whose indices are from, from + 1, ... shifted by kSerialBase (serial numbers are unsigned).
constexpr int kSerialBase = 1000;
std::vector<CMessageListModel::Row> Numbered(int from, int count)
{
    std::vector<CMessageListModel::Row> rows;
    for (int i = from; i < from + count; ++i)
    {
        rows.push_back({"m" + std::to_string(i), static_cast<std::uint32_t>(kSerialBase + i)});
    }
    return rows;
}

// An NMEA message as the message road hands it over: its sentence (checksum written anew), status,
// serial and echo flag.
CNmeaMsg* Sentence(const char* text, std::uint32_t serial, MsgStatus status, int echo = 0)
{
    CNmeaMsg* message = CNmeaMsg::Create();
    message->CreateEmpty("GPGLL", nullptr);
    message->SetNmeaSentence(text);
    message->SetStatus(status);
    message->SetSerial(serial);
    message->SetEchoFlag(echo);
    return message;
}

std::vector<std::string> CaptureSentences(const char* file)
{
    std::istringstream in(testinput::Read(testinput::Shared(std::string("nmea-real/") + file)));
    std::vector<std::string> sentences;
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '$')
        {
            sentences.push_back(line);
        }
    }
    return sentences;
}

} // namespace

// Each added row beyond the limit drops one row from the bottom; the model tester checks every
// announced insertion and removal.
TEST(MessageListModel, BatchesGoOnTopAndEachRowBeyondTheLimitDropsOne)
{
    struct Case
    {
        int before;
        std::uint32_t limit;
        int batch;
        int rowsAfter;
        int topAfter;
        int bottomAfter;
    };
    const Case cases[] = {
        {0, 800, 3, 3, 2, 0},  // empty list: newest (last of the batch) on top
        {5, 6, 3, 6, 2, -3},   // two old rows dropped to stay at 6
        {10, 4, 3, 10, 2, -7}, // a lowered limit: the list keeps its length
        {2, 3, 10, 3, 9, 7},   // a batch longer than the limit: only its newest stay
        {4, 0, 2, 4, 1, -2},   // limit 0, longer list: keeps its length
        {0, 0, 3, 0, -1, -1},  // limit 0: every row goes at once
    };
    for (const Case& c : cases)
    {
        CMessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        if (c.before > 0)
        {
            model.AddBatch(Numbered(-c.before, c.before), 100000);
        }
        model.AddBatch(Numbered(0, c.batch), c.limit);
        SCOPED_TRACE(c.before * 1000 + c.batch);
        ASSERT_EQ(model.rowCount(), c.rowsAfter);
        if (c.rowsAfter > 0)
        {
            EXPECT_EQ(model.GetRow(0).index.toInt() - kSerialBase, c.topAfter);
            EXPECT_EQ(model.GetRow(c.rowsAfter - 1).index.toInt() - kSerialBase, c.bottomAfter);
        }
        model.Clear();
        EXPECT_EQ(model.rowCount(), 0);
    }
}

TEST(MessageConsole, RowsMarkEchoesAndChecksumErrorsAndSkipTextlessMessages)
{
    CLoggingScope scope;
    GetLoggingSettings()->SetMaxMsgAmount(800);
    CMessageConsole console;
    CNmeaMsg* good = Sentence("$GPGLL,4916.45,N,12311.12,W,225444,A*00", 7, MsgStatus::Ok);
    CNmeaMsg* bad = Sentence("$GPGLL,4916.45,N,12311.12,W,225444,A*00", 8, MsgStatus::ChecksumError);
    CNmeaMsg* sent = Sentence("$PTRK,100,1*00", 9, MsgStatus::SentMessage, 1);
    for (CNmeaMsg* message : {good, bad, sent})
    {
        console.OnMessage(message);
        message->Release(); // the console holds its own reference
    }
    EXPECT_EQ(console.GetModel()->rowCount(), 0); // nothing before the GUI thread drains
    ASSERT_TRUE(uitest::WaitUntil([&] { return console.GetModel()->rowCount() == 3; }));

    const CMessageListModel& model = *console.GetModel();
    EXPECT_EQ(model.GetRow(0).index, QStringLiteral("9 (out)"));
    EXPECT_EQ(model.GetRow(1).index, QStringLiteral("8"));
    EXPECT_EQ(model.GetRow(2).index, QStringLiteral("7"));
    EXPECT_TRUE(model.GetRow(2).text.startsWith(QStringLiteral("$GPGLL,4916.45")));
    EXPECT_FALSE(model.GetRow(2).text.endsWith(QLatin1Char('\n'))); // trimmed
    const QColor red(255, 0, 0);
    EXPECT_EQ(model.data(model.index(1, 1), Qt::ForegroundRole).value<QColor>(), red);
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(2, 0), Qt::ForegroundRole).isValid());

    // Paused: what arrives is lost, not shown after the pause.
    console.SetPaused(true);
    CNmeaMsg* whilePaused = Sentence("$GPGLL,1,N,2,W,3,A*00", 10, MsgStatus::Ok);
    console.OnMessage(whilePaused);
    whilePaused->Release();
    console.Drain();
    console.SetPaused(false);
    console.Drain();
    EXPECT_EQ(console.GetModel()->rowCount(), 3);

    // Copy: the selected rows top first, CR LF between them and none at the end.
    console.GetView()->selectAll();
    console.CopySelectedToClipboard();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("ID = 9 (out), Msg = $PTRK,100,1")));
    EXPECT_EQ(copied.count(QStringLiteral("\r\n")), 2);
    EXPECT_FALSE(copied.endsWith(QStringLiteral("\r\n")));

    console.Reset();
    EXPECT_EQ(console.GetModel()->rowCount(), 0);
}

// A flood while the GUI thread is busy: no more than the row limit waits, the older messages go back
// to the pool at once, and the next batch shows one row telling how many were skipped.
TEST(MessageConsole, AFloodKeepsTheNewestRowLimitWaitingAndSaysOnceHowManyWereSkipped)
{
    CLoggingScope scope;
    GetLoggingSettings()->SetMaxMsgAmount(50);
    CMessageConsole console;
    CMsgPool<CNmeaMsg>& pool = CNmeaMsg::Pool();
    constexpr int kFlood = 5000;
    const auto flood = [&](std::uint32_t firstSerial)
    {
        // Made first, so that the pool's free count moves only with what the console gives back.
        std::vector<CNmeaMsg*> messages;
        for (int i = 0; i < kFlood; ++i)
        {
            messages.push_back(Sentence("$GPGLL,4916.45,N,12311.12,W,225444,A*00",
                                        firstSerial + static_cast<std::uint32_t>(i), MsgStatus::Ok));
        }
        const std::size_t freeBefore = pool.GetFreeCount();
        std::thread deliverer(
            [&]
            {
                for (CNmeaMsg* message : messages)
                {
                    console.OnMessage(message);
                    message->Release();
                }
            });
        deliverer.join();
        // 49 messages and the row that tells of the others fill the 50 rows.
        EXPECT_EQ(console.GetQueue()->GetWaitingCount(), 49U);
        EXPECT_EQ(pool.GetFreeCount(), freeBefore + kFlood - 49);
        console.Drain();
        EXPECT_EQ(pool.GetFreeCount(), freeBefore + kFlood);
    };
    const QString skippedRow = QStringLiteral("*** %1 older message(s) skipped ***").arg(kFlood - 49);
    const auto skippedRows = [&]
    {
        int count = 0;
        for (int row = 0; row < console.GetModel()->rowCount(); ++row)
        {
            count += console.GetModel()->GetRow(row).text.contains(QStringLiteral("skipped")) ? 1 : 0;
        }
        return count;
    };

    // The console is out of sight: its list has every batch in it once asked for.
    const auto model = [&]() -> const CMessageListModel& { return *console.GetModel(); };
    flood(1);
    ASSERT_EQ(model().rowCount(), 50);
    EXPECT_EQ(model().GetRow(0).index, QString::number(kFlood));
    EXPECT_EQ(model().GetRow(48).index, QString::number(kFlood - 48));
    EXPECT_EQ(model().GetRow(49).text, skippedRow);
    EXPECT_TRUE(model().GetRow(49).index.isEmpty());

    // A burst within the limit skips nothing and says nothing (its row pushes the old note out).
    CNmeaMsg* one = Sentence("$GPGLL,1,N,2,W,3,A*00", 9000, MsgStatus::Ok);
    console.OnMessage(one);
    one->Release();
    console.Drain();
    EXPECT_EQ(model().rowCount(), 50);
    EXPECT_EQ(model().GetRow(0).index, QStringLiteral("9000"));
    EXPECT_EQ(skippedRows(), 0);

    // The next flood says it once more, for its own burst only.
    flood(10001);
    EXPECT_EQ(model().GetRow(0).index, QString::number(10000 + kFlood));
    EXPECT_EQ(model().GetRow(49).text, skippedRow);
    EXPECT_EQ(skippedRows(), 1);
}

// A console in a tab out of sight keeps its batches aside and puts them in when its tab comes back:
// then it lists what a console in sight all along lists (rows, order, skipped notes, limit), with the
// same rows selected and the same current row; while out of sight its list announces no insertion
// nor removal.
TEST(MessageConsole, OutOfSightBatchesWaitAsideAndShowAsIfShownAllAlong)
{
    enum class Do
    {
        Feed,
        Limit,
        Pause,
        Resume,
        Reset
    };
    struct Step
    {
        Do what;
        int n = 0;
    };
    struct Case
    {
        const char* name;
        std::uint32_t limit;
        int before;
        std::vector<Step> steps;
    };
    const Step feed3{Do::Feed, 3};
    const Step feed5{Do::Feed, 5};
    const Case cases[] = {
        {"within the limit", 20, 5, {feed3, {Do::Feed, 4}, {Do::Feed, 2}}},
        {"beyond the limit: old rows pushed out", 10, 6, {feed3, feed3, feed3}},
        {"far beyond the limit, batch after batch", 8, 8, {feed5, feed5, feed5, feed5}},
        {"a flood over waiting rows", 10, 2, {feed3, {Do::Feed, 25}}},
        {"a flood, the limit raised, more rows", 10, 4, {{Do::Feed, 25}, {Do::Limit, 15}, feed3}},
        {"a lowered limit keeps the list's length", 12, 10, {{Do::Limit, 4}, feed3, feed5}},
        {"paused: what arrives is lost", 10, 3, {feed3, {Do::Pause}, feed5, {Do::Resume}, {Do::Feed, 1}}},
        {"reset", 10, 5, {feed3, {Do::Reset}, {Do::Feed, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLoggingScope scope;
        GetLoggingSettings()->SetMaxMsgAmount(c.limit);
        CMessageConsole inSight;
        inSight.show();
        QTabWidget tabs;
        auto* outOfSight = new CMessageConsole();
        tabs.addTab(outOfSight, QStringLiteral("console"));
        tabs.addTab(new QWidget(), QStringLiteral("other"));
        tabs.show();
        CMessageListModel* model = outOfSight->GetModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const std::array<CMessageConsole*, 2> both = {&inSight, outOfSight};

        std::uint32_t serial = 0;
        const auto send = [&](int count)
        {
            for (int i = 0; i < count; ++i)
            {
                ++serial;
                const std::string text = "$GPTXT,01,01,02,row " + std::to_string(serial) + "*00";
                CNmeaMsg* message = Sentence(text.c_str(), serial,
                                             serial % 3 == 0 ? MsgStatus::ChecksumError : MsgStatus::Ok);
                for (CMessageConsole* console : both)
                {
                    console->OnMessage(message);
                }
                message->Release();
            }
            for (CMessageConsole* console : both)
            {
                console->Drain();
            }
        };
        send(c.before);
        for (CMessageConsole* console : both)
        {
            QTreeView* view = console->GetView();
            for (const int row : {1, c.before - 1})
            {
                view->selectionModel()->select(view->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            view->selectionModel()->setCurrentIndex(view->model()->index(1, 0),
                                                    QItemSelectionModel::NoUpdate);
        }
        ASSERT_EQ(model->rowCount(), c.before);

        tabs.setCurrentIndex(1);
        ASSERT_FALSE(outOfSight->isVisible());
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        for (const Step& step : c.steps)
        {
            switch (step.what)
            {
            case Do::Feed:
                send(step.n);
                break;
            case Do::Limit:
                GetLoggingSettings()->SetMaxMsgAmount(static_cast<std::uint32_t>(step.n));
                break;
            case Do::Pause:
            case Do::Resume:
                for (CMessageConsole* console : both)
                {
                    console->SetPaused(step.what == Do::Pause);
                }
                break;
            case Do::Reset:
                for (CMessageConsole* console : both)
                {
                    console->Reset();
                }
                break;
            }
        }
        EXPECT_EQ(inserted.count(), 0);
        EXPECT_EQ(removed.count(), 0);

        tabs.setCurrentIndex(0);
        EXPECT_LE(inserted.count(), 1);
        const CMessageListModel& expected = *inSight.GetModel();
        ASSERT_EQ(model->rowCount(), expected.rowCount());
        for (int row = 0; row < expected.rowCount(); ++row)
        {
            SCOPED_TRACE(row);
            const CMessageListModel::Shown want = expected.GetRow(row);
            const CMessageListModel::Shown got = model->GetRow(row);
            EXPECT_EQ(got.index.toStdString(), want.index.toStdString());
            EXPECT_EQ(got.text.toStdString(), want.text.toStdString());
            EXPECT_EQ(got.checksumError, want.checksumError);
        }
        const auto selected = [](CMessageConsole& console)
        {
            std::vector<int> rows;
            for (const QModelIndex& index : console.GetView()->selectionModel()->selectedRows())
            {
                rows.push_back(index.row());
            }
            std::sort(rows.begin(), rows.end());
            return std::make_pair(rows, console.GetView()->currentIndex().row());
        };
        EXPECT_EQ(selected(*outOfSight), selected(inSight));
    }
}

TEST(MessageConsole, DebugLogHoldsEveryRowOnlyWhenDebugModeWasOnAtStart)
{
    CLoggingScope scope;
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    CMainFrame frame(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame.Create());
    const std::filesystem::path logs = folder.Root() / "logs";
    {
        GetLoggingSettings()->SetDebugMode(false);
        CMessageConsole console;
        console.SetLogName("Quiet");
        console.StartLog();
        GetLoggingSettings()->SetDebugMode(true);
    }
    EXPECT_FALSE(std::filesystem::exists(logs / "Quiet.log"));
    {
        CMessageConsole console;
        console.SetLogName("NMEA 1");
        console.StartLog();
        // Each sentence is a line of the log (their checksums are written anew: worked out by hand).
        for (const char* sentence : {"$GPGLL,4916.45,N,12311.12,W,225444,A*00", "$GPVTG,1,T,2,M,3,N,4,K*00"})
        {
            CNmeaMsg* message = Sentence(sentence, 3, MsgStatus::Ok);
            console.OnMessage(message);
            message->Release();
        }
        console.Drain();
    }
    std::ifstream in(logs / "NMEA 1.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("*** Logging Started ***"), std::string::npos);
    EXPECT_NE(text.find("\r\n$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n$GPVTG,1,T,2,M,3,N,4,K*4A\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("*** End ***"), std::string::npos);
    frame.close();
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The debug log is written by its writer thread: each row as a line, also those a reset drops
// unshown, none while paused, the end line last.
TEST(MessageConsole, DebugLogWritesEveryRowAlsoThoseAResetDropsAndNoneWhilePaused)
{
    CLoggingScope scope;
    GetLoggingSettings()->SetDebugMode(true);
    GetLoggingSettings()->SetMaxMsgAmount(3);
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    CMainFrame frame(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame.Create());
    std::filesystem::path path;
    std::string expected;
    {
        CMessageConsole console;
        console.SetLogName("Written");
        console.StartLog();
        ASSERT_TRUE(console.GetLog().WaitUntilOpen(std::chrono::seconds(20)));
        path = console.GetLog().GetPath();
        ASSERT_TRUE(
            uitest::WaitUntil([&] { return ReadAll(path).ends_with("*** Logging Started ***\r\n"); }));
        expected = ReadAll(path);
        std::uint32_t serial = 0;
        // Queues a sentence (with its checksum, so that it is kept as it is); the text the log should
        // get.
        const auto send = [&]
        {
            ++serial;
            const std::string body = "GPTXT,01,01,02,line " + std::to_string(serial);
            unsigned checksum = 0;
            for (char c : body)
            {
                checksum ^= static_cast<unsigned char>(c);
            }
            const char hex[] = "0123456789ABCDEF";
            const std::string line = "$" + body + "*" + hex[checksum >> 4] + hex[checksum & 15] + "\r\n";
            CNmeaMsg* message = Sentence(line.c_str(), serial, MsgStatus::Ok);
            console.OnMessage(message);
            message->Release();
            return line;
        };
        // Five at once with room for three: two rows and the note of the three before them, but the
        // log keeps all five, without the note.
        for (int i = 0; i < 5; ++i)
        {
            expected += send();
        }
        console.Drain();
        EXPECT_TRUE(uitest::WaitUntil([&] { return ReadAll(path) == expected; })) << ReadAll(path);
        // A reset drops what waits unshown; the log has it all the same.
        expected += send();
        console.Reset();
        console.Drain();
        EXPECT_EQ(console.GetModel()->rowCount(), 0);
        EXPECT_TRUE(uitest::WaitUntil([&] { return ReadAll(path) == expected; })) << ReadAll(path);
        // Nothing is logged while paused.
        console.SetPaused(true);
        send();
        console.Drain();
        console.SetPaused(false);
        expected += send();
    }
    const std::string text = ReadAll(path);
    ASSERT_TRUE(text.starts_with(expected)) << text;
    EXPECT_TRUE(text.substr(expected.size()).ends_with("> *** End ***\r\n"));
    EXPECT_EQ(text.find("skipped"), std::string::npos);
    frame.close();
}

// A flood far beyond the row limit: the list skips, the log keeps every sentence, in order, one a
// line.
TEST(MessageConsole, TheDebugLogKeepsEveryMessageTheListSkips)
{
    CLoggingScope scope;
    GetLoggingSettings()->SetDebugMode(true);
    GetLoggingSettings()->SetMaxMsgAmount(50);
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    CMainFrame frame(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame.Create());
    constexpr int kFlood = 5000;
    std::filesystem::path path;
    {
        CMessageConsole console;
        console.SetLogName("Flood");
        console.StartLog();
        ASSERT_TRUE(console.GetLog().WaitUntilOpen(std::chrono::seconds(20)));
        path = console.GetLog().GetPath();
        std::thread deliverer(
            [&]
            {
                // As fast as a file source, which waits for the log's disk (a device that may not wait
                // and a disk that does not keep up are the stall's test).
                const CDiskWaitScope mayWait(true);
                for (int i = 0; i < kFlood; ++i)
                {
                    const std::string text = "$GPTXT,01,01,02,flood " + std::to_string(i) + "*00";
                    CNmeaMsg* message = Sentence(text.c_str(), static_cast<std::uint32_t>(i), MsgStatus::Ok);
                    console.OnMessage(message);
                    message->Release();
                }
            });
        deliverer.join();
        console.Drain();
        EXPECT_EQ(console.GetModel()->rowCount(), 50);
    }
    const std::string log = ReadAll(path);
    std::size_t at = log.find("$GPTXT");
    for (int i = 0; i < kFlood; ++i)
    {
        const std::string line = "$GPTXT,01,01,02,flood " + std::to_string(i) + "*";
        ASSERT_EQ(log.compare(at, line.size(), line), 0) << "sentence " << i;
        at = log.find("\r\n", at);
        ASSERT_NE(at, std::string::npos);
        at += 2;
    }
    EXPECT_EQ(log.find("skipped"), std::string::npos);
    frame.close();
}

// A receiver name too long for a file name still gets its log (the name cut to fit); a log that
// cannot be written says so once on the event console.
TEST(MessageConsole, LongNamesAreLoggedAndAFailingLogSaysSoOnce)
{
    CLoggingScope scope;
    GetLoggingSettings()->SetDebugMode(true);
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    CMainFrame frame(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame.Create());
    const std::filesystem::path logs = folder.Root() / "logs";
    {
        CMessageConsole console;
        console.SetLogName(std::string(300, 'r'));
        console.StartLog();
        ASSERT_TRUE(console.GetLog().WaitUntilOpen(std::chrono::seconds(20)));
        EXPECT_EQ(console.GetLog().GetPath(), logs / (std::string(251, 'r') + ".log"));
    }
    if (!std::filesystem::exists("/dev/full"))
    {
        GTEST_SKIP() << "no /dev/full";
    }
    std::filesystem::create_symlink("/dev/full", logs / "Full.log");
    {
        CMessageConsole console;
        console.SetLogName("Full");
        console.StartLog();
        for (std::uint32_t serial = 1; serial <= 3; ++serial)
        {
            CNmeaMsg* message = Sentence("$GPGLL,4916.45,N,12311.12,W,225444,A*00", serial, MsgStatus::Ok);
            console.OnMessage(message);
            message->Release();
            console.Drain();
        }
        console.SetPaused(true);
    }
    const QString failed = QString::fromStdString("Console log " + (logs / "Full.log").string() +
                                                  " stopped: the file could not be written.");
    COutputConsole* events = frame.GetUi().GetEventConsole();
    ASSERT_TRUE(uitest::WaitUntil([&] { return events->GetShownText().count(failed) > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(events->GetShownText().count(failed), 1) << events->GetShownText().toStdString();
    frame.close();
}

std::string TraceFrame(const std::string& text)
{
    tbpgen::FrameSpec spec;
    spec.variant = 1;
    spec.id = 0x0707;
    spec.data.assign(text.begin(), text.end());
    spec.data.push_back(0);
    const std::vector<std::uint8_t> frame = tbpgen::BuildWireFrame(spec);
    return std::string(frame.begin(), frame.end());
}

// Every TBP receiver's console asks for the same log name, and a receiver may be named like the event
// log: still each console keeps its own file from start to end, and the first TBP receiver's keeps
// the usual name.
TEST(MessageConsole, EveryReceiverKeepsItsOwnLogWhateverItsName)
{
    CLoggingScope scope;
    GetLoggingSettings()->SetDebugMode(true);
    uitest::CProgramFolder folder;
    const std::filesystem::path logs = folder.Root() / "logs";
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    auto frame = std::make_unique<CMainFrame>(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame->Create());
    frame->GetCore().PrintString("before any receiver");

    struct Opened
    {
        std::unique_ptr<uitest::CPseudoTerminal> pty;
        CVXReceiver* receiver = nullptr;
        CMessageConsole* console = nullptr;
        std::vector<std::string> lines;
    };
    std::vector<Opened> opened(3);
    const auto feed = [&](Opened& one, const std::string& line)
    {
        const bool tbp = one.receiver->GetProtocol(0)->GetType() == PROTOCOL_TBP;
        one.pty->Send(tbp ? TraceFrame(line) : line + "\r\n");
        one.lines.push_back(line);
        ASSERT_TRUE(uitest::WaitUntil(
            [&]
            {
                const CMessageListModel& model = *one.console->GetModel();
                for (int row = 0; row < model.rowCount(); ++row)
                {
                    if (model.GetRow(row).text == QString::fromStdString(line))
                    {
                        return true;
                    }
                }
                return false;
            }));
    };
    const struct
    {
        const char* name;
        int kind;
    } receivers[] = {{"TBP 1", 2}, {"TBP 2", 2}, {"eventconsole", 1}};
    for (std::size_t i = 0; i < opened.size(); ++i)
    {
        Opened& one = opened[i];
        one.pty = std::make_unique<uitest::CPseudoTerminal>();
        one.receiver =
            uitest::OpenReceiver(frame->GetCore(), one.pty->Path(), receivers[i].name, receivers[i].kind);
        ASSERT_NE(one.receiver, nullptr);
        const std::vector<CMessageConsole*> consoles = frame->GetUi().GetMessageConsoles();
        ASSERT_EQ(consoles.size(), i + 1);
        one.console = consoles.back();
        ASSERT_TRUE(one.console->GetLog().WaitUntilOpen(std::chrono::seconds(20)));
        // Every open receiver writes again after each new one started its log.
        for (std::size_t j = 0; j <= i; ++j)
        {
            const std::string line = opened[j].receiver->GetProtocol(0)->GetType() == PROTOCOL_TBP
                                         ? "trace " + std::to_string(j) + "." + std::to_string(i)
                                         : "$GPTXT,01,01,02,line " + std::to_string(i) + "*00";
            feed(opened[j], line);
        }
    }
    std::vector<std::filesystem::path> paths;
    for (Opened& one : opened)
    {
        paths.push_back(one.console->GetLog().GetPath());
        one.receiver->Destroy();
    }
    frame->close();
    frame.reset();

    EXPECT_EQ(paths[0].filename(), "TBPMSG_DEBUG_TRACE.log");
    const std::string event = ReadAll(logs / "eventconsole.log");
    EXPECT_NE(event.find("*** Logging Started ***"), std::string::npos);
    EXPECT_NE(event.find("before any receiver"), std::string::npos);
    EXPECT_EQ(event.find("$GPTXT"), std::string::npos);
    for (std::size_t i = 0; i < opened.size(); ++i)
    {
        SCOPED_TRACE(receivers[i].name);
        EXPECT_EQ(paths[i].parent_path(), logs);
        EXPECT_NE(paths[i].filename(), "eventconsole.log");
        const std::string text = ReadAll(paths[i]);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_NE(text.find("*** Logging Started ***"), std::string::npos);
        EXPECT_NE(text.find("*** End ***"), std::string::npos);
        for (std::size_t j = 0; j < opened.size(); ++j)
        {
            for (const std::string& line : opened[j].lines)
            {
                // Trace texts and sentences alike end their line.
                EXPECT_EQ(text.find(line + "\r\n") != std::string::npos, i == j) << line;
            }
        }
    }
}

// Debug mode with the logs folder on a disk that stops answering: the serial reader goes on at full
// speed while the automatic raw log and the message console log stall; each says once what it could
// not keep when the disk answers, and keeps what it took.
TEST(MessageConsole, AHungDiskNeverHoldsTheReaderInDebugMode)
{
    CLoggingScope scope;
    GetLoggingSettings()->SetDebugMode(true);
    // The program's recordings, for the automatic raw log.
    CRecordingServices services;
    struct Installed
    {
        explicit Installed(CRecordingServices* services) { SetRecordingServices(services); }
        ~Installed() { SetRecordingServices(nullptr); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
    } installed(&services);
    uitest::CProgramFolder folder;
    const std::filesystem::path logs = folder.Root() / "logs";
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    auto frame = std::make_unique<CMainFrame>(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame->Create());
    rectest::CHungDisk disk(logs.string());
    uitest::CPseudoTerminal pty;
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(frame->GetCore(), pty.Path(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    const std::vector<CMessageConsole*> consoles = frame->GetUi().GetMessageConsoles();
    ASSERT_EQ(consoles.size(), 1U);
    CMessageConsole* console = consoles[0];
    ASSERT_TRUE(console->GetLog().WaitUntilOpen(std::chrono::seconds(20)));
    // The raw log's file is made by its writer thread.
    std::string rawName;
    ASSERT_TRUE(uitest::WaitUntil(
        [&]
        {
            for (const auto& entry : std::filesystem::directory_iterator(logs))
            {
                if (entry.path().filename().string().starts_with("Log_"))
                {
                    rawName = entry.path().filename().string();
                }
            }
            return !rawName.empty();
        }));

    // Well beyond both logs' bounds (a megabyte of raw bytes, 2048 lines).
    const std::vector<std::string> sentences = CaptureSentences("GPSmap-76S.log");
    std::string capture;
    for (const std::string& sentence : sentences)
    {
        capture += sentence + "\r\n";
    }
    std::string feed;
    while (feed.size() < 3 * CVXMsgLogWriter::kMaxQueuedBytes / 2)
    {
        feed += capture;
    }
    const std::string last = "$GPTXT,01,01,02,the last one*00";
    feed += last + "\r\n";
    disk.Hang();
    std::atomic<bool> sent{false};
    std::thread feeder(
        [&]
        {
            pty.Send(feed);
            sent.store(true);
        });
    // The reader takes every byte while the disk hangs: the last sentence reaches the list.
    const bool read = uitest::WaitUntil(
        [&]
        {
            const CMessageListModel& model = *console->GetModel();
            return sent.load() && model.rowCount() > 0 &&
                   model.GetRow(0).text == QString::fromStdString(last);
        },
        std::chrono::seconds(120));
    EXPECT_GT(disk.Waiting(), 0);
    disk.Answer();
    feeder.join();
    ASSERT_TRUE(read);

    // Once the disk answers, each log says once what it could not keep.
    COutputConsole* events = frame->GetUi().GetEventConsole();
    const QString rawLine = QString::fromStdString("Recording into " + rawName + " could not keep ");
    const QString consoleLine = QStringLiteral("Console log NMEA 1.log could not keep ");
    ASSERT_TRUE(uitest::WaitUntil(
        [&]
        {
            const QString shown = events->GetShownText();
            return shown.contains(rawLine) && shown.contains(consoleLine);
        }));
    QCoreApplication::processEvents();
    const QString shown = events->GetShownText();
    EXPECT_EQ(shown.count(rawLine), 1) << shown.toStdString();
    EXPECT_EQ(shown.count(consoleLine), 1) << shown.toStdString();
    receiver->Destroy();
    frame->close();
    frame.reset();
    // What the raw log kept is the start of what came, whole.
    const std::string raw = ReadAll(logs / rawName);
    EXPECT_GE(raw.size(), CVXMsgLogWriter::kMaxQueuedBytes);
    EXPECT_EQ(feed.compare(0, raw.size(), raw), 0);
}

// A receiver fed a real capture through a pseudo-terminal: its tab lists the sentences newest first,
// keeps MaxMsgAmount rows and draws a sentence with a wrong checksum red.
TEST(MessageConsole, ReceiverOnPtyShowsARealCaptureNewestFirst)
{
    CLoggingScope scope;
    GetLoggingSettings()->SetMaxMsgAmount(40);
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    auto frame = std::make_unique<CMainFrame>(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame->Create());
    uitest::CPseudoTerminal pty;
    ASSERT_FALSE(pty.Path().empty());
    CVXReceiver* receiver = uitest::OpenNmeaReceiver(frame->GetCore(), pty.Path(), "NMEA 1");
    ASSERT_NE(receiver, nullptr);
    const std::vector<CMessageConsole*> consoles = frame->GetUi().GetMessageConsoles();
    ASSERT_EQ(consoles.size(), 1U);
    CMessageConsole* console = consoles[0];
    QTabWidget* tabs = console->parentWidget() != nullptr
                           ? qobject_cast<QTabWidget*>(console->parentWidget()->parentWidget())
                           : nullptr;
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(console)), QStringLiteral("NMEA 1"));

    const std::vector<std::string> sentences = CaptureSentences("GPSmap-76S.log");
    ASSERT_GT(sentences.size(), 100U);
    std::string feed;
    for (const std::string& sentence : sentences)
    {
        feed += sentence + "\r\n";
    }
    const std::string bad = "$GPGLL,4916.45,N,12311.12,W,225444,A*00";
    feed += bad + "\r\n";
    pty.Send(feed);

    ASSERT_TRUE(uitest::WaitUntil(
        [&]
        {
            const CMessageListModel& model = *console->GetModel();
            return model.rowCount() > 0 && model.GetRow(0).text == QString::fromStdString(bad);
        }));
    const CMessageListModel& model = *console->GetModel();
    EXPECT_EQ(model.rowCount(), 40);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    // The capture comes faster than the console shows it: a burst beyond the 40 rows ends in the row
    // that tells how many were skipped, and the rows above it are the newest sentences.
    for (int row = 1; row < model.rowCount() && !model.GetRow(row).index.isEmpty(); ++row)
    {
        EXPECT_EQ(model.GetRow(row).text.toStdString(),
                  sentences[sentences.size() - static_cast<std::size_t>(row)]);
        EXPECT_FALSE(model.data(model.index(row, 1), Qt::ForegroundRole).isValid());
        EXPECT_GT(model.GetRow(row - 1).index.toUInt(), model.GetRow(row).index.toUInt());
    }

    receiver->Destroy();
    EXPECT_TRUE(frame->GetUi().GetMessageConsoles().empty());
    frame->close();
    frame.reset();
}
