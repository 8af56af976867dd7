// The Qt half of the viewer SDK: the child frame of a viewer window (CMDIFrame), the viewer base with
// its window hooks filled in for Qt (CQtViewerBase), and the report list with a colour per row
// (CColorTextListCtrl). Viewer plug-ins built with Qt derive from these.
#pragma once

#include <QMdiSubWindow>
#include <QTreeWidget>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pluginapi/ViewerBase.h"

class CGuiWakeup;

// A child frame of the main window's MDI area that may limit how small or large the user makes it.
class CMDIFrame : public QMdiSubWindow
{
    Q_OBJECT

public:
    explicit CMDIFrame(QWidget* parent = nullptr);
    // Each given size (pixels) becomes the smallest / largest size; null leaves that limit as it is.
    void SetTrackSizes(const QSize* minimum, const QSize* maximum);
};

// VXViewerBase for a Qt view window. Made on the GUI thread. Queued messages and status changes wake
// the GUI thread, which calls OnDataReady / OnStatusReady; the frame is a CMDIFrame in the main
// window's MDI area; titles set from a delivering thread are applied on the GUI thread.
class CQtViewerBase : public VXViewerBase
{
public:
    CQtViewerBase();
    ~CQtViewerBase() override;

    // The view window (a QWidget*), set in the plug-in's CreateView.
    void SetViewWindow(WindowHandle window) { SetWindow(window); }

protected:
    // GUI thread: messages are waiting (drain with PopData) / were flushed. Base: nothing.
    virtual void OnDataReady() {}
    // GUI thread: a status record changed (read with GetStatus). Base: nothing.
    virtual void OnStatusReady() {}

    void OnDataPosted() override;
    void OnStatusPosted() override;
    void OnDataFlushed() override { OnDataReady(); }
    WindowHandle MakeFrame(std::uint32_t style) override;
    void DestroyFrame(WindowHandle frame) override;
    void SetFrameTitle(WindowHandle frame, const std::string& title) override;

private:
    void OnWake();

    CGuiWakeup* wakeup_ = nullptr;
    std::mutex mutex_;
    bool dataWaiting_ = false;
    bool statusWaiting_ = false;
    std::optional<std::string> titleWaiting_;
    const std::thread::id guiThread_;
};

// A report list whose rows each carry a text colour and a user data word.
class CColorTextListCtrl : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CColorTextListCtrl(QWidget* parent = nullptr);
    // A row at index (clamped to the end) with the text in column 0; the new row's index, or -1.
    int InsertItem(int index, const QString& text, const QColor& textColour, std::uint32_t userData);
    bool DeleteItem(int index);
    void DeleteAllItems();
    // The row's user data word; 0 without such a row.
    std::uint32_t GetItemData(int index) const;
};
