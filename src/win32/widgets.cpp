#include "win32/widgets.h"

#include <algorithm>

#include "win32/dpi.h"

namespace win32 {

HINSTANCE instance() {
  return GetModuleHandleW(nullptr);
}

void register_window_class(const wchar_t* name, WNDPROC proc, UINT style) {
  WNDCLASSEXW c{};
  if (GetClassInfoExW(instance(), name, &c)) return;
  c.cbSize = sizeof c;
  c.style = style;
  c.lpfnWndProc = proc;
  c.hInstance = instance();
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.lpszClassName = name;
  RegisterClassExW(&c);
}

int control_id(const view::Control& c) {
  return kFirstControlId + static_cast<int>(&c - view::controls().data());
}

const view::Control* control_of_id(int id) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(view::controls().size())) return nullptr;
  return &view::controls()[index];
}

int line_width(int dpi) {
  return std::max(1, scaled(1, dpi));
}

uint32_t darker(uint32_t rgb) {
  auto part = [&](int shift) { return ((rgb >> shift) & 0xFF) * 100 / 140; };
  return (part(16) << 16) | (part(8) << 8) | part(0);
}

}  // namespace win32
