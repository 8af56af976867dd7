// The view dialog: a receiver and the viewer plug-ins that can show one of its protocols; OK opens one
// viewer per selected plug-in on that receiver, cascaded. The receiver chosen last is preselected the
// next time.
#pragma once

#include <QDialog>

class CVXCore;
class CVXPluginDll;
class QComboBox;
class QPushButton;
class QTreeWidget;

class CViewDialog : public QDialog
{
    Q_OBJECT

public:
    CViewDialog(CVXCore& core, QWidget* parent = nullptr);

    // Creates the viewers of the selected rows; closes with OK when at least one was created.
    void accept() override;

    QComboBox* GetReceivers() const { return receivers_; }
    QTreeWidget* GetViewers() const { return viewers_; }
    QPushButton* GetOk() const { return ok_; }
    // The remembered receiver position (-1: none yet). For tests that start afresh.
    static void ForgetReceiver();

private:
    void FillViewers();
    void UpdateOk();

    CVXCore& core_;
    QComboBox* receivers_ = nullptr;
    QTreeWidget* viewers_ = nullptr;
    QPushButton* ok_ = nullptr;
};
