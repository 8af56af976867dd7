// The field grid of a message window: a tree of a description's fields in three columns (Parameter,
// Value, Unit), the in-place cell editor with its character filter, and the binding that ties the grid
// to the hex view's bytes.
#pragma once

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstdint>
#include <functional>

#include "ui/messages/CellFilter.h"

class CHexEdit;
class CMsgDesc;
class CMsgField;

// The image of a row: its own when set (not -1), else a page for a leaf, a closed folder for a
// collapsed group and an open folder for an expanded one.
enum FieldRowImage
{
    kImageOpenFolder = 0,
    kImageClosedFolder = 1,
    kImagePage = 2,
};
int FieldRowImageOf(int ownImage, bool hasChildren, bool expanded);

// The field tree of one description as an item model. It holds one reference on the description.
// Rows are the field nodes (the root's children at the top level); internal pointers are the nodes.
class CFieldTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column
    {
        kParameter = 0,
        kValue = 1,
        kUnit = 2,
    };
    // The node behind an index (Qt::UserRole) and the row's own image (-1 for the icon rule).
    static constexpr int kImageRole = Qt::UserRole + 1;

    explicit CFieldTreeModel(QObject* parent = nullptr);
    ~CFieldTreeModel() override;

    // Shows the description's tree (null: nothing); takes a reference on it. A tree replacing another
    // keeps the view's state: rows at the same place (row numbers from the top) stay expanded and
    // selected, so a renewal with the same structure changes no row and keeps the scroll position;
    // rows beyond the new tree go, rows beyond the old one are added.
    void SetDesc(CMsgDesc* desc);
    CMsgDesc* Desc() const { return desc_; }
    // Whether Value cells of editable fields may be edited.
    void SetCellEditing(bool on) { cellEditing_ = on; }
    bool CellEditing() const { return cellEditing_; }
    // The image every row is made with (kImagePage; -1 leaves it to the icon rule).
    void SetRowImage(int image) { rowImage_ = image; }

    static CMsgField* FieldOf(const QModelIndex& index);
    QModelIndex IndexOf(CMsgField* field, int column = kParameter) const;
    // The deepest field whose byte range covers the offset; invalid when none does.
    QModelIndex DeepestAt(std::uint32_t offset) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // An edited value made the protocol rebuild the whole tree (NMEA sentences do).
    void TreeRebuilt();

private:
    CMsgField* Root() const;
    // Runs change (which may replace or rebuild the tree) between the layout signals and moves every
    // persistent index to the same place in the new tree.
    void KeepLayoutWhile(const std::function<void()>& change);

    CMsgDesc* desc_ = nullptr;
    bool cellEditing_ = false;
    int rowImage_ = kImagePage;
};

// The in-place editor of a Value cell: filters typed characters, widens itself to its text up to its
// parent's right edge, and remembers whether Escape ended it.
class CMsgCellEdit : public QLineEdit
{
    Q_OBJECT

public:
    CMsgCellEdit(const QString& startText, const CellFilter& filter, QWidget* parent);
    const QString& StartText() const { return startText_; }
    bool Cancelled() const { return cancelled_; }
    // Escape: the edit ends without writing.
    void Cancel() { cancelled_ = true; }
    const CellFilter& Filter() const { return filter_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Widen();

    QString startText_;
    CellFilter filter_;
    bool cancelled_ = false;
};

// Creates the cell editors (filter from the field's format) and writes a changed text back through
// the model; an unchanged text or Escape writes nothing.
class CFieldGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;
};

// The tree view of the grid: a click anywhere on a row acts on its Value cell, Return opens the
// editor, Delete, left, right and keypad plus do nothing.
class CMsgFieldGrid : public QTreeView
{
    Q_OBJECT

public:
    // Decides whether a Value cell may be edited (the owning window's rule); none: every editable
    // field may.
    using EditRequest = std::function<bool(CMsgField* field)>;

    explicit CMsgFieldGrid(QWidget* parent = nullptr);
    CFieldTreeModel* FieldModel() const { return model_; }
    void SetEditCallback(EditRequest callback) { editRequest_ = std::move(callback); }
    // Opens the editor on the row's Value cell when editing is on and allowed.
    bool RequestEdit(const QModelIndex& index);

    // Selects the deepest field that covers the byte, expanding its parents, and emits nothing.
    void SelectFieldAt(qint64 offset);

signals:
    // The user selected a field: the bytes it covers.
    void FieldSelected(quint32 offset, quint32 length);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    CFieldTreeModel* model_;
    EditRequest editRequest_;
    bool applying_ = false;
};

// Ties a grid to a hex view: a field selected in the grid marks its bytes, bytes selected in the
// hex view select the deepest field that covers them. Neither side re-emits what it was given.
void BindFieldsToBytes(CMsgFieldGrid& grid, CHexEdit& hex);
