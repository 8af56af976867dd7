// The view dialog.
#include "ui/frame/ViewDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "core/ReceiverList.h"
#include "core/ViewerRecord.h"
#include "protocols/framework/Protocol.h"
#include "resources/Strings.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SmallControls.h"

namespace
{

// The receiver position chosen last, for the whole run; -1 before the first choice.
int g_receiverPosition = -1;

// FillViewers stores the row's CVXPluginDll pointer under this role in column 0, and accept reads
// it back from there.
constexpr int kDllRole = Qt::UserRole;
// Pixels: the least width of the viewer list, from which the constructor also works out the column
// widths.
constexpr int kListWidth = 520;

} // namespace

CViewDialog::CViewDialog(CVXCore& core, QWidget* parent) : QDialog(parent), core_(core)
{
    setWindowTitle(ToQString(res::kViewCaption));
    auto* box = new QGroupBox(ToQString(res::kViewConnectTo), this);
    auto* boxLayout = new QGridLayout(box);
    receivers_ = new CNameComboBox(box);
    boxLayout->addWidget(new QLabel(ToQString(res::kViewName), box), 0, 0);
    boxLayout->addWidget(receivers_, 0, 1);
    boxLayout->setColumnStretch(1, 1);

    viewers_ = new QTreeWidget(this);
    viewers_->setRootIsDecorated(false);
    viewers_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    viewers_->setSelectionBehavior(QAbstractItemView::SelectRows);
    viewers_->setHeaderLabels(
        {ToQString(res::kViewDescription), ToQString(res::kViewVersion), ToQString(res::kViewFilename)});
    viewers_->setMinimumWidth(kListWidth);
    // Sixteen pixels stay free of columns: (520 - 16) / 8 = 63, so the columns get 189, 126 and
    // 189, together 504 of 520.
    const int eighth = (kListWidth - 16) / 8;
    viewers_->header()->resizeSection(0, 3 * eighth);
    viewers_->header()->resizeSection(1, 2 * eighth);
    viewers_->header()->resizeSection(2, 3 * eighth);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &CViewDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CViewDialog::reject);
    connect(viewers_, &QTreeWidget::itemSelectionChanged, this, &CViewDialog::UpdateOk);
    // Opens every selected row, not just the one clicked. A double click with Ctrl held can end
    // with nothing selected, hence the check.
    connect(viewers_, &QTreeWidget::itemDoubleClicked, this,
            [this]
            {
                if (!viewers_->selectedItems().isEmpty())
                {
                    accept();
                }
            });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(new QLabel(ToQString(res::kViewViewerType), this));
    layout->addWidget(viewers_);
    layout->addWidget(buttons);

    // Receivers with a name, in registry order; the last choice again, moved down to the last
    // receiver when receivers have gone since.
    for (const ReceiverComboEntry& entry : GetComboEntries())
    {
        // The item carries the receiver's index instead of a pointer, so FillViewers and accept
        // look the receiver up afresh each time.
        receivers_->addItem(QString::fromStdString(entry.name), entry.receiver->GetIndex());
    }
    // Without receivers the position stays -1, so a later dialog that has some still starts at the
    // first.
    if (g_receiverPosition == -1 && receivers_->count() > 0)
    {
        g_receiverPosition = 0;
    }
    // A remembered 4 with three receivers left becomes 2; with none left it becomes -1, which
    // setCurrentIndex takes as no choice.
    g_receiverPosition = std::min(g_receiverPosition, receivers_->count() - 1);
    receivers_->setCurrentIndex(g_receiverPosition);
    // Connected only now: a combo box selects its first item by itself when that is added, and the
    // handler would have overwritten the remembered position with 0.
    connect(receivers_, &QComboBox::currentIndexChanged, this,
            [this](int position)
            {
                g_receiverPosition = position;
                FillViewers();
            });
    FillViewers();
}

// Only a dialog constructed afterwards notices; an open one keeps its combo box as it is.
void CViewDialog::ForgetReceiver()
{
    g_receiverPosition = -1;
}

// Rebuilds the list with one row for each pair of open protocol and viewer that fits it, so a
// viewer that can show two of the receiver's protocols has two rows.
void CViewDialog::FillViewers()
{
    viewers_->clear();
    // The combo box keeps the receiver's index: a receiver closed meanwhile is simply not found.
    CVXReceiver* receiver = receivers_->currentIndex() >= 0
                                ? CVXReceiver::FindByIndex(receivers_->currentData().toInt())
                                : nullptr;
    if (receiver != nullptr)
    {
        for (int p = 0; p < receiver->GetProtocolCount(); ++p)
        {
            CProtocol* protocol = receiver->GetProtocol(p);
            if (protocol == nullptr)
            {
                continue;
            }
            for (CVXPluginDll* dll : core_.GetViewerDlls())
            {
                VXPluginObject* object = dll->GetFirstInstance();
                // The first instance answers for the whole plug-in; a plug-in without one is not
                // listed.
                if (object == nullptr || !object->HasCapability(protocol->GetType()))
                {
                    continue;
                }
                auto* row = new QTreeWidgetItem(viewers_, {QString::fromStdString(object->GetObjectName()),
                                                           QString::fromStdString(object->GetVersionText()),
                                                           QString::fromStdString(dll->GetName())});
                // Stored as void*, which QVariant holds without a registered type; accept must
                // cast back from void* in the same way. The row does not own the plug-in.
                row->setData(0, kDllRole, QVariant::fromValue(static_cast<void*>(dll)));
            }
        }
    }
    // Needed for the first fill above all: no selection has changed then, so no signal would
    // disable OK.
    UpdateOk();
}

void CViewDialog::UpdateOk()
{
    ok_->setEnabled(!viewers_->selectedItems().isEmpty());
}

void CViewDialog::accept()
{
    // Looked up again, since the receiver may have closed while the dialog was open; it is then
    // null here.
    CVXReceiver* receiver = receivers_->currentIndex() >= 0
                                ? CVXReceiver::FindByIndex(receivers_->currentData().toInt())
                                : nullptr;
    IUserInterface* ui = core_.GetUi();
    const int edge = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QSize screenSize = screen() != nullptr ? screen()->size() : QSize(1920, 1080);
    int created = 0;
    for (int i = 0; i < viewers_->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* row = viewers_->topLevelItem(i);
        if (!row->isSelected())
        {
            continue;
        }
        auto* dll = static_cast<CVXPluginDll*>(row->data(0, kDllRole).value<void*>());
        auto* record = new CVXViewerRecord();
        // The order counts: Attach must succeed before Open is tried. A row that fails is closed
        // and reported, and the remaining rows still get their turn.
        if (dll == nullptr || !record->Attach(dll, receiver) || !record->Open(nullptr))
        {
            record->Close();
            core_.Print(res::kViewFailed, {dll != nullptr ? dll->GetName() : std::string(res::kViewNoDll)});
            continue;
        }
        // Each new window one caption and two edges below and two edges right of the one before.
        WindowPlacement placement;
        if (ui != nullptr && ui->GetWindowPlacement(record->GetViewWindow(), &placement))
        {
            // With an edge of 4 and a caption of 24, the third window (created is 2) moves 16
            // right and 64 down.
            const int dx = created * 2 * edge;
            const int dy = created * (caption + 2 * edge);
            // Right and bottom turn into width and height before left and top are cleared, so the
            // window keeps its size at the origin: 100 to 500 becomes 0 to 400.
            placement.right -= placement.left;
            placement.bottom -= placement.top;
            placement.left = 0;
            placement.top = 0;
            // An offset past the screen in either direction is dropped whole, and the window stays
            // at the origin.
            if (dx < screenSize.width() && dy < screenSize.height())
            {
                placement.left += dx;
                placement.right += dx;
                placement.top += dy;
                placement.bottom += dy;
            }
            ui->SetWindowPlacement(record->GetViewWindow(), placement);
        }
        // Counts opened viewers only, so a failed row leaves no gap in the cascade.
        ++created;
    }
    // With nothing opened the dialog stays, and the user can choose again.
    if (created > 0)
    {
        QDialog::accept();
    }
}
