#include "win32/holder.h"

namespace win32 {

namespace {

constexpr wchar_t kHolderClass[] = L"ToolmgrHolder";

}  // namespace

HWND Holders::make_window(HWND parent, int left, int top, int width, int height, DWORD style,
                          int id) {
  register_window_class(kHolderClass, proc);
  return CreateWindowExW(WS_EX_CONTROLPARENT, kHolderClass, L"",
                         WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | style, left, top, width,
                         height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         instance(), this);
}

HWND Holders::make(const view::Control& c, HWND parent) {
  HWND h = make_window(parent, c.left, c.top, c.width, c.height, 0, control_id(c));
  if (c.kind == view::Kind::tab_container)
    holders_[h] = {c.background, c.background, {}, 0};
  else
    holders_[h] = {c.line, c.fill, {}, 0};
  return h;
}

HWND Holders::page(HWND container, const view::Control& control, int page) {
  auto it = holders_.find(container);
  if (it == holders_.end()) return container;
  std::vector<HWND>& pages = it->second.pages;
  while (static_cast<int>(pages.size()) <= page) {
    HWND p = make_window(container, 0, 0, control.width, control.height,
                         pages.empty() ? WS_VISIBLE : 0, 0);
    holders_[p] = {control.background, control.background, {}, 0};
    pages.push_back(p);  // `it` stays valid: map insertions move no element
  }
  return pages[page];
}

void Holders::set_colours(HWND holder, uint32_t line, uint32_t fill) {
  auto it = holders_.find(holder);
  if (it == holders_.end()) return;
  it->second.line = line;
  it->second.fill = fill;
  InvalidateRect(holder, nullptr, TRUE);
}

void Holders::set_page(HWND pages, int page) {
  auto it = holders_.find(pages);
  if (it == holders_.end() || page < 0 || page >= static_cast<int>(it->second.pages.size())) return;
  it->second.page = page;
  for (int i = 0; i < static_cast<int>(it->second.pages.size()); ++i)
    ShowWindow(it->second.pages[i], i == page ? SW_SHOWNA : SW_HIDE);
}

void Holders::fit_pages(HWND container) {
  auto it = holders_.find(container);
  if (it == holders_.end()) return;
  RECT r;
  GetClientRect(container, &r);
  for (HWND p : it->second.pages)
    SetWindowPos(p, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

int Holders::current_page(HWND pages) const {
  auto it = holders_.find(pages);
  return it == holders_.end() || it->second.pages.empty() ? -1 : it->second.page;
}

void Holders::paint(HWND holder) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(holder, &ps);
  auto it = holders_.find(holder);
  if (it != holders_.end()) {
    RECT r;
    GetClientRect(holder, &r);
    uint32_t fill = it->second.fill, line = it->second.line;
    // In high contrast the system's window colours; a line that was the fill stays unseen.
    if (const view::SystemColours* system = host_.system_colours()) {
      line = line == fill ? system->window : system->window_text;
      fill = system->window;
    }
    FillRect(dc, &r, host_.brush(fill));
    for (int i = 0; i < line_width(host_.dpi()); ++i) {
      FrameRect(dc, &r, host_.brush(line));
      InflateRect(&r, -1, -1);
    }
  }
  EndPaint(holder, &ps);
}

LRESULT CALLBACK Holders::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = owner_of<Holders>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  if (self->host_.on_control_message(message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_PAINT:
      self->paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace win32
