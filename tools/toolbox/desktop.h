// What the toolbox command needs of the desktop, as the manager's window has it there: text
// widths in the window's measuring font (so a display name comes out as the window computes
// it) and the icons the desktop gives files. The Qt window's on Linux, GDI and the shell's on
// Windows.
#pragma once

#include <memory>

#include "options.h"

namespace toolbox {

// The desktop's window parts, made when a command first needs them.
std::unique_ptr<WindowParts> desktop_window_parts();

}  // namespace toolbox
