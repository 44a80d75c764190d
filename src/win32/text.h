// Texts at the edge of the Win32 window: host bytes (GBK) and UTF-8 on our side, UTF-16 on
// the wide Windows calls.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

// Host bytes as shown; bytes that are not code page 936 show as U+FFFD.
std::wstring wide_of_host(std::string_view gbk);
// One of this program's own texts (UTF-8 in the sources), or a native path.
std::wstring wide_of_utf8(std::string_view utf8);
std::string utf8_of_wide(std::wstring_view wide);

// The whole text of a window (caption or edit contents).
std::wstring window_text(HWND window);

// 0xRRGGBB of the layout as a GDI colour.
constexpr COLORREF colour_ref(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace win32
