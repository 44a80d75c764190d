/*
 * Reaches the dpi-aware calls of user32 and dwmapi through GetProcAddress, so the program still
 * loads where those calls are absent. Where a lookup fails, it falls back to the system-wide
 * calls. Each function looks its entry point up once, into a function-local static.
 */
#include "win32/dpi.h"

namespace win32 {

namespace {

template <class F>
F user32(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int window_dpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi = user32<GetDpiForWindowFn>("GetDpiForWindow");
  // A null window, or a zero from GetDpiForWindow, falls back to the screen dc's dpi; if that is
  // not positive either, the result is 96.
  if (get_dpi && window)
    if (const UINT dpi = get_dpi(window); dpi > 0) return static_cast<int>(dpi);
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : kLayoutDpi;
}

int system_metric(int index, int dpi) {
  using MetricsForDpiFn = int(WINAPI*)(int, UINT);
  static const auto for_dpi = user32<MetricsForDpiFn>("GetSystemMetricsForDpi");
  return for_dpi ? for_dpi(index, static_cast<UINT>(dpi)) : GetSystemMetrics(index);
}

void adjust_window_rect(RECT* rect, DWORD style, bool menu, DWORD ex_style, int dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto for_dpi = user32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  // When the call is missing or fails, the rectangle is adjusted at the system's dpi instead.
  if (!for_dpi || !for_dpi(rect, style, menu, ex_style, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(rect, style, menu, ex_style);
}

bool use_dark_title_bar(HWND window) {
  using SetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const auto set_attribute = [] {
    // The library is loaded once and kept, since the function pointer lives as long as the
    // program.
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    return dwm ? reinterpret_cast<SetAttributeFn>(
                     reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
               : nullptr;
  }();
  if (!set_attribute) return false;
  const BOOL dark = TRUE;
  // DWMWA_USE_IMMERSIVE_DARK_MODE: 20 from Windows 10 20H1, 19 before it.
  for (DWORD attribute : {20u, 19u})
    if (SUCCEEDED(set_attribute(window, attribute, &dark, sizeof dark))) return true;
  return false;
}

}  // namespace win32
