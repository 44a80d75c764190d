// Edit boxes: the system's, with a border of our own: the layout's one-pixel line (wider at
// high dpi) in its line colour, or the focus colour while the box has the keyboard, drawn in
// the frame the box leaves for it. A one-line box keeps its text in the middle of its height,
// as the layout draws it: the system's puts it at the top, the rest of the height below.
#include "win32/widgets.h"
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>

namespace win32 {

namespace {

// The room above a one-line box's text that centres it: half of what the font leaves of the
// inner height.
int centring_gap(HWND edit, int inner_height) {
  if (GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE) return 0;
  HDC dc = GetDC(edit);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(edit, dc);
  return std::max(0, static_cast<int>(inner_height - metrics.tmHeight) / 2);
}

class EditBox : public Control {
 public:
  using Control::Control;

  HWND create(HWND parent) override {
    const view::Control& c = entry_;
    // No border of the system's (a themed one would draw its own colour): ours is drawn in the
    // frame the subclass reserves.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP;
    if (c.multi_line)
      style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
               (c.align == view::Align::centre ? ES_CENTER : ES_LEFT);
    else
      style |= ES_AUTOHSCROLL | ES_LEFT;
    if (c.read_only) style |= ES_READONLY;
    edit_ = CreateWindowExW(0, L"EDIT", L"", style, c.left, c.top, c.width, c.height, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))),
                            instance(), nullptr);
    if (!edit_) return nullptr;
    SetWindowSubclass(edit_, proc, 0, reinterpret_cast<DWORD_PTR>(this));
    // The frame is asked for again now that the subclass reserves it.
    SetWindowPos(edit_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return edit_;
  }
  HWND handle() const override { return edit_; }

  bool on_command(UINT code) override {
    if (code != EN_CHANGE) return false;
    report(view::Event::text_changed);
    return true;
  }

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  // The border, in the frame the box leaves for it.
  void paint_frame();

  HWND edit_ = nullptr;
};

void EditBox::paint_frame() {
  HDC dc = GetWindowDC(edit_);
  RECT r;
  GetWindowRect(edit_, &r);
  // The frame only: the text is the box's own to paint.
  POINT client_origin{0, 0};
  ClientToScreen(edit_, &client_origin);
  RECT client;
  GetClientRect(edit_, &client);
  OffsetRect(&client, client_origin.x - r.left, client_origin.y - r.top);
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  OffsetRect(&r, -r.left, -r.top);
  // The keyboard's box shows its border in the focus colour.
  const view::ControlColours colours = host_.colours_of(entry_);
  const uint32_t line = GetFocus() == edit_ ? colours.focus_line : colours.line;
  // The room above and below the text is the box's own background.
  FillRect(dc, &r, host_.brush(colours.background));
  for (int i = 0; i < line_width(host_.dpi()); ++i) {
    FrameRect(dc, &r, host_.brush(line));
    InflateRect(&r, -1, -1);
  }
  ReleaseDC(edit_, dc);
}

LRESULT CALLBACK EditBox::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                               DWORD_PTR data) {
  auto* self = reinterpret_cast<EditBox*>(data);
  switch (message) {
    case WM_NCCALCSIZE: {
      // The border takes this much of every side.
      auto* r =
          reinterpret_cast<RECT*>(wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                                         : reinterpret_cast<RECT*>(lparam));
      InflateRect(r, -line_width(self->host_.dpi()), -line_width(self->host_.dpi()));
      const int gap = centring_gap(hwnd, r->bottom - r->top);
      r->top += gap;
      r->bottom -= gap;
      return 0;
    }
    case WM_SETFONT: {
      // The new font's height moves the text.
      const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      return result;
    }
    case WM_NCPAINT:
      self->paint_frame();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, proc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

std::unique_ptr<Control> make_edit_box(ControlHost& host, const view::Control& c) {
  return std::make_unique<EditBox>(host, c);
}

}  // namespace win32
