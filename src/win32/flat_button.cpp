/*
 * Creates an owner-drawn system button from its layout entry and subclasses it, so the object can
 * follow the mouse and focus and paint every state itself. The subclass procedure keeps `hovered_`
 * and asks for a repaint whenever hover, enabled state or focus changes. `on_draw_item` reads
 * `hovered_` together with the item state to pick a colour pair and draw. A click arrives as a
 * command code and leaves as a clicked report.
 */
#include "win32/flat_button.h"

#include <commctrl.h>

#include <string>

#include "win32/text.h"

namespace win32 {

HWND FlatButton::create(HWND parent) {
  const view::Control& c = entry_;
  button_ = CreateWindowExW(
      0, L"BUTTON", wide_of_utf8(c.caption).c_str(),
      WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_OWNERDRAW, c.left, c.top, c.width, c.height,
      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))), instance(), nullptr);
  // The object's address rides along as reference data, so `proc` can find it again; the object
  // has to live as long as the button window does.
  if (button_) SetWindowSubclass(button_, proc, 0, reinterpret_cast<DWORD_PTR>(this));
  return button_;
}

bool FlatButton::on_command(UINT code) {
  // Any other notification returns false, so the caller can handle it elsewhere.
  if (code != BN_CLICKED) return false;
  report(view::Event::clicked);
  return true;
}

LRESULT CALLBACK FlatButton::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                  DWORD_PTR data) {
  // This is the `this` pointer that `create` handed to `SetWindowSubclass`.
  auto* self = reinterpret_cast<FlatButton*>(data);
  switch (message) {
    case WM_MOUSEMOVE:
      if (!self->hovered_) {
        self->hovered_ = true;
        // `TME_LEAVE` produces a single `WM_MOUSELEAVE`, so tracking is started only when hovering
        // begins; after the leave message, the next move starts it again.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        // No erase is needed, because `on_draw_item` fills the whole rectangle.
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_MOUSELEAVE:
      if (self->hovered_) {
        self->hovered_ = false;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_ENABLE:
    // A change in enabled state or focus changes the colours or the focus line, so the button is
    // redrawn.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_NCDESTROY:
      // The subclass is taken off on the window's last message, and the message still goes on to
      // the default procedure below.
      RemoveWindowSubclass(hwnd, proc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

bool FlatButton::on_draw_item(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_BUTTON) return false;
  const bool enabled = !(item.itemState & ODS_DISABLED);
  const view::ControlColours k = host_.colours_of(entry_);
  // Hover wins only while the button is enabled; a disabled button that has focus gets the focus
  // pair, and one without focus keeps the normal pair.
  view::ColourPair colours = k.normal;
  if (enabled && hovered_)
    colours = k.hover;
  else if (item.itemState & ODS_FOCUS)
    colours = k.focus;
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, host_.brush(colours.background));
  // The keyboard's place: a line inside the edge.
  if (item.itemState & ODS_FOCUS) {
    RECT line = r;
    // The line is first moved in by its own width and then drawn as that many one-pixel frames;
    // for example, a width of 2 puts the frames 2 and 3 pixels in from the edge.
    const int width = line_width(host_.dpi());
    InflateRect(&line, -width, -width);
    for (int i = 0; i < width; ++i) {
      FrameRect(item.hDC, &line, host_.brush(k.focus_line));
      InflateRect(&line, -1, -1);
    }
  }
  SetBkMode(item.hDC, TRANSPARENT);
  // A disabled button keeps its pair's text colour, only darker.
  SetTextColor(item.hDC, colour_ref(enabled ? colours.text : darker(colours.text)));
  const std::wstring text = window_text(item.hwndItem);
  // The block of lines is centred as a whole.
  RECT measure = r;
  // `DT_CALCRECT` measures without drawing. Since `DT_SINGLELINE` is not set, line breaks make the
  // block taller, and `DT_NOPREFIX` keeps & as a literal character.
  DrawTextW(item.hDC, text.c_str(), -1, &measure, DT_CENTER | DT_CALCRECT | DT_NOPREFIX);
  const int h = measure.bottom - measure.top;
  RECT place = r;
  // Example: a button 40 high with a block 32 high gets its top at 4. A block taller than the
  // button gets a negative offset and spills over both edges.
  place.top = r.top + (r.bottom - r.top - h) / 2;
  place.bottom = place.top + h;
  DrawTextW(item.hDC, text.c_str(), -1, &place, DT_CENTER | DT_NOPREFIX);
  return true;
}

}  // namespace win32
