/*
 * Connects the parent window to its Control objects. reflect routes WM_COMMAND, WM_NOTIFY,
 * owner-draw and colour messages from the parent to the Control that owns the child, found through
 * ControlHost. Control ids are positions in view::controls() offset by kFirstControlId, so
 * control_id and control_of_id convert between an entry and its id. Control's base methods size a
 * control's font and rectangle for the DPI, colour it from the host's colours, and pass on only
 * the events the layout lists.
 */
#include "win32/widgets.h"

#include <algorithm>

#include "win32/dpi.h"
#include "win32/fonts.h"
#include "win32/text.h"

namespace win32 {

void Control::place(const RECT& r, int dpi) {
  HWND w = handle();
  const int pixels = view::font_pixel_height(entry_.font);
  // An entry without a positive pixel height keeps its current font. FALSE asks for no redraw, and
  // the SetWindowPos below follows.
  if (pixels > 0)
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(layout_font(scaled(pixels, dpi))), FALSE);
  // SWP_FRAMECHANGED: the edit boxes' borders are as wide as the scale makes them.
  SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

HBRUSH Control::on_colour(HDC dc, HWND window) {
  const view::ControlColours k = host_.colours_of(entry_);
  // A disabled control shows its text in darker().
  SetTextColor(dc, colour_ref(IsWindowEnabled(window) ? k.text : darker(k.text)));
  SetBkColor(dc, colour_ref(k.background));
  SetBkMode(dc, OPAQUE);
  return host_.brush(k.background);
}

void Control::report(view::Event event, int arg) const {
  if (entry_.reports(event)) host_.report(entry_.name, event, arg);
}

bool reflect(ControlHost& host, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND: {
      // A menu's or an accelerator's command carries no window.
      if (lparam == 0) return false;
      if (Control* c = host.control_of(reinterpret_cast<HWND>(lparam)))
        c->on_command(HIWORD(wparam));
      *result = 0;
      // A control's WM_COMMAND counts as handled with result 0 even when no Control owns that
      // window.
      return true;
    }
    case WM_NOTIFY: {
      auto& header = *reinterpret_cast<NMHDR*>(lparam);
      Control* c = host.control_of(header.hwndFrom);
      *result = 0;
      return c && c->on_notify(header, result);
    }
    case WM_MEASUREITEM: {
      // Sent while a combo box is being made, before its window is known: by its id.
      auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      const view::Control* entry = item.CtlType == ODT_MENU ? nullptr : control_of_id(item.CtlID);
      Control* c = entry ? host.control_of(*entry) : nullptr;
      if (!c || !c->on_measure_item(item)) return false;
      *result = TRUE;
      return true;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      Control* c = item.CtlType == ODT_MENU ? nullptr : host.control_of(item.hwndItem);
      if (!c || !c->on_draw_item(item)) return false;
      *result = TRUE;
      return true;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX: {
      const auto window = reinterpret_cast<HWND>(lparam);
      Control* c = host.control_of(window);
      *result =
          c ? reinterpret_cast<LRESULT>(c->on_colour(reinterpret_cast<HDC>(wparam), window)) : 0;
      // A brush of 0 means no Control coloured the window, and the default colouring goes ahead.
      return *result != 0;
    }
    default:
      return false;
  }
}

HINSTANCE instance() {
  return GetModuleHandleW(nullptr);
}

void register_window_class(const wchar_t* name, WNDPROC proc, UINT style) {
  WNDCLASSEXW c{};
  // An already registered class is kept, so repeated calls register it only once.
  if (GetClassInfoExW(instance(), name, &c)) return;
  c.cbSize = sizeof c;
  c.style = style;
  c.lpfnWndProc = proc;
  c.hInstance = instance();
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.lpszClassName = name;
  RegisterClassExW(&c);
}

int control_id(const view::Control& c) {
  // c must be an element of view::controls(); its index there, offset by kFirstControlId, is the
  // id.
  return kFirstControlId + static_cast<int>(&c - view::controls().data());
}

const view::Control* control_of_id(int id) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(view::controls().size())) return nullptr;
  return &view::controls()[index];
}

int line_width(int dpi) {
  // The result is never below one pixel, whatever the scale.
  return std::max(1, scaled(1, dpi));
}

uint32_t darker(uint32_t rgb) {
  // Each channel falls to 100/140 of itself, truncated: 200 becomes 142.
  auto part = [&](int shift) { return ((rgb >> shift) & 0xFF) * 100 / 140; };
  return (part(16) << 16) | (part(8) << 8) | part(0);
}

}  // namespace win32
