// The port's list box in Qt: a modal dialog with a find field (when the choice searches) over
// a list of rows, Enter or a double click choosing the current row.
#pragma once

#include <optional>

#include "view/window_port.h"

class QWidget;

namespace ui {

std::optional<int> run_list_choice(QWidget* owner, const view::ListChoice& choice);

}  // namespace ui
