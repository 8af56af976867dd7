// The message console: one tab per NMEA or TBP receiver listing its text traffic, newest first.
// Delivering threads queue referenced messages, and hand their texts to the debug log's writer
// thread; the GUI thread drains the queue every 20 ms in one batch into the list model.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/UiServices.h"
#include "ui/frame/StampedLog.h"

class CConsoleQueue;
class CMsgBase;
class QTreeView;

// The rows of one message console: index text, message text and the checksum-error mark. Row 0 is
// the newest. A row keeps the message's text as received and its serial number; the texts the view
// shows are made when it asks for them, for the few rows in sight, not for every row of a fast
// receiver. GUI thread only.
class CMessageListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Row
    {
        // The text as received (shown without its line end), or the note of skipped messages.
        std::string text;
        std::uint32_t serial = 0;
        // A sent message: its index says so.
        bool echoed = false;
        bool checksumError = false;
        // The note of skipped messages: no index.
        bool note = false;
    };
    // A row as the view shows it.
    struct Shown
    {
        QString index;
        QString text;
        bool checksumError = false;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Puts the first count rows of batch (oldest first) on top, the newest row first. Each added row
    // beyond maxRows removes one row from the bottom, so a list longer than a lowered limit keeps its
    // length. One insertion and one removal are announced per batch. The rows' texts are taken; the
    // batch's first count rows are left with the buffers of removed rows, to be filled again.
    // Aside (a list out of sight): the rows wait instead, with the same rule, and nothing is
    // announced; what waits never outgrows the list, and the rows a later batch pushes out of what
    // waits give their buffers back as well.
    void AddBatch(std::vector<Row>& batch, std::size_t count, std::uint32_t maxRows, bool aside = false);
    void AddBatch(std::vector<Row> batch, std::uint32_t maxRows) { AddBatch(batch, batch.size(), maxRows); }
    // Puts the rows waiting aside on top in one insertion and drops the rows they pushed out in one
    // removal: the list is then what batch after batch would have made it. True when any went in.
    bool InsertAside();
    // Empties the list and what waits aside.
    void Clear();
    Shown GetRow(int row) const;

private:
    // Inserts what waits and removes what it pushed out; the removed rows' buffers go to
    // refill[from, to) when given.
    bool Settle(std::vector<Row>* refill, std::size_t from, std::size_t to);

    std::deque<Row> rows_;
    // Rows of batches not announced yet, newest first.
    std::deque<Row> aside_;
    // How many of rows_, from the top, stay below them.
    std::size_t kept_ = 0;
};

class CMessageConsole : public QWidget, public IConsoleWindow
{
    Q_OBJECT

public:
    explicit CMessageConsole(QWidget* parent = nullptr);
    // Releases every queued message; ends the log with "*** End ***" while debug mode is on.
    ~CMessageConsole() override;
    CMessageConsole(const CMessageConsole&) = delete;
    CMessageConsole& operator=(const CMessageConsole&) = delete;

    // Any thread: a message with a text (an NMEA sentence, a TBP trace text) goes into the log (unless
    // paused) and, with a reference of its own, into the queue, whatever the pause says.
    void OnMessage(CMsgBase* message) override;

    // ---- GUI thread ----
    void Reset() override;
    void Refresh() override {}
    // The receiver whose log the console keeps.
    void SetReceiverIndex(int index) override { receiverIndex_ = index; }
    void SetLogName(const std::string& name) override;
    bool HasLogName() const override { return !logName_.empty(); }
    std::string GetLogName() const override { return logName_; }
    // Only while debug mode is on: "<log name or messageconsole>.log" in the program's log folder,
    // unless another console has that file: then "<name> (2).log" and so on (ClaimConsoleLogName).
    // A log that cannot be made, or later stops, says so once on the event console.
    void StartLog() override;

    // While paused nothing is logged.
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_.load(); }
    // The selected rows, top first, as "ID = %s, Msg = %s" lines joined by CR LF, onto the clipboard.
    void CopySelectedToClipboard();
    // Shows every queued message now (the drain timer calls it).
    void Drain();
    CConsoleQueue* GetQueue() { return queue_; }

    // The list and its view with every batch shown so far in them: the rows kept aside while out of
    // sight go in first.
    CMessageListModel* GetModel();
    QTreeView* GetView();
    // The log, for looking at on the GUI thread (delivering threads write into it).
    const CStampedLog& GetLog() const { return log_; }

protected:
    // Out of sight (a hidden tab or dock, a minimised window) the batches wait aside, up to the row
    // limit, and cost the list and its view no work; shown again, they go in at once.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowMenu(const QPoint& at);
    // Puts the rows waiting aside into the list; the newest row then comes into view, as after a batch.
    void InsertAside();

    // Shows a batch of queued messages, below it a row telling of the skipped ones.
    void ShowBatch(const std::vector<CMsgBase*>& batch, std::uint64_t skipped);

    CConsoleQueue* queue_ = nullptr;
    // The rows of the batch being shown, kept with their text buffers from batch to batch.
    std::vector<CMessageListModel::Row> batch_;
    // Read on delivering threads.
    std::atomic<bool> paused_{false};
    // Between a show event and a hide event (spontaneous ones included: a minimised window's widgets
    // stay visible for Qt but get a hide event).
    bool inSight_ = false;
    CMessageListModel* model_ = nullptr;
    QTreeView* view_ = nullptr;
    std::string logName_;
    int receiverIndex_ = -1;
    // Guards log_: delivering threads write into it, the GUI thread opens and closes it.
    std::mutex logLock_;
    CStampedLog log_;
};
