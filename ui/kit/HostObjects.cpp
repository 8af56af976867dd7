// The host factory's service objects.
#include "ui/kit/HostObjects.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>

#include <limits>
#include <new>

#include "ui/kit/SkyViewCtrl.h"

// Makes the host's service objects by GUID and runs a QProgressDialog behind the progress
// interface. Create builds a hidden dialog, Start ties it to a live parent and shows it, Stop
// hides it, and Close destroys it. The setters and progress calls do nothing while no dialog
// exists. dialog_ is a QPointer, so it turns null by itself when the parent widget is destroyed
// and takes the dialog along.
VXHostObject* CreateHostObject(const platform::Guid& kind)
{
    // Windows are made only on the GUI thread of a running application.
    if (QApplication::instance() == nullptr || QThread::currentThread() != QApplication::instance()->thread())
    {
        return nullptr;
    }
    if (kind == kProgressDialogService)
    {
        return new (std::nothrow) CVXProgressDialog();
    }
    if (kind == kSkyViewService)
    {
        auto* view = new (std::nothrow) CSkyViewCtrl();
        // The view is a QWidget too; the cast selects its VXSkyView side, from which the pointer
        // converts to VXHostObject.
        return view != nullptr ? static_cast<VXSkyView*>(view) : nullptr;
    }
    return nullptr;
}

CVXProgressDialog::~CVXProgressDialog()
{
    Close();
}

void CVXProgressDialog::Create()
{
    // A second Create replaces the dialog instead of leaking the first one.
    Close();
    // Windows exist only on the GUI thread of a running application.
    if (QApplication::instance() == nullptr || QThread::currentThread() != QApplication::instance()->thread())
    {
        return;
    }
    dialog_ = new QProgressDialog();
    // With auto close or auto reset on, reaching the maximum would reset or hide the dialog while
    // running_ still said true.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    // For a modal dialog setValue would process pending events, so progress calls could re-enter
    // the caller.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->hide();
    created_ = true;
    running_ = false;
    total_ = 0;
    flags_ = kProgressNoTime | kProgressNoMinimize;
}

void CVXProgressDialog::SetTitle(const char* text)
{
    if (dialog_ && text != nullptr)
    {
        dialog_->setWindowTitle(QString::fromUtf8(text));
    }
}

void CVXProgressDialog::SetLine1(const char* text)
{
    if (dialog_ && text != nullptr)
    {
        line1_ = QString::fromUtf8(text);
        ShowLabel();
    }
}

void CVXProgressDialog::SetLine2(const char* text)
{
    if (dialog_ && text != nullptr)
    {
        line2_ = QString::fromUtf8(text);
        ShowLabel();
    }
}

void CVXProgressDialog::SetCancelMsg(const char* text)
{
    if (dialog_ && text != nullptr)
    {
        cancelText_ = QString::fromUtf8(text);
    }
}

void CVXProgressDialog::ShowLabel()
{
    if (dialog_)
    {
        // QProgressDialog has a single label, so both lines are joined; an empty second line adds
        // no line break.
        dialog_->setLabelText(line2_.isEmpty() ? line1_ : line1_ + QLatin1Char('\n') + line2_);
    }
}

void CVXProgressDialog::ResetTimer()
{
    // The dialog shows no time estimate, so there is no measurement to restart.
}

void CVXProgressDialog::Start(WindowHandle parent)
{
    if (!dialog_ || parent == nullptr)
    {
        return;
    }
    auto* parentWidget = static_cast<QWidget*>(parent);
    // The handle is only compared as an address here and is not dereferenced until it is known to
    // be a live widget.
    if (!QApplication::allWidgets().contains(parentWidget))
    {
        return;
    }
    // Qt::Dialog keeps it a window of its own instead of a child drawn inside the parent.
    // setParent hides the widget, so show must follow.
    dialog_->setParent(parentWidget, dialog_->windowFlags() | Qt::Dialog);
    dialog_->show();
    running_ = true;
}

void CVXProgressDialog::Stop()
{
    if (dialog_ && running_)
    {
        dialog_->hide();
        running_ = false;
    }
}

void CVXProgressDialog::Close()
{
    if (dialog_)
    {
        Stop();
        delete dialog_.data();
    }
    dialog_ = nullptr;
    created_ = false;
    running_ = false;
}

void CVXProgressDialog::SetProgress(std::uint32_t done)
{
    SetProgressTotal(done, total_);
}

void CVXProgressDialog::SetProgressTotal(std::uint32_t done, std::uint32_t total)
{
    if (!dialog_ || total == 0)
    {
        return;
    }
    // QProgressDialog counts in int: large totals are scaled to its range.
    constexpr std::uint32_t kMax = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    // A total of 4294967294 gives a scale of 0.5: the maximum becomes 2147483647, and 1000 done is
    // shown as 500.
    const double scale = total > kMax ? static_cast<double>(kMax) / total : 1.0;
    dialog_->setMaximum(static_cast<int>(total * scale));
    dialog_->setValue(static_cast<int>(std::min(done, total) * scale));
    // Kept for SetProgress, which has no effect until a nonzero total has been given here.
    total_ = total;
}

bool CVXProgressDialog::HasUserCancelled()
{
    if (!dialog_)
    {
        // No dialog counts as cancelled, so a loop polling this ends when the dialog is closed or
        // goes with its parent.
        return true;
    }
    if (dialog_->wasCanceled() && !cancelText_.isEmpty())
    {
        dialog_->setLabelText(cancelText_);
    }
    return dialog_->wasCanceled();
}
