// Holders, panels and the page container: plain windows of ours that group their children,
// drawn as a one-pixel line (wider at high dpi) around a fill; the page container shows one
// page at a time.
// The messages of the controls inside reach the window through them.
#pragma once

#include <map>
#include <vector>

#include "win32/widgets.h"

namespace win32 {

class Holders {
 public:
  explicit Holders(ControlHost& host) : host_(host) {}
  Holders(const Holders&) = delete;
  Holders& operator=(const Holders&) = delete;

  HWND make(const view::Control& c, HWND parent);
  // Page `page` of a page container, made as needed: the pages fill it, the first one shown.
  HWND page(HWND container, const view::Control& control, int page);
  void set_colours(HWND holder, uint32_t line, uint32_t fill);
  // Shows page `page` of the page container, hides the others.
  void set_page(HWND pages, int page);
  int current_page(HWND pages) const;
  // The pages of a page container made as large as it is (after a change of scale).
  void fit_pages(HWND container);

 private:
  struct Holder {
    uint32_t line = 0, fill = 0;
    std::vector<HWND> pages;  // the page container's pages
    int page = 0;
  };
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  HWND make_window(HWND parent, int left, int top, int width, int height, DWORD style, int id);
  void paint(HWND holder);

  ControlHost& host_;
  std::map<HWND, Holder> holders_;
};

}  // namespace win32
