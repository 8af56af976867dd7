// Printing and preview of the workbench: a picture of the main window's client area (toolbar, MDI
// area with its windows, console bar, status bar) printed on exactly one page, scaled to the page's
// width or height with its aspect kept, at the page's top-left corner.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QRect>

#include <functional>
#include <memory>

class CMainFrame;
class CPrompts;
class QPrinter;

class QWidget;

// The largest rectangle with that width-to-height ratio that fits into the area's size, anchored at
// (0, 0); width and height truncated. An empty rectangle for a ratio that is not positive and finite.
QRect FitRectToAspect(const QRect& area, float ratio);

// The Print, Print Preview and Print Setup commands of one main window. GUI thread.
class CPrintCommands : public QObject
{
    Q_OBJECT

public:
    CPrintCommands(CMainFrame& frame, CPrompts* prompts);
    ~CPrintCommands() override;

    // The frame's client area as it is drawn now.
    QPixmap CaptureClientArea() const;
    // Draws the picture on the printer's first page. False when the picture is empty or the printer
    // cannot be drawn on.
    static bool PrintPicture(QPrinter& printer, const QPixmap& picture);

    // Print: a new picture (unless the preview's Print button just asked for its own), the print
    // dialog, one page.
    void Print();
    // The preview of the page for a new picture; its Print button prints that same picture.
    void Preview();
    void PrintSetup();

    QPrinter& GetPrinter() { return *printer_; }
    // The open preview, or null.
    QPrintPreviewDialog* GetPreview() const { return preview_.data(); }
    // Asks for the printer (and a file when printing to one); false: cancelled. The print dialog
    // unless replaced (tests answer it).
    std::function<bool(QPrinter&, QWidget*)> askPrinter;

private:
    // A fresh picture in picture_; false (and the user told) when it is empty.
    bool Capture();

    CMainFrame& frame_;
    CPrompts* prompts_;
    std::unique_ptr<QPrinter> printer_;
    QPixmap picture_;
    QPointer<QPrintPreviewDialog> preview_;
};
