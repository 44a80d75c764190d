// The colours a control is drawn in: the layout's own, or, while the system asks for high
// contrast, the system's, so that a user's high-contrast theme reaches every control of every
// window. Each window hands in the system's colours as its toolkit reports them.
#pragma once

#include <cstdint>

#include "view/layout.h"

namespace view {

// The system colours a high-contrast theme sets (0xRRGGBB).
struct SystemColours {
  uint32_t window = 0xFFFFFF, window_text = 0;
  uint32_t button_face = 0xFFFFFF, button_text = 0;
  uint32_t highlight = 0x0000FF, highlight_text = 0xFFFFFF;
  uint32_t grey_text = 0x808080;
};

struct ControlColours {
  uint32_t text = 0, background = 0;
  uint32_t line = 0, fill = 0;  // holders and panels; the border of edit boxes
  uint32_t focus_line = 0;  // the border of an edit box, the line in a button, with the keyboard
  ColourPair normal, hover, focus;  // flat buttons
  uint32_t warning_text = 0;        // list rows whose tool's file is missing
};

// `system` null: the layout's colours.
constexpr ControlColours colours_of(const Control& c, const SystemColours* system) {
  if (!system)
    return {.text = c.text_colour,
            .background = c.background,
            .line = c.line,
            .fill = c.fill,
            .focus_line = layout_data::kFocusLine,
            .normal = c.normal,
            .hover = c.hover,
            .focus = c.focus,
            .warning_text = layout_data::kRowWarning};
  const SystemColours& s = *system;
  // In high contrast a warning is not a colour: the row's description says it.
  return {.text = s.window_text,
          .background = s.window,
          .line = s.window_text,
          .fill = s.window,
          .focus_line = s.highlight,
          .normal = {s.button_text, s.button_face},
          .hover = {s.highlight_text, s.highlight},
          .focus = {s.button_text, s.button_face},
          .warning_text = s.window_text};
}

// The window's own background.
constexpr uint32_t window_background(const SystemColours* system) {
  return system ? system->window : window_layout().background;
}

}  // namespace view
