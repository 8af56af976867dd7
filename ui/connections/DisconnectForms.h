// The two dialogs that act on the connected receivers as a list: CDisconnectForm (modal) closes
// receivers for good and switches one between live operation and replay of its kept messages;
// CPauseForm (modeless, one per main window) pauses and resumes receivers.
#pragma once

#include <QDialog>

#include "ui/frame/MainFrame.h"

class QPushButton;
class QTreeWidget;

class CDisconnectForm : public QDialog
{
    Q_OBJECT

public:
    explicit CDisconnectForm(QWidget* parent = nullptr);

    QTreeWidget* GetList() const { return list_; }
    QPushButton* GetDisconnectButton() const { return disconnect_; }
    QPushButton* GetReplayOnlineButton() const { return replayOnline_; }
    QPushButton* GetCancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnListClick();
    void OnDisconnect();
    void OnReplayOnline();

    QTreeWidget* list_ = nullptr;
    QPushButton* replayOnline_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// "Close", Escape and the title bar only hide it; the main frame destroys it at shut-down.
class CPauseForm : public QDialog, public IReceiverListHolder
{
    Q_OBJECT

public:
    explicit CPauseForm(QWidget* parent = nullptr);

    // The receivers again, keeping a single selected row (or the last row when the list got shorter).
    void RefreshList();
    void RefreshReceivers() override { RefreshList(); }
    void accept() override { hide(); }
    void reject() override { hide(); }

    QTreeWidget* GetList() const { return list_; }
    QPushButton* GetPauseButton() const { return pause_; }
    QPushButton* GetCloseButton() const { return close_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdatePauseButton(int row);
    // A status text wider than its column (a lost device's) widens the shown dialog, within the screen.
    void FitStatusColumn();
    void OnListClick();
    void OnPause();

    QTreeWidget* list_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* close_ = nullptr;
};
