// The layout's fonts on Windows: its face (微软雅黑) where the system has it, else the first
// installed CJK face of a short list, at the layout's pixel heights. Text widths for the
// display names are measured here, in the measuring font of 画板1.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

// The face the window draws with: the layout's, or the substitute this system offers.
const std::wstring& layout_face();

// The layout's font at `pixel_height` (its character height); kept for the process.
HFONT layout_font(int pixel_height);

// Width in pixels of a one-line text (GBK) in the measuring font.
int measure_text_width(std::string_view gbk);

}  // namespace win32
