// The navigation console: one tab per TBP receiver with one row per position fix, newest first. Its
// rows follow the receiver's message history; a refresh reformats them when units or the time format
// change. Delivering threads only queue referenced messages; the GUI thread drains every 20 ms.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/UiServices.h"
#include "platform/Time.h"

class CConsoleQueue;
class CMsgBase;
class QTreeView;

// What one fix message tells the console; a getter that gave nothing leaves its part empty.
struct NavFix
{
    std::optional<platform::SystemTime> utc;
    std::optional<double> towMs;
    std::optional<int> satellites;
    double latitude = 0;
    double longitude = 0;
    // Metres above mean sea level or above the ellipsoid, as the settings choose.
    std::optional<double> altitude;
    // North, east, up in m/s.
    std::optional<std::array<double, 3>> velocity;
};

// The column titles: Index, Time (UTC/TOW), SVs, Lat, Lon, Alt, North, East, Up with their units.
QStringList NavColumnTitles(bool utc, bool imperial, bool ellipsoid);
// The texts of columns 1 to 8 (time to up velocity).
std::array<std::string, 8> FormatNavFix(const NavFix& fix, bool utc, bool imperial);
// Whether the message is a fix: its status is Ok and it has a position (latitude and longitude in
// degrees filled).
bool IsNavFix(const CMsgBase& message, double* latitude, double* longitude);
// The fix of a message: false (nothing filled) unless it is a fix (IsNavFix).
bool ReadNavFix(const CMsgBase& message, bool utc, bool ellipsoid, NavFix* fix);

// The rows of one navigation console; row 0 is the newest. GUI thread only.
class CNavListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kColumns = 9;
    struct Row
    {
        std::array<QString, kColumns> texts;
        // Serial number of the row's message (of the oldest message shown after a skipped row).
        std::uint32_t serial = 0;
        // A row telling how many fixes were skipped (its text in column 0), not a fix.
        bool skipped = false;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetTitles(const QStringList& titles);
    void InsertTop(Row row);
    // Columns 1 to 8 and the serial of an existing row; column 0 stays.
    void Rewrite(int row, const std::array<QString, kColumns>& texts, std::uint32_t serial);
    void RemoveRows(int first, int count);
    void Clear();
    const Row& GetRow(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    int Count() const { return static_cast<int>(rows_.size()); }

private:
    std::deque<Row> rows_;
    QStringList titles_;
};

class CNavigationConsole : public QWidget, public IConsoleWindow
{
    Q_OBJECT

public:
    // Rows above which a refresh runs under a progress dialog.
    static constexpr int kRefreshProgressRows = 1000;

    explicit CNavigationConsole(QWidget* parent = nullptr);
    ~CNavigationConsole() override;
    CNavigationConsole(const CNavigationConsole&) = delete;
    CNavigationConsole& operator=(const CNavigationConsole&) = delete;

    // Any thread: takes a reference and queues the message.
    void OnMessage(CMsgBase* message) override;

    // ---- GUI thread ----
    // Deletes every row; the next row gets the index 0 again.
    void Reset() override;
    // Re-titles the columns and reformats every row whose message the history still holds.
    void Refresh() override;
    void SetReceiverIndex(int index) override { receiverIndex_ = index; }
    void SetLogName(const std::string&) override {}
    bool HasLogName() const override { return false; }
    std::string GetLogName() const override { return {}; }
    void StartLog() override {}

    // The program-wide time format of every navigation console (kept by the user interface and saved
    // with the configuration): true UTC, false time of week.
    static bool GetTimeInUtc();
    static void SetTimeInUtc(bool utc);
    // Sets the time format and lets every receiver refresh its consoles (the context menu's choice).
    static void ChooseTimeFormat(bool utc);

    // Shows every queued message now (the drain timer calls it).
    void Drain();
    // One row for the message: a new top row, or (useGivenRow) a rewrite of that row. False when the
    // message is no fix.
    bool AddRow(CMsgBase* message, bool useGivenRow, int row);

    CNavListModel* GetModel() { return model_; }
    QTreeView* GetView() { return view_; }
    CConsoleQueue* GetQueue() { return queue_; }

private:
    // A new top row; the history and the row limit then trim the bottom.
    void InsertRow(CNavListModel::Row row);
    // Widens the column when the text would not fit in it; the columns start as wide as their titles
    // and the widest usual texts, and never narrow on their own.
    void FitColumn(int column, const QString& text);
    void FitColumns();
    // The width of a cell that shows text whole, as the view's item delegate measures it, and a
    // character more.
    int CellWidth(const QString& text) const;
    void UpdateUnits();
    void FollowHistory();
    void ShowMenu(const QPoint& at);

    CConsoleQueue* queue_ = nullptr;
    CNavListModel* model_ = nullptr;
    QTreeView* view_ = nullptr;
    std::uint32_t rowCounter_ = 0;
    // Per column, the length of the longest text measured so far.
    std::array<qsizetype, CNavListModel::kColumns> measuredLength_{};
    int receiverIndex_ = -1;
    bool imperial_ = false;
    bool ellipsoid_ = false;
};
