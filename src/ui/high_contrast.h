// Whether the desktop asks for high contrast, and its colours then. Qt 6.4 has no flag for it:
// the desktop says so by a high-contrast GTK theme (GTK_THEME) or by a palette of black and
// white at full contrast, as the high-contrast colour schemes are.
#pragma once

#include <QPalette>
#include <optional>

#include "view/colours.h"

namespace ui {

// nullopt: draw with the layout's colours.
std::optional<view::SystemColours> high_contrast_colours(const QPalette& desktop);

// The contrast ratio of two colours (1 to 21), as accessibility guidelines measure it.
double contrast_ratio(uint32_t a, uint32_t b);

}  // namespace ui
