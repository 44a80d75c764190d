#include "win32/flat_button.h"

#include <commctrl.h>

#include <string>

#include "win32/text.h"

namespace win32 {

HWND FlatButtons::make(const view::Control& c, HWND parent) {
  HWND b = CreateWindowExW(
      0, L"BUTTON", wide_of_utf8(c.caption).c_str(),
      WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_OWNERDRAW, c.left, c.top, c.width, c.height,
      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))), instance(), nullptr);
  SetWindowSubclass(b, proc, 0, reinterpret_cast<DWORD_PTR>(this));
  return b;
}

LRESULT CALLBACK FlatButtons::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                   DWORD_PTR data) {
  auto* self = reinterpret_cast<FlatButtons*>(data);
  switch (message) {
    case WM_MOUSEMOVE:
      if (self->hovered_ != hwnd) {
        if (self->hovered_) InvalidateRect(self->hovered_, nullptr, FALSE);
        self->hovered_ = hwnd;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_MOUSELEAVE:
      if (self->hovered_ == hwnd) {
        self->hovered_ = nullptr;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_NCDESTROY:
      if (self->hovered_ == hwnd) self->hovered_ = nullptr;
      RemoveWindowSubclass(hwnd, proc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

void FlatButtons::draw(const DRAWITEMSTRUCT& item) {
  const view::Control* c = host_.entry_of(item.hwndItem);
  if (!c) return;
  const bool enabled = !(item.itemState & ODS_DISABLED);
  const view::ControlColours k = host_.colours_of(*c);
  view::ColourPair colours = k.normal;
  if (enabled && hovered_ == item.hwndItem)
    colours = k.hover;
  else if (item.itemState & ODS_FOCUS)
    colours = k.focus;
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, host_.brush(colours.background));
  // The keyboard's place: a line inside the edge.
  if (item.itemState & ODS_FOCUS) {
    RECT line = r;
    const int width = line_width(host_.dpi());
    InflateRect(&line, -width, -width);
    for (int i = 0; i < width; ++i) {
      FrameRect(item.hDC, &line, host_.brush(k.focus_line));
      InflateRect(&line, -1, -1);
    }
  }
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, colour_ref(enabled ? colours.text : darker(colours.text)));
  const std::wstring text = window_text(item.hwndItem);
  // The block of lines is centred as a whole.
  RECT measure = r;
  DrawTextW(item.hDC, text.c_str(), -1, &measure, DT_CENTER | DT_CALCRECT | DT_NOPREFIX);
  const int h = measure.bottom - measure.top;
  RECT place = r;
  place.top = r.top + (r.bottom - r.top - h) / 2;
  place.bottom = place.top + h;
  DrawTextW(item.hDC, text.c_str(), -1, &place, DT_CENTER | DT_NOPREFIX);
}

}  // namespace win32
