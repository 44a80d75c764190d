// The layout's control kinds on Windows, one file each, as the Qt window's widgets are: the
// holders and the page container (holder), flat buttons (flat_button), edit boxes (edit_box),
// the combo box (combo_box), labels (label), the icon slots (animation_box) and the tool list
// (tool_list). Each control is an object of its kind (a Control) over its window. What a
// control sends its parent (WM_COMMAND, WM_NOTIFY, the owner-draw and colour messages) the
// parent hands back to the control that sent it (reflect), and each kind turns its own
// notifications into the layout's events: the window knows no kind's notifications. What the
// controls need of the window they lie in is a ControlHost.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "view/colours.h"
#include "view/events.h"
#include "view/layout.h"

namespace win32 {

class Control;

class ControlHost {
 public:
  virtual ~ControlHost() = default;
  // The layout's entry of a control of the window; nullptr for another window.
  virtual const view::Control* entry_of(HWND control) const = 0;
  // The control a window is (or belongs to, as a combo box's dropped list does); nullptr for
  // another window.
  virtual Control* control_of(HWND window) const = 0;
  // The control of a layout entry, from the moment it is being made; nullptr for one without
  // a window.
  virtual Control* control_of(const view::Control& entry) const = 0;
  // A solid brush of that colour (0xRRGGBB), kept while the window lives.
  virtual HBRUSH brush(uint32_t rgb) = 0;
  virtual void report(std::string_view control, view::Event event, int arg = 0) = 0;
  // The dpi the window is drawn at now (96: the layout's own pixels).
  virtual int dpi() const = 0;
  // The system's colours while it asks for high contrast; null: the layout's own.
  virtual const view::SystemColours* system_colours() const = 0;
  // What a control is drawn in now.
  view::ControlColours colours_of(const view::Control& c) const {
    return view::colours_of(c, system_colours());
  }
};

// A control of the layout: its entry and its window, made once it is known to its host (a
// combo box asks its parent to measure its rows while it is made).
class Control {
 public:
  Control(ControlHost& host, const view::Control& entry) : host_(host), entry_(entry) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Makes the control's window in `parent`, hidden, at its place in the layout's pixels;
  // nullptr when it could not be made.
  virtual HWND create(HWND parent) = 0;
  virtual HWND handle() const = 0;
  const view::Control& entry() const { return entry_; }
  // Whether `window` is the control's own window or one it is made of.
  virtual bool owns(HWND window) const { return window && window == handle(); }
  // Stands at `r` (its place at `dpi`) with its font at that scale.
  virtual void place(const RECT& r, int dpi);
  // The system's colours came or went: what the control keeps of its colours follows.
  virtual void follow_colours() {}

  // What the control sent its parent, handed back to it (reflect); each true when the
  // control answered, with what the parent returns in *result.
  // WM_COMMAND: a notification code (BN_CLICKED, EN_CHANGE, ...).
  virtual bool on_command(UINT /*code*/) { return false; }
  virtual bool on_notify(NMHDR& /*header*/, LRESULT* /*result*/) { return false; }
  virtual bool on_measure_item(MEASUREITEMSTRUCT& /*item*/) { return false; }
  virtual bool on_draw_item(const DRAWITEMSTRUCT& /*item*/) { return false; }
  // WM_CTLCOLOR* of one of its windows: the text and background colours set on `dc`, and the
  // brush that fills the background. By default the control's own colours, its text darker
  // while the window is disabled.
  virtual HBRUSH on_colour(HDC dc, HWND window);

 protected:
  // Reports an event of the control if the layout binds it.
  void report(view::Event event, int arg = 0) const;

  ControlHost& host_;
  const view::Control& entry_;
};

// Hands a message the window or a holder received from a child to the control that sent it;
// true when it was the control's, with what the parent returns in *result. Every WM_COMMAND
// of a control is the control's (none reaches the menu commands).
bool reflect(ControlHost& host, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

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

// The kinds without a header of their own.
// Labels: the system's static controls.
std::unique_ptr<Control> make_label(ControlHost& host, const view::Control& c);
// With the one-pixel border (scaled) in the layout's line colour.
std::unique_ptr<Control> make_edit_box(ControlHost& host, const view::Control& c);
// Flat in the layout's colours: its field, a border in the edit boxes' line colour and its
// arrow drawn by us, the rows of its list owner-drawn.
std::unique_ptr<Control> make_combo_box(ControlHost& host, const view::Control& c);

}  // namespace win32
