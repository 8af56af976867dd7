// The navigation console, its rows and their texts.
#include "ui/frame/NavigationConsole.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

#include "core/Core.h"
#include "core/Receiver.h"
#include "core/RecordingServices.h"
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "resources/Strings.h"
#include "ui/frame/ConsoleQueue.h"
#include "ui/kit/HostObjects.h"
#include "ui/kit/QtText.h"

namespace
{

// Lists the position fixes of one receiver, newest on top. Messages wait in a queue that is given
// a test for fixes; a batch from it goes message by message through ReadNavFix, which takes out
// the values, FormatNavFix, which makes texts of them, and InsertRow, which adds the row and trims
// the bottom. Refresh sends existing rows through the same reading and formatting, finding their
// messages in the receiver's history by serial number. Both ways use the cached unit flags, so
// UpdateUnits has to run before titles or rows are made.
constexpr double kMetresPerFoot = 0.3048;

// The widest texts a column usually shows, '0' standing for any digit: the index, the time of day or
// of week, satellites, latitude, longitude, altitude and the three velocities.
constexpr std::array<const char*, 9> kWidestTexts = {
    "000000", "00:00:00.000", "00", "-00.000000", "-000.000000", "-00000.0", "-000.00", "-000.00", "-000.00"};
// Takes the place of the time text in column 1 while time of week is shown. A week has 604800
// seconds, so six digits before the point are enough.
constexpr const char* kWidestTowText = "000000.000";

// Puts one space between parts: "a" and "b" give "a b". No space is added while the text is still
// empty, so an empty first part leaves no leading blank.
std::string Joined(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts)
    {
        text += (text.empty() ? "" : " ") + std::string(part);
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------- row texts

QStringList NavColumnTitles(bool utc, bool imperial, bool ellipsoid)
{
    // The units stand in the titles and not in the cells, so a change of unit needs new titles as
    // well as rewritten rows; Refresh does both.
    const std::string_view length = imperial ? res::kNavFeet : res::kNavMetres;
    const std::string_view speed = imperial ? res::kNavFeetPerSecond : res::kNavMetresPerSecond;
    const std::string time =
        std::string(res::kNavTime) + std::string(utc ? res::kNavTimeUtc : res::kNavTimeTow);
    QStringList titles;
    for (const std::string& title :
         {std::string(res::kColumnIndex), time, std::string(res::kNavSats),
          Joined({res::kNavLat, res::kNavAngleUnit}), Joined({res::kNavLon, res::kNavAngleUnit}),
          Joined({res::kNavAlt, length, ellipsoid ? res::kNavHae : res::kNavMsl}),
          Joined({res::kNavNorth, speed}), Joined({res::kNavEast, speed}), Joined({res::kNavUp, speed})})
    {
        titles.push_back(ToQString(title));
    }
    return titles;
}

// Each text starts as the not-available text and is overwritten only when the fix has the value.
// Latitude and longitude need no test, because ReadNavFix refuses a message without them.
std::array<std::string, 8> FormatNavFix(const NavFix& fix, bool utc, bool imperial)
{
    const std::string na(res::kNotAvailable);
    std::array<std::string, 8> texts;
    texts.fill(na);
    // When UTC is chosen but the fix has none, neither branch runs: the time of week is not shown
    // in its place.
    if (utc && fix.utc)
    {
        const platform::SystemTime& t = *fix.utc;
        texts[0] = platform::FormatC(res::kNavUtcFormat, {t.hour, t.minute, t.second, t.milliseconds});
    }
    // A time of week that is negative, not a number or beyond 32 bits of milliseconds has no text.
    else if (!utc && fix.towMs && std::isfinite(*fix.towMs) && *fix.towMs >= 0 && *fix.towMs < 4294967296.0)
    {
        // The range was tested first because converting a double that does not fit is undefined.
        // Fractions of a millisecond are cut off: 345600250.7 becomes 345600250, shown as 345600
        // seconds and 250 milliseconds.
        const auto ms = static_cast<std::uint32_t>(*fix.towMs);
        texts[0] = platform::FormatC(res::kNavTowFormat, {ms / 1000U, ms % 1000U});
    }
    if (fix.satellites)
    {
        texts[1] = platform::FormatC("%d", {*fix.satellites});
    }
    texts[2] = platform::FormatC("%lf", {fix.latitude});
    texts[3] = platform::FormatC("%lf", {fix.longitude});
    // One factor serves both metres and metres per second: 100 m become 328.1 ft, and 10 m/s
    // become 32.81 ft/s.
    const double scale = imperial ? 1.0 / kMetresPerFoot : 1.0;
    if (fix.altitude)
    {
        texts[4] = platform::FormatC("%.1f", {*fix.altitude * scale});
    }
    if (fix.velocity)
    {
        for (std::size_t i = 0; i < 3; ++i)
        {
            texts[5 + i] = platform::FormatC("%0.2lf", {(*fix.velocity)[i] * scale});
        }
    }
    return texts;
}

// The queue's filter and ReadNavFix share this test, so both agree on what a fix is. The status is
// checked first; a message that is not Ok is not asked for its position.
bool IsNavFix(const CMsgBase& message, double* latitude, double* longitude)
{
    return message.GetStatus() == MsgStatus::Ok && message.GetLatLon(latitude, longitude);
}

// Fills a local record and copies it out at the end, so the caller's record is untouched when the
// result is false. Only the position is required; other values stay unset when the message does
// not give them.
bool ReadNavFix(const CMsgBase& message, bool utc, bool ellipsoid, NavFix* fix)
{
    NavFix read;
    if (!IsNavFix(message, &read.latitude, &read.longitude))
    {
        return false;
    }
    if (utc)
    {
        platform::SystemTime time{};
        // Required by the call but not evaluated, since only the time of day is shown.
        bool dateValid = false;
        if (message.GetUtcTime(&time, &dateValid))
        {
            read.utc = time;
        }
    }
    else
    {
        // The week number is not shown; only the time within the week is kept, in milliseconds.
        std::uint16_t week = 0;
        double tow = 0;
        if (message.GetWeekTow(&week, &tow))
        {
            read.towMs = tow;
        }
    }
    std::uint16_t satellites = 0;
    if (message.GetSatsUsedCount(&satellites))
    {
        read.satellites = satellites;
    }
    // The getter may give one height and not the other (no height above the ellipsoid without a
    // geoid separation): a height it left out has no text, like one it did not give at all.
    CFieldRecord altitude;
    // Only the height named in the column title is read, so changing the height setting means
    // reading the message again.
    const int altitudeId = ellipsoid ? FieldId::FixAltitudeEllipsoid : FieldId::FixAltitudeMsl;
    // Contains has to come before GetField, whose result is dereferenced at once.
    if (message.GetAltitude(&altitude) && altitude.Contains(altitudeId) &&
        !altitude.GetField(altitudeId)->IsEmpty())
    {
        read.altitude = altitude.GetField(altitudeId)->AsDouble();
    }
    // The velocity is taken as a whole or not at all, so its three cells show numbers or the
    // not-available text together.
    std::array<double, 3> velocity{};
    if (message.GetEnuVelocity(&velocity[0], &velocity[1], &velocity[2]))
    {
        read.velocity = velocity;
    }
    *fix = read;
    return true;
}

// ---------------------------------------------------------------- model

int CNavListModel::rowCount(const QModelIndex& parent) const
{
    // A tree view also asks for the children of rows; answering 0 for a valid parent keeps the
    // list flat.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CNavListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

// The cells hold finished texts, so painting formats nothing, but a changed unit or time format
// reaches a row only through Rewrite.
QVariant CNavListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() >= kColumns)
    {
        return {};
    }
    return rows_[static_cast<std::size_t>(index.row())].texts[static_cast<std::size_t>(index.column())];
}

QVariant CNavListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Bounded by the titles present, because the view is attached before the first SetTitles and
    // may ask while there are none.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
    {
        return titles_[section];
    }
    return {};
}

void CNavListModel::SetTitles(const QStringList& titles)
{
    titles_ = titles;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void CNavListModel::InsertTop(Row row)
{
    beginInsertRows(QModelIndex(), 0, 0);
    rows_.push_front(std::move(row));
    endInsertRows();
}

// Replaces the texts of a row in place. Column 0 is left out of both the copying and the signal,
// so a row keeps its index through a refresh. The row must exist, as at() throws otherwise; AddRow
// checks this beforehand.
void CNavListModel::Rewrite(int row, const std::array<QString, kColumns>& texts, std::uint32_t serial)
{
    Row& target = rows_.at(static_cast<std::size_t>(row));
    for (std::size_t i = 1; i < texts.size(); ++i)
    {
        target.texts[i] = texts[i];
    }
    target.serial = serial;
    emit dataChanged(index(row, 1), index(row, kColumns - 1));
}

// A range that is empty or reaches outside the list is ignored. FollowHistory relies on this,
// passing a count of 0 when no row has to leave.
void CNavListModel::RemoveRows(int first, int count)
{
    if (count <= 0 || first < 0 || first + count > Count())
    {
        return;
    }
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    endRemoveRows();
}

void CNavListModel::Clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// ---------------------------------------------------------------- console

CNavigationConsole::CNavigationConsole(QWidget* parent) : QWidget(parent)
{
    model_ = new CNavListModel(this);
    view_ = new QTreeView(this);
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    // Lets the view take one row's height for the whole list and not measure every row.
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->header()->setSectionsMovable(true);
    connect(view_, &QWidget::customContextMenuRequested, this, &CNavigationConsole::ShowMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // Has to precede the titles, which are made from the flags it sets.
    UpdateUnits();
    model_->SetTitles(NavColumnTitles(GetTimeInUtc(), imperial_, ellipsoid_));
    for (int column = 0; column < CNavListModel::kColumns; ++column)
    {
        // FitColumns only widens, so the columns are shrunk first; otherwise the header's default
        // width would remain as a lower bound.
        view_->header()->resizeSection(column, 0);
    }
    FitColumns();

    queue_ = new CConsoleQueue(
        // Only fixes make rows.
        [](const CMsgBase& message)
        {
            double latitude = 0;
            double longitude = 0;
            return IsNavFix(message, &latitude, &longitude);
        },
        [this](const std::vector<CMsgBase*>& batch, std::uint64_t skipped)
        {
            // Rows go in at the top, so adding the note before the batch puts it below the newer
            // fixes. With 40 skipped and a batch of serials 141 and 142, the list reads 142, 141,
            // note, and the note carries serial 141. An empty batch has no serial to lend, so no
            // note is made.
            if (skipped > 0 && !batch.empty())
            {
                CNavListModel::Row row;
                row.texts[0] = ToQString(platform::FormatC(res::kConsoleSkippedFormat, {skipped}));
                // It leaves with the oldest row shown after it.
                row.serial = batch.front()->GetSerial();
                // Keeps Refresh from finding a message by the borrowed serial and writing a fix
                // over the note.
                row.skipped = true;
                InsertRow(std::move(row));
            }
            for (CMsgBase* message : batch)
            {
                AddRow(message, false, 0);
            }
        },
        [this]
        {
            model_->Clear();
            // An emptied list numbers its rows from 0 again.
            rowCounter_ = 0;
        },
        this);
}

CNavigationConsole::~CNavigationConsole() = default;

// The choice is kept with the core's user interface services, not in the console. Without them the
// time of week is shown.
bool CNavigationConsole::GetTimeInUtc()
{
    CVXCore* core = CVXCore::Instance();
    return core != nullptr && core->GetUi() != nullptr && core->GetUi()->GetNavTimeInUtc();
}

void CNavigationConsole::SetTimeInUtc(bool utc)
{
    CVXCore* core = CVXCore::Instance();
    if (core != nullptr && core->GetUi() != nullptr)
    {
        core->GetUi()->SetNavTimeInUtc(utc);
    }
}

// The choice is stored before refreshing, because titles and rows are rebuilt from the stored
// value. It is not this console's own, so the refresh is asked for through the receivers.
void CNavigationConsole::ChooseTimeFormat(bool utc)
{
    SetTimeInUtc(utc);
    CVXReceiver::RefreshAll();
}

void CNavigationConsole::OnMessage(CMsgBase* message)
{
    queue_->Push(message);
}

void CNavigationConsole::Drain()
{
    queue_->Drain();
}

// Caches the settings so that rows need not look them up; a changed setting takes effect at the
// next Refresh. Without a core, metres and the height above mean sea level apply.
void CNavigationConsole::UpdateUnits()
{
    CVXCore* core = CVXCore::Instance();
    imperial_ = core != nullptr && core->GetSettings().GetMeasurementUnit() == 1;
    ellipsoid_ = core != nullptr && core->GetSettings().GetHeightUnit() == 1;
}

// Writes a message into a new top row or, with useGivenRow, over an existing one. False means only
// that the message holds no usable fix; a null message or a row that cannot be rewritten counts as
// done.
bool CNavigationConsole::AddRow(CMsgBase* message, bool useGivenRow, int row)
{
    if (message == nullptr)
    {
        return true;
    }
    const bool utc = GetTimeInUtc();
    NavFix fix;
    if (!ReadNavFix(*message, utc, ellipsoid_, &fix))
    {
        return false;
    }
    const std::array<std::string, 8> texts = FormatNavFix(fix, utc, imperial_);
    std::array<QString, CNavListModel::kColumns> columns;
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        // Shifted by one, because column 0 holds the row index: the time, texts[0], lands in
        // column 1.
        columns[i + 1] = ToQString(texts[i]);
    }
    if (useGivenRow)
    {
        if (row < 0 || row >= model_->Count() || model_->GetRow(row).skipped)
        {
            return true;
        }
        for (int column = 1; column < CNavListModel::kColumns; ++column)
        {
            FitColumn(column, columns[static_cast<std::size_t>(column)]);
        }
        model_->Rewrite(row, columns, message->GetSerial());
    }
    else
    {
        // Counts the fixes listed, not message serials or notes, so the numbers run on without
        // gaps where fixes were skipped.
        columns[0] = QString::number(rowCounter_);
        ++rowCounter_;
        for (int column = 0; column < CNavListModel::kColumns; ++column)
        {
            FitColumn(column, columns[static_cast<std::size_t>(column)]);
        }
        InsertRow({columns, message->GetSerial()});
    }
    return true;
}

void CNavigationConsole::InsertRow(CNavListModel::Row row)
{
    // Read before the row is moved from.
    const bool skipped = row.skipped;
    model_->InsertTop(std::move(row));
    if (skipped)
    {
        // The note of skipped fixes spans the whole row.
        view_->setFirstColumnSpanned(0, QModelIndex(), true);
    }
    FollowHistory();
    // One row in, at most one out by this limit: lowering it from 1000 to 500 with 1000 rows
    // listed does not shorten the list here; the next row makes 1001 and the count returns to
    // 1000.
    if (static_cast<std::uint32_t>(model_->Count()) > GetLoggingSettings()->GetMaxMsgAmount())
    {
        model_->RemoveRows(model_->Count() - 1, 1);
    }
    view_->scrollToTop();
}

// Asks the style for the size of an item with this text, so the margins the style adds are
// included.
int CNavigationConsole::CellWidth(const QString& text) const
{
    QStyleOptionViewItem option;
    option.initFrom(view_);
    option.font = view_->font();
    option.fontMetrics = view_->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    // One character more keeps neighbouring numbers apart.
    return view_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view_).width() +
           view_->fontMetrics().averageCharWidth();
}

void CNavigationConsole::FitColumn(int column, const QString& text)
{
    // Texts no longer than one measured already fit: digits are equally wide, or the widest digit
    // was measured.
    qsizetype& measured = measuredLength_[static_cast<std::size_t>(column)];
    // Comparing lengths first spares a style measurement for nearly every cell. With a measured
    // length of 2, "12" returns here, while "104" is measured and may widen the column.
    if (text.size() <= measured)
    {
        return;
    }
    measured = text.size();
    const int width = CellWidth(text);
    // Columns only grow, so a width the user made larger is kept.
    if (view_->header()->sectionSize(column) < width)
    {
        view_->header()->resizeSection(column, width);
    }
}

void CNavigationConsole::FitColumns()
{
    const QFontMetrics metrics = view_->fontMetrics();
    // Digits may differ in width in a proportional font, so the sample texts are measured with the
    // widest one.
    QChar widestDigit = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
    {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widestDigit))
        {
            widestDigit = QLatin1Char(digit);
        }
    }
    const bool utc = GetTimeInUtc();
    for (int column = 0; column < CNavListModel::kColumns; ++column)
    {
        const auto index = static_cast<std::size_t>(column);
        QString widest = QString::fromLatin1(column == 1 && !utc ? kWidestTowText : kWidestTexts[index]);
        widest.replace(QLatin1Char('0'), widestDigit);
        // Sets the length FitColumn compares with: 12 for a UTC time, 10 for a time of week. It is
        // set anew on each call because the time format may have changed.
        measuredLength_[index] = widest.size();
        // The wider of title and sample text decides, so a long title is not cut off above short
        // numbers.
        const int width =
            std::max(view_->header()->sectionSizeHint(column) + view_->fontMetrics().averageCharWidth(),
                     CellWidth(widest));
        if (view_->header()->sectionSize(column) < width)
        {
            view_->header()->resizeSection(column, width);
        }
    }
}

void CNavigationConsole::FollowHistory()
{
    // Rows whose messages the history has let go leave from the bottom; the top row always stays.
    CVXReceiver* receiver = CVXReceiver::FindByIndex(receiverIndex_);
    if (receiver == nullptr)
    {
        return;
    }
    CMsgBase* oldest = receiver->GetHistoryMessage(0, 1);
    if (oldest == nullptr)
    {
        return;
    }
    // The serial is read before the reference is given back, after which the message may be gone.
    const std::uint32_t kept = oldest->GetSerial();
    oldest->Release();
    // Walks up from the bottom, where the oldest serials are, to the first row still in the
    // history. With serials 9, 8, 5, 4 and 8 as the oldest kept, first goes from 4 to 2, and rows
    // 2 and 3 are removed.
    int first = model_->Count();
    while (first - 1 > 0 && model_->GetRow(first - 1).serial < kept)
    {
        --first;
    }
    model_->RemoveRows(first, model_->Count() - first);
}

void CNavigationConsole::Refresh()
{
    // Units, titles and widths come before the rows, which are formatted with the new flags.
    UpdateUnits();
    model_->SetTitles(NavColumnTitles(GetTimeInUtc(), imperial_, ellipsoid_));
    FitColumns();
    const int total = model_->Count();
    CVXProgressDialog progress;
    const bool showProgress = total > kRefreshProgressRows;
    if (showProgress)
    {
        progress.Create();
        progress.SetTitle(std::string(res::kNavRefreshTitle).c_str());
        progress.SetLine1(std::string(res::kNavRefreshLine1).c_str());
        progress.Start(window());
        progress.SetProgressTotal(0, static_cast<std::uint32_t>(total));
    }
    // Without this the view could repaint again and again while the rows are rewritten.
    view_->setUpdatesEnabled(false);
    // The row count and the receiver are looked up anew on each pass, so the loop does not depend
    // on either staying as it was at the start.
    for (int i = 0; i < model_->Count(); ++i)
    {
        CVXReceiver* receiver = CVXReceiver::FindByIndex(receiverIndex_);
        CMsgBase* message = receiver != nullptr && !model_->GetRow(i).skipped
                                ? receiver->GetHistoryMessage(model_->GetRow(i).serial, 3)
                                : nullptr;
        if (message == nullptr)
        {
            // Its message has gone: the row keeps its old texts.
            continue;
        }
        if (showProgress)
        {
            const std::string line = platform::FormatC(res::kNavRefreshLine2, {i, total});
            progress.SetLine2(line.c_str());
            progress.SetProgress(static_cast<std::uint32_t>(i));
            if (progress.HasUserCancelled())
            {
                // The message's reference has to be given back on this way out too. Leaving by
                // break still reaches the lines that turn painting on again and close the progress
                // dialog; rows not reached keep their former texts.
                message->Release();
                break;
            }
        }
        AddRow(message, true, i);
        message->Release();
    }
    view_->setUpdatesEnabled(true);
    update();
    progress.Close();
}

void CNavigationConsole::Reset()
{
    queue_->Reset();
}

void CNavigationConsole::ShowMenu(const QPoint& at)
{
    QMenu menu(this);
    QMenu* formatting = menu.addMenu(ToQString(res::kNavMenuTimeFormatting));
    QAction* tow = formatting->addAction(ToQString(res::kNavMenuTow));
    QAction* utc = formatting->addAction(ToQString(res::kNavMenuUtc));
    // The position is relative to the viewport, so it is mapped from there. Dismissing the menu
    // gives a null action, which matches neither entry and changes nothing.
    QAction* chosen = menu.exec(view_->viewport()->mapToGlobal(at));
    if (chosen == tow || chosen == utc)
    {
        ChooseTimeFormat(chosen == utc);
    }
}
