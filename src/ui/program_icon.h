#pragma once

#include <QIcon>

namespace ui {

// The programs' icon at every size iconart drew it for the desktop's icon theme, for the
// window's title bar and the task switcher.
QIcon program_icon();

}  // namespace ui
