/*
 * Presents a message description's fields as an editable tree and ties its rows to the bytes they
 * cover. Model indexes carry raw field node pointers, so SetDesc and setData replace a tree only
 * inside a model reset or KeepLayoutWhile, which finds each persistent index again by row numbers.
 * An edit runs from RequestEdit through the delegate's editor and its character filter to setData,
 * where the field may rebuild the tree it belongs to. Selection runs both ways: currentChanged
 * emits a byte range, while SelectFieldAt selects from an offset with applying_ set so that
 * nothing is emitted back.
 */
#include "ui/messages/FieldGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

#include "messages/MsgDesc.h"
#include "ui/messages/HexEdit.h"

// Only -1 means "no image of its own"; other values come back unchecked, and the delegate guards
// its icon table against them. With -1, a collapsed group gives 1, the closed folder.
int FieldRowImageOf(int ownImage, bool hasChildren, bool expanded)
{
    if (ownImage != -1)
        return ownImage;
    if (!hasChildren)
        return kImagePage;
    return expanded ? kImageOpenFolder : kImageClosedFolder;
}

// ---- Model ----

CFieldTreeModel::CFieldTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

CFieldTreeModel::~CFieldTreeModel()
{
    // Gives back the one reference SetDesc took; desc_ is null when nothing is shown.
    if (desc_ != nullptr)
        desc_->Release();
}

void CFieldTreeModel::SetDesc(CMsgDesc* desc)
{
    // The new reference is taken before the old one is released, so setting the description
    // already shown cannot drop its last reference.
    if (desc != nullptr)
        desc->AddRef();
    CMsgDesc* old = desc_;
    if (old != nullptr && desc != nullptr)
    {
        // A layout change instead of a reset, because a reset would make the view forget its
        // expanded and selected rows.
        KeepLayoutWhile([&] { desc_ = desc; });
    }
    else
    {
        // With no tree on one of the two sides there are no places to carry over, so a plain reset
        // is enough.
        beginResetModel();
        desc_ = desc;
        endResetModel();
    }
    // The old tree stays alive until every index into it has moved.
    if (old != nullptr)
        old->Release();
}

// Persistent indexes point at nodes that the change may destroy, so each is turned into a path of
// row numbers first and looked up again afterwards. The third child of the second top-level row
// has the path 1, 2 and becomes whatever stands at that place in the new tree.
void CFieldTreeModel::KeepLayoutWhile(const std::function<void()>& change)
{
    // Must come before the list is read: on this signal the selection model stores its selection
    // as persistent indexes, which then get moved with the others.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // Each index as its row numbers from the top, read while the old tree still exists.
    std::vector<std::vector<int>> paths;
    paths.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
    {
        std::vector<int> path;
        // Walks from the node upwards and inserts at the front, so the path reads from the top
        // down.
        for (QModelIndex up = index; up.isValid(); up = up.parent())
            path.insert(path.begin(), up.row());
        paths.push_back(std::move(path));
    }
    // From here on the pointers inside the old indexes may dangle; only their column numbers are
    // still used.
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
    {
        QModelIndex place;
        for (int row : paths[static_cast<std::size_t>(i)])
        {
            place = index(row, 0, place);
            // Stopping here matters, because an invalid index means the top level to index(). With
            // the path 4, 1 and only three top rows, going on would wrongly return top row 1.
            if (!place.isValid())
                break;
        }
        // The path was followed in column 0, so the column is restored here. A vanished place
        // still adds an entry, an invalid one, since both lists must match position by position.
        after.push_back(place.isValid() ? place.siblingAtColumn(before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// The root has no index of its own; its children are the top-level rows.
CMsgField* CFieldTreeModel::Root() const
{
    return desc_ != nullptr ? desc_->GetRoot() : nullptr;
}

// The index must come from this model, since the cast is unchecked. All columns of a row give the
// same node, and the pointer is good only while that tree exists.
CMsgField* CFieldTreeModel::FieldOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<CMsgField*>(index.internalPointer()) : nullptr;
}

namespace
{

// The parent of a node under root and the node's row there; false when it is not in the tree.
bool FindPlace(CMsgField* root, const CMsgField* node, CMsgField*& parent, int& row)
{
    // Searches depth first from the root, so the cost grows with the size of the tree. The outputs
    // are written only on success, the root itself is never found, and a null root finds nothing.
    for (int i = 0; root != nullptr && i < root->GetChildCount(); ++i)
    {
        CMsgField* child = root->GetChild(i);
        if (child == node)
        {
            parent = root;
            row = i;
            return true;
        }
        if (FindPlace(child, node, parent, row))
            return true;
    }
    return false;
}

bool Covers(const CMsgField* field, std::uint32_t offset)
{
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    // The difference is compared instead of start + length, which could wrap around; the check
    // before it keeps the subtraction from going below zero. A field at 10 with length 4 covers 13
    // but not 14. A field without a byte range covers nothing.
    return field->GetByteRange(start, length) && offset >= start && offset - start < length;
}

} // namespace

// The pointer is compared but not followed, so asking for a node that is not in the tree simply
// gives an invalid index. So do null and the root.
QModelIndex CFieldTreeModel::IndexOf(CMsgField* field, int column) const
{
    CMsgField* parent = nullptr;
    int row = 0;
    if (field == nullptr || !FindPlace(Root(), field, parent, row))
        return {};
    return createIndex(row, column, field);
}

// Goes down one level at a time into the first child that covers the offset, without trying later
// siblings. With a group on bytes 0 to 9 and a child on 4 to 5, offset 4 finds the child and
// offset 7 the group. Children of a group that does not cover the offset are not looked at.
QModelIndex CFieldTreeModel::DeepestAt(std::uint32_t offset) const
{
    CMsgField* node = Root();
    CMsgField* found = nullptr;
    while (node != nullptr)
    {
        CMsgField* next = nullptr;
        for (int i = 0; i < node->GetChildCount(); ++i)
        {
            CMsgField* child = node->GetChild(i);
            if (Covers(child, offset))
            {
                next = child;
                break;
            }
        }
        if (next != nullptr)
            found = next;
        node = next;
    }
    return IndexOf(found);
}

QModelIndex CFieldTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= 3 || row < 0)
        return {};
    // An invalid parent stands for the root, as Qt's convention for top-level rows asks.
    CMsgField* node = parent.isValid() ? FieldOf(parent) : Root();
    if (node == nullptr || row >= node->GetChildCount())
        return {};
    return createIndex(row, column, node->GetChild(row));
}

// Needs two searches: one for the node's parent and one for the parent's own row. Top-level rows
// report no parent. The result is in column 0, so all cells of a row name the same parent.
QModelIndex CFieldTreeModel::parent(const QModelIndex& child) const
{
    CMsgField* node = FieldOf(child);
    CMsgField* root = Root();
    CMsgField* parent = nullptr;
    int row = 0;
    if (node == nullptr || !FindPlace(root, node, parent, row) || parent == root)
        return {};
    CMsgField* grand = nullptr;
    int parentRow = 0;
    if (!FindPlace(root, parent, grand, parentRow))
        return {};
    return createIndex(parentRow, 0, parent);
}

int CFieldTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only cells of the first column have children, the usual rule for Qt trees. Code that asks
    // for children must therefore move to the Parameter column first, as the double click handler
    // does.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    CMsgField* node = parent.isValid() ? FieldOf(parent) : Root();
    return node != nullptr ? node->GetChildCount() : 0;
}

int CFieldTreeModel::columnCount(const QModelIndex&) const
{
    return 3;
}

QVariant CFieldTreeModel::data(const QModelIndex& index, int role) const
{
    CMsgField* field = FieldOf(index);
    if (field == nullptr)
        return {};
    // One value for the whole model, whatever the row; with -1 the delegate picks folder or page.
    if (role == kImageRole)
        return rowImage_;
    if (role == Qt::UserRole)
        return QVariant::fromValue(static_cast<void*>(field));
    // The other columns repeat their text as a tool tip; a Parameter cell falls through to the
    // role check below and has none.
    if (role == Qt::ToolTipRole && index.column() != kParameter)
        return data(index, Qt::DisplayRole);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column())
    {
    case kParameter:
        return QString::fromStdString(field->GetName());
    case kValue:
        // Groups carry no value of their own.
        return field->GetChildCount() > 0 ? QString() : QString::fromStdString(field->GetValueText());
    case kUnit:
        return QString::fromStdString(field->GetComment());
    default:
        return {};
    }
}

bool CFieldTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    CMsgField* field = FieldOf(index);
    // The flags are checked here too, so a write that did not come through the editor obeys the
    // same rule.
    if (field == nullptr || role != Qt::EditRole || index.column() != kValue || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Kept only to be compared afterwards; the old root may be gone by then.
    CMsgField* rootBefore = Root();
    const QByteArray text = value.toString().toUtf8();
    bool written = false;
    bool ok = false;
    bool rebuilt = false;
    // The protocol may rebuild the tree, and every old node with it: the view's expanded and selected
    // rows move to the same places in the new tree.
    KeepLayoutWhile([&] {
        ok = field->SetValueText(text.constData(), &written);
        // The flag is the protocol's word that it rebuilt the tree.
        rebuilt = written || Root() != rootBefore;
    });
    // Sent after the persistent indexes have moved, so receivers see a consistent model. Neither
    // field nor index may be used any more at this point. The result is separate: it is what
    // SetValueText returned, whether or not the tree was rebuilt.
    if (rebuilt)
        emit TreeRebuilt();
    return ok;
}

QVariant CFieldTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section)
    {
    case kParameter:
        return tr("Parameter");
    case kValue:
        return tr("Value");
    case kUnit:
        return tr("Unit");
    default:
        return {};
    }
}

Qt::ItemFlags CFieldTreeModel::flags(const QModelIndex& index) const
{
    CMsgField* field = FieldOf(index);
    if (field == nullptr)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell is editable only if the model's switch is on, it is in the Value column, the field is
    // a leaf and the field itself allows it.
    if (cellEditing_ && index.column() == kValue && field->GetChildCount() == 0 &&
        (field->GetFlags() & CMsgField::kEditable) != 0)
        result |= Qt::ItemIsEditable;
    return result;
}

// ---- Cell editor ----

CMsgCellEdit::CMsgCellEdit(const QString& startText, const CellFilter& filter, QWidget* parent)
    : QLineEdit(parent), startText_(startText), filter_(filter)
{
    setFrame(true);
    setText(startText);
    selectAll();
    // Connected after setText, so the start text does not resize the editor; only later changes
    // do.
    connect(this, &QLineEdit::textChanged, this, &CMsgCellEdit::Widen);
}

void CMsgCellEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Control characters, such as the one Backspace sends, and Ctrl combinations skip the filter
    // and keep their usual meaning in the line edit.
    if (typed.size() != 1 || typed.at(0).unicode() < 0x20 || (event->modifiers() & Qt::ControlModifier))
    {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar ch = typed.at(0);
    // A typed character replaces the selection, so it lands at the selection's start, while the
    // cursor may stand at either end.
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    // The filter takes a single char, so a character outside ASCII is shown to it as 0x7f; an
    // accepted one is still inserted as typed.
    const char latin = ch.unicode() < 0x80 ? static_cast<char>(ch.unicode()) : '\x7f';
    if (!filter_.Accepts(text().toStdString(), caret, hasSelectedText(), latin))
        return;
    if (!filter_.numeric && filter_.upperCase && ch.isLower())
    {
        // insert() replaces the selection just as normal typing would.
        insert(typed.toUpper());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CMsgCellEdit::Widen()
{
    QWidget* parent = parentWidget();
    if (parent == nullptr)
        return;
    // Adds 5 pixels and twice the difference between outer and inner width. A text of 100 pixels
    // in an editor whose contents are 4 narrower wants 100 + 5 + 8 = 113. The editor only grows; a
    // shorter text leaves its width alone.
    const int wanted = fontMetrics().horizontalAdvance(text()) + 5 + 2 * (width() - contentsRect().width());
    if (wanted <= width())
        return;
    // QRect::right() is the last pixel inside, hence the + 1. In a parent 300 pixels wide, an
    // editor at x 120 may grow to 180.
    const int limit = parent->contentsRect().right() + 1 - x();
    resize(std::min(wanted, limit), height());
}

// ---- Delegate ----

QWidget* CFieldGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    CMsgField* field = CFieldTreeModel::FieldOf(index);
    if (field == nullptr)
        return nullptr;
    // Without a format from the field the filter's defaults stay in force.
    CellFilter filter;
    CMsgFieldFormat format;
    if (field->GetFormat(format))
    {
        filter.minLength = format.minLength;
        // Zero or less sets no limit of its own, and the default of 512 remains.
        if (format.maxLength > 0)
            filter.maxLength = format.maxLength;
        // Letters and texts (the format's text switch) are typed in upper case, as receivers expect.
        filter.upperCase = format.freeText;
        // The time switch wins when a format also says numbers only. Either one turns numeric on,
        // and the editor then leaves out its upper-case step.
        if (format.timeOrDateDigits)
            filter.SetTime();
        else if (format.numbersOnly)
            filter.SetNumeric(true, format.decimalPoint);
    }
    return new CMsgCellEdit(index.data(Qt::EditRole).toString(), filter, parent);
}

void CFieldGridDelegate::setEditorData(QWidget*, const QModelIndex&) const
{
    // The editor starts with its start text and keeps what the user typed.
}

void CFieldGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<CMsgCellEdit*>(editor);
    // The cancelled flag also stops a commit that arrives after Escape. Text changed and then
    // typed back to the start text counts as unchanged.
    if (edit == nullptr || edit->Cancelled() || edit->text() == edit->StartText())
        return;
    model->setData(index, edit->text(), Qt::EditRole);
}

void CFieldGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    // Places the editor exactly over the cell; Widen enlarges it from there.
    editor->setGeometry(option.rect);
}

void CFieldGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != CFieldTreeModel::kParameter)
        return;
    const auto* view = qobject_cast<const QTreeView*>(option->widget);
    const bool expanded = view != nullptr && view->isExpanded(index);
    const int image = FieldRowImageOf(index.data(CFieldTreeModel::kImageRole).toInt(),
                                      index.model()->hasChildren(index), expanded);
    QStyle* style = option->widget != nullptr ? option->widget->style() : QApplication::style();
    const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_DirOpenIcon, QStyle::SP_DirClosedIcon,
                                              QStyle::SP_FileIcon};
    // The array follows the order of FieldRowImage: open folder, closed folder, page. An image
    // outside 0 to 2 shows the page.
    option->icon = style->standardIcon(pixmaps[image >= 0 && image < 3 ? image : kImagePage]);
    // The model supplies no decoration, so the base class leaves this flag unset, and without it
    // the icon would not be drawn.
    option->features |= QStyleOptionViewItem::HasDecoration;
}

bool CFieldGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Escape ends the edit with nothing written; focus loss and Return write a changed text.
    if (event->type() == QEvent::KeyPress)
    {
        auto* edit = qobject_cast<CMsgCellEdit*>(object);
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Has to happen before the base class sees the key, because that call closes the editor.
        if (edit != nullptr && key == Qt::Key_Escape)
            edit->Cancel();
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- Grid ----

CMsgFieldGrid::CMsgFieldGrid(QWidget* parent) : QTreeView(parent), model_(new CFieldTreeModel(this))
{
    setModel(model_);
    setItemDelegate(new CFieldGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Keeps the view from opening editors by itself, past the checks in RequestEdit.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    const QFontMetrics metrics(font());
    const int em = metrics.horizontalAdvance(QLatin1Char('M'));
    header()->resizeSection(CFieldTreeModel::kParameter, em * 18);
    header()->resizeSection(CFieldTreeModel::kValue, em * 12);
    // Names and values stay readable as rows appear, never narrower than at the start; the unit takes
    // the rest.
    auto fit = [this, em] {
        resizeColumnToContents(CFieldTreeModel::kParameter);
        resizeColumnToContents(CFieldTreeModel::kValue);
        setColumnWidth(CFieldTreeModel::kParameter, std::max(columnWidth(CFieldTreeModel::kParameter), em * 18));
        setColumnWidth(CFieldTreeModel::kValue, std::max(columnWidth(CFieldTreeModel::kValue), em * 12));
    };
    // These connections come after setModel, so the view has handled a model signal before the
    // columns are measured. With an em of 10 pixels the columns never fall below 180 and 120.
    connect(this, &QTreeView::expanded, this, fit);
    connect(model_, &QAbstractItemModel::modelReset, this, fit);
    connect(model_, &QAbstractItemModel::layoutChanged, this, fit);
}

bool CMsgFieldGrid::RequestEdit(const QModelIndex& index)
{
    if (!model_->CellEditing() || !index.isValid())
        return false;
    const QModelIndex value = index.siblingAtColumn(CFieldTreeModel::kValue);
    if (!(model_->flags(value) & Qt::ItemIsEditable))
        return false;
    // The owner is asked last, only about cells that could be edited otherwise, and can still
    // refuse.
    if (editRequest_ && !editRequest_(CFieldTreeModel::FieldOf(value)))
        return false;
    setCurrentIndex(value);
    edit(value);
    return true;
}

void CMsgFieldGrid::mousePressEvent(QMouseEvent* event)
{
    // A click anywhere on a row acts on its Value cell; the expand box reacts to double clicks only.
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (!hit.isValid() || event->button() != Qt::LeftButton)
    {
        QTreeView::mousePressEvent(event);
        return;
    }
    // The view's own handling runs at the left edge of the row's Value cell, so that it selects the
    // row and keeps track of the press for double clicks.
    const QModelIndex value = hit.siblingAtColumn(CFieldTreeModel::kValue);
    // Only x changes: with the Value column starting at 200, a click at 35, 50 is handled as one
    // at 201, 50. That keeps it off the expand box.
    const QPoint at(visualRect(value).left() + 1, event->position().toPoint().y());
    QMouseEvent moved(event->type(), QPointF(at), viewport()->mapToGlobal(QPointF(at)), event->button(),
                      event->buttons(), event->modifiers());
    QTreeView::mousePressEvent(&moved);
    RequestEdit(value);
}

void CMsgFieldGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click anywhere on a row toggles the row.
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (!hit.isValid() || event->button() != Qt::LeftButton)
    {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex row = hit.siblingAtColumn(CFieldTreeModel::kParameter);
    // The base class is not called for a hit, as its own double click handling could toggle the
    // row a second time.
    if (model_->hasChildren(row))
        setExpanded(row, !isExpanded(row));
}

void CMsgFieldGrid::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An editor that is already open is left alone; the key is consumed either way.
        if (state() != QAbstractItemView::EditingState)
            RequestEdit(currentIndex());
        return;
    // In a tree view Left and Right would collapse and expand rows, so they end here.
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
        return;
    case Qt::Key_Plus:
        if (event->modifiers() & Qt::KeypadModifier)
            return;
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void CMsgFieldGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (applying_)
        return;
    CMsgField* field = CFieldTreeModel::FieldOf(current);
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    // A field without a byte range emits nothing, so a bound hex view keeps its earlier mark.
    if (field != nullptr && field->GetByteRange(offset, length))
        emit FieldSelected(offset, length);
}

void CMsgFieldGrid::SelectFieldAt(qint64 offset)
{
    if (offset < 0)
        return;
    const QModelIndex found = model_->DeepestAt(static_cast<std::uint32_t>(offset));
    if (!found.isValid())
        return;
    // setCurrentIndex calls currentChanged before it returns, so a simple flag around these calls
    // is enough to hold back the signal.
    applying_ = true;
    // Ancestors are opened first, because a row inside a collapsed group cannot be scrolled to.
    for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(found.siblingAtColumn(CFieldTreeModel::kValue));
    scrollTo(found);
    applying_ = false;
}

void BindFieldsToBytes(CMsgFieldGrid& grid, CHexEdit& hex)
{
    // No loop arises, because MarkRange emits no signal and SelectFieldAt holds its own back. With
    // the hex view as context object, the connection ends when that view is destroyed.
    QObject::connect(&grid, &CMsgFieldGrid::FieldSelected, &hex,
                     [&hex](quint32 offset, quint32 length) { hex.MarkRange(offset, length); });
    QObject::connect(&hex, &CHexEdit::ByteSelected, &grid, &CMsgFieldGrid::SelectFieldAt);
}
