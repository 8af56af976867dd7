// The marker list in a Qt list: each row carries the address of the marker element it shows (an
// element of CLogMarkerListBase::GetList), so the rows a user selects name the markers to remove.
#pragma once

#include <cstdint>

class CLogMarkerListBase;
class QTreeWidget;
class QTreeWidgetItem;

// Ties the row to the marker element it shows.
void SetRowMarker(QTreeWidgetItem* row, const std::uint64_t* element);
// The marker element a row shows, or null.
const std::uint64_t* RowMarker(const QTreeWidgetItem* row);
// Removes every marker shown by a selected row of the view (saving the list's file once when it has
// one; nothing is saved when no row is selected). False only without a list or a view.
bool RemoveSelectedMarkers(CLogMarkerListBase* markers, const QTreeWidget* view);
