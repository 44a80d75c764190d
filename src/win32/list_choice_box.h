// The port's list box on Windows: a dialog with a find field (when the choice searches) over
// a report list, Enter or a double click choosing the current row. Built at run time from an
// empty template, so the dialog manager gives it Tab, Enter and Escape.
#pragma once

#include <windows.h>

#include <optional>

#include "view/window_port.h"

namespace win32 {

std::optional<int> run_list_choice(HWND owner, const view::ListChoice& choice);

}  // namespace win32
