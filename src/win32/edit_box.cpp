// Edit boxes: the system's, with their border drawn in the layout's line colour.
#include "win32/widgets.h"
// After windows.h, which it needs.
#include <commctrl.h>

namespace win32 {

namespace {

LRESULT CALLBACK edit_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                           DWORD_PTR data) {
  auto* host = reinterpret_cast<ControlHost*>(data);
  if (message == WM_NCPAINT) {
    if (const view::Control* c = host->spec_of(hwnd)) {
      HDC dc = GetWindowDC(hwnd);
      RECT r;
      GetWindowRect(hwnd, &r);
      OffsetRect(&r, -r.left, -r.top);
      FrameRect(dc, &r, host->brush(c->line));
      ReleaseDC(hwnd, dc);
      return 0;
    }
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, edit_proc, 0);
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

HWND make_edit_box(ControlHost& host, const view::Control& c, HWND parent) {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_BORDER;
  if (c.multi_line)
    style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
             (c.align == view::Align::centre ? ES_CENTER : ES_LEFT);
  else
    style |= ES_AUTOHSCROLL | ES_LEFT;
  HWND e = CreateWindowExW(0, L"EDIT", L"", style, c.left, c.top, c.width, c.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))), instance(),
                           nullptr);
  SetWindowSubclass(e, edit_proc, 0, reinterpret_cast<DWORD_PTR>(&host));
  return e;
}

}  // namespace win32
