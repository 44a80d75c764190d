/*
 * Holders, panels and the page container share one window class of their own. Each window is
 * created with its object as creation data, which `proc` recovers to reach the object. Messages
 * from child controls are first offered to the host through `reflect`. Otherwise the window paints
 * a fill and an inward frame of line-width rings. Pages are child windows of the same class, made
 * on demand by `page`, resized in `place` and swapped by `set_page`.
 */
#include "win32/holder.h"

namespace win32 {

namespace {

// Both the holder and its pages are made from this class.
constexpr wchar_t kHolderClass[] = L"ToolmgrHolder";

}  // namespace

HolderWidget::HolderWidget(ControlHost& host, const view::Control& c) : Control(host, c) {
  if (c.kind == view::Kind::tab_container) {
    // The page container's line equals its fill, so no frame shows around it.
    line_ = fill_ = c.background;
  } else {
    line_ = c.line;
    fill_ = c.fill;
  }
}

HWND HolderWidget::make_window(HWND parent, int left, int top, int width, int height, DWORD style,
                               int id) {
  register_window_class(kHolderClass, proc);
  // `WS_EX_CONTROLPARENT` lets Tab navigation go down into the children. `this` is passed as
  // creation data for pages as well, so their messages reach the same object.
  return CreateWindowExW(WS_EX_CONTROLPARENT, kHolderClass, L"",
                         WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | style, left, top, width,
                         height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         instance(), this);
}

HWND HolderWidget::create(HWND parent) {
  const view::Control& c = entry_;
  // The style has no `WS_VISIBLE`, so whoever creates the holder shows it.
  holder_ = make_window(parent, c.left, c.top, c.width, c.height, 0, control_id(c));
  return holder_;
}

HWND HolderWidget::page(int page) {
  // Before `create`, or for a negative page, the holder itself is returned, so children go onto
  // the holder.
  if (!holder_ || page < 0) return holder_;
  // Missing pages up to `page` are made in order; for example, `page(2)` on an empty container
  // makes pages 0, 1 and 2, and only page 0 is visible, which matches `page_` starting at 0.
  while (static_cast<int>(pages_.size()) <= page)
    pages_.push_back(make_window(holder_, 0, 0, entry_.width, entry_.height,
                                 pages_.empty() ? WS_VISIBLE : 0, 0));
  return pages_[page];
}

void HolderWidget::set_colours(uint32_t line, uint32_t fill) {
  line_ = line;
  fill_ = fill;
  InvalidateRect(holder_, nullptr, TRUE);
}

void HolderWidget::set_page(int page) {
  // An index out of range is ignored and `page_` stays as it was.
  if (page < 0 || page >= static_cast<int>(pages_.size())) return;
  page_ = page;
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i)
    ShowWindow(pages_[i], i == page ? SW_SHOWNA : SW_HIDE);
}

void HolderWidget::place(const RECT& r, int dpi) {
  // The holder is placed first; its new client size then sets the size of every page.
  Control::place(r, dpi);
  RECT client;
  GetClientRect(holder_, &client);
  for (HWND p : pages_)
    SetWindowPos(p, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

int HolderWidget::current_page() const {
  // -1 whenever no page exists yet, even for a page container.
  return pages_.empty() ? -1 : page_;
}

void HolderWidget::paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT r;
  GetClientRect(window, &r);
  uint32_t fill = fill_, line = line_;
  // A page is always drawn in its container's background colour, without a visible line.
  if (window != holder_) fill = line = entry_.background;
  // In high contrast the system's window colours; a line that was the fill stays unseen.
  if (const view::SystemColours* system = host_.system_colours()) {
    // Example: a line that was equal to the fill becomes the window colour and stays unseen, while
    // any other line takes the window text colour.
    line = line == fill ? system->window : system->window_text;
    fill = system->window;
  }
  FillRect(dc, &r, host_.brush(fill));
  // Each pass draws a one-pixel frame and steps in by one, so a line width of 2 gives the outer
  // two rings.
  for (int i = 0; i < line_width(host_.dpi()); ++i) {
    FrameRect(dc, &r, host_.brush(line));
    InflateRect(&r, -1, -1);
  }
  EndPaint(window, &ps);
}

LRESULT CALLBACK HolderWidget::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before the owner is known go to the default procedure.
  auto* self = owner_of<HolderWidget>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  // Notifications from child controls go back to the control that sent them before anything else
  // happens here.
  if (reflect(self->host_, message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_PAINT:
      self->paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Reporting the erase as done avoids a second fill, because `paint` covers the whole client
      // area.
      return 1;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace win32
