// Holders, panels and the page container: plain windows of ours that group their children,
// drawn as a one-pixel line (wider at high dpi) around a fill; the page container shows one
// page at a time. What the controls inside send their parent they hand back to the control
// that sent it (reflect).
#pragma once

#include <vector>

#include "win32/widgets.h"

namespace win32 {

class HolderWidget : public Control {
 public:
  HolderWidget(ControlHost& host, const view::Control& c);

  HWND create(HWND parent) override;
  HWND handle() const override { return holder_; }
  // The page container's pages are made as large as it is.
  void place(const RECT& r, int dpi) override;

  // Page `page` of the page container, made as needed: the pages fill it, the first one shown.
  HWND page(int page);
  void set_colours(uint32_t line, uint32_t fill);
  // Shows page `page` of the page container, hides the others.
  void set_page(int page);
  // The page shown, -1 for a holder without pages.
  int current_page() const;

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  HWND make_window(HWND parent, int left, int top, int width, int height, DWORD style, int id);
  // The holder or one of its pages, which are drawn in the page container's colour.
  void paint(HWND window);

  HWND holder_ = nullptr;
  uint32_t line_ = 0, fill_ = 0;
  std::vector<HWND> pages_;  // the page container's
  int page_ = 0;
};

}  // namespace win32
