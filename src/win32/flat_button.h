// Flat buttons: owner-drawn system buttons without a border line, one colour pair each when
// normal, under the mouse and focused, and a line in the layout's focus colour inside the
// edge while the button has the keyboard; captions break lines with CR LF. A click is
// reported where the layout asks.
#pragma once

#include "win32/widgets.h"

namespace win32 {

class FlatButton : public Control {
 public:
  using Control::Control;

  HWND create(HWND parent) override;
  HWND handle() const override { return button_; }
  bool on_command(UINT code) override;
  bool on_draw_item(const DRAWITEMSTRUCT& item) override;

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  HWND button_ = nullptr;
  bool hovered_ = false;
};

}  // namespace win32
