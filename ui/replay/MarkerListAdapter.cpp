// Rows of a QTreeWidget that stand for marker elements of a marker list.
#include "ui/replay/MarkerListAdapter.h"

#include <QTreeWidget>

#include <vector>

#include "recording/LogMarkerList.h"

namespace
{
// Item data role under which column 0 of a row keeps its marker's address; Qt leaves roles from
// UserRole up to the application.
constexpr int kMarkerRole = Qt::UserRole + 1;
}

// Stores the bare address as an integer: the row neither owns nor copies the element.
void SetRowMarker(QTreeWidgetItem* row, const std::uint64_t* element)
{
    row->setData(0, kMarkerRole, QVariant::fromValue(reinterpret_cast<quintptr>(element)));
}

// A row that was never given a marker yields 0 here, hence null.
const std::uint64_t* RowMarker(const QTreeWidgetItem* row)
{
    return row != nullptr ? reinterpret_cast<const std::uint64_t*>(row->data(0, kMarkerRole).value<quintptr>())
                          : nullptr;
}

bool RemoveSelectedMarkers(CLogMarkerListBase* markers, const QTreeWidget* view)
{
    if (markers == nullptr || view == nullptr)
    {
        return false;
    }
    std::vector<const std::uint64_t*> elements;
    for (const QTreeWidgetItem* row : view->selectedItems())
    {
        // Selected rows without a marker are skipped.
        if (const std::uint64_t* element = RowMarker(row))
        {
            elements.push_back(element);
        }
    }
    return markers->RemoveSelected(elements);
}
