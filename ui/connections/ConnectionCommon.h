// What the connection dialogs share: the list of connected receivers, a plug-in's settings page
// placed in a frame, and the check that a receiver still exists.
#pragma once

#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

#include "pluginapi/PluginTypes.h"
#include "ui/kit/QtText.h"

class CVXReceiver;
class QGroupBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace connection
{

// A report list of receivers: one column per title, full-row selection, rows selectable one at a
// time or several.
QTreeWidget* MakeReceiverList(QWidget* parent, std::initializer_list<std::string_view> titles, bool severalRows);
// Column widths: the list's inner width less 16 pixels, shared out by the weights.
void ShareColumns(QTreeWidget* list, std::initializer_list<int> weights);
// Deletes every row, then one row per receiver whose device is open: name, port and device text;
// the receiver as the row's data.
void FillConnectionList(QTreeWidget* list);
// The row's receiver while it is still registered, else null.
CVXReceiver* RowReceiver(QTreeWidgetItem* row);
// A frame of a plug-in's settings page: the page fills it less a margin.
QGroupBox* MakeSettingsFrame(const QString& title, QWidget* parent);
// The frame as the parent handle a plug-in makes its page under.
WindowHandle FrameHandle(QGroupBox* frame);
// Places the page the plug-in made under the frame and shows it.
void ShowPage(QGroupBox* frame, WindowHandle page);
void HidePage(WindowHandle page);
// The page is a live widget of this program.
bool IsLivePage(WindowHandle page);
// What the receiver's device said of its last failure, or that it gave no reason.
std::string FailureReason(CVXReceiver* receiver);

} // namespace connection
