// Printing and preview of the workbench window.
#include "ui/frame/Printing.h"

#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <cmath>

#include "resources/Strings.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Prompts.h"

namespace
{

// The longest document name a print job gets.
constexpr qsizetype kDocumentNameLength = 31;

} // namespace

// Takes the full width first and shrinks both sides by one factor if the height then overflows.
// For an area of 800 x 300 and ratio 2, the height 400 is too tall, so the scale 0.75 gives 600 x
// 300.
QRect FitRectToAspect(const QRect& area, float ratio)
{
    // Keeps the division below away from zero and NaN; PrintPicture treats the empty result as a
    // failure.
    if (!std::isfinite(ratio) || ratio <= 0.0F)
    {
        return {};
    }
    const QRect normal = area.normalized();
    float width = static_cast<float>(normal.width());
    float height = width / ratio;
    if (static_cast<float>(normal.height()) < height)
    {
        const float scale = static_cast<float>(normal.height()) / height;
        width *= scale;
        height *= scale;
    }
    return QRect(0, 0, static_cast<int>(width), static_cast<int>(height));
}

CPrintCommands::CPrintCommands(CMainFrame& frame, CPrompts* prompts)
    : QObject(&frame), frame_(frame), prompts_(prompts), printer_(std::make_unique<QPrinter>())
{
    askPrinter = [](QPrinter& printer, QWidget* parent)
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

CPrintCommands::~CPrintCommands()
{
    // The dialog is a child of the frame, not of this object, and holds a raw pointer to printer_,
    // so it must go before the members do. After a close preview_ is null and the delete does
    // nothing.
    delete preview_.data();
}

QPixmap CPrintCommands::CaptureClientArea() const
{
    // The client area: everything below the menu bar.
    const int menuHeight =
        frame_.menuBar() != nullptr && frame_.menuBar()->isVisible() ? frame_.menuBar()->height() : 0;
    const QRect client(0, menuHeight, frame_.width(), frame_.height() - menuHeight);
    if (client.isEmpty() || frame_.isMinimized())
    {
        return {};
    }
    return frame_.grab(client);
}

bool CPrintCommands::Capture()
{
    picture_ = CaptureClientArea();
    if (picture_.isNull() || picture_.width() <= 0 || picture_.height() <= 0)
    {
        prompts_->Show(&frame_, std::string(res::kPrintNothingToCapture), CPrompts::Icon::Information);
        return false;
    }
    return true;
}

bool CPrintCommands::PrintPicture(QPrinter& printer, const QPixmap& picture)
{
    if (picture.isNull() || picture.height() <= 0)
    {
        return false;
    }
    const float ratio = static_cast<float>(picture.width()) / static_cast<float>(picture.height());
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Only the size of the printable area matters, since the painter's origin is already at its
    // top-left corner.
    const QRect target = FitRectToAspect(QRect(0, 0, page.width(), page.height()), ratio);
    QPainter painter;
    // The empty target is tested first, so that no print job is begun for it.
    if (target.isEmpty() || !painter.begin(&printer))
    {
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, picture);
    // Ending the painter finishes the job, so its result counts as well.
    return painter.end();
}

void CPrintCommands::Print()
{
    if (!Capture())
    {
        return;
    }
    // An empty askPrinter counts as a cancel.
    if (!askPrinter || !askPrinter(*printer_, &frame_))
    {
        return;
    }
    printer_->setDocName(frame_.windowTitle().left(kDocumentNameLength));
    printer_->setFromTo(1, 1);
    if (!PrintPicture(*printer_, picture_))
    {
        prompts_->Show(&frame_, std::string(res::kPrintFailed), CPrompts::Icon::Exclamation);
    }
}

void CPrintCommands::Preview()
{
    // The order matters: while a preview is open, Capture is not run, so the picture it draws from
    // is not replaced.
    if (preview_ || !Capture())
    {
        return;
    }
    auto* preview = new QPrintPreviewDialog(printer_.get(), &frame_);
    // Closing deletes the dialog, which clears preview_ and lets the next call open a new one.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(
        QString::fromUtf8(res::kPreviewTitle.data(), static_cast<qsizetype>(res::kPreviewTitle.size())));
    // The preview draws, and its Print button prints, the picture taken for it.
    connect(preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintPicture(*printer, picture_); });
    preview_ = preview;
    // It takes the place of the main window while it is open.
    preview->setGeometry(frame_.geometry());
    preview->setWindowState(Qt::WindowMaximized);
    // Returns at once, so the dialog lives on the heap and its picture in a member.
    preview->open();
}

void CPrintCommands::PrintSetup()
{
    // Works on the shared printer_, so an accepted page layout also holds for later prints and
    // previews.
    QPageSetupDialog dialog(printer_.get(), &frame_);
    dialog.exec();
}
