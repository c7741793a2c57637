// The demo's tabs of the data set and the list components, on a demo
// database of their own (SQLite, in memory).
#pragma once

class QWidget;

namespace nv::comp::demo {

QWidget* ColListViewTab();
QWidget* DbControlsTab();
QWidget* ColGridTab();

} // namespace nv::comp::demo
