// Labels: the system's static controls, a double-click reported where the layout asks.
#include "win32/text.h"
#include "win32/widgets.h"

namespace win32 {

HWND make_label(const view::Control& c, HWND parent) {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | SS_NOPREFIX;
  if (c.align == view::Align::centre)
    style |= SS_CENTER;
  else
    style |= c.word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
  if (!c.word_wrap) style |= SS_CENTERIMAGE;  // one line, centred from top to bottom
  if (c.reports(view::Event::double_clicked)) style |= SS_NOTIFY;
  return CreateWindowExW(
      0, L"STATIC", wide_of_utf8(c.caption).c_str(), style, c.left, c.top, c.width, c.height,
      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))), instance(), nullptr);
}

}  // namespace win32
