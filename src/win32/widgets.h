// The layout's control kinds on Windows, one file each, as the Qt window's widgets are: the
// holders and the page container (holder), flat buttons (flat_button), edit boxes (edit_box),
// the combo box (combo_box), labels (label), the icon slots (animation_box) and the tool list
// (tool_list). What they need of the window they lie in is a ControlHost.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "view/colours.h"
#include "view/events.h"
#include "view/layout.h"

namespace win32 {

class ControlHost {
 public:
  virtual ~ControlHost() = default;
  // The layout's entry of a control of the window; nullptr for another window.
  virtual const view::Control* entry_of(HWND control) const = 0;
  // A solid brush of that colour (0xRRGGBB), kept while the window lives.
  virtual HBRUSH brush(uint32_t rgb) = 0;
  virtual void report(std::string_view control, view::Event event, int arg = 0) = 0;
  // The messages a control sends its parent, which a holder hands on; true when handled.
  virtual bool on_control_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
  // The dpi the window is drawn at now (96: the layout's own pixels).
  virtual int dpi() const = 0;
  // The system's colours while it asks for high contrast; null: the layout's own.
  virtual const view::SystemColours* system_colours() const = 0;
  // What a control is drawn in now.
  view::ControlColours colours_of(const view::Control& c) const {
    return view::colours_of(c, system_colours());
  }
};

HINSTANCE instance();

// Registers a window class of ours once, with the arrow cursor.
void register_window_class(const wchar_t* name, WNDPROC proc, UINT style = 0);

// A control's child id: its index in the layout, from kFirstControlId; nullptr for another id.
inline constexpr int kFirstControlId = 100;
int control_id(const view::Control& c);
const view::Control* control_of_id(int id);

// The object behind a window of our classes: given at its creation, kept in its user data.
// nullptr for the few messages before WM_NCCREATE.
template <class Owner>
Owner* owner_of(HWND hwnd, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The text colour of a disabled control.
uint32_t darker(uint32_t rgb);

// The width of a one-pixel line of the layout at `dpi` (1, 2 from 144 dpi on).
int line_width(int dpi);

HWND make_label(const view::Control& c, HWND parent);
// With the one-pixel border (scaled) in the layout's line colour.
HWND make_edit_box(ControlHost& host, const view::Control& c, HWND parent);
// Flat in the layout's colours: its field, a border in the edit boxes' line colour and its
// arrow drawn by us, the rows of its list owner-drawn.
HWND make_combo_box(ControlHost& host, const view::Control& c, HWND parent);
// Places the combo box at `dpi`: its closed field exactly the layout's height, its list at
// least the layout's drop height, the rows a line of its font each.
void place_combo_box(HWND combo, const view::Control& c, int dpi);
// The rows of the combo box's dropped list.
void draw_combo_item(ControlHost& host, const DRAWITEMSTRUCT& item);
// Sent while the combo box is made, before it is known by its window; false for another.
bool measure_combo_item(MEASUREITEMSTRUCT& item);

}  // namespace win32
