// The record, stop-recording and data-file dialogs, the commands that run them, and the file dialogs
// of the almanac and ephemeris store.
#include "ui/recording/RecordingDialogs.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <system_error>

#include "core/Core.h"
#include "core/Receiver.h"
#include "core/ReceiverList.h"
#include "core/RecordingServices.h"
#include "datafiles/AlmanacEphemerisStore.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "platform/Time.h"
#include "protocols/framework/Protocol.h"
#include "recording/LogWriter.h"
#include "resources/Strings.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SmallControls.h"
#include "ui/kit/UserProfile.h"
#include "ui/recording/RinexSetup.h"

namespace
{

constexpr const char* kNoReceivers = "No receivers available.";
constexpr const char* kNoRecordings = "No recording is running.";
// The four reasons share one shape, a leading dash and a closing line break, because OnStart joins
// those that apply into a list under kNotStarted.
constexpr const char* kInvalidSessionPath = " - invalid session path\n";
constexpr const char* kIncorrectLogFormat = " - incorrect log format\n";
constexpr const char* kReceiverNotAvailable = " - receiver not available\n";
constexpr const char* kNoProtocol = " - no protocol given\n";
constexpr const char* kNotStarted = "Recording not started due the following errors:\n";
constexpr const char* kSessionExists =
    "The log session \"%s\" already exists. Do you want to replace the existing session?";
constexpr const char* kCreateSessionPath = "Log session path \"%s\"does not exist. Create it?";
constexpr const char* kCreateFailed = "Failed to create session path.";
constexpr const char* kStartFailed = "Start of recording failed!";
// Takes, in this order, the time stamp, the receiver's name, the protocol's name and the log
// type's name. OnStart fills it, and a change of the order here needs the same change there.
constexpr const char* kSessionFormat = "%s - %s (Protocol - %s)(Type - %s)";
constexpr const char* kNameTextFormat = "(Connection - %s)";
constexpr const char* kBrowseCaption = "Get base folder ...";
constexpr const char* kNoReceiverForFile = "No receiver for log file writting";
constexpr const char* kFileNotWritten = "The data file could not be written.";

// The profile entry of the session folder.
constexpr const char* kProfileSection = "Options";
constexpr const char* kProfileKey = "LogSarloPathAndName";

// The store's file dialogs: filters of almanac and ephemeris files, and the extension a name typed
// without one gets.
constexpr const char* kAlmanacFilter =
    "YUMA Files (*.dat *.txt);;SEM Files (*.al3 *.txt);;XML Files (*.xml);;All Files (*)";
// The double semicolons separate the entries of Qt's filter list, and the first entry is the one
// preselected.
constexpr const char* kEphemerisFilter = "XML Files (*.xml);;QAVL Files (*.dat *.txt);;All Files (*)";
constexpr const char* kDefaultExtension = ".dat";

// Shows whole seconds, which is also all that ToQDateTime passes on and OnStart reads back.
constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// Takes the fields over as they are, so the caller must pass local time. Anything below a second
// is dropped.
QDateTime ToQDateTime(const platform::SystemTime& local)
{
    return QDateTime(QDate(local.year, local.month, local.day),
                     QTime(local.hour, local.minute, local.second));
}

platform::SystemTime LocalNow()
{
    return platform::ToLocalSystemTime(platform::FileTime::Now());
}

// The program's "logs" folder, where a recording goes when the profile names no folder.
std::string DefaultSessionPath()
{
    CVXCore* core = CVXCore::Instance();
    // Without a core the folder is relative to the current directory, which gives "./" and the log
    // folder's name.
    const std::filesystem::path folder =
        core != nullptr ? core->GetProgramFolder() : std::filesystem::path(".");
    return (folder / std::string(res::kLogFolderName)).string() + "/";
}

// The overload with an error code does not throw. A missing path, a plain file and a folder that
// cannot be examined all count as false.
bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// The store's file chooser: a save or open dialog with the filters of the kind.
bool ChooseDataFile(QWidget* parent, int kind, bool save, const std::string& initial, std::string* path)
{
    // Kind 0 is the almanac and any other value is treated as ephemeris.
    const QString filter = QString::fromLatin1(kind == 0 ? kAlmanacFilter : kEphemerisFilter);
    const QString caption = QString::fromLatin1(kind == 0 ? "Almanac file" : "Ephemeris file");
    const QString chosen = save ? QFileDialog::getSaveFileName(parent, caption, ToQString(initial), filter)
                                : QFileDialog::getOpenFileName(parent, caption, ToQString(initial), filter);
    if (chosen.isEmpty())
    {
        // A cancel leaves *path untouched, so the caller has to go by the return value.
        return false;
    }
    *path = chosen.toStdString();
    // Saving as "week12" gives "week12.dat", while "week12.al3" keeps its extension. A name chosen
    // for opening is left alone, since it has to match an existing file.
    if (save && std::filesystem::path(*path).extension().empty())
    {
        *path += kDefaultExtension;
    }
    return true;
}

} // namespace

// ---- Record ------------------------------------------------------------------------------------------

CLogRecordDlg::CLogRecordDlg(CPrompts* prompts, const std::string& sessionPath, QWidget* parent)
    : QDialog(parent), prompts_(prompts), rinex_(new CRinexSetup(prompts, this))
{
    setWindowTitle(QStringLiteral("Record ..."));
    auto* layout = new QVBoxLayout(this);

    auto* receiverGroup = new QGroupBox(QStringLiteral("Receivers : "), this);
    auto* receiverRow = new QVBoxLayout(receiverGroup);
    receivers_ = new CReceiverComboBox(receiverGroup);
    receiverRow->addWidget(receivers_);
    layout->addWidget(receiverGroup);

    auto* locationGroup = new QGroupBox(QStringLiteral("Log location : "), this);
    auto* location = new QGridLayout(locationGroup);
    sessionPath_ = new QLineEdit(ToQString(sessionPath), locationGroup);
    sessionPath_->setMinimumWidth(sessionPath_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    auto* browse = new QPushButton(QStringLiteral("..."), locationGroup);
    // Keeps Enter from opening the folder dialog when this button has the focus; Start is the
    // default button.
    browse->setAutoDefault(false);
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) * 3);
    location->addWidget(new QLabel(QStringLiteral("Session path"), locationGroup), 0, 0);
    location->addWidget(sessionPath_, 0, 1);
    location->addWidget(browse, 0, 2);
    layout->addWidget(locationGroup);

    auto* timeGroup = new QGroupBox(QStringLiteral("Start time : "), this);
    auto* times = new QGridLayout(timeGroup);
    logTypes_ = new QComboBox(timeGroup);
    startTime_ = new QDateTimeEdit(timeGroup);
    startTime_->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    oldestTime_ = new QDateTimeEdit(timeGroup);
    oldestTime_->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    // The field only informs. UpdateFromReceiver fills it, and OnStart takes its time from
    // startTime_ alone.
    oldestTime_->setReadOnly(true);
    oldestTime_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    times->addWidget(new QLabel(QStringLiteral("Log type"), timeGroup), 0, 0);
    times->addWidget(logTypes_, 0, 1);
    times->addWidget(new QLabel(QStringLiteral("Start from time"), timeGroup), 1, 0);
    times->addWidget(startTime_, 1, 1);
    times->addWidget(new QLabel(QStringLiteral("Oldest msg time"), timeGroup), 2, 0);
    times->addWidget(oldestTime_, 2, 1);
    times->setColumnStretch(1, 1);
    layout->addWidget(timeGroup);

    auto* buttons = new QDialogButtonBox(this);
    setup_ = buttons->addButton(QStringLiteral("Log Setup"), QDialogButtonBox::ActionRole);
    start_ = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    start_->setDefault(true);
    setup_->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, &CLogRecordDlg::OnBrowse);
    connect(setup_, &QPushButton::clicked, this, &CLogRecordDlg::OnLogSetup);
    connect(start_, &QPushButton::clicked, this, &CLogRecordDlg::OnStart);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLogRecordDlg::reject);
    connect(logTypes_, &QComboBox::currentIndexChanged, this, &CLogRecordDlg::UpdateLogSetupButton);

    receivers_->Fill();
    // A sole receiver sits at index 1 and is selected at once. With several, or with none, the box
    // stays on its first entry and the choice is left to the user.
    receivers_->setCurrentIndex(receivers_->GetReceiverCount() == 1 ? 1 : 0);
    startTime_->setDateTime(ToQDateTime(LocalNow()));
    // Connected after the box is filled and set, so that those steps do not each run the update.
    // The direct call below then does it once, with all the controls in place.
    connect(receivers_, &QComboBox::currentIndexChanged, this, &CLogRecordDlg::UpdateFromReceiver);
    UpdateFromReceiver();
}

CLogRecordDlg::~CLogRecordDlg() = default;

std::string CLogRecordDlg::GetSessionPath() const
{
    return sessionPath_->text().toStdString();
}

// Rebuilds what depends on the receiver: its log types, its oldest message time and whether Start
// is possible. It runs once at the end of the constructor and then at each change of the
// selection.
void CLogRecordDlg::UpdateFromReceiver()
{
    CVXReceiver* receiver = receivers_->GetSelectedReceiver();
    bool usable = false;
    // The current time stands in when there is no receiver or its history holds no message.
    QDateTime oldest = ToQDateTime(LocalNow());
    logTypes_->clear();
    if (receiver != nullptr)
    {
        if (CProtocol* protocol = receiver->GetProtocol(0))
        {
            for (const LogTypeRow& row : GetLogTypeRows(protocol->GetType()))
            {
                // The type travels as item data, and OnStart and UpdateLogSetupButton read it back
                // from there. The texts and their order can therefore change without affecting
                // which type is recorded.
                logTypes_->addItem(QString::fromLatin1(row.name), static_cast<int>(row.type));
            }
            logTypes_->setCurrentIndex(logTypes_->count() > 0 ? 0 : -1);
            // Depends on the protocol and not on the number of rows. If a protocol has no log
            // types, Start is enabled with nothing selected, and OnStart then reports the log
            // format.
            usable = true;
        }
        // The message comes with a reference that this method has to give back. The time is
        // converted before Release, because the message may be gone after it.
        if (CMsgBase* first = receiver->GetHistoryMessage(0, 1))
        {
            oldest = ToQDateTime(platform::ToLocalSystemTime(first->GetTimeStamp()));
            first->Release();
        }
    }
    oldestTime_->setDateTime(oldest);
    start_->setEnabled(usable);
    logTypes_->setEnabled(usable);
    UpdateLogSetupButton();
}

void CLogRecordDlg::UpdateLogSetupButton()
{
    // The index is tested first because an empty box yields invalid data, which toInt turns into
    // 0, and that could pass for a real log type.
    setup_->setEnabled(logTypes_->currentIndex() >= 0 && logTypes_->currentData().toInt() == LT_RINEX);
}

void CLogRecordDlg::OnBrowse()
{
    // A cancelled folder dialog gives no value and leaves the typed path in place.
    if (const std::optional<std::string> folder = prompts_->AskFolder(this, kBrowseCaption, std::string()))
    {
        sessionPath_->setText(ToQString(*folder));
    }
}

void CLogRecordDlg::OnLogSetup()
{
    // The same setup object serves each opening and is the one OnStart checks and passes on, so
    // the settings made here hold for the recording started from this dialog.
    rinex_->ShowSettings();
    rinex_->exec();
}

// Returns true when the folder exists at the end, whether it was there before or made now. A No to
// the question returns false without a further message, while a failed creation is reported.
bool CLogRecordDlg::EnsureSessionPath(const std::string& path)
{
    if (IsFolder(path))
    {
        return true;
    }
    if (!prompts_->AskYesNo(this, platform::FormatC(kCreateSessionPath, {path})))
    {
        return false;
    }
    // Every missing level, from the first down to the last; what was made stays even when a later
    // level or the start fails.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The outcome is judged by looking for the folder instead of by ec, so it also counts as a
    // success when something else made the folder in the meantime.
    if (!IsFolder(path))
    {
        prompts_->Show(this, kCreateFailed, CPrompts::Icon::Exclamation);
        return false;
    }
    return true;
}

// Goes from checks to questions to the start, and each step that fails returns with the dialog
// still open, so the input can be corrected. Nothing is created on disk until the checks have
// passed and the questions are answered.
void CLogRecordDlg::OnStart()
{
    const LogType type = logTypes_->currentIndex() >= 0
                             ? static_cast<LogType>(logTypes_->currentData().toInt())
                             : LT_UNDEFINED;
    const std::string typeName = logTypes_->currentText().toStdString();
    CVXReceiver* receiver = receivers_->GetSelectedReceiver();
    CProtocol* protocol = receiver != nullptr ? receiver->GetProtocol(0) : nullptr;
    const std::string path = GetSessionPath();

    // All the reasons are gathered before anything is shown, so one box names them all: an empty
    // path and a missing log type give two lines under the heading.
    std::string errors;
    if (path.empty())
        errors += kInvalidSessionPath;
    if (type == LT_UNDEFINED)
        errors += kIncorrectLogFormat;
    if (receiver == nullptr)
        errors += kReceiverNotAvailable;
    if (protocol == nullptr)
        errors += kNoProtocol;
    if (type == LT_RINEX)
    {
        // Settings that Cancel left in the setup (an empty custom name) would lose every record.
        errors += rinex_->GetSettings()->Check();
    }
    // Also guards the pointers. A null receiver or protocol has added a line by now, so past this
    // return both can be used without a test.
    if (!errors.empty())
    {
        prompts_->Show(this, kNotStarted + errors, CPrompts::Icon::Exclamation);
        return;
    }

    const platform::SystemTime now = LocalNow();
    const std::string time = LogNameTimeStamp(now);
    const std::string receiverName = *receiver->GetName();
    // With receiver "A", protocol "P" and type "T", the name reads as the time stamp followed by "
    // - A (Protocol - P)(Type - T)".
    const std::string session =
        platform::FormatC(kSessionFormat, {time, receiverName, protocol->GetName(), typeName});
    // The session name only serves this question; the recording goes into the session path itself.
    if (IsFolder((std::filesystem::path(path) / session).string()) &&
        !prompts_->AskYesNo(this, platform::FormatC(kSessionExists, {session})))
    {
        return;
    }
    // Placed after the other checks and the session question, so that a start given up earlier
    // leaves no new folder behind.
    if (!EnsureSessionPath(path))
    {
        return;
    }

    const QDateTime chosen = startTime_->dateTime();
    // Turns the edited time back into the fields that ToQDateTime was filled from. It is local
    // time, which the conversion below turns into the file time StartLog takes.
    platform::SystemTime local;
    local.year = static_cast<std::uint16_t>(chosen.date().year());
    local.month = static_cast<std::uint16_t>(chosen.date().month());
    local.day = static_cast<std::uint16_t>(chosen.date().day());
    local.hour = static_cast<std::uint16_t>(chosen.time().hour());
    local.minute = static_cast<std::uint16_t>(chosen.time().minute());
    local.second = static_cast<std::uint16_t>(chosen.time().second());
    platform::FileTime start;
    (void)platform::LocalToFileTime(local, start);

    // Other log types get null instead of settings that do not concern them. The pointer belongs
    // to rinex_, which lives as long as this dialog.
    const CRinexSettings* rinex = type == LT_RINEX ? rinex_->GetSettings() : nullptr;
    if (!receiver->StartLog(type, path, platform::FormatC(kNameTextFormat, {receiverName}),
                            protocol->GetType(), start, nullptr, rinex))
    {
        // The file and the system's reason, where the file could not be made.
        const std::string& why = receiver->GetLogStartError();
        // The reason goes on a line of its own. Where the receiver gives none, the general message
        // stands alone without an empty line below it.
        prompts_->Show(this, why.empty() ? std::string(kStartFailed) : std::string(kStartFailed) + "\n" + why,
                       CPrompts::Icon::Exclamation);
        return;
    }
    // Reached only when the recording runs. RunRecordDialog relies on this: it remembers the
    // session path after an accepted dialog and not after a cancelled one.
    accept();
}

// ---- Stop --------------------------------------------------------------------------------------------

namespace
{

// Item data of a stop-dialog row: the receiver's index, the log type and the protocol type.
constexpr int kIndexRole = Qt::UserRole;
// The three values sit in column 0 of each row and together name one recording, since a receiver
// may have several. Fill writes them and OnStop reads them with the same roles.
constexpr int kTypeRole = Qt::UserRole + 1;
constexpr int kProtocolRole = Qt::UserRole + 2;

} // namespace

CLogRecordStopDlg::CLogRecordStopDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Stop recording ..."));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setColumnCount(3);
    list_->setHeaderLabels(
        {QStringLiteral("Receiver"), QStringLiteral("Protocol"), QStringLiteral("Log type")});
    list_->setRootIsDecorated(false);
    // Receiver names may be long and differ only at their end: both ends stay in sight.
    list_->setTextElideMode(Qt::ElideMiddle);
    // Several recordings can be marked with Ctrl or Shift and stopped in one go.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->header()->setSectionResizeMode(QHeaderView::Stretch);
    list_->setMinimumWidth(list_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);
    layout->addWidget(list_);

    auto* buttons = new QDialogButtonBox(this);
    stop_ = buttons->addButton(QStringLiteral("Stop"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(stop_, &QPushButton::clicked, this, &CLogRecordStopDlg::OnStop);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLogRecordStopDlg::reject);
    // Keeps Stop in step with the selection, whether it changes by mouse, by keyboard or in Fill.
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { stop_->setEnabled(!list_->selectedItems().isEmpty()); });
    // A double click first selects its row and then acts like the Stop button, so it takes the
    // same path and closes the dialog too.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnStop(); });
    Fill();
}

void CLogRecordStopDlg::Fill()
{
    list_->clear();
    for (const RecordingRow& row : GetRecordingRows())
    {
        auto* item = new QTreeWidgetItem(
            list_, QStringList{ToQString(row.receiverName), ToQString(row.protocol), ToQString(row.logType)});
        // The stretched column elides a long name; its tool tip holds it whole.
        item->setToolTip(0, ToQString(row.receiverName));
        // The index is kept and not the pointer, because the receiver may be removed while the
        // dialog is open and a stored pointer would then dangle.
        item->setData(0, kIndexRole, row.receiver->GetIndex());
        item->setData(0, kTypeRole, static_cast<int>(row.type));
        item->setData(0, kProtocolRole, row.protocolType);
    }
    stop_->setEnabled(false);
    // With a single recording there is nothing to choose: it is selected and the list gets the
    // focus, so Stop can be used at once. With several, the user has to mark the ones meant.
    if (list_->topLevelItemCount() == 1)
    {
        list_->setCurrentItem(list_->topLevelItem(0));
        list_->topLevelItem(0)->setSelected(true);
        list_->setFocus();
    }
    // Sets the final state directly, so it is right even if filling the list sent no selection
    // signal.
    stop_->setEnabled(!list_->selectedItems().isEmpty());
}

void CLogRecordStopDlg::OnStop()
{
    // The button is disabled without a selection, but a double click comes here past the button.
    if (list_->selectedItems().isEmpty())
    {
        return;
    }
    // Goes through the rows from top to bottom and stops each selected one: with rows 1 and 3 of
    // three marked, the recording of row 2 goes on. The results are not looked at, and the dialog
    // closes in any case.
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        if (!item->isSelected())
        {
            continue;
        }
        // Found again by index: a receiver gone meanwhile has no recording left to stop.
        if (CVXReceiver* receiver = CVXReceiver::FindByIndex(item->data(0, kIndexRole).toInt()))
        {
            (void)receiver->StopLog(static_cast<LogType>(item->data(0, kTypeRole).toInt()),
                                    item->data(0, kProtocolRole).toInt());
        }
    }
    accept();
}

// ---- Data files --------------------------------------------------------------------------------------

CLogFilesDlg::CLogFilesDlg(CPrompts* prompts, QWidget* parent) : QDialog(parent), prompts_(prompts)
{
    setWindowTitle(QStringLiteral("Data Files"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Data to write"), this);
    auto* grid = new QGridLayout(group);
    types_ = new QComboBox(group);
    // The order matters: accept passes the row number on as the kind, 0 for the almanac and 1 for
    // the ephemeris. A type inserted in front would shift both.
    types_->addItems({QStringLiteral("Almanac"), QStringLiteral("Ephemeris")});
    types_->setCurrentIndex(1);
    receivers_ = new CNameComboBox(group);
    for (const ReceiverComboEntry& entry : GetComboEntries())
    {
        receivers_->addItem(ToQString(entry.name), entry.receiver->GetIndex());
    }
    // Preselects the last receiver of the list. An empty list gives index -1, no selection, which
    // accept tests for.
    receivers_->setCurrentIndex(receivers_->count() - 1);
    grid->addWidget(new QLabel(QStringLiteral("Choose type:"), group), 0, 0);
    grid->addWidget(types_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Choose origin:"), group), 1, 0);
    grid->addWidget(receivers_, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLogFilesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLogFilesDlg::reject);
}

void CLogFilesDlg::accept()
{
    if (receivers_->currentIndex() < 0)
    {
        return;
    }
    // Looked up again by index, since the receiver may have gone while the dialog was open. In
    // that case a line is printed through the core and the dialog stays, so another origin can be
    // chosen.
    CVXReceiver* receiver = CVXReceiver::FindByIndex(receivers_->currentData().toInt());
    if (receiver == nullptr)
    {
        if (CVXCore* core = CVXCore::Instance())
        {
            core->PrintString(kNoReceiverForFile);
        }
        return;
    }
    const int kind = types_->currentIndex();
    // Covers an empty selection, whose index is -1; such a value must not reach WriteNavDataFile
    // as a kind.
    if (kind != 0 && kind != 1)
    {
        return;
    }
    // The dialog is closed before the file is written, so a failure is shown over the parent
    // window and not over a dialog that has just been hidden. The object itself is still there,
    // because exec has not returned yet.
    QDialog::accept();
    if (!receiver->WriteNavDataFile(kind))
    {
        prompts_->Show(parentWidget(), kFileNotWritten, CPrompts::Icon::Error);
    }
}

// ---- Commands ----------------------------------------------------------------------------------------

bool RunRecordDialog(QWidget* parent, CPrompts* prompts)
{
    if (CVXReceiver::GetCount() == 0)
    {
        prompts->Show(parent, kNoReceivers, CPrompts::Icon::Exclamation);
        return false;
    }
    const std::unique_ptr<QSettings> settings = OpenUserProfile();
    const QString key =
        QString::fromLatin1(kProfileSection) + QLatin1Char('/') + QString::fromLatin1(kProfileKey);
    const std::string stored = settings->value(key).toString().toStdString();
    std::error_code ec;
    // A remembered folder that no longer exists, such as one on a removed drive, gives way to the
    // program's log folder, so the dialog does not open with a dead path.
    const std::string shown =
        !stored.empty() && std::filesystem::exists(stored, ec) ? stored : DefaultSessionPath();
    CLogRecordDlg dialog(prompts, shown, parent);
    if (dialog.exec() != QDialog::Accepted)
    {
        return false;
    }
    // Compared with what was shown and not with what was stored. A default accepted as it is
    // therefore leaves the profile alone, and an entry whose folder is missing for now is not
    // overwritten.
    if (dialog.GetSessionPath() != shown)
    {
        settings->setValue(key, ToQString(dialog.GetSessionPath()));
    }
    return true;
}

void RunStopDialog(QWidget* parent, CPrompts* prompts)
{
    // Asked before the dialog is made, so the user gets a message instead of an empty list.
    if (GetRunningRecordingCount() == 0)
    {
        prompts->Show(parent, kNoRecordings, CPrompts::Icon::Information);
        return;
    }
    CLogRecordStopDlg dialog(parent);
    dialog.exec();
}

void RunLogFilesDialog(QWidget* parent, CPrompts* prompts)
{
    if (CVXReceiver::GetCount() == 0)
    {
        prompts->Show(parent, kNoReceivers, CPrompts::Icon::Exclamation);
        return;
    }
    CLogFilesDlg dialog(prompts, parent);
    dialog.exec();
}

void InstallRecordingDialogs(CMainFrame& frame, CPrompts* prompts)
{
    // The handlers and the store's chooser keep this guarded pointer. It turns null when the frame
    // is destroyed, and a dialog opened after that has no parent instead of a dangling one.
    QPointer<CMainFrame> window(&frame);
    frame.SetCommandHandler(res::ID_RECORD_START,
                            [window, prompts] { (void)RunRecordDialog(window.data(), prompts); });
    frame.SetCommandHandler(res::ID_RECORD_STOP,
                            [window, prompts] { RunStopDialog(window.data(), prompts); });
    frame.SetCommandHandler(res::ID_DATA_FILES,
                            [window, prompts] { RunLogFilesDialog(window.data(), prompts); });
    // The chooser is set for the class and not for the frame, so it can still be called once the
    // frame is gone; the captured QPointer is what makes that possible.
    CAlmanacEphemerisStore::SetFileChooser(
        [window](int kind, bool save, const std::string& initial, std::string* path)
        { return ChooseDataFile(window.data(), kind, save, initial, path); });
}
