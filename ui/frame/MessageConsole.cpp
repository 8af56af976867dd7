// The message console and its list model.
#include "ui/frame/MessageConsole.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "core/Core.h"
#include "core/FileNames.h"
#include "core/RecordingServices.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "resources/Strings.h"
#include "ui/frame/ConsoleQueue.h"
#include "ui/kit/QtText.h"

namespace
{

constexpr int kColumnCount = 2;
constexpr int kIndexColumnChars = 12;
constexpr int kMessageColumnChars = 100;

} // namespace

// ---------------------------------------------------------------- model

int CMessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CMessageListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

namespace
{

QString IndexText(const CMessageListModel::Row& row)
{
    return row.note ? QString()
                    : ToQString(platform::FormatC(row.echoed ? res::kSerialOutFormat : res::kSerialFormat,
                                                  {row.serial}));
}

QString ShownText(const CMessageListModel::Row& row)
{
    return ToQString(row.text).trimmed();
}

} // namespace

QVariant CMessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount)
    {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
    {
        return index.column() == 0 ? IndexText(row) : ShownText(row);
    }
    if (role == Qt::ForegroundRole && row.checksumError)
    {
        return QColor(255, 0, 0);
    }
    return {};
}

CMessageListModel::Shown CMessageListModel::GetRow(int row) const
{
    const Row& kept = rows_[static_cast<std::size_t>(row)];
    return {IndexText(kept), ShownText(kept), kept.checksumError};
}

QVariant CMessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
    {
        return ToQString(section == 0 ? res::kColumnIndex : res::kColumnMessage);
    }
    return {};
}

void CMessageListModel::AddBatch(std::vector<Row>& batch, std::size_t count, std::uint32_t maxRows,
                                 bool aside)
{
    count = std::min(count, batch.size());
    if (count == 0)
    {
        return;
    }
    // Row by row, each insertion above the limit drops the bottom row: old rows go first, then the
    // rows waiting aside, then the oldest of the batch. Count how many of each go and apply it in one
    // step.
    std::size_t total = kept_ + aside_.size();
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        ++total;
        if (total > maxRows)
        {
            --total;
            ++dropped;
        }
    }
    const std::size_t oldDropped = std::min(dropped, kept_);
    const std::size_t asideDropped = std::min(dropped - oldDropped, aside_.size());
    const std::size_t newDropped = dropped - oldDropped - asideDropped;
    kept_ -= oldDropped;
    // Newest first: the batch's last row goes to the top.
    for (std::size_t i = newDropped; i < count; ++i)
    {
        aside_.push_front(std::move(batch[i]));
    }
    // The text buffers of dropped rows go back to the batch for its next filling: a fast receiver
    // then costs no allocation per row, in sight or not.
    for (std::size_t i = 0; i < asideDropped; ++i)
    {
        batch[newDropped + i].text = std::move(aside_.back().text);
        aside_.pop_back();
    }
    if (!aside)
    {
        Settle(&batch, newDropped + asideDropped, count);
    }
}

bool CMessageListModel::InsertAside()
{
    return Settle(nullptr, 0, 0);
}

bool CMessageListModel::Settle(std::vector<Row>* refill, std::size_t from, std::size_t to)
{
    const std::size_t added = aside_.size();
    const std::size_t removed = rows_.size() - kept_;
    if (added > 0)
    {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(added) - 1);
        rows_.insert(rows_.begin(), std::make_move_iterator(aside_.begin()),
                     std::make_move_iterator(aside_.end()));
        aside_.clear();
        endInsertRows();
    }
    if (removed > 0)
    {
        const int last = static_cast<int>(rows_.size()) - 1;
        beginRemoveRows(QModelIndex(), last - static_cast<int>(removed) + 1, last);
        for (std::size_t i = 0; refill != nullptr && i < removed && from + i < to; ++i)
        {
            (*refill)[from + i].text = std::move(rows_[rows_.size() - 1 - i].text);
        }
        rows_.erase(rows_.end() - static_cast<std::ptrdiff_t>(removed), rows_.end());
        endRemoveRows();
    }
    kept_ = rows_.size();
    return added > 0;
}

void CMessageListModel::Clear()
{
    aside_.clear();
    kept_ = 0;
    if (rows_.empty())
    {
        return;
    }
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// ---------------------------------------------------------------- console

CMessageConsole::CMessageConsole(QWidget* parent) : QWidget(parent)
{
    model_ = new CMessageListModel(this);
    view_ = new QTreeView(this);
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    const int charWidth = view_->fontMetrics().averageCharWidth();
    view_->header()->resizeSection(0, kIndexColumnChars * charWidth);
    view_->header()->resizeSection(1, kMessageColumnChars * charWidth);
    connect(view_, &QWidget::customContextMenuRequested, this, &CMessageConsole::ShowMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    queue_ = new CConsoleQueue(
        // OnMessage hands over only messages with a text.
        [](const CMsgBase&) { return true; },
        [this](const std::vector<CMsgBase*>& batch, std::uint64_t skipped) { ShowBatch(batch, skipped); },
        [this] { model_->Clear(); }, this);
}

CMessageConsole::~CMessageConsole()
{
    // Every row logged is written, the end line last; a disk that stopped answering is waited for
    // only so long (the event console says so).
    std::lock_guard<std::mutex> lock(logLock_);
    log_.Close(log_.IsOpen() && GetLoggingSettings()->GetDebugMode() ? res::kLogEnd : std::string_view());
}

namespace
{

// The text of a message that makes a row: an NMEA sentence or a TBP trace text; empty for any other.
// scratch holds a text that has to be made.
std::string_view RowText(const CMsgBase& message, std::string& scratch)
{
    if (message.GetProtocolType() == PROTOCOL_NMEA)
    {
        if (const auto* sentence = dynamic_cast<const CNmeaMsg*>(&message))
        {
            return sentence->GetText();
        }
        scratch = message.GetNmeaSentence();
        return scratch;
    }
    if (message.GetProtocolType() == PROTOCOL_TBP)
    {
        scratch = message.GetTraceText();
        return scratch;
    }
    return {};
}

} // namespace

void CMessageConsole::OnMessage(CMsgBase* message)
{
    if (message == nullptr)
    {
        return;
    }
    std::string scratch;
    const std::string_view text = RowText(*message, scratch);
    if (text.empty())
    {
        return;
    }
    // The log is the record of what arrived: every message goes into it here, on the delivering
    // thread, also those the screen will skip or a reset will drop. The log's writer thread writes
    // it, so the delivering thread never waits for the disk. Each row ends with CR LF, so that one
    // sentence or trace text is one line.
    {
        std::lock_guard<std::mutex> lock(logLock_);
        if (log_.IsOpen() && !paused_.load())
        {
            if (text.ends_with("\r\n"))
            {
                log_.Write(text, 1);
            }
            else
            {
                // The line and its end in one piece: a stall leaves out both or neither.
                thread_local std::string line;
                line.assign(text);
                line += "\r\n";
                log_.Write(line, 1);
            }
        }
    }
    queue_->Push(message);
}

void CMessageConsole::Drain()
{
    queue_->Drain();
}

void CMessageConsole::ShowBatch(const std::vector<CMsgBase*>& taken, std::uint64_t skipped)
{
    // Paused: what arrives is dropped, not shown later.
    if (paused_)
    {
        return;
    }
    if (batch_.size() < taken.size() + 1)
    {
        batch_.resize(taken.size() + 1);
    }
    std::size_t count = 0;
    // The skipped messages were older than the batch: their row goes below it. The log has them.
    if (skipped > 0)
    {
        CMessageListModel::Row& row = batch_[count++];
        row.text = platform::FormatC(res::kConsoleSkippedFormat, {skipped});
        row.serial = 0;
        row.echoed = false;
        row.checksumError = false;
        row.note = true;
    }
    for (CMsgBase* message : taken)
    {
        CMessageListModel::Row& row = batch_[count];
        const bool nmea = message->GetProtocolType() == PROTOCOL_NMEA;
        // Copied into the row's kept buffer: no allocation per sentence.
        std::string scratch;
        const std::string_view text = RowText(*message, scratch);
        if (text.empty())
        {
            continue;
        }
        row.text.assign(text);
        row.serial = message->GetSerial();
        row.echoed = nmea && message->GetEchoFlag() == 1;
        row.checksumError = nmea && message->GetStatus() == MsgStatus::ChecksumError;
        row.note = false;
        ++count;
    }
    if (count > 0)
    {
        const bool inSight = inSight_ && isVisible();
        model_->AddBatch(batch_, count, GetLoggingSettings()->GetMaxMsgAmount(), !inSight);
        if (inSight)
        {
            // The newest row stays in view.
            view_->scrollToTop();
        }
    }
}

void CMessageConsole::InsertAside()
{
    if (model_->InsertAside())
    {
        view_->scrollToTop();
    }
}

CMessageListModel* CMessageConsole::GetModel()
{
    InsertAside();
    return model_;
}

QTreeView* CMessageConsole::GetView()
{
    InsertAside();
    return view_;
}

void CMessageConsole::showEvent(QShowEvent* event)
{
    inSight_ = true;
    InsertAside();
    QWidget::showEvent(event);
}

void CMessageConsole::hideEvent(QHideEvent* event)
{
    inSight_ = false;
    QWidget::hideEvent(event);
}

void CMessageConsole::SetPaused(bool paused)
{
    paused_.store(paused);
}

void CMessageConsole::Reset()
{
    queue_->Reset();
}

void CMessageConsole::SetLogName(const std::string& name)
{
    logName_ = name;
}

void CMessageConsole::StartLog()
{
    if (!GetLoggingSettings()->GetDebugMode())
    {
        return;
    }
    std::filesystem::path folder;
    if (CVXCore* core = CVXCore::Instance(); core != nullptr && !core->GetProgramFolder().empty())
    {
        folder = core->GetProgramFolder() / std::string(res::kLogFolderName);
    }
    const std::string base =
        logName_.empty() ? std::string(res::kMessageLogBaseName) : SafeFileName(logName_);
    // Every TBP receiver asks for the same name, and a receiver may be named like another log. The
    // name is claimed where the file is opened, on the log's own thread: claiming looks at the disk.
    const std::string owner = MessageConsoleLogOwner(receiverIndex_);
    std::lock_guard<std::mutex> lock(logLock_);
    if (log_.Open(folder, [folder, owner, base] { return ClaimConsoleLogName(folder, owner, base, res::kLogExtension); }))
    {
        log_.WriteStampedLine(res::kLogStarted);
    }
}

void CMessageConsole::CopySelectedToClipboard()
{
    InsertAside();
    QModelIndexList selected = view_->selectionModel()->selectedRows();
    if (selected.isEmpty())
    {
        return;
    }
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::string text;
    for (const QModelIndex& index : selected)
    {
        const CMessageListModel::Shown row = model_->GetRow(index.row());
        if (!text.empty())
        {
            text += "\r\n";
        }
        text += platform::FormatC(res::kCopyRowFormat, {row.index.toStdString(), row.text.toStdString()});
    }
    QApplication::clipboard()->setText(ToQString(text));
}

void CMessageConsole::ShowMenu(const QPoint& at)
{
    QMenu menu(this);
    QAction* pause = menu.addAction(ToQString(res::kMenuPause));
    pause->setCheckable(true);
    pause->setChecked(paused_.load());
    menu.addSeparator();
    QAction* copy = menu.addAction(ToQString(res::kMenuCopySelected));
    menu.addSeparator();
    QAction* reset = menu.addAction(ToQString(res::kMenuResetList));
    QAction* chosen = menu.exec(view_->viewport()->mapToGlobal(at));
    if (chosen == pause)
    {
        SetPaused(!paused_.load());
    }
    else if (chosen == copy)
    {
        CopySelectedToClipboard();
    }
    else if (chosen == reset)
    {
        Reset();
    }
}
