// The window's scale on Windows: the layout is in pixels at 96 dpi, and every edge of it is
// drawn at edge x dpi / 96, rounded the same way everywhere, so controls that meet in the
// layout still meet at any scale (scaling the edges, not the sizes). The calls that know a
// monitor's dpi (Windows 10 1607 on) are looked up at run time: on older systems the dpi is
// the system's.
#pragma once

#include <windows.h>

#include "view/layout.h"

namespace win32 {

inline constexpr int kLayoutDpi = 96;

// One layout pixel position at `dpi`: rounded half away from zero.
constexpr int scaled(int v, int dpi) {
  const long long n = static_cast<long long>(v) * dpi;
  return static_cast<int>((n >= 0 ? n + kLayoutDpi / 2 : n - kLayoutDpi / 2) / kLayoutDpi);
}

// A control's rectangle in its parent at `dpi`, from its scaled edges.
constexpr RECT scaled_rect(int left, int top, int width, int height, int dpi) {
  return {scaled(left, dpi), scaled(top, dpi), scaled(left + width, dpi),
          scaled(top + height, dpi)};
}
constexpr RECT scaled_rect(const view::Control& c, int dpi) {
  return scaled_rect(c.left, c.top, c.width, c.height, dpi);
}

// The dpi a window is drawn at: its monitor's for a per-monitor aware program, else the
// system's.
int window_dpi(HWND window);
// GetSystemMetrics at `dpi` (the system's own where the system cannot say).
int system_metric(int index, int dpi);
// AdjustWindowRectEx for the frame at `dpi`.
void adjust_window_rect(RECT* rect, DWORD style, bool menu, DWORD ex_style, int dpi);

// The title bar drawn dark where Windows offers it (Windows 10 1809 on); false elsewhere.
bool use_dark_title_bar(HWND window);

}  // namespace win32
