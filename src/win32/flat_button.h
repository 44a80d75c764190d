// Flat buttons: owner-drawn system buttons without a border line, one colour pair each when
// normal, under the mouse and focused, and a line in the layout's focus colour inside the
// edge while the button has the keyboard; captions break lines with CR LF.
#pragma once

#include "win32/widgets.h"

namespace win32 {

class FlatButtons {
 public:
  explicit FlatButtons(ControlHost& host) : host_(host) {}
  FlatButtons(const FlatButtons&) = delete;
  FlatButtons& operator=(const FlatButtons&) = delete;

  HWND make(const view::Control& c, HWND parent);
  void draw(const DRAWITEMSTRUCT& item);

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  ControlHost& host_;
  HWND hovered_ = nullptr;
};

}  // namespace win32
